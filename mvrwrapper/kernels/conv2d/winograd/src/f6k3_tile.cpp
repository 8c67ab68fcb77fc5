// F(6x6,3x3) tile convolution (algorithm 8): its output transform table, tile
// stages, block strategies and drivers, zero- and reflection-padded. Blocks
// cover up to 72 x 72 outputs from 74 x 74 inputs.
#include "mvr_winograd.h"
#include "mvr_winograd_f6k3.h"
#include "mvr_winograd_reflect.h"
#include "winograd_tile_driver.h"

namespace {

// Rows of At (points 0, 1, -1, 2, -2, 1/2, -1/2, infinity) applied to m0..m7
// from the start value s, term by term in column order; 2x is x + x, other
// factors one multiply each.
void combine_out(const float32x4_t* m, float32x4_t s, float32x4_t* r) {
  r[0] = vaddq_f32(
      vaddq_f32(
          vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(s, m[0]), m[1]), m[2]), m[3]), m[4]),
          m[5]),
      m[6]);
  const float32x4_t m3x2 = vaddq_f32(m[3], m[3]), m4x2 = vaddq_f32(m[4], m[4]);
  r[1] = vsubq_f32(vaddq_f32(vsubq_f32(vaddq_f32(vsubq_f32(vaddq_f32(s, m[1]), m[2]), m3x2), m4x2),
                             vmulq_n_f32(m[5], 0.5f)),
                   vmulq_n_f32(m[6], 0.5f));
  // Rows 2..5: +-(1, 1, 2^j, 2^j, 2^-j, 2^-j), row 5 adding m7.
  const float big[4] = {4.0f, 8.0f, 16.0f, 32.0f}, small[4] = {0.25f, 0.125f, 0.0625f, 0.03125f};
  for (int j = 0; j < 4; ++j) {
    const bool odd = (j & 1) == 1;  // rows 3 and 5 alternate signs
    float32x4_t acc = vaddq_f32(s, m[1]);
    acc = odd ? vsubq_f32(acc, m[2]) : vaddq_f32(acc, m[2]);
    acc = vaddq_f32(acc, vmulq_n_f32(m[3], big[j]));
    const float32x4_t b4 = vmulq_n_f32(m[4], big[j]);
    acc = odd ? vsubq_f32(acc, b4) : vaddq_f32(acc, b4);
    acc = vaddq_f32(acc, vmulq_n_f32(m[5], small[j]));
    const float32x4_t s6 = vmulq_n_f32(m[6], small[j]);
    acc = odd ? vsubq_f32(acc, s6) : vaddq_f32(acc, s6);
    r[2 + j] = j == 3 ? vaddq_f32(acc, m[7]) : acc;
  }
}

struct F6k3 : mvr_winograd::EightPoint<6, 3, combine_out> {
  static constexpr int kScratch = MVR_F6K3_SCRATCH_FLOATS;  // A (256), then B (5184)
  static constexpr int kScratchRoom = kScratch;
  static constexpr int64_t kMinBytes = MVR_WINOGRAD_F6K3_SCRATCH_BYTES;

  static int strategy(int C, int K, int OH, int OW) {
    return mvr_conv2d_winograd_f6k3_strategy(C, K, OH, OW);
  }
};

using Stages = mvr_winograd::TileStages<F6k3>;

}  // namespace

extern "C" {
MVR_WINOGRAD_TILE8_STAGES(f6k3, Stages)
}

MVR_WINOGRAD_TILE_DRIVERS(f6k3, F6k3)
MVR_WINOGRAD_TILE_REFLECT_DRIVERS(f6k3)
