/*
 * Carries requests from the game to the sound driver and holds the state shared by the sound
 * classes. command() gathers words in a buffer that flush() sends in one call, while directCall()
 * sends the request buffer at once and returns the reply. A direct call therefore overtakes
 * commands still waiting in the buffer. init() has to run first: without a client, direct calls
 * give -1 and a flush with waiting commands discards them.
 */
#include "lib/sound/Sound.h"

#include <cstring>

#include "lib/platform/Iop.h"
#include "lib/platform/RpcClient.h"
#include "lib/sound/Context.h"

namespace Sound {
namespace {

// used and free always add up to kCommandBufferWords, so both must change together. The current
// context is not owned.
struct ClientState {
  IOP::RpcClient* client = nullptr;
  int32_t started = 0;
  uint32_t buffer[kCommandBufferWords] = {};
  int32_t used = 0;
  int32_t free = kCommandBufferWords;
  alignas(64) uint8_t request[kRequestBufferBytes] = {};
  Context* current = nullptr;
  float effectsVolume = 1.0f;
  int32_t stereo = 1;
};

ClientState& state() {
  // Built on first use, so it is ready even for callers that run during static initialization.
  static ClientState s;
  return s;
}

rt::list<Context*>*& stack() {
  static rt::list<Context*>* s = nullptr;
  return s;
}

// Appends `count` words (the code first).
int32_t append(const int32_t* words, int32_t count) {
  ClientState& s = state();
  // Commands are never split between two flushes. With 2 words free, a 3-word command first sends
  // the buffer and then starts at word 0.
  if (s.free < count && !flush()) return 0;
  for (int32_t i = 0; i < count; ++i) s.buffer[s.used + i] = static_cast<uint32_t>(words[i]);
  s.used += count;
  s.free -= count;
  return 1;
}

}  // namespace

int32_t init(int32_t flag) {
  ClientState& s = state();
  // Set on the first attempt, whatever its outcome: later calls report the binding and do not try
  // again.
  if (s.started) return s.client && s.client->isBound() ? 1 : 0;
  s.started = 1;
  s.client = new IOP::RpcClient();
  IOP::loadModule("libsd.irx", 0, nullptr);
  IOP::loadModule("sound.irx", 0, nullptr);
  // Binding follows the module loads, since the server comes with the driver module, and the
  // direct calls below need the client created above.
  s.client->bind(kServerId, 0);
  directCall(CALL_START);
  directCall(CALL_VERSION);
  int32_t volumes[2] = {0x3FFF, 0x3FFF};
  std::memcpy(s.request, volumes, sizeof volumes);
  directCall(CALL_MASTER_VOLUME, sizeof volumes);
  directCallWith(CALL_START_FLAG, flag ? 1 : 0);
  directCall(CALL_RESET_EFFECT);
  return s.client->isBound() ? 1 : 0;
}

int32_t command(int32_t code) { return append(&code, 1); }
int32_t command(int32_t code, int32_t a1) {
  int32_t w[] = {code, a1};
  return append(w, 2);
}
int32_t command(int32_t code, int32_t a1, int32_t a2) {
  int32_t w[] = {code, a1, a2};
  return append(w, 3);
}
int32_t command(int32_t code, int32_t a1, int32_t a2, int32_t a3) {
  int32_t w[] = {code, a1, a2, a3};
  return append(w, 4);
}
int32_t command(int32_t code, int32_t a1, int32_t a2, int32_t a3, int32_t a4) {
  int32_t w[] = {code, a1, a2, a3, a4};
  return append(w, 5);
}
int32_t command(int32_t code, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5) {
  int32_t w[] = {code, a1, a2, a3, a4, a5};
  return append(w, 6);
}

int32_t flush() {
  ClientState& s = state();
  if (s.used == 0) {
    directCall(CALL_TICK);
    return 1;
  }
  int32_t reply = -1;
  if (s.client) reply = s.client->call(CALL_COMMANDS, s.buffer, static_cast<uint32_t>(s.used) * 4);
  // The buffer is emptied even when the call failed, so those commands are lost rather than sent
  // again.
  s.used = 0;
  s.free = kCommandBufferWords;
  return reply == 1 ? 1 : 0;
}

float attenuate(float value, float amount) { return value * (1.0f - amount * 0.25f); }

float effectsVolume() { return state().effectsVolume; }
void setEffectsVolume(float factor) { state().effectsVolume = factor; }
int32_t stereo() { return state().stereo; }
void setStereo(int32_t on) { state().stereo = on; }

Context* currentContext() { return state().current; }
void setCurrentContext(Context* context) { state().current = context; }

rt::list<Context*>& contextStack() {
  rt::list<Context*>*& s = stack();
  // Created on first use and kept from then on; resetForTests() empties the list but does not
  // delete it.
  if (!s) s = new rt::list<Context*>();
  return *s;
}

uint8_t* requestBuffer() { return state().request; }

int32_t directCall(uint32_t function, uint32_t bytes) {
  ClientState& s = state();
  if (!s.client) return -1;
  return s.client->call(function, s.request, bytes);
}

int32_t directCall(uint32_t function) { return directCall(function, 0u); }

int32_t directCallWith(uint32_t function, int32_t word) {
  // Overwrites the first four bytes of the shared request, so a request prepared there earlier
  // must already have been sent.
  std::memcpy(state().request, &word, 4);
  return directCall(function, 4u);
}

const uint32_t* commandBuffer() { return state().buffer; }
int32_t commandWordsUsed() { return state().used; }
int32_t commandWordsFree() { return state().free; }

void resetForTests() {
  ClientState& s = state();
  delete s.client;
  s.client = nullptr;
  s.started = 0;
  s.used = 0;
  s.free = kCommandBufferWords;
  s.current = nullptr;
  s.effectsVolume = 1.0f;
  s.stereo = 1;
  if (stack()) stack()->clear();
}

}  // namespace Sound
