/* Two-dimensional single-precision convolution: four entry points that
 * dispatch on an algorithm id.
 *
 *   2  unfolding plus matrix product (any shape; reads the weights as given)
 *   3  direct 3x3 / 5x5 (depthwise 3x3 when G >= 2 and one channel per group)
 *   4  packed matrix product (any shape; converted weights)
 *   6, 7, 8  tile transforms with 2x2, 4x4 and 6x6 output tiles
 *
 * Tensors are FLOAT32 and planar; descriptors list dims innermost first:
 * input (W_in, H_in, C_in, N), weights (K_w, K_h, C_in/G, C_out), output
 * (W_out, H_out, C_out, N). Every output element is the bias plus the sum of
 * products, accumulated with fused multiply-adds from +0 in (input channel,
 * kernel row, kernel column) order, the padding's zeros included; no
 * activation unless the parameter's conv_flag has MVR_CONV2D_RECTIFY. A
 * thread count below 1 counts as 1.
 *
 * Calling order per layer: check (one or more ids), converted-weight size,
 * conversion once, then forward calls with the same id, shapes and thread
 * count. The forward's workspace must hold the bytes the check reported. */
#ifndef MVR_CONV2D_H
#define MVR_CONV2D_H

#include <stdint.h>

#include "mvr_conv_param.h"
#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* conv_flag bit: every output is written rectified, as a ReLU layer writes
 * it (the value where it is a NaN or above 0, else +0). Taken by the layers
 * MVR_CONV2D_RECTIFY6 names below, by id 4 on an output of a multiple of 4
 * floats in all only; check and forward answer 1 for any other layer or
 * id. */
#define MVR_CONV2D_RECTIFY 1

/* conv_flag bit: every output is written as a ReLU6 writes it (the value
 * clamped to [0, 6], +0 for -0, a NaN of either sign as the default +NaN).
 * Taken, as MVR_CONV2D_RECTIFY also is, by the depthwise form of id 3 on
 * any thread count, and by id 4: its 1x1 stride-1 variant on one thread and
 * on a pool where it runs the direct product or leaves the layer to the
 * calling thread, its 1x1 stride-2 variant on one thread, and layers of its
 * general variant that it runs in its row form (one panel of converted
 * weights, the first layer of an image network); check and forward answer
 * 1 for any other layer, id or thread count, and 7 with both bits. */
#define MVR_CONV2D_RECTIFY6 4

/* conv_flag bit: the layer runs through mvr_conv2d_forward_sum, which adds
 * a second tensor as it stores. Only id 4 takes it, on a 1x1 stride-1 layer
 * of one group that it runs as the direct product: on one thread with at
 * most 256 input and 144 output channels, on a pool where its plan for the
 * thread count and shape does; without MVR_CONV2D_RECTIFY (the addend says
 * whether the sum is rectified). Check answers 1 for any other layer, id,
 * thread count or flags, and mvr_conv2d_forward answers 1 for a parameter
 * with this bit. */
#define MVR_CONV2D_SUM 2

/* The second term of mvr_conv2d_forward_sum: planar floats of the output's
 * width, height and batch with `channels` (0 .. C_out) channels. Each output
 * value v (the bias plus the products) becomes the two-term sum an
 * element-wise sum layer writes, from +0 and in operand order:
 * (+0 + a) + v when addend_first is 1, else (+0 + v) + a; past the addend's
 * channels +0 + v. With rectify 1 the sum is then written as a ReLU writes
 * it; with slopes (one per output channel, rectify 0) as a PReLU with those
 * slopes writes it, every channel, past the addend's too, on one thread only
 * (1 on more: which NaN a PReLU writes for a NaN sum depends on where the
 * PReLU's own vector steps fall). */
typedef struct mvr_conv2d_addend {
  const float* data;
  int64_t channels;
  int32_t addend_first;
  int32_t rectify;
  const float* slopes;
} mvr_conv2d_addend;

/* Reads *algorithm. 7 for a null pointer or a layer that is not a valid
 * convolution (group, stride or dilation below 1, negative padding, channel
 * counts that do not split into the groups, output dims other than the shape
 * rule gives, a convolution kind disagreeing with the dilations); 1 when a
 * tensor is not FLOAT32, the id names no algorithm or the algorithm does not
 * take the layer (also when its workspace would reach 2^31 bytes); else 0
 * with the workspace bytes (a multiple of 64, except the depthwise form's) in
 * *workspace_bytes. Nothing is written on a non-zero status. */
mvr_status mvr_conv2d_check_algorithm(const mvr_kernel_context* context,
                                      const mvr_tensor_desc* input, const mvr_tensor_desc* weights,
                                      const mvr_tensor_desc* output, const mvr_conv_param* param,
                                      const int32_t* algorithm, int64_t* workspace_bytes);

/* Bytes of the converted weights for the id (0 for id 2). The context is not
 * read. 7 with *bytes = 0 for a null argument, non-FLOAT32 weights, an
 * invalid parameter, an id that names no algorithm, or a dilated layer with
 * ids 3, 6, 7, 8. */
mvr_status mvr_conv2d_converted_weight_size(const mvr_kernel_context* context,
                                            const mvr_conv_param* param,
                                            const mvr_tensor_desc* weights, int32_t algorithm,
                                            int64_t* bytes);

/* Writes the converted weights (the size above) from the C_out x (C_in/G) x
 * K_h x K_w source; scratch holds the check's workspace bytes and is used by
 * ids 6, 7 and 8 only. 7 for a null argument it reads, non-FLOAT32 weights,
 * an invalid parameter, an unknown id or a dilated layer with ids 3, 6, 7, 8;
 * 2 for an algorithm not built into this library; else 0. Id 2 writes
 * nothing. Converted weights of id 4 depend on the thread count. */
mvr_status mvr_conv2d_convert_weights(const mvr_kernel_context* context,
                                      const mvr_conv_param* param, const mvr_tensor_desc* weights,
                                      int32_t algorithm, const float* source, void* scratch,
                                      float* converted);

/* 1 when weights converted for the id on `converted_threads` threads have
 * the layout a forward on `threads` threads reads (always for ids 2 and 3,
 * for id 4 when both thread counts give the same row and channel blocks,
 * for the tile ids only at the same thread count), else 0; also 0 for a
 * null argument, an invalid parameter or an id that names no algorithm.
 * Thread counts below 1 count as 1. */
int32_t mvr_conv2d_weights_serve_threads(const mvr_conv_param* param,
                                         const mvr_tensor_desc* weights, int32_t algorithm,
                                         int32_t converted_threads, int32_t threads);

/* Runs the convolution over the batch. The bias descriptor is not read; the
 * bias is C_out floats (id 2 also takes null). Id 2 reads the source
 * weights, the others the converted ones. 2 when the input is not FLOAT32
 * or the algorithm is not built into this library; 1 when weights or output
 * are not FLOAT32 or the algorithm lacks the layer's kernel; 7 for an
 * unknown id, an invalid layer or a null pointer it would read; 12 when a
 * thread pool failed; else 0. The output is left unchanged on 1, 2 and 7. */
mvr_status mvr_conv2d_forward(const mvr_kernel_context* context, const mvr_tensor_desc* input_desc,
                              const float* input, const mvr_tensor_desc* weights_desc,
                              const float* weights, const mvr_tensor_desc* bias_desc,
                              const float* bias, const mvr_conv_param* param, int32_t algorithm,
                              void* workspace, const float* converted,
                              const mvr_tensor_desc* output_desc, float* output);

/* mvr_conv2d_forward for a parameter with MVR_CONV2D_SUM, on a layer its
 * check accepted: the output takes the sum with the addend. The same
 * statuses, and 7 also for a null addend, null data with channels to add,
 * a channel count outside 0 .. C_out or both slopes and rectify; 1 for a
 * parameter without the bit or slopes on more than one thread. The addend
 * may not overlap the output. */
mvr_status mvr_conv2d_forward_sum(const mvr_kernel_context* context,
                                  const mvr_tensor_desc* input_desc, const float* input,
                                  const mvr_tensor_desc* weights_desc, const float* weights,
                                  const mvr_tensor_desc* bias_desc, const float* bias,
                                  const mvr_conv_param* param, int32_t algorithm, void* workspace,
                                  const float* converted, const mvr_conv2d_addend* addend,
                                  const mvr_tensor_desc* output_desc, float* output);

#ifdef __cplusplus
}
#endif

#endif
