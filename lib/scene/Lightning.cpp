/*
 * Runs a storm flash that contact with a trigger may start. init reads the script, gathers the
 * shadow and anti-lightning geometry by name and registers `touched` with the triggers. `touched`
 * only stamps the frame; update, called later in the same frame, makes the random draw and from
 * then on steps the flash by its age. pulseAt turns that age into pulse or no pulse, which drives
 * both the geometry and the render state's colour scale.
 */
#include "lib/scene/Lightning.h"

#include <cstddef>
#include <string>

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/RenderState.h"
#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/config/VectorConverters.h"
#include "lib/scene/Static.h"
#include "lib/scene/Trigger.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/TimeBase.h"

namespace Sceno {

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Lightning::describe>();

template <class T>
InstanceVariable* key(const char* name, std::size_t offset) {
  return new InstanceVariable(SymbolName(name), offset, ValueConverter<T>::instance(), nullValue());
}

}  // namespace

// offsetof on a class with virtual functions is conditionally supported; the
// compilers we use give the plain byte offset.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Lightning::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Lightning");
  using T = Lightning;
  using Names = rt::vector<rt::string>;
  cls->add(key<bool>("enabled", offsetof(T, enabled)))
      ->add(key<Names>("shadowGeoNames", offsetof(T, shadowGeoNames)))
      ->add(key<Names>("antiLightningGeoNames", offsetof(T, antiLightningGeoNames)))
      ->add(key<Names>("triggerNames", offsetof(T, triggerNames)))
      ->add(key<Math::Vector3>("amplitude", offsetof(T, amplitude)))
      ->add(key<Math::Vector3>("threshold", offsetof(T, threshold)))
      ->add(key<int>("duration", offsetof(T, duration)))
      ->add(key<float>("frequency", offsetof(T, frequency)))
      ->add(key<rt::vector<int>>("flashDuration", offsetof(T, flashDuration)));
  return cls;
}
#pragma GCC diagnostic pop

Lightning::Lightning() : ConfigObject("Lightning") {}

Lightning::~Lightning() {
  shadowGeos_.release();
  antiGeos_.release();
}

// The modulo by 131072 in update uses the low 17 bits alone, so cutting the count to 32 bits loses
// nothing.
uint32_t Lightning::timeBaseDraw() { return static_cast<uint32_t>(TimeBase::now()); }

int Lightning::configure(const char* newName) {
  const int result = ConfigObject::configure(newName);
  // The last entry is the one that matters here, since pulseAt repeats it without end and divides
  // by it. The whole list is replaced: {3, 0} becomes {6}, with pulses on frames 0, 6 and 12.
  if (flashDuration.empty() || flashDuration.back() <= 0) {
    LOG_MESSAGE(LOG_WARNING, "Lightning '" << name << "': flashDuration "
                                           << (flashDuration.empty() ? "is empty"
                                                                     : "ends in " + std::to_string(flashDuration.back()))
                                           << "; the pulses come every " << kDefaultFlashDuration << " frames");
    flashDuration.assign(1, kDefaultFlashDuration);
  }
  return result;
}

void Lightning::init() {
  configure();
  shadowGeos_.clear();
  antiGeos_.clear();
  for (const rt::string& base : shadowGeoNames) collect(base, shadowGeos_, true);
  for (const rt::string& base : antiLightningGeoNames) collect(base, antiGeos_, false);
  bindTriggers();
  setGeometryState(true);
}

void Lightning::collect(const rt::string& base, Array<Geometry*>& into, bool hide) {
  const rt::string pattern = base + "@*";
  // Both results: each search has its own array.
  Array<StaticGeo*>& statics = Base<StaticGeo>::findMatching(pattern.c_str());
  Array<Trigger*>& triggers = Base<Trigger>::findMatching(pattern.c_str());
  if (statics.empty() && triggers.empty()) {
    LOG_MESSAGE(LOG_WARNING, "Cannot find shadow geo " << base);
    return;
  }
  LOG_MESSAGE(LOG_INFO2, "Found shadow geo " << base);
  for (StaticGeo* s : statics) {
    s->setHidden(hide);
    into.append(s);
  }
  for (Trigger* t : triggers)
    if (Geometry* g = t->origGeo) {
      g->setHidden(hide);
      into.append(g);
    }
}

void Lightning::bindTriggers() {
  boundTriggers_ = 0;
  for (const rt::string& base : triggerNames) {
    const rt::string pattern = base + "@*";
    Array<Trigger*>& found = Base<Trigger>::findMatching(pattern.c_str());
    if (found.empty()) LOG_MESSAGE(LOG_WARNING, "Cannot find lightning trigger " << base);
    for (Trigger* t : found) {
      t->addListener(&touched, 0, this);
      ++boundTriggers_;
    }
  }
}

void Lightning::touched(int, void* lightning, Movable*) {
  static_cast<Lightning*>(lightning)->triggeredFrame = frameGlobals.frameCounter;
}

void Lightning::setGeometryState(bool normal) {
  for (Geometry* g : shadowGeos_) g->setHidden(normal);
  for (Geometry* g : antiGeos_) g->setHidden(!normal);
}

// Takes each interval off `a` until `a` falls inside one; past the end the last interval repeats.
// With {4, 10}, frame 14 loses 4 and then 10, leaving 0 % 10, a pulse; frame 7 loses 4, leaving 3
// % 10, none. `a` must not be negative.
int Lightning::pulseAt(int32_t a) const {
  int d = flashDuration.empty() || flashDuration.back() <= 0 ? kDefaultFlashDuration : flashDuration.back();
  for (int value : flashDuration) {
    if (a < value) {
      d = value;
      break;
    }
    a -= value;
  }
  return a % d == 0 ? 1 : 0;
}

void Lightning::update(Lumo::RenderState& rs) {
  if (!enabled) return;
  const int32_t now = frameGlobals.frameCounter;
  if (!flashing) {
    // Contact counts only in the frame it happened in. Each view's update draws again until one of
    // them starts the flash.
    if (triggeredFrame == now) {
      const float r = static_cast<float>(random() % kRandomRange) / static_cast<float>(kRandomRange);
      // At the default frequency of 0.001, remainders 0 to 131 of the 131072 start a flash.
      if (r < frequency) {
        flashing = 1;
        startFrame = now;
        // A flash that ended on a pulse frame leaves `pulse` at 1, and the comparison below then
        // sees no change at frame 0; switching the geometry here covers that case.
        setGeometryState(false);
        if (startFunction) startFunction(startData);
      }
    }
  } else if (now - startFrame >= duration) {
    flashing = 0;
    setGeometryState(true);
  }
  // Written on every enabled update, so the scaling is also switched off once the flash is over.
  rs.setColorScaling(flashing);
  if (!flashing) return;
  const int p = pulseAt(now - startFrame);
  if (p != pulse) {
    pulse = p;
    setGeometryState(!pulse);
  }
  // Off the pulse the scale is 1 and the offset alone still applies; on it, an amplitude of 0.99
  // gives 1.99.
  const float k = static_cast<float>(pulse);
  rs.setColorScale(Math::Vector3(1.0f + amplitude.x * k, 1.0f + amplitude.y * k, 1.0f + amplitude.z * k));
  rs.setColorOffset(threshold);
}

}  // namespace Sceno
