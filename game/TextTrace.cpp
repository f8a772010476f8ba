#include "game/TextTrace.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/gs/Screen.h"
#include "lib/Lumo/Text2D.h"

namespace {

// One byte as the trace shows it, into code (room for 5); its length.
int escapeByte(unsigned char c, char* code) {
  if (c >= ' ' && c <= '~' && c != '\\' && c != '"') {
    code[0] = static_cast<char>(c);
    return 1;
  }
  std::snprintf(code, 5, "\\x%02X", c);
  return 4;
}

// The line of one text, without its newline. Nothing is allocated: the trace
// runs every frame, and the game's memory is not given back after loading.
void writeLine(std::ostream& out, unsigned long long frame, const Text2D& text) {
  char head[64];
  std::snprintf(head, sizeof head, "%llu %g %g \"", frame, static_cast<double>(text.x), static_cast<double>(text.y));
  out << head;
  char code[5];
  for (char c : text.getText()) out.write(code, escapeByte(static_cast<unsigned char>(c), code));
  out << '"';
}

}  // namespace

std::string TextTrace::escaped(const std::string& bytes) {
  std::string out;
  char code[5];
  for (unsigned char c : bytes) out.append(code, static_cast<std::size_t>(escapeByte(c, code)));
  return out;
}

std::string TextTrace::line(unsigned long long frame, const Text2D& text) {
  std::ostringstream out;
  writeLine(out, frame, text);
  return out.str();
}

void TextTrace::observe(Text2D& text, void* stream) {
  if (text.getText().empty()) return;
  std::ostream& out = *static_cast<std::ostream*>(stream);
  writeLine(out, gs::vblankCount(), text);
  out << '\n';
}

void TextTrace::installFromLaunchOption() {
  const std::string name = ee::launchOption("text-trace");
  if (name.empty()) return;
  std::ostream* out = &ee::consoleOut();
  if (name != "-") {
    // Lives to the exit, which flushes and closes it.
    static std::unique_ptr<std::ofstream> file;
    file = std::make_unique<std::ofstream>(name, std::ios::trunc);
    if (!*file) ee::fatalHostError("--host-text-trace=%s: the file cannot be opened for writing", name.c_str());
    out = file.get();
  }
  Text2D::setDrawObserver(&TextTrace::observe, out);
}
