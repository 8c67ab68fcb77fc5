#include "yuv420_to_rgba.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

uint8_t ExpectedChannel(double value) {
  const int truncated = static_cast<int>(value);
  return static_cast<uint8_t>(std::min(255, std::max(0, truncated)));
}

// Every (Y, U, V) once: a 4096 x 4096 frame whose chroma sample k holds
// U = k % 256, V = (k / 256) % 256 in blocks of 64 neighbours, and whose 2x2
// luma block j of those neighbours holds the four Y values 4j .. 4j + 3.
TEST(YUV420ToRGBA, EveryTripleBitForBit) {
  constexpr int side = 4096, half = side / 2;
  std::vector<uint8_t> y(static_cast<size_t>(side) * side), u(static_cast<size_t>(half) * half),
      v(u.size());
  for (int cy = 0; cy < half; ++cy)
    for (int cx = 0; cx < half; ++cx) {
      const uint32_t k = static_cast<uint32_t>(cy) * half + cx;
      const uint32_t pair = k >> 6, block = k & 63;
      u[k] = static_cast<uint8_t>(pair & 255);
      v[k] = static_cast<uint8_t>(pair >> 8);
      for (int d = 0; d < 4; ++d)
        y[static_cast<size_t>(2 * cy + d / 2) * side + 2 * cx + d % 2] =
            static_cast<uint8_t>(4 * block + d);
    }
  std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4), scalar(rgba.size());
  glimmerix::YUV420_To_RGBA(y.data(), u.data(), v.data(), rgba.data(), side, side);
  glimmerix::YUV420_To_RGBA_Scalar(y.data(), u.data(), v.data(), scalar.data(), side, side);
  EXPECT_TRUE(rgba == scalar);

  std::vector<bool> seen(1u << 24, false);
  size_t mismatches = 0;
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const size_t i = static_cast<size_t>(r) * side + c;
      const size_t k = static_cast<size_t>(r / 2) * half + c / 2;
      const int Y = y[i], U = u[k] - 128, V = v[k] - 128;
      seen[(static_cast<uint32_t>(Y) << 16) | (static_cast<uint32_t>(u[k]) << 8) | v[k]] = true;
      const uint8_t want[4] = {ExpectedChannel(1.4022 * V + Y),
                               ExpectedChannel((Y + (-0.3456) * U) + (-0.7145) * V),
                               ExpectedChannel(1.771 * U + Y), 255};
      if (!std::equal(want, want + 4, &rgba[4 * i]) && ++mismatches <= 5)
        ADD_FAILURE() << "Y " << Y << " U " << U + 128 << " V " << V + 128;
    }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
}

// Widths around the eight-pixel steps: the vector path and its scalar tail
// agree with the scalar path everywhere.
TEST(YUV420ToRGBA, VectorPathMatchesScalarAtEveryWidth) {
  std::mt19937 rng(7);
  for (int width = 1; width <= 41; ++width) {
    const int height = 3;
    // Chroma rows as the scalar path reads them (an odd width's last pixel
    // reads column width / 2).
    const size_t chroma = static_cast<size_t>(width / 2 + 1) * 2;
    std::vector<uint8_t> y(static_cast<size_t>(width) * height), u(chroma), v(chroma);
    for (auto* plane : {&y, &u, &v})
      for (uint8_t& b : *plane) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> fast(static_cast<size_t>(width) * height * 4), slow(fast.size());
    glimmerix::YUV420_To_RGBA(y.data(), u.data(), v.data(), fast.data(), width, height);
    glimmerix::YUV420_To_RGBA_Scalar(y.data(), u.data(), v.data(), slow.data(), width, height);
    EXPECT_TRUE(fast == slow) << "width " << width;
  }
}

TEST(YUV420ToRGBA, FixedPixelsAndEmptySizes) {
  struct Case {
    uint8_t y, u, v;
    uint8_t r, g, b;
  };
  const Case cases[] = {
      {128, 128, 128, 128, 128, 128},  // grey stays grey
      {255, 128, 255, 255, 164, 255},  // red clamps at 255
      {0, 0, 0, 0, 135, 0},            // negatives clamp at 0
      // 1.4022 * -1 + 10 = 8.5978 truncates to 8, not rounds to 9
      {10, 128, 127, 8, 10, 10},
  };
  for (const Case& c : cases) {
    const uint8_t y[4] = {c.y, c.y, c.y, c.y};
    uint8_t rgba[16] = {};
    glimmerix::YUV420_To_RGBA(y, &c.u, &c.v, rgba, 2, 2);
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(rgba[4 * p], c.r) << int(c.y) << " " << int(c.u) << " " << int(c.v);
      EXPECT_EQ(rgba[4 * p + 1], c.g);
      EXPECT_EQ(rgba[4 * p + 2], c.b);
      EXPECT_EQ(rgba[4 * p + 3], 255);
    }
  }
  uint8_t untouched[4] = {7, 7, 7, 7};
  const uint8_t plane[1] = {0};
  glimmerix::YUV420_To_RGBA(plane, plane, plane, untouched, 0, 5);
  glimmerix::YUV420_To_RGBA(plane, plane, plane, untouched, 5, -1);
  EXPECT_EQ(untouched[0], 7);
}

}  // namespace
