// The host's trace of the screen texts (--host-text-trace=FILE, "-" for
// stdout): at each drawing of the texts one line per text that holds bytes,
//   FRAME X Y "BYTES"
// FRAME the vertical blank, X and Y the text's position, the bytes with every
// byte outside ' '..'~', the backslash and the quote as \xNN.
#pragma once

#include <iosfwd>
#include <string>

class Text2D;

class TextTrace {
 public:
  // Opens the launch option's file and installs the text library's observer;
  // nothing without the option. A file that cannot be opened is fatal,
  // naming it.
  static void installFromLaunchOption();
  // The trace line of one text at a frame, without its newline.
  static std::string line(unsigned long long frame, const Text2D& text);
  static std::string escaped(const std::string& bytes);

 private:
  static void observe(Text2D& text, void* stream);
};
