// Taking the race world's functions off a scene trigger again: a trigger
// keeps its functions and their data in two arrays side by side.
#pragma once

#include "lib/Lumo/Array.h"

// Keeps the pairs whose data `drop` does not take, in their order.
template <class F, class Drop>
void dropBindings(Array<F>& functions, Array<void*>& data, Drop drop) {
  Array<F> keptFunctions;
  Array<void*> keptData;
  for (int i = 0; i < functions.size(); ++i)
    if (!drop(data[i])) {
      keptFunctions.append(functions[i]);
      keptData.append(data[i]);
    }
  functions.clear();
  data.clear();
  for (int i = 0; i < keptFunctions.size(); ++i) {
    functions.append(keptFunctions[i]);
    data.append(keptData[i]);
  }
}
