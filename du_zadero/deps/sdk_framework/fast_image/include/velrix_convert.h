// Scale conversions between bytes and floats, and split/merge between packed
// images and one plane per channel.
#pragma once

#include <cstdint>

#include "velrix_image.h"

// (source, destination, scale): d = s * scale (to float) or the byte of
// s * scale + 0.5 limited to 0..255 (to bytes).
mvr_status velrix_u8_to_f32_c1(const FastImageMat* src, const FastImageMat* dst, float scale);
mvr_status velrix_u8_to_f32_c3(const FastImageMat* src, const FastImageMat* dst, float scale);
mvr_status velrix_u8_to_f32_c4(const FastImageMat* src, const FastImageMat* dst, float scale);
mvr_status velrix_f32_to_u8_c1(const FastImageMat* src, const FastImageMat* dst, float scale);
mvr_status velrix_f32_to_u8_c3(const FastImageMat* src, const FastImageMat* dst, float scale);
mvr_status velrix_f32_to_u8_c4(const FastImageMat* src, const FastImageMat* dst, float scale);

// planes: the first of 3 or 4 consecutive headers; all are addressed with the
// first plane's step.
mvr_status velrix_merge_u8_c3(const FastImageMat* planes, const FastImageMat* dst);
mvr_status velrix_merge_f32_c3(const FastImageMat* planes, const FastImageMat* dst);
mvr_status velrix_merge_f32_c4(const FastImageMat* planes, const FastImageMat* dst);
// planes: 3 or 4 consecutive headers of the source's rows, or one header of
// channels x rows rows holding the planes one below the other.
mvr_status velrix_split_u8_c3(const FastImageMat* src, const FastImageMat* planes);
mvr_status velrix_split_f32_c3(const FastImageMat* src, const FastImageMat* planes);
mvr_status velrix_split_f32_c4(const FastImageMat* src, const FastImageMat* planes);

#define VELRIX_SCALE_KERNEL(name, S, D) \
  void name(int rows, int cols, int sstep, const S* src, int dstep, D* dst, float scale)
VELRIX_SCALE_KERNEL(velrix_u8_to_f32_c1_kernel, uint8_t, float);
VELRIX_SCALE_KERNEL(velrix_u8_to_f32_c3_kernel, uint8_t, float);
VELRIX_SCALE_KERNEL(velrix_u8_to_f32_c4_kernel, uint8_t, float);
VELRIX_SCALE_KERNEL(velrix_f32_to_u8_c1_kernel, float, uint8_t);
VELRIX_SCALE_KERNEL(velrix_f32_to_u8_c3_kernel, float, uint8_t);
VELRIX_SCALE_KERNEL(velrix_f32_to_u8_c4_kernel, float, uint8_t);
// Writes float(byte) * scale into every third float from dst on: one channel
// of a three-channel float image.
VELRIX_SCALE_KERNEL(velrix_u8_plane_to_f32_c3_kernel, uint8_t, float);

#define VELRIX_MERGE_KERNEL(name, T) \
  void name(int rows, int cols, int pstep, const T* const* planes, int dstep, T* dst)
#define VELRIX_SPLIT_KERNEL(name, T) \
  void name(int rows, int cols, int sstep, const T* src, int pstep, T* const* planes)
VELRIX_MERGE_KERNEL(velrix_merge_u8_c3_kernel, uint8_t);
VELRIX_MERGE_KERNEL(velrix_merge_u8_c4_kernel, uint8_t);
VELRIX_MERGE_KERNEL(velrix_merge_f32_c3_kernel, float);
VELRIX_MERGE_KERNEL(velrix_merge_f32_c4_kernel, float);
VELRIX_SPLIT_KERNEL(velrix_split_u8_c3_kernel, uint8_t);
VELRIX_SPLIT_KERNEL(velrix_split_u8_c4_kernel, uint8_t);
VELRIX_SPLIT_KERNEL(velrix_split_f32_c3_kernel, float);
VELRIX_SPLIT_KERNEL(velrix_split_f32_c4_kernel, float);
