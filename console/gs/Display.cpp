#include "console/gs/Display.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "console/gs/Gs.h"
#include "console/gs/Registers.h"

namespace gs {
namespace {

struct Circuit {
  bool on = false;
  uint32_t fbp = 0, fbw = 0, psm = 0, dbx = 0, dby = 0;
  int32_t dx = 0, dy = 0, magh = 1, magv = 1, dw = 0, dh = 0;
};

Circuit circuit(const Gs& gs, bool enabled, uint32_t dispfb, uint32_t display) {
  Circuit c;
  c.on = enabled;
  uint64_t fb = gs.readPrivileged(dispfb), d = gs.readPrivileged(display);
  c.fbp = bits(fb, 0, 9);
  c.fbw = bits(fb, 9, 6);
  c.psm = bits(fb, 15, 5);
  c.dbx = bits(fb, 32, 11);
  c.dby = bits(fb, 43, 11);
  c.dx = int32_t(bits(d, 0, 12));
  c.dy = int32_t(bits(d, 12, 11));
  c.magh = int32_t(bits(d, 23, 4)) + 1;
  c.magv = int32_t(bits(d, 27, 2)) + 1;
  c.dw = int32_t(bits(d, 32, 12)) + 1;
  c.dh = int32_t(bits(d, 44, 11)) + 1;
  return c;
}

uint32_t readColor(const LocalMemory& mem, const Circuit& c, uint32_t x, uint32_t y) {
  Psm psm = Psm(c.psm);
  uint32_t v = mem.readPixel(psm, c.fbp * 32, c.fbw, x & 2047, y & 2047);
  if (c.psm == PSMCT16 || c.psm == PSMCT16S) {
    return ((v & 0x1F) << 3) | (((v >> 5) & 0x1F) << 11) | (((v >> 10) & 0x1F) << 19) |
           ((v & 0x8000) ? 0x80000000u : 0);
  }
  if (c.psm == PSMCT24) return v | 0x80000000u;
  return v;
}

}  // namespace

bool readDisplay(const Gs& gs, Picture& out) {
  uint64_t pmode = gs.readPrivileged(PMODE);
  bool frameMode = (gs.readPrivileged(SMODE2) & 3) == 3;  // interlaced, FFMD
  Circuit c[2] = {circuit(gs, pmode & 1, DISPFB1, DISPLAY1),
                  circuit(gs, (pmode >> 1) & 1, DISPFB2, DISPLAY2)};
  out.width = out.height = 0;
  out.pixels.clear();
  if (!c[0].on && !c[1].on) return false;
  int32_t x0 = 1 << 30, x1 = 0, y0 = 1 << 30, y1 = 0, stepX = 1 << 30, stepY = 1 << 30;
  for (const Circuit& k : c) {
    if (!k.on) continue;
    x0 = std::min(x0, k.dx);
    x1 = std::max(x1, k.dx + k.dw);
    y0 = std::min(y0, k.dy);
    y1 = std::max(y1, k.dy + k.dh);
    stepX = std::min(stepX, k.magh);
    stepY = std::min(stepY, k.magv);
  }
  out.width = (x1 - x0 + stepX - 1) / stepX;
  out.height = (y1 - y0 + stepY - 1) / stepY;
  if (out.width <= 0 || out.height <= 0 || out.width > 4096 || out.height > 4096) {
    out.width = out.height = 0;
    return false;
  }
  out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), 0);
  uint64_t bg = gs.readPrivileged(BGCOLOR);
  uint32_t bgr = bits(bg, 0, 8), bgg = bits(bg, 8, 8), bgb = bits(bg, 16, 8);
  bool fixedAlpha = (pmode >> 5) & 1, background = (pmode >> 7) & 1;
  uint32_t alp = bits(pmode, 8, 8);
  const LocalMemory& mem = gs.memory();  // once queued drawing is done

  for (int32_t py = 0; py < out.height; ++py) {
    int32_t line = y0 + py * stepY;
    for (int32_t px = 0; px < out.width; ++px) {
      int32_t vck = x0 + px * stepX;
      bool have[2] = {false, false};
      uint32_t col[2] = {0, 0};
      for (int i = 0; i < 2; ++i) {
        const Circuit& k = c[i];
        if (!k.on || vck < k.dx || vck >= k.dx + k.dw || line < k.dy || line >= k.dy + k.dh)
          continue;
        uint32_t sx = uint32_t((vck - k.dx) / k.magh);
        uint32_t sy = uint32_t((line - k.dy) / k.magv);
        if (frameMode) sy /= 2;
        have[i] = true;
        col[i] = readColor(mem, k, k.dbx + sx, k.dby + sy);
      }
      uint32_t under[3] = {bgr, bgg, bgb};
      if (have[1] && !background)
        for (int s = 0; s < 3; ++s) under[s] = (col[1] >> (8 * s)) & 255;
      uint32_t rgb[3] = {under[0], under[1], under[2]};
      if (have[0]) {
        uint32_t a = fixedAlpha ? alp : col[0] >> 24;
        for (int s = 0; s < 3; ++s) {
          uint32_t top = (col[0] >> (8 * s)) & 255;
          rgb[s] = (top * a + under[s] * (255 - a)) / 255;
        }
      }
      out.pixels[std::size_t(py) * out.width + px] = rgb[0] | rgb[1] << 8 | rgb[2] << 16 | 0xFF000000u;
    }
  }
  return true;
}

bool writePng(const std::string& path, const Picture& picture, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.width);
  image.height = png_uint_32(picture.height);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(),
                               png_int_32(picture.width * 4), nullptr)) {
    error = path + ": cannot write PNG: " + image.message;
    return false;
  }
  return true;
}

bool readPng(const std::string& path, Picture& picture, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": cannot read PNG: " + image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  if (image.width > 8192 || image.height > 8192) {
    png_image_free(&image);
    error = path + ": PNG too large";
    return false;
  }
  picture.width = int32_t(image.width);
  picture.height = int32_t(image.height);
  picture.pixels.assign(std::size_t(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), png_int_32(image.width * 4),
                             nullptr)) {
    error = path + ": cannot read PNG: " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace gs
