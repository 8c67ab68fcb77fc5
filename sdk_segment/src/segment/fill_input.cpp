/*
 * Converts one row of packed 3- or 4-byte pixels into three-channel network input, as raw bytes or
 * as normalised floats. Both row functions share one scheme: blocks of 16 pixels are split into
 * channel vectors by Load16, reordered through idx and stored planar or interleaved, then a scalar
 * loop finishes the row. The scalar loop also does the whole row when vector is false. On x86 with
 * SSSE3 the split uses a shuffle table built at compile time; other builds use the NEON-style
 * loads.
 */
#include "segment/fill_input.h"

#include "dz/simd.h"

#if !DZ_NATIVE_NEON && defined(__SSSE3__)
#include <immintrin.h>
#define DZ_FILL_INPUT_SSSE3 1
#else
#define DZ_FILL_INPUT_SSSE3 0
#endif

namespace {

#if DZ_FILL_INPUT_SSSE3
// Byte k of 16 packed pixels of 3 or 4 bytes (48 or 64 bytes in as many
// registers): one byte shuffle of each register and their union. SIMDe's
// interleaving loads are element loops on x86, which cost the
// segmentation's input a tenth of a millisecond per frame.
struct SplitMasks {
  // [bytes per pixel - 3][byte k][register r][lane]: -1 where r holds none.
  alignas(16) int8_t m[2][4][4][16];
  constexpr SplitMasks() : m() {
    for (int b = 3; b <= 4; ++b)
      for (int k = 0; k < b; ++k)
        for (int i = 0; i < 16; ++i)
          for (int r = 0; r < b; ++r) {
            const int at = b * i + k;
            // For 3-byte pixels, channel 1 of pixel 5 is byte 16, so register 1 gets index 0 in
            // lane 5 and the other registers get -1. A shuffle index with its top bit set yields
            // zero, which lets ChannelOf merge the registers with a plain OR.
            m[b - 3][k][r][i] = at / 16 == r ? static_cast<int8_t>(at % 16) : int8_t{-1};
          }
  }
};
constexpr SplitMasks kSplit;

inline __m128i ChannelOf(const __m128i* regs, int bpp, int k) {
  __m128i v = _mm_setzero_si128();
  for (int r = 0; r < bpp; ++r)
    v = _mm_or_si128(v, _mm_shuffle_epi8(regs[r], _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                       kSplit.m[bpp - 3][k][r]))));
  return v;
}
#endif

// Deinterleaves 16 pixels of 3 or 4 bytes into blue, green, red vectors.
inline void Load16(const uint8_t* s, int bpp, const int idx[3], uint8x16_t out[3]) {
  uint8x16_t ch[4];
#if DZ_FILL_INPUT_SSSE3
  __m128i regs[4];
  // Reads exactly 16 * bpp bytes, so a full block never touches memory past its sixteenth pixel.
  for (int r = 0; r < bpp; ++r) regs[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * r));
  for (int k = 0; k < 3; ++k) out[k] = simde_uint8x16_from_m128i(ChannelOf(regs, bpp, idx[k]));
  return;
#endif
  if (bpp == 3) {
    const uint8x16x3_t v = vld3q_u8(s);
    ch[0] = v.val[0];
    ch[1] = v.val[1];
    ch[2] = v.val[2];
  } else {
    // The fourth byte of a pixel is dropped and ch[3] stays unset, so idx must choose among
    // offsets 0 to 2.
    const uint8x16x4_t v = vld4q_u8(s);
    ch[0] = v.val[0];
    ch[1] = v.val[1];
    ch[2] = v.val[2];
  }
  for (int c = 0; c < 3; ++c) out[c] = ch[idx[c]];
}

}  // namespace

// Channel k of pixel x goes to d[3 * x + k] when interleaved and to d[plane * k + x] when planar;
// plane is ignored in the first case. The destination must not overlap the source.
void fill_input_row_u8(const uint8_t* s, int w, int bpp, const int idx[3], bool interleaved,
                       uint8_t* d, int64_t plane, bool vector) {
  int x = 0;
  if (vector) {
    for (; x + 16 <= w; x += 16) {
      uint8x16_t c[3];
      Load16(s + static_cast<int64_t>(x) * bpp, bpp, idx, c);
      if (interleaved) {
        uint8x16x3_t o;
        o.val[0] = c[0];
        o.val[1] = c[1];
        o.val[2] = c[2];
        vst3q_u8(d + static_cast<int64_t>(x) * 3, o);
      } else {
        for (int k = 0; k < 3; ++k) vst1q_u8(d + plane * k + x, c[k]);
      }
    }
  }
  // Continues where the blocks stopped: for a width of 50 they cover 48 pixels and this loop the
  // last 2.
  for (; x < w; ++x)
    for (int k = 0; k < 3; ++k) {
      const uint8_t v = s[static_cast<int64_t>(x) * bpp + idx[k]];
      if (interleaved) d[static_cast<int64_t>(x) * 3 + k] = v;
      else d[plane * k + x] = v;
    }
}

// Works like fill_input_row_u8 but stores (v - mean) * scale, with plane counted in floats. The
// scale is a multiplier: byte 200 with mean 100 and scale 0.01 gives 1.
void fill_input_row_f32(const uint8_t* s, int w, int bpp, const int idx[3], bool interleaved,
                        float* d, int64_t plane, const float mean[3], const float scale[3],
                        bool vector) {
  int x = 0;
  if (vector) {
    float32x4_t m[3], k[3];
    for (int c = 0; c < 3; ++c) {
      m[c] = vdupq_n_f32(mean[c]);
      k[c] = vdupq_n_f32(scale[c]);
    }
    for (; x + 16 <= w; x += 16) {
      uint8x16_t c[3];
      Load16(s + static_cast<int64_t>(x) * bpp, bpp, idx, c);
#if DZ_FILL_INPUT_SSSE3 && defined(__AVX2__)
      // Planar output eight floats at a time: the same exact conversion,
      // then the same subtraction and multiplication.
      if (!interleaved) {
        for (int ch = 0; ch < 3; ++ch) {
          const __m128i bytes = simde_uint8x16_to_m128i(c[ch]);
          const __m256 mv = _mm256_set1_ps(mean[ch]), kv = _mm256_set1_ps(scale[ch]);
          // The widening below reads only the low eight bytes, so the shift brings pixels 8 to 15
          // down for the second pass.
          const __m128i halves[2] = {bytes, _mm_srli_si128(bytes, 8)};
          for (int h = 0; h < 2; ++h) {
            const __m256 v = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(halves[h]));
            _mm256_storeu_ps(d + plane * ch + x + 8 * h, _mm256_mul_ps(_mm256_sub_ps(v, mv), kv));
          }
        }
        continue;
      }
#endif
      for (int q = 0; q < 4; ++q) {
        float32x4_t v[3];
        for (int ch = 0; ch < 3; ++ch) {
          // Each q widens a quarter of the block: q = 2 takes the low four of the high half,
          // pixels 8 to 11, which matches px = x + 8.
          const uint16x8_t h = q < 2 ? vmovl_u8(vget_low_u8(c[ch])) : vmovl_u8(vget_high_u8(c[ch]));
          const uint32x4_t u = (q % 2) == 0 ? vmovl_u16(vget_low_u16(h)) : vmovl_u16(vget_high_u16(h));
          // Subtract, then multiply: two roundings as in the scalar loop.
          v[ch] = vmulq_f32(vsubq_f32(vcvtq_f32_u32(u), m[ch]), k[ch]);
        }
        const int64_t px = x + 4 * q;
        if (interleaved) {
          float32x4x3_t o;
          o.val[0] = v[0];
          o.val[1] = v[1];
          o.val[2] = v[2];
          vst3q_f32(d + px * 3, o);
        } else {
          for (int ch = 0; ch < 3; ++ch) vst1q_f32(d + plane * ch + px, v[ch]);
        }
      }
    }
  }
  // Uses the same order of operations as the vector code, so a pixel's value does not depend on
  // which loop handles it.
  for (; x < w; ++x)
    for (int c = 0; c < 3; ++c) {
      const float v = (static_cast<float>(s[static_cast<int64_t>(x) * bpp + idx[c]]) - mean[c]) * scale[c];
      if (interleaved) d[static_cast<int64_t>(x) * 3 + c] = v;
      else d[plane * c + x] = v;
    }
}
