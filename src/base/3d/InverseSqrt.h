#pragma once
#include <cmath>
#if defined(__SSE__)
#include <immintrin.h>
#endif

// 1 / sqrt(x) for x > 0 without a division: the processor's estimate and one
// Newton step (about 23 bits), for directions that end up as bytes or
// billboard corners, where a correctly rounded root only costs time.
inline float inverseSqrt(float x) {
#if defined(__SSE__)
    const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    return r * (1.5f - 0.5f * x * r * r);
#else
    return 1.0f / std::sqrt(x);
#endif
}
