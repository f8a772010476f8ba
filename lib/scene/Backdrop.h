// Background geometry outside the grid: the sky, far scenery and overlays.
// A backdrop goes into one of two lists at its initialisation: the pre-draw
// list, which each view draws before the world, ordered by ascending
// priority (equal ones in initialisation order), or the post-draw list,
// which it draws after the world. A backdrop of priority p turns about y at
// log10(2p) degrees per second, under its own rotation in place of the
// current model matrix; one of priority 0 or less does not turn.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Registered.h"

namespace Sceno {

class Backdrop : public Registered<Backdrop, Geometry> {
 public:
  static constexpr const char* qzName = "Sceno::Backdrop";

  Backdrop() = default;
  // Leaves its list.
  ~Backdrop() override;
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;

  Qz::FieldList fields();
  // The speed, the list, no fog, and every mesh drawn solid.
  void init();
  // One turning step (unless paused), then the level under the rotation.
  void draw(Lumo::RenderState& rs) override;

  static void drawPreDrawList(Lumo::RenderState& rs);
  static void drawPostDrawList(Lumo::RenderState& rs);
  // The last run of decimal digits in the text; 0 without one.
  void setPriorityFromName(const char* text);

  int32_t getPriority() const { return priority; }
  void setPriority(int32_t p) { priority = p; }
  bool getPostDraw() const { return postDraw; }
  void setPostDraw(bool on) { postDraw = on; }
  bool getRotating() const { return rotating; }
  void setRotating(bool on) { rotating = on; }
  bool getDrawAlways() const { return drawAlways; }
  void setDrawAlways(bool on) { drawAlways = on; }

  static inline Array<Backdrop*> preDrawList;
  static inline Array<Backdrop*> postDrawList;

  int32_t priority = 0;
  bool postDraw = false;
  bool rotating = true;
  bool drawAlways = false;
  float rotationAngle = 0.0f;
  // Degrees per second.
  float rotationSpeed = 0.0f;
};

}  // namespace Sceno
