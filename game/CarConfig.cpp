/*
 * Holds the settings of a car and describes them to the configuration system, so that named keys
 * can fill them. Settings come in two kinds: fields of an object, registered by offset, and
 * class-wide statics, registered by address together with a default. Converters turn nested arrays
 * into sound records on the way in. The description is built once and reused by later calls.
 * Configuring an object runs the base class's work and then stores the class-wide values again,
 * and reconfiguring goes on to derive a few fields from what was just loaded.
 */
#include "game/CarConfig.h"

#include <cstddef>

#include "game/PhysicsManager.h"
#include "lib/carsim/ConfigKeys.h"
#include "lib/config/Class.h"
#include "lib/config/Constant.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"
#include "lib/config/VectorConverters.h"

// The class-wide values at start-up, which are the keys' defaults; defined
// before the description below, which reads them.
rt::string CarConfig::resetLineName = "*";
// Both bookmark lists start empty, and their defaults are built from them in describe(), so names
// or positions placed here would become part of the default arrays.
rt::vector<rt::string> CarConfig::bookmarksName;
rt::vector<Math::Vector3> CarConfig::additionalBookmarks;
// For the plain numbers, flags and strings, the initializer is the one place to change a default:
// shared() reads the variable when the class is described, so 5.0 here becomes a float value of
// 5.0 on the resetHeight key.
float CarConfig::resetHeight = 5.0f;
float CarConfig::gridDistance = 15.0f;
float CarConfig::gridWidth = 3.0f;
float CarConfig::gridStaggerOffset = 0.333333f;
float CarConfig::gridHeadingAdjustment = 0.0f;
bool CarConfig::gridPoleLeft = true;
bool CarConfig::staggerGrid = true;
int32_t CarConfig::numLaps = 2;
int32_t CarConfig::maxReplaySize = 100000;
int32_t CarConfig::replaySyncFrameCount = 100;
int32_t CarConfig::ghostBufferSize = 300000;
float CarConfig::ghostCarMinDistance = 2.0f;
float CarConfig::ghostCarMinValue = 0.1f;
float CarConfig::ghostCarMaxDistance = 40.0f;
float CarConfig::ghostCarMaxValue = 0.8f;
float CarConfig::ghostCameraMinDistance = 2.0f;
float CarConfig::ghostCameraMinValue = 0.1f;
float CarConfig::ghostCameraMaxDistance = 40.0f;
float CarConfig::ghostCameraMaxValue = 0.8f;
bool CarConfig::drawReflect = false;
bool CarConfig::enableHeadlights = false;
bool CarConfig::enableTaillights = false;
// The spelling "Refelections" is also the spelling of the key names in describe(), so a
// configuration has to use it as well. Renaming the variables alone is harmless to configurations,
// but changing the key strings would stop existing settings from matching.
bool CarConfig::enableHeadlightRefelections = false;
bool CarConfig::enableTaillightRefelections = false;
bool CarConfig::enableBrakelightRefelections = false;
float CarConfig::engineSoundsPlayerVolume = 1.0f;
float CarConfig::engineSoundsAIVolume = 1.0f;
// The hit and environment sound priorities are missing from this group because they are stored in
// PhysicsManager; the two accessors below the values give access to them.
int32_t CarConfig::engineSoundsPriority = 0;
int32_t CarConfig::windSoundsPriority = 0;
int32_t CarConfig::skidSoundsPriority = 0;
int32_t CarConfig::roadSoundsPriority = 0;
int32_t CarConfig::scrapeSoundsPriority = 0;
// Unlike the scalars, a record list's initial contents are not read for its default:
// sharedRecords() passes a new empty array. Records placed here would therefore be dropped when
// that default is stored. The same holds for the two hit sound lists.
rt::vector<RoadSoundDef> CarConfig::roadSoundFilenames;
float CarConfig::roadSoundMinVol = 0.0f;
float CarConfig::roadSoundMaxVol = 1.0f;
float CarConfig::roadSoundMinFreq = 0.0f;
float CarConfig::roadSoundMaxFreq = 1.0f;
rt::string CarConfig::windSoundFilename;
float CarConfig::windSoundMaxVol = 1.0f;
rt::string CarConfig::skidSoundFilename;
float CarConfig::skidSoundMaxVol = 1.0f;
float CarConfig::skidSoundMinFreq = 1.0f;
float CarConfig::skidSoundMaxFreq = 1.0f;
rt::string CarConfig::spinSoundFilename;
rt::string CarConfig::squealSoundFilename;
float CarConfig::spinSoundMaxVol = 1.0f;
float CarConfig::squealSoundMaxVol = 1.0f;
float CarConfig::spinSoundMinFreq = 1.0f;
float CarConfig::spinSoundMaxFreq = 1.0f;
float CarConfig::squealSoundMinFreq = 1.0f;
float CarConfig::squealSoundMaxFreq = 1.0f;
rt::vector<HitDef> CarConfig::hitSoundFilenames;
float CarConfig::hitSoundMaxVol = 1.0f;
float CarConfig::hitSoundMinFreq = 1.0f;
float CarConfig::hitSoundMaxFreq = 1.0f;
float CarConfig::hitSoundDecayTime = 0.25f;
// This is 1/30 written as a float, half of the 1/15 used for hitScrapeSoundFactor.
float CarConfig::hitSoundFactor = 0.033333335f;
rt::vector<HitDef> CarConfig::hitScrapeSoundFilenames;
float CarConfig::hitScrapeSoundMaxVol = 1.0f;
float CarConfig::hitScrapeSoundFactor = 0.06666667f;
float CarConfig::hitScrapeSoundHoldTime = 0.5f;
float CarConfig::minWheelSpinSlipRatio = 0.2f;
float CarConfig::minWheelSkidSlipRatio = 0.2f;
float CarConfig::minWheelSpinSlipSpeed = 4.4444447f;
float CarConfig::minWheelSkidSlipSpeed = 4.4444447f;
float CarConfig::maxWheelSpinSlipSpeed = 13.333333f;
float CarConfig::maxWheelSpinCarSpeed = 35.555557f;
float CarConfig::maxWheelSkidSlipSpeed = 22.222221f;
float CarConfig::minWheelSmokeSpinFactor = 0.5f;
float CarConfig::minWheelSmokeSkidFactor = 0.5f;
float CarConfig::sparkHoldTime = 0.25f;
float CarConfig::actuatorFrictionMin = 100.0f;
float CarConfig::actuatorFrictionDelta = 2.0f;
float CarConfig::actuatorCollisionSpeedMax = 20.0f;
int32_t CarConfig::actuatorCollisionDurationMin = 1;
int32_t CarConfig::actuatorCollisionDurationFactor = 5;
float CarConfig::actuatorWheelForceDeltaMin = 2000.0f;
float CarConfig::actuatorWheelForceDeltaMid = 4000.0f;
float CarConfig::actuatorWheelForceDeltaMax = 8000.0f;
int32_t CarConfig::actuatorWheelDurationMin = 1;
int32_t CarConfig::actuatorWheelDurationFactor = 2;
int32_t CarConfig::actuatorHighFreqDuration = 1;

// Returns a reference into the priorities held by PhysicsManager, not a copy. describe() takes the
// address of the result, so storing the key writes straight into that shared structure, and its
// current value at that moment serves as the key's default.
int32_t& CarConfig::hitSoundsPriority() { return PhysicsManager::soundPriorities().hitSoundsPriority; }
int32_t& CarConfig::environmentSoundsPriority() {
  return PhysicsManager::soundPriorities().environmentSoundsPriority;
}

namespace {

// Must stay ahead of the constant below: objects in one source file are initialised in order of
// definition, and the start-up call is given describe(), which works on this object.
ClassDescription classDescription;
// Initialising this constant is what triggers the start-up call; its value is not examined.
// describe() mentions it in a void cast, which counts as a use of it.
const bool described = describeAtStartup<&CarConfig::describe>();

// The elements of an array value, or null for any other value.
ArrayValue* asArray(Value* value) { return value && value->IsArray() ? static_cast<ArrayValue*>(value) : nullptr; }

// Resizes the list to the array and fills each record from an element array
// of at least `least` entries.
template <class Record, class Fill>
int convertRecords(Value* value, void* field, int32_t least, Fill fill) {
  // Anything but an array is refused with 0 before the list is touched, so the previous records
  // survive a value of the wrong kind.
  ArrayValue* array = asArray(value);
  if (!array) return 0;
  auto& records = *static_cast<rt::vector<Record>*>(field);
  // Resizing first gives record i the same index as array element i, even when some elements are
  // skipped. An empty array empties the list.
  records.resize(static_cast<std::size_t>(array->Size()));
  for (int32_t i = 0; i < array->Size(); ++i) {
    ArrayValue* element = asArray(array->Get(i));
    // An element that is not an array, or is too short, is passed over and its record stays as the
    // resize left it. With a minimum of 2, the array [[1, "a"], [2], [3, "c"]] gives three
    // records, of which the first and third are filled.
    if (element && element->Size() >= least) fill(records[static_cast<std::size_t>(i)], *element);
  }
  // Success means that the value was an array; skipped elements do not change the result.
  return 1;
}

// The general form that the overloads below end up in. T is deduced from the address and selects
// the converter, so the variable's type and the way a value is written into it cannot drift apart.
// The variable is referred to by address and must outlive the description, which statics do.
template <class T>
StaticVariable* shared(const char* name, T* address, Value* defaultValue) {
  return new StaticVariable(SymbolName(name), address, ValueConverter<T>::instance(), defaultValue);
}
// The two-argument overloads build the default from what the variable holds at the time of the
// call, so they have to run before a configuration changes it. The address type picks the
// overload, and thereby the kind of value made.
StaticVariable* shared(const char* name, int32_t* address) {
  // Naming int explicitly restricts the call to the template above and asks for the int converter.
  return shared<int>(name, address, makeIntValue(*address));
}
StaticVariable* shared(const char* name, float* address) { return shared(name, address, makeFloatValue(*address)); }
StaticVariable* shared(const char* name, bool* address) { return shared(name, address, makeBoolValue(*address)); }
// Strings follow the same pattern: for resetLineName the default becomes a string value holding
// "*".
StaticVariable* shared(const char* name, rt::string* address) {
  return shared(name, address, makeStringValue(*address));
}
// A list of vectors that an array replaces: the shared value is stored again
// at every configure.
class VectorListConverter : public ValueConverter<> {
 public:
  int convertValue(Value* value, void* field) override {
    // The check comes before the clear, so a null or a value of another kind returns 0 and leaves
    // the old list whole.
    if (!value || !value->IsArray()) return 0;
    // Emptying the list first means that the result holds just the new array's vectors. Were the
    // old ones kept, a converter that appends would turn 2 bookmarks into 4 on the second store.
    static_cast<rt::vector<Math::Vector3>*>(field)->clear();
    return ValueConverter<rt::vector<Math::Vector3>>::instance()->convertValue(value, field);
  }
};

// Registers a class-wide list of records with an empty array as its default. T becomes the vector
// type, so the converter used is the matching specialization below. Storing the default goes
// through convertRecords(), which resizes the list to zero.
template <class Record>
StaticVariable* sharedRecords(const char* name, rt::vector<Record>* address) {
  return shared(name, address, new ArrayValue());
}

}  // namespace

// This and the next two specializations stand before describe() because C++ requires an explicit
// specialization to be declared before the first use that would otherwise instantiate the general
// template.
template <>
int ValueConverter<rt::vector<EngineDef>>::convertValue(Value* value, void* field) {
  // The minimum of 17 is one name plus two curves of 8 points. A shorter element is skipped as a
  // whole, so a record never receives half a curve; entries past the 17th are ignored.
  return convertRecords<EngineDef>(value, field, 17, [](EngineDef& record, ArrayValue& element) {
    record.name = element.Get(0)->ToString();
    for (int32_t k = 0; k < 8; ++k) {
      // Volumes occupy entries 1 to 8 and pitches 9 to 16, one block after the other and not in
      // pairs. For k = 3 the volume is entry 4 and the pitch entry 12.
      record.volumeCurve[k] = element.Get(1 + k)->ToFloat();
      record.pitchCurve[k] = element.Get(9 + k)->ToFloat();
    }
  });
}

template <>
int ValueConverter<rt::vector<HitDef>>::convertValue(Value* value, void* field) {
  // Kind and file are required, while the third and fourth entries are optional. An element of 3
  // entries sets first and leaves second with the value it had after the resize.
  return convertRecords<HitDef>(value, field, 2, [](HitDef& record, ArrayValue& element) {
    record.kind = element.Get(0)->ToInt();
    record.soundFile = element.Get(1)->ToString();
    if (element.Size() >= 3) record.first = element.Get(2)->ToFloat();
    if (element.Size() >= 4) record.second = element.Get(3)->ToFloat();
  });
}

template <>
int ValueConverter<rt::vector<RoadSoundDef>>::convertValue(Value* value, void* field) {
  // Both entries are needed: the surface type as an integer, then the sound file. Longer elements
  // are accepted and the rest is not read.
  return convertRecords<RoadSoundDef>(value, field, 2, [](RoadSoundDef& record, ArrayValue& element) {
    record.surfaceType = element.Get(0)->ToInt();
    record.soundFile = element.Get(1)->ToString();
  });
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Builds the description in three steps: keys for object fields, then class-wide variables, then
// constants. The string in a row is the name that configurations use, so it must not change along
// with a renamed field. The offsets are taken from a class that need not be standard-layout, which
// is why the compiler's warning is silenced around this function.
Class* CarConfig::describe() {
  (void)described;
  // Start-up and configure() both come through here. Returning the cached class keeps the keys
  // from being added twice and keeps the defaults from being read again after a configuration has
  // altered the statics.
  if (Class* cls = classDescription.cached()) return cls;
  Class* cls = classDescription.begin("CarConfig");
  using carsim::key;
  using C = CarConfig;
  using Strings = rt::vector<rt::string>;
  using Floats = rt::vector<float>;
  // Created once and not deleted here, because the additionalBookmarks variable is given this
  // pointer and uses it for later stores.
  static VectorListConverter* vectorList = new VectorListConverter;
  // A row pairs a key name with a field's byte offset. The offset carries no type, so the compiler
  // cannot notice a field of another type in this table; such a row would make the string
  // conversion write over unrelated memory. A new string field needs a row here to be
  // configurable.
  const struct {
    const char* name;
    std::size_t offset;
  } strings[] = {
      {"geoName", offsetof(C, geoName)},
      {"bodyGeoName", offsetof(C, bodyGeoName)},
      {"physBodyGeoName", offsetof(C, physBodyGeoName)},
      {"wheelFRGeoName", offsetof(C, wheelFRGeoName)},
      {"wheelFLGeoName", offsetof(C, wheelFLGeoName)},
      {"wheelRRGeoName", offsetof(C, wheelRRGeoName)},
      {"wheelRLGeoName", offsetof(C, wheelRLGeoName)},
      {"inCarGeoName", offsetof(C, inCarGeoName)},
      {"headlightHaloLGeoName", offsetof(C, headlightHaloLGeoName)},
      {"headlightHaloRGeoName", offsetof(C, headlightHaloRGeoName)},
      {"taillightHaloLGeoName", offsetof(C, taillightHaloLGeoName)},
      {"taillightHaloRGeoName", offsetof(C, taillightHaloRGeoName)},
      {"shadowGeoName", offsetof(C, shadowGeoName)},
      {"headlightsOnGeoName", offsetof(C, headlightsOnGeoName)},
      {"headlightsOffGeoName", offsetof(C, headlightsOffGeoName)},
      {"taillightsOnGeoName", offsetof(C, taillightsOnGeoName)},
      {"taillightsOffGeoName", offsetof(C, taillightsOffGeoName)},
      {"brakelightsOnGeoName", offsetof(C, brakelightsOnGeoName)},
      {"brakelightsOffGeoName", offsetof(C, brakelightsOffGeoName)},
      {"brakeFRGeoName", offsetof(C, brakeFRGeoName)},
      {"brakeFLGeoName", offsetof(C, brakeFLGeoName)},
      {"brakeRRGeoName", offsetof(C, brakeRRGeoName)},
      {"brakeRLGeoName", offsetof(C, brakeRLGeoName)},
      {"reflectBodyGeoName", offsetof(C, reflectBodyGeoName)},
      {"reflectPhysBodyGeoName", offsetof(C, reflectPhysBodyGeoName)},
      {"reflectWheelFRGeoName", offsetof(C, reflectWheelFRGeoName)},
      {"reflectWheelFLGeoName", offsetof(C, reflectWheelFLGeoName)},
      {"reflectWheelRRGeoName", offsetof(C, reflectWheelRRGeoName)},
      {"reflectWheelRLGeoName", offsetof(C, reflectWheelRLGeoName)},
      {"reflectHeadlightLeftGeoName", offsetof(C, reflectHeadlightLeftGeoName)},
      {"reflectHeadlightRightGeoName", offsetof(C, reflectHeadlightRightGeoName)},
      {"reflectTaillightLeftGeoName", offsetof(C, reflectTaillightLeftGeoName)},
      {"reflectTaillightRightGeoName", offsetof(C, reflectTaillightRightGeoName)},
      {"reflectBrakelightLeftGeoName", offsetof(C, reflectBrakelightLeftGeoName)},
      {"reflectBrakelightRightGeoName", offsetof(C, reflectBrakelightRightGeoName)},
      {"qzFile", offsetof(C, qzFile)},
      {"colorQzFile", offsetof(C, colorQzFile)},
      {"hudQzFile", offsetof(C, hudQzFile)},
      {"shadowQzFile", offsetof(C, shadowQzFile)},
      {"replacementGeometryFile", offsetof(C, replacementGeometryFile)},
      {"ghostOldName", offsetof(C, ghostOldName)},
      {"ghostNewName", offsetof(C, ghostNewName)},
      {"carTypeName", offsetof(C, carTypeName)},
      {"description", offsetof(C, description)},
      {"carTexture", offsetof(C, carTexture)},
      {"colorTexture", offsetof(C, colorTexture)},
      {"calibrationFileName", offsetof(C, calibrationFileName)},
      {"simOverride", offsetof(C, simOverride)},
      {"headlightTextureName", offsetof(C, headlightTextureName)},
      {"engineSoundFilename", offsetof(C, engineSoundFilename)},
      {"transmissionSoundFilename", offsetof(C, transmissionSoundFilename)},
      {"throttleSoundFilename", offsetof(C, throttleSoundFilename)},
      {"tachSpriteName", offsetof(C, tachSpriteName)},
      {"redlineSpriteName", offsetof(C, redlineSpriteName)},
      {"needleSpriteName", offsetof(C, needleSpriteName)},
  };
  // The type argument applies to the whole table, which is what makes the rows' field types a rule
  // to keep.
  for (const auto& k : strings) cls->add(key<rt::string>(k.name, k.offset));
  cls->add(key<Strings>("airbrakesGeoNames", offsetof(C, airbrakesGeoNames)))
      ->add(key<Strings>("replaceTextures", offsetof(C, replaceTextures)));

  // Three tables share one unnamed row type, and the table a row stands in decides its conversion.
  // A bool field listed among the ints would be treated as an int, reaching past its single byte
  // into the neighbouring fields.
  const struct {
    const char* name;
    std::size_t offset;
  } ints[] = {
      {"controllerNumber", offsetof(C, controllerNumber)},
      {"gridPosition", offsetof(C, gridPosition)},
      {"shininessPower", offsetof(C, shininessPower)},
      {"tachPosX", offsetof(C, tachPosX)},
      {"tachPosY", offsetof(C, tachPosY)},
      {"needlePosX", offsetof(C, needlePosX)},
      {"needlePosY", offsetof(C, needlePosY)},
      {"needleHotX", offsetof(C, needleHotX)},
      {"needleHotY", offsetof(C, needleHotY)},
      {"gearPosX", offsetof(C, gearPosX)},
      {"gearPosY", offsetof(C, gearPosY)},
      {"speedPosX", offsetof(C, speedPosX)},
      {"speedPosY", offsetof(C, speedPosY)},
      {"unitsPosX", offsetof(C, unitsPosX)},
      {"unitsPosY", offsetof(C, unitsPosY)},
  }, flags[] = {
      {"autoDriver", offsetof(C, autoDriver)},
      {"aiTestDriver", offsetof(C, aiTestDriver)},
      {"turningTestDriver", offsetof(C, turningTestDriver)},
      {"brakingTestDriver", offsetof(C, brakingTestDriver)},
      {"manualTransmission", offsetof(C, manualTransmission)},
      {"enableDamage", offsetof(C, enableDamage)},
      {"enableGhost", offsetof(C, enableGhost)},
      {"waitUntilFirstLap", offsetof(C, waitUntilFirstLap)},
      {"doesReplays", offsetof(C, doesReplays)},
      {"projectShadowGeometry", offsetof(C, projectShadowGeometry)},
      {"useClonedGeo", offsetof(C, useClonedGeo)},
      {"reflectChildGeos", offsetof(C, reflectChildGeos)},
  }, floats[] = {
      {"totalDamageImpulse", offsetof(C, totalDamageImpulse)},
      {"speedPowerup", offsetof(C, speedPowerup)},
      {"brakesPowerup", offsetof(C, brakesPowerup)},
      {"accelPowerup", offsetof(C, accelPowerup)},
      {"handlePowerup", offsetof(C, handlePowerup)},
      {"airbrakesRate", offsetof(C, airbrakesRate)},
      {"airbrakesMinSpeed", offsetof(C, airbrakesMinSpeed)},
      {"engineSoundMinVol", offsetof(C, engineSoundMinVol)},
      {"engineSoundMaxVol", offsetof(C, engineSoundMaxVol)},
      {"engineSoundMinFreq", offsetof(C, engineSoundMinFreq)},
      {"engineSoundMaxFreq", offsetof(C, engineSoundMaxFreq)},
      {"rMin", offsetof(C, rMin)},
      {"rMax", offsetof(C, rMax)},
      {"transmissionSoundMinVol", offsetof(C, transmissionSoundMinVol)},
      {"transmissionSoundMaxVol", offsetof(C, transmissionSoundMaxVol)},
      {"transmissionSoundMinFreq", offsetof(C, transmissionSoundMinFreq)},
      {"transmissionSoundMaxFreq", offsetof(C, transmissionSoundMaxFreq)},
      {"throttleSoundMinVol", offsetof(C, throttleSoundMinVol)},
      {"throttleSoundMaxVol", offsetof(C, throttleSoundMaxVol)},
      {"throttleSoundMinFreq", offsetof(C, throttleSoundMinFreq)},
      {"throttleSoundMaxFreq", offsetof(C, throttleSoundMaxFreq)},
      {"tachScale", offsetof(C, tachScale)},
      {"speedTextScale", offsetof(C, speedTextScale)},
      {"gearTextScale", offsetof(C, gearTextScale)},
      {"maxRPMs", offsetof(C, maxRPMs)},
      {"minNeedle", offsetof(C, minNeedle)},
      {"maxNeedle", offsetof(C, maxNeedle)},
  };
  for (const auto& k : ints) cls->add(key<int>(k.name, k.offset));
  // Flags have their own loop so that the conversion is done for bool and not for int.
  for (const auto& k : flags) cls->add(key<bool>(k.name, k.offset));
  for (const auto& k : floats) cls->add(key<float>(k.name, k.offset));
  // Fields whose types are too few to deserve a table are added one by one, with the type spelled
  // out for each. engineSounds belongs to the object, while the hit and road sound lists further
  // down are shared by the class.
  cls->add(key<Math::Vector3>("headlightOffset", offsetof(C, headlightOffset)))
      ->add(key<Math::Angle>("headlightPitch", offsetof(C, headlightPitch)))
      ->add(key<Math::Angle>("headlightFOV", offsetof(C, headlightFOV)))
      ->add(key<Math::Vector4>("projectShadowColor", offsetof(C, projectShadowColor)))
      ->add(key<Floats>("inCarXOffset", offsetof(C, inCarXOffset)))
      ->add(key<Floats>("inCarHeightOffset", offsetof(C, inCarHeightOffset)))
      ->add(key<rt::vector<EngineDef>>("engineSounds", offsetof(C, engineSounds)));

  // From here on the keys refer to static storage by address, so a change reaches all cars at
  // once. The variable's type selects the overload of shared(). Lists pass a default explicitly,
  // and additionalBookmarks also passes its own converter, since the usual one from shared() would
  // not clear the list first.
  cls->add(shared("resetLineName", &resetLineName))
      ->add(shared("bookmarksName", &bookmarksName, makeStringArrayValue(bookmarksName)))
      ->add(new StaticVariable(SymbolName("additionalBookmarks"), &additionalBookmarks, vectorList,
                               makeVector3ArrayValue(additionalBookmarks)))
      ->add(shared("resetHeight", &resetHeight))
      ->add(shared("gridDistance", &gridDistance))
      ->add(shared("gridWidth", &gridWidth))
      ->add(shared("gridStaggerOffset", &gridStaggerOffset))
      ->add(shared("gridHeadingAdjustment", &gridHeadingAdjustment))
      ->add(shared("gridPoleLeft", &gridPoleLeft))
      ->add(shared("staggerGrid", &staggerGrid))
      ->add(shared("numLaps", &numLaps))
      ->add(shared("maxReplaySize", &maxReplaySize))
      ->add(shared("replaySyncFrameCount", &replaySyncFrameCount))
      ->add(shared("ghostBufferSize", &ghostBufferSize))
      ->add(shared("ghostCarMinDistance", &ghostCarMinDistance))
      ->add(shared("ghostCarMinValue", &ghostCarMinValue))
      ->add(shared("ghostCarMaxDistance", &ghostCarMaxDistance))
      ->add(shared("ghostCarMaxValue", &ghostCarMaxValue))
      ->add(shared("ghostCameraMinDistance", &ghostCameraMinDistance))
      ->add(shared("ghostCameraMinValue", &ghostCameraMinValue))
      ->add(shared("ghostCameraMaxDistance", &ghostCameraMaxDistance))
      ->add(shared("ghostCameraMaxValue", &ghostCameraMaxValue))
      ->add(shared("drawReflect", &drawReflect))
      ->add(shared("enableHeadlights", &enableHeadlights))
      ->add(shared("enableTaillights", &enableTaillights))
      ->add(shared("enableHeadlightRefelections", &enableHeadlightRefelections))
      ->add(shared("enableTaillightRefelections", &enableTaillightRefelections))
      ->add(shared("enableBrakelightRefelections", &enableBrakelightRefelections))
      ->add(shared("engineSoundsPlayerVolume", &engineSoundsPlayerVolume))
      ->add(shared("engineSoundsAIVolume", &engineSoundsAIVolume))
      ->add(shared("engineSoundsPriority", &engineSoundsPriority))
      ->add(shared("windSoundsPriority", &windSoundsPriority))
      ->add(shared("skidSoundsPriority", &skidSoundsPriority))
      ->add(shared("roadSoundsPriority", &roadSoundsPriority))
      ->add(shared("hitSoundsPriority", &hitSoundsPriority()))
      ->add(shared("scrapeSoundsPriority", &scrapeSoundsPriority))
      ->add(shared("environmentSoundsPriority", &environmentSoundsPriority()))
      ->add(sharedRecords("roadSoundFilenames", &roadSoundFilenames))
      ->add(shared("roadSoundMinVol", &roadSoundMinVol))
      ->add(shared("roadSoundMaxVol", &roadSoundMaxVol))
      ->add(shared("roadSoundMinFreq", &roadSoundMinFreq))
      ->add(shared("roadSoundMaxFreq", &roadSoundMaxFreq))
      ->add(shared("windSoundFilename", &windSoundFilename))
      ->add(shared("windSoundMaxVol", &windSoundMaxVol))
      ->add(shared("skidSoundFilename", &skidSoundFilename))
      ->add(shared("skidSoundMaxVol", &skidSoundMaxVol))
      ->add(shared("skidSoundMinFreq", &skidSoundMinFreq))
      ->add(shared("skidSoundMaxFreq", &skidSoundMaxFreq))
      ->add(shared("spinSoundFilename", &spinSoundFilename))
      ->add(shared("squealSoundFilename", &squealSoundFilename))
      ->add(shared("spinSoundMaxVol", &spinSoundMaxVol))
      ->add(shared("squealSoundMaxVol", &squealSoundMaxVol))
      ->add(shared("spinSoundMinFreq", &spinSoundMinFreq))
      ->add(shared("spinSoundMaxFreq", &spinSoundMaxFreq))
      ->add(shared("squealSoundMinFreq", &squealSoundMinFreq))
      ->add(shared("squealSoundMaxFreq", &squealSoundMaxFreq))
      ->add(sharedRecords("hitSoundFilenames", &hitSoundFilenames))
      ->add(shared("hitSoundMaxVol", &hitSoundMaxVol))
      ->add(shared("hitSoundMinFreq", &hitSoundMinFreq))
      ->add(shared("hitSoundMaxFreq", &hitSoundMaxFreq))
      ->add(shared("hitSoundDecayTime", &hitSoundDecayTime))
      ->add(shared("hitSoundFactor", &hitSoundFactor))
      ->add(sharedRecords("hitScrapeSoundFilenames", &hitScrapeSoundFilenames))
      ->add(shared("hitScrapeSoundMaxVol", &hitScrapeSoundMaxVol))
      ->add(shared("hitScrapeSoundFactor", &hitScrapeSoundFactor))
      ->add(shared("hitScrapeSoundHoldTime", &hitScrapeSoundHoldTime))
      ->add(shared("minWheelSpinSlipRatio", &minWheelSpinSlipRatio))
      ->add(shared("minWheelSkidSlipRatio", &minWheelSkidSlipRatio))
      ->add(shared("minWheelSpinSlipSpeed", &minWheelSpinSlipSpeed))
      ->add(shared("minWheelSkidSlipSpeed", &minWheelSkidSlipSpeed))
      ->add(shared("maxWheelSpinSlipSpeed", &maxWheelSpinSlipSpeed))
      ->add(shared("maxWheelSpinCarSpeed", &maxWheelSpinCarSpeed))
      ->add(shared("maxWheelSkidSlipSpeed", &maxWheelSkidSlipSpeed))
      ->add(shared("minWheelSmokeSpinFactor", &minWheelSmokeSpinFactor))
      ->add(shared("minWheelSmokeSkidFactor", &minWheelSmokeSkidFactor))
      ->add(shared("sparkHoldTime", &sparkHoldTime))
      ->add(shared("actuatorFrictionMin", &actuatorFrictionMin))
      ->add(shared("actuatorFrictionDelta", &actuatorFrictionDelta))
      ->add(shared("actuatorCollisionSpeedMax", &actuatorCollisionSpeedMax))
      ->add(shared("actuatorCollisionDurationMin", &actuatorCollisionDurationMin))
      ->add(shared("actuatorCollisionDurationFactor", &actuatorCollisionDurationFactor))
      ->add(shared("actuatorWheelForceDeltaMin", &actuatorWheelForceDeltaMin))
      ->add(shared("actuatorWheelForceDeltaMid", &actuatorWheelForceDeltaMid))
      ->add(shared("actuatorWheelForceDeltaMax", &actuatorWheelForceDeltaMax))
      ->add(shared("actuatorWheelDurationMin", &actuatorWheelDurationMin))
      ->add(shared("actuatorWheelDurationFactor", &actuatorWheelDurationFactor))
      ->add(shared("actuatorHighFreqDuration", &actuatorHighFreqDuration));

  // These names let a configuration write CS_METAL, for example, where an integer is expected,
  // such as the first entry of a hit sound record. The values come from the enumerators
  // themselves, so the two stay in step.
  const struct {
    const char* name;
    int32_t value;
  } constants[] = {
      {"CS_NONE", CS_NONE}, {"CS_DEFAULT", CS_DEFAULT}, {"CS_FENCE", CS_FENCE},
      {"CS_METAL", CS_METAL}, {"CS_CAN", CS_CAN},
  };
  // Constants are added with a value but no address, so no field or static is tied to them.
  for (const auto& c : constants) cls->add(new Constant(SymbolName(c.name), makeIntValue(c.value)));
  return cls;
}
#pragma GCC diagnostic pop

// Extends the base configuration with the class-wide variables. The base runs first and its result
// is returned unchanged; the statics are stored whatever that result is. Since they are shared,
// configuring one car stores them for the others too.
int CarConfig::configure(const char* newName) {
  const int result = ConfigObject::configure(newName);
  describe()->storeStatics(false);
  return result;
}

// Loads the object again under its present name and then adjusts the loaded fields. The
// adjustments must follow configure(), because they read what it filled in, and a load done
// afterwards could overwrite them.
void CarConfig::reconfigure() {
  configure(name.c_str());
  // A car without a separate physical body geometry uses the visible body's name; if that is empty
  // too, both stay empty.
  if (physBodyGeoName.empty()) physBodyGeoName = bodyGeoName;
  // An automatic driver overrides a configured doesReplays of true; for other cars the configured
  // flag stands.
  if (autoDriver) doesReplays = false;
  // The quotient replaces the configured number, so 90 becomes 40. The division counts on a
  // freshly loaded value: applied again to its own result, it would give about 17.8.
  airbrakesMinSpeed /= 2.25f;
  // The field changes meaning here from the configured number to its reciprocal: 4 becomes 0.25.
  // Code that reads it after this call must multiply where it would have divided, and the
  // configured number has to be nonzero for a finite result.
  airbrakesRate = 1.0f / airbrakesRate;
}
