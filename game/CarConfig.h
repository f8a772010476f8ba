// One car of the race as the scripts describe it: the scene parts that form
// it, its files and textures, lights and look, sounds, heads-up display, who
// drives it and where it stands on the grid. Script class "CarConfig".
//
// Besides the per-car keys the class has class-wide keys: each is bound to
// one static below, so an assignment in any car's script object sets it for
// every car. The statics' start-up values are the keys' defaults.
#pragma once

#include <cstdint>

#include "lib/config/ConfigObject.h"
#include "lib/config/ValueConverter.h"
#include "lib/math/Angle.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"
#include "lib/util/Containers.h"

namespace Sound {
class Source;
}

// One looped engine sample: its volume and pitch (semitones) over the
// normalised engine speed, four points (x, y) each.
struct EngineDef {
  Sound::Source* source = nullptr;  // made by the car's sound set-up
  rt::string name;
  float volumeCurve[8] = {};
  float pitchCurve[8] = {};
};

// One collision sound: kind (a CS_ constant) and file; the two numbers are
// kept but not used.
struct HitDef {
  int32_t kind = 0;
  rt::string soundFile;
  float first = 1.0f;
  float second = 1.0f;
};

// The road sound of one surface type (an ST_ constant).
struct RoadSoundDef {
  int32_t surfaceType = 0;
  rt::string soundFile;
};

// The record lists: an array resizes the list to its length (new records
// take the defaults above) and each element that is an array of enough
// entries fills its record: two for hits and road sounds, 17 for an engine
// sample (its name, then the eight volume and the eight pitch numbers). Other
// elements leave their records as they were; a value that is no array
// changes nothing and reports failure.
template <> int ValueConverter<rt::vector<EngineDef>>::convertValue(Value*, void*);
template <> int ValueConverter<rt::vector<HitDef>>::convertValue(Value*, void*);
template <> int ValueConverter<rt::vector<RoadSoundDef>>::convertValue(Value*, void*);

class CarConfig : public ConfigObject {
 public:
  // Collision-sound kinds, the class's constants.
  static constexpr int32_t CS_NONE = 255;
  static constexpr int32_t CS_DEFAULT = 0;
  static constexpr int32_t CS_FENCE = 1;
  static constexpr int32_t CS_METAL = 2;
  static constexpr int32_t CS_CAN = 3;

  CarConfig() = default;
  ~CarConfig() override = default;

  static Class* describe();
  Class* getClass() override { return describe(); }
  // The record from the script objects of its name; the class-wide values
  // reach their statics at the same time.
  int configure(const char* newName = nullptr) override;

  // At the start of the car's set-up: configured again from the script
  // object of its own name, physBodyGeoName defaulted to bodyGeoName, no
  // replays for an AI car, the airbrake rate made a fraction per second and
  // the airbrakes' speed from mph to m/s.
  void reconfigure();

  // Driven by a human: no driver class is set.
  bool isHumanDriven() const { return !autoDriver && !aiTestDriver && !turningTestDriver && !brakingTestDriver; }

  // Scene parts (glob patterns over the scene's movables).
  rt::string geoName, bodyGeoName, physBodyGeoName;
  rt::string wheelFRGeoName, wheelFLGeoName, wheelRRGeoName, wheelRLGeoName;
  rt::string inCarGeoName;
  rt::string headlightHaloLGeoName, headlightHaloRGeoName, taillightHaloLGeoName, taillightHaloRGeoName;
  rt::string shadowGeoName;
  rt::string headlightsOnGeoName, headlightsOffGeoName, taillightsOnGeoName, taillightsOffGeoName;
  rt::string brakelightsOnGeoName, brakelightsOffGeoName;
  rt::string brakeFRGeoName, brakeFLGeoName, brakeRRGeoName, brakeRLGeoName;
  rt::string reflectBodyGeoName, reflectPhysBodyGeoName;
  rt::string reflectWheelFRGeoName, reflectWheelFLGeoName, reflectWheelRRGeoName, reflectWheelRLGeoName;
  rt::string reflectHeadlightLeftGeoName, reflectHeadlightRightGeoName;
  rt::string reflectTaillightLeftGeoName, reflectTaillightRightGeoName;
  rt::string reflectBrakelightLeftGeoName, reflectBrakelightRightGeoName;
  rt::vector<rt::string> airbrakesGeoNames;

  // Files, identity and textures.
  rt::string qzFile, colorQzFile, hudQzFile, shadowQzFile, replacementGeometryFile;
  rt::string ghostOldName, ghostNewName, carTypeName, description;
  rt::string carTexture, colorTexture;
  rt::vector<rt::string> replaceTextures;
  rt::string calibrationFileName, simOverride;

  // Driving, grid and flags.
  int32_t controllerNumber = -1;
  int32_t gridPosition = 0;  // from 1; 0 is no grid slot
  bool autoDriver = false;
  bool aiTestDriver = false;
  bool turningTestDriver = false;
  bool brakingTestDriver = false;
  bool manualTransmission = false;
  bool enableDamage = false;
  float totalDamageImpulse = 7500.0f;
  bool enableGhost = false;
  bool waitUntilFirstLap = false;
  bool doesReplays = false;
  float speedPowerup = 0.0f, brakesPowerup = 0.0f, accelPowerup = 0.0f, handlePowerup = 0.0f;

  // Lights, shadow and look.
  rt::string headlightTextureName;
  Math::Vector3 headlightOffset;
  Math::Angle headlightPitch = 0.0f;
  Math::Angle headlightFOV = 90.0f * 0.017453292f;
  bool projectShadowGeometry = false;
  Math::Vector4 projectShadowColor{0.0f, 0.0f, 0.0f, 0.5f};
  int32_t shininessPower = -1;
  bool useClonedGeo = false;
  bool reflectChildGeos = false;
  rt::vector<float> inCarXOffset;
  rt::vector<float> inCarHeightOffset;
  float airbrakesRate = 0.5f;       // seconds; per second after reconfigure
  float airbrakesMinSpeed = 40.0f;  // mph; m/s after reconfigure

  // Car sounds.
  rt::vector<EngineDef> engineSounds;
  rt::string engineSoundFilename, transmissionSoundFilename, throttleSoundFilename;
  float engineSoundMinVol = 0.1f, engineSoundMaxVol = 1.0f;
  float engineSoundMinFreq = 0.25f, engineSoundMaxFreq = 2.25f;
  float rMin = 1000.0f, rMax = 9000.0f;
  float transmissionSoundMinVol = 0.1f, transmissionSoundMaxVol = 1.0f;
  float transmissionSoundMinFreq = 0.25f, transmissionSoundMaxFreq = 2.25f;
  float throttleSoundMinVol = 0.1f, throttleSoundMaxVol = 1.0f;
  float throttleSoundMinFreq = 0.25f, throttleSoundMaxFreq = 2.25f;

  // Heads-up display.
  rt::string tachSpriteName, redlineSpriteName, needleSpriteName;
  float tachScale = 1.0f, speedTextScale = 1.0f, gearTextScale = 1.0f;
  float maxRPMs = 8000.0f;
  float minNeedle = -90.0f, maxNeedle = 90.0f;
  int32_t tachPosX = 0, tachPosY = 0, needlePosX = 0, needlePosY = 0, needleHotX = 0, needleHotY = 0;
  int32_t gearPosX = 0, gearPosY = 0, speedPosX = 0, speedPosY = 0, unitsPosX = 0, unitsPosY = 0;

  // Class-wide keys: one value for every car.
  static rt::string resetLineName;  // "*"
  static rt::vector<rt::string> bookmarksName;
  static rt::vector<Math::Vector3> additionalBookmarks;
  static float resetHeight;
  static float gridDistance, gridWidth, gridStaggerOffset, gridHeadingAdjustment;
  static bool gridPoleLeft, staggerGrid;
  static int32_t numLaps, maxReplaySize, replaySyncFrameCount, ghostBufferSize;
  static float ghostCarMinDistance, ghostCarMinValue, ghostCarMaxDistance, ghostCarMaxValue;
  static float ghostCameraMinDistance, ghostCameraMinValue, ghostCameraMaxDistance, ghostCameraMaxValue;
  static bool drawReflect, enableHeadlights, enableTaillights;
  // The keys are spelled so.
  static bool enableHeadlightRefelections, enableTaillightRefelections, enableBrakelightRefelections;
  static float engineSoundsPlayerVolume, engineSoundsAIVolume;
  // hitSoundsPriority and environmentSoundsPriority are the race world's
  // PhysicsManager::soundPriorities(), reached through the two functions.
  static int32_t engineSoundsPriority, windSoundsPriority, skidSoundsPriority, roadSoundsPriority,
      scrapeSoundsPriority;
  static int32_t& hitSoundsPriority();
  static int32_t& environmentSoundsPriority();
  static rt::vector<RoadSoundDef> roadSoundFilenames;
  static float roadSoundMinVol, roadSoundMaxVol, roadSoundMinFreq, roadSoundMaxFreq;
  static rt::string windSoundFilename;
  static float windSoundMaxVol;
  static rt::string skidSoundFilename;
  static float skidSoundMaxVol, skidSoundMinFreq, skidSoundMaxFreq;
  static rt::string spinSoundFilename, squealSoundFilename;
  static float spinSoundMaxVol, squealSoundMaxVol;
  static float spinSoundMinFreq, spinSoundMaxFreq, squealSoundMinFreq, squealSoundMaxFreq;
  static rt::vector<HitDef> hitSoundFilenames;
  static float hitSoundMaxVol, hitSoundMinFreq, hitSoundMaxFreq, hitSoundDecayTime, hitSoundFactor;
  static rt::vector<HitDef> hitScrapeSoundFilenames;
  static float hitScrapeSoundMaxVol, hitScrapeSoundFactor, hitScrapeSoundHoldTime;
  static float minWheelSpinSlipRatio, minWheelSkidSlipRatio;
  static float minWheelSpinSlipSpeed, minWheelSkidSlipSpeed, maxWheelSpinSlipSpeed, maxWheelSpinCarSpeed,
      maxWheelSkidSlipSpeed;
  static float minWheelSmokeSpinFactor, minWheelSmokeSkidFactor;
  static float sparkHoldTime;
  static float actuatorFrictionMin, actuatorFrictionDelta, actuatorCollisionSpeedMax;
  static int32_t actuatorCollisionDurationMin, actuatorCollisionDurationFactor;
  static float actuatorWheelForceDeltaMin, actuatorWheelForceDeltaMid, actuatorWheelForceDeltaMax;
  static int32_t actuatorWheelDurationMin, actuatorWheelDurationFactor, actuatorHighFreqDuration;
};
