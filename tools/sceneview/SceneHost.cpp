#include "tools/sceneview/SceneHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/vu/VectorUnit.h"
#include "game/DRAV.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Collision.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/math/Box.h"
#include "lib/math/SineTable.h"
#include "lib/particles/System.h"
#include "lib/program/RegisteredClasses.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/LensGlare.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Trigger.h"
#include "lib/scene/World.h"
#include "lib/viewer/OrbitCamera.h"

namespace sceneview {

void SceneHost::beginSetUp() {
  registerClasses();
  runConfiguration();
  loadVu0AndPads();
}

void SceneHost::finishSetUp() {
  createParticleEffects();
  combineWorlds();
  // Lines are snapped before any trigger is bound: the snapping query fires
  // triggers and has no body.
  if (settings_.physicsMode) snapLines();
  readGameKeys();
  bindTriggers();
  createLightningAndGlare();
  createLensGlare();
  // Viewer::init sets the families up again, applies the "Texture" settings
  // and makes the visibility lists from the viewer's keys.
  setUpFamilies();
  makeParticleSystems();
  makeVisibilityLists();
  sortRibbons();
}

void SceneHost::frame() {
  updateInput();
  physicsStep();
  advanceParticles();
  updateCameras();
}

void SceneHost::update() {
  updateInput();
  physicsStep();
  updateCameras();
}

void SceneHost::fly(Camera* camera, const Line& line, LineFlight::Settings settings) {
  flight_ = std::make_unique<LineFlight>(line, settings);
  flyer_ = camera;
  flown_ = false;
}

void SceneHost::updateCameras() {
  if (!flight_ || !flyer_) return;
  // A held camera button leaves the camera to the pad.
  if (auto* orbit = dynamic_cast<OrbitCamera*>(flyer_); orbit && orbit->isSteering()) return;
  // The first frame shows the start; each later one moves on by the time the
  // last one took.
  if (flown_) flight_->advance(frameGlobals.frameTime);
  flown_ = true;
  flight_->place(*flyer_);
}

// The game's and the player's systems; the vertex buffers once every array
// exists.
void SceneHost::makeParticleSystems() {
  // The start-up's table: the rain's directions and the rotated particles read it.
  Math::initSineTable();
  particles_.makeSystems();
  particles_.makeRain(settings_.player);
  Particle::System::allocateQuadBuffers(nullptr, -1);
}

void SceneHost::advanceParticles() { particles_.advance(frameGlobals.frameTime); }

// The physics frame number is what lighting stamps compare with.
void SceneHost::physicsStep() { frameGlobals.lightContext = frameGlobals.frameCounter; }

void SceneHost::registerClasses() { drav::registerClasses(); }

void SceneHost::loadVu0AndPads() {
  vu::unit(0).reset();
  Lumo::Vu0Program::load();
  Math::Box::useVu0 = true;
}

void SceneHost::combineWorlds() {
  Sceno::GridCell::setTopCalculation(settings_.forceGridCellTopCalc, settings_.gridCellTopHeight);
  Sceno::World::combineWorlds();
}

void SceneHost::snapLines() {
  DRAV::registerLinesInGrid();
}

void SceneHost::bindTriggers() {
  // The game object arms the checkpoints its script lists, with the race's
  // listener; without a list, every "<base><n>@<k>" trigger, n in lap order.
  DRAV& game = *DRAV::instance();
  if (game.checkpointNames.empty()) {
    int count = 0;
    const std::string pattern = settings_.checkpointBase + "*@*";
    for (Sceno::Trigger* t : Base<Sceno::Trigger>::findMatching(pattern.c_str()))
      count = std::max(count, std::atoi(t->getName() + settings_.checkpointBase.size()) + 1);
    for (int i = 0; i < count; ++i) game.checkpointNames.push_back((settings_.checkpointBase + std::to_string(i)).c_str());
  }
  game.armCheckpoints();
  loadLightGroups();
}

int SceneHost::boundCheckpoints() const { return gameKeys().armedCheckpointTriggers; }

Line* SceneHost::racingLine() const {
  Array<Line*>& found = Base<Line>::findMatchingWithGroups("RacingLine*");
  return found.empty() ? nullptr : found[0];
}

std::vector<Math::Vector3> SceneHost::racingLineHits() const {
  std::vector<Math::Vector3> hits;
  Sceno::World* w = Sceno::World::getWorld();
  Line* line = racingLine();
  if (!w || !line) return hits;
  GroupCollisionData q;
  q.maxCollisionType = 1;
  for (int i = 0; i < line->getNumVertices(); ++i) {
    const Math::Vector3& v = line->getVertex(i);
    q.reset();
    q.resize(1);
    q.update(Math::Vector3(v.x, v.y + 2.0f, v.z), Math::Vector3(0, -1, 0), 10.0f);
    w->collide(q);
    if (q.collisionDataList[0].hitDistance >= 0.0f) hits.push_back(q.collisionDataList[0].hitPoint);
  }
  q.collisionDataList.release();
  return hits;
}

}  // namespace sceneview
