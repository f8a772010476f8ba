/*
 * Advances the scene's animations to the current frame time, and collects chosen displayed frames
 * into one picture, side by side at half size. The option is parsed before the first frame;
 * frameShown then keeps copies of the frames that wants accepts, and write joins them at the end.
 */
#include "tools/sceneview/AnimationStrip.h"

#include <cstdlib>

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/XformMultitexturePainter.h"
#include "lib/scene/Interpolator.h"
#include "lib/scene/Movable.h"
#include "tools/testsupport/PictureCompare.h"

namespace sceneview {

// Everything here reads frameGlobals.time, so the caller must set it first. The cell chains are
// updated last, after the interpolators have been evaluated.
void animateFrame(Lumo::RenderState& rs, bool stepList) {
  XformMultitexturePainter::interpolatorTime = frameGlobals.time;
  Sceno::Interpolator::evaluateFrameList(frameGlobals.time);
  if (stepList) Sceno::Interpolator::evaluateStepList(frameGlobals.time);
  Sceno::Movable::updateCellChainsAll(rs);
}

bool AnimationStrip::parse(const std::string& value, std::string& error) {
  const std::size_t a = value.rfind(',');
  // Splitting from the right lets the path hold commas: "a,b.png,4,10" gives the path "a,b.png".
  // The test for a == 0 keeps a - 1 from wrapping round.
  const std::size_t b = a == std::string::npos || a == 0 ? std::string::npos : value.rfind(',', a - 1);
  if (b == std::string::npos || b == 0) {
    error = "--strip '" + value + "' is not OUT.png,COUNT,EVERY or OUT.png,COUNT,cuts";
    return false;
  }
  char* end = nullptr;
  const long count = std::strtol(value.c_str() + b + 1, &end, 10);
  // The number must end exactly at the second comma, so "4x" is refused; an empty count reads as 0
  // and fails the range.
  const bool countOk = end == value.c_str() + a && count >= 1 && count <= 64;
  const bool cuts = value.compare(a + 1, std::string::npos, "cuts") == 0;
  long every = 0;
  bool everyOk = cuts;
  if (!cuts) {
    every = std::strtol(value.c_str() + a + 1, &end, 10);
    everyOk = !*end && a + 1 < value.size() && every >= 1 && every <= 100000;
  }
  if (!countOk || !everyOk) {
    error = "--strip '" + value + "' needs a count of 1 to 64 pictures and an interval of 1 to 100000 frames, or cuts";
    return false;
  }
  // Members change only after every check, so a refused value leaves the earlier settings alone.
  // For cuts every_ becomes 0.
  path_ = value.substr(0, b);
  count_ = static_cast<int>(count);
  every_ = static_cast<int>(every);
  return true;
}

bool AnimationStrip::wants(int frame) const {
  if (!active() || full() || frame < 1) return false;
  // Frames count from 1: an interval of 10 takes 1, 11, 21. The cuts branch must catch an every_
  // of 0, which cannot be a divisor.
  return takesCuts() ? cuts_.count(frame) > 0 : (frame - 1) % every_ == 0;
}

void AnimationStrip::frameShown(int frame, const gs::Picture& shown) {
  if (wants(frame)) pictures_.push_back(shown);
}

bool AnimationStrip::write(std::string& error) const {
  if (pictures_.empty()) {
    error = "--strip: no frame was displayed";
    return false;
  }
  // The first picture sets the cell size; larger ones are cropped, and smaller ones leave the fill
  // colour showing.
  const int w = pictures_[0].width / 2, h = pictures_[0].height / 2;
  gs::Picture strip;
  strip.width = w * static_cast<int>(pictures_.size());
  strip.height = h;
  strip.pixels.assign(static_cast<std::size_t>(strip.width) * h, 0xFF000000u);
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    const gs::Picture& p = pictures_[i];
    for (int y = 0; y < h && 2 * y + 1 < p.height; ++y)
      for (int x = 0; x < w && 2 * x + 1 < p.width; ++x) {
        // The mean of the 2 x 2 block, channel by channel.
        uint32_t sum[4] = {};
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const uint32_t c = p.pixels[static_cast<std::size_t>(2 * y + dy) * p.width + 2 * x + dx];
            for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
          }
        uint32_t mean = 0;
        // Adding 2 rounds to nearest: a sum of 7 gives 2. The largest sum, 1020, gives 255, so no
        // channel spills into the next.
        for (int k = 0; k < 4; ++k) mean |= ((sum[k] + 2) / 4) << (8 * k);
        strip.pixels[static_cast<std::size_t>(y) * strip.width + i * w + x] = mean;
      }
  }
  return gs::writePng(path_, strip, error);
}

}  // namespace sceneview
