// SDL2, loaded when a window or the sound output is first opened: a headless
// run never maps the library and the many it needs, which would cost a start
// of the process more than everything else it does.
#pragma once

#include <SDL.h>

#include <string>

namespace sdl {

#define DRAV_SDL_FUNCTIONS(F)                                                                            \
  F(SDL_GetError) F(SDL_InitSubSystem) F(SDL_QuitSubSystem) F(SDL_CreateWindow) F(SDL_DestroyWindow)    \
  F(SDL_CreateRenderer) F(SDL_DestroyRenderer) F(SDL_CreateTexture) F(SDL_DestroyTexture)               \
  F(SDL_UpdateTexture) F(SDL_GetRendererOutputSize) F(SDL_SetRenderDrawColor) F(SDL_RenderClear)        \
  F(SDL_RenderCopy) F(SDL_RenderPresent) F(SDL_PollEvent) F(SDL_OpenAudioDevice) F(SDL_CloseAudioDevice) \
  F(SDL_PauseAudioDevice) F(SDL_PushEvent) DRAV_SDL_INPUT_FUNCTIONS(F)

// The game controllers, joysticks, haptics and the keyboard of console/input.
#define DRAV_SDL_INPUT_FUNCTIONS(F)                                                                      \
  F(SDL_WasInit) F(SDL_PumpEvents) F(SDL_AddEventWatch) F(SDL_DelEventWatch) F(SDL_GetScancodeFromName)    \
  F(SDL_JoystickEventState) F(SDL_JoystickUpdate) F(SDL_NumJoysticks) F(SDL_JoystickGetDeviceInstanceID) \
  F(SDL_JoystickGetDeviceType) F(SDL_JoystickOpen) F(SDL_JoystickClose) F(SDL_JoystickGetAttached)      \
  F(SDL_JoystickNumAxes) F(SDL_JoystickGetAxis) F(SDL_JoystickNumHats) F(SDL_JoystickGetHat)            \
  F(SDL_JoystickNumButtons) F(SDL_JoystickGetButton) F(SDL_JoystickIsHaptic) F(SDL_IsGameController)    \
  F(SDL_GameControllerEventState) F(SDL_GameControllerOpen) F(SDL_GameControllerClose)                   \
  F(SDL_GameControllerGetAttached) F(SDL_GameControllerGetButton) F(SDL_GameControllerGetAxis)          \
  F(SDL_GameControllerRumble) F(SDL_HapticOpenFromJoystick) F(SDL_HapticClose) F(SDL_HapticQuery)       \
  F(SDL_HapticNewEffect) F(SDL_HapticUpdateEffect) F(SDL_HapticRunEffect) F(SDL_HapticStopAll)

// The functions the stand-in calls, by their SDL names.
struct Api {
#define DRAV_SDL_POINTER(name) decltype(&::name) name;
  DRAV_SDL_FUNCTIONS(DRAV_SDL_POINTER)
#undef DRAV_SDL_POINTER
};

// The library's functions, loaded on the first call; null when the library
// or one of its functions cannot be found, with the reason in error.
const Api* load(std::string& error);

}  // namespace sdl
