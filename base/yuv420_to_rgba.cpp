#include "yuv420_to_rgba.h"

#include <cstddef>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace glimmerix {
namespace {

inline uint8_t TruncateToByte(double value) {
  // Values stay within about -300 .. 560, so the cast cannot overflow.
  const int truncated = static_cast<int>(value);
  return static_cast<uint8_t>(truncated < 0 ? 0 : (truncated > 255 ? 255 : truncated));
}

// BT.601 limited range with the library's 20-bit I420 weights, so frames
// the library writes as I420 come back in the range they were written in:
// luma 16 .. 235 stretched to 0 .. 255, chroma centred on 128.
constexpr double kOne = 1048576.0;
constexpr double kLuma = 1220542 / kOne, kRV = 1673527 / kOne, kGU = -409993 / kOne,
                 kGV = -852492 / kOne, kBU = 2116026 / kOne;

// Columns [c0, width) of one row: each channel rounded (half added, then
// truncated) and clamped.
void ConvertRowTail(const uint8_t* y_row, const uint8_t* u_row, const uint8_t* v_row, uint8_t* out,
                    size_t c0, size_t width) {
  for (size_t c = c0; c < width; ++c) {
    const double L = kLuma * (static_cast<int>(y_row[c]) - 16);
    const double U = static_cast<int>(u_row[c / 2]) - 128;
    const double V = static_cast<int>(v_row[c / 2]) - 128;
    out[4 * c + 0] = TruncateToByte((kRV * V + L) + 0.5);
    out[4 * c + 1] = TruncateToByte(((L + kGU * U) + kGV * V) + 0.5);
    out[4 * c + 2] = TruncateToByte((kBU * U + L) + 0.5);
    out[4 * c + 3] = 255;
  }
}

#if defined(__AVX2__)
// Eight pixels per step with the scalar path's operations in its order: one
// multiply and one add per term (never fused), truncation, then the two
// saturating packs clamp to 0..255 as the scalar clamp does.
size_t ConvertRowAvx2(const uint8_t* y_row, const uint8_t* u_row, const uint8_t* v_row, uint8_t* out,
                      size_t width) {
  const __m256d rv = _mm256_set1_pd(kRV), gu = _mm256_set1_pd(kGU), gv = _mm256_set1_pd(kGV),
                bu = _mm256_set1_pd(kBU), luma = _mm256_set1_pd(kLuma),
                half = _mm256_set1_pd(0.5);
  const __m128i bias = _mm_set1_epi32(128), black = _mm_set1_epi32(16);
  const __m128i opaque = _mm_set1_epi8(static_cast<char>(-1));
  size_t c = 0;
  for (; c + 8 <= width; c += 8) {
    const __m128i y_bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y_row + c));
    const __m128i y8 = _mm_cvtepu8_epi32(y_bytes);
    const __m128i y8hi = _mm_cvtepu8_epi32(_mm_srli_si128(y_bytes, 4));
    int32_t u4, v4;
    __builtin_memcpy(&u4, u_row + c / 2, 4);
    __builtin_memcpy(&v4, v_row + c / 2, 4);
    const __m128i u32 = _mm_sub_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(u4)), bias);
    const __m128i v32 = _mm_sub_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v4)), bias);
    // Each chroma sample serves two neighbouring pixels.
    const __m128i u_lo = _mm_unpacklo_epi32(u32, u32), u_hi = _mm_unpackhi_epi32(u32, u32);
    const __m128i v_lo = _mm_unpacklo_epi32(v32, v32), v_hi = _mm_unpackhi_epi32(v32, v32);
    __m128i r32[2], g32[2], b32[2];
    const __m128i ys[2] = {_mm_sub_epi32(y8, black), _mm_sub_epi32(y8hi, black)};
    const __m128i us[2] = {u_lo, u_hi}, vs[2] = {v_lo, v_hi};
    for (int h = 0; h < 2; ++h) {
      const __m256d L = _mm256_mul_pd(luma, _mm256_cvtepi32_pd(ys[h]));
      const __m256d U = _mm256_cvtepi32_pd(us[h]);
      const __m256d V = _mm256_cvtepi32_pd(vs[h]);
      r32[h] = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(rv, V), L), half));
      g32[h] = _mm256_cvttpd_epi32(_mm256_add_pd(
          _mm256_add_pd(_mm256_add_pd(L, _mm256_mul_pd(gu, U)), _mm256_mul_pd(gv, V)), half));
      b32[h] = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(bu, U), L), half));
    }
    const __m128i r16 = _mm_packs_epi32(r32[0], r32[1]);
    const __m128i g16 = _mm_packs_epi32(g32[0], g32[1]);
    const __m128i b16 = _mm_packs_epi32(b32[0], b32[1]);
    const __m128i r8 = _mm_packus_epi16(r16, r16), g8 = _mm_packus_epi16(g16, g16),
                  b8 = _mm_packus_epi16(b16, b16);
    const __m128i rg = _mm_unpacklo_epi8(r8, g8), ba = _mm_unpacklo_epi8(b8, opaque);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * c), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * c + 16), _mm_unpackhi_epi16(rg, ba));
  }
  return c;
}
#endif

template <bool kVector>
void Convert(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* rgba, int width,
             int height) {
  if (width < 1 || height < 1) return;
  const size_t w = static_cast<size_t>(width);
  const size_t chroma_stride = w / 2;
  for (size_t r = 0; r < static_cast<size_t>(height); ++r) {
    const uint8_t* y_row = y + r * w;
    const uint8_t* u_row = u + (r / 2) * chroma_stride;
    const uint8_t* v_row = v + (r / 2) * chroma_stride;
    uint8_t* out = rgba + r * w * 4;
    size_t done = 0;
#if defined(__AVX2__)
    // Eight pixels read four chroma samples: an odd width's last sample
    // (column w / 2) is left to the scalar tail.
    if (kVector) done = ConvertRowAvx2(y_row, u_row, v_row, out, w & ~static_cast<size_t>(1));
#endif
    ConvertRowTail(y_row, u_row, v_row, out, done, w);
  }
}

}  // namespace

void YUV420_To_RGBA(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* rgba, int width,
                    int height) {
  Convert<true>(y, u, v, rgba, width, height);
}

void YUV420_To_RGBA_Scalar(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* rgba,
                           int width, int height) {
  Convert<false>(y, u, v, rgba, width, height);
}

}  // namespace glimmerix
