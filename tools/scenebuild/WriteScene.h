// The scenebuild command's work: a scene built and written as a QZ file, its
// script as OUT.cfg and its further files beside it.
#pragma once

#include <string>

#include "tools/scenebuild/Scenes.h"

namespace scenebuild {

// 0 when every file is written; else 1 with a message on the error stream:
// a file that cannot be written, or "scenebuild: SCENE: FAULT" for a fault
// thrown while the scene is built (nothing is written then).
int writeScene(const Scene& scene, const std::string& out);

}  // namespace scenebuild
