/*
 * Turns a packed image by quarter turns, moving whole pixels without looking at their channels.
 * rotate_pixel_buffer checks its arguments, allocates the result and picks the Turn instance for
 * the pixel size. Width and height are exchanged only once the copy is done, so a refused call
 * leaves them alone.
 */
#include "head_pose/rotate_pixel_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "utils/log.h"

namespace dovoradad {

namespace {

// One copy loop per pixel size; N bytes move as a whole. The image is walked
// in square tiles so that the turned writes of a tile stay in cache.
template <int N>
void Turn(const unsigned char* src, int64_t w, int64_t h, int rotation, unsigned char* dst) {
  constexpr int64_t kTile = 32;
  for (int64_t y0 = 0; y0 < h; y0 += kTile) {
    const int64_t y1 = std::min(h, y0 + kTile);
    for (int64_t x0 = 0; x0 < w; x0 += kTile) {
      const int64_t x1 = std::min(w, x0 + kTile);
      for (int64_t y = y0; y < y1; ++y) {
        const unsigned char* row = src + y * w * N;
        for (int64_t x = x0; x < x1; ++x) {
          int64_t at;
          // For odd rotations a result row is h pixels long. In a 3 x 2 image, pixel (0, 0) goes
          // to index 1, the top right corner, for rotation 1, and to index 4, the bottom left, for
          // rotation 3.
          if (rotation == 1)
            at = x * h + (h - 1 - y);
          else if (rotation == 2)
            at = (h - 1 - y) * w + (w - 1 - x);
          else
            at = (w - 1 - x) * h + y;
          std::memcpy(dst + at * N, row + x * N, N);
        }
      }
    }
  }
}

}  // namespace

int RotatePixelSize(int format) {
  switch (format) {
    case 4:
    case 6:
    case 8: return 4;
    case 5:
    case 7: return 3;
    default: return 1;
  }
}

void rotate_pixel_buffer(const unsigned char* pixels, int format, int* width, int* height,
                         int rotation, unsigned char** output) {
  if (!output) return;
  *output = nullptr;
  if (!pixels || !width || !height || rotation < 0 || rotation > 3 || *width < 0 || *height < 0) {
    DZ_LOGE("rotate pixel buffer refused, pixels: %p, rotation: %d, size: %d x %d",
            static_cast<const void*>(pixels), rotation, width ? *width : -1, height ? *height : -1);
    return;
  }
  // The output aliases the input here, so the caller must compare the two pointers before
  // releasing the output.
  if (rotation == 0) {
    *output = const_cast<unsigned char*>(pixels);
    return;
  }
  const int size = RotatePixelSize(format);
  const int64_t w = *width, h = *height;
  const int64_t bytes = w * h * size;
  if (bytes > INT32_MAX) {
    DZ_LOGE("rotate pixel buffer: %lld bytes exceed the limit", static_cast<long long>(bytes));
    return;
  }
  // An empty image asks for zero bytes, which still yields a non-null array that must be released.
  unsigned char* out = new (std::nothrow) unsigned char[static_cast<size_t>(bytes)];
  if (!out) {
    DZ_LOGE("rotate pixel buffer: cannot allocate %lld bytes", static_cast<long long>(bytes));
    return;
  }
  switch (size) {
    case 4: Turn<4>(pixels, w, h, rotation, out); break;
    case 3: Turn<3>(pixels, w, h, rotation, out); break;
    default: Turn<1>(pixels, w, h, rotation, out); break;
  }
  *output = out;
  if (rotation != 2) {
    *width = static_cast<int>(h);
    *height = static_cast<int>(w);
  }
}

}  // namespace dovoradad
