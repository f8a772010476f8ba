/*
 * Carries out the graphics library's calls on the console's GS: reset, display and drawing
 * environments, double buffering, synchronisation and reading images back. The calls that set
 * defaults only fill the caller's structures; the calls that put them write the registers, drawing
 * state through the GIF sink and display state straight to the privileged registers. Default
 * display environments depend on the SMODE2 value and field rate that sceGsResetGraph leaves, so
 * the reset comes first. A swap puts one buffer's display and drawing environments, then its
 * clear.
 */
#include "console/gs/Libgraph.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/gs/Gs.h"
#include "console/gs/TexelFormat.h"
#include "console/gs/Screen.h"

namespace {

using gs::consoleGs;

// Counts from 1 at the first call and is not cleared by a graphics reset.
uint64_t syncPathCount = 0;

// Each call that reaches the GS is a poll point: the guest's stores to the
// privileged registers come first, so both paths write in program order.
gs::Gs& polledGs() {
  gs::pollPrivilegedRegisters();
  return consoleGs();
}

// FRAME holds the width in units of 64 pixels, so 640 is stored as 10 and a width between
// multiples is rounded down.
uint64_t frameValue(uint32_t page, uint32_t width, uint32_t psm) {
  return uint64_t(page) | uint64_t(width / 64) << 16 | uint64_t(psm & 63) << 24;
}

// Rounds up to whole pages. Formats ending in 2 or 0xA take 2 bytes a pixel; the rest count as 4,
// 24-bit ones too, since they occupy whole words.
uint32_t bufferPages(uint32_t w, uint32_t h, uint32_t psm) {
  uint32_t bytesPerPixel = (psm & 0xF) == 2 || (psm & 0xF) == 0xA ? 2 : 4;
  return (w * h * bytesPerPixel + gs::kPageBytes - 1) / gs::kPageBytes;
}

// The far edges are inclusive: 640x448 gives 639 and 447. Both sizes must be at least 1, or the
// subtraction wraps and spills into other fields.
uint64_t scissorValue(uint32_t w, uint32_t h) {
  return uint64_t(w - 1) << 16 | uint64_t(h - 1) << 48;
}

// Centres the window on 2048 in the 4-bit fixed point of vertex coordinates: for 640x448, x is
// (2048 - 320) * 16 = 27648 and y is 29184.
uint64_t xyoffsetValue(uint32_t w, uint32_t h) {
  return uint64_t((2048 - w / 2) * 16) | uint64_t((2048 - h / 2) * 16) << 32;
}

uint64_t testValue(short ztest) {
  return uint64_t(1) << 16 | uint64_t(ztest & 3) << 17;
}

// The library's register writes reach the GS through the GIF, so that a sink
// in front of the GS (a stream recorder, a trace) sees them.
void send(const uint64_t* values, const uint8_t* registers, int count) {
  gs::Gs& g = polledGs();
  gif::GsSink* sink = gif::gsSink();
  gif::GsSink& to = sink ? *sink : g;
  for (int i = 0; i < count; ++i) to.writeRegister(registers[i], values[i]);
}

// Reads the structure as six words in a row, so its fields must stay in the order of `regs`.
// TEST_1 is written twice: the first lets the sprite pass over any depth, the last brings back the
// drawing test.
void putClear(const sceGsClear& c) {
  static const uint8_t regs[6] = {gs::TEST_1, gs::PRIM, gs::RGBAQ, gs::XYZ2, gs::XYZ2, gs::TEST_1};
  send(&c.testa, regs, 6);
}

// The sprite spans the same window as xyoffsetValue, x from 1728 to 2368 for a width of 640. Here
// y sits at bit 16, not at bit 32 as in XYOFFSET, and the depth above it is left at 0.
void setDefClear(sceGsClear* c, uint32_t w, uint32_t h, short ztest) {
  c->testa = testValue(SCE_GS_ZALWAYS);
  c->prim = gs::kSprite;
  c->rgbaq = uint64_t(0x3F800000) << 32;
  c->xyz2a = uint64_t((2048 - w / 2) * 16) | uint64_t((2048 - h / 2) * 16) << 16;
  c->xyz2b = uint64_t((2048 + w / 2) * 16) | uint64_t((2048 + h / 2) * 16) << 16;
  c->testb = testValue(ztest);
}

int field() { return (consoleGs().readPrivileged(gs::CSR) & gs::kCsrField) ? 1 : 0; }

// The word order must match the register lists of sceGsPutDrawEnv and sceGsPutDrawEnv2. Dithering
// is switched on only for 16-bit colour.
template <class Env>
void setDefDraw(Env* d, short psm, short w, short h, short ztest, short zpsm, uint32_t framePage,
                uint32_t zPage) {
  uint64_t* v = reinterpret_cast<uint64_t*>(d);  // both environments share one layout
  v[0] = frameValue(framePage, uint32_t(w), uint32_t(psm));
  v[1] = uint64_t(zPage) | uint64_t(zpsm & 0xF) << 24;
  v[2] = xyoffsetValue(uint32_t(w), uint32_t(h));
  v[3] = scissorValue(uint32_t(w), uint32_t(h));
  v[4] = 1;
  v[5] = 1;
  v[6] = (psm & 0xF) == 2 || (psm & 0xF) == 0xA ? 1 : 0;
  v[7] = testValue(ztest);
}

// Takes the size back from the scissor word, so the environment must have been filled before.
// `half` moves the offset by 8 sixteenths, half a line.
template <class Env>
void setHalf(Env* d, short cx, short cy, short half) {
  uint64_t* v = reinterpret_cast<uint64_t*>(d);
  uint32_t w = gs::bits(v[3], 16, 11) + 1, h = gs::bits(v[3], 48, 11) + 1;
  v[2] = uint64_t((cx - int(w) / 2) * 16) | uint64_t((cy - int(h) / 2) * 16 + (half ? 8 : 0)) << 32;
}

}  // namespace

// Both environments are eight words in the same order.
static_assert(sizeof(sceGsDrawEnv1) == sizeof(sceGsDrawEnv2));

void sceGsResetGraph(short mode, short inter, short omode, short ffmode) {
  gs::Gs& g = polledGs();
  if (mode == 0) {
    g.reset();
    g.writePrivileged(gs::CSR, gs::kCsrReset);
  }
  g.writePrivileged(gs::SMODE2, uint64_t(inter & 1) | uint64_t(ffmode & 1) << 1);
  // Both display circuits stay off until a display environment is put.
  g.writePrivileged(gs::PMODE, 0);
  gs::setFieldRate(omode == SCE_GS_PAL ? 50 : 60);
  gs::markDisplayChanged();
}

void sceGsResetPath() { polledGs(); }

void sceGsSetDefDispEnv(sceGsDispEnv* d, short psm, short w, short h, short dx, short dy) {
  gs::Gs& g = polledGs();
  uint64_t smode2 = g.readPrivileged(gs::SMODE2);
  bool pal = gs::fieldRate() == 50;
  bool frameMode = (smode2 & 3) == 3;
  // The picture is stretched over 2560 clock units: 640 pixels give a magnification of 4, 512 give
  // 5. Widths above 2560 would give 0, and the `magh - 1` below would wrap.
  uint32_t magh = w > 0 ? 2560 / uint32_t(w) : 4;
  if (magh == 0) magh = 1;
  uint32_t lines = frameMode ? uint32_t(h) * 2 : uint32_t(h);
  d->pmode = 0x2 | 1u << 5 | 0xFFu << 8;  // circuit 2, fixed alpha
  d->smode2 = smode2;
  d->dispfb = uint64_t(0) | uint64_t(uint32_t(w) / 64) << 9 | uint64_t(psm & 31) << 15;
  d->display = uint64_t((pal ? 652 : 636) + dx * magh) | uint64_t((pal ? 72 : 50) + dy) << 12 |
               uint64_t(magh - 1) << 23 | uint64_t(uint32_t(w) * magh - 1) << 32 |
               uint64_t(lines - 1) << 44;
  d->bgcolor = 0;
}

// Fills the registers of circuit 2, the one the default `pmode` enables. These writes bypass the
// sink; a recorder gets them as the privileged observer.
void sceGsPutDispEnv(const sceGsDispEnv* d) {
  gs::Gs& g = polledGs();
  g.writePrivileged(gs::PMODE, d->pmode);
  g.writePrivileged(gs::SMODE2, d->smode2);
  g.writePrivileged(gs::DISPFB2, d->dispfb);
  g.writePrivileged(gs::DISPLAY2, d->display);
  g.writePrivileged(gs::BGCOLOR, d->bgcolor);
  gs::markDisplayChanged();
}

void sceGsSetDefDrawEnv(sceGsDrawEnv1* d, short psm, short w, short h, short ztest, short zpsm) {
  setDefDraw(d, psm, w, h, ztest, zpsm, 0, 2 * bufferPages(uint32_t(w), uint32_t(h), uint32_t(psm)));
}

void sceGsSetDefDrawEnv2(sceGsDrawEnv2* d, short psm, short w, short h, short ztest, short zpsm) {
  setDefDraw(d, psm, w, h, ztest, zpsm, 0, 2 * bufferPages(uint32_t(w), uint32_t(h), uint32_t(psm)));
}

void sceGsPutDrawEnv(const sceGsDrawEnv1* d) {
  static const uint8_t regs[8] = {gs::FRAME_1, gs::ZBUF_1, gs::XYOFFSET_1, gs::SCISSOR_1,
                                  gs::PRMODECONT, gs::COLCLAMP, gs::DTHE, gs::TEST_1};
  send(&d->frame1, regs, 8);
}

// PRMODECONT, COLCLAMP and DTHE are shared by both contexts, so whichever environment is put last
// decides them.
void sceGsPutDrawEnv2(const sceGsDrawEnv2* d) {
  static const uint8_t regs[8] = {gs::FRAME_2, gs::ZBUF_2, gs::XYOFFSET_2, gs::SCISSOR_2,
                                  gs::PRMODECONT, gs::COLCLAMP, gs::DTHE, gs::TEST_2};
  send(&d->frame2, regs, 8);
}

// Memory holds the two colour buffers at page 0 and page `pages`, then one depth buffer at 2 *
// `pages` that both share.
void sceGsSetDefDBuffDc(sceGsDBuffDc* db, short psm, short w, short h, short ztest, short zpsm,
                        short clear) {
  std::memset(db, 0, sizeof *db);
  uint32_t pages = bufferPages(uint32_t(w), uint32_t(h), uint32_t(psm));
  for (int i = 0; i < 2; ++i) {
    sceGsSetDefDispEnv(&db->disp[i], psm, w, h, 0, 0);
    // The default environment leaves the base page at 0, so it can simply be ORed in.
    db->disp[i].dispfb |= uint64_t(i == 0 ? 0 : pages);
  }
  // Buffer 0 shows page 0 and draws into the second buffer; buffer 1 the reverse.
  setDefDraw(&db->draw01, psm, w, h, ztest, zpsm, pages, 2 * pages);
  setDefDraw(&db->draw02, psm, w, h, ztest, zpsm, pages, 2 * pages);
  setDefDraw(&db->draw11, psm, w, h, ztest, zpsm, 0, 2 * pages);
  setDefDraw(&db->draw12, psm, w, h, ztest, zpsm, 0, 2 * pages);
  setDefClear(&db->clear0, uint32_t(w), uint32_t(h), ztest);
  setDefClear(&db->clear1, uint32_t(w), uint32_t(h), ztest);
  db->clearEnabled = clear;
}

// Only the low bit of `id` counts, so a running frame number will do. The clear comes last because
// it is drawn with the frame, offset and scissor just put.
int sceGsSwapDBuffDc(sceGsDBuffDc* db, int id) {
  polledGs();
  int b = id & 1;
  sceGsPutDispEnv(&db->disp[b]);
  sceGsPutDrawEnv(b ? &db->draw11 : &db->draw01);
  sceGsPutDrawEnv2(b ? &db->draw12 : &db->draw02);
  if (db->clearEnabled) putClear(b ? db->clear1 : db->clear0);
  return field();
}

void sceGsSetHalfOffset(sceGsDrawEnv1* d, short cx, short cy, short half) { setHalf(d, cx, cy, half); }
void sceGsSetHalfOffset2(sceGsDrawEnv2* d, short cx, short cy, short half) {
  setHalf(d, cx, cy, half);
}

int sceGsSyncPath(int, unsigned short) {
  polledGs();
  ++syncPathCount;
  // --host-gs-sync-fail=N: the N-th call reports a time-out.
  const std::string option = ee::launchOption("gs-sync-fail");
  if (option.empty()) return 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(option.c_str(), &end, 10);
  // strtoull accepts a sign and would wrap "-1" to a huge count, so signs are refused by hand;
  // `*end` catches trailing text such as "3x".
  if (*end || n == 0 || option[0] == '-' || option[0] == '+')
    ee::fatalHostError("--host-gs-sync-fail=%s: expected the count of a path synchronisation, 1 or more",
                       option.c_str());
  return n == syncPathCount ? -1 : 0;
}

namespace gs {
uint64_t syncPathCalls() { return syncPathCount; }
}  // namespace gs

int sceGsSyncV(int) {
  gs::waitVblank();
  return field();
}

int sceGsSetDefStoreImage(sceGsStoreImage* sp, short sbp, short sbw, short spsm, short x, short y,
                          short w, short h) {
  // Each field is cut to its width, so a `w` of 4096 becomes 0 and copies nothing.
  sp->sbp = uint32_t(uint16_t(sbp)) & 0x3FFF;
  sp->sbw = uint32_t(sbw) & 63;
  sp->spsm = uint32_t(spsm) & 63;
  sp->x = uint32_t(x) & 2047;
  sp->y = uint32_t(y) & 2047;
  sp->width = uint32_t(w) & 4095;
  sp->height = uint32_t(h) & 4095;
  return 0;
}

// Packs pixels without padding between rows: a 3x3 image of 4-bit texels is 36 bits, so `dst`
// needs 5 bytes. Coordinates past 2047 wrap to 0.
int sceGsExecStoreImage(const sceGsStoreImage* sp, void* dst) {
  const gs::Gs& g = polledGs();
  uint32_t psm = sp->spsm;
  uint32_t bpp = psm == gs::PSMCT24 || psm == gs::PSMZ24 ? 24
                 : gs::is16Bit(psm)                ? 16
                 : psm == gs::PSMT8 || psm == gs::PSMT8H ? 8
                 : psm == gs::PSMT4 || psm == gs::PSMT4HL || psm == gs::PSMT4HH ? 4
                                                                                 : 32;
  uint8_t* out = static_cast<uint8_t*>(dst);
  uint64_t bitPos = 0;
  for (uint32_t y = 0; y < sp->height; ++y) {
    for (uint32_t x = 0; x < sp->width; ++x) {
      uint32_t v = g.memory().readPixel(gs::Psm(psm), sp->sbp, sp->sbw, (sp->x + x) & 2047,
                                        (sp->y + y) & 2047);
      for (uint32_t b = 0; b < bpp; b += 4, bitPos += 4) {
        uint8_t& byte = out[bitPos / 8];
        uint32_t nib = (v >> b) & 0xF;
        // The low half of a byte comes first and overwrites it, so `dst` need not be cleared; the
        // high half is ORed in. Texels 0xA and 0xB give 0xBA.
        if (bitPos % 8 == 0) byte = uint8_t(nib);
        else byte = uint8_t(byte | nib << 4);
      }
    }
  }
  return 0;
}
