// Normalisation kernels of the welded-vertex normals, over coordinates split
// per axis (x, y and z arrays of n lanes each). Square roots and divisions
// dominate that computation, so x86-64 builds with AVX2 take eight lanes at
// a time; the scalar forms are the reference and every path gives the same
// bits (IEEE square root and division, the same order of operations).
#pragma once

#include <cstddef>
#include <cstdint>

namespace gxrender {

// Triangle normals: squared = x*x + y*y + z*z; a lane with squared > 0 is
// divided by sqrt(squared), any other lane (zero, NaN) is left as it is.
void NormalizeFaceNormals(float* x, float* y, float* z, size_t n);
void NormalizeFaceNormalsScalar(float* x, float* y, float* z, size_t n);

// Summed group normals: length = sqrt(x*x + y*y + z*z); below 1e-6 the lane
// becomes (0, 0, 1), otherwise it is divided by the length.
void NormalizeGroupNormals(float* x, float* y, float* z, size_t n);
void NormalizeGroupNormalsScalar(float* x, float* y, float* z, size_t n);

// Group sums gathered from triangle normals: groups come in blocks of
// kWeldBlock; block b owns terms[start[b] .. start[b + 1]), rows of one
// triangle rank per group of the block. Each sum starts at +0 and adds its
// column's rows in order (padding rows name a zero normal).
constexpr size_t kWeldBlock = 8;
void SumGroupTerms(const float* fx, const float* fy, const float* fz, const uint32_t* terms, const uint32_t* start,
                   size_t blocks, float* gx, float* gy, float* gz);
void SumGroupTermsScalar(const float* fx, const float* fy, const float* fz, const uint32_t* terms,
                         const uint32_t* start, size_t blocks, float* gx, float* gy, float* gz);

#if defined(__AVX2__) && !defined(__aarch64__)
#define GXRENDER_WELD_AVX2 1
void NormalizeFaceNormalsAvx2(float* x, float* y, float* z, size_t n);
void NormalizeGroupNormalsAvx2(float* x, float* y, float* z, size_t n);
void SumGroupTermsAvx2(const float* fx, const float* fy, const float* fz, const uint32_t* terms,
                       const uint32_t* start, size_t blocks, float* gx, float* gy, float* gz);
#else
#define GXRENDER_WELD_AVX2 0
#endif

}  // namespace gxrender
