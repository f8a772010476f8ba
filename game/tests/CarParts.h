// A car's parts made in code for the set-up's tests: a root with body,
// physical body, four wheels, brake, tail and halo parts, named
// "<prefix>_<part>" and registered like a scene file's movables; the
// CarConfig keys that name them.
#pragma once

#include <string>
#include <vector>

#include "game/CarConfig.h"
#include "lib/Lumo/Array.h"
#include "lib/Lumo/Base.h"
#include "lib/math/Box.h"
#include "lib/scene/Movable.h"

namespace cartest {

using Math::Vector3;
using Sceno::Movable;

template <class T>
void removeFrom(Array<T*>& list, T* item) {
  int j = 0;
  for (int i = 0; i < list.size(); ++i)
    if (list[i] != item) list[j++] = list[i];
  list.setSize(j);
}

// The parts of one car, named "<prefix>_<part>", registered like a file's.
struct CarParts {
  std::vector<Movable*> all;
  Movable* make(const std::string& name, Movable* parent) {
    auto* m = new Movable();
    m->setName(name.c_str());
    m->enabled = 1;
    m->setBBox(Math::Box(Vector3(-1, -0.5f, -1), Vector3(1, 0.5f, 1)));
    if (parent) parent->addChild(m);
    Base<Movable>::instances.append(m);
    all.push_back(m);
    return m;
  }
  CarParts(const std::string& p, bool rightHalo = true) {
    Movable* root = make(p + "_root", nullptr);
    Movable* body = make(p + "_body", root);
    make(p + "_phys", body);
    for (const char* w : {"FR", "FL", "RR", "RL"}) make(p + "_wheel" + w, root);
    make(p + "_brakeOn", body);
    make(p + "_brakeOff", body);
    make(p + "_tailOn", body);
    make(p + "_haloHL", body);
    if (rightHalo) make(p + "_haloHR", body);
    make(p + "_haloTL", body);
    make(p + "_haloTR", body);
  }
  // Out of the registry and deleted, children first.
  ~CarParts() {
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      removeFrom(Base<Movable>::instances, *it);
      delete *it;
    }
  }
  CarParts(const CarParts&) = delete;
  CarParts& operator=(const CarParts&) = delete;
  Movable* named(const std::string& suffix) const {
    for (Movable* m : all)
      if (std::string(m->getName()).size() >= suffix.size() &&
          std::string(m->getName()).compare(std::string(m->getName()).size() - suffix.size(), suffix.size(),
                                            suffix) == 0)
        return m;
    return nullptr;
  }
};

// Every part pattern of a car in the script, over "<prefix>_...".
inline std::string partKeys(const std::string& prefix) {
  const std::string p = prefix;
  return "geoName = \"" + p + "_root\"; bodyGeoName = \"" + p + "_body\"; physBodyGeoName = \"" + p +
         "_phys\";\n" + "wheelFRGeoName = \"" + p + "_wheelFR\"; wheelFLGeoName = \"" + p +
         "_wheelFL\"; wheelRRGeoName = \"" + p + "_wheelRR\"; wheelRLGeoName = \"" + p + "_wheelRL\";\n" +
         "brakelightsOnGeoName = \"" + p + "_brakeOn\"; brakelightsOffGeoName = \"" + p + "_brakeOff\";\n" +
         "taillightsOnGeoName = \"" + p + "_tailOn\";\n";
}

// The part patterns of the content builder's sample cars.
inline std::string sampleCarKeys() {
  return "geoName = \"SampleCar?\"; bodyGeoName = \"SampleCar?Body\";\n"
         "wheelFRGeoName = \"SampleCar?WheelFR\"; wheelFLGeoName = \"SampleCar?WheelFL\";\n"
         "wheelRRGeoName = \"SampleCar?WheelRR\"; wheelRLGeoName = \"SampleCar?WheelRL\";\n"
         "brakelightsOnGeoName = \"SampleCar?BrakeOn\"; brakelightsOffGeoName = \"SampleCar?BrakeOff\";\n"
         "taillightsOnGeoName = \"SampleCar?TailOn\";\n";
}

// A car record of that name with the sample cars' root, body, wheel and
// brake-light patterns (the benchmarks add the parts they time).
inline CarConfig* sampleCarConfig(const std::string& name) {
  auto* record = new CarConfig();
  record->setName(name.c_str());
  record->geoName = "SampleCar?";
  record->bodyGeoName = "SampleCar?Body";
  record->wheelFRGeoName = "SampleCar?WheelFR";
  record->wheelFLGeoName = "SampleCar?WheelFL";
  record->wheelRRGeoName = "SampleCar?WheelRR";
  record->wheelRLGeoName = "SampleCar?WheelRL";
  record->brakelightsOnGeoName = "SampleCar?BrakeOn";
  return record;
}

// A CarConfig script object with the keys.
inline std::string car(const std::string& name, const std::string& keys) {
  return "CarConfig " + name + ";\nwith " + name + " {\n" + keys + "}\n";
}

}  // namespace cartest
