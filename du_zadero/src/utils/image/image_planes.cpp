// Packing of a multi-plane image (separate luma and chroma planes at their own
// strides) into one buffer.
#include <cstring>

#include "utils_image.h"

namespace dovoradad {

namespace {

void CopyRows(const unsigned char* src, int stride, int64_t row_bytes, int rows,
              unsigned char* dst) {
  // Rows without padding lie end to end, so one copy takes them all; otherwise the loop below
  // drops the padding after each row.
  if (stride == row_bytes) {
    std::memcpy(dst, src, static_cast<size_t>(row_bytes * rows));
    return;
  }
  for (int r = 0; r < rows; ++r) {
    std::memcpy(dst + r * row_bytes, src + static_cast<int64_t>(r) * stride,
                static_cast<size_t>(row_bytes));
  }
}

}  // namespace

void utils_copy_planes_to_buffer(const unsigned char* const planes[3], const int strides[3],
                                 int pixel_format, int width, int height, unsigned char* dst) {
  if (planes == nullptr || strides == nullptr || planes[0] == nullptr || dst == nullptr ||
      width < 1 || height < 1) {
    return;
  }
  // Without a second plane, the first must already hold the whole image packed, chroma included:
  // its stride is not consulted here.
  if (planes[1] == nullptr) {
    std::memcpy(dst, planes[0], static_cast<size_t>(utils_image_buffer_size(width, height,
                                                                            pixel_format)));
    return;
  }
  CopyRows(planes[0], strides[0], width, height, dst);
  const int64_t luma = static_cast<int64_t>(width) * height;
  if (pixel_format == GX_PIX_FMT_NV12 || pixel_format == GX_PIX_FMT_NV21) {
    // An interleaved chroma row holds width / 2 pairs of two bytes, so it is as long as a luma row
    // and only the row count halves.
    CopyRows(planes[1], strides[1], width, height / 2, dst + luma);
  } else if (pixel_format == GX_PIX_FMT_YUV420P && planes[2] != nullptr) {
    CopyRows(planes[1], strides[1], width / 2, height / 2, dst + luma);
    // The second chroma plane follows a quarter of the luma size after the first: at 640 x 480
    // luma is 307200 bytes, so the chroma planes start at 307200 and 384000.
    CopyRows(planes[2], strides[2], width / 2, height / 2, dst + luma * 5 / 4);
  }
}

}  // namespace dovoradad
