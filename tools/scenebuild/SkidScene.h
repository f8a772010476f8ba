// The scene "skid": the street circuit by day with a wet patch across its
// start straight, the skid textures "skidRubber" (a dark rubber streak) and
// "skidWater" (a wet tyre track), the car-like movable of the shadows scene
// standing where its scripted slide ends, the camera "skid" over the slide
// and "skidWet" straight down on the patch. `SkidSlide` is that slide, which sceneview --skid plays.
#pragma once

#include "tools/scenebuild/SceneFile.h"
#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {

struct SkidSceneNames {
  static constexpr const char* kRubber = "skidRubber";
  static constexpr const char* kWater = "skidWater";
  static constexpr const char* kPuddle = "skidPuddle";
  static constexpr const char* kCamera = "skid";
  static constexpr const char* kWetCamera = "skidWet";
};

// The car on the start straight, in metres and seconds: `along` from the
// start line (+x), `across` from the centre line towards +z. It comes down
// the straight, locks its wheels, slides sideways across the road through
// the wet patch, grips again and stops. Its front right wheel lifts for a
// stretch of the slide.
struct SkidSlide {
  // Wheels in the car's order: front right, front left, rear left, rear right.
  static constexpr int kWheels = 4;
  static constexpr int kFrontRight = 0;
  // The slide advances a sixtieth of a second a frame.
  static constexpr float kStep = 1.0f / 60.0f;
  static constexpr float kTyreWidth = 0.26f;
  static constexpr float kStartAlong = 6.0f, kStartAcross = -3.0f;
  static constexpr float kSpeed = 30.0f, kBrakeAt = 0.3f, kDeceleration = 6.5f;
  // Below this speed the tyres grip again.
  static constexpr float kGripSpeed = 2.0f;
  // Where the front right wheel is off the road: metres slid after the
  // brakes locked.
  static constexpr float kLiftFrom = 8.0f, kLiftTo = 13.0f;
  // The wet patch on the road, metres along and across.
  static constexpr float kWetFrom = 42.0f, kWetTo = 56.0f, kWetLeft = -5.5f, kWetRight = 5.5f;

  struct Pose {
    float along, across;
    // The nose's turn from +x towards +z, radians.
    float heading;
    float speed;
  };
  static Pose at(float seconds);
  // When the car stands still.
  static float stopTime() { return kBrakeAt + kSpeed / kDeceleration; }
  // The wheel's foot in the car's frame (x ahead, z to the right).
  static Vec3 wheelOffset(int wheel);
  // The tyres slide: braking and still above the grip speed.
  static bool sliding(float seconds);
  static bool lifted(int wheel, float seconds);
  static bool wet(float along, float across) {
    return along >= kWetFrom && along <= kWetTo && across >= kWetLeft && across <= kWetRight;
  }
  // The start line's point on the centre line: along and across are
  // measured from it.
  static Vec3 origin();
};

void skidScene(SceneFile& file);
// The skid textures "skidRubber" and "skidWater".
ImageDesc skidRubberImage();
ImageDesc skidWaterImage();

}  // namespace scenebuild
