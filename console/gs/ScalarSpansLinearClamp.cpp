// The scalar span loops of bilinear texels, clamped or in a region.
#include "console/gs/ScalarSpans.h"

namespace gs::raster {

Kernels linearClampKernels(unsigned i) { return familyKernels<kTex | kLinear>(i); }

}  // namespace gs::raster
