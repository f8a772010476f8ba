// The race's moments as frames of their own: with --host-frames, each is
// written whatever --host-frame-every leaves out, named by its moment.
#include "console/gs/Screen.h"
#include "game/DRAV.h"
#include "game/RaceHost.h"

namespace {

// Frames into a state before its picture is kept: its texts drawn and the
// frame drawn a frame late shown.
constexpr int32_t kMomentDelay = 4;

bool everyCarIn(RaceHost& host) {
  for (int32_t i = 0; i < host.standingsCount(); ++i) {
    const StandingsEntry car = host.standing(i);
    if (!car.ghost && !car.finished) return false;
  }
  return true;
}

}  // namespace

void DRAV::keepMomentFrames(RaceHost& host) {
  if (raceState != momentState_) {
    momentState_ = raceState;
    momentFrames_ = resultsFrames_ = 0;
    resultsKept_ = false;
  } else {
    ++momentFrames_;
  }
  if (isReplaying()) return;
  const char* label = nullptr;
  if (momentFrames_ == kMomentDelay && raceState == COUNTDOWN) label = "grid";
  if (raceState == STANDINGS) {
    if (momentFrames_ == kMomentDelay)
      label = "standings";
    else if (!resultsKept_ && momentFrames_ > kMomentDelay && everyCarIn(host) && ++resultsFrames_ >= kMomentDelay) {
      label = "results";
      resultsKept_ = true;
    }
  }
  if (label) gs::keepNextFrame(label);
}
