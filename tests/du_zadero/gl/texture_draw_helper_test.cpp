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

// The cross model of one light-spot pixel: RGB the core's mean colour, alpha
// the core's mean light above the whole cross's, clamped to [0, 1].
std::vector<double> LightSpotModel(const Bytes& pixels, int w, int h, int x, int y, int core,
                                   int reach) {
  double total = 0, core_total = 0, rgb[3] = {0, 0, 0};
  int count = 0, core_count = 0;
  for (int i = -reach; i <= reach; ++i) {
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
  return {rgb[0] / core_count, rgb[1] / core_count, rgb[2] / core_count,
          std::clamp(diff, 0.0, 1.0) * 255.0};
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
      const std::vector<double> expected = LightSpotModel(pixels, w, h, x, y, core, core + extra);
      const uint8_t* got = &image->data[(y * w + x) * 4];
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(got[c] - expected[c]))));
      worst = std::max(worst, static_cast<int>(std::fabs(got[3] - expected[3])));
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

// The Sobel taps sit exactly one texel apart on both axes: with a linearly
// filtered source any other spacing blends neighbours in and marks more
// edges. Expected images from a CPU model of the taps (texel centres).
TEST_F(TextureDrawHelperTest, SobelTapsAreOneTexelApartOnBothAxes) {
  const int w = 8, h = 8;
  const float kernel_a[9] = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
  const float kernel_b[9] = {-1, -2, -1, 0, 0, 0, 1, 2, 1};
  // k[column][row] as GLSL reads a column-major mat3; column = x tap.
  auto sum = [&](const Bytes& p, const float* k, int x, int y) {
    double s = 0;
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j) s += Light(p, w, h, x + i, y + j) * k[(i + 1) * 3 + (j + 1)];
    return s;
  };
  auto model = [&](const Bytes& p, int kind) {
    Bytes out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double s = 0;
        if (kind == 2) {
          const double sx = sum(p, kernel_a, x, y), sy = sum(p, kernel_b, x, y);
          s = std::sqrt(sx * sx + sy * sy);
        } else {
          s = sum(p, kind == 1 ? kernel_b : kernel_a, x, y);
        }
        const bool edge = s / 4.0 >= 10.0 / 255.0 && Light(p, w, h, x, y) >= 160.0 / 255.0;
        out.push_back(edge ? 255 : 0);
      }
    return out;
  };
  // Bright from column 3 on, or bright from row 3 on. Steps of 11 and 9
  // grey levels on a bright ground sit just above and below the edge
  // threshold of 10 levels.
  // The same steps across rows weigh each kernel's middle tap; a diagonal
  // ramp of 3 levels a pixel gives both gradients 24 levels, an edge of
  // 24 * sqrt(2) / 4 = 8.5 levels for the full test: none.
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  Bytes columns(bytes, 255), rows(bytes, 255), above(bytes, 255), below(bytes, 255);
  Bytes aboveRows(bytes, 255), belowRows(bytes, 255), diagonal(bytes, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const size_t at = (y * w + x) * 4 + c;
        if (x < 3) columns[at] = 0;
        if (y < 3) rows[at] = 0;
        above[at] = x < 4 ? 200 : 211;
        below[at] = x < 4 ? 200 : 209;
        aboveRows[at] = y < 4 ? 200 : 211;
        belowRows[at] = y < 4 ? 200 : 209;
        diagonal[at] = static_cast<uint8_t>(200 + 3 * (x + y));
      }
  dovoradad::GXTextureDrawHelper helper;
  auto image = NewImage();
  const GLuint target = dz_test::RawTexture(w, h, nullptr);
  const Bytes* sources[] = {&columns, &rows, &above, &below, &aboveRows, &belowRows, &diagonal};
  for (int n = 0; n < 7; ++n) {
    const Bytes* source_bytes = sources[n];
    const GLuint source = dz_test::RawTexture(w, h, source_bytes->data());
    glBindTexture(GL_TEXTURE_2D, source);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(testing::Message() << "source " << n << ", kind " << kind);
      if (kind == 2)
        helper.detectEdgesFull(source, w, h, target, image);
      else
        helper.detectEdges(source, w, h, target, kind, image);
      ASSERT_NE(image->data, nullptr);
      Bytes got;
      for (int i = 0; i < w * h; ++i) got.push_back(image->data[i * 4]);
      EXPECT_EQ(got, model(*source_bytes, kind));
    }
    glDeleteTextures(1, &source);
  }
  glDeleteTextures(1, &target);
}

// The read-back image follows each side on its own, and the programs build
// without a failure line. An application's array buffer left bound does
// not turn the quad's client arrays into offsets.
TEST_F(TextureDrawHelperTest, ReadBackFollowsEitherSideAndIgnoresBoundArrayBuffer) {
  dovoradad::GXTextureDrawHelper helper;
  auto image = NewImage();
  const std::vector<uint8_t> junk(256, 0x7f);
  const GLuint app_buffer = dz_test::RawBuffer(GL_ARRAY_BUFFER, 256, junk.data());
  const int sizes[][2] = {{4, 4}, {4, 2}, {3, 2}};
  glPixelStorei(GL_PACK_ALIGNMENT, 8);  // the caller's, put back after each read
  dz_test::LogCapture log;
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    Bytes grey(static_cast<size_t>(w) * h * 4, 255);
    for (int x = 0; x < w; ++x) grey[x * 4] = grey[x * 4 + 1] = grey[x * 4 + 2] = 0;  // row 0 dark
    const GLuint source = dz_test::RawTexture(w, h, grey.data());
    const GLuint target = dz_test::RawTexture(w, h, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, app_buffer);
    helper.thresholdGray(source, w, h, target, image);
    EXPECT_EQ(image->width, w);
    EXPECT_EQ(image->height, h);
    EXPECT_EQ(dz_test::GetInteger(GL_PACK_ALIGNMENT), 8);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(image->data[(y * w + x) * 4], y == 0 ? 0 : 255);
    const Bytes pixels = dz_test::Pattern(w, h, w + h);
    const GLuint copied = dz_test::RawTexture(w, h, pixels.data());
    glBindBuffer(GL_ARRAY_BUFFER, app_buffer);
    helper.copyTexture(copied, w, h, target);
    EXPECT_EQ(dz_test::ReadTexture(target, w, h), pixels);
    GLuint textures[3] = {source, target, copied};
    glDeleteTextures(3, textures);
  }
  GLuint small[2] = {dz_test::RawTexture(2, 2, nullptr), dz_test::RawTexture(2, 2, nullptr)};
  helper.detectEdges(small[0], 2, 2, small[1], 0, nullptr);
  helper.detectEdgesFull(small[0], 2, 2, small[1], nullptr);
  EXPECT_EQ(log.text().find("program create failed"), std::string::npos) << log.text();
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &app_buffer);
  glDeleteTextures(2, small);
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(1);
}

// A core below 1 is a core of 1; reaches beyond the program's bound are
// cut to it, the core included.
TEST_F(TextureDrawHelperTest, LightSpotSizesAreClampedAsTheModelSays) {
  const int w = 12, h = 10;
  const Bytes pixels = dz_test::Pattern(w, h, 9);
  const GLuint source = dz_test::RawTexture(w, h, pixels.data());
  const GLuint target = dz_test::RawTexture(w, h, nullptr);
  dovoradad::GXTextureDrawHelper helper;
  auto image = NewImage();
  const struct {
    int core, extra, model_core, model_reach;
  } cases[] = {{0, 2, 1, 3}, {-4, 1, 1, 2}, {3, -5, 3, 3}, {2, 40, 2, 32}, {40, 0, 32, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.core << " + " << c.extra);
    helper.detectLightSpots(source, w, h, target, c.core, c.extra, image, 0.0f, 0.0f);
    ASSERT_NE(image->data, nullptr);
    double worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto expected = LightSpotModel(pixels, w, h, x, y, c.model_core, c.model_reach);
        for (int k = 0; k < 4; ++k)
          worst = std::max(worst, std::fabs(image->data[(y * w + x) * 4 + k] - expected[k]));
      }
    EXPECT_LE(worst, 2.0);
  }
  GLuint textures[2] = {source, target};
  glDeleteTextures(2, textures);
}

// The light-spot and image-test passes give their vertex arrays back: no
// attribute array stays enabled on client memory after them.
TEST_F(TextureDrawHelperTest, PassesLeaveNoAttributeArrayEnabled) {
  const GLint arrays = dz_test::GetInteger(GL_MAX_VERTEX_ATTRIBS);
  auto enabled_arrays = [&] {
    int n = 0;
    for (GLint i = 0; i < arrays; ++i) {
      GLint on = 0;
      glGetVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
      n += on;
    }
    return n;
  };
  for (GLint i = 0; i < arrays; ++i) glDisableVertexAttribArray(static_cast<GLuint>(i));
  const GLuint source = dz_test::RawTexture(4, 4, dz_test::Pattern(4, 4, 2).data());
  const GLuint target = dz_test::RawTexture(4, 4, nullptr);
  dovoradad::GXTextureDrawHelper helper;
  helper.detectLightSpots(source, 4, 4, target, 1, 1, nullptr, 0.0f, 0.0f);
  EXPECT_EQ(enabled_arrays(), 0);
  helper.thresholdGray(source, 4, 4, target, nullptr);
  EXPECT_EQ(enabled_arrays(), 0);
  helper.detectEdgesFull(source, 4, 4, target, nullptr);
  EXPECT_EQ(enabled_arrays(), 0);
  GLuint textures[2] = {source, target};
  glDeleteTextures(2, textures);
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
