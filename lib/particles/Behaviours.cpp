/*
 * Keeps one name-to-object map per kind of behaviour and can delete everything registered. The
 * three kinds share the same templates, so each registerAs and find only picks its map. An effect
 * may sit in several maps at once, which is why deletion first gathers the distinct objects.
 */
#include "lib/particles/Behaviours.h"

#include <functional>

#include "lib/util/Containers.h"
#include "lib/util/ErrorStream.h"

namespace {

template <class T>
rt::map<rt::string, T*>& registry() {
  // Made on first use and never destroyed, so it can be used during static initialisation and at
  // exit.
  static auto* map = new rt::map<rt::string, T*>;
  return *map;
}

template <class T>
void enter(T* object, const char* name, const char* kind) {
  // A null name counts as the empty one. emplace leaves an existing entry alone, so the first
  // object keeps the name.
  auto [it, inserted] = registry<T>().emplace(rt::string(name ? name : ""), object);
  (void)it;
  if (!inserted) LOG_MESSAGE(LOG_INFO0, kind << " " << (name ? name : "") << " is already registered.");
}

template <class T>
T* lookUp(const char* name) {
  auto& map = registry<T>();
  auto it = map.find(rt::string(name ? name : ""));
  return it == map.end() ? nullptr : it->second;
}

}  // namespace

void Particle::forgetBehaviours() {
  // An effect of several kinds is in several registries: it goes once, in
  // the order the registries list it.
  rt::vector<void*> wholes;
  rt::vector<std::function<void()>> deletions;
  auto collect = [&](auto& map) {
    for (auto& entry : map) {
      auto* object = entry.second;
      // Gives the address of the complete object, which is equal whichever base the map points to.
      void* whole = dynamic_cast<void*>(object);
      bool seen = false;
      for (void* w : wholes) seen = seen || w == whole;
      if (seen) continue;
      wholes.push_back(whole);
      deletions.push_back([object] { delete object; });
    }
    map.clear();
  };
  collect(registry<Manipulator>());
  collect(registry<Spawner>());
  collect(registry<SystemManipulator>());
  // Deletes only after all three maps are read, since the cast above needs living objects.
  for (auto& remove : deletions) remove();
}

void Particle::Manipulator::registerAs(const char* name) { enter(this, name, "Manipulator"); }
Particle::Manipulator* Particle::Manipulator::find(const char* name) { return lookUp<Manipulator>(name); }

void Particle::Spawner::registerAs(const char* name) { enter(this, name, "Spawner"); }
Particle::Spawner* Particle::Spawner::find(const char* name) { return lookUp<Spawner>(name); }

void Particle::SystemManipulator::registerAs(const char* name) { enter(this, name, "SystemManipulator"); }
Particle::SystemManipulator* Particle::SystemManipulator::find(const char* name) {
  return lookUp<SystemManipulator>(name);
}
