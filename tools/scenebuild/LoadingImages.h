// The loading screens "LS01.LS" to "LS0E.LS": a street at dusk under a
// title, in a different light on each, drawn here as 512 x 512 palette
// images in the loading screen's file layout (the colour table in the GS's
// order, the rows bottom up, the first 64 not shown).
//
//   std::vector<uint8_t> image = scenebuild::loadingImage(3);
//   scenebuild::writeLoadingImages(dir, error);  // dir/LS01.LS ... dir/LS0E.LS
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scenebuild {

constexpr int kLoadingImages = 14;
constexpr std::size_t kLoadingImageBytes = 263168;

// Image n (0 to 13).
std::vector<uint8_t> loadingImage(int n);
bool writeLoadingImages(const std::string& directory, std::string& error);

}  // namespace scenebuild
