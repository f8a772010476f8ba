// The AVX2 span loops of untextured states that write depth.
#include "console/gs/RasterJob.h"

#ifdef GS_SIMD_SPANS
#include "console/gs/SimdSpans.h"

namespace gs::raster {

Rasterizer::DrawFn simdFlatDepthWriteDraw(unsigned i) { return simdFamilyDraw<0 | kZWrite>(i); }

}  // namespace gs::raster
#endif
