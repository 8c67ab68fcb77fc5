// Rotation by quarter turns clockwise (90, 180, 270) into a separate
// destination that already has the turned size. Packed images of 1 to 4
// channels (bytes or floats, copied bit for bit) and whole 4:2:0 frames in one
// header (rows = 3H/2): NV12/NV21 chroma pairs move as one unit; I420 chroma
// follows the two-half-rows-per-step layout of the frame.
// Statuses: 6 null pointer, 14 header not initialised, 7 angle or size,
// 11 (I420 with padded rows) scratch planes could not be allocated.
#pragma once

#include "velrix_image.h"

#define VELRIX_ROTATE_ENTRY(name) \
  mvr_status name(const FastImageMat* src, const FastImageMat* dst, float angle)

VELRIX_ROTATE_ENTRY(velrix_rotate_u8_c1);
VELRIX_ROTATE_ENTRY(velrix_rotate_u8_c2);
VELRIX_ROTATE_ENTRY(velrix_rotate_u8_c3);
VELRIX_ROTATE_ENTRY(velrix_rotate_u8_c4);
VELRIX_ROTATE_ENTRY(velrix_rotate_f32_c1);
VELRIX_ROTATE_ENTRY(velrix_rotate_f32_c2);
VELRIX_ROTATE_ENTRY(velrix_rotate_f32_c3);
VELRIX_ROTATE_ENTRY(velrix_rotate_f32_c4);
VELRIX_ROTATE_ENTRY(velrix_rotate_nv12);
VELRIX_ROTATE_ENTRY(velrix_rotate_nv21);
VELRIX_ROTATE_ENTRY(velrix_rotate_i420);
