// Crop: copies the destination-sized rectangle whose top-left corner is
// `offset` out of the source, optionally multiplying every value by `scale`
// (scale 1 copies bit for bit). Byte entry points take whole scale factors.
#pragma once

#include <cstdint>

#include "velrix_image.h"

mvr_status velrix_crop_u8_c1(const FastImageMat* src, VelrixPoint offset, uint32_t scale,
                             const FastImageMat* dst);
mvr_status velrix_crop_u8_c2(const FastImageMat* src, VelrixPoint offset, uint32_t scale,
                             const FastImageMat* dst);
mvr_status velrix_crop_u8_c3(const FastImageMat* src, VelrixPoint offset, uint32_t scale,
                             const FastImageMat* dst);
mvr_status velrix_crop_u8_c4(const FastImageMat* src, VelrixPoint offset, uint32_t scale,
                             const FastImageMat* dst);
mvr_status velrix_crop_f32_c1(const FastImageMat* src, VelrixPoint offset, float scale,
                              const FastImageMat* dst);
mvr_status velrix_crop_f32_c2(const FastImageMat* src, VelrixPoint offset, float scale,
                              const FastImageMat* dst);
mvr_status velrix_crop_f32_c3(const FastImageMat* src, VelrixPoint offset, float scale,
                              const FastImageMat* dst);
mvr_status velrix_crop_f32_c4(const FastImageMat* src, VelrixPoint offset, float scale,
                              const FastImageMat* dst);

// (row offset, column offset, source step, source, destination rows, cols,
// step, destination, scale); steps in elements.
#define VELRIX_CROP_KERNEL(name, T)                                                      \
  void name(int y, int x, int sstep, const T* src, int drows, int dcols, int dstep, T* dst, \
            float scale)
VELRIX_CROP_KERNEL(velrix_crop_u8_c1_kernel, uint8_t);
VELRIX_CROP_KERNEL(velrix_crop_u8_c2_kernel, uint8_t);
VELRIX_CROP_KERNEL(velrix_crop_u8_c3_kernel, uint8_t);
VELRIX_CROP_KERNEL(velrix_crop_scale_u8_c3_kernel, uint8_t);
VELRIX_CROP_KERNEL(velrix_crop_u8_c4_kernel, uint8_t);
VELRIX_CROP_KERNEL(velrix_crop_copy_u8_c4_kernel, uint8_t);
VELRIX_CROP_KERNEL(velrix_crop_scale_u8_c4_kernel, uint8_t);
VELRIX_CROP_KERNEL(velrix_crop_f32_c1_kernel, float);
VELRIX_CROP_KERNEL(velrix_crop_f32_c2_kernel, float);
VELRIX_CROP_KERNEL(velrix_crop_f32_c3_kernel, float);
VELRIX_CROP_KERNEL(velrix_crop_f32_c4_kernel, float);
VELRIX_CROP_KERNEL(velrix_crop_copy_f32_c4_kernel, float);
