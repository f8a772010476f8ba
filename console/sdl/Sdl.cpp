/*
 * Loads the SDL2 shared library on demand and fills one table of function pointers that all
 * callers share. The outcome of the first load() is kept, whether success or failure, and later
 * calls repeat it.
 */
#include "console/sdl/Sdl.h"

#include <dlfcn.h>

namespace sdl {

namespace {

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

Api api;
bool loaded = false;
std::string failure;

// Stops at the first missing function. The half-filled table stays hidden, because load() gives it
// out only once loaded is set.
bool resolve(void* library) {
#define DRAV_SDL_RESOLVE(name)                                                   \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name));        \
  if (!api.name) {                                                               \
    failure = std::string(kLibrary) + " has no " #name;                          \
    return false;                                                                \
  }
  DRAV_SDL_FUNCTIONS(DRAV_SDL_RESOLVE)
#undef DRAV_SDL_RESOLVE
  return true;
}

}  // namespace

const Api* load(std::string& error) {
  // A non-empty failure blocks another attempt.
  if (!loaded && failure.empty()) {
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      failure = std::string("cannot load ") + kLibrary + ": " + (why ? why : "not found");
    } else if (resolve(library)) {
      loaded = true;
    }
  }
  if (loaded) return &api;
  error = failure;
  return nullptr;
}

}  // namespace sdl
