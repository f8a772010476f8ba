/*
 * Shows pictures in an SDL window and passes events through its queue. The first show() with a
 * non-empty picture loads the library and opens the window and renderer; later calls reuse them.
 * Until then poll() reports an open window and push() refuses events. What push() queues, poll()
 * takes out again. A failed load or opening is final, since failed_ turns away later pictures.
 */
#include "console/gs/SdlWindow.h"

#include <cstring>

#include "console/sdl/Sdl.h"

namespace gs {

SdlWindow::~SdlWindow() {
  // Something was made only after the library loaded.
  if (!sdl_) return;
  const sdl::Api& s = *static_cast<const sdl::Api*>(sdl_);
  // The texture belongs to the renderer and the renderer to the window, so they go in that order.
  if (texture_) s.SDL_DestroyTexture(static_cast<SDL_Texture*>(texture_));
  if (renderer_) s.SDL_DestroyRenderer(static_cast<SDL_Renderer*>(renderer_));
  if (window_) {
    s.SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    s.SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

bool SdlWindow::show(const Picture& picture, std::string& error) {
  // These refusals leave error untouched, so a caller can tell them from a new failure, which
  // fills it.
  if (failed_ || picture.width <= 0 || picture.height <= 0) return false;
  if (!sdl_) {
    std::string why;
    sdl_ = sdl::load(why);
    if (!sdl_) {
      error = "cannot open a window: " + why;
      failed_ = true;
      return false;
    }
  }
  const sdl::Api& s = *static_cast<const sdl::Api*>(sdl_);
  if (!window_) {
    if (s.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = std::string("cannot open a window: ") + s.SDL_GetError();
      failed_ = true;
      return false;
    }
    window_ = s.SDL_CreateWindow("DRAV", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                               SDL_WINDOW_RESIZABLE);
    if (window_) renderer_ = s.SDL_CreateRenderer(static_cast<SDL_Window*>(window_), -1, 0);
    if (!window_ || !renderer_) {
      error = std::string("cannot open a window: ") + s.SDL_GetError();
      failed_ = true;
      return false;
    }
  }
  SDL_Renderer* r = static_cast<SDL_Renderer*>(renderer_);
  // A streaming texture has a fixed size, so a picture of another size needs a new one.
  if (!texture_ || textureWidth_ != picture.width || textureHeight_ != picture.height) {
    if (texture_) s.SDL_DestroyTexture(static_cast<SDL_Texture*>(texture_));
    texture_ = s.SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                 picture.width, picture.height);
    if (!texture_) {
      error = std::string("cannot make the window's picture: ") + s.SDL_GetError();
      return false;
    }
    textureWidth_ = picture.width;
    textureHeight_ = picture.height;
  }
  SDL_Texture* t = static_cast<SDL_Texture*>(texture_);
  s.SDL_UpdateTexture(t, nullptr, picture.pixels.data(), picture.width * 4);
  int w = 0, h = 0;
  s.SDL_GetRendererOutputSize(r, &w, &h);
  // The picture fills a 4:3 screen whatever its pixel count.
  SDL_Rect dst;
  // Cross-multiplied to stay in integers: 1920x1080 gives 5760 > 4320, so the picture is 1440x1080
  // with bars of 240 at each side.
  if (w * 3 > h * 4) {
    dst.h = h;
    dst.w = h * 4 / 3;
  } else {
    dst.w = w;
    dst.h = w * 3 / 4;
  }
  dst.x = (w - dst.w) / 2;
  dst.y = (h - dst.h) / 2;
  s.SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  s.SDL_RenderClear(r);
  s.SDL_RenderCopy(r, t, nullptr, &dst);
  s.SDL_RenderPresent(r);
  return true;
}

bool SdlWindow::poll() {
  if (!window_) return true;
  const sdl::Api& s = *static_cast<const sdl::Api*>(sdl_);
  SDL_Event e;
  bool open = true;
  // The loop goes on after a quit event, so the queue is left empty.
  while (s.SDL_PollEvent(&e))
    if (e.type == SDL_QUIT) open = false;
  return open;
}

bool SdlWindow::push(const WindowEvent& event) {
  if (!window_) return false;
  const sdl::Api& s = *static_cast<const sdl::Api*>(sdl_);
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  if (event.kind == WindowEvent::Close) {
    e.type = SDL_QUIT;
  } else {
    e.type = event.kind == WindowEvent::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = event.kind == WindowEvent::KeyDown ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_Scancode(event.scancode);
  }
  // SDL returns 0 for an event dropped by a filter, which counts as success here; only a negative
  // result fails.
  return s.SDL_PushEvent(&e) >= 0;
}

}  // namespace gs
