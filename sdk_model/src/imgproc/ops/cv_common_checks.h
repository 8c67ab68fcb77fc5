// Checks shared by the operations on cv_image_t records.
#pragma once

#include <cstdint>
#include <vector>

#include "cv_common_image_utilities.h"

namespace cv_common_ops {

// Two records describe compatible batches when both hold at most one image
// or both hold the same number.
inline bool NumbersMatch(const cv_image_t* a, const cv_image_t* b) {
  return (a->number < 2 && b->number < 2) || a->number == b->number;
}

inline bool HasPixels(const cv_image_t* image) {
  return image != nullptr && image->data != nullptr;
}

// Images an operation walks: a number of 0 reads as 1, a negative one as none.
inline int ImageCount(const cv_image_t* image) {
  return image->number < 0 ? 0 : (image->number == 0 ? 1 : image->number);
}

// Row step of a record of bytes_per_pixel bytes a pixel: its stride, or for a
// stride of 0 its own rows packed (its width, whatever part of it an
// operation uses); -1 when the stride is shorter than such a row.
inline int64_t RowStep(const cv_image_t* image, int64_t bytes_per_pixel) {
  const int64_t row_bytes = static_cast<int64_t>(image->width) * bytes_per_pixel;
  if (image->stride == 0) return row_bytes;
  return image->stride < row_bytes ? -1 : image->stride;
}

// The image core and the fast library write a destination while they still
// read the source, so a destination on the source or a few rows off it would
// have them read pixels already overwritten. The record an operation reads:
// src itself, or, when the pixels of the two (CPU) records overlap, a record
// of a copy of src's images in `held`.
const cv_image_t* SourceApart(const cv_image_t* src, const cv_image_t* dst,
                              std::vector<unsigned char>* held, cv_image_t* apart);

}  // namespace cv_common_ops
