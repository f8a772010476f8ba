/*
 * Reads the script objects of the class and makes a distance switch in the world for each usable
 * one. describe() declares the fields, and configureAll() loads each object into a short-lived
 * SuperLOD, resolves its names to geometries and copies the result into the switch. It has to run
 * after the world and the geometries exist, since both are looked up on the spot. Problems are
 * logged and cost at most the object concerned.
 */
#include "lib/viewer/SuperLOD.h"

#include <cstddef>

#include "lib/Lumo/FastMatcher.h"
#include "lib/Lumo/Geometry.h"
#include "lib/config/Class.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/config/VectorConverters.h"
#include "lib/math/Vector3.h"
#include "lib/scene/DistanceSwitch.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&SuperLOD::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* SuperLOD::describe() {
  (void)described;
  // Later calls get the cached class, so the variables are added only once.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("SuperLOD");
  cls->add(new InstanceVariable(SymbolName("switchDistance"), offsetof(SuperLOD, switchDistance),
                                ValueConverter<float>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("replacementGeoName"), offsetof(SuperLOD, replacementGeoName),
                                 ValueConverter<rt::string>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("hideGeoNames"), offsetof(SuperLOD, hideGeoNames),
                                 ValueConverter<rt::vector<rt::string>>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("hideCellsAreas"), offsetof(SuperLOD, hideCellsAreas),
                                 ValueConverter<rt::vector<Math::Vector4>>::instance(), nullValue()));
  return cls;
}
#pragma GCC diagnostic pop

void SuperLOD::configureAll(FastMatcher& geometries) {
  Sceno::World* world = Sceno::World::getWorld();
  rt::vector<rt::string> names;
  for (Scope* instance : describe()->getInstances()) names.push_back(instance->getName());
  for (const rt::string& name : names) {
    // A fresh object for each name starts from the default values, so nothing carries over from
    // the previous script object.
    SuperLOD lod;
    lod.configure(name.c_str());
    if (lod.replacementGeoName.empty()) {
      LOG_MESSAGE(LOG_WARNING, "superLOD::configureAll - '" << name << "' doesn't define replacementGeoName");
      continue;
    }
    // The matcher hands out untyped pointers; the cast relies on its having been filled with
    // Geometry pointers and nothing else.
    auto* replacement = static_cast<Geometry*>(geometries.findFirst(lod.replacementGeoName.c_str()));
    if (!replacement) {
      LOG_MESSAGE(LOG_WARNING, "superLOD::configureAll - '" << name << "' Cannot find replacement geo '"
                                                           << lod.replacementGeoName << "'");
      continue;
    }
    // Checked after the replacement, so mistakes in the script objects are still reported when no
    // world is loaded.
    if (!world) {
      LOG_MESSAGE(LOG_WARNING, "superLOD::configureAll - '" << name << "': no world is loaded; no switch is made");
      continue;
    }
    // Switches live for the run.
    auto* s = new Sceno::DistanceSwitch();
    world->addDistanceSwitch(s);
    s->switchDistance = lod.switchDistance;
    s->replacement = replacement;
    // Each area holds two ground corners with the height left at 0: {-200, 100, 0, 300} becomes
    // (-200, 0, 100) and (0, 0, 300).
    for (const Math::Vector4& a : lod.hideCellsAreas)
      s->addCellsInArea(Math::Vector3(a.x, 0.0f, a.y), Math::Vector3(a.z, 0.0f, a.w));
    for (const rt::string& pattern : lod.hideGeoNames) {
      Array<void*>& found = geometries.findMatching(pattern.c_str());
      // A pattern without a match is only logged; the switch stays in the world with whatever the
      // other patterns and areas supply.
      if (found.empty())
        LOG_MESSAGE(LOG_INFO2, "SuperLOD '" << name << "': no geometry matches '" << pattern << "'");
      for (int i = 0; i < found.size(); ++i) s->geometries.append(static_cast<Geometry*>(found[i]));
    }
  }
}
