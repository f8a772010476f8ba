// The scalar span loops of bilinear texels, repeated.
#include "console/gs/ScalarSpans.h"

namespace gs::raster {

Kernels linearRepeatKernels(unsigned i) { return familyKernels<kTex | kLinear | kRepeat>(i); }

}  // namespace gs::raster
