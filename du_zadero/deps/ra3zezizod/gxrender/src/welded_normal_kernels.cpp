/*
 * Normalizes arrays of face and group normals in place and sums face normals into groups, with x,
 * y and z held in separate arrays. Each operation has a scalar form and, where GXRENDER_WELD_AVX2
 * is set, a form working on 8 lanes. The unsuffixed functions pick one at compile time, so there
 * is no check of the processor at run time. The AVX2 normalizers hand their last few elements to
 * the scalar forms, so a change to a threshold or fallback must be made in both.
 */
#include "gxrender/welded_normal_kernels.h"

#include <cmath>

#if GXRENDER_WELD_AVX2
#include <immintrin.h>
#endif

namespace gxrender {

void NormalizeFaceNormalsScalar(float* x, float* y, float* z, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const float squared = x[i] * x[i] + y[i] * y[i] + z[i] * z[i];
    // A zero vector keeps its value instead of being divided by zero. Otherwise (3, 0, 4) has
    // squared length 25 and becomes (0.6, 0, 0.8).
    if (squared > 0.0f) {
      const float length = std::sqrt(squared);
      x[i] = x[i] / length;
      y[i] = y[i] / length;
      z[i] = z[i] / length;
    }
  }
}

void NormalizeGroupNormalsScalar(float* x, float* y, float* z, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const float length = std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]);
    // Unlike the face version, a group whose normals nearly cancel out gets the fixed direction
    // (0, 0, 1), so the result is still a unit vector.
    if (length < 1e-6f) {
      x[i] = 0.0f;
      y[i] = 0.0f;
      z[i] = 1.0f;
    } else {
      x[i] = x[i] / length;
      y[i] = y[i] / length;
      z[i] = z[i] / length;
    }
  }
}

// Indices are laid out in rows of kWeldBlock, one index per group in the block, and start needs
// blocks + 1 entries. With a block of 8 and start = {0, 16, 24}, block 0 adds two rows into groups
// 0 to 7 and block 1 adds one row into groups 8 to 15. Every slot of a row is read, so a group
// with fewer terms still needs a valid index there, and the value it points to is added. Outputs
// are written in whole blocks.
void SumGroupTermsScalar(const float* fx, const float* fy, const float* fz, const uint32_t* terms,
                         const uint32_t* start, size_t blocks, float* gx, float* gy, float* gz) {
  for (size_t b = 0; b < blocks; ++b) {
    float sx[kWeldBlock] = {}, sy[kWeldBlock] = {}, sz[kWeldBlock] = {};
    for (uint32_t row = start[b]; row < start[b + 1]; row += kWeldBlock) {
      for (size_t lane = 0; lane < kWeldBlock; ++lane) {
        const uint32_t k = terms[row + lane];
        sx[lane] += fx[k];
        sy[lane] += fy[k];
        sz[lane] += fz[k];
      }
    }
    for (size_t lane = 0; lane < kWeldBlock; ++lane) {
      gx[b * kWeldBlock + lane] = sx[lane];
      gy[b * kWeldBlock + lane] = sy[lane];
      gz[b * kWeldBlock + lane] = sz[lane];
    }
  }
}

#if GXRENDER_WELD_AVX2

namespace {

// Adds the x and y squares before z, as the scalar code does, because the order of float additions
// can change the rounding.
inline __m256 WeldSquared8(__m256 x, __m256 y, __m256 z) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y)), _mm256_mul_ps(z, z));
}

}  // namespace

void NormalizeFaceNormalsAvx2(float* x, float* y, float* z, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 vx = _mm256_loadu_ps(x + i), vy = _mm256_loadu_ps(y + i), vz = _mm256_loadu_ps(z + i);
    const __m256 squared = WeldSquared8(vx, vy, vz);
    // Lanes not above 0 (NaN included) keep their values, as the scalar test.
    const __m256 keep = _mm256_cmp_ps(squared, _mm256_setzero_ps(), _CMP_NGT_UQ);
    const __m256 length = _mm256_sqrt_ps(squared);
    // All lanes are divided, even those of zero length; the blend then puts the original value
    // back where keep is set, discarding the NaNs.
    _mm256_storeu_ps(x + i, _mm256_blendv_ps(_mm256_div_ps(vx, length), vx, keep));
    _mm256_storeu_ps(y + i, _mm256_blendv_ps(_mm256_div_ps(vy, length), vy, keep));
    _mm256_storeu_ps(z + i, _mm256_blendv_ps(_mm256_div_ps(vz, length), vz, keep));
  }
  // Handles the remaining 0 to 7 elements: with n = 19 the loop stops at i = 16 and 3 are left.
  NormalizeFaceNormalsScalar(x + i, y + i, z + i, n - i);
}

void NormalizeGroupNormalsAvx2(float* x, float* y, float* z, size_t n) {
  size_t i = 0;
  const __m256 tiny = _mm256_set1_ps(1e-6f), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  for (; i + 8 <= n; i += 8) {
    const __m256 vx = _mm256_loadu_ps(x + i), vy = _mm256_loadu_ps(y + i), vz = _mm256_loadu_ps(z + i);
    const __m256 length = _mm256_sqrt_ps(WeldSquared8(vx, vy, vz));
    // Ordered compare: a NaN length is divided by, as in the scalar form.
    const __m256 small = _mm256_cmp_ps(length, tiny, _CMP_LT_OQ);
    _mm256_storeu_ps(x + i, _mm256_blendv_ps(_mm256_div_ps(vx, length), zero, small));
    _mm256_storeu_ps(y + i, _mm256_blendv_ps(_mm256_div_ps(vy, length), zero, small));
    _mm256_storeu_ps(z + i, _mm256_blendv_ps(_mm256_div_ps(vz, length), one, small));
  }
  NormalizeGroupNormalsScalar(x + i, y + i, z + i, n - i);
}

void SumGroupTermsAvx2(const float* fx, const float* fy, const float* fz, const uint32_t* terms,
                       const uint32_t* start, size_t blocks, float* gx, float* gy, float* gz) {
  static_assert(kWeldBlock == 8, "one block per register");
  for (size_t b = 0; b < blocks; ++b) {
    __m256 sx = _mm256_setzero_ps(), sy = _mm256_setzero_ps(), sz = _mm256_setzero_ps();
    for (uint32_t row = start[b]; row < start[b + 1]; row += kWeldBlock) {
      const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms + row));
      // The gather scales each index by 4, the size of a float, and treats it as signed, so
      // indices must stay below 2^31.
      sx = _mm256_add_ps(sx, _mm256_i32gather_ps(fx, k, 4));
      sy = _mm256_add_ps(sy, _mm256_i32gather_ps(fy, k, 4));
      sz = _mm256_add_ps(sz, _mm256_i32gather_ps(fz, k, 4));
    }
    _mm256_storeu_ps(gx + b * kWeldBlock, sx);
    _mm256_storeu_ps(gy + b * kWeldBlock, sy);
    _mm256_storeu_ps(gz + b * kWeldBlock, sz);
  }
}

void NormalizeFaceNormals(float* x, float* y, float* z, size_t n) { NormalizeFaceNormalsAvx2(x, y, z, n); }
void NormalizeGroupNormals(float* x, float* y, float* z, size_t n) { NormalizeGroupNormalsAvx2(x, y, z, n); }
void SumGroupTerms(const float* fx, const float* fy, const float* fz, const uint32_t* terms, const uint32_t* start,
                   size_t blocks, float* gx, float* gy, float* gz) {
  SumGroupTermsAvx2(fx, fy, fz, terms, start, blocks, gx, gy, gz);
}

#else

void NormalizeFaceNormals(float* x, float* y, float* z, size_t n) { NormalizeFaceNormalsScalar(x, y, z, n); }
void NormalizeGroupNormals(float* x, float* y, float* z, size_t n) { NormalizeGroupNormalsScalar(x, y, z, n); }
void SumGroupTerms(const float* fx, const float* fy, const float* fz, const uint32_t* terms, const uint32_t* start,
                   size_t blocks, float* gx, float* gy, float* gz) {
  SumGroupTermsScalar(fx, fy, fz, terms, start, blocks, gx, gy, gz);
}

#endif

}  // namespace gxrender
