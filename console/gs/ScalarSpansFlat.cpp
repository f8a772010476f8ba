// The scalar span loops of untextured states.
#include "console/gs/ScalarSpans.h"

namespace gs::raster {

Kernels flatKernels(unsigned i) { return familyKernels<0>(i); }

}  // namespace gs::raster
