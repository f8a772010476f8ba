// The centroids of a one-input engine: centroid i belongs to function i of the
// engine's family.
#pragma once

#include <ostream>

#include "lib/config/ConfigObject.h"
#include "lib/util/Containers.h"

class FAM1 : public ConfigObject {
 public:
  FAM1() = default;
  explicit FAM1(const char* initialName) : ConfigObject(initialName) {}

  Class* getClass() override { return describe(); }
  static Class* describe();

  // n entries; new ones are 0.
  void resize(int n) { centroids.resize(static_cast<std::size_t>(n), 0.0f); }
  void set(int i, float value) { centroids[static_cast<std::size_t>(i)] = value; }
  float get(int i) const { return centroids[static_cast<std::size_t>(i)]; }
  int size() const { return static_cast<int>(centroids.size()); }
  // "  FAM1: 'name' {c0, c1, ...}".
  void dump(std::ostream& out) const;

  rt::vector<float> centroids;
};
