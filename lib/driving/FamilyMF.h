// An ordered family of membership functions over one input. The family holds
// its functions by pointer and does not destroy them.
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/config/ConfigObject.h"
#include "lib/config/ValueConverter.h"
#include "lib/driving/TriMemFunc.h"
#include "lib/util/Containers.h"

class FamilyMF : public ConfigObject {
 public:
  FamilyMF() = default;
  explicit FamilyMF(const char* initialName) : ConfigObject(initialName) {}

  Class* getClass() override { return describe(); }
  // The class "FamilyMF": the key memFuncs and the script function
  // triMF(name), which returns the family's script function of that name,
  // making it first when there is none.
  static Class* describe();

  void add(TriMemFunc* function) { memFuncs.push_back(function); }
  int size() const { return static_cast<int>(memFuncs.size()); }
  TriMemFunc* get(int i) const { return memFuncs[static_cast<std::size_t>(i)]; }

  // The first two functions in list order whose degree at x is above 0: their
  // indices and degrees; an index is -1 (its degree untouched) when there are
  // fewer. The trace, when given, is one line: "  name {f idx=i val=d} ...".
  void findActive(float x, int& first, float& firstDegree, int& second, float& secondDegree,
                  std::ostream* trace = nullptr) const {
    first = second = -1;
    if (trace) *trace << "  " << name << ' ';
    for (std::size_t i = 0; i < memFuncs.size(); ++i) {
      const float degree = memFuncs[i]->membership(x);
      if (!(degree > 0.0f)) continue;
      if (first < 0) {
        first = static_cast<int>(i);
        firstDegree = degree;
        if (trace) traceActive(*trace, first, degree, "} ");
      } else {
        second = static_cast<int>(i);
        secondDegree = degree;
        if (trace) traceActive(*trace, second, degree, "}\n");
        return;
      }
    }
    if (trace) *trace << '\n';
  }

  // "  FamilyMF: 'name'" and each function's line.
  void dump(std::ostream& out) const;

  rt::vector<TriMemFunc*> memFuncs;

 private:
  void traceActive(std::ostream& trace, int index, float degree, const char* close) const;
};

// The key memFuncs: a native function made for each script object of the
// list, filled from it and named after it, appended to the family; other
// elements are skipped, and a value that is not a list changes nothing.
template <>
int ValueConverter<rt::vector<TriMemFunc*>>::convertValue(Value* value, void* field);
