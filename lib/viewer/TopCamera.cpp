/*
 * The box is the camera's whole state: zooming scales it about its centre, panning shifts it,
 * centred mode moves it ahead of the view camera, and apply turns it into the view volume.
 * updateControls should run before apply for a frame's input to show in that frame.
 */
#include "lib/viewer/TopCamera.h"

#include <algorithm>
#include <cmath>

#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/input/InputFunctions.h"
#include "lib/input/UI.h"
#include "lib/math/Quaternion.h"
#include "lib/scene/World.h"

namespace {

// Each pair min <= max, valid.
Math::Box ordered(const Math::Vector3& a, const Math::Vector3& b) {
  // Sorting each axis keeps the box valid when a negative zoom factor or a negative half size
  // swaps its corners.
  return Math::Box(Math::Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                   Math::Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)));
}

Math::Box centredOn(const Math::Box& box, const Math::Vector3& c) {
  const Math::Vector3 half = box.getSize() * 0.5f;
  return ordered(c - half, c + half);
}

}  // namespace

void TopCamera::lookDown() {
  Math::Quaternion q;
  q.fromAxisAngle(Math::Vector3(1.0f, 0.0f, 0.0f), Math::Angle(-1.5707964f));
  setOrientation(q);
}

void TopCamera::init(UI* ui) {
  input = ui;
  setFarClipping(10000.0f);
  setNearClipping(5.0f);
  setProjectionMode(1);
  setFov(Math::Angle(2.7925267f));
  // Without a world the box stays empty, and the validity tests here and in apply then skip
  // setViewBox.
  box.setEmpty();
  if (Sceno::World* w = Sceno::World::getWorld()) {
    const float x0 = w->getOriginX(), z0 = w->getOriginZ();
    const float x1 = x0 + static_cast<float>(w->getCellsX()) * w->getCellSize();
    const float z1 = z0 + static_cast<float>(w->getCellsZ()) * w->getCellSize();
    box = ordered(Math::Vector3(x0, -10.0f, z0), Math::Vector3(x1, 10.0f, z1));
  }
  lookDown();
  if (box.isValid()) setViewBox(box);
  steering = 0;
}

void TopCamera::updateControls(float dt) {
  steering = 0;
  if (!input) return;
  const float x = input->value(UI_MAIN_ANALOG_LEFT) - input->value(UI_MAIN_ANALOG_RIGHT);
  const float y = input->value(UI_MAIN_ANALOG_UP) - input->value(UI_MAIN_ANALOG_DOWN);
  if (input->isDown(UI_TOP_CAMERA_ZOOM)) {
    if (input->pressed(UI_TOP_CAMERA_ZOOM)) {
      // The first frame of a press only records the stick, so an already tilted stick does not
      // make the box jump.
      zoomReference = y;
    } else {
      // A deflection of 1 from the reference with dt 0.02 gives 1.01, a box one percent larger.
      const float f = (y - zoomReference) * 0.5f * dt + 1.0f;
      const Math::Vector3 c = box.getCentre(), half = box.getSize() * (0.5f * f);
      box = ordered(c - half, c + half);
      steering = 1;
    }
  }
  if (input->isDown(UI_TOP_CAMERA_PAN)) {
    if (input->pressed(UI_TOP_CAMERA_PAN)) {
      panReference[0] = -x;
      panReference[1] = y;
    } else {
      const float px = -x - panReference[0], py = y - panReference[1];
      if (px != 0.0f || py != 0.0f) {
        const Math::Vector3 size = box.getSize();
        // The step scales with the box: width 1000, deflection 1 and dt 0.02 move it 5 units.
        const Math::Vector3 move(size.x * px * dt * 0.25f, 0.0f, size.z * py * dt * 0.25f);
        box = ordered(box.min + move, box.max + move);
      }
      steering = 1;
    }
  }
}

void TopCamera::apply(Lumo::RenderState& rs, Camera& viewCamera) {
  // Before init there is no box to centre.
  if (centred && box.isValid()) {
    const float diagonal = box.getSize().length();
    box = centredOn(box, viewCamera.getPosition() + viewCamera.getDirection() * (diagonal * 0.4f));
  }
  lookDown();
  if (box.isValid()) setViewBox(box);
  applyToRenderState(rs);
  rs.transformStack->modelViewChanged();
  rs.setCamera(&viewCamera);
}
