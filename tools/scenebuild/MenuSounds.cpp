// The menus' sounds as WAV files, with the writer the sound tools share.
#include <sys/stat.h>

#include "console/sound/WavFile.h"
#include "tools/scenebuild/MenuContent.h"

namespace scenebuild {

namespace {


bool writeWav(const std::string& path, const std::vector<int16_t>& samples, std::string& error) {
  // Makes each parent directory in turn: "/a/b/x.wav" makes "/a", then "/a/b". The search starts
  // at 1 to pass over a leading slash. mkdir's result is ignored because a directory often exists
  // already; a real failure shows up in open.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0777);
  sounddriver::WavWriter w;
  if (!w.open(path.c_str(), kMenuSoundRate, 1)) {
    error = "cannot write " + path;
    return false;
  }
  w.write(samples.data(), uint32_t(samples.size()));
  return true;
}

}  // namespace

// The names must be ones menuSound knows, as it returns no samples for others. The first failure
// ends the run, keeping the files written before it.
bool writeMenuSounds(const std::string& dataRoot, const std::string& discRoot, std::string& error) {
  for (const char* name : {"hover", "click", "back", "buzzer321", "buzzerStart"})
    if (!writeWav(dataRoot + "/menu/" + name + ".wav", menuSound(name), error)) return false;
  for (int i = 1; i <= 3; ++i)
    if (!writeWav(discRoot + "/MUSIC/LOOP" + std::to_string(i) + ".WAV", menuSound("loop" + std::to_string(i)), error))
      return false;
  return true;
}

}  // namespace scenebuild
