// Element-wise float arithmetic on images of 1, 3 or 4 interleaved channels.
// Two-image forms take (a, b, dst); image-and-scalar forms (src, dst, x). The
// destination may be one of the sources. Products are rounded before sums.
#pragma once

#include "velrix_image.h"

#define VELRIX_ARITH2(name) \
  mvr_status name(const FastImageMat* a, const FastImageMat* b, const FastImageMat* dst)
#define VELRIX_ARITH1(name) mvr_status name(const FastImageMat* src, const FastImageMat* dst, float x)

VELRIX_ARITH2(velrix_add_f32_c1);  // dst = a + b
VELRIX_ARITH2(velrix_add_f32_c3);
VELRIX_ARITH2(velrix_add_f32_c4);
VELRIX_ARITH2(velrix_mul_f32);  // dst = a * b
VELRIX_ARITH2(velrix_mul_f32_c3);
VELRIX_ARITH2(velrix_mul_f32_c4);
VELRIX_ARITH2(velrix_div_f32);  // dst = a / b
VELRIX_ARITH2(velrix_div_f32_c3);
VELRIX_ARITH2(velrix_div_f32_c4);
VELRIX_ARITH2(velrix_mla_f32);  // dst = dst + a * b
VELRIX_ARITH2(velrix_mla_f32_c3);
VELRIX_ARITH2(velrix_mla_f32_c4);
VELRIX_ARITH2(velrix_mls_f32);  // dst = dst - a * b
VELRIX_ARITH2(velrix_mls_f32_c3);
VELRIX_ARITH2(velrix_mls_f32_c4);
VELRIX_ARITH1(velrix_add_scalar_f32);  // dst = src + x
VELRIX_ARITH1(velrix_add_scalar_f32_c3);
VELRIX_ARITH1(velrix_add_scalar_f32_c4);
VELRIX_ARITH1(velrix_scale_f32);  // dst = src * x
VELRIX_ARITH1(velrix_scale_f32_c3);
VELRIX_ARITH1(velrix_scale_f32_c4);
