#include "tryon/tryon_haircolor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "du_zadero_color_convert.h"
#include "gl/gl_quad.h"
#include "gl/mask_placement.h"
#include "gl_test_fixture.h"
#include "tryon_test_kit.h"
#ifdef DZ_HAVE_TRYON_IMAGES_GENERATOR
#include "tryon_images_generator.h"
#endif

namespace {

using dovoradad::GXTryOnHaircolor;
using dovoradad::ar::effect::GXRenderFrameContext;

// Hair brightness over the caller's image, written out in doubles.
double Transcribed(const std::vector<uint8_t>& mask, int W, int H, const gx_image_t& img, int r, int q,
                   bool mirror) {
  const long B = img.width, C = img.height;
  double sum = 0;
  long n = 0;
  for (long i = 0; i < H; ++i)
    for (long j = 0; j < W; ++j) {
      if (mask[i * W + j] > 15) continue;
      ++n;
      long X = j * B / W, Y = i * C / H;
      if (r == 1) X = i * B / H, Y = (W - j) * C / W;
      if (r == 2) X = B - j * B / W, Y = C - i * C / H;
      if (r == 3) X = (H - i) * B / H, Y = j * C / W;
      if (mirror) X = B - X;
      long col = X, row = Y;
      if (q == 1) col = C - Y, row = X;
      if (q == 2) col = B - X, row = C - Y;
      if (q == 3) col = Y, row = B - X;
      col = std::min(std::max(col, 0L), B - 1);
      row = std::min(std::max(row, 0L), C - 1);
      const uint8_t* p = img.data + row * img.stride;
      switch (img.pixel_format) {
        case GX_PIX_FMT_BGRA8888: p += 4 * col; sum += 0.2989 * p[2] / 255 + 0.587 * p[1] / 255 + 0.114 * p[0] / 255; break;
        case GX_PIX_FMT_BGR888: p += 3 * col; sum += 0.2989 * p[2] / 255 + 0.587 * p[1] / 255 + 0.114 * p[0] / 255; break;
        case GX_PIX_FMT_RGBA8888: p += 4 * col; sum += 0.2989 * p[0] / 255 + 0.587 * p[1] / 255 + 0.114 * p[2] / 255; break;
        case GX_PIX_FMT_RGB888: p += 3 * col; sum += 0.2989 * p[0] / 255 + 0.587 * p[1] / 255 + 0.114 * p[2] / 255; break;
        // I420 luma is limited range (16 to 235), the others full range.
        case GX_PIX_FMT_YUV420P: sum += std::clamp(std::lround((p[col] - 16) * 255.0 / 219.0), 0L, 255L) / 255.0; break;
        default: sum += p[col] / 255.0; break;
      }
    }
  return sum / (n + 1);
}

TEST(HairBrightness, CallerImageAgainstTranscription) {
  const int W = 6, H = 4;
  std::vector<uint8_t> maskPixels(W * H);
  for (int k = 0; k < W * H; ++k) maskPixels[k] = static_cast<uint8_t>((k * 37) % 40);  // some above 15
  maskPixels[1] = 15;  // the largest value still sampled
  const gx_image_t mask{maskPixels.data(), GX_PIX_FMT_GRAY8, W, H, W, 0.0};
  {
    // The read-back route: an RGBA picture of the mask's own size, row by row.
    std::vector<uint8_t> rgba = dz_test::Pattern(W, H, 3);
    const gx_image_t image{rgba.data(), GX_PIX_FMT_RGBA8888, W, H, W * 4, 0.0};
    float got = -1;
    ASSERT_TRUE(dovoradad::HairBrightnessFromRGBA(&mask, rgba.data(), got));
    EXPECT_NEAR(got, Transcribed(maskPixels, W, H, image, 0, 0, false), 1e-6);
  }
  const int bpp[8] = {1, 1, 1, 1, 4, 3, 4, 3};
  for (int format = 1; format <= 7; ++format) {
    const int B = 10, C = 7, stride = B * bpp[format] + 3;  // padded rows
    std::vector<uint8_t> pixels = dz_test::Pattern(stride, C, format);
    pixels.resize(static_cast<size_t>(stride) * C);
    const gx_image_t image{pixels.data(), static_cast<gx_pixel_format>(format), B, C, stride, 0.0};
    for (int r = 0; r < 4; ++r)
      for (int q = 0; q < 5; ++q)
        for (bool mirror : {false, true}) {
          float got = -1;
          bool unsupported = true;
          ASSERT_TRUE(dovoradad::HairBrightnessFromImage(&mask, image, r, q, mirror, got, unsupported));
          EXPECT_FALSE(unsupported);
          EXPECT_NEAR(got, Transcribed(maskPixels, W, H, image, r, q == 4 ? 0 : q, mirror), 1e-6)
              << format << " r " << r << " q " << q << " mirror " << mirror;
        }
  }
  // Grey and float frames have no luminance here: nothing is added.
  std::vector<uint8_t> grey(40 * 4, 200);
  for (gx_pixel_format format : {GX_PIX_FMT_GRAY8, GX_PIX_FMT_FLOAT}) {
    const gx_image_t image{grey.data(), format, 10, 4, 40, 0.0};
    float got = -1;
    bool unsupported = false;
    EXPECT_TRUE(dovoradad::HairBrightnessFromImage(&mask, image, 0, 0, false, got, unsupported));
    EXPECT_TRUE(unsupported);
    EXPECT_EQ(got, 0.0f);
  }
  // No mask, no measurement; a stride below the row is refused.
  float kept = 0.25f;
  bool unsupported = false;
  const gx_image_t narrow{grey.data(), GX_PIX_FMT_RGBA8888, 10, 4, 39, 0.0};
  EXPECT_FALSE(dovoradad::HairBrightnessFromImage(nullptr, narrow, 0, 0, false, kept, unsupported));
  EXPECT_FALSE(dovoradad::HairBrightnessFromImage(&mask, narrow, 0, 0, false, kept, unsupported));
  EXPECT_FALSE(dovoradad::HairBrightnessFromRGBA(&mask, nullptr, kept));
  EXPECT_EQ(kept, 0.25f);
}

// One picture in every format measures one hair brightness: dark to mid
// hair levels converted from BGR by the library's own conversions. I420
// holds limited-range luma where NV12, NV21 and the luminance of colour
// frames are full range: read as it was, I420 measured this hair 0.027
// brighter (its lookup ratio 0.054 off) than BGR of the same picture.
TEST(HairBrightness, OnePictureInEveryFormatMeasuresAlike) {
  const int W = 64, H = 48;
  std::vector<uint8_t> bgr(static_cast<size_t>(W) * H * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* p = &bgr[(static_cast<size_t>(y) * W + x) * 3];
      p[0] = static_cast<uint8_t>(10 + x / 2);  // blue
      p[1] = static_cast<uint8_t>(20 + x + y / 2);
      p[2] = static_cast<uint8_t>(30 + x + y);  // red: brown hair
    }
  std::vector<uint8_t> maskPixels(static_cast<size_t>(W) * H, 0);  // sampled everywhere
  const gx_image_t mask{maskPixels.data(), GX_PIX_FMT_GRAY8, W, H, W, 0.0};
  const auto measure = [&](const std::vector<uint8_t>& pixels, int format, int stride) {
    const gx_image_t image{const_cast<uint8_t*>(pixels.data()), static_cast<gx_pixel_format>(format), W, H, stride,
                           0.0};
    float got = -1.0f;
    bool unsupported = true;
    EXPECT_TRUE(dovoradad::HairBrightnessFromImage(&mask, image, 0, 0, false, got, unsupported));
    EXPECT_FALSE(unsupported);
    return got;
  };
  const float want = measure(bgr, GX_PIX_FMT_BGR888, 3 * W);
  const struct {
    int format, code, bytes_per_pixel;
  } cases[] = {{GX_PIX_FMT_YUV420P, GX_BGR_YUV420P, 1}, {GX_PIX_FMT_NV12, GX_BGR_NV12, 1},
               {GX_PIX_FMT_NV21, GX_BGR_NV21, 1},       {GX_PIX_FMT_BGRA8888, GX_BGR_BGRA, 4},
               {GX_PIX_FMT_RGB888, GX_BGR_RGB, 3},      {GX_PIX_FMT_RGBA8888, GX_BGR_RGBA, 4}};
  for (const auto& c : cases) {
    std::vector<uint8_t> pixels(static_cast<size_t>(W) * H * (c.bytes_per_pixel == 1 ? 3 : 2 * c.bytes_per_pixel) /
                                2);
    ASSERT_EQ(du_zadero_color_convert(bgr.data(), pixels.data(), W, H, c.code), 0) << c.format;
    // Within the rounding of the conversions.
    EXPECT_NEAR(measure(pixels, c.format, W * c.bytes_per_pixel), want, 0.004f) << c.format;
  }
}

TEST(HairBrightness, RatioSolutionTwoAndFaceSize) {
  const std::pair<float, float> ratios[] = {{0.25f, 0.25387f}, {0.5f, 0.75938f}, {0.7f, 1.0f}, {0.1f, 0.0f}};
  for (const auto& r : ratios) {
    float b = r.first;
    EXPECT_NEAR(dovoradad::HairLookupRatio(b), r.second, 1e-5) << r.first;
  }
  const float black[3] = {0, 0, 0}, white[3] = {1, 1, 1};
  EXPECT_NEAR(dovoradad::HairSolution2Midtone(black, 0.25f), 0.31725f, 1e-4);
  EXPECT_FLOAT_EQ(dovoradad::HairSolution2Midtone(white, 0.25f), 9.99f);
  EXPECT_NEAR(dovoradad::HairSolution2Midtone(black, 0.619f), 0.1f, 1e-6);
  // Below the flat top (a difference of 0.45 keeps the curve, 94.8335), and
  // a target darker than the colour, above and below the midpoint 50
  // (differences 0.1999 and 0.4999: 51.6328 and 33.1429).
  EXPECT_NEAR(dovoradad::HairSolution2Midtone(black, 0.45f), 0.10333f, 2e-5);
  // A difference of exactly 0.5 is still on the curve (95.2).
  EXPECT_NEAR(dovoradad::HairSolution2Midtone(black, 0.5f), 0.096f, 1e-5);
  EXPECT_NEAR(dovoradad::HairSolution2Midtone(white, 0.8f), 0.967344f, 2e-5);
  EXPECT_NEAR(dovoradad::HairSolution2Midtone(white, 0.5f), 4.034286f, 1e-4);
  const float grey[3] = {0.4f, 0.4f, 0.4f};
  EXPECT_NEAR(dovoradad::HairSolution2Midtone(grey, 0.2989f * 0.4f + 0.587f * 0.4f + 0.114f * 0.4f), 1.0f, 1e-4);
  EXPECT_EQ(dovoradad::HairFaceSizeRatio(nullptr, 100), 0.5f);
  tryon_kit::Face face;
  face.face.face106.points_array[74] = {10, 10};
  face.face.face106.points_array[77] = {40, 50};  // 50 apart
  EXPECT_FLOAT_EQ(dovoradad::HairFaceSizeRatio(&face.result, 200), 0.5f);
  EXPECT_FLOAT_EQ(dovoradad::HairFaceSizeRatio(&face.result, 40), 1.0f);
  // Of several faces the largest counts, wherever it stands in the list.
  du_zadero_face_t two[2] = {face.face, face.face};
  two[1].face106.points_array[77] = {22, 26};  // 20 apart
  du_zadero_human_action_t both = face.result;
  both.p_face = two;
  both.face_count = 2;
  EXPECT_FLOAT_EQ(dovoradad::HairFaceSizeRatio(&both, 200), 0.5f);
  face.face.face106.points_array[77] = {INFINITY, 50};  // no size to measure: the middle
  EXPECT_FLOAT_EQ(dovoradad::HairFaceSizeRatio(&face.result, 200), 0.5f);
}

float UniformF(const dovoradad::GXGLShaderProgram& p, const char* name, int index = 0) {
  float v[4] = {};
  glGetUniformfv(p.id(), glGetUniformLocation(p.id(), name), v);
  return v[index];
}

// A hair mask of 16 x 16 sampled everywhere, over a 32 x 32 frame of one colour.
struct HairFrame {
  std::vector<uint8_t> maskPixels = std::vector<uint8_t>(16 * 16, 0);
  gx_image_t mask{maskPixels.data(), GX_PIX_FMT_GRAY8, 16, 16, 16, 0.0};
  gx_segment_entry_t entry{};
  gx_segment_set_t segments{};
  du_zadero_human_action_t result{};
  GLuint input = 0, output = 0;
  HairFrame() {
    entry.p_segment = &mask;
    segments.p_hair = &entry;
    result.p_segments = &segments;
    output = dz_test::RawTexture(32, 32, nullptr);
  }
  ~HairFrame() {
    glDeleteTextures(1, &input);
    glDeleteTextures(1, &output);
  }
  GXRenderFrameContext context(uint8_t grey, int rotate = 0) {
    glDeleteTextures(1, &input);
    const std::vector<uint8_t> pixels(32 * 32 * 4, grey);
    input = dz_test::RawTexture(32, 32, pixels.data());
    GXRenderFrameContext c;
    c.inputTexture = input;
    c.outputTexture = output;
    c.width = c.height = 32;
    c.rotate = rotate;
    c.detection = &result;
    return c;
  }
};

double Measured(uint8_t grey) { return (0.2989 + 0.587 + 0.114) * grey / 255.0 * 256.0 / 257.0; }

class HairColorTest : public dz_test::GLTest {};

TEST_F(HairColorTest, ReadBackIsAFrameLateAndSkipsRotationChanges) {
  GXTryOnHaircolor hair;
  ASSERT_TRUE(hair.gles3());
  auto module = tryon_kit::Module(R"({"tag": "haircolor", "name": "h"})", 0);
  HairFrame f;
  const struct {
    uint8_t grey;
    int rotate;
    uint8_t measured;  // 0: the brightness before this frame stays
  } frames[] = {{100, 0, 100}, {200, 0, 100}, {60, 0, 200}, {150, 1, 0}, {170, 1, 150}, {170, 1, 170}};
  float before = hair.brightness();
  for (const auto& fr : frames) {
    GXRenderFrameContext c = f.context(fr.grey, fr.rotate);
    hair.render(*module, c);
    // The lookup blend clamps what it uses; compare what was measured.
    const double want = fr.measured ? std::clamp(Measured(fr.measured), 0.12445, 0.619) : before;
    EXPECT_NEAR(hair.brightness(), want, 1e-5) << int(fr.grey) << " " << fr.rotate;
    before = hair.brightness();
  }
  EXPECT_EQ(hair.readbackCount(), 6);
}

TEST_F(HairColorTest, FirstRenderWithARotationKeepsTheInitialBrightness) {
  GXTryOnHaircolor hair;
  auto module = tryon_kit::Module(R"({"tag": "haircolor", "name": "h"})", 0);
  HairFrame f;
  GXRenderFrameContext c = f.context(200, 2);
  hair.render(*module, c);
  float b = 0.25f;
  EXPECT_NEAR(hair.brightness(), b, 1e-6);
}

// The hair mask is upright (the frame turned clockwise by the rotation): its
// top-left quadrant, the only hair, lies over the frame's top-left, bottom-
// left, bottom-right and top-right quadrant for 0 to 3 quarter turns. The
// frame is dark (40) on its left half and brighter (120) on its right, so the
// brightness measured from the frame read back or from the caller's image
// tells each turn's side.
TEST_F(HairColorTest, BrightnessIsMeasuredUnderTheTurnedMask) {
  auto module = tryon_kit::Module(R"({"tag": "haircolor", "name": "h"})", 0);
  std::vector<uint8_t> frame(32 * 32 * 4, 255);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      for (int c = 0; c < 3; ++c) frame[(y * 32 + x) * 4 + c] = x < 16 ? 40 : 120;
  const gx_image_t image{frame.data(), GX_PIX_FMT_RGBA8888, 32, 32, 32 * 4, 0.0};
  const uint8_t level[4] = {40, 40, 120, 120};
  for (int rotate = 0; rotate < 4; ++rotate) {
    SCOPED_TRACE(rotate);
    // 64 hair pixels of one level: their mean over 64 + 1.
    const double want = (0.2989 + 0.587 + 0.114) * level[rotate] / 255.0 * 64.0 / 65.0;
    for (bool fromImage : {false, true}) {
      SCOPED_TRACE(fromImage ? "caller's image" : "read back");
      HairFrame f;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) f.maskPixels[y * 16 + x] = x < 8 && y < 8 ? 0 : 255;
      GXTryOnHaircolor hair;
      for (int pass = 0; pass < 3; ++pass) {
        GXRenderFrameContext c = f.context(0, rotate);
        glDeleteTextures(1, &f.input);
        f.input = dz_test::RawTexture(32, 32, frame.data());
        c.inputTexture = f.input;
        if (fromImage) c.inputImage = &image;
        hair.render(*module, c);
      }
      EXPECT_NEAR(hair.brightness(), want, 1e-4);
    }
  }
}

// Square RGBA pixels turned a quarter clockwise: the first row becomes the
// last column.
std::vector<uint8_t> TurnedClockwise(const std::vector<uint8_t>& in, int n) {
  std::vector<uint8_t> out(in.size());
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      for (int c = 0; c < 4; ++c) out[(y * n + x) * 4 + c] = in[((n - 1 - x) * n + y) * 4 + c];
  return out;
}

// A texture read with linear filtering: the passes sample between texels
// (half-pixel taps, a mask of half the frame's size), where nearest sampling
// would pick a side that does not turn with the picture.
GLuint LinearTexture(int width, int height, const uint8_t* pixels) {
  const GLuint texture = dz_test::RawTexture(width, height, pixels);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// Hair in the mask's top-left 6 x 10: written into the frame's mask bytes and
// returned as the matching linear RGBA mask texture.
GLuint HairBlockMask(HairFrame& f) {
  std::vector<uint8_t> maskRgba(16 * 16 * 4, 255);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      f.maskPixels[y * 16 + x] = x < 6 && y < 10 ? 255 : 0;
      for (int c = 0; c < 3; ++c) maskRgba[(y * 16 + x) * 4 + c] = f.maskPixels[y * 16 + x];
    }
  return LinearTexture(16, 16, maskRgba.data());
}

// Three frames of the 32 x 32 picture `frame` coloured with the hub's hair
// texture (the hair mask builds up over frames); the last one. pixels: the
// caller's frame pixels, when the brightness is read from them.
std::vector<uint8_t> ColourThreeFrames(dovoradad::ar::effect::GXInsideTryOnModule& module,
                                       HairFrame& f, GLuint maskTexture,
                                       const std::vector<uint8_t>& frame, int rotate,
                                       const gx_image_t* pixels = nullptr) {
  GXTryOnHaircolor hair;
  hair.setHairMaskTexture(maskTexture);
  for (int pass = 0; pass < 3; ++pass) {
    GXRenderFrameContext c = f.context(0, rotate);
    glDeleteTextures(1, &f.input);
    f.input = LinearTexture(32, 32, frame.data());
    c.inputTexture = f.input;
    c.inputImage = pixels;
    hair.render(module, c);
  }
  return dz_test::ReadTexture(f.output, 32, 32);
}

// The whole hair pass turns with the frame: a frame turned back by k quarter
// turns (so that turning it clockwise k times gives the unturned one), with
// the same upright mask and rotation k, comes out as the unturned result
// turned back the same way.
TEST_F(HairColorTest, TurnedFramesColourTheSameHair) {
  auto module = tryon_kit::Module(R"({"tag": "haircolor", "name": "h", "color": [200, 30, 60], "strength": 0.9})", 0);
  const std::vector<uint8_t> upright = dz_test::Pattern(32, 32, 7);
  std::vector<uint8_t> frame = upright;
  std::vector<uint8_t> first;
  for (int rotate = 0; rotate < 4; ++rotate) {
    SCOPED_TRACE(rotate);
    HairFrame f;
    const GLuint maskTexture = HairBlockMask(f);
    std::vector<uint8_t> out = ColourThreeFrames(*module, f, maskTexture, frame, rotate);
    glDeleteTextures(1, &maskTexture);
    for (int k = 0; k < rotate; ++k) out = TurnedClockwise(out, 32);
    if (rotate == 0) {
      first = out;
      ASSERT_NE(first, upright);  // the hair is coloured
    } else {
      int worst = 0;
      for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::abs(int(out[i]) - int(first[i])));
      EXPECT_LE(worst, 3);
    }
    // The next frame: this one turned back a quarter.
    for (int k = 0; k < 3; ++k) frame = TurnedClockwise(frame, 32);
  }
}

// A hair mask given in the frame as handed in (rotate holding the frame's
// rotation, as the hair's turn-back parameter gives it) colours the hair as
// the same mask given upright: the hub's texture stands upright either way,
// and the brightness is measured under the same frame pixels. The hair lies
// in an L along two sides, so a turn the wrong way measures another part of
// a frame light above and dark below.
TEST_F(HairColorTest, AMaskInTheFrameAsHandedInColoursTheSameHair) {
  auto module = tryon_kit::Module(R"({"tag": "haircolor", "name": "h", "color": [200, 30, 60], "strength": 0.9})", 0);
  // Light in the frame's top half, dark below.
  std::vector<uint8_t> frame(32 * 32 * 4, 255);
  for (int i = 16 * 32 * 4; i < 32 * 32 * 4; ++i) frame[i] = i % 4 == 3 ? 255 : 40;
  auto hairAt = [](int x, int y) { return x >= 11 || y >= 13; };  // upright mask pixels
  std::vector<uint8_t> maskRgba(16 * 16 * 4, 255);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      for (int c = 0; c < 3; ++c) maskRgba[(y * 16 + x) * 4 + c] = hairAt(x, y) ? 0 : 255;
  const GLuint maskTexture = LinearTexture(16, 16, maskRgba.data());
  // The brightness read back from the frame texture, or from the caller's
  // frame pixels.
  gx_image_t pixels{const_cast<uint8_t*>(frame.data()), GX_PIX_FMT_RGBA8888, 32, 32, 32 * 4, 0.0};
  for (int rotate = 1; rotate < 4; ++rotate)
    for (const bool cpu : {false, true}) {
      SCOPED_TRACE(std::to_string(rotate) + (cpu ? " from the frame's pixels" : " read back"));
      std::vector<uint8_t> out[2];
      for (int way = 0; way < 2; ++way) {
        HairFrame f;
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x) {
            int X = x, Y = y;  // the pixel turned clockwise `rotate` times, given as handed in
            for (int k = 0; way == 1 && k < rotate; ++k) {
              const int nx = 15 - Y;
              Y = X, X = nx;
            }
            f.maskPixels[y * 16 + x] = hairAt(X, Y) ? 0 : 255;
          }
        f.entry.rotate = way == 1 ? rotate : 0;
        out[way] = ColourThreeFrames(*module, f, maskTexture, frame, rotate, cpu ? &pixels : nullptr);
      }
      ASSERT_NE(out[0], frame);  // the hair is coloured
      int worst = 0;
      for (size_t i = 0; i < out[0].size(); ++i)
        worst = std::max(worst, std::abs(int(out[0][i]) - int(out[1][i])));
      EXPECT_LE(worst, 1);
    }
  glDeleteTextures(1, &maskTexture);
}

// The mask passes draw at the hair mask's size, and follow it when either
// side changes (a segmenter may answer another size from one frame on).
TEST_F(HairColorTest, MaskTargetsFollowEitherSideOfTheMask) {
  GXTryOnHaircolor hair;
  auto module = tryon_kit::Module(R"({"tag": "haircolor", "name": "h"})", 0);
  HairFrame f;
  const int sizes[][2] = {{16, 16}, {24, 16}, {24, 20}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size[0] << " x " << size[1]);
    f.maskPixels.assign(static_cast<size_t>(size[0]) * size[1], 200);
    f.mask = gx_image_t{f.maskPixels.data(), GX_PIX_FMT_GRAY8, size[0], size[1], size[0], 0.0};
    GXRenderFrameContext c = f.context(120);
    hair.render(*module, c);
    for (const dovoradad::GXGLTexture* t : {&hair.erodedMask(), &hair.filteredMask()}) {
      EXPECT_EQ(t->m_width, size[0]);
      EXPECT_EQ(t->m_height, size[1]);
    }
  }
}

TEST_F(HairColorTest, PassUniformsAndTheBlendedTable) {
  GXTryOnHaircolor hair;
  auto module = tryon_kit::Module(R"({"tag": "haircolor", "name": "h", "color": [0, 0, 0], "strength": 0.5})", 0);
  HairFrame f;
  GXRenderFrameContext c = f.context(60);  // brightness 0.234 x 256 / 257
  hair.render(*module, c);
  float b = hair.brightness();
  const float ratio = dovoradad::HairLookupRatio(b);
  EXPECT_NEAR(UniformF(hair.program("blend"), "uRatio"), ratio, 1e-6);
  // No faces: ratio 0.5 over the 16 x 16 eroded mask.
  EXPECT_FLOAT_EQ(UniformF(hair.program("erode"), "uTexelStep"), 0.1875f / 16);
  EXPECT_FLOAT_EQ(UniformF(hair.program("erode"), "uTexelStep", 1), 0.375f / 16);
  EXPECT_FLOAT_EQ(UniformF(hair.program("filter"), "widthOffset"), 2.0f / 16);
  EXPECT_FLOAT_EQ(UniformF(hair.program("sharpen"), "u_strength"), 0.7f);
  EXPECT_FLOAT_EQ(UniformF(hair.program("hair"), "uMidtone"), module->getMidtone());
  // The blended table is the mix of the two tables within 1/255.
  const auto& t = hair.lookupTable();
  const auto dark = dz_test::ReadTexture(hair.darkTable().m_textureId, t.m_width, t.m_height);
  const auto light = dz_test::ReadTexture(hair.lightTable().m_textureId, t.m_width, t.m_height);
  const auto mixed = dz_test::ReadTexture(t.m_textureId, t.m_width, t.m_height);
  ASSERT_EQ(mixed.size(), 256u * 4);
  for (size_t i = 0; i < mixed.size(); ++i)
    ASSERT_NEAR(mixed[i], dark[i] + (light[i] - dark[i]) * ratio, 1.0) << i;

  // Solution 2 computes its mid-tone; solution 3 compiles the same program but
  // sends the module's own values.
  module->applyPatch("patch1", dovoradad::ar::effect::Json::parse(R"({"solution": 2})"));
  hair.render(*module, c);
  const float black[3] = {0, 0, 0};
  EXPECT_NEAR(UniformF(hair.program("hair"), "uMidtone"), dovoradad::HairSolution2Midtone(black, hair.brightness()), 1e-6);
  EXPECT_EQ(glGetUniformLocation(hair.program("hair").id(), "uTableTex"), -1);
  module->applyPatch("patch1", dovoradad::ar::effect::Json::parse(R"({"solution": 3})"));
  hair.render(*module, c);
  EXPECT_FLOAT_EQ(UniformF(hair.program("hair"), "uMidtone"), module->getMidtone());
  EXPECT_FLOAT_EQ(UniformF(hair.program("hair"), "uHighlight"), module->getHighlight());
}

TEST_F(HairColorTest, NoHairImageRunsNoMaskPass) {
  GXTryOnHaircolor hair;
  auto module = tryon_kit::Module(R"({"tag": "haircolor", "name": "h"})", 0);
  HairFrame f;
  f.mask.width = f.mask.height = 0;
  GXRenderFrameContext c = f.context(90);
  hair.render(*module, c);
  EXPECT_EQ(hair.erodedMask().m_textureId, 0u);
  EXPECT_EQ(hair.readbackCount(), 0);
  EXPECT_FLOAT_EQ(hair.brightness(), 0.25f);
  // The frame comes through unchanged (no hair to colour).
  EXPECT_EQ(dz_test::ReadTexture(f.output, 32, 32), dz_test::ReadTexture(f.input, 32, 32));
}

// A frame without a hair mask (the person stepped out, segmentation off)
// comes through as a fresh handle gives it: the hair of earlier frames is
// not painted on it.
TEST_F(HairColorTest, AFrameWithoutAHairMaskPaintsNoEarlierHair) {
  auto module = tryon_kit::Module(R"({"tag": "haircolor", "name": "h", "color": [200, 30, 60], "strength": 0.9})", 0);
  HairFrame f;
  const GLuint maskTexture = HairBlockMask(f);
  const std::vector<uint8_t> picture = dz_test::Pattern(32, 32, 7);
  auto render = [&](GXTryOnHaircolor& hair, bool withMask) {
    f.mask.width = f.mask.height = withMask ? 16 : 0;
    hair.setHairMaskTexture(withMask ? maskTexture : 0);
    GXRenderFrameContext c = f.context(0);
    glDeleteTextures(1, &f.input);
    f.input = LinearTexture(32, 32, picture.data());
    c.inputTexture = f.input;
    hair.render(*module, c);
    return dz_test::ReadTexture(f.output, 32, 32);
  };
  GXTryOnHaircolor hair;
  for (int k = 0; k < 2; ++k) {
    ASSERT_NE(render(hair, true), picture);  // the hair is coloured
  }
  EXPECT_EQ(render(hair, false), picture);
  GXTryOnHaircolor fresh;
  EXPECT_EQ(render(fresh, false), picture);
  glDeleteTextures(1, &maskTexture);
}

// A hair mask of part of the frame (3 x 3 frame pixels a mask pixel, its
// hair touching the box's top and left edges) colours inside its box only:
// frame after frame, its box moving on the third and last (there past the
// frame's edge), the render and the measured brightness are those under
// whole-frame masks that hold it at its box and no hair elsewhere, for each
// quarter turn of a 48 x 36 frame and from the caller's image as from the
// read-back. So are they for the same mask given in the frame as handed in
// (its rotate the frame's rotation, its pixels and box turned with it), the
// hub's texture of it upright.
TEST_F(HairColorTest, PartialMaskColoursInsideItsBoxOnly) {
  constexpr int W = 48, H = 36, w = 8, h = 6;
  auto module = tryon_kit::Module(R"({"tag": "haircolor", "name": "h", "color": [200, 30, 60], "strength": 0.9})", 0);
  const std::vector<uint8_t> picture = dz_test::Pattern(W, H, 7);
  const gx_image_t image{const_cast<uint8_t*>(picture.data()), GX_PIX_FMT_RGBA8888, W, H, W * 4, 0.0};
  auto hairAt = [](int x, int y) -> uint8_t { return x < 5 && y < 4 ? 200 + (x + y) % 3 * 25 : 0; };
  const int boxes[][2] = {{1, 1}, {1, 1}, {3, 5}, {3, 5}, {11, 11}};  // mask pixels of the upright frame
  enum Given { kWhole, kPlaced, kHandedIn };
  // Frame pixels per mask pixel, across and down: square, and taller than
  // broad, where the grid takes each side's own density.
  const int scales[][2] = {{3, 3}, {3, 2}};
  for (const auto& scale : scales)
  for (int rotation = 0; rotation < 4; ++rotation)
    for (bool fromImage : {false, true}) {
      const int sx = scale[0], sy = scale[1];
      SCOPED_TRACE(::testing::Message() << sx << "x" << sy << " " << rotation << (fromImage ? " caller's image" : " read back"));
      const bool turned = rotation % 2 == 1;
      const int RW = (turned ? H : W) / sx, RH = (turned ? W : H) / sy;
      auto run = [&](Given given, std::vector<std::vector<uint8_t>>& outs, std::vector<float>& lights) {
        GXTryOnHaircolor hair;
        HairFrame f;
        glDeleteTextures(1, &f.output);
        f.output = dz_test::RawTexture(W, H, nullptr);
        for (const auto& box : boxes) {
          const bool whole = given == kWhole;
          const int mw = whole ? RW : w, mh = whole ? RH : h;
          std::vector<uint8_t> upright(static_cast<size_t>(mw) * mh, 0);
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
              if (!whole) upright[y * mw + x] = hairAt(x, y);
              else if (box[0] + x < mw && box[1] + y < mh) upright[(box[1] + y) * mw + box[0] + x] = hairAt(x, y);
          f.maskPixels = upright;
          f.mask = gx_image_t{f.maskPixels.data(), GX_PIX_FMT_GRAY8, mw, mh, mw, 0.0};
          f.entry.offset = whole ? gx_pointf_t{0, 0} : gx_pointf_t{float(box[0] * sx), float(box[1] * sy)};
          f.entry.scale = {float(sx), float(sy)};
          f.entry.rotate = 0;
          if (given == kHandedIn) {
            // The upright box (X, Y, bw x bh) seen in the frame as handed in,
            // turned back by `rotation` quarter turns.
            const int q = rotation, tw = q % 2 ? h : w, th = q % 2 ? w : h;
            const float X = f.entry.offset.x, Y = f.entry.offset.y, bw = w * sx, bh = h * sy;
            if (q == 1) f.entry.offset = {Y, H - X - bw};
            if (q == 2) f.entry.offset = {W - X - bw, H - Y - bh};
            if (q == 3) f.entry.offset = {W - Y - bh, X};
            f.maskPixels.assign(upright.size(), 0);
            for (int y = 0; y < h; ++y)
              for (int x = 0; x < w; ++x) {
                int tx = x, ty = y;
                dovoradad::UprightMaskPixel(q, x, y, tw, th, &tx, &ty);
                f.maskPixels[ty * tw + tx] = upright[y * w + x];
              }
            f.mask = gx_image_t{f.maskPixels.data(), GX_PIX_FMT_GRAY8, tw, th, tw, 0.0};
            f.entry.rotate = q;
            // A quarter turn lays its pixels' sides the other way round.
            if (q % 2 == 1) f.entry.scale = {float(sy), float(sx)};
          }
          // The hub's texture: the mask upright.
          std::vector<uint8_t> rgba(upright.size() * 4, 255);
          for (size_t i = 0; i < upright.size(); ++i) rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = upright[i];
          const GLuint maskTexture = LinearTexture(mw, mh, rgba.data());
          hair.setHairMaskTexture(maskTexture);
          GXRenderFrameContext c;
          f.input = LinearTexture(W, H, picture.data());
          c.inputTexture = f.input;
          c.outputTexture = f.output;
          c.width = W, c.height = H, c.rotate = rotation;
          c.detection = &f.result;
          if (fromImage) c.inputImage = &image;
          hair.render(*module, c);
          outs.push_back(dz_test::ReadTexture(f.output, W, H));
          lights.push_back(hair.brightness());
          glDeleteTextures(1, &maskTexture);
          glDeleteTextures(1, &f.input);
          f.input = 0;
        }
      };
      std::vector<std::vector<uint8_t>> want;
      std::vector<float> wantLight;
      run(kWhole, want, wantLight);
      for (const Given given : {kPlaced, kHandedIn}) {
        if (given == kHandedIn && rotation == 0) continue;  // as handed in is upright
        SCOPED_TRACE(given == kPlaced ? "upright" : "as handed in");
        std::vector<std::vector<uint8_t>> out;
        std::vector<float> outLight;
        run(given, out, outLight);
        for (size_t k = 0; k < want.size(); ++k) {
          SCOPED_TRACE(k);
          ASSERT_NE(want[k], picture) << "the hair must be coloured";
          EXPECT_EQ(dz_test::BytesApart(out[k], want[k], 1), 0);
          EXPECT_NEAR(outLight[k], wantLight[k], 1e-6);
        }
      }
    }
}

#ifdef DZ_HAVE_TRYON_IMAGES_GENERATOR
TEST_F(HairColorTest, StoredTablesAreTheGeneratorsMonotonicOutput) {
  const std::pair<const char*, tryon_images::Table> tables[] = {
      {"hairDarkBrightness", tryon_images::HairDarkBrightness()},
      {"hairLightBrightness", tryon_images::HairLightBrightness()}};
  for (const auto& entry : tables) {
    dovoradad::GXGLTexture texture;
    ASSERT_TRUE(dovoradad::LoadBuiltinTexture(entry.first, texture)) << entry.first;
    ASSERT_EQ(texture.m_width, 256);
    ASSERT_EQ(texture.m_height, 1);
    EXPECT_EQ(dz_test::ReadTexture(texture.m_textureId, 256, 1), entry.second.pixels) << entry.first;
    for (size_t i = 4; i < entry.second.pixels.size(); i += 4)
      ASSERT_GE(entry.second.pixels[i], entry.second.pixels[i - 4]) << entry.first << " " << i / 4;
  }
  // Dark hair is lifted, light hair deepened.
  EXPECT_GT(tables[0].second.pixels[4 * 64], tables[1].second.pixels[4 * 64]);
}
#endif

}  // namespace
