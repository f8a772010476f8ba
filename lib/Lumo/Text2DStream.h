// The text of one screen text between two drawings: an output stream whose
// characters are collected into `text`, cut into lines and measured with the
// stream's font and style.
//
//   Text2DStream s("HUD", 18);
//   s << "LAP " << lap << "/" << laps << '\n';
//   int w = s.getWidth();
//
// A text is a byte string in the control-byte language of `Font`; byte 10
// separates lines, and the argument byte of a 14 or 15 never does. At most 64
// lines are cut: newlines after the 63rd stay inside the 64th line.
#pragma once

#include <cstdint>

#include "lib/Lumo/Font.h"
#include "lib/util/Containers.h"

class Text2DStream : public rt::ostringstream {
 public:
  static constexpr int kMaxLines = 64;

  // The font is the closest match for the name and size (a null name gives
  // the first font); null only when no font is loaded.
  Text2DStream(const char* fontName, int pointSize);
  ~Text2DStream() override;
  Text2DStream(const Text2DStream&) = delete;
  Text2DStream& operator=(const Text2DStream&) = delete;

  // Appends what was written since the last collection to the text and
  // empties the stream buffer.
  const rt::string& collectText();
  // Collects, then erases the text. (The stream's error state is not touched.)
  void clear();
  // Collects and cuts the text; starts[i] is the first byte of line i and
  // starts[count] lies one past the end of the text.
  void getLines(const unsigned char* starts[kMaxLines + 1], int& count);
  // Line i runs from starts[i] for starts[i + 1] - starts[i] - 1 bytes;
  // without `starts` only the count is made.
  static void splitLines(const unsigned char* data, int length, const unsigned char** starts, int& count);

  // Width of the widest line and height of all lines (count times the
  // font's line height, without the line spacing), in text units; 0 without
  // a font.
  int getWidth();
  int getHeight();
  int measureWidth(const unsigned char* data, int length) const;
  int measureHeight(const unsigned char* data, int length) const;

  const rt::string& getText() const { return text; }

  int getHAlign() const { return hAlign; }
  void setHAlign(int a) { hAlign = a; }
  int getVAlign() const { return vAlign; }
  void setVAlign(int a) { vAlign = a; }
  Font* getFont() const { return font; }
  void setFont(Font* f) { font = f; }
  const TextColorTable& getStyle() const { return style; }
  void setStyle(const TextColorTable& s) { style = s; }
  int getLineSpacing() const { return style.lineSpacing; }
  void setLineSpacing(int n) { style.lineSpacing = n; }
  int getFixedAdvance() const { return style.fixedAdvance; }
  void setFixedAdvance(int n) { style.fixedAdvance = n; }
  int getDepth() const { return style.depth; }
  void setDepth(int d) { style.depth = d; }
  float getScale() const { return style.scale; }
  void setScale(float s) { style.scale = s; }
  const Math::Vector4& getColor(int i) const { return style.colors[i & 3]; }
  void setColor(const Math::Vector4& c, int i) { style.setColor(c, i); }
  const Math::Vector4& getExtraColor() const { return style.extraColor; }
  void setExtraColor(const Math::Vector4& c) { style.setExtraColor(c); }
  int getShadow() const { return style.shadow; }
  void setShadow(int on) { style.shadow = on; }
  int getShadowOffset() const { return style.shadowOffset; }
  void setShadowOffset(int n) { style.shadowOffset = n; }
  int getTabStop(int i) const { return style.tabStops[i & 3]; }
  void setTabStop(int i, int x) { style.tabStops[i & 3] = x; }

 protected:
  int32_t hAlign = 0;
  int32_t vAlign = 4;
  Font* font = nullptr;
  TextColorTable style;
  rt::string text;
};
