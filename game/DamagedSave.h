// A save file the game refuses and will later write anew is first copied
// aside beside it, so the player's data can be recovered: "NAME.damaged",
// or when that is taken "NAME.damaged.2", "NAME.damaged.3" and so on; an
// older copy is never replaced.
#pragma once

#include <string>

class DamagedSave {
 public:
  static constexpr const char* kSuffix = ".damaged";
  // The copies one file can have before no name is left.
  static constexpr int kMaxCopies = 999;

  // Copies the file to the first free name of its copies. The words for the
  // report: "kept as NAME.damaged.N", or why it could not be.
  static std::string keepAside(const char* name, int maxCopies = kMaxCopies);
  // The name of copy n (from 1) of the file.
  static std::string copyName(const char* name, int n);
};
