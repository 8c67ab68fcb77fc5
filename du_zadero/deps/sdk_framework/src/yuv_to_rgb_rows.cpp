// YUV -> RGB row kernels. The camera-path members (NV12, NV21, I420) run 16
// pixels per step with vector code and finish with the per-pixel rule.
//
// The vector path splits C = 256 Y + 128 off the chroma terms: since 256 Y is a
// multiple of 256, (256 Y + k) >> 8 == Y + (k >> 8) for the flooring shift, so
// the chroma terms are computed once per sample pair and added to the luma with
// saturation. That is exactly the per-pixel rule.
#include "ColorRowKernels.h"
#include "dz/avx2_pixels.h"
#include "dz/simd.h"
#include "simd_interleave.h"
#include "yuv_pixel.h"

using imgbase::yuv::RGB;
using imgbase::yuv::to_rgb;

namespace {

// Chroma terms of 8 samples: (545 du + 128) >> 8, (128 - 55 du - 97 dv) >> 8,
// (328 dv + 128) >> 8, all in 16-bit lanes. The large weights are split as
// 545 = 512 + 33 and 328 = 256 + 72; the multiples of 256 leave the flooring
// shift whole, so (512 du + k) >> 8 == 2 du + (k >> 8) and every partial sum
// fits in 16 bits.
struct ChromaTerms {
  int16x8_t b, g, r;
};

inline ChromaTerms chroma_terms(uint8x8_t u8, uint8x8_t v8) {
  const int16x8_t du = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(u8)), vdupq_n_s16(128));
  const int16x8_t dv = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(v8)), vdupq_n_s16(128));
  const int16x8_t half = vdupq_n_s16(128);
  ChromaTerms t;
  t.b = vaddq_s16(vaddq_s16(du, du), vshrq_n_s16(vaddq_s16(vmulq_n_s16(du, 33), half), 8));
  t.r = vaddq_s16(dv, vshrq_n_s16(vaddq_s16(vmulq_n_s16(dv, 72), half), 8));
  t.g = vshrq_n_s16(
      vsubq_s16(vsubq_s16(half, vmulq_n_s16(du, 55)), vmulq_n_s16(dv, 97)), 8);
  return t;
}

inline uint8x8_t add_sat(uint8x8_t y, int16x8_t term) {
  return vqmovun_s16(vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(y)), term));
}

// 16 pixels from 16 luma bytes and 8 chroma samples.
inline uint8x16x3_t pixels16(const uint8_t* y, uint8x8_t u8, uint8x8_t v8) {
  const ChromaTerms t = chroma_terms(u8, v8);
  const uint8x16_t yy = vld1q_u8(y);
  const uint8x8_t ylo = vget_low_u8(yy), yhi = vget_high_u8(yy);
  // Each chroma term serves two neighbouring pixels.
  const int16x8x2_t b = vzipq_s16(t.b, t.b);
  const int16x8x2_t g = vzipq_s16(t.g, t.g);
  const int16x8x2_t r = vzipq_s16(t.r, t.r);
  uint8x16x3_t out;
  out.val[0] = vcombine_u8(add_sat(ylo, r.val[0]), add_sat(yhi, r.val[1]));
  out.val[1] = vcombine_u8(add_sat(ylo, g.val[0]), add_sat(yhi, g.val[1]));
  out.val[2] = vcombine_u8(add_sat(ylo, b.val[0]), add_sat(yhi, b.val[1]));
  return out;
}

inline void put_bgra(uint8_t* d, RGB p) {
  d[0] = p.b;
  d[1] = p.g;
  d[2] = p.r;
  d[3] = 255;
}

#if DZ_AVX2
// The same 16-bit chroma terms and saturating sums on 32 pixels per step.
// Terms of 16 samples (sample k in lane k) are doubled by unpacking them with
// themselves, which splits the pixels 0..7 | 16..23 and 8..15 | 24..31, as
// unpacking the luma bytes does; the saturating pack restores the order.
struct Pixels32 {
  __m256i r, g, b;
};

inline Pixels32 pixels32(const uint8_t* y, __m256i du, __m256i dv) {
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i tb = _mm256_add_epi16(
      _mm256_add_epi16(du, du),
      _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(du, _mm256_set1_epi16(33)), half), 8));
  const __m256i tr = _mm256_add_epi16(
      dv, _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(dv, _mm256_set1_epi16(72)), half), 8));
  const __m256i tg = _mm256_srai_epi16(
      _mm256_sub_epi16(_mm256_sub_epi16(half, _mm256_mullo_epi16(du, _mm256_set1_epi16(55))),
                       _mm256_mullo_epi16(dv, _mm256_set1_epi16(97))),
      8);
  const __m256i yy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ylo = _mm256_unpacklo_epi8(yy, zero), yhi = _mm256_unpackhi_epi8(yy, zero);
  auto channel = [&](__m256i t) {
    return _mm256_packus_epi16(_mm256_add_epi16(ylo, _mm256_unpacklo_epi16(t, t)),
                               _mm256_add_epi16(yhi, _mm256_unpackhi_epi16(t, t)));
  };
  return Pixels32{channel(tr), channel(tg), channel(tb)};
}

// Returns the first column left to the 128-bit loop.
template <int UO>
int nv_to_bgra_avx2(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width) {
  const __m256i low = _mm256_set1_epi16(0xFF), mid = _mm256_set1_epi16(128);
  const __m256i alpha = _mm256_set1_epi8(-1);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(uv + x));
    const __m256i first = _mm256_and_si256(pairs, low), second = _mm256_srli_epi16(pairs, 8);
    const __m256i du = _mm256_sub_epi16(UO == 0 ? first : second, mid);
    const __m256i dv = _mm256_sub_epi16(UO == 0 ? second : first, mid);
    const Pixels32 p = pixels32(y + x, du, dv);
    dz::avx2::store4x32(dst + 4 * x, p.b, p.g, p.r, alpha);
  }
  return x;
}

int i420_to_argb_avx2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width) {
  const __m256i mid = _mm256_set1_epi16(128), alpha = _mm256_set1_epi8(-1);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    auto samples = [&](const uint8_t* p) {
      return _mm256_sub_epi16(
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x / 2))),
          mid);
    };
    const Pixels32 p = pixels32(y + x, samples(u), samples(v));
    dz::avx2::store4x32(dst + 4 * x, alpha, p.r, p.g, p.b);
  }
  return x;
}
#endif

// Semi-planar rows; UO/VO give the offsets of U and V inside each pair. The
// native flavour (kNative) first runs its own blocks where it has them.
template <int UO, int VO, bool kNative>
void nv_to_bgra(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width) {
  int x = 0;
#if DZ_AVX2
  if constexpr (kNative) x = nv_to_bgra_avx2<UO>(y, uv, dst, width);
#endif
  for (; x + 16 <= width; x += 16) {
    const uint8x8x2_t c = imgbase::simd::load2_u8_half(uv + x);
    const uint8x16x3_t p = pixels16(y + x, c.val[UO], c.val[VO]);
    imgbase::simd::store4_u8(dst + 4 * x, p.val[2], p.val[1], p.val[0], vdupq_n_u8(255));
  }
  for (; x < width; ++x) put_bgra(dst + 4 * x, to_rgb(y[x], uv[(x & ~1) + UO], uv[(x & ~1) + VO]));
}

// Planar 4:2:2 / 4:2:0 rows: pixels 2j and 2j + 1 share sample j.
template <typename Put>
void i422_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width,
              int bpp, Put put) {
  for (int x = 0; x < width; ++x) put(dst + bpp * x, to_rgb(y[x], u[x >> 1], v[x >> 1]));
}

inline uint16_t pack4444(RGB p) {
  return static_cast<uint16_t>((p.b >> 4) + (p.g >> 4) * 16 + (p.r >> 4) * 256 + 0xF000);
}
inline uint16_t pack1555(RGB p) {
  return static_cast<uint16_t>((p.b >> 3) + (p.g >> 3) * 32 + (p.r >> 3) * 1024 + 0x8000);
}
inline uint16_t pack565(RGB p) {
  return static_cast<uint16_t>((p.b >> 3) + (p.g >> 2) * 32 + (p.r >> 3) * 2048);
}
inline void put_word(uint8_t* d, uint16_t w) {
  d[0] = static_cast<uint8_t>(w);
  d[1] = static_cast<uint8_t>(w >> 8);
}

}  // namespace

void nv12_to_bgra_row(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width) {
  nv_to_bgra<0, 1, true>(y, uv, dst, width);
}
void nv12_to_bgra_row_reference(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width) {
  nv_to_bgra<0, 1, false>(y, uv, dst, width);
}

void nv21_to_bgra_row(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width) {
  nv_to_bgra<1, 0, true>(y, vu, dst, width);
}
void nv21_to_bgra_row_reference(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width) {
  nv_to_bgra<1, 0, false>(y, vu, dst, width);
}

namespace {

template <bool kNative>
void i420_to_argb(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                  int width) {
  int x = 0;
#if DZ_AVX2
  if constexpr (kNative) x = i420_to_argb_avx2(y, u, v, dst, width);
#endif
  for (; x + 16 <= width; x += 16) {
    const uint8x16x3_t p = pixels16(y + x, vld1_u8(u + x / 2), vld1_u8(v + x / 2));
    imgbase::simd::store4_u8(dst + 4 * x, vdupq_n_u8(255), p.val[0], p.val[1], p.val[2]);
  }
  for (; x < width; ++x) {
    const RGB p = to_rgb(y[x], u[x >> 1], v[x >> 1]);
    uint8_t* d = dst + 4 * x;
    d[0] = 255;
    d[1] = p.r;
    d[2] = p.g;
    d[3] = p.b;
  }
}

}  // namespace

void i420_to_argb_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width) {
  i420_to_argb<true>(y, u, v, dst, width);
}
void i420_to_argb_row_reference(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                uint8_t* dst, int width) {
  i420_to_argb<false>(y, u, v, dst, width);
}

namespace imgbase {
void nv21RowsToRGBA(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    const RGB p = to_rgb(y[x], vu[(x & ~1) + 1], vu[x & ~1]);
    uint8_t* d = dst + 4 * x;
    d[0] = p.r;
    d[1] = p.g;
    d[2] = p.b;
    d[3] = 255;
  }
}
}  // namespace imgbase

void i444_to_bgra_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width) {
  int x = 0;
  for (; x + 1 < width; x += 2) {
    const int uu = (u[x] + u[x + 1] + 1) >> 1;
    const int vv = (v[x] + v[x + 1] + 1) >> 1;
    put_bgra(dst + 4 * x, to_rgb(y[x], uu, vv));
    put_bgra(dst + 4 * x + 4, to_rgb(y[x + 1], uu, vv));
  }
  if (x < width) put_bgra(dst + 4 * x, to_rgb(y[x], u[x], v[x]));
}

void i422_to_bgra_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width) {
  i422_row(y, u, v, dst, width, 4, put_bgra);
}

void i422_to_rgba_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width) {
  i422_row(y, u, v, dst, width, 4, [](uint8_t* d, RGB p) {
    d[0] = p.r;
    d[1] = p.g;
    d[2] = p.b;
    d[3] = 255;
  });
}

void i422_to_abgr_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width) {
  i422_row(y, u, v, dst, width, 4, [](uint8_t* d, RGB p) {
    d[0] = 255;
    d[1] = p.b;
    d[2] = p.g;
    d[3] = p.r;
  });
}

void i422_to_bgr24_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                       int width) {
  i422_row(y, u, v, dst, width, 3, [](uint8_t* d, RGB p) {
    d[0] = p.b;
    d[1] = p.g;
    d[2] = p.r;
  });
}

void i422_to_rgb24_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                       int width) {
  i422_row(y, u, v, dst, width, 3, [](uint8_t* d, RGB p) {
    d[0] = p.r;
    d[1] = p.g;
    d[2] = p.b;
  });
}

void i422_to_argb4444_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                          int width) {
  i422_row(y, u, v, dst, width, 2, [](uint8_t* d, RGB p) { put_word(d, pack4444(p)); });
}

void i422_to_argb1555_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                          int width) {
  i422_row(y, u, v, dst, width, 2, [](uint8_t* d, RGB p) { put_word(d, pack1555(p)); });
}

void i422_to_rgb565_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                        int width) {
  i422_row(y, u, v, dst, width, 2, [](uint8_t* d, RGB p) { put_word(d, pack565(p)); });
}

// 4:1:1: pixels 4k..4k+3 share sample k; a trailing pair and a final odd pixel
// use the next sample.
void i411_to_bgra_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                      int width) {
  for (int x = 0; x < width; ++x) put_bgra(dst + 4 * x, to_rgb(y[x], u[x >> 2], v[x >> 2]));
}

void nv12_to_rgb565_row(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x)
    put_word(dst + 2 * x, pack565(to_rgb(y[x], uv[x & ~1], uv[(x & ~1) + 1])));
}

void nv21_to_rgb565_row(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x)
    put_word(dst + 2 * x, pack565(to_rgb(y[x], vu[(x & ~1) + 1], vu[x & ~1])));
}

// Packed 4:2:2: group j holds pixels 2j and 2j + 1; an odd last pixel takes the
// first luma of its group.
void yuy2_to_bgra_row(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    const uint8_t* g = src + 4 * (x >> 1);
    put_bgra(dst + 4 * x, to_rgb(g[(x & 1) ? 2 : 0], g[1], g[3]));
  }
}

void uyvy_to_bgra_row(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    const uint8_t* g = src + 4 * (x >> 1);
    put_bgra(dst + 4 * x, to_rgb(g[(x & 1) ? 3 : 1], g[0], g[2]));
  }
}

void gray_to_bgra_row(const uint8_t* y, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) put_bgra(dst + 4 * x, to_rgb(y[x], 128, 128));
}
