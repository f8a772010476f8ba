#include "lib/Lumo/Window.h"

#include <new>

namespace Lumo {

void Viewport::set(float x_, float y_, float width_, float height_) {
  x = x_;
  y = y_;
  width = width_;
  height = height_;
}

Window& Window::instance() {
  static Window* window = new Window();
  return *window;
}

Window::Window() : gsBlock(new (::operator new(kGsBlockBytes)) GsBlock()) {}

Window::~Window() {
  gsBlock->~GsBlock();
  ::operator delete(gsBlock);
}

uint64_t Window::frameRegister(int context) const {
  if (offScreenActive) return uint64_t(drawPage) | uint64_t(targetWidth / 64) << 16;
  const sceGsDBuffDc& db = gsBlock->buffers;
  bool second = gsBlock->swapCounter % 2 != 0;
  if (context == 0) return second ? db.draw11.frame1 : db.draw01.frame1;
  return second ? db.draw12.frame2 : db.draw02.frame2;
}

}  // namespace Lumo
