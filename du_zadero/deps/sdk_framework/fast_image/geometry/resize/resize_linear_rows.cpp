// Row engines of the two-tap resize: horizontal pass of a source row into a
// row buffer, vertical blend of two buffers. Buffers keep the source row they
// hold, so a row needed again by the next destination row is not recomputed.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "dz/simd.h"
#include "velrix_pixel_math.h"
#include "resize_common.h"

#if defined(__AVX2__) && !DZ_NATIVE_NEON
#include <immintrin.h>
#define VELRIX_RESIZE_ROWS_AVX2 1
#else
#define VELRIX_RESIZE_ROWS_AVX2 0
#endif

using namespace velrix::resize;

namespace {

// Two bytes at p as one little-endian word: the left and right neighbour.
inline uint64_t tap_pair(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One-channel horizontal pass, 8 columns at a time. Each column's two source
// bytes are one word load at its tap; four words make a 64-bit lane, and
// widening the bytes to 16 bits leaves (p0, p1) beside the column's weights
// (w0, w1), so one 16-bit multiply-add gives p0 w0 + p1 w1 exactly (bytes
// times 12-bit weights), the per-element sum. Eight word loads take well
// under the time of an eight-lane gather (about half on the detector's
// frame). A block runs only while its last tap's two bytes lie inside the
// row (the taps rise with the column); returns the first column left.
inline int hpass_row_c1_avx2(const uint8_t* s, int32_t* b, const int32_t* cs, const int16_t* cw,
                             int lim_e, int row_bytes) {
  int e = 0;
#if VELRIX_RESIZE_ROWS_AVX2
  for (; e + 8 <= lim_e && cs[e + 7] + 2 <= row_bytes; e += 8) {
    const int32_t* t = cs + e;
    const uint64_t lo = tap_pair(s + t[0]) | tap_pair(s + t[1]) << 16 | tap_pair(s + t[2]) << 32 |
                        tap_pair(s + t[3]) << 48;
    const uint64_t hi = tap_pair(s + t[4]) | tap_pair(s + t[5]) << 16 | tap_pair(s + t[6]) << 32 |
                        tap_pair(s + t[7]) << 48;
    const __m128i bytes = _mm_set_epi64x(static_cast<int64_t>(hi), static_cast<int64_t>(lo));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cw + 2 * e));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + e),
                        _mm256_madd_epi16(_mm256_cvtepu8_epi16(bytes), w));
  }
#else
  (void)s, (void)b, (void)cs, (void)cw, (void)lim_e, (void)row_bytes;
#endif
  return e;
}

// Four-channel horizontal pass, two pixels at a time: each pixel's two
// source pixels are one 8-byte load, a byte shuffle pairs every channel's
// left and right values as 16-bit lanes, and a 16-bit multiply-add by the
// weight pairs gives the per-element sums exactly. A step runs only while the
// second pixel's 8 bytes lie inside the row; returns the first element left.
inline int hpass_row_c4_avx2(const uint8_t* s, int32_t* b, const int32_t* cs, const int16_t* cw,
                             int lim_e, int row_bytes) {
  int e = 0;
#if VELRIX_RESIZE_ROWS_AVX2
  const __m256i pairs = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,  //
                                         0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
  for (; e + 8 <= lim_e && cs[e + 4] + 8 <= row_bytes; e += 8) {
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + cs[e]));
    const __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + cs[e + 4]));
    const __m256i px = _mm256_shuffle_epi8(_mm256_set_m128i(second, first), pairs);
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cw + 2 * e));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + e), _mm256_madd_epi16(px, w));
  }
#else
  (void)s, (void)b, (void)cs, (void)cw, (void)lim_e, (void)row_bytes;
#endif
  return e;
}

// Three-channel horizontal pass, eight pixels (24 elements) a step. Each
// 128-bit half of a vector holds the 8 bytes at two neighbouring pixels'
// taps; a byte shuffle pairs four elements' left and right values as 16-bit
// lanes and a 16-bit multiply-add by the weight pairs gives the per-element
// sums exactly. Four elements start at channel 0, 1 or 2 of their first
// pixel, one shuffle per start. A step runs only while its last pixel's 8
// bytes lie inside the row; returns the first element left.
inline int hpass_row_c3_avx2(const uint8_t* s, int32_t* b, const int32_t* cs, const int16_t* cw,
                             int lim_e, int row_bytes) {
  int e = 0;
#if VELRIX_RESIZE_ROWS_AVX2
  // Left value at byte k, right at k + 3; the second pixel at byte 8.
#define VELRIX_PAIR(k) k, -1, k + 3, -1
  const __m256i m01 = _mm256_setr_epi8(VELRIX_PAIR(0), VELRIX_PAIR(1), VELRIX_PAIR(2), VELRIX_PAIR(8),  //
                                       VELRIX_PAIR(1), VELRIX_PAIR(2), VELRIX_PAIR(8), VELRIX_PAIR(9));
  const __m256i m20 = _mm256_setr_epi8(VELRIX_PAIR(2), VELRIX_PAIR(8), VELRIX_PAIR(9), VELRIX_PAIR(10),  //
                                       VELRIX_PAIR(0), VELRIX_PAIR(1), VELRIX_PAIR(2), VELRIX_PAIR(8));
  const __m256i m12 = _mm256_setr_epi8(VELRIX_PAIR(1), VELRIX_PAIR(2), VELRIX_PAIR(8), VELRIX_PAIR(9),  //
                                       VELRIX_PAIR(2), VELRIX_PAIR(8), VELRIX_PAIR(9), VELRIX_PAIR(10));
#undef VELRIX_PAIR
  for (; e + 24 <= lim_e && cs[e + 21] + 8 <= row_bytes; e += 24) {
    __m128i p[8];
    for (int q = 0; q < 8; ++q) p[q] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + cs[e + 3 * q]));
    // Elements 0-3 and 4-7 (pixels 0, 1 and 1, 2), 8-11 and 12-15 (2, 3 and
    // 4, 5), 16-19 and 20-23 (5, 6 and 6, 7).
    const __m256i v[3] = {
        _mm256_set_m128i(_mm_unpacklo_epi64(p[1], p[2]), _mm_unpacklo_epi64(p[0], p[1])),
        _mm256_set_m128i(_mm_unpacklo_epi64(p[4], p[5]), _mm_unpacklo_epi64(p[2], p[3])),
        _mm256_set_m128i(_mm_unpacklo_epi64(p[6], p[7]), _mm_unpacklo_epi64(p[5], p[6]))};
    const __m256i m[3] = {m01, m20, m12};
    for (int k = 0; k < 3; ++k) {
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cw + 2 * (e + 8 * k)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + e + 8 * k),
                          _mm256_madd_epi16(_mm256_shuffle_epi8(v[k], m[k]), w));
    }
  }
#else
  (void)s, (void)b, (void)cs, (void)cw, (void)lim_e, (void)row_bytes;
#endif
  return e;
}

// Byte horizontal pass; the channel count is a constant inside, so each
// pixel's table entries are read once for all its channels.
template <int CN>
inline void hpass_row_cn(const uint8_t* s, int32_t* b, const int32_t* cs, const int16_t* cw,
                         int lim_e, int n, int row_bytes) {
  int e = CN == 1   ? hpass_row_c1_avx2(s, b, cs, cw, lim_e, row_bytes)
          : CN == 3 ? hpass_row_c3_avx2(s, b, cs, cw, lim_e, row_bytes)
                    : 0;
  for (; e < lim_e; e += CN) {
    const uint8_t* p = s + cs[e];
    for (int k = 0; k < CN; ++k)
      b[e + k] = static_cast<int32_t>(p[k]) * cw[2 * (e + k)] +
                 static_cast<int32_t>(p[k + CN]) * cw[2 * (e + k) + 1];
  }
  for (; e < n; e += CN) {
    const uint8_t* p = s + cs[e];
    for (int k = 0; k < CN; ++k) b[e + k] = static_cast<int32_t>(p[k]) * 2048;
  }
}

// Four channels: a whole pixel pair per step. The products and their sum stay
// below 2^24, so single-precision arithmetic on them is exact and equals the
// integer form. A 16-byte load is used only while it stays inside the row.
inline void hpass_row_c4(const uint8_t* s, int32_t* b, const int32_t* cs, const int16_t* cw,
                         int lim_e, int n, int row_bytes) {
  const uint8x16_t z = vdupq_n_u8(0);
  int e = hpass_row_c4_avx2(s, b, cs, cw, lim_e, row_bytes);
  for (; e < lim_e && cs[e] + 16 <= row_bytes; e += 4) {
    const uint8x16_t v = vld1q_u8(s + cs[e]);
    const uint16x8x2_t w = vzipq_u16(vreinterpretq_u16_u8(vzipq_u8(v, z).val[0]), vdupq_n_u16(0));
    const float32x4_t left = vcvtq_f32_u32(vreinterpretq_u32_u16(w.val[0]));
    const float32x4_t right = vcvtq_f32_u32(vreinterpretq_u32_u16(w.val[1]));
    const float32x4_t sum = vaddq_f32(vmulq_f32(left, vdupq_n_f32(cw[2 * e])),
                                      vmulq_f32(right, vdupq_n_f32(cw[2 * e + 1])));
    vst1q_s32(b + e, vcvtq_s32_f32(sum));
  }
  for (; e < lim_e; e += 4) {
    const uint8_t* p = s + cs[e];
    for (int k = 0; k < 4; ++k)
      b[e + k] = static_cast<int32_t>(p[k]) * cw[2 * (e + k)] +
                 static_cast<int32_t>(p[k + 4]) * cw[2 * (e + k) + 1];
  }
  for (; e < n; e += 4) {
    const uint8_t* p = s + cs[e];
    for (int k = 0; k < 4; ++k) b[e + k] = static_cast<int32_t>(p[k]) * 2048;
  }
}

inline void hpass_row(const uint8_t* s, int32_t* b, const int32_t* cs, const int16_t* cw, int lim_e,
                      int n, int cn, int row_bytes) {
  switch (cn) {
    case 1: hpass_row_cn<1>(s, b, cs, cw, lim_e, n, row_bytes); break;
    case 2: hpass_row_cn<2>(s, b, cs, cw, lim_e, n, row_bytes); break;
    case 3: hpass_row_cn<3>(s, b, cs, cw, lim_e, n, row_bytes); break;
    default: hpass_row_c4(s, b, cs, cw, lim_e, n, row_bytes); break;
  }
}

inline void hpass_row(const float* s, float* b, const int32_t* cs, const float* cw, int lim_e,
                      int n, int cn, int) {
  int e = 0;
  for (; e < lim_e; ++e) {
    const float p0 = s[cs[e]] * cw[2 * e];
    const float p1 = s[cs[e] + cn] * cw[2 * e + 1];
    b[e] = p0 + p1;
  }
  for (; e < n; ++e) b[e] = s[cs[e]];
}

// ((((B0 >> 4) * b0) >> 16) + (((B1 >> 4) * b1) >> 16) + 2) >> 2: 22 fraction
// bits, 20 dropped by the shifts, the last 2 rounded half up.
inline uint8_t blend1(int32_t b0v, int32_t b1v, int32_t w0, int32_t w1) {
  const int32_t v = ((((b0v >> 4) * w0) >> 16) + (((b1v >> 4) * w1) >> 16) + 2) >> 2;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Four blended values, limited to 255 like the per-element form.
inline uint32x4_t blend4(const int32_t* p0, const int32_t* p1, int32x4_t w0, int32x4_t w1) {
  const int32x4_t a = vshrq_n_s32(vmulq_s32(vshrq_n_s32(vld1q_s32(p0), 4), w0), 16);
  const int32x4_t b = vshrq_n_s32(vmulq_s32(vshrq_n_s32(vld1q_s32(p1), 4), w1), 16);
  const int32x4_t v = vshrq_n_s32(vaddq_s32(vaddq_s32(a, b), vdupq_n_s32(2)), 2);
  return vreinterpretq_u32_s32(vminq_s32(v, vdupq_n_s32(255)));
}

// Weight pairs with no negative weight and no sum above 2048 keep every row
// buffer value within 255 * 2048, so the buffers shifted right by 4 fit 16
// bits, and so does each blended term.
inline bool narrow_pair(const int16_t* wp) {
  return wp[0] >= 0 && wp[1] >= 0 && wp[0] + wp[1] <= 2048;
}
inline bool narrow_pairs(const int16_t* cw, int count) {
  for (int e = 0; e < count; ++e)
    if (!narrow_pair(cw + 2 * e)) return false;
  return true;
}

// The blend of narrow buffers and weights in 16-bit lanes, 32 elements a
// step: the high half of a 16 x 16-bit product is the 32-bit product shifted
// right by 16, so the terms are the per-element ones; no term is negative or
// above 1020, so the pack to bytes limits nothing. Returns the first element
// left.
inline int vblend_avx2(const int32_t* b0, const int32_t* b1, uint8_t* d, int16_t w0, int16_t w1,
                       int n) {
  int x = 0;
#if VELRIX_RESIZE_ROWS_AVX2
  const __m256i v0 = _mm256_set1_epi16(w0), v1 = _mm256_set1_epi16(w1), two = _mm256_set1_epi16(2);
  // The 32-bit to 16-bit and 16-bit to 8-bit packs work within 128-bit
  // halves; this puts the four-byte groups back in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  auto load16 = [](const int32_t* p) {
    const __m256i a = _mm256_srai_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), 4);
    const __m256i b =
        _mm256_srai_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8)), 4);
    return _mm256_packs_epi32(a, b);
  };
  auto blend16 = [&](int at) {
    const __m256i a = _mm256_mulhi_epi16(load16(b0 + at), v0);
    const __m256i b = _mm256_mulhi_epi16(load16(b1 + at), v1);
    return _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(a, b), two), 2);
  };
  for (; x + 32 <= n; x += 32) {
    const __m256i bytes = _mm256_packus_epi16(blend16(x), blend16(x + 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                        _mm256_permutevar8x32_epi32(bytes, order));
  }
#else
  (void)b0, (void)b1, (void)d, (void)w0, (void)w1, (void)n;
#endif
  return x;
}

// narrow: every buffer value came from narrow column weights.
void vblend(const int32_t* b0, const int32_t* b1, uint8_t* d, const int16_t* wp, int n,
            bool narrow) {
  const int32_t w0 = wp[0], w1 = wp[1];
  const int32x4_t v0 = vdupq_n_s32(w0), v1 = vdupq_n_s32(w1);
  int x = narrow && narrow_pair(wp) ? vblend_avx2(b0, b1, d, wp[0], wp[1], n) : 0;
  for (; x + 16 <= n; x += 16) {
    uint32x4_t r[4];
    for (int i = 0; i < 4; ++i) r[i] = blend4(b0 + x + 4 * i, b1 + x + 4 * i, v0, v1);
    vst1q_u8(d + x, velrix::narrow_u32x16(r));
  }
  for (; x < n; ++x) d[x] = blend1(b0[x], b1[x], w0, w1);
}

void vblend(const float* b0, const float* b1, float* d, const float* wp, int n, bool) {
  const float w0 = wp[0], w1 = wp[1];
  const float32x4_t v0 = vdupq_n_f32(w0), v1 = vdupq_n_f32(w1);
  int x = 0;
  for (; x + 4 <= n; x += 4)
    vst1q_f32(d + x, vaddq_f32(vmulq_f32(vld1q_f32(b0 + x), v0), vmulq_f32(vld1q_f32(b1 + x), v1)));
  for (; x < n; ++x) {
    const float p0 = w0 * b0[x];
    const float p1 = w1 * b1[x];
    d[x] = p0 + p1;
  }
}

template <class T, class B, class Wt>
mvr_status engine(const T* src, T* dst, const int32_t* cs, const Wt* cw, const int32_t* rs,
                  const Wt* rw, int col_limit, int H, int W, int sstep, int w, int dstep, int h,
                  int cn) {
  const int row_elems = W * cn;
  if (w <= 0 || h <= 0) return MVR_SUCCESS;
  const int n = w * cn;
  const size_t padded = (static_cast<size_t>(n) + 15) & ~size_t{15};
  Scratch mem(2 * padded * sizeof(B));
  if (!mem.ok()) return MVR_FAILED_ALLOCATION;
  B* buf[2] = {mem.as<B>(), mem.as<B>(padded * sizeof(B))};
  int held[2] = {-1, -1};
  const int lim_e = col_limit * cn;
  bool narrow = false;
  if constexpr (std::is_same_v<Wt, int16_t>) narrow = narrow_pairs(cw, lim_e);
  auto row = [&](int r) { return src + static_cast<int64_t>(r) * sstep; };
  for (int j = 0; j < h; ++j) {
    const int r0 = std::min(std::max(rs[j], 0), H - 1);
    const int r1 = std::min(std::max(rs[j] + 1, 0), H - 1);
    if (held[0] != r0) {
      if (held[1] == r0) {
        std::swap(buf[0], buf[1]);
        std::swap(held[0], held[1]);
      } else {
        hpass_row(row(r0), buf[0], cs, cw, lim_e, n, cn, row_elems);
        held[0] = r0;
      }
    }
    // A byte row whose second weight is 0 blends to its first row alone
    // (the term is 0 whatever the buffer holds), so that row is not passed:
    // at a whole-number ratio every second row is (a 720p frame to 256 x
    // 144). Float rows pass it still: 0 times an infinity is no 0.
    const B* lower = buf[0];
    const bool weighs = !std::is_same_v<Wt, int16_t> || rw[2 * j + 1] != 0;
    if (r1 != r0 && weighs) {
      if (held[1] != r1) {
        hpass_row(row(r1), buf[1], cs, cw, lim_e, n, cn, row_elems);
        held[1] = r1;
      }
      lower = buf[1];
    }
    vblend(buf[0], lower, dst + static_cast<int64_t>(j) * dstep, rw + 2 * j, n, narrow);
  }
  return MVR_SUCCESS;
}

}  // namespace

mvr_status velrix_resize_linear_rows_u8(const uint8_t* src, uint8_t* dst, const int32_t* col_src,
                                        const int16_t* col_weights, const int32_t* row_src,
                                        const int16_t* row_weights, int col_limit, int src_rows,
                                        int src_cols, int src_step, int dst_cols, int dst_step,
                                        int dst_rows, int cn) {
  return engine<uint8_t, int32_t>(src, dst, col_src, col_weights, row_src, row_weights, col_limit,
                                   src_rows, src_cols, src_step, dst_cols, dst_step, dst_rows, cn);
}

mvr_status velrix_resize_linear_rows_f32(const float* src, float* dst, const int32_t* col_src,
                                         const float* col_weights, const int32_t* row_src,
                                         const float* row_weights, int col_limit, int src_rows,
                                         int src_cols, int src_step, int dst_cols, int dst_step,
                                         int dst_rows, int cn) {
  return engine<float, float>(src, dst, col_src, col_weights, row_src, row_weights, col_limit,
                              src_rows, src_cols, src_step, dst_cols, dst_step, dst_rows, cn);
}

namespace {

// Four-channel horizontal pass over whole pixels, one or two rows.
template <class T, class B, class Wt>
void hpass_c4(const T* const* rows, B* const* bufs, int count, const int32_t* cs, const Wt* cw,
              int elem_end, int lim) {
  if (count != 1 && count != 2) return;
  for (int r = 0; r < count; ++r) {
    const T* s = rows[r];
    B* b = bufs[r];
    int e = 0;
    for (; e < lim; e += 4) {
      const int sx = cs[e];
      for (int k = 0; k < 4; ++k) {
        if constexpr (std::is_same_v<T, float>) {
          const float p0 = s[sx + k] * cw[2 * (e + k)];
          const float p1 = s[sx + 4 + k] * cw[2 * (e + k) + 1];
          b[e + k] = p0 + p1;
        } else {
          b[e + k] = static_cast<int32_t>(s[sx + k]) * cw[2 * (e + k)] +
                     static_cast<int32_t>(s[sx + 4 + k]) * cw[2 * (e + k) + 1];
        }
      }
    }
    for (; e < elem_end; e += 4)
      for (int k = 0; k < 4; ++k) {
        if constexpr (std::is_same_v<T, float>)
          b[e + k] = s[cs[e] + k];
        else
          b[e + k] = static_cast<int32_t>(s[cs[e] + k]) * 2048;
      }
  }
}

}  // namespace

void velrix_resize_hpass_u8_c4(const uint8_t* const* src_rows, int32_t* const* bufs, int count,
                               const int32_t* col_src, const int16_t* col_weights, int,
                               int elem_end, int, int, int col_limit_elems) {
  hpass_c4(src_rows, bufs, count, col_src, col_weights, elem_end, col_limit_elems);
}
void velrix_resize_hpass_f32_c4(const float* const* src_rows, float* const* bufs, int count,
                                const int32_t* col_src, const float* col_weights, int,
                                int elem_end, int, int, int col_limit_elems) {
  hpass_c4(src_rows, bufs, count, col_src, col_weights, elem_end, col_limit_elems);
}
void velrix_resize_vpass_u8(const int32_t* const* bufs, uint8_t* dst, const int16_t* weights,
                            int width) {
  vblend(bufs[0], bufs[1], dst, weights, width, false);
}
void velrix_resize_vpass_f32(const float* const* bufs, float* dst, const float* weights,
                             int width) {
  vblend(bufs[0], bufs[1], dst, weights, width, false);
}
