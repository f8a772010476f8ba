// The general span loop: every state, decided per primitive.
#include "console/gs/ScalarSpans.h"

namespace gs::raster {

Kernels generalKernels() { return {&spanVariant<kGeneral>, &drawVariant<kGeneral>}; }

}  // namespace gs::raster
