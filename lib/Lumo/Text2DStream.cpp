/*
 * Moves written characters from the stream buffer into one byte string, which is then cut into
 * lines and measured with the font. getLines, getWidth and getHeight collect first, so they take
 * in whatever was written before the call.
 */
#include "lib/Lumo/Text2DStream.h"

Text2DStream::Text2DStream(const char* fontName, int pointSize) : font(Font::findClosestMatch(fontName, pointSize)) {}

Text2DStream::~Text2DStream() = default;

const rt::string& Text2DStream::collectText() {
  if (tellp() > 0) {
    text += str();
    str(rt::string());
  }
  return text;
}

void Text2DStream::clear() {
  // Collecting first empties the stream buffer too; otherwise pending characters would turn up in
  // the next text.
  collectText();
  text.clear();
}

void Text2DStream::getLines(const unsigned char* starts[kMaxLines + 1], int& count) {
  collectText();
  splitLines(reinterpret_cast<const unsigned char*>(text.c_str()), int(text.size()), starts, count);
}

void Text2DStream::splitLines(const unsigned char* data, int length, const unsigned char** starts, int& count) {
  count = 1;
  if (starts) starts[0] = data;
  for (int i = 0; i < length; ++i) {
    unsigned char c = data[i];
    // Skipping the argument byte means that 14, 10, 65, 10 holds one line break, not two.
    if (c == 14 || c == 15) {
      ++i;
      continue;
    }
    if (c != 10 || count >= kMaxLines) continue;
    if (starts) starts[count] = data + i + 1;
    ++count;
  }
  // The extra one stands for a missing final newline: "ab\ncd" gives offsets 0, 3 and 6, hence two
  // lengths of 2.
  if (starts) starts[count] = data + length + 1;
}

int Text2DStream::getWidth() {
  collectText();
  return measureWidth(reinterpret_cast<const unsigned char*>(text.c_str()), int(text.size()));
}

int Text2DStream::getHeight() {
  collectText();
  return measureHeight(reinterpret_cast<const unsigned char*>(text.c_str()), int(text.size()));
}

int Text2DStream::measureWidth(const unsigned char* data, int length) const {
  if (!font) return 0;
  const unsigned char* starts[kMaxLines + 1];
  int count = 0;
  splitLines(data, length, starts, count);
  int widest = 0;
  for (int i = 0; i < count; ++i) {
    int n = int(starts[i + 1] - starts[i]) - 1;
    if (n < 1) continue;
    int w = font->getTextWidth(starts[i], n, style, nullptr);
    if (w > widest) widest = w;
  }
  return widest;
}

int Text2DStream::measureHeight(const unsigned char* data, int length) const {
  if (!font) return 0;
  int count = 0;
  splitLines(data, length, nullptr, count);
  return count * font->getLineHeight(style);
}
