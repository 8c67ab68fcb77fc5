// The clarity table pass and the background blur against CPU transcriptions
// of their shaders, and the built-in colour tables they read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "beautify/filters/bokeh_filter.h"
#include "beautify/filters/clear_filter.h"
#include "filters_kit.h"
#include "gl_test_fixture.h"

namespace {

using namespace filters_test;
using dovoradad::beautify::GXBokehFilter;
using dovoradad::beautify::GXClearFilter;

// Width and height differ, so swapped axes or a wrong divisor change the result.
constexpr int W = 48, H = 40;

// Builds an opaque test image whose channels climb at different rates and wrap at 256, giving
// varied colours with sharp jumps. At x = 7, y = 0 red is 259 % 256 = 3.
Pixels Colourful(int width, int height) {
  Pixels p(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* o = &p[(static_cast<size_t>(y) * width + x) * 4];
      o[0] = static_cast<uint8_t>((x * 37 + y * 11) % 256);
      o[1] = static_cast<uint8_t>((x * 5 + y * 23) % 256);
      o[2] = static_cast<uint8_t>((x * 13 + y * 7 + 90) % 256);
      o[3] = 255;
    }
  return p;
}

// Holds a source texture and a destination that each filter draws into. The destination is filled
// with 9s, so a filter that draws nothing can't pass for one that works.
class BeautifyFilterTest : public dz_test::GLTest {
 protected:
  // The base SetUp must come first, because creating textures needs a current context; TearDown
  // deletes them before the base's TearDown for the same reason.
  void SetUp() override {
    dz_test::GLTest::SetUp();
    src = MakeLinearTexture(W, H, input);
    dst = MakeLinearTexture(W, H, Pixels(W * H * 4, 9));
  }
  void TearDown() override {
    glDeleteTextures(1, &src);
    glDeleteTextures(1, &dst);
    dz_test::GLTest::TearDown();
  }
  Pixels Output() { return dz_test::ReadTexture(dst, W, H); }
  Pixels input = Colourful(W, H);
  // Zero until SetUp fills them; glDeleteTextures ignores the name 0.
  GLuint src = 0, dst = 0;
};

TEST_F(BeautifyFilterTest, ClearTableMatchesItsTranscription) {
  const Image table = BuiltinImage("clearTable");
  // The 512-wide square holds 8 by 8 tiles of 64 by 64 colours, the layout that the record checks
  // below index.
  ASSERT_EQ(table.width, 512);
  const Image in = FromPixels(W, H, input);
  // At 1.0 the table's colour replaces the frame's; at 0.7 the mix between the two is tested as
  // well.
  for (float strength : {0.7f, 1.0f}) {
    GXClearFilter filter;
    filter.setStrength(strength);
    ASSERT_EQ(filter.process(src, W, H, dst), 0);
    const Image expected = Pass(W, H, [&](float u, float v) {
      // The lookup takes the unmixed frame colour, and alpha bypasses the table.
      const Rgba c = Sample(in, u, v);
      const Rgba l = SquareLookup(table, c);
      return Rgba{Mix(c[0], l[0], strength), Mix(c[1], l[1], strength), Mix(c[2], l[2], strength), c[3]};
    });
    // Allows 2 steps of 255 for rounding and interpolation differences between the GPU and the CPU
    // arithmetic.
    EXPECT_LE(MaxDifference(Output(), ToPixels(expected), W, H), 2) << strength;
  }
}

TEST(BeautifyFilterRecords, SquareTablesKeepTheirPromises) {
  // clearTable: greys stay where they are; brightFace: never darker, rising
  // along each axis.
  const Image clear = BuiltinImage("clearTable"), bright = BuiltinImage("brightFace");
  ASSERT_EQ(clear.width, 512);
  ASSERT_EQ(bright.width, 512);
  for (int n = 0; n < 64; ++n) {
    // Blue picks the tile, red the column and green the row, so a grey n uses n three times. For n
    // = 10 the tile is (2, 1), the pixel is (138, 74) and the expected value is 10 / 63.
    const Rgba& grey = clear.at((n % 8) * 64 + n, (n / 8) * 64 + n);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(grey[c], n / 63.0f, 1.0f / 255) << n;
  }
  for (int n = 0; n < 64; ++n)
    for (int i = 1; i < 64; ++i) {
      // Within each blue tile, red must not fall along the diagonal where red and green rise
      // together. Along the row where green is 0, red must be at least its input i / 63, less half
      // an 8-bit step for rounding. Starting at 1 gives every i a predecessor in the same tile.
      const int tx = (n % 8) * 64, ty = (n / 8) * 64;
      EXPECT_GE(bright.at(tx + i, ty + i)[0], bright.at(tx + i - 1, ty + i - 1)[0]);
      EXPECT_GE(bright.at(tx + i, ty)[0] + 0.5f / 255, i / 63.0f);
    }
}

// ---- background blur ----

Pixels FigureMask(int width, int height) {
  // A person ellipse in the middle: 255 inside, 0 outside.
  Pixels p(static_cast<size_t>(width) * height * 4, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Measures from pixel centres, hence the 0.5. At 48 by 40 the ellipse has half-axes of 12
      // and 14 pixels.
      const float dx = (x + 0.5f - width * 0.5f) / (width * 0.25f);
      const float dy = (y + 0.5f - height * 0.5f) / (height * 0.35f);
      const uint8_t v = dx * dx + dy * dy <= 1.0f ? 255 : 0;
      uint8_t* o = &p[(static_cast<size_t>(y) * width + x) * 4];
      // The blur transcriptions read the mask from red; alpha stays opaque and carries no person
      // information.
      o[0] = o[1] = o[2] = v;
      o[3] = 255;
    }
  return p;
}

// Applies a column-major 3x3 matrix to (u, v, 1), with the shift in m[6] and m[7]. The third
// output isn't needed, because these rotations leave it at 1.
std::array<float, 2> Turn(const float m[9], float u, float v) {
  return {m[0] * u + m[3] * v + m[6], m[1] * u + m[4] * v + m[7]};
}

// CPU model of mode 0 in four passes: person mask into alpha, a blur weighted towards the
// background, a glow on bright areas, then the sharp person laid back on top.
Image BokehMode0(const Image& in, const Image& mask, int rotation, float strength) {
  float rot[9];
  GXBokehFilter::SegRotation(rotation, rot);
  // The radius is in pixels: strength 0.5 gives 4, so the two rings lie at 2 and 4 pixels.
  const float radius = strength * 8.0f;
  const Image changed = Pass(W, H, [&](float u, float v) {
    // Only the mask is read at turned coordinates; the frame keeps its own. From here on alpha
    // holds the person value.
    const auto m = Turn(rot, u, v);
    const Rgba c = Sample(in, u, v);
    return Rgba{c[0], c[1], c[2], Sample(mask, m[0], m[1])[0]};
  });
  const Image filtered = Pass(W, H, [&](float u, float v) {
    const Rgba centre = Sample(changed, u, v);
    // Weights each sample by how much it is background, which keeps the person's colours from
    // bleeding outwards.
    float w0 = 1 - centre[3], total = w0;
    float sum[3] = {centre[0] * w0, centre[1] * w0, centre[2] * w0};
    for (int ring = 1; ring <= 2; ++ring)
      for (int k = 0; k < 8; ++k) {
        // Eight directions, 45 degrees apart; the inner ring has half the radius. Dividing by W
        // and H below turns pixels into texture coordinates.
        const float r = radius * 0.5f * ring, a = k * 0.785398163f;
        const Rgba s = Sample(changed, u + std::cos(a) * r / W, v + std::sin(a) * r / H);
        const float w = 1 - s[3];
        for (int c = 0; c < 3; ++c) sum[c] += s[c] * w;
        total += w;
      }
    // Deep inside the person all weights are close to zero; returning the centre avoids dividing
    // by that sum.
    if (total <= 0.001f) return centre;
    return Rgba{sum[0] / total, sum[1] / total, sum[2] / total, centre[3]};
  });
  const Image bright = Pass(W, H, [&](float u, float v) {
    const Rgba c = Sample(filtered, u, v);
    const float luma = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    // A smooth step from luma 0.75 to 1 that adds at most half. Luma 0.875 gives t = 0.5 and glow
    // 0.25, so the colour is multiplied by 1.25; at 0.75 or below nothing changes.
    const float t = Clamp01((luma - 0.75f) / 0.25f), glow = t * t * (3 - 2 * t) * 0.5f;
    return Rgba{c[0] * (1 + glow), c[1] * (1 + glow), c[2] * (1 + glow), 1.0f};
  });
  return Pass(W, H, [&](float u, float v) {
    const Rgba s = Sample(in, u, v), b = Sample(bright, u, v);
    // Where the mask is 1 the original frame returns untouched; where it is 0 the blurred one
    // shows. Alpha comes from the frame, since the blurred image's was overwritten.
    const float f = Sample(changed, u, v)[3];
    return Rgba{Mix(b[0], s[0], f), Mix(b[1], s[1], f), Mix(b[2], s[2], f), s[3]};
  });
}

// CPU model of mode 1: brighten, blur horizontally, blur vertically, then restore the person.
// Unlike mode 0, the blur doesn't weigh out the person; the mask enters only in the final mix.
Image BokehMode1(const Image& in, const Image& mask, int rotation, float strength) {
  float rot[9];
  GXBokehFilter::SegRotation(rotation, rot);
  // Nine taps reach from -radius to +radius in quarter steps: strength 1 gives radius 2 and taps
  // half a pixel apart.
  const float radius = strength * 2.0f;
  const Image hdr = Pass(W, H, [&](float u, float v) {
    Rgba c = Sample(in, u, v);
    // Bright values gain more than dark ones: at strength 1, 1.0 becomes 1.5 but 0.2 only 0.22.
    for (int k = 0; k < 3; ++k) c[k] = c[k] * (1 + 0.5f * strength * c[k]);
    return c;
  });
  // One image per colour channel, each keeping its horizontal average in red, which is why the
  // vertical pass reads component 0.
  Image hori[3];
  for (int ch = 0; ch < 3; ++ch)
    hori[ch] = Pass(W, H, [&](float u, float v) {
      float sum = 0;
      for (int k = -4; k <= 4; ++k) sum += Sample(hdr, u + k * radius * 0.25f / W, v)[ch];
      return Rgba{sum / 9, 0, 0, 1};
    });
  return Pass(W, H, [&](float u, float v) {
    float sum[3] = {0, 0, 0};
    for (int k = -4; k <= 4; ++k)
      for (int ch = 0; ch < 3; ++ch) sum[ch] += Sample(hori[ch], u, v + k * radius * 0.25f / H)[0];
    const Rgba s = Sample(in, u, v);
    const auto m = Turn(rot, u, v);
    const float f = Sample(mask, m[0], m[1])[0];
    return Rgba{Mix(sum[0] / 9, s[0], f), Mix(sum[1] / 9, s[1], f), Mix(sum[2] / 9, s[2], f), s[3]};
  });
}

TEST_F(BeautifyFilterTest, BokehModesMatchTheirTranscriptions) {
  const Pixels maskPixels = FigureMask(W, H);
  const GLuint mask = MakeLinearTexture(W, H, maskPixels);
  const Image in = FromPixels(W, H, input), maskImage = FromPixels(W, H, maskPixels);
  struct Case {
    int mode, rotation;
    float strength;
  };
  // The quarter turns on a frame that isn't square exercise the mask rotation in both modes, and
  // 2.5 shows that mode 1 accepts strengths above 1.
  for (const Case& c : {Case{0, 0, 0.5f}, Case{0, 1, 0.8f}, Case{1, 0, 1.0f}, Case{1, 3, 2.5f}}) {
    GXBokehFilter filter;
    filter.setMaskTexture(mask);
    filter.setMode(c.mode);
    filter.setStrength(c.strength);
    ASSERT_EQ(filter.process(src, W, H, dst, c.rotation), 0);
    const Image expected = c.mode == 0 ? BokehMode0(in, maskImage, c.rotation, c.strength)
                                       : BokehMode1(in, maskImage, c.rotation, c.strength);
    EXPECT_LE(MaxDifference(Output(), ToPixels(expected), W, H), 2) << c.mode << " " << c.rotation;
  }
  glDeleteTextures(1, &mask);
}

TEST_F(BeautifyFilterTest, BokehKeepsPersonAndFlatBackgroundAndBlursEdges) {
  // A flat grey background with a red person: the person stays exact; the
  // background takes next to no red (the blur weighs out the person; only
  // the bilinear mask edge lets a trace through).
  Pixels frame(W * H * 4);
  const Pixels maskPixels = FigureMask(W, H);
  // The person is 120 steps redder than the background, so a blur that mixed them would go far
  // past the limit of 6.
  for (int i = 0; i < W * H; ++i) {
    const bool person = maskPixels[4 * i] != 0;
    frame[4 * i] = person ? 220 : 100, frame[4 * i + 1] = person ? 30 : 100;
    frame[4 * i + 2] = person ? 40 : 100, frame[4 * i + 3] = 255;
  }
  const GLuint in = MakeLinearTexture(W, H, frame), mask = MakeLinearTexture(W, H, maskPixels);
  GXBokehFilter filter;
  filter.setMaskTexture(mask);
  filter.setMode(0);
  filter.setStrength(1.0f);
  ASSERT_EQ(filter.process(in, W, H, dst, 0), 0);
  const Pixels out = Output();
  int person = 0, background = 0;
  for (int i = 0; i < W * H * 4; ++i) {
    // Clearing the low two bits gives the pixel's first byte, so all four channels are judged by
    // the mask's red: bytes 4 to 7 all look at byte 4.
    int& worst = maskPixels[i & ~3] != 0 ? person : background;
    worst = std::max(worst, std::abs(out[i] - frame[i]));
  }
  EXPECT_LE(person, 1);
  EXPECT_LE(background, 6);
  glDeleteTextures(1, &in);
  glDeleteTextures(1, &mask);
}

TEST_F(BeautifyFilterTest, BokehCopiesWhenItCannotBlur) {
  // No mask, an unknown mode, a strength that is not a number: an exact copy.
  const GLuint mask = MakeLinearTexture(W, H, FigureMask(W, H));
  struct Case {
    GLuint mask;
    int mode;
    float strength;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{0, 0, 0.5f}, Case{mask, 2, 0.5f}, Case{mask, 0, nan}, Case{mask, 1, nan}}) {
    GXBokehFilter filter;
    filter.setMaskTexture(c.mask);
    filter.setMode(c.mode);
    filter.setStrength(c.strength);
    // Makes a fresh destination full of 9s for each case, or the copy left by the case before
    // could satisfy the check.
    glDeleteTextures(1, &dst);
    dst = MakeLinearTexture(W, H, Pixels(W * H * 4, 9));
    ASSERT_EQ(filter.process(src, W, H, dst, 0), 0);
    // Compared without tolerance: when it can't blur, the filter must return the input byte for
    // byte.
    EXPECT_EQ(Output(), input) << c.mode;
  }
  glDeleteTextures(1, &mask);
}

TEST_F(BeautifyFilterTest, BokehModeSwitchFreesTheOtherModesObjects) {
  const GLuint mask = MakeLinearTexture(W, H, FigureMask(W, H));
  GXBokehFilter filter;
  filter.setMaskTexture(mask);
  filter.setStrength(0.5f);
  filter.setMode(0);
  // The objects are looked for after a process() call, so the test doesn't depend on whether
  // setMode() already creates them.
  filter.process(src, W, H, dst, 0);
  for (int i = 0; i < GXBokehFilter::kPrograms0; ++i) EXPECT_NE(filter.programId(0, i), 0u);
  for (int i = 0; i < GXBokehFilter::kTextures0; ++i) EXPECT_NE(filter.textureId(0, i), 0u);
  filter.setMode(1);
  // Checked before the next process(): the switch itself frees mode 0's objects, not the first
  // frame drawn in mode 1.
  for (int i = 0; i < GXBokehFilter::kPrograms0; ++i) EXPECT_EQ(filter.programId(0, i), 0u);
  for (int i = 0; i < GXBokehFilter::kTextures0; ++i) EXPECT_EQ(filter.textureId(0, i), 0u);
  filter.process(src, W, H, dst, 0);
  for (int i = 0; i < GXBokehFilter::kPrograms1; ++i) EXPECT_NE(filter.programId(1, i), 0u);
  filter.setMode(7);  // other values free nothing
  EXPECT_NE(filter.programId(1, 0), 0u);
  // Names past either mode's lists are 0, never read from past them.
  for (int mode : {0, 1}) {
    // Tries both ends, -1 and the count itself, which is one past the last valid index. Mode 1's
    // programs still exist here, so its zeros come from the index being out of range and not from
    // freed objects.
    for (int i : {-1, mode == 0 ? GXBokehFilter::kPrograms0 : GXBokehFilter::kPrograms1})
      EXPECT_EQ(filter.programId(mode, i), 0u) << mode << " " << i;
    for (int i : {-1, mode == 0 ? GXBokehFilter::kTextures0 : GXBokehFilter::kTextures1})
      EXPECT_EQ(filter.textureId(mode, i), 0u) << mode << " " << i;
  }
  glDeleteTextures(1, &mask);
}

TEST(BeautifyFilterMath, SegRotationTurnsAboutTheTextureCentre) {
  float m[9];
  GXBokehFilter::SegRotation(0, m);
  // No turn must be the exact identity, so it is compared without tolerance; the quarter turn is
  // allowed 1e-6.
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], identity[i]);
  GXBokehFilter::SegRotation(1, m);
  const float quarter[9] = {0, 1, 0, -1, 0, 0, 1, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], quarter[i], 1e-6f) << i;
  // Frame (u, v) reads the mask at (1 - v, u), (1 - u, 1 - v) and (v, 1 - u),
  // as the mask fill and the background edge read theirs.
  const float points[][2] = {{0, 0}, {0.2f, 0.7f}, {1, 0.25f}};
  for (int r = 0; r < 4; ++r) {
    GXBokehFilter::SegRotation(r, m);
    EXPECT_EQ(m[8], 1.0f);
    for (const auto& p : points) {
      const float u = p[0], v = p[1];
      // Indexed by rotation. For (0.2, 0.7) the four mask positions are (0.2, 0.7), (0.3, 0.2),
      // (0.8, 0.3) and (0.7, 0.8), all different, so a turn in the wrong direction is caught.
      const float want[4][2] = {{u, v}, {1 - v, u}, {1 - u, 1 - v}, {v, 1 - u}};
      EXPECT_NEAR(m[0] * u + m[3] * v + m[6], want[r][0], 1e-6f) << r << " " << u << "," << v;
      EXPECT_NEAR(m[1] * u + m[4] * v + m[7], want[r][1], 1e-6f) << r << " " << u << "," << v;
    }
  }
}

}  // namespace
