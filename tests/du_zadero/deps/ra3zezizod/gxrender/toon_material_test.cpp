/*
 * Loads toon materials from JSON and checks what reaches their two passes, the flat colour pass
 * and the outline pass: parameters, shader prefixes, programs, render state and finally pixels.
 * The plain tests work on parameters and reported messages alone, with null for the first two load
 * arguments, while those on the GL fixture build programs or change GL state. Messages are caught
 * by a capture object that must exist before the calls it watches. GL state outlives a material,
 * so the two render-state tests set depth test and cull face back by hand at the end. The last
 * test bypasses materials, filling a definition directly and drawing with the programs the cache
 * returns.
 */
#include <gtest/gtest.h>

#include <picojson.h>

#include <cmath>

#include "gl_test_fixture.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/material_defs.h"
#include "gxrender/render_context.h"
#include "gxrender/shader_cache.h"
#include "gxrender/texture.h"
#include "gxrender/toon_material.h"
#include "gxrender_test_kit.h"
#include "shader_test_util.h"

namespace gxrender {
namespace {

// A syntax error is recorded by a non-fatal check, so the function still goes on to ask for an
// object. The text must therefore be a JSON object at the top level; picojson's own type check
// rejects anything else.
picojson::object Parse(const std::string& json) {
  picojson::value v;
  const std::string error = picojson::parse(v, json);
  EXPECT_EQ(error, "");
  return v.get<picojson::object>();
}

// Picks the getter by n, which must be 2, 3 or 4, because every other value falls through to
// GetVec4 and its four floats. A missing property gives an empty vector, which no expected list
// equals, and a component the getter leaves unwritten shows up as -99.
std::vector<float> Vec(const BasePass& pass, const std::string& name, int n) {
  std::vector<float> out(static_cast<size_t>(n), -99.0f);
  bool ok = n == 2 ? pass.GetVec2(name, out.data()) : n == 3 ? pass.GetVec3(name, out.data()) : pass.GetVec4(name, out.data());
  if (!ok) out.clear();
  return out;
}

TEST(ToonMaterialTest, LoadJsonFillsBothPasses) {
  std::string errors;
  ToonMaterial material;
  ASSERT_TRUE(material.LoadJson(nullptr, nullptr, "", &errors,
                                Parse(R"({"name": "skin", "shader": "glimmerix/toon", "shaderid": "id",
                                          "color": [1, 0.5, 0, 1], "shadeColor": [0.5, 0.5, 0.2, 1],
                                          "cutoff": 0.3, "normalScale": [2, 3, "x"], "viewSpaceBias": [0, 0, 1, 5],
                                          "outlineColor": [0.1, 0.2, 0.3, 1], "outlineWidth": 2.5,
                                          "outlineWidthMode": 1.9, "isTransparent": 1})")));
  EXPECT_EQ(errors, "");
  EXPECT_EQ(material.m_name, "skin");
  EXPECT_TRUE(material.IsToonMaterial());
  EXPECT_TRUE(material.m_transparent);
  FlatColorPass* flat = material.flat_pass();
  OutlinePass* outline = material.outline_pass();
  ASSERT_NE(flat, nullptr);
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(flat->m_shaderName, "glimmerix/toon");
  EXPECT_EQ(flat->m_shaderId, "id");
  EXPECT_EQ(Vec(*flat, "Color", 4), (std::vector<float>{1, 0.5f, 0, 1}));
  EXPECT_EQ(Vec(*flat, "normalScale", 2), (std::vector<float>{2, 3}));
  float value = -1;
  EXPECT_TRUE(flat->GetFloat("Cutoff", &value));
  EXPECT_FLOAT_EQ(value, 0.3f);
  // The JSON has no key for this one, so the load itself must supply the 0; the preset 0.3 left in
  // value would otherwise remain.
  EXPECT_TRUE(flat->GetFloat("ReceiveShadow", &value));
  EXPECT_EQ(value, 0.0f);
  // The ratio is shade colour over main colour for each channel: 0.5/1 = 0.5 and 0.5/0.5 = 1. Blue
  // would be 0.2/0, and the expected result there is 0 rather than infinity.
  EXPECT_EQ(std::vector<float>(flat->colorRatio, flat->colorRatio + 4), (std::vector<float>{0.5f, 1, 0, 1}));
  EXPECT_EQ(Vec(*outline, "viewSpaceBias", 3), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(Vec(*outline, "OutlineColor", 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 1}));
  EXPECT_EQ(Vec(*outline, "Color", 4), (std::vector<float>{1, 0.5f, 0, 1}));
  EXPECT_EQ(outline->outlineWidthMode, 1);
  // Prefixes were built by the load: no textures, world width.
  EXPECT_EQ(flat->GetVertexPrefix(), "\n");
  EXPECT_EQ(flat->GetFragmentPrefix(), "precision highp float;\n");
  EXPECT_EQ(outline->GetVertexPrefix(), "#define OUTLINE_WIDTH_WORLD\n");
  EXPECT_EQ(outline->GetFragmentPrefix(), "#define OUTLINE_COLOR_FIXED\n");
  EXPECT_TRUE(outline->m_enabled);

  // SetColor recomputes the shade colour from the stored ratio: 0.8 * 0.5 = 0.4, 0.8 * 1 = 0.8,
  // 0.8 * 0 = 0. The alpha argument 0.1 does not arrive, as Color keeps alpha 1, and the outline
  // pass keeps the colour it was loaded with.
  material.SetColor(0.8f, 0.8f, 0.8f, 0.1f);
  EXPECT_EQ(Vec(*flat, "Color", 4), (std::vector<float>{0.8f, 0.8f, 0.8f, 1}));
  EXPECT_EQ(Vec(*flat, "ShadeColor", 4), (std::vector<float>{0.4f, 0.8f, 0, 1}));
  EXPECT_EQ(Vec(*outline, "Color", 4), (std::vector<float>{1, 0.5f, 0, 1}));

  // A clone keeps the ratio and the width mode.
  std::unique_ptr<BaseMaterial> clone = material.Clone();
  // Clone returns the base type, so the cast also proves that the copy is a full toon material and
  // not a sliced base.
  auto* toon_clone = dynamic_cast<ToonMaterial*>(clone.get());
  ASSERT_NE(toon_clone, nullptr);
  EXPECT_EQ(toon_clone->m_name, "skin");
  toon_clone->SetColor(0.8f, 0.8f, 0.8f, 1.0f);
  EXPECT_EQ(Vec(*toon_clone->flat_pass(), "ShadeColor", 4), (std::vector<float>{0.4f, 0.8f, 0, 1}));
  EXPECT_EQ(toon_clone->outline_pass()->outlineWidthMode, 1);
}

// A missing or mistyped shader key only adds a message: LoadJson still returns true and both
// passes exist afterwards. Optional vectors with bad entries are left unset instead of being
// stored in part.
TEST(ToonMaterialTest, DefaultsMistypedKeysAndNotReady) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({})", "'shader' property is missing.\n"},
      {R"({"shader": 3})", "'shader' property is not a string type.\n"},
  };
  for (const Case& c : cases) {
    std::string errors;
    ToonMaterial material;
    EXPECT_TRUE(material.LoadJson(nullptr, nullptr, "", &errors, Parse(c.json)));
    EXPECT_EQ(errors, c.error);
    // No width mode: the outline pass switches itself off.
    EXPECT_EQ(material.outline_pass()->outlineWidthMode, 0);
    EXPECT_EQ(material.outline_pass()->GetVertexPrefix(), "");
    EXPECT_FALSE(material.outline_pass()->m_enabled);
    EXPECT_FALSE(material.flat_pass()->HasProperty("normalScale"));
    EXPECT_FALSE(material.outline_pass()->HasProperty("viewSpaceBias"));
  }
  ToonMaterial material;
  // A null error string is accepted. The second normalScale entry is one of the two that are used,
  // so a string there drops the whole property. For viewSpaceBias even the unused fourth entry
  // must be a number. A negative width mode leaves the outline off, as a missing one does.
  material.LoadJson(nullptr, nullptr, "", nullptr,
                    Parse(R"({"normalScale": [2, "x", 3], "viewSpaceBias": [0, 0, 1, "x"], "outlineWidthMode": -3})"));
  EXPECT_FALSE(material.flat_pass()->HasProperty("normalScale"));
  EXPECT_FALSE(material.outline_pass()->HasProperty("viewSpaceBias"));
  EXPECT_FALSE(material.outline_pass()->m_enabled);

  gxtest::ReportCapture reports;
  // This material was never loaded, so it has no passes to work on. GetTextures and SetColor must
  // report that and return; the two expected messages differ only in the closing full stop.
  ToonMaterial empty;
  std::map<std::string, CTexture*> textures;
  empty.GetTextures(textures);
  empty.SetColor(1, 1, 1, 1);
  EXPECT_EQ(reports.Count("==== de3rido error ==== material not ready."), 1);
  EXPECT_EQ(reports.Count("==== de3rido error ==== material not ready"), 1);
  empty.m_name = "m";
  empty.SetTexture("mainTexture", nullptr);
  EXPECT_TRUE(reports.Contains("Setting a null texture to material m."));
}

class ToonMaterialGLTest : public dz_test::GLTest {};

TEST_F(ToonMaterialGLTest, TexturesPassProgramsAndRenderState) {
  gxtest::ReportCapture reports;
  const uint8_t white[4] = {255, 255, 255, 255};
  CTexture main, shade;
  main.Create2D(1, 1, GL_RGBA, white);
  shade.Create2D(1, 1, GL_RGBA, white);
  ToonMaterial material;
  material.LoadJson(nullptr, nullptr, "", nullptr, Parse(R"({"outlineWidthMode": 2, "color": [1, 1, 1, 1]})"));
  // Set after the load: the texture is used but the define stays out.
  material.SetTexture("mainTexture", &main);
  material.SetTexture("shadeTexture", &shade);
  material.SetTexture("other", &shade);
  std::map<std::string, CTexture*> textures;
  material.GetTextures(textures);
  EXPECT_EQ(textures["mainTexture"], &main);
  EXPECT_EQ(textures["shadeTexture"], &shade);
  EXPECT_EQ(material.flat_pass()->GetFragmentPrefix(), "precision highp float;\n");

  // Each round builds with a fresh cache. A skinned material gets a second, plain program beside
  // the main one in both passes; an unskinned one must leave that pointer null.
  for (bool skinned : {false, true}) {
    material.m_skinned = skinned;
    CShaderCache cache;
    ASSERT_TRUE(cache.BuildPassPrograms(&material, 1, 0)) << testutil::Joined(reports.lines());
    for (const auto& pass : material.m_passes) {
      ASSERT_NE(pass->m_program, nullptr);
      EXPECT_EQ(pass->m_plainProgram != nullptr, skinned);
      EXPECT_EQ(testutil::UniformTypeMismatches(pass->m_program->program()), "");
    }
    // The order of the passes matters here: index 0 is the flat pass, which takes shadows, and
    // index 1 is the outline pass, which has its own group and no shadow group.
    EXPECT_TRUE(material.m_passes[0]->m_program->groups().count("Shadow"));
    EXPECT_FALSE(material.m_passes[1]->m_program->groups().count("Shadow"));
    EXPECT_TRUE(material.m_passes[1]->m_program->groups().count("ToonOutline"));
  }

  RenderContext context;
  // The outline pass culls front faces, so only the far side of the enlarged shell is drawn around
  // the model. Restoring must switch culling off again.
  material.outline_pass()->ApplyRenderState(context);
  GLint cull = 0;
  glGetIntegerv(GL_CULL_FACE_MODE, &cull);
  EXPECT_EQ(cull, GL_FRONT);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  material.outline_pass()->RestoreRenderState(context);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

  // Blending, or alpha to coverage with the handle's option on ES 3.
  CGLExtensionManager probe;
  probe.Probe();
  context.extensions = &probe;
  material.flat_pass()->ApplyRenderState(context);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE));
  material.flat_pass()->RestoreRenderState(context);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // With the option on, coverage is expected only where the probe finds ES 3 or higher; on a lower
  // version the same call must leave it off. Restore has to clear it in either case.
  context.alpha_to_coverage = true;
  material.flat_pass()->ApplyRenderState(context);
  EXPECT_EQ(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE), probe.IsGL3OrHigher() ? GL_TRUE : GL_FALSE);
  material.flat_pass()->RestoreRenderState(context);
  EXPECT_FALSE(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE));
  glDisable(GL_DEPTH_TEST);
  glCullFace(GL_BACK);
}

// The flat pass honours the material's side setting; without one it culls
// back faces. A clone keeps the setting.
TEST_F(ToonMaterialGLTest, FlatPassCullsByTheSideSetting) {
  // The numbers select the culled side: 0 turns culling off, 1 culls front faces and 2 culls back
  // faces. A string value counts as no setting. The face is not compared when culling is off.
  struct Case {
    const char* document;
    bool cull;
    GLenum face;
  } cases[] = {{R"({})", true, GL_BACK},
               {R"({"doubleface": 0})", false, GL_BACK},
               {R"({"doubleface": 1})", true, GL_FRONT},
               {R"({"doubleface": 2})", true, GL_BACK},
               {R"({"doubleface": "x"})", true, GL_BACK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    ToonMaterial material;
    material.LoadJson(nullptr, nullptr, "", nullptr, Parse(c.document));
    std::unique_ptr<BasePass> copy = material.flat_pass()->Clone();
    // The cast gives both list entries one type, without which the braced list could not be
    // deduced.
    for (BasePass* pass : {static_cast<BasePass*>(material.flat_pass()), copy.get()}) {
      RenderContext context;
      // Starting with back-face culling switched on makes the pass act: for setting 0 it must
      // disable culling, and for setting 1 it must change the face.
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      pass->ApplyRenderState(context);
      EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, c.cull);
      GLint face = 0;
      glGetIntegerv(GL_CULL_FACE_MODE, &face);
      if (c.cull) {
        EXPECT_EQ(static_cast<GLenum>(face), c.face);
      }
      pass->RestoreRenderState(context);
    }
  }
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glCullFace(GL_BACK);
}

// Flat colour on a camera-facing quad: lit colour when the light faces it,
// shade colour from behind. Outline in world width: the quad pushed out along
// its (radial) normals, in the fixed outline colour.
TEST_F(ToonMaterialGLTest, FlatColourAndOutlineCoverage) {
  gxtest::ReportCapture reports;
  constexpr int kSize = 32;
  testutil::ColorTarget target(kSize);

  CShaderCache cache;
  ToonMaterialDef def;
  def.receive_shadow = 0.0f;
  def.outline_color_mode = 1;
  def.outline_width_mode = 1;
  def.outline_width = 50.0f;  // 0.5 world units
  def.outline_color[0] = 0.0f;
  def.outline_color[1] = 1.0f;
  def.outline_color[2] = 0.0f;
  const float shade[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  std::copy(shade, shade + 4, def.shade_color);
  // One call yields both programs: the flat one is returned and the outline one is stored in the
  // definition, which is why the definition is passed by pointer and checked afterwards.
  CShaderProgram* flat = cache.GetToonPrograms(&def, 1, 0);
  ASSERT_NE(flat, nullptr) << testutil::Joined(reports.lines());
  ASSERT_NE(def.outline_program, nullptr) << testutil::Joined(reports.lines());

  RenderContext context;
  // The view moves the quad to z = -3 and the projection scales z by -0.1, giving depth 0.3,
  // inside the clip range. x and y pass unscaled, so the edges at -0.5 and 0.5 fall on pixels 8
  // and 24 of 32.
  context.projection[10] = -0.1f;
  context.view[14] = -3.0f;
  LightRecord lights[kLightTableSize];
  lights[0].type = 1;
  lights[0].diffuse[0] = lights[0].diffuse[1] = lights[0].diffuse[2] = 1.0f;
  lights[0].intensity = 1.0f;
  context.lights = lights;
  context.directional_light_count = 1;

  const float h = 0.5f;
  const float quad[] = {-h, -h, 0, h, -h, 0, -h, h, 0, h, h, 0};
  // One over the square root of two, which makes the diagonal normals unit length. A push of 0.5
  // moves a corner by about 0.354 along each axis, from 0.5 to 0.854.
  const float r = 0.70710678f;
  const float radial[] = {-r, -r, 0, r, -r, 0, -r, r, 0, r, r, 0};
  const float facing[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  const float uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
  // Clears to alpha 0, so alpha tells covered pixels from untouched ones. The arrays are read from
  // client memory and are disabled after the draw, since enabled attributes would otherwise keep
  // pointing at these locals. Attribute 1 has no array and takes the constant set by
  // glVertexAttrib4f. With culling off, the winding of the strip does not matter.
  auto draw = [&](CShaderProgram* program, const float* normals) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    program->Use();
    program->UpdateUniforms(&def, &context, Mat4());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, normals);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 0, uv);
    glVertexAttrib4f(1, 1, 1, 1, 1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    for (GLuint a : {0u, 2u, 3u}) glDisableVertexAttribArray(a);
    program->Unuse();
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  // Rows start at the bottom, as glReadPixels delivers them, with four bytes a pixel: (16, 16)
  // channel 0 is byte (16 * 32 + 16) * 4 = 2112.
  auto at = [&](const std::vector<uint8_t>& p, int i, int j, int k) { return int(p[(j * kSize + i) * 4 + k]); };

  for (float z : {1.0f, -1.0f}) {
    lights[0].direction[2] = z;
    const std::vector<uint8_t> pixels = draw(flat, facing);
    // Inside the quad (pixels 8..23), the lit white or the shade colour.
    for (int k = 0; k < 3; ++k) {
      // The shade channels 0.2, 0.4 and 0.6 become 51, 102 and 153; the tolerance of 2 allows for
      // rounding in the shader and the target.
      const int expected = z > 0 ? 255 : static_cast<int>(std::lround(shade[k] * 255.0f));
      EXPECT_NEAR(at(pixels, 16, 16, k), expected, 2) << "light z " << z << " channel " << k;
    }
    EXPECT_EQ(at(pixels, 12, 20, 3), 255);
    EXPECT_EQ(at(pixels, 2, 2, 3), 0);  // outside the quad
  }
  const std::vector<uint8_t> outline = draw(def.outline_program, radial);
  // The pushed square reaches about 0.85: pixel 4 (x = -0.72) is outline,
  // pixel 1 (x = -0.91) is not.
  EXPECT_EQ(at(outline, 4, 16, 1), 255);
  EXPECT_EQ(at(outline, 4, 16, 0), 0);
  EXPECT_EQ(at(outline, 1, 16, 3), 0);
  EXPECT_EQ(at(outline, 16, 4, 1), 255);

}

}  // namespace
}  // namespace gxrender
