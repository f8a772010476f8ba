/*
 * Asks its lines in script order to place the camera and remembers the index of the first that
 * accepts. instance() makes the one director on demand, configures it and creates its DirectorLine
 * objects, which it owns and deletes. After discard(), pointers to the director, its lines or
 * their shots must not be used.
 */
#include "game/Director.h"

#include <cstddef>

#include "game/DirectorLine.h"
#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Director::describe>();

Director* theDirector = nullptr;

}  // namespace

Director::~Director() {
  for (DirectorLine* l : lines) delete l;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Director::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Director");
  cls->add(new InstanceVariable(SymbolName("lines"), offsetof(Director, lineNames),
                                ValueConverter<rt::vector<rt::string>>::instance(), nullValue()));
  return cls;
}
#pragma GCC diagnostic pop

Director* Director::instance() {
  if (!theDirector) {
    theDirector = new Director();
    theDirector->init();
  }
  return theDirector;
}

void Director::discard() {
  delete theDirector;
  theDirector = nullptr;
}

void Director::init() {
  // Has to come first, as it fills lineNames.
  configure("director");
  for (const rt::string& lineName : lineNames) {
    lines.push_back(new DirectorLine());
    lines.back()->init(lineName.c_str());
  }
}

int Director::evaluate(const Line* carLine, OrbitCamera& camera, MovableBody* followed, MovableBody* second,
                       int* changed, float x) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i]->evaluate(carLine, camera, followed, second, changed, x)) continue;
    const auto index = static_cast<int32_t>(i);
    // *changed is set here but not cleared, so the caller resets it before the call.
    if (index != current && changed) *changed = 1;
    current = index;
    return 1;
  }
  return 0;
}

Shot* Director::currentShot() const {
  // The index starts at 0 even when there are no lines, hence the upper bound.
  if (current < 0 || static_cast<std::size_t>(current) >= lines.size()) return nullptr;
  return lines[static_cast<std::size_t>(current)]->currentShot();
}
