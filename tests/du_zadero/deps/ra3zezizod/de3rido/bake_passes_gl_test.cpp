// The bake passes on 16x16 (and one 100x10) textures read back against a CPU
// transcription of the four programs: tint modes, colour modes (with the
// texel-grey-under-red case), layer blends with either layer coloured, the
// premultiplied composite, the squeeze of a layer past the right edge,
// makeup order, mipmaps, skipped makeups, incomplete targets and the
// caller's viewport and blend state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "FacePinchSupport/texture_replacer.h"
#include "gl_test_fixture.h"
#include <GLES3/gl31.h>
#include "gxrender_test_kit.h"

namespace {

using de3rido::BakeState;
using de3rido::BakeTargetKey;
using de3rido::MakeupImage;
using de3rido::MakeupRecord;
using gxrender::CTexture;
using V3 = std::array<float, 3>;
using V4 = std::array<float, 4>;

// Default size for Read and the square tests. An even power of two gives mip level 1 an exact half
// width of 8, which the mipmap check relies on.
constexpr int kSide = 16;

// ---- CPU transcription ----
float Lum(const V3& c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }
// Pulls the channels towards the luminosity l until the one out of range lands on 0 or 1. Scaling
// around l leaves the luminosity unchanged, since the Lum weights add up to 1. Both branches read
// c, not r. That works because SetLum shifts a colour from 0..1 by one amount, so its spread stays
// at most 1 and it cannot pass both ends at once.
V3 Clip(const V3& c) {
  const float l = Lum(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  V3 r = c;
  if (n < 0) for (int i = 0; i < 3; ++i) r[i] = l + (c[i] - l) * l / (l - n);
  if (x > 1) for (int i = 0; i < 3; ++i) r[i] = l + (c[i] - l) * (1 - l) / (x - l);
  return r;
}
// Adds the same d to each channel, which moves the luminosity to exactly l and keeps the
// differences between channels. The shift can push a channel out of range, so Clip has to follow
// it.
V3 SetLum(const V3& c, float l) {
  const float d = l - Lum(c);
  return Clip({c[0] + d, c[1] + d, c[2] + d});
}
// The first argument picks the branch, so the two cannot be swapped. With b = 0.8, a = 0.25 gives
// 2 * 0.25 * 0.8 = 0.4 and a = 0.75 gives 1 - 2 * 0.25 * 0.2 = 0.9. At a = 0.5 both branches give
// b, so there is no jump.
V3 Overlay(const V3& a, const V3& b) {
  V3 r;
  for (int i = 0; i < 3; ++i) r[i] = a[i] < 0.5f ? 2 * a[i] * b[i] : 1 - 2 * (1 - a[i]) * (1 - b[i]);
  return r;
}
V3 Mul(const V3& a, const V3& b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }
V3 Mix(const V3& a, const V3& b, float t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
V3 Rgb(const V4& c) { return {c[0], c[1], c[2]}; }
V4 With(const V3& c, float a) { return {c[0], c[1], c[2], a}; }

// Expected result of a tint pass for texel t, tint a and mode m. Texel alpha survives in each
// mode, and modes 5 and 7 keep the texel's luminosity under the tint's hue. A mode with no formula
// returns the texel unchanged, which is why other tests use 9 for plain images.
V4 Tint(const V4& t, const V3& a, float m) {
  if (m == 1 || m == 3) return With(Mul(Rgb(t), a), t[3]);
  if (m == 0) return With(a, t[3]);
  if (m == 6) return With(Overlay(Rgb(t), a), t[3]);
  if (m == 5 || m == 7) return With(SetLum(a, Lum(Rgb(t))), t[3]);
  return t;
}
// Mode 3 is the fall-through at the end. The colour arrives as three channels because its alpha
// plays no part: the result carries the source texel's alpha.
V4 ColorBlend(const V4& s, const V3& k, int mode) {
  if (mode == 0) return With(k, s[3]);
  if (mode == 1) return With(Mul(Rgb(s), k), s[3]);
  if (mode == 2) return With(Overlay(Rgb(s), k), s[3]);
  return With(SetLum(k, Lum(Rgb(s))), s[3]);
}
// These weights differ slightly from those in Lum and must not be merged with them. A grey gives
// (y, 0.5, 0.5), so 0.5 is the neutral value of the last two components.
V3 ToY(const V3& c) {
  const float y = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
  return {y, (c[0] - y) * 0.718f + 0.5f, (c[2] - y) * 0.564f + 0.5f};
}
// Subtracts the 0.5 offset ToY added. Mixing the brightness of one colour with the other
// components of another can leave 0..1, so callers clamp afterwards.
V3 FromY(const V3& v) {
  return {v[0] + 1.403f * (v[1] - 0.5f), v[0] - 0.714f * (v[1] - 0.5f) - 0.344f * (v[2] - 0.5f),
          v[0] + 1.733f * (v[2] - 0.5f)};
}
// Expected layer step before compositing: ta and tb are the texels, ca and cb the layer colours,
// and ma or mb is 1 for the layer that is coloured, else 0.
V4 Layer(const V4& ta, const V4& tb, const V4& ca, const V4& cb, int type, float ma, float mb) {
  V4 A, B;
  for (int i = 0; i < 4; ++i) {
    // With ma = 0 the texel passes through. With ma = 1 all four channels become the colour times
    // the texel's alpha, so colour alpha 0.8 on texel alpha 0.5 gives A[3] = 0.4.
    A[i] = ta[i] + (ca[i] * ta[3] - ta[i]) * ma;
    B[i] = tb[i] + (cb[i] * tb[3] - tb[i]) * mb;
  }
  switch (type) {
    case 0: return A;
    case 1: return {A[0] + B[0], A[1] + B[1], A[2] + B[2], A[3] + B[3]};
    // The mix weight is the texture's own alpha tb[3], not B[3], which the colour may already have
    // scaled.
    case 3: return With(Mix(Rgb(A), Rgb(B), tb[3]), ta[3]);
    case 5: {
      const V3 ya = ToY(Rgb(A)), yb = ToY(Rgb(B));
      // Brightness comes from the first layer, the two colour components from the second.
      return With(FromY({ya[0], yb[1], yb[2]}), tb[3]);
    }
    case 6: return With(Overlay(Rgb(A), Rgb(B)), tb[3]);
    case 7: {
      V3 a = Rgb(A), b = Rgb(B);
      // A coloured layer drops the flat A computed above and takes the colour's hue at the texel's
      // luminosity instead, so the texture's shading survives.
      if (ma == 1) a = SetLum(Rgb(ca), Lum(Rgb(ta)));
      if (mb == 1) b = SetLum(Rgb(cb), Lum(Rgb(tb)));
      return With(Mix(a, b, tb[3]), std::max(ta[3], tb[3]));
    }
    default:
      // Type 2 ends here and multiplies each raw texel by its colour without using A or B. The
      // uncoloured layer stays unchanged only because its caller passes white.
      return With(Mix(Mul(Rgb(ta), Rgb(ca)), Mul(Rgb(tb), Rgb(cb)), tb[3]), std::max(ta[3], tb[3]));
  }
}

// ---- textures ----
V4 Texel(const std::vector<uint8_t>& px, int i) {
  // Takes a texel index, not a byte offset: texel 3 starts at byte 12.
  return {px[4 * i] / 255.0f, px[4 * i + 1] / 255.0f, px[4 * i + 2] / 255.0f, px[4 * i + 3] / 255.0f};
}
// Models a value stored in an 8-bit channel, clamped first and then rounded to a step of 1/255.
// For example 1.3 becomes 1 and 0.5 becomes 128/255.
float Quantize(float v) { return std::round(std::min(1.0f, std::max(0.0f, v)) * 255.0f) / 255.0f; }

// Alpha kept at 128 and above so premultiplied read-backs stay precise.
std::vector<uint8_t> BakePattern(int w, int h, int seed) {
  std::vector<uint8_t> px = dz_test::Pattern(w, h, seed);
  // Halving before the addition keeps the sum inside a byte: 0 becomes 128 and 255 becomes 255.
  for (size_t i = 3; i < px.size(); i += 4) px[i] = uint8_t(128 + px[i] / 2);
  return px;
}

// Nearest filtering and clamped edges let texel i of a same-sized result depend on texel i of the
// source alone, which the per-texel comparisons need.
std::unique_ptr<CTexture> MakeTexture(int w, int h, const std::vector<uint8_t>& px) {
  auto t = std::make_unique<CTexture>();
  t->Create(GL_TEXTURE_2D, w, h, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, px.data(), 0.0f, GL_CLAMP_TO_EDGE,
            GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST, false, 0, 0);
  return t;
}

// Compares in byte units and allows about two steps of rounding. The expected value is clamped
// because the formulas can leave 0..1 while a stored byte cannot.
void ExpectNear(const std::vector<uint8_t>& got, int i, const V4& want, const char* what) {
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(got[4 * i + c], std::min(1.0f, std::max(0.0f, want[c])) * 255.0f, 2.01f)
        << what << " texel " << i << " channel " << c;
}

class BakePasses : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    bake_ = std::make_unique<BakeState>(0.0f);
  }
  void TearDown() override {
    // Reverse of SetUp: the bake state is destroyed while what the base fixture set up is still in
    // place.
    bake_.reset();
    dz_test::GLTest::TearDown();
  }
  std::vector<uint8_t> Read(GLuint texture, int w = kSide, int h = kSide) {
    return dz_test::ReadTexture(texture, w, h);
  }
  std::unique_ptr<BakeState> bake_;
};

TEST_F(BakePasses, TintModesMatchTheirFormulas) {
  const auto px = BakePattern(kSide, kSide, 3);
  auto source = MakeTexture(kSide, kSide, px);
  const float tint[3] = {0.8f, 0.3f, 0.55f};
  // A caller's odd viewport and blend state must neither shape nor survive the pass.
  glViewport(1, 2, 3, 4);
  // Additive blending would add the pass output to whatever the target holds, so a pass that left
  // it on would miss the expected values.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  for (uint32_t mode : {0u, 1u, 3u, 5u, 6u, 7u, 9u}) {
    // ResetFBO hands its output back through key.result, so the key is a fresh, writable one for
    // each mode.
    BakeTargetKey key{kSide, kSide, source->id(), 0};
    ASSERT_NE(bake_->ResetFBO(key, tint, mode), nullptr) << mode;
    ASSERT_NE(key.result, 0u);
    const auto got = Read(key.result);
    for (int i = 0; i < kSide * kSide; ++i) ExpectNear(got, i, Tint(Texel(px, i), {0.8f, 0.3f, 0.55f}, float(mode)), "tint");
  }
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 1);
  EXPECT_EQ(viewport[3], 4);
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  glDisable(GL_BLEND);
  glViewport(0, 0, kSide, kSide);
  // A source name of 0 has nothing to copy.
  BakeTargetKey none{kSide, kSide, 0, 0};
  const float white[3] = {1, 1, 1};
  EXPECT_EQ(bake_->ResetFBO(none, white, 1), nullptr);
}

TEST_F(BakePasses, ColorModesAndTheGreyUnderRedCase) {
  const auto px = BakePattern(kSide, kSide, 5);
  auto source = MakeTexture(kSide, kSide, px);
  const float color[4] = {0.2f, 0.7f, 0.4f, 0.3f};
  for (int mode = 0; mode <= 3; ++mode) {
    const CTexture* out = bake_->RenderColor2Dest(color, source.get(), mode, 0);
    ASSERT_NE(out, nullptr);
    // The pass has to write to a target of its own and not hand back the texture it samples.
    ASSERT_NE(out, source.get());
    const auto got = Read(out->id());
    for (int i = 0; i < kSide * kSide; ++i) ExpectNear(got, i, ColorBlend(Texel(px, i), {0.2f, 0.7f, 0.4f}, mode), "colour");
  }
  // Grey 0.5 under red keeps luminosity 0.5: setLum gives (1.2, 0.2, 0.2), clipped to (1, 0.286, 0.286).
  auto grey = MakeTexture(kSide, kSide, std::vector<uint8_t>(kSide * kSide * 4, 128));
  const float red[4] = {1, 0, 0, 1};
  const auto got = Read(bake_->RenderColor2Dest(red, grey.get(), 3, 0)->id());
  EXPECT_NEAR(got[0], 255, 2);
  // The byte 128 is 0.502 rather than 0.5, which moves the clipped channels to about 0.2885, or
  // 73.6 in bytes against 72.9 here. The tolerance covers that.
  EXPECT_NEAR(got[1], 0.286f * 255, 2.5f);
  EXPECT_NEAR(got[2], 0.286f * 255, 2.5f);
  EXPECT_EQ(got[3], 128);
  EXPECT_EQ(bake_->RenderColor2Dest(red, nullptr, 0, 0), nullptr);
}

// Two-image makeups over a fully transparent destination: the result is the
// layer step premultiplied by the composite.
TEST_F(BakePasses, LayerBlendsWithEitherLayerColoured) {
  const auto clear = std::vector<uint8_t>(kSide * kSide * 4, 0);
  auto destination = MakeTexture(kSide, kSide, clear);
  const auto pa = BakePattern(kSide, kSide, 7), pb = BakePattern(kSide, kSide, 11);
  const V4 color = {0.9f, 0.25f, 0.6f, 0.8f}, white = {1, 1, 1, 1};
  const float no_tint[3] = {1, 1, 1};
  for (int type : {0, 1, 2, 3, 5, 6, 7}) {
    for (int colored : {0, 1}) {
      std::map<int32_t, MakeupRecord> makeups;
      MakeupRecord& m = makeups[0];
      std::copy(color.begin(), color.end(), m.color);
      m.width = m.height = kSide;
      m.colored_layer = colored;
      m.images.push_back(MakeupImage{MakeTexture(kSide, kSide, pa), 2});
      // The second image's type selects the blend. The first image's 2 stays fixed, and the
      // expected value does not use it.
      m.images.push_back(MakeupImage{MakeTexture(kSide, kSide, pb), type});
      const CTexture* out = bake_->RenderMakeups2Dest(makeups, destination.get(), no_tint);
      ASSERT_NE(out, nullptr);
      const auto got = Read(out->id());
      for (int i = 0; i < kSide * kSide; ++i) {
        const V4 l = Layer(Texel(pa, i), Texel(pb, i), colored == 0 ? color : white, colored == 1 ? color : white,
                           type, colored == 0 ? 1.0f : 0.0f, colored == 1 ? 1.0f : 0.0f);
        V4 q;
        // The layer result is rounded to bytes before the composite multiplies it by alpha, so the
        // expectation has to round at the same point and not after the product.
        for (int c = 0; c < 4; ++c) q[c] = Quantize(l[c]);
        ExpectNear(got, i, {q[0] * q[3], q[1] * q[3], q[2] * q[3], q[3]}, "layer");
      }
      // Stops at the first failing combination and names it, since the texel messages alone do not
      // say which one was running.
      if (HasFailure()) FAIL() << "blend type " << type << ", coloured layer " << colored;
      // Gives the next combination new targets, so it cannot pass on pixels left from this one.
      // The result was read above, before its target goes.
      bake_->ReleaseBakeTargets();
    }
  }
}

TEST_F(BakePasses, SingleImagesTintThenCompositeOverInOrder) {
  const auto base = BakePattern(kSide, kSide, 13);
  auto destination = MakeTexture(kSide, kSide, base);
  const auto pm = BakePattern(kSide, kSide, 17);
  std::map<int32_t, MakeupRecord> makeups;
  MakeupRecord& m = makeups[4];
  const V4 color = {0.5f, 0.9f, 0.3f, 1};
  std::copy(color.begin(), color.end(), m.color);
  m.width = m.height = kSide;
  m.images.push_back(MakeupImage{MakeTexture(kSide, kSide, pm), 3});
  const float tint[3] = {0.9f, 0.8f, 0.7f};
  const CTexture* out = bake_->RenderMakeups2Dest(makeups, destination.get(), tint);
  ASSERT_NE(out, nullptr);
  const auto got = Read(out->id());
  for (int i = 0; i < kSide * kSide; ++i) {
    // The tint argument applies to the destination only, as a mode 1 multiply; the makeup uses its
    // own colour and type.
    const V4 d = Tint(Texel(base, i), {0.9f, 0.8f, 0.7f}, 1);
    const V4 l = Tint(Texel(pm, i), Rgb(color), 3);
    V4 want;
    // Only the layer is multiplied by its alpha; the destination colour is used as stored. A layer
    // of 0.6 at alpha 0.5 over 0.4 gives 0.3 + 0.2 = 0.5.
    for (int c = 0; c < 3; ++c) want[c] = Quantize(l[c]) * Quantize(l[3]) + Quantize(d[c]) * (1 - Quantize(l[3]));
    want[3] = Quantize(l[3]) + Quantize(d[3]) * (1 - Quantize(l[3]));
    ExpectNear(got, i, want, "tinted over");
  }

  // Mipmaps and trilinear minification on the result.
  glBindTexture(GL_TEXTURE_2D, out->id());
  GLint min_filter = 0, level1 = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(level1, kSide / 2);

  // Opaque green at order 5 and red at order 1 over the same texels: red is drawn first.
  std::map<int32_t, MakeupRecord> two;
  // Map keys run against the order fields: key 0 has order 5 and key 1 has order 1. Drawing by key
  // would leave red on top, so a green result shows that order decides.
  const std::vector<std::pair<int, std::array<uint8_t, 4>>> layers = {{5, {0, 255, 0, 255}}, {1, {255, 0, 0, 255}}};
  for (size_t k = 0; k < layers.size(); ++k) {
    MakeupRecord& r = two[int32_t(k)];
    r.order = layers[k].first;
    r.width = r.height = kSide;
    std::vector<uint8_t> solid;
    for (int i = 0; i < kSide * kSide; ++i) solid.insert(solid.end(), layers[k].second.begin(), layers[k].second.end());
    r.images.push_back(MakeupImage{MakeTexture(kSide, kSide, solid), 9});
  }
  const float white[3] = {1, 1, 1};
  const auto ordered = Read(bake_->RenderMakeups2Dest(two, destination.get(), white)->id());
  EXPECT_EQ(ordered[0], 0);
  EXPECT_EQ(ordered[1], 255);

  // No makeups: the source itself.
  EXPECT_EQ(bake_->RenderMakeups2Dest({}, destination.get(), white), destination.get());
}

TEST_F(BakePasses, LayerPastTheRightEdgeIsSqueezedNotCropped) {
  constexpr int W = 100, H = 10;
  auto destination = MakeTexture(W, H, std::vector<uint8_t>(W * H * 4, 0));
  // 20 px wide: left half red, right half blue.
  std::vector<uint8_t> image;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < 20; ++x) image.insert(image.end(), {uint8_t(x < 10 ? 255 : 0), 0, uint8_t(x < 10 ? 0 : 255), 255});
  std::map<int32_t, MakeupRecord> makeups;
  MakeupRecord& m = makeups[0];
  // The layer would span 90 to 110 on a target 100 wide. Squeezed into the last 10 columns, red
  // fills 90-94 and blue 95-99; cropped, the blue half would be lost.
  m.x = 90;
  m.y = 0;
  m.width = 20;
  m.height = H;
  m.images.push_back(MakeupImage{MakeTexture(20, H, image), 9});
  const float white[3] = {1, 1, 1};
  const auto got = Read(bake_->RenderMakeups2Dest(makeups, destination.get(), white)->id(), W, H);
  // Samples row 5, away from the top and bottom edges; c is the byte within the texel.
  auto at = [&](int x, int c) { return got[4 * (5 * W + x) + c]; };
  EXPECT_EQ(at(89, 3), 0);
  EXPECT_EQ(at(91, 0), 255);
  EXPECT_EQ(at(93, 0), 255);
  EXPECT_EQ(at(96, 2), 255);
  EXPECT_EQ(at(99, 2), 255);
}

TEST_F(BakePasses, InvalidMakeupsAreSkippedAndIncompleteTargetsDropped) {
  auto destination = MakeTexture(kSide, kSide, std::vector<uint8_t>(kSide * kSide * 4, 0));
  std::map<int32_t, MakeupRecord> makeups;
  MakeupRecord& broken = makeups[0];
  broken.width = broken.height = kSide;
  // This image is valid and opaque white. Red staying 0 in the result shows that one bad image
  // drops the whole makeup, not just itself.
  broken.images.push_back(MakeupImage{MakeTexture(kSide, kSide, std::vector<uint8_t>(kSide * kSide * 4, 255)), 9});
  broken.images.push_back(MakeupImage{std::make_unique<CTexture>(), 2});  // never created
  MakeupRecord& good = makeups[1];
  good.order = 1;
  good.width = good.height = kSide;
  std::vector<uint8_t> green;
  for (int i = 0; i < kSide * kSide; ++i) green.insert(green.end(), {0, 255, 0, 255});
  good.images.push_back(MakeupImage{MakeTexture(kSide, kSide, green), 9});
  gxtest::ReportCapture reports;
  const float white[3] = {1, 1, 1};
  const auto got = Read(bake_->RenderMakeups2Dest(makeups, destination.get(), white)->id());
  EXPECT_TRUE(reports.Contains("invalid makeup"));
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 255);

  // A target of no size is incomplete: nothing stored, the caller's binding back.
  bake_->ReleaseBakeTargets();
  // A framebuffer other than 0 separates restoring the caller's binding from merely resetting it
  // to 0.
  GLuint mine = 0;
  glGenFramebuffers(1, &mine);
  glBindFramebuffer(GL_FRAMEBUFFER, mine);
  BakeTargetKey empty{0, 0, destination->id(), 0};
  EXPECT_EQ(bake_->GetBakeTarget(empty), nullptr);
  EXPECT_TRUE(reports.Contains("create FBO & initialize failed."));
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), GLint(mine));
  EXPECT_EQ(bake_->target_count(), 0u);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &mine);
}

}  // namespace
