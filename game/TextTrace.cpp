#include "game/TextTrace.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/gs/Screen.h"
#include "lib/Lumo/Text2D.h"

std::string TextTrace::escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= ' ' && c <= '~' && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    }
  }
  return out;
}

std::string TextTrace::line(unsigned long long frame, const Text2D& text) {
  char head[64];
  std::snprintf(head, sizeof head, "%llu %g %g \"", frame, static_cast<double>(text.x), static_cast<double>(text.y));
  return head + escaped(std::string(text.getText().data(), text.getText().size())) + "\"";
}

void TextTrace::observe(Text2D& text, void* stream) {
  if (text.getText().empty()) return;
  *static_cast<std::ostream*>(stream) << line(gs::vblankCount(), text) << '\n';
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
