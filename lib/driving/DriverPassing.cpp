// The driver's lateral half: the other cars around it, the passing states,
// the lateral target among the neighbours and inside the road, and the
// recovery checks with the shortcut back-up.
#include <algorithm>
#include <cmath>
#include <utility>

#include "lib/carsim/CarSim.h"
#include "lib/driving/Driver.h"
#include "lib/util/ErrorStream.h"

using Driving::RacingLineData;

namespace {

// The smallest left and right edge distances over the stretch the car covers
// in t seconds (toward decreasing distance along the line).
void edgesOver(const RacingLine* line, const LinePosition& pos, float v, float t, float& left, float& right) {
  // With no racing line both distances stay Line::kNotFound. The stretch passed on is negative
  // because the car drives toward decreasing line distance.
  left = right = Line::kNotFound;
  if (line && line->getLine()) line->getMinEdgeDistances(pos, left, right, -v * t);
}

}  // namespace

// Rebuilds the table of other cars, sorted by distance ahead, and picks candidate and nearCar from
// it. The passing and lateral target steps read this table, so it has to be filled before them.
void Driver::buildOtherCars() {
  otherCount = 0;
  candidate = nearCar = -1;
  const int n = car->otherCarCount();
  if (n > kMaxOtherCars)
    FATAL_ERROR("Driver of car '%s': the race has %d other cars; a driver has room for %d", car->carName(), n,
                kMaxOtherCars);
  if (n == 0) return;
  const float lapLength = racingLine && racingLine->getLine() ? racingLine->getLine()->getLength() : 0.0f;
  const float own = car->lapDistance();
  for (int i = 0; i < n; ++i) {
    DriverCar* o = car->otherCar(i);
    OtherCar& e = others[otherCount++];
    e.car = o;
    e.ahead = o->lapDistance() - own;
    // Lap distances wrap at the start line: on a 1000 m lap, own 990 and other 10 give -980, which
    // becomes 20 ahead and 980 behind.
    if (e.ahead < 0.0f) e.ahead += lapLength;
    e.behind = e.ahead - lapLength;
    const float vo = o->forwardSpeed();
    e.flags = 0;
    // The shorter way round decides: 700 ahead on a 1000 m lap is 300 behind, so kBehind. A car
    // counted as behind gets neither kClosing nor kSlower and so cannot become the candidate.
    if (-e.behind < e.ahead) {
      e.flags |= kBehind;
    } else if (e.ahead + 3.0f * vo - 3.0f * v < 7.0f) {
      // The gap predicted for 3 s from now is under 7 m: 30 m ahead at 20 m/s against our 30 m/s
      // gives 30 + 60 - 90 = 0.
      e.flags |= kClosing;
      if (vo < v) e.flags |= kSlower;
    }
    if (e.ahead < 6.0f || e.behind > -6.0f) e.flags |= kNear;
    if (y < o->lateralOffset()) e.flags |= kOnLeft;
  }
  // Nearest ahead first. The loops in updatePassing stop at the candidate's distance and rely on
  // this order; the indices below are valid only after the sort.
  for (int i = 0; i < otherCount; ++i)
    for (int j = i + 1; j < otherCount; ++j)
      if (others[j].ahead < others[i].ahead) std::swap(others[i], others[j]);
  for (int k = 0; k < otherCount; ++k) {
    // Overwritten on each match, so the candidate is the furthest of the slower cars being closed
    // on, while nearCar keeps the first match.
    if (others[k].flags & kSlower) candidate = k;
    if (nearCar < 0 && (others[k].flags & kNear)) nearCar = k;
  }
}

void Driver::updatePassing() {
  buildOtherCars();
  const bool straight = flags & RacingLineData::kStraight;
  const bool passLeft = flags & RacingLineData::kPassLeft;
  // Toward the pass offset p: on a straight only further out, in a corner
  // there but not past the line toward the other side.
  auto passAt = [&](bool right, float p) {
    // Passing on the right with p = -2: on a straight a lane at -3 stays there, in a corner it
    // becomes -2. In a corner p = 1.5 gives 0, the race line itself.
    if (straight)
      desiredOffset = right ? std::min(desiredOffset, p) : std::max(desiredOffset, p);
    else
      desiredOffset = right ? std::min(p, 0.0f) : std::max(p, 0.0f);
  };
  auto endPass = [&]() {
    if (!straight) desiredOffset = 0.0f;
    passTarget = nullptr;
    passState = NORMAL;
  };

  if (passState == NORMAL && candidate >= 0 && v > kPassMinSpeed) {
    const OtherCar& C = others[candidate];
    const float c = C.car->lateralOffset();
    if (std::fabs(c - desiredOffset) >= kPassClearance) {
      if (!straight) desiredOffset = 0.0f;
    } else {
      // Time until the car is level with C plus 1 m, capped: 19 m ahead and 10 m/s slower gives 2
      // s. The candidate carries kSlower, which keeps the divisor above zero.
      const float t = std::min((C.ahead + 1.0f) / (v - C.car->forwardSpeed()), edgeAvoidanceTime);
      float left, right;
      edgesOver(racingLine, linePos, v, t, left, right);
      const float rate = C.car->lateralSpeed();
      // Each side collects points: one for the section's preferred side, one for the side of the
      // race line C is not on, and one for the side C is drifting away from. With passLeft, c = -2
      // and no drift, left has 2 and right 0.
      int sL = passLeft ? 1 : 0, sR = passLeft ? 0 : 1;
      ++(c < 0.0f ? sL : sR);
      if (rate < -0.75f) ++sL;
      if (rate > 0.75f) ++sR;
      const float leftOffset = c + kPassClearance, rightOffset = c - kPassClearance;
      // A side without room inside the road loses its points. right is a distance, so the right
      // edge lies at offset -right.
      if (left < leftOffset) sL = 0;
      if (-right > rightOffset) sR = 0;
      const float m = 0.5f * t * rate;
      if (left < m) sL = 0;
      if (m < -right) sR = 0;
      // Each car up to and including C closes the side it occupies as seen from y, so C itself
      // rules out one side.
      for (int k = 0; k < otherCount && others[k].ahead <= C.ahead; ++k)
        *(y < others[k].car->lateralOffset() ? &sL : &sR) = 0;
      // With no side left the section's preference decides, whatever the edges allow;
      // updateLateralTarget later limits the target to the road.
      if (sL == 0 && sR == 0)
        desiredOffset = passLeft ? leftOffset : rightOffset;
      // On a straight the lane only moves toward C.
      else if (sL > 0 && sR < sL)
        desiredOffset = straight ? std::min(desiredOffset, leftOffset) : leftOffset;
      else
        desiredOffset = straight ? std::max(desiredOffset, rightOffset) : rightOffset;
    }
    passState = PASS;
    passTarget = C.car;
    holdOffset = false;
  } else if (passState == NORMAL) {
    if (!straight) {
      if (!holdOffset) desiredOffset = 0.0f;
    } else if ((prevFlags & RacingLineData::kStraight) || finished) {
      holdOffset = false;
    } else {
      // Reached only on entering a straight, since prevFlags lacks kStraight, so the random lane
      // is drawn once and then kept. A draw of 0.75 gives 4 m to the left.
      desiredOffset = driverRandUnit() * 16.0f - 8.0f;
      holdOffset = false;
    }
  } else if (passState == PASS && otherCount > 0) {
    if (candidate >= 0 && others[candidate].car == passTarget) {
      const OtherCar& C = others[candidate];
      const float c = C.car->lateralOffset(), vC = C.car->forwardSpeed();
      // The side is read back from the lane chosen earlier. m then becomes the outermost offset on
      // that side among the cars up to C, so the lane clears them all: c = 1 and another car at
      // -1, passing right, give m = -1.
      const bool right = desiredOffset < c;
      float m = c;
      for (int k = 0; k < otherCount && others[k].ahead <= C.ahead; ++k) {
        const float l = others[k].car->lateralOffset();
        m = right ? std::min(m, l) : std::max(m, l);
      }
      passAt(right, right ? m - kPassClearance : m + kPassClearance);
      if (vC > v && C.ahead + 3.0f * vC - 3.0f * v > 7.0f) endPass();
    } else if (nearCar >= 0 && others[nearCar].car == passTarget && others[nearCar].behind >= -7.0f) {
      // The target is now close behind: the lane stays clear of it so that the car does not cut
      // across its nose. On a 1000 m lap a car 4 m back has behind = -4.
      const float m = others[nearCar].car->lateralOffset();
      const bool right = desiredOffset < m;
      passAt(right, right ? m - kPassClearance : m + kPassClearance);
    } else {
      // The target is neither candidate nor close behind. A new pass can start on the next call at
      // the earliest, as the NORMAL branches were already passed over.
      endPass();
    }
  }
}

// Starts from the desired lane, shifts it for near cars and limits it to the road last, so the
// edges win over the clearance. Needs the table from buildOtherCars.
void Driver::updateLateralTarget(float dt) {
  offsetTarget = desiredOffset;
  float left, right;
  edgesOver(racingLine, linePos, v, edgeAvoidanceTime, left, right);
  for (int k = 0; k < otherCount; ++k) {
    const OtherCar& e = others[k];
    if (!(e.flags & kNear)) continue;
    const float l = e.car->lateralOffset();
    if (std::fabs(l - offsetTarget) < kPassClearance) {
      // Also changes desiredOffset, so the shifted lane outlasts this call; the branch below
      // adjusts only the current target.
      offsetTarget = desiredOffset = (e.flags & kOnLeft) ? l - kPassClearance : l + kPassClearance;
    } else {
      // A neighbour between the car and its target stops the move short of it: y = 0, target 6 and
      // neighbour 2 give d1 = 6, d2 = 2 and a new target of 2 - kPassClearance.
      const float d1 = offsetTarget - y, d2 = l - y;
      if (d1 >= 0.0f && d2 >= 0.0f && d2 < d1)
        offsetTarget = l - kPassClearance;
      else if (d1 < 0.0f && d2 < 0.0f && d1 < d2)
        offsetTarget = l + kPassClearance;
    }
  }
  if (offsetTarget < 0.0f) {
    if (offsetTarget < -right) offsetTarget = -right;
  } else if (offsetTarget > left) {
    offsetTarget = left;
  }
  approach(dt);
}

bool Driver::checkRecovery() {
  // A condition held: its flag set with the time it began, true once it has
  // held for more than the limit; clear when it does not hold.
  auto heldOver = [this](bool holds, bool& flag, float& since, float limit) {
    if (!holds) {
      flag = false;
      return false;
    }
    // The first call on which the condition holds only starts its clock; a single break in the
    // condition restarts the wait.
    if (!flag) {
      flag = true;
      since = runTime;
      return false;
    }
    return runTime - since > limit;
  };
  // The || stops at the first condition that fires, leaving later clocks untouched. The line
  // direction points against the driving direction, so a well-aimed car has a dot product near -1;
  // above -0.785398 it is over about 38 degrees off. The stuck clock starts only after 10 s of
  // running, so it fires after 20 s at the earliest.
  const bool fire =
      heldOver(carSim->up.y < 0.0f, upsideDown, upsideDownTime, 1.0f) ||
      heldOver(runTime > 10.0f && v < 8.888889f && !finished, stuck, stuckTime, 10.0f) ||
      heldOver(carSim->forward.dot(linePos.direction) > -0.785398f, pointedAway, pointedAwayTime, 5.0f);
  if (fire) car->resetCar(0);
  return fire;
}

bool Driver::startBackingUp(CarControls& out) {
  backingUp = true;
  // Seconds of full reverse throttle that continueBackingUp counts down.
  backingUpTimer = 0.25f;
  return backUp(out) != 0;
}

int Driver::backUp(CarControls& out) {
  // Brakes before reversing: at 8 m/s forward it stays out of reverse with full brake, at 2 m/s it
  // selects reverse with full throttle.
  const bool rolling = v > 5.0f;
  out.reverse = rolling ? 0 : 1;
  out.brake = rolling ? 1.0f : 0.0f;
  out.throttle = rolling ? 0.0f : 1.0f;
  out.steering = 0.0f;
  lastControls = out;
  return 1;
}

// Expects out to hold the steering already computed, since it is halved and mirrored for driving
// backwards: 0.8 becomes -0.4. Throttle runs until the timer ends, then light braking while
// reversing faster than 7.5 m/s, then reverse is released.
void Driver::continueBackingUp(CarControls& out, float dt) {
  if (backingUpTimer > 0.0f) {
    out.brake = 0.0f;
    out.throttle = 1.0f;
    out.steering = -0.5f * out.steering;
    out.reverse = 1;
    backingUpTimer -= dt;
  } else if (lastControls.reverse && v < -7.5f) {
    out.throttle = 0.0f;
    out.brake = 0.333333f;
    out.steering = -0.5f * out.steering;
    out.reverse = 1;
  } else {
    backingUp = false;
    out.reverse = 0;
  }
}
