/*
 * Looks up protocol codes in two constant tables, one for buffer commands and one for direct
 * calls, which three small functions scan from the top. The argument counts tell a decoder how far
 * to step through a command buffer, while the names are for the trace. A code that is not in the
 * table gets a fallback value, not an error.
 */
#include "console/sound/Protocol.h"

namespace sounddriver {
namespace {

struct CommandInfo {
  uint32_t code;
  // Words after the code, which is not counted: volume with 3 takes up 4 words of the buffer.
  int arguments;
  const char* name;
};

constexpr CommandInfo kCommands[] = {
    {CMD_MASTER_VOLUME, 2, "master-volume"},
    {CMD_PLAY, 2, "play"},
    {CMD_STOP, 1, "stop"},
    {CMD_VOLUME, 3, "volume"},
    {CMD_PITCH, 2, "pitch"},
    {CMD_SWITCH, 2, "switch"},
    {CMD_PAUSE_ALL, 0, "pause-all"},
    {CMD_STREAM, 4, "stream"},
    {CMD_NEXT, 1, "next"},
    {CMD_MUSIC_START, 1, "music-start"},
    {CMD_MUSIC_STOP, 1, "music-stop"},
    {CMD_MUSIC_VOLUME, 3, "music-volume"},
    {CMD_PLAYLIST_CLEAR, 0, "playlist-clear"},
    {CMD_PLAYLIST_ADD, 2, "playlist-add"},
    {CMD_PLAYLIST_PLAY, 1, "playlist-play"},
    {CMD_EFFECT, 5, "effect"},
    {CMD_MUSIC_STEREO, 2, "music-stereo"},
};

struct CallInfo {
  uint32_t function;
  const char* name;
};

constexpr CallInfo kCalls[] = {
    {CALL_START, "start"},
    {CALL_VERSION, "version"},
    {CALL_MASTER_VOLUME, "master-volume"},
    {CALL_START_FLAG, "start-flag"},
    {CALL_RESET_EFFECT, "reset-effect"},
    {CALL_COMMANDS, "commands"},
    {CALL_TICK, "tick"},
    {CALL_SYNC, "sync"},
    {CALL_MONO, "mono"},
    {CALL_LOAD_VOICE, "load-voice"},
    {CALL_VOICE_LENGTH, "voice-length"},
    {CALL_OPEN_CHANNEL, "open-channel"},
};

}  // namespace

int commandArguments(uint32_t code) {
  for (const CommandInfo& c : kCommands)
    if (c.code == code) return c.arguments;
  // Negative because 0 is a real count, as for pause-all.
  return -1;
}

const char* commandName(uint32_t code) {
  for (const CommandInfo& c : kCommands)
    if (c.code == code) return c.name;
  return "unknown";
}

const char* callName(uint32_t function) {
  for (const CallInfo& c : kCalls)
    if (c.function == function) return c.name;
  return "unknown";
}

}  // namespace sounddriver
