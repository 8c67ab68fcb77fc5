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

// sharpenFS: c + amount (4c - the four neighbours), amount = strength, times
// the mask's red when a mask is used.
Image SharpenTranscription(const Image& in, const Image* mask, float strength) {
  return Pass(in.width, in.height, [&](float u, float v) {
    const Rgba c = Sample(in, u, v);
    const float du = 1.0f / in.width, dv = 1.0f / in.height;
    const Rgba l = Sample(in, u - du, v), r = Sample(in, u + du, v), t = Sample(in, u, v - dv),
               b = Sample(in, u, v + dv);
    const float amount = strength * (mask ? Sample(*mask, u, v)[0] : 1.0f);
    Rgba out = c;
    for (int k = 0; k < 3; ++k) out[k] = c[k] + amount * (4 * c[k] - l[k] - r[k] - t[k] - b[k]);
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

}  // namespace
