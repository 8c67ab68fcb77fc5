// Operations on cv_image_t records. Every operation returns 0 or a negative
// result code: -1 bad argument, -3 out of memory, -6 mismatched pixel formats.
// Two records' `number` values must both be below 2 or be equal. A source and
// destination may hold the same pixels or overlap: the result is the one a
// separate destination gets.
#pragma once

#include "cv_common_image_utilities.h"

typedef struct cv_rect_t {
  int left;
  int top;
  int right;   // exclusive
  int bottom;  // exclusive
} cv_rect_t;

typedef enum cv_image_resize_method {
  CV_IMAGE_RESIZE_BILINEAR = 0,
  CV_IMAGE_RESIZE_AREA = 1,
} cv_image_resize_method;

// Crop size and reference points (crop coordinates) of the aligned face crop.
constexpr int kFaceCropWidth = 178;
constexpr int kFaceCropHeight = 218;

extern "C" {

// Converts the source into the destination's format (same size). GRAY16 to
// GRAY8 stretches the value range, cutting 0.01 % of the pixels at each end.
int cv_common_color_convert(const cv_image_t* src, cv_image_t* dst);
// Resizes into the destination's size; method is a cv_image_resize_method.
int cv_common_resize(const cv_image_t* src, cv_image_t* dst, int method);
// Clockwise rotation by 0, 90, 180 or 270 degrees into a destination of the
// turned size.
int cv_common_rotate(const cv_image_t* src, cv_image_t* dst, int degrees);
// Copies the rectangle into a destination of its size.
int cv_common_crop(const cv_image_t* src, const cv_rect_t* rect, cv_image_t* dst);
// Mirrors every row in place.
int cv_common_flip(cv_image_t* image);
// Equalises GRAY8 images. A failure of the fast image library comes back as
// -1.
int cv_common_histogram_equalization(const cv_image_t* src, cv_image_t* dst);
// Splits rows of interleaved unsigned 16-bit pairs (4 x width bytes a row)
// into two GRAY8 records: the second value of each pair, saturated, into
// `first`, the first value into `second`. Either record may overlap the
// pairs.
int cv_common_split_u16_pairs(const uint16_t* pairs, int width, int rows, cv_image_t* first,
                              cv_image_t* second);
// Warps src so that src_points land on dst_points (count >= 2 pairs of x, y
// floats) by the least-squares non-reflective similarity. border_mode: 0
// outside pixels 0, 1 mid-grey, 2 edge repeated. -1 for points that are not
// finite or that lie all at one place on either side (no similarity fits).
int cv_common_warp_by_points(const cv_image_t* src, const float* src_points, int count,
                             const float* dst_points, cv_image_t* dst, int border_mode);
// A new 178 x 218 face image aligned on the eyes and the mouth centre of a
// 21- or 106-point landmark set. *out is null unless the result is 0; the
// caller releases it with cv_image_release.
int cv_common_align_face_crop(const cv_image_t* image, const float* points, int count,
                              cv_image_t** out, int border_mode);

}  // extern "C"
