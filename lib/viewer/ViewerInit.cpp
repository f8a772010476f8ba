// The viewer's race set-up: controllers, clipping and fog, the world's
// visibility lists and budgets, the orbit camera, the scene-wide settings,
// and the menu with its text areas.
#include <algorithm>
#include <cstddef>
#include <string>
#include <typeinfo>

#include "console/ee/Console.h"
#include "console/kernel/Kernel.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/FastMatcher.h"
#include "lib/Lumo/Font.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/MorphTriMesh.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Window.h"
#include "lib/input/PSXPad.h"
#include "lib/platform/GsMemoryManager.h"
#include "lib/scene/Billboard.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"
#include "lib/viewer/TextureSettings.h"
#include "lib/viewer/ViewerMenu.h"

namespace {

// The default of all three components of cameraInitAt. A script that gives exactly this point is
// treated as having given none.
constexpr float kUnsetCameraAt = -1000.0f;
constexpr float kMinExtentDistance = 50.0f;
constexpr float kMaxExtentDistance = 500.0f;
constexpr float kDefaultDistance = 10.0f;
// Screen units down the screen, PAL or not.
constexpr float kScreenTextHeight = 448.0f;

// Runs f on the meshes of all the geometry's detail levels, so a setting made through it holds
// whichever level is drawn.
template <class F>
void forEachMesh(Geometry& g, F f) {
  for (int level = 0; level < Geometry::kLevels; ++level)
    for (int i = 0; i < g.getTriMeshCount(level); ++i) f(g.getTriMesh(level, i));
}

}  // namespace

// The order matters: the pads come before the cameras that take controller1 as input, and the far
// distances are lowered before the world and the orbit camera read them. A second call replaces
// the pads but keeps the installed interrupt handler.
void Viewer::init(FastMatcher* geometryMatcher, int twoControllers, int mapping1, int mapping2) {
  delete ownedPads_[0];
  delete ownedPads_[1];
  // With one controller this slot is not filled again, and the stale pointer would be deleted a
  // second time by the next init or by releaseMenuParts.
  ownedPads_[1] = nullptr;
  ownedPads_[0] = new PSXPad(0, mapping1);
  ownedPads_[0]->connect(0);
  controller1 = ownedPads_[0];
  if (twoControllers) {
    ownedPads_[1] = new PSXPad(1, mapping2);
    ownedPads_[1]->connect(1);
    controller2 = ownedPads_[1];
    // The lower value goes back into the member, because viewDistance and placeOrbitCamera read it
    // from there. The split-screen key can only shorten the range: 2000 and 1200 give 1200, 2000
    // and 2500 stay at 2000.
    farClippingDistance = std::min(farClippingDistance, splitScreenFarClippingDistance);
    fogFar = std::min(fogFar, splitScreenFogFar);
  } else {
    controller2 = nullptr;
  }
  timeVU1Request = 0;

  if (Sceno::World* world = Sceno::World::getWorld()) {
    world->viewDistance = farClippingDistance;
    // While the lists are being built, the world gets a null path instead of the file's.
    world->initVisibilityLists(buildVisibilityLists ? nullptr : visibilityListsPath, hiResVisList != 0);
    world->maxDrawPolys = maxDrawPolys;
  }
  orbitCamera.setInput(controller1);
  topCamera.init(controller1);
  placeOrbitCamera();

  Painter::initAllMultitexture();
  Sceno::Movable::initAllFamilies();
  // A negative id means no handler is installed. Without this test a repeated init would add a
  // second one, and each interrupt would be counted twice.
  if (vif1HandlerId_ < 0) {
    vif1HandlerId_ = AddIntcHandler(INTC_VIF1, &Viewer::vif1Handler, 0);
    EnableIntc(INTC_VIF1);
  }
  TextureSettings::configureAll();
  markHighPriorityTextures();
  applyCombineDraw(geometryMatcher);
  applyBillboardDistances();
  makeEndScreenSprites();
  if (enableSound) setupSound();
  frameTime.stamp();
}

// Heading, pitch and field of view come straight from the keys. Target and distance fall back
// separately: an unset cameraInitAt is replaced by the middle of the world's occupied area at
// height 0, and a negative cameraInitDist by a distance chosen here.
void Viewer::placeOrbitCamera() {
  orbitCamera.setHeading(cameraInitHeading);
  orbitCamera.setPitch(cameraInitPitch);
  orbitCamera.setDistance(cameraInitDist);
  orbitCamera.setFarClipping(farClippingDistance);
  orbitCamera.setFov(cameraInitFOV);
  Sceno::World* world = Sceno::World::getWorld();
  // Exact comparison works because the default is stored without arithmetic. All three components
  // must match, so (-1000, 0, -1000) counts as a given point.
  const bool unset =
      cameraInitAt.x == kUnsetCameraAt && cameraInitAt.y == kUnsetCameraAt && cameraInitAt.z == kUnsetCameraAt;
  float distance = kDefaultDistance;
  Math::Vector3 at = cameraInitAt;
  if (world && unset) {
    float x = 0.0f, z = 0.0f, size = 0.0f;
    if (world->getOccupiedBounds(x, z, size)) {
      at = Math::Vector3(x, 0.0f, z);
      // A size of 30 gives 50, 200 stays 200, and 1200 gives 500.
      distance = std::clamp(size, kMinExtentDistance, kMaxExtentDistance);
    } else {
      at = Math::Vector3(0.0f, 0.0f, 0.0f);
    }
  }
  // Replaces the negative distance set above. Zero or more counts as given and wins even when the
  // bounds supplied a distance.
  if (cameraInitDist < 0.0f) orbitCamera.setDistance(distance);
  orbitCamera.setTarget(at);
}

void Viewer::markHighPriorityTextures() {
  // The length key and the list of names are separate script values, so the count is cut to the
  // names that exist; otherwise the loop would read past the array. A length of 5 with 3 names
  // warns and uses 3.
  const int32_t given = highPriorityTextures ? highPriorityTexturesGiven : 0;
  int32_t count = highPriorityTexturesLength;
  if (count > given) {
    LOG_MESSAGE(LOG_WARNING, "Viewer: highPriorityTexturesLength " << count << " is more than the " << given
                                                                   << " names of highPriorityTextures; " << given
                                                                   << " used");
    count = given;
  }
  for (int32_t i = 0; i < count; ++i) {
    Array<ImageTexture*>& found = Base<ImageTexture>::findMatching(highPriorityTextures[i]);
    if (found.empty())
      LOG_MESSAGE(LOG_WARNING, "Viewer: highPriorityTextures: no image texture matches '" << highPriorityTextures[i]
                                                                                       << "'");
    for (ImageTexture* t : found) {
      t->memoryPriority = GsMemoryManager::PRIORITY_VERY_HIGH;
      ee::consoleOut() << "Texture(PRIORITY_VERY_HIGH) '" << t->getName() << "'\n";
    }
  }
}

void Viewer::applyCombineDraw(FastMatcher* geometryMatcher) {
  if (!geometryMatcher) return;
  // The matcher returns untyped pointers, and the cast relies on it holding Geometry objects only.
  for (const rt::string& pattern : combineDrawGeos)
    for (void* found : geometryMatcher->findMatching(pattern.c_str()))
      forEachMesh(*static_cast<Geometry*>(found), [](DrawTriMesh* mesh) {
        // typeid compares the exact class, so morphing meshes are left out, but a class derived
        // from MorphTriMesh would not be.
        if (typeid(*mesh) != typeid(MorphTriMesh)) mesh->setCombineDraw(true);
      });
}

// Distances are given plain and stored squared: 50 becomes 2500. When two patterns match one
// billboard, the later entry wins.
void Viewer::applyBillboardDistances() {
  for (const StringFloatPair& p : maxBillboardDistance)
    for (Sceno::Billboard* b : Base<Sceno::Billboard>::findMatching(p.first.c_str()))
      b->setMaxDistanceSquared(p.second * p.second);
}

// A name without a texture is skipped, so endScreenSprites can be shorter than endScreens but
// keeps its order.
void Viewer::makeEndScreenSprites() {
  for (const rt::string& name : endScreens) {
    Array<ImageTexture*>& found = Base<ImageTexture>::findMatching(name.c_str());
    if (found.empty()) {
      LOG_MESSAGE(LOG_WARNING, "Viewer: endScreens: no image texture '" << name << "'");
      continue;
    }
    auto* sprite = new Sprite(found[0], 0, 0, 0, 0, 0, 255);
    // The whole screen, whatever the image's size.
    const int w = found[0]->getWidth(0), h = found[0]->getHeight(0);
    // A 256 by 256 image in a window 512 wide is scaled by 2 across and 1.75 down. The size test
    // prevents a division by zero.
    if (w > 0 && h > 0 && window) sprite->setScale(float(window->width) / float(w), kScreenTextHeight / float(h));
    sprite->setHidden(1);
    endScreenSprites.append(sprite);
  }
}

// Searches all geometries rather than a matcher's, and includes morphing meshes, unlike
// applyCombineDraw. Repeating it changes nothing further.
void Viewer::applyForceZBufferUpdateGeos() {
  for (const rt::string& pattern : forceZBufferUpdateGeos)
    for (Geometry* g : Base<Geometry>::findMatchingWithGroups(pattern.c_str()))
      forEachMesh(*g, [](DrawTriMesh* mesh) { mesh->setNoZUpdate(false); });
}

namespace {

// A named font that is not loaded: the text areas take the closest match.
void warnMissingFont(const char* key, const rt::string& name, int size) {
  // An empty name means no font was asked for, so there is nothing to warn about. Below, only
  // names are compared: a match in another size passes silently.
  if (name.empty()) return;
  Font* font = Font::findClosestMatch(name.c_str(), size);
  if (font && name == font->getName()) return;
  LOG_MESSAGE(LOG_WARNING, "Viewer: " << key << ": no font '" << name << "'"
                                      << (font ? std::string("; '") + font->getName() + "' is used" : std::string()));
}

}  // namespace

// May be called again: the menu and each text area are deleted before being remade, and on the
// first call those pointers are null.
void Viewer::initMenu(int debugEntries, int showDebugMenu) {
  delete menu;
  menu = new Menu;
  menu->init(this, debugEntries, showDebugMenu);
  menuController = 0;
  warnMissingFont("menuFontName", menuFontName, menuFontSize);

  // Text2D's codes: vertical 3 top, 4 bottom; horizontal 0 left, 2 centre.
  delete statsText;
  statsText = new Text2D(nullptr, 0);
  statsText->setVAlign(3);
  statsText->setHScrAlign(0);
  statsText->setVScrAlign(3);
  statsText->setPosition(20.0f, 30.0f);

  delete helpText;
  helpText = new Text2D(menuFontName.empty() ? nullptr : menuFontName.c_str(), menuFontSize);
  helpText->setVAlign(3);
  helpText->setHAlign(2);
  helpText->setHScrAlign(2);
  helpText->setVScrAlign(3);
  helpText->setPosition(0.0f, 20.0f);
  helpText->setScale(menuHelpScale);
  helpText->setColor(Math::Vector4(0.5647059f, 0.7607843f, 1.0f, 0.5882353f), 0);
  helpText->setBackground(1);
  helpText->setBackgroundColor(Math::Vector4(0.05f, 0.05f, 0.05f, 0.875f));
  helpText->setMargins(5, 10);

  delete mainText;
  mainText = new Text2D("Courier New", 18);
  // Sits at the bottom of the screen, apart from the statistics and help areas at the top.
  mainText->setVAlign(4);
  mainText->setHScrAlign(0);
  mainText->setVScrAlign(4);
  mainText->setPosition(130.0f, 15.0f);
  mainText->setColor(Math::Vector4(1.0f, 0.9f, 0.0f, 1.0f), 0);
  mainText->setBackground(1);
  mainText->setBackgroundColor(Math::Vector4(0.5f, 0.5f, 1.0f, 0.75f));
}

void Viewer::addProgramMenuItems(SubMenu* target) {
  if (menu && target) menu->addProgramItems(target);
}

void Viewer::releaseMenuParts() {
  if (vif1HandlerId_ >= 0) {
    RemoveIntcHandler(INTC_VIF1, vif1HandlerId_);
    DisableIntc(INTC_VIF1);
  }
  // Lets a later init install the handler again.
  vif1HandlerId_ = -1;
  delete menu;
  menu = nullptr;
  delete statsText;
  delete helpText;
  delete mainText;
  statsText = helpText = mainText = nullptr;
  // The array holds plain pointers, so the sprites are deleted one by one before it is released.
  for (Sprite* s : endScreenSprites) delete s;
  endScreenSprites.release();
  conditionalItems.release();
  // The reference lets the loop clear the array slot itself, so a second call deletes nothing.
  // controller1 and controller2 are cleared only where they point to a pad made by init; a pad set
  // from elsewhere stays.
  for (UI*& pad : ownedPads_) {
    if (controller1 == pad) controller1 = nullptr;
    if (controller2 == pad) controller2 = nullptr;
    delete pad;
    pad = nullptr;
  }
}
