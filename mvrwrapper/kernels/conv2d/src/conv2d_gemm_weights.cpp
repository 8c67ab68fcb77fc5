// Converted weights of the packed-product convolution: per row block (R
// output channels), per channel block (A input channels), one left-panel
// piece of round_up(rows, 4) x round_up(depth, 4) floats, zero padded.
#include "conv2d_util.h"
#include "mvr_conv2d_internal.h"
#include "mvr_gemm_kernels.h"

namespace {

using conv2d::round_up4;

// One row block: its channel blocks in order, then the tail channels.
float* pack_row_block(const float* rows_src, int64_t L_row, int C_in, int A, int KK, int m,
                      float* dst) {
  const int m4 = round_up4(m);
  int a = 0;
  for (; a + A <= C_in; a += A) {
    mvr_conv2d_gemm_pack_left_panels(rows_src + int64_t{a} * KK, L_row, A * KK, m, dst);
    dst += int64_t{m4} * round_up4(A * KK);
  }
  if (a < C_in) {
    const int d = (C_in - a) * KK;
    mvr_conv2d_gemm_pack_left_panels(rows_src + int64_t{a} * KK, L_row, d, m, dst);
    dst += int64_t{m4} * round_up4(d);
  }
  return dst;
}

}  // namespace

extern "C" {

void mvr_conv2d_gemm_pack_left_panels(const float* source, int64_t row_stride, int depth, int rows,
                                      float* destination) {
  // Same layout as the blocked product's packed A: groups of 8 rows, a last
  // group of 4 (1..4 rows left) or 8 (5..7 left), zero padded in rows and
  // depth.
  mvr_sgemm_pack_a_panel(source, static_cast<int>(row_stride), rows, depth, destination);
}

void mvr_conv2d_gemm_pack_weight_blocks(const float* source, int C_in, int C_out, int R, int A,
                                        int KK, float* destination) {
  const int64_t L_row = int64_t{C_in} * KK;
  int o = 0;
  for (; o + R <= C_out; o += R)
    destination = pack_row_block(source + o * L_row, L_row, C_in, A, KK, R, destination);
  if (o < C_out) pack_row_block(source + o * L_row, L_row, C_in, A, KK, C_out - o, destination);
}

void mvr_conv2d_gemm_convert_weights(int T, const float* source, int C_in, int K_h, int K_w,
                                     int S_h, int S_w, int P_h, int P_w, int dilated, int C_out,
                                     float* converted) {
  const auto v = mvr_conv2d_gemm_variant(K_h, K_w, S_h, S_w, P_h, P_w, dilated);
  int R, A;
  mvr_conv2d_gemm_blocks(v, T, C_in, C_out, K_h, K_w, &R, &A);
  mvr_conv2d_gemm_pack_weight_blocks(source, C_in, C_out, R, A, K_h * K_w, converted);
}

}  // extern "C"
