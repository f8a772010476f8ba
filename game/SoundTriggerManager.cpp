/*
 * Reads sound records from a script object, makes one sound source per record and hooks the record
 * to the scene triggers whose names match, so that a trigger's callback plays the source. The
 * triggers hold plain pointers to the elements of the manager's list, so after load the list must
 * not grow, be cleared or be configured again. The destructor undoes the hooks before it deletes
 * the sources.
 */
#include "game/SoundTriggerManager.h"

#include <cstddef>

#include "game/TriggerBindings.h"
#include "lib/Lumo/Base.h"
#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"
#include "lib/scene/Trigger.h"
#include "lib/sound/Context.h"
#include "lib/sound/Source.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&SoundTriggerManager::describe>();

}  // namespace

template <>
int ValueConverter<SoundTriggerList>::convertValue(Value* value, void* field) {
  // A value that is no array is refused and leaves the old list as it was.
  if (!value->IsArray()) return 0;
  auto& list = *static_cast<SoundTriggerList*>(field);
  list.clear();
  auto* elements = static_cast<ArrayValue*>(value);
  for (int32_t i = 0; i < elements->Size(); ++i) {
    Value* e = elements->Get(i);
    if (!e->IsArray() || static_cast<ArrayValue*>(e)->Size() < 2) continue;
    auto* v = static_cast<ArrayValue*>(e);
    SoundTrigger t;
    valueToString(v->Get(0), t.triggerName);
    valueToString(v->Get(1), t.soundName);
    // Missing values keep the defaults of the record: {"bellZone", "bell.wav", 0.8} gives volume
    // 0.8, pitch 1 and priority 0.
    if (v->Size() > 2) valueToFloat(v->Get(2), t.volume);
    if (v->Size() > 3) valueToFloat(v->Get(3), t.pitch);
    if (v->Size() > 4) valueToInt(v->Get(4), t.priority);
    list.push_back(t);
  }
  return 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* SoundTriggerManager::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("SoundTriggerManager");
  cls->add(new InstanceVariable(SymbolName("triggers"), static_cast<int32_t>(offsetof(SoundTriggerManager, triggers)),
                                ValueConverter<SoundTriggerList>::instance(), nullValue()));
  return cls;
}
#pragma GCC diagnostic pop

SoundTriggerManager::~SoundTriggerManager() {
  // The bound triggers forget the records.
  auto ours = [this](void* d) {
    for (SoundTrigger& t : triggers)
      if (d == &t) return true;
    return false;
  };
  for (Sceno::Trigger* trigger : Base<Sceno::Trigger>::instances)
    dropBindings(trigger->callbacks, trigger->callbackData, ours);
  // The source is still null if load never ran, and deleting null does nothing.
  for (SoundTrigger& t : triggers) delete t.source;
}

void SoundTrigger::createSource(Sound::Context* context) {
  source = new Sound::Source(soundName.c_str(), 1, 0, priority);
  if (context) context->addSource(source);
  source->setVolume(volume);
  source->setPitch(pitch);
}

void SoundTrigger::onTriggered(int, void* record) { static_cast<SoundTrigger*>(record)->source->play(0); }

void SoundTriggerManager::load(SoundTriggerManager& manager, Sound::Context* context) {
  manager.configure("SoundTriggerManager");
  for (SoundTrigger& t : manager.triggers) {
    // The source must exist before the callback is bound, as onTriggered uses it unchecked.
    t.createSource(context);
    // "bellZone" becomes "bellZone@*".
    const rt::string pattern = t.triggerName + "@*";
    Array<Sceno::Trigger*>& found = Base<Sceno::Trigger>::findMatching(pattern.c_str());
    if (found.empty()) LOG_MESSAGE(LOG_INFO2, "SoundTriggerManager: no trigger matches '" << pattern << "'");
    for (Sceno::Trigger* trigger : found) trigger->addCallback(&SoundTrigger::onTriggered, 0, &t);
  }
}
