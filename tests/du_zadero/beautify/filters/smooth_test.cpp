// Skin smoothing: the sampling scale, the mean chain of mode 1 and the
// mode-2 chain against CPU transcriptions of their shaders, the face-mesh
// mode and the copies when there is nothing to smooth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "beautify/filters/face_mesh.h"
#include "beautify/filters/face_smooth_filter.h"
#include "filters_kit.h"
#include "gl_test_fixture.h"

namespace {

using namespace filters_test;
using dovoradad::beautify::GXFaceSmoothFilter;

// The work textures are 0.45 of this, cut to whole pixels: 18 x 16.
constexpr int MW = 40, MH = 36;

// The same seed gives the same picture, so expected and drawn images can start from separate
// calls.
Pixels Skin(int width, int height, uint32_t seed) {
  // Skin-like colours with noise and a darker band (an edge).
  Pixels p(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform.
      seed = seed * 1664525u + 1013904223u;
      // The top five bits give -16 to 15. The channels then span 34 to 215, so the casts below
      // cannot wrap.
      const int noise = static_cast<int>(seed >> 27) - 16;
      // Both comparisons are strict, so the band is three columns wide: 21 to 23 at width 40.
      const bool band = x > width / 2 && x < width / 2 + 4;
      uint8_t* o = &p[(static_cast<size_t>(y) * width + x) * 4];
      o[0] = static_cast<uint8_t>((band ? 90 : 200) + noise);
      o[1] = static_cast<uint8_t>((band ? 60 : 150) + noise);
      o[2] = static_cast<uint8_t>((band ? 50 : 120) + noise);
      o[3] = 255;
    }
  return p;
}

// Five equal taps along one line. Callers pass 0 for du or dv, so a vertical and a horizontal call
// together make a 5 x 5 box.
Rgba Mean5(const Image& in, float u, float v, float du, float dv) {
  Rgba sum{};
  for (int k = -2; k <= 2; ++k) {
    const Rgba s = Sample(in, u + k * du, v + k * dv);
    for (int c = 0; c < 4; ++c) sum[c] += s[c];
  }
  for (float& c : sum) c *= 0.2f;
  return sum;
}

// The mean chain drawn as the full-screen quad (weight 1). The blur amount
// drops from 0.5 to 0.08 where the detail level passes 0.9: pixels within
// a rounding step of it are marked in `unsure` (either side may be drawn).
Image MeanChain(const Image& src, float scale, float strength, float mode,
                std::vector<bool>* unsure = nullptr) {
  // The product is taken in double and truncated; another rounding would shift every work texel
  // against the drawn chain.
  const int ww = static_cast<int>(src.width * 0.45), wh = static_cast<int>(src.height * 0.45);
  const float stepW = scale * 1.5f / ww, stepH = scale * 1.5f / wh;
  const Image p1 = Pass(ww, wh, [&](float u, float v) { return Mean5(src, u, v, 0, stepH); });
  // Second blur direction, which also replaces alpha with a detail level: the squared distance
  // between the blurred colour and the source around it. Flat skin gets 0. If every channel is off
  // by 0.02 at all four taps, e is 12 * 0.0004 = 0.0048 and alpha about 0.31.
  const Image p2 = Pass(ww, wh, [&](float u, float v) {
    Rgba m = Mean5(p1, u, v, stepW, 0);
    // The source at the quarters of the work texel.
    float e = 0;
    for (int q = 0; q < 4; ++q) {
      const Rgba s = Sample(src, u + (q % 2 ? 0.25f : -0.25f) / ww, v + (q / 2 ? 0.25f : -0.25f) / wh);
      for (int c = 0; c < 3; ++c) e += (s[c] - m[c]) * (s[c] - m[c]);
    }
    m[3] = std::min(1.0f, 64 * e);
    return m;
  });
  // The second round blurs the detail level in alpha along with the colour, so the blur amount
  // changes gradually between pixels.
  const Image p3 = Pass(ww, wh, [&](float u, float v) { return Mean5(p2, u, v, 0, stepH); });
  const Image p4 = Pass(ww, wh, [&](float u, float v) { return Mean5(p3, u, v, stepW, 0); });
  // Knots of the blur amount over the detail level t: 1 up to 0.2, then falling through 0.9 at 0.5
  // to 0.5 at 0.9. For example t = 0.7 is halfway along the second slope and gives 0.7.
  const float x[3] = {0.2f, 0.5f, 0.9f}, y[4] = {1.0f, 0.9f, 0.5f, 0.08f};
  (void)mode;
  return Pass(src.width, src.height, [&](float u, float v) {
    const Rgba s = Sample(src, u, v), b = Sample(p4, u, v);
    const float t = std::sqrt(b[3]);
    // Pass calls this once per texel, row by row, so entry n belongs to pixel n. The vector must
    // come in empty for that to hold.
    if (unsure) unsure->push_back(std::fabs(t - x[2]) < 0.02f);
    float amount = y[0];
    // Each later test overrides the one before, so the order must stay ascending.
    if (t > x[0]) amount = Mix(y[0], y[1], Clamp01((t - x[0]) / (x[1] - x[0])));
    if (t > x[1]) amount = Mix(y[1], y[2], Clamp01((t - x[1]) / (x[2] - x[1])));
    if (t > x[2]) amount = y[3];
    const float du = scale / src.width, dv = scale / src.height;
    const Rgba l = Sample(src, u - du, v), r = Sample(src, u + du, v), a = Sample(src, u, v - dv),
               d = Sample(src, u, v + dv);
    Rgba out = s;
    for (int c = 0; c < 3; ++c) {
      const float smoothed = Mix(s[c], b[c], amount);
      // The last term sharpens with the source's four neighbours. It is 0 on flat colour and does
      // not depend on strength, so it stays even at strength 0.
      out[c] = Mix(s[c], smoothed, Clamp01(strength)) + 0.05f * (4 * s[c] - l[c] - r[c] - a[c] - d[c]);
    }
    return out;
  });
}


// Thresholds on interpolated mask values may fall either way on the GPU:
// the mode-2 transcription is also run with them nudged by this much.
float g_nudge = 0.0f;
// Low red with high blue means eye. Skin has both high and the outside has both at 0, so neither
// channel is enough alone. A positive nudge widens the region.
bool Eye(const Rgba& m) { return m[0] < 0.2f + g_nudge && m[2] > 0.8f - g_nudge; }
bool Unmasked(const Rgba& m, float limit) { return m[2] < limit + g_nudge; }

float Distance4(const Rgba& a, const Rgba& b) {
  float d = 0;
  for (int c = 0; c < 4; ++c) d += (a[c] - b[c]) * (a[c] - b[c]);
  return std::sqrt(d);
}

// One direction of an edge-preserving blur: ox and oy are the step between taps, and one of them
// is 0 in each call. Eyes and pixels outside the mask come back unblurred.
Image EdgeBlur(const Image& in, const Image& mask, int ww, int wh, float ox, float oy) {
  return Pass(ww, wh, [&](float u, float v) {
    const Rgba c = Sample(in, u, v), m = Sample(mask, u, v);
    if (Eye(m) || Unmasked(m, 0.004f)) return c;
    const float weights[4] = {0.15f, 0.12f, 0.09f, 0.05f};
    Rgba sum{};
    for (int ch = 0; ch < 4; ++ch) sum[ch] = c[ch] * 0.18f;
    float total = 0.18f;
    for (int k = 1; k <= 4; ++k)
      for (int sign : {-1, 1}) {
        const Rgba s = Sample(in, u + sign * k * ox, v + sign * k * oy);
        // A tap loses weight as its colour leaves the centre's and counts for nothing from a
        // distance of about 0.19, which keeps the dark band from bleeding into the skin.
        const float w = weights[k - 1] * (1 - std::min(Distance4(c, s) * 5.24864f, 1.0f));
        for (int ch = 0; ch < 4; ++ch) sum[ch] += s[ch] * w;
        total += w;
      }
    Rgba avg;
    for (int ch = 0; ch < 4; ++ch) avg[ch] = sum[ch] / total;
    // With every tap accepted total is 1.0; the centre alone gives 0.18. Below 0.4 too few
    // neighbours agree and the pixel is kept. From 0.4 to 0.5 the average fades in, so 0.45 mixes
    // half and half and there is no jump at either end.
    if (total < 0.4f) return c;
    if (total < 0.5f) {
      Rgba mixed;
      for (int ch = 0; ch < 4; ++ch) mixed[ch] = Mix(c[ch], avg[ch], (total - 0.4f) / 0.1f);
      return mixed;
    }
    return avg;
  });
}

// Averages the centre with 36 taps at fixed offsets, weighted by how close their green is. The
// weight reaches 0 at a difference of sqrt(1 / thr): about 0.14 for thr 50 and 0.2 for 25. A null
// mask blurs every pixel.
Image SelectiveBlur(const Image& in, const Image* mask, int w, int h, float sx, float sy, float thr) {
  static const float kTaps[][2] = {{0.9f, 1.2f}, {1.2f, 0.9f}, {2.4f, 3.0f}, {3.0f, 2.4f}, {6.0f, 8.0f}, {8.0f, 6.0f}};
  static const float kAxes[] = {1.5f, 4.0f, 10.0f};
  return Pass(w, h, [&](float u, float v) {
    const Rgba c = Sample(in, u, v);
    if (mask) {
      const Rgba m = Sample(*mask, u, v);
      if (Eye(m) || Unmasked(m, 1e-6f)) return c;
    }
    float sum[3] = {c[0], c[1], c[2]}, total = 1;
    auto tap = [&](float x, float y) {
      const Rgba s = Sample(in, u + x * sx, v + y * sy);
      const float d = s[1] - c[1], wt = 1 - std::min(d * d * thr, 1.0f);
      for (int ch = 0; ch < 3; ++ch) sum[ch] += s[ch] * wt;
      total += wt;
    };
    // Each pair is mirrored into all four quadrants, 24 taps in all; the axis taps below add 12.
    for (const auto& t : kTaps)
      for (int a : {1, -1})
        for (int b : {1, -1}) tap(a * t[0], b * t[1]);
    for (float a : kAxes) tap(a, 0), tap(-a, 0), tap(0, a), tap(0, -a);
    // The centre starts with weight 1, so total is at least 1 and the division cannot fail. Alpha
    // is not blurred.
    return Rgba{sum[0] / total, sum[1] / total, sum[2] / total, c[3]};
  });
}

// The mode-2 chain from the skin mask the filter drew.
// nudge moves the bright pass's decision band (0.5, 5.0) by that fraction:
// the band is on the blur's excess times 28.87, so one level of rounding in
// the blur moves a pixel across it.
Image ModeTwo(const Image& src, const Image& mask, const Image& table, float scale, float strength,
              float nudge = 0.0f) {
  const int w = src.width, h = src.height, ww = static_cast<int>(w * 0.45), wh = static_cast<int>(h * 0.45);
  // The vertical pass reads the horizontal one's result, so the two cannot be swapped or run side
  // by side.
  const Image e1 = EdgeBlur(src, mask, ww, wh, static_cast<float>(scale * 2.5 / ww), 0);
  const Image e2 = EdgeBlur(e1, mask, ww, wh, 0, static_cast<float>(scale * 2.5 / wh));
  const Image bright = Pass(w, h, [&](float u, float v) {
    const Rgba c = Sample(src, u, v), m = Sample(mask, u, v);
    if (Eye(m) || Unmasked(m, 0.004f)) return c;
    const Rgba b = Sample(e2, u, v);
    float d = 0;
    // Only channels where the blur is brighter than the pixel count, so this finds spots darker
    // than their surroundings.
    for (int ch = 0; ch < 3; ++ch) d += std::max(b[ch] - c[ch], 0.0f) * std::max(b[ch] - c[ch], 0.0f);
    d = std::sqrt(d) * 28.87f;
    // An excess of 0.02 in all three channels gives 0.0346 * 28.87, about 1, and is brightened.
    // Smaller differences pass as noise, and larger ones, such as real edges, are left alone.
    if (!(d > 0.5f * (1 + nudge) && d < 5.0f * (1 + nudge))) return c;
    const Rgba l = SquareLookup(table, c);
    return Rgba{Mix(c[0], l[0], m[2] * 0.4f), Mix(c[1], l[1], m[2] * 0.4f), Mix(c[2], l[2], m[2] * 0.4f), 1.0f};
  });
  const float sx = scale * 2 / w, sy = scale * 2 / h;
  const Image s1 = SelectiveBlur(bright, &mask, ww, wh, sx, sy, 50.0f);
  // The second blur runs on the first one's output without a mask, so it also softens eyes and
  // background; the last pass decides where that shows.
  const Image s2 = SelectiveBlur(s1, nullptr, ww, wh, sx, sy, 25.0f);
  // The two branches meet at 0.6, where 0.6 * 1.667 is about 1 and 0.6 - 0.3 is 0.3, so strength
  // has no visible step. At 0.5 they give 0.83 and 0.3, at 0.8 they give 1 and 0.5.
  const bool gentle = static_cast<double>(strength) < 0.6;
  const float smoothStrength = gentle ? strength * 1.667f : 1.0f, factor = gentle ? 0.3f : strength - 0.3f;
  return Pass(w, h, [&](float u, float v) {
    const Rgba pre = Sample(bright, u, v), s = Sample(src, u, v), b1 = Sample(s1, u, v),
               b2 = Sample(s2, u, v), m = Sample(mask, u, v);
    const bool eye = Eye(m);
    const float region = eye ? 0.0f : m[2];
    // A guess at skin from brightness in red, used where the mask says nothing: a value of 0.4
    // gives 0.8. Inside the masked region the mask's own weight replaces it below.
    const float skin = Clamp01((std::min(pre[0], b2[0] - 0.1f) - 0.2f) * 4.0f);
    float ratio = skin > 0.5f ? factor * skin * 0.5f : 0.0f;
    if (region > 0.004f) ratio = factor * region;
    const float ssx = scale * 0.5f / w, ssy = scale * 0.5f / h;
    const float a = (Sample(src, u + ssx, v + ssy)[1] + Sample(src, u - ssx, v - ssy)[1] +
                     Sample(src, u - ssx, v + ssy)[1] + Sample(src, u + ssx, v - ssy)[1]) * 0.25f;
    // The green high-pass, centred on 0.5 so that flat areas give exactly that.
    const float hp = s[1] - a + 0.5f;
    Rgba out = s;
    for (int ch = 0; ch < 3; ++ch) {
      // Together these two lines give b2 + (pre - b1): the wide blur with the fine detail put back
      // that the first blur removed. With pre 0.6, b1 0.55 and b2 0.5, sub is 0.525 and lin 0.55.
      const float sub = (pre[ch] - b1[ch]) * 0.5f + 0.5f;
      const float lin = Clamp01(b2[ch] + 2 * sub - 1);
      float blend = Mix(pre[ch], lin, region);
      blend = Mix(blend, b2[ch], ratio);
      blend = Mix(s[ch], blend, smoothStrength);
      const float tmp = 2 * hp + blend - 1;
      // tmp is blend plus twice the high-pass. Each branch clamps only on the side toward which
      // the high-pass pushes.
      const float sharp = hp < 0.5f ? std::max(0.0f, tmp) : std::min(1.0f, tmp);
      float ret = Mix(blend, sharp, 0.25f);
      // In the eyes the contrast against the blur is raised 2.5 times and capped at 0.6. The outer
      // max with the source means this step cannot pull toward anything darker than the source.
      if (eye) ret = Mix(ret, std::max(std::min(std::max(b2[ch] + (blend - b2[ch]) * 2.5f, 0.0f), 0.6f), s[ch]), 0.55f);
      out[ch] = ret;
    }
    return out;
  });
}

class SmoothTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    src = MakeLinearTexture(MW, MH, input);
    // A filler of 3 occurs nowhere in the source picture, so a pass that draws nothing cannot be
    // taken for a copy.
    dst = MakeLinearTexture(MW, MH, Pixels(MW * MH * 4, 3));
  }
  void TearDown() override {
    glDeleteTextures(1, &src);
    glDeleteTextures(1, &dst);
    dz_test::GLTest::TearDown();
  }
  Pixels Output() { return dz_test::ReadTexture(dst, MW, MH); }
  Pixels input = Skin(MW, MH, 7);
  GLuint src = 0, dst = 0;
};

TEST(SmoothScale, LargestEyeDistanceOver280) {
  SyntheticFace a(20, 20, 0.1f, false), b(60, 60, 0.2f, false);
  du_zadero_face_t faces[3] = {a.face, b.face, a.face};
  const float da = std::hypot(a.face.face106.points_array[77].x - a.face.face106.points_array[74].x,
                              a.face.face106.points_array[77].y - a.face.face106.points_array[74].y);
  const float db = std::hypot(b.face.face106.points_array[77].x - b.face.face106.points_array[74].x,
                              b.face.face106.points_array[77].y - b.face.face106.points_array[74].y);
  // The third face has an unusable pupil, so the case with three faces must still give the second
  // one's distance.
  faces[2].face106.points_array[74].x = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const du_zadero_face_t* faces;
    int count;
    float strength, scale;
  };
  // No faces, by null or by count, means scale 1. A strength of 0.001 means 0 even with faces
  // present.
  for (const Case& c : {Case{nullptr, 0, 0.5f, 1.0f}, Case{nullptr, 4, 0.5f, 1.0f},
                        Case{faces, 0, 0.5f, 1.0f}, Case{faces, 2, 0.001f, 0.0f},
                        Case{faces, 1, 0.5f, da / 280}, Case{faces, 3, 0.5f, db / 280}})
    EXPECT_FLOAT_EQ(GXFaceSmoothFilter::ScaleFor(c.faces, c.count, c.strength), c.scale) << c.count;
}

TEST_F(SmoothTest, ModeOneSmoothsTheWholeFrameThroughTheMeanChain) {
  for (float strength : {0.5f, 1.0f}) {
    GXFaceSmoothFilter filter;
    filter.setMode(1.0f);
    filter.setStrength(strength);
    ASSERT_EQ(filter.process(src, MW, MH, dst, nullptr, 0), 0);
    std::vector<bool> unsure;
    const Pixels expected =
        ToPixels(MeanChain(FromPixels(MW, MH, input), 1.0f, strength, 1.0f, &unsure));
    const Pixels out = Output();
    int worst = 0;
    // There is one mark per pixel but four bytes, hence i / 4. Marked pixels sit at the jump from
    // 0.5 to 0.08, where one rounding step changes the result visibly.
    for (size_t i = 0; i < out.size(); ++i)
      if (!unsure[i / 4]) worst = std::max(worst, std::abs(out[i] - expected[i]));
    EXPECT_LE(worst, 2) << strength;
  }
}

TEST_F(SmoothTest, WithoutFacesModesZeroAndTwoCopy) {
  for (float mode : {0.0f, 2.0f}) {
    GXFaceSmoothFilter filter;
    filter.setMode(mode);
    filter.setStrength(0.8f);
    // A null array counts as no faces even with a count of 2.
    ASSERT_EQ(filter.process(src, MW, MH, dst, nullptr, 2), 0);
    EXPECT_EQ(Output(), input) << mode;
  }
}

TEST_F(SmoothTest, ModeZeroTouchesOnlyTheFaceMeshes) {
  constexpr int FW = 120, FH = 128;
  const Pixels frame = Skin(FW, FH, 11);
  const GLuint in = MakeLinearTexture(FW, FH, frame), out = MakeLinearTexture(FW, FH, {});
  SyntheticFace a(35, 50, 0.08f, false), b(88, 70, 0.08f, true);
  du_zadero_face_t faces[2] = {a.face, b.face};
  GXFaceSmoothFilter filter;
  filter.setMode(0.0f);
  filter.setStrength(1.0f);
  ASSERT_EQ(filter.process(in, FW, FH, out, faces, 2), 0);
  const Pixels result = dz_test::ReadTexture(out, FW, FH);
  // Compares red and green only. The coordinates must lie inside the frame, since they are turned
  // into an unsigned index without a check.
  auto differs = [&](float x, float y) {
    const size_t i = (static_cast<size_t>(y) * FW + static_cast<size_t>(x)) * 4;
    return std::abs(result[i] - frame[i]) + std::abs(result[i + 1] - frame[i + 1]);
  };
  // Both cheeks changed; the corners are the source.
  int changedA = 0, changedB = 0;
  // Seven pixels per cheek, because smoothing can leave a single one at its old value.
  for (int d = -3; d <= 3; ++d) {
    changedA += differs(a.face.face106.points_array[46].x + d, a.face.face106.points_array[46].y + 6) > 0;
    changedB += differs(b.face.face106.points_array[46].x + d, b.face.face106.points_array[46].y + 6) > 0;
  }
  EXPECT_GT(changedA, 0);
  EXPECT_GT(changedB, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(differs(x, y), 0);
  // 66 mouth indices close the list.
  const std::vector<uint16_t>& indices = filter.meshIndices();
  // Must stop the test here: with fewer entries the subtraction below would wrap around.
  ASSERT_GE(indices.size(), 66u);
  EXPECT_EQ(indices[indices.size() - 66], 260);
  EXPECT_EQ(indices.back(), 280);
  glDeleteTextures(1, &in);
  glDeleteTextures(1, &out);
}

// The mesh the face passes draw: the 240 face points, 8 unused ones at 0,
// then the lip contour around the mouth; the standard coordinates in the
// same layout.
TEST(FaceMesh, PointsAndStandardCoordinatesKeepTheirLayout) {
  SyntheticFace a(60, 64, 0.1f, true);
  std::vector<float> points, standard;
  std::vector<uint16_t> ring, indices;
  // This call fills the ring that the topology call reads, so it has to come first.
  dovoradad::beautify::BuildFaceMeshPoints(a.face, 120, 128, points, &ring);
  dovoradad::beautify::BuildFaceMeshTopology(ring, true, "", indices, standard);
  for (const std::vector<float>* list : {&points, &standard}) {
    const std::vector<float>& p = *list;
    // Stops before the loops below, which index up to point 287.
    ASSERT_EQ(p.size(), 2u * dovoradad::beautify::kFaceMeshPoints);
    for (size_t k = 2 * 240; k < 2 * 248; ++k) EXPECT_EQ(p[k], 0.0f) << k;
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (size_t k = 84; k <= 103; ++k)
      for (size_t c = 0; c < 2; ++c) lo[c] = std::min(lo[c], p[2 * k + c]), hi[c] = std::max(hi[c], p[2 * k + c]);
    for (size_t k = 248; k < 288; ++k)
      for (size_t c = 0; c < 2; ++c) {
        // A tenth of the box's size on each axis, so the same check works for both lists whatever
        // their units.
        const float margin = 0.1f * (hi[c] - lo[c]);
        EXPECT_GE(p[2 * k + c], lo[c] - margin) << k << " " << c;
        EXPECT_LE(p[2 * k + c], hi[c] + margin) << k << " " << c;
      }
  }
}

// Mode 0 smooths face after face, each reading the frame the faces before it
// left: two faces whose meshes do not meet come out as each face smoothed
// alone.
TEST_F(SmoothTest, ModeZeroSmoothsEachFaceAsAlone) {
  constexpr int FW = 120, FH = 128;
  const Pixels frame = Skin(FW, FH, 11);
  const GLuint in = MakeLinearTexture(FW, FH, frame);
  SyntheticFace a(30, 35, 0.06f, false), b(90, 95, 0.06f, true);
  // A new filter and target for each run, so nothing carries over between the three results.
  // EXPECT is used since ASSERT cannot return from a lambda that yields a value.
  auto smoothed = [&](const du_zadero_face_t* faces, int count) {
    const GLuint out = MakeLinearTexture(FW, FH, {});
    GXFaceSmoothFilter filter;
    filter.setMode(0.0f);
    filter.setStrength(1.0f);
    EXPECT_EQ(filter.process(in, FW, FH, out, faces, count), 0);
    const Pixels result = dz_test::ReadTexture(out, FW, FH);
    glDeleteTextures(1, &out);
    return result;
  };
  const du_zadero_face_t both[2] = {a.face, b.face};
  const Pixels together = smoothed(both, 2), onlyA = smoothed(&a.face, 1), onlyB = smoothed(&b.face, 1);
  int worst = 0, changed = 0, shared = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    // Wherever A alone changed a byte its value is expected, otherwise B's, which equals the frame
    // where B did nothing.
    const int expected = onlyA[i] != frame[i] ? onlyA[i] : onlyB[i];
    worst = std::max(worst, std::abs(together[i] - expected));
    changed += onlyB[i] != frame[i];
    shared += onlyA[i] != frame[i] && onlyB[i] != frame[i];
  }
  // The composition above only makes sense if no byte was changed by both faces.
  ASSERT_EQ(shared, 0);
  EXPECT_GT(changed, 0);
  EXPECT_LE(worst, 1);
  glDeleteTextures(1, &in);
}

// Mode 0 draws the mean chain through the face meshes only, while its taps
// read past the mesh edge: a frame must not show what an earlier frame (its
// picture, its face elsewhere) left in the work textures, nor the first face
// what was left there before it.
TEST_F(SmoothTest, ModeZeroFrameIsTheSameAfterAnotherFrame) {
  constexpr int FW = 120, FH = 128;
  const GLuint in = MakeLinearTexture(FW, FH, Skin(FW, FH, 11)), out = MakeLinearTexture(FW, FH, {});
  // Full red and blue with no green is far from any skin colour, so leftovers in the work textures
  // would show.
  Pixels magenta(FW * FH * 4, 255);
  for (size_t i = 1; i < magenta.size(); i += 4) magenta[i] = 0;
  const GLuint before = MakeLinearTexture(FW, FH, magenta);
  SyntheticFace now(50, 60, 0.08f, false), earlier(70, 72, 0.08f, false);
  auto smoothed = [&](GXFaceSmoothFilter& filter) {
    filter.setMode(0.0f);
    filter.setStrength(1.0f);
    EXPECT_EQ(filter.process(in, FW, FH, out, &now.face, 1), 0);
    return dz_test::ReadTexture(out, FW, FH);
  };
  GXFaceSmoothFilter fresh;
  const Pixels want = smoothed(fresh);
  GXFaceSmoothFilter used;
  used.setMode(0.0f);
  used.setStrength(1.0f);
  ASSERT_EQ(used.process(before, FW, FH, out, &earlier.face, 1), 0);
  // Exact equality: both runs draw the same input, so any difference comes from the earlier frame.
  EXPECT_EQ(MaxDifference(smoothed(used), want, FW, FH), 0);
  glDeleteTextures(1, &in);
  glDeleteTextures(1, &out);
  glDeleteTextures(1, &before);
}

TEST_F(SmoothTest, ModeTwoMatchesItsTranscriptionPassByPass) {
  constexpr int FW = 64, FH = 72;
  const Pixels frame = Skin(FW, FH, 5);
  const GLuint in = MakeLinearTexture(FW, FH, frame), out = MakeLinearTexture(FW, FH, {});
  SyntheticFace a(32, 34, 0.12f, false);
  const Image table = BuiltinImage("brightFace");
  ASSERT_EQ(table.width, 512);
  // One strength on each side of 0.6, to run both branches of the final pass.
  for (float strength : {0.5f, 0.8f}) {
    GXFaceSmoothFilter filter;
    filter.setMode(2.0f);
    filter.setStrength(strength);
    ASSERT_EQ(filter.process(in, FW, FH, out, &a.face, 1), 0);
    // The mask is read back from the filter, so this compares the passes after it and not how the
    // mesh is drawn.
    const Image mask = FromPixels(FW, FH, dz_test::ReadTexture(filter.skinMask().m_textureId, FW, FH));
    // The mask marks skin and the eyes inside the face, nothing outside.
    EXPECT_TRUE(Eye(mask.at(static_cast<int>(a.face.face106.points_array[74].x),
                            static_cast<int>(a.face.face106.points_array[74].y))));
    EXPECT_EQ(mask.at(1, 1)[2], 0.0f);
    // Every channel within 2 of the transcription, with its decision
    // thresholds as they are or nudged either way.
    const Pixels got = dz_test::ReadTexture(out, FW, FH);
    // Holds the smallest difference of the three runs per byte, starting at the largest possible;
    // a byte passes if any one run comes close.
    Pixels worst(got.size(), 255);
    for (float nudge : {0.0f, -0.4f, 0.4f}) {
      // At 0.4 this is 0.008, so the eye limits become 0.208 and 0.792, while the bright pass's
      // band moves to 0.7 and 7.
      g_nudge = nudge * 0.02f;
      const Pixels want =
          ToPixels(ModeTwo(FromPixels(FW, FH, frame), mask, table, filter.scale(), strength, nudge));
      for (size_t i = 0; i < got.size(); ++i)
        worst[i] = std::min<uint8_t>(worst[i], static_cast<uint8_t>(std::abs(got[i] - want[i])));
    }
    // Eye reads this global in the mask check of the next round, so it has to be back at 0.
    g_nudge = 0.0f;
    EXPECT_LE(*std::max_element(worst.begin(), worst.end()), 2) << strength;
  }
  glDeleteTextures(1, &in);
  glDeleteTextures(1, &out);
}

TEST_F(SmoothTest, SelectiveBlurKeepsItsSizeUntilBothSidesChange) {
  SyntheticFace a(20, 18, 0.05f, false);
  GXFaceSmoothFilter filter;
  filter.setMode(2.0f);
  filter.setStrength(0.5f);
  auto run = [&](int w, int h) {
    const GLuint in = MakeLinearTexture(w, h, Skin(w, h, 3)), out = MakeLinearTexture(w, h, {});
    filter.process(in, w, h, out, &a.face, 1);
    glDeleteTextures(1, &in);
    glDeleteTextures(1, &out);
  };
  run(40, 36);
  EXPECT_EQ(filter.selectiveBlur().m_width, 18);
  EXPECT_EQ(filter.selectiveBlur().m_height, 16);
  // Only the width changes here: the edge blur follows to 27 while the selective blur stays at 18
  // until the height changes too.
  run(60, 36);
  EXPECT_EQ(filter.selectiveBlur().m_width, 18);
  EXPECT_EQ(filter.edgeBlurH().m_width, 27);
  run(60, 50);
  EXPECT_EQ(filter.selectiveBlur().m_width, 27);
  EXPECT_EQ(filter.selectiveBlur().m_height, 22);
  // Frames smaller than three pixels still get 1-pixel work textures.
  run(2, 2);
  EXPECT_EQ(filter.edgeBlurH().m_width, 1);
}

}  // namespace
