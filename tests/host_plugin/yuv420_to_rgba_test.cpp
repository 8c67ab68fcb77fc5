#include "yuv420_to_rgba.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "gl/texture_readback.h"
#include "gl_test_fixture.h"

namespace {

uint8_t ExpectedChannel(double value) {
  const int truncated = static_cast<int>(value + 0.5);
  return static_cast<uint8_t>(std::min(255, std::max(0, truncated)));
}

// The library's limited-range I420 weights (20 fractional bits).
constexpr double kOne = 1048576.0;
constexpr double kLuma = 1220542 / kOne, kRV = 1673527 / kOne, kGU = -409993 / kOne,
                 kGV = -852492 / kOne, kBU = 2116026 / kOne;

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

  // Raw pointers and a byte per triple: the sweep's 16.7 million pixels
  // spent most of their time in container calls in the unoptimised build.
  std::vector<uint8_t> seen(1u << 24, 0);
  uint8_t* seen_at = seen.data();
  const uint8_t *yp = y.data(), *up = u.data(), *vp = v.data(), *out = rgba.data();
  size_t mismatches = 0;
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const size_t i = static_cast<size_t>(r) * side + c;
      const size_t k = static_cast<size_t>(r / 2) * half + c / 2;
      const int Y = yp[i], U = up[k] - 128, V = vp[k] - 128;
      seen_at[(static_cast<uint32_t>(Y) << 16) | (static_cast<uint32_t>(up[k]) << 8) | vp[k]] = 1;
      const double L = kLuma * (Y - 16);
      const uint8_t want[4] = {ExpectedChannel(kRV * V + L),
                               ExpectedChannel((L + kGU * U) + kGV * V),
                               ExpectedChannel(kBU * U + L), 255};
      if (std::memcmp(want, out + 4 * i, 4) != 0 && ++mismatches <= 5)
        ADD_FAILURE() << "Y " << Y << " U " << U + 128 << " V " << V + 128;
    }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(std::memchr(seen.data(), 0, seen.size()), nullptr) << "a triple never occurred";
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
    // Against the formula, with chroma rows width / 2 apart as the header
    // says (an odd width's last pixel reads column width / 2).
    size_t mismatches = 0;
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) {
        const size_t i = static_cast<size_t>(r) * width + c;
        const size_t k = static_cast<size_t>(r / 2) * (width / 2) + c / 2;
        const double L = kLuma * (y[i] - 16), U = u[k] - 128, V = v[k] - 128;
        const uint8_t want[4] = {ExpectedChannel(kRV * V + L),
                                 ExpectedChannel((L + kGU * U) + kGV * V),
                                 ExpectedChannel(kBU * U + L), 255};
        if (std::memcmp(want, slow.data() + 4 * i, 4) != 0) ++mismatches;
      }
    EXPECT_EQ(mismatches, 0u) << "width " << width;
  }
}

TEST(YUV420ToRGBA, FixedPixelsAndEmptySizes) {
  struct Case {
    uint8_t y, u, v;
    uint8_t r, g, b;
  };
  const Case cases[] = {
      {16, 128, 128, 0, 0, 0},         // video black
      {235, 128, 128, 255, 255, 255},  // video white
      {128, 128, 128, 130, 130, 130},  // grey stretched about black
      {255, 128, 255, 255, 175, 255},  // red clamps at 255
      {0, 0, 0, 0, 135, 0},            // negatives clamp at 0
      // luma 20 gives 4.656: rounded to 5 in blue, 6.75 to 6 in red
      {20, 128, 129, 6, 4, 5},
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

// A picture the library writes back into the host frame as I420 and the
// plug-in reads again comes back with its levels: both sides use the same
// limited range. Flat 2 x 2 blocks keep the chroma subsampling out of it.
class YUV420RoundTripTest : public dz_test::GLTest {};

TEST_F(YUV420RoundTripTest, ReadBackThenDecodeKeepsThePicture) {
  constexpr int w = 32, h = 16;
  std::mt19937 rng(11);
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int by = 0; by < h / 2; ++by)
    for (int bx = 0; bx < w / 2; ++bx) {
      uint8_t colour[3];
      for (uint8_t& c : colour) c = static_cast<uint8_t>(rng());
      // The first blocks hold black, white and grey.
      const int k = by * (w / 2) + bx;
      const uint8_t level = k == 0 ? 0 : k == 1 ? 255 : 128;
      if (k < 3) std::fill(colour, colour + 3, level);
      for (int d = 0; d < 4; ++d) {
        uint8_t* p = &rgba[(static_cast<size_t>(2 * by + d / 2) * w + 2 * bx + d % 2) * 4];
        std::copy(colour, colour + 3, p);
        p[3] = 255;
      }
    }
  const GLuint texture = dz_test::RawTexture(w, h, rgba.data());
  std::vector<uint8_t> i420(static_cast<size_t>(w) * h * 3 / 2);
  dovoradad::GXTextureReadback readback;
  ASSERT_EQ(readback.read(texture, w, h, i420.data(), GX_PIX_FMT_YUV420P), 0);
  glDeleteTextures(1, &texture);
  // Black and white at the ends of the video range.
  EXPECT_EQ(i420[0], 16);
  EXPECT_EQ(i420[2], 235);
  std::vector<uint8_t> back(rgba.size());
  const uint8_t* u = i420.data() + w * h;
  glimmerix::YUV420_To_RGBA(i420.data(), u, u + w * h / 4, back.data(), w, h);
  int worst = 0;
  for (size_t i = 0; i < rgba.size(); ++i)
    worst = std::max(worst, std::abs(int(rgba[i]) - int(back[i])));
  EXPECT_LE(worst, 3);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(back[k * 8], rgba[k * 8]);
}

}  // namespace
