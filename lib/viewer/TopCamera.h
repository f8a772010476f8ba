// The viewer's top camera: an orthographic view straight down on a box over
// the world grid, zoomed and panned from a controller. In centred mode the
// box follows the region just ahead of the view's own camera. `apply` draws
// through it while the render state's camera stays the view's, so level of
// detail and culling are the view camera's.
#pragma once

#include <cstdint>

#include "lib/Lumo/Camera.h"
#include "lib/math/Box.h"

class UI;

class TopCamera : public Camera {
 public:
  TopCamera() = default;

  // The controller, the orthographic set-up and the box over the first
  // world's grid (an empty box without a world).
  void init(UI* input);
  // The steering update; nothing without a controller.
  void updateControls(float dt);
  // Drawing through the top camera for the view camera; the camera's own
  // apply stays.
  using Camera::apply;
  void apply(Lumo::RenderState& rs, Camera& viewCamera);

  const Math::Box& getBox() const { return box; }
  void setBox(const Math::Box& b) { box = b; }
  int32_t isSteering() const { return steering; }
  int32_t isCentred() const { return centred; }
  void setCentred(int32_t on) { centred = on; }

 private:
  void lookDown();

  Math::Box box;
  UI* input = nullptr;
  float zoomReference = 0.0f;
  float panReference[2] = {0.0f, 0.0f};
  int32_t steering = 0;
  int32_t centred = 0;
};
