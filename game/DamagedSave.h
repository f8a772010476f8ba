// A save file the game refuses and will later write anew is first copied
// aside, "NAME.damaged" beside it, so the player's data can be recovered.
#pragma once

#include <string>

class DamagedSave {
 public:
  static constexpr const char* kSuffix = ".damaged";

  // Copies the file to NAME.damaged (an older copy there is replaced). The
  // words for the report: "kept as NAME.damaged", or why it could not be.
  static std::string keepAside(const char* name);
};
