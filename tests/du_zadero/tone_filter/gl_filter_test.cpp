// The GL colour filter through its C family, each colour space against the
// CPU application of the same style on the test photograph (each the other's
// oracle), and the handle's own rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "du_zadero_gl_filter.h"
#include "gl_test_fixture.h"
#include "tone_filter/tone_map.h"
#include "tone_kit.h"

namespace {

using dovoradad::ToneMapStyle;

struct FilterHandle {
  du_zadero_gl_filter_handle_t h = nullptr;
  FilterHandle() { EXPECT_EQ(du_zadero_gl_filter_create(&h), 0); }
  ~FilterHandle() { du_zadero_gl_filter_destroy(h); }
};

class GLFilterTest : public dz_test::GLTest {
 protected:
  // The photograph through the GL filter (R, G, B bytes out).
  std::vector<uint8_t> RunGL(const std::string& style, float strength) {
    FilterHandle f;
    EXPECT_EQ(du_zadero_gl_filter_set_style_from_buffer(
                  f.h, reinterpret_cast<const unsigned char*>(style.data()),
                  static_cast<unsigned>(style.size())),
              0);
    EXPECT_EQ(du_zadero_gl_filter_set_param(f.h, 0, strength), 0);
    const std::vector<uint8_t> rgba = tone_kit::ToRgba(tone_kit::Photo256());
    const GLuint src = dz_test::RawTexture(256, 256, rgba.data());
    const GLuint dst = dz_test::RawTexture(256, 256, nullptr);
    EXPECT_EQ(du_zadero_gl_filter_process_texture(f.h, src, 256, 256, dst), 0);
    const std::vector<uint8_t> out = dz_test::ReadTexture(dst, 256, 256);
    glDeleteTextures(1, &src);
    glDeleteTextures(1, &dst);
    std::vector<uint8_t> rgb(256 * 256 * 3);
    for (size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) std::memcpy(&rgb[i], &out[j], 3);
    return rgb;
  }
};

// The photograph through the CPU application (R, G, B bytes out).
std::vector<uint8_t> RunCPU(const std::string& style, float strength) {
  ToneMapStyle* record = nullptr;
  EXPECT_TRUE(dovoradad::tone_map_create_from_buffer(
      &record, reinterpret_cast<const uint8_t*>(style.data()), style.size()));
  std::vector<uint8_t> in = tone_kit::ToBgr(tone_kit::Photo256());
  std::vector<uint8_t> out(in.size());
  gx_image_t a{in.data(), GX_PIX_FMT_BGR888, 256, 256, 256 * 3, 0.0};
  gx_image_t b{out.data(), GX_PIX_FMT_BGR888, 256, 256, 256 * 3, 0.0};
  EXPECT_EQ(dovoradad::tone_map_process(record, &a, &b, 4, strength), 0);
  dovoradad::tone_map_destroy(&record);
  return tone_kit::ToBgr(out);  // B, G, R -> R, G, B
}

// Largest channel difference; reports the first pixel over the tolerance.
int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
  int worst = 0;
  bool reported = false;
  for (size_t i = 0; i < a.size(); ++i) {
    const int d = std::abs(a[i] - b[i]);
    if (d > tolerance && !reported) {
      ADD_FAILURE() << "pixel " << i / 3 << " channel " << i % 3 << ": " << int(a[i]) << " vs "
                    << int(b[i]);
      reported = true;
    }
    worst = std::max(worst, d);
  }
  return worst;
}

TEST_F(GLFilterTest, EachColourSpaceAgreesWithTheCpuApplication) {
  const std::string mask = tone_kit::MaskPng(256, 256);
  const struct Case {
    const char* name;
    std::string style;
    int tolerance;
  } cases[] = {
      {"space 0 sepia", tone_kit::Style1d(0, true), 1},
      {"space 0 masked", tone_kit::Style1d(0, true, mask), 1},
      {"space 1 tint", tone_kit::Style1d(1, true), 3},
      {"space 1 masked", tone_kit::Style1d(1, true, mask), 3},
      {"space 5 N 17 sepia", tone_kit::Style3d(17, true), 3},
      {"space 5 N 33 sepia masked", tone_kit::Style3d(33, true, mask), 3},
      {"space 6 side 64 sepia", tone_kit::StyleSquare(64, true), 2},
      {"space 6 side 512 sepia", tone_kit::StyleSquare(512, true), 2},
  };
  for (const Case& c : cases) {
    for (float s : {0.0f, 0.5f, 1.0f}) {
      SCOPED_TRACE(std::string(c.name) + " strength " + std::to_string(s));
      MaxDiff(RunGL(c.style, s), RunCPU(c.style, s), c.tolerance);
    }
  }
}

TEST_F(GLFilterTest, PngTablePassAgreesWithCpuSquareOfTheSameImage) {
  const std::string png = tone_kit::Png(512, 512, tone_kit::SquareTable(512, true));
  const std::string zip = tone_kit::ZipStyle(R"({"a":{"colorTable":"t.png"}})", {{"t.png", png}});
  const std::string square = tone_kit::StyleSquare(512, true);
  for (float s : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(s);
    MaxDiff(RunGL(zip, s), RunCPU(square, s), 2);
  }
}

TEST_F(GLFilterTest, IdentityTablesKeepThePicture) {
  const std::vector<uint8_t>& photo = tone_kit::Photo256();
  const struct Case {
    const char* name;
    std::string style;
    int tolerance;
  } cases[] = {
      {"space 0", tone_kit::Style1d(0, false), 1},
      {"space 1", tone_kit::Style1d(1, false), 3},
      // Grid points outside the RGB gamut are clamped in the slices, so the
      // finest grid keeps dark saturated pixels within the bound.
      {"space 5", tone_kit::Style3d(65, false), 4},
      {"space 6", tone_kit::StyleSquare(64, false), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaxDiff(RunGL(c.style, 1.0f), photo, c.tolerance);
    MaxDiff(RunCPU(c.style, 1.0f), photo, c.tolerance);
  }
}

}  // namespace
