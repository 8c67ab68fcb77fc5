// Affine warp: destination (x, y) samples the source at
// (m0 x + m1 y + m2, m3 x + m4 y + m5), held in fixed point with 10 fraction
// bits. Per-column terms are computed once per call and per-row terms once
// per row, so a position costs two integer additions.
//
// Every term is limited in float before it becomes an integer, so no matrix
// overflows the 32-bit positions; a position limited so lies far outside any
// source the entry points accept.
//
// On x86-64 with AVX2, bilinear 4-channel pixels whose four neighbours all
// lie inside the source take their four channels in one 128-bit vector: the
// same products and the same order of additions as the per-channel loop,
// which stays the reference (the _reference names) and does every other pixel.
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "dz/saturate.h"
#include "velrix_warp_kernels.h"

#include "warp_avx2.h"

namespace {

constexpr float kTermLimit = 536870912.0f;  // 2^29 in 1/1024 pixel

float limit(float v) { return v < -kTermLimit ? -kTermLimit : (v > kTermLimit ? kTermLimit : v); }

// Round half to even (the default rounding mode), then convert.
int32_t round_even(float v) { return dz::saturate_f32_to_i32(std::nearbyint(limit(v))); }
int32_t truncate(float v) { return dz::saturate_f32_to_i32(limit(v)); }

struct ColumnTerms {
  std::unique_ptr<int32_t[]> ax, ay;
};

bool column_terms(int32_t dst_cols, const float* m, ColumnTerms* t) {
  t->ax.reset(new (std::nothrow) int32_t[dst_cols]);
  t->ay.reset(new (std::nothrow) int32_t[dst_cols]);
  if (!t->ax || !t->ay) return false;
  for (int32_t x = 0; x < dst_cols; ++x) {
    const float fx = static_cast<float>(x);
    t->ax[x] = round_even((m[0] * fx) * 1024.0f);
    t->ay[x] = round_even((m[3] * fx) * 1024.0f);
  }
  return true;
}

template <class T>
bool nearest(int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t dst_rows,
             int32_t dst_cols, int32_t dst_step, T* dst, const float* m, int32_t ch) {
  if (dst_rows <= 0 || dst_cols <= 0) return true;
  ColumnTerms t;
  if (!column_terms(dst_cols, m, &t)) return false;
  for (int32_t y = 0; y < dst_rows; ++y) {
    const float fy = static_cast<float>(y);
    const int32_t x0 = round_even((m[1] * fy + m[2]) * 1024.0f) + 512;
    const int32_t y0 = round_even((m[4] * fy + m[5]) * 1024.0f) + 512;
    T* d = dst + static_cast<ptrdiff_t>(y) * dst_step;
    for (int32_t x = 0; x < dst_cols; ++x, d += ch) {
      const int32_t X = x0 + t.ax[x], Y = y0 + t.ay[x];
      if (X < 0 || (X >> 10) >= cols || Y < 0 || (Y >> 10) >= rows) {
        for (int32_t c = 0; c < ch; ++c) d[c] = T(0);
        continue;
      }
      const T* s = src + static_cast<ptrdiff_t>(Y >> 10) * src_step +
                   static_cast<ptrdiff_t>(X >> 10) * ch;
      for (int32_t c = 0; c < ch; ++c) d[c] = s[c];
    }
  }
  return true;
}

// Bilinear weights for positions rounded to 1/32 pixel, entry fy * 32 + fx,
// coefficients (1-tx)(1-ty), tx(1-ty), (1-tx)ty, tx ty in 1/32768. They are
// held in 32 bits: the weight of an exact pixel position is the full 32768,
// which a 16-bit coefficient would cut to 32767.
struct Coefficients {
  int32_t c[4];
};

std::unique_ptr<Coefficients[]> coefficient_table() {
  std::unique_ptr<Coefficients[]> tab(new (std::nothrow) Coefficients[32 * 32]);
  if (!tab) return tab;
  for (int fy = 0; fy < 32; ++fy)
    for (int fx = 0; fx < 32; ++fx) {
      const float tx = static_cast<float>(fx) / 32.0f, ty = static_cast<float>(fy) / 32.0f;
      const float w[4] = {(1.0f - tx) * (1.0f - ty), tx * (1.0f - ty), (1.0f - tx) * ty, tx * ty};
      for (int i = 0; i < 4; ++i)
        tab[fy * 32 + fx].c[i] = dz::saturate_f32_to_i32(w[i] * 32768.0f);
    }
  return tab;
}

inline uint8_t from_sum(float s, uint8_t*) {
  return static_cast<uint8_t>(dz::saturate_f32_to_i32(s + 16384.0f) >> 15);
}
inline float from_sum(float s, float*) { return s * (1.0f / 32768.0f); }

int16_t saturate16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

constexpr int32_t kTilePixels = 4096;

#if VELRIX_WARP_AVX2
using velrix_warp_avx2::four_values;

inline void store_four(__m128 s, uint8_t* d) {
  // The sums of byte pixels lie in 0 ... 255 x 32768, so the conversion is
  // exact and the shifted value a byte.
  velrix_warp_avx2::store_bytes(
      _mm_srai_epi32(_mm_cvttps_epi32(_mm_add_ps(s, _mm_set1_ps(16384.0f))), 15), d);
}
inline void store_four(__m128 s, float* d) { _mm_storeu_ps(d, _mm_mul_ps(s, _mm_set1_ps(1.0f / 32768.0f))); }

// One 4-channel pixel from neighbours at a, a + 4 (row y) and b, b + 4 (row y + 1).
template <class T>
inline void pixel4(const T* a, const T* b, const int32_t* c, T* d) {
  const __m128 s = _mm_add_ps(
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(four_values(a), _mm_set1_ps(static_cast<float>(c[0]))),
                            _mm_mul_ps(four_values(a + 4), _mm_set1_ps(static_cast<float>(c[1])))),
                 _mm_mul_ps(four_values(b), _mm_set1_ps(static_cast<float>(c[2])))),
      _mm_mul_ps(four_values(b + 4), _mm_set1_ps(static_cast<float>(c[3]))));
  store_four(s, d);
}
#endif

template <bool kNative, class T>
bool bilinear(int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t dst_rows,
              int32_t dst_cols, int32_t dst_step, T* dst, const float* m, int32_t ch,
              int32_t border_mode) {
  // An empty destination has no tiles (and would divide by zero below).
  if (dst_rows <= 0 || dst_cols <= 0) return true;
  const std::unique_ptr<Coefficients[]> tab = coefficient_table();
  ColumnTerms t;
  if (!tab || !column_terms(dst_cols, m, &t)) return false;
  const int32_t bh0 = dst_rows < 32 ? dst_rows : 32;
  const int32_t bw = dst_cols < kTilePixels / bh0 ? dst_cols : kTilePixels / bh0;
  const int32_t bh = dst_rows < kTilePixels / bw ? dst_rows : kTilePixels / bw;
  int16_t sx[kTilePixels], sy[kTilePixels];
  uint16_t index[kTilePixels];
  const bool skip_outside = border_mode == 5;
  for (int32_t ty = 0; ty < dst_rows; ty += bh) {
    const int32_t th = dst_rows - ty < bh ? dst_rows - ty : bh;
    for (int32_t tx = 0; tx < dst_cols; tx += bw) {
      const int32_t tw = dst_cols - tx < bw ? dst_cols - tx : bw;
      // Positions of the tile first, then its pixels.
      for (int32_t i = 0; i < th; ++i) {
        const float fy = static_cast<float>(ty + i);
        const int32_t x0 = truncate((m[1] * fy + m[2]) * 1024.0f) + 16;
        const int32_t y0 = truncate((m[4] * fy + m[5]) * 1024.0f) + 16;
        for (int32_t j = 0; j < tw; ++j) {
          const int32_t X = x0 + t.ax[tx + j], Y = y0 + t.ay[tx + j];
          const int32_t k = i * tw + j;
          sx[k] = saturate16(X >> 10);
          sy[k] = saturate16(Y >> 10);
          index[k] = static_cast<uint16_t>(((Y >> 5) & 31) * 32 + ((X >> 5) & 31));
        }
      }
      for (int32_t i = 0; i < th; ++i) {
        T* d = dst + static_cast<ptrdiff_t>(ty + i) * dst_step + static_cast<ptrdiff_t>(tx) * ch;
        for (int32_t j = 0; j < tw; ++j, d += ch) {
          const int32_t k = i * tw + j;
          const int32_t x = sx[k], y = sy[k];
          const bool col0 = x >= 0 && x < cols, col1 = x + 1 >= 0 && x + 1 < cols;
          const bool row0 = y >= 0 && y < rows, row1 = y + 1 >= 0 && y + 1 < rows;
          if (skip_outside && !(col0 && col1 && row0 && row1)) continue;
          const int32_t* c = tab[index[k]].c;
#if VELRIX_WARP_AVX2
          if constexpr (kNative) {
            if (ch == 4 && col0 && col1 && row0 && row1) {
              pixel4(src + static_cast<ptrdiff_t>(y) * src_step + x * 4,
                     src + static_cast<ptrdiff_t>(y + 1) * src_step + x * 4, c, d);
              continue;
            }
          }
#endif
          // Rows are addressed only when they exist.
          const T* r0 = row0 ? src + static_cast<ptrdiff_t>(y) * src_step : src;
          const T* r1 = row1 ? src + static_cast<ptrdiff_t>(y + 1) * src_step : src;
          for (int32_t n = 0; n < ch; ++n) {
            const float p00 = row0 && col0 ? static_cast<float>(r0[x * ch + n]) : 0.0f;
            const float p01 = row0 && col1 ? static_cast<float>(r0[(x + 1) * ch + n]) : 0.0f;
            const float p10 = row1 && col0 ? static_cast<float>(r1[x * ch + n]) : 0.0f;
            const float p11 = row1 && col1 ? static_cast<float>(r1[(x + 1) * ch + n]) : 0.0f;
            const float s = ((p00 * static_cast<float>(c[0]) + p01 * static_cast<float>(c[1])) +
                             p10 * static_cast<float>(c[2])) +
                            p11 * static_cast<float>(c[3]);
            d[n] = from_sum(s, d);
          }
        }
      }
    }
  }
  return true;
}

}  // namespace

#define VELRIX_DEFINE_AFFINE(T, suffix)                                                         \
  bool velrix_warp_affine_nearest_##suffix(int32_t rows, int32_t cols, int32_t src_step,        \
                                           const T* src, int32_t dst_rows, int32_t dst_cols,    \
                                           int32_t dst_step, T* dst, const float* m,            \
                                           int32_t channels) {                                  \
    return nearest(rows, cols, src_step, src, dst_rows, dst_cols, dst_step, dst, m, channels);  \
  }                                                                                             \
  bool velrix_warp_affine_bilinear_##suffix(int32_t rows, int32_t cols, int32_t src_step,       \
                                            const T* src, int32_t dst_rows, int32_t dst_cols,   \
                                            int32_t dst_step, T* dst, const float* m,           \
                                            int32_t channels, int32_t border_mode) {            \
    return bilinear<VELRIX_WARP_AVX2 != 0>(rows, cols, src_step, src, dst_rows, dst_cols,       \
                                           dst_step, dst, m, channels, border_mode);            \
  }                                                                                             \
  bool velrix_warp_affine_bilinear_##suffix##_reference(                                        \
      int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t dst_rows,             \
      int32_t dst_cols, int32_t dst_step, T* dst, const float* m, int32_t channels,             \
      int32_t border_mode) {                                                                    \
    return bilinear<false>(rows, cols, src_step, src, dst_rows, dst_cols, dst_step, dst, m,     \
                           channels, border_mode);                                              \
  }
VELRIX_DEFINE_AFFINE(uint8_t, u8)
VELRIX_DEFINE_AFFINE(float, f32)

#define VELRIX_DEFINE_AFFINE_CHANNELS(T, base, suffix, channels)                               \
  bool velrix_warp_affine_nearest_##suffix##_kernel(int32_t rows, int32_t cols,                \
                                                    int32_t src_step, const T* src,            \
                                                    int32_t dst_rows, int32_t dst_cols,        \
                                                    int32_t dst_step, T* dst, const float* m) { \
    return velrix_warp_affine_nearest_##base(rows, cols, src_step, src, dst_rows, dst_cols,    \
                                             dst_step, dst, m, channels);                      \
  }                                                                                            \
  bool velrix_warp_affine_bilinear_##suffix##_kernel(                                          \
      int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t dst_rows,            \
      int32_t dst_cols, int32_t dst_step, T* dst, const float* m, int32_t border_mode) {       \
    return velrix_warp_affine_bilinear_##base(rows, cols, src_step, src, dst_rows, dst_cols,   \
                                              dst_step, dst, m, channels, border_mode);        \
  }
VELRIX_DEFINE_AFFINE_CHANNELS(uint8_t, u8, u8_c1, 1)
VELRIX_DEFINE_AFFINE_CHANNELS(uint8_t, u8, u8_c3, 3)
VELRIX_DEFINE_AFFINE_CHANNELS(uint8_t, u8, u8_c4, 4)
VELRIX_DEFINE_AFFINE_CHANNELS(float, f32, f32_c1, 1)
VELRIX_DEFINE_AFFINE_CHANNELS(float, f32, f32_c3, 3)
VELRIX_DEFINE_AFFINE_CHANNELS(float, f32, f32_c4, 4)
