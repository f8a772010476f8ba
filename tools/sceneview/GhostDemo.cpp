/*
 * Plays a recorded ghost on a scene movable while a live race world runs beside it, both on the
 * simulation's clock. start() loads the buffer, starts the world and then takes start_, the zero
 * of the playback time. step() runs the world's frame first, then poses the ghost and lets the
 * camera chase the live car.
 */
#include "tools/sceneview/GhostDemo.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "console/ee/Console.h"
#include "game/CarConfig.h"
#include "game/TestCar.h"
#include "lib/Lumo/Base.h"
#include "lib/carsim/SimData.h"
#include "lib/math/Matrix3.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "tools/racesim/RaceWorld.h"

namespace sceneview {

GhostDemo::GhostDemo() = default;
GhostDemo::~GhostDemo() = default;

bool GhostDemo::start(const std::string& given, const std::string& hostData, std::string& error) {
  if (!readNear(given, hostData, path_)) {
    error = "cannot open the ghost file " + given;
    return false;
  }
  std::ifstream in(path_, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  buffer_.allocate(CarConfig::ghostBufferSize);
  std::string fault;
  // takeFile() takes a 32-bit length, so the size is tested before the cast. An oversized file
  // skips that call and leaves fault empty, which selects the "is too large" message.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX) ||
      !buffer_.takeFile(bytes.data(), static_cast<int32_t>(bytes.size()), fault)) {
    error = "the ghost file " + path_ + " " + (fault.empty() ? "is too large" : fault);
    return false;
  }
  if (!Sceno::World::getWorld()) {
    error = "the scene has no world";
    return false;
  }
  node_ = Base<Sceno::Movable>::find("testCar1");
  if (!node_) {
    error = "no car body 'testCar1' in the scene for the ghost (scene streetcircuit has one)";
    return false;
  }
  racesim::RaceWorldOptions options;
  options.cars = 1;
  options.followLine = true;
  options.firstSlot = 1;
  world_ = std::make_unique<racesim::RaceWorld>(options);
  world_->start();
  node_->setEnabled(true);
  node_->setHidden(false);
  Ghost::initPlayer(player_, &buffer_);
  Ghost::rewindPlayer(player_);
  start_ = SimData::simTime;
  return true;
}

void GhostDemo::step() {
  if (!world_) return;
  world_->frame();
  if (playing_) {
    // Playback time counts 300 units to the second: 0.5 s after the start gives 150.
    const auto at = static_cast<int32_t>((SimData::simTime - start_) * 300.0f);
    // Once play() returns 0 it is not called again, but place() still runs each frame, so the
    // ghost stays at its last pose.
    playing_ = Ghost::play(player_, pose_, at, nullptr) != 0;
    // warned_ limits the message to one, even if play() goes on reporting a damaged player.
    if (player_.damaged && !warned_) {
      warned_ = true;
      ee::consoleErrPrintf("sceneview: the ghost file %s is damaged after %d of its %d sample bytes; its playback ends there\n",
                           path_.c_str(), static_cast<int>(player_.cursor - buffer_.data),
                           static_cast<int>(buffer_.used));
    }
  }
  place();
  if (camera_) chase_.follow(*camera_, *world_->cars()[0]);
}

void GhostDemo::place() {
  Math::Matrix3 r;
  Math::Quaternion::toMatrix3(pose_.orientation, r);
  Math::Matrix4 m = Math::Matrix4::identity;
  m.setRotationTranslation(r, pose_.position);
  node_->setTransform(m, true, 2);
}

}  // namespace sceneview
