/*
 * Copies fade distances, fade limits and draw options from script objects into the fade meshes of
 * matching geometries. loadAll goes through the instances of the script class, and apply
 * configures one definition and hands it to the geometries found by name prefix. The definitions
 * are temporary; only the values set on the meshes remain. The matcher must therefore hold the
 * geometries before loadAll runs.
 */
#include "game/FadeDef.h"

#include <cstddef>

#include "lib/Lumo/FadeTriMesh.h"
#include "lib/Lumo/FastMatcher.h"
#include "lib/Lumo/Geometry.h"
#include "lib/config/Class.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&FadeDef::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* FadeDef::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("FadeDef");
  auto key = [&](const char* k, std::size_t offset, ValueConverter<void>* converter) {
    cls->add(new InstanceVariable(SymbolName(k), static_cast<int32_t>(offset), converter, nullValue()));
  };
  key("fadeGeoNames", offsetof(FadeDef, fadeGeoNames), ValueConverter<rt::vector<rt::string>>::instance());
  key("minDist", offsetof(FadeDef, minDist), ValueConverter<float>::instance());
  key("maxDist", offsetof(FadeDef, maxDist), ValueConverter<float>::instance());
  key("minFade", offsetof(FadeDef, minFade), ValueConverter<float>::instance());
  key("maxFade", offsetof(FadeDef, maxFade), ValueConverter<float>::instance());
  key("dotRange", offsetof(FadeDef, dotRange), ValueConverter<float>::instance());
  key("postDraw", offsetof(FadeDef, postDraw), ValueConverter<bool>::instance());
  return cls;
}
#pragma GCC diagnostic pop

void FadeDef::loadAll(FastMatcher& geometries) {
  rt::vector<rt::string> names;
  for (Scope* instance : describe()->getInstances()) names.push_back(instance->getName());
  for (const rt::string& name : names) {
    // A new definition for each name, so no value carries over from the one before. When two match
    // the same geometry, the later one overwrites the earlier.
    FadeDef def;
    def.apply(name.c_str(), geometries);
  }
}

void FadeDef::apply(const char* instanceName, FastMatcher& geometries) {
  configure(instanceName);
  applyToGeometries(geometries);
}

void FadeDef::applyToGeometries(FastMatcher& geometries) {
  for (const rt::string& prefix : fadeGeoNames) {
    // A prefix "Tree" becomes "Tree*" and takes both "Tree" and "Tree_02".
    const rt::string pattern = prefix + "*";
    Array<void*>& found = geometries.findMatching(pattern.c_str());
    if (found.empty())
      LOG_MESSAGE(LOG_INFO2, "FadeDef '" << getName() << "': no geometry matches '" << pattern << "'");
    // The matcher returns untyped pointers, so it must be filled with Geometry objects only.
    for (void* g : found) setFadeData(*static_cast<Geometry*>(g));
  }
}

void FadeDef::setFadeData(Geometry& geometry) const {
  const int fade = Base<FadeTriMesh>::descriptor.classId;
  for (int level = 0; level < Geometry::kLevels; ++level)
    for (int i = 0; i < geometry.getTriMeshCount(level); ++i) {
      DrawTriMesh* mesh = geometry.getTriMesh(level, i);
      // Empty places and other mesh classes are skipped. The exact class test is what makes the
      // cast below valid.
      if (!mesh || !mesh->isExactly(fade)) continue;
      auto* m = static_cast<FadeTriMesh*>(mesh);
      m->setMinDist(minDist);
      m->setMaxDist(maxDist);
      m->setMinFade(minFade);
      m->setMaxFade(maxFade);
      m->setDotRange(dotRange);
      m->setPostDraw(postDraw ? 1 : 0);
    }
}
