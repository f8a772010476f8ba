// The race's own pictures: the countdown's three discs, red, amber and
// green with a white 3, 2 and 1, and the finish banner, a chequered band
// between white edges ("race.qz" of the sample content). The buzzers are
// among the menu's sounds ("buzzer321", "buzzerStart").
#pragma once

#include <string>
#include <vector>

#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {

class SceneFile;

// The countdown images in showing order, and the finish banner's.
inline const std::vector<std::string>& countdownImageNames() {
  static const std::vector<std::string> names = {"countdown3", "countdown2", "countdown1"};
  return names;
}
constexpr const char* kFinishImage = "finishBanner";

// Image i of countdownImageNames, 128 x 128.
ImageDesc countdownImage(int which);
// 256 x 64.
ImageDesc finishImage();
void raceScene(SceneFile& file);

}  // namespace scenebuild
