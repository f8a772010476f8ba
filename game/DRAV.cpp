/*
 * Brings a race track up from its script: settings are read into one game object, the track's data
 * files are loaded, and the viewer, physics, sound, lights, menus, texts and effects are built
 * from them. describe() ties script keys to byte offsets of fields, and the value converters turn
 * script arrays into trigger records and players. init() runs the set-up steps in a fixed order,
 * because later steps use what earlier ones leave in members such as geometryMatcher, viewer and
 * physics. Settings for the cars go out through the shared Car::world. Viewer, trigger and
 * lightning callbacks come back through static methods, which get the object from a passed pointer
 * or from current().
 */
#include "game/DRAV.h"
#include "game/LoadingScreen.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/ee/Console.h"
#include "game/CameraParams.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/AnimTriggers.h"
#include "game/FadeDef.h"
#include "game/LightGroupDef.h"
#include "game/SoundTriggerManager.h"
#include "game/Physics.h"
#include "game/PackUtil.h"
#include "game/Player.h"
#include "game/PlayerCar.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/FastMatcher.h"
#include "lib/Lumo/Font.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/Memory.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/RawPainter.h"
#include "lib/Lumo/ReflectLitPainter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/Lumo/Window.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Painter.h"
#include "lib/config/ObjectMember.h"
#include "lib/sound/Context.h"
#include "lib/config/Class.h"
#include "lib/config/Constant.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"
#include "lib/config/VectorConverters.h"
#include "lib/input/InputFunctions.h"
#include "lib/input/PSXPad.h"
#include "lib/input/Wheel.h"
#include "lib/menu/SubMenu.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/System.h"
#include "lib/platform/IO.h"
#include "lib/scene/Backdrop.h"
#include "lib/scene/Billboard.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/LensGlare.h"
#include "lib/scene/Lightning.h"
#include "lib/scene/Movable.h"
#include "lib/scene/MovableBillboard.h"
#include "lib/scene/Static.h"
#include "lib/scene/Trigger.h"
#include "lib/scene/World.h"
#include "lib/sound/Sound.h"
#include "lib/sound/Source.h"
#include "lib/util/ErrorStream.h"
#include "lib/viewer/ColorFade.h"
#include "lib/viewer/Viewer.h"
#include "lib/viewer/ViewerMenu.h"

namespace {

// The one game object. instance() creates it on demand; destroy() and the destructor both clear
// the pointer, so current() does not hand out a deleted object.
DRAV* gameObject = nullptr;
ClassDescription description;
// Exists for its initialiser, which hands DRAV::describe to the start-up registration; the value
// itself carries nothing that is used later.
const bool described = describeAtStartup<&DRAV::describe>();

// The script object's value of a key, through its variable; messages as the
// script sees them.
Value* addPlayer(Scope* receiver, int32_t n, Value** arguments) {
  // Failures come back as ErrorValue objects for the script to see, not as a stop of the program.
  // The count is checked first because arguments[0] is read further down.
  if (n != 1) return new ErrorValue("addPlayer(): Wrong number of args");
  Symbol* symbol = receiver ? receiver->find("players") : nullptr;
  if (!symbol) return new ErrorValue("Instance variable players not found");
  if (!symbol->isVariable()) return new ErrorValue("players is not a variable");
  auto* variable = static_cast<Variable*>(symbol);
  Value* value = variable->getValue();
  if (!value) return new ErrorValue("No value form players");
  // A players variable still holding null gets a fresh array, stored back in the variable so that
  // the next call finds the same list and extends it.
  if (value->IsNull()) {
    value = new ArrayValue();
    variable->setValue(value);
  } else if (!value->IsArray()) {
    return new ErrorValue("players not an array");
  }
  auto* list = static_cast<ArrayValue*>(value);
  const char* name = arguments[0]->ToString();
  for (int32_t i = 0; i < list->Size(); ++i) {
    Value* element = list->Get(i);
    // An element counts only if it is a symbol value naming a scope that was made from a class.
    // One bad element ends the call with an error, even if a later one would have matched the
    // name.
    Symbol* s = element->IsSymbol() ? static_cast<SymbolValue*>(element)->GetSymbol() : nullptr;
    if (!s || !s->isScope() || !static_cast<Scope*>(s)->getLocalTemplate())
      return new ErrorValue("players element %d illegal", i);
    // A name already in the list gives back the existing element, so adding a player twice leaves
    // one entry. With players holding A, addPlayer("A") returns A and the size stays 1.
    if (std::strcmp(s->getName(), name) == 0) return element;
  }
  Symbol* playerClass = getGlobalScope()->find("Player");
  if (!playerClass || !playerClass->isClass()) return new ErrorValue("addPlayer(): no class Player");
  // The instance takes the player's name, which is what the comparison above matches on the next
  // call.
  Scope* player = static_cast<Class*>(playerClass)->createInstance(name, nullptr, nullptr, 0);
  Value* made = player->asValue();
  list->Append(made);
  return made;
}

}  // namespace

// Lists loaded geometry by name for wildcard searches. Loose instances and those inside groups are
// kept apart by Base, so both are walked. The caller owns the result.
FastMatcher* DRAV::makeGeometryMatcher() {
  int n = Base<Geometry>::instances.size();
  for (Array<Geometry*>* group : Base<Geometry>::groups) n += group->size();
  // The count is an upper bound, since unnamed geometry is counted but not added: 10 loose objects
  // with groups of 4 and 6 reserve 20 places. An empty track still asks for one place.
  auto* matcher = new FastMatcher(n > 0 ? n : 1);
  auto add = [&](Geometry* g) {
    if (g->getName()) matcher->add(g->getName(), g);
  };
  for (Geometry* g : Base<Geometry>::instances) add(g);
  for (Array<Geometry*>* group : Base<Geometry>::groups)
    for (Geometry* g : *group) add(g);
  // Sorting comes after the last add, so the matcher is handed out with its names already in
  // order.
  matcher->sort();
  return matcher;
}

namespace {

// The texture of pass 0 of the painter of the backdrop's first mesh.
ImageTexture* firstPassTexture(Sceno::Backdrop& backdrop) {
  // Each link of the chain may be missing, and a texture that is not an ImageTexture fails the
  // cast, so callers must expect null.
  const auto& meshes = backdrop.lod[0].triMeshes;
  if (meshes.size() == 0 || !meshes[0] || !meshes[0]->getPainter()) return nullptr;
  return dynamic_cast<ImageTexture*>(meshes[0]->getPainter()->getTexture(0));
}

// The length is left squared because it is only compared with others, and the order is the same
// without the root. Alpha takes part like the other channels.
float squaredColorLength(const Math::Vector4& c) { return c.x * c.x + c.y * c.y + c.z * c.z + c.w * c.w; }

// Colour channels map 255 to 1, while alpha maps 128 to 1, the console's value for fully opaque.
// An alpha of 255 therefore comes out near 1.99 and is not clamped.
Math::Vector4 colorOf(const ColorRGBA8& c) { return Math::Vector4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 128.0f); }

}  // namespace

// The position of a key here is the index of its text in labels, both in describe() and in
// label(). Adding a label means raising kLabels too: too many names do not compile, and too few
// leave null entries that strcmp in label() would read.
const char* const DRAV::kLabelKeys[DRAV::kLabels] = {
    "raceStandingsString", "playerLetterString", "exitString", "demoString", "demoExitString", "replayString",
    "replayExitString", "replayExitOneString", "menuContinueString", "menuVibrationOnString",
    "menuVibrationOffString", "menuSoundString", "menuMuteSFXString", "menuUnmuteSFXString", "menuMuteMusicString",
    "menuUnmuteMusicString", "menuSwitchToMonoString", "menuSwitchToStereoString", "menuExitRaceString",
    "menuExitReplayString", "menuExitRaceTitleString", "menuRestartRaceString", "menuRestartRaceTitleString",
    "menuSoundTitleString", "menuYesString", "menuNoString", "hudOptionsString", "hudOptionsTitleString",
    "hudTimesOnString", "hudTimesOffString", "hudTachOnString", "hudTachOffString", "hudLapsOnString",
    "hudLapsOffString", "hudArrowsOnString", "hudArrowsOffString", "hudMapOnString", "hudMapOffString",
    "menuSoundVolumeIncreaseValueString", "menuSoundVolumeIncreaseMutedString",
    "menuSoundVolumeDecreaseValueString", "menuSoundVolumeDecreaseMutedString",
    "menuMusicVolumeIncreaseValueString", "menuMusicVolumeIncreaseMutedString",
    "menuMusicVolumeDecreaseValueString", "menuMusicVolumeDecreaseMutedString"};

template <>
int ValueConverter<ParticleTriggerList>::convertValue(Value* value, void* field) {
  // A value that is not an array is refused before the field is touched, so the earlier list
  // stays.
  if (!value->IsArray()) return 0;
  auto& list = *static_cast<ParticleTriggerList*>(field);
  auto* elements = static_cast<ArrayValue*>(value);
  // The list is rebuilt at full size first, so a row that is not an array keeps a default record
  // and the rows after it keep their index. With three elements and a bad second one, the third is
  // still list[2].
  list.assign(static_cast<std::size_t>(elements->Size()), ParticleTriggerRecord());
  for (int32_t i = 0; i < elements->Size(); ++i) {
    Value* element = elements->Get(i);
    if (!element->IsArray()) continue;
    auto* entries = static_cast<ArrayValue*>(element);
    ParticleTriggerRecord& r = list[static_cast<std::size_t>(i)];
    rt::string* texts[4] = {&r.name, &r.systemName, &r.trackingName, &r.effect};
    // Short rows are allowed: a row of two texts fills name and systemName and leaves the
    // remaining fields at their defaults.
    for (int32_t k = 0; k < 4 && k < entries->Size(); ++k) valueToString(entries->Get(k), *texts[k]);
    if (entries->Size() > 4) valueToInt(entries->Get(4), r.inheritVelocity);
  }
  return 1;
}

template <>
int ValueConverter<PlayerList>::convertValue(Value* value, void* field) {
  // Works on the list as it stands and appends to it; unlike the particle trigger converter it
  // does not clear the field first. A value that is not an array leaves the list alone.
  if (!value->IsArray()) return 0;
  auto& list = *static_cast<PlayerList*>(field);
  auto* elements = static_cast<ArrayValue*>(value);
  for (int32_t i = 0; i < elements->Size(); ++i) {
    Value* element = elements->Get(i);
    Symbol* s = element->IsSymbol() ? static_cast<SymbolValue*>(element)->GetSymbol() : nullptr;
    // Elements that are not instances of a script class are passed over without an error, so the
    // list can end up shorter than the script's array.
    if (!s || !s->isScope()) continue;
    auto* instance = static_cast<Scope*>(s);
    Class* cls = instance->getLocalTemplate();
    if (!cls) continue;
    for (Player* p : list)
      if (p->getName() == instance->getName()) p->scriptObject = instance;
    // The new player belongs to the list; for the game's own players the destructor of DRAV
    // deletes it. It keeps plain pointers to the script instance and its class.
    auto* player = new Player();
    player->setName(instance->getName());
    player->scriptObject = instance;
    player->scriptClass = cls;
    list.push_back(player);
  }
  return 1;
}

// Creates the object on first use, so code that merely wants to know whether a game exists must
// call current() instead, which can return null.
DRAV* DRAV::instance() {
  if (!gameObject) gameObject = new DRAV();
  return gameObject;
}

DRAV* DRAV::current() { return gameObject; }

void DRAV::destroy() {
  delete gameObject;
  gameObject = nullptr;
}

DRAV::DRAV() : ConfigObject("drav") {}

// Deletes the players that the script conversion made, along with the matcher and the default
// light group name, which is a raw array and so needs delete[].
DRAV::~DRAV() {
  for (Player* p : players) delete p;
  delete[] defaultLightGroupName;
  releaseParticleBindings();
  delete ownRaceHost_;
  delete geometryMatcher;
  // Car::world holds pointers into this game, such as the skid textures and pads, so it is reset
  // to an empty state before the object goes.
  Car::world = CarWorld{};
  // Covers a game deleted directly instead of through destroy(); the test keeps another object's
  // pointer from being cleared.
  if (gameObject == this) gameObject = nullptr;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* DRAV::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("DRAV");
  // A converter receives only the address found from this offset, as a void pointer, and casts it
  // to its own type. The compiler cannot check the match, so a field whose type changes needs its
  // converter changed here as well.
  auto key = [&](const char* name, std::size_t offset, ValueConverter<>* converter) {
    cls->add(new InstanceVariable(SymbolName(name), static_cast<int32_t>(offset), converter, nullValue()));
  };
  auto* strings = ValueConverter<rt::vector<rt::string>>::instance();
  auto* text = ValueConverter<rt::string>::instance();
  auto* integer = ValueConverter<int>::instance();
  auto* real = ValueConverter<float>::instance();
  auto* flag = ValueConverter<bool>::instance();
  auto* colour = ValueConverter<ColorRGBA8>::instance();
  auto* vector = ValueConverter<Math::Vector3>::instance();
  using D = DRAV;
  key("mcDir", offsetof(D, mcDir), text);
  key("qzFiles", offsetof(D, qzFiles), strings);
  key("memoryInitSize", offsetof(D, memoryInitSize), integer);
  key("vif1PacketBufferSize", offsetof(D, vif1PacketBufferSize), integer);
  key("mode", offsetof(D, mode), integer);
  key("showDebugMenu", offsetof(D, showDebugMenu), flag);
  key("drawSplitLine", offsetof(D, drawSplitLine), flag);
  key("enableCrashProtection", offsetof(D, enableCrashProtection), flag);
  key("AIDebug", offsetof(D, AIDebug), flag);
  key("gridCellTopHeight", offsetof(D, gridCellTopHeight), real);
  key("forceGridCellTopCalc", offsetof(D, forceGridCellTopCalc), flag);
  key("raceDirection", offsetof(D, raceDirection), integer);
  key("startPosition", offsetof(D, startPosition), vector);
  key("startHeading", offsetof(D, startHeading), ValueConverter<Math::Angle>::instance());
  key("checkpointNames", offsetof(D, checkpointNames), strings);
  key("billboardFarDist", offsetof(D, billboardFarDist), real);
  key("billboardFarBias", offsetof(D, billboardFarBias), real);
  key("headlightedGeometry", offsetof(D, headlightedGeometry), strings);
  key("shadowedGeometry", offsetof(D, shadowedGeometry), strings);
  key("unShadowedGeometry", offsetof(D, unShadowedGeometry), strings);
  key("sparkGeoName", offsetof(D, sparkGeoName), text);
  key("sparkFrequency", offsetof(D, sparkFrequency), real);
  key("skidTextureNames", offsetof(D, skidTextureNames), strings);
  key("skidNumPoints", offsetof(D, skidNumPoints), integer);
  key("skidHeight", offsetof(D, skidHeight), real);
  key("waterNumPoints", offsetof(D, waterNumPoints), integer);
  key("waterNumFadePoints", offsetof(D, waterNumFadePoints), integer);
  key("waterHeight", offsetof(D, waterHeight), real);
  key("waterFadeCutoff", offsetof(D, waterFadeCutoff), real);
  key("reflectionGeoName", offsetof(D, reflectionGeoName), text);
  key("buildingReflectGeoName", offsetof(D, buildingReflectGeoName), text);
  key("reflectionTriggers", offsetof(D, reflectionTriggers), ValueConverter<ReflectionTriggerList>::instance());
  key("defaultLightGroupName", offsetof(D, defaultLightGroupName), ValueConverter<char*>::instance());
  key("triggerLightGroupNames", offsetof(D, triggerLightGroupNames), strings);
  key("useGlobalShadowSpecularColor", offsetof(D, useGlobalShadowSpecularColor), flag);
  key("globalShadowSpecularColor", offsetof(D, globalShadowSpecularColor), ValueConverter<Math::Vector4>::instance());
  key("imShininessScale", offsetof(D, imShininessScale), real);
  key("castShadowsLights", offsetof(D, castShadowsLights), strings);
  key("specularLights", offsetof(D, specularLights), strings);
  key("enableLightning", offsetof(D, enableLightning), flag);
  key("lightningSoundFilename", offsetof(D, lightningSoundFilename), text);
  key("lightningSoundPriority", offsetof(D, lightningSoundPriority), integer);
  key("enableLensGlare", offsetof(D, enableLensGlare), flag);
  key("breakSoundFilename", offsetof(D, breakSoundFilename), text);
  key("breakSoundPriority", offsetof(D, breakSoundPriority), integer);
  key("staticParticleSystems", offsetof(D, staticParticleSystems), strings);
  key("particleTriggers", offsetof(D, particleTriggers), ValueConverter<ParticleTriggerList>::instance());
  key("maxCollisionParticleSystems", offsetof(D, maxCollisionParticleSystems), integer);
  key("buzzer321SoundFilename", offsetof(D, buzzer321SoundFilename), text);
  key("buzzerStartSoundFilename", offsetof(D, buzzerStartSoundFilename), text);
  key("players", offsetof(D, players), ValueConverter<PlayerList>::instance());
  key("doCountdown", offsetof(D, doCountdown), flag);
  key("flyinLength", offsetof(D, flyinLength), real);
  key("countdownLength", offsetof(D, countdownLength), real);
  key("finishLength", offsetof(D, finishLength), real);
  key("statsLength", offsetof(D, statsLength), real);
  key("countdownSpriteNames", offsetof(D, countdownSpriteNames), strings);
  // These two are objects inside the game object rather than single values, so they are described
  // by the class of SpriteDef and their inner keys are set through it.
  cls->addInstance(new EmbeddedObjectMember(SymbolName("finishSpriteDef"), static_cast<int32_t>(offsetof(D, finishSpriteDef)),
                                    SpriteDef::describe()));
  cls->addInstance(new EmbeddedObjectMember(SymbolName("menuBorderSpriteDef"),
                                    static_cast<int32_t>(offsetof(D, menuBorderSpriteDef)), SpriteDef::describe()));
  key("freezeAfterCountdown", offsetof(D, freezeAfterCountdown), flag);
  key("demoMode", offsetof(D, demoMode), flag);
  key("fadeTime", offsetof(D, fadeTime), real);
  key("fadeColor", offsetof(D, fadeColor), vector);
  key("infoFadeInTime", offsetof(D, infoFadeInTime), real);
  key("infoOnTime", offsetof(D, infoOnTime), real);
  key("infoFadeOutTime", offsetof(D, infoFadeOutTime), real);
  key("infoOffTime", offsetof(D, infoOffTime), real);
  key("infoTopFontName", offsetof(D, infoTopFontName), text);
  key("infoTopFontSize", offsetof(D, infoTopFontSize), integer);
  key("infoTopScale", offsetof(D, infoTopScale), real);
  key("infoBottomFontName", offsetof(D, infoBottomFontName), text);
  key("infoBottomFontSize", offsetof(D, infoBottomFontSize), integer);
  key("infoBottomScale", offsetof(D, infoBottomScale), real);
  key("raceStatsFontName", offsetof(D, raceStatsFontName), text);
  key("raceStatsFontSize", offsetof(D, raceStatsFontSize), integer);
  key("raceStatsScale", offsetof(D, raceStatsScale), real);
  key("generalFontName", offsetof(D, generalFontName), text);
  key("generalFontSize", offsetof(D, generalFontSize), integer);
  key("exitScale", offsetof(D, exitScale), real);
  key("generalColor", offsetof(D, generalColor), colour);
  key("effectColor", offsetof(D, effectColor), colour);
  key("specialCharactersTexture", offsetof(D, specialCharactersTexture), text);
  key("showDotDotDot", offsetof(D, showDotDotDot), flag);
  // The texts sit in one array, so each key's offset is the array's start plus its index times the
  // string size. The fourth key, demoString, lands in labels[3].
  for (int32_t i = 0; i < kLabels; ++i)
    key(kLabelKeys[i], offsetof(D, labels) + static_cast<std::size_t>(i) * sizeof(rt::string), text);
  static const struct {
    const char* name;
    int32_t value;
  } constants[] = {{"VIEWER", VIEWER}, {"PHYSICS", PHYSICS}, {"CLOCKWISE", CLOCKWISE},
                   {"COUNTER_CLOCKWISE", COUNTER_CLOCKWISE}};
  // Gives the scripts names for the numbers, so that mode and raceDirection can be set by word and
  // stay in step with the enum values here.
  for (const auto& c : constants) cls->add(new Constant(SymbolName(c.name), makeIntValue(c.value)));
  cls->add(new ExternalFunction(SymbolName("addPlayer"), &addPlayer));
  // The players' camera settings stand beside the game object in the scripts.
  CameraParams::describe();
  return cls;
}
#pragma GCC diagnostic pop

// Finds a text by its script key with a linear search. An unknown key gives a reference to a
// shared empty string, so the caller always has a valid object to read.
const rt::string& DRAV::label(const char* key) const {
  for (int32_t i = 0; i < kLabels; ++i)
    if (std::strcmp(kLabelKeys[i], key) == 0) return labels[i];
  static const rt::string none;
  return none;
}

// Puts the platform's folder in front of the last part of a path: "tracks/a.qz" becomes
// "tracks/PSX2/a.qz", and a bare "a.qz" becomes "./PSX2/a.qz". Both kinds of slash are recognised
// as separators.
rt::string DRAV::platformFileName(const rt::string& name) {
  // Names starting with iop$ are passed through unchanged, since they do not follow the folder
  // scheme.
  if (name.compare(0, 4, "iop$") == 0) return name;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash == rt::string::npos || slash == 0) return "./PSX2/" + name;
  return name.substr(0, slash) + "/PSX2/" + name.substr(slash + 1);
}

// The order matters. Defaults come before the script, which overwrites them; the files are loaded
// before the name matcher, which lists what was loaded; the viewer comes before physics, which
// takes its pads; physics comes before sound, which uses its context. The fades must exist before
// the loading screen closes, as it is handed one of them. A step moved up may find its input still
// null.
int32_t DRAV::init() {
  setDefaults();
  configureFromScript();
  passDeviceSettings();
  setUpMemory();
  rewriteFileNames();
  sizeLoadingScreen();
  loadDataFiles();
  buildNameMatcher();
  initLoadedObjects();
  findSkidTextures();
  loadSectionsAndFades();
  setPacketSize();
  createViewer();
  installViewerHooks();
  registerLines();
  createPhysics();
  setUpSound();
  loadSoundTriggers();
  applySoundOptions();
  findReflections();
  flagGeometry();
  limitSpecularLights();
  dressCars();
  initPlayers();
  makeTexts();
  makeLogo();
  buildMenus();
  armCheckpoints();
  setUpLightGroups();
  chooseShadowCasters();
  createWeatherAndGlare(viewer ? viewer->views.size() : 1);
  setSplitScreenScale();
  findSparksAndCountdown();
  setUpTriggersAndParticles();
  finishNames();
  makeTransitions();
  switchCrashProtection();
  closeLoadingScreen();
  setUpForceFeedback();
  unlockMenu();
  inGameMenu.addFinishEntries(this, carCount());
  return 1;
}

// Gives the fields a known state before the script is read; a key missing from the script keeps
// the value set here, so this must not run after configureFromScript().
void DRAV::setDefaults() {
  memoryInitSize = 512000;
  // A value that is not positive makes setPacketSize() leave the library's own packet size alone.
  vif1PacketBufferSize = -1;
  mode = VIEWER;
  drawSplitLine = enableCrashProtection = AIDebug = false;
  gridCellTopHeight = 10.0f;
  forceGridCellTopCalc = false;
  raceDirection = CLOCKWISE;
  billboardFarDist = -1.0f;
  billboardFarBias = 1.0f;
  sparkFrequency = 0.01f;
  skidNumPoints = 60;
  skidHeight = 0.4f;
  waterNumPoints = 30;
  waterNumFadePoints = 3;
  waterHeight = 0.8f;
  waterFadeCutoff = 0.15f;
  useGlobalShadowSpecularColor = false;
  globalShadowSpecularColor = Math::Vector4(0.25f, 0.25f, 0.25f, 0.25f);
  imShininessScale = 1.0f;
  enableLightning = enableLensGlare = false;
  lightningSoundPriority = breakSoundPriority = 0;
  maxCollisionParticleSystems = 0;
  flyinLength = 5.0f;
  countdownLength = 4.0f;
  finishLength = 3.0f;
  statsLength = 30.0f;
  freezeAfterCountdown = demoMode = false;
  fadeTime = 0.25f;
  infoFadeInTime = 1.0f;
  infoOnTime = 5.0f;
  infoFadeOutTime = 1.0f;
  infoOffTime = 30.0f;
  infoTopFontSize = infoBottomFontSize = raceStatsFontSize = generalFontSize = 0;
  infoTopScale = infoBottomScale = raceStatsScale = exitScale = 1.0f;
  showDotDotDot = true;
  countdownSpriteIndex = -1;
  reverbOwner = reverbSection = -1;
  frameCounter = 0;
  infoClock = 0.0f;
}

void DRAV::configureFromScript() { configure("drav"); }

void DRAV::passDeviceSettings() {
  // An unset directory is not passed on, so the IO layer keeps whatever it had. The billboard
  // distances are static and hold for all billboards.
  if (!mcDir.empty()) Psx2::IO::setMemCardDirectory(mcDir.c_str());
  Sceno::Billboard::farDistance = billboardFarDist;
  Sceno::Billboard::farBias = billboardFarBias;
}

// Runs after the script, which may change the size, and before the data files are opened and
// loaded.
void DRAV::setUpMemory() {
  Memory::init(static_cast<uint32_t>(memoryInitSize));
  Memory::setHeapMode(0);
}

// The script's files come first and the extra ones after them, and that is also the order in which
// they are opened and loaded. Clearing first keeps a second call from doubling the list.
void DRAV::rewriteFileNames() {
  platformFiles.clear();
  for (const rt::string& name : qzFiles) platformFiles.push_back(platformFileName(name));
  for (const rt::string& name : extraDataFiles) platformFiles.push_back(platformFileName(name));
}

// The loading screen's byte total comes with the loading screen.
void DRAV::sizeLoadingScreen() {
  if (!loadingScreen) return;
  int32_t total = 0;
  // Measures the rewritten names, the same ones that loadDataFiles() opens, so the total fits what
  // the readers report as progress.
  for (const rt::string& name : platformFiles) total += Psx2::fileSize(name.c_str());
  loadingScreen->bytesExpected = total;
}

// Works in two passes: all files are opened, then room is reserved once, then all are loaded. The
// readers must therefore live through both passes; holding them by pointer keeps their addresses
// fixed while the vector grows.
void DRAV::loadDataFiles() {
  rt::vector<std::unique_ptr<QzIn>> readers;
  // The context has been popped by the time this runs, so the message carries the file name
  // itself. A failed file is fatal rather than skipped.
  auto failed = [](QzIn& reader) {
    if (reader.failed()) FATAL_ERROR("%s: %s", reader.name().c_str(), reader.error().c_str());
  };
  for (const rt::string& name : platformFiles) {
    readers.push_back(std::make_unique<QzIn>());
    // While a file is being worked on, its name stands on the error stream's context stack. Each
    // push needs its pop before the next file.
    ErrorStream::pushContext(name.c_str());
    readers.back()->open(name.c_str());
    if (loadingScreen) readers.back()->setProgressListener(loadingScreen);
    ErrorStream::popContext();
    failed(*readers.back());
  }
  BaseDescriptor::reserveAll();
  for (auto& reader : readers) {
    ErrorStream::pushContext(reader->name().c_str());
    reader->load();
    ErrorStream::popContext();
    failed(*reader);
  }
}

void DRAV::buildNameMatcher() {
  // Replaces an earlier matcher, which this object owns. The viewer and the fades are given the
  // new one, so it has to be built before them.
  delete geometryMatcher;
  geometryMatcher = makeGeometryMatcher();
}

// Runs once all the files are in. The grid cell settings are put in place before the worlds are
// joined, and the movable families are initialised after that.
void DRAV::initLoadedObjects() {
  QzIn::initAll();
  Sceno::GridCell::setTopCalculation(forceGridCellTopCalc, gridCellTopHeight);
  Sceno::World::combineWorlds();
  Sceno::Movable::initAllFamilies();
  Particle::createEffects();
}

void DRAV::findSkidTextures() {
  skidTextures.clear();
  // Names that are not found are dropped, so an index into skidTextures is not an index into the
  // names: with the first of two textures missing, the second becomes entry 0.
  for (const rt::string& name : skidTextureNames)
    if (ImageTexture* t = Base<ImageTexture>::find(name.c_str())) skidTextures.push_back(t);
}

void DRAV::loadSectionsAndFades() {
  // The table is emptied first, so a repeated load does not add to old entries. createPhysics()
  // later hands it to the cars.
  SectionProperties::clearTable(sectionTypes);
  SectionProperties::loadAll(sectionTypes);
  if (geometryMatcher) FadeDef::loadAll(*geometryMatcher);
}

void DRAV::setPacketSize() {
  // The script gives the size in units of 1024: a setting of 64 becomes 65536. Zero and negative
  // values change nothing.
  if (vif1PacketBufferSize > 0) Lumo::vif1PacketSize = static_cast<uint32_t>(vif1PacketBufferSize) * 1024u;
}

void DRAV::createViewer() {
  viewer = new Viewer(geometryMatcher, mode);
  // Without a race result there are no player options; the pad mappings then fall back to 0 and
  // the vibration settings are not touched.
  const GameOptions* options = raceResult ? &raceResult->options : nullptr;
  viewer->init(geometryMatcher, players.size() >= 2 ? 1 : 0, options ? options->word[GameOptions::PAD_MAPPING_1] : 0,
               options ? options->word[GameOptions::PAD_MAPPING_2] : 0);
  // The whole frame is cleared: a track without a sky leaves no old text.
  viewer->clearFrameBuffer = 1;
  if (!options) return;
  // Vibration as the options have it, without a test pulse.
  if (auto* pad = dynamic_cast<PSXPad*>(viewer->controller1))
    pad->setVibration(options->word[GameOptions::VIBRATION_1] != 0, false);
  if (auto* pad = dynamic_cast<PSXPad*>(viewer->controller2))
    pad->setVibration(options->word[GameOptions::VIBRATION_2] != 0, false);
}

// The viewer's menu callbacks carry no object pointer, so the game is looked up through current(),
// which is null when no game exists.
void DRAV::onMenuOpened() {
  if (DRAV* game = current()) {
    game->inGameMenu.refresh(game);
    game->updateSoundVolume();
  }
}

// The music lowers the effects again once the menu is gone, so the volume has to be worked out
// anew here as well as on opening.
void DRAV::onMenuClosed() {
  if (DRAV* game = current()) game->updateSoundVolume();
}

void DRAV::installViewerHooks() {
  viewer->menuOpenedCallback = &DRAV::onMenuOpened;
  viewer->menuClosedCallback = &DRAV::onMenuClosed;
  viewer->softResetHook = {&DRAV::onSoftReset, this};
  // Sprites and text are drawn without writing depth, so they cannot hide geometry drawn after
  // them. Both switches are static and hold for all sprites and texts.
  Sprite::setDepthWriteEnabled(0);
  Text2D::setDepthWriteEnabled(0);
  // The border of the pause menu, shown by the viewer while the menu is open.
  if (!showDebugMenu) viewer->pauseSprite = menuBorderSpriteDef.createSprite(1);
}

void DRAV::registerLines() {
  // In viewer mode the lines are neither snapped to the road nor initialised by this step.
  if (mode == PHYSICS) registerLinesInGrid();
}

void DRAV::registerLinesInGrid() {
  Sceno::World* world = Sceno::World::getWorld();
  if (!world) return;
  // Snapped onto the road first: the snapping query fires triggers and has
  // no body, so it runs before any is bound.
  world->snapLines("*", 0.25f);
  world->initLines();
}

void DRAV::createPhysics() {
  // What the cars' set-up and geometry pass take from the game.
  CarWorld& cars = Car::world;
  cars.sections = sectionTypes;
  // The cars have two texture slots; missing textures leave null there and further ones are
  // ignored.
  for (std::size_t i = 0; i < 2; ++i) cars.skidTextures[i] = i < skidTextures.size() ? skidTextures[i] : nullptr;
  cars.skidNumPoints = skidNumPoints;
  cars.skidHeight = skidHeight;
  cars.waterNumPoints = waterNumPoints;
  cars.waterNumFadePoints = waterNumFadePoints;
  cars.waterHeight = waterHeight;
  cars.waterFadeCutoff = waterFadeCutoff;
  if (viewer) {
    cars.pads[0] = viewer->controller1;
    cars.pads[1] = viewer->controller2;
  }
  for (int32_t i = 0; i < 2; ++i) cars.wheelSlots[i] = getWheelSlot(i);
  physics = new Physics();
  // Car::world is filled before this call, so the physics set-up can already read it. The flag
  // tells it whether there are at least two players.
  physics->init(players.size() >= 2);
  // setUpSound() has early exits, and clearing the buzzers here means that they are null, not
  // undefined, when sound is off.
  buzzer321Sound = buzzerStartSound = nullptr;
  Im::state().shininessScale = imShininessScale;
  Im::state().specularEnabled = true;
}

void DRAV::setUpSound() {
  // With sound switched off, the physics gets no sound set-up here and the buzzers stay null, so
  // code playing them must check.
  if (!Viewer::enableSound) return;
  // The viewer's own set-up has made its music and menu sounds already.
  if (viewer && !viewer->menuSoundContext) viewer->setupSound();
  physics->initSound(true);
  Sound::Context* context = physics->soundContext;
  if (!context) return;
  // An empty file name means no buzzer and gives null. A source that is made is added to the
  // physics' context.
  auto buzzer = [&](const rt::string& file) -> Sound::Source* {
    if (file.empty()) return nullptr;
    auto* source = new Sound::Source(file.c_str(), 0, 0, 0);
    context->addSource(source);
    source->setVolume(1.0f);
    source->setPitch(1.0f);
    return source;
  };
  buzzer321Sound = buzzer(buzzer321SoundFilename);
  buzzerStartSound = buzzer(buzzerStartSoundFilename);
}

void DRAV::loadSoundTriggers() {
  // The manager is made even when there is no sound, and then receives a null context.
  soundTriggers = new SoundTriggerManager();
  SoundTriggerManager::load(*soundTriggers, physics ? physics->soundContext : nullptr);
}

void DRAV::applySoundOptions() {
  if (!raceResult) return;
  const GameOptions& o = raceResult->options;
  Sound::setStereo(o.word[GameOptions::STEREO]);
  if (viewer) {
    // Options hold the music volume in tenths, so 7 becomes 0.7. Muting passes 0 and leaves the
    // stored number as it was, so unmuting brings the old level back.
    viewer->setMusicVolume(o.word[GameOptions::MUTE_MUSIC] ? 0.0f : o.word[GameOptions::MUSIC_VOLUME] / 10.0f);
    viewer->setBGMStereo(o.word[GameOptions::STEREO]);
  }
  updateSoundVolume();
}

// Works out the effects volume from the options and sets it for all effects. Without a race
// result, or with effects muted, it is 0.
float DRAV::updateSoundVolume() {
  float volume = 0.0f;
  if (raceResult) {
    const GameOptions& o = raceResult->options;
    if (!o.word[GameOptions::MUTE_SFX]) {
      volume = o.word[GameOptions::SFX_VOLUME] / 10.0f;
      if (!(viewer && viewer->menuShown)) {
        const float music = o.word[GameOptions::MUTE_MUSIC] ? 0.0f : o.word[GameOptions::MUSIC_VOLUME] / 10.0f;
        // During play, loud music lowers the effects by up to a quarter. Effects at 8 and music at
        // 10 give 0.8 * (1 - 0.25) = 0.6; with the menu open or the music muted it stays 0.8.
        volume *= 1.0f - 0.25f * music;
      }
    }
  }
  soundVolume = volume;
  Sound::setEffectsVolume(volume);
  return volume;
}

// The backdrop only serves as a carrier for the texture, so it is hidden and not drawn itself. The
// texture may come out null.
void DRAV::setReflectionGeometry(Sceno::Backdrop* backdrop) {
  backdrop->setHidden(true);
  reflectionTexture = firstPassTexture(*backdrop);
}

void DRAV::setBuildingReflectGeometry(Sceno::Backdrop* backdrop) {
  backdrop->setHidden(true);
  buildingReflectionTexture = firstPassTexture(*backdrop);
  ee::consoleOut() << "setBuildingReflectGeometry '" << getName() << "' tex='"
                   << (buildingReflectionTexture ? buildingReflectionTexture->getName() : "") << "'\n";
}

void DRAV::findReflections() {
  reflectionTexture = buildingReflectionTexture = nullptr;
  if (!reflectionGeoName.empty()) {
    // The script's name may mean a backdrop or a texture. A backdrop is tried first and wins when
    // both exist; only if none is found is the name looked up as a texture.
    if (auto* b = Base<Sceno::Backdrop>::find(reflectionGeoName.c_str()))
      setReflectionGeometry(b);
    else
      reflectionTexture = Base<ImageTexture>::find(reflectionGeoName.c_str());
    if (reflectionTexture) reflectionTexture->setRepeat(0, 0);
  }
  if (!buildingReflectGeoName.empty()) {
    if (auto* b = Base<Sceno::Backdrop>::find(buildingReflectGeoName.c_str())) {
      setBuildingReflectGeometry(b);
    } else {
      buildingReflectionTexture = Base<ImageTexture>::find(buildingReflectGeoName.c_str());
      // The repeat mode is set only for a texture found by its own name; one taken from a backdrop
      // keeps the mode it had. The plain reflection above sets it in both cases.
      if (buildingReflectionTexture) buildingReflectionTexture->setRepeat(1, 0);
    }
  }
}

void DRAV::flagGeometry() {
  if (!geometryMatcher) return;
  // Entries are prefixes: "road" becomes "road*" and reaches road_01 and road_02. The cast back
  // from void is sound because makeGeometryMatcher() adds nothing but Geometry pointers.
  auto flag = [&](const rt::vector<rt::string>& prefixes, uint32_t bit, bool on) {
    for (const rt::string& prefix : prefixes) {
      const rt::string pattern = prefix + "*";
      for (void* g : geometryMatcher->findMatching(pattern.c_str())) static_cast<Geometry*>(g)->setFlag(bit, on);
    }
  };
  flag(headlightedGeometry, 0x10, true);
  flag(shadowedGeometry, 0x4, true);
  // Clearing comes after setting, so geometry named in both lists ends up without the shadow flag.
  // That lets a broad prefix be shadowed with a narrower exception.
  flag(unShadowedGeometry, 0x4, false);
}

void DRAV::limitSpecularLights() {
  // An empty list means no limit, and not that no light may shine. With a list, lights without a
  // name lose their specular colour too, since they cannot match.
  if (specularLights.empty()) return;
  for (DirectionalLight* light : Base<DirectionalLight>::instances) {
    bool listed = false;
    for (const rt::string& name : specularLights) listed = listed || (light->getName() && name == light->getName());
    if (!listed) light->specularColor = Math::Vector4(0, 0, 0, 0);
  }
}

// The cars' reflection and light textures come with the car.
void DRAV::dressCars() {}


void DRAV::openWindow() {
  Lumo::Window& window = Lumo::Window::instance();
  // May be called more than once; a window that is already open is left as it is.
  if (window.initialised) return;
  window.open(0);
  if (!viewer) return;
  window.attachRenderState(*viewer->renderState);
  // The render state's opening went out before the window was open.
  viewer->renderState->setColorMask(1, 1, 1, 1);
  Texture::resetTextureMemory(*viewer->renderState);
}

void DRAV::makeTexts() {
  openWindow();
  Lumo::Window& window = Lumo::Window::instance();
  // The text positions are fractions of the screen height. In PAL mode 448 is used instead of the
  // window's own height, so the general text at 0.85 starts at 380.8.
  const float h = frameGlobals.palMode ? 448.0f : static_cast<float>(window.height);
  struct Area {
    Text2D** text;
    const rt::string& font;
    int32_t size;
    float scale, y;
  } areas[] = {{&standingsText, raceStatsFontName, raceStatsFontSize, 1.2f, 0.3f * h},
               {&generalText, generalFontName, generalFontSize, exitScale, 0.85f * h},
               {&infoTopText, infoTopFontName, infoTopFontSize, infoTopScale, 0.05f * h},
               {&infoBottomText, infoBottomFontName, infoBottomFontSize, infoBottomScale, 0.8f * h}};
  // Each row holds the address of a member pointer, so the finished text is stored straight into
  // that member. An empty font name is passed as null.
  for (const Area& a : areas) {
    auto* t = new Text2D(a.font.empty() ? nullptr : a.font.c_str(), a.size);
    t->setColor(colorOf(generalColor), 0);
    t->setShadow(1);
    t->setHAlign(2);
    t->setHScrAlign(2);
    t->setVAlign(3);
    t->setVScrAlign(3);
    t->setScale(a.scale);
    t->setPosition(0.0f, a.y);
    *a.text = t;
  }
  // The compact layout, used for split screen or a single car, moves all three tab stops 50 to the
  // left: 100, 170, 300 become 50, 120, 250.
  if (isCompactStandings())
    for (int i = 0; i < 3; ++i) standingsText->setTabStop(i, (const int[]){50, 120, 250}[i]);
  else
    for (int i = 0; i < 3; ++i) standingsText->setTabStop(i, (const int[]){100, 170, 300}[i]);
}

void DRAV::makeLogo() {
  Array<ImageTexture*>& found = Base<ImageTexture>::findMatching("logo.*");
  // The logo is optional; without a matching texture no sprite is made. With several matches the
  // first is taken.
  if (found.empty()) return;
  logoSprite = new Sprite(found[0], 20, 395, 0, 0, demoMode ? 0 : 1, 255);
  logoSprite->setColor(Math::Vector4(1, 1, 1, 0.9f));
}

// The viewer's menu, the in-game menu on its root, the cars' submenus.
void DRAV::buildMenus() {
  if (viewer) viewer->initMenu(1, showDebugMenu ? 1 : 0);
  SubMenu::showDotDotDot = showDotDotDot ? 1 : 0;
  // The in-game entries hang on the viewer's root menu, so initMenu() has to come first. Without a
  // race result both debug flags count as false.
  if (viewer && viewer->menu && viewer->menu->root) {
    const int32_t* flags = raceResult ? raceResult->mode.debugMenu : nullptr;
    inGameMenu.build(viewer->menu->root, this, playerMap(0), showDebugMenu, flags && flags[0], flags && flags[1]);
  }
  if (physics) physics->initCars();
  if (viewer) viewer->debugMenu = showDebugMenu ? 1 : 0;
}

// Receives the game as the plain pointer that armCheckpoints() registered and passes the touch on
// to physics. The number is the checkpoint's index in checkpointNames.
void DRAV::checkpointTouched(int checkpoint, void* game, Sceno::Movable* body) {
  auto* self = static_cast<DRAV*>(game);
  if (self->physics) Physics::checkpointCallback(checkpoint, self->physics, body);
}

void DRAV::armCheckpoints() {
  armedCheckpointTriggers = 0;
  for (std::size_t i = 0; i < checkpointNames.size(); ++i) {
    // One checkpoint may consist of several triggers, told apart by what follows the @: "cp1"
    // reaches cp1@a and cp1@b, and both report the same index.
    const rt::string pattern = checkpointNames[i] + "@*";
    Math::Vector3 sum(0, 0, 0);
    int32_t n = 0;
    for (Sceno::Trigger* t : Base<Sceno::Trigger>::findMatching(pattern.c_str())) {
      // The trigger must report a passing car without stopping it, so collision is ignored, and
      // its geometry is hidden. The listener keeps this object's address, so the game must outlive
      // the triggers.
      t->setIgnoreCollision(true);
      t->addListener(&DRAV::checkpointTouched, static_cast<int>(i), this);
      if (t->origGeo) t->origGeo->setHidden(true);
      if (t->collisionMesh) {
        sum = sum + t->collisionMesh->bbox.getCentre();
        ++n;
      }
      ++armedCheckpointTriggers;
    }
    // The start point is the average of the first checkpoint's trigger centres: centres at x 10
    // and 20 give 15. Triggers without a collision mesh do not count, and with none at all
    // startPoint is left unchanged.
    if (i == 0 && n > 0) startPoint = sum * (1.0f / static_cast<float>(n));
  }
  // Comes after the loop because it passes on the start point worked out there.
  Car::setTrackInfo(static_cast<int>(checkpointNames.size()), raceDirection == CLOCKWISE, startPoint);
}

// Builds the default group first, since the trigger groups are sorted against its lights. A named
// group comes from the script; otherwise one is put together from the loaded directional lights.
void DRAV::setUpLightGroups() {
  if (defaultLightGroupName) {
    auto* def = new LightGroupDef();
    def->configure(defaultLightGroupName);
    def->init();
    defaultLightGroup = def->group();
  } else {
    defaultLightGroup = new LightGroup();
    int32_t added = 0;
    for (DirectionalLight* light : Base<DirectionalLight>::instances)
      if (added < 4 && defaultLightGroup->addLight(light) >= 0) ++added;
  }
  if (viewer) viewer->renderState->defaultLightGroup = defaultLightGroup;
  for (const rt::string& name : triggerLightGroupNames) {
    auto* def = new LightGroupDef();
    def->configure(name.c_str());
    def->init();
    def->initTriggers();
    if (useGlobalShadowSpecularColor) def->scaleSpecularColors(globalShadowSpecularColor);
    triggerLightGroups.push_back(def);
    if (defaultLightGroup && def->group()) {
      Light* reference[LightGroup::kLights];
      // Takes the default group's lights slot by slot, so that the trigger group can be ordered to
      // correspond with them.
      for (int i = 0; i < LightGroup::kLights; ++i) reference[i] = defaultLightGroup->getLight(i);
      def->group()->sort(reference);
    }
  }
  if (Sceno::World* world = Sceno::World::getWorld()) world->unlinkPointLights();
}

void DRAV::chooseShadowCasters() {
  for (const rt::string& name : castShadowsLights)
    if (DirectionalLight* light = Base<DirectionalLight>::find(name.c_str())) light->setCastsShadows(1);
  DirectionalLight* brightest = nullptr;
  for (DirectionalLight* light : Base<DirectionalLight>::instances) {
    // One light that casts shadows, whether named by the script or loaded that way, is enough to
    // end the search, so the fallback below applies only when there is none.
    if (light->getCastsShadows()) return;
    // The strict comparison lets the first of equally bright lights win. A diffuse colour of (0.8,
    // 0.8, 0, 0) measures 1.28 and beats a pure red of 1.
    if (!brightest || squaredColorLength(light->diffuseColor) > squaredColorLength(brightest->diffuseColor))
      brightest = light;
  }
  if (brightest) brightest->setCastsShadows(1);
}

// Called by the lightning with the game as its data pointer. Volume and pitch are set again for
// each flash before the sound is played.
void DRAV::lightningFlashed(void* game) {
  auto* self = static_cast<DRAV*>(game);
  ++self->lightningFlashes;
  if (Sound::Source* sound = self->lightningSound) {
    sound->setVolume(1.0f);
    sound->setPitch(1.0f);
    sound->setOption14(1);
    sound->play(0);
  }
}

void DRAV::createWeatherAndGlare(int views) {
  Sceno::World* world = Sceno::World::getWorld();
  if (enableLightning) {
    lightning = new Sceno::Lightning();
    lightning->init();
    lightning->enabled = true;
    // The lightning is handed to the world only if there is one; the object is made and kept
    // either way.
    if (world) world->lightning = lightning;
    if (!lightningSoundFilename.empty()) {
      lightningSound = new Sound::Source(lightningSoundFilename.c_str(), 0, 0, lightningSoundPriority);
      // The callback is installed only together with a sound, so lightningFlashes does not count
      // flashes on a track without a lightning sound.
      lightning->startFunction = &DRAV::lightningFlashed;
      lightning->startData = this;
    }
  }
  if (!breakSoundFilename.empty()) breakSound = new Sound::Source(breakSoundFilename.c_str(), 0, 0, breakSoundPriority);
  if (enableLensGlare) {
    lensGlare = new Sceno::LensGlare(views);
    lensGlare->init();
    lensGlare->enabled = true;
    if (world) world->lensGlare = lensGlare;
  }
}

// Split screen draws each view smaller: distances scale by the viewer's
// multiplier, and the reflective painters' extra passes and the point lights
// on movables are left out.
void DRAV::setSplitScreenScale() {
  if (!viewer) return;
  Lumo::RenderState& rs = *viewer->renderState;
  const bool split = players.size() >= 2;
  const float k = split ? viewer->splitScreenMultiplier : 1.0f;
  rs.zoom = k;
  rs.zoomSquared = k * k;
  // The zoom, its square and the inverse are stored together and must be changed together. A
  // multiplier of 2 gives 2, 4 and 0.25; a single view gives 1 for all three. The multiplier must
  // not be zero.
  rs.inverseZoomSquared = 1.0f / (k * k);
  if (!split) return;
  RawPainter::reflectionPassHidden = RawPainter::buildingReflectionPassHidden = RawPainter::specularPassHidden = 1;
  ReflectLitPainter::reflectionPassHidden = ReflectLitPainter::buildingReflectionPassHidden = 1;
  Sceno::Movable::movablePointLights = false;
}

void DRAV::findSparksAndCountdown() {
  sparkBillboard = sparkGeoName.empty() ? nullptr : Base<Sceno::MovableBillboard>::find(sparkGeoName.c_str());
  SpriteDef::createAll(countdownSpriteNames, countdownSpriteDefs);
}

// The reflection triggers, the set pieces, then the particles.
void DRAV::setUpTriggersAndParticles() {
  setUpReflectionTriggers();
  if (physics)
    AnimTriggers::setup(physics->soundContext, CarConfig::hitSoundsPriority(), CarConfig::environmentSoundsPriority());
  setUpParticles();
}

void DRAV::finishNames() {
  Sceno::Movable::initAllFamilies();
  // Records the names of loose and grouped lines alike; a line without a name is entered with an
  // empty text, so getLineName() has something to return.
  for (Line* line : Base<Line>::findMatchingWithGroups("*")) lineNames[line] = line->getName() ? line->getName() : "";
  if (!specialCharactersTexture.empty()) {
    Array<ImageTexture*>& found = Base<ImageTexture>::findMatching(specialCharactersTexture.c_str());
    if (!found.empty()) Font::specialCharactersTexture = found[0];
  }
}

void DRAV::makeTransitions() {
  fadeIn = new FadeIn();
  fadeOut = new FadeOut();
  // Both fades share duration and colour, so leaving one screen and entering the next look alike.
  // The casts give the list a single element type.
  for (ColorFade* fade : {static_cast<ColorFade*>(fadeIn), static_cast<ColorFade*>(fadeOut)}) {
    fade->setDuration(fadeTime);
    fade->setColor(fadeColor);
  }
}

void DRAV::switchCrashProtection() {
  if (enableCrashProtection) Sound::Context::setMono(1);
}

void DRAV::closeLoadingScreen() {
  if (!loadingScreen) return;
  // The fade is started before it is handed over, so the loading screen closes with a fade already
  // running.
  if (fadeOut) fadeOut->start();
  loadingScreen->close(fadeOut);
}

// Controller 0 with its vibration and strength words, controller 1 with its
// own; the wheel library for the players.
void DRAV::setUpForceFeedback() {
  if (raceResult) {
    const GameOptions& o = raceResult->options;
    Car::enableForceFeedback(0, o.word[GameOptions::VIBRATION_1] != 0, false, o.word[GameOptions::FORCE_FEEDBACK_1]);
    Car::enableForceFeedback(1, o.word[GameOptions::VIBRATION_2] != 0, false, o.word[GameOptions::FORCE_FEEDBACK_2]);
  }
  // Runs with or without a race result, as the wheel library needs only the number of players.
  initWheels(static_cast<int32_t>(players.size()));
}

void DRAV::unlockMenu() {
  // The menu is released near the end of init(), when its entries have been built and the cars set
  // up.
  if (viewer) viewer->menuDisabled = 0;
}

Texture* DRAV::getSkidTexture(int i) const {
  // Any index outside the textures that were found gives null, including negative ones, so the
  // caller may ask for a texture the track does not have.
  if (i < 0 || static_cast<std::size_t>(i) >= skidTextures.size()) return nullptr;
  return skidTextures[static_cast<std::size_t>(i)];
}

bool DRAV::anyPlayerCameraCut() const {
  for (const Player* p : players)
    if (p->cameraCut) return true;
  return false;
}

// Indexing adds an empty entry for a line that is not in the table, so the result is not null, and
// the method cannot be const. The characters belong to the table and must not be freed.
const char* DRAV::getLineName(Line* line) { return lineNames[line].c_str(); }

bool DRAV::isReplaying() const {
  // Only the first player's car is asked, so its playback state stands for the whole race. Without
  // players or a car the answer is false.
  return !players.empty() && players[0]->car && players[0]->car->playingBack();
}

bool DRAV::hasGhostCar() const {
  if (physics)
    for (const Car* car : physics->cars)
      if (car && car->config && car->config->enableGhost) return true;
  return false;
}

int32_t DRAV::carCount() const { return physics ? physics->carCount() : 0; }

// Needs the players and the car count to be known; before physics exists the count is 0 and only
// split screen gives true.
bool DRAV::isCompactStandings() const { return players.size() >= 2 || carCount() == 1; }

int DRAV::onSoftReset(void* game) {
  auto* self = static_cast<DRAV*>(game);
  // The reset is recorded in the race result before the game is ended, so that whoever holds the
  // result can tell it from a normal finish.
  if (self->raceResult) self->raceResult->softReset = 1;

  self->done(3);
  return 1;
}
