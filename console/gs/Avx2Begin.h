// Opens a stretch of code compiled for AVX2 whatever the build's target (the
// callers choose it at run time); console/gs/Avx2End.h closes it. Included
// once per stretch, so it has no guard.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
