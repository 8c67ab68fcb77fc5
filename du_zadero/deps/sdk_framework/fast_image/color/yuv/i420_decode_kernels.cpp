// I420 -> packed colour, BT.601 limited range with 20-bit weights:
//   L = 1220542 * (max(Y, 16) - 16)
//   R = (L + 1673527v + 2^19) >> 20, G = (L - 852492v - 409993u + 2^19) >> 20,
//   B = (L + 2116026u + 2^19) >> 20
// The sums need 32-bit lanes (the largest stays below 2^30).
#include <cstddef>
#include <cstring>

#include "velrix_yuv_kernels.h"
#include "yuv_avx2.h"
#include "yuv_pixels.h"

namespace {

constexpr int32_t kRedV = 1673527;
constexpr int32_t kGreenV = -852492;
constexpr int32_t kGreenU = -409993;
constexpr int32_t kBlueU = 2116026;
constexpr int32_t kLuma = 1220542;
constexpr int32_t kRound = 1 << 19;

void fill4(int32_t* lanes, int32_t value) {
  for (int i = 0; i < 4; ++i) lanes[i] = value;
}

// Converts 16 pixels of one row from its luma bytes and the chroma terms of
// its 8 chroma positions, each term already doubled to 16 lanes.
template <int kBytes>
inline void convert16(int32_t blue_index, const uint8_t* luma, const int32x4_t* tr,
                      const int32x4_t* tg, const int32x4_t* tb, uint8_t* dst) {
  int32x4_t l[4];
  velrix_yuv::widen4(vqsubq_u8(vld1q_u8(luma), vdupq_n_u8(16)), l);
  for (int i = 0; i < 4; ++i) l[i] = vmulq_n_s32(l[i], kLuma);
  auto channel = [&](const int32x4_t* t) {
    int32x4_t n[4];
    for (int i = 0; i < 4; ++i) n[i] = vshrq_n_s32(vaddq_s32(l[i], t[i]), 20);
    return velrix_yuv::narrow_sat(n);
  };
  const uint8x16_t r = channel(tr), g = channel(tg), b = channel(tb);
  if (blue_index == 0) {
    velrix_yuv::store16<kBytes>(dst, b, g, r);
  } else {
    velrix_yuv::store16<kBytes>(dst, r, g, b);
  }
}

template <int kBytes>
inline void put_pixel(uint8_t* d, int32_t blue_index, int32_t y, int32_t tr, int32_t tg,
                      int32_t tb) {
  const int32_t l = kLuma * ((y < 16 ? 16 : y) - 16);
  d[2 - blue_index] = velrix_yuv::clamp_u8((l + tr) >> 20);
  d[1] = velrix_yuv::clamp_u8((l + tg) >> 20);
  d[blue_index] = velrix_yuv::clamp_u8((l + tb) >> 20);
  if constexpr (kBytes == 4) d[3] = 255;
}

#if VELRIX_YUV_AVX2
// The same 32-bit sums, 8 lanes at a time, so they are exact and equal the
// reference's. Each product is one 16-bit multiply-add on a lane holding the
// byte x as its low word and 256 (x - 128) as its high word (bytes x, 0, 0,
// x ^ 0x80): with weight w = lo + 256 hi (both within 16 bits) the lane gives
// lo x + hi 256 (x - 128) = w x - 32768 hi, and the 32768 hi goes into the
// constant terms with the chroma offset of 128. A multiply-add is one
// operation where a 32-bit multiply is two, on the ports the shifts need. A
// sum S stays within +-2^30, so S >> 16 fits 16 bits and (S >> 16) >> 4 is
// S >> 20.
struct SplitWeight {
  int16_t lo, hi;
};
constexpr SplitWeight split(int32_t w) {
  return {static_cast<int16_t>(w - 256 * ((w + 128) >> 8)), static_cast<int16_t>((w + 128) >> 8)};
}
constexpr SplitWeight kLumaSplit = split(kLuma), kRedSplit = split(kRedV),
                      kGreenVSplit = split(kGreenV), kGreenUSplit = split(kGreenU),
                      kBlueSplit = split(kBlueU);
static_assert(kLumaSplit.lo + 256 * kLumaSplit.hi == kLuma, "split weight");
static_assert(kRedSplit.lo + 256 * kRedSplit.hi == kRedV, "split weight");
static_assert(kGreenVSplit.lo + 256 * kGreenVSplit.hi == kGreenV, "split weight");
static_assert(kGreenUSplit.lo + 256 * kGreenUSplit.hi == kGreenU, "split weight");
static_assert(kBlueSplit.lo + 256 * kBlueSplit.hi == kBlueU, "split weight");

// What w x - 32768 hi lacks of w (x - 128), for the products of one sum.
constexpr int32_t offset_fix(SplitWeight s, int32_t w) { return 32768 * s.hi - 128 * w; }

// Stores 32 pixels from channel bytes whose 4-byte groups lie in the order
// 0, 2, 4, 6 | 1, 3, 5, 7.
template <int kBytes>
inline void store_channels(uint8_t* d, __m256i c0, __m256i c1, __m256i c2) {
  if constexpr (kBytes == 4) {
    const __m256i alpha = _mm256_set1_epi8(-1);
    const __m256i lo01 = _mm256_unpacklo_epi8(c0, c1), hi01 = _mm256_unpackhi_epi8(c0, c1);
    const __m256i lo23 = _mm256_unpacklo_epi8(c2, alpha), hi23 = _mm256_unpackhi_epi8(c2, alpha);
    __m256i* out = reinterpret_cast<__m256i*>(d);
    _mm256_storeu_si256(out, _mm256_unpacklo_epi16(lo01, lo23));
    _mm256_storeu_si256(out + 1, _mm256_unpackhi_epi16(lo01, lo23));
    _mm256_storeu_si256(out + 2, _mm256_unpacklo_epi16(hi01, hi23));
    _mm256_storeu_si256(out + 3, _mm256_unpackhi_epi16(hi01, hi23));
  } else {
    const __m256i in_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    velrix_yuv_avx2::store32<3>(d, _mm256_permutevar8x32_epi32(c0, in_order),
                                _mm256_permutevar8x32_epi32(c1, in_order),
                                _mm256_permutevar8x32_epi32(c2, in_order));
  }
}

// Returns the first chroma position left to the reference loop.
//
// Luma is taken in pixel pairs (even, odd), so each pair meets its chroma
// term once, with no doubling. Of 32 pixels, pairs lie as 0, 1, 4, 5 |
// 2, 3, 6, 7 (from the first 16 bytes, loaded into both 128-bit halves and
// picked by byte shuffles) and 8, 9, 12, 13 | 10, 11, 14, 15, chroma samples
// likewise (their 4-byte groups taken in the order 0, 2, 4, 6 | 1, 3, 5, 7);
// then the byte interleave of the store puts the pixels in order without
// crossing 128-bit halves.
template <int kBytes>
int32_t decode_row_pair_avx2(int32_t blue_index, int32_t half, const uint8_t* luma,
                             const uint8_t* luma1, const uint8_t* u, const uint8_t* v,
                             uint8_t* d0, uint8_t* d1) {
  const __m256i w_r = dz::avx2::pair16(kRedSplit.lo, kRedSplit.hi),
                w_gv = dz::avx2::pair16(kGreenVSplit.lo, kGreenVSplit.hi);
  const __m256i w_gu = dz::avx2::pair16(kGreenUSplit.lo, kGreenUSplit.hi),
                w_b = dz::avx2::pair16(kBlueSplit.lo, kBlueSplit.hi);
  const __m256i l = dz::avx2::pair16(kLumaSplit.lo, kLumaSplit.hi), floor = _mm256_set1_epi8(16);
  const __m256i flip = _mm256_set1_epi32(static_cast<int32_t>(0x80000000u));
  // The luma product's 32768 hi also goes into every channel's constant.
  const int32_t luma_fix = 32768 * kLumaSplit.hi;
  const __m256i round_r = _mm256_set1_epi32(kRound + luma_fix + offset_fix(kRedSplit, kRedV));
  const __m256i round_g = _mm256_set1_epi32(kRound + luma_fix + offset_fix(kGreenVSplit, kGreenV) +
                                            offset_fix(kGreenUSplit, kGreenU));
  const __m256i round_b = _mm256_set1_epi32(kRound + luma_fix + offset_fix(kBlueSplit, kBlueU));
  // Byte j of a 16-byte block into bytes 0 and 3 of a lane; the flip makes
  // byte 3 x ^ 0x80.
  const auto pick = [](int j0, int j1, int j2, int j3, int j4, int j5, int j6, int j7) {
    const int j[8] = {j0, j1, j2, j3, j4, j5, j6, j7};
    alignas(32) int8_t m[32];
    for (int i = 0; i < 8; ++i) {
      m[4 * i] = m[4 * i + 3] = static_cast<int8_t>(j[i]);
      m[4 * i + 1] = m[4 * i + 2] = -1;
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
  };
  const __m256i pick_chroma[2] = {pick(0, 1, 4, 5, 2, 3, 6, 7), pick(8, 9, 12, 13, 10, 11, 14, 15)};
  const __m256i pick_even = pick(0, 2, 8, 10, 4, 6, 12, 14);
  const __m256i pick_odd = pick(1, 3, 9, 11, 5, 7, 13, 15);
  // 16 chroma bytes as 32-bit lanes in the pair order.
  auto chroma = [&](const uint8_t* p, __m256i* out) {
    const __m256i b =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    for (int h = 0; h < 2; ++h)
      out[h] = _mm256_xor_si256(_mm256_shuffle_epi8(b, pick_chroma[h]), flip);
  };
  // The top 16 bits of the 32-bit sums of even and odd pixels, interleaved,
  // shifted on by 4: (L + T) >> 20.
  auto channel = [](__m256i even, __m256i odd) {
    return _mm256_srai_epi16(_mm256_blend_epi16(_mm256_srli_epi32(even, 16), odd, 0xAA), 4);
  };
  int32_t j = 0;
  for (; j + 16 <= half; j += 16) {
    __m256i pu[2], pv[2];
    chroma(u + j, pu);
    chroma(v + j, pv);
    __m256i tr[2], tg[2], tb[2];
    for (int h = 0; h < 2; ++h) {
      tr[h] = _mm256_add_epi32(round_r, _mm256_madd_epi16(pv[h], w_r));
      tg[h] = _mm256_add_epi32(_mm256_add_epi32(round_g, _mm256_madd_epi16(pv[h], w_gv)),
                               _mm256_madd_epi16(pu[h], w_gu));
      tb[h] = _mm256_add_epi32(round_b, _mm256_madd_epi16(pu[h], w_b));
    }
    for (int row = 0; row < 2; ++row) {
      const int32_t x = 2 * j;
      const uint8_t* src = (row ? luma1 : luma) + x;
      __m256i c[3][2];
      for (int h = 0; h < 2; ++h) {
        const __m256i y = _mm256_subs_epu8(
            _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * h))),
            floor);
        const __m256i le =
            _mm256_madd_epi16(_mm256_xor_si256(_mm256_shuffle_epi8(y, pick_even), flip), l);
        const __m256i lo =
            _mm256_madd_epi16(_mm256_xor_si256(_mm256_shuffle_epi8(y, pick_odd), flip), l);
        c[0][h] = channel(_mm256_add_epi32(le, tr[h]), _mm256_add_epi32(lo, tr[h]));
        c[1][h] = channel(_mm256_add_epi32(le, tg[h]), _mm256_add_epi32(lo, tg[h]));
        c[2][h] = channel(_mm256_add_epi32(le, tb[h]), _mm256_add_epi32(lo, tb[h]));
      }
      // Saturating packs clamp to 0..255.
      const __m256i r = _mm256_packus_epi16(c[0][0], c[0][1]);
      const __m256i g = _mm256_packus_epi16(c[1][0], c[1][1]);
      const __m256i b = _mm256_packus_epi16(c[2][0], c[2][1]);
      uint8_t* d = (row ? d1 : d0) + x * kBytes;
      if (blue_index == 0) {
        store_channels<kBytes>(d, b, g, r);
      } else {
        store_channels<kBytes>(d, r, g, b);
      }
    }
  }
  return j;
}
#endif

template <int kBytes, bool kNative>
void decode_row_pair(const I420DecodeCoeffs* c, int32_t cols, const uint8_t* luma,
                     const uint8_t* u, const uint8_t* v, uint8_t* d0, uint8_t* d1,
                     int32_t luma_step) {
  const uint8_t* luma1 = luma + luma_step;
  const int32_t bi = c->blue_index;
  const int32_t half = cols / 2;
  int32_t j = 0;
#if VELRIX_YUV_AVX2
  if constexpr (kNative) j = decode_row_pair_avx2<kBytes>(bi, half, luma, luma1, u, v, d0, d1);
#endif
  const int32x4_t round = vld1q_s32(c->rounding);
  for (; j + 16 <= half; j += 16) {
    // 16 chroma positions serve 32 pixels of each row.
    int32x4_t uu[4], vv[4];
    velrix_yuv::widen4(vld1q_u8(u + j), uu);
    velrix_yuv::widen4(vld1q_u8(v + j), vv);
    int32x4_t tr[8], tg[8], tb[8];
    for (int q = 0; q < 4; ++q) {
      const int32x4_t u32 = vsubq_s32(uu[q], vdupq_n_s32(128));
      const int32x4_t v32 = vsubq_s32(vv[q], vdupq_n_s32(128));
      const int32x4_t r = vaddq_s32(round, vmulq_n_s32(v32, kRedV));
      const int32x4_t g =
          vaddq_s32(vaddq_s32(round, vmulq_n_s32(v32, kGreenV)), vmulq_n_s32(u32, kGreenU));
      const int32x4_t b = vaddq_s32(round, vmulq_n_s32(u32, kBlueU));
      // Each chroma position serves two neighbouring columns.
      tr[2 * q] = vzip1q_s32(r, r);
      tr[2 * q + 1] = vzip2q_s32(r, r);
      tg[2 * q] = vzip1q_s32(g, g);
      tg[2 * q + 1] = vzip2q_s32(g, g);
      tb[2 * q] = vzip1q_s32(b, b);
      tb[2 * q + 1] = vzip2q_s32(b, b);
    }
    for (int half16 = 0; half16 < 2; ++half16) {
      const int32_t x = 2 * j + 16 * half16;
      const int k = 4 * half16;
      convert16<kBytes>(bi, luma + x, tr + k, tg + k, tb + k, d0 + x * kBytes);
      convert16<kBytes>(bi, luma1 + x, tr + k, tg + k, tb + k, d1 + x * kBytes);
    }
  }
  for (; j < half; ++j) {
    const int32_t uu = u[j] - 128, vv = v[j] - 128;
    const int32_t tr = kRedV * vv + kRound;
    const int32_t tg = kGreenV * vv + kGreenU * uu + kRound;
    const int32_t tb = kBlueU * uu + kRound;
    const int32_t x = 2 * j;
    put_pixel<kBytes>(d0 + x * kBytes, bi, luma[x], tr, tg, tb);
    put_pixel<kBytes>(d0 + (x + 1) * kBytes, bi, luma[x + 1], tr, tg, tb);
    put_pixel<kBytes>(d1 + x * kBytes, bi, luma1[x], tr, tg, tb);
    put_pixel<kBytes>(d1 + (x + 1) * kBytes, bi, luma1[x + 1], tr, tg, tb);
  }
}

// Row k of the chroma area of a one-header I420 frame: two half rows per step.
inline ptrdiff_t chroma_half_row(int32_t rows, int32_t cols, int32_t step, int32_t k) {
  return (static_cast<ptrdiff_t>(rows) + k / 2) * step + (k % 2) * (cols / 2);
}

template <int kBytes, bool kNative>
void decode_frame(int32_t blue_index, int32_t rows, int32_t cols, const uint8_t* y,
                  int32_t y_step, const uint8_t* u, int32_t u_step, const uint8_t* v,
                  int32_t v_step, int32_t dst_step, uint8_t* dst, const uint8_t* one_header) {
  if (rows < 1) return;
  I420DecodeCoeffs coeffs;
  velrix_make_i420_decode_coeffs(blue_index, &coeffs);
  for (int32_t k = 0; 2 * k + 1 < rows; ++k) {
    const ptrdiff_t r = 2 * static_cast<ptrdiff_t>(k);
    const uint8_t* urow = u + k * static_cast<ptrdiff_t>(u_step);
    const uint8_t* vrow = v + k * static_cast<ptrdiff_t>(v_step);
    if (one_header) {
      urow = one_header + chroma_half_row(rows, cols, y_step, k);
      vrow = one_header + chroma_half_row(rows, cols, y_step, rows / 2 + k);
    }
    uint8_t* d0 = dst + r * dst_step;
    decode_row_pair<kBytes, kNative>(&coeffs, cols, y + r * y_step, urow, vrow, d0, d0 + dst_step, y_step);
  }
}

}  // namespace

void velrix_make_i420_decode_coeffs(int32_t blue_index, I420DecodeCoeffs* c) {
  c->blue_index = blue_index;
  fill4(c->red_v, kRedV);
  fill4(c->green_v, kGreenV);
  fill4(c->green_u, kGreenU);
  fill4(c->blue_u, kBlueU);
  fill4(c->luma, kLuma);
  fill4(c->luma_floor, 0);
  fill4(c->rounding, kRound);
  fill4(c->luma_offset, 16);
  for (int i = 0; i < 8; ++i) c->chroma_offset[i] = 128;
}

void velrix_i420_decode_row_pair_c3(const I420DecodeCoeffs* coeffs, int32_t cols,
                                    const uint8_t* luma, const uint8_t* u, const uint8_t* v,
                                    uint8_t* dst_top, uint8_t* dst_bottom, int32_t luma_step) {
  decode_row_pair<3, true>(coeffs, cols, luma, u, v, dst_top, dst_bottom, luma_step);
}

void velrix_i420_decode_row_pair_c4(const I420DecodeCoeffs* coeffs, int32_t cols,
                                    const uint8_t* luma, const uint8_t* u, const uint8_t* v,
                                    uint8_t* dst_top, uint8_t* dst_bottom, int32_t luma_step) {
  decode_row_pair<4, true>(coeffs, cols, luma, u, v, dst_top, dst_bottom, luma_step);
}

#define VELRIX_DEFINE_I420_DECODE_FLAVOUR(name, suffix, native, bytes, blue)                  \
  void velrix_##name##suffix(int32_t rows, int32_t cols, int32_t src_step, const uint8_t* src,  \
                             int32_t dst_step, uint8_t* dst) {                                \
    decode_frame<bytes, native>(blue, rows, cols, src, src_step, nullptr, 0, nullptr, 0,       \
                                dst_step, dst, src);                                           \
  }                                                                                            \
  void velrix_##name##_planes##suffix(int32_t rows, int32_t cols, int32_t y_step,              \
                                      int32_t u_step, int32_t v_step, const uint8_t* y,        \
                                      const uint8_t* u, const uint8_t* v, int32_t dst_step,    \
                                      uint8_t* dst) {                                          \
    decode_frame<bytes, native>(blue, rows, cols, y, y_step, u, u_step, v, v_step, dst_step,   \
                                dst, nullptr);                                                 \
  }
#define VELRIX_DEFINE_I420_DECODE(name, bytes, blue)                  \
  VELRIX_DEFINE_I420_DECODE_FLAVOUR(name, _kernel, true, bytes, blue) \
  VELRIX_DEFINE_I420_DECODE_FLAVOUR(name, _reference_kernel, false, bytes, blue)

VELRIX_DEFINE_I420_DECODE(i420_to_rgb24, 3, 2)
VELRIX_DEFINE_I420_DECODE(i420_to_bgr24, 3, 0)
VELRIX_DEFINE_I420_DECODE(i420_to_rgba, 4, 2)
VELRIX_DEFINE_I420_DECODE(i420_to_bgra, 4, 0)

void velrix_luma_copy_kernel(int32_t rows, int32_t cols, int32_t src_step, const uint8_t* src,
                             int32_t dst_step, uint8_t* dst) {
  if (cols < 1) return;
  for (int32_t r = 0; r < rows; ++r) {
    std::memcpy(dst + static_cast<ptrdiff_t>(r) * dst_step,
                src + static_cast<ptrdiff_t>(r) * src_step, static_cast<size_t>(cols));
  }
}

void velrix_luma_copy_twin_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                  const uint8_t* src, int32_t dst_step, uint8_t* dst) {
  velrix_luma_copy_kernel(rows, cols, src_step, src, dst_step, dst);
}
