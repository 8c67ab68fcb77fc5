// Sharpening with and without the face mask against a CPU transcription of
// "sharpenFS"; the mask drawn through the face mesh.
#include <gtest/gtest.h>

#include "beautify/filters/sharpen_filter.h"
#include "filters_kit.h"
#include "gl_test_fixture.h"

namespace {

using namespace filters_test;
using dovoradad::beautify::GXSharpenFilter;

constexpr int SW = 96, SH = 112;

Pixels Noisy(int width, int height) {
  Pixels p(static_cast<size_t>(width) * height * 4);
  uint32_t state = 12345;
  for (size_t i = 0; i < p.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    p[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(64 + (state >> 24) / 2);
  }
  return p;
}

// sharpenFS: c + amount * luma(binomial 3 x 3 blur - ring blur) on every
// channel, amount = strength, times the mask's red when a mask is used; both
// blurs are four bilinear taps, at the half-pixel and the 1.5-pixel corners.
Image SharpenTranscription(const Image& in, const Image* mask, float strength) {
  return Pass(in.width, in.height, [&](float u, float v) {
    const Rgba c = Sample(in, u, v);
    const float du = 1.0f / in.width, dv = 1.0f / in.height;
    float detail = 0.0f;
    for (int corner = 0; corner < 4; ++corner) {
      const float sx = corner % 2 ? 1.0f : -1.0f, sy = corner / 2 ? 1.0f : -1.0f;
      const Rgba n = Sample(in, u + 0.5f * sx * du, v + 0.5f * sy * dv);
      const Rgba f = Sample(in, u + 1.5f * sx * du, v + 1.5f * sy * dv);
      detail += 0.25f * (0.299f * (n[0] - f[0]) + 0.587f * (n[1] - f[1]) + 0.114f * (n[2] - f[2]));
    }
    const float amount = strength * (mask ? Sample(*mask, u, v)[0] : 1.0f);
    Rgba out = c;
    for (int k = 0; k < 3; ++k) out[k] = c[k] + amount * detail;
    return out;
  });
}

class SharpenTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    src = MakeLinearTexture(SW, SH, input);
    dst = MakeLinearTexture(SW, SH, {});
  }
  void TearDown() override {
    glDeleteTextures(1, &src);
    glDeleteTextures(1, &dst);
    dz_test::GLTest::TearDown();
  }
  Pixels input = Noisy(SW, SH);
  GLuint src = 0, dst = 0;
};

TEST_F(SharpenTest, WithoutFacesTheWholeFrameIsSharpened) {
  GXSharpenFilter filter;
  filter.setStrength(0.45f);
  // A null array with a positive count is no faces.
  ASSERT_EQ(filter.process(src, SW, SH, dst, nullptr, 3), 0);
  const Image expected = SharpenTranscription(FromPixels(SW, SH, input), nullptr, 0.45f);
  EXPECT_LE(MaxDifference(dz_test::ReadTexture(dst, SW, SH), ToPixels(expected), SW, SH), 2);
  EXPECT_EQ(dz_test::ReadTexture(filter.faceMaskTexture(), SW, SH), Pixels(SW * SH * 4, 0));
}

TEST_F(SharpenTest, FacesWeightTheStrengthByTheirMask) {
  SyntheticFace a(30, 50, 0.09f, false), b(70, 60, 0.08f, true);
  du_zadero_face_t faces[2] = {a.face, b.face};
  GXSharpenFilter filter;
  filter.setStrength(0.8f);
  ASSERT_EQ(filter.process(src, SW, SH, dst, faces, 2), 0);
  EXPECT_GT(filter.meshIndexCount(), 0);
  const Pixels maskPixels = dz_test::ReadTexture(filter.faceMaskTexture(), SW, SH);
  // The mask covers the faces (eyes at full weight, skin at half) and
  // nothing far from them.
  auto red = [&](float x, float y) { return maskPixels[(static_cast<int>(y) * SW + static_cast<int>(x)) * 4]; };
  EXPECT_GT(red(a.face.face106.points_array[74].x, a.face.face106.points_array[74].y), 200);
  EXPECT_NEAR(red(a.face.face106.points_array[46].x - 3, a.face.face106.points_array[46].y + 4), 128, 2);
  EXPECT_GT(red(b.face.face106.points_array[77].x, b.face.face106.points_array[77].y), 200);
  EXPECT_EQ(red(2, 2), 0);
  EXPECT_EQ(red(SW - 2, SH - 2), 0);
  const Image mask = FromPixels(SW, SH, maskPixels);
  const Image expected = SharpenTranscription(FromPixels(SW, SH, input), &mask, 0.8f);
  EXPECT_LE(MaxDifference(dz_test::ReadTexture(dst, SW, SH), ToPixels(expected), SW, SH), 2);
}

TEST_F(SharpenTest, FinestPatternPassesAndEdgesSharpen) {
  // Alternating pixels (a checkerboard and stripes, coloured) are the
  // detail the sharpening leaves alone; a step between two greys gains an
  // overshoot on both sides.
  constexpr int N = 32;
  auto make = [](int pattern) {
    Pixels p(N * N * 4);
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) {
        const int sign = pattern == 0 ? ((x + y) % 2 ? 1 : -1) : pattern == 1 ? (x % 2 ? 1 : -1) : 0;
        const int step = pattern == 2 ? (x < N / 2 ? 80 : 160) : 0;
        uint8_t* q = &p[(y * N + x) * 4];
        q[0] = static_cast<uint8_t>(pattern == 2 ? step : 150 + 30 * sign);
        q[1] = static_cast<uint8_t>(pattern == 2 ? step : 120 - 20 * sign);
        q[2] = static_cast<uint8_t>(pattern == 2 ? step : 100 + 10 * sign);
        q[3] = 255;
      }
    return p;
  };
  for (int pattern = 0; pattern < 3; ++pattern) {
    const Pixels in = make(pattern);
    const GLuint texture = MakeLinearTexture(N, N, in), out = MakeLinearTexture(N, N, {});
    GXSharpenFilter filter;
    filter.setStrength(2.0f);
    ASSERT_EQ(filter.process(texture, N, N, out, nullptr, 0), 0);
    const Pixels result = dz_test::ReadTexture(out, N, N);
    for (int y = 2; y < N - 2; ++y)
      for (int x = 2; x < N - 2; ++x)
        for (int c = 0; c < 3; ++c) {
          const int i = (y * N + x) * 4 + c;
          if (pattern < 2) {
            EXPECT_NEAR(result[i], in[i], 1) << pattern << " " << x << "," << y;
          }
        }
    if (pattern == 2) {
      const int row = (N / 2) * N * 4;
      EXPECT_LT(result[row + (N / 2 - 1) * 4], 70);  // darker beside the step
      EXPECT_GT(result[row + (N / 2) * 4], 170);     // brighter beside it
      EXPECT_EQ(result[row + 4 * 4], 80);            // flat parts unchanged
      EXPECT_EQ(result[row + (N - 5) * 4], 160);
    }
    glDeleteTextures(1, &texture);
    glDeleteTextures(1, &out);
  }
}

}  // namespace
