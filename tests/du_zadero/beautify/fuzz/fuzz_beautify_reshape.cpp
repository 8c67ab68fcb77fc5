// libFuzzer: random faces (NaN, coincident, huge coordinates) and random
// slots through the reshape operations: the result is finite or the face is
// left unmoved.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "beautify/reshape/reshape_operations.h"

using dovoradad::beautify::DensePixels;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  float slots[36] = {};
  uint64_t active = 0;
  float yaw = 0, diagonal = 0;
  size_t at = 0;
  auto next = [&](float& v) {
    if (at + 4 > size) return false;
    std::memcpy(&v, data + at, 4);
    at += 4;
    return true;
  };
  if (size >= 8) {
    std::memcpy(&active, data, 8);
    at = 8;
  }
  for (float& s : slots) next(s);
  next(yaw);
  next(diagonal);
  DensePixels points(460);
  for (auto& p : points) {
    if (!next(p.x) || !next(p.y)) break;
  }
  const DensePixels before = points;
  const dovoradad::beautify::ReshapeFrame frame{slots, active, yaw, diagonal, 720.0f};
  const bool moved = dovoradad::beautify::RunReshapeOperations(frame, points);
  if (!moved) {
    if (std::memcmp(before.data(), points.data(), sizeof(points[0]) * points.size()) != 0) __builtin_trap();
  } else {
    for (const auto& p : points)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) __builtin_trap();
  }
  return 0;
}
