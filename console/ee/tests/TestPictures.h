// Pictures a test writes for a person to look at. They go to one folder of the
// build tree under fixed names, so that each run replaces the last run's.
#pragma once

#include <string>

namespace testpictures {

// The folder, made when first asked for.
const std::string& folder();

// Where the picture called `name` ("overlay-half.png") goes.
std::string path(const std::string& name);

}  // namespace testpictures
