// The graphics library calls of the console that the game uses, over the
// software GS: video reset, display and drawing environments, double buffers,
// vertical-blank waits, path sync and image read-back. Each call that reaches
// the GS first takes the guest's stores to the privileged registers at
// 0x12000000 (gs::pollPrivilegedRegisters), so both paths apply in program order.
#pragma once

#include <cstdint>

// Register values of a display: written to PMODE, SMODE2, DISPFB2, DISPLAY2
// and BGCOLOR (read circuit 2).
struct sceGsDispEnv {
  uint64_t pmode;
  uint64_t smode2;
  uint64_t dispfb;
  uint64_t display;
  uint64_t bgcolor;
};

// Register values of a drawing environment of context 1 (registers ending in
// _1) or context 2 (_2).
struct sceGsDrawEnv1 {
  uint64_t frame1, zbuf1, xyoffset1, scissor1, prmodecont, colclamp, dthe, test1;
};
struct sceGsDrawEnv2 {
  uint64_t frame2, zbuf2, xyoffset2, scissor2, prmodecont, colclamp, dthe, test2;
};

// A sprite that clears a buffer: TEST, PRIM, RGBAQ, two XYZ2 corners, then
// TEST again to restore the depth test.
struct sceGsClear {
  uint64_t testa, prim, rgbaq, xyz2a, xyz2b, testb;
};

// Two buffers, each with its display, its drawing environment for both
// contexts and its clear.
struct sceGsDBuffDc {
  sceGsDispEnv disp[2];
  sceGsDrawEnv1 draw01;
  sceGsDrawEnv2 draw02;
  sceGsClear clear0;
  sceGsDrawEnv1 draw11;
  sceGsDrawEnv2 draw12;
  sceGsClear clear1;
  int32_t clearEnabled;
};

// A local-to-host transfer of a rectangle.
struct sceGsStoreImage {
  uint32_t sbp, sbw, spsm;
  uint32_t x, y, width, height;
};

// Video modes and field modes of sceGsResetGraph.
constexpr short SCE_GS_NOINTERLACE = 0, SCE_GS_INTERLACE = 1;
constexpr short SCE_GS_NTSC = 2, SCE_GS_PAL = 3;
constexpr short SCE_GS_FIELD = 0, SCE_GS_FRAME = 1;
// Depth tests of sceGsSetDefDBuffDc.
constexpr short SCE_GS_ZNEVER = 0, SCE_GS_ZALWAYS = 1, SCE_GS_ZGEQUAL = 2, SCE_GS_ZGREATER = 3;

// mode 0 resets the GS; inter, omode and ffmode set the video mode.
void sceGsResetGraph(short mode, short inter, short omode, short ffmode);
void sceGsResetPath();
void sceGsSetDefDispEnv(sceGsDispEnv* disp, short psm, short w, short h, short dx, short dy);
void sceGsPutDispEnv(const sceGsDispEnv* disp);
void sceGsSetDefDrawEnv(sceGsDrawEnv1* draw, short psm, short w, short h, short ztest, short zpsm);
void sceGsSetDefDrawEnv2(sceGsDrawEnv2* draw, short psm, short w, short h, short ztest, short zpsm);
void sceGsPutDrawEnv(const sceGsDrawEnv1* draw);
void sceGsPutDrawEnv2(const sceGsDrawEnv2* draw);
void sceGsSetDefDBuffDc(sceGsDBuffDc* db, short psm, short w, short h, short ztest, short zpsm,
                        short clear);
// Shows buffer id & 1 and draws into it next; returns the field then showing.
int sceGsSwapDBuffDc(sceGsDBuffDc* db, int id);
// XYOFFSET so that (centerx, centery) is the middle of the buffer, moved down
// half a pixel when halfoff is 1.
void sceGsSetHalfOffset(sceGsDrawEnv1* draw, short centerx, short centery, short halfoff);
void sceGsSetHalfOffset2(sceGsDrawEnv2* draw, short centerx, short centery, short halfoff);
// Waits for the GIF paths to finish: mode 0 waits, mode 1 only asks. Returns 0
// when they are idle, at once (every transfer has ended when its send
// returns). With --host-gs-sync-fail=N the N-th call (counted from 1)
// reports a time-out (-1).
int sceGsSyncPath(int mode, unsigned short timeout);
namespace gs {
// The calls of sceGsSyncPath so far.
uint64_t syncPathCalls();
}  // namespace gs
// Waits for the next vertical blank (mode 0) and returns the field shown:
// 0 even, 1 odd.
int sceGsSyncV(int mode);
int sceGsSetDefStoreImage(sceGsStoreImage* sp, short sbp, short sbw, short spsm, short x, short y,
                          short w, short h);
// Copies the rectangle into `dst` as the format packs it (32, 24, 16, 8 or 4
// bits per pixel, rows without padding).
int sceGsExecStoreImage(const sceGsStoreImage* sp, void* dst);
