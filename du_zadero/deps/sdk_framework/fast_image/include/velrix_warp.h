// Affine and perspective warps. The matrix maps destination positions to
// source positions (invert a forward transform first): affine 2 x 3, row
// major, perspective 3 x 3. Interpolation 0 is nearest, 1 bilinear, anything
// else returns 2 without writing. Affine border mode 5 leaves destination
// pixels whose bilinear neighbourhood leaves the source untouched; any other
// mode reads outside neighbours as 0. Statuses: 6 null pointer, 14 header not
// initialised, 2 unknown interpolation, 7 a step that cannot hold its row or
// (affine) a source beyond the fixed-point range, 11 scratch tables could not
// be allocated.
#pragma once

#include "velrix_image.h"

#define VELRIX_WARP_AFFINE_ENTRY(name)                                                 \
  mvr_status name(const FastImageMat* src, const float* matrix, int32_t interpolation, \
                  const FastImageMat* dst, int32_t border_mode)
#define VELRIX_WARP_PERSPECTIVE_ENTRY(name)                                            \
  mvr_status name(const FastImageMat* src, const float* matrix, int32_t interpolation, \
                  const FastImageMat* dst)

VELRIX_WARP_AFFINE_ENTRY(velrix_warp_affine_u8_c1);
VELRIX_WARP_AFFINE_ENTRY(velrix_warp_affine_u8_c3);
VELRIX_WARP_AFFINE_ENTRY(velrix_warp_affine_u8_c4);
VELRIX_WARP_AFFINE_ENTRY(velrix_warp_affine_f32_c1);
VELRIX_WARP_AFFINE_ENTRY(velrix_warp_affine_f32_c3);
VELRIX_WARP_AFFINE_ENTRY(velrix_warp_affine_f32_c4);

VELRIX_WARP_PERSPECTIVE_ENTRY(velrix_warp_perspective_u8_c1);
VELRIX_WARP_PERSPECTIVE_ENTRY(velrix_warp_perspective_u8_c3);
VELRIX_WARP_PERSPECTIVE_ENTRY(velrix_warp_perspective_u8_c4);
VELRIX_WARP_PERSPECTIVE_ENTRY(velrix_warp_perspective_f32_c1);
VELRIX_WARP_PERSPECTIVE_ENTRY(velrix_warp_perspective_f32_c3);
VELRIX_WARP_PERSPECTIVE_ENTRY(velrix_warp_perspective_f32_c4);
// Byte grey in, float grey out: nearest stores 0.0 .. 255.0, bilinear 0 .. 1.
VELRIX_WARP_PERSPECTIVE_ENTRY(velrix_warp_perspective_u8_to_f32_c1);
