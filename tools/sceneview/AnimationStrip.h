// The loaded scene's animation in the viewer, and strips of it: pictures of
// the displayed frame taken at a fixed frame interval and laid side by side
// at half size in one PNG.
#pragma once

#include <string>
#include <vector>

#include "console/gs/Display.h"

namespace Lumo {
class RenderState;
}

namespace sceneview {

// One frame of the interpolators' schedules at the frame's time: the frame
// list, the step list once, then the moved movables relinked into the cells.
// The movables' own animators and the texture transform painters' run as
// they are drawn, the painters' at the frame's time too.
void animateFrame(Lumo::RenderState& rs);

class AnimationStrip {
 public:
  // "OUT.png,COUNT,EVERY": COUNT pictures, one every EVERY frames from the
  // first. False with a message for anything else.
  bool parse(const std::string& value, std::string& error);
  bool active() const { return !path_.empty(); }
  // The frames the strip needs: the last picture's frame.
  int framesNeeded() const { return 1 + (count_ - 1) * every_; }
  // True when frame `frame`'s picture (from 1) is one of the strip's still to take.
  bool wants(int frame) const;
  // While frame `frame`'s drawing is displayed: keeps its picture when it is one of the strip's.
  void frameShown(int frame, const gs::Picture& shown);
  // Writes the pictures kept so far side by side; false with a message.
  bool write(std::string& error) const;

 private:
  std::string path_;
  int count_ = 0;
  int every_ = 1;
  std::vector<gs::Picture> pictures_;
};

}  // namespace sceneview
