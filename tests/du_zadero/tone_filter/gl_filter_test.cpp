// The GL colour filter through its C family, each colour space against the
// CPU application of the same style on the test photograph (each the other's
// oracle), and the handle's own rules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "du_zadero_gl_filter.h"
#include "gl_test_fixture.h"
#include "color_convert/color_convert.h"
#include "du_zadero_color_convert.h"
#include "tone_filter/tone_filter.h"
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
    return FilterPhoto(f.h);
  }
  // The photograph through the handle's style as it stands.
  std::vector<uint8_t> FilterPhoto(du_zadero_gl_filter_handle_t h) {
    const std::vector<uint8_t> rgba = tone_kit::ToRgba(tone_kit::Photo256());
    const GLuint src = dz_test::RawTexture(256, 256, rgba.data());
    const GLuint dst = dz_test::RawTexture(256, 256, nullptr);
    EXPECT_EQ(du_zadero_gl_filter_process_texture(h, src, 256, 256, dst), 0);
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

namespace {

int SetStyleBytes(du_zadero_gl_filter_handle_t h, const std::string& s) {
  return du_zadero_gl_filter_set_style_from_buffer(
      h, reinterpret_cast<const unsigned char*>(s.data()), static_cast<unsigned>(s.size()));
}

TEST_F(GLFilterTest, ParametersAndStyleFlag) {
  FilterHandle f;
  float v = 0.0f;
  const struct {
    float set;
    float stored;
  } strengths[] = {{1.7f, 1.0f}, {-3.0f, 0.0f}, {0.25f, 0.25f}, {NAN, 1.0f}, {0.0f, 0.0f}};
  for (const auto& c : strengths) {
    EXPECT_EQ(du_zadero_gl_filter_set_param(f.h, 0, c.set), 0);
    EXPECT_EQ(du_zadero_gl_filter_get_param(f.h, 0, &v), 0);
    EXPECT_EQ(v, c.stored) << c.set;
  }
  EXPECT_EQ(du_zadero_gl_filter_get_param(f.h, 1, &v), 0);
  EXPECT_EQ(v, -1.0f);
  EXPECT_EQ(SetStyleBytes(f.h, tone_kit::Style1d(0, true)), 0);
  EXPECT_EQ(du_zadero_gl_filter_get_param(f.h, 1, &v), 0);
  EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(du_zadero_gl_filter_set_style(f.h, ""), 0);
  EXPECT_EQ(du_zadero_gl_filter_get_param(f.h, 1, &v), 0);
  EXPECT_EQ(v, -1.0f);
  {
    dz_test::LogCapture log;
    EXPECT_EQ(du_zadero_gl_filter_set_param(f.h, 7, 1.0f), -1);
    EXPECT_NE(log.text().find("param not exist"), std::string::npos);
    EXPECT_EQ(du_zadero_gl_filter_get_param(f.h, 7, &v), -1);
    EXPECT_EQ(du_zadero_gl_filter_get_param(f.h, 0, nullptr), -1);
  }
  {
    dz_test::LogCapture log;
    EXPECT_EQ(du_zadero_gl_filter_set_style(f.h, "/nonexistent/style.model"), -4);
    EXPECT_NE(log.text().find("gl_filter set style failed"), std::string::npos);
    EXPECT_EQ(du_zadero_gl_filter_get_param(f.h, 1, &v), 0);
    EXPECT_EQ(v, -1.0f);
  }
  EXPECT_EQ(du_zadero_gl_filter_set_param(f.h, 1000, 1.0f), 0);
  EXPECT_EQ(du_zadero_gl_filter_reset_output_buffer_cache(f.h), 0);
  // Null handles.
  du_zadero_gl_filter_destroy(nullptr);
  EXPECT_EQ(du_zadero_gl_filter_create(nullptr), -2);
  EXPECT_EQ(du_zadero_gl_filter_reset_output_buffer_cache(nullptr), -2);
  EXPECT_EQ(du_zadero_gl_filter_set_param(nullptr, 0, 1.0f), -2);
  EXPECT_EQ(du_zadero_gl_filter_get_param(nullptr, 0, &v), -2);
  EXPECT_EQ(du_zadero_gl_filter_set_style(nullptr, "x"), -2);
  EXPECT_EQ(du_zadero_gl_filter_process_texture(nullptr, 1, 1, 1, 2), -2);
}

// A style file above what a package may hold (an int's bytes) is refused by
// its size before it is read: the sparse file below would otherwise be read
// whole, 2 GiB of zeros. The handle is left without a style.
TEST_F(GLFilterTest, StyleFileAboveAnIntOfBytesIsRefusedUnread) {
  FilterHandle f;
  std::string path = testing::TempDir() + "dz_huge_style_XXXXXX";
  const int fd = mkstemp(&path[0]);
  ASSERT_GE(fd, 0);
  const bool sized = ftruncate(fd, 0x80000000LL) == 0;
  close(fd);
  ASSERT_TRUE(sized);
  {
    dz_test::LogCapture log;
    EXPECT_EQ(du_zadero_gl_filter_set_style(f.h, path.c_str()), -4);
    EXPECT_NE(log.text().find("too large"), std::string::npos) << log.text();
  }
  float v = 0.0f;
  EXPECT_EQ(du_zadero_gl_filter_get_param(f.h, 1, &v), 0);
  EXPECT_EQ(v, -1.0f);
  std::remove(path.c_str());
}

// A style written to a fresh file under the test folder; its path.
std::string StyleFile(const std::string& name, const std::string& bytes) {
  const std::string path = testing::TempDir() + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr);
  if (file) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  return path;
}

// Through either route, a style that cannot be loaded is refused and the
// handle keeps drawing the style it had.
TEST_F(GLFilterTest, AStyleThatCannotBeLoadedLeavesTheEarlierOne) {
  const std::string sepia = tone_kit::Style1d(0, true);
  const std::vector<uint8_t> expected = RunCPU(sepia, 1.0f);
  const struct Route {
    const char* name;
    int (*set)(du_zadero_gl_filter_handle_t, const std::string&);
  } routes[] = {
      {"buffer",
       [](du_zadero_gl_filter_handle_t h, const std::string& s) { return SetStyleBytes(h, s); }},
      {"path", [](du_zadero_gl_filter_handle_t h, const std::string& s) {
         return du_zadero_gl_filter_set_style(h, StyleFile("dz_route_style", s).c_str());
       }},
  };
  // Tables whose programs would clamp every byte past their end onto the
  // last entry, or read a side that is no cube with the wrong tiles.
  const std::string short1d = tone_kit::LookupFile(16, 0, std::string(48, 'a'));
  const std::string shortYcc = tone_kit::LookupFile(255, 1, std::string(765, 'a'));
  const auto square = [](int side) {
    return tone_kit::StylePackage(
        {{"Lookuptable", {tone_kit::LookupFile(side, 6)}},
         {"LookuptablePNG", {tone_kit::Png(side, side, std::vector<uint8_t>(side * side * 3, 5))}}});
  };
  const struct Bad {
    const char* name;
    std::string bytes;
    const char* reason;
  } bads[] = {
      {"truncated style", sepia.substr(0, sepia.size() / 2), ""},
      {"truncated zip style",
       tone_kit::ZipStyle(R"({"a":{"colorTable":"t.png"}})", {}).substr(0, 40), ""},
      {"no style", std::string(64, 'z'), ""},
      {"16-entry table", tone_kit::StylePackage({{"Lookuptable", {short1d}}}),
       "filter table of 16 entries cannot map byte values"},
      {"255-entry Y, Cr, Cb table", tone_kit::StylePackage({{"Lookuptable", {shortYcc}}}),
       "filter table of 255 entries cannot map byte values"},
      {"zip style of a 16-entry table",
       tone_kit::ZipStyle(R"({"a":{"modelName":"m.model"}})",
                          {{"m.model", tone_kit::StylePackage({{"Lookuptable", {short1d}}})}}),
       "filter table of 16 entries cannot map byte values"},
      {"square of side 100", square(100), "square filter table of side 100 is not t x t tiles"},
      {"square of side 1", square(1), "square filter table of side 1 is not t x t tiles"},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    FilterHandle f;
    ASSERT_EQ(route.set(f.h, sepia), 0);
    for (const Bad& bad : bads) {
      SCOPED_TRACE(bad.name);
      dz_test::LogCapture log;
      EXPECT_EQ(route.set(f.h, bad.bytes), -4);
      const std::string text = log.text();
      EXPECT_NE(text.find("gl_filter set style failed"), std::string::npos) << text;
      EXPECT_NE(text.find(bad.reason), std::string::npos) << text;
      float has = 0.0f;
      EXPECT_EQ(du_zadero_gl_filter_get_param(f.h, 1, &has), 0);
      EXPECT_EQ(has, 1.0f);
      MaxDiff(FilterPhoto(f.h), expected, 1);
    }
  }
  std::remove((testing::TempDir() + "dz_route_style").c_str());
}

// A style file is read for what its bytes are, as a buffer is: a zip style
// under any name, a style model package even under a ".zip" name.
TEST_F(GLFilterTest, AStyleFileLoadsWhateverItsName) {
  const std::string png = tone_kit::Png(512, 512, tone_kit::SquareTable(512, true));
  const std::string zip = tone_kit::ZipStyle(R"({"a":{"colorTable":"t.png"}})", {{"t.png", png}});
  const std::string model = tone_kit::Style1d(0, true);
  const std::vector<uint8_t> zipped = RunCPU(tone_kit::StyleSquare(512, true), 1.0f);
  const std::vector<uint8_t> modelled = RunCPU(model, 1.0f);
  const struct Case {
    const char* file;
    const std::string& bytes;
    const std::vector<uint8_t>& expected;
    int tolerance;
  } cases[] = {
      {"dz_zip_style.zip", zip, zipped, 2},
      {"dz_zip_style.style", zip, zipped, 2},
      {"dz_zip_style", zip, zipped, 2},
      {"dz_model_style.zip", model, modelled, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = StyleFile(c.file, c.bytes);
    FilterHandle f;
    ASSERT_EQ(du_zadero_gl_filter_set_style(f.h, path.c_str()), 0);
    MaxDiff(FilterPhoto(f.h), c.expected, c.tolerance);
    std::remove(path.c_str());
  }
}

TEST_F(GLFilterTest, InvalidTextureCallsAreRefusedAndUndrawableStylesCopy) {
  FilterHandle f;
  const std::vector<uint8_t> rgba = tone_kit::ToRgba(tone_kit::Photo256());
  const GLuint src = dz_test::RawTexture(256, 256, rgba.data());
  const std::vector<uint8_t> white(256 * 256 * 4, 255);
  const GLuint dst = dz_test::RawTexture(256, 256, white.data());
  EXPECT_EQ(du_zadero_gl_filter_process_texture(f.h, src, 0, 256, dst), -1);
  EXPECT_EQ(du_zadero_gl_filter_process_texture(f.h, src, 256, -1, dst), -1);
  EXPECT_EQ(du_zadero_gl_filter_process_texture(f.h, src, 256, 256, src), -1);  // feedback loop
  EXPECT_EQ(du_zadero_gl_filter_process_texture(f.h, 99999, 256, 256, dst), -1);
  EXPECT_EQ(dz_test::ReadTexture(dst, 256, 256), white);

  // No style: a copy. A curves style (space 2) cannot be drawn: also a copy,
  // with blending left on by the application.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  EXPECT_EQ(du_zadero_gl_filter_process_texture(f.h, src, 256, 256, dst), 0);
  EXPECT_EQ(dz_test::ReadTexture(dst, 256, 256), rgba);
  std::string data;
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) {
      const float x = i / 255.0f;
      data.append(reinterpret_cast<const char*>(&x), 4);
    }
  EXPECT_EQ(SetStyleBytes(f.h, tone_kit::StylePackage({{"Lookuptable", {tone_kit::LookupFile(256, 2, data)}}})), 0);
  const GLuint dst2 = dz_test::RawTexture(256, 256, white.data());
  EXPECT_EQ(du_zadero_gl_filter_process_texture(f.h, src, 256, 256, dst2), 0);
  EXPECT_EQ(dz_test::ReadTexture(dst2, 256, 256), rgba);
  // A drawable style under the application's additive blending still
  // replaces the destination.
  EXPECT_EQ(SetStyleBytes(f.h, tone_kit::Style1d(0, false)), 0);
  const GLuint dst3 = dz_test::RawTexture(256, 256, white.data());
  EXPECT_EQ(du_zadero_gl_filter_process_texture(f.h, src, 256, 256, dst3), 0);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  std::vector<uint8_t> out = dz_test::ReadTexture(dst3, 256, 256);
  int worst = 0;
  for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::abs(out[i] - rgba[i]));
  EXPECT_LE(worst, 1);
  GLuint textures[] = {src, dst, dst2, dst3};
  glDeleteTextures(4, textures);
}

// Grey has no read-back: both read-back entries say so (-4) instead of
// answering 0 with the caller's buffer never written.
TEST_F(GLFilterTest, AReadBackThatFailsIsTheResult) {
  FilterHandle f;
  const std::vector<uint8_t> rgba(8 * 8 * 4, 90);
  const GLuint src = dz_test::RawTexture(8, 8, rgba.data());
  const GLuint dst = dz_test::RawTexture(8, 8, nullptr);
  std::vector<uint8_t> out(8 * 8, 0xA5);
  EXPECT_EQ(du_zadero_gl_filter_process_texture_and_output_buffer(f.h, src, 8, 8, dst, out.data(),
                                                                  GX_PIX_FMT_GRAY8),
            -4);
  EXPECT_EQ(du_zadero_gl_filter_process_buffer(f.h, rgba.data(), GX_PIX_FMT_RGBA8888, 8, 8, 32,
                                               out.data(), GX_PIX_FMT_GRAY8),
            -4);
  EXPECT_EQ(out, std::vector<uint8_t>(8 * 8, 0xA5));
  // A read-back that works is the call's 0.
  std::vector<uint8_t> planar(8 * 8 * 3 / 2, 0xA5);
  EXPECT_EQ(du_zadero_gl_filter_process_buffer(f.h, rgba.data(), GX_PIX_FMT_RGBA8888, 8, 8, 32,
                                               planar.data(), GX_PIX_FMT_YUV420P),
            0);
  EXPECT_NE(planar, std::vector<uint8_t>(planar.size(), 0xA5));
  GLuint textures[] = {src, dst};
  glDeleteTextures(2, textures);
}

// The photograph in one exported pixel format (packed rows).
std::vector<uint8_t> InFormat(int format) {
  const std::vector<uint8_t> rgba = tone_kit::ToRgba(tone_kit::Photo256());
  std::vector<uint8_t> out(256 * 256 * 4);
  int type = -1;
  size_t bytes = 256 * 256 * 4;
  switch (format) {
    case 0: type = GX_RGBA_GRAY; bytes = 256 * 256; break;
    case 1: type = GX_RGBA_YUV420P; bytes = 256 * 256 * 3 / 2; break;
    case 2: type = GX_RGBA_NV12; bytes = 256 * 256 * 3 / 2; break;
    case 3: type = GX_RGBA_NV21; bytes = 256 * 256 * 3 / 2; break;
    case 4: type = GX_RGBA_BGRA; break;
    case 5: type = GX_RGBA_BGR; bytes = 256 * 256 * 3; break;
    case 6: return rgba;
    case 7: type = GX_BGRA_BGR; bytes = 256 * 256 * 3; break;  // keeps the channel order
  }
  EXPECT_EQ(du_zadero_color_convert(rgba.data(), out.data(), 256, 256, type), 0) << format;
  out.resize(bytes);
  return out;
}

TEST_F(GLFilterTest, BufferPathMatchesTheTexturePathInEveryInputFormat) {
  const std::string style = tone_kit::Style1d(0, true);
  for (int format = 0; format <= 7; ++format) {
    SCOPED_TRACE(format);
    const std::vector<uint8_t> input = InFormat(format);
    const std::vector<uint8_t> before = input;
    const int bpp = format <= 3 ? 1 : (format == 5 || format == 7 ? 3 : 4);
    FilterHandle f;
    ASSERT_EQ(SetStyleBytes(f.h, style), 0);
    ASSERT_EQ(du_zadero_gl_filter_set_param(f.h, 0, 0.5f), 0);
    std::vector<uint8_t> viaBuffer(256 * 256 * 4);
    ASSERT_EQ(du_zadero_gl_filter_process_buffer(f.h, input.data(), gx_pixel_format(format), 256,
                                                 256, 256 * bpp, viaBuffer.data(),
                                                 GX_PIX_FMT_RGBA8888),
              0);
    EXPECT_EQ(input, before);  // the caller's pixels are not converted in place
    // The same RGBA picture through process_texture.
    std::vector<uint8_t> converted(256 * 256 * 4);
    std::vector<uint8_t> copy = input;
    unsigned char* rgba = nullptr;
    ASSERT_EQ(dovoradad::ConvertBufferToRGBA(copy.data(), format, 256, 256, 256 * bpp, &rgba), 0);
    std::memcpy(converted.data(), rgba, converted.size());
    if (rgba != copy.data()) delete[] rgba;
    const GLuint src = dz_test::RawTexture(256, 256, converted.data());
    const GLuint dst = dz_test::RawTexture(256, 256, nullptr);
    ASSERT_EQ(du_zadero_gl_filter_process_texture(f.h, src, 256, 256, dst), 0);
    EXPECT_EQ(dz_test::ReadTexture(dst, 256, 256), viaBuffer);
    GLuint textures[] = {src, dst};
    glDeleteTextures(2, textures);
  }
  // Rows shorter than their pixels, and a style-less handle (a copy).
  FilterHandle f;
  const std::vector<uint8_t> rgba = InFormat(6);
  std::vector<uint8_t> out(rgba.size());
  EXPECT_EQ(du_zadero_gl_filter_process_buffer(f.h, rgba.data(), GX_PIX_FMT_RGBA8888, 256, 256,
                                               256 * 4 - 1, out.data(), GX_PIX_FMT_RGBA8888),
            -1);
  EXPECT_EQ(du_zadero_gl_filter_process_buffer(f.h, rgba.data(), GX_PIX_FMT_RGBA8888, 256, 256,
                                               256 * 4, out.data(), GX_PIX_FMT_RGBA8888),
            0);
  EXPECT_EQ(out, rgba);
  float v = 0.0f;
  EXPECT_EQ(du_zadero_gl_filter_get_param(f.h, 1, &v), 0);
  EXPECT_EQ(v, -1.0f);
  // A style set after that copy takes hold: the next buffer is filtered.
  ASSERT_EQ(SetStyleBytes(f.h, style), 0);
  EXPECT_EQ(du_zadero_gl_filter_get_param(f.h, 1, &v), 0);
  EXPECT_EQ(v, 1.0f);
  std::vector<uint8_t> styled(rgba.size());
  EXPECT_EQ(du_zadero_gl_filter_process_buffer(f.h, rgba.data(), GX_PIX_FMT_RGBA8888, 256, 256,
                                               256 * 4, styled.data(), GX_PIX_FMT_RGBA8888),
            0);
  EXPECT_NE(styled, rgba);
}

// Rows at a stride whose last row ends at its last pixel, the buffer no
// longer than that (for 4:2:0 frames: the chroma rows' too): in every input
// format only the pixels are read, the caller's bytes stay as they were, and
// the picture is the one the same rows give packed.
TEST_F(GLFilterTest, PaddedRowsAreReadToTheLastPixelOnly) {
  constexpr int kW = 6, kH = 4, kPad = 12;
  FilterHandle f;
  ASSERT_EQ(SetStyleBytes(f.h, tone_kit::Style1d(0, true)), 0);
  for (int format = 0; format <= 7; ++format) {
    SCOPED_TRACE(format);
    const int bpp = format <= 3 ? 1 : (format == 5 || format == 7 ? 3 : 4);
    const int rowBytes = kW * bpp, stride = rowBytes + kPad;
    // Row r of the packed frame, and where it lies in the padded one: I420's
    // chroma rows are half a width long at half the stride.
    const bool i420 = format == GX_PIX_FMT_YUV420P;
    const int rows = format >= 1 && format <= 3 ? kH * 3 / 2 : kH;
    std::vector<size_t> packedAt, paddedAt, lengths;
    size_t packedSize = 0, paddedSize = 0;
    for (int r = 0; r < (i420 ? kH + kH / 2 * 2 : rows); ++r) {
      const bool chroma = i420 && r >= kH;
      const size_t length = chroma ? rowBytes / 2 : rowBytes;
      packedAt.push_back(packedSize);
      paddedAt.push_back(chroma ? kH * stride + (r - kH) * (stride / 2) : size_t(r) * stride);
      lengths.push_back(length);
      packedSize += length;
      paddedSize = paddedAt.back() + length;
    }
    std::vector<uint8_t> packed = dz_test::Pattern(static_cast<int>(packedSize), 1, format);
    packed.resize(packedSize);
    std::vector<uint8_t> padded(paddedSize, 0x5A);
    for (size_t r = 0; r < lengths.size(); ++r)
      std::memcpy(&padded[paddedAt[r]], &packed[packedAt[r]], lengths[r]);
    const std::vector<uint8_t> before = padded;
    std::vector<uint8_t> fromPacked(kW * kH * 4), fromPadded(kW * kH * 4);
    ASSERT_EQ(du_zadero_gl_filter_process_buffer(f.h, packed.data(), gx_pixel_format(format), kW,
                                                 kH, rowBytes, fromPacked.data(),
                                                 GX_PIX_FMT_RGBA8888),
              0);
    ASSERT_EQ(du_zadero_gl_filter_process_buffer(f.h, padded.data(), gx_pixel_format(format), kW,
                                                 kH, stride, fromPadded.data(),
                                                 GX_PIX_FMT_RGBA8888),
              0);
    EXPECT_EQ(padded, before);
    EXPECT_EQ(fromPadded, fromPacked);
  }
}

TEST_F(GLFilterTest, ToneFilterRefusesNaNStrengthAndLoadsZipStyles) {
  dovoradad::ar::ToneFilter filter;
  ASSERT_TRUE(filter.loadStyleBuffer(reinterpret_cast<const uint8_t*>(tone_kit::Style1d(0, true).data()),
                                     tone_kit::Style1d(0, true).size()));
  const GLuint a = dz_test::RawTexture(8, 8, nullptr), b = dz_test::RawTexture(8, 8, nullptr);
  EXPECT_EQ(filter.process(a, 8, 8, b, NAN), -1);
  EXPECT_EQ(filter.process(a, 8, 8, b, 1.5f), -1);
  EXPECT_EQ(filter.process(a, 8, 8, b, -0.1f), -1);
  EXPECT_EQ(filter.process(a, 8, 8, a, 1.0f), -1);  // a feedback loop
  EXPECT_FALSE(filter.drawn());
  EXPECT_EQ(filter.process(a, 8, 8, b, 1.0f), 0);
  EXPECT_TRUE(filter.drawn());
  const GLuint fb = filter.framebuffer();
  EXPECT_EQ(filter.process(a, 8, 8, b, 0.0f), 0);
  EXPECT_EQ(filter.framebuffer(), fb);  // same size: same framebuffer
  GLuint textures[] = {a, b};
  glDeleteTextures(2, textures);
}

// The read-back switch, the cache reset and the strength from a second
// thread while the GL thread filters buffers (the handle locks the read-back
// object and keeps the strength atomic; run under ThreadSanitizer too).
TEST_F(GLFilterTest, ParametersFromAnotherThreadWhileBuffersAreFiltered) {
  FilterHandle f;
  ASSERT_EQ(SetStyleBytes(f.h, tone_kit::Style1d(0, true)), 0);
  const std::vector<uint8_t> rgba = InFormat(6);
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::thread other([&] {
    for (int i = 0; !done.load(); ++i) {
      if (du_zadero_gl_filter_set_param(f.h, 1000, static_cast<float>(i & 1)) != 0 ||
          du_zadero_gl_filter_reset_output_buffer_cache(f.h) != 0 ||
          du_zadero_gl_filter_set_param(f.h, 0, (i % 3) * 0.5f) != 0)
        ++failures;
      float v = -1.0f;
      if (du_zadero_gl_filter_get_param(f.h, 0, &v) != 0 || v < 0.0f || v > 1.0f) ++failures;
    }
  });
  std::vector<uint8_t> out(rgba.size());
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(du_zadero_gl_filter_process_buffer(f.h, rgba.data(), GX_PIX_FMT_RGBA8888, 256, 256,
                                                 256 * 4, out.data(), GX_PIX_FMT_RGBA8888),
              0);
  }
  done = true;
  other.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace

namespace {

// A style change made with another context current (from a settings thread
// with a context of its own, say) must leave that context's objects alone:
// the names of the old style's textures and framebuffers are the filter's
// own context's.
TEST_F(GLFilterTest, AStyleChangeInAnotherContextLeavesThatContextsObjects) {
  const std::vector<uint8_t> rgba = tone_kit::ToRgba(tone_kit::Photo256());
  const struct {
    const char* name;
    std::string next;  // empty: the style removed
  } cases[] = {{"replaced", tone_kit::Style1d(1, true)}, {"removed", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilterHandle f;
    ASSERT_EQ(SetStyleBytes(f.h, tone_kit::Style1d(0, true, tone_kit::MaskPng(256, 256))), 0);
    const GLuint src = dz_test::RawTexture(256, 256, rgba.data());
    const GLuint dst = dz_test::RawTexture(256, 256, nullptr);
    ASSERT_EQ(du_zadero_gl_filter_process_texture(f.h, src, 256, 256, dst), 0);
    {
      dovoradad::EaglContext other(3);
      ASSERT_TRUE(other.makeCurrent());
      constexpr int kObjects = 16;
      std::vector<GLuint> textures, framebuffers(kObjects);
      for (int i = 0; i < kObjects; ++i)
        textures.push_back(dz_test::RawTexture(2, 2, dz_test::Pattern(2, 2, i).data()));
      glGenFramebuffers(kObjects, framebuffers.data());
      for (GLuint name : framebuffers) glBindFramebuffer(GL_FRAMEBUFFER, name);
      EXPECT_EQ(SetStyleBytes(f.h, c.next), 0);
      EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING),
                static_cast<GLint>(framebuffers.back()));
      for (int i = 0; i < kObjects; ++i) {
        EXPECT_TRUE(glIsFramebuffer(framebuffers[i])) << i;
        ASSERT_TRUE(glIsTexture(textures[i])) << i;
        EXPECT_EQ(dz_test::ReadTexture(textures[i], 2, 2), dz_test::Pattern(2, 2, i)) << i;
      }
      ASSERT_TRUE(dz_test::SharedGLContext().makeCurrent());
    }
    // The filter carries on in its own context with the new style.
    EXPECT_EQ(du_zadero_gl_filter_process_texture(f.h, src, 256, 256, dst), 0);
    if (c.next.empty()) { EXPECT_EQ(dz_test::ReadTexture(dst, 256, 256), rgba); }
    glDeleteTextures(1, &src);
    glDeleteTextures(1, &dst);
  }
}

}  // namespace
