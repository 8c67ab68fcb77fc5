#include <gtest/gtest.h>

#include <picojson.h>

#include "gl_test_fixture.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/render_context.h"
#include "gxrender/shader_cache.h"
#include "gxrender/texture.h"
#include "gxrender/toon_material.h"
#include "gxrender_test_kit.h"
#include "shader_test_util.h"

namespace gxrender {
namespace {

picojson::object Parse(const std::string& json) {
  picojson::value v;
  const std::string error = picojson::parse(v, json);
  EXPECT_EQ(error, "");
  return v.get<picojson::object>();
}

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
  EXPECT_TRUE(flat->GetFloat("ReceiveShadow", &value));
  EXPECT_EQ(value, 0.0f);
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

  material.SetColor(0.8f, 0.8f, 0.8f, 0.1f);
  EXPECT_EQ(Vec(*flat, "Color", 4), (std::vector<float>{0.8f, 0.8f, 0.8f, 1}));
  EXPECT_EQ(Vec(*flat, "ShadeColor", 4), (std::vector<float>{0.4f, 0.8f, 0, 1}));
  EXPECT_EQ(Vec(*outline, "Color", 4), (std::vector<float>{1, 0.5f, 0, 1}));

  // A clone keeps the ratio and the width mode.
  std::unique_ptr<BaseMaterial> clone = material.Clone();
  auto* toon_clone = dynamic_cast<ToonMaterial*>(clone.get());
  ASSERT_NE(toon_clone, nullptr);
  EXPECT_EQ(toon_clone->m_name, "skin");
  toon_clone->SetColor(0.8f, 0.8f, 0.8f, 1.0f);
  EXPECT_EQ(Vec(*toon_clone->flat_pass(), "ShadeColor", 4), (std::vector<float>{0.4f, 0.8f, 0, 1}));
  EXPECT_EQ(toon_clone->outline_pass()->outlineWidthMode, 1);
}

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
  material.LoadJson(nullptr, nullptr, "", nullptr,
                    Parse(R"({"normalScale": [2, "x", 3], "viewSpaceBias": [0, 0, 1, "x"], "outlineWidthMode": -3})"));
  EXPECT_FALSE(material.flat_pass()->HasProperty("normalScale"));
  EXPECT_FALSE(material.outline_pass()->HasProperty("viewSpaceBias"));
  EXPECT_FALSE(material.outline_pass()->m_enabled);

  gxtest::ReportCapture reports;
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

  for (bool skinned : {false, true}) {
    material.m_skinned = skinned;
    CShaderCache cache;
    ASSERT_TRUE(cache.BuildPassPrograms(&material, 1, 0)) << testutil::Joined(reports.lines());
    for (const auto& pass : material.m_passes) {
      ASSERT_NE(pass->m_program, nullptr);
      EXPECT_EQ(pass->m_plainProgram != nullptr, skinned);
      EXPECT_EQ(testutil::UniformTypeMismatches(pass->m_program->program()), "");
    }
    EXPECT_TRUE(material.m_passes[0]->m_program->groups().count("Shadow"));
    EXPECT_FALSE(material.m_passes[1]->m_program->groups().count("Shadow"));
    EXPECT_TRUE(material.m_passes[1]->m_program->groups().count("ToonOutline"));
  }

  RenderContext context;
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
  context.alpha_to_coverage = true;
  material.flat_pass()->ApplyRenderState(context);
  EXPECT_EQ(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE), probe.IsGL3OrHigher() ? GL_TRUE : GL_FALSE);
  material.flat_pass()->RestoreRenderState(context);
  EXPECT_FALSE(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE));
  glDisable(GL_DEPTH_TEST);
  glCullFace(GL_BACK);
}

}  // namespace
}  // namespace gxrender
