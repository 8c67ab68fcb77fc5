// Frame of the direct convolution: applicability, workspace and forward
// dispatch to the four families, the converted-weight layout, and the block
// walk (copy, count, plan) that every family uses.
#include <algorithm>
#include <cstring>

#include "conv2d_direct.h"
#include "conv2d_util.h"

namespace {

bool stride_ok(int S_h, int S_w) { return S_h == S_w && (S_h == 1 || S_h == 2); }

// Families in the order 3x3 s1, 5x5 s1, 3x3 s2, 5x5 s2; -1 for other shapes.
int family_index(int S_h, int S_w, int K_h, int K_w) {
  // The kernel and the stride must both be square, so one K and one S describe a family.
  if (!stride_ok(S_h, S_w) || K_h != K_w || (K_h != 3 && K_h != 5)) return -1;
  // The index must follow the order of the three tables below: 5x5 with stride 2 gives (2 - 1) * 2
  // + 1 = 3, their last entry.
  return (S_h - 1) * 2 + (K_h == 5);
}

// Indexed by family_index, as are the two tables after it. A new family needs its entry at the
// same place in all three.
const decltype(&mvr_conv2d_direct3x3s1_workspace_size) kWorkspace[] = {
    &mvr_conv2d_direct3x3s1_workspace_size, &mvr_conv2d_direct5x5s1_workspace_size,
    &mvr_conv2d_direct3x3s2_workspace_size, &mvr_conv2d_direct5x5s2_workspace_size};
const decltype(&mvr_conv2d_direct3x3s1_forward) kForward[] = {
    &mvr_conv2d_direct3x3s1_forward, &mvr_conv2d_direct5x5s1_forward,
    &mvr_conv2d_direct3x3s2_forward, &mvr_conv2d_direct5x5s2_forward};
const decltype(&mvr_conv2d_direct3x3s1_forward_pool) kForwardPool[] = {
    &mvr_conv2d_direct3x3s1_forward_pool, &mvr_conv2d_direct5x5s1_forward_pool,
    &mvr_conv2d_direct3x3s2_forward_pool, &mvr_conv2d_direct5x5s2_forward_pool};

// The walk of the block copy: the block at (row, col) spans
// min(row_end - row, b) x min(col_end - col, b) positions; the next block
// starts K - S positions before this one's end.
struct Walker {
  int K_h, K_w, S_h, S_w, col_start, col_end, row_end, b;
  // The K - S positions shared with the previous block yield no new output, so the walk ends once
  // only they remain. With K = 5, S = 2 and row_end = 31, row 28 is past the last block.
  bool done(int row) const { return row + (K_h - S_h) >= row_end; }
  int rows(int row) const { return std::min(row_end - row, b); }
  int cols(int col) const { return std::min(col_end - col, b); }
  // Stepping back K - S positions lets the next block's first output follow this block's last: 5x5
  // stride 2 with b = 31 gives 14 outputs and moves 31 - 3 = 28 = 14 * 2 positions. This needs b -
  // K to be a multiple of S. The row moves only after the block that reaches col_end.
  void advance(int rows, int cols, int* row, int* col) const {
    if (*col + cols < col_end) {
      *col += cols - (K_w - S_w);
    } else {
      *col = col_start;
      *row += rows - (K_h - S_h);
    }
  }
};

}  // namespace

extern "C" {

int mvr_conv2d_direct_applicable(int, int H_in, int W_in, int, int K_h, int K_w, int S_h, int S_w,
                                 int P_h, int P_w, int) {
  if (family_index(S_h, S_w, K_h, K_w) < 0) return 0;
  // The padded input must hold at least one kernel each way; 64-bit sums keep large paddings from
  // overflowing.
  return int64_t{H_in} + 2 * int64_t{P_h} >= K_h && int64_t{W_in} + 2 * int64_t{P_w} >= K_w;
}

int mvr_conv2d_direct_workspace_size(int T, int H_in, int W_in, int c_in, int S_h, int S_w,
                                     int P_h, int P_w, int K_h, int K_w, int c_out) {
  const int f = family_index(S_h, S_w, K_h, K_w);
  return f < 0 ? 0 : kWorkspace[f](T, H_in, W_in, c_in, P_h, P_w, c_out);
}

// Size in bytes, with c_out rounded up to a multiple of 4 as in the conversion: 3x3, 8 -> 5
// channels takes 9 * 8 * 2 * 16 = 2304. A size above INT_MAX comes back as -1.
int mvr_conv2d_direct_weight_size(int K_h, int K_w, int, int, int c_in, int c_out) {
  const int64_t bytes = int64_t{K_h} * K_w * c_in * ((int64_t{c_out} + 3) / 4) * 16;
  return conv2d::direct::workspace_32(bytes);
}

// Reorders weights from one output channel after another to blocks of B channels, where the B
// values of one tap lie side by side for a single vector load. The split into blocks has to match
// the one the driver walks: for 27 channels, c4 = 28 gives 16 + 12, or 16 + 8 + 4 for 5x5 stride
// 2.
void mvr_conv2d_direct_convert_weights(const float* weights, int c_out, int c_in, int K_h, int K_w,
                                       int S_h, int S_w, float* converted) {
  const bool tail_8_then_4 = S_h == 2 && S_w == 2 && K_h == 5 && K_w == 5;
  const int64_t f = int64_t{c_in} * K_h * K_w;
  const int c4 = conv2d::round_up4(c_out);
  for (int o = 0; o < c4;) {
    int B = o + 16 <= c4 ? 16 : c4 - o;
    if (B < 16 && tail_8_then_4) B = B >= 8 ? 8 : 4;
    // The blocks before this one hold o channels of f taps each, so the offset is o * f whatever
    // their widths.
    float* block = converted + o * f;
    // Channels past c_out are padded with zero weights.
    for (int64_t i = 0; i < f; ++i)
      for (int j = 0; j < B; ++j) block[i * B + j] = o + j < c_out ? weights[(o + j) * f + i] : 0.f;
    o += B;
  }
}

mvr_status mvr_conv2d_direct_forward(const float* input, int H_in, int W_in, int c_in, int S_h,
                                     int S_w, int P_h, int P_w, const float* converted, int K_h,
                                     int K_w, int c_out, void* workspace, float* output,
                                     const float* bias) {
  const int f = family_index(S_h, S_w, K_h, K_w);
  // Other shapes return success with output unwritten; mvr_conv2d_direct_applicable tells them
  // apart beforehand.
  if (f < 0) return MVR_SUCCESS;
  return kForward[f](input, H_in, W_in, c_in, P_h, P_w, converted, c_out, workspace, output, bias);
}

mvr_status mvr_conv2d_direct_forward_pool(smtl_pool* pool, int T, const float* input, int H_in,
                                          int W_in, int c_in, int S_h, int S_w, int P_h, int P_w,
                                          const float* converted, int K_h, int K_w, int c_out,
                                          void* workspace, float* output, const float* bias) {
  const int f = family_index(S_h, S_w, K_h, K_w);
  if (f < 0) return MVR_SUCCESS;
  return kForwardPool[f](pool, T, input, H_in, W_in, c_in, P_h, P_w, converted, c_out, workspace,
                         output, bias);
}

// Copies the block at (*row_pos, *col_pos) and moves the position to the next one, returning 0
// with nothing written once the walk is done. Positions are image coordinates, negative in the top
// and left padding, and start at row_start and col_start. Planes are packed at rows x cols, so
// edge blocks have smaller planes.
int mvr_conv2d_direct_copy_block(const float* input, int H_in, int W_in, int C, int K_h, int K_w,
                                 int S_h, int S_w, int col_start, int col_end, int, int row_end,
                                 int b, int* row_pos, int* col_pos, float* buffer,
                                 int* block_rows, int* block_cols) {
  const Walker walk{K_h, K_w, S_h, S_w, col_start, col_end, row_end, b};
  const int row = *row_pos, col = *col_pos;
  if (walk.done(row)) return 0;
  const int rows = walk.rows(row), cols = walk.cols(col);
  *block_rows = rows;
  *block_cols = cols;
  // Columns [first, last) of the block lie inside the image.
  const int first = std::clamp(-col, 0, cols), last = std::clamp(W_in - col, first, cols);
  const int64_t plane = int64_t{H_in} * W_in;
  float* out = buffer;
  for (int c = 0; c < C; ++c) {
    for (int i = 0; i < rows; ++i, out += cols) {
      const int y = row + i;
      // Rows in the padding, and blocks with no image column, are all zeros and never form an
      // input address.
      if (y < 0 || y >= H_in || first == last) {
        std::memset(out, 0, sizeof(float) * size_t(cols));
        continue;
      }
      // With W_in = 10, col = -2 and cols = 13, first = 2 and last = 12: two zeros, ten copied
      // floats, one zero.
      std::memset(out, 0, sizeof(float) * size_t(first));
      std::memcpy(out + first, input + c * plane + int64_t{y} * W_in + col + first,
                  sizeof(float) * size_t(last - first));
      std::memset(out + last, 0, sizeof(float) * size_t(cols - last));
    }
  }
  walk.advance(rows, cols, row_pos, col_pos);
  return 1;
}

// Runs the copy's walk without copying, so the count equals the number of successful copies. For
// 5x5 stride 2, b = 31 and 40 outputs each way, the extent is 83 and blocks start at 0, 28 and 56,
// giving 9 blocks.
int mvr_conv2d_direct_count_blocks(int K_h, int K_w, int S_h, int S_w, int col_start, int col_end,
                                   int row_start, int row_end, int b) {
  const Walker walk{K_h, K_w, S_h, S_w, col_start, col_end, row_end, b};
  int row = row_start, col = col_start, n = 0;
  while (!walk.done(row)) {
    walk.advance(walk.rows(row), walk.cols(col), &row, &col);
    ++n;
  }
  return n;
}

// Writes one record per block in the order of the copy; records must have room for as many as
// mvr_conv2d_direct_count_blocks returns for the same arguments.
void mvr_conv2d_direct_plan_blocks(int K_h, int K_w, int S_h, int S_w, int col_start, int col_end,
                                   int row_start, int row_end, int b, void* records) {
  const Walker walk{K_h, K_w, S_h, S_w, col_start, col_end, row_end, b};
  const int out_cols = (col_end - col_start - (K_w - S_w)) / S_w;
  int row = row_start, col = col_start, out_row = 0, out_col = 0;
  char* slot = static_cast<char*>(records);
  for (; !walk.done(row); slot += MVR_DIRECT_BLOCK_RECORD_BYTES) {
    const int rows = walk.rows(row), cols = walk.cols(col);
    // Loading first keeps the record's other fields as they were.
    mvr_direct_block_record r = conv2d::load_record<mvr_direct_block_record>(slot);
    r.row_pos = row;
    r.col_pos = col;
    r.out_row = out_row;
    r.out_col = out_col;
    conv2d::store_record(slot, r);
    walk.advance(rows, cols, &row, &col);
    out_col += (cols - (K_w - S_w)) / S_w;
    // Output columns run out at the same block that reaches col_end, so the output position wraps
    // together with the walk.
    if (out_col >= out_cols) {
      out_col = 0;
      out_row += (rows - (K_h - S_h)) / S_h;
    }
  }
}

}  // extern "C"
