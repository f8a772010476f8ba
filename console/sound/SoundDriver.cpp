/*
 * Turns remote calls into driver state and driver state into sound. call() is the entry: it opens
 * the outputs if needed, mixes the time passed so far, then decodes the request; command buffers
 * go on through runCommands to apply. These change the shared state_, which mixer_ works on by
 * reference when mixOut or render asks for frames. The mixer calls back into trackEnded when a
 * playlist track runs out, so files can be loaded in the middle of a mix. mixed_ counts the frames
 * produced since start and serves as the driver's clock.
 */
#include "console/sound/SoundDriver.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/iop/HostPath.h"
#include "console/sound/Protocol.h"

namespace sounddriver {
namespace {

constexpr int32_t kVersion = 0x0100;

// Assembles the word byte by byte, so neither the request's alignment nor the host's byte order
// matters.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The word is taken as signed, so 0xFFFFFFFF is -1 and becomes 0, not `top`.
int32_t clampLevel(uint32_t word, int32_t top) {
  int32_t v = static_cast<int32_t>(word);
  return v < 0 ? 0 : v > top ? top : v;
}

const char* modeName(uint32_t mode) {
  switch (mode) {
    case PLAY_KEEP: return "keep";
    case PLAY_RESUME: return "resume";
    case PLAY_ONCE: return "once";
    case PLAY_LOOP: return "loop";
  }
  return "unknown";
}

// A file below one of the device roots, confined to it as every device's
// files are: no "..", absolute name or link leads out. False when it would.
bool rootFile(bool (*root)(char*, std::size_t), const HostString& name, char* path, std::size_t size) {
  char dir[iop::kHostPathSize];
  return root(dir, sizeof dir) && iop::confinePath(dir, name.c_str(), iop::NameStyle::Host, path, size);
}

// 32-bit FNV-1a; warnOnce keeps these values instead of the texts.
uint32_t hashText(const char* s) {
  uint32_t h = 2166136261u;
  for (; *s; ++s) h = (h ^ uint8_t(*s)) * 16777619u;
  return h;
}

}  // namespace

uint32_t RecordedCall::word(size_t i) const { return i < words() ? le32(request.data() + 4 * i) : 0; }

SoundDriver::SoundDriver() : mixer_(state_) { mixer_.setTrackEnded(&SoundDriver::trackEnded, this); }

SoundDriver& SoundDriver::instance() {
  static SoundDriver driver;
  return driver;
}

// Sets the origin of the driver's time: frames count from 0 and cycles from this moment. After
// finish(), the next call() comes through here again and opens the outputs anew.
void SoundDriver::start() {
  if (started_) return;
  started_ = true;
  startCycles_ = ee::cycleCount();
  mixed_ = 0;
  static bool exitHook = false;
  // Registered once per process, though start can run again after finish. The instance is already
  // built, so the hook runs before its destructor.
  if (!exitHook) {
    exitHook = true;
    std::atexit([] { SoundDriver::instance().finish(); });
  }
  if (ee::launchFlag("window")) {
    const char* error = "";
    if (!sdl_.open(error)) warnOnce("sound: no audio device (%s); sound is not heard\n", error);
  }
  std::string wav = ee::launchOption("sound-wav");
  if (!wav.empty() && !wav_.open(wav.c_str(), kOutputRate, 2))
    warnOnce("sound: cannot write '%s'\n", wav.c_str());
  std::string trace = ee::launchOption("sound-trace");
  if (trace == "-") {
    trace_ = stdout;
  } else if (!trace.empty()) {
    trace_ = std::fopen(trace.c_str(), "w");
    if (!trace_) warnOnce("sound: cannot write '%s'\n", trace.c_str());
  }
}

void SoundDriver::finish() {
  if (!started_) return;
  // Must come before the outputs close, so that the last stretch of sound still reaches them, and
  // while started_ is true, or it does nothing.
  catchUp();
  wav_.close();
  sdl_.close();
  if (trace_) {
    // stdout belongs to the whole process, so it is flushed but left open.
    if (trace_ == stdout)
      std::fflush(trace_);
    else
      std::fclose(trace_);
    trace_ = nullptr;
  }
  started_ = false;
}

void SoundDriver::reset() {
  // Goes first because it still mixes from the state cleared below.
  finish();
  for (Sample& s : state_.samples) s = Sample();
  state_.sampleCount = 0;
  for (Voice& v : state_.voices) v = Voice();
  for (MusicChannel& c : state_.channels) c = MusicChannel();
  state_.playlistCount = 0;
  state_.effect = Effect();
  state_.masterVolume[0] = state_.masterVolume[1] = kMaxVoiceLevel;
  state_.mono = false;
  state_.startFlag = 0;
  mixer_.clearEffect();
  mixed_ = 0;
  recorded_.clear();
  warned_.clear();
}

void SoundDriver::catchUp() {
  if (!started_) return;
  if (sdl_.isOpen()) {
    mixOut(sdl_.framesWanted());
    return;
  }
  uint64_t elapsed = ee::cycleCount() - startCycles_;
  // Computes the total since start, not a step since the last call, so rounding does not add up.
  // Half a second of cycles gives 24000; with 23500 already mixed, 500 are due. The product is 128
  // bits wide because elapsed * 48000 outgrows 64 bits after about 3.8e14 cycles.
  uint64_t target = uint64_t((unsigned __int128)elapsed * kOutputRate / ee::kCyclesPerSecond);
  // render() may have put mixed_ ahead of the clock; the test then skips the mix and keeps the
  // unsigned subtraction from wrapping.
  if (target > mixed_) mixOut(target - mixed_);
}

// Works in pieces of up to 2048 frames, the size of the static block: 5000 become 2048, 2048 and
// 904.
void SoundDriver::mixOut(uint64_t frames) {
  static int16_t block[2048 * 2];
  while (frames > 0) {
    uint32_t n = frames < 2048 ? uint32_t(frames) : 2048;
    mixer_.mix(block, n);
    wav_.write(block, n);
    if (sdl_.isOpen()) sdl_.push(block, n);
    // Advanced after the mix, so trace lines written during it carry the time at which the piece
    // began.
    mixed_ += n;
    frames -= n;
  }
}

void SoundDriver::render(int16_t* out, uint32_t frames) {
  mixer_.mix(out, frames);
  mixed_ += frames;
}

// Each line starts with the time in seconds: 72000 mixed frames print as 1.5000. The flush gets
// the line out even if the process ends abruptly later.
void SoundDriver::trace(const char* format, ...) {
  if (!trace_) return;
  std::fprintf(trace_, "%10.4f ", double(mixed_) / kOutputRate);
  va_list args;
  va_start(args, format);
  std::vfprintf(trace_, format, args);
  va_end(args);
  std::fputc('\n', trace_);
  std::fflush(trace_);
}

void SoundDriver::warnOnce(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Taken from the finished text, so the same format with another file name counts as a new
  // message.
  uint32_t key = hashText(text);
  for (uint32_t k : warned_)
    if (k == key) return;
  warned_.push_back(key);
  ee::consoleErr() << text;
  ee::consoleErr().flush();
  if (trace_) {
    std::fprintf(trace_, "%10.4f note: %s", double(mixed_) / kOutputRate, text);
    std::fflush(trace_);
  }
}

// catchUp runs before the request is decoded, so the frames due by now are mixed with the old
// settings and a change applies only to later ones.
int32_t SoundDriver::call(uint32_t function, const void* request, uint32_t bytes) {
  start();
  catchUp();
  const uint8_t* p = static_cast<const uint8_t*>(request);
  if (!p) bytes = 0;
  // Missing arguments read as 0: with 6 bytes word(0) is read, while word(1) would need 8.
  auto word = [&](uint32_t i) -> uint32_t { return 4 * i + 4 <= bytes ? le32(p + 4 * i) : 0; };
  int32_t reply = 0;
  switch (function) {
    case CALL_START:
      trace("call start");
      break;
    case CALL_VERSION:
      reply = kVersion;
      trace("call version -> 0x%X", unsigned(kVersion));
      break;
    case CALL_MASTER_VOLUME:
      state_.masterVolume[0] = clampLevel(word(0), kMaxVoiceLevel);
      state_.masterVolume[1] = clampLevel(word(1), kMaxVoiceLevel);
      trace("call master-volume %d %d", state_.masterVolume[0], state_.masterVolume[1]);
      break;
    case CALL_START_FLAG:
      state_.startFlag = static_cast<int32_t>(word(0));
      trace("call start-flag %d", state_.startFlag);
      break;
    case CALL_RESET_EFFECT:
      state_.effect = Effect();
      mixer_.clearEffect();
      trace("call reset-effect");
      break;
    case CALL_COMMANDS:
      reply = runCommands(p, bytes);
      break;
    case CALL_TICK:
      // An empty frame: time passes, nothing else (not traced: one every frame).
      break;
    case CALL_SYNC:
      trace("call sync");
      break;
    case CALL_MONO:
      // Kept, but the output stays as it is: the game's one use of this flag
      // is the driver's crash protection, not a mono mix.
      state_.mono = word(0) != 0;
      trace("call mono %d (kept; the output is unchanged)", state_.mono ? 1 : 0);
      break;
    case CALL_LOAD_VOICE:
      reply = loadVoice(p, bytes);
      break;
    case CALL_VOICE_LENGTH: {
      uint32_t h = word(0);
      const Voice* v = h < uint32_t(kMaxVoices) && state_.voices[h].used ? &state_.voices[h] : nullptr;
      if (v) {
        const WavData& w = state_.samples[v->sample].wav;
        // Length in output frames at the file's own rate, leaving out the voice's pitch: 11025
        // frames at 22050 Hz give 24000. The 64-bit product avoids overflow on long files, and a
        // rate of 0 is kept out of the division.
        reply = w.rate ? int32_t(uint64_t(w.frames) * kOutputRate / w.rate) : 0;
      }
      trace("call voice-length voice %d -> %d", static_cast<int32_t>(h), reply);
      break;
    }
    case CALL_OPEN_CHANNEL: {
      if (MusicChannel* c = channelAt(word(0), function)) {
        c->opened = true;
        trace("call open-channel %u", word(0));
      }
      break;
    }
    default:
      reply = -1;
      trace("call 0x%X unknown (%u bytes)", function, bytes);
      warnOnce("sound: unknown call 0x%X\n", function);
      break;
  }
  if (recording_) {
    RecordedCall r;
    r.function = function;
    r.request.assign(p, p + bytes);
    r.reply = reply;
    recorded_.push_back(std::move(r));
  }
  return reply;
}

// Runs the commands in order and replies 1 only if the whole buffer was good. Nothing is rolled
// back: commands before a bad one stay applied although the reply is 0.
int32_t SoundDriver::runCommands(const uint8_t* request, uint32_t bytes) {
  static uint32_t words[6144 + 8];
  uint32_t count = bytes / 4;
  if (count > sizeof words / sizeof words[0]) {
    trace("commands: %u bytes, more than a command buffer; dropped", bytes);
    warnOnce("sound: command buffer of %u bytes dropped (too long)\n", bytes);
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) words[i] = le32(request + 4 * i);
  uint32_t i = 0;
  while (i < count) {
    uint32_t code = words[i];
    int arguments = commandArguments(code);
    // Without an argument count there is no telling where the next command starts, so an unknown
    // one cannot be skipped.
    if (arguments < 0) {
      trace("cmd 0x%X unknown at word %u; the rest of the buffer is dropped", code, i);
      warnOnce("sound: unknown command 0x%X; the rest of its buffer is dropped\n", code);
      return 0;
    }
    // Checked before apply, which reads its arguments without a bound. With 5 words in the buffer,
    // a volume command at word 2 needs 2 + 1 + 3 = 6 and is refused.
    if (i + 1 + uint32_t(arguments) > count) {
      trace("cmd %s cut short at word %u; dropped", commandName(code), i);
      warnOnce("sound: command %s cut short at the end of its buffer\n", commandName(code));
      return 0;
    }
    apply(code, words + i + 1);
    i += 1 + uint32_t(arguments);
  }
  // The commands have already run at this point; the odd bytes only turn the reply into 0.
  if (bytes % 4 != 0) {
    trace("commands: %u stray bytes at the end", bytes % 4);
    return 0;
  }
  return 1;
}

// The handle is compared as unsigned, so the -1 of a failed load-voice fails the range test, and
// the trace shows it as -1 again.
Voice* SoundDriver::voiceAt(uint32_t handle, uint32_t code) {
  if (handle < uint32_t(kMaxVoices) && state_.voices[handle].used) return &state_.voices[handle];
  trace("cmd %s voice %d: no such voice", commandName(code), static_cast<int32_t>(handle));
  return nullptr;
}

// Does not ask whether the channel was opened; `code` only serves the trace line.
MusicChannel* SoundDriver::channelAt(uint32_t channel, uint32_t code) {
  if (channel < uint32_t(kMaxChannels)) return &state_.channels[channel];
  trace("%s channel %u: no such channel (0 to %d)", code == CALL_OPEN_CHANNEL ? "call open-channel" : commandName(code),
        channel, kMaxChannels - 1);
  return nullptr;
}

// Relies on runCommands for known codes and enough words behind `a`. A command for a missing voice
// or channel is traced by voiceAt or channelAt and otherwise ignored, without affecting the reply.
void SoundDriver::apply(uint32_t code, const uint32_t* a) {
  switch (code) {
    case CMD_MASTER_VOLUME:
      state_.masterVolume[0] = clampLevel(a[0], kMaxVoiceLevel);
      state_.masterVolume[1] = clampLevel(a[1], kMaxVoiceLevel);
      trace("cmd master-volume %d %d", state_.masterVolume[0], state_.masterVolume[1]);
      break;
    case CMD_PLAY:
      if (Voice* v = voiceAt(a[0], code)) {
        const char* name = state_.samples[v->sample].name.c_str();
        trace("cmd play voice %u '%s' mode %u (%s)", a[0], name, a[1], modeName(a[1]));
        // Resume only lifts the pause and keeps the position, so it does not restart a stopped
        // voice. The other known modes start over from position 0, and an unknown mode changes
        // nothing.
        if (a[1] == PLAY_RESUME) {
          v->paused = false;
        } else if (a[1] == PLAY_KEEP || a[1] == PLAY_ONCE || a[1] == PLAY_LOOP) {
          v->playing = true;
          v->paused = false;
          v->looping = a[1] != PLAY_ONCE;
          v->position = 0;
        }
      }
      break;
    case CMD_STOP:
      if (Voice* v = voiceAt(a[0], code)) {
        trace("cmd stop voice %u", a[0]);
        v->playing = v->paused = false;
      }
      break;
    case CMD_VOLUME:
      if (Voice* v = voiceAt(a[0], code)) {
        v->volume[0] = clampLevel(a[1], kMaxVoiceLevel);
        v->volume[1] = clampLevel(a[2], kMaxVoiceLevel);
        trace("cmd volume voice %u left %d right %d", a[0], v->volume[0], v->volume[1]);
      }
      break;
    case CMD_PITCH:
      if (Voice* v = voiceAt(a[0], code)) {
        v->pitch = clampLevel(a[1], kMaxVoiceLevel);
        trace("cmd pitch voice %u %d", a[0], v->pitch);
      }
      break;
    case CMD_SWITCH:
      if (Voice* v = voiceAt(a[0], code)) {
        v->option = static_cast<int32_t>(a[1]);
        trace("cmd switch voice %u %d", a[0], v->option);
      }
      break;
    case CMD_PAUSE_ALL:
      trace("cmd pause-all");
      for (Voice& v : state_.voices)
        if (v.used && v.playing) v.paused = true;
      break;
    case CMD_STREAM:
      if (MusicChannel* c = channelAt(a[0], code)) {
        trace("cmd stream channel %u sector %u size %u %s", a[0], a[1], a[2], a[3] ? "loop" : "once");
        // Loads the track but leaves `running` alone; music-start and music-stop set that.
        c->source = MusicSource::Single;
        c->track.sector = a[1];
        c->track.size = a[2];
        c->loop = a[3] != 0;
        loadMusic(int(a[0]), c->track);
      }
      break;
    case CMD_NEXT:
      if (MusicChannel* c = channelAt(a[0], code)) {
        // Wraps at the end: with 3 entries, position 2 goes to 0. The guard avoids a modulo by
        // zero.
        if (state_.playlistCount > 0) c->playlistPosition = (c->playlistPosition + 1) % uint32_t(state_.playlistCount);
        trace("cmd next channel %u: playlist entry %u", a[0], c->playlistPosition);
        // A channel on a single track just keeps the new position for a later playlist-play.
        if (c->source == MusicSource::Playlist) playlistEntry(int(a[0]));
      }
      break;
    case CMD_MUSIC_START:
      if (MusicChannel* c = channelAt(a[0], code)) {
        trace("cmd music-start channel %u", a[0]);
        c->running = true;
      }
      break;
    case CMD_MUSIC_STOP:
      if (MusicChannel* c = channelAt(a[0], code)) {
        trace("cmd music-stop channel %u", a[0]);
        c->running = false;
      }
      break;
    case CMD_MUSIC_VOLUME:
      if (MusicChannel* c = channelAt(a[0], code)) {
        c->volume[0] = clampLevel(a[1], kMaxMusicLevel);
        c->volume[1] = clampLevel(a[2], kMaxMusicLevel);
        trace("cmd music-volume channel %u left %d right %d", a[0], c->volume[0], c->volume[1]);
      }
      break;
    case CMD_PLAYLIST_CLEAR:
      trace("cmd playlist-clear");
      // Tracks already loaded stay in their channels; if the list is still empty when one runs
      // out, trackEnded marks the channel ended.
      state_.playlistCount = 0;
      for (MusicChannel& c : state_.channels) c.playlistPosition = 0;
      break;
    case CMD_PLAYLIST_ADD:
      if (state_.playlistCount < kMaxPlaylist) {
        state_.playlist[state_.playlistCount].sector = a[0];
        state_.playlist[state_.playlistCount].size = a[1];
        ++state_.playlistCount;
        trace("cmd playlist-add sector %u size %u: entry %d", a[0], a[1], state_.playlistCount - 1);
      } else {
        trace("cmd playlist-add sector %u size %u: the playlist is full (%d entries)", a[0], a[1], kMaxPlaylist);
        warnOnce("sound: the playlist is full (%d entries)\n", kMaxPlaylist);
      }
      break;
    case CMD_PLAYLIST_PLAY:
      if (MusicChannel* c = channelAt(a[0], code)) {
        trace("cmd playlist-play channel %u: entry %u of %d", a[0], c->playlistPosition, state_.playlistCount);
        c->source = MusicSource::Playlist;
        playlistEntry(int(a[0]));
      }
      break;
    case CMD_EFFECT: {
      Effect e;
      e.type = static_cast<int32_t>(a[0]);
      e.depth[0] = static_cast<int32_t>(a[1]);
      e.depth[1] = static_cast<int32_t>(a[2]);
      e.delay = static_cast<int32_t>(a[3]);
      e.feedback = static_cast<int32_t>(a[4]);
      // Compared before state_.effect is overwritten. A change of depth, delay or feedback alone
      // keeps the stored echo.
      if (e.type != state_.effect.type) mixer_.clearEffect();
      state_.effect = e;
      trace("cmd effect type %d depth %d %d delay %d feedback %d", e.type, e.depth[0], e.depth[1], e.delay,
            e.feedback);
      break;
    }
    case CMD_MUSIC_STEREO:
      if (MusicChannel* c = channelAt(a[0], code)) {
        c->stereo = a[1] != 0;
        trace("cmd music-stereo channel %u %d", a[0], c->stereo ? 1 : 0);
      }
      break;
  }
}

// Cleans the name step by step, for example `host0:.\sfx\\horn.vag;1` to `sfx/horn.wav`. A true
// result has no leading slash, empty part or `.` part; after false, `relative` may hold a partial
// path.
bool SoundDriver::voiceFileName(const char* name, HostString& relative) {
  relative.clear();
  if (!name) return false;
  const char* colon = std::strchr(name, ':');
  if (colon) name = colon + 1;
  HostString path;
  for (const char* s = name; *s; ++s) path += *s == '\\' ? '/' : *s;
  size_t version = path.rfind(';');
  if (version != HostString::npos) path.erase(version);
  // Relative to the data root, whatever the name's own root.
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == HostString::npos) end = path.size();
    HostString part = path.substr(at, end - at);
    // Refused wherever it stands, even where the path would stay inside, as in `a/../b`.
    if (part == "..") return false;
    if (!part.empty() && part != ".") {
      if (!relative.empty()) relative += '/';
      relative += part;
    }
    at = end + 1;
  }
  if (relative.empty()) return false;
  size_t slash = relative.rfind('/');
  size_t base = slash == HostString::npos ? 0 : slash + 1;
  size_t dot = relative.rfind('.');
  // Only a dot inside the last part starts an extension: in `v1.2/horn` the dot is at 2 and base
  // at 5, so the result is `v1.2/horn.wav`. A leading dot, as in `.horn`, is kept too.
  if (dot != HostString::npos && dot > base) relative.erase(dot);
  relative += ".wav";
  return true;
}

// Returns the index of the file's sample, which voices naming the same file share. A file that
// cannot be read still takes a slot, so it is not tried again until reset; -1 means only that the
// table is full.
int32_t SoundDriver::loadSample(const HostString& relative) {
  for (int i = 0; i < state_.sampleCount; ++i)
    if (state_.samples[i].name == relative) return i;
  if (state_.sampleCount == kMaxSamples) {
    warnOnce("sound: more than %d sound files; '%s' is not loaded\n", kMaxSamples, relative.c_str());
    return -1;
  }
  Sample& s = state_.samples[state_.sampleCount];
  s = Sample();
  s.name = relative;
  char path[iop::kHostPathSize];
  HostString error = "not found";
  if (!rootFile(iop::dataRoot, relative, path, sizeof path) || !readWavFile(path, s.wav, error)) {
    s.wav = WavData();
    s.missing = true;
    warnOnce("sound: voice file '%s': %s; it plays silence\n", relative.c_str(), error.c_str());
  }
  return state_.sampleCount++;
}

int32_t SoundDriver::loadVoice(const uint8_t* request, uint32_t bytes) {
  if (bytes < 5) {
    trace("call load-voice: request of %u bytes, too short -> -1", bytes);
    return -1;
  }
  int32_t group = static_cast<int32_t>(le32(request));
  const char* name = reinterpret_cast<const char*>(request + 4);
  // The name is used as a C string from here on, so its end must lie within the request.
  if (!std::memchr(name, 0, bytes - 4)) {
    trace("call load-voice group %d: name not terminated -> -1", group);
    return -1;
  }
  HostString relative;
  if (!voiceFileName(name, relative)) {
    trace("call load-voice group %d '%s': not a file of the data root -> -1", group, name);
    warnOnce("sound: voice name '%s' is not a file of the data root\n", name);
    return -1;
  }
  int32_t sample = loadSample(relative);
  if (sample < 0) {
    trace("call load-voice group %d '%s' -> -1", group, name);
    return -1;
  }
  // The lowest free slot becomes the handle, and the voice starts from default settings.
  for (int h = 0; h < kMaxVoices; ++h) {
    Voice& v = state_.voices[h];
    if (v.used) continue;
    v = Voice();
    v.used = true;
    v.group = group;
    v.sample = sample;
    const Sample& s = state_.samples[sample];
    trace("call load-voice group %d '%s' -> %d (%s%s)", group, name, h, s.name.c_str(),
          s.missing ? ", silent" : "");
    return h;
  }
  trace("call load-voice group %d '%s' -> -1 (all %d voices in use)", group, name, kMaxVoices);
  warnOnce("sound: all %d voices are in use\n", kMaxVoices);
  return -1;
}

// Replaces the channel's track, clearing the old one first so that an early return leaves the
// channel without data. Volume, loop and running are kept.
void SoundDriver::loadMusic(int channel, const Track& track) {
  MusicChannel& c = state_.channels[channel];
  c.data = WavData();
  c.position = 0;
  c.ended = false;
  HostString name;
  if (!discLookup_ || !discLookup_(track.sector, name)) {
    warnOnce("sound: no disc file starts at sector %u; the music plays silence\n", track.sector);
    return;
  }
  char path[iop::kHostPathSize];
  host::vector<uint8_t> bytes;
  HostString error = "not found";
  if (!rootFile(iop::discRoot, name, path, sizeof path) || !readFileBytes(path, track.size, bytes) ||
      !parseWav(bytes.data(), bytes.size(), c.data, error)) {
    c.data = WavData();
    warnOnce("sound: music file '%s': %s; it plays silence\n", name.c_str(), error.c_str());
  }
}

void SoundDriver::playlistEntry(int channel) {
  MusicChannel& c = state_.channels[channel];
  if (state_.playlistCount == 0) {
    // An empty list drops the previous track, so it cannot go on under the playlist's name.
    c.data = WavData();
    c.ended = true;
    return;
  }
  c.playlistPosition %= uint32_t(state_.playlistCount);
  loadMusic(channel, state_.playlist[c.playlistPosition]);
}

// Called by the mixer from within mix(), with the pointer given to setTrackEnded. The position
// wraps, so a list of one entry repeats: (0 + 1) % 1 = 0.
void SoundDriver::trackEnded(void* self, int channel) {
  SoundDriver& d = *static_cast<SoundDriver*>(self);
  MusicChannel& c = d.state_.channels[channel];
  if (d.state_.playlistCount == 0) {
    c.ended = true;
    return;
  }
  c.playlistPosition = (c.playlistPosition + 1) % uint32_t(d.state_.playlistCount);
  d.trace("music channel %d: playlist entry %u", channel, c.playlistPosition);
  d.playlistEntry(channel);
}

}  // namespace sounddriver
