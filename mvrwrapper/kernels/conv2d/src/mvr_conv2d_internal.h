/* Algorithm routines behind the convolution entry points. Everything here
 * works on one group unless it says otherwise (C_in and C_out are then the
 * group's channels) and checks nothing: the entry points have validated
 * types, shapes and parameters. Byte counts are 64-bit. */
#ifndef MVR_CONV2D_INTERNAL_H
#define MVR_CONV2D_INTERNAL_H

#include <stdint.h>

#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_thread_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Unfolding plus matrix product (id 2) -------------------------------- */

/* Per-thread records in the pool form's workspace (written and read with
 * byte copies: the regions before them may leave them unaligned). */
typedef struct mvr_im2col_gemm_task_record {
  int64_t rows, columns, depth, lda, ldb, ldc;
  float alpha, beta;
  void* workspace;
  const float* a;
  const float* b;
  float* c;
} mvr_im2col_gemm_task_record;

typedef struct mvr_im2col_unfold_task_record {
  const float* input;
  int32_t channels, H_in, W_in, K_h, K_w, P_h, P_w, S_h, S_w, D_h, D_w, H_out, W_out;
  float* columns;
} mvr_im2col_unfold_task_record;

#define MVR_IM2COL_GEMM_RECORD_BYTES 88
#define MVR_IM2COL_UNFOLD_RECORD_BYTES 72

int64_t mvr_conv2d_im2col_workspace_size(int T, int H_in, int W_in, int C_in, int H_out, int W_out,
                                         int K_h, int K_w, int S_h, int S_w, int P_h, int P_w,
                                         int C_out);

/* Whole batch (C_in, C_out per group); bias may be null. 12 when the static
 * pool failed, else 0. */
mvr_status mvr_conv2d_im2col_forward(const mvr_kernel_context* context, int N, int G, int C_in,
                                     int H_in, int W_in, int C_out, int H_out, int W_out, int K_h,
                                     int K_w, int P_h, int P_w, int S_h, int S_w, int D_h, int D_w,
                                     const float* input, const float* weights, const float* bias,
                                     void* workspace, float* output);

void mvr_conv2d_im2col_gemm_task(void* record, int worker);
void mvr_conv2d_im2col_unfold_task(void* record, int worker);

/* ---- Packed matrix product (id 4): variants, blocking, sizes, weights ---- */

typedef enum mvr_conv2d_gemm_variant_id {
  MVR_GEMM_VARIANT_1X1S1 = 0,
  MVR_GEMM_VARIANT_1X1S2 = 1,
  MVR_GEMM_VARIANT_3X3 = 2,
  MVR_GEMM_VARIANT_5X5 = 3,
  MVR_GEMM_VARIANT_GENERAL = 4
} mvr_conv2d_gemm_variant_id;

/* The one variant choice shared by the weight size, the conversion, the
 * workspace size and the forward (a specialised shape whose driver is
 * switched off in the blocking table is served by the general variant). */
mvr_conv2d_gemm_variant_id mvr_conv2d_gemm_variant(int K_h, int K_w, int S_h, int S_w, int P_h,
                                                   int P_w, int dilated);

/* Channel block A0 of a variant (general: max(1, 448 / (K_h K_w))). */
int mvr_conv2d_gemm_base_channel_block(mvr_conv2d_gemm_variant_id variant, int K_h, int K_w);

int mvr_conv2d_gemm_strategy_1x1s1(int C_in, int C_out, int H, int W);
int mvr_conv2d_gemm_strategy_1x1s2(int C_in, int C_out, int H_out, int W_out);
int mvr_conv2d_gemm_strategy_3x3(int C_in, int C_out, int H_out, int W_out);
int mvr_conv2d_gemm_strategy_5x5(int C_in, int C_out, int H_out, int W_out);
int mvr_conv2d_gemm_strategy_general(int C_in, int C_out, int H_out, int W_out);

/* The variant's selector with the thread rule every caller applies alike:
 * channel splitting (bit 0) needs T <= C_in and T <= C_out, so no row or
 * channel block comes out empty. */
int mvr_conv2d_gemm_strategy(mvr_conv2d_gemm_variant_id variant, int T, int C_in, int C_out,
                             int H_out, int W_out);

/* Thread-split row block: p is the smallest multiple of T with
 * C_out / p <= 144, R = round_up(C_out / p, 4). */
void mvr_conv2d_gemm_split_rows(int T, int C_out, int* R, int* p);

/* Row block R and channel block A of the converted weights, from the
 * conversion's strategy (bit 0 only). */
void mvr_conv2d_gemm_blocks(mvr_conv2d_gemm_variant_id variant, int T, int C_in, int C_out, int K_h,
                            int K_w, int* R, int* A);

/* Thread-split channel block of the 1x1, 3x3 and 5x5 variants: q is the
 * smallest multiple of T with R KK round_up(C_in / q, 4) within the
 * variant's single-thread weight block; returns round_up(C_in / q, 4). */
int mvr_conv2d_gemm_split_channels(mvr_conv2d_gemm_variant_id variant, int T, int C_in, int R,
                                   int KK, int* q);

/* Packed depth of all channel blocks of A0 (the same for a thread-split A). */
int64_t mvr_conv2d_gemm_total_depth(int C_in, int A, int KK);

int mvr_conv2d_gemm_applicable(int T, int K_h, int K_w, int S_h, int S_w);
int64_t mvr_conv2d_gemm_workspace_size(int T, int H_in, int W_in, int C_in, int K_h, int K_w,
                                       int S_h, int S_w, int P_h, int P_w, int D_h, int D_w,
                                       int C_out);
int64_t mvr_conv2d_gemm1x1s2_workspace_size(int T, int H_in, int W_in, int C_in, int C_out);
int64_t mvr_conv2d_gemm_weight_size(int C_in, int K_h, int K_w, int S_h, int S_w, int P_h, int P_w,
                                    int dilated, int C_out);
void mvr_conv2d_gemm_convert_weights(int T, const float* source, int C_in, int K_h, int K_w,
                                     int S_h, int S_w, int P_h, int P_w, int dilated, int C_out,
                                     float* converted);
void mvr_conv2d_gemm_pack_weight_blocks(const float* source, int C_in, int C_out, int R, int A,
                                        int KK, float* destination);
void mvr_conv2d_gemm_pack_left_panels(const float* source, int64_t row_stride, int depth, int rows,
                                      float* destination);

/* ---- Tiles of at most 12 x 12 output pixels ------------------------------ */

/* One tile of the walk, 32 bytes: the input origin (y0, x0) in padded
 * coordinates, the output origin, the input rows and columns covered, and a
 * pointer-sized slot the lister leaves alone. */
typedef struct mvr_conv2d_tile_entry {
  int32_t y0, x0, oy0, ox0, r, c;
  int32_t slot[2];
} mvr_conv2d_tile_entry;

int mvr_conv2d_gemm_count_tiles(int H_in, int W_in, int x_first, int x_limit, int y_first,
                                int y_limit, int R_t, int C_t, int K_h, int K_w, int S_h, int S_w,
                                int D_h, int D_w);
/* Writes the entries with byte copies (the list may sit at any address). */
void mvr_conv2d_gemm_list_tiles(int x_first, int x_limit, int y_first, int y_limit, int W_out,
                                int R_t, int C_t, int K_h, int K_w, int S_h, int S_w, int D_h,
                                int D_w, void* list);
void mvr_conv2d_gemm_copy_padded_tile(const float* input, int H_in, int W_in, int first, int end,
                                      int x_limit, int y_limit, int y0, int x0, int K_h, int K_w,
                                      int S_h, int S_w, int D_h, int D_w, float* destination);

/* ---- General variant ------------------------------------------------------ */

void mvr_conv2d_gemm_pack_tile(const float* tile, int r, int channels, int K_h, int K_w, int S_h,
                               int S_w, int D_h, int D_w, float* panels);
void mvr_conv2d_gemm_store_tile(const float* accumulator, int N, int channels, const float* bias,
                                int H_out, int W_out, float* output);
void mvr_conv2d_gemm_pack_edge_tile(const float* tile, int r, int c, int channels, int K_h, int K_w,
                                    int S_h, int S_w, int D_h, int D_w, float* scratch,
                                    float* panels);
void mvr_conv2d_gemm_store_edge_tile(const float* accumulator, int N, int Q, int channels,
                                     const float* bias, float* scratch, int H_out, int W_out,
                                     float* output);

/* activation: outputs written as it asks (0 as they are, 1 as a ReLU, 2 as
 * a ReLU6 writes them); only where the row form runs
 * (mvr_conv2d_gemm_general_rectifies). */
void mvr_conv2d_gemm_general_forward(const float* input, int H_in, int W_in, int C_in, int K_h,
                                     int K_w, int S_h, int S_w, int P_h, int P_w, int D_h, int D_w,
                                     const float* weights, const float* bias, int C_out,
                                     void* workspace, float* output, int activation);
/* 12 when the pool failed, else 0. */
mvr_status mvr_conv2d_gemm_general_forward_pool(dmtl_pool* pool, const float* input, int H_in,
                                                int W_in, int C_in, int K_h, int K_w, int S_h,
                                                int S_w, int P_h, int P_w, int D_h, int D_w,
                                                const float* weights, const float* bias, int C_out,
                                                void* workspace, float* output, int activation);
/* 1 when the general variant's forward on T threads runs the layer in the
 * row form, which can write its outputs as a ReLU or a ReLU6, else 0. */
int mvr_conv2d_gemm_general_rectifies(int T, int H_in, int W_in, int C_in, int K_h, int K_w,
                                      int S_h, int S_w, int P_h, int P_w, int D_h, int D_w,
                                      int C_out);

/* ---- 1x1 variants (no padding, stride 1 or 2) ----------------------------- */

/* Right panels of n_c channels x n_p pixels of planes P floats long: depth
 * round_up(n_c, 4), width round_up(n_p, 4), zero padded. */
void mvr_conv2d_gemm1x1_pack(const float* source, int64_t P, int n_p, int n_c, float* panels);
/* n_c x n_p results of the accumulator (round_up(n_p, 4) wide) plus bias,
 * written as `activation` asks: 0 as they are, 1 as a ReLU, 2 as a ReLU6
 * writes them. */
void mvr_conv2d_gemm1x1_store(const float* accumulator, int n_c, int n_p, const float* bias,
                              int64_t P, int activation, float* output);

/* On one thread; the outputs written as `activation` asks (as for the
 * store). */
void mvr_conv2d_gemm1x1s1_forward(const float* input, int H_in, int W_in, int C_in,
                                  const float* weights, const float* bias, int C_out,
                                  int activation, void* workspace, float* output);
void mvr_conv2d_gemm1x1s2_forward(const float* input, int H_in, int W_in, int C_in,
                                  const float* weights, const float* bias, int C_out,
                                  int activation, void* workspace, float* output);
/* 12 when the pool failed, else 0. `crew`, the static pool `pool` runs on
 * (or null), takes the pixel or channel ranges of the direct product, one
 * list each. The stride-1 form writes its outputs as `activation` asks
 * (as for the store) where conv2d::pool_activates holds; elsewhere an
 * activation is refused (MVR_NOT_SUPPORTED, the output untouched). */
mvr_status mvr_conv2d_gemm1x1s1_forward_pool(dmtl_pool* pool, smtl_pool* crew, const float* input,
                                             int H_in, int W_in, int C_in, const float* weights,
                                             const float* bias, int C_out, int activation,
                                             void* workspace, float* output);
mvr_status mvr_conv2d_gemm1x1s2_forward_pool(dmtl_pool* pool, smtl_pool* crew, const float* input,
                                             int H_in, int W_in, int C_in, const float* weights,
                                             const float* bias, int C_out, void* workspace,
                                             float* output);

/* ---- 3x3 and 5x5 variants (stride 1 or 2, any padding) --------------------
 * One set of routines per variant (kernel k, stride s, tile side
 * L_t = 11 s + k). The packers read a zero-padded input tile of r rows of
 * L_t (full width) or c floats per channel plane; the stores write N x 12 or
 * N x Q pixels per channel with the bias added. */
#define MVR_CONV2D_GEMM_KXK_DECLARE(name)                                                   \
  void mvr_conv2d_gemm##name##_pack_tile(const float* tile, int r, int channels,          \
                                         float* panels);                                  \
  void mvr_conv2d_gemm##name##_pack_edge_tile(const float* tile, int r, int c, int channels, \
                                              float* scratch, float* panels);             \
  void mvr_conv2d_gemm##name##_store_tile(const float* accumulator, int N, int channels,  \
                                          const float* bias, int H_out, int W_out,        \
                                          float* output);                                 \
  void mvr_conv2d_gemm##name##_store_edge_tile(const float* accumulator, int N, int Q,     \
                                               int channels, const float* bias,           \
                                               float* scratch, int H_out, int W_out,      \
                                               float* output);                            \
  void mvr_conv2d_gemm##name##_forward(const float* input, int H_in, int W_in, int C_in,  \
                                       int P_h, int P_w, const float* weights,            \
                                       const float* bias, int C_out, void* workspace,     \
                                       float* output);                                    \
  mvr_status mvr_conv2d_gemm##name##_forward_pool(                                        \
      dmtl_pool* pool, const float* input, int H_in, int W_in, int C_in, int P_h, int P_w, \
      const float* weights, const float* bias, int C_out, void* workspace, float* output);

MVR_CONV2D_GEMM_KXK_DECLARE(3x3s1)
MVR_CONV2D_GEMM_KXK_DECLARE(3x3s2)
MVR_CONV2D_GEMM_KXK_DECLARE(5x5s1)
MVR_CONV2D_GEMM_KXK_DECLARE(5x5s2)

/* ---- Algorithms of other components (ids 3, 6, 7, 8) --------------------- */

/* Per-group routines of a tile-transform algorithm, in the argument order
 * the entry points call them with. */
typedef struct mvr_conv2d_tile_routines {
  int (*applicable)(int H_in, int W_in, int C_in, int K_h, int K_w, int S_h, int S_w);
  int (*workspace_size)(int T, int H_in, int W_in, int C_in, int P_h, int P_w, int C_out);
  void (*convert_weights)(int T, const float* weights, int C_in, int C_out, void* scratch,
                          float* converted);
  mvr_status (*forward)(const float* input, int H_in, int W_in, int C_in, int P_h, int P_w,
                        const float* converted, const float* bias, int C_out, void* workspace,
                        float* output);
  mvr_status (*forward_pool)(smtl_pool* static_pool, dmtl_pool* dynamic_pool, const float* input,
                             int H_in, int W_in, int C_in, int P_h, int P_w, const float* converted,
                             const float* bias, int C_out, void* workspace, float* output);
} mvr_conv2d_tile_routines;

/* Per-group routines of the direct algorithm (id 3). */
typedef struct mvr_conv2d_direct_routines {
  int (*applicable)(int T, int H_in, int W_in, int C_in, int K_h, int K_w, int S_h, int S_w,
                    int P_h, int P_w, int C_out);
  int (*workspace_size)(int T, int H_in, int W_in, int C_in, int S_h, int S_w, int P_h, int P_w,
                        int K_h, int K_w, int C_out);
  void (*convert_weights)(const float* weights, int C_out, int C_in, int K_h, int K_w, int S_h,
                          int S_w, float* converted);
  mvr_status (*forward)(const float* input, int H_in, int W_in, int C_in, int S_h, int S_w, int P_h,
                        int P_w, const float* converted, int K_h, int K_w, int C_out,
                        void* workspace, float* output, const float* bias);
  mvr_status (*forward_pool)(smtl_pool* pool, int T, const float* input, int H_in, int W_in,
                             int C_in, int S_h, int S_w, int P_h, int P_w, const float* converted,
                             int K_h, int K_w, int C_out, void* workspace, float* output,
                             const float* bias);
} mvr_conv2d_direct_routines;

/* Whole-layer routines of the depthwise form of id 3 (all G channels of one image per forward
 * call; the kernels and strides of mvr_conv2d_depthwise_supported). */
typedef struct mvr_conv2d_depthwise_routines {
  int (*supported)(int K_h, int K_w, int S_h, int S_w);
  void (*check)(int T, int H_in, int W_in, int K_h, int K_w, int S_h, int S_w, int P_h, int P_w,
                int G, int* applicable, int* workspace_bytes);
  void (*convert_weights)(const float* weights, int K, int G, float* converted);
  mvr_status (*forward)(int K, int S, int activation, const float* input, int H_in, int W_in,
                        int P_h, int P_w, const float* converted, const float* bias, int G,
                        void* workspace, float* output);
  mvr_status (*forward_pool)(int K, int S, int activation, smtl_pool* pool, const float* input,
                             int H_in, int W_in, int P_h, int P_w, const float* converted,
                             const float* bias, int G, void* workspace, float* output);
  /* The 3x3 kernel's own entries, taken for a 3x3 layer; the forwards by stride (index S - 1)
   * write the outputs as they are, so a layer with an activation folded in goes through
   * forward above. */
  void (*check3x3)(int T, int H_in, int W_in, int K_h, int K_w, int S_h, int S_w, int P_h,
                   int P_w, int G, int* applicable, int* workspace_bytes);
  void (*convert_weights3x3)(const float* weights, int K_h, int K_w, int G, float* converted);
  mvr_status (*forward3x3[2])(const float* input, int H_in, int W_in, int P_h, int P_w,
                              const float* converted, const float* bias, int G, void* workspace,
                              float* output);
  mvr_status (*forward3x3_pool[2])(smtl_pool* pool, const float* input, int H_in, int W_in,
                                   int P_h, int P_w, const float* converted, const float* bias,
                                   int G, void* workspace, float* output);
} mvr_conv2d_depthwise_routines;

/* Null while the algorithm's component is not linked into the library: the
 * check then answers 1, conversion and forward 2. */
const mvr_conv2d_tile_routines* mvr_conv2d_tile_routines_for(int algorithm, int K_h, int K_w);
const mvr_conv2d_direct_routines* mvr_conv2d_direct_routines_get(void);
const mvr_conv2d_depthwise_routines* mvr_conv2d_depthwise_routines_get(void);

#ifdef __cplusplus
}
#endif

#endif
