// A small loaded scene for the set pieces, with the sound client over the
// driver stand-in: trigger groups (gate01@a, gate01@b, gate02@a, bell@1 ..
// bell@3, tunnel@1, tunnelEntry), statics (gateIntact01, gateIntact02,
// fence, fence@3, fencePost), movables with step-list interpolators
// (gatePiece01 turning in 1 s with its child gatePiece01Tip sliding in
// 0.5 s, gatePiece02 turning in 1 s, spinner without a duration), a
// hideable movable sign, lights (sun, tunnelLight, tunnelLamp) and a line
// tunnelLine; a test car whose node is `carNode`, listened to beside it,
// far from the origin.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "game/AnimTriggers.h"
#include "game/CollisionSystem.h"
#include "game/TestCar.h"
#include "lib/Lumo/Base.h"
#include "lib/carsim/SimData.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/scene/Interpolator.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Static.h"
#include "lib/scene/Trigger.h"
#include "lib/scene/tests/SceneLoad.h"
#include "lib/sound/Context.h"
#include "lib/sound/Listener.h"
#include "lib/sound/Source.h"
#include "lib/sound/tests/SoundFixture.h"
#include "lib/util/TimerEvent.h"
#include "tools/scenebuild/InterpolatorWriters.h"
#include "tools/scenebuild/LightWriters.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/WorldWriters.h"

namespace setpiecetest {

using Math::Vector3;

inline std::vector<uint8_t> setPieceScene() {
  using namespace scenebuild;
  SceneFile file;
  auto sheet = [&file](const std::string& name) {
    TriMeshDesc mesh{name + "Mesh", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {{{0, 1, 2, 3}, false}}};
    const int32_t m = addTriMesh(file, mesh);
    addTrigger(file, {name, m, 0, addGeometry(file, name + "Geo"), false});
  };
  for (const char* t : {"gate01@a", "gate01@b", "gate02@a", "bell@1", "bell@2", "bell@3", "tunnel@1", "tunnelEntry"})
    sheet(t);
  for (const char* s : {"gateIntact01", "gateIntact02", "fence", "fence@3", "fencePost"}) {
    GeometryDesc g;
    g.name = s;
    addStaticGeo(file, g);
  }
  auto movable = [&file](const char* name, Vec3 at, std::vector<int32_t> children = {}, bool top = true) {
    MovableDesc m;
    m.geometry.name = name;
    m.transform[12] = at.x;
    m.transform[13] = at.y;
    m.transform[14] = at.z;
    m.children = std::move(children);
    m.topMovable = top;
    return addMovable(file, m);
  };
  const int32_t tip = movable("gatePiece01Tip", {0, 0, 1}, {}, false);
  const int32_t piece1 = movable("gatePiece01", {10, 0, 0}, {tip});
  const int32_t piece2 = movable("gatePiece02", {20, 0, 0});
  const int32_t spinner = movable("spinner", {30, 0, 0});
  movable("sign", {40, 0, 0});
  MatrixPoolWriter pool(file, "setPieceCurves");
  // Each ends after its duration; the spinner's has none.
  auto turn = [&](const char* name, int32_t target, float duration) {
    InterpolatorDesc d{"Sceno::AxisRotationInterpolator", name, {{0, 1.0f}, {{0}, {1.5f}}}};
    d.target = {"Sceno::Movable", target};
    d.evaluationPhase = 2;
    d.duration = duration;
    addInterpolator(file, pool, d);
  };
  turn("piece1Turn", piece1, 1.0f);
  InterpolatorDesc slide{"Sceno::PositionInterpolator", "tipSlide", {{0, 0.5f}, {{0, 0, 1}, {0, 2, 1}}}};
  slide.target = {"Sceno::Movable", tip};
  slide.evaluationPhase = 2;
  slide.duration = 0.5f;
  addInterpolator(file, pool, slide);
  turn("piece2Turn", piece2, 1.0f);
  turn("spin", spinner, -1.0f);
  pool.write();
  DirectionalLightDesc sun;
  sun.name = "sun";
  addDirectionalLight(file, sun);
  DirectionalLightDesc tunnel;
  tunnel.name = "tunnelLight";
  tunnel.specular = {0.5f, 0.5f, 0.5f, 1};
  addDirectionalLight(file, tunnel);
  PointLightDesc lamp;
  lamp.name = "tunnelLamp";
  addPointLight(file, lamp);
  addLine(file, {"tunnelLine", {{0, 0, 0}, {100, 0, 0}}});
  return file.bytes();
}

// Where the car stands: far enough from the origin that a source left there
// is out of hearing.
const Vector3 kCarAt(400.0f, 0.62f, 0.0f);

class SetPieceTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    writeTone("data/sfx/crash.wav", 4800);
    writeTone("data/sfx/bell.wav", 4800);
    start();
    Psx2::IO::setCurrentDirectory("\\");
    bytes_ = setPieceScene();
    ASSERT_EQ(scenetest::loadScene("setpieces.qz", bytes_), "");
    SimData::simTime = 0.0f;
    TimerEvent::clearAll();
    listener_.active = 1;
    listener_.setPosition(kCarAt.x, kCarAt.y, kCarAt.z + 2.0f);
    listener_.setSide(1.0f, 0.0f, 0.0f);
    context_.addListener(&listener_);
  }
  void TearDown() override {
    CollisionSystem::clearAll();
    car_.reset();
    carNode_.reset();
    AnimTriggers::clearAll();
    TimerEvent::clearAll();
    BaseDescriptor::clearAll(true);
    delete file_;
    SoundFixture::TearDown();
  }
  // Runs the script (its reports must be empty).
  void script(const std::string& text) {
    write("data/setpieces.drv", text);
    delete file_;
    file_ = new CapturingConfigFile();
    ASSERT_EQ(file_->open("setpieces.drv"), 1);
    file_->run();
    file_->close();
    ASSERT_TRUE(file_->reports.empty()) << file_->reports[0];
  }
  // The car, moving at the velocity.
  TestCar* car(const Vector3& velocity = Vector3(10, 0, 0)) {
    SimData::activeCarCount = 1;
    car_.reset(new TestCar(0, true));
    carNode_ = std::make_unique<Sceno::Movable>();
    carNode_->enabled = 1;
    ee::ConsoleCapture quiet;
    car_->init("testCar", carNode_.get(), {2, 0.6f, 1}, kCarAt, Math::Matrix4::identity);
    car_->getRigidBody()->setVelocity(velocity);
    return car_.get();
  }
  static AnimTrigger* group(const char* name) {
    for (AnimTrigger* g : AnimTriggers::all())
      if (g->name == name) return g;
    return nullptr;
  }
  template <class T>
  static T* named(const char* name) {
    T* found = nullptr;
    for (T* o : Base<T>::findMatchingWithGroups(name))
      if (std::strcmp(o->getName(), name) == 0) found = o;
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Physics steps of the step list and the timers, as the host runs them.
  static void steps(int n) {
    for (int i = 0; i < n; ++i) {
      SimData::simTime += SimData::stepTime;
      Sceno::Interpolator::evaluateStepList(SimData::simTime);
      TimerEvent::update(SimData::stepTime);
    }
  }
  // Every listener of the trigger called as its touch would, last first.
  static void touch(const char* trigger, Sceno::Movable* toucher) {
    Sceno::Trigger* t = named<Sceno::Trigger>(trigger);
    for (int i = t->listeners.size(); i > 0; --i) t->listeners[i - 1](t->userValue, t->listenerData[i - 1], toucher);
    for (int i = t->callbacks.size(); i > 0; --i) t->callbacks[i - 1](t->userValue, t->callbackData[i - 1]);
  }

  Sound::Context context_;
  Sound::Listener listener_{1};
  std::unique_ptr<TestCar> car_;
  std::unique_ptr<Sceno::Movable> carNode_;

 private:
  std::vector<uint8_t> bytes_;
  CapturingConfigFile* file_ = nullptr;
};

}  // namespace setpiecetest
