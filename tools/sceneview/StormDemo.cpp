/*
 * Sends one ray through a lightning trigger at a chosen frame, carrying a car of its own as the
 * body. start refuses to arm the demo unless the host has lightning with a bound trigger, and step
 * then counts its own calls up to that frame.
 */
#include "tools/sceneview/StormDemo.h"

#include "lib/Lumo/Base.h"
#include "lib/scene/Lightning.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Trigger.h"
#include "tools/scenebuild/StormScene.h"
#include "tools/sceneview/TriggerQuery.h"

namespace sceneview {

void StormDemo::addTo(SceneHost::Settings& settings) {
  settings.enableLightning = true;
  settings.lightningSoundFilename = "thunder";
  settings.lightningSoundPriority = 2;
}

bool StormDemo::start(const SceneHost& host, int frame, std::string& error) {
  if (!host.lightning()) {
    error = "the scene host made no lightning";
    return false;
  }
  if (host.lightning()->boundTriggers() == 0 || !Base<Sceno::Trigger>::find("storm@0")) {
    error = "no lightning trigger 'storm@0' is bound (--scene storm has it, examples/storm.drv binds it)";
    return false;
  }
  frame_ = frame;
  car_ = new Sceno::Movable();
  car_->setName("stormCar");
  return true;
}

StormDemo::~StormDemo() { delete car_; }

void StormDemo::step() {
  // Nothing is counted before start succeeds. The count rises before the compare, so frame 1 means
  // the first call.
  if (!active() || ++shown_ != frame_) return;
  const scenebuild::StormLayout l = scenebuild::stormLayout();
  const scenebuild::Vec3 from = l.along(l.triggerAt - 1.0f, 0.0f, 1.0f);
  TriggerQuery(1, car_)
      .ray(Math::Vector3(from.x, from.y, from.z), Math::Vector3(l.forward.x, 0.0f, l.forward.z), 2.0f)
      .throughWorld();
}

}  // namespace sceneview
