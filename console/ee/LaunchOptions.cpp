#include "console/ee/LaunchOptions.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

namespace ee {
namespace {

constexpr char kPrefix[] = "--host-";

std::map<std::string, std::string>& options() {
  static std::map<std::string, std::string> o;
  return o;
}

// The value of the key's environment variable (DRAV_HOST_ and the key in
// upper case, '-' as '_'), or null. The name is built on the stack: the game
// asks for options every frame, and its memory pool never takes a block back.
const char* environmentValue(const std::string& key) {
  static constexpr char kEnvironmentPrefix[] = "DRAV_HOST_";
  char name[128];
  const std::size_t prefix = sizeof kEnvironmentPrefix - 1;
  if (key.size() >= sizeof name - prefix) return nullptr;  // longer than any option
  std::memcpy(name, kEnvironmentPrefix, prefix);
  std::size_t n = prefix;
  for (char c : key) name[n++] = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  name[n] = 0;
  return std::getenv(name);
}

}  // namespace

int takeLaunchOptions(int argc, char** argv) {
  int out = 0;
  const std::size_t prefixLength = std::strlen(kPrefix);
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (i > 0 && std::strncmp(arg, kPrefix, prefixLength) == 0 && arg[prefixLength]) {
      const char* key = arg + prefixLength;
      const char* eq = std::strchr(key, '=');
      if (eq)
        options()[std::string(key, eq)] = eq + 1;
      else
        options()[key] = "";
      continue;
    }
    argv[out++] = argv[i];
  }
  if (out < argc) argv[out] = nullptr;
  return out;
}

void setLaunchOption(const std::string& key, const std::string& value) { options()[key] = value; }
void clearLaunchOptions() { options().clear(); }

bool hasLaunchOption(const std::string& key) {
  return options().count(key) || environmentValue(key) != nullptr;
}

std::string launchOption(const std::string& key, const std::string& fallback) {
  auto it = options().find(key);
  if (it != options().end()) return it->second;
  if (const char* env = environmentValue(key)) return env;
  return fallback;
}

bool launchFlag(const std::string& key) {
  if (!hasLaunchOption(key)) return false;
  std::string v = launchOption(key);
  return !(v == "0" || v == "no" || v == "off" || v == "false");
}

}  // namespace ee
