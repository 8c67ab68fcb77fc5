// RGB -> YUV row kernels for the 8-bit packed layouts. One template per rule,
// instantiated with the byte offsets of R, G and B in each layout.
#include "ColorRowKernels.h"
#include "dz/avx2_pixels.h"
#include "simd_interleave.h"
#include "yuv_pixel.h"

using namespace imgbase::yuv;

namespace {

// Four-byte layouts run 16 pixels per step; the weighted sum (at most 65153)
// fits 16-bit lanes, so the vector rounding equals the per-pixel rule.
inline uint8x8_t luma8(uint8x8_t r, uint8x8_t g, uint8x8_t b) {
  // Widening multiply-accumulates keep the whole sum in 16 bits, and the 128 added before the
  // truncating shift turns it into rounding. Pure red gives 76 * 255 + 128 = 19508, and 19508 >> 8
  // = 76.
  uint16x8_t acc = vmull_u8(r, vdup_n_u8(76));
  acc = vmlal_u8(acc, g, vdup_n_u8(150));
  acc = vmlal_u8(acc, b, vdup_n_u8(29));
  return vshrn_n_u16(vaddq_u16(acc, vdupq_n_u16(128)), 8);
}

#if DZ_AVX2
// Four-byte pixels, 8 per vector: masking gives 16-bit pairs of bytes 0 and
// 2, shifting pairs of bytes 1 and 3, and a multiply-add of each with its
// channel weights sums a pixel's products in a 32-bit lane. The sums are the
// reference's integers (no lane there wraps), so shifts and saturations
// give the same bytes.
struct ByteWeights {
  // `even` carries the weights of bytes 0 and 2, `odd` those of bytes 1 and 3, matching the two
  // halves that weigh() separates.
  __m256i even, odd;
};
inline ByteWeights byte_weights(int ro, int go, int bo, int wr, int wg, int wb) {
  // The slot that none of ro, go, bo names keeps weight 0, so an alpha or padding byte adds
  // nothing. For offsets 2, 1, 0 and the luma weights, w becomes {29, 150, 76, 0}: even pairs 29
  // with 76, odd pairs 150 with 0.
  int w[4] = {0, 0, 0, 0};
  w[ro] = wr, w[go] = wg, w[bo] = wb;
  return {dz::avx2::pair16(w[0], w[2]), dz::avx2::pair16(w[1], w[3])};
}
inline __m256i weigh(__m256i even, __m256i odd, const ByteWeights& w) {
  // The multiply-add treats its inputs as signed 16-bit; samples are 0..255 here, so they stay
  // positive and only the weights can carry a sign.
  return _mm256_add_epi32(_mm256_madd_epi16(even, w.even), _mm256_madd_epi16(odd, w.odd));
}
inline __m256i weigh(__m256i px, const ByteWeights& w) {
  return weigh(_mm256_and_si256(px, _mm256_set1_epi32(0x00FF00FF)), _mm256_srli_epi16(px, 8), w);
}

// 8 pixels as 8 four-byte lanes; 3-byte pixels get a zero fourth byte (whose
// weight is 0). Reads exactly the 8 pixels.
template <int BPP>
inline __m256i load8(const uint8_t* p) {
  if constexpr (BPP == 4) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  } else {
    // Bytes 0..15 and 8..23: pixels 0..3 from the first, 4..7 from the second.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The second load starts at byte 8, not 16, so that it ends at byte 23, the last byte of pixel
    // 7. Pixel 4 starts at byte 12, which is index 4 of this load; hence the upper half of the
    // shuffle starts at 4. An index of -1 writes a zero byte.
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                            4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    return _mm256_shuffle_epi8(_mm256_set_m128i(b, a), spread);
  }
}

// Returns the first column left to the 128-bit loop.
template <int BPP, int RO, int GO, int BO>
int y_row_avx2(const uint8_t* src, uint8_t* dst, int width) {
  const ByteWeights w = byte_weights(RO, GO, BO, 76, 150, 29);
  const __m256i round = _mm256_set1_epi32(128);
  int x = 0;
  // Only whole groups of 32 are done here. With width 50 this returns 32; y_row then takes columns
  // 32..47 in its 16-pixel loop for four-byte layouts and the rest one by one, while three-byte
  // layouts do all 18 one by one.
  for (; x + 32 <= width; x += 32) {
    __m256i n[4];
    for (int i = 0; i < 4; ++i) {
      const __m256i px = load8<BPP>(src + BPP * (x + 8 * i));
      // The rounded sum is at most 65153, so each lane holds at most 254 after the shift and
      // narrowing to bytes loses nothing.
      n[i] = _mm256_srli_epi32(_mm256_add_epi32(weigh(px, w), round), 8);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), dz::avx2::pack32(n));
  }
  return x;
}

// 2x2 blocks of 16 columns: the four channels of each block summed in 16-bit
// lanes (pixel pairs side by side after unpacking), truncated by 2 bits, then
// weighed per block with the 32-bit sums of the reference.
template <int BPP, int RO, int GO, int BO>
int uv_row_avx2(const uint8_t* s0, const uint8_t* s1, uint8_t* du, uint8_t* dv, int width) {
  int wu[4] = {0, 0, 0, 0}, wv[4] = {0, 0, 0, 0};
  // The U weights sum to 0, so any grey gives exactly 128. The V weights sum to -1, so grey 255
  // gives (32896 - 255) >> 8 = 127.
  wu[RO] = -38, wu[GO] = -74, wu[BO] = 112;
  wv[RO] = 157, wv[GO] = -132, wv[BO] = -26;
  auto quad = [](const int* w) { return _mm256_setr_epi16(w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3]); };
  const __m256i w_u = quad(wu), w_v = quad(wv);
  // 32896 is 128 * 256 + 128: the chroma centre scaled by 256, plus half a unit for rounding.
  const __m256i bias = _mm256_set1_epi32(32896), zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    // Block means: blocks 0, 1 | 2, 3 and 4, 5 | 6, 7, four channels each.
    __m256i mean[2];
    for (int k = 0; k < 2; ++k) {
      const __m256i t = load8<BPP>(s0 + BPP * (x + 8 * k));
      const __m256i b = load8<BPP>(s1 + BPP * (x + 8 * k));
      // Unpacking works inside each 128-bit half, so `lo` holds pixels 0, 1 | 4, 5 and `hi` holds
      // pixels 2, 3 | 6, 7, each already summed over the two rows.
      const __m256i lo = _mm256_add_epi16(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(b, zero));
      const __m256i hi = _mm256_add_epi16(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(b, zero));
      // The 64-bit unpacks put the left pixels of the blocks in one operand and the right pixels
      // in the other, so one addition completes the 2x2 sums. A sum is at most 4 * 255 = 1020,
      // which shifts down to 255.
      mean[k] = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_unpacklo_epi64(lo, hi), _mm256_unpackhi_epi64(lo, hi)), 2);
    }
    // Blocks 0, 1, 4, 5 | 2, 3, 6, 7.
    auto sums = [&](__m256i w) {
      // The multiply-add leaves two partial sums per block and the horizontal add joins them. It
      // too works per 128-bit half, which causes the block order noted above.
      const __m256i s = _mm256_hadd_epi32(_mm256_madd_epi16(mean[0], w), _mm256_madd_epi16(mean[1], w));
      // The shift must be arithmetic because V can be negative: pure cyan gives -40290 + 32896 =
      // -7394, which floors to -29.
      return _mm256_srai_epi32(_mm256_add_epi32(s, bias), 8);
    };
    // The first pack cannot clip, since results lie within -29..284; the second, unsigned pack
    // does the clamping to 0..255 that clamp255 does per pixel.
    const __m256i both = _mm256_packus_epi16(_mm256_packs_epi32(sums(w_u), sums(w_v)), zero);
    // Words (U0 U1, U4 U5, V0 V1, V4 V5) and (U2 U3, U6 U7, V2 V3, V6 V7).
    const __m128i uv = _mm_unpacklo_epi16(_mm256_castsi256_si128(both),
                                          _mm256_extracti128_si256(both, 1));
    // Interleaving the two halves by 16-bit words restores block order: the low 8 bytes are U0..U7
    // and the high 8 bytes V0..V7.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(du + x / 2), uv);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dv + x / 2), _mm_unpackhi_epi64(uv, uv));
  }
  return x;
}
#endif

// Up to three stages share the column x, each resuming where the previous one stopped. Without
// DZ_AVX2, kNative changes nothing and both flavours run the same code.
template <int BPP, int RO, int GO, int BO, bool kNative = false>
void y_row(const uint8_t* src, uint8_t* dst, int width) {
  int x = 0;
#if DZ_AVX2
  if constexpr (kNative) {
    x = y_row_avx2<BPP, RO, GO, BO>(src, dst, width);
    // Only src moves forward, because the later loops index dst by x.
    src += BPP * x;
  }
#endif
  if constexpr (BPP == 4) {
    for (; x + 16 <= width; x += 16, src += 64) {
      const uint8x16x4_t p = imgbase::simd::load4_u8(src);
      const uint8x16_t r = p.val[RO], g = p.val[GO], b = p.val[BO];
      vst1q_u8(dst + x, vcombine_u8(luma8(vget_low_u8(r), vget_low_u8(g), vget_low_u8(b)),
                                    luma8(vget_high_u8(r), vget_high_u8(g), vget_high_u8(b))));
    }
  }
  for (; x < width; ++x, src += BPP) dst[x] = luma(src[RO], src[GO], src[BO]);
}

// Truncated means of the 2x2 blocks of 16 columns for one component.
inline uint16x8_t block_mean(uint8x16_t top, uint8x16_t bottom) {
  // The pairwise widening add gives at most 510 per row and 1020 for both rows, so 16-bit lanes
  // hold the sum before the shift.
  return vshrq_n_u16(vaddq_u16(vpaddlq_u8(top), vpaddlq_u8(bottom)), 2);
}

// U never leaves 16..240, so its sum stays within unsigned 16 bits; V needs
// 32-bit lanes and saturates on narrowing, like the per-pixel rule.
inline uint8x8_t chroma_u8(uint16x8_t r, uint16x8_t g, uint16x8_t b) {
  // The bias is added before the negative terms are subtracted, so the unsigned lanes never wrap
  // below zero: the sum peaks at 28560 + 32896 = 61456 and bottoms at 32896 - 28560 = 4336, giving
  // 240 and 16.
  uint16x8_t num = vaddq_u16(vmulq_n_u16(b, 112), vdupq_n_u16(32896));
  num = vsubq_u16(num, vaddq_u16(vmulq_n_u16(g, 74), vmulq_n_u16(r, 38)));
  return vshrn_n_u16(num, 8);
}
inline int32x4_t v_num(uint16x4_t r, uint16x4_t g, uint16x4_t b) {
  // Pure red reaches 157 * 255 + 32896 = 72931, beyond 16 bits. Both halves stay far below 2^31,
  // so reading them as signed keeps their values and lets the difference go negative.
  const int32x4_t pos = vreinterpretq_s32_u32(vaddq_u32(vmull_n_u16(r, 157), vdupq_n_u32(32896)));
  const int32x4_t neg = vreinterpretq_s32_u32(vaddq_u32(vmull_n_u16(g, 132), vmull_n_u16(b, 26)));
  return vshrq_n_s32(vsubq_s32(pos, neg), 8);
}
inline uint8x8_t chroma_v8(uint16x8_t r, uint16x8_t g, uint16x8_t b) {
  const int32x4_t lo = v_num(vget_low_u16(r), vget_low_u16(g), vget_low_u16(b));
  const int32x4_t hi = v_num(vget_high_u16(r), vget_high_u16(g), vget_high_u16(b));
  // Clamping takes both narrowings: the first turns negatives into 0 (-29 becomes 0), the second
  // caps the top (284 becomes 255).
  return vqmovn_u16(vcombine_u16(vqmovun_s32(lo), vqmovun_s32(hi)));
}

// 2x2 blocks averaged by truncation; an odd last column averages its two
// vertical samples. Four-byte layouts run 16 columns per step.
template <int BPP, int RO, int GO, int BO, bool kNative = false>
void uv_row(const uint8_t* s0, int stride, uint8_t* du, uint8_t* dv, int width) {
  // The stride is in bytes. A stride of 0 makes both rows the same, so the chroma then comes from
  // a single row.
  const uint8_t* s1 = s0 + stride;
  int x = 0;
#if DZ_AVX2
  if constexpr (kNative) {
    x = uv_row_avx2<BPP, RO, GO, BO>(s0, s1, du, dv, width);
    // Here the outputs move along with the inputs, since the later loops write through du and dv
    // rather than by index. x is a multiple of 16, so x / 2 is exact.
    s0 += BPP * x, s1 += BPP * x, du += x / 2, dv += x / 2;
  }
#endif
  if constexpr (BPP == 4) {
    for (; x + 16 <= width; x += 16, s0 += 64, s1 += 64, du += 8, dv += 8) {
      const uint8x16x4_t t = imgbase::simd::load4_u8(s0);
      const uint8x16x4_t b = imgbase::simd::load4_u8(s1);
      const uint16x8_t r = block_mean(t.val[RO], b.val[RO]);
      const uint16x8_t g = block_mean(t.val[GO], b.val[GO]);
      const uint16x8_t bl = block_mean(t.val[BO], b.val[BO]);
      vst1_u8(du, chroma_u8(r, g, bl));
      vst1_u8(dv, chroma_v8(r, g, bl));
    }
  }
  // x is even on entry, so pairs stay aligned to the 2x2 grid. In all, (width + 1) / 2 samples go
  // to each plane: width 19 writes 10.
  for (; x + 1 < width; x += 2, s0 += 2 * BPP, s1 += 2 * BPP) {
    const int r = (s0[RO] + s0[RO + BPP] + s1[RO] + s1[RO + BPP]) >> 2;
    const int g = (s0[GO] + s0[GO + BPP] + s1[GO] + s1[GO + BPP]) >> 2;
    const int b = (s0[BO] + s0[BO + BPP] + s1[BO] + s1[BO + BPP]) >> 2;
    *du++ = chroma_u(r, g, b);
    *dv++ = chroma_v(r, g, b);
  }
  // Both samples come from the last column, so nothing to its right is read.
  if (x < width) {
    const int r = (s0[RO] + s1[RO]) >> 1;
    const int g = (s0[GO] + s1[GO]) >> 1;
    const int b = (s0[BO] + s1[BO]) >> 1;
    *du = chroma_u(r, g, b);
    *dv = chroma_v(r, g, b);
  }
}

// 16-bit layouts: field extraction and widening to 8 bits by bit replication.
struct F565 {
  static void fields(uint16_t p, int& r, int& g, int& b) {
    b = p & 0x1F;
    g = (p >> 5) & 0x3F;
    r = (p >> 11) & 0x1F;
  }
  // Copying the top bits into the freed low bits maps full scale to full scale: 31 becomes 248 | 7
  // = 255, and a green of 63 becomes 252 | 3 = 255.
  static void widen1(int& r, int& g, int& b) {
    b = (b << 3) | (b >> 2);
    g = (g << 2) | (g >> 4);
    r = (r << 3) | (r >> 2);
  }
  // Sums of four raw fields: 5-bit sums to 8 bits, the 6-bit green sum as is.
  static void widen4(int& r, int& g, int& b) {
    // Four 5-bit fields sum to at most 124, a 7-bit value, so one shift reaches 8 bits without a
    // division: 64 becomes 128 | 1 = 129. Green sums reach 252 and already span 8 bits.
    b = (b << 1) | (b >> 6);
    r = (r << 1) | (r >> 6);
    (void)g;
  }
  // Two fields sum to at most 62 for red and blue (6 bits) and 126 for green (7 bits), hence the
  // different shifts.
  static void widen2(int& r, int& g, int& b) {
    b = (b << 2) | (b >> 4);
    r = (r << 2) | (r >> 4);
    g = (g << 1) | (g >> 6);
  }
};
// Green has 5 bits here, so all three channels widen alike; bit 15 is ignored.
struct F1555 {
  static void fields(uint16_t p, int& r, int& g, int& b) {
    b = p & 0x1F;
    g = (p >> 5) & 0x1F;
    r = (p >> 10) & 0x1F;
  }
  static void widen1(int& r, int& g, int& b) {
    b = (b << 3) | (b >> 2);
    g = (g << 3) | (g >> 2);
    r = (r << 3) | (r >> 2);
  }
  static void widen4(int& r, int& g, int& b) {
    b = (b << 1) | (b >> 6);
    g = (g << 1) | (g >> 6);
    r = (r << 1) | (r >> 6);
  }
  static void widen2(int& r, int& g, int& b) {
    b = (b << 2) | (b >> 4);
    g = (g << 2) | (g >> 4);
    r = (r << 2) | (r >> 4);
  }
};
// The top four bits are ignored. Sums of four fields reach 60 (6 bits) and sums of two reach 30 (5
// bits), which sets the shifts in widen4 and widen2.
struct F4444 {
  static void fields(uint16_t p, int& r, int& g, int& b) {
    b = p & 0xF;
    g = (p >> 4) & 0xF;
    r = (p >> 8) & 0xF;
  }
  static void widen1(int& r, int& g, int& b) {
    // Multiplying by 17 repeats the nibble: 8 becomes 136 (0x88) and 15 becomes 255.
    b *= 17;
    g *= 17;
    r *= 17;
  }
  static void widen4(int& r, int& g, int& b) {
    b = (b << 2) | (b >> 4);
    g = (g << 2) | (g >> 4);
    r = (r << 2) | (r >> 4);
  }
  static void widen2(int& r, int& g, int& b) {
    b = (b << 3) | (b >> 2);
    g = (g << 3) | (g >> 2);
    r = (r << 3) | (r >> 2);
  }
};

// Built from single bytes, low byte first, so the row needs no alignment and the result does not
// depend on the host byte order.
inline uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

template <typename F>
void y_row16(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x, src += 2) {
    int r, g, b;
    F::fields(word(src), r, g, b);
    F::widen1(r, g, b);
    dst[x] = luma(r, g, b);
  }
}

// Unlike uv_row, this sums the raw fields first and widens once, so the low bits of the sum
// survive where a truncated mean would drop them. The widening has to match the number of pixels
// summed: widen4 for a block, widen2 for the odd last column.
template <typename F>
void uv_row16(const uint8_t* s0, int stride, uint8_t* du, uint8_t* dv, int width) {
  const uint8_t* s1 = s0 + stride;
  int x = 0;
  for (; x + 1 < width; x += 2, s0 += 4, s1 += 4) {
    int r = 0, g = 0, b = 0;
    const uint8_t* px[4] = {s0, s0 + 2, s1, s1 + 2};
    for (const uint8_t* p : px) {
      int pr, pg, pb;
      F::fields(word(p), pr, pg, pb);
      r += pr;
      g += pg;
      b += pb;
    }
    F::widen4(r, g, b);
    *du++ = chroma_u(r, g, b);
    *dv++ = chroma_v(r, g, b);
  }
  if (x < width) {
    int r0, g0, b0, r1, g1, b1;
    F::fields(word(s0), r0, g0, b0);
    F::fields(word(s1), r1, g1, b1);
    int r = r0 + r1, g = g0 + g1, b = b0 + b1;
    F::widen2(r, g, b);
    *du = chroma_u(r, g, b);
    *dv = chroma_v(r, g, b);
  }
}

}  // namespace

// The template arguments are bytes per pixel, then the offsets of R, G and B in memory. Leaving
// out the last argument selects the flavour without the 256-bit blocks.
void bgra_to_y_row(const uint8_t* s, uint8_t* d, int w) { y_row<4, 2, 1, 0, true>(s, d, w); }
void bgra_to_y_row_reference(const uint8_t* s, uint8_t* d, int w) { y_row<4, 2, 1, 0>(s, d, w); }
void argb_to_y_row(const uint8_t* s, uint8_t* d, int w) { y_row<4, 1, 2, 3, true>(s, d, w); }
void argb_to_y_row_reference(const uint8_t* s, uint8_t* d, int w) { y_row<4, 1, 2, 3>(s, d, w); }
void rgba_to_y_row(const uint8_t* s, uint8_t* d, int w) { y_row<4, 0, 1, 2, true>(s, d, w); }
void rgba_to_y_row_reference(const uint8_t* s, uint8_t* d, int w) { y_row<4, 0, 1, 2>(s, d, w); }
void abgr_to_y_row(const uint8_t* s, uint8_t* d, int w) { y_row<4, 3, 2, 1, true>(s, d, w); }
void abgr_to_y_row_reference(const uint8_t* s, uint8_t* d, int w) { y_row<4, 3, 2, 1>(s, d, w); }
// Three-byte layouts skip the 16-pixel loop, so their reference flavour is purely per pixel.
void bgr24_to_y_row(const uint8_t* s, uint8_t* d, int w) { y_row<3, 2, 1, 0, true>(s, d, w); }
void bgr24_to_y_row_reference(const uint8_t* s, uint8_t* d, int w) { y_row<3, 2, 1, 0>(s, d, w); }
void rgb24_to_y_row(const uint8_t* s, uint8_t* d, int w) { y_row<3, 0, 1, 2, true>(s, d, w); }
void rgb24_to_y_row_reference(const uint8_t* s, uint8_t* d, int w) { y_row<3, 0, 1, 2>(s, d, w); }
void rgb565_to_y_row(const uint8_t* s, uint8_t* d, int w) { y_row16<F565>(s, d, w); }
void argb1555_to_y_row(const uint8_t* s, uint8_t* d, int w) { y_row16<F1555>(s, d, w); }
void argb4444_to_y_row(const uint8_t* s, uint8_t* d, int w) { y_row16<F4444>(s, d, w); }

void bgra_to_uv_row(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row<4, 2, 1, 0, true>(s, st, u, v, w);
}
void bgra_to_uv_row_reference(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row<4, 2, 1, 0>(s, st, u, v, w);
}
void argb_to_uv_row(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row<4, 1, 2, 3, true>(s, st, u, v, w);
}
void argb_to_uv_row_reference(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row<4, 1, 2, 3>(s, st, u, v, w);
}
void rgba_to_uv_row(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row<4, 0, 1, 2, true>(s, st, u, v, w);
}
void rgba_to_uv_row_reference(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row<4, 0, 1, 2>(s, st, u, v, w);
}
void abgr_to_uv_row(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row<4, 3, 2, 1, true>(s, st, u, v, w);
}
void abgr_to_uv_row_reference(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row<4, 3, 2, 1>(s, st, u, v, w);
}
void bgr24_to_uv_row(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row<3, 2, 1, 0, true>(s, st, u, v, w);
}
void bgr24_to_uv_row_reference(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row<3, 2, 1, 0>(s, st, u, v, w);
}
void rgb24_to_uv_row(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row<3, 0, 1, 2, true>(s, st, u, v, w);
}
void rgb24_to_uv_row_reference(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row<3, 0, 1, 2>(s, st, u, v, w);
}
void rgb565_to_uv_row(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row16<F565>(s, st, u, v, w);
}
void argb1555_to_uv_row(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row16<F1555>(s, st, u, v, w);
}
void argb4444_to_uv_row(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  uv_row16<F4444>(s, st, u, v, w);
}

// One U and one V per pixel, with no averaging; the fourth byte is not read.
void bgra_to_uv444_row(const uint8_t* s, uint8_t* u, uint8_t* v, int w) {
  for (int x = 0; x < w; ++x, s += 4) {
    u[x] = chroma_u(s[2], s[1], s[0]);
    v[x] = chroma_v(s[2], s[1], s[0]);
  }
}

// Averages neighbours within one row only, dropping the fraction. An odd last pixel supplies its
// own sample, so w = 5 writes 3 of each.
void bgra_to_uv422_row(const uint8_t* s, uint8_t* u, uint8_t* v, int w) {
  int x = 0;
  for (; x + 1 < w; x += 2, s += 8) {
    const int b = (s[0] + s[4]) >> 1, g = (s[1] + s[5]) >> 1, r = (s[2] + s[6]) >> 1;
    *u++ = chroma_u(r, g, b);
    *v++ = chroma_v(r, g, b);
  }
  if (x < w) {
    *u = chroma_u(s[2], s[1], s[0]);
    *v = chroma_v(s[2], s[1], s[0]);
  }
}

void bgra_to_uv411_row(const uint8_t* s, uint8_t* u, uint8_t* v, int w) {
  int x = 0;
  for (; x + 3 < w; x += 4, s += 16) {
    const int b = (s[0] + s[4] + s[8] + s[12]) >> 2;
    const int g = (s[1] + s[5] + s[9] + s[13]) >> 2;
    const int r = (s[2] + s[6] + s[10] + s[14]) >> 2;
    *u++ = chroma_u(r, g, b);
    *v++ = chroma_v(r, g, b);
  }
  const int rest = w - x;
  // Returning here keeps a width that is a multiple of 4 from writing one sample too many.
  if (rest == 0) return;
  int c[3] = {0, 0, 0};
  for (int k = 0; k < rest; ++k)
    for (int ch = 0; ch < 3; ++ch) c[ch] += s[4 * k + ch];
  // The remaining 1, 2 or 3 pixels are averaged over their real count: shifts by 0 and 1 divide by
  // 1 and 2, and three need a true division, so a sum of 61 gives 20.
  for (int ch = 0; ch < 3; ++ch) c[ch] = rest == 3 ? c[ch] / 3 : c[ch] >> (rest - 1);
  *u = chroma_u(c[2], c[1], c[0]);
  *v = chroma_v(c[2], c[1], c[0]);
}

// The luma_j weights sum to 128, matching its shift by 7, so white reaches 255 here.
void bgra_to_yj_row(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 4) d[x] = luma_j(s[2], s[1], s[0]);
}

void bgra_to_uvj_row(const uint8_t* s0, int stride, uint8_t* u, uint8_t* v, int w) {
  const uint8_t* s1 = s0 + stride;
  auto avg = [](int a, int b) { return (a + b + 1) >> 1; };
  int x = 0;
  for (; x + 1 < w; x += 2, s0 += 8, s1 += 8) {
    int c[3];
    // Rounds up at both levels, first down each column and then across, unlike the truncated means
    // of uv_row: samples 0, 1 in one column and 0, 0 in the other give 1, where a plain truncated
    // mean gives 0.
    for (int ch = 0; ch < 3; ++ch) c[ch] = avg(avg(s0[ch], s1[ch]), avg(s0[ch + 4], s1[ch + 4]));
    *u++ = chroma_uj(c[2], c[1], c[0]);
    *v++ = chroma_vj(c[2], c[1], c[0]);
  }
  // With no right-hand neighbour, only the vertical average remains.
  if (x < w) {
    const int b = avg(s0[0], s1[0]), g = avg(s0[1], s1[1]), r = avg(s0[2], s1[2]);
    *u = chroma_uj(r, g, b);
    *v = chroma_vj(r, g, b);
  }
}
