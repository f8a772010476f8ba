// The stand-in of the console's sound driver module "sound.irx": the service
// behind remote-call server 0x12346.
//
// It decodes the driver's direct calls and command buffers, keeps the state of
// voices, music channels, playlist and effect as the driver would, and mixes
// that state into 48 kHz stereo:
//   - with a window (launch option "window"): to the SDL2 audio device;
//   - "--host-sound-wav=FILE": into a 16-bit PCM WAV file;
//   - "--host-sound-trace=FILE" ("-" for stdout): one readable line per decoded
//     call and command, stamped with the driver's time.
// Without a window the driver's time follows the cycle counter, so a run on the
// virtual clock writes the same WAV every time.
//
// Besides the commands of the client, a buffer may carry command 3 (two master
// volumes, as the direct call 3 sets them). The flag of call 7 is kept but does
// not change the mix. A buffer with a code the driver does not know, or a
// command cut short, is refused (reply 0) from that command on.
//
// Voices: the name of a voice names a file of the data root (launch option
// "data"): a device prefix ("host0:") and a version suffix (";1") are dropped,
// '\' counts as '/', and the extension becomes ".wav" (added when there is
// none): "sfx\engine.vag" is DATA/sfx/engine.wav. Music: a track is given by
// its disc sector and size; the disc lookup turns the sector into the disc
// image's file. Both are 16-bit PCM WAV, mono or stereo, any common rate. A
// file that is missing or not such a WAV plays silence; the driver says so
// once on the console's error stream.
#pragma once

#include <cstdint>
#include <cstdio>

#include "console/sound/DriverState.h"
#include "console/sound/Mixer.h"
#include "console/sound/SdlAudio.h"

namespace sounddriver {

// One remote call as the driver received it (recorded for tests and tools).
struct RecordedCall {
  uint32_t function = 0;
  host::vector<uint8_t> request;
  int32_t reply = 0;

  size_t words() const { return request.size() / 4; }
  uint32_t word(size_t i) const;
};

class SoundDriver {
 public:
  // Finds the disc image's file that starts at `sector`, by its name below the
  // disc root; false when none does.
  using DiscLookup = bool (*)(uint32_t sector, HostString& name);

  static SoundDriver& instance();

  // Opens the outputs the launch options ask for; later calls do nothing.
  void start();
  bool started() const { return started_; }
  // One remote call: `bytes` of request; the result is the reply word.
  int32_t call(uint32_t function, const void* request, uint32_t bytes);
  // Mixes up to the present (the device's need with a window, the clock without).
  void catchUp();
  // Mixes up to the present and closes the outputs (also at exit).
  void finish();
  // Forgets every voice, sample, channel and setting, and closes the outputs.
  void reset();

  // Mixes `frames` frames now, as time passing would (tests and tools).
  void render(int16_t* out, uint32_t frames);
  uint64_t framesMixed() const { return mixed_; }

  const DriverState& state() const { return state_; }
  void setDiscLookup(DiscLookup lookup) { discLookup_ = lookup; }

  void setRecording(bool on) { recording_ = on; }
  const host::vector<RecordedCall>& recordedCalls() const { return recorded_; }
  void clearRecordedCalls() { recorded_.clear(); }

  // The data-root file of a voice name (see above); false when the name is
  // empty or would leave the data root.
  static bool voiceFileName(const char* name, HostString& relative);

 private:
  SoundDriver();
  int32_t runCommands(const uint8_t* request, uint32_t bytes);
  void apply(uint32_t code, const uint32_t* a);
  int32_t loadVoice(const uint8_t* request, uint32_t bytes);
  int32_t loadSample(const HostString& relative);
  Voice* voiceAt(uint32_t handle, uint32_t code);
  MusicChannel* channelAt(uint32_t channel, uint32_t code);
  void loadMusic(int channel, const Track& track);
  void playlistEntry(int channel);
  static void trackEnded(void* self, int channel);
  void mixOut(uint64_t frames);
  void trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes a message to the console's error stream, once per distinct text.
  void warnOnce(const char* format, ...) __attribute__((format(printf, 2, 3)));

  DriverState state_;
  Mixer mixer_;
  SdlAudio sdl_;
  WavWriter wav_;
  std::FILE* trace_ = nullptr;
  bool started_ = false;
  uint64_t startCycles_ = 0;
  uint64_t mixed_ = 0;
  DiscLookup discLookup_ = nullptr;
  bool recording_ = false;
  host::vector<RecordedCall> recorded_;
  host::vector<uint32_t> warned_;
};

}  // namespace sounddriver
