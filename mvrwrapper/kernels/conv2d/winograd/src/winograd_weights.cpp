// Kernel transforms U = G g G^T of the four tile variants and the conversion
// of a group's weights into packed left-operand planes.
//
// Every value of G g and of (G g) G^T is summed from +0 in ascending kernel
// index; a coefficient 1 adds the operand, any other multiplies the operand by
// its magnitude and adds or subtracts the product. Four input channels share
// one vector, so the lanes follow exactly the scalar order.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dz/simd.h"
#include "mvr_winograd.h"
#include "mvr_winograd_frame.h"

namespace {

// Filter transforms of Winograd minimal filtering, rows in interpolation-point
// order (the last row is the point at infinity). Coefficients are the
// single-precision values nearest to the fractions.
#define F(x) static_cast<float>(x)
const float kG2k3[4 * 3] = {1, 0, 0, F(0.5), F(0.5), F(0.5), F(0.5), F(-0.5), F(0.5), 0, 0, 1};
const float kG4k3[6 * 3] = {
    F(1.0 / 4),  0,           0,           F(-1.0 / 6), F(-1.0 / 6), F(-1.0 / 6),
    F(-1.0 / 6), F(1.0 / 6),  F(-1.0 / 6), F(1.0 / 24), F(1.0 / 12), F(1.0 / 6),
    F(1.0 / 24), F(-1.0 / 12), F(1.0 / 6), 0,           0,           1};
const float kG6k3[8 * 3] = {
    1,            0,            0,            F(-2.0 / 9),  F(-2.0 / 9),  F(-2.0 / 9),
    F(-2.0 / 9),  F(2.0 / 9),   F(-2.0 / 9),  F(1.0 / 90),  F(1.0 / 45),  F(2.0 / 45),
    F(1.0 / 90),  F(-1.0 / 45), F(2.0 / 45),  F(32.0 / 45), F(16.0 / 45), F(8.0 / 45),
    F(32.0 / 45), F(-16.0 / 45), F(8.0 / 45), 0,            0,            1};
const float kG4k5[8 * 5] = {
    1,           0,           0,           0,           0,
    F(-2.0 / 9), F(-2.0 / 9), F(-2.0 / 9), F(-2.0 / 9), F(-2.0 / 9),
    F(-2.0 / 9), F(2.0 / 9),  F(-2.0 / 9), F(2.0 / 9),  F(-2.0 / 9),
    F(1.0 / 90), F(1.0 / 45), F(2.0 / 45), F(4.0 / 45), F(8.0 / 45),
    F(1.0 / 90), F(-1.0 / 45), F(2.0 / 45), F(-4.0 / 45), F(8.0 / 45),
    F(4.0 / 45), F(2.0 / 45), F(1.0 / 45), F(1.0 / 90), F(1.0 / 180),
    F(4.0 / 45), F(-2.0 / 45), F(1.0 / 45), F(-1.0 / 90), F(1.0 / 180),
    0,           0,           0,           0,           1};
#undef F

inline float32x4_t accumulate(float32x4_t acc, float coefficient, float32x4_t x) {
  if (coefficient == 1.0f) return vaddq_f32(acc, x);
  if (coefficient > 0.0f) return vaddq_f32(acc, vmulq_n_f32(x, coefficient));
  if (coefficient < 0.0f) return vsubq_f32(acc, vmulq_n_f32(x, -coefficient));
  return acc;
}

template <int K, int TT>
struct Variant {
  const float* G;  // TT x K

  // vec: K*K vectors (kernel element e at vec + 4e); U(p) of row L goes to
  // tiles + (p * 8 + L) * 4.
  void transform(const float* vec, float* rowt, float* tiles, int L) const {
    for (int i = 0; i < TT; ++i) {
      for (int b = 0; b < K; ++b) {
        float32x4_t acc = vdupq_n_f32(0.0f);
        for (int a = 0; a < K; ++a) acc = accumulate(acc, G[i * K + a], vld1q_f32(vec + 4 * (a * K + b)));
        vst1q_f32(rowt + 4 * (i * K + b), acc);
      }
    }
    for (int i = 0; i < TT; ++i) {
      for (int j = 0; j < TT; ++j) {
        float32x4_t acc = vdupq_n_f32(0.0f);
        for (int b = 0; b < K; ++b) acc = accumulate(acc, G[j * K + b], vld1q_f32(rowt + 4 * (i * K + b)));
        vst1q_f32(tiles + ((i * TT + j) * 8 + L) * 4, acc);
      }
    }
  }

  // Rows co0 .. co0+n-1 (n <= 8) of the chunk, all input channels.
  void walk_rows(const float* src, int64_t Cin, int nci, int co0, int n, float* vec, float* rowt,
                 float* tiles, float* dst, int64_t E, int64_t* o) const {
    constexpr int KK = K * K;
    constexpr int P = TT * TT;
    const int step = n > 4 ? 32 : 16;
    for (int ci0 = 0; ci0 < nci; ci0 += 4) {
      const int c = std::min(4, nci - ci0);
      for (int L = 0; L < n; ++L) {
        const float* k0 = src + ((co0 + L) * Cin + ci0) * KK;
        // Only the c kernels of the group are read; missing lanes are zero.
        for (int e = 0; e < KK; ++e) {
          for (int lane = 0; lane < 4; ++lane) vec[4 * e + lane] = lane < c ? k0[lane * KK + e] : 0.0f;
        }
        transform(vec, rowt, tiles, L);
      }
      for (int p = 0; p < P; ++p) {
        mvr_conv2d_winograd_pack_weight_panels(tiles + p * 32, c, n, dst + p * E + *o);
      }
      *o += step;
    }
  }

  void chunk(const float* src, int Cin, int nci, int nco, float* vec, float* rowt, float* tiles,
             float* dst) const {
    if (nci < 1 || nco < 1) return;
    const int64_t E = int64_t(nci + 3) / 4 * 4 * ((nco + 3) / 4 * 4);
    int64_t o = 0;
    int co0 = 0;
    for (; co0 + 8 <= nco; co0 += 8) walk_rows(src, Cin, nci, co0, 8, vec, rowt, tiles, dst, E, &o);
    if (co0 < nco) walk_rows(src, Cin, nci, co0, nco - co0, vec, rowt, tiles, dst, E, &o);
  }

  void walk(const float* src, int Cin, int Cout, int bCo, int bCi, float* vec, float* rowt,
            float* tiles, float* dst) const {
    constexpr int KK = K * K;
    constexpr int P = TT * TT;
    if (bCo < 1 || bCi < 1) return;
    auto input_walk = [&](int co0, int nco) {
      for (int ci0 = 0; ci0 < Cin; ci0 += bCi) {
        const int nci = std::min(bCi, Cin - ci0);
        chunk(src + (int64_t(co0) * Cin + ci0) * KK, Cin, nci, nco, vec, rowt, tiles, dst);
        dst += int64_t(P) * ((nco + 3) / 4 * 4) * ((nci + 3) / 4 * 4);
      }
    };
    for (int co0 = 0; co0 < Cout; co0 += bCo) input_walk(co0, std::min(bCo, Cout - co0));
  }

  void convert(int threads, const float* src, int Cin, int Cout, float* scratch, int region,
               float* dst) const {
    const mvr_winograd_blocks b = mvr_conv2d_winograd_channel_blocks(threads, Cin, Cout);
    walk(src, Cin, Cout, b.bCo, b.bCi, scratch, scratch + region, scratch + 2 * region, dst);
  }
};

constexpr Variant<3, 4> kVf2k3{kG2k3};
constexpr Variant<3, 6> kVf4k3{kG4k3};
constexpr Variant<5, 8> kVf4k5{kG4k5};
constexpr Variant<3, 8> kVf6k3{kG6k3};

}  // namespace

extern "C" {

void mvr_conv2d_winograd_pack_weight_panels(const float* rows, int c, int n, float* dst) {
  const int h = n > 4 ? 8 : 4;
  for (int k = 0; k < 4; ++k) {
    for (int r = 0; r < h; ++r) dst[k * h + r] = k < c && r < n ? rows[r * 4 + k] : 0.0f;
  }
}

#define MVR_WINOGRAD_VARIANT(tag, region_floats)                                          \
  void mvr_conv2d_winograd_##tag##_transform_chunk(MVR_WINOGRAD_CHUNK_TRANSFORM_ARGS) {   \
    kV##tag.chunk(src, Cin, nci, nco, vec, rowt, tiles, dst);                             \
  }                                                                                       \
  void mvr_conv2d_winograd_##tag##_convert_chunks(MVR_WINOGRAD_CHUNK_WALK_ARGS) {         \
    kV##tag.walk(src, Cin, Cout, bCo, bCi, vec, rowt, tiles, dst);                        \
  }                                                                                       \
  void mvr_conv2d_winograd_##tag##_convert_weights(int threads, const float* src, int Cin, \
                                                   int Cout, float* scratch, float* dst) { \
    kV##tag.convert(threads, src, Cin, Cout, scratch, region_floats, dst);                \
  }

// Scratch regions (floats): kernel vectors, row transforms, then the tiles.
MVR_WINOGRAD_VARIANT(f2k3, 64)
MVR_WINOGRAD_VARIANT(f4k3, 144)
MVR_WINOGRAD_VARIANT(f4k5, 256)
MVR_WINOGRAD_VARIANT(f6k3, 256)
#undef MVR_WINOGRAD_VARIANT

}  // extern "C"
