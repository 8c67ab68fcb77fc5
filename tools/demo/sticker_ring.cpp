#include "sticker_ring.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <stb/stb_image_write.h>

namespace {
constexpr int kRingSide = 256;
}  // namespace

std::string PngBytes(int width, int height, int channels, const unsigned char* pixels) {
  std::string png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
      },
      &png, width, height, channels, pixels, width * channels);
  return png;
}

std::string RingPng() {
  std::vector<unsigned char> rgba(static_cast<size_t>(kRingSide) * kRingSide * 4, 0);
  for (int y = 0; y < kRingSide; ++y)
    for (int x = 0; x < kRingSide; ++x) {
      const double dx = x + 0.5 - kRingSide / 2.0, dy = (y + 0.5 - kRingSide / 2.0) * 0.8;
      const double r = std::sqrt(dx * dx + dy * dy), edge = std::fabs(r - 104.0);
      if (edge > 14.0) continue;
      const double angle = std::atan2(dy, dx);
      unsigned char* p = &rgba[(static_cast<size_t>(y) * kRingSide + x) * 4];
      p[0] = static_cast<unsigned char>(127 + 127 * std::cos(angle));
      p[1] = static_cast<unsigned char>(127 + 127 * std::cos(angle + 2.1));
      p[2] = static_cast<unsigned char>(127 + 127 * std::cos(angle + 4.2));
      p[3] = static_cast<unsigned char>(220.0 * std::min(1.0, (14.0 - edge) / 4.0));
    }
  return PngBytes(kRingSide, kRingSide, 4, rgba.data());
}

std::string RingPartDescription() {
  std::string anchors;
  for (int k = 0; k < 106; ++k)
    anchors += std::string(k ? "," : "") + "{\"x\":128,\"y\":128,\"index\":" + std::to_string(k) + "}";
  return "{\"positionType\":4,\"width\":256,\"height\":256,\"rotateCenter\":[{\"x\":128,\"y\":128}],"
         "\"position\":{\"positionX\":[" + anchors + "]},"
         "\"scale\":{\"scaleX\":{\"pointA\":[{\"x\":0,\"y\":0,\"index\":0}],"
         "\"pointB\":[{\"x\":190,\"y\":0,\"index\":32}]}}}";
}
