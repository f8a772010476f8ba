// The scalar span loops of nearest texels, repeated.
#include "console/gs/ScalarSpans.h"

namespace gs::raster {

Kernels pointRepeatKernels(unsigned i) { return familyKernels<kTex | kRepeat>(i); }

}  // namespace gs::raster
