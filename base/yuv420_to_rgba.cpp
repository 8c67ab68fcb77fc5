#include "yuv420_to_rgba.h"

#include <cstddef>

namespace glimmerix {
namespace {

inline uint8_t TruncateToByte(double value) {
  // Values stay within about -230 .. 485, so the cast cannot overflow.
  const int truncated = static_cast<int>(value);
  return static_cast<uint8_t>(truncated < 0 ? 0 : (truncated > 255 ? 255 : truncated));
}

}  // namespace

void YUV420_To_RGBA(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* rgba, int width,
                    int height) {
  if (width < 1 || height < 1) return;
  const size_t w = static_cast<size_t>(width);
  const size_t chroma_stride = w / 2;
  for (size_t r = 0; r < static_cast<size_t>(height); ++r) {
    const uint8_t* y_row = y + r * w;
    const uint8_t* u_row = u + (r / 2) * chroma_stride;
    const uint8_t* v_row = v + (r / 2) * chroma_stride;
    uint8_t* out = rgba + r * w * 4;
    for (size_t c = 0; c < w; ++c) {
      const double Y = y_row[c];
      const double U = static_cast<int>(u_row[c / 2]) - 128;
      const double V = static_cast<int>(v_row[c / 2]) - 128;
      out[4 * c + 0] = TruncateToByte(1.4022 * V + Y);
      out[4 * c + 1] = TruncateToByte((Y + (-0.3456) * U) + (-0.7145) * V);
      out[4 * c + 2] = TruncateToByte(1.771 * U + Y);
      out[4 * c + 3] = 255;
    }
  }
}

}  // namespace glimmerix
