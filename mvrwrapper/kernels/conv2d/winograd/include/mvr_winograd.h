/* Tile-transform (Winograd-style) convolutions as the convolution core sees
 * them: single precision, stride 1, dilation 1, planar data.
 *
 *   algorithm 6: F(2x2,3x3), tag f2k3
 *   algorithm 7: F(4x4,3x3) and F(4x4,5x5), tags f4k3 and f4k5 (by kernel size)
 *   algorithm 8: F(6x6,3x3), tag f6k3
 *
 * Converted weights of one group: chunks of (output block, input block),
 * output block outer; a chunk is P = t*t planes (one per transformed-tile
 * position, row-major), each the transformed kernels of the chunk as the left
 * operand of the packed micro-kernel (row panels of 8, the last 4 or a
 * zero-padded 8, column-major inside a panel), rows and columns rounded up to
 * multiples of 4 with zeros. The channel blocks depend on the thread count
 * given to the conversion: a forward must run with the same thread count.
 *
 * Sizes are 64-bit. A caller that keeps 32-bit sizes refuses a layer whose
 * workspace or converted weights exceed INT32_MAX bytes. */
#ifndef MVR_WINOGRAD_H
#define MVR_WINOGRAD_H

#include <stdint.h>

#include "mvr_status.h"
#include "mvr_thread_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Applicability: 1 when both strides are 1 and the kernel fits the variant
 * (3x3; 3x3 or 5x5 for algorithm 7), else 0. The first three arguments
 * (input height, width, channels per group) are not looked at. */
int mvr_conv2d_winograd_f2k3_applicable(int H, int W, int Cin, int kh, int kw, int stride_h,
                                        int stride_w);
int mvr_conv2d_winograd_f4_applicable(int H, int W, int Cin, int kh, int kw, int stride_h,
                                      int stride_w);
int mvr_conv2d_winograd_f6k3_applicable(int H, int W, int Cin, int kh, int kw, int stride_h,
                                        int stride_w);

/* Converted-weight bytes of one group: ceil(Cin/4) * ceil(Cout/4) * 16 * P * 4.
 * 0 for a channel count below 1. */
int64_t mvr_conv2d_winograd_f2k3_weight_size(int Cin, int Cout);
int64_t mvr_conv2d_winograd_f4k3_weight_size(int Cin, int Cout);
int64_t mvr_conv2d_winograd_f4k5_weight_size(int Cin, int Cout);
int64_t mvr_conv2d_winograd_f6k3_weight_size(int Cin, int Cout);

/* Bytes of conversion scratch each variant borrows from the forward
 * workspace: 2560, 5760, 10240, 10240. */
#define MVR_WINOGRAD_F2K3_SCRATCH_BYTES 2560
#define MVR_WINOGRAD_F4K3_SCRATCH_BYTES 5760
#define MVR_WINOGRAD_F4K5_SCRATCH_BYTES 10240
#define MVR_WINOGRAD_F6K3_SCRATCH_BYTES 10240

/* Converts one group: src holds Cout x Cin kernels of k x k floats (kernel
 * width fastest), dst receives weight_size(Cin, Cout) bytes, scratch is at
 * least the variant's scratch bytes. threads is the kernel context's thread
 * count (below 2 counts as 1). Runs on the calling thread. */
void mvr_conv2d_winograd_f2k3_convert_weights(int threads, const float* src, int Cin, int Cout,
                                              float* scratch, float* dst);
void mvr_conv2d_winograd_f4k3_convert_weights(int threads, const float* src, int Cin, int Cout,
                                              float* scratch, float* dst);
void mvr_conv2d_winograd_f4k5_convert_weights(int threads, const float* src, int Cin, int Cout,
                                              float* scratch, float* dst);
void mvr_conv2d_winograd_f6k3_convert_weights(int threads, const float* src, int Cin, int Cout,
                                              float* scratch, float* dst);

/* Forward workspace bytes of algorithm 6 for one group (threads below 2 count
 * as 1), never below 2560. Not yet rounded up to 64. */
int64_t mvr_conv2d_winograd_f2k3_workspace_size(int threads, int H, int W, int Cin, int pad_h,
                                                int pad_w, int Cout);

/* Algorithm 6 on one image and group: input Cin planes of H x W, output Cout
 * planes of (H + 2 pad_h - 2) x (W + 2 pad_w - 2), bias Cout floats (always
 * read), weights converted for one thread (or for any thread count with
 * fewer than 16 inputs or outputs), workspace of workspace_size(1, ...)
 * bytes.
 * Checks nothing; an empty output is left untouched. Returns 0. */
mvr_status mvr_conv2d_winograd_f2k3_forward(const float* input, int H, int W, int Cin,
                                            int pad_h, int pad_w, const float* weights,
                                            const float* bias, int Cout, void* workspace,
                                            float* output);

/* The same on the dynamic pool (the static pool is not used), with weights
 * converted and a workspace sized for the pool's thread count. A pool with
 * fewer than 2 workers runs the one-thread forward. A task the pool refuses
 * runs on the calling thread after the wait. Returns 0, or 12 when waiting
 * for the pool failed (the output is then incomplete). */
mvr_status mvr_conv2d_winograd_f2k3_forward_pool(smtl_pool* static_pool,
                                                 dmtl_pool* dynamic_pool, const float* input,
                                                 int H, int W, int Cin, int pad_h, int pad_w,
                                                 const float* weights, const float* bias,
                                                 int Cout, void* workspace, float* output);

/* Algorithm 7 with a 3x3 kernel (F(4x4,3x3)), as algorithm 6 above: the
 * workspace size counts the one-thread layout, or with two or more threads
 * and a channel- or block-parallel plan the pool layout (never below 5760
 * bytes); the forward runs on the calling thread with weights converted for
 * one thread (or any thread count with fewer than 16 inputs or outputs).
 * Returns 0. */
int64_t mvr_conv2d_winograd_f4k3_workspace_size(int threads, int H, int W, int Cin, int pad_h,
                                                int pad_w, int Cout);
mvr_status mvr_conv2d_winograd_f4k3_forward(const float* input, int H, int W, int Cin,
                                            int pad_h, int pad_w, const float* weights,
                                            const float* bias, int Cout, void* workspace,
                                            float* output);
/* The same on the dynamic pool (the static pool is not used), with weights
 * converted and a workspace sized for the pool's thread count; small layers
 * and pools of fewer than 2 workers run the one-thread forward. A task the
 * pool refuses runs on the calling thread after the wait. Returns 0, or 12
 * when waiting for the pool failed (the output is then incomplete). */
mvr_status mvr_conv2d_winograd_f4k3_forward_mt(smtl_pool* static_pool, dmtl_pool* dynamic_pool,
                                               const float* input, int H, int W, int Cin,
                                               int pad_h, int pad_w, const float* weights,
                                               const float* bias, int Cout, void* workspace,
                                               float* output);

/* Algorithm 7 with a 5x5 kernel (F(4x4,5x5)) and algorithm 8 (F(6x6,3x3)),
 * as F(4x4,3x3) above; the workspace sizes are never below 10240 bytes. */
int64_t mvr_conv2d_winograd_f4k5_workspace_size(int threads, int H, int W, int Cin, int pad_h,
                                                int pad_w, int Cout);
mvr_status mvr_conv2d_winograd_f4k5_forward(const float* input, int H, int W, int Cin,
                                            int pad_h, int pad_w, const float* weights,
                                            const float* bias, int Cout, void* workspace,
                                            float* output);
mvr_status mvr_conv2d_winograd_f4k5_forward_mt(smtl_pool* static_pool, dmtl_pool* dynamic_pool,
                                               const float* input, int H, int W, int Cin,
                                               int pad_h, int pad_w, const float* weights,
                                               const float* bias, int Cout, void* workspace,
                                               float* output);
int64_t mvr_conv2d_winograd_f6k3_workspace_size(int threads, int H, int W, int Cin, int pad_h,
                                                int pad_w, int Cout);
mvr_status mvr_conv2d_winograd_f6k3_forward(const float* input, int H, int W, int Cin,
                                            int pad_h, int pad_w, const float* weights,
                                            const float* bias, int Cout, void* workspace,
                                            float* output);
mvr_status mvr_conv2d_winograd_f6k3_forward_mt(smtl_pool* static_pool, dmtl_pool* dynamic_pool,
                                               const float* input, int H, int W, int Cin,
                                               int pad_h, int pad_w, const float* weights,
                                               const float* bias, int Cout, void* workspace,
                                               float* output);

#ifdef __cplusplus
}
#endif

#endif
