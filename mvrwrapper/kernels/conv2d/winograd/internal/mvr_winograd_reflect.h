/* Reflection-padded tile drivers of algorithms 6 (f2k3), 7 with a 3x3
 * kernel (f4k3) and 8 (f6k3): the zero-padded drivers with every block copy
 * taken from the input mirrored about its border (edge not repeated, corners
 * mirrored in both coordinates, the rows and columns that round the padded
 * image up to whole tiles 0.0). Same weights, workspace sizes, block walks,
 * strategies and plans as the zero-padded forms; the product phases run the
 * zero-padded tasks themselves. The mirror needs pad_h < H and pad_w < W;
 * with larger pads the copies read nothing outside the input (what has no
 * source row or column is 0.0), and the entry point refuses such layers.
 *
 * Per variant: the single-thread forward; the pool forward (static pool
 * unused; small layers and pools of fewer than 2 workers run the
 * single-thread forward); the same with an injectable add; the two plans;
 * the transform-phase and block-parallel tasks. The forwards return 0, or 12
 * when a wait on the pool failed. */
#ifndef MVR_WINOGRAD_REFLECT_H
#define MVR_WINOGRAD_REFLECT_H

#include "mvr_winograd_tile.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MVR_WINOGRAD_REFLECT_API(tag)                                                          \
  mvr_status mvr_conv2d_reflect_winograd_##tag##_forward(                                      \
      const float* input, int H, int W, int C, int ph, int pw, const float* weights,           \
      const float* bias, int K, void* workspace, float* output);                               \
  mvr_status mvr_conv2d_reflect_winograd_##tag##_forward_mt(                                   \
      smtl_pool* static_pool, dmtl_pool* dynamic_pool, const float* input, int H, int W,       \
      int C, int ph, int pw, const float* weights, const float* bias, int K, void* workspace,  \
      float* output);                                                                          \
  mvr_status mvr_conv2d_reflect_winograd_##tag##_forward_mt_with(                              \
      dmtl_pool* pool, mvr_winograd_add_task_fn add, const float* input, int H, int W, int C,  \
      int ph, int pw, const float* weights, const float* bias, int K, void* workspace,         \
      float* output);                                                                          \
  mvr_status mvr_conv2d_reflect_winograd_##tag##_channel_parallel(                             \
      dmtl_pool* pool, int S, const float* input, int H, int W, int C, int ph, int pw,         \
      const float* weights, const float* bias, int K, void* workspace, float* output);         \
  mvr_status mvr_conv2d_reflect_winograd_##tag##_block_parallel(                               \
      dmtl_pool* pool, const float* input, int H, int W, int C, int ph, int pw,                \
      const float* weights, const float* bias, int K, void* workspace, float* output);         \
  void mvr_conv2d_reflect_winograd_##tag##_mt_transform_full_block(void* record, int worker);  \
  void mvr_conv2d_reflect_winograd_##tag##_mt_transform_full_width_block(void* record,         \
                                                                         int worker);          \
  void mvr_conv2d_reflect_winograd_##tag##_mt_transform_any_block(void* record, int worker);   \
  void mvr_conv2d_reflect_winograd_##tag##_mt_block_full(void* record, int worker);            \
  void mvr_conv2d_reflect_winograd_##tag##_mt_block_full_width(void* record, int worker);      \
  void mvr_conv2d_reflect_winograd_##tag##_mt_block_any(void* record, int worker);

MVR_WINOGRAD_REFLECT_API(f2k3)
MVR_WINOGRAD_REFLECT_API(f4k3)
MVR_WINOGRAD_REFLECT_API(f6k3)

#ifdef __cplusplus
}
#endif

#endif
