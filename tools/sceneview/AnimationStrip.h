// The loaded scene's animation in the viewer, and strips of it: pictures of
// the displayed frame taken at a fixed frame interval, or at the frames
// marked as cuts, and laid side by side at half size in one PNG.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "console/gs/Display.h"

namespace Lumo {
class RenderState;
}

namespace sceneview {

// One frame of the interpolators' schedules at the frame's time: the frame
// list, the step list once (unless the physics steps evaluate it), then the
// moved movables relinked into the cells.
// The movables' own animators and the texture transform painters' run as
// they are drawn, the painters' at the frame's time too.
void animateFrame(Lumo::RenderState& rs, bool stepList = true);

class AnimationStrip {
 public:
  // "OUT.png,COUNT,EVERY": COUNT pictures, one every EVERY frames from the
  // first; "OUT.png,COUNT,cuts": the first COUNT frames marked by cut().
  // False with a message for anything else.
  bool parse(const std::string& value, std::string& error);
  bool active() const { return !path_.empty(); }
  bool takesCuts() const { return every_ == 0; }
  // The frames the strip needs: the last picture's frame; for cuts, up to
  // kCutFrames.
  int framesNeeded() const { return takesCuts() ? kCutFrames : 1 + (count_ - 1) * every_; }
  // Every picture is taken.
  bool full() const { return active() && static_cast<int>(pictures_.size()) >= count_; }
  // Frame `frame`'s picture (from 1) begins a new shot.
  void cut(int frame) { cuts_.insert(frame); }
  // True when frame `frame`'s picture (from 1) is one of the strip's still to take.
  bool wants(int frame) const;
  // While frame `frame`'s drawing is displayed: keeps its picture when it is one of the strip's.
  void frameShown(int frame, const gs::Picture& shown);
  // Writes the pictures kept so far side by side; false with a message.
  bool write(std::string& error) const;

 private:
  std::string path_;
  int count_ = 0;
  // 0: at the cuts.
  int every_ = 1;
  std::set<int> cuts_;
  std::vector<gs::Picture> pictures_;

  static constexpr int kCutFrames = 120 * 60;
};

}  // namespace sceneview
