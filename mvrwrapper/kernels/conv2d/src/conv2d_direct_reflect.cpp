// Mirror-padded direct 3x3 stride-1 convolution: the 3x3 stride-1 family
// with a block copy that fills positions outside the image from their
// mirror images (the edge is the axis and is not repeated).
#include <algorithm>
#include <cstring>

#include "conv2d_direct.h"
#include "conv2d_direct_kernels.h"

namespace conv2d {
namespace direct {

// Runs the padded 3x3 stride-1 convolution by handing the shared direct drivers a changed copy of
// an existing kernel family. Only the block copy and the pool tasks differ from that base; the
// other members are taken over as they are. The exported forwards pass this family to the drivers,
// and its copy entry leads back to the exported block copy, which cuts the padded input into
// overlapping blocks. The walk's state lives in the caller's row and column positions, so the copy
// is called repeatedly until it returns 0.
extern const Family kFamily3x3s1;

namespace {

// Mirror of position p in an extent of n, clamped into the image: paddings
// of n or more, and the positions the walk's rounding adds past the padded
// input of a tiny image, would otherwise mirror outside it.
int mirror(int p, int n) {
  // With n = 5, p = -1 gives 1 and p = 5 gives 2 * 4 - 5 = 3. The 64-bit arithmetic keeps the
  // negation and the doubling from overflowing.
  const int64_t m = p < 0 ? -int64_t{p} : p >= n ? 2 * (int64_t{n} - 1) - p : p;
  // For n = 5, p = -7 mirrors to 7 and is held at 4, while p = 9 mirrors to -1 and is held at 0.
  // An extent of 1 sends every position to 0. n must be at least 1, or the clamp's bounds cross.
  return static_cast<int>(std::clamp<int64_t>(m, 0, n - 1));
}

// Adapts the exported copy to the family's copy signature; the unnamed int is not needed, because
// the walk reads its current row from *row_pos.
int reflect_copy(const float* input, int H_in, int W_in, int C, int col_start, int col_end, int,
                 int row_end, int* row_pos, int* col_pos, float* buffer, int* block_rows,
                 int* block_cols) {
  return mvr_conv2d_direct_reflect_copy_block(input, H_in, W_in, C, col_start, col_end, row_end,
                                              row_pos, col_pos, buffer, block_rows, block_cols);
}

Family reflected() {
  Family f = kFamily3x3s1;
  f.copy = &reflect_copy;
  // The tasks receive just a record and a worker number, so the family cannot reach them as an
  // argument; these wrappers supply it themselves.
  f.channel_task = &mvr_conv2d_direct3x3s1_reflect_channel_task;
  f.block_task = &mvr_conv2d_direct3x3s1_reflect_block_task;
  f.copy_task = &mvr_conv2d_direct3x3s1_reflect_copy_task;
  return f;
}

const Family& family() {
  // Built on the first call rather than at program start, so the copy does not depend on the order
  // in which source files initialise their globals. Concurrent first calls are serialised by the
  // language.
  static const Family f = reflected();
  return f;
}

}  // namespace
}  // namespace direct
}  // namespace conv2d

using conv2d::direct::family;

extern "C" {

// Copies one block of all C channels and moves the position on, left to right and then down.
// Positions are image coordinates, so padding is negative or at least the image extent.
int mvr_conv2d_direct_reflect_copy_block(const float* input, int H_in, int W_in, int C,
                                         int col_start, int col_end, int row_end, int* row_pos,
                                         int* col_pos, float* buffer, int* block_rows,
                                         int* block_cols) {
  const int row = *row_pos, col = *col_pos;
  // Fewer than three rows left cannot hold a 3-row kernel, which ends the walk with nothing
  // written.
  if (row + 2 >= row_end) return 0;
  // A full block of 26 positions yields 24 outputs per axis for a 3-wide kernel.
  const int rows = std::min(row_end - row, 26), cols = std::min(col_end - col, 26);
  *block_rows = rows;
  *block_cols = cols;
  // Columns [first, last) of the block lie inside the image; the others
  // read mirrored columns.
  const int first = std::clamp(-col, 0, cols), last = std::clamp(W_in - col, first, cols);
  const int64_t plane = int64_t{H_in} * W_in;
  float* out = buffer;
  for (int c = 0; c < C; ++c) {
    // Rows are packed at the block's actual width, not at 26, so readers must use *block_cols as
    // the stride.
    for (int i = 0; i < rows; ++i, out += cols) {
      // Mirroring the row here lets padding rows take the same column path as image rows; corners
      // are thereby mirrored on both axes.
      const float* src = input + c * plane + int64_t{conv2d::direct::mirror(row + i, H_in)} * W_in;
      for (int j = 0; j < first; ++j) out[j] = src[conv2d::direct::mirror(col + j, W_in)];
      std::memcpy(out + first, src + col + first, sizeof(float) * size_t(last - first));
      for (int j = last; j < cols; ++j) out[j] = src[conv2d::direct::mirror(col + j, W_in)];
    }
  }
  // Stepping back two positions gives the next block the overlap its first kernel needs. For
  // columns -1 to 51 (exclusive), blocks start at -1, 23 and 47, the last one 4 wide. After the
  // last row band the row becomes row_end - 2, which makes the next call return 0.
  if (col + cols < col_end) {
    *col_pos = col + cols - 2;
  } else {
    *col_pos = col_start;
    *row_pos = row + rows - 2;
  }
  return 1;
}

mvr_status mvr_conv2d_direct3x3s1_reflect_forward(const float* input, int H_in, int W_in,
                                                  int c_in, int P_h, int P_w,
                                                  const float* converted, int c_out,
                                                  void* workspace, float* output,
                                                  const float* bias) {
  return conv2d::direct::forward(family(), input, H_in, W_in, c_in, P_h, P_w, converted, c_out,
                                 workspace, output, bias);
}

mvr_status mvr_conv2d_direct3x3s1_reflect_forward_pool(smtl_pool* pool, int T, const float* input,
                                                       int H_in, int W_in, int c_in, int P_h,
                                                       int P_w, const float* converted, int c_out,
                                                       void* workspace, float* output,
                                                       const float* bias) {
  return conv2d::direct::forward_pool(family(), pool, T, input, H_in, W_in, c_in, P_h, P_w,
                                      converted, c_out, workspace, output, bias);
}

void mvr_conv2d_direct3x3s1_reflect_channel_task(void* record, int worker) {
  conv2d::direct::channel_task(family(), record, worker);
}
void mvr_conv2d_direct3x3s1_reflect_block_task(void* record, int worker) {
  conv2d::direct::block_task(family(), record, worker);
}
// The copy task takes no worker number, so it is dropped here.
void mvr_conv2d_direct3x3s1_reflect_copy_task(void* record, int) {
  conv2d::direct::copy_task(family(), record);
}

mvr_status mvr_conv2d_direct_reflect_forward(const float* input, int H_in, int W_in, int c_in,
                                             int S_h, int S_w, int P_h, int P_w,
                                             const float* converted, int K_h, int K_w, int c_out,
                                             void* workspace, float* output, const float* bias) {
  if (S_h != 1 || S_w != 1 || K_h != 3 || K_w != 3) return MVR_SUCCESS;
  // Stride and kernel size are not passed on, since the callee's family already fixes them.
  return mvr_conv2d_direct3x3s1_reflect_forward(input, H_in, W_in, c_in, P_h, P_w, converted,
                                                c_out, workspace, output, bias);
}

mvr_status mvr_conv2d_direct_reflect_forward_pool(smtl_pool* pool, int T, const float* input,
                                                  int H_in, int W_in, int c_in, int S_h, int S_w,
                                                  int P_h, int P_w, const float* converted,
                                                  int K_h, int K_w, int c_out, void* workspace,
                                                  float* output, const float* bias) {
  if (S_h != 1 || S_w != 1 || K_h != 3 || K_w != 3) return MVR_SUCCESS;
  return mvr_conv2d_direct3x3s1_reflect_forward_pool(pool, T, input, H_in, W_in, c_in, P_h, P_w,
                                                     converted, c_out, workspace, output, bias);
}

}  // extern "C"
