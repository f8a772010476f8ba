// The sound driver's remote-call protocol on server 0x12346: direct calls and
// the commands of a command buffer (32-bit little-endian words, the code first).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sounddriver {

constexpr uint32_t kServerId = 0x12346;

enum Call : uint32_t {
  CALL_START = 0x8000,
  CALL_VERSION = 0x8001,
  CALL_MASTER_VOLUME = 3,
  CALL_START_FLAG = 4,
  CALL_RESET_EFFECT = 36,
  CALL_COMMANDS = 0x8005,
  CALL_TICK = 6,
  CALL_SYNC = 2,
  CALL_MONO = 7,
  CALL_LOAD_VOICE = 0x8009,
  CALL_VOICE_LENGTH = 0x8010,
  CALL_OPEN_CHANNEL = 0x8012,
};

enum Command : uint32_t {
  CMD_MASTER_VOLUME = 3,  // the same as the direct call, in the buffer
  CMD_PLAY = 10,
  CMD_STOP = 11,
  CMD_VOLUME = 12,
  CMD_PITCH = 13,
  CMD_SWITCH = 14,
  CMD_PAUSE_ALL = 15,
  CMD_STREAM = 19,
  CMD_NEXT = 20,
  CMD_MUSIC_START = 21,
  CMD_MUSIC_STOP = 22,
  CMD_MUSIC_VOLUME = 24,
  CMD_PLAYLIST_CLEAR = 29,
  CMD_PLAYLIST_ADD = 30,
  CMD_PLAYLIST_PLAY = 31,
  CMD_EFFECT = 38,
  CMD_MUSIC_STEREO = 0x801A,
};

enum PlayMode : uint32_t { PLAY_KEEP = 0, PLAY_RESUME = 1, PLAY_ONCE = 2, PLAY_LOOP = 3 };

// The number of argument words of a command; -1 for a code the driver does not know.
int commandArguments(uint32_t code);
// A short name of a command or call for the trace; "unknown" when not known.
const char* commandName(uint32_t code);
const char* callName(uint32_t function);

}  // namespace sounddriver
