/* Output shapes and checks of the recurrent cells (SLLSTM, SLGRNN, GRU). */
#ifndef MVR_RECURRENT_SHAPE_H
#define MVR_RECURRENT_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* (W, hidden, C, N) of the input. */
mvr_status mvr_sllstm_output_shape(size_t hidden, const mvr_tensor_desc* input, size_t* ndims, size_t* dims);
mvr_status mvr_slgrnn_output_shape(size_t hidden, const mvr_tensor_desc* input, size_t* ndims, size_t* dims);
/* x, output, W_h, bias and W_x required (7); shape mismatches give 9.
 * markers, static input and W_s may be null. */
mvr_status mvr_sllstm_check(size_t hidden, const mvr_tensor_desc* x, const mvr_tensor_desc* markers,
                            const mvr_tensor_desc* static_input, const mvr_tensor_desc* output,
                            const mvr_tensor_desc* w_h, const mvr_tensor_desc* bias,
                            const mvr_tensor_desc* w_x, const mvr_tensor_desc* w_s);
mvr_status mvr_slgrnn_check(size_t hidden, const mvr_tensor_desc* x, const mvr_tensor_desc* markers,
                            const mvr_tensor_desc* static_input, const mvr_tensor_desc* output,
                            const mvr_tensor_desc* w_h, const mvr_tensor_desc* bias,
                            const mvr_tensor_desc* w_x, const mvr_tensor_desc* w_s);
/* (hidden, D, C, N) with D = 2 when bidirectional; the state (hidden, C, D)
 * only when both state pointers are given. */
mvr_status mvr_gru_output_shape(size_t hidden, int32_t bidirectional, const mvr_tensor_desc* input,
                                int32_t ignored, size_t* ndims, size_t* dims, size_t* state_ndims,
                                size_t* state_dims);
/* The first and second state may be null; the four reverse tensors are
 * needed only with bidirectional. */
mvr_status mvr_gru_check(size_t hidden, int32_t bidirectional, const mvr_tensor_desc* input,
                         const mvr_tensor_desc* first_state, const mvr_tensor_desc* output,
                         const mvr_tensor_desc* second_state, const mvr_tensor_desc* input_weights,
                         const mvr_tensor_desc* recurrent_weights, const mvr_tensor_desc* first_bias,
                         const mvr_tensor_desc* second_bias, const mvr_tensor_desc* reverse_input_weights,
                         const mvr_tensor_desc* reverse_recurrent_weights,
                         const mvr_tensor_desc* reverse_first_bias,
                         const mvr_tensor_desc* reverse_second_bias);

#ifdef __cplusplus
}
#endif

#endif
