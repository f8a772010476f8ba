// The frame loop's menu step: soft reset, the pause and debug menu's opening,
// running and closing, camera steering, the freeze and the screen reset; the
// menu's help line and the end screens.
#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/gs/Libgraph.h"
#include "console/input/HostInput.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Window.h"
#include "lib/input/UI.h"
#include "lib/menu/MenuItem.h"
#include "lib/menu/SubMenu.h"
#include "lib/platform/DmaDump.h"
#include "lib/sound/BGMChannel.h"
#include "lib/sound/Context.h"
#include "lib/sound/Sound.h"
#include "lib/util/TimeBase.h"
#include "lib/viewer/ViewerMenu.h"

namespace {

// Runs the menu's share of a frame. handleMenuToggle tests the soft reset, then opens the menu,
// updates it or steers the cameras, so one call does just one of the three. menuShown and
// menuController carry the state between calls. openMenu pushes the menu's sound context and
// pauses the music, and closeOpenMenu undoes both, so the two must stay paired. The end screens
// run outside that step, in a blocking loop that draws its own frames.
constexpr double kEndScreenMs = 10000.0;

}  // namespace

// Times the reset buttons separately per controller, so two pads held in turn do not add up.
// Letting go zeroes that pad's time. With softResetTime at 2 s and frames of 0.5 s, the hook runs
// on the fourth held frame. The time then restarts, so holding on runs the hook again after
// another 2 s.
void Viewer::checkSoftReset() {
  UI* controllers[2] = {controller1, controller2};
  for (int i = 0; i < 2; ++i) {
    UI* c = controllers[i];
    if (!c) continue;
    if (!c->isDown(UI_SOFT_RESET)) {
      softResetHold[i] = 0.0f;
      continue;
    }
    softResetHold[i] += frameGlobals.frameTime;
    if (softResetHold[i] >= softResetTime) {
      if (softResetHook.function) softResetHook.function(softResetHook.user);
      softResetHold[i] = 0.0f;
    }
  }
}

// The pad that opens the menu is also the one that drives it. closeOpenMenu must later undo the
// sound push and the music pause made here.
void Viewer::openMenu(int controller) {
  UI* ui = controller == 0 ? controller1 : controller2;
  if (menu) {
    menu->setUI(ui);
    if (controller == 0)
      menu->setTitle(controller2 ? pause1String.c_str() : pauseString.c_str());
    else
      menu->setTitle(pause2String.c_str());
  }
  menuController = controller;
  menuShown = 1;
  if (menu && menu->root) {
    menu->root->show();
    // With debugMenu set the tree is not reset, so that menu reopens as it was left.
    if (!debugMenu) menu->resetTree();
  }
  if (menuSoundContext) menuSoundContext->push();
  if (bgmChannel) bgmChannel->pause();
  if (menuOpenedCallback) menuOpenedCallback();
}

// Leaves menuShown alone; the caller has cleared it by then.
void Viewer::closeOpenMenu() {
  if (pauseSprite) pauseSprite->setHidden(1);
  if (menu) menu->hide();
  if (menuSoundContext) Sound::Context::pop(1);
  if (bgmChannel) bgmChannel->resume();
  if (menuClosedCallback) menuClosedCallback();
}

int Viewer::handleMenuToggle() {
  checkSoftReset();
  int opening = -1;
  // A start press on either pad comes before a lost connection, and controller 1 before controller
  // 2. The connection test looks at the state, not at a change, so a pad that is still unplugged
  // when the menu closes opens it again on the next call. Demo mode turns off just this second way
  // in.
  if (!menuShown && !menuDisabled) {
    if (controller1 && controller1->pressed(UI_MAIN_START))
      opening = 0;
    else if (controller2 && controller2->pressed(UI_MAIN_START))
      opening = 1;
    else if (controller1 && !controller1->isConnected() && !demoMode)
      opening = 0;
    else if (controller2 && !controller2->isConnected() && !demoMode)
      opening = 1;
  }
  if (opening >= 0) {
    // The menu gets no update on the call that opens it, so the start press that opened it is not
    // handed to it in the same step.
    openMenu(opening);
  } else if (menuShown) {
    if (pauseSprite) pauseSprite->setHidden(0);
    UI* ui = menuController == 0 ? controller1 : controller2;
    const bool vibrates = ui && ui->canVibrate();
    // These items need a pad that can vibrate and, if they have a condition, its consent. Both are
    // asked again on each call with the menu shown, as the pad can be swapped meanwhile.
    for (MenuCondition& c : conditionalItems)
      c.item->setEnabled(vibrates && (!c.condition || c.condition()));
    // Cleared before the update, so that a request raised while the update runs is seen below and
    // an older one is dropped.
    closeMenuRequest = 0;
    menuShown = menu && !menu->update(debugMenu) ? 0 : 1;
    if (closeMenuRequest) menuShown = 0;
    if (!menuShown) closeOpenMenu();
  } else {
    if (pauseSprite) pauseSprite->setHidden(1);
    steerCameras();
  }

  if (controller1 && controller1->pressed(UI_DEBUG_PAUSE)) {
    // Held: the frame stands still. Pad data changes once a field, so each
    // turn waits for the next vertical blank.
    do {
      sceGsSyncV(0);
      UI::updateAll();
      // Without this test the loop could not end once the input has run out, since the button
      // would not change again.
      if (!hostinput::inputPending()) {
        ee::consoleOut() << "Viewer: the freeze is still held and no more input comes; going on\n";
        break;
      }
    } while (!controller1->changed(UI_DEBUG_PAUSE));
  }

  if ((controller1 && controller1->pressed(UI_VIEWER_RESETSCREEN)) ||
      (controller2 && controller2->pressed(UI_VIEWER_RESETSCREEN))) {
    ee::consoleOut() << "FORCE WINDOW INIT...\n";
    // Dumped ahead of the window's init, so the output shows the DMA state that led to the reset.
    Psx2::dumpDmaState(ee::consoleOut());
    window = &Lumo::Window::instance();
    window->init(0);
    Texture::resetTextureMemory(*renderState);
  }
  return 1;
}

namespace {

// The line broken at spaces into lines that each fit `width` in the text's
// font and scale (a word wider than that stands alone).
rt::string wrapToWidth(const Text2D& text, const rt::string& line, int width) {
  auto measure = [&](const rt::string& s) {
    return text.measureWidth(reinterpret_cast<const unsigned char*>(s.data()), int(s.size()));
  };
  // A line that fits is returned untouched, with its leading and trailing spaces.
  if (measure(line) <= width) return line;
  rt::string out, current;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t wordStart = line.find_first_not_of(' ', at);
    // Nothing but spaces is left, and they are dropped.
    if (wordStart == rt::string::npos) break;
    std::size_t wordEnd = line.find(' ', wordStart);
    if (wordEnd == rt::string::npos) wordEnd = line.size();
    // The spaces before the word stay with it on the same line.
    const rt::string spaced = current + line.substr(at, wordEnd - at);
    // With room for 7 characters of equal width, "ab cd  efg" grows to "ab cd" (5). Adding "  efg"
    // would make 10, so "ab cd" is closed and "efg" starts the next line without its spaces. An
    // empty current takes the word whatever its width, which keeps an overlong word from looping
    // or leaving an empty line.
    if (current.empty() || measure(spaced) <= width) {
      current = current.empty() ? line.substr(wordStart, wordEnd - wordStart) : spaced;
    } else {
      out += current + "\n";
      current = line.substr(wordStart, wordEnd - wordStart);
    }
    at = wordEnd;
  }
  return out + current;
}

}  // namespace

void Viewer::writeMenuHelp() {
  if (!helpText) return;
  // A controller that does not exist counts as connected, so a set-up with one pad does not ask
  // for the second.
  const bool one = !controller1 || controller1->isConnected();
  const bool two = !controller2 || controller2->isConnected();
  // Stands when both pads are missing. With one missing, the line chosen is the one for the absent
  // pad, hence controller2String when pad 1 is there.
  const rt::string* line = &controller12String;
  if (one && two)
    line = !menu || menu->atTop() ? &menuTopHelpString : &menuHelpString;
  else if (one)
    line = &controller2String;
  else if (two)
    line = &controller1String;
  // Wrapped to the screen inside the box's margins.
  const int width = Lumo::Window::instance().getWidth() - 2 * helpText->marginX;
  *helpText << wrapToWidth(*helpText, *line, width);
}

void Viewer::drawMenu() {
  if (menu) menu->draw(*renderState);
}

void Viewer::closeMenu() {
  if (menuShown && menu) menu->closeInnermost();
}

void Viewer::resetMenu() {
  if (menuShown && menu) menu->resetTree();
}

// The item is dereferenced on each call with the menu shown, so it must not be null and must
// outlive its entry. A null condition counts as met.
void Viewer::addMenuCondition(MenuItem* item, int (*condition)()) { conditionalItems.append({item, condition}); }

void Viewer::showEndScreen(Sprite& sprite) {
  sprite.setHidden(0);
  // The old values must be saved before the mapping is evaluated, or a new press could not be told
  // from a held button.
  auto refresh = [this] {
    if (!controller1) return;
    controller1->savePrevious();
    controller1->evaluateMapping();
  };
  refresh();
  double elapsed = 0.0;
  while (elapsed < kEndScreenMs && !(controller1 && controller1->pressed(UI_MAIN_SELECT))) {
    const uint64_t start = TimeBase::now();
    // Counted as unsigned because signed overflow is undefined; 2147483647 goes on to -2147483648.
    frameGlobals.frameCounter = static_cast<int32_t>(static_cast<uint32_t>(frameGlobals.frameCounter) + 1);
    frameGlobals.passCounter = static_cast<int32_t>(static_cast<uint32_t>(frameGlobals.passCounter) + 1);
    beginPass();
    renderState->setDepthFunc(1);
    Sprite::beginState(*renderState);
    sprite.draw(*renderState);
    Sprite::endState(*renderState);
    closePacket();
    Sound::flush();
    // Waits for the drawing to finish before the frame is ended.
    sceGsSyncPath(0, 0);
    endFrame();
    refresh();
    // Adds measured time, so the limit is ten real seconds at whatever frame rate.
    elapsed += static_cast<double>(TimeBase::now() - start) * kMsPerCycle;
  }
  sprite.setHidden(1);
}

void Viewer::showEndScreens() {
  finishFrame();
  for (Sprite* s : endScreenSprites) showEndScreen(*s);
  finishFrame();
}
