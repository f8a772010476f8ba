// A desktop window through SDL2 that shows each displayed picture at the
// console's 4:3 aspect. Opened only on request, so headless runs never touch
// a display server.
#pragma once

#include "console/gs/Display.h"
#include "console/gs/WindowEvents.h"

namespace gs {

class SdlWindow {
 public:
  SdlWindow() = default;
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Opens the window on first use; false with a message when SDL cannot.
  bool show(const Picture& picture, std::string& error);
  // Handles window events; false once the user has closed the window.
  bool poll();
  // Puts the event in SDL's queue as its video driver would; false before
  // the window is open.
  bool push(const WindowEvent& event);
  bool isOpen() const { return window_ != nullptr; }

 private:
  // The loaded library's functions (an sdl::Api), once needed.
  const void* sdl_ = nullptr;
  void* window_ = nullptr;
  void* renderer_ = nullptr;
  void* texture_ = nullptr;
  int textureWidth_ = 0, textureHeight_ = 0;
  bool failed_ = false;
};

}  // namespace gs
