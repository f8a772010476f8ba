// The AVX2 span loops of repeated nearest texels that write depth.
#include "console/gs/RasterJob.h"

#ifdef GS_SIMD_SPANS
#include "console/gs/SimdSpans.h"

namespace gs::raster {

Rasterizer::DrawFn simdPointDepthWriteDraw(unsigned i) { return simdFamilyDraw<kTex | kRepeat | kZWrite>(i); }

}  // namespace gs::raster
#endif
