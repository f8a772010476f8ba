// The viewer object: its configuration class, construction and release.
#include "lib/viewer/Viewer.h"

#include <cstddef>

#include "console/ee/Console.h"
#include "lib/Lumo/CoplanarSimplePainter.h"
#include "lib/Lumo/FadeQuad.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/Lumo/Window.h"
#include "lib/config/Class.h"
#include "lib/config/Constant.h"
#include "lib/config/InstanceKey.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Value.h"
#include "lib/config/Scope.h"
#include "lib/config/Variable.h"
#include "lib/math/Box.h"
#include "lib/platform/MicroProgram.h"
#include "lib/platform/Packet.h"
#include "lib/scene/GridCell.h"
#include "lib/viewer/ConfiguredSimplePainter.h"
#include "lib/viewer/SuperLOD.h"
#include "lib/viewer/View.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Viewer::describe>();

// A writable array because the member is a plain char pointer. Its address also marks the default:
// the destructor compares against it to decide whether the path is to be freed.
char defaultVisibilityListsPath[] = "visLists.dat";
// One capacity per transparent list, used for the positions the script's list does not reach.
constexpr int kDefaultTransparentLengths[Viewer::kTransparentLists] = {10000, 10000, 20000, 10000, 10000};
// The temporary packet of the VU0 upload.
constexpr uint32_t kUploadQwords = 1000;
// Just above 8/7, so the cut to an integer does not lose a line: 448 becomes 512.
constexpr float kPalHeightFactor = 1.14285719f;

using ConfigKeys::key;

// How many texts the scripts give the object's list key (the last script
// object of the name that sets it); 0 when none does.
int32_t scriptListLength(Class* cls, const rt::string& object, const char* key) {
  // The loop does not stop at the first hit, so a later instance of the same name overrides an
  // earlier one. Instances without the key, or with a null value, leave the length found so far.
  int32_t length = 0;
  for (Scope* instance : cls->getInstances()) {
    if (!instance->nameMatches(object.c_str())) continue;
    Symbol* s = instance->find(key);
    if (!s || !s->isInstanceVariable()) continue;
    Value* v = static_cast<Variable*>(s)->getValue();
    if (!v || v->IsNull()) continue;
    // A single value outside an array counts as a list of one.
    length = v->IsArray() ? static_cast<ArrayValue*>(v)->Size() : 1;
  }
  return length;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Viewer::describe() {
  (void)described;
  // The class is built on the first call and handed out unchanged afterwards, so describe can be
  // called from the constructor or getClass without adding the keys twice.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Viewer");
  using V = Viewer;
  using Strings = rt::vector<rt::string>;
  // The strings are the spellings scripts use, odd ones included, so renaming a member must not
  // change its string. Values are written through the offset, which means the key's type has to
  // match the member's type exactly. enableSound is the exception: it is one static variable
  // shared by all viewers, bound by address, with its present value as the default.
  cls->add(key<char*>("visibilityListsPath", offsetof(V, visibilityListsPath)))
      ->add(key<char*>("exclusionsPath", offsetof(V, exclusionsPath)))
      ->add(key<int>("buildVisibilityLists", offsetof(V, buildVisibilityLists)))
      ->add(key<Strings>("visabilityBuildLines", offsetof(V, visabilityBuildLines)))
      ->add(key<float>("visabilityListStep", offsetof(V, visabilityListStep)))
      ->add(key<float>("visabilityListWallDist", offsetof(V, visabilityListWallDist)))
      ->add(key<float>("visabilityListAboveRoad", offsetof(V, visabilityListAboveRoad)))
      ->add(key<int>("visabilityListPixelThreshold", offsetof(V, visabilityListPixelThreshold)))
      ->add(key<int>("hiResVisList", offsetof(V, hiResVisList)))
      ->add(key<int>("ignoreTopDrawFlag", offsetof(V, ignoreTopDrawFlag)))
      ->add(key<rt::vector<Math::Vector3>>("additionalVisibilityPoints", offsetof(V, additionalVisibilityPoints)))
      ->add(key<rt::vector<Vector3Pair>>("additionalVisibilityShots", offsetof(V, additionalVisibilityShots)))
      ->add(key<Strings>("visabilityListHideGeos", offsetof(V, visabilityListHideGeos)))
      ->add(key<Strings>("visabilityIgnoreGeos", offsetof(V, visabilityIgnoreGeos)))
      ->add(key<int>("drawMode", offsetof(V, drawMode)))
      ->add(key<int>("drawStats", offsetof(V, drawStats)))
      ->add(key<int>("drawGfxStats", offsetof(V, drawGfxStats)))
      ->add(key<int>("drawAppStats", offsetof(V, drawAppStats)))
      ->add(key<int>("drawMainText", offsetof(V, drawMainText)))
      ->add(key<int>("drawParticleStats", offsetof(V, drawParticleStats)))
      ->add(key<int>("drawTachDebug", offsetof(V, drawTachDebug)))
      ->add(key<int>("drawDirectorDebug", offsetof(V, drawDirectorDebug)))
      ->add(key<int>("drawCameraStats", offsetof(V, drawCameraStats)))
      ->add(key<int>("drawPerformaceBars", offsetof(V, drawPerformaceBars)))
      ->add(key<int>("maxDrawPolys", offsetof(V, maxDrawPolys)))
      ->add(key<float>("farClippingDistance", offsetof(V, farClippingDistance)))
      ->add(key<float>("splitScreenFarClippingDistance", offsetof(V, splitScreenFarClippingDistance)))
      ->add(key<Math::Vector3>("cameraInitAt", offsetof(V, cameraInitAt)))
      ->add(key<Math::Angle>("cameraInitHeading", offsetof(V, cameraInitHeading)))
      ->add(key<Math::Angle>("cameraInitPitch", offsetof(V, cameraInitPitch)))
      ->add(key<float>("cameraInitDist", offsetof(V, cameraInitDist)))
      ->add(key<Math::Angle>("cameraInitFOV", offsetof(V, cameraInitFOV)))
      ->add(key<int>("screenWidth", offsetof(V, screenWidth)))
      ->add(key<int>("screenHeight", offsetof(V, screenHeight)))
      ->add(key<int>("fullScreen", offsetof(V, fullScreen)))
      ->add(key<int>("highRes", offsetof(V, highRes)))
      ->add(key<int>("noDraw", offsetof(V, noDraw)))
      ->add(key<int>("demoMode", offsetof(V, demoMode)))
      ->add(key<char**>("highPriorityTextures", offsetof(V, highPriorityTextures)))
      ->add(key<int>("highPriorityTexturesLength", offsetof(V, highPriorityTexturesLength)))
      ->add(key<Strings>("combineDrawGeos", offsetof(V, combineDrawGeos)))
      ->add(key<Strings>("forceZBufferUpdateGeos", offsetof(V, forceZBufferUpdateGeos)))
      ->add(key<rt::vector<StringFloatPair>>("maxBillboardDistance", offsetof(V, maxBillboardDistance)))
      ->add(new StaticVariable(SymbolName("enableSound"), &enableSound, ValueConverter<int>::instance(),
                               makeIntValue(enableSound)))
      ->add(key<rt::string>("menuHoverSoundFilename", offsetof(V, menuHoverSoundFilename)))
      ->add(key<rt::string>("menuClickSoundFilename", offsetof(V, menuClickSoundFilename)))
      ->add(key<rt::string>("menuBackSoundFilename", offsetof(V, menuBackSoundFilename)))
      ->add(key<float>("menuHoverSoundVolume", offsetof(V, menuHoverSoundVolume)))
      ->add(key<float>("menuClickSoundVolume", offsetof(V, menuClickSoundVolume)))
      ->add(key<float>("menuBackSoundVolume", offsetof(V, menuBackSoundVolume)))
      ->add(key<Strings>("BGMFilenames", offsetof(V, BGMFilenames)))
      ->add(key<rt::vector<int>>("BGMPlaylist", offsetof(V, BGMPlaylist)))
      ->add(key<int>("BGMShuffle", offsetof(V, BGMShuffle)))
      ->add(key<int>("enableFog", offsetof(V, enableFog)))
      ->add(key<Math::Vector4>("fogColor", offsetof(V, fogColor)))
      ->add(key<float>("fogNear", offsetof(V, fogNear)))
      ->add(key<float>("fogFar", offsetof(V, fogFar)))
      ->add(key<float>("splitScreenFogFar", offsetof(V, splitScreenFogFar)))
      ->add(key<float>("fadeFar", offsetof(V, fadeFar)))
      ->add(key<Math::Vector3>("clearColor", offsetof(V, clearColor)))
      ->add(key<int>("imBufferSize", offsetof(V, imBufferSize)))
      ->add(key<int>("imUseRef", offsetof(V, imUseRef)))
      ->add(key<Math::Angle>("lodKNominalFOV", offsetof(V, lodKNominalFOV)))
      ->add(key<float>("lodKMultiplier", offsetof(V, lodKMultiplier)))
      ->add(key<float>("splitScreenMultiplier", offsetof(V, splitScreenMultiplier)))
      ->add(key<rt::string>("pntsFile", offsetof(V, pntsFile)))
      ->add(key<rt::vector<int>>("transpListsLengths", offsetof(V, transpListsLengths)))
      ->add(key<int>("enableLOD", offsetof(V, enableLOD)))
      ->add(key<float>("coplanarMinDistSquared", offsetof(V, coplanarMinDistSquared)))
      ->add(key<float>("coplanarMaxDistSquared", offsetof(V, coplanarMaxDistSquared)))
      ->add(key<float>("coplanarMinOffset", offsetof(V, coplanarMinOffset)))
      ->add(key<float>("coplanarMaxOffset", offsetof(V, coplanarMaxOffset)))
      ->add(key<rt::string>("pauseString", offsetof(V, pauseString)))
      ->add(key<rt::string>("pause1String", offsetof(V, pause1String)))
      ->add(key<rt::string>("pause2String", offsetof(V, pause2String)))
      ->add(key<rt::string>("menuHelpString", offsetof(V, menuHelpString)))
      ->add(key<rt::string>("menuTopHelpString", offsetof(V, menuTopHelpString)))
      ->add(key<rt::string>("controller1String", offsetof(V, controller1String)))
      ->add(key<rt::string>("controller2String", offsetof(V, controller2String)))
      ->add(key<rt::string>("controller12String", offsetof(V, controller12String)))
      ->add(key<float>("softResetTime", offsetof(V, softResetTime)))
      ->add(key<Strings>("endScreens", offsetof(V, endScreens)))
      ->add(key<Strings>("deleteImageList", offsetof(V, deleteImageList)))
      ->add(key<Strings>("deleteImageExcludeList", offsetof(V, deleteImageExcludeList)))
      ->add(key<rt::string>("menuFontName", offsetof(V, menuFontName)))
      ->add(key<int>("menuFontSize", offsetof(V, menuFontSize)))
      ->add(key<float>("menuHelpScale", offsetof(V, menuHelpScale)));
  // These names let a script write a draw mode as a word instead of a number.
  cls->add(new Constant(SymbolName("NORMAL"), makeIntValue(NORMAL)))
      ->add(new Constant(SymbolName("WIREFRAME"), makeIntValue(WIREFRAME)))
      ->add(new Constant(SymbolName("COLOR_POLYS"), makeIntValue(COLOR_POLYS)));
  return cls;
}
#pragma GCC diagnostic pop

// The order of the steps matters. Defaults go in before configure, and everything derived from
// script values comes after it. The window gets its size before the render state is attached, and
// the render state has to exist before texture memory is reset and the transparent lists are
// created. The mode argument is only stored here.
Viewer::Viewer(FastMatcher* geometryMatcher, int mode_)
    : visibilityListsPath(defaultVisibilityListsPath), mode(mode_) {
  // Added before configure, so the pattern matching everything is in place when the script gives
  // no list of its own.
  combineDrawGeos.push_back("*");
  configure("viewer");
  // Counted from the script's own value, independently of the separate highPriorityTexturesLength
  // key.
  highPriorityTexturesGiven = scriptListLength(describe(), "viewer", "highPriorityTextures");
  // Scales the configured height, so it has to come after configure and before the window takes
  // the height over.
  if (frameGlobals.palMode) screenHeight = static_cast<int32_t>(static_cast<float>(screenHeight) * kPalHeightFactor);
  // Building visibility lists forces the high-resolution setting, even if the script turned it
  // off.
  if (buildVisibilityLists) hiResVisList = 1;
  // Copied into a static of the grid cells, so changing the member later has no effect on them.
  Sceno::GridCell::ignoreTopDrawFlag = ignoreTopDrawFlag;

  window = &Lumo::Window::instance();
  window->width = screenWidth;
  window->height = screenHeight;
  window->fullScreen = fullScreen;
  window->setFrameMode(highRes ? 1 : 0);
  screenMode = highRes ? 1 : 0;

  renderState = new Lumo::RenderState();
  window->attachRenderState(*renderState);
  // The render state's opening went out before it had a window.
  renderState->setColorMask(1, 1, 1, 1);
  Texture::resetTextureMemory(*renderState);

  // The list is brought to exactly kTransparentLists entries: extra ones are dropped and missing
  // ones come from the defaults at the same position. A script list of {5000} becomes 5000, 10000,
  // 20000, 10000, 10000.
  if (transpListsLengths.size() > kTransparentLists) transpListsLengths.resize(kTransparentLists);
  for (std::size_t i = transpListsLengths.size(); i < kTransparentLists; ++i)
    transpListsLengths.push_back(kDefaultTransparentLengths[i]);
  ee::consoleOut() << "transpListsLengths = {";
  Array<int> capacities;
  for (int n : transpListsLengths) {
    ee::consoleOut() << ' ' << n;
    capacities.append(n);
  }
  ee::consoleOut() << " }\n";
  renderState->createTransparentDrawLists(capacities);
  capacities.release();

  // The default view is added first and so becomes views[0], the one setViewCamera changes. It
  // starts on the viewer's own orbit camera, and the viewer deletes it in the destructor.
  defaultView_ = new View("default");
  defaultView_->setCamera(&orbitCamera);
  addView(defaultView_);

  Im::init(imBufferSize, imUseRef != 0);

  // The VU0 program, at once: the bounding boxes transform on VU0 from here.
  Lumo::Vu0Program::registerRoutines();
  // The program's start and end addresses bound what load puts into the packet.
  MicroProgram vu0(0, Lumo::Vu0Program::start(), Lumo::Vu0Program::end());
  Psx2::Packet upload(kUploadQwords, 0, "Viewer VU0 upload");
  vu0.load(upload);
  upload.closeTag();
  upload.end();
  upload.closeTag();
  upload.send(true);
  // The packet is a local, so the transfer has to finish before the constructor goes on and the
  // packet's memory is given up.
  upload.wait();
  // Turned on only after the wait: a box transformed earlier could run before its program had
  // arrived on VU0.
  Math::Box::useVu0 = true;

  // A viewer built without a matcher skips this configuration.
  if (geometryMatcher) SuperLOD::configureAll(*geometryMatcher);
  FadeQuad::createAll();
  // The arguments go minimum distance, minimum offset, maximum distance, maximum offset, which is
  // not the order of the script keys. The distances are squared.
  CoplanarSimplePainter::setSettings(coplanarMinDistSquared, coplanarMinOffset, coplanarMaxDistSquared,
                                     coplanarMaxOffset);
  ConfiguredSimplePainter::replaceAll();
}

// The viewer frees what it created: its texts, the default view, the transparent lists and the
// render state. Views added from outside are only dropped from the list, so their owners have to
// delete them.
Viewer::~Viewer() {
  // The built-in path is a static array and must not reach delete[]; any other pointer is taken to
  // be a text allocated for the key.
  if (visibilityListsPath != defaultVisibilityListsPath) delete[] visibilityListsPath;
  delete[] exclusionsPath;
  // The texts of the array stay: their count is the script's list's.
  delete[] highPriorityTextures;
  views.release();
  delete defaultView_;
  preRenderList.release();
  // The lists go first, because their pointers and their count are held by the render state
  // deleted below.
  for (int32_t i = 0; i < renderState->transparentListCount; ++i) delete renderState->transparentLists[i];
  delete[] renderState->transparentLists;
  delete renderState;
  // The flag is shared by all boxes and outlives the viewer, so it is put back to its state before
  // the upload.
  Math::Box::useVu0 = false;
  releaseSound();
  releaseMenuParts();
}

Viewer::Vu1Profile Viewer::vu1Profile;

// The list stores only the pointer. The view has to outlive its place in the list, and its
// position decides which view the camera functions find first.
void Viewer::addView(View* view) { views.append(view); }

void Viewer::setViewCamera(Camera* camera) {
  // Changes the first view whether or not it is active; with no views the call does nothing.
  if (views.size()) views[0]->setCamera(camera);
}

// Only the first active view returns to the orbit camera. With a split screen the other views keep
// theirs, and with no active view nothing changes.
void Viewer::restoreCamera() {
  for (int i = 0; i < views.size(); ++i) {
    if (!views[i]->isActive()) continue;
    ee::consoleOut() << "Viewer::restoreCamera() : " << static_cast<const void*>(&orbitCamera) << " -> view[" << i
                     << "]\n";
    views[i]->setCamera(&orbitCamera);
    return;
  }
}

// Two passes: an active view with a camera is preferred, then any view with a camera, in list
// order. With views A inactive and B active, both with cameras, B's is returned although A comes
// first. The result is null when no view has a camera, so callers have to allow for that.
Camera* Viewer::getCurrentCamera() {
  for (View* v : views)
    if (v->isActive() && v->getCamera()) return v->getCamera();
  for (View* v : views)
    if (v->getCamera()) return v->getCamera();
  return nullptr;
}

// Steering a camera counts as a pause, just as an open menu does. The steering flags come from the
// last updateControls, so the answer reflects the most recent steerCameras call.
bool Viewer::isPaused() {
  if (menuShown) return true;
  if (topView && topCamera.isSteering()) return true;
  // The cast gives null both for a missing camera and for one that is not an orbit camera; neither
  // pauses.
  auto* orbit = dynamic_cast<OrbitCamera*>(getCurrentCamera());
  return orbit && orbit->isSteering();
}

// One camera at most takes the controller per call: the top camera while top view is on, otherwise
// the current camera if it is an orbit camera. Other kinds, such as loaded cameras, are left
// alone. The step is the frame time, so steering speed does not depend on the frame rate.
void Viewer::steerCameras() {
  if (topView) {
    topCamera.updateControls(frameGlobals.frameTime);
  } else if (auto* orbit = dynamic_cast<OrbitCamera*>(getCurrentCamera())) {
    orbit->updateControls(frameGlobals.frameTime);
  }
}
