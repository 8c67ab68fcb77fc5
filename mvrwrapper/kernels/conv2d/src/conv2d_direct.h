// The direct convolution's frame as its families share it: the block walk
// (copy, count, plan), the records kept in the workspace, the family
// description that one driver runs, and each family's named kernels, stores
// and pool tasks.
//
// A walk cuts the padded input into blocks of at most b x b positions,
// neighbours overlapping by K - S; each block is copied with its padding into
// scratch, and per output-channel block (16, 12, 8 or 4 channels) a kernel
// accumulates runs of up to 8 input channels into an accumulator of L x M
// pixels x B channels (pixel-major), which a store writes out with the bias.
#pragma once

#include <cstdint>

#include "mvr_conv2d_direct.h"
#include "mvr_thread_pool.h"

extern "C" {

// One input block, 120-byte slots in the workspace (copied in and out
// bytewise: the workspace gives no alignment guarantee).
typedef struct mvr_direct_block_record {
  const float* input;
  int32_t H_in, W_in, c_in;
  int32_t col_start, col_end, row_start, row_end;
  int32_t row_pos, col_pos;
  float* buffer;
  float* output;
  int32_t H_out, W_out;
  float* accumulator;
  int32_t block_rows, block_cols;
  int32_t out_row, out_col;
  int32_t c_out, c4;
  const float* converted;
  const float* bias;
} mvr_direct_block_record;

// One output-channel block of one copied block, 112-byte slots.
typedef struct mvr_direct_task_record {
  const float* block;
  int32_t block_rows, block_cols;
  const float* weights;
  float* accumulator;
  int32_t H_out, W_out;
  int32_t L, M;
  int32_t rows, cols;
  int32_t c_in, B;
  int32_t nch;
  float* output;
  const float* bias;
} mvr_direct_task_record;

#define MVR_DIRECT_BLOCK_RECORD_BYTES 120
#define MVR_DIRECT_TASK_RECORD_BYTES 112

// Copies the block at (*row_pos, *col_pos) with zeros outside the image and
// advances the walk; 0 without writing when the walk is finished.
int mvr_conv2d_direct_copy_block(const float* input, int H_in, int W_in, int C, int K_h, int K_w,
                                 int S_h, int S_w, int col_start, int col_end, int row_start,
                                 int row_end, int b, int* row_pos, int* col_pos, float* buffer,
                                 int* block_rows, int* block_cols);
int mvr_conv2d_direct_count_blocks(int K_h, int K_w, int S_h, int S_w, int col_start, int col_end,
                                   int row_start, int row_end, int b);
// Input and output positions of every block, in walk order (the records are
// written bytewise; the array may sit at any address).
void mvr_conv2d_direct_plan_blocks(int K_h, int K_w, int S_h, int S_w, int col_start, int col_end,
                                   int row_start, int row_end, int b, void* records);
// The same walk as the zero copy for kernel 3x3, stride 1, block 26, with
// mirrored borders.
int mvr_conv2d_direct_reflect_copy_block(const float* input, int H_in, int W_in, int C,
                                         int col_start, int col_end, int row_end, int* row_pos,
                                         int* col_pos, float* buffer, int* block_rows,
                                         int* block_cols);

// Kernel: adds n input channels' contributions (planes of the block one after
// another) to an L x M x B accumulator. Store: rows x cols pixels of nch
// planes, accumulator plus bias.
typedef void (*mvr_direct_kernel_fn)(const float* plane, int L, int M, int n,
                                     const float* weights, float* accumulator);
typedef void (*mvr_direct_store_fn)(const float* accumulator, const float* bias, int rows,
                                    int cols, float* output, int H_out, int W_out, int nch, int M);

#define MVR_DIRECT_FAMILY_DECLARE(name)                                                         \
  void mvr_conv2d_direct##name##_kernel16(const float*, int, int, int, const float*, float*); \
  void mvr_conv2d_direct##name##_kernel8(const float*, int, int, int, const float*, float*);  \
  void mvr_conv2d_direct##name##_kernel4(const float*, int, int, int, const float*, float*);  \
  void mvr_conv2d_direct##name##_store16(const float*, const float*, int, int, float*, int, int, \
                                         int, int);                                           \
  void mvr_conv2d_direct##name##_store8(const float*, const float*, int, int, float*, int, int,  \
                                        int, int);                                            \
  void mvr_conv2d_direct##name##_store4(const float*, const float*, int, int, float*, int, int,  \
                                        int, int);                                            \
  mvr_status mvr_conv2d_direct##name##_forward(const float* input, int H_in, int W_in, int c_in, \
                                               int P_h, int P_w, const float* converted,       \
                                               int c_out, void* workspace, float* output,      \
                                               const float* bias);                             \
  mvr_status mvr_conv2d_direct##name##_forward_pool(                                          \
      smtl_pool* pool, int T, const float* input, int H_in, int W_in, int c_in, int P_h,      \
      int P_w, const float* converted, int c_out, void* workspace, float* output,             \
      const float* bias);                                                                     \
  void mvr_conv2d_direct##name##_channel_task(void* record, int worker);                      \
  void mvr_conv2d_direct##name##_block_task(void* record, int worker);                        \
  void mvr_conv2d_direct##name##_copy_task(void* record, int worker);

#define MVR_DIRECT_WIDTH12_DECLARE(name)                                                        \
  void mvr_conv2d_direct##name##_kernel12(const float*, int, int, int, const float*, float*); \
  void mvr_conv2d_direct##name##_store12(const float*, const float*, int, int, float*, int, int, \
                                         int, int);

MVR_DIRECT_FAMILY_DECLARE(3x3s1)
MVR_DIRECT_FAMILY_DECLARE(5x5s1)
MVR_DIRECT_FAMILY_DECLARE(3x3s2)
MVR_DIRECT_FAMILY_DECLARE(5x5s2)
// 5x5 stride 2 splits remainders into 8- and 4-channel blocks only.
MVR_DIRECT_WIDTH12_DECLARE(3x3s1)
MVR_DIRECT_WIDTH12_DECLARE(5x5s1)
MVR_DIRECT_WIDTH12_DECLARE(3x3s2)

// The mirror-padded form shares the 3x3 stride-1 kernels and stores.
mvr_status mvr_conv2d_direct3x3s1_reflect_forward(const float* input, int H_in, int W_in,
                                                  int c_in, int P_h, int P_w,
                                                  const float* converted, int c_out,
                                                  void* workspace, float* output,
                                                  const float* bias);
mvr_status mvr_conv2d_direct3x3s1_reflect_forward_pool(smtl_pool* pool, int T, const float* input,
                                                       int H_in, int W_in, int c_in, int P_h,
                                                       int P_w, const float* converted, int c_out,
                                                       void* workspace, float* output,
                                                       const float* bias);
void mvr_conv2d_direct3x3s1_reflect_channel_task(void* record, int worker);
void mvr_conv2d_direct3x3s1_reflect_block_task(void* record, int worker);
void mvr_conv2d_direct3x3s1_reflect_copy_task(void* record, int worker);

void mvr_conv2d_direct3x3s2_output_multiples(int c4, int* m_r, int* m_c);

}  // extern "C"

namespace conv2d {
namespace direct {

using CopyFn = int (*)(const float* input, int H_in, int W_in, int C, int col_start, int col_end,
                       int row_start, int row_end, int* row_pos, int* col_pos, float* buffer,
                       int* block_rows, int* block_cols);

// What tells one family from another; one driver runs them all.
struct Family {
  int K, S, b;             // kernel, stride, block side
  int small;               // pool form for inputs below this (both sides, unpadded)
  int64_t acc_bytes;       // one accumulator: a full block's outputs x 16 channels
  int slack;               // bytes after each block buffer that the kernels may read
  bool tail_8_then_4;      // 5x5 stride 2: remainders of 9 to 12 take an 8 and a 4 block
  void (*multiples)(int c_out, int* m_r, int* m_c);  // output rows, columns per block
  mvr_direct_kernel_fn kernels[4];                   // widths 4, 8, 12, 16
  mvr_direct_store_fn stores[4];
  CopyFn copy;
  mvr_task_fn channel_task, block_task, copy_task;
};

// Width of the output-channel block at channel o of c4 = round_up(c_out, 4).
inline int block_width(const Family& f, int o, int c4) {
  if (o + 16 <= c4) return 16;
  const int rest = c4 - o;
  if (f.tail_8_then_4) return rest >= 8 ? 8 : 4;
  return rest;
}

// Workspace bytes of a family (64-bit; the callers refuse what passes 2^31).
int64_t workspace_bytes(const Family& f, int T, int H_in, int W_in, int c_in, int P_h, int P_w,
                        int c_out);
// The 32-bit size the routines report: -1 past INT_MAX.
int workspace_32(int64_t bytes);

mvr_status forward(const Family& f, const float* input, int H_in, int W_in, int c_in, int P_h,
                   int P_w, const float* converted, int c_out, void* workspace, float* output,
                   const float* bias);
mvr_status forward_pool(const Family& f, smtl_pool* pool, int T, const float* input, int H_in,
                        int W_in, int c_in, int P_h, int P_w, const float* converted, int c_out,
                        void* workspace, float* output, const float* bias);
void channel_task(const Family& f, void* record, int worker);
void block_task(const Family& f, void* record, int worker);
void copy_task(const Family& f, void* record);

// The zero-padded copy of a family's kernel, stride and block side.
template <int K, int S, int B>
int zero_copy(const float* input, int H_in, int W_in, int C, int col_start, int col_end,
              int row_start, int row_end, int* row_pos, int* col_pos, float* buffer,
              int* block_rows, int* block_cols) {
  return mvr_conv2d_direct_copy_block(input, H_in, W_in, C, K, K, S, S, col_start, col_end,
                                      row_start, row_end, B, row_pos, col_pos, buffer, block_rows,
                                      block_cols);
}

}  // namespace direct
}  // namespace conv2d

// The named routines of a family whose Family description is `family`
// (stores, drivers, pool tasks, workspace size).
#define MVR_DIRECT_FAMILY_DEFINE(name, family)                                                    \
  extern "C" {                                                                                    \
  void mvr_conv2d_direct##name##_store16(const float* a, const float* b, int r, int c, float* o,  \
                                         int H, int W, int nch, int M) {                         \
    conv2d::direct::store<16>(a, b, r, c, o, H, W, nch, M);                                      \
  }                                                                                               \
  void mvr_conv2d_direct##name##_store8(const float* a, const float* b, int r, int c, float* o,   \
                                        int H, int W, int nch, int M) {                          \
    conv2d::direct::store<8>(a, b, r, c, o, H, W, nch, M);                                       \
  }                                                                                               \
  void mvr_conv2d_direct##name##_store4(const float* a, const float* b, int r, int c, float* o,   \
                                        int H, int W, int nch, int M) {                          \
    conv2d::direct::store<4>(a, b, r, c, o, H, W, nch, M);                                       \
  }                                                                                               \
  int mvr_conv2d_direct##name##_workspace_size(int T, int H_in, int W_in, int c_in, int P_h,      \
                                               int P_w, int c_out) {                             \
    return conv2d::direct::workspace_32(                                                          \
        conv2d::direct::workspace_bytes(family, T, H_in, W_in, c_in, P_h, P_w, c_out));          \
  }                                                                                               \
  mvr_status mvr_conv2d_direct##name##_forward(const float* input, int H_in, int W_in, int c_in,  \
                                               int P_h, int P_w, const float* converted,          \
                                               int c_out, void* workspace, float* output,         \
                                               const float* bias) {                               \
    return conv2d::direct::forward(family, input, H_in, W_in, c_in, P_h, P_w, converted, c_out,   \
                                   workspace, output, bias);                                      \
  }                                                                                               \
  mvr_status mvr_conv2d_direct##name##_forward_pool(                                              \
      smtl_pool* pool, int T, const float* input, int H_in, int W_in, int c_in, int P_h, int P_w, \
      const float* converted, int c_out, void* workspace, float* output, const float* bias) {     \
    return conv2d::direct::forward_pool(family, pool, T, input, H_in, W_in, c_in, P_h, P_w,       \
                                        converted, c_out, workspace, output, bias);               \
  }                                                                                               \
  void mvr_conv2d_direct##name##_channel_task(void* record, int worker) {                         \
    conv2d::direct::channel_task(family, record, worker);                                         \
  }                                                                                               \
  void mvr_conv2d_direct##name##_block_task(void* record, int worker) {                           \
    conv2d::direct::block_task(family, record, worker);                                           \
  }                                                                                               \
  void mvr_conv2d_direct##name##_copy_task(void* record, int) {                                   \
    conv2d::direct::copy_task(family, record);                                                    \
  }                                                                                               \
  }
