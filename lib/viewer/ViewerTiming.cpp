// The viewer's frame timing: the frame delta from the time base, the VIF1
// interrupt that times VU1, its counters and profiling cycle, the timing
// bars, the slow-frame line and the statistics texts.
#include <cmath>
#include <cstdio>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/Lumo/Window.h"
#include "lib/platform/Packet.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/TimeBase.h"
#include "lib/viewer/Viewer.h"

namespace {

// Measures the frame and shows the result. updateTiming turns time base cycles into the frame's
// delta, vif1Handler stores how long VU1 took, and stepVu1Profile splits that time into parts over
// several calls. The bars, the slow-frame line and the texts then read the same stopwatches, so
// they show whatever was last stored there. Cycles stay whole numbers until they are printed or
// drawn.
constexpr double kCyclesPerSecond = 294912000.0;
// The rate assumed for the transfer bar: 400000 bytes count as 1 ms.
constexpr float kDmaBytesPerSecond = 400000000.0f;

double ms(uint64_t cycles) { return static_cast<double>(cycles) * Viewer::kMsPerCycle; }

// Volatile, so that each read and write of the counters really reaches memory.
volatile uint32_t* vu1Counters() { return ee::fromGuest<volatile uint32_t>(Viewer::kVu1Counters); }

// One sprite of the bars: two vertices of RGBAQ and XYZ2.
struct BarWriter {
  Psx2::Packet& packet;
  // In whole pixels, unlike base, which is in sixteenths.
  int32_t offsetX, offsetY;
  // Fixed-point y of the base.
  int32_t base;

  // x comes in pixels and is scaled here, while y16 is already in sixteenths. With offsetX 1728
  // and x 20 the register gets 1748 * 16 = 27968. The colour goes first because writing XYZ2 kicks
  // the vertex with the colour then set. The upper half of RGBAQ is Q, 1.0 as a float, and Z is
  // the largest value.
  void vertex(uint32_t rgba, int32_t x, int32_t y16) {
    packet.adPair(uint64_t(rgba) | uint64_t(0x3F800000) << 32, 0x01);
    packet.adPair(uint64_t(uint32_t((offsetX + x) * 16) & 0xFFFF) | uint64_t(uint32_t(y16) & 0xFFFF) << 16 |
                      uint64_t(0xFFFFFFFFu) << 32,
                  0x05);
  }
  // From `from` to `from + length` pixels above the base; the lengths are
  // never negative.
  void segment(uint32_t rgba, int32_t x0, int32_t x1, float from, float length) {
    if (length < 0.0f) length = 0.0f;
    // Screen y grows downwards, so heights are subtracted from the base. A length of 2 pixels
    // moves the second corner up by 32.
    vertex(rgba, x0, base - static_cast<int32_t>(16.0f * from));
    vertex(rgba, x1, base - static_cast<int32_t>(16.0f * (from + length)));
  }
};

// Alpha 0x80 is 1.0 to the GS.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16 | 0x80u << 24; }

}  // namespace

float Viewer::updateTiming() {
  // Must be taken before start is overwritten on the next line.
  frameTime.elapsed = TimeBase::now() - frameTime.start;
  frameTime.start = TimeBase::now();
  previousReferenceTime = referenceTime;
  referenceTime = TimeBase::now();
  deltaTime = static_cast<float>(frameTime.elapsed) * kSecondsPerCycle;
  // A very long frame is replaced by kLongFrameDelta, not cut to kMaxDelta, so a long halt does
  // not throw the motion far ahead. frameTime.elapsed keeps the real time for the statistics.
  if (deltaTime > kMaxDelta) {
    ee::consoleOut() << "DeltaTime=" << deltaTime << "(" << frameTime.elapsed << ") t1,2=" << previousReferenceTime
                     << "," << referenceTime << " (" << (referenceTime - previousReferenceTime) << ") \n";
    deltaTime = kLongFrameDelta;
  }
  // Keeps the delta from reaching zero, for code that divides by it.
  if (deltaTime < kMinDelta) deltaTime = kMinDelta;
  frameGlobals.advanceFrame(deltaTime);
  Painter::loadMicroProgram(*renderState->currentPacket);
  Im::beginFrame();
  return frameGlobals.time;
}

int Viewer::vif1Handler(int) {
  vu1InterruptCount = vu1InterruptCount + 1;
  // Read before the stall is cancelled, so that what the VIF does afterwards is not counted.
  vu1Cycles = TimeBase::now() - vu1Start;
  // Cancels the VIF's stall after the interrupt.
  *ee::fromGuest<volatile uint32_t>(kVif1Fbrst) = 8;
  return 0;
}

// Steps one measurement per call. A call stores the time taken under the mode set by the call
// before it and then writes the next mode to counters[3]. Starting from a request of 1, total is
// stored and mode 1 set, then dma and mode 6, then noClip and mode 2, then vu1 and mode 0. The
// fourth call prints the result and sets the request back to 0.
void Viewer::stepVu1Profile() {
  volatile uint32_t* counters = vu1Counters();
  vu1Rejected = static_cast<int32_t>(counters[0]);
  vu1Clipped = static_cast<int32_t>(counters[1]);
  // Zeroed after reading, so the counts cover the time since the last call.
  counters[0] = 0;
  counters[1] = 0;
  // Copied once, because the interrupt handler may store a new time between two uses.
  const uint64_t cycles = vu1Cycles;
  const float perVertex = static_cast<float>(cycles) / static_cast<float>(renderState->vertexCount);
  const float cyclesMs = static_cast<float>(ms(cycles));
  Vu1Profile& p = vu1Profile;
  switch (timeVU1Request) {
    case 0:
      counters[3] = 0;
      break;
    case 1:
      p.total = perVertex;
      p.totalMs = cyclesMs;
      counters[3] = 1;
      timeVU1Request = 2;
      break;
    case 2:
      p.dma = perVertex;
      p.dmaMs = cyclesMs;
      // Bytes of the packet over seconds; the printout below scales this by 1 / 1048576 to
      // megabytes.
      p.dmaRate = static_cast<float>(renderState->currentPacket->totalBytes()) /
                  (static_cast<float>(cycles) * kSecondsPerCycle);
      counters[3] = 6;
      timeVU1Request = 3;
      break;
    case 3:
      p.noClip = perVertex;
      p.noClipMs = cyclesMs;
      counters[3] = 2;
      timeVU1Request = 4;
      break;
    default:
      p.vu1 = perVertex;
      p.vu1Ms = cyclesMs;
      counters[3] = 0;
      timeVU1Request = 0;
      // The columns are differences between the runs. With total 40, dma 10 and vu1 30 they read
      // dma 10, vu1 20 and gs 10, which add up to the total. The no clip column stands beside that
      // sum and is not part of it.
      ee::consolePrintf(
          "VU1 cyc/vtx : total=%5.1f dma=%4.1f (%5.1fMB/s) vu1=%4.1f no clip=%4.1f gs=%4.1f\n", p.total, p.dma,
          p.dmaRate * 9.5367432e-7f, p.vu1 - p.dma, p.noClip - p.dma, p.total - p.vu1);
      ee::consolePrintf("VU1 ms      :       %5.1f     %4.1f                 %4.1f         %4.1f    %4.1f\n",
                        p.totalMs, p.dmaMs, p.vu1Ms - p.dmaMs, p.noClipMs - p.dmaMs, p.totalMs - p.vu1Ms);
      break;
  }
}

void Viewer::drawPerformanceBars() {
  Lumo::RenderState& rs = *renderState;
  Psx2::Packet& packet = *rs.currentPacket;
  // Read before the bars are added, so they do not count themselves.
  const uint32_t packetBytes = packet.totalBytes();
  // Textures, depth and blending are turned off so that the bars come out in flat colours over the
  // picture. They are still off on return.
  rs.setTexturing(0);
  rs.setDepthTest(0);
  rs.setDepthWrite(0);
  rs.setBlending(0);
  const int32_t modeFactor = window->frameMode == 1 ? 2 : 1;
  const int32_t baseY = window->targetHeight - 20 * modeFactor;
  const float span = static_cast<float>(baseY);
  // The span stands for three frame periods.
  const float pixelsPerSecond = (frameGlobals.palMode ? 16.666666f : 20.0f) * span;
  auto pixels = [&](uint64_t cycles) { return static_cast<float>(cycles) * kSecondsPerCycle * pixelsPerSecond; };
  auto signedPixels = [&](uint64_t a, uint64_t b) {
    // Subtracted as floats, since an unsigned difference below zero would wrap to a huge bar.
    return (static_cast<float>(a) - static_cast<float>(b)) * kSecondsPerCycle * pixelsPerSecond;
  };

  packet.cnt();
  packet.beginDirect();
  // PACKED, one register (A+D), SPRITE preset, EOP; NLOOP from gifEnd.
  packet.gifBegin(uint64_t(1) << 15 | uint64_t(1) << 46 | uint64_t(6) << 47 | uint64_t(1) << 60, 0xE);
  BarWriter w{packet, window->offsetX, window->offsetY, (window->offsetY + baseY) * 16};
  const uint32_t red = rgba(255, 0, 0), green = rgba(0, 255, 0), blue = rgba(0, 0, 255);
  const uint32_t white = rgba(255, 255, 255);

  const float transfer = static_cast<float>(packetBytes) / kDmaBytesPerSecond * pixelsPerSecond;
  w.segment(red, 20, 26, 0.0f, 0.0f);
  w.segment(green, 20, 26, 0.0f, transfer);
  // The part of VU1's time beyond the estimated transfer. If the estimate is the longer one, this
  // is negative and segment makes it 0.
  w.segment(blue, 20, 26, transfer, pixels(vu1Cycles) - transfer);
  for (int third = 1; third <= 2; ++third) w.segment(white, 18, 28, span * third / 3.0f, 2.0f);

  float at = 0.0f;
  auto next = [&](uint32_t colour, float length) {
    // Clamped here as well as in segment, because a negative length would also pull back the start
    // of the parts that follow.
    if (length < 0.0f) length = 0.0f;
    w.segment(colour, 30, 36, at, length);
    at += length;
  };
  next(red, pixels(updateTime.elapsed));
  next(green, pixels(worldTime.elapsed));
  next(blue, pixels(solidTime.elapsed));
  next(rgba(255, 0, 255), pixels(transparentTime.elapsed));
  // Drawing time that none of the three parts above accounts for.
  next(rgba(0, 0, 128), signedPixels(drawTime.elapsed, worldTime.elapsed + solidTime.elapsed +
                                                           transparentTime.elapsed));
  // The argument is worked out before the call, so at still holds the height of the five parts
  // below. What is added is the rest of the frame without the swap and the wait for the GS.
  next(rgba(0, 255, 255), signedPixels(frameTime.elapsed, swapTime.elapsed + gsWaitTime.elapsed) - at);
  for (int third = 1; third <= 2; ++third) w.segment(white, 28, 38, span * third / 3.0f, 2.0f);
  // Closed from the inside out: the GIF tag, the DIRECT code, then the DMA tag.
  packet.gifEnd();
  packet.endDirect();
  packet.closeTag();
}

void Viewer::reportSlowFrame() {
  if (ms(frameTime.elapsed) <= kSlowFrameMs) return;
  // Taken in double, because the parts can come to more than the whole and the result may be
  // negative.
  const double extra = static_cast<double>(drawTime.elapsed) -
                       static_cast<double>(worldTime.elapsed + solidTime.elapsed + transparentTime.elapsed);
  // The vu1 figure here is gsWaitTime and not vu1Cycles, which the statistics texts print under
  // that name.
  ee::consolePrintf("timer=%.1f preDraw=%.1f wrld=%.1f sld=%.1f trnsp=%.1f extra=%.1f swap=%.1f vu1=%.1f\n",
                    ms(frameTime.elapsed), ms(updateTime.elapsed), ms(worldTime.elapsed), ms(solidTime.elapsed),
                    ms(transparentTime.elapsed), extra * kMsPerCycle, ms(swapTime.elapsed), ms(gsWaitTime.elapsed));
}

void Viewer::writeGraphicsLines() {
  if (!statsText) return;
  std::ostream& out = *statsText;
  Texture::printStats(out);
  out << "\n" << formatString("DMA: %5.2fms ", ms(dmaTime.elapsed));
  renderState->currentPacket->printUsage(out);
  // Triangles are rated over VU1's time, not the frame's. With vu1Cycles at 2949120 (10 ms) and
  // 5000 triangles the line shows 500 Ktris/sec.
  out << "\n"
      << formatString(" vu1=%4.1fms wait=%4.1f %4.0f Ktris/sec %5.1fcyc/vtx\n", ms(vu1Cycles), ms(gsWaitTime.elapsed),
                      kCyclesPerSecond / static_cast<double>(vu1Cycles) * renderState->triangleCount / 1000.0,
                      static_cast<double>(vu1Cycles) / renderState->vertexCount);
  gfxStatsFrame = frameGlobals.frameCounter;
}

void Viewer::drawStatistics() {
  Lumo::RenderState& rs = *renderState;
  if (!noDraw && hooksEnabled && statisticsHook.function) {
    statisticsTime.stamp();
    MatrixStack& model = *rs.transformStack->model;
    // The hook starts from an identity model matrix. Both change calls must follow the load, so
    // that matrices derived from the old one are not used again.
    model.load(Math::Matrix4::identity);
    model.markChanged();
    rs.transformStack->modelViewChanged();
    statisticsHook.function(statisticsHook.user);
    statisticsTime.stop();
  }
  if (drawCameraStats && statsText) {
    // Heading, pitch, distance and look-at are the orbit camera's; a plain
    // camera gives its direction's angles, no distance and its position.
    Camera* c = getCurrentCamera();
    if (c) {
      const Math::Vector3 d = c->getDirection();
      const Math::Vector3 p = c->getPosition();
      // A direction along -z gives heading 0, and one along +x gives -90 degrees. d.y is held to
      // -1..1 because rounding can carry a unit vector slightly past it, where asin gives NaN.
      float heading = std::atan2(-d.x, -d.z), pitch = std::asin(d.y < -1 ? -1 : d.y > 1 ? 1 : d.y), distance = 0.0f;
      Math::Vector3 at = p;
      if (auto* orbit = dynamic_cast<OrbitCamera*>(c)) {
        heading = orbit->getHeading();
        pitch = orbit->getPitch();
        distance = orbit->getDistance();
        at = orbit->getTarget();
      }
      *statsText << formatString("CAM: HEAD=%4.1f PITCH=%4.1f DIST=%5.0f FOV=%.1f\n     POS=(%.2f,%.2f,%.2f) "
                                 "AT=(%.0f,%.0f,%.0f)\n",
                                 heading * 57.2957764f, pitch * 57.2957764f, distance, c->fov * 57.2957764f, p.x, p.y,
                                 p.z, at.x, at.y, at.z);
    }
  }
  if (drawGfxStats && statsText) {
    std::ostream& out = *statsText;
    gfxStatsFrame = frameGlobals.frameCounter;
    out << formatString("%4.1f (avg=%4.1f) mu=%3.1f pre=%3.1f tx=%3.1f post=%3.1f sw=%4.1f\n", ms(frameTime.elapsed),
                        window->getAverageFrameTime() * 1000.0f, ms(muTime.elapsed), ms(updateTime.elapsed),
                        ms(textTime.elapsed), ms(statisticsTime.elapsed), ms(swapTime.elapsed));
    if (Sceno::World::getWorld()) out << "WORLD:\n";
    out << formatString("draw %4.1f(wo=%3.1f so=%3.1f tr=%3.1f dc=%3.1f dg=%3.1f vw=%3.1f dy=%3.1f)\n",
                        ms(drawTime.elapsed), ms(worldTime.elapsed), ms(solidTime.elapsed),
                        ms(transparentTime.elapsed), ms(decalsTime.elapsed), ms(dynamicGeometryTime.elapsed),
                        ms(viewsTime.elapsed), ms(preRenderTime.elapsed));
    DrawTriMesh::printStats(out);
    out << "\n";
    PainterStats::print(out);
    out << "\n";
    TriMesh::printCollisionStats(out);
    out << "\n";
    Texture::printStats(out);
    out << "\n";
    rs.printStats(out);
    out << "\n";
    rs.transformStack->print(out);
    out << "\n" << formatString("DMA: %5.2fms ", ms(dmaTime.elapsed));
    rs.currentPacket->printUsage(out);
    // These counts are the ones stepVu1Profile last read.
    out << "\nCLIP " << (vu1Rejected + vu1Clipped) << " Rejected=" << vu1Rejected << " clip=" << vu1Clipped << "\n";
    out << formatString(" vu1=%4.1fms wait=%4.1f %4.0f Ktris/sec %5.1fcyc/vtx\n", ms(vu1Cycles),
                        ms(gsWaitTime.elapsed),
                        kCyclesPerSecond / static_cast<double>(vu1Cycles) * rs.triangleCount / 1000.0,
                        static_cast<double>(vu1Cycles) / rs.vertexCount);
  }
  if (drawMainText && mainText) {
    // Four characters, matching the mask of 3 below, which stays within 0..3 even for a negative
    // counter.
    static const char kSpinner[] = "\\|/-";
    // Uses the measured time and not the limited deltaTime. 4915200 cycles give 60 fps.
    const double fps = kCyclesPerSecond / static_cast<double>(frameTime.elapsed);
    *mainText << formatString("%c %2.0ffps %5d %4.0fK/s avg=%4.1f\n", kSpinner[frameGlobals.frameCounter & 3], fps,
                              rs.triangleCount, rs.triangleCount * fps / 1000.0,
                              window->getAverageFrameTime() * 1000.0f);
  }
  // Comes last, so that the echo holds the camera and graphics lines written above. The main text
  // is not echoed.
  if (statisticsEcho && statsText) *statisticsEcho << statsText->collectText();
}
