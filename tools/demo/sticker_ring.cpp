/*
 * Draws a coloured elliptical ring pixel by pixel, encodes it as a PNG and zips it in memory with
 * a JSON description into an effect package. RingPackage calls the other two functions, and
 * nothing is kept between calls. The picture's size and centre appear again as literals in the
 * JSON, so they must change together with the constants.
 */
#include "sticker_ring.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "demo_package.h"

namespace {
// The ring is an ellipse 1.25 times as tall as it is wide (a face's shape):
// its picture is as much taller, so no part of it is cut off.
constexpr int kRingWidth = 256, kRingHeight = 320;
}  // namespace

std::string RingPng() {
  std::vector<unsigned char> rgba(static_cast<size_t>(kRingWidth) * kRingHeight * 4, 0);
  for (int y = 0; y < kRingHeight; ++y)
    for (int x = 0; x < kRingWidth; ++x) {
      // Shrinking dy by 0.8 stretches the ring: its outer radius of 118 reaches 147.5 rows from
      // the centre, within the 160 available.
      const double dx = x + 0.5 - kRingWidth / 2.0, dy = (y + 0.5 - kRingHeight / 2.0) * 0.8;
      const double r = std::sqrt(dx * dx + dy * dy), edge = std::fabs(r - 104.0);
      if (edge > 14.0) continue;
      const double angle = std::atan2(dy, dx);
      unsigned char* p = &rgba[(static_cast<size_t>(y) * kRingWidth + x) * 4];
      p[0] = static_cast<unsigned char>(127 + 127 * std::cos(angle));
      p[1] = static_cast<unsigned char>(127 + 127 * std::cos(angle + 2.1));
      p[2] = static_cast<unsigned char>(127 + 127 * std::cos(angle + 4.2));
      // Alpha holds 220 up to 10 from the ring's middle line, then falls linearly to zero at 14;
      // at 12 it is 110.
      p[3] = static_cast<unsigned char>(220.0 * std::min(1.0, (14.0 - edge) / 4.0));
    }
  return PngBytes(kRingWidth, kRingHeight, 4, rgba.data());
}

std::string RingPartDescription() {
  std::string anchors;
  for (int k = 0; k < 106; ++k)
    anchors += std::string(k ? "," : "") + "{\"x\":128,\"y\":160,\"index\":" + std::to_string(k) + "}";
  return "{\"positionType\":4,\"width\":256,\"height\":320,\"rotateCenter\":[{\"x\":128,\"y\":160}],"
         "\"position\":{\"positionX\":[" + anchors + "]},"
         "\"scale\":{\"scaleX\":{\"pointA\":[{\"x\":0,\"y\":0,\"index\":0}],"
         "\"pointB\":[{\"x\":190,\"y\":0,\"index\":32}]}}}";
}

std::string RingPackage() {
  const std::string json = "{\"version\":\"2.0\",\"parts\":{\"halo\":" + RingPartDescription() + "}}";
  return ZipPackage({{"ring/ring.json", json}, {"ring/halo/halo_000.png", RingPng()}});
}
