// Images of every exported format with padded rows, for the utility tests.
#pragma once

#include <cstring>
#include <random>
#include <vector>

#include "du_zadero_image.h"

namespace image_test {

inline bool IsYuv420(int format) { return format >= 1 && format <= 3; }

inline int BytesPerPixel(int format) {
  if (format == 5 || format == 7) return 3;
  if (format == 4 || format == 6 || format == 8) return 4;
  return 1;
}

// Rows of storage an image occupies (4:2:0 frames: luma plus chroma rows).
inline int StorageRows(int format, int height) { return IsYuv420(format) ? height * 3 / 2 : height; }

// An image with its own buffer; padding bytes hold `pad_value`.
struct TestImage {
  std::vector<unsigned char> buffer;
  gx_image_t image{};

  TestImage(int format, int width, int height, int padding, unsigned seed = 1,
            unsigned char pad_value = 0xA5) {
    const int row = width * BytesPerPixel(format);
    const int stride = row + padding;
    buffer.assign(static_cast<size_t>(stride) * StorageRows(format, height), pad_value);
    std::mt19937 rng(seed);
    for (auto& b : buffer) b = static_cast<unsigned char>(rng());
    for (int r = 0; r < StorageRows(format, height); ++r) {
      for (int i = row; i < stride; ++i) buffer[r * stride + i] = pad_value;
    }
    image = {buffer.data(), static_cast<gx_pixel_format>(format), width, height, stride, 0.0};
  }

  // The meaningful bytes of each row, packed. I420 chroma rows are half a
  // stride apart (two to each stride of storage).
  std::vector<unsigned char> Packed() const {
    const int row = image.width * BytesPerPixel(image.pixel_format);
    std::vector<unsigned char> out;
    if (image.pixel_format == GX_PIX_FMT_YUV420P) {
      for (int r = 0; r < image.height; ++r) {
        out.insert(out.end(), buffer.begin() + r * image.stride,
                   buffer.begin() + r * image.stride + row);
      }
      const size_t chroma = static_cast<size_t>(image.height) * image.stride;
      for (int k = 0; k < image.height; ++k) {
        const size_t at = chroma + static_cast<size_t>(k) * (image.stride / 2);
        out.insert(out.end(), buffer.begin() + at, buffer.begin() + at + image.width / 2);
      }
      return out;
    }
    for (int r = 0; r < StorageRows(image.pixel_format, image.height); ++r) {
      out.insert(out.end(), buffer.begin() + r * image.stride,
                 buffer.begin() + r * image.stride + row);
    }
    return out;
  }
};

// A packed copy of an image (same pixels, stride = row bytes).
inline TestImage PackedCopy(const TestImage& src) {
  TestImage out(src.image.pixel_format, src.image.width, src.image.height, 0);
  out.buffer = src.Packed();
  out.image.data = out.buffer.data();
  return out;
}

}  // namespace image_test
