// The centroids of a two-input engine, a grid stored row by row: the cell of
// X function x and Y function y is element x + y * sizeX. Configuring the
// sizes does not resize the list; a script gives sizeX * sizeY values.
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/config/ConfigObject.h"
#include "lib/util/Containers.h"

class FAM2 : public ConfigObject {
 public:
  FAM2() = default;
  explicit FAM2(const char* initialName) : ConfigObject(initialName) {}

  Class* getClass() override { return describe(); }
  static Class* describe();

  // Both sizes, and a list of x * y entries; new ones are 0.
  void resize(int x, int y) {
    sizeX = x;
    sizeY = y;
    centroids.resize(static_cast<std::size_t>(x) * static_cast<std::size_t>(y), 0.0f);
  }
  void getSize(int& x, int& y) const {
    x = sizeX;
    y = sizeY;
  }
  void set(int x, int y, float value) { centroids[index(x, y)] = value; }
  float get(int x, int y) const { return centroids[index(x, y)]; }
  // "  FAM2: 'name' XxY {", a "    {...}" line per row, "  }".
  void dump(std::ostream& out) const;

  int32_t sizeX = 0;
  int32_t sizeY = 0;
  rt::vector<float> centroids;

 private:
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(x + y * sizeX); }
};
