// The AVX2 span loops of repeated bilinear texels that write depth.
#include "console/gs/RasterJob.h"

#ifdef GS_SIMD_SPANS
#include "console/gs/SimdSpans.h"

namespace gs::raster {

Rasterizer::DrawFn simdLinearDepthWriteDraw(unsigned i) { return simdFamilyDraw<kTex | kRepeat | kLinear | kZWrite>(i); }

}  // namespace gs::raster
#endif
