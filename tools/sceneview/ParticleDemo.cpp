#include "tools/sceneview/ParticleDemo.h"

#include "lib/config/StderrConfigFile.h"
#include "lib/math/SineTable.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/Spark.h"
#include "lib/particles/System.h"
#include "lib/particles/TireSpin.h"
#include "lib/particles/TireSpray.h"
#include "lib/platform/IO.h"

namespace sceneview {

namespace {

constexpr float kDriveSpeed = 10.0f;
constexpr float kWheelRadius = 0.33f;
// Wheels in the car's space: front left, front right, rear left, rear right
// (the car faces +x, its left side at -z).
const Math::Vector3 kWheels[CarEffects::kWheels] = {
    {1.3f, 0.0f, -0.8f}, {1.3f, 0.0f, 0.8f}, {-1.3f, 0.0f, -0.8f}, {-1.3f, 0.0f, 0.8f}};
const char* const kWheelNames[CarEffects::kWheels] = {"FL", "FR", "RL", "RR"};

}  // namespace

bool ParticleDemo::isDemo(const std::string& name) { return name == "spray" || name == "spin" || name == "sparks"; }

bool ParticleDemo::start(const std::string& demo, const std::string& script, std::string& error) {
  if (!isDemo(demo)) {
    error = "'" + demo + "' is not one of spray, spin, sparks";
    return false;
  }
  const int32_t hostMode = Psx2::IO::isHostMode();
  Psx2::IO::setHostMode(1);
  StderrConfigFile file;
  const bool opened = file.open(script.c_str());
  if (opened) {
    file.run();
    file.close();
  }
  Psx2::IO::setHostMode(hostMode);
  if (!opened) {
    error = "cannot open the particle script '" + script + "'";
    return false;
  }
  if (file.errors) {
    error = script + ": " + std::to_string(file.errors) + " script error(s)";
    return false;
  }
  // The start-up's tables: the particles' turns read the sine table.
  Math::initSineTable();
  TireSpray::createAll();
  TireSpin::createAll();
  Spark::createAll();
  demo_ = demo;
  effects_.init("demo", "wetSpray", kWheelNames, &car_, false);
  Particle::System::allocateQuadBuffers(nullptr, -1);
  step(0.0f);
  return true;
}

void ParticleDemo::step(float dt) {
  time_ += dt;
  // The car drives along x through the view (spray, sparks) or stands (spin).
  const float speed = demo_ == "spin" ? 0.0f : kDriveSpeed;
  const float x = demo_ == "spin" ? 0.0f : -5.0f + speed * time_;
  car_.worldMatrix = Math::Matrix4::identity;
  car_.worldMatrix.m[12] = x;
  CarEffects::WheelState wheels[CarEffects::kWheels];
  for (int k = 0; k < CarEffects::kWheels; ++k) {
    CarEffects::WheelState& w = wheels[k];
    w.groundPoint = kWheels[k];
    w.radius = kWheelRadius;
    w.onGround = true;
    if (demo_ == "spray") {
      w.angularVelocity = speed / kWheelRadius;
      w.velocity = Math::Vector3(0, 0, 0);
    } else if (demo_ == "spin") {
      // The rear wheels spin on the spot and throw their smoke backwards.
      const bool rear = k >= 2;
      w.angularVelocity = rear ? 60.0f : 0.0f;
      w.spin = rear ? 1.0f : 0.0f;
      w.velocity = rear ? Math::Vector3(-6.0f, 0.5f, 0.0f) : Math::Vector3(0, 0, 0);
      w.sprayOff = true;
    } else {
      w.angularVelocity = speed / kWheelRadius;
      w.sprayOff = true;
    }
  }
  effects_.updateEffects(wheels, Math::Vector3(speed, 0, 0), dt);
  for (int k = 0; k < CarEffects::kWheels; ++k) {
    effects_.spray[k]->movable.updateWorldTransform();
    effects_.spin[k]->movable.updateWorldTransform();
  }
  // Along the wall at z = -1.2: the car's left side scrapes it.
  if (demo_ == "sparks" && x > -4.0f && x < 4.0f)
    effects_.scrape(Math::Vector3(x + 1.6f, 0.3f, -1.2f), Math::Vector3(speed, 0, 0), speed);
}

void ParticleDemo::endFrame() { Particle::System::swapQuadBuffers(); }

}  // namespace sceneview
