// Packed colour -> I420, BT.601 limited range with 20-bit weights:
//   Y = (269484R + 528482G + 102760B + 16*2^20 + 2^19) >> 20
//   U = (-155188R - 305135G + 460324B + 128*2^20 + 2^19) >> 20
//   V = (460324R - 385875G - 74448B + 128*2^20 + 2^19) >> 20
// U and V come from the top-left pixel of each 2x2 block (no averaging).
#include <cstddef>

#include "dz/prefetch.h"
#include "velrix_yuv_kernels.h"
#include "yuv_avx2.h"
#include "yuv_pixels.h"

namespace {

constexpr int32_t kYr = 269484, kYg = 528482, kYb = 102760;
constexpr int32_t kUr = -155188, kUg = -305135, kUb = 460324;
constexpr int32_t kVr = 460324, kVg = -385875, kVb = -74448;
constexpr int32_t kRound = 1 << 19;
constexpr int32_t kLumaBias = (16 << 20) + kRound;
constexpr int32_t kChromaBias = (128 << 20) + kRound;

inline uint8_t weigh(int32_t r, int32_t g, int32_t b, int32_t wr, int32_t wg, int32_t wb,
                     int32_t bias) {
  return velrix_yuv::clamp_u8((wr * r + wg * g + wb * b + bias) >> 20);
}

// 16 results from 16 pixels given as two vectors of 16-bit lanes each.
inline uint8x16_t weigh16(const uint16x8_t* r, const uint16x8_t* g, const uint16x8_t* b,
                          int32_t wr, int32_t wg, int32_t wb, int32_t bias) {
  const uint16x8_t zero = vdupq_n_u16(0);
  int32x4_t s[4];
  for (int i = 0; i < 4; ++i) {
    auto wide = [&](uint16x8_t v) {
      return vreinterpretq_s32_u16(i % 2 ? vzip2q_u16(v, zero) : vzip1q_u16(v, zero));
    };
    const int h = i / 2;
    s[i] = vaddq_s32(vdupq_n_s32(bias), vmulq_n_s32(wide(r[h]), wr));
    s[i] = vaddq_s32(s[i], vmulq_n_s32(wide(g[h]), wg));
    s[i] = vshrq_n_s32(vaddq_s32(s[i], vmulq_n_s32(wide(b[h]), wb)), 20);
  }
  return velrix_yuv::narrow_sat(s);
}

#if VELRIX_YUV_AVX2
// The same sums from byte multiply-adds. Each weight is split as
// w = x * a + y * b, with x and y shared by the three channels of a sum and
// small a and b: a byte multiply-add of the pixel bytes gives the 16-bit
// sums a.s and b.s (|a| and |b| add up to at most 128 over the channels, so
// 255 times that never saturates), and one 16-bit multiply-add
// x * (a.s) + y * (b.s) the exact 32-bit sum, equal to the reference's.
struct ByteSplit {
  int32_t x, y;
  int32_t a[3], b[3];  // R, G, B
};
// Luma needs only two channels in each 16-bit sum: G and B in the first, R
// and G in the second, so one byte shuffle per pixel feeds them.
constexpr ByteSplit kLumaSplit{1835, 22457, {0, 31, 56}, {12, 21, 0}};
constexpr ByteSplit kUSplit{233, 7107, {-56, 2, -7}, {-20, -43, 65}};
constexpr ByteSplit kVSplit{233, 7107, {-7, -9, -45}, {65, -54, -9}};

constexpr int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }
constexpr bool splits(const ByteSplit& s, int32_t wr, int32_t wg, int32_t wb) {
  const int32_t w[3] = {wr, wg, wb};
  int32_t sum_a = 0, sum_b = 0;
  for (int c = 0; c < 3; ++c) {
    if (s.x * s.a[c] + s.y * s.b[c] != w[c]) return false;
    sum_a += magnitude(s.a[c]);
    sum_b += magnitude(s.b[c]);
  }
  return sum_a <= 128 && sum_b <= 128 && s.x <= 32767 && s.y <= 32767;
}
static_assert(splits(kLumaSplit, kYr, kYg, kYb), "luma weights split exactly");
static_assert(splits(kUSplit, kUr, kUg, kUb), "U weights split exactly");
static_assert(splits(kVSplit, kVr, kVg, kVb), "V weights split exactly");
static_assert(kLumaSplit.a[0] == 0 && kLumaSplit.b[2] == 0, "two channels per luma sum");

// Four signed bytes repeated over every 32-bit lane.
inline __m256i byte_quad(int32_t b0, int32_t b1, int32_t b2, int32_t b3) {
  const uint32_t q = static_cast<uint32_t>(static_cast<uint8_t>(b0)) |
                     static_cast<uint32_t>(static_cast<uint8_t>(b1)) << 8 |
                     static_cast<uint32_t>(static_cast<uint8_t>(b2)) << 16 |
                     static_cast<uint32_t>(static_cast<uint8_t>(b3)) << 24;
  return _mm256_set1_epi32(static_cast<int32_t>(q));
}

// (sum + bias) >> 20 of 8 pixels of 4 bytes (byte 3 weighs 0), as 32-bit
// lanes. `rgb` names the channel of pixel bytes 0, 1 and 2.
class ChromaSum {
 public:
  ChromaSum(const ByteSplit& s, const int32_t (&rgb)[3], int32_t bias)
      : first_(byte_quad(s.a[rgb[0]], s.a[rgb[1]], s.b[rgb[2]], 0)),
        second_(byte_quad(s.a[rgb[2]], 0, s.b[rgb[0]], s.b[rgb[1]])),
        xy_(dz::avx2::pair16(s.x, s.y)), bias_(_mm256_set1_epi32(bias)) {}

  // px holds bytes (0, 1, 2, 3) of each pixel, turned (2, 3, 0, 1).
  __m256i operator()(__m256i px, __m256i turned) const {
    const __m256i ab =
        _mm256_add_epi16(_mm256_maddubs_epi16(px, first_), _mm256_maddubs_epi16(turned, second_));
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(ab, xy_), bias_), 20);
  }

 private:
  __m256i first_, second_, xy_, bias_;
};

// Luma of the whole 32-pixel blocks of one row; returns the first column
// left. Luma and chroma run as separate loops so that each keeps its
// constants in registers.
template <int kBytes>
int32_t encode_luma_avx2(int32_t blue_index, int32_t cols, const uint8_t* src, uint8_t* luma) {
  const int8_t g = 1, b = static_cast<int8_t>(blue_index), r = static_cast<int8_t>(2 - blue_index);
  // Bytes (G, B, R, G) of each pixel, weighed (a_G, a_B, b_R, b_G).
  const __m256i order = _mm256_setr_epi8(
      g, b, r, g, g + 4, b + 4, r + 4, g + 4, g + 8, b + 8, r + 8, g + 8, g + 12, b + 12, r + 12,
      g + 12, g, b, r, g, g + 4, b + 4, r + 4, g + 4, g + 8, b + 8, r + 8, g + 8, g + 12, b + 12,
      r + 12, g + 12);
  const __m256i bytes =
      byte_quad(kLumaSplit.a[1], kLumaSplit.a[2], kLumaSplit.b[0], kLumaSplit.b[1]);
  const __m256i xy = dz::avx2::pair16(kLumaSplit.x, kLumaSplit.y);
  const __m256i bias = _mm256_set1_epi32(kLumaBias);
  int32_t x = 0;
  for (; x + 32 <= cols; x += 32) {
    // Two lines 2 KiB on: a 720p frame's rows come from the last-level
    // cache, and the streamer alone left the loop waiting (8% of a frame).
    dz::prefetch_at(src + x * kBytes, 2048);
    dz::prefetch_at(src + x * kBytes, 2048 + 64);
    __m256i px[4];
    velrix_yuv_avx2::load16_x4<kBytes>(src + x * kBytes, px[0], px[1]);
    velrix_yuv_avx2::load16_x4<kBytes>(src + (x + 16) * kBytes, px[2], px[3]);
    __m256i n[4];
    for (int i = 0; i < 4; ++i) {
      const __m256i ab = _mm256_maddubs_epi16(_mm256_shuffle_epi8(px[i], order), bytes);
      n[i] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(ab, xy), bias), 20);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma + x), dz::avx2::pack32(n));
  }
  return x;
}

// U and V of the whole 32-pixel blocks of the top row of a pair.
template <int kBytes>
void encode_chroma_avx2(int32_t blue_index, int32_t cols, const uint8_t* top, uint8_t* u,
                        uint8_t* v) {
  // Channel (0 R, 1 G, 2 B) of pixel bytes 0, 1 and 2.
  const int32_t rgb[3] = {blue_index == 0 ? 2 : 0, 1, blue_index == 0 ? 0 : 2};
  const ChromaSum u_of(kUSplit, rgb, kChromaBias), v_of(kVSplit, rgb, kChromaBias);
  const __m256i turn = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3,
                                        0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
  // Words 0 and 2 of every 128-bit half: the even pixels of 16.
  auto evens = [](__m256i a, __m256i b) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
  };
  // After packing U and V of pixels {0,2,8,10 | 4,6,12,14} and
  // {16,18,24,26 | 20,22,28,30}: U in the low half, V in the high, in order.
  const __m256i chroma_order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14,
                                                15, 0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7,
                                                14, 15);
  for (int32_t x = 0; x + 32 <= cols; x += 32) {
    __m256i px[4];
    velrix_yuv_avx2::load16_x4<kBytes>(top + x * kBytes, px[0], px[1]);
    velrix_yuv_avx2::load16_x4<kBytes>(top + (x + 16) * kBytes, px[2], px[3]);
    const __m256i e0 = evens(px[0], px[1]), e1 = evens(px[2], px[3]);
    const __m256i t0 = _mm256_shuffle_epi8(e0, turn), t1 = _mm256_shuffle_epi8(e1, turn);
    const __m256i cu = _mm256_packs_epi32(u_of(e0, t0), u_of(e1, t1));
    const __m256i cv = _mm256_packs_epi32(v_of(e0, t0), v_of(e1, t1));
    const __m256i both = _mm256_shuffle_epi8(
        _mm256_permute4x64_epi64(_mm256_packus_epi16(cu, cv), 0xD8), chroma_order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2), _mm256_castsi256_si128(both));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2), _mm256_extracti128_si256(both, 1));
  }
}

// Returns the first column left to the reference loop.
template <int kBytes>
int32_t encode_row_pair_avx2(int32_t blue_index, int32_t cols, const uint8_t* top,
                             const uint8_t* bottom, uint8_t* luma, uint8_t* luma1, uint8_t* u,
                             uint8_t* v) {
  encode_luma_avx2<kBytes>(blue_index, cols, top, luma);
  encode_chroma_avx2<kBytes>(blue_index, cols, top, u, v);
  return encode_luma_avx2<kBytes>(blue_index, cols, bottom, luma1);
}
#endif

template <int kBytes, bool kNative>
void encode_row_pair(const I420EncodeCoeffs* c, int32_t cols, const uint8_t* top,
                     const uint8_t* bottom, uint8_t* luma, uint8_t* u, uint8_t* v,
                     int32_t luma_step) {
  const int32_t bi = c->blue_index;
  uint8_t* luma1 = luma + luma_step;
  int32_t x = 0;
#if VELRIX_YUV_AVX2
  if constexpr (kNative)
    x = encode_row_pair_avx2<kBytes>(bi, cols, top, bottom, luma, luma1, u, v);
#endif
  for (; x + 32 <= cols; x += 32) {
    for (int row = 0; row < 2; ++row) {
      const uint8_t* src = row ? bottom : top;
      uint8_t* dst = row ? luma1 : luma;
      uint16x8_t r[4], g[4], b[4];
      for (int q = 0; q < 2; ++q) {
        uint16x8_t c0[2], c1[2], c2[2];
        velrix_yuv::load16_wide<kBytes>(src + (x + 16 * q) * kBytes, c0, c1, c2);
        for (int h = 0; h < 2; ++h) {
          r[2 * q + h] = bi == 0 ? c2[h] : c0[h];
          g[2 * q + h] = c1[h];
          b[2 * q + h] = bi == 0 ? c0[h] : c2[h];
        }
        vst1q_u8(dst + x + 16 * q, weigh16(r + 2 * q, g + 2 * q, b + 2 * q, kYr, kYg, kYb,
                                           kLumaBias));
      }
      if (row == 0) {
        // Even columns of the top row carry the chroma of their block.
        const uint16x8_t re[2] = {vuzp1q_u16(r[0], r[1]), vuzp1q_u16(r[2], r[3])};
        const uint16x8_t ge[2] = {vuzp1q_u16(g[0], g[1]), vuzp1q_u16(g[2], g[3])};
        const uint16x8_t be[2] = {vuzp1q_u16(b[0], b[1]), vuzp1q_u16(b[2], b[3])};
        vst1q_u8(u + x / 2, weigh16(re, ge, be, kUr, kUg, kUb, kChromaBias));
        vst1q_u8(v + x / 2, weigh16(re, ge, be, kVr, kVg, kVb, kChromaBias));
      }
    }
  }
  for (; x < cols; x += 2) {
    for (int i = 0; i < 2; ++i) {
      const uint8_t* p = top + (x + i) * kBytes;
      const uint8_t* q = bottom + (x + i) * kBytes;
      luma[x + i] = weigh(p[2 - bi], p[1], p[bi], kYr, kYg, kYb, kLumaBias);
      luma1[x + i] = weigh(q[2 - bi], q[1], q[bi], kYr, kYg, kYb, kLumaBias);
    }
    const uint8_t* p = top + x * kBytes;
    u[x / 2] = weigh(p[2 - bi], p[1], p[bi], kUr, kUg, kUb, kChromaBias);
    v[x / 2] = weigh(p[2 - bi], p[1], p[bi], kVr, kVg, kVb, kChromaBias);
  }
}

// Row k of the chroma area of a one-header I420 frame: two half rows per step.
inline ptrdiff_t chroma_half_row(int32_t rows, int32_t cols, int32_t step, int32_t k) {
  return (static_cast<ptrdiff_t>(rows) + k / 2) * step + (k % 2) * (cols / 2);
}

template <int kBytes, bool kNative>
void encode_frame(int32_t blue_index, int32_t rows, int32_t cols,
                  int32_t src_step, const uint8_t* src, uint8_t* y, int32_t y_step, uint8_t* u,
                  int32_t u_step, uint8_t* v, int32_t v_step, bool one_header) {
  if (rows < 2) return;
  I420EncodeCoeffs coeffs;
  velrix_make_i420_encode_coeffs(blue_index, &coeffs);
  for (int32_t k = 0; 2 * k + 1 < rows; ++k) {
    const ptrdiff_t r = 2 * static_cast<ptrdiff_t>(k);
    uint8_t* urow = u + k * static_cast<ptrdiff_t>(u_step);
    uint8_t* vrow = v + k * static_cast<ptrdiff_t>(v_step);
    if (one_header) {
      urow = y + chroma_half_row(rows, cols, y_step, k);
      vrow = y + chroma_half_row(rows, cols, y_step, rows / 2 + k);
    }
    encode_row_pair<kBytes, kNative>(&coeffs, cols, src + r * src_step,
                                     src + (r + 1) * src_step, y + r * y_step, urow, vrow, y_step);
  }
}

}  // namespace

void velrix_make_i420_encode_coeffs(int32_t blue_index, I420EncodeCoeffs* c) {
  c->blue_index = blue_index;
  for (int i = 0; i < 4; ++i) {
    c->luma_r[i] = kYr;
    c->luma_g[i] = kYg;
    c->luma_b[i] = kYb;
    c->luma_offset[i] = 16 << 20;
    c->chroma_offset[i] = 128 << 20;
    c->rounding[i] = kRound;
  }
}

void velrix_i420_encode_row_pair(const I420EncodeCoeffs* coeffs, int32_t cols,
                                 int32_t pixel_bytes, const uint8_t* src_top,
                                 const uint8_t* src_bottom, uint8_t* luma, uint8_t* u,
                                 uint8_t* v, int32_t luma_step) {
  if (pixel_bytes == 4) {
    encode_row_pair<4, true>(coeffs, cols, src_top, src_bottom, luma, u, v, luma_step);
  } else {
    encode_row_pair<3, true>(coeffs, cols, src_top, src_bottom, luma, u, v, luma_step);
  }
}

#define VELRIX_DEFINE_I420_ENCODE_FLAVOUR(name, suffix, native, bytes, blue)                 \
  void velrix_##name##suffix(int32_t rows, int32_t cols, int32_t src_step, const uint8_t* src, \
                             int32_t dst_step, uint8_t* dst) {                               \
    encode_frame<bytes, native>(blue, rows, cols, src_step, src, dst, dst_step, nullptr, 0,   \
                                nullptr, 0, true);                                            \
  }                                                                                           \
  void velrix_##name##_planes##suffix(int32_t rows, int32_t cols, int32_t src_step,           \
                                      const uint8_t* src, int32_t y_step, int32_t u_step,     \
                                      int32_t v_step, uint8_t* y, uint8_t* u, uint8_t* v) {   \
    encode_frame<bytes, native>(blue, rows, cols, src_step, src, y, y_step, u, u_step, v,     \
                                v_step, false);                                               \
  }
#define VELRIX_DEFINE_I420_ENCODE(name, bytes, blue)                  \
  VELRIX_DEFINE_I420_ENCODE_FLAVOUR(name, _kernel, true, bytes, blue) \
  VELRIX_DEFINE_I420_ENCODE_FLAVOUR(name, _reference_kernel, false, bytes, blue)

VELRIX_DEFINE_I420_ENCODE(rgb24_to_i420, 3, 2)
VELRIX_DEFINE_I420_ENCODE(bgr24_to_i420, 3, 0)
VELRIX_DEFINE_I420_ENCODE(rgba_to_i420, 4, 2)
VELRIX_DEFINE_I420_ENCODE(bgra_to_i420, 4, 0)
