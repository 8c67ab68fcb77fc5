// The makeup renderer's passes on a 128 x 128 frame against CPU
// transcriptions of their formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effect/package/zip_manager.h"
#include "effect/playback_params.h"
#include "effect_package_kit.h"
#include "gl/gl_texture.h"
#include "gl_test_fixture.h"
#include "makeup/face_morph_module.h"
#include "makeup/face_morph_renderer.h"
#include "makeup/makeup_pass_tables.h"
#include "makeup_kit_standard.h"
#include "makeup_pass_kit.h"

namespace {

using namespace makeup_kit;
using dovoradad::FaceMorphFrame;
using dovoradad::FaceMorphRenderer;
using dovoradad::GXGLTexture;
using dovoradad::MakeupModule;

// The standard face placed on a canvas of 750 x 1334 (the canvas layers).
Image Canvas(const Image& image, int x0, int y0) {
  // The canvas starts as zeros, so whatever the picture does not cover is fully transparent and
  // leaves the frame unchanged when blended.
  Image canvas{750, 1334, std::vector<uint8_t>(750 * 1334 * 4, 0)};
  // Rows and columns past the right or bottom border of the canvas are dropped, so a picture may
  // hang over those two sides.
  for (int y = 0; y < image.height && y0 + y < 1334; ++y)
    for (int x = 0; x < image.width && x0 + x < 750; ++x)
      for (int c = 0; c < 4; ++c)
        canvas.pixels[((static_cast<size_t>(y0 + y)) * 750 + x0 + x) * 4 + c] =
            image.pixels[(static_cast<size_t>(y) * image.width + x) * 4 + c];
  return canvas;
}

// 512 x 512 lookup table of LUT(r, g, b) = (0.9 - 0.6 r, 0.3 + 0.5 g, 0.8 b):
// affine, so the GPU's interpolation between entries is exact.
std::vector<uint8_t> AffineTable() {
  // The table is 8 x 8 tiles of 64 x 64 entries. Red runs across a tile, green runs down it, and
  // the tile's number gives blue.
  std::vector<uint8_t> t(512 * 512 * 4);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      // For example, x = 70 and y = 130 lie in tile column 1 of tile row 2: red is 6/63, green
      // 2/63 and blue (2 * 8 + 1)/63 = 17/63.
      const float r = (x % 64) / 63.0f, g = (y % 64) / 63.0f, b = ((y / 64) * 8 + x / 64) / 63.0f;
      uint8_t* p = &t[(static_cast<size_t>(y) * 512 + x) * 4];
      p[0] = static_cast<uint8_t>(std::lround((0.9f - 0.6f * r) * 255));
      p[1] = static_cast<uint8_t>(std::lround((0.3f + 0.5f * g) * 255));
      p[2] = static_cast<uint8_t>(std::lround(0.8f * b * 255));
      p[3] = 255;
    }
  return t;
}
// Evaluates the same formula directly, without the table. The inputs are clamped because the table
// has entries for 0 to 1 only.
Rgba AffineLut(const Rgba& c) {
  auto cl = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return {0.9f - 0.6f * cl(c[0]), 0.3f + 0.5f * cl(c[1]), 0.8f * cl(c[2]), 1.0f};
}

TEST_F(MakeupPassTest, SingleLayerProgramsMatchTheirFormulas) {
  Faces faces;
  // At 0.15 frame pixels per standard pixel the face is 112.5 px wide and about 200 px high, so
  // its lower part runs off the 128 px frame. The id 11 is the one passed to render() below.
  faces.add(11, 0.15f, 8, 4);
  // finish() has to follow the last add(): it makes the result point at the stored faces, and
  // adding another face may move that storage.
  faces.finish();
  struct Case {
    std::string json;
    Image image;
    // 0 placed layer, 1 nose canvas, 2 lip canvas, 3 lipstick without table,
    // 4 foundation canvas
    int kind;
  } cases[] = {
      {R"({"tag":"NONE","imagePath":"l/none","position":[100,300],"imageScale":5,"strength":0.8})",
       SmoothImage(64, 64, 1, 220), 0},
      {R"({"tag":"EYE_SHADOW","imagePath":"l/shadow","position":[150,420],"imageScale":4,"strength":0.9})",
       SmoothImage(110, 40, 2, 200), 0},
      {R"({"tag":"CONTOUR","imagePath":"l/contour","imageScale":10,"strength":0.7})",
       SmoothImage(75, 134, 3, 180), 0},
      {R"({"tag":"BLUSH","imagePath":"l/blush","blendMode":"Screen","position":[90,600],"imageScale":5})",
       SmoothImage(120, 50, 4, 255), 0},
      {R"({"tag":"NOSE","imagePath":"l/nose","position":[300,500],"strength":0.2})",
       SmoothImage(120, 120, 5, 230), 1},
      {R"({"tag":"LIP","imagePath":"l/lip","position":[215,650]})", SmoothImage(320, 320, 6, 250), 2},
      {R"({"tag":"LIPSTICK","imagePath":"l/stick","position":[250,680],"imageScale":2,"strength":0.75})",
       SmoothImage(128, 80, 7, 240), 3},
      {R"({"tag":"FOUNDATION","imagePath":"l/base","position":[120,380],"strength":0.6})",
       SmoothImage(128, 128, 8, 210), 4},
  };
  // Each case gets its own renderer and module, so no program, texture or strength carries over
  // from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    FaceMorphRenderer r;
    std::unique_ptr<MakeupModule> m = MakeLayer(c.json, c.image, faces.result);
    ASSERT_EQ(r.render(m.get(), 11, Frame(faces.result, sourceTex_, targets_[0])), 0);
    const std::vector<uint8_t> out = dz_test::ReadTexture(targets_[0], kW, kH);
    // These three kinds read a picture laid out on the full standard face and are sampled at the
    // standard-face coordinate itself. The other kinds convert that coordinate to the image's own
    // through Placed().
    const bool onCanvas = c.kind == 1 || c.kind == 2 || c.kind == 4;
    const Image canvas = onCanvas ? Canvas(c.image, m->position()[0], m->position()[1]) : Image{};
    const int mode = m->blendMode();
    // The CPU side must sample with the filter the layer's texture has, or the comparison drifts
    // by more than the tolerance between texels.
    const bool nearest = m->tag() == dovoradad::MAKEUP_TAG_SOFTLIGHT;
    const int checked = CompareWithMesh(
        NormalPassMesh(r), out, source_,
        [&](const Fragment& f, Rgba& want) {
          const Rgba s = SampleNearest(source_, f.fx, f.fy);
          Rgba layer{0, 0, 0, 0};
          float weight = 0;
          if (onCanvas) {
            // The lip canvas is read through its mipmaps, over the pixel's
            // footprint (7 standard pixels here): near the picture's border
            // that takes in the empty canvas around it.
            if (c.kind == 2) {
              // x and y are the fragment's position inside the lip picture in standard pixels,
              // with the module's position as origin. The smallest distance to the four borders
              // decides whether the pixel is compared.
              const float x = f.sx * canvas.width - m->position()[0];
              const float y = f.sy * canvas.height - m->position()[1];
              const float w = static_cast<float>(c.image.width), h = static_cast<float>(c.image.height);
              if (std::min({x, y, w - x, h - y}) < 8.0f) return false;
            }
            layer = SampleLinear(canvas, f.sx, f.sy);
            // NOSE and LIP take fixed factors: the NOSE case asks for a strength of 0.2 and is
            // still expected at 0.9. Only the foundation uses the module's own strength here.
            weight = layer[3] * (c.kind == 1 ? 0.9f : c.kind == 2 ? 0.66f : m->getStrength());
            if (c.kind == 2) {
              // Moves the layer's brightness to that of the frame while keeping its tint: with 0.7
              // in the frame and 0.5 in the layer, each channel gains 0.2 and is then clamped.
              const float shift = Lum(s.data()) - Lum(layer.data());
              for (int k = 0; k < 3; ++k) layer[k] = std::clamp(layer[k] + shift, 0.0f, 1.0f);
            }
          } else {
            float u, v;
            const bool in = Placed(*m, f, u, v);
            if (NearImageEdge(*m, u, v)) return false;
            // Outside the placed image the layer keeps its zero alpha, so the weight is 0 and the
            // frame pixel is expected back.
            if (in) layer = nearest ? SampleNearest(c.image, u, v) : SampleLinear(c.image, u, v);
            weight = layer[3] * m->getStrength();
          }
          const std::array<float, 3> rgb = Blend(mode, layer, s, weight);
          // The passes keep the frame's alpha; only the colour is blended.
          want = {rgb[0], rgb[1], rgb[2], s[3]};
          return true;
        },
        2);
    // CompareWithMesh skips pixels for which the callback returns false. This lower bound keeps
    // the case from passing with hardly any pixel compared.
    EXPECT_GT(checked, 100);
  }
}

TEST_F(MakeupPassTest, LipstickFinishesWithTheirTable) {
  Faces faces;
  faces.add(11, 0.15f, 8, 4);
  faces.finish();
  const std::vector<uint8_t> table = AffineTable();
  const Image mask = SmoothImage(128, 80, 7, 240);
  // The three types take different paths: creamy has neither smoothing nor gloss, matte has both,
  // and metal also scales its gloss by noise.
  for (const char* type : {"creamy", "matte", "metal"}) {
    SCOPED_TRACE(type);
    FaceMorphRenderer r;
    std::unique_ptr<MakeupModule> m = MakeLayer(
        std::string(R"({"tag":"LIPSTICK","imagePath":"l/stick","position":[250,680],"imageScale":2,)") +
            R"("strength":0.75,"lipstickType":")" + type + "\"}",
        mask, faces.result);
    auto lut = std::make_unique<GXGLTexture>();
    ASSERT_TRUE(lut->createWithFilter(GL_RGBA, GL_LINEAR, 512, 512, table.data()));
    // The renderer looks up a lipstick's table by module id, so the table must be stored before
    // render(). The map owns the texture from here on.
    r.lipTableTextures[m->getModuleId()] = std::move(lut);
    ASSERT_EQ(r.render(m.get(), 11, Frame(faces.result, sourceTex_, targets_[0])), 0);
    const std::vector<uint8_t> out = dz_test::ReadTexture(targets_[0], kW, kH);
    // The finish depends on the lip area, which the renderer works out while drawing, so it can
    // only be asked for after render().
    const dovoradad::LipstickFinish finish = dovoradad::LipstickFinishFor(type, r.lipArea);
    Image noise;
    // The noise is read back from the renderer's own 236 x 129 texture, so the expectation uses
    // exactly the points the draw used.
    if (finish.noise)
      noise = FromBytes(dz_test::ReadTexture(r.noiseTexture.m_textureId, 236, 129), 236, 129);
    const int checked = CompareWithMesh(
        NormalPassMesh(r), out, source_,
        [&](const Fragment& f, Rgba& want) {
          const Rgba s = SampleNearest(source_, f.fx, f.fy);
          float u, v;
          const bool in = Placed(*m, f, u, v);
          if (NearImageEdge(*m, u, v)) return false;
          const Rgba layer = in ? SampleLinear(mask, u, v) : Rgba{0, 0, 0, 0};
          Rgba base = s;
          if (finish.smoothRadius > 0) {
            // The radius is in frame pixels; dividing by the frame's size turns it into a texture
            // coordinate step.
            const float dx = finish.smoothRadius / kW, dy = finish.smoothRadius / kH;
            const Rgba t[4] = {SampleNearest(source_, f.fx - dx, f.fy), SampleNearest(source_, f.fx + dx, f.fy),
                               SampleNearest(source_, f.fx, f.fy - dy), SampleNearest(source_, f.fx, f.fy + dy)};
            // The mean of the pixel and its four neighbours at the radius. The alpha is left as it
            // was in the frame.
            for (int k = 0; k < 3; ++k) base[k] = (s[k] + t[0][k] + t[1][k] + t[2][k] + t[3][k]) * 0.2f;
          }
          // The table is read with the smoothed colour, but the blend further down mixes the
          // result over the unsmoothed frame pixel.
          Rgba colour = AffineLut(base);
          // The eighth power keeps the gloss to bright pixels: a brightness of 0.9 gives about
          // 0.43, while 0.5 gives about 0.004. The finish's strength then scales it.
          float gloss = finish.specStrength * std::pow(std::clamp(Lum(base.data()), 0.0f, 1.0f), 8.0f);
          if (finish.noise) {
            // The noise covers a box of 236 x 129 standard pixels with its corner at (270, 707) of
            // the 750 x 1334 face. For example, sx = 0.5 is 375 standard pixels, so nu = 105 /
            // 236, about 0.44.
            const float nu = (f.sx * 750 - 270) / 236, nv = (f.sy * 1334 - 707) / 129;
            const bool inNoise = nu >= 0 && nu <= 1 && nv >= 0 && nv <= 1;
            // Points are single texels: a fragment next to one is not checked.
            if (inNoise && (std::fabs(nu * 236 - std::round(nu * 236)) < 0.05f ||
                            std::fabs(nv * 129 - std::round(nv * 129)) < 0.05f))
              return false;
            // Inside the box the gloss is scaled by 0.5 to 1.5 depending on the noise texel;
            // outside it the factor is 0.5.
            gloss *= 0.5f + (inNoise ? SampleNearest(noise, nu, nv)[0] : 0.0f);
          }
          for (int k = 0; k < 3; ++k) colour[k] = std::clamp(colour[k] + gloss, 0.0f, 1.0f);
          // Only the mask's alpha counts here: it says where the lipstick goes, while the colour
          // comes from the table. 0.75 is the strength given in the json above.
          const std::array<float, 3> rgb = Blend(0, colour, s, layer[3] * 0.75f);
          want = {rgb[0], rgb[1], rgb[2], s[3]};
          return true;
        },
        2);
    EXPECT_GT(checked, 100);
  }
}

TEST_F(MakeupPassTest, FaceOcclusionMaskHidesTheLayer) {
  // A 2 x 1 mask, hidden on its first pixel, stretched over the upright
  // frame (the frame turned clockwise by the rotation): unturned it hides the
  // frame's left half; the upright frame's left half is the frame's bottom
  // half a quarter turn round, its right half half round and its top half
  // three quarters round.
  Faces faces;
  faces.add(11, 0.15f, 8, 4);
  faces.finish();
  const std::vector<uint8_t> maskPixels = {255, 0};
  GXGLTexture mask;
  ASSERT_TRUE(mask.create(GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 2,
                          1, maskPixels.data()));
  const Image image = SmoothImage(64, 64, 1, 220);
  // The module is made once and drawn by a new renderer for each rotation, so the layer state is
  // shared and only the mask's orientation changes.
  std::unique_ptr<MakeupModule> m = MakeLayer(
      R"({"tag":"NONE","imagePath":"l/none","position":[100,300],"imageScale":5,"strength":0.8})",
      image, faces.result);
  for (int rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(rotation);
    FaceMorphRenderer r;
    // After the texture and its 2 x 1 size come the box's origin and the frame pixels covered by
    // one mask pixel: 64 across and 128 down, which stretches the mask over the whole frame.
    r.faceOcclusion = {mask.m_textureId, 2, 1, 0.0f, 0.0f, kW / 2.0f, static_cast<float>(kH)};
    FaceMorphFrame frame = Frame(faces.result, sourceTex_, targets_[0]);
    frame.rotation = rotation;
    ASSERT_EQ(r.render(m.get(), 11, frame), 0);
    const std::vector<uint8_t> out = dz_test::ReadTexture(targets_[0], kW, kH);
    int hidden = 0, shown = 0;
    const int checked = CompareWithMesh(
        NormalPassMesh(r), out, source_,
        [&](const Fragment& f, Rgba& want) {
          // The fragment's horizontal place in the upright frame, for each quarter turn. With
          // rotation 1, fy = 0.75 gives 0.25, which lies in the hidden half.
          const float uprightX[4] = {f.fx, 1.0f - f.fy, 1.0f - f.fx, f.fy};
          const float across = uprightX[rotation];
          // Pixels within 0.02 of the mask's middle, about 2.5 px, could fall on either side of
          // the edge and are not compared.
          if (std::fabs(across - 0.5f) < 0.02f) return false;
          const Rgba s = SampleNearest(source_, f.fx, f.fy);
          float u, v;
          const bool in = Placed(*m, f, u, v);
          if (NearImageEdge(*m, u, v)) return false;
          const Rgba layer = in ? SampleLinear(image, u, v) : Rgba{0, 0, 0, 0};
          const bool occluded = across < 0.5f;
          (occluded ? hidden : shown) += in ? 1 : 0;
          // A hidden pixel gets weight 0, so the expected colour is the frame's own whatever the
          // blend mode.
          const float weight = occluded ? 0.0f : layer[3] * m->getStrength();
          const std::array<float, 3> rgb = Blend(m->blendMode(), layer, s, weight);
          want = {rgb[0], rgb[1], rgb[2], s[3]};
          return true;
        },
        2);
    EXPECT_GT(checked, 100);
    // Only pixels under the placed image are counted, so both halves of the mask must really cut
    // through the layer and not through empty mesh.
    EXPECT_GT(hidden, 20);
    EXPECT_GT(shown, 20);
  }
  // Without a mask every pixel is visible again.
  FaceMorphRenderer plain;
  ASSERT_EQ(plain.render(m.get(), 11, Frame(faces.result, sourceTex_, targets_[1])), 0);
  // A mask whose width is 0 counts as no mask, even though its texture id is set. The picture must
  // be byte for byte that of a renderer never given one.
  plain.faceOcclusion = {mask.m_textureId, 0, 1, 0.0f, 0.0f, 1.0f, 1.0f};
  ASSERT_EQ(plain.render(m.get(), 11, Frame(faces.result, sourceTex_, targets_[2])), 0);
  EXPECT_EQ(dz_test::ReadTexture(targets_[1], kW, kH), dz_test::ReadTexture(targets_[2], kW, kH));
}

// A mask of part of the frame hides a layer inside its box only: a 4 x 4
// mask, occluded everywhere, placed in the upright frame over the top left
// of the layer's footprint. Inside the box the layer is hidden as under a
// whole-frame occluded mask; outside it the render is the one without a mask
// (the box's edge values do not reach across the frame). Each quarter turn
// and each layer program that takes the mask is swept.
TEST_F(MakeupPassTest, PartialOcclusionMaskActsInsideItsBoxOnly) {
  Faces faces;
  faces.add(11, 0.15f, 8, 4);
  faces.finish();
  // Sixteen values of 255, one for each pixel of the 4 x 4 mask, so the box hides the layer
  // completely and only its border can show a difference.
  const std::vector<uint8_t> occluded(16, 255);
  GXGLTexture mask;
  ASSERT_TRUE(mask.create(GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 4,
                          4, occluded.data()));
  // The three layers take different programs: the placed layer, the nose canvas and the lip
  // canvas.
  const std::pair<const char*, Image> layers[] = {
      {R"({"tag":"NONE","imagePath":"l/none","position":[100,300],"imageScale":5,"strength":0.8})",
       SmoothImage(64, 64, 1, 220)},
      {R"({"tag":"NOSE","imagePath":"l/nose","position":[300,500],"strength":0.6})",
       SmoothImage(120, 120, 5, 230)},
      {R"({"tag":"LIP","imagePath":"l/lip","position":[215,650]})", SmoothImage(320, 320, 6, 250)}};
  for (const auto& layer : layers) {
    std::unique_ptr<MakeupModule> m = MakeLayer(layer.first, layer.second, faces.result);
    for (int rotation = 0; rotation < 4; ++rotation) {
      SCOPED_TRACE(std::string(layer.first) + " " + std::to_string(rotation));
      // Every picture comes from a new renderer, so plain, hidden and boxed renders differ only in
      // the mask they were given.
      auto draw = [&](const dovoradad::FaceOcclusionMask& occlusion, GLuint target) {
        FaceMorphRenderer r;
        r.faceOcclusion = occlusion;
        FaceMorphFrame frame = Frame(faces.result, sourceTex_, target);
        frame.rotation = rotation;
        EXPECT_EQ(r.render(m.get(), 11, frame), 0);
        return dz_test::ReadTexture(target, kW, kH);
      };
      // The two references: no mask at all, then the occluding mask stretched over the whole frame
      // at 32 frame pixels per mask pixel. Every pixel of the boxed render must equal one of them.
      const std::vector<uint8_t> plain = draw({}, targets_[0]);
      const std::vector<uint8_t> hidden =
          draw({mask.m_textureId, 4, 4, 0.0f, 0.0f, kW / 4.0f, kH / 4.0f}, targets_[1]);
      // The layer's footprint in the upright frame; the box takes its top
      // left quarter and a little beyond.
      float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          if (plain[(static_cast<size_t>(y) * kW + x) * 4] != hidden[(static_cast<size_t>(y) * kW + x) * 4]) {
            // The loop runs over frame pixels, but the mask's box is given in the upright frame,
            // so each centre is turned before it widens the footprint.
            const dz_test::UprightPoint u = dz_test::UprightCentre(x, y, kW, kH, rotation);
            lo[0] = std::min(lo[0], u.x), hi[0] = std::max(hi[0], u.x);
            lo[1] = std::min(lo[1], u.y), hi[1] = std::max(hi[1], u.y);
          }
      ASSERT_LT(lo[0] + 8, hi[0]) << "the layer must show";
      // The box starts 4 px before the footprint and ends at its middle, on whole pixels. A
      // footprint from 20.5 to 60.5 gives sides at 16 and 40.
      const float box[4] = {std::floor(lo[0]) - 4, std::floor(lo[1]) - 4,
                            std::floor((lo[0] + hi[0]) / 2), std::floor((lo[1] + hi[1]) / 2)};
      // One mask pixel covers a quarter of the box along each side, so the four of them span it
      // exactly.
      const std::vector<uint8_t> out = draw({mask.m_textureId, 4, 4, box[0], box[1],
                                             (box[2] - box[0]) / 4.0f, (box[3] - box[1]) / 4.0f},
                                            targets_[2]);
      // wrong[] is indexed by the side: 0 counts byte differences outside the box, 1 those inside.
      int inside = 0, outside = 0, wrong[2] = {0, 0};
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          // A negative answer marks a centre too close to the box's edge, with a margin of 1, to
          // say which picture it should match.
          const int in = dz_test::BoxSide(dz_test::UprightCentre(x, y, kW, kH, rotation), box, 1);
          if (in < 0) continue;
          const size_t at = (static_cast<size_t>(y) * kW + x) * 4;
          const std::vector<uint8_t>& want = in ? hidden : plain;
          for (int c = 0; c < 4; ++c) wrong[in] += out[at + c] != want[at + c];
          // Only pixels where the layer makes a visible difference are counted; the others match
          // both references and prove nothing.
          if (plain[at] != hidden[at]) (in ? inside : outside) += 1;
        }
      EXPECT_EQ(wrong[1], 0) << "inside the box";
      EXPECT_EQ(wrong[0], 0) << "outside the box";
      // The layer shows on both sides of the box's edge.
      EXPECT_GT(inside, 20);
      EXPECT_GT(outside, 20);
    }
  }
}

// Two faces side by side, small enough that their meshes do not meet.
Faces TwoFaces() {
  // At scale 0.06 a face is 45 px wide, so the two span x 8 to 53 and 72 to 117, with 19 px
  // between them.
  Faces faces;
  faces.add(21, 0.06f, 8, 20);
  faces.add(22, 0.06f, 72, 20);
  // The result holds pointers into the vectors' storage. Returning the struct by move or without a
  // copy keeps that storage, so they stay valid in the caller.
  faces.finish();
  return faces;
}

// The layers are owned here, and the batch entries hold plain pointers to them, so a Look has to
// outlive the batches made from it.
struct Look {
  std::vector<std::unique_ptr<MakeupModule>> layers;  // in the batch pass's order
  std::vector<uint8_t> table = AffineTable();
};

// Merged layers in tag order, then LIP, then the whole-face layer; every
// placed image covers the whole standard face, or with `partial` only a part
// of it, placed at a position.
Look MakeLook(const du_zadero_human_action_t& faces, bool withLip, bool withNone,
              bool partial = false) {
  Look look;
  // An image of 75 x 134 at scale 10 spans 750 x 1340 standard pixels, enough to cover the 750 x
  // 1334 face.
  const char* merged[] = {
      R"({"tag":"EYE_SHADOW","imagePath":"l/a","imageScale":10,"strength":0.9})",
      R"({"tag":"BLUSH","imagePath":"l/b","imageScale":10,"strength":0.8})",
      R"({"tag":"CONTOUR","imagePath":"l/c","imageScale":10,"strength":0.6})",
      R"({"tag":"LIPSTICK","imagePath":"l/d","imageScale":10,"strength":0.7,"lipstickType":"creamy"})"};
  // The same four tags and strengths with a position and a smaller scale, so that placement is the
  // only thing that differs from the list above.
  const char* placed[] = {
      R"({"tag":"EYE_SHADOW","imagePath":"l/a","position":[150,420],"imageScale":4,)"
      R"("strength":0.9})",
      R"({"tag":"BLUSH","imagePath":"l/b","position":[90,600],"imageScale":5,"strength":0.8})",
      R"({"tag":"CONTOUR","imagePath":"l/c","position":[200,300],"imageScale":8,"strength":0.6})",
      R"({"tag":"LIPSTICK","imagePath":"l/d","position":[250,680],"imageScale":2,"strength":0.7,)"
      R"("lipstickType":"creamy"})"};
  // The seed goes up with each layer, so every image has its own colours and a swapped texture
  // changes the picture.
  int seed = 10;
  for (int k = 0; k < 4; ++k)
    look.layers.push_back(MakeLayer(partial ? placed[k] : merged[k],
                                    SmoothImage(75, 134, seed++, 170), faces));
  if (withLip)
    look.layers.push_back(MakeLayer(R"({"tag":"LIP","imagePath":"l/e","position":[250,660]})",
                                    SmoothImage(128, 128, seed++, 230), faces));
  if (withNone)
    look.layers.push_back(
        MakeLayer(partial ? R"({"tag":"NONE","imagePath":"l/f","position":[100,300],)"
                            R"("imageScale":5})"
                          : R"({"tag":"NONE","imagePath":"l/f","imageScale":10})",
                  SmoothImage(75, 134, seed++, 120), faces));
  return look;
}

// Returns nothing because the fatal ASSERT macros need a void function. Each renderer owns its
// tables, so the texture is made anew for every renderer that draws a lipstick.
void GiveTable(FaceMorphRenderer& r, const Look& look) {
  for (const auto& m : look.layers)
    if (m->tag() == dovoradad::MAKEUP_TAG_LIPSTICK) {
      auto lut = std::make_unique<GXGLTexture>();
      ASSERT_TRUE(lut->createWithFilter(GL_RGBA, GL_LINEAR, 512, 512, look.table.data()));
      r.lipTableTextures[m->getModuleId()] = std::move(lut);
    }
}

std::vector<dovoradad::FaceMorphBatchEntry> Entries(const Look& look, const Faces& faces) {
  std::vector<dovoradad::FaceMorphBatchEntry> entries;
  // Layers run in the outer loop and faces in the inner one, so all faces of a layer stand
  // together: six layers on two faces give twelve entries in layer order.
  for (const auto& m : look.layers)
    for (const du_zadero_face_t& f : faces.faces) entries.push_back({m.get(), f.face106.ID});
  return entries;
}

// Every merged eye layer hands the eyes' occlusion codes to the merged
// pass: a batch whose only eye layer is an eyelash shows it on both faces.
TEST_F(MakeupPassTest, AnEyelashAloneInTheBatchShows) {
  Faces faces = TwoFaces();
  const std::unique_ptr<MakeupModule> lash = MakeLayer(
      R"({"tag":"EYE_LASH","imagePath":"l/a","imageScale":10})", SmoothImage(75, 134, 5, 200), faces.result);
  FaceMorphRenderer r;
  std::vector<dovoradad::FaceMorphBatchEntry> entries;
  for (const du_zadero_face_t& f : faces.faces) entries.push_back({lash.get(), f.face106.ID});
  // The entries must be handed over before renderBatch(), which draws from that list.
  r.setBatchInstances(entries);
  ASSERT_EQ(r.renderBatch(Frame(faces.result, sourceTex_, targets_[0])), 0);
  const std::vector<uint8_t> out = dz_test::ReadTexture(targets_[0], kW, kH);
  for (const du_zadero_face_t& f : faces.faces) {
    int changed = 0;
    // Looks at a square of 13 x 13 pixels around point 74; the parts of it off the frame are
    // skipped.
    const gx_pointf_t eye = f.face106.points_array[74];
    for (int y = static_cast<int>(eye.y) - 6; y <= static_cast<int>(eye.y) + 6; ++y)
      for (int x = static_cast<int>(eye.x) - 6; x <= static_cast<int>(eye.x) + 6; ++x) {
        if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
        const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
        changed += out[i] != source_.pixels[i] || out[i + 1] != source_.pixels[i + 1];
      }
    EXPECT_GT(changed, 0) << "face " << f.face106.ID;
  }
}

TEST_F(MakeupPassTest, BatchPassEqualsTheSingleFaceChain) {
  // Images covering the whole standard face, then images covering a part of
  // it: the batch places them where the single-face passes do.
  for (bool partial : {false, true}) {
    SCOPED_TRACE(partial ? "partial images" : "whole-face images");
    const Faces faces = TwoFaces();
    Look look = MakeLook(faces.result, true, true, partial);
    // The single-face chain, each pass reading the previous one's output.
    FaceMorphRenderer single;
    GiveTable(single, look);
    GLuint source = sourceTex_;
    int next = 0;
    for (const auto& m : look.layers)
      for (const du_zadero_face_t& f : faces.faces) {
        // The two targets take turns, so a pass never reads the texture it writes. Twelve passes
        // end on targets_[1], and `source` names the last one written.
        ASSERT_EQ(single.render(m.get(), f.face106.ID, Frame(faces.result, source, targets_[next])),
                  0);
        source = targets_[next];
        next = 1 - next;
      }
    const std::vector<uint8_t> chain = dz_test::ReadTexture(source, kW, kH);

    FaceMorphRenderer batch;
    GiveTable(batch, look);
    batch.setBatchMode(1);
    batch.setBatchInstances(Entries(look, faces));
    const int64_t drawsBefore = batch.drawCalls;
    ASSERT_EQ(batch.renderBatch(Frame(faces.result, sourceTex_, targets_[2])), 0);
    // Three layer passes, each a copy and one draw, for both faces at once.
    EXPECT_EQ(batch.drawCalls - drawsBefore, 6);
    // The pass uses up its entries: the list is empty afterwards and has to be set again before
    // another batch.
    EXPECT_TRUE(batch.batchInstances.empty());
    EXPECT_EQ(batch.morphedFaceTextures.size(), 2u);
    const std::vector<uint8_t> batched = dz_test::ReadTexture(targets_[2], kW, kH);
    // The two meshes do not meet, and the layers changed the faces.
    float right0 = -2, left1 = 2;
    // Checks that the meshes lie apart. The z of a point tells the faces: below 0.05 it belongs to
    // the left one. The start values -2 and 2 lie outside the clip range of -1 to 1, so any real
    // point replaces them.
    for (uint16_t v : batch.passIndices) {
      const size_t i = 3u * v;
      const float x = batch.passPositions[i];
      if (batch.passPositions[i + 2] < 0.05f)
        right0 = std::max(right0, x);
      else
        left1 = std::min(left1, x);
    }
    ASSERT_LT(right0, left1);
    int changed = 0, worst = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
      worst = std::max(worst, std::abs(int(chain[i]) - int(batched[i])));
      changed += std::abs(int(batched[i]) - int(source_.pixels[i])) > 8;
    }
    // The chain rounds to 8 bits after every layer, while the batch rounds less often, so a few
    // steps of difference are allowed.
    EXPECT_LE(worst, 3);
    // The lower bound shows that the layers really drew; two untouched copies of the frame would
    // agree as well.
    EXPECT_GT(changed, partial ? 100 : 1000);
  }
}

// Texture units a program's active samplers take.
int Samplers(GLuint program) {
  GLint uniforms = 0, samplers = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
  for (GLint i = 0; i < uniforms; ++i) {
    char name[64];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type, name);
    // An array of samplers is reported as one active uniform with its length in size, and each
    // element takes a unit. Adding size therefore counts an array of seven as seven.
    if (type == GL_SAMPLER_2D) samplers += size;
  }
  return samplers;
}

TEST_F(MakeupPassTest, WholeFaceBatchStaysWithinTheTextureUnits) {
  // Ten faces with a whole-face layer each: with the eight units GL ES 2
  // promises, the frame and seven faces go in one draw, the other three in a
  // second; the picture is the one a single draw gives.
  Faces many;
  // Five faces to a row: each is 15 px wide and about 27 px high, with steps of 24 px across and
  // 60 px down, so they do not overlap. Face 107, for instance, starts at (52, 64).
  for (int k = 0; k < 10; ++k)
    many.add(100 + k, 0.02f, 4.0f + (k % 5) * 24.0f, 4.0f + (k / 5) * 60.0f);
  many.finish();
  std::unique_ptr<MakeupModule> face =
      MakeLayer(R"({"tag":"NONE","imagePath":"l/f","position":[100,300],"imageScale":5})",
                SmoothImage(75, 134, 3, 200), many.result);
  std::vector<std::vector<uint8_t>> pictures;
  // A limit of 0 leaves all ten faces in one draw and gives the reference picture; a limit of 8
  // forces the split.
  for (int units : {0, 8}) {
    FaceMorphRenderer r;
    r.maxTextureUnits = units;
    r.setBatchMode(1);
    std::vector<dovoradad::FaceMorphBatchEntry> entries;
    for (const du_zadero_face_t& f : many.faces) entries.push_back({face.get(), f.face106.ID});
    r.setBatchInstances(entries);
    const int64_t before = r.drawCalls;
    ASSERT_EQ(r.renderBatch(Frame(many.result, sourceTex_, targets_[0])), 0);
    // Both counts include the copy of the frame: copy and one draw make 2, copy and two draws make
    // 3.
    EXPECT_EQ(r.drawCalls - before, units == 8 ? 3 : 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A single draw needs at most 11 units, one for the frame and one for each of ten faces.
    EXPECT_LE(Samplers(r.morphBatchProgram.id()), units == 8 ? 8 : 11);
    pictures.push_back(dz_test::ReadTexture(targets_[0], kW, kH));
  }
  // The faces do not overlap, so no pixel is blended twice and the split must not change a single
  // byte.
  EXPECT_EQ(pictures[0], pictures[1]);
  int changed = 0;
  for (size_t i = 0; i < pictures[1].size(); ++i) changed += pictures[1][i] != source_.pixels[i];
  EXPECT_GT(changed, 100);
}

TEST_F(MakeupPassTest, MergedLayersStayWithinTheTextureUnits) {
  // The eight mergeable layers take ten units (the frame, the layers and the
  // lipstick's table). With the eight units GL ES 2 promises they go in two
  // draws, the second reading what the first left; the picture is the one
  // draw's up to the 8-bit rounding in between.
  const Faces faces = TwoFaces();
  // One layer for each mergeable tag. GiveTable() below serves only the lipstick, although every
  // json carries a lipstickType.
  Look look;
  int seed = 30;
  for (const char* tag : {"EYE", "EYE_SHADOW", "EYE_LINER", "EYE_LASH", "BLUSH", "CONTOUR",
                          "LIPSTICK", "EYE_BROW"})
    look.layers.push_back(MakeLayer(std::string(R"({"tag":")") + tag + R"(","imagePath":"l/)" +
                                        tag + R"(","imageScale":10,"strength":0.8,)"
                                              R"("lipstickType":"creamy"})",
                                    SmoothImage(75, 134, seed++, 170), faces.result));
  std::vector<std::vector<uint8_t>> pictures;
  for (int units : {0, 8}) {
    FaceMorphRenderer r;
    GiveTable(r, look);
    r.maxTextureUnits = units;
    r.setBatchMode(1);
    r.setBatchInstances(Entries(look, faces));
    const int64_t before = r.drawCalls;
    ASSERT_EQ(r.renderBatch(Frame(faces.result, sourceTex_, targets_[0])), 0);
    EXPECT_EQ(r.drawCalls - before, units == 8 ? 3 : 2);  // the copy, then the layer draws
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The programs of a split pass are kept apart from the main merge program, so both places are
    // collected before the samplers are counted.
    std::vector<GLuint> programs = {r.mergeProgram.id()};
    for (const auto& p : r.mergeSplitPrograms) programs.push_back(p->id());
    EXPECT_EQ(programs.size(), units == 8 ? 2u : 1u);
    // The limit holds for each program by itself: every draw must fit in 8 units, while the
    // unsplit one may take all 10.
    for (GLuint program : programs) EXPECT_LE(Samplers(program), units == 8 ? 8 : 10);
    pictures.push_back(dz_test::ReadTexture(targets_[0], kW, kH));
  }
  int changed = 0, worst = 0;
  for (size_t i = 0; i < pictures[0].size(); ++i) {
    worst = std::max(worst, std::abs(int(pictures[0][i]) - int(pictures[1][i])));
    changed += std::abs(int(pictures[1][i]) - int(source_.pixels[i])) > 8;
  }
  // Only one extra rounding lies between the two draws, so one step of 255 is all the difference
  // allowed.
  EXPECT_LE(worst, 1);
  EXPECT_GT(changed, 1000);
}

TEST_F(MakeupPassTest, BatchTargetsProgramsAndUniforms) {
  const Faces faces = TwoFaces();
  Look look = MakeLook(faces.result, true, true);
  FaceMorphRenderer r;
  GiveTable(r, look);
  r.setBatchMode(1);
  // Draws the first `layers` modules of the look on both faces: 4 gives the merged ones, 5 adds
  // LIP and 6 adds NONE. The entries are rebuilt on every call because a batch empties its list.
  auto run = [&](size_t layers, GLuint target) {
    std::vector<dovoradad::FaceMorphBatchEntry> entries;
    for (size_t k = 0; k < layers; ++k)
      for (const du_zadero_face_t& f : faces.faces) entries.push_back({look.layers[k].get(), f.face106.ID});
    r.setBatchInstances(entries);
    EXPECT_EQ(r.renderBatch(Frame(faces.result, sourceTex_, target)), 0);
    return dz_test::ReadTexture(target, kW, kH);
  };
  // Merged layers only: straight into the target, no work texture.
  const std::vector<uint8_t> merged = run(4, targets_[0]);
  // An id of 0 shows that the work texture was never made for a batch with a single pass.
  EXPECT_EQ(r.workTextureA.m_textureId, 0u);
  const std::vector<uint8_t> withLip = run(5, targets_[1]);
  // Merge, LIP, NONE: work textures A, B, then the target.
  run(6, targets_[2]);
  // The run of six leaves its intermediate pictures behind: A must equal the batch of four and B
  // the batch of five, which proves the order of the passes.
  EXPECT_EQ(dz_test::ReadTexture(r.workTextureA.m_textureId, kW, kH), merged);
  EXPECT_EQ(dz_test::ReadTexture(r.workTextureB.m_textureId, kW, kH), withLip);

  // The merge program: its defines, units and uniforms as read back.
  const GLuint program = r.mergeProgram.id();
  ASSERT_NE(program, 0u);
  // Reads the fragment source back from the linked program, so the check covers the text GL was
  // really given. The reported length leaves out the closing zero.
  auto fragmentSource = [](GLuint id) {
    GLuint shaders[2];
    GLsizei count = 0;
    glGetAttachedShaders(id, 2, &count, shaders);
    for (GLsizei k = 0; k < count; ++k) {
      GLint type = 0;
      glGetShaderiv(shaders[k], GL_SHADER_TYPE, &type);
      if (type != GL_FRAGMENT_SHADER) continue;
      std::string text(65536, '\0');
      GLsizei length = 0;
      glGetShaderSource(shaders[k], static_cast<GLsizei>(text.size()), &length, &text[0]);
      return text.substr(0, static_cast<size_t>(length));
    }
    return std::string();
  };
  // rfind() with position 0 can only match at the start, so a result of 0 means that the text
  // begins with these defines.
  EXPECT_EQ(fragmentSource(program).rfind(
                "#define FACE_COUNT 2\n#define MAKEUP_EYE_SHADOW\n#define MAKEUP_BLUSH\n"
                "#define MAKEUP_CONTOUR\n#define MAKEUP_LIPSTICK\n",
                0),
            0u);
  EXPECT_EQ(fragmentSource(r.morphBatchProgram.id()).rfind("#define FACE_COUNT 2\n", 0), 0u);
  // The start value -1 is no valid unit, so a uniform that was not found does not pass for unit 0.
  auto unit = [&](const char* name) {
    GLint v = -1;
    glGetUniformiv(program, glGetUniformLocation(program, name), &v);
    return v;
  };
  // Units follow the merge order: the frame at 0, then the layers present, then the table and the
  // mask table. An absent layer leaves no gap.
  EXPECT_EQ(unit("uSrcFace"), 0);
  EXPECT_EQ(unit("uEyeShadow"), 1);
  EXPECT_EQ(unit("uBlush"), 2);
  EXPECT_EQ(unit("uSoftLight"), 3);
  EXPECT_EQ(unit("uTableTex"), 4);
  EXPECT_EQ(unit("uMaskLut"), 5);
  // Room for four floats, since the call writes as many as the uniform's type has; the vector is
  // then cut to the n that are compared.
  auto floats = [&](const char* name, int n) {
    std::vector<GLfloat> v(4, -1.0f);
    glGetUniformfv(program, glGetUniformLocation(program, name), v.data());
    v.resize(static_cast<size_t>(n));
    return v;
  };
  EXPECT_EQ(floats("uEyeShadowStrength", 1), std::vector<float>{0.9f});
  EXPECT_EQ(floats("uBlushStrength", 1), std::vector<float>{0.8f});
  // Index 1 is the second face. Its points are all visible, so both eye values and the mouth value
  // are 1.
  EXPECT_EQ(floats("uEyeOcc[1]", 2), (std::vector<float>{1.0f, 1.0f}));
  EXPECT_EQ(floats("uMouthOcc[1]", 1), std::vector<float>{1.0f});

  // The same set and count reuse the program; three faces rebuild it.
  run(4, targets_[0]);
  // Adding a face may move the stored faces, so finish() has to run again before the result is
  // used.
  Faces three = TwoFaces();
  three.add(23, 0.03f, 50, 100);
  three.finish();
  // The modules know only the two faces they were made with. They need a state for face 23 before
  // the renderer can ask them for its texture.
  for (const auto& m : look.layers) m->updateInstances(&three.result);
  std::vector<dovoradad::FaceMorphBatchEntry> entries = Entries(look, three);
  r.setBatchInstances(entries);
  ASSERT_EQ(r.renderBatch(Frame(three.result, sourceTex_, targets_[0])), 0);
  EXPECT_EQ(fragmentSource(r.mergeProgram.id()).rfind("#define FACE_COUNT 3\n", 0), 0u);
  EXPECT_EQ(fragmentSource(r.morphBatchProgram.id()).rfind("#define FACE_COUNT 3\n", 0), 0u);
  EXPECT_EQ(r.facesInLastPass, 3);
}

TEST_F(MakeupPassTest, BatchEdgeCases) {
  const Faces faces = TwoFaces();
  Look look = MakeLook(faces.result, false, false);
  FaceMorphRenderer r;
  GiveTable(r, look);
  r.setBatchMode(1);
  // Two EYE_SHADOW modules: the first one's texture and strength count.
  std::unique_ptr<MakeupModule> second =
      MakeLayer(R"({"tag":"EYE_SHADOW","imagePath":"l/z","imageScale":10,"strength":0.3})",
                SmoothImage(75, 134, 40, 200), faces.result);
  std::vector<dovoradad::FaceMorphBatchEntry> entries = Entries(look, faces);
  // The second module comes after the first in the list and for one face only; neither its
  // strength of 0.3 nor its image may replace the first one's.
  entries.push_back({second.get(), 21});
  r.setBatchInstances(entries);
  ASSERT_EQ(r.renderBatch(Frame(faces.result, sourceTex_, targets_[0])), 0);
  // Both records are keyed by tag, 2 being EYE_SHADOW here, so there is a single slot for the two
  // modules.
  EXPECT_EQ(r.layerStrengths.at(2), 0.9f);
  EXPECT_EQ(r.layerModules.at(2), look.layers[0].get());

  // Layers the batch does not draw, or no face at all: the target is the source.
  std::unique_ptr<MakeupModule> nose = MakeLayer(R"({"tag":"NOSE","imagePath":"l/n"})",
                                                 SmoothImage(32, 32, 3, 255), faces.result);
  // A zeroed detection holds no faces, so not even a valid entry finds one to draw on.
  du_zadero_human_action_t none{};
  for (const du_zadero_human_action_t* detection : {&faces.result, static_cast<const du_zadero_human_action_t*>(&none)}) {
    // NOSE is not drawn by the batch and no detection here holds face 99, so both entries drop out
    // and the copy is the only draw.
    r.setBatchInstances({{nose.get(), 21}, {look.layers[0].get(), 99}});
    const int64_t before = r.drawCalls;
    ASSERT_EQ(r.renderBatch(Frame(*detection, sourceTex_, targets_[1])), 0);
    EXPECT_EQ(r.drawCalls - before, 1);
    EXPECT_EQ(dz_test::ReadTexture(targets_[1], kW, kH), source_.pixels);
  }

  // Eleven faces: the first ten are drawn, the rest only logged.
  Faces many;
  for (int k = 0; k < 11; ++k) many.add(100 + k, 0.02f, 4.0f + (k % 6) * 20.0f, 4.0f + (k / 6) * 60.0f);
  many.finish();
  for (const auto& m : look.layers) m->updateInstances(&many.result);
  // The capture has to start before the render, since it is meant to catch the message logged
  // during it.
  dz_test::LogCapture log;
  r.setBatchInstances(Entries(look, many));
  ASSERT_EQ(r.renderBatch(Frame(many.result, sourceTex_, targets_[1])), 0);
  EXPECT_EQ(r.facesInLastPass, 10);
  EXPECT_NE(log.text().find("11 faces"), std::string::npos);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MakeupPassTest, CopyAndFillAreExact) {
  FaceMorphRenderer r;
  // copyTexture() draws into whatever frame buffer is bound, so the target is attached first and
  // released afterwards.
  r.frameBuffer.bindTexture(targets_[0], kW, kH);
  r.copyTexture(sourceTex_);
  r.frameBuffer.unbind(-1);
  EXPECT_EQ(dz_test::ReadTexture(targets_[0], kW, kH), source_.pixels);
  GXGLTexture texture;
  ASSERT_TRUE(texture.createWithFilter(GL_RGBA, GL_LINEAR, 16, 8, nullptr));
  const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  r.fillColor(texture, colour);
  const std::vector<uint8_t> filled = dz_test::ReadTexture(texture.m_textureId, 16, 8);
  // The colour in bytes: 0.2, 0.4, 0.6 and 0.8 times 255 are 51, 102, 153 and 204, all whole, so
  // no rounding is involved.
  for (size_t i = 0; i < filled.size(); i += 4)
    ASSERT_EQ(std::vector<uint8_t>(filled.begin() + i, filled.begin() + i + 4),
              (std::vector<uint8_t>{51, 102, 153, 204}));
}

TEST_F(MakeupPassTest, FrameTexturesFollowEachSideOfTheFrame) {
  // Work textures are kept while the frame keeps its size, made again when
  // either side changes.
  GXGLTexture texture;
  // The steps keep both sides, change only the height, change only the width and keep both again,
  // so a check that looked at one side alone would fail.
  const struct {
    int width, height;
  } sizes[] = {{16, 8}, {16, 8}, {16, 4}, {8, 4}, {8, 4}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
    ASSERT_TRUE(dovoradad::EnsureFrameTexture(texture, s.width, s.height));
    EXPECT_NE(texture.m_textureId, 0u);
    EXPECT_EQ(texture.m_width, s.width);
    EXPECT_EQ(texture.m_height, s.height);
  }
}

TEST_F(MakeupPassTest, LipSmoothingTouchesOnlyTheLips) {
  // A textured frame, so the blur shows.
  const std::vector<uint8_t> pattern = dz_test::Pattern(kW, kH, 5);
  const Image frame = FromBytes(pattern, kW, kH);
  const GLuint texture = dz_test::RawTexture(kW, kH, pattern.data());
  Faces faces;
  // Enlarged and shifted so that the mouth fills part of the frame: the standard point (375, 770)
  // lands on 0.3 * 375 - 40 = 72.5 and 0.3 * 770 - 150 = 81.
  faces.add(11, 0.3f, -40, -150, true);
  faces.finish();
  FaceMorphRenderer r;
  // The smoothing draws with the points of the face mesh, so that mesh has to be built first.
  r.buildFaceMesh(nullptr, faces.faces[0], kW, kH, 0, 1, nullptr);
  ASSERT_TRUE(r.passReady());
  EXPECT_EQ(r.smoothLip(texture, kW, kH, 1, 0.01f), 0);  // 0.0099999998 < 0.01
  // A strength under the limit returns before any texture is made.
  EXPECT_EQ(r.smoothedLipTexture.m_textureId, 0u);
  ASSERT_EQ(r.smoothLip(texture, kW, kH, 1, 0.6f), 1);
  EXPECT_EQ(r.lipIndexCount, 192);
  const std::vector<uint8_t> out = dz_test::ReadTexture(r.smoothedLipTexture.m_textureId, kW, kH);
  // CPU: horizontal pass stored in 8 bits, vertical pass on the lips, mix.
  auto blur = [](const Image& in, int dx, int dy) {
    Image o{kW, kH, std::vector<uint8_t>(in.pixels.size())};
    // The weights add up to 16, which is the divisor below, so an even area keeps its value.
    const float w[5] = {1, 4, 6, 4, 1};
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 4; ++c) {
          float sum = 0;
          // The taps lie two pixels apart, at -4, -2, 0, 2 and 4, so the kernel spans nine pixels
          // with five reads.
          for (int k = -2; k <= 2; ++k) sum += w[k + 2] * in.at(x + 2 * k * dx, y + 2 * k * dy)[c];
          o.pixels[(static_cast<size_t>(y) * kW + x) * 4 + c] =
              static_cast<uint8_t>(std::lround(sum / 16 * 255));
        }
    return o;
  };
  const Image blurred = blur(blur(frame, 1, 0), 0, 1);
  MeshRaster lips = NormalPassMesh(r);
  // Only the triangles are replaced; the points stay those of the face. CompareWithMesh then
  // demands the unchanged frame everywhere outside the lips.
  lips.indices.assign(dovoradad::kLipIndices, dovoradad::kLipIndices + 192);
  const int checked = CompareWithMesh(
      lips, out, frame,
      [&](const Fragment& f, Rgba& want) {
        const Rgba s = SampleNearest(frame, f.fx, f.fy), b = SampleNearest(blurred, f.fx, f.fy);
        // The strength mixes the blurred colour in: 0.6 of the blur and 0.4 of the frame, with the
        // frame's alpha kept.
        for (int k = 0; k < 3; ++k) want[k] = s[k] + (b[k] - s[k]) * 0.6f;
        want[3] = s[3];
        return true;
      },
      2);
  EXPECT_GT(checked, 20);
  glDeleteTextures(1, &texture);
}

TEST_F(MakeupPassTest, IndexListsFollowFaceCountAndMeshSize) {
  FaceMorphRenderer r;
  // Reads the list back from the GL buffer, so the test sees what a draw would use.
  const auto lipList = [&] {
    const std::vector<uint8_t> bytes =
        dz_test::ReadBuffer(GL_ELEMENT_ARRAY_BUFFER, r.lipIndexBuffer.getId(), r.lipIndexBuffer.getSize());
    return std::vector<uint16_t>(reinterpret_cast<const uint16_t*>(bytes.data()),
                                 reinterpret_cast<const uint16_t*>(bytes.data() + bytes.size()));
  };
  Faces faces = TwoFaces();
  // Each call fills one face's part of the mesh: k is its place and 2 the number of faces.
  for (int k = 0; k < 2; ++k) r.buildFaceMesh(nullptr, faces.faces[k], kW, kH, k, 2, nullptr);
  ASSERT_EQ(r.smoothLip(sourceTex_, kW, kH, 2, 0.5f), 1);
  std::vector<uint16_t> list = lipList();
  ASSERT_EQ(list.size(), 384u);
  // The second face's indices start after the 360 points of the first face's normal mesh.
  EXPECT_EQ(list[192], dovoradad::kLipIndices[0] + 360);
  // The same faces on the dense mesh: the offsets follow the new size.
  faces = Faces();
  faces.add(21, 0.06f, 8, 20, true);
  faces.add(22, 0.06f, 72, 20, true);
  faces.finish();
  for (int k = 0; k < 2; ++k) r.buildFaceMesh(nullptr, faces.faces[k], kW, kH, k, 2, nullptr, 1);
  ASSERT_TRUE(r.passReady());
  ASSERT_EQ(r.smoothLip(sourceTex_, kW, kH, 2, 0.5f), 1);
  list = lipList();
  ASSERT_EQ(list.size(), 384u);
  // A dense mesh has 462 points per face. A list kept from the normal mesh would still add 360 and
  // join points of the wrong face.
  EXPECT_EQ(list[192], dovoradad::kLipIndices[0] + 462);
  // A single face after the pair: one list of 192.
  r.buildFaceMesh(nullptr, faces.faces[0], kW, kH, 0, 1, nullptr);
  ASSERT_EQ(r.smoothLip(sourceTex_, kW, kH, 1, 0.5f), 1);
  EXPECT_EQ(lipList().size(), 192u);
}

TEST_F(MakeupPassTest, LayerTexturesFiltersSplitsAndFailures) {
  Faces faces;
  faces.add(11, 0.15f, 8, 4);
  faces.finish();
  FaceMorphRenderer r;
  Image split = SmoothImage(9, 6, 1, 255);
  // Clears column 4, the middle one of nine, in every row, which parts the image into a left and a
  // right half.
  for (int y = 0; y < 6; ++y) split.pixels[(static_cast<size_t>(y) * 9 + 4) * 4 + 3] = 0;
  Image inked = split;
  // A single alpha of 1 in the bottom row of that column is enough to make the image count as not
  // split.
  inked.pixels[(static_cast<size_t>(5) * 9 + 4) * 4 + 3] = 1;
  struct Case {
    const char* json;
    const Image* image;
    GLenum filter;
    bool split;
  } cases[] = {{R"({"tag":"CONTOUR","imagePath":"l/c"})", &split, GL_NEAREST, true},
               {R"({"tag":"EYE","imagePath":"l/e"})", &split, GL_LINEAR, true},
               {R"({"tag":"EYE","imagePath":"l/e"})", &inked, GL_LINEAR, false}};
  for (const Case& c : cases) {
    std::unique_ptr<MakeupModule> m = MakeLayer(c.json, *c.image, faces.result);
    // A positive answer is the texture's name, a negative one an error code.
    const int texture = r.getMorphTexture(m.get(), 11, 1);
    ASSERT_GT(texture, 0);
    EXPECT_EQ(r.splitTextures.at(texture), c.split) << c.json;
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(static_cast<GLenum>(filter), c.filter) << c.json;
    // A face the module has no state for: logged, -4.
    dz_test::LogCapture log;
    EXPECT_EQ(r.getMorphTexture(m.get(), 77, 2), -4);
    EXPECT_NE(log.text().find("faceId #77# not found in morphStateMap, while: getMorphTexture"),
              std::string::npos);
  }
  // A layer drawn for a face the frame does not hold: the copy only, -4.
  std::unique_ptr<MakeupModule> m = MakeLayer(R"({"tag":"EYE","imagePath":"l/e"})", inked, faces.result);
  // The module has no state for face 12 either, but the frame is copied to the target first, so a
  // failed layer still leaves a complete picture.
  EXPECT_EQ(r.render(m.get(), 12, Frame(faces.result, sourceTex_, targets_[0])), -4);
  EXPECT_EQ(dz_test::ReadTexture(targets_[0], kW, kH), source_.pixels);
}

TEST_F(MakeupPassTest, RemovingTheLastModuleReleasesAndDrawingRebuilds) {
  Faces faces;
  faces.add(11, 0.15f, 8, 4);
  faces.finish();
  FaceMorphRenderer r;
  std::unique_ptr<MakeupModule> lash =
      MakeLayer(R"({"tag":"EYE_LASH","imagePath":"l/l"})", SmoothImage(40, 40, 2, 200), faces.result);
  std::unique_ptr<MakeupModule> eye =
      MakeLayer(R"({"tag":"EYE","imagePath":"l/e","imageScale":19})", SmoothImage(40, 40, 3, 200), faces.result);
  // Drawing is what registers the modules and creates the buffers and programs whose release is
  // checked below.
  ASSERT_EQ(r.render(lash.get(), 11, Frame(faces.result, sourceTex_, targets_[0])), 0);
  ASSERT_EQ(r.render(eye.get(), 11, Frame(faces.result, targets_[0], targets_[1])), 0);
  // Gives the eyelash program a non-zero id whether or not the draw above made one, so the 0 after
  // the removal shows a real release.
  ASSERT_TRUE(r.eyeLashProgram.create("void main() { gl_Position = vec4(0.0); }",
                                      "void main() { gl_FragColor = vec4(0.0); }"));
  r.removeModules({lash->getModuleId()});
  EXPECT_EQ(r.eyeLashProgram.id(), 0u);
  EXPECT_NE(r.positionBuffer.getId(), 0u);  // the eye layer remains
  // A removed module leaves no record: packages come and go for hours.
  EXPECT_EQ(r.moduleTags.count(lash->getModuleId()), 0u);
  EXPECT_EQ(r.moduleTags.count(eye->getModuleId()), 1u);
  // With no module left, the shared buffers and the copy program go too, not only what belonged to
  // this layer.
  r.removeModules({eye->getModuleId()});
  EXPECT_TRUE(r.moduleTags.empty());
  EXPECT_EQ(r.positionBuffer.getId(), 0u);
  EXPECT_EQ(r.indexBuffer.getId(), 0u);
  EXPECT_EQ(r.frameBuffer.id(), 0u);
  EXPECT_EQ(r.copyProgram.id(), 0u);
  EXPECT_FALSE(r.textureInitializer);
  // Drawing with the same renderer must build everything again without an extra call from outside.
  ASSERT_EQ(r.render(eye.get(), 11, Frame(faces.result, sourceTex_, targets_[1])), 0);
  EXPECT_NE(r.positionBuffer.getId(), 0u);
  EXPECT_NE(dz_test::ReadTexture(targets_[1], kW, kH), source_.pixels);
}


TEST_F(MakeupPassTest, LayerProgramsAreSharedByTagAndBlendWithTheirUniforms) {
  Faces faces;
  faces.add(11, 0.15f, 8, 4);
  faces.finish();
  FaceMorphRenderer r;
  // At 0.97 CONTOUR falls from 0.8 to 0.2, while EYE_SHADOW and LIPSTICK keep the 0.5 of their
  // json. NOSE and LIP have fixed factors.
  r.setDarkPixelRatio(0.97f);
  struct Case {
    const char* json;
    const char* uniform;
    float value;
  } cases[] = {{R"({"tag":"CONTOUR","imagePath":"l/c","imageScale":10,"strength":0.8})", "uStrength", 0.2f},
               {R"({"tag":"NOSE","imagePath":"l/n","strength":0.3})", "uMixFactor", 0.9f},
               {R"({"tag":"LIP","imagePath":"l/l"})", "uMixFactor", 0.66f},
               {R"({"tag":"EYE_SHADOW","imagePath":"l/s","imageScale":10,"strength":0.5})", "uStrength", 0.5f},
               {R"({"tag":"LIPSTICK","imagePath":"l/t","imageScale":10,"strength":0.5})", "uBlendFactor", 0.5f}};
  for (const Case& c : cases) {
    std::unique_ptr<MakeupModule> m = MakeLayer(c.json, SmoothImage(75, 134, 1, 200), faces.result);
    ASSERT_EQ(r.render(m.get(), 11, Frame(faces.result, sourceTex_, targets_[0])), 0) << c.json;
    // Asking for the same tag and blend mode returns the program the render just used, so its
    // uniforms still hold the values of that draw.
    const GLuint program = r.getLayerProgram(m->tag(), m->blendMode()).id();
    ASSERT_NE(program, 0u) << c.json;
    GLfloat value = -1;
    glGetUniformfv(program, glGetUniformLocation(program, c.uniform), &value);
    EXPECT_FLOAT_EQ(value, c.value) << c.json;
    GLint unit = -1;
    glGetUniformiv(program, glGetUniformLocation(program, "uSrcFace"), &unit);
    EXPECT_EQ(unit, 0);
  }
  // One program per (tag, blend mode); tag 12 is made from the eyeball texts.
  const size_t programs = r.layerPrograms.size();
  EXPECT_EQ(&r.getLayerProgram(2, 3), &r.getLayerProgram(2, 3));
  EXPECT_NE(&r.getLayerProgram(2, 3), &r.getLayerProgram(2, 0));
  // Two different keys were asked for and the count rose by one, so the EYE_SHADOW drawn above had
  // already made one of them.
  EXPECT_EQ(r.layerPrograms.size(), programs + 1);
  const GLuint eyeball = r.getLayerProgram(12, 0).id();
  EXPECT_GE(glGetUniformLocation(eyeball, "uEyeMaskTex"), 0);
  // A negative location means that the linked program has no such attribute, which tells the
  // eyeball vertex text from the others.
  EXPECT_LT(glGetAttribLocation(eyeball, "aFaceTexCoord"), 0);
  EXPECT_GE(glGetUniformLocation(r.getLayerProgram(13, 0).id(), "uMakeupTex"), 0);
}

TEST_F(MakeupPassTest, DrawsWithoutTheirBuffersAreSkipped) {
  Faces faces;
  faces.add(11, 0.15f, 8, 4);
  faces.finish();
  std::unique_ptr<MakeupModule> small =
      MakeLayer(R"({"tag":"BLUSH","imagePath":"l/b","blushType":"small"})", SmoothImage(8, 8, 1, 200),
                faces.result);
  std::unique_ptr<MakeupModule> eye = MakeLayer(R"({"tag":"EYE","imagePath":"l/e"})", SmoothImage(8, 8, 1, 200),
                                                faces.result);
  // No mesh is built on this renderer, so each draw below meets missing buffers and must return
  // without a GL call that fails.
  FaceMorphRenderer r;
  GXGLTexture layer;
  ASSERT_TRUE(layer.createWithFilter(GL_RGBA, GL_LINEAR, 8, 8, SmoothImage(8, 8, 1, 200).pixels.data()));
  dz_test::LogCapture log;
  r.drawLayer(*eye, sourceTex_, layer.m_textureId, false, 0);
  r.drawLayer(*small, sourceTex_, layer.m_textureId, false, 0);
  r.drawEyeLash(*eye, sourceTex_, layer.m_textureId, true);
  r.drawEyePainting(*eye, sourceTex_, layer.m_textureId, true);
  r.drawEyeballLayer(*eye, sourceTex_, layer.m_textureId);
  EXPECT_FALSE(r.genEyeMask(kW, kH, 1));
  // The counter stays at 0, so a skipped draw is not counted as one.
  EXPECT_EQ(r.drawCalls, 0);
  EXPECT_NE(log.text().find("mesh buffers missing"), std::string::npos);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MakeupPassTest, BatchFaceWithoutWholeFaceLayerKeepsItsPixels) {
  const Faces faces = TwoFaces();
  std::unique_ptr<MakeupModule> face = MakeLayer(R"({"tag":"NONE","imagePath":"l/f","imageScale":10})",
                                                 SmoothImage(75, 134, 3, 200), faces.result);
  FaceMorphRenderer r;
  r.setBatchMode(1);
  // Both faces are detected, but only 21 has an entry.
  r.setBatchInstances({{face.get(), 21}});
  ASSERT_EQ(r.renderBatch(Frame(faces.result, sourceTex_, targets_[0])), 0);
  const std::vector<uint8_t> out = dz_test::ReadTexture(targets_[0], kW, kH);
  int leftChanged = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 4; ++c) {
        const size_t i = (static_cast<size_t>(y) * kW + x) * 4 + c;
        // Face 22 starts at x = 72 and face 21 ends near 53, so the frame's right half must be
        // untouched to the last byte.
        if (x >= 64) {
          ASSERT_EQ(out[i], source_.pixels[i]) << x << "," << y;
        }
        leftChanged += out[i] != source_.pixels[i];
      }
  EXPECT_GT(leftChanged, 500);
}

TEST_F(MakeupPassTest, DenseFaceLayersDrawOnTheirOwnMeshes) {
  // A dense face with eyeballs: EYE_LASH, EYE_PAINTING and EYEBALL_BEAUTY
  // take their own meshes; a "mustache" blush the normal one.
  Faces faces;
  faces.add(11, 0.15f, 8, 4, true);
  faces.finish();
  std::vector<gx_pointf_t> contour, centres;
  for (int e = 0; e < 2; ++e) {
    const gx_pointf_t c = faces.faces[0].face106.points_array[104 + e];
    centres.push_back(c);
    // Nineteen points on a circle of radius 2 px around each eye's centre, about 18.9 degrees
    // apart, which makes 38 for the two eyes.
    for (int k = 0; k < 19; ++k) {
      const float a = 6.2831853f * k / 19;
      contour.push_back({c.x + 2.0f * std::cos(a), c.y + 2.0f * std::sin(a)});
    }
  }
  // The pointers are taken only after both vectors are full, since a later push_back could move
  // their storage. The vectors must live as long as the face is drawn.
  faces.faces[0].p_eyeball_contour = contour.data();
  faces.faces[0].eyeball_contour_points_count = 38;
  faces.faces[0].p_eyeball_center = centres.data();
  faces.faces[0].eyeball_center_points_count = 2;
  for (const char* json :
       {R"({"tag":"EYE_LASH","imagePath":"l/a","imageScale":10})", R"({"tag":"EYE_PAINTING","imagePath":"l/b","imageScale":10})",
        R"({"tag":"EYEBALL_BEAUTY","imagePath":"l/c","imageScale":10})",
        R"({"tag":"BLUSH","imagePath":"l/d","imageScale":10,"blushType":"mustache"})",
        R"({"tag":"BLUSH","imagePath":"l/e","imageScale":10,"blushType":"small"})"}) {
    SCOPED_TRACE(json);
    FaceMorphRenderer r;
    std::unique_ptr<MakeupModule> m = MakeLayer(json, SmoothImage(75, 134, 4, 255), faces.result);
    dz_test::LogCapture log;
    const int64_t before = r.drawCalls;
    ASSERT_EQ(r.render(m.get(), 11, Frame(faces.result, sourceTex_, targets_[0])), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A draw that is skipped still lets render() answer 0, so the log is searched for the messages
    // of missing meshes and programs.
    EXPECT_EQ(log.text().find("not found"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("missing"), std::string::npos) << log.text();
    EXPECT_GE(r.drawCalls - before, 2);  // the copy and the layer
    EXPECT_NE(dz_test::ReadTexture(targets_[0], kW, kH), source_.pixels);
  }
}

// Package "pkg" with the sequence makeup/seq of these image files, an EYE
// layer on it and a state for face 11.
void LoadSequenceLayer(dovoradad::ZipManager& zip, const std::vector<std::string>& images,
                       const Faces& faces, MakeupModule& m) {
  dz_test::Members members = {{"pkg/pkg.json", "{}"}};
  // The file names carry the position, as s_000.png and s_001.png, so their order is the order of
  // the images passed in.
  for (size_t i = 0; i < images.size(); ++i)
    members.push_back({"pkg/makeup/seq/s_00" + std::to_string(i) + ".png", images[i]});
  std::string name;
  ASSERT_EQ(zip.LoadPackageFromBuffer(dz_test::ToBuffer(dz_test::ZipOf(members)), name, 1, -1.0f), 0);
  m.setPackageName("pkg");
  ASSERT_EQ(m.parseJson(dovoradad::ar::effect::Json::parse(R"({"tag":"EYE","imagePath":"makeup/seq"})"), "1.0"), 0);
  ASSERT_EQ(m.imageCount(), static_cast<int>(images.size()));
  // Creates the module's state for the face; without it the renderer would get no texture for face
  // 11.
  m.updateInstances(&faces.result);
}

TEST_F(MakeupPassTest, ExtraPointsOfAnotherCountDrawOnTheNormalMesh) {
  // Only 134 extra points make a dense face. A longer list built the dense
  // mesh while the draw took the normal one, whose buffers that pass had not
  // made: the layer was left out and the call still answered 0.
  const Image layer = SmoothImage(75, 134, 3, 200);
  std::vector<std::vector<uint8_t>> drawn;
  for (int count : {0, 133, 135}) {
    SCOPED_TRACE(count);
    Faces faces;
    faces.add(11, 0.15f, 8, 4, true);
    faces.finish();
    std::vector<gx_pointf_t> longer = faces.extras[0];
    // 133 drops the last point and 135 repeats it, so the lists differ from a valid one in their
    // length alone.
    longer.resize(static_cast<size_t>(count), longer.back());
    // A count of 0 goes with a null pointer. That run has no extra points at all and is the
    // reference for the other two.
    faces.faces[0].p_extra_face_points = count > 0 ? longer.data() : nullptr;
    faces.faces[0].extra_face_points_count = count;
    FaceMorphRenderer r;
    std::unique_ptr<MakeupModule> m =
        MakeLayer(R"({"tag":"EYE","imagePath":"l/e","imageScale":10})", layer, faces.result);
    dz_test::LogCapture log;
    ASSERT_EQ(r.render(m.get(), 11, Frame(faces.result, sourceTex_, targets_[0])), 0);
    EXPECT_EQ(log.text().find("missing"), std::string::npos) << log.text();
    drawn.push_back(dz_test::ReadTexture(targets_[0], kW, kH));
  }
  // The reference must show the layer; otherwise three equal copies of the frame would pass.
  EXPECT_NE(drawn[0], source_.pixels);
  EXPECT_EQ(drawn[1], drawn[0]);
  EXPECT_EQ(drawn[2], drawn[0]);
}

TEST_F(MakeupPassTest, LayerSlotsFollowTheImageCount) {
  // A three-image sequence, first replaced by a caller's image, then back.
  dovoradad::ZipManager zip;
  Faces faces;
  faces.add(11, 0.15f, 8, 4);
  faces.finish();
  MakeupModule m(&zip, nullptr);
  const std::string png = dz_test::PatternPng(8, 8);
  LoadSequenceLayer(zip, {png, png, png}, faces, m);
  // A fatal failure inside the helper leaves only the helper, so the test has to stop here itself.
  if (HasFatalFailure()) return;
  FaceMorphRenderer r;
  const Image own = SmoothImage(6, 6, 1, 255);
  // The caller's image stands in for the whole sequence, so the module's cache needs a single
  // slot.
  ASSERT_EQ(m.setResourceImage(own.pixels.data(), 6, 6), 0);
  EXPECT_GT(r.getMorphTexture(&m, 11, 1), 0);
  EXPECT_EQ(r.layerTextureCaches.at(m.getModuleId())->size(), 1);
  // A null image gives the module its own sequence back, and the cache has to grow to three slots
  // on the next request.
  ASSERT_EQ(m.setResourceImage(nullptr, 0, 0), 0);
  EXPECT_GT(r.getMorphTexture(&m, 11, 2), 0);
  EXPECT_EQ(r.layerTextureCaches.at(m.getModuleId())->size(), 3);
  // The slot made again for the sequence deleted the first texture: its
  // split flag went with it, as do those of every texture deleted (packages
  // come and go for hours, each with new texture names).
  for (const auto& [texture, split] : r.splitTextures)
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(texture))) << texture;
}

TEST_F(MakeupPassTest, ANextImageThatCannotBeReadHoldsTheCurrentOne) {
  // The sequence moves on only once its next image is read: a broken one
  // keeps the layer on the image it shows, frame after frame.
  dovoradad::ZipManager zip;
  Faces faces;
  faces.add(11, 0.15f, 8, 4);
  faces.finish();
  MakeupModule m(&zip, nullptr);
  // The second file has the right name but no image content, so it is counted in the sequence and
  // fails only when it is read.
  LoadSequenceLayer(zip, {dz_test::PatternPng(8, 8), "not an image"}, faces, m);
  if (HasFatalFailure()) return;
  dovoradad::ar::effect::GXEventList events;
  const dovoradad::ar::effect::GXPlayingParam playing;
  // Puts the state of face 11 into playing before the updates that are to move the sequence on.
  m.setInstanceState(dovoradad::ar::effect::GX_STATE_PLAYING, &playing, events, 11);
  FaceMorphRenderer r;
  for (int32_t stamp = 1; stamp <= 3; ++stamp) {
    m.updateInstances(&faces.result);
    m.update(stamp, kW, kH, &faces.result, events, 0, 1000.0f);  // a second on: image 1 is due
    EXPECT_GT(r.getMorphTexture(&m, 11, static_cast<uint32_t>(stamp)), 0) << stamp;
    // The index is checked on each of three frames, so a sequence that moves on after a repeated
    // failure is caught too.
    EXPECT_EQ(m.morphState(11).getFrameIndex(), 0) << stamp;
  }
}
}  // namespace
