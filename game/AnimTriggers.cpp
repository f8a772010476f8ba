/*
 * Reads trigger groups and sounds from script values and binds them to the loaded scene. The two
 * converters turn nested arrays into definition lists; setup then makes the sounds, gathers the
 * matching triggers into groups and hands each group to applyDef, which resolves the hide and
 * target names and adds the listeners. From then on a touch goes straight to AnimTrigger. The
 * groups live in all(), the definitions and sounds in configured, and clearAll frees both. The
 * scene has to be loaded before setup, because names are looked up there and not again.
 */
#include "game/AnimTriggers.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "game/TriggerBindings.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/FastMatcher.h"
#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"
#include "lib/config/VectorConverters.h"
#include "lib/scene/Interpolator.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Static.h"
#include "lib/scene/Trigger.h"
#include "lib/sound/Context.h"
#include "lib/sound/Source.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/StringUtil.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&AnimTriggers::describe>();

// Owns the sound sources through its sounds list; the groups only borrow them. Set by setup, freed
// by clearAll.
AnimTriggers* configured = nullptr;

// The array's element i, or null beyond it.
Value* element(ArrayValue* array, int32_t i) { return i < array->Size() ? array->Get(i) : nullptr; }

// A value that is no array or is too short gives the defaults, whose empty type makes applyDef
// pass the entry over.
AnimDef animDef(Value* value) {
  AnimDef a;
  if (!value->IsArray() || static_cast<ArrayValue*>(value)->Size() < 3) return a;
  auto* v = static_cast<ArrayValue*>(value);
  valueToFloat(v->Get(0), a.number);
  valueToString(v->Get(1), a.targetName);
  valueToString(v->Get(2), a.type);
  if (Value* e = element(v, 3)) {
    int on = 0;
    valueToInt(e, on);
    a.alignToCar = on != 0;
  }
  if (Value* e = element(v, 4)) {
    float degrees = 0.0f;
    valueToFloat(e, degrees);
    // 90 in the script is stored as about 1.571.
    a.angleOffset = degrees * kDegreesToRadians;
  }
  return a;
}

// One animation (an array whose first value is not an array), or a list of
// them; anything else gives none.
rt::vector<AnimDef> animDefs(Value* value) {
  rt::vector<AnimDef> list;
  if (!value->IsArray()) return list;
  auto* v = static_cast<ArrayValue*>(value);
  // The first value tells the two forms apart: {0, "piece", "TM"} is one animation, {{0, "piece",
  // "TM"}} a list of one. An empty array gives an empty list.
  if (v->Size() > 0 && !v->Get(0)->IsArray()) {
    list.push_back(animDef(v));
    return list;
  }
  for (int32_t i = 0; i < v->Size(); ++i) list.push_back(animDef(v->Get(i)));
  return list;
}

}  // namespace

// A value that is not an array returns 0 and leaves the field as it was.
template <>
int ValueConverter<AnimTriggerDefList>::convertValue(Value* value, void* field) {
  if (!value->IsArray()) return 0;
  auto& list = *static_cast<AnimTriggerDefList*>(field);
  auto* elements = static_cast<ArrayValue*>(value);
  // Sized up front, so a malformed element still holds its place and list[i] stays the script's
  // element i. The previous content is dropped.
  list.assign(static_cast<std::size_t>(elements->Size()), AnimTriggerDef());
  for (int32_t i = 0; i < elements->Size(); ++i) {
    Value* e = elements->Get(i);
    if (!e->IsArray() || static_cast<ArrayValue*>(e)->Size() < 3) continue;
    auto* v = static_cast<ArrayValue*>(e);
    AnimTriggerDef& d = list[static_cast<std::size_t>(i)];
    valueToString(v->Get(0), d.namePattern);
    valueToStringArray(v->Get(1), d.hideNames);
    d.animations = animDefs(v->Get(2));
    if (Value* delay = element(v, 3)) valueToFloat(delay, d.hideDelay);
    if (Value* hidden = element(v, 4)) {
      int on = 1;
      valueToInt(hidden, on);
      d.startHidden = on != 0;
    }
  }
  return 1;
}

// Unlike in the trigger list, a malformed element leaves no entry here. The order is kept because
// applyDef takes the first sound whose pattern matches.
template <>
int ValueConverter<AnimSoundDefList>::convertValue(Value* value, void* field) {
  if (!value->IsArray()) return 0;
  auto& list = *static_cast<AnimSoundDefList*>(field);
  list.clear();
  auto* elements = static_cast<ArrayValue*>(value);
  for (int32_t i = 0; i < elements->Size(); ++i) {
    Value* e = elements->Get(i);
    if (!e->IsArray() || static_cast<ArrayValue*>(e)->Size() < 3) continue;
    auto* v = static_cast<ArrayValue*>(e);
    AnimSoundDef s;
    valueToString(v->Get(0), s.triggerPattern);
    valueToString(v->Get(1), s.soundName);
    s.environment = v->Get(2)->IsTrue();
    if (Value* volume = element(v, 3)) valueToFloat(volume, s.volume);
    if (Value* pitch = element(v, 4)) valueToFloat(pitch, s.pitch);
    list.push_back(s);
  }
  return 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Builds the class once; later calls return the cached one. The two lists are written at their
// offsets inside the object, while maxRotationVariance is a single shared value that
// AnimTrigger::fire reads when it turns a piece.
Class* AnimTriggers::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("AnimTriggers");
  cls->add(new InstanceVariable(SymbolName("animTriggers"), static_cast<int32_t>(offsetof(AnimTriggers, animTriggers)),
                                ValueConverter<AnimTriggerDefList>::instance(), nullValue()));
  cls->add(new InstanceVariable(SymbolName("sounds"), static_cast<int32_t>(offsetof(AnimTriggers, sounds)),
                                ValueConverter<AnimSoundDefList>::instance(), nullValue()));
  cls->add(new StaticVariable(SymbolName("maxRotationVariance"), &maxRotationVariance,
                              ValueConverter<Math::Angle>::instance(), makeAngleValue(maxRotationVariance)));
  return cls;
}
#pragma GCC diagnostic pop

rt::vector<AnimTrigger*>& AnimTriggers::all() {
  // Built on first use, so it does not depend on start-up order. It holds pointers, so a growing
  // list does not move the groups that listeners refer to.
  static rt::vector<AnimTrigger*> groups;
  return groups;
}

AnimTriggers* AnimTriggers::current() { return configured; }

// Listeners go first: they hold raw group pointers, which must not outlive the groups. The sounds
// go before the object whose list holds them. A second call finds nothing left to free.
void AnimTriggers::clearAll() {
  // Only the triggers still loaded: the scene may have gone first.
  auto group = [](void* d) {
    for (AnimTrigger* g : all())
      if (d == g) return true;
    return false;
  };
  for (Sceno::Trigger* t : Base<Sceno::Trigger>::instances) dropBindings(t->listeners, t->listenerData, group);
  for (AnimTrigger* g : all()) delete g;
  all().clear();
  if (configured)
    for (AnimSoundDef& s : configured->sounds) delete s.source;
  delete configured;
  configured = nullptr;
}

// "gate01@a" gives "gate01", and "a@b@c" gives "a@b".
rt::string AnimTriggers::groupName(const char* triggerName) {
  const char* at = std::strrchr(triggerName, '@');
  return at ? rt::string(triggerName, static_cast<std::size_t>(at - triggerName)) : rt::string(triggerName);
}

int AnimTriggers::suffixLength(const rt::string& pattern) {
  int n = 0;
  for (std::size_t i = pattern.size(); i > 0 && pattern[i - 1] == '?'; --i) ++n;
  return n;
}

bool AnimTriggers::substituteSuffix(rt::string& name, const rt::string& suffix) {
  if (name.size() < suffix.size()) return false;
  name.replace(name.size() - suffix.size(), suffix.size(), suffix);
  return true;
}

namespace {

// A table of every named object of T (with the groups' members when asked),
// sorted for lookups.
template <class T>
FastMatcher* nameTable(bool withGroups) {
  // Counted first because the table gets its size when it is made, so both passes must skip the
  // same unnamed objects. The caller owns the table.
  int n = 0;
  auto count = [&n](T* object) {
    if (object->getName()) ++n;
  };
  for (T* o : Base<T>::instances) count(o);
  if (withGroups)
    for (Array<T*>* group : Base<T>::groups)
      for (T* o : *group) count(o);
  auto* table = new FastMatcher(n);
  auto add = [table](T* object) {
    if (object->getName()) table->add(object->getName(), object);
  };
  for (T* o : Base<T>::instances) add(o);
  if (withGroups)
    for (Array<T*>* group : Base<T>::groups)
      for (T* o : *group) add(o);
  table->sort();
  return table;
}

// A copy of the lookup: the matcher's array is overwritten by the next one.
rt::vector<void*> matches(FastMatcher& table, const rt::string& pattern) {
  Array<void*>& found = table.findMatching(pattern.c_str());
  return rt::vector<void*>(found.begin(), found.end());
}

// Names already warned about in this set-up.
std::set<std::string>* warned = nullptr;

// A name is reported once per setup, whichever definition it came from. With no set in place, as
// when applyDef is called outside setup, the warning is logged on each call.
void warnShortName(const AnimTriggerDef& def, const rt::string& name) {
  if (warned && !warned->insert(std::string(name.c_str())).second) return;
  LOG_MESSAGE(LOG_WARNING, "AnimTriggers '" << def.namePattern << "': the name '" << name
                                            << "' is shorter than the pattern's " << AnimTriggers::suffixLength(def.namePattern)
                                            << " trailing '?' and stays as it is");
}

}  // namespace

// Expects no configured object yet; an earlier one has to go through clearAll first. Sounds are
// made before the definitions are applied, since applyDef copies their source pointers into the
// groups.
void AnimTriggers::setup(Sound::Context* context, int hitPriority, int environmentPriority) {
  configured = new AnimTriggers;
  configured->configure("");
  std::set<std::string> warnedNames;
  warned = &warnedNames;

  FastMatcher* triggers = nameTable<Sceno::Trigger>(false);
  FastMatcher* statics = nameTable<Sceno::Static>(true);
  FastMatcher* movables = nameTable<Sceno::Movable>(true);

  for (AnimSoundDef& s : configured->sounds) {
    s.source = new Sound::Source(s.soundName.c_str(), 1, 0, s.environment ? environmentPriority : hitPriority);
    if (context) context->addSource(s.source);
    s.source->setVolume(s.volume);
    s.source->setPitch(s.pitch);
  }

  for (const AnimTriggerDef& def : configured->animTriggers) {
    const rt::string pattern = def.namePattern + "@*";
    // The groups this definition reaches, each once, so that applyDef runs once per group and only
    // after its matching triggers are in.
    rt::vector<AnimTrigger*> collected;
    for (void* found : matches(*triggers, pattern)) {
      auto* trigger = static_cast<Sceno::Trigger*>(found);
      const rt::string name = groupName(trigger->getName());
      AnimTrigger* group = nullptr;
      for (AnimTrigger* g : collected)
        if (g->name == name) group = g;
      if (!group) {
        // An earlier definition may have made the group already; the same object is then used
        // again.
        for (AnimTrigger* g : all())
          if (g->name == name) group = g;
        if (!group) {
          group = new AnimTrigger(name.c_str());
          all().push_back(group);
        }
        collected.push_back(group);
      }
      group->addTrigger(trigger);
    }
    if (collected.empty()) LOG_MESSAGE(LOG_INFO2, "AnimTriggers: no trigger matches '" << pattern << "'");
    const int n = suffixLength(def.namePattern);
    for (AnimTrigger* group : collected) applyDef(*group, def, n, configured->sounds, *statics, *movables);
  }

  delete triggers;
  delete statics;
  delete movables;
  // The set is local to this call, so the pointer must not outlast it.
  warned = nullptr;
}

void AnimTriggers::applyDef(AnimTrigger& group, const AnimTriggerDef& def, int suffixLength,
                            const AnimSoundDefList& sounds, FastMatcher& statics, FastMatcher& movables) {
  group.startHidden = def.startHidden;
  group.hideDelay = def.hideDelay;
  rt::string suffix;
  if (suffixLength > 0 && group.name.size() >= static_cast<std::size_t>(suffixLength))
    suffix = group.name.substr(group.name.size() - static_cast<std::size_t>(suffixLength));
  auto named = [&](const rt::string& name) {
    rt::string out = name;
    if (!suffix.empty() && !substituteSuffix(out, suffix)) warnShortName(def, name);
    return out;
  };

  for (const rt::string& hide : def.hideNames) {
    const rt::string name = named(hide);
    bool any = false;
    // Statics may carry an "@" ending as triggers do: "wall" also finds "wall@1". Movables are
    // looked up by the plain name only.
    for (const rt::string& pattern : {name, name + "@*"})
      for (void* s : matches(statics, pattern)) {
        auto* st = static_cast<Sceno::Static*>(s);
        st->setHidden(false);
        group.hideStatics.push_back(st);
        any = true;
      }
    for (void* m : matches(movables, name)) {
      auto* mv = static_cast<Sceno::Movable*>(m);
      mv->setHidden(false);
      mv->setEnabled(true);
      group.hideMovables.push_back(mv);
      any = true;
    }
    if (!any) LOG_MESSAGE(LOG_INFO2, "AnimTriggers '" << group.name << "': nothing to hide named '" << name << "'");
  }
  // With no intact scenery to stand in for them, the pieces are shown from the start. This has to
  // come before collectTargets, which applies the flag.
  if (group.hideStatics.empty() && group.hideMovables.empty()) group.startHidden = false;

  for (const AnimDef& anim : def.animations) {
    if (!anim.animatesMovables()) continue;
    const rt::string name = named(anim.targetName);
    const rt::vector<void*> found = matches(movables, name);
    if (found.empty()) LOG_MESSAGE(LOG_INFO2, "AnimTriggers '" << group.name << "': no movable '" << name << "'");
    for (void* m : found) {
      auto* mv = static_cast<Sceno::Movable*>(m);
      group.targets.push_back(AnimTarget());
      // The reference holds until the next push_back on targets; collectTargets adds only to the
      // target's own interpolator list.
      AnimTarget& target = group.targets.back();
      target.movable = mv;
      target.alignToCar = anim.alignToCar;
      target.angleOffset = anim.angleOffset;
      if (anim.alignToCar) {
        // Rows of the local matrix are its axes: m20 is float 8.
        const Math::Matrix4& local = mv->transformMatrix;
        // The inverse of placeTurned: m[8] = 1 and m[0] = 0 give pi/2. Saved here, before fire can
        // turn the piece, so that reset can restore it.
        target.savedYaw = std::atan2(local.m[8], local.m[0]);
        target.savedPosition = Math::Vector3(local.m[12], local.m[13], local.m[14]);
      }
      group.collectTargets(target, mv, group.startHidden);
    }
  }

  for (Sceno::Trigger* t : group.triggers) {
    // The group's address is the listener's data, so the group must stay alive until clearAll
    // drops the binding.
    t->addListener(&AnimTrigger::onTriggered, 0, &group);
    t->setIgnoreCollision(true);
  }

  group.sound = nullptr;
  for (const AnimSoundDef& s : sounds)
    if (globMatch(def.namePattern.c_str(), s.triggerPattern.c_str())) {
      group.sound = s.source;
      break;
    }
}

void AnimTriggers::resetAll() {
  for (AnimTrigger* g : all()) g->reset();
}
