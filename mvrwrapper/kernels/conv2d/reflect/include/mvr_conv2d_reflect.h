/* Reflection-padded 3x3 convolution: the input border is filled by mirroring
 * the input (edge row and column not repeated, corners mirrored in both
 * coordinates) instead of with zeros. Stride 1, dilation 1, FLOAT32, planar;
 * descriptors as the convolution core's (mvr_conv2d.h): input (W, H, C, N),
 * weights (3, 3, C/G, OC), output (W + 2 pad_w - 2, H + 2 pad_h - 2, OC, N).
 * Algorithms: 6, 7 and 8 (tile transforms with 2x2, 4x4 and 6x6 output
 * tiles); 3 (direct) once the core's mirrored direct drivers are built.
 * Weights are converted by the core (mvr_conv2d_converted_weight_size and
 * mvr_conv2d_convert_weights with the same id and thread count). */
#ifndef MVR_CONV2D_REFLECT_H
#define MVR_CONV2D_REFLECT_H

#include <stdint.h>

#include "mvr_conv_param.h"
#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads *algorithm. 7 for a null argument, a group count of 0 or a layer
 * whose descriptors disagree (input channels other than C/G x G, output
 * channels, batch or size other than the rule above). 1 for a dilation
 * other than 1 x 1, a non-FLOAT32 input, an id other than 3, 6, 7, 8, a
 * kernel other than 3 x 3 or a stride other than 1 x 1, pads not smaller
 * than the input (the mirror would have no source), a depthwise-shaped layer
 * with id 3, an algorithm not built into this library, or a workspace or
 * converted weights past 2^31 - 1 bytes. Else 0 with the workspace bytes
 * (the zero-padded algorithm's, rounded up to 64) in *workspace_bytes;
 * nothing is written on a non-zero status. */
mvr_status mvr_conv2d_reflect_check_algorithm(const mvr_kernel_context* context,
                                              const mvr_tensor_desc* input,
                                              const mvr_tensor_desc* weights,
                                              const mvr_tensor_desc* output,
                                              const mvr_conv_param* param,
                                              const int32_t* algorithm,
                                              int64_t* workspace_bytes);

/* Runs the layer image by image and group by group with converted weights
 * and a workspace of the size the check reported for the same thread count.
 * The unconverted weights and the bias descriptor are not read; the bias is
 * OC floats. 2 for a non-FLOAT32 input or an id other than 3, 6, 7, 8 (or
 * not built); 7 for a null pointer it reads, a layer the check would refuse
 * with 7 or 1, a failed converted-weight size query, a context without a
 * thread or with two or more threads and no dynamic pool; 12 when a thread
 * pool failed; else 0 (also for a batch of 0, writing nothing). The output is
 * left unchanged on 2 and 7. */
mvr_status mvr_conv2d_reflect_forward(const mvr_kernel_context* context,
                                      const mvr_tensor_desc* input_desc, const float* input,
                                      const mvr_tensor_desc* weights_desc, const float* weights,
                                      const mvr_tensor_desc* bias_desc, const float* bias,
                                      const mvr_conv_param* param, int32_t algorithm,
                                      void* workspace, const float* converted,
                                      const mvr_tensor_desc* output_desc, float* output);

#ifdef __cplusplus
}
#endif

#endif
