// The viewer's frame loop: one iteration per displayed frame, the drawing
// passes, the end of a frame's packet and the send of the previous one.
#include "console/ee/Console.h"
#include "console/gs/Libgraph.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Decal.h"
#include "lib/Lumo/DrawList.h"
#include "lib/Lumo/FadeTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/Window.h"
#include "lib/input/UI.h"
#include "lib/particles/System.h"
#include "lib/platform/DmaDump.h"
#include "lib/platform/Packet.h"
#include "lib/scene/DynamicGeometry.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "lib/sound/Sound.h"
#include "lib/util/TimeBase.h"
#include "lib/viewer/Transition.h"
#include "lib/viewer/View.h"
#include "lib/viewer/Viewer.h"

namespace {

// Compares addresses only and never reads through item, so it can be asked about a pointer whose
// object may already be gone. prunePreRenderList() depends on that.
template <class T>
bool contains(const Array<T*>& list, const T* item) {
  for (const T* t : list)
    if (t == item) return true;
  return false;
}

// A hook that is switched off or has no function answers 1, the same as a hook that wants to go
// on. Only a 0 from a real hook can stop run().
int callHook(const Viewer& viewer, const Viewer::Hook& hook) {
  if (!viewer.hooksEnabled || !hook.function) return 1;
  return hook.function(hook.user);
}

}  // namespace

// stop() overwrites elapsed, while add() sums several stretches of one frame, such as one per
// active view. A timer used with add() must be zeroed between frames, which endFrame() does.
void Viewer::FrameTimer::stamp() { start = TimeBase::now(); }
void Viewer::FrameTimer::stop() { elapsed = TimeBase::now() - start; }
void Viewer::FrameTimer::add() { elapsed += TimeBase::now() - start; }

int Viewer::callUpdateHook() {
  updateTime.stamp();
  const int r = callHook(*this, updateHook);
  updateTime.stop();
  return r;
}

int Viewer::callPreDrawHook() {
  preDrawTime.stamp();
  const int r = callHook(*this, preDrawHook);
  preDrawTime.stop();
  return r;
}

int Viewer::callWorldPassHook() { return callHook(*this, worldPassHook); }

int Viewer::callPostDrawHook() { return callHook(*this, postDrawHook); }

// Input is not read when the window isn't ready. The 0 makes run() set quit, but the rest of that
// iteration still runs.
int Viewer::pollWindowAndInput() {
  window = &Lumo::Window::instance();
  if (!window->isReady()) return 0;
  UI::updateAll();
  return 1;
}

// quit is tested only at the bottom, so at least one full frame runs. A negative bgmTrack leaves
// music and volume untouched.
void Viewer::run(int bgmTrack) {
  SolidItemKey::finalizeInit();
  applyForceZBufferUpdateGeos();
  if (bgmTrack >= 0) {
    playBGMTrack(bgmTrack, 1);
    setBGMVolume(1.0f);
  }
  quit = 0;
  do {
    updateTiming();
    if (!pollWindowAndInput()) quit = 1;
    handleMenuToggle();
    if (menuShown && !debugMenu) writeMenuHelp();
    renderState->paused = menuShown ? 1 : 0;
    if (!callUpdateHook()) quit = 1;
    if (!menuShown) Particle::System::updateAll(frameGlobals.frameTime);
    // Must come before the drawing: it takes the packet filled by the last iteration, swaps
    // packets and sends the old one, so the passes below don't write into a packet being sent.
    endFrame();
    drawTime.stamp();
    // Even with drawing off one pass is begun, so the per-pass state is reset and passCounter
    // moves on before finishFrame().
    if (noDraw) {
      beginPass();
    } else {
      if (dynamicReflectionDraw) {
        preRenderTime.stamp();
        preRenderPasses();
        preRenderTime.add();
      }
      // Each active view gets a pass of its own, so two active views advance passCounter by two in
      // one frame.
      for (int i = 0; i < views.size(); ++i) {
        if (!views[i]->isActive()) continue;
        beginPass();
        viewsTime.stamp();
        currentViewIndex = i;
        views[i]->render(*renderState, *this);
        viewsTime.add();
      }
      // The 2D passes draw over the whole window: every view's HUD, not
      // only the first view's, lies in it.
      views[0]->getViewport().apply(*renderState, 0, 0, 0);
      drawStatistics();
      if (!hideSprites) Sprite::drawAll(*renderState);
    }
    drawTime.stop();
    finishFrame();
  } while (!quit);
}

void Viewer::beginPass() {
  Lumo::RenderState& rs = *renderState;
  rs.beginFrame();
  Decal::beginPass();
  rs.showNormals = showNormals;
  rs.cullingDisabled = drawAll;
  rs.lodEnabled = enableLOD;
  DrawList::resetAll();
  // Added as unsigned because signed overflow is undefined; after 2147483647 the counter goes on
  // from the negative end.
  frameGlobals.passCounter = static_cast<int32_t>(static_cast<uint32_t>(frameGlobals.passCounter) + 1);
  rs.setFog(enableFog);
  const float fog[4] = {fogColor.x, fogColor.y, fogColor.z, fogColor.w};
  rs.setFogColor(fog);
  rs.setFogRange(fogNear, fogFar);
  rs.setFadeFar(fadeFar);
  FadeTriMesh::resetAll();
  // Wireframe and flat colours never reach the drawing.
  drawMode = (drawMode & ~0xF) | NORMAL;
  rs.wireframeMode = 0;
  rs.colorPolysMode = 0;
  // Bit 4 of drawMode turns the collision view on and the bits from 5 up pick the geometry set.
  // The menu's 51 gives 1 and set 1, 83 gives 1 and set 2, 115 gives 1 and set 3. NORMAL must stay
  // within the low four bits or it would disturb both.
  rs.collisionView = (drawMode >> 4) & 1;
  Lumo::RenderState::collisionGeometrySet = drawMode >> 5;
  window->attachRenderState(rs);
}

// The current world is stored with the pair so that the pair can be dropped once that world goes.
// Duplicates are not filtered: a pair added twice is rendered twice.
void Viewer::addPreRenderMovable(Sceno::Movable* movable, ImageTexture* target) {
  if (!movable || !target) return;
  preRenderList.append({movable, target, Sceno::World::getWorld()});
}

// Compacts in place: kept never runs ahead of i, so a write lands only on a slot already read.
// Removing A from A, B, A leaves B, and the order of the rest is kept.
void Viewer::removePreRenderMovable(const Sceno::Movable* movable) {
  int kept = 0;
  for (int i = 0; i < preRenderList.size(); ++i)
    if (preRenderList[i].movable != movable) preRenderList[kept++] = preRenderList[i];
  preRenderList.setSize(kept);
}

// A pair whose movable or world has gone would draw freed memory.
void Viewer::prunePreRenderList() {
  int kept = 0;
  for (int i = 0; i < preRenderList.size(); ++i) {
    const PreRenderPair& p = preRenderList[i];
    if (!contains(Sceno::Movable::getAllMovables(), p.movable)) continue;
    // A null world means the pair was added while there was none; then only the movable decides.
    if (p.world && !contains(Base<Sceno::World>::instances, p.world)) continue;
    preRenderList[kept++] = p;
  }
  preRenderList.setSize(kept);
}

void Viewer::preRenderPasses() {
  prunePreRenderList();
  for (const PreRenderPair& p : preRenderList) {
    beginPass();
    p.movable->preRender(*renderState, p.target);
  }
}

void Viewer::closePacket() {
  Psx2::Packet& p = *renderState->currentPacket;
  p.closeTag();
  p.cnt();
  // Only the low 16 bits of the frame counter go into the word, so it repeats every 65536 frames:
  // frame 65537 writes 0x87000001.
  p.put32(0x87000000u | (static_cast<uint32_t>(frameGlobals.frameCounter) & 0xFFFF));
  p.closeTag();
}

void Viewer::finishFrame() {
  Particle::System::swapQuadBuffers();
  Sceno::DynamicGeometry::flipParity();
  closePacket();
  if (menuShown) {
    drawMenu();
    updateMenuSound();
  }
  Sound::flush();
  if (topView) {
    Sceno::World* w = Sceno::World::getWorld();
    if (w) w->drawTopViewOverlay(*renderState);
  }
  textTime.stamp();
  Text2D::drawAll(*renderState);
  textTime.stop();
  if (activeTransition) drawTransition();
  if (drawGfxStats && gfxStatsFrame != frameGlobals.frameCounter) writeGraphicsLines();
}

// Drawn before the test, so a transition that ends in this draw still shows its last frame. The
// pointer is only cleared, not deleted.
void Viewer::drawTransition() {
  activeTransition->draw(*renderState);
  if (!activeTransition->isActive()) activeTransition = nullptr;
}

void Viewer::endFrame() {
  gsWaitTime.stamp();
  if (sceGsSyncPath(0, 0)) {
    ee::consoleOut() << "sceGsSyncPath FAILED at Viewer," << __LINE__ << "\n";
    Psx2::dumpDmaState(ee::consoleOut());
    window->init(0);
  }
  gsWaitTime.stop();
  if (dmaDumpRequested) writeRequestedDmaDump();

  frameStatistics();
  // These timers are summed with add(), so they start again from zero here, after
  // frameStatistics() has run.
  for (FrameTimer* t : {&worldTime, &solidTime, &transparentTime, &decalsTime, &dynamicGeometryTime, &viewsTime,
                        &preRenderTime})
    t->elapsed = 0;

  // Bound before swapPackets(), because currentPacket no longer names the finished packet
  // afterwards.
  Psx2::Packet& previous = *renderState->currentPacket;
  swapTime.stamp();
  renderState->swapPackets();
  if (noDraw)
    window->gsBlock->swapCounter = static_cast<int32_t>(static_cast<uint32_t>(window->gsBlock->swapCounter) + 1);
  else
    window->swap(false);
  swapTime.stop();
  sendPacket(previous);
  // The pixel queries asked while the previous packet was built read its
  // drawing: answered once it is drawn, not from the frame before it.
  if (!noDraw && !window->pixelQueries.empty()) {
    // This second wait holds the CPU until the packet just sent is drawn, so it is made only when
    // queries are pending.
    if (sceGsSyncPath(0, 0)) ee::consoleOut() << "sceGsSyncPath FAILED at Viewer," << __LINE__ << "\n";
    window->processPixelQueries();
  }
}

namespace {

// The chain of the last frame packet sent, for the DMA dump.
Psx2::ChainRecord sentChain{};

}  // namespace

// The record is taken after the end tag, so it describes the finished chain. It is kept in a
// static because dmaDumpChain still points at it after this call returns.
void Viewer::sendPacket(Psx2::Packet& packet) {
  packet.closeTag();
  packet.end();
  packet.closeTag();
  sentChain = packet.chainRecord();
  dmaDumpChain = &sentChain;
  vu1Start = TimeBase::now();
  packet.send(true);
}

// Both callers run this before swapPackets(), while the finished frame's packet is still the
// current one.
void Viewer::frameStatistics() {
  stepVu1Profile();
  if (drawPerformaceBars) drawPerformanceBars();
  reportSlowFrame();
}

void Viewer::sendFrame() {
  frameStatistics();
  Psx2::Packet& last = *renderState->currentPacket;
  renderState->swapPackets();
  sendPacket(last);
}
