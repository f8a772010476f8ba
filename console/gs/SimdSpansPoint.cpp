// The AVX2 span loops of repeated nearest texels that leave depth as it is.
#include "console/gs/RasterJob.h"

#ifdef GS_SIMD_SPANS
#include "console/gs/SimdSpans.h"

namespace gs::raster {

Rasterizer::DrawFn simdPointDraw(unsigned i) { return simdFamilyDraw<kTex | kRepeat>(i); }

}  // namespace gs::raster
#endif
