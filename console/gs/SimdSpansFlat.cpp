// The AVX2 span loops of untextured states that leave depth as it is.
#include "console/gs/RasterJob.h"

#ifdef GS_SIMD_SPANS
#include "console/gs/SimdSpans.h"

namespace gs::raster {

Rasterizer::DrawFn simdFlatDraw(unsigned i) { return simdFamilyDraw<0>(i); }

}  // namespace gs::raster
#endif
