// The menus' content: the menu font and the end screens (a QZ file), the
// menu's hover, click and back sounds and three music loops (16-bit WAV),
// all synthesised here.
//
//   std::vector<uint8_t> qz = scenebuild::menuContentFile();
//   scenebuild::writeMenuSounds(dataRoot, discRoot, error);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {

constexpr const char* kMenuFont = "menu font";
// The sounds' frames per second, mono.
constexpr uint32_t kMenuSoundRate = 48000;
constexpr int kMenuFontSize = 20;
// The end screens' image names, in showing order.
inline const std::vector<std::string>& endScreenNames() {
  static const std::vector<std::string> names = {"endScreenFlag", "endScreenNight"};
  return names;
}

class SceneFile;

// The menu font and the end screens' images, as a QZ file.
void menuScene(SceneFile& file);
std::vector<uint8_t> menuContentFile();
ImageDesc endScreenImage(int which);

// The sounds the sample viewer script names: menu/{hover,click,back}.wav and
// the countdown's menu/{buzzer321,buzzerStart}.wav
// below the data root ("menu\hover.wav" to the sound client) and the disc's
// MUSIC/LOOP1.WAV to LOOP3.WAV. false with the file that failed.
bool writeMenuSounds(const std::string& dataRoot, const std::string& discRoot, std::string& error);

// One sound's mono samples, for tests: "hover", "click", "back",
// "buzzer321", "buzzerStart", "loop1" to "loop3"; empty for any other name.
std::vector<int16_t> menuSound(const std::string& name);

}  // namespace scenebuild
