// Generated programs drawn on a camera-facing quad and compared with CPU
// transcriptions of their light models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "gl_test_fixture.h"
#include "gxrender/engine_names.h"
#include "gxrender/material_defs.h"
#include "gxrender/render_context.h"
#include "gxrender/shader_cache.h"
#include "gxrender/texture.h"
#include "gxrender_test_kit.h"
#include "shader_test_util.h"

namespace gxrender {
namespace {

constexpr int kSize = 32;
// The oracles build their view vector from this position. The view translation in SetUp repeats
// the 3 by hand, so the two must be changed together.
constexpr float kCamera[3] = {0.0f, 0.0f, 3.0f};

// SetUp copies a V3 through a pointer to x, so the three floats must stay adjacent and in this
// order.
struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The vector must not have zero length, since the length is a divisor here.
V3 Norm(V3 a) { return a * (1.0f / std::sqrt(Dot(a, a))); }
float Sat(float v) { return std::min(1.0f, std::max(0.0f, v)); }
V3 Sat(V3 v) { return {Sat(v.x), Sat(v.y), Sat(v.z)}; }
float Pow5(float x) { return x * x * x * x * x; }
// pr is 1 - smoothness. With nl = nv = 1 both Pow5 terms are 0 and the result is 1 for any
// roughness. The cosine factor nl is left to the callers.
float DisneyDiffuse(float nv, float nl, float lh, float pr) {
  float fd90 = 0.5f + 2.0f * lh * lh * pr;
  return (1 + (fd90 - 1) * Pow5(1 - nl)) * (1 + (fd90 - 1) * Pow5(1 - nv));
}
// The 1e-5 keeps the divisor above zero when nl and nv are both 0. With nl = nv = 1 the sum is 2
// for any a, which gives about 0.25.
float Visibility(float nl, float nv, float a) {
  return 0.5f / (nl * (nv * (1 - a) + a) + nv * (nl * (1 - a) + a) + 1e-5f);
}
// At nh = 1, d equals a2, so the peak is close to 1 / (pi * a2): r = 0.5 gives about 1.27. For
// small r the 1e-7 takes over: r = 0.01 has d * d = 1e-8, and the peak stays near 289 instead of
// 3183.
float Ggx(float nh, float r) {
  float a2 = r * r, d = (nh * a2 - nh) * nh + 1;
  return 0.31830988618f * a2 / (d * d + 1e-7f);
}
// c = 1 returns f0 and c = 0 returns white. Both oracles pass lh, the cosine between the light and
// the half vector.
V3 Fresnel(V3 f0, float c) { return f0 + (V3{1, 1, 1} - f0) * Pow5(1 - c); }

// The direction points from the surface towards the light. It need not be exactly unit length,
// because the oracles normalise it.
struct Light {
  V3 direction{0.3f, 0.4f, 0.866f};
  V3 color{1.0f, 0.9f, 0.8f};
  float intensity = 1.0f;
};

// World position of pixel (i, j) of the quad that fills the target.
V3 PixelPosition(int i, int j) { return {(i + 0.5f) * 2.0f / kSize - 1.0f, (j + 0.5f) * 2.0f / kSize - 1.0f, 0.0f}; }

// The direct light of the physically based chunks, specular set-up.
V3 SpecularCutoutOracle(V3 albedo, V3 specular, float smoothness, const Light& light, V3 p) {
  // The strongest specular channel is taken out of the diffuse share: specular 0.2 leaves 0.8, so
  // albedo (0.8, 0.5, 0.3) becomes (0.64, 0.4, 0.24).
  const float omr = 1 - std::max(std::max(specular.x, specular.y), specular.z);
  const V3 diffuse = albedo * omr;
  const V3 n{0, 0, 1}, v = Norm(V3{kCamera[0], kCamera[1], kCamera[2]} - p), l = Norm(light.direction);
  const float pr = 1 - smoothness;
  const float nl = Sat(Dot(n, l));
  const V3 h = Norm(l + v);
  const float nh = Sat(Dot(n, h)), nv = std::fabs(Dot(n, v)), lh = Sat(Dot(l, h));
  const V3 radiance = light.color * light.intensity;
  // Diffuse and specular are clamped separately, so the returned sum can exceed 1 and the tests
  // clamp it again before comparing.
  const V3 direct_diffuse = Sat(diffuse * radiance * (DisneyDiffuse(nv, nl, lh, pr) * nl));
  // The floor keeps the highlight from collapsing to a point. Smoothness 0.95 gives 0.05 * 0.05 =
  // 0.0025, just above it.
  const float r = std::max(pr * pr, 0.002f);
  // The factor pi cancels the 1 / pi inside Ggx.
  float s = Visibility(nl, nv, r) * Ggx(nh, r) * 3.14159265359f;
  // The 1e-4 under the root leaves a highlight of at least 0.01 * nl. nl is multiplied in after
  // the root, so a surface turned away from the light still gets exactly 0.
  s = std::max(0.0f, std::sqrt(std::max(1e-4f, s)) * nl);
  return direct_diffuse + Sat(radiance * s * Fresnel(specular, lh));
}

// BRDF1 of the standard-shader port with its vertex ambient.
V3 StandardOracle(V3 albedo, float metallic, float smoothness, V3 ambient, float attenuation, const Light& light,
                  V3 p) {
  // A blend from a fixed grey at metallic 0 to the albedo at metallic 1. Red 0.8 at metallic 0.5
  // gives 0.110 + 0.4 = 0.510.
  const V3 spec = V3{0.220916301f, 0.220916301f, 0.220916301f} * (1 - metallic) + albedo * metallic;
  // This falls from 0.779 to 0 as metallic goes from 0 to 1, so a full metal has neither direct
  // diffuse nor ambient.
  const float omr = 0.779083699f - metallic * 0.779083699f;
  const V3 diffuse = albedo * omr;
  const V3 n{0, 0, 1}, v = Norm(V3{kCamera[0], kCamera[1], kCamera[2]} - p), l = Norm(light.direction);
  // Attenuation scales the light before it enters both direct terms, so at 0 just diffuse *
  // ambient is left.
  const V3 light_color = light.color * (light.intensity * attenuation);
  const float pr = 1 - smoothness;
  const V3 h = Norm(l + v);
  const float nv = std::fabs(Dot(n, v)), nl = Sat(Dot(n, l)), nh = Sat(Dot(n, h)), lh = Sat(Dot(l, h));
  const float diffuse_term = DisneyDiffuse(nv, nl, lh, pr) * nl;
  // Unlike the specular cutout oracle, the roughness has no floor here.
  const float r = pr * pr;
  float s = Visibility(nl, nv, r) * Ggx(nh, r) * 3.14159265359f;
  s = std::max(0.0f, std::sqrt(std::max(1e-4f, s)) * nl);
  // No indirect specular colour: that term is zero.
  return diffuse * (ambient + light_color * diffuse_term) + light_color * spec * 0.0f +
         light_color * Fresnel(spec, lh) * s;
}

// The power part of the sRGB curve without its linear start. Linear 0.2 gives 1.055 * 0.511 -
// 0.055, about 0.485; an input of 0 would give -0.055 and is clamped to 0.
float GammaFromLinear(float v) {
  v = std::max(v, 0.0f);
  return std::max(1.055f * std::pow(v, 0.416666667f) - 0.055f, 0.0f);
}

// Holds what a draw needs: target, context, one light and a program cache. A test fills a
// definition from Def, takes a program from cache_, passes both to Draw and compares the pixels
// with an oracle through MaxError.
class ShaderRenderTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    target_.reset(new testutil::ColorTarget(kSize));

    // Camera at (0, 0, 3) looking down -Z; orthographic with depth inside
    // the clip volume.
    context_.view[14] = -3.0f;
    // The quad at world z 0 lies at view z -3, which this entry maps to clip depth 0.3, inside the
    // range -1 to 1.
    context_.projection[10] = -0.1f;
    std::copy(kCamera, kCamera + 3, context_.camera_position);
    context_.camera_front[2] = -1.0f;
    lights_[0].type = 1;
    // The record is a copy of light_. A test that changes light_ after this point changes the
    // oracle but not the drawn light.
    std::copy(&light_.direction.x, &light_.direction.x + 3, lights_[0].direction);
    std::copy(&light_.color.x, &light_.color.x + 3, lights_[0].diffuse);
    lights_[0].intensity = light_.intensity;
    context_.lights = lights_;
    context_.directional_light_count = 1;
  }
  void TearDown() override {
    // Released before the base fixture tears down, the reverse of the order in SetUp.
    target_.reset();
    dz_test::GLTest::TearDown();
  }

  // Draws the quad with the program and returns the RGBA pixels.
  std::vector<uint8_t> Draw(CShaderProgram* program, const StandardMaterialDef& def,
                            const std::vector<float>& skin_index = {}, const std::vector<float>& skin_weight = {},
                            const float* quad = nullptr) {
    // Corners in strip order: lower left, lower right, upper left, upper right. The other arrays
    // and the skin data follow the same order, and the last two triangles' corners share the
    // diagonal from lower right to upper left.
    static const float kQuad[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    static const float kNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    static const float kUv[] = {0, 0, 1, 0, 0, 1, 1, 1};
    static const float kTangents[] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    static const float kBitangents[] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    target_->Bind();
    // Alpha is cleared to 0 too, so a pixel that no fragment covered can be told from an opaque
    // one.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    program->Use();
    program->UpdateStandardUniforms(&def, &context_, Mat4());
    // The hook runs after the standard uniforms so that its values win, and while the program is
    // in use, because glUniform calls write to the current program.
    if (after_uniforms_) after_uniforms_(program->program());
    // The arrays are read from client memory when glDrawArrays runs, so they must stay alive until
    // then and no array buffer may be bound. The numbers are the attribute locations the programs
    // have to use.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, quad ? quad : kQuad);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, kNormals);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 0, kUv);
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 3, GL_FLOAT, GL_FALSE, 0, kTangents);
    glEnableVertexAttribArray(8);
    glVertexAttribPointer(8, 3, GL_FLOAT, GL_FALSE, 0, kBitangents);
    // Indices and weights go together, four floats per vertex each. A caller that passes one must
    // pass the other.
    if (!skin_index.empty()) {
      glEnableVertexAttribArray(6);
      glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, 0, skin_index.data());
      glEnableVertexAttribArray(7);
      glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, 0, skin_weight.data());
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Locations 6 and 7 are switched off even if this draw left them unused. Left enabled, they
    // would point into the caller's skin vectors during a later draw.
    for (GLuint a : {0, 2, 3, 5, 6, 7, 8}) glDisableVertexAttribArray(a);
    program->Unuse();
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    // Row 0 is the bottom row, which agrees with PixelPosition, where j = 0 lies at y = -0.96875.
    // The read must come before the default framebuffer is bound again.
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
  }

  // The tests repeat these diffuse and specular numbers as literals for the oracles, so a change
  // here needs the same change there.
  StandardMaterialDef Def(const char* id) {
    StandardMaterialDef def;
    def.shader_id = BuildShaderFolderPrefix() + id;
    def.render_mode = 1;
    def.diffuse[0] = 0.8f;
    def.diffuse[1] = 0.5f;
    def.diffuse[2] = 0.3f;
    def.specular[0] = def.specular[1] = def.specular[2] = 0.2f;
    return def;
  }

  // Largest channel difference against the oracle, in 1/255 steps.
  template <typename Oracle>
  int MaxError(const std::vector<uint8_t>& pixels, Oracle oracle) {
    int worst = 0;
    for (int j = 0; j < kSize; ++j) {
      for (int i = 0; i < kSize; ++i) {
        const V3 c = oracle(PixelPosition(i, j));
        const float expected[3] = {Sat(c.x), Sat(c.y), Sat(c.z)};
        for (int k = 0; k < 3; ++k) {
          // The oracle's colour is rounded to a byte before comparing: 0.5 becomes 128, and a
          // pixel of 126 counts as an error of 2. Alpha is not compared here.
          const int e = static_cast<int>(std::lround(expected[k] * 255.0f));
          worst = std::max(worst, std::abs(e - pixels[(j * kSize + i) * 4 + k]));
        }
      }
    }
    return worst;
  }

  std::unique_ptr<testutil::ColorTarget> target_;
  RenderContext context_;
  LightRecord lights_[kLightTableSize];
  Light light_;
  CShaderCache cache_;
  // Called by Draw with the GL program name, and skipped when empty.
  std::function<void(GLuint)> after_uniforms_;
};

TEST_F(ShaderRenderTest, SpecularCutoutMatchesDirectLightOverSmoothness) {
  // The oracle takes no metalness, so both values have to draw the same picture.
  for (float metalness : {0.0f, 1.0f}) {
    for (float smoothness : {0.0f, 0.3f, 0.6f, 0.95f}) {
      StandardMaterialDef def = Def("glim_standard_specular_cutout");
      def.metalness = metalness;
      def.smoothness = smoothness;
      CShaderProgram* program = cache_.GetStandardProgram(&def, 1, 0);
      ASSERT_NE(program, nullptr);
      const std::vector<uint8_t> pixels = Draw(program, def);
      const V3 albedo{0.8f, 0.5f, 0.3f}, specular{0.2f, 0.2f, 0.2f};
      EXPECT_LE(MaxError(pixels, [&](V3 p) { return SpecularCutoutOracle(albedo, specular, smoothness, light_, p); }),
                3)
          << "metalness " << metalness << " smoothness " << smoothness;
      // The alpha of the lower left pixel. The clear left 0 there, so 255 shows that an opaque
      // fragment was written.
      EXPECT_EQ(pixels[3], 255);
    }
  }
}

TEST_F(ShaderRenderTest, StandardPortMatchesBrdf1OverMetalnessAndSmoothness) {
  for (float metalness : {0.0f, 0.5f, 1.0f}) {
    for (float smoothness : {0.0f, 0.5f, 0.9f}) {
      StandardMaterialDef def = Def("glim_standard_glsl");
      def.metalness = metalness;
      def.smoothness = smoothness;
      // Constant ambient through the first-order coefficients.
      const float sh[3] = {0.2f, 0.15f, 0.1f};
      for (int c = 0; c < 3; ++c) def.sh[c][3] = sh[c];
      CShaderProgram* program = cache_.GetStandardProgram(&def, 1, 0);
      ASSERT_NE(program, nullptr);
      const std::vector<uint8_t> pixels = Draw(program, def);
      // The program has to gamma-encode the ambient sum. The three inputs become about 0.485,
      // 0.424 and 0.349.
      const V3 ambient{GammaFromLinear(sh[0]), GammaFromLinear(sh[1]), GammaFromLinear(sh[2])};
      EXPECT_LE(MaxError(pixels,
                         [&](V3 p) {
                           return StandardOracle({0.8f, 0.5f, 0.3f}, metalness, smoothness, ambient, 1.0f, light_, p);
                         }),
                3)
          << "metalness " << metalness << " smoothness " << smoothness;
    }
  }
}

// The standard port's indirect specular colour is black whatever the
// program held before the draw.
TEST_F(ShaderRenderTest, StandardPortIndirectSpecularColourIsBlack) {
  StandardMaterialDef def = Def("glim_standard_glsl");
  def.smoothness = 0.5f;
  def.sh[0][3] = def.sh[1][3] = def.sh[2][3] = 0.2f;
  CShaderProgram* program = cache_.GetStandardProgram(&def, 1, 0);
  ASSERT_NE(program, nullptr);
  program->Use();
  // White is planted before Draw, whose uniform update has to overwrite it. If it survived, the
  // picture would gain a specular part that the oracle multiplies by 0.
  glUniform4f(glGetUniformLocation(program->program(), "unity_IndirectSpecColor"), 1, 1, 1, 1);
  const std::vector<uint8_t> pixels = Draw(program, def);
  const float a = GammaFromLinear(0.2f);
  const V3 ambient{a, a, a};
  EXPECT_LE(MaxError(pixels,
                     [&](V3 p) {
                       return StandardOracle({0.8f, 0.5f, 0.3f}, 0, 0.5f, ambient, 1, light_, p);
                     }),
            3);
}

// A light map adds its colour times the diffuse colour (the irradiance
// times pi through the Lambert term) when its unit, the one after the
// material's own, is within the eight; beyond them it adds nothing.
TEST_F(ShaderRenderTest, LightMapAddsItsIrradianceOnItsUnit) {
  CTexture light_map;
  light_map.Create2D(1, 1, GL_RGBA, gxtest::Solid(1, 1, 64, 128, 0, 255).data());
  const V3 albedo{0.8f, 0.5f, 0.3f}, specular{0.2f, 0.2f, 0.2f};
  const V3 irradiance{64.0f / 255.0f, 128.0f / 255.0f, 0.0f};
  struct Case {
    int unit_count;
    bool lit;
  } cases[] = {{4, true}, {10, false}};
  for (const Case& c : cases) {
    StandardMaterialDef def = Def("glim_standard_specular_cutout");
    def.smoothness = 0.5f;
    def.light_map = &light_map;
    def.texture_unit_count = c.unit_count;
    CShaderProgram* program = cache_.GetStandardProgram(&def, 1, 0);
    ASSERT_NE(program, nullptr);
    // The map unit holds another picture: it must not reach the light.
    CTexture other;
    other.Create2D(1, 1, GL_RGBA, gxtest::Solid(1, 1, 255, 255, 255, 255).data());
    // A sampler uniform starts at 0, so a light map sampler that was never set would read this
    // white texel on unit 0 instead of (64, 128, 0).
    other.Bind(GL_TEXTURE0);
    const std::vector<uint8_t> pixels = Draw(program, def);
    // The 0.8 in the added term is the diffuse share left by specular 0.2. In red the light map
    // adds 0.8 * 0.8 * 64 / 255 = 0.16, about 41 steps, far beyond the tolerance of 3.
    const float weight = c.lit ? 1.0f : 0.0f;
    EXPECT_LE(MaxError(pixels,
                       [&](V3 p) {
                         return SpecularCutoutOracle(albedo, specular, 0.5f, light_, p) +
                                albedo * 0.8f * irradiance * weight;
                       }),
              3)
        << "unit count " << c.unit_count;
  }
  for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE0 + 4}) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

// A shadow map that stores depth 0 everywhere shadows every fragment; one
// that stores the largest depth shadows none. At full shadow strength the
// distance fade is 0, so only the ambient term stays in shadow.
TEST_F(ShaderRenderTest, ShadowMapDarkensTheDirectLightOnly) {
  for (uint8_t stored : {uint8_t(0), uint8_t(255)}) {
    // Filling all four bytes alike makes the packed depth its smallest or largest value without
    // depending on the channel order.
    std::vector<uint8_t> shadow_pixels(8 * 8 * 4, stored);
    CTexture shadow;
    shadow.Create2D(8, 8, GL_RGBA, shadow_pixels.data());
    context_.shadow_map = &shadow;
    StandardMaterialDef def = Def("glim_standard_glsl");
    def.receive_shadow = 1;
    def.texture_unit_count = 4;  // the shadow map takes the unit after the material's
    def.smoothness = 0.5f;
    def.sh[0][3] = def.sh[1][3] = def.sh[2][3] = 0.2f;
    CShaderProgram* program = cache_.GetStandardProgram(&def, 1, 0);
    ASSERT_NE(program, nullptr);
    const std::vector<uint8_t> pixels = Draw(program, def);
    // With attenuation 0 red is 0.8 * 0.779 * 0.485 = 0.30, about 77 steps. The ambient set above
    // keeps the shadowed picture from being plain black.
    const float attenuation = stored == 0 ? 0.0f : 1.0f;
    const float a = GammaFromLinear(0.2f);
    EXPECT_LE(MaxError(pixels,
                       [&](V3 p) {
                         return StandardOracle({0.8f, 0.5f, 0.3f}, 0.0f, 0.5f, {a, a, a}, attenuation, light_, p);
                       }),
              3)
        << "stored depth byte " << int(stored);
    // The texture dies at the end of this pass while context_ lives on, so the pointer is cleared
    // first.
    context_.shadow_map = nullptr;
  }
}

// Segmentation occlusion of the specular cutout root: behind the face plane
// the mask's red channel is the alpha and scales the colour; in front of it
// (or with useOccu 0) the alpha stays 1.
TEST_F(ShaderRenderTest, SegmentationOcclusionOfTheSpecularCutout) {
  std::vector<uint8_t> mask(kSize * kSize * 4, 255);
  for (int j = 0; j < kSize; ++j) {
    // Just the red channel differs between the halves. A program that read another channel would
    // get 1 and miss the expected alpha.
    for (int i = 0; i < kSize; ++i) mask[(j * kSize + i) * 4] = i < kSize / 2 ? 64 : 192;
  }
  CTexture segment;
  segment.Create2D(kSize, kSize, GL_RGBA, mask.data());
  StandardMaterialDef def = Def("glim_standard_specular_cutout");
  def.smoothness = 0.5f;
  CShaderProgram* program = cache_.GetStandardProgram(&def, 1, 0);
  ASSERT_NE(program, nullptr);
  // The quad lies at z 0 and the camera at z 3, so a face plane at 1 is in front of the quad and
  // one at -1 is behind it.
  struct Case {
    int use;
    float face_z;
    bool occluded;
  } cases[] = {{0, 1.0f, false}, {1, -1.0f, false}, {1, 1.0f, true}};
  for (const Case& c : cases) {
    // The lambda holds references to this pass's case and to the mask, so it is cleared right
    // after the draw.
    after_uniforms_ = [&](GLuint p) {
      glUniform1i(glGetUniformLocation(p, "useOccu"), c.use);
      glUniform1f(glGetUniformLocation(p, "imageWidth"), static_cast<float>(kSize));
      glUniform1f(glGetUniformLocation(p, "imageHeight"), static_cast<float>(kSize));
      glUniform3f(glGetUniformLocation(p, "occuPos"), 0.0f, 0.0f, c.face_z);
      segment.Bind(GL_TEXTURE0 + 7);
      glUniform1i(glGetUniformLocation(p, "segmentMask"), 7);
    };
    const std::vector<uint8_t> pixels = Draw(program, def);
    after_uniforms_ = nullptr;
    int worst = 0;
    for (int j = 0; j < kSize; ++j) {
      for (int i = 0; i < kSize; ++i) {
        const float alpha = c.occluded ? (i < kSize / 2 ? 64.0f : 192.0f) / 255.0f : 1.0f;
        const V3 color = SpecularCutoutOracle({0.8f, 0.5f, 0.3f}, {0.2f, 0.2f, 0.2f}, 0.5f, light_,
                                              PixelPosition(i, j));
        // The colour is clamped first and then scaled by alpha: 0.5 under mask byte 64 becomes
        // 0.125, or 32 steps.
        const float expected[4] = {Sat(color.x) * alpha, Sat(color.y) * alpha, Sat(color.z) * alpha, alpha};
        for (int k = 0; k < 4; ++k) {
          worst = std::max(worst, std::abs(static_cast<int>(std::lround(expected[k] * 255.0f)) -
                                           pixels[(j * kSize + i) * 4 + k]));
        }
      }
    }
    EXPECT_LE(worst, 3) << "useOccu " << c.use << " face z " << c.face_z;
  }
  glActiveTexture(GL_TEXTURE0 + 7);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

// Two bones from the packed palette move the quad's corners; the covered
// pixels are those inside the corners moved on the CPU.
TEST_F(ShaderRenderTest, TwoBoneSkinningMatchesCpuPositions) {
  StandardMaterialDef def = Def("glim_standard_specular_cutout");
  // The palette set below has twelve floats per bone: three rows of four, with the translation
  // last in its row.
  def.skinned = 1;
  // Bone 0 translates by (0.2, 0.1); bone 1 scales x and y by 0.5.
  def.skinning = {1, 0, 0, 0.2f, 0, 1, 0, 0.1f, 0, 0, 1, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0};
  CShaderProgram* program = cache_.GetStandardProgram(&def, 1, 0);
  ASSERT_NE(program, nullptr);
  const std::vector<float> index = {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
  // The weights of a vertex add up to 1. The first two corners follow one bone and the last two
  // blend both.
  const std::vector<float> weight = {1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0.5f, 0, 0, 0.25f, 0.75f, 0, 0};
  const std::vector<uint8_t> pixels = Draw(program, def, index, weight);

  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  float moved[4][2];
  for (int v = 0; v < 4; ++v) {
    const float w0 = weight[v * 4], w1 = weight[v * 4 + 1];
    const float x = corners[v][0], y = corners[v][1];
    // The upper right corner, for example, goes to x = 0.25 * 1.2 + 0.75 * 0.5 = 0.675 and y =
    // 0.25 * 1.1 + 0.75 * 0.5 = 0.65.
    moved[v][0] = w0 * (x + 0.2f) + w1 * (0.5f * x);
    moved[v][1] = w0 * (y + 0.1f) + w1 * (0.5f * y);
  }
  // Signed distance of p from each edge of triangle (a, b, c), in pixels;
  // positive inside for either winding.
  auto inside = [&](const float* p, const float* a, const float* b, const float* c) {
    float d = 1e9f;
    const float* tri[3] = {a, b, c};
    // Twice the signed area; its sign gives the winding and flips the edge test below to match.
    const float area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    for (int e = 0; e < 3; ++e) {
      const float* u = tri[e];
      const float* w = tri[(e + 1) % 3];
      const float ex = w[0] - u[0], ey = w[1] - u[1];
      const float cross = (ex * (p[1] - u[1]) - ey * (p[0] - u[0])) * (area > 0 ? 1.0f : -1.0f);
      // Dividing by the edge length turns the cross product into a world distance, and 16 pixels
      // per unit turns that into pixels. The smallest of the three edges decides.
      d = std::min(d, cross / std::sqrt(ex * ex + ey * ey) * (kSize / 2.0f));
    }
    return d;
  };
  int checked = 0;
  for (int j = 0; j < kSize; ++j) {
    for (int i = 0; i < kSize; ++i) {
      const V3 c = PixelPosition(i, j);
      const float p[2] = {c.x, c.y};
      // The larger value covers the union of both triangles. Near the shared diagonal it is close
      // to 0, so those pixels are skipped although they are covered.
      const float d = std::max(inside(p, moved[0], moved[1], moved[2]), inside(p, moved[2], moved[1], moved[3]));
      if (std::fabs(d) < 1.0f) continue;  // too near an edge to call
      EXPECT_EQ(pixels[(j * kSize + i) * 4 + 3], d > 0 ? 255 : 0) << i << "," << j;
      ++checked;
    }
  }
  // More than 512 of the 1024 pixels must have been compared, so the skipping above cannot leave
  // the test without content.
  EXPECT_GT(checked, kSize * kSize / 2);
}

}  // namespace
}  // namespace gxrender
