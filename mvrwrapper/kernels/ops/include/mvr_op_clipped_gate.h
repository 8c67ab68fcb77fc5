/* The product of two affine maps of one value, one of them clipped, in one
 * pass: y = f * g or g * f (gate_first), f = x * a1 + b1 and
 * g = min(max(x * a2 + b2, 0), 6), as two whole-tensor Scales, a ReLU6 and
 * an Eltwise product compute it one after the other (the hard-swish chains
 * of converted networks): the same operations in the same order on every
 * element, so the same bits, with neither map stored. */
#ifndef MVR_OP_CLIPPED_GATE_H
#define MVR_OP_CLIPPED_GATE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_clipped_gate {
  float a1, b1, a2, b2;
  int gate_first; /* the product's first factor is the clipped map */
} mvr_clipped_gate;

/* Elements [first, end) of x into y (y may be x). */
void mvr_clipped_gate_f32(const mvr_clipped_gate* gate, int64_t first, int64_t end, const float* x, float* y);
/* The whole tensor, cut among the context's workers; refused for a
 * non-FLOAT32 tensor (MVR_NOT_SUPPORTED). */
mvr_status mvr_clipped_gate_forward(const mvr_kernel_context* context, const mvr_clipped_gate* gate,
                                    const mvr_tensor_desc* desc, const float* x, float* y);

#ifdef __cplusplus
}
#endif

#endif
