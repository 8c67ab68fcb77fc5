/* Single-layer LSTM (gates i, f, o, g) and GRU (gates z, r, n) over T steps
 * of N sequences, time-major input (t * N + n) * I, with optional
 * continuation markers (T x N) and an optional static input (N x I) added at
 * every step. Weights: W_h (G H x H), bias (G H), W_x (G H x I), W_s (G H x I). */
#ifndef MVR_OP3_RECURRENT_H
#define MVR_OP3_RECURRENT_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* x dims (., I, N, T); output dims[1] = H. 1 when x is not FLOAT32. */
mvr_status mvr_sllstm_workspace_size(const mvr_kernel_context* context, const mvr_tensor_desc* x,
                                     const void* ignored, const void* ignored2,
                                     const mvr_tensor_desc* output, size_t* bytes);
mvr_status mvr_slgrnn_workspace_size(const mvr_kernel_context* context, const mvr_tensor_desc* x,
                                     const void* ignored, const void* ignored2,
                                     const mvr_tensor_desc* output, size_t* bytes);

mvr_status mvr_sllstm_forward(const mvr_kernel_context* context, const mvr_tensor_desc* x_desc,
                              const float* x, const mvr_tensor_desc* marker_desc, const float* markers,
                              const mvr_tensor_desc* static_desc, const float* static_input,
                              const mvr_tensor_desc* w_h_desc, const float* w_h,
                              const mvr_tensor_desc* bias_desc, const float* bias,
                              const mvr_tensor_desc* w_x_desc, const float* w_x,
                              const mvr_tensor_desc* w_s_desc, const float* w_s,
                              const mvr_tensor_desc* output_desc, float* out, void* workspace);
mvr_status mvr_slgrnn_forward(const mvr_kernel_context* context, const mvr_tensor_desc* x_desc,
                              const float* x, const mvr_tensor_desc* marker_desc, const float* markers,
                              const mvr_tensor_desc* static_desc, const float* static_input,
                              const mvr_tensor_desc* w_h_desc, const float* w_h,
                              const mvr_tensor_desc* bias_desc, const float* bias,
                              const mvr_tensor_desc* w_x_desc, const float* w_x,
                              const mvr_tensor_desc* w_s_desc, const float* w_s,
                              const mvr_tensor_desc* output_desc, float* out, void* workspace);

#ifdef __cplusplus
}
#endif

#endif
