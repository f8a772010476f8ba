// The body of a benchmark executable's main: guest memory mapped, then every
// benchmark run. Include only from benchmark sources.
#pragma once

#include <benchmark/benchmark.h>

#include "console/ee/GuestMemory.h"

namespace ee {

inline int runGuestBenchmarks(int argc, char** argv) {
  mapGuestMemory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace ee
