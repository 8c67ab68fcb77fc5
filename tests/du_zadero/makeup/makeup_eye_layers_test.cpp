// The eye layers (eyeball, eyelash, eye painting) and the eye mask on a
// dense face at 128 x 128 against CPU transcriptions of their shaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "face_geometry/standard_face.h"
#include "makeup/face_morph_module.h"
#include "makeup/face_morph_renderer.h"
#include "makeup/makeup_pass_tables.h"
#include "makeup_pass_kit.h"

namespace {

using namespace makeup_kit;
using dovoradad::FaceMorphRenderer;
using dovoradad::MakeupModule;

// The standard face at 0.8 frame pixels per standard pixel, its first eye
// (middle at (280, 541)) in the frame's middle.
constexpr float kScale = 0.8f, kX0 = 64.0f - 280.0f * kScale, kY0 = 64.0f - 541.0f * kScale;

struct EyeFace {
  Faces faces;
  std::vector<gx_pointf_t> contour, centres;
  EyeFace() {
    faces.add(11, kScale, kX0, kY0, true);
    faces.finish();
    // The record's eyeballs carried like the rest of the face.
    std::vector<float> points, points2, eyeball;
    std::vector<uint16_t> a, b, c, d;
    EXPECT_TRUE(dovoradad::getFaceKeypoints(points, points2, a, b, c, eyeball, d));
    for (size_t k = 0; k + 1 < eyeball.size(); k += 2)
      (k < 76 ? contour : centres).push_back({kX0 + eyeball[k] * kScale, kY0 + eyeball[k + 1] * kScale});
    du_zadero_face_t& face = faces.faces[0];
    face.p_eyeball_contour = contour.data();
    face.eyeball_contour_points_count = static_cast<int>(contour.size());
    face.p_eyeball_center = centres.data();
    face.eyeball_center_points_count = static_cast<int>(centres.size());
  }
};

// Positions of 2 floats per point (frame NDC) as the rasteriser's 3, with
// the screen coordinates a vertex stage derives from them.
MeshRaster FromNdc(const std::vector<float>& xy, int stride, std::vector<float> standard,
                   std::vector<uint16_t> indices) {
  MeshRaster mesh;
  for (size_t k = 0; k + stride - 1 < xy.size(); k += stride) {
    mesh.positions.insert(mesh.positions.end(), {xy[k], xy[k + 1], stride == 3 ? xy[k + 2] : 0.0f});
    mesh.screen.insert(mesh.screen.end(), {xy[k] * 0.5f + 0.5f, xy[k + 1] * 0.5f + 0.5f});
  }
  mesh.standard = std::move(standard);
  mesh.indices = std::move(indices);
  return mesh;
}

// Nearest sampling is decided by which texel a coordinate falls in; within
// 0.02 texel of a boundary the GPU's rounding may pick the neighbour.
bool NearTexelBoundary(float q, int size) {
  const float t = q * static_cast<float>(size);
  const float f = t - std::floor(t);
  return f < 0.02f || f > 0.98f;
}

// The eye mask: "eyeMask" placed on the 290 x 44 region at (239, 520) of
// the standard face, drawn over the eye-band triangles, zero elsewhere.
void ExpectEyeMaskFormula(FaceMorphRenderer& r) {
  const Image mask = FromBytes(dz_test::ReadTexture(r.eyeMaskTexture.m_textureId, kW, kH), kW, kH);
  const Image source = FromBytes(dz_test::ReadTexture(r.eyeMaskSource.m_textureId, 290, 44), 290, 44);
  ASSERT_EQ(r.eyeMaskSource.m_width, 290);
  ASSERT_EQ(r.eyeMaskSource.m_height, 44);
  MeshRaster band{r.passPositions, r.passScreenTexCoords,
                  Mapped<float>(r.standardTexCoordFullBuffer, GL_ARRAY_BUFFER),
                  std::vector<uint16_t>(dovoradad::kEyeBandIndices, dovoradad::kEyeBandIndices + 120)};
  const Image zero{kW, kH, std::vector<uint8_t>(kW * kH * 4, 0)};
  int lit = 0;
  const int checked = CompareWithMesh(
      band, mask.pixels, zero,
      [&](const Fragment& f, Rgba& want) {
        const float u = (f.sx * 750.0f - 239.0f) / 290.0f, v = (f.sy * 1334.0f - 520.0f) / 44.0f;
        want = {0, 0, 0, 0};
        if (u < 0 || u > 1 || v < 0 || v > 1) return true;
        if (NearTexelBoundary(u, 290) || NearTexelBoundary(v, 44)) return false;
        want = SampleNearest(source, u, v);
        lit += want[0] > 0.5f;
        return true;
      },
      1);
  EXPECT_GT(checked, 800);
  EXPECT_GT(lit, 150);  // the face's eyes lie in the band
}

class MakeupEyeLayerTest : public MakeupPassTest {};

TEST_F(MakeupEyeLayerTest, EyeLayersMatchTheirFormulas) {
  EyeFace eye;
  const du_zadero_human_action_t& faces = eye.faces.result;
  enum Kind { kEyeball, kEyeLash, kPainting };
  struct Case {
    std::string json;
    Kind kind;
    int minChecked;
  } cases[] = {
      {R"({"tag":"EYEBALL_BEAUTY","imagePath":"l/a","position":[239,500],"imageScale":3,"strength":0.9})",
       kEyeball, 150},
      {R"({"tag":"EYEBALL_BEAUTY","imagePath":"l/a","blendMode":"Multiply","position":[239,500],"imageScale":3})",
       kEyeball, 150},
      {R"({"tag":"EYE_LASH","imagePath":"l/b","position":[200,470],"imageScale":3,"strength":0.8})", kEyeLash,
       5000},
      {R"({"tag":"EYE_LASH","imagePath":"l/b","blendMode":"Screen","position":[200,470],"imageScale":3})",
       kEyeLash, 5000},
      {R"({"tag":"EYE_PAINTING","imagePath":"l/c","position":[200,450],"imageScale":3,"strength":0.7})",
       kPainting, 5000},
      {R"({"tag":"EYE_PAINTING","imagePath":"l/c","blendMode":"SoftLight","position":[200,450],"imageScale":3})",
       kPainting, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    FaceMorphRenderer r;
    const Image image = SmoothImage(120, 50, 3, 230);
    std::unique_ptr<MakeupModule> m = MakeLayer(c.json, image, faces);
    ASSERT_EQ(r.render(m.get(), 11, Frame(faces, sourceTex_, targets_[0])), 0);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint8_t> out = dz_test::ReadTexture(targets_[0], kW, kH);
    const int mode = m->blendMode();
    const float strength = m->getStrength();
    auto layerAt = [&](const Fragment& f, Rgba& layer) {
      float u, v;
      layer = {0, 0, 0, 0};
      const bool in = Placed(*m, f, u, v);
      if (NearImageEdge(*m, u, v)) return false;
      if (in) layer = SampleLinear(image, u, v);
      return true;
    };
    MeshRaster mesh;
    std::function<bool(const Fragment&, Rgba&)> expected;
    Image eyeMask;
    switch (c.kind) {
      case kEyeball:
        ExpectEyeMaskFormula(r);
        eyeMask = FromBytes(dz_test::ReadTexture(r.eyeMaskTexture.m_textureId, kW, kH), kW, kH);
        mesh = FromNdc(r.passEyeballPositions, 3, r.passEyeballTexCoords, r.passEyeballIndices);
        // out = (blendFun(L, S, L.a * strength * E * (1 - occ)), S.a), occ 0
        expected = [&](const Fragment& f, Rgba& want) {
          Rgba layer;
          if (!layerAt(f, layer)) return false;
          const Rgba s = SampleNearest(source_, f.fx, f.fy);
          const float e = SampleNearest(eyeMask, f.fx, f.fy)[0];
          const std::array<float, 3> rgb = Blend(mode, layer, s, layer[3] * strength * e);
          want = {rgb[0], rgb[1], rgb[2], s[3]};
          return true;
        };
        break;
      case kEyeLash:
        mesh = FromNdc(r.eyeLashPoints, 2, Mapped<float>(r.standardTexCoordFullBuffer, GL_ARRAY_BUFFER),
                       r.passDenseIndicesB);
        // Premultiplied (C a, a) over the copy: mix(S, blendFun(L, S, 1), a).
        expected = [&](const Fragment& f, Rgba& want) {
          Rgba layer;
          if (!layerAt(f, layer)) return false;
          const Rgba s = SampleNearest(source_, f.fx, f.fy);
          const float a = std::clamp(layer[3] * strength, 0.0f, 1.0f);
          const std::array<float, 3> rgb = Blend(mode, layer, s, 1.0f);
          for (int k = 0; k < 3; ++k) want[k] = rgb[k] * a + s[k] * (1 - a);
          want[3] = a + s[3] * (1 - a);
          return true;
        };
        break;
      case kPainting: {
        std::vector<float> xy = Mapped<float>(r.eyePaintPositionBuffer, GL_ARRAY_BUFFER);
        mesh = FromNdc(xy, 2, Mapped<float>(r.eyePaintStdBuffer, GL_ARRAY_BUFFER),
                       Mapped<uint16_t>(r.eyePaintIndexBuffer, GL_ELEMENT_ARRAY_BUFFER));
        mesh.screen = Mapped<float>(r.eyePaintScreenTexCoordBuffer, GL_ARRAY_BUFFER);
        // The layer formula with the eye layers' strength (dark ratio 0.5).
        const float s = dovoradad::LayerProgramStrength(m->tag(), strength, 0.5f);
        expected = [&, s](const Fragment& f, Rgba& want) {
          Rgba layer;
          if (!layerAt(f, layer)) return false;
          const Rgba src = SampleNearest(source_, f.fx, f.fy);
          const std::array<float, 3> rgb = Blend(mode, layer, src, layer[3] * s);
          want = {rgb[0], rgb[1], rgb[2], src[3]};
          return true;
        };
        break;
      }
    }
    ASSERT_FALSE(mesh.indices.empty());
    EXPECT_GE(CompareWithMesh(mesh, out, source_, expected, 2), c.minChecked);
    // The layer shows (the eyeball layer only where the eye mask lets it).
    int changed = 0;
    for (size_t i = 0; i < out.size(); ++i) changed += std::abs(out[i] - source_.pixels[i]) > 8;
    EXPECT_GT(changed, c.kind == kEyeball ? 1000 : 5000);
  }
}

}  // namespace
