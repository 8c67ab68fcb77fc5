// The 3D renderer's GL passes against CPU models: quarter-turn copies, the
// sky blend through a mask, the head mask and its line, and the
// anti-aliasing pass on a flat picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "effect3d/render3d_passes.h"
#include "gl_test_fixture.h"

namespace {

using dovoradad::ar::effect::HeadMaskLine;
using dovoradad::ar::effect::Render3DPasses;
using Image = std::vector<uint8_t>;

class Render3DPassesGL : public dz_test::GLTest {
 protected:
  void TearDown() override {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    dz_test::GLTest::TearDown();
  }
  GLuint Texture(int w, int h, const void* pixels) {
    textures_.push_back(dz_test::RawTexture(w, h, pixels));
    return textures_.back();
  }
  std::vector<GLuint> textures_;
};

TEST_F(Render3DPassesGL, QuarterTurnCopiesFollowTheRotatedQuad) {
  const int w = 8, h = 4;
  const Image source = dz_test::Pattern(w, h, 3);
  const GLuint src = Texture(w, h, source.data());
  Render3DPasses passes;
  for (int k = 0; k < 4; ++k) {
    const int dw = (k & 1) ? h : w, dh = (k & 1) ? w : h;
    const GLuint dst = Texture(dw, dh, nullptr);
    ASSERT_TRUE(passes.rotateCopy(src, dw, dh, k, dst));
    const Image got = dz_test::ReadTexture(dst, dw, dh);
    // Quad corner p carries texture coordinate (p + 1) / 2 and is turned by
    // -k quarter turns: a pixel at q samples R(k * 90) q.
    const double a = k * M_PI / 2.0;
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        const double qx = (x + 0.5) / dw * 2 - 1, qy = (y + 0.5) / dh * 2 - 1;
        const double px = qx * std::cos(a) - qy * std::sin(a), py = qx * std::sin(a) + qy * std::cos(a);
        const int sx = int(std::floor((px + 1) / 2 * w)), sy = int(std::floor((py + 1) / 2 * h));
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(got[4 * (y * dw + x) + c], source[4 * (sy * w + sx) + c]) << "k " << k << " at " << x << "," << y;
      }
  }
  // A turn and its inverse give the picture back.
  const GLuint turned = Texture(h, w, nullptr), back = Texture(w, h, nullptr);
  ASSERT_TRUE(passes.rotateCopy(src, h, w, 1, turned));
  ASSERT_TRUE(passes.rotateCopy(turned, w, h, -1, back));
  EXPECT_EQ(dz_test::ReadTexture(back, w, h), source);
  EXPECT_FALSE(passes.rotateCopy(src, 0, 4, 0, back));
}

TEST_F(Render3DPassesGL, MaskBlendMixesSourceAndBlend) {
  const int n = 16;
  const Image a = dz_test::Pattern(n, n, 1), b = dz_test::Pattern(n, n, 2), m = dz_test::Pattern(n, n, 5);
  const GLuint dst = Texture(n, n, nullptr);
  Render3DPasses passes;
  ASSERT_TRUE(passes.blendWithMask(dst, Texture(n, n, a.data()), Texture(n, n, b.data()),
                                   Texture(n, n, m.data()), n, n));
  const Image got = dz_test::ReadTexture(dst, n, n);
  for (int i = 0; i < n * n; ++i) {
    const double t = m[4 * i] / 255.0;
    for (int c = 0; c < 3; ++c) {
      const double want = a[4 * i + c] * (1 - t) + b[4 * i + c] * t;
      ASSERT_LE(std::abs(got[4 * i + c] - want), 1.0) << i;
    }
    ASSERT_EQ(got[4 * i + 3], 255);
  }
}

TEST_F(Render3DPassesGL, HeadMaskIsWhiteAboveTheLine) {
  const int n = 16;
  const Image figure = dz_test::Pattern(n, n, 9);
  Render3DPasses passes;
  const GLuint mask = passes.renderHeadMask(Texture(n, n, figure.data()), 0.5f);
  ASSERT_NE(mask, 0u);
  const Image got = dz_test::ReadTexture(mask, 512, 512);
  for (int y : {0, 100, 255, 256, 400, 511})
    for (int x : {0, 200, 511}) {
      const uint8_t* p = &got[4 * (y * 512 + x)];
      const uint8_t* f = &figure[4 * ((y * n / 512) * n + x * n / 512)];
      for (int c = 0; c < 4; ++c) {
        const int want = y < 256 ? 255 : f[c];
        ASSERT_LE(std::abs(p[c] - want), 1) << x << "," << y;
      }
    }
  // A name that is no texture gives no mask.
  EXPECT_EQ(passes.renderHeadMask(987654u, 0.5f), 0u);
}

TEST(Render3DPasses, HeadMaskLineByRotationAndKey) {
  std::vector<du_zadero_face_t> faces(2);
  faces[0].face106.ID = 4;
  faces[1].face106.ID = 7;
  for (int f = 0; f < 2; ++f) {
    faces[f].face106.points_array[84] = {100.0f + f * 200, 600.0f + f * 10};
    faces[f].face106.points_array[90] = {140.0f + f * 200, 680.0f + f * 10};
  }
  du_zadero_human_action_t result{};
  result.p_face = faces.data();
  result.face_count = 2;
  struct Case {
    int rotation, key;
    float line;
  };
  for (const Case& c : {Case{0, 4, 640.0f / 1280}, Case{2, 4, 1 - 640.0f / 1280}, Case{1, 4, 120.0f / 1280},
                        Case{3, 4, 1 - 120.0f / 1280}, Case{0, 7, 650.0f / 1280}, Case{0, 99, 640.0f / 1280}}) {
    float line = -1;
    ASSERT_TRUE(HeadMaskLine(&result, c.rotation, 1280, c.key, line));
    EXPECT_FLOAT_EQ(line, c.line) << c.rotation << " " << c.key;
  }
  float line = 0;
  result.face_count = 0;
  EXPECT_FALSE(HeadMaskLine(&result, 0, 1280, 4, line));
  EXPECT_FALSE(HeadMaskLine(nullptr, 0, 1280, 4, line));
}

TEST_F(Render3DPassesGL, AntiAliasingKeepsAFlatPicture) {
  const int n = 16;
  Image flat(4 * n * n);
  for (int i = 0; i < n * n; ++i) {
    flat[4 * i] = 40, flat[4 * i + 1] = 120, flat[4 * i + 2] = 200, flat[4 * i + 3] = 255;
  }
  const GLuint dst = Texture(n, n, nullptr);
  Render3DPasses passes;
  ASSERT_TRUE(passes.applyFxaa(dst, Texture(n, n, flat.data()), n, n));
  const Image got = dz_test::ReadTexture(dst, n, n);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_LE(std::abs(got[i] - flat[i]), 1) << i;
}

}  // namespace
