// `--reflection TEXTURE`: the reflection texture of every loaded raw mesh, as
// the cars code hands one texture to all of them.
#pragma once

#include <string>

namespace sceneview {

// False, with a message on the console's error stream, when no loaded
// texture has that name.
bool setRawReflections(const std::string& texture);

}  // namespace sceneview
