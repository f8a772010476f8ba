#include "lib/viewer/View.h"

#include "lib/Lumo/Camera.h"
#include "lib/Lumo/RenderState.h"
#include "lib/viewer/Viewer.h"

View::View(const char* name) : name_(name ? name : "") {}

void View::render(Lumo::RenderState& rs, Viewer& viewer) {
  rs.currentView = this;
  viewport_.apply(rs, 1, 1, 1);
  if (!camera_) return;
  camera_->apply(rs);
  viewer.callPreDrawHook();
  if (scene_) scene_(sceneUser_, rs, *this, viewer.currentViewIndex);
  viewer.callPostDrawHook();
}
