// Light-spot pass, grey threshold and Sobel tests against CPU models of
// their taps, copies, and the read-back image's buffer reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gl/gl_buffer.h"
#include "gl/texture_draw_helper.h"
#include "gl_test_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::shared_ptr<gx_image_t> NewImage() {
  return std::shared_ptr<gx_image_t>(new gx_image_t{}, [](gx_image_t* image) {
    std::free(image->data);
    delete image;
  });
}

double Light(const Bytes& p, int w, int h, int x, int y) {
  x = std::clamp(x, 0, w - 1);
  y = std::clamp(y, 0, h - 1);
  const uint8_t* c = &p[(static_cast<size_t>(y) * w + x) * 4];
  return (0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]) / 255.0;
}

class TextureDrawHelperTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    dovoradad::ResetGLState();
  }
};

TEST_F(TextureDrawHelperTest, LightSpotsFollowTheCrossModel) {
  const int w = 12, h = 10, core = 2, extra = 2;
  const Bytes pixels = dz_test::Pattern(w, h, 5);
  const GLuint source = dz_test::RawTexture(w, h, pixels.data());
  const GLuint target = dz_test::RawTexture(w, h, nullptr);
  dovoradad::GXTextureDrawHelper helper;
  auto image = NewImage();
  helper.detectLightSpots(source, w, h, target, core, extra, image, 0.0f, 0.0f);
  ASSERT_NE(image->data, nullptr);
  EXPECT_EQ(image->width, w);
  EXPECT_EQ(image->pixel_format, GX_PIX_FMT_RGBA8888);
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double total = 0, core_total = 0, rgb[3] = {0, 0, 0};
      int count = 0, core_count = 0;
      for (int i = -(core + extra); i <= core + extra; ++i) {
        const int xs[2] = {x + i, x}, ys[2] = {y, y + i};
        for (int k = 0; k < 2; ++k) {
          const double l = Light(pixels, w, h, xs[k], ys[k]);
          total += l;
          ++count;
          if (-core < i && i < core) {
            core_total += l;
            ++core_count;
            const int cx = std::clamp(xs[k], 0, w - 1), cy = std::clamp(ys[k], 0, h - 1);
            for (int c = 0; c < 3; ++c) rgb[c] += pixels[(cy * w + cx) * 4 + c];
          }
        }
      }
      const double diff = core_total / core_count - total / count;
      const uint8_t* got = &image->data[(y * w + x) * 4];
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(got[c] - rgb[c] / core_count))));
      worst = std::max(worst, static_cast<int>(std::fabs(got[3] - std::clamp(diff, 0.0, 1.0) * 255.0)));
    }
  EXPECT_LE(worst, 2);

  // Same size: the buffer is reused; another size: a new one. A uniform
  // image has no spot anywhere; core 0 is taken as 1 (no division by 0).
  unsigned char* first = image->data;
  helper.detectLightSpots(source, w, h, target, core, extra, image, 0.0f, 0.0f);
  EXPECT_EQ(image->data, first);
  const Bytes flat(8 * 8 * 4, 90);
  const GLuint uniform = dz_test::RawTexture(8, 8, flat.data());
  const GLuint small = dz_test::RawTexture(8, 8, nullptr);
  helper.detectLightSpots(uniform, 8, 8, small, 0, 3, image, 1.0f, 0.1f);
  EXPECT_EQ(image->width, 8);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(image->data[i * 4 + 3], 0) << i;
    EXPECT_EQ(image->data[i * 4], 0) << i;  // debug mode: below the threshold is black
  }
  helper.detectLightSpots(uniform, 8, 8, small, 1, 1, nullptr, 0.0f, 0.0f);
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  GLuint textures[4] = {source, target, uniform, small};
  glDeleteTextures(4, textures);
}

TEST_F(TextureDrawHelperTest, ThresholdAndSobelTests) {
  const int w = 8, h = 6;
  // Bright right half from column 4 on, black left half.
  Bytes stripes(w * h * 4, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) stripes[(y * w + x) * 4 + c] = 0;
  const GLuint source = dz_test::RawTexture(w, h, stripes.data());
  const GLuint target = dz_test::RawTexture(w, h, nullptr);
  dovoradad::GXTextureDrawHelper helper;
  auto image = NewImage();
  auto column_values = [&](int y) {
    std::vector<int> v;
    for (int x = 0; x < w; ++x) v.push_back(image->data[(y * w + x) * 4]);
    return v;
  };
  helper.detectEdges(source, w, h, target, 1, image);  // horizontal gradient kernel
  EXPECT_EQ(column_values(2), (std::vector<int>{0, 0, 0, 0, 255, 0, 0, 0}));
  helper.detectEdges(source, w, h, target, 0, image);  // vertical gradient: none here
  EXPECT_EQ(column_values(2), std::vector<int>(w, 0));
  helper.detectEdgesFull(source, w, h, target, image);
  EXPECT_EQ(column_values(3), (std::vector<int>{0, 0, 0, 0, 255, 0, 0, 0}));

  // Grey threshold at 160/255: light 0.63 is white, 0.62 black.
  Bytes greys(4 * 4, 0);
  for (int i = 0; i < 4; ++i) {
    const uint8_t v = i % 2 == 0 ? 161 : 158;
    greys[i * 4] = greys[i * 4 + 1] = greys[i * 4 + 2] = v;
    greys[i * 4 + 3] = 255;
  }
  const GLuint grey_source = dz_test::RawTexture(4, 1, greys.data());
  const GLuint grey_target = dz_test::RawTexture(4, 1, nullptr);
  helper.thresholdGray(grey_source, 4, 1, grey_target, image);
  EXPECT_EQ(image->width, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(image->data[i * 4], i % 2 == 0 ? 255 : 0) << i;
  GLuint textures[4] = {source, target, grey_source, grey_target};
  glDeleteTextures(4, textures);
}

TEST_F(TextureDrawHelperTest, CopyKeepsRows) {
  const Bytes pixels = dz_test::Pattern(2, 2, 7);
  const GLuint source = dz_test::RawTexture(2, 2, pixels.data());
  const GLuint target = dz_test::RawTexture(2, 2, nullptr);
  dovoradad::GXTextureDrawHelper helper;
  helper.copyTexture(source, 2, 2, target);
  EXPECT_EQ(dz_test::ReadTexture(target, 2, 2), pixels);
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  GLuint textures[2] = {source, target};
  glDeleteTextures(2, textures);
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(1);
}

}  // namespace
