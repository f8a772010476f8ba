// A car's race: race time, checkpoint crossings and laps, the finish, the
// progress along the race line, the standings, and the ghost lap with its
// file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/DRAV.h"
#include "game/DamagedSave.h"
#include "game/GhostFile.h"
#include "game/PackUtil.h"
#include "game/Replay.h"
#include "lib/Lumo/Line.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"
#include "lib/driving/Driver.h"
#include "lib/driving/RacingLineData.h"
#include "lib/platform/IO.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"

using Math::Vector3;

namespace {

// Progress is searched this far about the last place on the race line.
constexpr float kProgressWindow = 20.0f;

// Whole hundredths, cut toward zero.
float hundredths(float x) { return static_cast<float>(static_cast<int32_t>(x * 100.0f)) / 100.0f; }

// The cars share this one list, which Car::standings() hands out read-only. This cast is how the
// functions here reorder or replace it.
rt::vector<Car*>& standingsOf() { return const_cast<rt::vector<Car*>&>(Car::standings()); }

// A failed ghost write was reported and no write has worked since.
bool ghostWriteReported = false;

// Stores the low byte first whatever the host's byte order, so 0x01020304 becomes 04 03 02 01.
void putWord(uint8_t* at, uint32_t w) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(w >> (8 * i));
}

// Copies at most 63 bytes and writes no terminator, so the field must be 64 bytes wide and already
// zeroed, as ghostFileHeader sees to.
void putText(uint8_t* at, const rt::string& text) {
  const std::size_t n = std::min<std::size_t>(text.size(), 63);
  std::memcpy(at, text.c_str(), n);
}

// The nearest point of the race line to p within the window about pos;
// the signed distance (left of the line positive), false when none is.
bool raceLineOffset(const Vector3& p, LinePosition& pos, float window, float& offset) {
  const Sceno::World* world = Sceno::World::getWorld();
  if (!world || !Car::raceLine) return false;
  // The search starts from pos and writes its result there, even when this function then returns
  // false. Callers that must keep the old place pass a copy.
  float d = world->getNearestPointOnLineWindowed(p, Car::raceLine, pos, true, window);
  // Written as a negated comparison so that a NaN distance is rejected too.
  if (pos.segment < 0 || !(d < 1.0e9f)) return false;
  // The side comes from a cross product in the ground plane. With a line direction of (1, 0, 0), a
  // point 2 further along z stays at +2 and one 2 the other way becomes -2.
  if (d > 0.0f && (pos.point.x - p.x) * pos.direction.z - (pos.point.z - p.z) * pos.direction.x < 0.0f) d = -d;
  offset = d;
  return true;
}

}  // namespace

// lapTimes holds the race time at the end of each lap, not lap lengths. With entries 60.0 and
// 125.5, lap 1 took 65.5. An index outside the list, such as lap -1 before the first crossing,
// gives 0.
float Car::lapTime(int i) const {
  if (i < 0 || i >= static_cast<int>(lapTimes.size())) return 0.0f;
  const std::size_t k = static_cast<std::size_t>(i);
  return i == 0 ? lapTimes[0] : lapTimes[k] - lapTimes[k - 1];
}

// Times lie lap after lap in one flat list: with 4 checkpoints, lap 1 and checkpoint 2 are entry
// 6. The test on c stops a large value from running into the next lap's entries.
float Car::checkpointTime(int l, int c) const {
  if (l < 0 || c < 0 || c >= numCheckpoints) return 0.0f;
  const std::size_t k = static_cast<std::size_t>(l * numCheckpoints + c);
  return k < checkpointTimes.size() ? checkpointTimes[k] : 0.0f;
}

void Car::updateRaceTime() {
  if (held != 0) return;
  // Until the first crossing the start moves along with the clock, so race time begins to count at
  // the line and not at the start signal.
  if (config->waitUntilFirstLap && lap < 0) {
    raceStart = hundredths(SimData::raceTime);
    return;
  }
  if (finished) return;
  raceTime = hundredths(SimData::raceTime) - raceStart;
  // The running lap's entry is overwritten on every update, so crossCheckpoint finds the current
  // time there. Before the first crossing, lap is -1 and entry 0 is used.
  const std::size_t k = static_cast<std::size_t>(std::max(lap, 0));
  if (k < lapTimes.size()) lapTimes[k] = raceTime;
}

// Accepts only the expected checkpoint. Checkpoint 0 closes the lap: timing, ghost and finish are
// all handled with the old lap number, and lap goes up only after them.
void Car::crossCheckpoint(int c) {
  if (numCheckpoints < 0 || finished) return;
  if (c != nextCheckpoint) {
    wrongCheckpoint = c;
    return;
  }
  lastCheckpoint = c;
  // lap starts at -1 and the first crossing only opens lap 0. With numLaps 3 the race ends on the
  // fourth accepted crossing of checkpoint 0, when lap is 2.
  const bool finishing = c == 0 && lap + 1 == CarConfig::numLaps;
  if (lap >= 0) {
    const float t = lap < static_cast<int>(lapTimes.size()) ? lapTimes[static_cast<std::size_t>(lap)] : raceTime;
    // Since lap has not gone up yet, entry 0 of a lap holds the time at its end, not at its start.
    const std::size_t k = static_cast<std::size_t>(lap * numCheckpoints + c);
    if (k < checkpointTimes.size()) checkpointTimes[k] = t;
    const rt::vector<Car*>& order = standings();
    if (!finishing && !order.empty()) {
      Car* leader = order[0];
      if (leader != this) {
        gapValid = true;
        // Negative means behind: the leader through at 40.0 and this car at 41.5 give -1.5. The
        // leader's own gap below has the opposite sign.
        gap = leader->checkpointTime(lap, c) - t;
        gapTime = raceTime;
      }
      if (order.size() >= 2 && order[1] == this && !humanAtStart) {
        leader->gapValid = true;
        leader->gap = t - leader->checkpointTime(lap, c);
        leader->gapTime = raceTime;
      }
    }
  }
  if (c == 0) {
    const float lapSeconds = lapTime(lap);
    // replayMode 1 is playback, set by startReplay, which must not record or save ghost laps.
    if (ghostCar && replayMode != 1) {
      ghostCar->copyLapData(*this);
      // A full recorder means the samples may not reach the end of the lap, so such a lap never
      // becomes the ghost, however fast.
      const bool overflowed = ghostRecorder && ghostRecorder->full;
      // A negative bestGhostLap stands for no ghost lap yet. An equal time also replaces the
      // ghost.
      if (lap >= 0 && (bestGhostLap < 0.0f || lapSeconds <= bestGhostLap) && !overflowed) {
        bestGhostLap = lapSeconds;
        // Must run before the buffers change over below, because it saves the buffer at
        // currentGhostBuffer.
        writeGhostFile(lapSeconds);
        if (nextGhostCar) {
          ghostCar->hideGhost();
          ghostCar = nextGhostCar;
          nextGhostCar = nullptr;
        }
        // The two buffers take turns: the lap just driven becomes the one shown, and recording
        // goes on in the other. After a slower lap neither index changes, so the next lap is
        // recorded over it while the best one stays untouched.
        lastGhostBuffer = currentGhostBuffer;
        currentGhostBuffer = 1 - currentGhostBuffer;
      }
      ghostRecording = true;
      if (ghostRecorder) Ghost::attach(*ghostRecorder, &ghostBuffers[currentGhostBuffer]);
      ghostLapStart = SimData::simTime;
      if (lastGhostBuffer >= 0) ghostCar->showGhost(&ghostBuffers[lastGhostBuffer]);
    }
    if (lap >= 0 && (bestLap == 0.0f || lapSeconds < bestLap)) bestLap = lapSeconds;
    if (lap >= 0) ++lapsDone;
    if (lap >= 0)
      LOG_MESSAGE(LOG_INFO1, config->getName().c_str() << ": lap " << lap + 1 << " in " << lapSeconds << " s, race time "
                                                       << raceTime << " s");
    if (finishing) {
      lapCompleted = true;
      if (driver) driver->finishedRace(lap);
      handleFinish(true, false);
      ghostRecording = false;
      // finishPlace counts from 1 and 0 means no result yet, while place counts from 0.
      // resetLapState does not clear the result, so a later finish can only improve the place and
      // the time, each on its own.
      if (finishPlace == 0) {
        finishPlace = place + 1;
        finishTime = raceTime;
      } else {
        finishPlace = std::min(finishPlace, place + 1);
        finishTime = std::min(finishTime, raceTime);
      }
      if (ghostCar) ghostCar->hideGhost();
      return;
    }
    if (lap >= 0) lapCompleted = true;
    // A computer driver may keep the car on its lap (the calibration runs).
    const bool advance = isHuman || !driver || driver->finishedLap(lap) != 0;
    lapDistance = 0.0f;
    // A lap that is not advanced leaves lap as it is and nextCheckpoint at 0. The next accepted
    // crossing is then checkpoint 0 again and times the same lap once more.
    if (!advance) return;
    ++lap;
  }
  // With 4 checkpoints the order is 0, 1, 2, 3, 0 forwards and 0, 3, 2, 1, 0 on a reversed track.
  if (reverseTrack)
    nextCheckpoint = nextCheckpoint == 0 ? numCheckpoints - 1 : nextCheckpoint - 1;
  else
    nextCheckpoint = nextCheckpoint + 1 >= numCheckpoints ? 0 : nextCheckpoint + 1;
}

// With handOver the car drives on without its player; otherwise it is held at once. Without
// recordEnd the replay stream stays open, so the car goes on recording or playing back after its
// finish.
void Car::handleFinish(bool handOver, bool recordEnd) {
  finished = true;
  finishRecorded = recordEnd;
  if (!handOver) {
    hold(2, -1);
  } else if (isHuman) {
    if (carSim && carSim->engine.gear == -1) hold(2, -1);
    isHuman = false;
    if (carSim) carSim->setAutomatic(true);
  }
  if (!recordEnd) return;
  // The parameter hides the method of the same name, hence the explicit this.
  this->recordEnd();
  replayEnded_ = true;
}

// Gives the car a result it did not drive for; p counts from 0. Adding p to the race time keeps
// cars forced at the same moment apart: from 90.0, places 0 and 2 get 90.0 and 92.0.
void Car::forceFinish(int p) {
  finishPlace = p + 1;
  rt::vector<Car*>& order = standingsOf();
  if (p >= 0 && p < static_cast<int>(order.size())) order[static_cast<std::size_t>(p)] = this;
  bestLap = lapTimes.empty() ? 0.0f : lapTimes[0];
  raceTime += static_cast<float>(p);
  finishTime = raceTime;
  handleFinish(false, true);
}

void Car::updateRaceProgress() {
  if (!raceLine) return;
  const float length = raceLine->getLength();
  // With no earlier place, or after losing it, the whole line is searched; otherwise a nearby
  // stretch that passes close by could not be told from the right one.
  const float window = racePosition.distance == 0.0f || progressLost ? length : kProgressWindow;
  LinePosition found = racePosition;
  float d = 0.0f;
  // Progress counts as lost on a shortcut as well. racePosition keeps the last good place, and the
  // next successful search measures from there.
  if (onShortcut || !raceLineOffset(getPosition(), found, window, d)) {
    progressLost = true;
    return;
  }
  lateralSpeed = (d - lateralOffset) / SimData::stepTime;
  lateralOffset = d;
  // Old minus new: progress is made as the distance along the line falls.
  float delta = racePosition.distance - found.distance;
  racePosition = found;
  // Takes out the jump at the line's ends. On a line of 1000, going from 5 to 995 gives -990,
  // which becomes +10. The uneven limits let up to three quarters of the line count as forward
  // progress and only a quarter as backward.
  if (delta < -0.25f * length)
    delta += length;
  else if (delta > 0.75f * length)
    delta -= length;
  lapDistance += delta;
  raceDistance += delta;
  progressLost = false;
}

// The first test that tells the cars apart decides: finished, lap, checkpoints passed, then
// distance. Finished cars are compared by place, so their order stays as it was.
bool Car::aheadOf(const Car* a, const Car* b) {
  if (a->config->enableGhost && !b->config->enableGhost) return false;
  if (a->finished) return !b->finished || a->place < b->place;
  if (b->finished) return false;
  if (a->lap != b->lap) return a->lap > b->lap;
  auto progress = [](const Car* car) {
    if (!reverseTrack) return car->lastCheckpoint;
    // On a reversed track the numbers fall, so with 4 checkpoints 3, 2, 1 count as 1, 2, 3 passed.
    return car->lastCheckpoint == 0 ? 0 : numCheckpoints - car->lastCheckpoint;
  };
  const int ka = progress(a), kb = progress(b);
  if (ka != kb) return ka > kb;
  return a->raceDistance > b->raceDistance;
}

void Car::initStandings(const rt::vector<Car*>& all) { standingsOf() = all; }

void Car::updateStandings() {
  if (!raceLine) return;
  rt::vector<Car*>& order = standingsOf();
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i]->finished) continue;
    for (std::size_t j = i + 1; j < order.size(); ++j)
      if (aheadOf(order[j], order[i])) std::swap(order[i], order[j]);
  }
  // Places are written only after the sort, because aheadOf reads the place of finished cars while
  // it runs.
  for (std::size_t i = 0; i < order.size(); ++i) order[i]->place = static_cast<int32_t>(i);
}

// Needs the start distances that resetPosition works out from the grid slot, so reset calls it
// afterwards.
void Car::resetLapState() {
  lapDistance = startLapDistance;
  raceDistance = startRaceDistance;
  wrongCheckpoint = lap = lastCheckpoint = place = -1;
  nextCheckpoint = 0;
  lapsDone = 0;
  finished = raceOver = finishRecorded = onShortcut = lapCompleted = false;
  replayEnded_ = false;
  // A negative lap count would turn into a huge size without the clamp.
  const std::size_t laps = static_cast<std::size_t>(std::max(CarConfig::numLaps, 0));
  lapTimes.assign(laps, 0.0f);
  raceTime = raceStart = 0.0f;
  checkpointTimes.assign(numCheckpoints > 0 ? laps * static_cast<std::size_t>(numCheckpoints) : 0, 0.0f);
  // The place on the race line is kept too: the first progress update counts
  // from it.
  lateralOffset = 0.0f;
  if (raceLine) {
    LinePosition whole = racePosition;
    float d = 0.0f;
    if (raceLineOffset(resetPoint, whole, raceLine->getLength(), d)) {
      lateralOffset = d;
      racePosition = whole;
    }
  }
  lateralSpeed = 0.0f;
  gapValid = false;
  gap = gapTime = 0.0f;
  wrongWayStart = -1.0f;
}

// Called before the lap number goes up, so the ghost car receives the state of the lap just ended.
void Car::copyLapData(const Car& source) {
  lapTimes = source.lapTimes;
  checkpointTimes = source.checkpointTimes;
  lap = source.lap;
  lapsDone = source.lapsDone;
  lastCheckpoint = source.lastCheckpoint;
  nextCheckpoint = source.nextCheckpoint;
  wrongCheckpoint = source.wrongCheckpoint;
}

void Car::loadGhost(const rt::vector<Car*>& all) {
  auto named = [&](const rt::string& name) -> Car* {
    if (name.empty()) return nullptr;
    for (Car* car : all)
      if (car->config->getName() == name) return car;
    return nullptr;
  };
  // With both ghost cars present, the old one is shown until a new best lap brings in the newer
  // one. If only the newer exists, it is used from the start.
  ghostCar = named(config->ghostOldName);
  if (ghostCar) ghostCar->hideGhost();
  if (Car* newer = named(config->ghostNewName)) {
    newer->hideGhost();
    (ghostCar ? nextGhostCar : ghostCar) = newer;
  }
  if (!ghostCar) return;
  for (GhostBuffer& b : ghostBuffers) b.allocate(CarConfig::ghostBufferSize);
  currentGhostBuffer = 0;
  lastGhostBuffer = -1;
  Ghost::initRecorder(ownGhostRecorder, &ghostBuffers[0], 1, 60);
  Ghost::attach(ownGhostRecorder, &ghostBuffers[0]);
  ghostRecorder = &ownGhostRecorder;

  std::vector<uint8_t> bytes;
  std::string fault;
  if (!GhostFile::read(ghostBuffers[0].capacity, bytes, fault)) return;  // no ghost yet
  const int32_t got = static_cast<int32_t>(bytes.size());
  // The stored lap takes buffer 0 and its time becomes the one to beat, so recording moves to
  // buffer 1. If the file is refused, recording stays on buffer 0 and lastGhostBuffer stays -1.
  if (fault.empty() && ghostBuffers[0].takeFile(bytes.data(), got, fault)) {
    const float seconds = GhostFile::lapSeconds(bytes.data());
    bestGhostLap = seconds;
    lastGhostBuffer = 0;
    currentGhostBuffer = 1;
    Ghost::attach(ownGhostRecorder, &ghostBuffers[1]);
    LOG_MESSAGE(LOG_INFO1, kGhostFileName << ": a lap of " << seconds << " s (" << ghostBuffers[0].used
                                          << " sample bytes) for the ghost car " << ghostCar->config->getName().c_str());
    return;
  }
  const std::string aside = DamagedSave::keepAside(kGhostFileName);
  LOG_MESSAGE(LOG_WARNING, kGhostFileName << " " << fault << ": it is ignored (" << aside.c_str()
                                          << "), no ghost is shown until a lap is set");
}

void Car::ghostFileHeader(uint8_t (&header)[GhostBuffer::kFileHeader], int32_t samples, float lapSeconds) const {
  // The zeroes end the text fields and stand in for the three option words when there is no race
  // result.
  std::memset(header, 0, sizeof header);
  putWord(header, GhostBuffer::kFileMagic);
  putWord(header + 4, static_cast<uint32_t>(samples));
  const DRAV* game = DRAV::current();
  if (const RaceResult* result = game ? game->raceResult : nullptr) {
    putWord(header + 8, static_cast<uint32_t>(result->options.word[GameOptions::GHOST_WORD_1]));
    putWord(header + 12, static_cast<uint32_t>(result->options.word[GameOptions::GHOST_WORD_2]));
    putWord(header + 16, static_cast<uint32_t>(result->options.word[GameOptions::GHOST_WORD_3]));
  }
  uint32_t w;
  // Copies the float's bits unchanged, so 1.0 is stored as the bytes 00 00 80 3F.
  std::memcpy(&w, &lapSeconds, 4);
  putWord(header + 20, w);
  putText(header + 24, config->carTypeName);
  putText(header + 88, config->qzFile);
  putText(header + 152, config->colorQzFile);
  putText(header + 216, config->colorTexture);
}

void Car::writeGhostFile(float lapSeconds) {
  const GhostBuffer& samples = ghostBuffers[currentGhostBuffer];
  uint8_t header[GhostBuffer::kFileHeader];
  ghostFileHeader(header, samples.used, lapSeconds);
  const std::vector<uint8_t> image = samples.fileImage(header);
  const int32_t size = static_cast<int32_t>(image.size());
  const int32_t fd = Psx2::open(kGhostFileName, Psx2::kWriteNew);
  int32_t written = -1;
  bool stored = false;
  if (fd >= 0) {
    // close stands first in the condition below so that it runs even after a short write.
    written = Psx2::write(fd, image.data(), size);
    // The file service keeps the old file unless the whole new one is stored.
    stored = Psx2::close(fd) >= 0 && written == size;
  }
  if (stored) {
    ghostWriteReported = false;
    return;
  }
  // Warns once per run of failures; a successful write arms the warning again.
  if (ghostWriteReported) return;
  ghostWriteReported = true;
  if (fd < 0)
    LOG_MESSAGE(LOG_WARNING, kGhostFileName << " cannot be created: the best lap is shown but not kept");
  else
    LOG_MESSAGE(LOG_WARNING, kGhostFileName << ": " << std::max(written, 0) << " of " << size
                                            << " bytes stored: the best lap is shown but not kept");
}

// Called on the ghost car with a buffer owned by the recording car, which must not record into it
// while it is shown.
void Car::showGhost(GhostBuffer* buffer) {
  setEnabled(true);
  active_ = true;
  ghostShowStart = SimData::simTime;
  ghostShowing = true;
  Ghost::attach(ownGhostPlayer, buffer);
  ghostPlayer = &ownGhostPlayer;
  ghostLapStart = SimData::simTime;
}

void Car::hideGhost() {
  // While active_ is false, a later resetPosition also leaves the car disabled.
  active_ = false;
  ghostShowing = false;
  setEnabled(false);
}

template <class F>
void Car::forEachFadedPart(F f) {
  Sceno::Movable* parts[] = {body,      wheels[0],      wheels[1],       wheels[2],   wheels[3],
                             headlightsOn, headlightsOff, brakelightsOn, brakelightsOff, inCarView,
                             airbrakes[0], airbrakes[1], airbrakes[2],  airbrakes[3]};
  for (Sceno::Movable* m : parts)
    if (m) f(*m);
}

void Car::setGhostLook() {
  forEachFadedPart([](Sceno::Movable& m) { m.setFaded(1, true); });
  setCollides(false);
}

void Car::updateGhostFade(const Vector3& camera) {
  if (!ghostCar || !ghostCar->ghostShowing) return;
  // Linear between the two distances and constant outside them: from 0 at 2 to 1 at 10, a distance
  // of 6 gives 0.5.
  auto ramp = [](float d, float dMin, float vMin, float dMax, float vMax) {
    if (d < dMin) return vMin;
    if (d > dMax) return vMax;
    return vMin + (d - dMin) / (dMax - dMin) * (vMax - vMin);
  };
  const Vector3 at = ghostCar->ghostPosition;
  const float dCar = (at - getPosition()).length();
  const float dCam = (at - camera).length();
  // Whichever is nearer to the ghost, this car or the camera, sets the fade with its own limits.
  const float a = dCar < dCam ? ramp(dCar, CarConfig::ghostCarMinDistance, CarConfig::ghostCarMinValue,
                                     CarConfig::ghostCarMaxDistance, CarConfig::ghostCarMaxValue)
                              : ramp(dCam, CarConfig::ghostCameraMinDistance, CarConfig::ghostCameraMinValue,
                                     CarConfig::ghostCameraMaxDistance, CarConfig::ghostCameraMaxValue);
  // A value of 1 gives 128 and 0.5 gives 64. The configured values must stay from 0 to below 2, as
  // 2 would wrap round to 0.
  const uint8_t alpha = static_cast<uint8_t>(static_cast<int32_t>(a * 128.0f));
  ghostCar->forEachFadedPart([alpha](Sceno::Movable& m) { m.setFadeAlpha(alpha, true); });
}
