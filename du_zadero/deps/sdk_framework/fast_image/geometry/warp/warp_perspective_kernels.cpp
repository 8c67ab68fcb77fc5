// Perspective warp in single precision: destination (x, y) samples the
// source at (X / W, Y / W) with X = m2 + (m0 x + m1 y), Y = m5 + (m3 x + m4 y),
// W = m8 + (m6 x + m7 y). Nearest gives 0 outside the source; bilinear clamps
// its neighbours to the image (a replicated border). The destination is
// walked in 32 x 32 tiles so the source rows a tile touches stay in cache.
//
// All lanes divide (no reciprocal estimate). A position whose W is 0 or not
// finite, or whose quotient is not finite, lies outside the source: both
// samplings write 0 there.
//
// On x86-64 with AVX2, 4-channel rows compute positions and quotients for 8
// pixels at a time (bilinear also clamps and weights, and samples each
// pixel's four channels in one 128-bit vector), with the per-pixel arithmetic
// of the scalar sampler (which stays the reference, the _reference names).
#include <cmath>
#include <cstddef>

#include "dz/avx2_pixels.h"
#include "dz/saturate.h"
#include "velrix_warp_kernels.h"
#include "warp_avx2.h"

namespace {

constexpr int32_t kTile = 32;
// Beyond 2^24 a float has no fraction, and any position that far is outside
// every source, so bilinear positions are limited there before conversion.
constexpr float kFarAway = 16777216.0f;

struct Position {
  float x, y, w;
};

bool valid(const Position& p, float* px, float* py) {
  if (p.w == 0.0f || !std::isfinite(p.w)) return false;
  *px = p.x / p.w;
  *py = p.y / p.w;
  return std::isfinite(*px) && std::isfinite(*py);
}

template <class S, class D>
inline D convert_value(float v);
template <>
inline uint8_t convert_value<uint8_t, uint8_t>(float v) {
  return static_cast<uint8_t>(dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(v + 0.5f)));
}
template <>
inline float convert_value<float, float>(float v) {
  return v;
}
template <>
inline float convert_value<uint8_t, float>(float v) {
  return v * 0.003921569f;
}

template <class S, class D, int kCh>
struct Sampler {
  int32_t rows, cols;
  ptrdiff_t src_step;
  const S* src;

  void nearest(const Position& p, D* d) const {
    float px, py;
    if (valid(p, &px, &py)) {
      const int32_t sx = dz::saturate_f32_to_i32(px + 0.5f);
      if (sx >= 0) {
        const int32_t sy = dz::saturate_f32_to_i32(py + 0.5f);
        if (sy >= 0 && sy < rows && sx < cols) {
          const S* s = src + sy * src_step + static_cast<ptrdiff_t>(sx) * kCh;
          for (int c = 0; c < kCh; ++c) d[c] = static_cast<D>(s[c]);
          return;
        }
      }
    }
    for (int c = 0; c < kCh; ++c) d[c] = D(0);
  }

  void bilinear(const Position& p, D* d) const {
    float px, py;
    if (!valid(p, &px, &py)) {
      for (int c = 0; c < kCh; ++c) d[c] = D(0);
      return;
    }
    px = std::fmax(-kFarAway, std::fmin(px, kFarAway));
    py = std::fmax(-kFarAway, std::fmin(py, kFarAway));
    const int32_t ix = dz::saturate_f32_to_i32(px), iy = dz::saturate_f32_to_i32(py);
    const float fx = px - static_cast<float>(ix), fy = py - static_cast<float>(iy);
    auto clampc = [&](int32_t v) { return v < 0 ? 0 : (v >= cols ? cols - 1 : v); };
    auto clampr = [&](int32_t v) { return v < 0 ? 0 : (v >= rows ? rows - 1 : v); };
    const int32_t c0 = clampc(ix), c1 = clampc(ix + 1), r0 = clampr(iy), r1 = clampr(iy + 1);
    const float w00 = (1.0f - fx) * (1.0f - fy), w01 = fx * (1.0f - fy);
    const float w10 = (1.0f - fx) * fy, w11 = fx * fy;
    const S* top = src + r0 * src_step;
    const S* bottom = src + r1 * src_step;
    for (int c = 0; c < kCh; ++c) {
      const float p00 = static_cast<float>(top[c0 * kCh + c]);
      const float p01 = static_cast<float>(top[c1 * kCh + c]);
      const float p10 = static_cast<float>(bottom[c0 * kCh + c]);
      const float p11 = static_cast<float>(bottom[c1 * kCh + c]);
      const float s = w11 * p11 + (w10 * p10 + (w00 * p00 + w01 * p01));
      d[c] = convert_value<S, D>(s);
    }
  }
};

#if VELRIX_WARP_AVX2
inline void store_sum(__m128 s, uint8_t* d) {
  // Byte sums lie within 0 ... 255 (plus rounding), so truncation is exact
  // and the packs limit as the scalar conversion does.
  velrix_warp_avx2::store_bytes(_mm_cvttps_epi32(_mm_add_ps(s, _mm_set1_ps(0.5f))), d);
}
inline void store_sum(__m128 s, float* d) { _mm_storeu_ps(d, s); }

// Bilinear samples of the 4-channel pixels x0 ... x0 + 7 of row fy.
template <class S, class D>
void bilinear8(const Sampler<S, D, 4>& sm, const float* m, float fy, int32_t x0, D* d) {
  __m256 px, py, ok;
  velrix_warp_avx2::quotients8(m, fy, x0, &px, &py, &ok);
  const __m256 far = _mm256_set1_ps(kFarAway), near = _mm256_set1_ps(-kFarAway);
  px = _mm256_max_ps(near, _mm256_min_ps(px, far));
  py = _mm256_max_ps(near, _mm256_min_ps(py, far));
  const __m256i ix = _mm256_cvttps_epi32(px), iy = _mm256_cvttps_epi32(py);
  alignas(32) float w[4][8];
  dz::avx2::bilinear_weights(px, py, ix, iy, w);
  const __m256i zero = _mm256_setzero_si256(), one_i = _mm256_set1_epi32(1);
  const __m256i last_c = _mm256_set1_epi32(sm.cols - 1), last_r = _mm256_set1_epi32(sm.rows - 1);
  auto clamp = [&](__m256i v, __m256i last) { return _mm256_min_epi32(_mm256_max_epi32(v, zero), last); };
  alignas(32) int32_t c[2][8], r[2][8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(c[0]), clamp(ix, last_c));
  _mm256_store_si256(reinterpret_cast<__m256i*>(c[1]), clamp(_mm256_add_epi32(ix, one_i), last_c));
  _mm256_store_si256(reinterpret_cast<__m256i*>(r[0]), clamp(iy, last_r));
  _mm256_store_si256(reinterpret_cast<__m256i*>(r[1]), clamp(_mm256_add_epi32(iy, one_i), last_r));
  const int valid = _mm256_movemask_ps(ok);
  for (int k = 0; k < 8; ++k, d += 4) {
    if (!(valid & (1 << k))) {
      for (int ch = 0; ch < 4; ++ch) d[ch] = D(0);
      continue;
    }
    const S* top = sm.src + r[0][k] * sm.src_step;
    const S* bottom = sm.src + r[1][k] * sm.src_step;
    const __m128 p00 = velrix_warp_avx2::four_values(top + c[0][k] * 4);
    const __m128 p01 = velrix_warp_avx2::four_values(top + c[1][k] * 4);
    const __m128 p10 = velrix_warp_avx2::four_values(bottom + c[0][k] * 4);
    const __m128 p11 = velrix_warp_avx2::four_values(bottom + c[1][k] * 4);
    // w11 p11 + (w10 p10 + (w00 p00 + w01 p01)), as the scalar sampler adds.
    const __m128 s = _mm_add_ps(
        _mm_mul_ps(_mm_set1_ps(w[3][k]), p11),
        _mm_add_ps(_mm_mul_ps(_mm_set1_ps(w[2][k]), p10),
                   _mm_add_ps(_mm_mul_ps(_mm_set1_ps(w[0][k]), p00), _mm_mul_ps(_mm_set1_ps(w[1][k]), p01))));
    store_sum(s, d);
  }
}

// Nearest samples of the 4-channel pixels x0 ... x0 + 7 of row fy: the
// positions and quotients 8 wide, then each pixel copied or cleared.
template <class S, class D>
void nearest8(const Sampler<S, D, 4>& sm, const float* m, float fy, int32_t x0, D* d) {
  __m256 px, py, ok;
  velrix_warp_avx2::quotients8(m, fy, x0, &px, &py, &ok);
  const __m256 half = _mm256_set1_ps(0.5f);
  // Truncation gives INT_MIN where the saturating conversion gives INT_MAX;
  // both fail the bounds test below, so the pixel is 0 either way.
  const __m256i sx = _mm256_cvttps_epi32(_mm256_add_ps(px, half));
  const __m256i sy = _mm256_cvttps_epi32(_mm256_add_ps(py, half));
  const __m256i minus_one = _mm256_set1_epi32(-1);
  const __m256i inside = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpgt_epi32(sx, minus_one), _mm256_cmpgt_epi32(sy, minus_one)),
      _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(sm.cols), sx),
                       _mm256_cmpgt_epi32(_mm256_set1_epi32(sm.rows), sy)));
  const int take = _mm256_movemask_ps(_mm256_and_ps(ok, _mm256_castsi256_ps(inside)));
  alignas(32) int32_t col[8], row[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(col), sx);
  _mm256_store_si256(reinterpret_cast<__m256i*>(row), sy);
  for (int k = 0; k < 8; ++k, d += 4) {
    if (take & (1 << k)) {
      const S* s = sm.src + row[k] * sm.src_step + static_cast<ptrdiff_t>(col[k]) * 4;
      for (int c = 0; c < 4; ++c) d[c] = static_cast<D>(s[c]);
    } else {
      for (int c = 0; c < 4; ++c) d[c] = D(0);
    }
  }
}
#endif

// kFromTileStart: positions are the tile row's first column plus m0 k, m3 k,
// m6 k for the pixel k columns further (the two kernels with vector lanes).
template <bool kNative, class S, class D, int kCh, bool kBilinear, bool kFromTileStart>
void warp(int32_t rows, int32_t cols, int32_t src_step, const S* src, int32_t dst_rows,
          int32_t dst_cols, int32_t dst_step, D* dst, const float* matrix) {
  if (rows <= 0 || cols <= 0) {
    // Nothing to sample: every position is outside an empty source.
    for (int32_t y = 0; y < dst_rows; ++y)
      for (int32_t i = 0; i < dst_cols * kCh; ++i) dst[static_cast<ptrdiff_t>(y) * dst_step + i] = D(0);
    return;
  }
  float m[9];
  for (int i = 0; i < 9; ++i) m[i] = matrix[i];
  const Sampler<S, D, kCh> sampler{rows, cols, src_step, src};
  for (int32_t ty = 0; ty < dst_rows; ty += kTile) {
    const int32_t y_end = dst_rows - ty < kTile ? dst_rows : ty + kTile;
    for (int32_t tx = 0; tx < dst_cols; tx += kTile) {
      const int32_t x_end = dst_cols - tx < kTile ? dst_cols : tx + kTile;
      for (int32_t y = ty; y < y_end; ++y) {
        const float fy = static_cast<float>(y);
        const float x0 = static_cast<float>(tx);
        const Position base{m[2] + (m[0] * x0 + m[1] * fy), m[5] + (m[3] * x0 + m[4] * fy),
                            m[8] + (m[6] * x0 + m[7] * fy)};
        D* d = dst + static_cast<ptrdiff_t>(y) * dst_step;
        int32_t x = tx;
#if VELRIX_WARP_AVX2
        if constexpr (kNative && kCh == 4 && !kFromTileStart) {
          for (; x + 8 <= x_end; x += 8) {
            if constexpr (kBilinear)
              bilinear8(sampler, m, fy, x, d + static_cast<ptrdiff_t>(x) * 4);
            else
              nearest8(sampler, m, fy, x, d + static_cast<ptrdiff_t>(x) * 4);
          }
        }
#endif
        for (; x < x_end; ++x) {
          Position p;
          if (kFromTileStart) {
            const float k = static_cast<float>(x - tx);
            p = Position{base.x + m[0] * k, base.y + m[3] * k, base.w + m[6] * k};
          } else {
            const float fx = static_cast<float>(x);
            p = Position{m[2] + (m[0] * fx + m[1] * fy), m[5] + (m[3] * fx + m[4] * fy),
                         m[8] + (m[6] * fx + m[7] * fy)};
          }
          if (kBilinear) {
            sampler.bilinear(p, d + static_cast<ptrdiff_t>(x) * kCh);
          } else {
            sampler.nearest(p, d + static_cast<ptrdiff_t>(x) * kCh);
          }
        }
      }
    }
  }
}

}  // namespace

#define VELRIX_DEFINE_PERSPECTIVE(S, D, suffix, ch, near_tile, bilinear_tile)                  \
  void velrix_warp_perspective_nearest_##suffix##_kernel(                                      \
      int32_t rows, int32_t cols, int32_t src_step, const S* src, int32_t dst_rows,            \
      int32_t dst_cols, int32_t dst_step, D* dst, const float* m) {                            \
    warp<VELRIX_WARP_AVX2 != 0, S, D, ch, false, near_tile>(rows, cols, src_step, src,         \
                                                            dst_rows, dst_cols, dst_step, dst, \
                                                            m);                                \
  }                                                                                            \
  void velrix_warp_perspective_nearest_##suffix##_reference_kernel(                            \
      int32_t rows, int32_t cols, int32_t src_step, const S* src, int32_t dst_rows,            \
      int32_t dst_cols, int32_t dst_step, D* dst, const float* m) {                            \
    warp<false, S, D, ch, false, near_tile>(rows, cols, src_step, src, dst_rows, dst_cols,     \
                                            dst_step, dst, m);                                 \
  }                                                                                            \
  void velrix_warp_perspective_bilinear_##suffix##_kernel(                                     \
      int32_t rows, int32_t cols, int32_t src_step, const S* src, int32_t dst_rows,            \
      int32_t dst_cols, int32_t dst_step, D* dst, const float* m) {                            \
    warp<VELRIX_WARP_AVX2 != 0, S, D, ch, true, bilinear_tile>(rows, cols, src_step, src,      \
                                                               dst_rows, dst_cols, dst_step,   \
                                                               dst, m);                        \
  }                                                                                            \
  void velrix_warp_perspective_bilinear_##suffix##_reference_kernel(                           \
      int32_t rows, int32_t cols, int32_t src_step, const S* src, int32_t dst_rows,            \
      int32_t dst_cols, int32_t dst_step, D* dst, const float* m) {                            \
    warp<false, S, D, ch, true, bilinear_tile>(rows, cols, src_step, src, dst_rows, dst_cols,  \
                                               dst_step, dst, m);                              \
  }

VELRIX_DEFINE_PERSPECTIVE(uint8_t, uint8_t, u8_c1, 1, true, false)
VELRIX_DEFINE_PERSPECTIVE(uint8_t, uint8_t, u8_c3, 3, false, false)
VELRIX_DEFINE_PERSPECTIVE(uint8_t, uint8_t, u8_c4, 4, false, false)
VELRIX_DEFINE_PERSPECTIVE(float, float, f32_c1, 1, false, false)
VELRIX_DEFINE_PERSPECTIVE(float, float, f32_c3, 3, false, false)
VELRIX_DEFINE_PERSPECTIVE(float, float, f32_c4, 4, false, false)
VELRIX_DEFINE_PERSPECTIVE(uint8_t, float, u8_to_f32_c1, 1, false, true)
