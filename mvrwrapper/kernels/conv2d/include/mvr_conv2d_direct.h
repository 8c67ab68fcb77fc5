/* Direct convolution (algorithm 3 of the convolution core): 3x3 and 5x5
 * kernels at stride 1 or 2 on one group of one image, its mirror-padded 3x3
 * stride-1 form, and the depthwise 3x3 form on all channels of one image.
 *
 * c_in and c_out are the channel counts of one group; tensors are planar
 * FLOAT32. Every output is the bias plus the products accumulated with fused
 * multiply-adds from zero in (input channel, kernel row, kernel column)
 * order; the depthwise form starts from the bias instead. No activation.
 * Workspace sizes are signed 32-bit; a layer whose workspace would not fit
 * reads -1 (refused). Forwards return 0, or 12 when the static pool failed. */
#ifndef MVR_CONV2D_DIRECT_H
#define MVR_CONV2D_DIRECT_H

#include <stdint.h>

#include "mvr_status.h"
#include "mvr_thread_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 for stride 1x1 or 2x2 with a 3x3 (padded input at least 3x3) or 5x5
 * (padded input at least 5x5) kernel; T, c_in and c_out are not read. */
int mvr_conv2d_direct_applicable(int T, int H_in, int W_in, int c_in, int K_h, int K_w, int S_h,
                                 int S_w, int P_h, int P_w, int c_out);

/* Workspace bytes for one forward with T threads (0 for a shape the
 * algorithm does not take, -1 past the 32-bit range). */
int mvr_conv2d_direct_workspace_size(int T, int H_in, int W_in, int c_in, int S_h, int S_w,
                                     int P_h, int P_w, int K_h, int K_w, int c_out);
int mvr_conv2d_direct3x3s1_workspace_size(int T, int H_in, int W_in, int c_in, int P_h, int P_w,
                                          int c_out);
int mvr_conv2d_direct5x5s1_workspace_size(int T, int H_in, int W_in, int c_in, int P_h, int P_w,
                                          int c_out);
int mvr_conv2d_direct3x3s2_workspace_size(int T, int H_in, int W_in, int c_in, int P_h, int P_w,
                                          int c_out);
int mvr_conv2d_direct5x5s2_workspace_size(int T, int H_in, int W_in, int c_in, int P_h, int P_w,
                                          int c_out);

/* Converted bytes of one group: 16 K_h K_w c_in ceil(c_out / 4). */
int mvr_conv2d_direct_weight_size(int K_h, int K_w, int S_h, int S_w, int c_in, int c_out);

/* One group's c_out x c_in x K_h x K_w weights into output-channel blocks of
 * 16 (then one of 12, 8 or 4; 8 then 4 for 5x5 stride 2), channels of a
 * block side by side per (input channel, tap), zero beyond c_out. */
void mvr_conv2d_direct_convert_weights(const float* weights, int c_out, int c_in, int K_h, int K_w,
                                       int S_h, int S_w, float* converted);

/* One group of one image. Another stride or kernel writes nothing. */
mvr_status mvr_conv2d_direct_forward(const float* input, int H_in, int W_in, int c_in, int S_h,
                                     int S_w, int P_h, int P_w, const float* converted, int K_h,
                                     int K_w, int c_out, void* workspace, float* output,
                                     const float* bias);
/* The same on the static pool of T workers (T >= 2); the workspace is the
 * size for T threads. */
mvr_status mvr_conv2d_direct_forward_pool(smtl_pool* pool, int T, const float* input, int H_in,
                                          int W_in, int c_in, int S_h, int S_w, int P_h, int P_w,
                                          const float* converted, int K_h, int K_w, int c_out,
                                          void* workspace, float* output, const float* bias);

/* Mirror-padded 3x3 stride-1 convolution: a position outside the image reads
 * the image mirrored about its edge row or column (-1 reads 1, H_in reads
 * H_in - 2; corners mirrored both ways). Weights and workspace as for the
 * zero-padded 3x3 stride-1 form (mvr_conv2d_direct_workspace_size,
 * mvr_conv2d_direct_convert_weights). Another stride or kernel writes
 * nothing. Paddings of the image size or more read clamped mirrors. */
mvr_status mvr_conv2d_direct_reflect_forward(const float* input, int H_in, int W_in, int c_in,
                                             int S_h, int S_w, int P_h, int P_w,
                                             const float* converted, int K_h, int K_w, int c_out,
                                             void* workspace, float* output, const float* bias);
mvr_status mvr_conv2d_direct_reflect_forward_pool(smtl_pool* pool, int T, const float* input,
                                                  int H_in, int W_in, int c_in, int S_h, int S_w,
                                                  int P_h, int P_w, const float* converted,
                                                  int K_h, int K_w, int c_out, void* workspace,
                                                  float* output, const float* bias);

/* ---- Depthwise (G channels, one input and one output per group) ---------
 * K x K at stride S: 3x3 at stride 1 or 2, 5x5 at stride 1, and 4x4 and 6x6
 * at stride 2 (a stride-2 3x3 or 5x5 converted with one more zero row and
 * column at the top left); any padding. Each output is the bias, then taps
 * 0 to K K - 1 added with fused multiply-adds. */
/* 1 for the kernels and strides above, else 0. */
int mvr_conv2d_depthwise_supported(int K_h, int K_w, int S_h, int S_w);
/* Always writes both results: applicable 0 (and 0 bytes) for another kernel
 * or stride or a workspace past the 32-bit range. The workspace is not
 * rounded. */
void mvr_conv2d_depthwise_check(int T, int H_in, int W_in, int K_h, int K_w, int S_h, int S_w,
                                int P_h, int P_w, int G, int* applicable, int* workspace_bytes);
/* Converted weights: 16 K K ceil(G / 4) bytes (taps 0 to K K - 1 of four
 * channels at a time) for a square kernel of 3 to 6, else 0. */
int mvr_conv2d_depthwise_weight_size(int K_h, int K_w, int G);
void mvr_conv2d_depthwise_convert_weights(const float* weights, int K, int G, float* converted);
/* activation 0 writes the outputs as they are, 1 as a ReLU writes them, 2
 * as a ReLU6 does (MVR_CONV2D_RECTIFY, MVR_CONV2D_RECTIFY6). 1 (not
 * supported) for another kernel, stride or activation. */
mvr_status mvr_conv2d_depthwise_forward(int K, int S, int activation, const float* input,
                                        int H_in, int W_in, int P_h, int P_w,
                                        const float* converted, const float* bias, int G,
                                        void* workspace, float* output);
mvr_status mvr_conv2d_depthwise_forward_pool(int K, int S, int activation, smtl_pool* pool,
                                             const float* input, int H_in, int W_in, int P_h,
                                             int P_w, const float* converted, const float* bias,
                                             int G, void* workspace, float* output);

/* ---- Depthwise 3x3 by its own entries ------------------------------------
 * The routines above for a 3x3 kernel, writing the outputs as they are (no
 * activation): each gives exactly what the general routine gives for K 3.
 * The check and the sizes answer 0 (not applicable, 0 bytes) and the
 * conversion writes nothing for another kernel. Converted weights:
 * 144 ceil(G / 4) bytes, taps 0 to 8 of four channels at a time. */
void mvr_conv2d_depthwise3x3_check(int T, int H_in, int W_in, int K_h, int K_w, int S_h, int S_w,
                                   int P_h, int P_w, int G, int* applicable, int* workspace_bytes);
int mvr_conv2d_depthwise3x3_weight_size(int K_h, int K_w, int G);
void mvr_conv2d_depthwise3x3_convert_weights(const float* weights, int K_h, int K_w, int G,
                                             float* converted);
mvr_status mvr_conv2d_depthwise3x3s1_forward(const float* input, int H_in, int W_in, int P_h,
                                             int P_w, const float* converted, const float* bias,
                                             int G, void* workspace, float* output);
mvr_status mvr_conv2d_depthwise3x3s2_forward(const float* input, int H_in, int W_in, int P_h,
                                             int P_w, const float* converted, const float* bias,
                                             int G, void* workspace, float* output);
mvr_status mvr_conv2d_depthwise3x3s1_forward_pool(smtl_pool* pool, const float* input, int H_in,
                                                  int W_in, int P_h, int P_w,
                                                  const float* converted, const float* bias, int G,
                                                  void* workspace, float* output);
mvr_status mvr_conv2d_depthwise3x3s2_forward_pool(smtl_pool* pool, const float* input, int H_in,
                                                  int W_in, int P_h, int P_w,
                                                  const float* converted, const float* bias, int G,
                                                  void* workspace, float* output);

/* One task of the pool forms: a run of consecutive channel blocks (four
 * channels each, eight where the layer goes through 8-channel pixels) of
 * one image, in a 64-byte record of the workspace. The worker's scratch is
 * at workspace + worker x the single-thread workspace of the layer. */
typedef struct mvr_depthwise_task_record {
  const float* input;    /* the run's first input plane */
  int32_t H_in, W_in, P_h, P_w;
  const float* weights;  /* the run's first converted weight block */
  const float* bias;     /* the run's first bias element */
  int32_t channels;      /* channels of the run */
  int16_t K;
  int16_t activation;
  void* workspace;       /* start of the workspace */
  float* output;         /* the run's first output plane */
} mvr_depthwise_task_record;
void mvr_conv2d_depthwise3x3s1_task(void* record, int worker);
void mvr_conv2d_depthwise3x3s2_task(void* record, int worker);

/* One block of 4-channel pixels: OH x OW outputs (OH a multiple of 4 at
 * stride 1, of 3 at stride 2; OW a multiple of 4) from a zero-padded block
 * of (S (OH - 1) + 3) x (S (OW - 1) + 3) pixels, each output the bias, then
 * taps 0 to 8 added with fused multiply-adds. */
void mvr_conv2d_depthwise3x3s1_kernel(const float* padded, int OH, int OW, const float* weights,
                                      const float* bias, float* output);
void mvr_conv2d_depthwise3x3s2_kernel(const float* padded, int OH, int OW, const float* weights,
                                      const float* bias, float* output);

#ifdef __cplusplus
}
#endif

#endif
