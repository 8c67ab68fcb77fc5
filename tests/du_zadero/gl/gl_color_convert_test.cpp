// GPU colour conversion against the CPU conversions (+-1 per byte), the
// rotation/mirror map, the read-back layouts and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "du_zadero_color_convert.h"
#include "du_zadero_image.h"
#include "du_zadero_image_utils.h"
#include "gl/eagl_context.h"
#include "gl/gl_color_convert.h"
#include "gl/gl_texture.h"
#include "gl/texture_readback.h"
#include "gl_test_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using dz_test::RawTexture;
using dz_test::ReadTexture;

Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng() & 0xFF);
  return out;
}

int MaxDiff(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 1000;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

class GLColorConvertTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    ASSERT_EQ(du_zadero_color_convert_create(&handle_), 0);
  }
  void TearDown() override {
    EXPECT_EQ(du_zadero_color_convert_destroy(handle_), 0);
    dz_test::GLTest::TearDown();
  }
  du_zadero_handle_t handle_ = nullptr;
};

const int kWidths[] = {6, 8, 12, 30, 250};
const int kHeights[] = {2, 10, 64};

// Every read-back layout of one w x h random texture against the CPU.
void ExpectTextureConversionsMatchTheCpu(du_zadero_handle_t handle, int w, int h) {
  SCOPED_TRACE("size " + std::to_string(w) + "x" + std::to_string(h));
  const Bytes rgba = RandomBytes(static_cast<size_t>(w) * h * 4, w * 1000 + h);
  const GLuint texture = RawTexture(w, h, rgba.data());
  const size_t n = static_cast<size_t>(w) * h * 3 / 2;
  Bytes cpu21(n), cpu12(n), gpu(n, 0xEE);
  ASSERT_EQ(du_zadero_color_convert(rgba.data(), cpu21.data(), w, h, GX_RGBA_NV21), 0);
  ASSERT_EQ(du_zadero_color_convert(rgba.data(), cpu12.data(), w, h, GX_RGBA_NV12), 0);

  ASSERT_EQ(du_zadero_rgba_tex_to_nv21_buffer(handle, texture, w, h, gpu.data()), 0);
  EXPECT_LE(MaxDiff(gpu, cpu21), 1) << "NV21";
  std::fill(gpu.begin(), gpu.end(), 0xEE);
  ASSERT_EQ(du_zadero_rgba_tex_to_nv12_buffer(handle, texture, w, h, gpu.data()), 0);
  EXPECT_LE(MaxDiff(gpu, cpu12), 1) << "NV12";

  // I420 through the texture read-back: the limited range of the CPU
  // I420 encoder, byte for byte.
  Bytes cpu420(n), gpu420(n, 0xEE);
  ASSERT_EQ(du_zadero_color_convert(rgba.data(), cpu420.data(), w, h, GX_RGBA_YUV420P), 0);
  dovoradad::GXTextureReadback readback;
  ASSERT_EQ(readback.read(texture, w, h, gpu420.data(), GX_PIX_FMT_YUV420P), 0);
  EXPECT_EQ(MaxDiff(gpu420, cpu420), 0) << "I420";

  // Grey into plane 0 of an NV21 image with a wider stride: only the
  // first width bytes of each row change, the chroma plane not at all.
  const int stride = w + 10;
  Bytes planes(static_cast<size_t>(stride) * h * 3 / 2, 0x5A);
  gx_multi_plane_image_t image{{planes.data(), nullptr, nullptr},
                               {stride, stride, 0}, w, h, GX_PIX_FMT_NV21};
  ASSERT_EQ(du_zadero_convert_rgba_tex_2_gray8_buffer(handle, texture, &image), 0);
  int worst = 0;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < stride; ++c) {
      const int got = planes[static_cast<size_t>(r) * stride + c];
      const int want = c < w ? cpu21[static_cast<size_t>(r) * w + c] : 0x5A;
      worst = std::max(worst, std::abs(got - want));
    }
  EXPECT_LE(worst, 1) << "grey";
  EXPECT_TRUE(std::all_of(planes.begin() + static_cast<size_t>(stride) * h, planes.end(),
                          [](uint8_t b) { return b == 0x5A; }));
  glDeleteTextures(1, &texture);
}

TEST_F(GLColorConvertTest, TextureToSemiPlanarGreyAndPlanarMatchTheCpu) {
  for (int w : kWidths)
    for (int h : kHeights) ExpectTextureConversionsMatchTheCpu(handle_, w, h);
}

// Frames whose output rows pass 1024 texels: four lumas or two chroma pairs
// a texel past 4096 pixels, four planar chroma samples past 8192. A column
// taken from the fragment's mediump window position rounds to even there,
// so every other texel repeated its neighbour's pixels.
TEST_F(GLColorConvertTest, WideFramesMatchTheCpuPastAThousandTexels) {
  const int sizes[][2] = {{4104, 2}, {8200, 2}, {16384, 2}};
  for (const auto& size : sizes) ExpectTextureConversionsMatchTheCpu(handle_, size[0], size[1]);
}

// Strided multi-plane output: scratch rows when the packed row differs from
// the stride, direct reads when it equals it; chroma plane 1 given or not.
// The row padding past the width stays as the caller left it (it may be the
// caller's pixels beside a window), also where the read-back's four-byte
// texels overrun the width (6 and 10 wide).
TEST_F(GLColorConvertTest, MultiPlaneOutputHonoursStridesAndPlanes) {
  struct Case {
    int w, h, stride;
    bool separate_chroma;
  } cases[] = {{8, 4, 8, false},   {6, 4, 8, true},    {12, 6, 20, false},
               {6, 2, 6, true},    {10, 4, 16, false}, {2, 2, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " stride " + std::to_string(c.stride));
    const Bytes rgba = RandomBytes(static_cast<size_t>(c.w) * c.h * 4, c.stride);
    const GLuint texture = RawTexture(c.w, c.h, rgba.data());
    Bytes cpu(static_cast<size_t>(c.w) * c.h * 3 / 2);
    ASSERT_EQ(du_zadero_color_convert(rgba.data(), cpu.data(), c.w, c.h, GX_RGBA_NV12), 0);
    Bytes y(static_cast<size_t>(c.stride) * c.h, 0x11), uv(static_cast<size_t>(c.stride) * c.h / 2, 0x11);
    Bytes joined(static_cast<size_t>(c.stride) * c.h * 3 / 2, 0x11);
    gx_multi_plane_image_t image{};
    image.planes[0] = c.separate_chroma ? y.data() : joined.data();
    image.planes[1] = c.separate_chroma ? uv.data() : nullptr;
    image.strides[0] = image.strides[1] = c.stride;
    image.width = c.w;
    image.height = c.h;
    image.pixel_format = GX_PIX_FMT_NV12;
    ASSERT_EQ(du_zadero_convert_rgba_tex_2_yuv_buffer(handle_, texture, &image), 0);
    const uint8_t* yp = c.separate_chroma ? y.data() : joined.data();
    const uint8_t* cp = c.separate_chroma ? uv.data() : joined.data() + c.stride * c.h;
    int worst = 0;
    for (int r = 0; r < c.h; ++r)
      for (int x = 0; x < c.w; ++x)
        worst = std::max(worst, std::abs(yp[r * c.stride + x] - cpu[r * c.w + x]));
    for (int r = 0; r < c.h / 2; ++r)
      for (int x = 0; x < c.w; ++x)
        worst = std::max(worst, std::abs(cp[r * c.stride + x] - cpu[c.w * c.h + r * c.w + x]));
    EXPECT_LE(worst, 1);
    int padding_written = 0;
    for (int r = 0; r < c.h; ++r)
      for (int x = c.w; x < c.stride; ++x) {
        padding_written += yp[r * c.stride + x] != 0x11;
        if (r < c.h / 2) padding_written += cp[r * c.stride + x] != 0x11;
      }
    EXPECT_EQ(padding_written, 0);
    glDeleteTextures(1, &texture);
  }
}

// CPU model of the map: the w x h input mirrored left and right when asked,
// then turned clockwise by `rotate` quarter turns.
Bytes TurnAndMirror(const Bytes& in, int w, int h, int rotate, bool mirror) {
  const bool quarter = rotate % 2 == 1;
  const int ow = quarter ? h : w, oh = quarter ? w : h;
  Bytes out(in.size());
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      int sx = 0, sy = 0;  // in the mirrored input
      switch (rotate) {
        case 0: sx = x; sy = y; break;
        case 1: sx = y; sy = h - 1 - x; break;
        case 2: sx = w - 1 - x; sy = h - 1 - y; break;
        default: sx = w - 1 - y; sy = x; break;
      }
      if (mirror) sx = w - 1 - sx;
      std::copy_n(&in[(static_cast<size_t>(sy) * w + sx) * 4], 4,
                  &out[(static_cast<size_t>(y) * ow + x) * 4]);
    }
  return out;
}

TEST_F(GLColorConvertTest, SemiPlanarToTextureMatchesTheCpuAndTurns) {
  for (int w : kWidths)
    for (int h : kHeights) {
      SCOPED_TRACE("size " + std::to_string(w) + "x" + std::to_string(h));
      const Bytes yuv = RandomBytes(static_cast<size_t>(w) * h * 3 / 2, w * 7 + h);
      Bytes cpu21(static_cast<size_t>(w) * h * 4), cpu12(cpu21.size());
      ASSERT_EQ(du_zadero_color_convert(yuv.data(), cpu21.data(), w, h, GX_NV21_RGBA), 0);
      ASSERT_EQ(du_zadero_color_convert(yuv.data(), cpu12.data(), w, h, GX_NV12_RGBA), 0);
      const GLuint flat = RawTexture(w, h, nullptr);
      const GLuint turned = RawTexture(h, w, nullptr);
      ASSERT_EQ(du_zadero_nv21_buffer_to_rgba_tex(handle_, w, h, 0, 0, yuv.data(), flat), 0);
      const Bytes base = ReadTexture(flat, w, h);
      EXPECT_LE(MaxDiff(base, cpu21), 1) << "NV21";
      ASSERT_EQ(du_zadero_nv12_buffer_to_rgba_tex(handle_, w, h, 0, 0, yuv.data(), flat), 0);
      EXPECT_LE(MaxDiff(ReadTexture(flat, w, h), cpu12), 1) << "NV12";
      if (w > 12 || h > 10) {
        glDeleteTextures(1, &flat);
        glDeleteTextures(1, &turned);
        continue;  // the map is shown on the small sizes
      }
      for (int rotate = 0; rotate < 4; ++rotate)
        for (int mirror = 0; mirror < 2; ++mirror) {
          const bool quarter = rotate % 2 == 1;
          const GLuint target = quarter ? turned : flat;
          ASSERT_EQ(du_zadero_nv21_buffer_to_rgba_tex(handle_, w, h, rotate, mirror, yuv.data(),
                                                      target),
                    0);
          EXPECT_EQ(ReadTexture(target, quarter ? h : w, quarter ? w : h),
                    TurnAndMirror(base, w, h, rotate, mirror != 0))
              << "rotate " << rotate << " mirror " << mirror;
        }
      glDeleteTextures(1, &flat);
      glDeleteTextures(1, &turned);
    }
}

// A 4x2 grey ramp (no chroma) pins the direction of each quarter turn by
// hand: rotate 1 is clockwise, the first row becoming the last column; rotate
// 3 the other way. Rows of input and output are in memory order.
TEST_F(GLColorConvertTest, QuarterTurnDirectionByHand) {
  const Bytes yuv = {10, 20, 30, 40, 50, 60, 70, 80, 128, 128, 128, 128};
  const struct {
    int rotate;
    int expected[4][2];
  } cases[] = {{1, {{50, 10}, {60, 20}, {70, 30}, {80, 40}}},
               {3, {{40, 80}, {30, 70}, {20, 60}, {10, 50}}}};
  const GLuint target = RawTexture(2, 4, nullptr);
  for (const auto& c : cases) {
    ASSERT_EQ(du_zadero_nv21_buffer_to_rgba_tex(handle_, 4, 2, c.rotate, 0, yuv.data(), target), 0);
    const Bytes got = ReadTexture(target, 2, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 2; ++x)
        EXPECT_EQ(got[(y * 2 + x) * 4], c.expected[y][x]) << "rotate " << c.rotate << " at " << x << "," << y;
  }
  glDeleteTextures(1, &target);
}

// An asymmetric picture turned both ways on the GPU is the CPU's exported
// rotation of the same picture, and the two ways differ.
TEST_F(GLColorConvertTest, QuarterTurnsAgreeWithTheCpuRotation) {
  const int w = 12, h = 6;
  const Bytes yuv = RandomBytes(static_cast<size_t>(w) * h * 3 / 2, 77);
  Bytes rgba(static_cast<size_t>(w) * h * 4);
  ASSERT_EQ(du_zadero_color_convert(yuv.data(), rgba.data(), w, h, GX_NV21_RGBA), 0);
  const GLuint target = RawTexture(h, w, nullptr);
  Bytes turned[4];
  for (int rotate : {1, 3}) {
    Bytes cpu(rgba.size());
    ASSERT_EQ(du_zadero_image_rotate(rgba.data(), cpu.data(), w, h, w * 4, GX_PIX_FMT_RGBA8888, rotate), 0);
    ASSERT_EQ(du_zadero_nv21_buffer_to_rgba_tex(handle_, w, h, rotate, 0, yuv.data(), target), 0);
    turned[rotate] = ReadTexture(target, h, w);
    EXPECT_LE(MaxDiff(turned[rotate], cpu), 1) << "rotate " << rotate;
  }
  EXPECT_GT(MaxDiff(turned[1], turned[3]), 100);
  glDeleteTextures(1, &target);
}

// Rows wider than the picture: the planes are repacked before the upload,
// on a small frame and on one whose repacked planes are kilobytes.
TEST_F(GLColorConvertTest, StridedSemiPlanarInput) {
  const struct {
    int w, h, stride;
  } cases[] = {{6, 4, 10}, {64, 32, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " stride " + std::to_string(c.stride));
    const Bytes packed = RandomBytes(static_cast<size_t>(c.w) * c.h * 3 / 2, 9);
    Bytes strided(static_cast<size_t>(c.stride) * c.h * 3 / 2, 0);
    for (int r = 0; r < c.h * 3 / 2; ++r) std::copy_n(&packed[r * c.w], c.w, &strided[r * c.stride]);
    Bytes cpu(static_cast<size_t>(c.w) * c.h * 4);
    ASSERT_EQ(du_zadero_color_convert(packed.data(), cpu.data(), c.w, c.h, GX_NV12_RGBA), 0);
    const GLuint target = RawTexture(c.w, c.h, nullptr);
    gx_multi_plane_image_t image{{strided.data(), nullptr, nullptr}, {c.stride, c.stride, 0}, c.w, c.h,
                                 GX_PIX_FMT_NV12};
    ASSERT_EQ(du_zadero_convert_yuv_buffer_2_rgba_tex(handle_, &image, 0, 0, target), 0);
    EXPECT_LE(MaxDiff(ReadTexture(target, c.w, c.h), cpu), 1);
    glDeleteTextures(1, &target);
  }
}

TEST_F(GLColorConvertTest, RefusalsAndTheirMessages) {
  dz_test::LogCapture log;
  Bytes buffer(64 * 64 * 4);
  const GLuint texture = RawTexture(8, 8, nullptr);
  EXPECT_EQ(du_zadero_rgba_tex_to_nv21_buffer(nullptr, texture, 8, 8, buffer.data()), -2);
  EXPECT_EQ(du_zadero_color_convert_destroy(nullptr), -2);
  EXPECT_EQ(du_zadero_color_convert_create(nullptr), -1);
  // Odd sizes would put rounded-up chroma rows past the caller's buffer.
  EXPECT_EQ(du_zadero_rgba_tex_to_nv21_buffer(handle_, texture, 7, 8, buffer.data()), -1);
  EXPECT_EQ(du_zadero_rgba_tex_to_nv12_buffer(handle_, texture, 8, 5, buffer.data()), -1);
  dovoradad::GXTextureReadback readback;
  EXPECT_EQ(readback.read(texture, 7, 8, buffer.data(), GX_PIX_FMT_YUV420P), -1);
  EXPECT_NE(log.text().find("do not support odd width or odd height NV21/NV12/YUV cvtcolor"),
            std::string::npos);
  // The way in as well, by every entry: an odd side has no chroma of its
  // own for the last column or row (a side of 1 none at all); the target
  // keeps its pixels.
  const Bytes marker(8 * 8 * 4, 0x3C);
  const int odd_sides[][2] = {{1, 1}, {1, 2}, {2, 1}, {7, 8}, {8, 5}, {3, 3}};
  for (const auto& side : odd_sides) {
    const int w = side[0], h = side[1];
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const GLuint target = RawTexture(8, 8, marker.data());
    dz_test::LogCapture odd;
    gx_multi_plane_image_t image{{buffer.data(), nullptr, nullptr}, {w, w, 0}, w, h, GX_PIX_FMT_NV12};
    EXPECT_EQ(du_zadero_nv21_buffer_to_rgba_tex(handle_, w, h, 0, 0, buffer.data(), target), -1);
    EXPECT_EQ(du_zadero_nv12_buffer_to_rgba_tex(handle_, w, h, 1, 1, buffer.data(), target), -1);
    EXPECT_EQ(du_zadero_convert_yuv_buffer_2_rgba_tex(handle_, &image, 2, 0, target), -1);
    EXPECT_NE(odd.text().find("do not support odd width or odd height"), std::string::npos);
    EXPECT_EQ(ReadTexture(target, 8, 8), marker);
    glDeleteTextures(1, &target);
  }
  EXPECT_EQ(du_zadero_rgba_tex_to_nv21_buffer(handle_, 0, 8, 8, buffer.data()), -1);
  EXPECT_EQ(du_zadero_rgba_tex_to_nv21_buffer(handle_, texture, 8, 8, nullptr), -1);
  EXPECT_EQ(du_zadero_nv21_buffer_to_rgba_tex(handle_, 8, 8, 0, 0, buffer.data(), 0), -1);

  struct ImageCase {
    gx_multi_plane_image_t image;
    const char* message;
  } images[] = {
      {{{buffer.data(), nullptr, nullptr}, {8, 8, 0}, 8, 8, GX_PIX_FMT_YUV420P},
       "currently, only NV12/NV21 format supported."},
      {{{nullptr, nullptr, nullptr}, {8, 8, 0}, 8, 8, GX_PIX_FMT_NV21},
       "multiplane image plane[0] should never be null."},
      {{{buffer.data(), buffer.data() + 64, nullptr}, {8, 16, 0}, 8, 8, GX_PIX_FMT_NV21},
       "currently, plane 0 & plane 1 stride must be equal."},
      {{{buffer.data(), nullptr, nullptr}, {6, 0, 0}, 8, 8, GX_PIX_FMT_NV21},
       "multiplane image of 8 x 8 with stride 6 is invalid."},
      {{{buffer.data(), nullptr, nullptr}, {8, 8, 0}, 0, 8, GX_PIX_FMT_NV21},
       "multiplane image of 0 x 8 with stride 8 is invalid."},
      {{{buffer.data(), nullptr, nullptr}, {8, 8, 0}, 8, 0, GX_PIX_FMT_NV12},
       "multiplane image of 8 x 0 with stride 8 is invalid."},
      {{{buffer.data(), nullptr, nullptr}, {8, 8, 0}, 8, 8, GX_PIX_FMT_GRAY8},
       "currently, only NV12/NV21 format supported."},
  };
  for (const auto& c : images) {
    dz_test::LogCapture one;
    // Grey passes the plane check; the semi-planar conversions refuse it.
    EXPECT_EQ(dovoradad::CheckMultiPlaneImage(&c.image), c.image.pixel_format == GX_PIX_FMT_GRAY8 ? 0 : -1)
        << c.message;
    EXPECT_EQ(du_zadero_convert_rgba_tex_2_yuv_buffer(handle_, texture, &c.image), -1);
    EXPECT_EQ(du_zadero_convert_yuv_buffer_2_rgba_tex(handle_, &c.image, 0, 0, texture), -1);
    EXPECT_NE(one.text().find(c.message), std::string::npos) << c.message;
  }
  dz_test::LogCapture null_log;
  EXPECT_EQ(du_zadero_convert_rgba_tex_2_yuv_buffer(handle_, texture, nullptr), -1);
  EXPECT_NE(null_log.text().find("input multi plane image is null."), std::string::npos);
  EXPECT_EQ(dovoradad::CheckMultiPlaneImage(nullptr), -1);
  glDeleteTextures(1, &texture);
}

// The handle's own checks, for callers that reach it without the C entries'
// checks: each bad argument is -1 and the target keeps its pixels.
TEST_F(GLColorConvertTest, HandleRefusesBadArguments) {
  dovoradad::GXColorConvertHandle handle;
  const Bytes marker(8 * 8 * 4, 0x3C);
  const GLuint texture = RawTexture(8, 8, marker.data());
  Bytes buffer(8 * 8 * 4, 0);
  uint8_t* y = buffer.data();
  uint8_t* uv = buffer.data() + 64;
  const int nv21 = dovoradad::kConvertNV21ToRGBA;
  const struct {
    int w, h, stride;
    const uint8_t* y;
    const uint8_t* uv;
    int mode, texture;
  } to_texture[] = {{0, 8, 8, y, uv, nv21, 1},  {8, 0, 8, y, uv, nv21, 1},  {8, 8, 8, nullptr, uv, nv21, 1},
                    {8, 8, 8, y, nullptr, nv21, 1}, {8, 8, 8, y, uv, nv21, 0},  {8, 8, 7, y, uv, nv21, 1},
                    {8, 8, 8, y, uv, dovoradad::kConvertRGBAToNV21, 1}, {8, 8, 8, y, uv, 2, 1}};
  for (const auto& c : to_texture) {
    const GLuint target = c.texture != 0 ? texture : 0;
    EXPECT_EQ(handle.ConvertYuvBuffer2RGBATexture(c.w, c.h, c.stride, 0, 0, c.y, c.uv, c.mode,
                                                  static_cast<int>(target)),
              -1)
        << c.w << "x" << c.h << " stride " << c.stride << " mode " << c.mode;
  }
  EXPECT_EQ(ReadTexture(texture, 8, 8), marker);
  const struct {
    int texture, w, h, stride;
    uint8_t* y;
    uint8_t* uv;
    int mode;
  } to_buffer[] = {{0, 8, 8, 8, y, uv, 3},  {1, 0, 8, 8, y, uv, 3},       {1, 8, 0, 8, y, uv, 3},
                   {1, 8, 8, 8, nullptr, uv, 6}, {1, 8, 8, 8, y, nullptr, 3}, {1, 8, 8, 8, y, uv, 2},
                   {1, 8, 8, 8, y, uv, 7},  {1, 8, 8, 7, y, uv, 6}};
  for (const auto& c : to_buffer) {
    const int source = c.texture != 0 ? static_cast<int>(texture) : 0;
    EXPECT_EQ(handle.ConvertRGBATexture2YuvBuffer(source, c.w, c.h, c.stride, c.y, c.uv, c.mode), -1)
        << c.w << "x" << c.h << " stride " << c.stride << " mode " << c.mode;
  }
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }));
  // Output textures of four bytes a texel: chroma rows halved for the
  // semi-planar outputs, a half-row a line for the planar one.
  EXPECT_EQ(handle.ResizeColorConvert(16, 8, dovoradad::kConvertRGBAToNV21), 0);
  EXPECT_EQ(handle.yOutput().m_width, 4);
  EXPECT_EQ(handle.yOutput().m_height, 8);
  EXPECT_EQ(handle.chromaOutput().m_width, 4);
  EXPECT_EQ(handle.chromaOutput().m_height, 4);
  EXPECT_EQ(handle.ResizeColorConvert(16, 8, dovoradad::kConvertRGBAToI420), 0);
  EXPECT_EQ(handle.chromaOutput().m_width, 2);
  EXPECT_EQ(handle.chromaOutput().m_height, 8);
  EXPECT_FALSE(handle.PrepareColorConvertProgram(2));
  // Grey needs no chroma plane.
  EXPECT_EQ(handle.ConvertRGBATexture2YuvBuffer(static_cast<int>(texture), 8, 8, 8, y, nullptr,
                                                dovoradad::kConvertRGBAToGray),
            0);
  glDeleteTextures(1, &texture);
}

TEST_F(GLColorConvertTest, AnotherContextIsRefusedWithoutChanges) {
  ASSERT_EQ(du_zadero_color_convert_set_size(handle_, 16, 8), 0);
  auto* handle = static_cast<dovoradad::GXColorConvertHandle*>(handle_);
  EXPECT_EQ(handle->yOutput().m_width, 4);
  EXPECT_EQ(handle->chromaOutput().m_height, 4);
  EXPECT_EQ(handle->yInput().m_width, 16);
  EXPECT_EQ(handle->yInput().m_height, 8);
  EXPECT_EQ(handle->chromaInput().m_width, 8);
  EXPECT_EQ(handle->chromaInput().m_height, 4);
  Bytes buffer(16 * 8 * 4);
  const GLuint texture = RawTexture(16, 8, nullptr);
  {
    dovoradad::EaglContext other(3);
    ASSERT_TRUE(other.valid());
    ASSERT_TRUE(other.makeCurrent());
    EXPECT_EQ(du_zadero_color_convert_set_size(handle_, 32, 32), -100);
    EXPECT_EQ(du_zadero_rgba_tex_to_nv21_buffer(handle_, texture, 16, 8, buffer.data()), -100);
    EXPECT_EQ(du_zadero_nv21_buffer_to_rgba_tex(handle_, 16, 8, 0, 0, buffer.data(), texture),
              -100);
    ASSERT_TRUE(dz_test::SharedGLContext().makeCurrent());
  }
  EXPECT_EQ(handle->yOutput().m_width, 4);
  EXPECT_EQ(handle->yInput().m_width, 16);
  glDeleteTextures(1, &texture);
  ASSERT_TRUE(dovoradad::EaglContext::clearCurrent());
  du_zadero_handle_t none = nullptr;
  EXPECT_EQ(du_zadero_color_convert_create(&none), -100);
  ASSERT_TRUE(dz_test::SharedGLContext().makeCurrent());
}

// The conversions share the caller's context: they leave no framebuffer,
// buffer, texture unit or vertex attribute array of theirs bound behind them.
TEST_F(GLColorConvertTest, ConversionsLeaveTheContextAsFound) {
  const int w = 8, h = 4;
  const Bytes rgba = RandomBytes(static_cast<size_t>(w) * h * 4, 5);
  const GLuint texture = RawTexture(w, h, rgba.data());
  Bytes planes(static_cast<size_t>(w) * h * 3 / 2, 0);
  GLint attributes = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
  auto expect_clean = [&](const char* what) {
    GLint value = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(value, 0) << what;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 0) << what;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0) << what;
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
      glActiveTexture(unit);
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
      EXPECT_EQ(value, 0) << what << " unit " << (unit - GL_TEXTURE0);
    }
    for (GLint i = 0; i < attributes; ++i) {
      glGetVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
      EXPECT_EQ(value, 0) << what << " attribute " << i;
    }
  };
  ASSERT_EQ(du_zadero_rgba_tex_to_nv21_buffer(handle_, texture, w, h, planes.data()), 0);
  expect_clean("to NV21");
  gx_multi_plane_image_t image{{planes.data(), nullptr, nullptr}, {w, w, 0}, w, h, GX_PIX_FMT_NV21};
  ASSERT_EQ(du_zadero_convert_rgba_tex_2_gray8_buffer(handle_, texture, &image), 0);
  expect_clean("to grey");
  dovoradad::GXTextureReadback readback;
  ASSERT_EQ(readback.read(texture, w, h, planes.data(), GX_PIX_FMT_YUV420P), 0);
  expect_clean("to I420");
  ASSERT_EQ(du_zadero_nv12_buffer_to_rgba_tex(handle_, w, h, 1, 1, planes.data(), texture), 0);
  expect_clean("from NV12");
  glDeleteTextures(1, &texture);
}

TEST(ColorConvertText, DefinesMatricesAndHelpers) {
  using dovoradad::InsertShaderDefine;
  EXPECT_EQ(InsertShaderDefine("void main(){}", "#define A\n"), "#define A\nvoid main(){}");
  EXPECT_EQ(InsertShaderDefine("#version 300 es\nx", "#define A\n"),
            "#version 300 es\n#define A\nx");
  EXPECT_EQ(InsertShaderDefine("#version 300 es", "#define A\n"), "#define A\n#version 300 es");
  // Mirror without a turn maps u to 1 - u.
  const float t1[9] = {1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 1};
  const float m[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float t2[9] = {1, 0, 0, 0, 1, 0, -0.5f, -0.5f, 1};
  float out[9];
  dovoradad::MultiplyMat3Triple(t1, m, t2, out);
  const float expected[9] = {-1, 0, 0, 0, 1, 0, 1, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

}  // namespace
