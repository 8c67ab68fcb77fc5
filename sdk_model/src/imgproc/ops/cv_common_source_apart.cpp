// The source an operation on records reads when its destination may lie on
// it or a few rows off it.
#include <cstring>
#include <vector>

#include "cv_common_checks.h"
#include "dz/bytes_overlap.h"

namespace cv_common_ops {

namespace {

// Bytes from an image's first byte to the end of its last row's pixels: a
// caller's buffer holds them, not always the padding after its last row.
int64_t PixelSpan(const cv_image_t* image) {
  cv_image_t packed = *image;
  packed.stride = 0;
  return cv_image_step(image) - (cv_image_row_step(image) - cv_image_row_step(&packed));
}

// Bytes an image list reads from its first (or with a plane list, from each)
// image pointer: images of one buffer lie whole image steps apart.
int64_t RangeBytes(const cv_image_t* image) {
  if (image->plane_list != 0) return PixelSpan(image);
  return (ImageCount(image) - 1) * cv_image_step(image) + PixelSpan(image);
}

bool PixelsOverlap(const cv_image_t* a, const cv_image_t* b) {
  const int a_ranges = a->plane_list != 0 ? ImageCount(a) : 1;
  const int b_ranges = b->plane_list != 0 ? ImageCount(b) : 1;
  for (int i = 0; i < a_ranges; ++i) {
    for (int j = 0; j < b_ranges; ++j) {
      if (dz::BytesOverlap(cv_image_data_at(a, i), static_cast<size_t>(RangeBytes(a)),
                           cv_image_data_at(b, j), static_cast<size_t>(RangeBytes(b)))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

const cv_image_t* SourceApart(const cv_image_t* src, const cv_image_t* dst,
                              std::vector<unsigned char>* held, cv_image_t* apart) {
  // Rows shorter than their pixels the operations refuse themselves.
  if (src->device != CV_DEVICE_CPU || dst->device != CV_DEVICE_CPU || ImageCount(src) < 1 ||
      ImageCount(dst) < 1 || PixelSpan(src) <= 0 || PixelSpan(src) > cv_image_step(src) ||
      PixelSpan(dst) <= 0 || PixelSpan(dst) > cv_image_step(dst) || !PixelsOverlap(src, dst)) {
    return src;
  }
  // One buffer at the source's own steps, so the operation reads it as it
  // would have read the source; the padding after the last row stays zero.
  const int64_t step = cv_image_step(src);
  const int images = ImageCount(src);
  held->assign(static_cast<size_t>(step * images), 0);
  for (int i = 0; i < images; ++i) {
    std::memcpy(held->data() + i * step, cv_image_data_at(src, i),
                static_cast<size_t>(PixelSpan(src)));
  }
  *apart = *src;
  apart->data = held->data();
  apart->plane_list = 0;
  return apart;
}

}  // namespace cv_common_ops
