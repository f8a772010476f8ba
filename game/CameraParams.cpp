/*
 * Fills a player's camera settings from script values and turns the active one into a placed
 * camera each frame. The key table from describe lets the list converter write script values into
 * the fields; createCamera then makes the one camera a setting owns, and apply hands it the
 * starting values. Until that has happened update only keeps its clock. Afterwards it either
 * passes a follow camera to the car or places a fixed one from the body's pose, with the same
 * speed-dependent shake in both cases.
 */
#include "game/CameraParams.h"

#include <algorithm>
#include <cstddef>

#include "console/ee/Random.h"
#include "game/FollowCamera.h"
#include "game/PhysicsManager.h"
#include "lib/config/Class.h"
#include "lib/config/InstanceKey.h"
#include "lib/config/ScriptObjectList.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"
#include "lib/config/VectorConverters.h"
#include "lib/carsim/SimData.h"
#include "lib/scene/Movable.h"
#include "lib/sound/Context.h"
#include "lib/viewer/View.h"

using Math::Angle;
using Math::Quaternion;
using Math::Vector3;

bool CameraParams::splitScreen = false;
bool CameraParams::enableCameraCollisions = true;

namespace {

ClassDescription description;
const bool described = describeAtStartup<&CameraParams::describe>();

constexpr float kQuarterTurn = 1.5707964f;

}  // namespace

CameraParams::CameraParams()
    : rotationSpeed(Angle::fromDegrees(1440.0f)),
      initPitch(Angle::fromDegrees(-20.0f)),
      initHeading(Angle::fromDegrees(-90.0f)),
      flyinHeading(0.0f),
      flyinPitch(Angle::fromDegrees(-45.0f)),
      hfov(Angle::fromDegrees(60.0f)) {}

CameraParams::~CameraParams() { delete orbitCamera; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* CameraParams::describe() {
  (void)described;
  // The class is built on the first call and returned from the cache later, so its keys are added
  // once.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("CameraParams");
  using C = CameraParams;
  using ConfigKeys::key;
  // Fields are grouped by type because the loops below choose key<bool>, key<Angle> or key<float>
  // per table; a field listed in the wrong one would be accessed through its offset as the wrong
  // type.
  const struct {
    const char* name;
    std::size_t offset;
  } flags[] = {{"follow", offsetof(C, follow)}, {"inCarView", offsetof(C, inCarView)}, {"hideCar", offsetof(C, hideCar)}},
    angles[] = {{"rotationSpeed", offsetof(C, rotationSpeed)}, {"initPitch", offsetof(C, initPitch)},
                {"initHeading", offsetof(C, initHeading)},     {"flyinHeading", offsetof(C, flyinHeading)},
                {"flyinPitch", offsetof(C, flyinPitch)},       {"hfov", offsetof(C, hfov)}},
    floats[] = {{"initDistance", offsetof(C, initDistance)},
                {"flyinDistance", offsetof(C, flyinDistance)},
                {"heightOffset", offsetof(C, heightOffset)},
                {"maxHeightOffset", offsetof(C, maxHeightOffset)},
                {"jiggleSpeedMin", offsetof(C, jiggleSpeedMin)},
                {"jiggleSpeedMax", offsetof(C, jiggleSpeedMax)},
                {"jigglePitchMagnitudeMax", offsetof(C, jigglePitchMagnitudeMax)},
                {"jiggleYawMagnitudeMax", offsetof(C, jiggleYawMagnitudeMax)},
                {"volumeScale", offsetof(C, volumeScale)}};
  for (const auto& k : flags) cls->add(key<bool>(k.name, k.offset));
  for (const auto& k : angles) cls->add(key<Angle>(k.name, k.offset));
  for (const auto& k : floats) cls->add(key<float>(k.name, k.offset));
  // Static members have no offset inside an object, so they are registered by address, with the
  // values they hold at this moment as defaults.
  cls->add(new StaticVariable(SymbolName("splitScreen"), &splitScreen, ValueConverter<bool>::instance(),
                              makeBoolValue(splitScreen)))
      ->add(new StaticVariable(SymbolName("enableCameraCollisions"), &enableCameraCollisions,
                               ValueConverter<bool>::instance(), makeBoolValue(enableCameraCollisions)));
  return cls;
}
#pragma GCC diagnostic pop

Value* CameraParams::addCamera(Scope* player, int32_t n, Value** arguments) {
  ArrayValue* list = nullptr;
  // A non-null result is an error handed back to the script; list and arguments[0] are used only
  // after this check.
  if (Value* error = scriptObjectList(player, "addCamera", "paramsList", n, list)) return error;
  return namedScriptObject(list, describe(), arguments[0]->ToString(), "paramsList");
}

// Merges into the existing list instead of replacing it, so pointers to known settings stay valid.
// With A and B present, an array of B and C updates B and appends C, leaving A, B, C. A repeated
// name is applied again to the same setting, and a value that is no array changes nothing.
template <>
int ValueConverter<CameraParamsList>::convertValue(Value* value, void* field) {
  if (!value || !value->IsArray()) return 1;
  auto& settings = *static_cast<CameraParamsList*>(field);
  ArrayValue* array = static_cast<ArrayValue*>(value);
  Class* cls = CameraParams::describe();
  for (int32_t i = 0; i < array->Size(); ++i) {
    Scope* object = referencedScriptObject(array->Get(i));
    if (!object) continue;
    const rt::string name = object->getName();
    auto found = std::find_if(settings.begin(), settings.end(), [&](CameraParams* s) { return s->getName() == name; });
    CameraParams* setting = found != settings.end() ? *found : nullptr;
    if (!setting) {
      setting = new CameraParams();
      setting->setName(name);
      settings.push_back(setting);
    }
    Class::Sources sources;
    sources.push_back(object);
    cls->applyValues(setting->getObject(), object->getName(), sources);
  }
  return 1;
}

void CameraParams::createCamera(Sceno::Movable* targetNode, bool listener) {
  if (orbitCamera) return;
  // The static_casts in apply and update rely on follow, so its value has to match the type made
  // here.
  orbitCamera = follow ? new FollowCamera() : new OrbitCamera();
  if (targetNode) {
    Vector3 at;
    targetNode->transformMatrix.transformPoint(at);
    orbitCamera->setTarget(at);
  }
  orbitCamera->enableListener(listener ? 1 : 0);
  if (listener)
    if (Sound::Context* context = PhysicsManager::soundContext()) context->addListener(orbitCamera->getListener());
  apply(true);
}

// Heading, pitch, distance and field of view are handed over here and not in update, so a changed
// field needs another apply. Only a follow camera records the snap; a fixed one is placed afresh
// every frame.
void CameraParams::apply(bool snapping) {
  if (!orbitCamera) return;
  if (follow) {
    auto* chase = static_cast<FollowCamera*>(orbitCamera);
    chase->setRotationSpeed(static_cast<int32_t>(rotationSpeed));
    chase->setHeightOffset(heightOffset, maxHeightOffset);
    snap = snapping;
  }
  orbitCamera->setHeading(initHeading);
  orbitCamera->setPitch(initPitch);
  orbitCamera->setDistance(initDistance);
  orbitCamera->setFov(hfov);
}

// Scales random pitch and yaw by how far v lies between the two speed limits. With the defaults, v
// = 90 gives k = (90 - 60) / 60 = 0.5, and r1 = 0.5 then gives a pitch of 0.5 * 0.5 * 0.008 =
// 0.002 radians. No elapsed time, or a speed at or below the minimum, leaves both angles zero.
Quaternion CameraParams::shake(float dt, float v) const {
  float pitchShake = 0.0f, yawShake = 0.0f;
  if (dt > 0.0f && v > jiggleSpeedMin) {
    // Equal limits divide a positive number by zero; the infinite quotient is capped to full
    // shake.
    const float k = std::min(1.0f, (v - jiggleSpeedMin) / (jiggleSpeedMax - jiggleSpeedMin));
    const float r1 = static_cast<float>(static_cast<double>(ee::rand()) / 2147483648.0);
    const float r2 = static_cast<float>(static_cast<double>(ee::rand()) / 2147483648.0);
    pitchShake = k * r1 * jigglePitchMagnitudeMax;
    yawShake = k * r2 * jiggleYawMagnitudeMax;
  }
  Quaternion yaw, tilt, q;
  yaw.setRotationY(Angle(yawShake));
  tilt.setRotationX(Angle(pitchShake));
  Quaternion::multiply(q, yaw, tilt);
  return q;
}

// With hideCar the layout is ignored: heights of 1.2 and 1.1 lack a third entry, so an offset of
// 0.3 gives 1.0 + 0.3 = 1.3. Otherwise heightOffset plays no part, layout 1 gives 1.1, and an
// index outside the list gives 0.
float CameraParams::fixedHeight(const rt::vector<float>& heights, int32_t layout) const {
  if (hideCar) return (heights.size() > 2 ? heights[2] : kDefaultHideCarHeight) + heightOffset;
  return static_cast<std::size_t>(layout) < heights.size() ? heights[static_cast<std::size_t>(layout)] : 0.0f;
}

void CameraParams::update(bool paused, View& view, CameraCar& car, bool lookingBack) {
  const float dt = SimData::simTime - lastTime;
  // Stored before the early return, so time spent without a camera does not pile up into the first
  // dt after one is made.
  lastTime = SimData::simTime;
  if (!orbitCamera) return;
  const Quaternion q = shake(dt, car.forwardSpeed());
  view.setCamera(orbitCamera);
  if (follow) {
    // An unchanged simulation clock also makes the camera jump; a requested snap is served once
    // and then cleared.
    car.attachCamera(static_cast<FollowCamera*>(orbitCamera), q, paused ? 1 : 0, snap || dt == 0.0f);
    snap = false;
    return;
  }
  // The eye's place is taken along the way the car faces, so looking back
  // turns the camera where it sits: an eye inside the cabin stays inside.
  auto facing = [&](float quarter) {
    Quaternion turn, orientation;
    turn.setRotationY(Angle(quarter));
    Quaternion::multiply(orientation, car.bodyOrientation(), q);
    orientation *= turn;
    orbitCamera->setOrientation(orientation);
  };
  facing(-kQuarterTurn);
  // Both axes must be read before the second facing call, which would reverse the direction and
  // put the eye on the wrong side of the body. Each call starts again from the body's orientation,
  // so the turns do not add up.
  const Vector3 ahead = orbitCamera->getDirection(), up = orbitCamera->getUp();
  if (lookingBack) facing(kQuarterTurn);
  const int32_t layout = splitScreen ? 1 : 0;
  const rt::vector<float>& along = car.inCarXOffset();
  const float x = static_cast<std::size_t>(layout) < along.size() ? along[static_cast<std::size_t>(layout)] : 0.0f;
  // Offsets run along the camera's own axes, not the world's, so the eye leans and pitches with
  // the car.
  orbitCamera->setPosition(car.bodyPosition() + ahead * x + up * fixedHeight(car.inCarHeightOffset(), layout));
}
