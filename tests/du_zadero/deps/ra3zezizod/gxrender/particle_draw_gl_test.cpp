// Particle geometry (corners, sheet coordinates, trail ribbons, their texture
// steps, widths and limit) and drawing: one billboard and one trail at 64x64
// per blend mode against a CPU blend of the same colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gl_test_fixture.h"
#include "gxrender/game_object.h"
#include "gxrender/particlesystem/particle_system_renderer.h"
#include "gxrender/render_context.h"
#include "gxrender/shader.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"

namespace gxrender {
namespace {

// The owner Add writes to its particles. BuildVertices and Draw are given the same key, and asking
// for kKey + 1 must find nothing.
constexpr uint64_t kKey = 7;

// One particle of key kKey at the origin.
struct Scene {
  // Members are constructed in the order they are declared, and renderer takes the address of
  // object, so object has to stay above it.
  GameObject object{nullptr};
  ParticleSystem system;
  ParticleSystemRenderer renderer{&object};
  RenderContext context;
  explicit Scene(bool trails = false) {
    object.objectId = 7;
    if (trails) system.AddModule("ParticleTrailModule");
    renderer.SetParticleSystem(&system, true);
    Add(Vec3(), 2.0f, Vec4(1, 0.5f, 0.25f, 1));
  }
  // Grows the store by one and fills the new slot, returning its index. Resizing may move the
  // store's elements, so a reference taken into it before an Add should not be used afterwards.
  size_t Add(const Vec3& at, float size, const Vec4& colour) {
    const size_t i = renderer.store.Count();
    renderer.store.Resize(i + 1);
    renderer.store.position[i] = at;
    renderer.store.size[i] = renderer.store.startSize[i] = size;
    renderer.store.color[i] = colour;
    renderer.store.owner[i] = kKey;
    return i;
  }
  // Corner k of the first quad, to be read after BuildVertices. For an unrotated billboard 0 is
  // top left, 1 top right, 2 bottom right and 3 bottom left.
  const ParticleVertex& V(int k) const { return renderer.quadVertices[k]; }
};

void ExpectCorner(const ParticleVertex& v, float x, float y, float z, float u, float w) {
  EXPECT_NEAR(v.position[0], x, 1e-5f);
  EXPECT_NEAR(v.position[1], y, 1e-5f);
  EXPECT_NEAR(v.position[2], z, 1e-5f);
  EXPECT_NEAR(v.uv[0], u, 1e-6f);
  EXPECT_NEAR(v.uv[1], w, 1e-6f);
}

TEST(ParticleGeometry, CornersSheetsAndModes) {
  {  // billboard, rotation 0, size 2, identity camera
    Scene s;
    EXPECT_EQ(s.renderer.BuildVertices(s.context, kKey).quads, 1u);
    // Size is the full edge length, so size 2 reaches 1 to each side of the centre. Texture v is 1
    // at the top edge and 0 at the bottom.
    ExpectCorner(s.V(0), -1, 1, 0, 0, 1);
    ExpectCorner(s.V(1), 1, 1, 0, 1, 1);
    ExpectCorner(s.V(2), 1, -1, 0, 1, 0);
    ExpectCorner(s.V(3), -1, -1, 0, 0, 0);
    EXPECT_EQ(s.V(2).color[1], 0.5f);
    EXPECT_EQ(s.renderer.BuildVertices(s.context, kKey + 1).quads, 0u) << "other keys draw nothing";
  }
  {  // world scale (2, 3, 4): 2 x size wide, 4 x size tall; the emitter matrix moves it
    Scene s;
    // Half the size is 1, so x scale 2 puts the sides 2 from the centre and z scale 4 puts top and
    // bottom 4 from it; y scale 3 must not show up. Element 12 of the matrix is the x translation,
    // which shifts both corners by 5.
    s.object.scale = Vec3(2, 3, 4);
    s.renderer.scalingMode = 0;
    Mat4 w;
    w[12] = 5.0f;
    s.object.SetEmitterMatrix(w);
    s.renderer.BuildVertices(s.context, kKey);
    ExpectCorner(s.V(0), 5 - 2, 4, 0, 0, 1);
    ExpectCorner(s.V(2), 5 + 2, -4, 0, 1, 0);
  }
  {  // a 4 x 2 sheet, frame 5: column 1, row 1
    Scene s;
    auto* uv = static_cast<ParticleUVModule*>(s.system.AddModule("ParticleUVModule"));
    uv->tilesX = 4;
    uv->tilesY = 2;
    // Frames count along a row first: 5 % 4 is column 1, so u runs from 0.25 to 0.5, and 5 / 4 is
    // row 1. Rows count from the top, so row 1 of 2 covers v from 0.5 down to 0.
    s.renderer.store.sheetFrame[0] = 5;
    s.renderer.BuildVertices(s.context, kKey);
    ExpectCorner(s.V(0), -1, 1, 0, 0.25f, 0.5f);
    ExpectCorner(s.V(2), 1, -1, 0, 0.5f, 0.0f);
  }
  {  // stretched without velocity: head and tail coincide; mesh and none: origin
    Scene s;
    s.system.render->renderMode = 1;
    s.system.render->lengthScale = 2.0f;
    s.renderer.BuildVertices(s.context, kKey);
    EXPECT_EQ(s.V(0).position[0], s.V(1).position[0]);
    EXPECT_EQ(s.V(0).position[1], s.V(1).position[1]);
    s.renderer.store.startVelocity[0] = Vec3(0, 2, 0);  // m = 0 + 2 * 2 / 2 = 2: tail 4 below
    s.renderer.BuildVertices(s.context, kKey);
    // Corners 0 and 1 now lie on the same side of the quad: u runs from 0 at the head, y = 1, to 1
    // at the tail, y = 1 - 4 = -3.
    ExpectCorner(s.V(0), 1, 1, 0, 0, 1);
    ExpectCorner(s.V(1), 1, -3, 0, 1, 1);
    // Both modes collapse the corners into one point but still write the billboard's texture
    // coordinates; the comparisons convert to 0 or 1 to spell them out.
    for (int mode : {4, 5}) {
      s.system.render->renderMode = mode;
      s.renderer.BuildVertices(s.context, kKey);
      for (int k = 0; k < 4; ++k) ExpectCorner(s.V(k), 0, 0, 0, k == 1 || k == 2, k < 2);
    }
  }
}

TEST(ParticleGeometry, TrailRibbonsAndTheirLimit) {
  Scene s(true);
  ParticleTrail& trail = s.renderer.store.trail[0];
  trail.width = 0.5f;
  trail.color = Vec4(1, 1, 1, 1);
  s.renderer.store.velocity[0] = Vec3(1, 0, 0);
  TrailPoint p;
  p.color = Vec4(1, 1, 1, 1);
  trail.points = {p};
  auto g = s.renderer.BuildVertices(s.context, kKey);
  // A point yields a pair of vertices, and two neighbouring points yield two triangles: one point
  // gives 2 and 0, two points give 4 and 2, which is six indices.
  EXPECT_EQ(g.trailVertices, 2u);
  EXPECT_EQ(g.trailTriangles, 0u);
  p.position = Vec3(1, 0, 0);
  trail.points.push_back(p);
  g = s.renderer.BuildVertices(s.context, kKey);
  EXPECT_EQ(g.trailVertices, 4u);
  EXPECT_EQ(g.trailTriangles, 2u);
  // Moving along x: the ribbon spreads along y by width / 2 each side.
  EXPECT_NEAR(s.renderer.trailVertices[0].position[1], 0.25f, 1e-6f);
  EXPECT_NEAR(s.renderer.trailVertices[1].position[1], -0.25f, 1e-6f);
  EXPECT_EQ(s.renderer.trailIndices[0], 0u);
  EXPECT_EQ(s.renderer.trailIndices[5], 1u);
  // Stretch mode: u runs to 1 over a two-point trail.
  EXPECT_EQ(s.renderer.trailVertices[2].uv[0], 1.0f);
  // More trails than 16-bit indices address: geometry stops there, logged once.
  gxtest::ReportCapture reports;
  // 400 trails of 100 points with 2 vertices each ask for 80000 vertices, well over the limit.
  for (int k = 0; k < 400; ++k) {
    const size_t i = s.Add(Vec3(), 1.0f, Vec4(1, 1, 1, 1));
    s.renderer.store.trail[i].points.assign(100, p);
  }
  g = s.renderer.BuildVertices(s.context, kKey);
  EXPECT_LE(g.trailVertices, ParticleSystemRenderer::kTrailVertexLimit);
  // An added trail is 200 vertices, so the result may fall short of the limit by less than one
  // trail. Counting whole trails, 4 + 327 * 200 = 65404 fits and one more would need 65604.
  EXPECT_GT(g.trailVertices, ParticleSystemRenderer::kTrailVertexLimit - 200);
  s.renderer.BuildVertices(s.context, kKey);
  EXPECT_EQ(reports.Count("==== de3rido error ==== particle trails stop at 65536 vertices"), 1);
}

// Texture u along a ribbon, oldest point first: a step of 1 per segment in
// repeat mode or for fewer than 3 points, else 1 / ((N - 2) + newest
// spacing / d^2), limited to 1 in stretch mode alone.
TEST(ParticleGeometry, TrailTextureStepsPerMode) {
  struct Case {
    int mode;
    int points;
    float spacing;
    std::vector<float> u;
  };
  // spacing is a squared distance, set against d * d = 0.25. Four points with 0.125 give a step of
  // 1 / (2 + 0.5) = 0.4, so the last u is 1.2, cut to 1 in mode 0. Three points with 0.25 give 1 /
  // (1 + 1) = 0.5.
  const Case cases[] = {
      {0, 4, 0.125f, {0.0f, 0.4f, 0.8f, 1.0f}},  // d = 0.5: 1 / (2 + 0.5)
      {1, 4, 0.125f, {0.0f, 0.4f, 0.8f, 1.2f}},  {2, 4, 0.125f, {0.0f, 0.4f, 0.8f, 1.2f}},
      {3, 4, 0.125f, {0.0f, 1.0f, 2.0f, 3.0f}},  {2, 3, 0.25f, {0.0f, 0.5f, 1.0f}},
      {1, 2, 0.125f, {0.0f, 1.0f}},              {0, 2, 0.125f, {0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Scene s(true);
    s.system.trail->textureMode = c.mode;
    s.system.trail->minVertexDistance = 0.5f;
    ParticleTrail& trail = s.renderer.store.trail[0];
    trail.width = 0.5f;
    trail.color = Vec4(1, 1, 1, 1);
    s.renderer.store.velocity[0] = Vec3(1, 0, 0);
    for (int k = 0; k < c.points; ++k) {
      TrailPoint p;
      // The points stand 1 apart while spacing says otherwise, so the expected steps have to come
      // from the stored spacing and not from measured positions.
      p.position = Vec3(float(k), 0, 0);
      p.spacing = c.spacing;
      trail.points.push_back(p);
    }
    const auto g = s.renderer.BuildVertices(s.context, kKey);
    // A fatal check, because the loop below reads two vertices per expected u and would run past
    // the end of a shorter array.
    ASSERT_EQ(g.trailVertices, 2 * c.u.size());
    for (size_t k = 0; k < c.u.size(); ++k) {
      const ParticleVertex* v = &s.renderer.trailVertices[2 * k];
      EXPECT_NEAR(v[0].uv[0], c.u[k], 1e-6f)
          << "mode " << c.mode << " points " << c.points << " at " << k;
      EXPECT_EQ(v[1].uv[0], v[0].uv[0]);
      EXPECT_EQ(v[0].uv[1], 1.0f);
      EXPECT_EQ(v[1].uv[1], 0.0f);
    }
  }
}

// Half the ribbon's width each side: trail width, times the particle's size
// when size affects width, times the owner's world scale whatever the
// particles' own scaling mode.
TEST(ParticleGeometry, TrailWidthFromSizeAndWorldScale) {
  struct Case {
    bool sizeAffectsWidth;
    int32_t scalingMode;
    float scaleY;
    float half;
  };
  // The base half width is 0.5 / 2 = 0.25. Size 3 makes it 0.75, and a y scale of 2 then makes it
  // 1.5; without the size, the same scale gives 0.5.
  const Case cases[] = {{false, 0, 1.0f, 0.25f},
                        {true, 0, 1.0f, 0.75f},
                        {true, 2, 2.0f, 1.5f},
                        {false, 1, 2.0f, 0.5f}};
  for (const Case& c : cases) {
    Scene s(true);
    s.system.trail->sizeAffectsWidth = c.sizeAffectsWidth;
    s.renderer.scalingMode = c.scalingMode;
    s.object.scale = Vec3(1, c.scaleY, 1);
    s.renderer.store.size[0] = 3.0f;
    ParticleTrail& trail = s.renderer.store.trail[0];
    trail.width = 0.5f;
    s.renderer.store.velocity[0] = Vec3(1, 0, 0);
    trail.points.resize(2);
    trail.points[1].position = Vec3(1, 0, 0);
    s.renderer.BuildVertices(s.context, kKey);
    const ParticleVertex* v = s.renderer.trailVertices.data();
    const char* what = c.sizeAffectsWidth ? "size affects width" : "width alone";
    EXPECT_NEAR(v[0].position[1], c.half, 1e-6f) << what << ", scaling mode " << c.scalingMode;
    EXPECT_NEAR(v[1].position[1], -c.half, 1e-6f) << what << ", scaling mode " << c.scalingMode;
    EXPECT_EQ(v[0].position[0], 0.0f);
    EXPECT_EQ(v[3].position[0], 1.0f);
  }
}

// The shaders pass the vertex colour through and sample no texture, which lets the tests work out
// the expected pixel from the source and target colours alone.
const char* kVertex =
    "attribute vec3 position;\nattribute vec4 color;\nuniform mat4 matProjViewModel;\nvarying vec4 v;\n"
    "void main() { v = color; gl_Position = matProjViewModel * vec4(position, 1.0); }\n";
const char* kFragment = "precision mediump float;\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }\n";

class ParticleDrawTest : public dz_test::GLTest {};

TEST_F(ParticleDrawTest, OneBillboardPerBlendModeMatchesACpuBlend) {
  CShader program(kVertex, kFragment);
  gxtest::RenderTarget target;
  const float src[4] = {0.6f, 0.3f, 0.2f, 0.5f}, dst[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  for (int mode = -1; mode <= 4; ++mode) {
    Scene s;
    s.context.legacy_shader = &program;  // the fallback: no shader manager
    // Size 1 spans -0.5 to 0.5, half of the 64 pixel target under the identity camera, so pixel
    // 32, 32 lies inside the quad and 3, 3 outside.
    s.renderer.store.size[0] = 1.0f;
    s.renderer.store.color[0] = Vec4(src[0], src[1], src[2], src[3]);
    if (mode >= 0) {
      s.system.render->particleMaterial.reset(new LegacyMaterial);
      s.system.render->particleMaterial->blendMode = mode;
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    target.Begin(dst[0], dst[1], dst[2], dst[3]);
    s.renderer.Draw(&s.context, kKey);
    const std::vector<uint8_t> centre = target.Pixel(32, 32), corner = target.Pixel(3, 3);
    for (int c = 0; c < 4; ++c) {
      float expect = src[c];  // no material, or mode 0: blending off
      // For red, mode 1 gives 0.6 + 0.2 = 0.8 with no alpha weight, modes 2 and 4 give 0.6 + 0.2 *
      // 0.5 = 0.7, and mode 3 gives 0.2 * 0.6 = 0.12. Alpha in mode 1 reaches 1.5, hence the clamp
      // to 1.
      if (mode == 1) expect = src[c] + dst[c];
      if (mode == 2 || mode == 4) expect = src[c] + dst[c] * (1.0f - src[3]);
      if (mode == 3) expect = dst[c] * src[c];
      expect = std::min(expect, 1.0f);
      EXPECT_LE(std::abs(int(centre[c]) - int(std::lround(expect * 255.0f))), 2) << "mode " << mode << " channel " << c;
      EXPECT_LE(std::abs(int(corner[c]) - int(std::lround(dst[c] * 255.0f))), 1) << "outside the quad";
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  // With the switch off nothing is drawn.
  Scene s;
  s.context.legacy_shader = &program;
  target.Begin(dst[0], dst[1], dst[2], dst[3]);
  // The switch is not tied to this scene, so it goes back on right after the draw, before any
  // check.
  SetParticlesEnabled(false);
  s.renderer.Draw(&s.context, kKey);
  SetParticlesEnabled(true);
  const std::vector<uint8_t> centre = target.Pixel(32, 32);
  EXPECT_EQ(centre[0], uint8_t(std::lround(dst[0] * 255.0f)));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDepthMask(GL_TRUE);
}

TEST_F(ParticleDrawTest, UnknownBlendModeIsReportedAndStillDrawn) {
  CShader program(kVertex, kFragment);
  gxtest::RenderTarget target;
  gxtest::ReportCapture reports;
  Scene s;
  s.context.legacy_shader = &program;
  s.renderer.store.color[0] = Vec4(1, 0, 0, 1);
  s.system.render->particleMaterial.reset(new LegacyMaterial);
  s.system.render->particleMaterial->blendMode = 9;
  target.Begin(0, 0, 0, 1);
  // These factors let the source replace the target, so red reads 255 even if the draw blends with
  // whatever factors are already set.
  glBlendFunc(GL_ONE, GL_ZERO);
  s.renderer.Draw(&s.context, kKey);
  EXPECT_EQ(target.Pixel(32, 32)[0], 255);
  EXPECT_EQ(reports.Count("==== de3rido error ==== unsupported blend mode: 9"), 1);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The trails' own blend table (mode 1 weighs the source by its alpha, unlike
// the quads'); without a trail material no trail is drawn, and an unknown
// mode blends with the factors already set, silently. The quad has no area.
TEST_F(ParticleDrawTest, OneTrailPerBlendModeMatchesACpuBlend) {
  CShader program(kVertex, kFragment);
  gxtest::RenderTarget target;
  gxtest::ReportCapture reports;
  const float src[4] = {0.6f, 0.3f, 0.2f, 0.5f}, dst[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  for (int mode = -1; mode <= 5; ++mode) {
    Scene s(true);
    s.context.legacy_shader = &program;
    s.system.render->renderMode = 5;
    ParticleTrail& trail = s.renderer.store.trail[0];
    // A width of 1 reaches 0.5 above and below the x axis, so the ribbon crosses the centre pixel
    // and misses the corner one.
    trail.width = 1.0f;
    trail.color = Vec4(src[0], src[1], src[2], src[3]);
    s.renderer.store.velocity[0] = Vec3(1, 0, 0);
    trail.points.resize(2);
    trail.points[0].position = Vec3(-1, 0, 0);
    trail.points[1].position = Vec3(1, 0, 0);
    for (TrailPoint& p : trail.points) p.color = Vec4(1, 1, 1, 1);
    if (mode >= 0) {
      s.system.render->trailMaterial.reset(new LegacyMaterial);
      s.system.render->trailMaterial->blendMode = mode;
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    target.Begin(dst[0], dst[1], dst[2], dst[3]);
    glBlendFunc(GL_ONE, GL_ONE);  // what an unknown mode keeps
    s.renderer.Draw(&s.context, kKey);
    const std::vector<uint8_t> centre = target.Pixel(32, 32), corner = target.Pixel(3, 3);
    for (int c = 0; c < 4; ++c) {
      const float a = src[3];
      float expect = src[c];  // mode 0: blending off
      // Red per mode: 1 gives 0.6 * 0.5 + 0.2 = 0.5, 2 gives 0.3 + 0.1 = 0.4, 4 gives 0.6 + 0.1 =
      // 0.7, and 5 adds with the factors set above, giving 0.8.
      if (mode == -1) expect = dst[c];
      if (mode == 1) expect = src[c] * a + dst[c];
      if (mode == 2) expect = src[c] * a + dst[c] * (1.0f - a);
      if (mode == 3) expect = dst[c] * src[c];
      if (mode == 4) expect = src[c] + dst[c] * (1.0f - a);
      if (mode == 5) expect = src[c] + dst[c];
      expect = std::min(expect, 1.0f);
      EXPECT_LE(std::abs(int(centre[c]) - int(std::lround(expect * 255.0f))), 2)
          << "mode " << mode << " channel " << c;
      EXPECT_LE(std::abs(int(corner[c]) - int(std::lround(dst[c] * 255.0f))), 1)
          << "outside the ribbon";
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  EXPECT_EQ(reports.Count("==== de3rido error ==== unsupported blend mode: 5"), 0);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDepthMask(GL_TRUE);
}

}  // namespace
}  // namespace gxrender
