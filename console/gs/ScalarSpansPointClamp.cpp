// The scalar span loops of nearest texels, clamped or in a region.
#include "console/gs/ScalarSpans.h"

namespace gs::raster {

Kernels pointClampKernels(unsigned i) { return familyKernels<kTex>(i); }

}  // namespace gs::raster
