/*
 * Sets up script-defined effects once in start, then drives them frame by frame. The script's
 * values are copied into the fades and the dissolve at start, so later changes to the settings
 * object don't reach their durations or colours. After that, step starts transitions on exact
 * frame numbers and drawMap places the dots. The two share the frame number, so step has to run
 * before drawMap in each frame for the other cars to move.
 */
#include "tools/sceneview/AdjustersDemo.h"

#include <cstddef>
#include <cstring>

#include "game/FadeDef.h"
#include "game/SpriteDef.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/Line.h"
#include "lib/config/Class.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/config/VectorConverters.h"
#include "lib/viewer/View.h"
#include "lib/viewer/Viewer.h"

namespace sceneview {

namespace {

ClassDescription description;
const bool described = describeAtStartup<&ScreenTransitions::describe>();

// Compares by exact name; lets start tell a script that leaves an object out from one that defines
// it.
bool hasInstance(Class* cls, const char* name) {
  for (Scope* instance : cls->getInstances())
    if (std::strcmp(instance->getName(), name) == 0) return true;
  return false;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Builds the class description on the first call and returns the cached one afterwards, so the
// keys are added once.
Class* ScreenTransitions::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("ScreenTransitions");
  auto key = [&](const char* k, std::size_t offset, ValueConverter<void>* converter) {
    // The offset ties a script key to a member of the C++ object, so the converter must match that
    // member's type.
    cls->add(new InstanceVariable(SymbolName(k), static_cast<int32_t>(offset), converter, nullValue()));
  };
  key("fadeTime", offsetof(ScreenTransitions, fadeTime), ValueConverter<float>::instance());
  key("fadeColor", offsetof(ScreenTransitions, fadeColor), ValueConverter<Math::Vector3>::instance());
  key("fadeOutFrame", offsetof(ScreenTransitions, fadeOutFrame), ValueConverter<int>::instance());
  key("dissolveTime", offsetof(ScreenTransitions, dissolveTime), ValueConverter<float>::instance());
  key("dissolveFrame", offsetof(ScreenTransitions, dissolveFrame), ValueConverter<int>::instance());
  key("dissolveCamera", offsetof(ScreenTransitions, dissolveCamera), ValueConverter<rt::string>::instance());
  return cls;
}
#pragma GCC diagnostic pop

AdjustersDemo::AdjustersDemo() = default;

AdjustersDemo::~AdjustersDemo() {
  // The array holds plain pointers, so the definitions are deleted one by one.
  for (SpriteDef* def : spriteDefs_) delete def;
  spriteDefs_.release();
}

bool AdjustersDemo::start(FastMatcher* geometries, Line* line, std::string& error) {
  if (geometries) FadeDef::loadAll(*geometries);
  rt::vector<rt::string> spriteNames;
  for (Scope* instance : SpriteDef::describe()->getInstances()) spriteNames.push_back(instance->getName());
  SpriteDef::createAll(spriteNames, spriteDefs_);
  for (SpriteDef* def : spriteDefs_) def->createSprite(0);
  if (hasInstance(Map::describe(), "map")) {
    map_ = std::make_unique<Map>();
    map_->init(0);
  }
  // Borrowed, not owned: the line must outlive the calls to drawMap.
  line_ = line;
  // Without this object configured_ stays false and step starts nothing.
  if (hasInstance(ScreenTransitions::describe(), "transitions")) {
    transitions_.configure("transitions");
    configured_ = true;
    fadeIn_.setDuration(transitions_.fadeTime);
    fadeIn_.setColor(transitions_.fadeColor);
    fadeOut_.setDuration(transitions_.fadeTime);
    fadeOut_.setColor(transitions_.fadeColor);
    dissolve_.setDuration(transitions_.dissolveTime);
    // The camera is looked up only when the dissolve can run, so an unused name is not an error.
    // Looking it up here reports a wrong name before the first frame; the sprites, map and fades
    // are already set up by then.
    if (transitions_.dissolveTime > 0.0f && transitions_.dissolveFrame > 0) {
      dissolveTo_ = Base<Camera>::find(transitions_.dissolveCamera.c_str());
      if (!dissolveTo_) {
        error = "transitions.dissolveCamera: no camera '" + std::string(transitions_.dissolveCamera.c_str()) +
                "' in the loaded files";
        return false;
      }
    }
  }
  return true;
}

void AdjustersDemo::step(int frame, Viewer& viewer) {
  // Stored before the early return, because drawMap needs it even when no transitions are
  // configured.
  frame_ = frame;
  if (!configured_) return;
  const bool fades = transitions_.fadeTime > 0.0f;
  if (fades && frame == 1) {
    fadeIn_.start();
    viewer.activeTransition = &fadeIn_;
  }
  // Frames are matched by equality, so a skipped number would miss its transition. When two fall
  // on one frame the later assignment wins: with fadeOutFrame 1 the fade out replaces the fade in.
  if (fades && transitions_.fadeOutFrame > 0 && frame == transitions_.fadeOutFrame) {
    fadeOut_.start();
    viewer.activeTransition = &fadeOut_;
  }
  // dissolveTo_ is set only if the time and frame were both above 0, so neither is tested again.
  if (dissolveTo_ && frame == transitions_.dissolveFrame) {
    viewer.views[0]->setCamera(dissolveTo_);
    dissolve_.start();
    viewer.activeTransition = &dissolve_;
  }
}

void AdjustersDemo::drawMap(Lumo::RenderState& rs, Camera* camera) {
  if (!map_) return;
  // The camera first: a scrolling map follows the first dot.
  if (camera) map_->addCarDot(camera->getPosition(), camera->getDirection(), 1);
  // Two other cars along the line, one of them the ghost, ahead of the
  // camera's lap by a fifth and two fifths of the line.
  if (line_ && line_->getNumVertices() > 1) {
    const float length = line_->getLength();
    for (int k = 1; k <= 2; ++k) {
      // The dots advance 0.004 of the line per frame, a lap in 250 frames. At frame 175 the second
      // car is at 0.4 + 0.7 = 1.1 lengths, which wraps to 0.1.
      float d = length * (0.2f * float(k) + 0.004f * float(frame_));
      while (d >= length) d -= length;
      Math::Vector3 direction, point;
      if (line_->getDirAndPos(direction, point, d)) map_->addCarDot(point, direction, k == 2 ? 2 : 0);
    }
  }
  map_->draw(rs);
}

}  // namespace sceneview
