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

// A displayed pixel's colour from its stored bits.
uint32_t displayColor(uint32_t psm, uint32_t v) {
  if (psm == PSMCT16 || psm == PSMCT16S) {
    return ((v & 0x1F) << 3) | (((v >> 5) & 0x1F) << 11) | (((v >> 10) & 0x1F) << 19) |
           ((v & 0x8000) ? 0x80000000u : 0);
  }
  if (psm == PSMCT24) return v | 0x80000000u;
  return v;
}

// Red, green and blue of `top` over `under` at alpha `a` (0 to 255).
uint32_t blend(uint32_t top, uint32_t under, uint32_t a) {
  if (a == 255) return top;
  uint32_t out = 0;
  for (uint32_t s = 0; s < 24; s += 8)
    out |= ((((top >> s) & 255) * a + ((under >> s) & 255) * (255 - a)) / 255) << s;
  return out;
}

// The output columns [begin, end) a circuit shows on one line, and their colours.
struct CircuitRow {
  int32_t begin = 0, end = 0;
  host::vector<uint32_t> colors;  // by output column
  host::vector<uint32_t> stored;  // the buffer row's pixels, as read
};

// Reads the part of buffer line `sy` that output columns x0 + px * stepX show.
void readCircuitRow(const LocalMemory& mem, const Circuit& k, CircuitRow& r, uint32_t sy, int32_t x0,
                    int32_t stepX) {
  uint32_t first = uint32_t((x0 + r.begin * stepX - k.dx) / k.magh);
  uint32_t last = uint32_t((x0 + (r.end - 1) * stepX - k.dx) / k.magh);
  uint32_t n = last - first + 1;
  if (r.stored.size() < n) r.stored.resize(n);
  mem.readRow(Psm(k.psm), k.fbp * 32, k.fbw, (k.dbx + first) & 2047, (k.dby + sy) & 2047, n, r.stored.data());
  for (int32_t px = r.begin; px < r.end; ++px) {
    uint32_t sx = uint32_t((x0 + px * stepX - k.dx) / k.magh);
    r.colors[std::size_t(px)] = displayColor(k.psm, r.stored[sx - first]);
  }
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
  uint32_t bg = uint32_t(bits(gs.readPrivileged(BGCOLOR), 0, 24));
  bool fixedAlpha = (pmode >> 5) & 1, background = (pmode >> 7) & 1;
  uint32_t alp = bits(pmode, 8, 8);
  const LocalMemory& mem = gs.memory();  // once queued drawing is done

  CircuitRow rows[2];
  for (CircuitRow& r : rows) r.colors.assign(std::size_t(out.width), 0);
  for (int32_t py = 0; py < out.height; ++py) {
    int32_t line = y0 + py * stepY;
    for (int i = 0; i < 2; ++i) {
      const Circuit& k = c[i];
      CircuitRow& r = rows[i];
      r.begin = r.end = 0;
      if (!k.on || line < k.dy || line >= k.dy + k.dh) continue;
      r.begin = (k.dx - x0 + stepX - 1) / stepX;
      r.end = std::min(out.width, (k.dx + k.dw - x0 + stepX - 1) / stepX);
    }
    // Circuits read in the order their first pixels come.
    int firstRead = rows[1].begin < rows[0].begin ? 1 : 0;
    for (int j = 0; j < 2; ++j) {
      int i = j == 0 ? firstRead : 1 - firstRead;
      if (rows[i].begin >= rows[i].end) continue;
      uint32_t sy = uint32_t((line - c[i].dy) / c[i].magv);
      if (frameMode) sy /= 2;
      readCircuitRow(mem, c[i], rows[i], sy, x0, stepX);
    }
    for (int32_t px = 0; px < out.width; ++px) {
      bool have[2] = {px >= rows[0].begin && px < rows[0].end, px >= rows[1].begin && px < rows[1].end};
      uint32_t under = have[1] && !background ? rows[1].colors[std::size_t(px)] : bg;
      uint32_t rgb = under;
      if (have[0]) {
        uint32_t top = rows[0].colors[std::size_t(px)];
        rgb = blend(top, under, fixedAlpha ? alp : top >> 24);
      }
      out.pixels[std::size_t(py) * out.width + px] = (rgb & 0xFFFFFF) | 0xFF000000u;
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
