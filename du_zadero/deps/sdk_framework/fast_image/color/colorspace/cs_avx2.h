// Native x86-64 building blocks of the colour-space kernels: 8 pixels at a
// time split into channel vectors of 8 floats and joined back, and the byte
// rounding of the 128-bit path. VELRIX_CS_AVX2 is 1 where the native paths
// are built.
#pragma once

#include <cstdint>

#if defined(__AVX2__) && !defined(__aarch64__)
#define VELRIX_CS_AVX2 1
#include <immintrin.h>

namespace velrix_cs_avx2 {

// Channels of 8 packed 3-float pixels. The three loads are regrouped so that
// each 128-bit half holds four whole pixels (0..3 | 4..7) in three registers
// m0 = b0 g0 r0 b1, m1 = g1 r1 b2 g2, m2 = r2 b3 g3 r3; then per half two
// blends collect a channel and one in-half permute orders it: immediate
// blends and in-half permutes only, far less shuffle work than 8-lane
// permutes with variable blends. The blends leave b0 b3 b2 b1, g1 g0 g3 g2,
// r2 r1 r0 r3 in each half.
inline void blend3_f32(const float* p, __m256& bb, __m256& gg, __m256& rr) {
  const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8), c = _mm256_loadu_ps(p + 16);
  const __m256 m0 = _mm256_blend_ps(a, b, 0xF0);
  const __m256 m1 = _mm256_permute2f128_ps(a, c, 0x21);
  const __m256 m2 = _mm256_blend_ps(b, c, 0xF0);
  bb = _mm256_blend_ps(_mm256_blend_ps(m0, m1, 0x44), m2, 0x22);
  gg = _mm256_blend_ps(_mm256_blend_ps(m0, m1, 0x99), m2, 0x44);
  rr = _mm256_blend_ps(_mm256_blend_ps(m0, m1, 0x22), m2, 0x99);
}
// The inverse of blend3_f32.
inline void unblend3_f32(float* p, __m256 bb, __m256 gg, __m256 rr) {
  const __m256 m0 = _mm256_blend_ps(_mm256_blend_ps(bb, gg, 0x22), rr, 0x44);
  const __m256 m1 = _mm256_blend_ps(_mm256_blend_ps(bb, gg, 0x99), rr, 0x22);
  const __m256 m2 = _mm256_blend_ps(_mm256_blend_ps(bb, gg, 0x44), rr, 0x99);
  _mm256_storeu_ps(p, _mm256_permute2f128_ps(m0, m1, 0x20));
  _mm256_storeu_ps(p + 8, _mm256_blend_ps(m2, m0, 0xF0));
  _mm256_storeu_ps(p + 16, _mm256_permute2f128_ps(m1, m2, 0x31));
}
inline void load3_f32(const float* p, __m256* ch) {
  __m256 bb, gg, rr;
  blend3_f32(p, bb, gg, rr);
  ch[0] = _mm256_permute_ps(bb, 0x6C);  // lanes 0, 3, 2, 1
  ch[1] = _mm256_permute_ps(gg, 0xB1);  // lanes 1, 0, 3, 2
  ch[2] = _mm256_permute_ps(rr, 0xC6);  // lanes 2, 1, 0, 3
}
// The inverse of load3_f32 (each of its permutes is its own inverse).
inline void store3_f32(float* p, const __m256* ch) {
  unblend3_f32(p, _mm256_permute_ps(ch[0], 0x6C), _mm256_permute_ps(ch[1], 0xB1),
               _mm256_permute_ps(ch[2], 0xC6));
}
// For lane-wise work the pixel order inside a half does not matter as long
// as the three channels share it: every channel in the blue channel's order
// after the blends (pixels 0, 3, 2, 1 of each half), one permute fewer each
// way.
inline void load3_f32_shared_order(const float* p, __m256* ch) {
  __m256 gg, rr;
  blend3_f32(p, ch[0], gg, rr);
  ch[1] = _mm256_permute_ps(gg, 0x39);  // lanes 1, 2, 3, 0
  ch[2] = _mm256_permute_ps(rr, 0x4E);  // lanes 2, 3, 0, 1
}
inline void store3_f32_shared_order(float* p, const __m256* ch) {
  unblend3_f32(p, ch[0], _mm256_permute_ps(ch[1], 0x93), _mm256_permute_ps(ch[2], 0x4E));
}

// 4 x 4 transposes within each 128-bit half: pixels i and i + 4 share a register.
inline void transpose_halves(__m256& r0, __m256& r1, __m256& r2, __m256& r3) {
  const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
  const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
  r0 = _mm256_shuffle_ps(t0, t2, 0x44);
  r1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  r2 = _mm256_shuffle_ps(t1, t3, 0x44);
  r3 = _mm256_shuffle_ps(t1, t3, 0xEE);
}
inline void load4_f32(const float* p, __m256* ch) {
  for (int i = 0; i < 4; ++i) ch[i] = _mm256_loadu2_m128(p + 16 + 4 * i, p + 4 * i);
  transpose_halves(ch[0], ch[1], ch[2], ch[3]);
}
inline void store4_f32(float* p, __m256 c0, __m256 c1, __m256 c2, __m256 c3) {
  transpose_halves(c0, c1, c2, c3);
  const __m256 r[4] = {c0, c1, c2, c3};
  for (int i = 0; i < 4; ++i) _mm256_storeu2_m128(p + 16 + 4 * i, p + 4 * i, r[i]);
}

// Channel k of 8 packed 3-byte pixels (24 bytes, nothing read past them):
// the low half holds bytes 0 .. 15 (pixels 0 .. 3 at 0 .. 11), the high half
// bytes 8 .. 23 (pixels 4 .. 7 at 4 .. 15), so one in-half byte shuffle per
// channel widens it into 32-bit lanes in pixel order.
inline __m256i split3_mask(int k) {
  const auto b = [k](int i) { return static_cast<char>(3 * i + k); };
  const auto h = [k](int i) { return static_cast<char>(4 + 3 * i + k); };
  const char z = -1;
  return _mm256_setr_epi8(b(0), z, z, z, b(1), z, z, z, b(2), z, z, z, b(3), z, z, z,  //
                          h(0), z, z, z, h(1), z, z, z, h(2), z, z, z, h(3), z, z, z);
}
inline void load3_u8(const uint8_t* p, __m256i* ch) {
  const __m256i v = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
  for (int k = 0; k < 3; ++k) ch[k] = _mm256_shuffle_epi8(v, split3_mask(k));
}
// Bytes 0 .. 2 of 8 packed 4-byte pixels.
inline void load4_u8(const uint8_t* p, __m256i* ch) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i low = _mm256_set1_epi32(0xFF);
  for (int k = 0; k < 3; ++k) ch[k] = _mm256_and_si256(_mm256_srli_epi32(v, 8 * k), low);
}
// The same as floats.
inline void load3_u8(const uint8_t* p, __m256* ch) {
  __m256i v[3];
  load3_u8(p, v);
  for (int k = 0; k < 3; ++k) ch[k] = _mm256_cvtepi32_ps(v[k]);
}
inline void load4_u8(const uint8_t* p, __m256* ch) {
  __m256i v[3];
  load4_u8(p, v);
  for (int k = 0; k < 3; ++k) ch[k] = _mm256_cvtepi32_ps(v[k]);
}

// Lanes holding 0 ... 255 as 8 packed 3-byte pixels (24 bytes) or as
// 4-byte pixels with a fourth byte of 255 (32 bytes).
inline void store3_u8(uint8_t* p, __m256i c0, __m256i c1, __m256i c2) {
  // Each lane gathers its pixel's three bytes; one in-half shuffle packs four
  // pixels into 12 bytes per half, then the gap between the halves closes.
  const __m256i px =
      _mm256_or_si256(_mm256_or_si256(c0, _mm256_slli_epi32(c1, 8)), _mm256_slli_epi32(c2, 16));
  const __m256i order = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(px, order),
                                                     _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(packed, 1));
}
inline void store4_u8(uint8_t* p, __m256i c0, __m256i c1, __m256i c2) {
  const __m256i px = _mm256_or_si256(
      _mm256_or_si256(c0, _mm256_slli_epi32(c1, 8)),
      _mm256_or_si256(_mm256_slli_epi32(c2, 16), _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u))));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), px);
}

// Pixel x of a row of kChannels-value pixels, channels 0 ... 2 (a fourth
// stored as alpha: 255 or 1.0).
template <int kChannels, class Lane>
inline void load_px(const uint8_t* row, int32_t x, Lane* ch) {
  if constexpr (kChannels == 4)
    load4_u8(row + 4 * x, ch);
  else
    load3_u8(row + 3 * x, ch);
}
template <int kChannels>
inline void load_px(const float* row, int32_t x, __m256* ch) {
  if constexpr (kChannels == 4)
    load4_f32(row + 4 * x, ch);
  else
    load3_f32(row + 3 * x, ch);
}
template <int kChannels>
inline void store_px(uint8_t* row, int32_t x, const __m256i* ch) {
  if constexpr (kChannels == 4)
    store4_u8(row + 4 * x, ch[0], ch[1], ch[2]);
  else
    store3_u8(row + 3 * x, ch[0], ch[1], ch[2]);
}
template <int kChannels>
inline void store_px(float* row, int32_t x, const __m256* ch) {
  if constexpr (kChannels == 4)
    store4_f32(row + 4 * x, ch[0], ch[1], ch[2], _mm256_set1_ps(1.0f));
  else
    store3_f32(row + 3 * x, ch);
}

// Truncation to 0 ... 255 with NaN as 0 (the saturating unsigned conversion
// and narrowings of the 128-bit path); max_ps returns its second operand for
// a NaN.
inline __m256i trunc_byte(__m256 v) {
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  return _mm256_cvttps_epi32(v);
}

}  // namespace velrix_cs_avx2
#else
#define VELRIX_CS_AVX2 0
#endif
