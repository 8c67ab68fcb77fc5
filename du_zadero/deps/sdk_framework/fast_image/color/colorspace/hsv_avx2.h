// The 8-pixel blocks of the HSV kernels in AVX2: the same lane arithmetic as
// the 128-bit blocks (Arm's reciprocal estimate and its two fused refinement
// steps, the same branch selection and byte rounding), 8 lanes at a time.
// Each function does the whole 8-pixel blocks of a row and returns how many
// pixels that was; the per-pixel tail stays with the caller.
#pragma once

#include <cstdint>
#include <cstring>

#include "cs_avx2.h"
#include "dz/prefetch.h"
#include "dz/simd.h"
#include "hsv_units.h"
#include "reciprocal_estimate.h"

#if VELRIX_CS_AVX2
namespace velrix_hsv_avx2 {

using namespace velrix_cs_avx2;
using velrix_hsv::HueUnits;

// Arm's reciprocal estimate, as velrix_cs::reciprocal_estimate builds it from
// its table, for inputs with an exponent field e of 1 ... 252 only: the
// callers have sent every other block elsewhere. For such x, with index i
// (the top 8 fraction bits) and d = 2 (256 + i) + 1, the estimate is
// sign(x) 2^(126 - e) round(2^18 / d) / 256. The midpoint M of x's table
// interval (x's sign, exponent and index, then a set bit 14) is
// sign(x) 2^(e - 127) d / 512, so 1 / M = sign(x) 2^(126 - e) 1024 / d: the
// estimate is 1 / M rounded to 8 fraction bits. 1024 / d lies in (1, 2) and
// rounds below 2, so the quotient's exponent field is already the estimate's,
// 253 - e. d is odd, so 2^18 / d lies at least 1 / (2 d) >= 2^-11 from a half
// integer and is never a tie: in the quotient's own terms at least 2^-20 of
// it from the rounding point. The division is correctly rounded, within
// 2^-24 of 1 / M, so rounding its bits half up at bit 15 lands on the entry
// (and never carries into the exponent). The host's approximate reciprocal
// and a Newton step come as close in three operations where the division
// takes one; the division's latency is hidden by the blocks beside it.
inline __m256 reciprocal_estimate(__m256 x) {
  const __m256i cut = _mm256_set1_epi32(static_cast<int32_t>(0xFFFF8000u));
  const __m256i half = _mm256_set1_epi32(0x4000);
  const __m256 mid =
      _mm256_castsi256_ps(_mm256_or_si256(_mm256_and_si256(_mm256_castps_si256(x), cut), half));
  const __m256i q = _mm256_castps_si256(_mm256_div_ps(_mm256_set1_ps(1.0f), mid));
  return _mm256_castsi256_ps(_mm256_and_si256(_mm256_add_epi32(q, half), cut));
}

// Each step is 2 - x r in one rounding, as (-x) r + 2 is on Arm: the
// negated product is exact.
inline __m256 reciprocal(__m256 x) {
  const __m256 two = _mm256_set1_ps(2.0f);
  __m256 r = reciprocal_estimate(x);
  r = _mm256_mul_ps(r, _mm256_fnmadd_ps(x, r, two));
  r = _mm256_mul_ps(r, _mm256_fnmadd_ps(x, r, two));
  return r;
}

inline __m256 select(__m256 mask, __m256 if_set, __m256 if_clear) {
  return _mm256_blendv_ps(if_clear, if_set, mask);
}

// False, having written nothing, for float blocks the estimate's table may
// not cover or that hold a NaN: the caller sends them to
// velrix_hsv::forward4_any_f32. A block passes when the bits of every
// channel, unsigned, are at most 0x7E7FFFFF: no sign bit, no NaN or
// infinity, nothing from 2^126 up. Then v + eps and d + eps (0 <= d <= v)
// lie in 2^-23 ... 2^126, the table's exponent fields 1 ... 252, and the
// 128-bit path's maximum and minimum are the plain x86 ones (b unless a is
// greater, resp. smaller). Blocks with a negative channel or a -0 take the
// slow path although the table may cover them: colours are not negative.
//
// The test costs one operation a block: for such channels the unsigned
// maximum of the bits is the float maximum v, bit for bit (no -0 to tie with
// +0), and it is at most 0x7E7FFFFF exactly when every channel is.
//
// kBlocks blocks of 8 pixels go step by step together: each block is one
// long chain of dependent operations (the two divisions and the refinement
// steps above all), and chains side by side keep the core busy where one
// leaves it waiting.
template <int kBlocks>
inline bool forward_blocks(const __m256* b, const __m256* g, const __m256* r, __m256* h_out,
                           __m256* s_out, __m256* v_out) {
  const HueUnits u = velrix_hsv::kFloatHue;
  __m256i vi[kBlocks];
  __m256i top = _mm256_setzero_si256();
  for (int i = 0; i < kBlocks; ++i) {
    vi[i] = _mm256_max_epu32(_mm256_max_epu32(_mm256_castps_si256(b[i]), _mm256_castps_si256(g[i])),
                             _mm256_castps_si256(r[i]));
    top = _mm256_max_epu32(top, vi[i]);
  }
  const __m256i limit = _mm256_set1_epi32(0x7E7FFFFF);
  if (_mm256_movemask_ps(
          _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_max_epu32(top, limit), limit))) != 0xFF)
    return false;
  __m256 v[kBlocks], d[kBlocks];
  for (int i = 0; i < kBlocks; ++i) {
    v[i] = _mm256_castsi256_ps(vi[i]);
    d[i] = _mm256_sub_ps(v[i], _mm256_min_ps(_mm256_min_ps(b[i], g[i]), r[i]));
  }
  const __m256 eps = _mm256_set1_ps(velrix_hsv::kEps);
  // The branch offsets by lane index: 0 blue, 1 green, 2 and 3 red (-0,
  // which leaves every product as it is).
  const __m256 offsets = _mm256_setr_ps(u.o2, u.o1, -0.0f, -0.0f, u.o2, u.o1, -0.0f, -0.0f);
  for (int i = 0; i < kBlocks; ++i) {
    const __m256 rv = reciprocal(_mm256_add_ps(v[i], eps));
    const __m256 rd = reciprocal(_mm256_add_ps(d[i], eps));
    s_out[i] = _mm256_mul_ps(d[i], rv);
    const __m256 k = _mm256_mul_ps(_mm256_set1_ps(u.k), rd);
    // The branch's difference and offset are picked first, then one multiply
    // and one add. Red wins ties, then green: red lanes index 3 or 2, green
    // ones 1, blue ones 0.
    const __m256 is_green = _mm256_cmp_ps(v[i], g[i], _CMP_EQ_OQ);
    const __m256 is_red = _mm256_cmp_ps(v[i], r[i], _CMP_EQ_OQ);
    __m256 diff = select(is_green, _mm256_sub_ps(b[i], r[i]), _mm256_sub_ps(r[i], g[i]));
    diff = select(is_red, _mm256_sub_ps(g[i], b[i]), diff);
    const __m256i branch =
        _mm256_xor_si256(_mm256_castps_si256(is_red),
                         _mm256_and_si256(_mm256_castps_si256(is_green), _mm256_set1_epi32(1)));
    const __m256 h = _mm256_add_ps(_mm256_mul_ps(diff, k), _mm256_permutevar_ps(offsets, branch));
    // h + 360 where h < 0, as h - (-360); elsewhere h - (+0), which keeps a
    // -0.
    const __m256 turn =
        _mm256_and_ps(_mm256_cmp_ps(h, _mm256_setzero_ps(), _CMP_LT_OS), _mm256_set1_ps(-360.0f));
    h_out[i] = _mm256_sub_ps(h, turn);
    v_out[i] = v[i];
  }
  return true;
}

inline void inverse8(__m256 x, __m256 v, __m256 c, __m256* bgr) {
  const __m256 m = _mm256_sub_ps(v, c);
  auto plus = [&](float shift) {
    return _mm256_add_ps(m, _mm256_mul_ps(_mm256_sub_ps(x, _mm256_set1_ps(shift)), c));
  };
  auto minus = [&](float shift) {
    return _mm256_sub_ps(m, _mm256_mul_ps(_mm256_sub_ps(x, _mm256_set1_ps(shift)), c));
  };
  __m256 lt[5];
  for (int i = 0; i < 5; ++i) lt[i] = _mm256_cmp_ps(x, _mm256_set1_ps(i + 1.0f), _CMP_LT_OS);
  const __m256 sectors[3][6] = {
      {m, m, plus(2.0f), v, v, minus(6.0f)},
      {plus(0.0f), v, v, minus(4.0f), m, m},
      {v, minus(2.0f), m, m, plus(4.0f), v},
  };
  for (int ch = 0; ch < 3; ++ch) {
    __m256 out = sectors[ch][5];
    for (int i = 4; i >= 0; --i) out = select(lt[i], sectors[ch][i], out);
    bgr[ch] = out;
  }
}

inline __m256i round_byte(__m256 v) { return trunc_byte(_mm256_add_ps(v, _mm256_set1_ps(0.5f))); }

// Byte sources give v and m as scaled bytes, so the 128-bit block's hue
// factor k = 30 * reciprocal(d + eps) and its saturation byte, rounded from
// 255 * d * reciprocal(v + eps), are functions of the largest byte v and the
// smallest m (d the float difference of the scaled bytes). Tabled once per
// pair (index 256 v + m) with the same lane arithmetic, they give its bits;
// one 64-bit entry holds both (k, then the byte).
struct ByteHsvTable {
  alignas(32) float entry[256 * 256 * 2];
  ByteHsvTable() {
    const __m256 scale = _mm256_set1_ps(velrix_hsv::kByteScale);
    const __m256 eps = _mm256_set1_ps(velrix_hsv::kEps);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    alignas(32) float k[8];
    alignas(32) int32_t sat[8];
    for (int v = 0; v < 256; ++v) {
      const __m256 vf = _mm256_mul_ps(_mm256_set1_ps(static_cast<float>(v)), scale);
      const __m256 rv = reciprocal(_mm256_add_ps(vf, eps));
      for (int m = 0; m < 256; m += 8) {
        const __m256 mf = _mm256_mul_ps(
            _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(m), lanes)), scale);
        const __m256 d = _mm256_sub_ps(vf, mf);
        const __m256 s = _mm256_mul_ps(d, rv);
        _mm256_store_ps(k, _mm256_mul_ps(_mm256_set1_ps(velrix_hsv::kByteHue.k),
                                         reciprocal(_mm256_add_ps(d, eps))));
        _mm256_store_si256(reinterpret_cast<__m256i*>(sat),
                           round_byte(_mm256_mul_ps(s, _mm256_set1_ps(255.0f))));
        for (int i = 0; i < 8; ++i) {
          float* e = entry + 2 * (256 * v + m + i);
          e[0] = k[i];
          std::memcpy(e + 1, &sat[i], 4);
        }
      }
    }
  }
};

inline const ByteHsvTable& byte_hsv_table() {
  static const ByteHsvTable table;
  return table;
}

// The 128-bit byte block's hue (a -0 may come out as +0) and saturation byte
// on 8 pixels of bytes b, g, r (32-bit lanes), with k and the byte looked up.
inline void forward8_bytes(const ByteHsvTable& t, const __m256i* px, __m256* h_out,
                           __m256i* s_out) {
  const HueUnits u = velrix_hsv::kByteHue;
  const __m256 scale = _mm256_set1_ps(velrix_hsv::kByteScale);
  const __m256 b = _mm256_mul_ps(_mm256_cvtepi32_ps(px[0]), scale);
  const __m256 g = _mm256_mul_ps(_mm256_cvtepi32_ps(px[1]), scale);
  const __m256 r = _mm256_mul_ps(_mm256_cvtepi32_ps(px[2]), scale);
  const __m256i vb = _mm256_max_epi32(_mm256_max_epi32(px[0], px[1]), px[2]);
  const __m256i mb = _mm256_min_epi32(_mm256_min_epi32(px[0], px[1]), px[2]);
  // The gathers take lanes 0, 1, 4, 5 and 2, 3, 6, 7, so that splitting
  // their (k, byte) pairs in halves leaves both in lane order.
  const __m256i index = _mm256_permutevar8x32_epi32(_mm256_add_epi32(_mm256_slli_epi32(vb, 8), mb),
                                                    _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
  const long long* base = reinterpret_cast<const long long*>(t.entry);
  const __m256 lo = _mm256_castsi256_ps(
      _mm256_i32gather_epi64(base, _mm256_castsi256_si128(index), 8));
  const __m256 hi = _mm256_castsi256_ps(
      _mm256_i32gather_epi64(base, _mm256_extracti128_si256(index, 1), 8));
  const __m256 k = _mm256_shuffle_ps(lo, hi, 0x88);
  *s_out = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, 0xDD));
  // Scaling keeps the bytes apart and in order: the largest scaled channel
  // is the scaled largest byte, and equal as floats where equal as bytes.
  const __m256 is_green = _mm256_castsi256_ps(_mm256_cmpeq_epi32(vb, px[1]));
  const __m256 is_red = _mm256_castsi256_ps(_mm256_cmpeq_epi32(vb, px[2]));
  const __m256 h_red = _mm256_mul_ps(_mm256_sub_ps(g, b), k);
  const __m256 h_green =
      _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(b, r), k), _mm256_set1_ps(u.o1));
  const __m256 h_blue =
      _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(r, g), k), _mm256_set1_ps(u.o2));
  const __m256 h = select(is_red, h_red, select(is_green, h_green, h_blue));
  // Adding 0 where the hue stays leaves its rounded byte as it is (-0 + 0 is
  // +0, which rounds the same).
  const __m256 turn =
      _mm256_and_ps(_mm256_cmp_ps(h, _mm256_set1_ps(-0.5f), _CMP_LT_OS), _mm256_set1_ps(180.0f));
  *h_out = _mm256_add_ps(h, turn);
}

template <int kSrcChannels>
int32_t forward_u8(int32_t cols, const uint8_t* src, uint8_t* dst) {
  const ByteHsvTable& table = byte_hsv_table();
  int32_t x = 0;
  for (; x + 8 <= cols; x += 8) {
    __m256i px[3];
    if constexpr (kSrcChannels == 4)
      load4_u8(src + 4 * x, px);
    else
      load3_u8(src + 3 * x, px);
    __m256 h;
    __m256i s;
    forward8_bytes(table, px, &h, &s);
    // The value byte rounds back to the largest byte: v is that byte times
    // 0.003921569 (within an ulp), times 255 within 2^-16 of it, and the
    // rounding adds 0.5 and truncates.
    const __m256i vb = _mm256_max_epi32(_mm256_max_epi32(px[0], px[1]), px[2]);
    // The hue lies in -0.5 ... 180: its rounding needs no clamp.
    store3_u8(dst + 3 * x, _mm256_cvttps_epi32(_mm256_add_ps(h, _mm256_set1_ps(0.5f))), s, vb);
  }
  return x;
}

// The channels of 8 pixels for forward_blocks: three-channel pixels stay in
// the loads' shared lane order (the work is lane by lane), so their stores
// must be store_forward's.
template <int kSrcChannels>
inline void load_forward(const float* p, __m256& b, __m256& g, __m256& r) {
  __m256 px[4];
  if constexpr (kSrcChannels == 4)
    load4_f32(p, px);
  else
    load3_f32_shared_order(p, px);
  b = px[0], g = px[1], r = px[2];
}

template <int kSrcChannels>
inline void store_forward(float* p, __m256 h, __m256 s, __m256 v) {
  const __m256 out[3] = {h, s, v};
  if constexpr (kSrcChannels == 4)
    store3_f32(p, out);
  else
    store3_f32_shared_order(p, out);
}

// One block of 8 pixels, sent to the 128-bit path's out-of-line block where
// forward_blocks refuses it.
template <int kSrcChannels>
inline void forward_f32_block(const float* src, float* dst) {
  __m256 px[4];
  load_forward<kSrcChannels>(src, px[0], px[1], px[2]);
  __m256 out[3];
  if (forward_blocks<1>(&px[0], &px[1], &px[2], &out[0], &out[1], &out[2])) {
    store_forward<kSrcChannels>(dst, out[0], out[1], out[2]);
    return;
  }
  if constexpr (kSrcChannels == 3) load3_f32(src, px);
  // Both halves through the 128-bit path's out-of-line block.
  alignas(32) float in[3][8], res[3][8];
  for (int k = 0; k < 3; ++k) _mm256_store_ps(in[k], px[k]);
  for (int q = 0; q < 2; ++q) {
    float32x4_t h, s, v;
    velrix_hsv::forward4_any_f32(vld1q_f32(in[0] + 4 * q), vld1q_f32(in[1] + 4 * q),
                                 vld1q_f32(in[2] + 4 * q), &h, &s, &v);
    vst1q_f32(res[0] + 4 * q, h);
    vst1q_f32(res[1] + 4 * q, s);
    vst1q_f32(res[2] + 4 * q, v);
  }
  for (int k = 0; k < 3; ++k) out[k] = _mm256_load_ps(res[k]);
  store3_f32(dst, out);
}

// Four blocks at a time (measured: about an eighth faster than one block at a
// time); a group with a block forward_blocks refuses goes block by block.
constexpr int kForwardGroup = 4;

template <int kSrcChannels>
int32_t forward_f32(int32_t cols, const float* src, float* dst) {
  constexpr int kN = kForwardGroup;
  int32_t x = 0;
  // Every line of both streams 4 KiB ahead: at 720p the rows come from the
  // shared cache, and a store's line above all arrives late, as the store
  // waits for it to be read first (measured: about a tenth faster).
  constexpr int kAhead = 4096;
  for (; x + 8 * kN <= cols; x += 8 * kN) {
    for (int i = 0; i < 32 * kN * kSrcChannels; i += 64)
      dz::prefetch_at(reinterpret_cast<const char*>(src + kSrcChannels * x) + i, kAhead);
    for (int i = 0; i < 32 * kN * 3; i += 64)
      dz::prefetch_at(reinterpret_cast<const char*>(dst + 3 * x) + i, kAhead);
    __m256 b[kN], g[kN], r[kN];
    for (int i = 0; i < kN; ++i)
      load_forward<kSrcChannels>(src + kSrcChannels * (x + 8 * i), b[i], g[i], r[i]);
    __m256 h[kN], s[kN], v[kN];
    if (forward_blocks<kN>(b, g, r, h, s, v)) {
      for (int i = 0; i < kN; ++i)
        store_forward<kSrcChannels>(dst + 3 * (x + 8 * i), h[i], s[i], v[i]);
    } else {
      for (int i = 0; i < kN; ++i)
        forward_f32_block<kSrcChannels>(src + kSrcChannels * (x + 8 * i), dst + 3 * (x + 8 * i));
    }
  }
  for (; x + 8 <= cols; x += 8)
    forward_f32_block<kSrcChannels>(src + kSrcChannels * x, dst + 3 * x);
  return x;
}

template <int kDstChannels>
int32_t inverse_u8(int32_t cols, const uint8_t* src, uint8_t* dst) {
  const __m256 scale = _mm256_set1_ps(velrix_hsv::kByteScale), k255 = _mm256_set1_ps(255.0f);
  int32_t x = 0;
  for (; x + 8 <= cols; x += 8) {
    __m256 px[3];
    load3_u8(src + 3 * x, px);
    const __m256 pos = _mm256_mul_ps(_mm256_add_ps(px[0], px[0]), _mm256_set1_ps(velrix_hsv::kSixtieth));
    const __m256 v = _mm256_mul_ps(px[2], scale);
    const __m256 c = _mm256_mul_ps(_mm256_mul_ps(px[1], scale), v);
    __m256 bgr[3];
    inverse8(pos, v, c, bgr);
    __m256i ch[3];
    for (int i = 0; i < 3; ++i) ch[i] = round_byte(_mm256_mul_ps(bgr[i], k255));
    if constexpr (kDstChannels == 4)
      store4_u8(dst + 4 * x, ch[0], ch[1], ch[2]);
    else
      store3_u8(dst + 3 * x, ch[0], ch[1], ch[2]);
  }
  return x;
}

template <int kDstChannels>
int32_t inverse_f32(int32_t cols, const float* src, float* dst) {
  int32_t x = 0;
  for (; x + 8 <= cols; x += 8) {
    __m256 px[3];
    load3_f32(src + 3 * x, px);
    __m256 bgr[3];
    inverse8(_mm256_mul_ps(px[0], _mm256_set1_ps(velrix_hsv::kSixtieth)), px[2],
             _mm256_mul_ps(px[1], px[2]), bgr);
    if constexpr (kDstChannels == 4)
      store4_f32(dst + 4 * x, bgr[0], bgr[1], bgr[2], _mm256_set1_ps(1.0f));
    else
      store3_f32(dst + 3 * x, bgr);
  }
  return x;
}

}  // namespace velrix_hsv_avx2
#endif
