#include "lib/particles/Behaviours.h"

#include "lib/util/Containers.h"
#include "lib/util/ErrorStream.h"

namespace {

template <class T>
rt::map<rt::string, T*>& registry() {
  static auto* map = new rt::map<rt::string, T*>;
  return *map;
}

template <class T>
void enter(T* object, const char* name, const char* kind) {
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

void Particle::Manipulator::registerAs(const char* name) { enter(this, name, "Manipulator"); }
Particle::Manipulator* Particle::Manipulator::find(const char* name) { return lookUp<Manipulator>(name); }

void Particle::Spawner::registerAs(const char* name) { enter(this, name, "Spawner"); }
Particle::Spawner* Particle::Spawner::find(const char* name) { return lookUp<Spawner>(name); }

void Particle::SystemManipulator::registerAs(const char* name) { enter(this, name, "SystemManipulator"); }
Particle::SystemManipulator* Particle::SystemManipulator::find(const char* name) {
  return lookUp<SystemManipulator>(name);
}
