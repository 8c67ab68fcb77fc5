// F(4x4,5x5) tile convolution (algorithm 7 with a 5x5 kernel): its output
// transform table, tile stages, block strategies and drivers. Blocks cover up
// to 48 x 48 outputs from 52 x 52 inputs.
#include "mvr_winograd.h"
#include "mvr_winograd_f4k5.h"
#include "winograd_tile_driver.h"

namespace {

// Rows of At (points 0, 1, -1, 2, -2, 1/2, -1/2, infinity) applied to m0..m7
// from the start value s, term by term in column order; 2x is x + x.
void combine_out(const float32x4_t* m, float32x4_t s, float32x4_t* r) {
  const float32x4_t m3x2 = vaddq_f32(m[3], m[3]), m4x2 = vaddq_f32(m[4], m[4]);
  const float32x4_t m5x2 = vaddq_f32(m[5], m[5]), m6x2 = vaddq_f32(m[6], m[6]);
  const float32x4_t m3_4 = vmulq_n_f32(m[3], 4.0f), m4_4 = vmulq_n_f32(m[4], 4.0f);
  const float32x4_t m5_4 = vmulq_n_f32(m[5], 4.0f), m6_4 = vmulq_n_f32(m[6], 4.0f);
  const float32x4_t m3_8 = vmulq_n_f32(m[3], 8.0f), m4_8 = vmulq_n_f32(m[4], 8.0f);
  const float32x4_t m5_8 = vmulq_n_f32(m[5], 8.0f), m6_8 = vmulq_n_f32(m[6], 8.0f);
  r[0] = vaddq_f32(
      vaddq_f32(
          vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(s, m[0]), m[1]), m[2]), m[3]), m[4]),
          m5_8),
      m6_8);
  r[1] = vsubq_f32(
      vaddq_f32(vsubq_f32(vaddq_f32(vsubq_f32(vaddq_f32(s, m[1]), m[2]), m3x2), m4x2), m5_4),
      m6_4);
  r[2] = vaddq_f32(
      vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(s, m[1]), m[2]), m3_4), m4_4), m5x2),
      m6x2);
  r[3] = vaddq_f32(
      vsubq_f32(
          vaddq_f32(vsubq_f32(vaddq_f32(vsubq_f32(vaddq_f32(s, m[1]), m[2]), m3_8), m4_8), m[5]),
          m[6]),
      m[7]);
}

struct F4k5 : mvr_winograd::EightPoint<4, 5, combine_out> {
  static constexpr int kScratch = MVR_F4K5_SCRATCH_FLOATS;  // A (256), then B (2304)
  // The size keeps 20480 bytes per worker, of which the drivers use 10240.
  static constexpr int kScratchRoom = 2 * kScratch;
  static constexpr int64_t kMinBytes = MVR_WINOGRAD_F4K5_SCRATCH_BYTES;

  static int strategy(int C, int K, int OH, int OW) {
    return mvr_conv2d_winograd_f4k5_strategy(C, K, OH, OW);
  }
};

using Stages = mvr_winograd::TileStages<F4k5>;

}  // namespace

extern "C" {
MVR_WINOGRAD_TILE8_STAGES(f4k5, Stages)
}

MVR_WINOGRAD_TILE_DRIVERS(f4k5, F4k5)
