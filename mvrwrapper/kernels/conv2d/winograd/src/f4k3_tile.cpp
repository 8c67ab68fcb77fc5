// F(4x4,3x3) tile convolution (algorithm 7 with a 3x3 kernel): its transform
// tables, tile stages, block strategies and drivers, zero- and reflection-
// padded. Blocks cover up to 48 x 48 outputs from 50 x 50 inputs.
#include "mvr_winograd.h"
#include "mvr_winograd_f4k3.h"
#include "mvr_winograd_reflect.h"
#include "winograd_tile_driver.h"

namespace {

// Supplies the 4x4-output, 3x3-kernel case to the shared tile code: sizes, scratch limits, a
// strategy choice and the two one-dimensional transform steps. TileStages is instantiated with
// this type, and the C functions below only forward to that instance. Data goes from input windows
// through the input transform to 36 point products, then through the output transform, where the
// bias joins. The type holds no state, so everything a call needs arrives in its arguments,
// including the scratch buffers A and B.
struct F4k3 {
  static constexpr int M = 4, A = 6, KS = 3;
  // The 144 floats of A are one 6 x 6 window for each of four lanes.
  static constexpr int kScratch = MVR_F4K3_SCRATCH_FLOATS;  // A (144), then B (2304)
  static constexpr int kScratchRoom = kScratch;
  static constexpr int64_t kMinBytes = MVR_WINOGRAD_F4K3_SCRATCH_BYTES;

  // The result is a sum: 1 when C and K both reach 16, plus 2 when either output side reaches 48.
  // So 64 -> 64 channels at 40 x 100 gives 3, and 8 -> 8 at 32 x 32 gives 0.
  static int strategy(int C, int K, int OH, int OW) {
    return mvr_conv2d_winograd_f4k3_strategy(C, K, OH, OW);
  }

  // Rows of Bt applied to d0..d5, each summed from +0 term by term; 2x is x + x.
  static void combine_in(const float32x4_t d[6], float32x4_t r[6]) {
    const float32x4_t zero = vdupq_n_f32(0.0f), four = vdupq_n_f32(4.0f),
                      five = vdupq_n_f32(5.0f);
    const float32x4_t d1x2 = vaddq_f32(d[1], d[1]), d3x2 = vaddq_f32(d[3], d[3]);
    const float32x4_t d1x4 = vmulq_f32(d[1], four), d2x4 = vmulq_f32(d[2], four);
    // r must not overlap d: r[2] is stored before r[3] reads d[2]. For six equal inputs of 1 the
    // rows give 0, -6, 0, 0, 0, 0.
    r[0] = vaddq_f32(vsubq_f32(vaddq_f32(zero, vmulq_f32(d[0], four)), vmulq_f32(d[2], five)),
                     d[4]);
    // Subtracting from +0 keeps a zero term at +0, where a plain negation would make it -0.
    r[1] = vaddq_f32(vaddq_f32(vsubq_f32(vsubq_f32(zero, d1x4), d2x4), d[3]), d[4]);
    r[2] = vaddq_f32(vsubq_f32(vsubq_f32(vaddq_f32(zero, d1x4), d2x4), d[3]), d[4]);
    r[3] = vaddq_f32(vaddq_f32(vsubq_f32(vsubq_f32(zero, d1x2), d[2]), d3x2), d[4]);
    r[4] = vaddq_f32(vsubq_f32(vsubq_f32(vaddq_f32(zero, d1x2), d[2]), d3x2), d[4]);
    r[5] = vaddq_f32(vsubq_f32(vaddq_f32(zero, d1x4), vmulq_f32(d[3], five)), d[5]);
  }

  // At m A + beta for four tiles: m[p] holds point p of the four tiles; the
  // columns pass first, the bias first in the rows pass. y[row][col].
  static void output_tile(const float32x4_t m[36], float32x4_t beta, float32x4_t y[4][4]) {
    const float32x4_t four = vdupq_n_f32(4.0f), eight = vdupq_n_f32(8.0f);
    float32x4_t s[4][6];
    for (int b = 0; b < 6; ++b) {
      const float32x4_t d0 = m[b], d1 = m[6 + b], d2 = m[12 + b], d3 = m[18 + b],
                        d4 = m[24 + b], d5 = m[30 + b];
      const float32x4_t dif = vsubq_f32(d1, d2), sum = vaddq_f32(d1, d2);
      // Each column b folds six points into four rows. With every product 1, s[0..3][b] is 5, 0,
      // 10, 1.
      s[0][b] = vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(d0, d1), d2), d3), d4);
      s[1][b] = vsubq_f32(vaddq_f32(dif, vaddq_f32(d3, d3)), vaddq_f32(d4, d4));
      s[2][b] = vaddq_f32(vaddq_f32(sum, vmulq_f32(d3, four)), vmulq_f32(d4, four));
      s[3][b] =
          vaddq_f32(vsubq_f32(vaddq_f32(dif, vmulq_f32(d3, eight)), vmulq_f32(d4, eight)), d5);
    }
    for (int a = 0; a < 4; ++a) {
      const float32x4_t* e = s[a];
      // beta enters only in this pass, once per output; added in the columns pass it would be
      // scaled by the row factors. Continuing the example with beta 0, y[2][2] is 10 + 10 + 40 +
      // 40 = 100.
      y[a][0] =
          vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(beta, e[0]), e[1]), e[2]), e[3]), e[4]);
      // e[1] - e[2] is not shared between rows as dif is above, because beta must be added first
      // and regrouping would change the rounding.
      y[a][1] = vsubq_f32(
          vaddq_f32(vsubq_f32(vaddq_f32(beta, e[1]), e[2]), vaddq_f32(e[3], e[3])),
          vaddq_f32(e[4], e[4]));
      y[a][2] = vaddq_f32(
          vaddq_f32(vaddq_f32(vaddq_f32(beta, e[1]), e[2]), vmulq_f32(e[3], four)),
          vmulq_f32(e[4], four));
      y[a][3] = vaddq_f32(
          vsubq_f32(vaddq_f32(vsubq_f32(vaddq_f32(beta, e[1]), e[2]), vmulq_f32(e[3], eight)),
                    vmulq_f32(e[4], eight)),
          e[5]);
    }
  }
};

using Stages = mvr_winograd::TileStages<F4k3>;

}  // namespace

extern "C" {

// A template member cannot have C linkage, hence these plain forwarding functions.
void mvr_winograd_f4k3_input_transform_tile_row(const float* row, int R, int n, float* A,
                                                float* B, float* panel) {
  Stages::tile_row(row, R, n, A, B, panel);
}

void mvr_winograd_f4k3_input_transform_full_block(const float* block, int n, float* A, float* B,
                                                  float* region) {
  Stages::full_block(block, n, A, B, region);
}

// PS is the caller's, since a batch of origins does not tell how many tiles the whole region
// holds.
void mvr_winograd_f4k3_input_transform_tile_batch(const float** origins, int rows, int cols,
                                                  int n, float* A, float* B, int64_t PS,
                                                  float* panel) {
  Stages::tile_batch(origins, rows, cols, n, A, B, PS, panel);
}

void mvr_winograd_f4k3_input_transform_any_block(const float* block, int rows, int cols, int n,
                                                 float* A, float* B, float* region) {
  Stages::any_block(block, rows, cols, n, A, B, region);
}

void mvr_winograd_f4k3_point_products(const float* weights, int64_t WS, const float* V, int M,
                                      int N, int K, float* products) {
  Stages::point_products(weights, WS, V, M, N, K, products);
}

void mvr_winograd_f4k3_output_transform_full_width(const float* products, int count, int64_t PS,
                                                   const float* bias, int rows, int out_h,
                                                   int out_w, float* out) {
  Stages::output_full_width(products, count, PS, bias, rows, out_h, out_w, out);
}

// Unlike the full-width form this takes cols and a staging buffer, as whole tiles can overrun the
// block: 10 x 10 outputs need 3 x 3 tiles, or 12 x 12 values.
void mvr_winograd_f4k3_output_transform_any_block(const float* products, int count, int64_t PS,
                                                  float* staging, const float* bias, int rows,
                                                  int cols, int out_h, int out_w, float* out) {
  Stages::output_any_block(products, count, PS, staging, bias, rows, cols, out_h, out_w, out);
}

// The last worker's remainder can exceed the regular step: T = 4 with C = K = 67 gives steps of
// 16, but ICmax 19 and OCmax 20, the latter rounded up to a multiple of four.
mvr_f4k3_ranges mvr_conv2d_winograd_f4k3_ranges(int T, int C, int K) {
  return mvr_conv2d_winograd_tile_ranges(T, C, K);
}

}  // extern "C"

// F4k3 must be complete here, as the drivers take their sizes and strategy from it.
MVR_WINOGRAD_TILE_DRIVERS(f4k3, F4k3)
MVR_WINOGRAD_TILE_REFLECT_DRIVERS(f4k3)
