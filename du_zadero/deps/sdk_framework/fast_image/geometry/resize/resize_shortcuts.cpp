// Exact halving and quartering of byte images: the rounded mean of a 2 x 2
// block (halving) or of the central 2 x 2 of a 4 x 4 block (quartering, where
// the bilinear sample point lies). 16 destination bytes per vector step for
// one, two and four channels (32 on x86-64 with AVX2); three channels and
// row tails go per element.
#include <cstdint>

#include "dz/avx2_pixels.h"
#include "dz/prefetch.h"
#include "dz/simd.h"
#include "resize_common.h"

namespace {

// Even and odd pixels of 2 x 16 bytes, for pixels of CN bytes.
template <int CN>
inline void unzip(uint8x16_t a, uint8x16_t b, uint8x16_t& even, uint8x16_t& odd) {
  if constexpr (CN == 1) {
    const uint8x16x2_t r = vuzpq_u8(a, b);
    even = r.val[0], odd = r.val[1];
  } else if constexpr (CN == 2) {
    const uint16x8x2_t r = vuzpq_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b));
    even = vreinterpretq_u8_u16(r.val[0]), odd = vreinterpretq_u8_u16(r.val[1]);
  } else {
    const uint32x4x2_t r = vuzpq_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b));
    even = vreinterpretq_u8_u32(r.val[0]), odd = vreinterpretq_u8_u32(r.val[1]);
  }
}

// (a + b + c + d + BIAS) >> 2 per byte, on whole 16-byte vectors only: bytes
// are widened by interleaving with zero and the low bytes of the 16-bit
// results (all below 256) are gathered back.
template <int BIAS>
inline uint8x16_t mean4(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
  const uint8x16_t z = vdupq_n_u8(0);
  const uint8x16x2_t wa = vzipq_u8(a, z), wb = vzipq_u8(b, z), wc = vzipq_u8(c, z), wd = vzipq_u8(d, z);
  uint16x8_t s[2];
  for (int h = 0; h < 2; ++h) {
    const uint16x8_t ab = vaddq_u16(vreinterpretq_u16_u8(wa.val[h]), vreinterpretq_u16_u8(wb.val[h]));
    const uint16x8_t cd = vaddq_u16(vreinterpretq_u16_u8(wc.val[h]), vreinterpretq_u16_u8(wd.val[h]));
    s[h] = vshrq_n_u16(vaddq_u16(vaddq_u16(ab, cd), vdupq_n_u16(BIAS)), 2);
  }
  return vuzpq_u8(vreinterpretq_u8_u16(s[0]), vreinterpretq_u8_u16(s[1])).val[0];
}

template <int BIAS>
inline uint8_t mean4(int a, int b, int c, int d) {
  return static_cast<uint8_t>((a + b + c + d + BIAS) >> 2);
}

#if DZ_AVX2
// One-, two- and four-byte pixels, 32 destination bytes per step. A byte
// shuffle inside each 128-bit half puts the two source pixels of a
// destination element side by side, element by element, and a byte-pair
// multiply-add by ones sums them into 16-bit lanes: the same integer sums as
// the reference, so the same bytes after the bias and the shift (four-byte
// pixels' rounded means take the multiply-free form below). Returns the
// first element left to the reference loop.
template <int CN, int STRIDE>
inline __m256i pick_mask() {
  constexpr int8_t z = -1;
  if constexpr (STRIDE == 2) {
    // Halving: pixels (0, 1), (2, 3), ... of each half.
    if constexpr (CN == 1)
      return _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4,
                              5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    else if constexpr (CN == 2)
      return _mm256_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0, 2, 1, 3, 4,
                              6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15);
    else
      return _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2,
                              6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  } else {
    // Quartering: pixels (1, 2) of each group of four; four sums per half.
    if constexpr (CN == 1)
      return _mm256_setr_epi8(1, 2, 5, 6, 9, 10, 13, 14, z, z, z, z, z, z, z, z, 1, 2, 5, 6, 9, 10,
                              13, 14, z, z, z, z, z, z, z, z);
    else if constexpr (CN == 2)
      return _mm256_setr_epi8(2, 4, 3, 5, 10, 12, 11, 13, z, z, z, z, z, z, z, z, 2, 4, 3, 5, 10,
                              12, 11, 13, z, z, z, z, z, z, z, z);
    else
      return _mm256_setr_epi8(4, 8, 5, 9, 6, 10, 7, 11, z, z, z, z, z, z, z, z, 4, 8, 5, 9, 6, 10,
                              7, 11, z, z, z, z, z, z, z, z);
  }
}

// Byte for byte the reference's (sum + BIAS) >> 2 of 16-bit sums up to 1020:
// a rounding multiply by 2^13 gives (sum * 2^13 + 2^14) >> 15, which is
// (sum + 2) >> 2, in one instruction.
template <int BIAS>
inline __m256i mean_of_sum(__m256i sum) {
  static_assert(BIAS == 0 || BIAS == 2, "bias of the block means");
  if constexpr (BIAS == 2) return _mm256_mulhrs_epi16(sum, _mm256_set1_epi16(1 << 13));
  return _mm256_srli_epi16(sum, 2);
}

// Four-byte pixels, rounded means (BIAS 2), 32 destination bytes per step
// without multiplies: this core has one vector multiply pipe, which the
// multiply-add form keeps busy. Each destination byte is the rounding
// average of its two vertical averages p = avg(a, c) and q = avg(b, d), less
// one where p + q is odd and either vertical pair lost its odd bit (a ^ c or
// b ^ d odd): with a + c = 2p - r1 and b + d = 2q - r2, (sum + 2) >> 2 is
// avg(p, q) - (p ^ q) & (r1 | r2) & 1 for every four bytes. Dword shuffles
// (`shufps`) pick whole pixels inside each 128-bit half; the caller's
// permute puts the halves in order.
#define DZ_SHUFPS(a, b, imm) \
  _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), imm))

// p, q: the two vertical averages of each destination byte; lost: t ^ b of
// both pairs ORed.
inline __m256i mean4_of_averages(__m256i p, __m256i q, __m256i lost) {
  const __m256i odd = _mm256_and_si256(_mm256_xor_si256(p, q), lost);
  return _mm256_sub_epi8(_mm256_avg_epu8(p, q), _mm256_and_si256(odd, _mm256_set1_epi8(1)));
}

// Top and bottom vectors of pixels 0..7 and 8..15 (as 4 | 4 per half) to
// 8 destination pixels, 0, 2, 4, 6 | 1, 3, 5, 7 per half in the order of the
// two vectors' halves.
inline __m256i mean_of_pixel_pairs(__m256i t0, __m256i t1, __m256i b0, __m256i b1) {
  const __m256i v0 = _mm256_avg_epu8(t0, b0), v1 = _mm256_avg_epu8(t1, b1);
  const __m256i x0 = _mm256_xor_si256(t0, b0), x1 = _mm256_xor_si256(t1, b1);
  const __m256i lost = _mm256_or_si256(DZ_SHUFPS(x0, x1, 0x88), DZ_SHUFPS(x0, x1, 0xDD));
  return mean4_of_averages(DZ_SHUFPS(v0, v1, 0x88), DZ_SHUFPS(v0, v1, 0xDD), lost);
}

using dz::prefetch_at;

// `next_rows`: bytes from a source row to the same column of the rows the
// next destination row reads.
template <int STRIDE>
int pick_row_rgba_avx2(const uint8_t* t, const uint8_t* b, uint8_t* d, int n, int64_t next_rows) {
  auto load = [](const uint8_t* s, int i) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s) + i);
  };
  int e = 0;
  if constexpr (STRIDE == 2) {
    for (; e + 32 <= n; e += 32) {
      const uint8_t *ts = t + 2 * e, *bs = b + 2 * e;
      // Both rows eight lines ahead (past the bottom row's end, the next
      // pair's top row): measured at 720p, 3% off a frame whose rows come
      // from the last-level cache.
      prefetch_at(ts, 512);
      prefetch_at(bs, 512);
      const __m256i out = mean_of_pixel_pairs(load(ts, 0), load(ts, 1), load(bs, 0), load(bs, 1));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + e), _mm256_permute4x64_epi64(out, 0xD8));
    }
  } else {
    // Pixels 1 and 2 of each group of four (one group per half) first: of two
    // vectors, groups g and g + 2 give pixels g1 g2 (g+2)1 (g+2)2 per half,
    // and the pairs then reduce as in halving.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    auto middles = [&](const uint8_t* s, int i) {
      return DZ_SHUFPS(load(s, i), load(s, i + 1), 0x99);
    };
    for (; e + 32 <= n; e += 32) {
      const uint8_t *ts = t + 4 * e, *bs = b + 4 * e;
      // The same lines of the next destination row's two source rows,
      // which lie four rows on, past the two rows skipped (the lines just
      // ahead in the same rows measured no gain): 4-8% off at 720p.
      prefetch_at(ts, next_rows);
      prefetch_at(ts, next_rows + 64);
      prefetch_at(bs, next_rows);
      prefetch_at(bs, next_rows + 64);
      const __m256i out =
          mean_of_pixel_pairs(middles(ts, 0), middles(ts, 2), middles(bs, 0), middles(bs, 2));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + e),
                          _mm256_permutevar8x32_epi32(out, order));
    }
  }
  return e;
}
#undef DZ_SHUFPS

template <int CN, int STRIDE, int BIAS>
int pick_row_avx2(const uint8_t* t, const uint8_t* b, uint8_t* d, int n, int64_t next_rows) {
  if constexpr (CN == 4 && BIAS == 2) return pick_row_rgba_avx2<STRIDE>(t, b, d, n, next_rows);
  const __m256i pick = pick_mask<CN, STRIDE>();
  const __m256i ones = _mm256_set1_epi8(1);
  auto load = [](const uint8_t* s, int i) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s) + i);
  };
  int e = 0;
  if constexpr (STRIDE == 2) {
    auto sum = [&](const uint8_t* s, int i) {
      // One-byte pixels are already side by side: their pick is the identity.
      if constexpr (CN == 1) return _mm256_maddubs_epi16(load(s, i), ones);
      return _mm256_maddubs_epi16(_mm256_shuffle_epi8(load(s, i), pick), ones);
    };
    for (; e + 32 <= n; e += 32) {
      // 16-bit sums of destination elements 0..15 (lo) and 16..31 (hi), by
      // halves: 0..7 | 8..15.
      const __m256i lo = _mm256_add_epi16(sum(t + 2 * e, 0), sum(b + 2 * e, 0));
      const __m256i hi = _mm256_add_epi16(sum(t + 2 * e, 1), sum(b + 2 * e, 1));
      const __m256i out = _mm256_packus_epi16(mean_of_sum<BIAS>(lo), mean_of_sum<BIAS>(hi));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + e), _mm256_permute4x64_epi64(out, 0xD8));
    }
  } else {
    // Quartering uses the middle two of every four source pixels: the pick of one
    // vector fills the low 8 bytes of each half, the same pick moved up by 8
    // bytes fills the high 8 from the next vector, so one multiply-add sums
    // the pairs of both.
    const __m256i pick_hi = _mm256_shuffle_epi32(pick, 0x4E);  // the 8-byte halves swapped
    auto sum = [&](const uint8_t* s, int i) {
      const __m256i pair = _mm256_or_si256(_mm256_shuffle_epi8(load(s, i), pick),
                                           _mm256_shuffle_epi8(load(s, i + 1), pick_hi));
      return _mm256_maddubs_epi16(pair, ones);
    };
    // A vector of source holds destination elements 8 i .. 8 i + 7 (four per
    // half); a sum of vectors i, i + 1 holds those of i and i + 1 per half.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (; e + 32 <= n; e += 32) {
      const __m256i lo = _mm256_add_epi16(sum(t + 4 * e, 0), sum(b + 4 * e, 0));
      const __m256i hi = _mm256_add_epi16(sum(t + 4 * e, 2), sum(b + 4 * e, 2));
      const __m256i out = _mm256_packus_epi16(mean_of_sum<BIAS>(lo), mean_of_sum<BIAS>(hi));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + e),
                          _mm256_permutevar8x32_epi32(out, order));
    }
  }
  return e;
}
#endif

// Destination elements e0 .. e1 - 1 one at a time: element e of pixel c uses
// source pixels `stride` * c + o0 and + o1 of each row (stride 2, offsets 0
// and 1 for halving; stride 4, offsets 1 and 2 for quartering).
template <int CN, int STRIDE, int BIAS>
inline void pick_elements(const uint8_t* t, const uint8_t* b, uint8_t* d, int e0, int e1) {
  constexpr int o0 = STRIDE == 2 ? 0 : 1;
  for (int e = e0; e < e1; ++e) {
    const int c = e / CN, k = e % CN;
    const int s0 = (STRIDE * c + o0) * CN + k, s1 = s0 + CN;
    d[e] = mean4<BIAS>(t[s0], t[s1], b[s0], b[s1]);
  }
}

#if DZ_AVX2
// The first whole pixel (as an element index, below 16) at which the top
// row's 32-byte loads start on a 32-byte boundary, 0 where none does. A load
// across two cache lines costs both lines; from rows 16 bytes past a
// boundary, as a heap frame's often are, every other load did.
template <int CN, int STRIDE>
int aligned_lead(const uint8_t* t) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(t);
  for (int lead = 0; lead * STRIDE < 64; lead += CN)
    if ((at + static_cast<uintptr_t>(lead * STRIDE)) % 64 == 0) return lead;
  return 0;
}
#endif

// Destination row from two source rows. The native flavour (kNative) runs
// its own blocks where it has them, on rows of at least one block: a block at
// the start and one at the end of the row, both unaligned, and aligned blocks
// between them. Where they overlap, elements are written again with the same
// bytes; no element is left to the narrower loops.
template <int CN, int STRIDE, int BIAS, bool kNative>
void pick_row(const uint8_t* t, const uint8_t* b, uint8_t* d, int w,
              [[maybe_unused]] int64_t next_rows) {
  const int n = w * CN;
  int e = 0;
#if DZ_AVX2
  if constexpr (kNative && CN != 3) {
    if (n >= 32) {
      // Measured at 720p, one- and two-byte pixels gained nothing from
      // aligned loads and lost the extra block's time; four-byte pixels gained.
      const int lead = CN == 4 ? aligned_lead<CN, STRIDE>(t) : 0;
      if (lead > 0) pick_row_avx2<CN, STRIDE, BIAS>(t, b, d, 32, next_rows);
      const int done = lead + pick_row_avx2<CN, STRIDE, BIAS>(t + STRIDE * lead, b + STRIDE * lead,
                                                              d + lead, n - lead, next_rows);
      if (done < n) {
        const int last = n - 32;  // a whole pixel: 32 is a multiple of CN
        pick_row_avx2<CN, STRIDE, BIAS>(t + STRIDE * last, b + STRIDE * last, d + last, 32,
                                        next_rows);
      }
      e = n;
    }
  }
#endif
  if constexpr (CN != 3) {
    for (; e + 16 <= n; e += 16) {
      const uint8_t* ts = t + e * STRIDE;
      const uint8_t* bs = b + e * STRIDE;
      uint8x16_t p0t, p1t, p0b, p1b;
      if constexpr (STRIDE == 2) {
        unzip<CN>(vld1q_u8(ts), vld1q_u8(ts + 16), p0t, p1t);
        unzip<CN>(vld1q_u8(bs), vld1q_u8(bs + 16), p0b, p1b);
      } else {
        uint8x16_t e0, od0, e1, od1, unused;
        unzip<CN>(vld1q_u8(ts), vld1q_u8(ts + 16), e0, od0);
        unzip<CN>(vld1q_u8(ts + 32), vld1q_u8(ts + 48), e1, od1);
        unzip<CN>(od0, od1, p0t, unused);  // pixels 4c + 1
        unzip<CN>(e0, e1, unused, p1t);    // pixels 4c + 2
        unzip<CN>(vld1q_u8(bs), vld1q_u8(bs + 16), e0, od0);
        unzip<CN>(vld1q_u8(bs + 32), vld1q_u8(bs + 48), e1, od1);
        unzip<CN>(od0, od1, p0b, unused);
        unzip<CN>(e0, e1, unused, p1b);
      }
      vst1q_u8(d + e, mean4<BIAS>(p0t, p1t, p0b, p1b));
    }
  }
  pick_elements<CN, STRIDE, BIAS>(t, b, d, e, n);
}

template <int STRIDE, int BIAS = 2, bool kNative = true>
void pick_rows(uint8_t* dst, int w, int h, int dstep, const uint8_t* src, int sstep, int cn) {
  constexpr int r0 = STRIDE == 2 ? 0 : 1;
  for (int j = 0; j < h; ++j) {
    const uint8_t* t = src + static_cast<int64_t>(STRIDE * j + r0) * sstep;
    const uint8_t* b = t + sstep;
    uint8_t* d = dst + static_cast<int64_t>(j) * dstep;
    const int64_t next_rows = int64_t{STRIDE} * sstep;
    switch (cn) {
      case 1:
        pick_row<1, STRIDE, BIAS, kNative>(t, b, d, w, next_rows);
        break;
      case 2:
        pick_row<2, STRIDE, BIAS, kNative>(t, b, d, w, next_rows);
        break;
      case 3:
        pick_row<3, STRIDE, BIAS, kNative>(t, b, d, w, next_rows);
        break;
      default:
        pick_row<4, STRIDE, BIAS, kNative>(t, b, d, w, next_rows);
        break;
    }
  }
}

}  // namespace

namespace velrix::resize {

// The area block mean of 2 x 2 byte blocks: the float sum of four bytes is
// exact and a quarter of it truncates like the sum shifted right by 2.
void area_halve_u8(uint8_t* dst, int w, int h, int dstep, const uint8_t* src, int sstep, int cn) {
  pick_rows<2, 0>(dst, w, h, dstep, src, sstep, cn);
}
void area_halve_u8_reference(uint8_t* dst, int w, int h, int dstep, const uint8_t* src, int sstep,
                             int cn) {
  pick_rows<2, 0, false>(dst, w, h, dstep, src, sstep, cn);
}

}  // namespace velrix::resize

namespace {

template <bool kNative>
int half(uint8_t* dst, int dst_cols, int dst_rows, int dst_step, const uint8_t* src, int src_cols,
         int src_rows, int src_step, int cn) {
  if (dst_rows != src_rows / 2 || dst_cols != src_cols / 2 || src_rows % 2 || src_cols % 2)
    return 0;
  pick_rows<2, 2, kNative>(dst, dst_cols, dst_rows, dst_step, src, src_step, cn);
  return 1;
}

template <bool kNative>
int quarter(uint8_t* dst, int dst_cols, int dst_rows, int dst_step, const uint8_t* src,
            int src_cols, int src_rows, int src_step, int cn) {
  if (dst_rows != src_rows / 4 || dst_cols != src_cols / 4 || src_rows % 4 || src_cols % 4)
    return 0;
  pick_rows<4, 2, kNative>(dst, dst_cols, dst_rows, dst_step, src, src_step, cn);
  return 1;
}

}  // namespace

#define VELRIX_SHORTCUT(name, fn, native)                                                  \
  int name(uint8_t* dst, int dst_cols, int dst_rows, int dst_step, const uint8_t* src,     \
           int src_cols, int src_rows, int src_step, int cn) {                             \
    return fn<native>(dst, dst_cols, dst_rows, dst_step, src, src_cols, src_rows, src_step, \
                      cn);                                                                 \
  }
VELRIX_SHORTCUT(velrix_resize_half_u8_kernel, half, true)
VELRIX_SHORTCUT(velrix_resize_half_u8_reference_kernel, half, false)
VELRIX_SHORTCUT(velrix_resize_quarter_u8_kernel, quarter, true)
VELRIX_SHORTCUT(velrix_resize_quarter_u8_reference_kernel, quarter, false)
#undef VELRIX_SHORTCUT
