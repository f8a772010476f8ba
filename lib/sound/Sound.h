// The sound client: the game's side of the sound driver "sound.irx" on the I/O
// processor (remote-call server 0x12346).
//
// Most requests are commands of one to six words collected in a command buffer
// that `Sound::flush` sends in one remote call per frame; a few are direct
// calls whose request stands in the shared request buffer.
#pragma once

#include <cstdint>

#include "console/sound/Protocol.h"
#include "lib/util/Containers.h"

namespace Sound {

class Context;

// The driver's protocol: one definition for both sides.
constexpr uint32_t kServerId = sounddriver::kServerId;
constexpr int32_t kCommandBufferWords = 6144;
constexpr uint32_t kRequestBufferBytes = 256;

using sounddriver::Call;
using sounddriver::Command;
using sounddriver::PlayMode;
using enum sounddriver::Call;
using enum sounddriver::Command;
using enum sounddriver::PlayMode;

// The reverberation effects of the platform's sound library.
enum EffectType : int32_t {
  ET_OFF = 0,
  ET_ROOM = 1,
  ET_STUDIO_A = 2,
  ET_STUDIO_B = 3,
  ET_STUDIO_C = 4,
  ET_HALL = 5,
  ET_SPACE = 6,
  ET_ECHO = 7,
  ET_DELAY = 8,
  ET_PIPE = 9,
};

// Loads "libsd.irx" and "sound.irx", binds to the driver and starts it; once
// per run, later calls return at once. 1 when the driver is bound.
int32_t init(int32_t flag);

// Appends a command to the buffer, flushing first when it does not fit. 1, or
// 0 when that flush failed (the command is then dropped).
int32_t command(int32_t code);
int32_t command(int32_t code, int32_t a1);
int32_t command(int32_t code, int32_t a1, int32_t a2);
int32_t command(int32_t code, int32_t a1, int32_t a2, int32_t a3);
int32_t command(int32_t code, int32_t a1, int32_t a2, int32_t a3, int32_t a4);
int32_t command(int32_t code, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5);

// Sends the buffered commands (1 when the driver accepted them) and empties the
// buffer; an empty buffer sends the empty-frame call instead and gives 1.
int32_t flush();

// value × (1 - amount × 0.25).
float attenuate(float value, float amount);

// The factor of every effect volume (1.0 at start).
float effectsVolume();
void setEffectsVolume(float factor);
// When 0, effect sources are not panned (1 at start).
int32_t stereo();
void setStereo(int32_t on);

// The current context and the stack of contexts (newest first).
Context* currentContext();
void setCurrentContext(Context* context);
rt::list<Context*>& contextStack();

// The shared request buffer of the direct calls (64-byte aligned).
uint8_t* requestBuffer();
// A direct call with the first `bytes` of the request buffer; the reply word,
// or -1 when the driver cannot be reached.
int32_t directCall(uint32_t function, uint32_t bytes);
int32_t directCall(uint32_t function);
int32_t directCallWith(uint32_t function, int32_t word);

// The command buffer's words, its used and free word counts.
const uint32_t* commandBuffer();
int32_t commandWordsUsed();
int32_t commandWordsFree();

// Back to the state at program start (tests): no client, nothing buffered, no context.
void resetForTests();

}  // namespace Sound
