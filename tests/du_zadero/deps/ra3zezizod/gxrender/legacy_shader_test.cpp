// Legacy programs, the shader manager's tables and getters, toon programs,
// and the shader cache's caching rules.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "gl_test_fixture.h"
#include "gxrender/base_material.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/engine_names.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/render_context.h"
#include "gxrender/shader.h"
#include "gxrender/shader_cache.h"
#include "gxrender/shader_mgr.h"
#include "gxrender/texture.h"
#include "gxrender_test_kit.h"
#include "shader_test_util.h"

namespace gxrender {
namespace {

// Runs each test on the base fixture's GL context and afterwards puts back the state that the
// tests and the material code change: program, blending, depth, culling and texture bindings.
// Tests can therefore leave such state set when they end, as the transparent material check does
// with its depth mask.
class LegacyShaderTest : public dz_test::GLTest {
 protected:
  void TearDown() override {
    glUseProgram(0);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glActiveTexture(GL_TEXTURE0);
    for (GLenum unit = 0; unit < 6; ++unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, 0);
      glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    // The loop leaves unit 5 active, so unit 0 has to be selected again.
    glActiveTexture(GL_TEXTURE0);
    dz_test::GLTest::TearDown();
  }
};

// Both `bones` and `extra` feed the varying, and the fragment stage reads it. An attribute that
// did not affect the output could be dropped by the linker, and its location would then read as
// -1.
const char kVertex[] = R"(attribute vec3 position;
attribute vec4 bones;
attribute vec2 extra;
uniform mat4 matProjViewModel;
varying vec2 v;
void main() { v = extra + bones.xy; gl_Position = matProjViewModel * vec4(position, 1.0); }
)";
// The sum has no visual meaning. It keeps each of these uniforms active, because an unused one may
// be optimised away and could not be read back by the light test.
const char kFragment[] = R"(precision mediump float;
uniform vec4 light0ColorDiffuse;
uniform vec4 light0ColorSpecular;
uniform vec4 light3ColorDiffuse;
uniform vec3 light1PosModel;
uniform vec4 envirColor;
varying vec2 v;
void main() { gl_FragColor = light0ColorDiffuse + light0ColorSpecular + light3ColorDiffuse + vec4(light1PosModel, 0.0) + envirColor + vec4(v, 0.0, 0.0); }
)";

TEST_F(LegacyShaderTest, BuildBindsAttributesAndCachesLocations) {
  gxtest::ReportCapture reports;
  CShader shader(kVertex, kFragment);
  GLint linked = 0;
  glGetProgramiv(shader.program(), GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, GL_TRUE) << testutil::Joined(reports.lines());
  // These numbers are fixed slots, not whatever the linker would pick, since the drawing tests
  // below feed positions to attribute 0 by number. A change of slot in the engine has to be
  // followed there too.
  EXPECT_EQ(glGetAttribLocation(shader.program(), "bones"), 6);
  EXPECT_EQ(glGetAttribLocation(shader.program(), "position"), 0);
  EXPECT_GE(shader.matProjViewModel, 0);
  // The sources declare no `texture0`, so its cached location is -1, the value GL gives for an
  // unknown name and ignores in glUniform calls.
  EXPECT_EQ(shader.texture0, -1);
  EXPECT_EQ(shader.alphaTestRef, -1.0f);
  EXPECT_EQ(shader.texCoord1Attribute, 9);
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  // The two units stay apart and within the limit however few units there are. With 8 units the
  // mix layer gets min(10, 6) = 6 and the reflect mask 7; with 32 they get 10 and 11.
  EXPECT_EQ(shader.mixTextureUnit, std::min(10, units - 2));
  EXPECT_EQ(shader.reflectMaskUnit, units > 11 ? 11 : units - 1);
  EXPECT_TRUE(reports.lines().empty());
}

TEST_F(LegacyShaderTest, FailedBuilds) {
  gxtest::ReportCapture reports;
  {
    // Empty text: no shader object, no message.
    CShader shader;
    EXPECT_FALSE(shader.CompileAndLink("", kFragment));
    EXPECT_EQ(shader.vertex_shader(), 0u);
    EXPECT_TRUE(reports.lines().empty());
  }
  {
    // A stage that does not compile: reported, and its name not kept (GL
    // hands it out again).
    CShader shader;
    EXPECT_FALSE(shader.CompileAndLink(kVertex, "void main() { nonsense }"));
    // 35632 is the decimal value of GL_FRAGMENT_SHADER, so the report names the stage that failed.
    EXPECT_TRUE(reports.Contains("CShader: [ERROR] failed to compile shader. 35632"));
    EXPECT_TRUE(reports.Contains("CShader: [INFO] shader compile log"));
    EXPECT_EQ(shader.fragment_shader(), 0u);
    // Only the failing stage loses its name; the vertex shader that compiled before it is still
    // held. A link failure, checked next, clears both.
    EXPECT_NE(shader.vertex_shader(), 0u);
  }
  {
    reports.Clear();
    // Links fail: varying read but never written.
    CShader shader;
    // Each stage is valid alone, so the failure can come only from linking: `q` is an input with
    // no matching output in the vertex stage.
    EXPECT_FALSE(shader.CompileAndLink("void main() { gl_Position = vec4(0.0); }",
                                       "precision mediump float; varying vec4 q; void main() { gl_FragColor = q; }"));
    EXPECT_EQ(shader.vertex_shader(), 0u);
    EXPECT_EQ(shader.fragment_shader(), 0u);
  }
}

TEST_F(LegacyShaderTest, BindLightsCountsAndColours) {
  CShader shader(kVertex, kFragment);
  // glUniform calls write to the program in use, so it must be current before any lights are
  // bound.
  shader.Use();
  LightRecord lights[5];
  for (int i = 0; i < 5; ++i) {
    // The x coordinate equals the light's index, which lets the position check at the end tell
    // light 1 from the others.
    lights[i].position[0] = static_cast<float>(i);
    lights[i].diffuse[0] = 1.0f;
    lights[i].diffuse[1] = 0.5f;
    lights[i].diffuse[3] = 1.0f;
    lights[i].specular[2] = 9.0f;  // never read
    lights[i].intensity = 2.0f;
  }
  const float environment[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  gxtest::ReportCapture reports;
  auto read4 = [&](const char* name) {
    // The -1 fill differs from any expected value, so a read that wrote nothing cannot pass for a
    // black light.
    std::vector<float> v(4, -1.0f);
    glGetUniformfv(shader.program(), glGetUniformLocation(shader.program(), name), v.data());
    return v;
  };
  // Fewer than four lights are refused before any uniform is written: the colour read back is
  // still the zero that linking gives.
  EXPECT_FALSE(shader.BindLights(Mat4(), lights, 3, environment));
  EXPECT_TRUE(reports.Contains("only 3 light passed into CShader::BindLights"));
  EXPECT_EQ(read4("light0ColorDiffuse"), std::vector<float>(4, 0.0f));
  EXPECT_FALSE(shader.BindLights(Mat4(), nullptr, 4, environment));
  // More than four lights are reported but accepted. The 3 in the message is the highest expected
  // index, while the 5 is the count passed in.
  EXPECT_TRUE(shader.BindLights(Mat4(), lights, 5, environment));
  EXPECT_TRUE(reports.Contains("legacy material input light number exceeds expected (3): 5"));
  // Each channel is the diffuse colour times the intensity: 1 x 2, 0.5 x 2, 0 x 2 and 1 x 2 give
  // {2, 1, 0, 2}. The specular uniform receives the same product, so the 9 stored in the specular
  // colour must not show up.
  EXPECT_EQ(read4("light0ColorDiffuse"), (std::vector<float>{2, 1, 0, 2}));
  EXPECT_EQ(read4("light0ColorSpecular"), (std::vector<float>{2, 1, 0, 2}));
  EXPECT_EQ(read4("light3ColorDiffuse"), (std::vector<float>{2, 1, 0, 2}));
  EXPECT_EQ(read4("envirColor"), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  // Rotation only: a translated model leaves the light position alone.
  Mat4 inverse_model;
  // Element 12 is the x translation of a column-major matrix. If it were applied, light 1 would
  // land at x = 101 instead of 1.
  inverse_model[12] = 100.0f;
  EXPECT_TRUE(shader.BindLights(inverse_model, lights, 4, environment));
  std::vector<float> position(3);
  glGetUniformfv(shader.program(), glGetUniformLocation(shader.program(), "light1PosModel"), position.data());
  EXPECT_EQ(position, (std::vector<float>{1, 0, 0}));
}

// The unlit legacy program on a quad: texture0 times the diffuse colour, or
// the black fall-back; a context without lights or cache does not crash.
TEST_F(LegacyShaderTest, ApplyLegacyMaterialDrawsTextureOrBlackFallback) {
  CGLExtensionManager probe;
  CCacheResourceManager cache(&probe);
  CShaderMgr manager;
  CShader* shader = manager.GetDiffSpecEnvShader();
  GLint linked = 0;
  glGetProgramiv(shader->program(), GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, GL_TRUE);

  testutil::ColorTarget target(8);

  // A single opaque red texel makes the result independent of filtering and texture coordinates.
  const uint8_t red[4] = {255, 0, 0, 255};
  CTexture texture;
  texture.Create2D(1, 1, GL_RGBA, red);
  LegacyMaterial material;
  material.diffuse[0] = material.diffuse[1] = material.diffuse[2] = 0.5f;
  RenderContext context;
  context.resource_cache = &cache;
  context.lighting = true;  // no light table: lights are skipped

  auto draw = [&]() {
    // These are client-side arrays: GL keeps only the pointers and reads the data at the draw
    // call, so they have to be alive until then.
    static const float kQuad[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    static const float kNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    static const float kUv[] = {0, 0, 1, 0, 0, 1, 1, 1};
    // The clear colour comes out as about 51 per channel, so a black result proves that the quad
    // was drawn and not skipped.
    glClearColor(0.2f, 0.2f, 0.2f, 0.2f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    shader->ApplyLegacyMaterial(&material, context, Mat4(), true, false);
    // Applying the material sets up render state of its own, so depth testing and culling are
    // switched off after it. Moved before the call, these lines could be undone and the quad might
    // be rejected.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, kQuad);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, kNormals);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 0, kUv);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(2);
    glDisableVertexAttribArray(3);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  material.diffuseTexture = &texture;
  std::vector<uint8_t> pixels = draw();
  // Full red times the diffuse 0.5 is 127.5, hence 128 with a little room for rounding. Alpha
  // stays 255 because only the three colour channels were halved.
  EXPECT_NEAR(pixels[0], 128, 2);
  EXPECT_EQ(pixels[1], 0);
  EXPECT_EQ(pixels[3], 255);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST) == GL_FALSE);  // the test switched it off again

  material.diffuseTexture = nullptr;
  // With no texture of its own, the material samples the cache's black fall-back, so the 0.5
  // diffuse colour has nothing to scale.
  pixels = draw();
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[1], 0);
  EXPECT_EQ(pixels[2], 0);

  // Without a resource cache nothing falls back: reported, nothing bound.
  gxtest::ReportCapture reports;
  context.resource_cache = nullptr;
  // The pixels are ignored here; what matters is the report and that the draw returns.
  draw();
  EXPECT_TRUE(reports.Contains("internal error: null texture"));
  // A transparent two-sided material: premultiplied blending, no culling.
  material.transparent = true;
  material.twoSided = 1;
  // Nothing is drawn from here on. The call is made directly because the draw helper would switch
  // culling off itself and hide what the material chose.
  shader->ApplyLegacyMaterial(&material, context, Mat4(), false, true);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  GLboolean depth_mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  EXPECT_EQ(depth_mask, GL_FALSE);
  // A null material has no result to check; the call only has to return.
  shader->ApplyLegacyMaterial(nullptr, context, Mat4(), true, true);

}

TEST_F(LegacyShaderTest, ManagerGettersBuildEveryNamedProgramOnce) {
  gxtest::ReportCapture reports;
  CShaderMgr manager;
  using Getter = CShader* (CShaderMgr::*)();
  const Getter getters[] = {
      &CShaderMgr::GetSkinningShader,           &CShaderMgr::GetDefaultParticleShader,
      &CShaderMgr::GetDiffSpecEnvShader,        &CShaderMgr::GetDiffSpecEnvFaceMeshShader,
      &CShaderMgr::GetDiffSpecBumpEnvShader,    &CShaderMgr::GetDiffSpecEnvLightShader,
      &CShaderMgr::GetDiffSpecBumpEnvLightShader, &CShaderMgr::GetSkinDiffSpecEnvShader,
      &CShaderMgr::GetSkinDiffSpecEnvFaceMeshShader, &CShaderMgr::GetSkinDiffSpecBumpEnvShader,
      &CShaderMgr::GetSkinDiffSpecEnvLightShader, &CShaderMgr::GetSkinDiffSpecBumpEnvLightShader,
  };
  // Collects the distinct programs. Two getters sharing one program would pass the checks inside
  // the loop but leave fewer than 12 entries here.
  std::set<CShader*> seen;
  for (Getter get : getters) {
    CShader* shader = (manager.*get)();
    ASSERT_NE(shader, nullptr);
    // The second call must hand back the same object, which shows that the program is stored and
    // not rebuilt.
    EXPECT_EQ((manager.*get)(), shader);
    GLint linked = 0;
    glGetProgramiv(shader->program(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE) << testutil::Joined(reports.lines());
    seen.insert(shader);
  }
  EXPECT_EQ(seen.size(), 12u);
  // The face-mesh programs carry the mix layer on texCoord1.
  EXPECT_GE(manager.GetDiffSpecEnvFaceMeshShader()->mixTexture, 0);
  // Attribute 9 is the slot that the first test reads from `texCoord1Attribute`, so the program
  // and the mesh code agree on it.
  EXPECT_EQ(glGetAttribLocation(manager.GetDiffSpecEnvFaceMeshShader()->program(), "texCoord1"), 9);
  EXPECT_GE(manager.GetSkinDiffSpecBumpEnvLightShader()->textureBump, 0);
  EXPECT_EQ(glGetAttribLocation(manager.GetSkinningShader()->program(), "weights"), 7);

  // Particle programs by name; two names with the same sources stay apart.
  CShader* additive = manager.GetParticleShader("particles/additive");
  CShader* blended = manager.GetParticleShader("particles/alpha blended");
  ASSERT_NE(additive, nullptr);
  // The programs are stored by name, not by source text, so two names give two objects even when
  // the sources match.
  EXPECT_NE(additive, blended);
  EXPECT_EQ(manager.GetParticleShader("particles/additive"), additive);
  for (const std::string& name : {std::string("particles/multiply"), std::string("particles/alpha blended premultiply"),
                                  ParticleAddUvAnimationShaderName()}) {
    CShader* shader = manager.GetParticleShader(name);
    ASSERT_NE(shader, nullptr);
    GLint linked = 0;
    glGetProgramiv(shader->program(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE) << name << testutil::Joined(reports.lines());
  }
  reports.Clear();
  // Lookup is case-sensitive, so the capitals make this an unknown name. The second call is
  // reported as well, which gives the count of 2: a failed lookup is not remembered silently.
  EXPECT_EQ(manager.GetParticleShader("Particles/Additive"), nullptr);
  EXPECT_EQ(manager.GetParticleShader("Particles/Additive"), nullptr);
  EXPECT_EQ(reports.Count("==== de3rido error ==== unkown shader name: Particles/Additive"), 2);
}

// The uv-animation particle program on frame 0 of a two-frame sheet (red |
// green, nearest): texture scale, offset and scroll over time move the sheet.
TEST_F(LegacyShaderTest, UvAnimationParticleProgramMovesTheSheet) {
  CShaderMgr manager;
  CShader* shader = manager.GetParticleShader(ParticleAddUvAnimationShaderName());
  ASSERT_NE(shader, nullptr);
  testutil::ColorTarget target(8);
  const uint8_t sheet[8] = {255, 0, 0, 255, 0, 255, 0, 255};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, sheet);
  // Nearest filtering keeps red and green from mixing at the border of the two texels, so the
  // checks can demand exact 0 and 255. Clamping stops coordinates past the edge from wrapping
  // round to the other frame.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  shader->Use();
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  glUniformMatrix4fv(shader->matProjViewModel, 1, GL_FALSE, identity);
  glUniform4f(shader->matColorDiffuse, 1, 1, 1, 1);
  // The output is 2 x tint x texel, so a tint of 0.5 leaves the sheet's colours as they are.
  glUniform4f(shader->tintColor, 0.5f, 0.5f, 0.5f, 0.5f);  // the add program doubles the texel
  glUniform1i(shader->texture0, 0);
  // Attribute 1 has no array enabled, so this constant white is used for every vertex.
  glVertexAttrib4f(1, 1, 1, 1, 1);
  // Frame 0 of a 2 x 1 sheet, corners as the particle quads carry them.
  static const float kQuad[] = {-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0};
  // The u coordinate stops at 0.5, so the untransformed quad shows only the red texel.
  static const float kUv[] = {0, 1, 0.5f, 1, 0.5f, 0, 0, 0};
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, kQuad);
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 0, kUv);

  // Traced for the u range 0 to 0.5 that the quad carries: an offset of 0.5 gives 0.5 to 1, all
  // green. A scroll of 0.25 over 2 s adds the same 0.5. A scale of 2 gives 0 to 1, red on the left
  // and green on the right. Time without scroll, or scroll without time, adds nothing.
  const struct {
    float scale[2], offset[2], scroll[2], time;
    bool left_green, right_green;
  } cases[] = {
      {{1, 1}, {0, 0}, {0, 0}, 5, false, false},        // the frame as the quad carries it
      {{1, 1}, {0.5f, 0}, {0, 0}, 0, true, true},       // offset onto the next frame
      {{1, 1}, {0, 0}, {0.25f, 0}, 2, true, true},      // scrolled half a sheet after 2 s
      {{2, 1}, {0, 0}, {0, 0}, 0, false, true},         // scaled over the whole sheet
      {{1, 1}, {0, 0}, {0.25f, 0}, 0, false, false},    // no time, no scroll
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale[0] << " " << c.offset[0] << " " << c.scroll[0] << " " << c.time);
    glUniform2fv(shader->uvScale, 1, c.scale);
    glUniform2fv(shader->uvOffset, 1, c.offset);
    glUniform2fv(shader->scroll, 1, c.scroll);
    glUniform1f(shader->Time, c.time);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Both samples come from row 4 of the 8 x 8 target, in columns 0 and 7. At scale 2 their pixel
    // centres fall at u = 0.0625 and 0.9375, well inside the red and the green texel.
    const uint8_t* left = &pixels[4 * (8 * 4 + 0)];
    const uint8_t* right = &pixels[4 * (8 * 4 + 7)];
    EXPECT_EQ(left[0], c.left_green ? 0 : 255);
    EXPECT_EQ(left[1], c.left_green ? 255 : 0);
    EXPECT_EQ(right[0], c.right_green ? 0 : 255);
    EXPECT_EQ(right[1], c.right_green ? 255 : 0);
    EXPECT_EQ(right[3], 255);
  }
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(3);
  glDeleteTextures(1, &texture);
  // Checked once at the end, since GL holds an error until it is read; this covers the calls of
  // the whole test.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Maps a shader name plus the skinned and face flags to a program. The rows pin down which flag
// wins: with bump and lighting the face flag is ignored, a transparent name with a lighting suffix
// still gets the unlit face program, and an unskinned face mesh turns lighting off where the
// skinned one keeps it.
TEST_F(LegacyShaderTest, LegacySelectionTable) {
  CShaderMgr m;
  const std::string p = BuildShaderFolderPrefix();
  struct Case {
    std::string name;
    bool skinned, face;
    CShader* expected;
    bool transparent, lighting;
  } cases[] = {
      {p + "diff_specular_env_opaque_lighting", false, true, m.GetDiffSpecEnvFaceMeshShader(), false, false},
      {p + "diff_specular_env_opaque_lighting", true, true, m.GetSkinDiffSpecEnvFaceMeshShader(), false, true},
      {p + "diff_specular_env_opaque_lighting", false, false, m.GetDiffSpecEnvLightShader(), false, true},
      {p + "diff_specular_bump_env_opaque_lighting", false, true, m.GetDiffSpecBumpEnvLightShader(), false, true},
      {p + "diff_specular_bump_env_transparent", true, false, m.GetSkinDiffSpecBumpEnvShader(), true, false},
      {p + "diff_specular_bump_env_transparent_lighting", false, true, m.GetDiffSpecEnvFaceMeshShader(), true,
       false},
      {p + "diff_specular_env_transparent", false, true, m.GetDiffSpecEnvFaceMeshShader(), true, false},
      {p + "diff_specular_env_opaque", true, false, m.GetSkinDiffSpecEnvShader(), false, false},
      // Without the folder prefix: the fall-back.
      {"diff_specular_env_opaque_lighting", false, true, m.GetDiffSpecEnvShader(), false, false},
  };
  for (const Case& c : cases) {
    LegacyMaterial material;
    material.shaderName = c.name;
    material.skinned = c.skinned;
    material.faceMesh = c.face;
    // Both flags start as the opposite of the expected value, so the checks pass only if the
    // selection writes them.
    material.transparent = !c.transparent;
    material.useLegacyLights = !c.lighting;
    ASSERT_TRUE(m.SelectLegacyProgram(&material, false)) << c.name;
    EXPECT_EQ(material.program, c.expected) << c.name << " skinned " << c.skinned << " face " << c.face;
    EXPECT_EQ(material.transparent, c.transparent) << c.name;
    EXPECT_EQ(material.useLegacyLights, c.lighting) << c.name;
    // The name is left alone even when the fall-back program is chosen, unlike the standard
    // materials, whose `shader_name` is rewritten.
    EXPECT_EQ(material.shaderName, c.name);
  }
  gxtest::ReportCapture reports;
  LegacyMaterial strict;
  strict.shaderName = "unknown";
  // With the fall-back disallowed an unknown name is an error: the call fails, leaves the program
  // null and reports the name. The unprefixed row of the table shows the other outcome.
  strict.autoFallBack = false;
  EXPECT_FALSE(m.SelectLegacyProgram(&strict, true));
  EXPECT_EQ(strict.program, nullptr);
  EXPECT_TRUE(reports.Contains("shader name unknown not supported, please edit package shader and export AGIAN."));
  EXPECT_FALSE(m.SelectLegacyProgram(nullptr, true));
}

TEST_F(LegacyShaderTest, StandardAndToonSelection) {
  gxtest::ReportCapture reports;
  CShaderMgr manager;
  const std::string p = BuildShaderFolderPrefix();
  StandardMaterialDef def;
  // The id and the name disagree on purpose. The mode checked below is 2, transparent, so the name
  // decides it and not the cutout id.
  def.shader_id = p + "glim_standard_specular_cutout";
  def.shader_name = p + "glim_standard_specular_transparent";
  def.skinned = 1;
  ASSERT_TRUE(manager.SelectStandardProgram(&def, 1, 0, true));
  EXPECT_EQ(def.render_mode, 2);
  EXPECT_NE(def.program, nullptr) << testutil::Joined(reports.lines());
  EXPECT_NE(def.unskinned_program, nullptr);
  EXPECT_NE(def.program, def.unskinned_program);
  // Both variants have been built by now, and the flag is cleared all the same. A caller that
  // needs to know whether the material was skinned cannot read it here after selection.
  EXPECT_EQ(def.skinned, 0);

  StandardMaterialDef unknown;
  unknown.shader_id = def.shader_id;
  unknown.shader_name = "other";
  unknown.fallback_allowed = 0;
  // A refused selection must leave the definition as it was, because the same object is tried
  // again below with the fall-back allowed.
  EXPECT_FALSE(manager.SelectStandardProgram(&unknown, 1, 0, true));
  EXPECT_EQ(unknown.shader_name, "other");
  unknown.fallback_allowed = 1;
  EXPECT_TRUE(manager.SelectStandardProgram(&unknown, 1, 0, true));
  // The fall-back replaces the name with the full prefixed one, though the report gives it without
  // the folder. The mode follows the new name: 1, cutout.
  EXPECT_EQ(unknown.shader_name, p + "glim_standard_specular_cutout");
  EXPECT_EQ(unknown.render_mode, 1);
  EXPECT_TRUE(reports.Contains("shader name other not supported, fall back to glim_standard_specular_cutout"));

  ToonMaterialDef toon;
  // An unknown toon name falls back to the flat cutout shader, hence mode 1. The outline settings
  // are independent of the name and still yield an outline program.
  toon.shader_name = "nope";
  toon.outline_width_mode = 1;
  toon.skinned = 1;
  ASSERT_TRUE(manager.SelectToonProgram(&toon, 1, 0, true));
  EXPECT_TRUE(reports.Contains("fallback to glim_toon_flat_color_cutout"));
  EXPECT_EQ(toon.render_mode, 1);
  EXPECT_NE(toon.program, nullptr) << testutil::Joined(reports.lines());
  EXPECT_NE(toon.unskinned_program, nullptr);
  EXPECT_NE(toon.outline_program, nullptr);
  EXPECT_EQ(toon.skinned, 0);
}

// The outline key is built from the colour mode (0 mix, 1 fix), the width mode and the light
// counts. Each count stands before its label, so one directional and no point light end the key in
// `1-directionalLight0-pointLight`, directly after the width text.
TEST_F(LegacyShaderTest, ToonProgramKeysAndOutlineRules) {
  gxtest::ReportCapture reports;
  CShaderCache cache;
  CTexture texture;
  const uint8_t white[4] = {255, 255, 255, 255};
  texture.Create2D(1, 1, GL_RGBA, white);
  struct Case {
    int color_mode, width_mode;
    bool outline;
    const char* outline_key;
  } cases[] = {
      {0, 1, true, "toon-line-mix-width-world1-directionalLight0-pointLight"},
      {1, 2, true, "toon-line-fix-width-screen1-directionalLight0-pointLight"},
      {1, 3, true, "toon-line-fix-width-world-vertex-color1-directionalLight0-pointLight"},
      {0, 4, true, "toon-line-mix-width-screen-vertex-color1-directionalLight0-pointLight"},
      {1, 7, true, "toon-line-fix1-directionalLight0-pointLight"},
      {1, 0, false, nullptr},
      {2, 1, false, nullptr},
  };
  // An unknown width mode such as 7 still builds an outline, only without a width part in its key.
  // Width mode 0 or an unknown colour mode gives no outline at all, yet the flat program is
  // returned in each case.
  for (const Case& c : cases) {
    ToonMaterialDef def;
    def.outline_color_mode = c.color_mode;
    def.outline_width_mode = c.width_mode;
    def.main_texture = &texture;
    CShaderProgram* flat = cache.GetToonPrograms(&def, 1, 0);
    ASSERT_NE(flat, nullptr) << testutil::Joined(reports.lines());
    EXPECT_EQ(def.outline_program != nullptr, c.outline) << c.color_mode << "/" << c.width_mode;
    if (c.outline) {
      EXPECT_TRUE(cache.programs().count(c.outline_key)) << c.outline_key;
      EXPECT_EQ(cache.programs().at(c.outline_key), def.outline_program);
    }
  }
  EXPECT_TRUE(reports.Contains("no line width mode for 7"));
  EXPECT_TRUE(reports.Contains("not line color mode for: 2(0 for mix, 1 for fix)"));
  // Flat keys: textures in their order, then the two light items.
  ToonMaterialDef def;
  def.render_mode = 1;
  def.skinned = 1;
  // One texture fills all four slots: the key lists which slots are set, not which texture is in
  // them. With 2 directional and 3 point lights it ends in `2-directionalLight3-pointLight`.
  def.main_texture = def.shade_texture = def.receive_shadow_texture = def.shading_grade_texture = &texture;
  ASSERT_NE(cache.GetToonPrograms(&def, 2, 3), nullptr) << testutil::Joined(reports.lines());
  EXPECT_TRUE(cache.programs().count("toon-flat_color-cutout-skinning-use_main_map-use_shade_tex-"
                                     "use_receive_shadow_tex-use_shade_grade_tex2-directionalLight3-pointLight"));
  EXPECT_EQ(cache.GetToonPrograms(nullptr, 1, 0), nullptr);
  EXPECT_TRUE(reports.Contains("invalid material instance."));
}

TEST_F(LegacyShaderTest, StandardProgramCachingByKey) {
  CShaderCache cache;
  StandardMaterialDef a;
  a.shader_id = BuildShaderFolderPrefix() + "glim_standard_cutout";
  a.render_mode = 1;
  a.alpha_test = 1;
  a.alpha_test_ref = 0.3f;
  StandardMaterialDef b = a;
  // The reference value is left out of the key, so materials that differ only in it share one
  // program.
  b.alpha_test_ref = 0.7f;  // not part of the key
  StandardMaterialDef c = a;
  // The material's name is part of the key, so an otherwise equal material gets a program of its
  // own. The light count, tried below, separates programs in the same way.
  c.name = "other";
  CShaderProgram* pa = cache.GetStandardProgram(&a, 1, 0);
  ASSERT_NE(pa, nullptr);
  EXPECT_EQ(cache.GetStandardProgram(&b, 1, 0), pa);
  EXPECT_NE(cache.GetStandardProgram(&c, 1, 0), pa);
  EXPECT_NE(cache.GetStandardProgram(&a, 2, 0), pa);
  gxtest::ReportCapture reports;
  EXPECT_EQ(cache.GetStandardProgram(nullptr, 1, 0), nullptr);
  EXPECT_TRUE(reports.Contains("==== de3rido error ==== invalid material instance."));
  // An unknown shader id has no sources: the build fails and is not kept.
  StandardMaterialDef unknown = a;
  // The last part of the id is a known one; only the folder differs, which shows that the sources
  // are found by the full id.
  unknown.shader_id = "elsewhere/glim_standard_cutout";
  const size_t before = cache.programs().size();
  EXPECT_EQ(cache.GetStandardProgram(&unknown, 1, 0), nullptr);
  EXPECT_EQ(cache.programs().size(), before);
}

// ---- pass programs ----

class TestPass : public BasePass {
 public:
  // With `chunks` set, both prefixes come from the shared PBR helper and `vertex_prefix` is
  // ignored. Otherwise the vertex stage gets `vertex_prefix` and the fragment stage just a
  // precision line.
  TestPass(std::string vertex, std::string fragment, bool chunks, std::string vertex_prefix = "")
      : vertex_(vertex), fragment_(fragment), chunks_(chunks), vertex_prefix_(vertex_prefix) {}
  // Left empty because these tests build programs but never draw with them.
  void BuildUniformGroups(UniformGroupMap&, GLuint) override {}
  std::string GetVertexShaderName() const override { return vertex_; }
  std::string GetFragmentShaderName() const override { return fragment_; }
  std::string GetVertexPrefix() override {
    return chunks_ ? testutil::MakePbrPassPrefix(0, false, 0).vertex : vertex_prefix_;
  }
  std::string GetFragmentPrefix() override {
    return chunks_ ? testutil::MakePbrPassPrefix(0, false, 0).fragment : "precision highp float;\n";
  }
  bool UsesShaderChunks() const override { return chunks_; }
  bool NeedsLightDefines() const override { return chunks_; }
  std::unique_ptr<BasePass> Clone() const override { return std::unique_ptr<BasePass>(new TestPass(*this)); }

 private:
  // The base part is default-constructed, so a clone takes over the shader names and prefix but
  // not the programs, the enabled flag or other base state. It is private, which is why Clone()
  // calls `new` itself.
  TestPass(const TestPass& o)
      : BasePass(), vertex_(o.vertex_), fragment_(o.fragment_), chunks_(o.chunks_),
        vertex_prefix_(o.vertex_prefix_) {}
  std::string vertex_, fragment_;
  bool chunks_;
  std::string vertex_prefix_;
};

// The least a material needs to be instantiated. The tests fill `m_passes` and `m_skinned`
// directly; Clone() returns null, so it cannot serve where a copy is needed.
class TestMaterial : public BaseMaterial {
 public:
  std::unique_ptr<BaseMaterial> Clone() const override { return nullptr; }
  void GetTextures(std::map<std::string, CTexture*>&) override {}
  void SetTexture(const std::string&, CTexture*) override {}
  void SetColor(float, float, float, float) override {}
};

TEST_F(LegacyShaderTest, PassProgramsStopAtTheFirstFailingPass) {
  gxtest::ReportCapture reports;
  CShaderCache cache;
  TestMaterial material;
  EXPECT_FALSE(cache.BuildPassPrograms(&material, 1, 0));
  EXPECT_TRUE(reports.Contains("invalid material has no passes"));
  EXPECT_FALSE(cache.BuildPassPrograms(nullptr, 1, 0));
  EXPECT_TRUE(reports.Contains("input material is null."));

  material.m_skinned = true;
  material.m_passes.emplace_back(new TestPass("glim_standard_cutout_vert", "glim_standard_cutout_frag", true));
  // The vertex text exists and the fragment text does not, so this pass fails at the source
  // lookup, before anything is compiled.
  material.m_passes.emplace_back(new TestPass("vs_ToonShader_FlatColor", "ps_no_such_text", false));
  reports.Clear();
  EXPECT_FALSE(cache.BuildPassPrograms(&material, 1, 0));
  // The failure of the second pass does not undo the first, which keeps both programs. A false
  // result therefore does not mean that the material is untouched.
  EXPECT_NE(material.m_passes[0]->m_program, nullptr) << testutil::Joined(reports.lines());
  EXPECT_NE(material.m_passes[0]->m_plainProgram, nullptr);
  EXPECT_EQ(material.m_passes[1]->m_program, nullptr);
  EXPECT_TRUE(reports.Contains("get shader code error for vert vs_ToonShader_FlatColor and frag ps_no_such_text"));
  // A disabled pass is skipped; the toon texts from the store link.
  material.m_passes[1].reset(new TestPass("vs_ToonShader_Outline", "ps_ToonShader_Outline", false));
  EXPECT_TRUE(cache.BuildPassPrograms(&material, 1, 0)) << testutil::Joined(reports.lines());
  material.m_passes[1]->m_enabled = false;
  // Dropping the program makes the skip visible: had the disabled pass been built, the pointer
  // would be set again. The changed light counts go with a fresh build of the enabled pass.
  material.m_passes[1]->m_program.reset();
  EXPECT_TRUE(cache.BuildPassPrograms(&material, 2, 1));
  EXPECT_EQ(material.m_passes[1]->m_program, nullptr);
  // Pass programs are owned by their passes and are not entered in the keyed table that the
  // standard and toon programs use.
  EXPECT_TRUE(cache.programs().empty());
}

// A skinned material's pass gets one program built with USE_SKINNING and one
// without; each failure names what failed. A vertex prefix that compiles
// only with (or only without) the define shows which build got it.
TEST_F(LegacyShaderTest, SkinnedPassesBuildWithAndWithoutTheDefine) {
  // An #error directive fails the compile whenever the preprocessor reaches it, so each text
  // builds in exactly one of the two variants.
  const std::string only_skinned = "#ifndef USE_SKINNING\n#error plain build\n#endif\n";
  const std::string only_plain = "#ifdef USE_SKINNING\n#error skinned build\n#endif\n";
  const char* const kFlat = "ps_ToonShader_FlatColor";
  // The rows show the order of the builds. For a skinned material the skinned program comes first:
  // if it fails, the plain one is not kept either, even with a text that suits it. If only the
  // plain one fails, the skinned program stays but the result is false. An unskinned material has
  // its single, plain build in `m_program`, and `m_plainProgram` stays null.
  const struct {
    const char* what;
    bool skinned;
    // A reference to one of the two strings above, which outlive the table.
    const std::string& prefix;
    const char* fragment;
    bool built, program, plain;
    const char* report;
  } cases[] = {
      {"skinned text, skinned material", true, only_skinned, kFlat, false, true, false,
       "pass probe no skin program compile error"},
      {"plain text, skinned material", true, only_plain, kFlat, false, false, false,
       "pass[0]program compile error, enabled:1"},
      {"plain text, plain material", false, only_plain, kFlat, true, true, false, ""},
      {"skinned text, plain material", false, only_skinned, kFlat, false, false, false,
       "pass probe program compile error"},
      // A vertex text as the fragment stage never compiles.
      {"broken fragment, skinned", true, only_plain, "vs_ToonShader_FlatColor", false, false, false,
       "pass[0]program compile error, enabled:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gxtest::ReportCapture reports;
    // A new cache and material for each row keep a program built for one case from satisfying the
    // next.
    CShaderCache cache;
    TestMaterial material;
    material.m_skinned = c.skinned;
    material.m_passes.emplace_back(
        new TestPass("vs_ToonShader_FlatColor", c.fragment, false, c.prefix));
    // Some reports identify the pass by this name and others by its index, as in `pass[0]`.
    material.m_passes[0]->m_shaderName = "probe";
    EXPECT_EQ(cache.BuildPassPrograms(&material, 1, 0), c.built)
        << testutil::Joined(reports.lines());
    EXPECT_EQ(material.m_passes[0]->m_program != nullptr, c.program);
    EXPECT_EQ(material.m_passes[0]->m_plainProgram != nullptr, c.plain);
    // An empty text marks the row that succeeds, where no report is looked for.
    if (*c.report) {
      EXPECT_TRUE(reports.Contains(c.report)) << testutil::Joined(reports.lines());
    }
  }
}

}  // namespace
}  // namespace gxrender
