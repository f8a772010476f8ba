// One view of the frame loop: a rectangle of the window drawn through a
// camera, configured from the script object of its name (class "View").
// `render` builds the view's picture in a fixed order: viewport and clear,
// camera, billboards, the game's pre-draw hook, the backdrop pass, the world
// pass, the drawing lists with their five layers, the fade meshes, the lens
// glare and the game's post-draw hook.
//
// The camera is any Camera (loaded cameras are drawn too); the listener rules
// of setActive and setCamera apply to orbit cameras, the ones that carry a
// listener.
#pragma once

#include <cstdint>

#include "lib/Lumo/Window.h"
#include "lib/config/ConfigObject.h"

class Camera;
class Viewer;
namespace Lumo {
class RenderState;
}

class View : public ConfigObject {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }

  explicit View(const char* name);

  bool isActive() const { return active != 0; }
  // The camera's listener (if any) follows the switch.
  void setActive(int on);
  Camera* getCamera() const { return camera; }
  // The old camera's listener goes inactive, the new one's active while the
  // view is.
  void setCamera(Camera* c);
  Lumo::Viewport& getViewport() { return viewport; }
  // The viewport from the four fractions and the window's size.
  void updateViewport();

  virtual void render(Lumo::RenderState& rs, Viewer& viewer);
  void setupCamera(Lumo::RenderState& rs, Viewer& viewer);
  void drawBackdrop(Lumo::RenderState& rs, Viewer& viewer);
  void drawWorld(Lumo::RenderState& rs, Viewer& viewer);
  void drawLists(Lumo::RenderState& rs, Viewer& viewer);
  void drawLensGlare(Lumo::RenderState& rs, Viewer& viewer);

  // The colour of a debug line by its name's prefix.
  static const float* lineColour(const char* name);

  int32_t active = 1;
  Camera* camera = nullptr;
  Lumo::Viewport viewport;
  float viewportPosX = 0.0f, viewportPosY = 0.0f;
  float viewportWidth = 1.0f, viewportHeight = 1.0f;
  float farClippingDistance = 2000.0f;

 private:
  // Layers 0 to 4 of the drawing lists and the transparent lists, drawn and
  // emptied, for the backdrop and glare passes.
  static void drawAllLayers(Lumo::RenderState& rs, Viewer& viewer);
  void keepReadableKeys();
  void drawLines(Lumo::RenderState& rs);
};
