/* Fully connected (inner product) on packed weight panels, MatMul and batched
 * GEMM. Matrices of MatMul and BGemm: dims[1] columns, dims[2] rows, dims[3]
 * matrices. */
#ifndef MVR_OP3_FC_H
#define MVR_OP3_FC_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Input rows of K = input dims[0] values (M = dims[1] rows), weights N x K
 * (weight dims[0] = K, dims[1] = N). */
mvr_status mvr_fc_workspace_size(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                 const mvr_tensor_desc* weight, const mvr_tensor_desc* output,
                                 size_t* bytes);
mvr_status mvr_fc_packed_weight_size(const mvr_kernel_context* context,
                                     const mvr_tensor_desc* weight, size_t* bytes);
mvr_status mvr_fc_pack_weights(const mvr_kernel_context* context, const mvr_tensor_desc* weight,
                               const float* weights, float* packed);
/* y = x * W^T (fused multiply-adds in increasing k), then y += alpha * bias
 * when a bias is given; beta is not used. 2 for a non-FLOAT32 input. */
mvr_status mvr_fc_forward(const mvr_kernel_context* context, const float* alpha,
                          const mvr_tensor_desc* input, const float* x,
                          const mvr_tensor_desc* weight, const float* weights,
                          const float* packed, const float* bias, const float* beta,
                          const mvr_tensor_desc* output, float* y, void* workspace);
/* 7 for a null argument, 1 for a non-FLOAT32 descriptor, else 0. */
mvr_status mvr_fc_type_check(const mvr_kernel_context* context, const mvr_tensor_desc* desc,
                             const void* unused);

/* mode 1 A*B, 2 A*B^T, 3 A^T*B, 4 A^T*B^T; any other mode is refused (7). */
mvr_status mvr_matmul_workspace_size(const mvr_kernel_context* context, int32_t mode,
                                     const mvr_tensor_desc* a, const mvr_tensor_desc* b,
                                     const mvr_tensor_desc* output, size_t* bytes);
mvr_status mvr_matmul_forward(const mvr_kernel_context* context, int32_t mode,
                              const mvr_tensor_desc* a, const float* a_data,
                              const mvr_tensor_desc* b, const float* b_data, void* workspace,
                              const mvr_tensor_desc* output, float* out);

/* C_i = A_i * B_i for every matrix of A; exactly two inputs (7 otherwise). */
mvr_status mvr_bgemm_workspace_size(const mvr_kernel_context* context, int32_t count,
                                    const mvr_tensor_desc* const* inputs,
                                    const mvr_tensor_desc* output, size_t* bytes);
mvr_status mvr_bgemm_forward(const mvr_kernel_context* context, int32_t count,
                             const mvr_tensor_desc* const* inputs, const float* const* data,
                             void* workspace, const mvr_tensor_desc* output, float* out);

#ifdef __cplusplus
}
#endif

#endif
