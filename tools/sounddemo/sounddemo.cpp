// A scripted sound scene, played through the sound client and the driver
// stand-in: a car passes the listener, a hall reverberation fades in and out
// on the parked car, then the music plays a track and changes to another.
//
//   sounddemo [--write-data] --host-clock=virtual --host-data=DIR
//             --host-sound-wav=OUT.wav --host-sound-trace=OUT.txt
//
// --write-data first writes the scene's sounds: DATA/demo/engine.wav and the
// disc's MUSIC/TRACK1.WAV and MUSIC/TRACK2.WAV (the disc is DATA/disc unless
// --host-disc says otherwise). One frame is 1/60 s.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Clock.h"
#include "console/ee/LaunchOptions.h"
#include "console/iop/HostPath.h"
#include "console/sound/WavFile.h"
#include "lib/platform/IO.h"
#include "lib/sound/BGMChannel.h"
#include "lib/sound/Context.h"
#include "lib/sound/Listener.h"
#include "lib/sound/Sound.h"
#include "lib/sound/Source.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;

// A tone with a few harmonics, `seconds` long, at 48 kHz mono.
bool writeTone(const std::string& path, float frequency, float seconds, float level) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && !iop::makeDirectories(path.substr(0, slash).c_str())) return false;
  sounddriver::WavWriter w;
  if (!w.open(path.c_str(), 48000, 1)) return false;
  uint32_t frames = uint32_t(seconds * 48000.0f);
  std::vector<int16_t> s(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    float t = float(i) / 48000.0f;
    float v = std::sin(2 * kPi * frequency * t) + 0.5f * std::sin(4 * kPi * frequency * t) +
              0.25f * std::sin(6 * kPi * frequency * t);
    s[i] = int16_t(v / 1.75f * level * 32767.0f);
  }
  w.write(s.data(), frames);
  return true;
}

bool writeData() {
  char data[iop::kHostPathSize], disc[iop::kHostPathSize];
  if (!iop::dataRoot(data, sizeof data) || !iop::discRoot(disc, sizeof disc)) return false;
  // The engine's period is a whole number of samples, so its loop is seamless.
  return writeTone(std::string(data) + "/demo/engine.wav", 120.0f, 1.0f, 0.8f) &&
         writeTone(std::string(disc) + "/MUSIC/TRACK1.WAV", 220.0f, 3.0f, 0.3f) &&
         writeTone(std::string(disc) + "/MUSIC/TRACK2.WAV", 330.0f, 3.0f, 0.3f);
}

void frame(Sound::Context& context) {
  context.update(kFrame);
  Sound::flush();
  ee::clockVblank();
}

}  // namespace

int guestMain(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write-data") == 0) {
      if (!writeData()) {
        std::fprintf(stderr, "sounddemo: cannot write the scene's sounds\n");
        return 1;
      }
    } else {
      std::fprintf(stderr, "usage: sounddemo [--write-data] [--host-...]\n");
      return 2;
    }
  }
  Psx2::IO::setHostMode(1);
  if (!Sound::init(0)) {
    std::fprintf(stderr, "sounddemo: no sound driver\n");
    return 1;
  }
  Sound::Context race;
  Sound::Listener camera(1);
  camera.active = 1;
  camera.setSide(1.0f, 0.0f, 0.0f);
  race.addListener(&camera);
  Sound::Source engine("demo/engine", 1, 1, 1);
  race.addSource(&engine);
  Sound::BGMChannel music(0);
  race.addChannel(&music);
  music.addTrack("cdrom0:\\MUSIC\\TRACK1.WAV;1");
  music.addTrack("cdrom0:\\MUSIC\\TRACK2.WAV;1");
  race.makeCurrent();
  engine.setVolume(1.0f);
  engine.setPitch(1.0f);

  // 0 to 10 s: the car passes 20 units in front of the listener, left to right, at 60 units/s.
  const float speed = 60.0f;
  engine.setVelocity(speed, 0.0f, 0.0f);
  engine.setPosition(-300.0f, 0.0f, 20.0f);
  engine.start();
  for (int f = 0; f < 600; ++f) {
    engine.setPosition(-300.0f + speed * float(f) * kFrame, 0.0f, 20.0f);
    frame(race);
  }
  // 10 to 14 s: parked close by. A hall reverberation fades in over 0.5 s; the
  // engine stops at 11.5 s and its echo dies away. The hall fades out from
  // 12 s; the engine runs again from 12.6 s to 13.5 s, dry.
  engine.setVelocity(0.0f, 0.0f, 0.0f);
  engine.setPosition(0.0f, 0.0f, 30.0f);
  race.setFade(Sound::ET_HALL, 0x4000, 0x4000, 0, 0);
  for (int f = 0; f < 240; ++f) {
    if (f == 90 || f == 210) engine.stop();
    if (f == 120) race.setFade(0, 0, 0, 0, 0);
    if (f == 156) engine.start();
    frame(race);
  }
  // 14 to 20 s: music, the first track, then the change to the second at 17 s.
  music.playTrack(0, 1);
  music.start();
  music.setVolume(0.8f);
  for (int f = 0; f < 360; ++f) {
    if (f == 180) {
      music.setVolume(0.0f);
      music.stop();
      music.next();
      music.playTrack(1, 1);
      music.start();
      music.setVolume(0.8f);
    }
    frame(race);
  }
  music.stop();
  Sound::flush();
  Sound::Context::sync();
  return 0;
}
