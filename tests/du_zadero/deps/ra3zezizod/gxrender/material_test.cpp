// Materials and passes: the property store, the PBR and standard document
// readers (prefixes, program keys, uniform groups, units), the GL state a
// pass leaves behind, and which program a draw uses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gl_test_fixture.h"
#include "comma_locale.h"
#include "gltf_test_writer.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/pbr_material.h"
#include "gxrender/render_context.h"
#include "gxrender/shader_program.h"
#include "gxrender/shader_uniforms.h"
#include "gxrender/standard_material.h"
#include "gxrender/texture.h"
#include "gxrender_test_kit.h"

namespace gxrender {
namespace {

// A parse error is recorded as a test failure but does not stop the test: the caller gets an empty
// object and goes on. A root that is valid JSON but not an object also becomes an empty object,
// without a failure of its own.
picojson::object Doc(const std::string& text) {
  picojson::value value;
  const std::string error = picojson::parse(value, text);
  EXPECT_TRUE(error.empty()) << error;
  return value.is<picojson::object>() ? value.get<picojson::object>() : picojson::object();
}

// The smallest concrete pass. Its key map ties document names, used by the setters, to property
// names, used by the getters: SetTexture("t") is read back with GetTexture("T"). A document name
// outside these four stores nothing.
class TestPass : public BasePass {
 public:
  TestPass() { m_keyMap = {{"a", "A"}, {"t", "T"}, {"v", "V"}, {"c", "C"}}; }
  void BuildUniformGroups(UniformGroupMap&, GLuint) override {}
  std::string GetVertexShaderName() const override { return "v"; }
  std::string GetFragmentShaderName() const override { return "f"; }
  // The new pass gets its key map from its constructor; CopyTo then transfers the state that a
  // clone is meant to share.
  std::unique_ptr<BasePass> Clone() const override {
    auto pass = std::make_unique<TestPass>();
    CopyTo(pass.get());
    return pass;
  }
};

// Fake textures: only their addresses are stored.
CTexture* FakeTexture(int n) { return reinterpret_cast<CTexture*>(static_cast<uintptr_t>(0x1000 * n)); }

TEST(PassPropertyStore, SettersGettersAndUnits) {
  gxtest::ReportCapture capture;
  TestPass pass;
  pass.SetFloat("unknown", 1.0f);
  const float v3[3] = {1, 2, 3};
  pass.SetVec3("unknown", v3);
  EXPECT_TRUE(pass.m_properties.empty());
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"==== de3rido error ==== no json key named unknown"})
      << "only SetVec3 reports an unknown key";

  // SetTexture on an existing record swaps the texture and keeps its unit, while AddTexture takes
  // the next free unit even for a name already stored. After two sets and one add, "T" has moved
  // from unit 0 to unit 1 and the unit count is 2, yet there is still one record. The count
  // therefore tells how many units were handed out, not how many textures are held.
  pass.SetTexture("t", FakeTexture(1));
  pass.SetTexture("t", FakeTexture(2));  // replaced, unit kept
  CTexture* texture = nullptr;
  int unit = -1;
  ASSERT_TRUE(pass.GetTexture("T", &texture, &unit));
  EXPECT_EQ(texture, FakeTexture(2));
  EXPECT_EQ(unit, 0);
  EXPECT_EQ(pass.GetTextureUnitCount(), 1);
  pass.AddTexture("t", FakeTexture(3));  // a new unit for the same name
  ASSERT_TRUE(pass.GetTexture("T", &texture, &unit));
  EXPECT_EQ(unit, 1);
  EXPECT_EQ(pass.GetTextureUnitCount(), 2);
  EXPECT_EQ(pass.m_properties.size(), 1u);
  // The cast gives the argument the 2D texture type, which a bare nullptr would leave open.
  pass.AddTexture("t", static_cast<CTexture*>(nullptr));
  pass.AddTexture("x", FakeTexture(4));
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== trying to add empty tex t"));
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== no json key named x"));
  pass.SetTexture("t", nullptr);
  EXPECT_TRUE(pass.GetTexture("T", &texture, &unit)) << "a null texture is ignored";

  // A vec4 and a texture slot have the same size: the kind tells them apart.
  const float v4[4] = {1, 2, 3, 4};
  pass.SetVec4("v", v4);
  // The marker value shows that a refused lookup leaves the caller's pointer as it was.
  texture = FakeTexture(9);
  EXPECT_FALSE(pass.GetTexture("V", &texture, &unit));
  EXPECT_EQ(texture, FakeTexture(9));
  float out4[4] = {0, 0, 0, 0};
  // Unlike GetTexture, the number getters return true as soon as a record with that name exists,
  // whatever its kind, and write to the output just when the kind fits. Callers have to initialise
  // the output first: here it stays 0, and in the vec3 lookup below it stays 7.
  EXPECT_TRUE(pass.GetVec4("T", out4)) << "the record exists";
  EXPECT_EQ(out4[0], 0.0f) << "but holds no vec4";
  float out3[3] = {7, 7, 7};
  EXPECT_TRUE(pass.GetVec3("V", out3));
  EXPECT_EQ(out3[0], 7.0f);
  EXPECT_TRUE(pass.GetVec4("V", out4));
  EXPECT_EQ(std::memcmp(out4, v4, sizeof v4), 0);
  EXPECT_FALSE(pass.GetFloat("missing", out4));
  // Overwriting in place keeps the list short; a new kind replaces the old.
  pass.SetFloat("v", 0.5f);
  float f = 0;
  EXPECT_TRUE(pass.GetFloat("V", &f));
  EXPECT_EQ(f, 0.5f);
  pass.SetInt("a", 3);
  int i = 0;
  EXPECT_TRUE(pass.GetInt("A", &i));
  EXPECT_EQ(i, 3);
  Mat4 m;
  m[12] = 5;
  pass.SetMat4("c", m);
  float out16[16];
  EXPECT_TRUE(pass.GetMat4("C", out16));
  EXPECT_EQ(out16[12], 5.0f);
  // The four records are T, V, A and C. V was written first as a vec4 and then as a float, but it
  // still counts once.
  EXPECT_EQ(pass.m_properties.size(), 4u);
  CCubeTexture* cube = nullptr;
  EXPECT_FALSE(pass.GetCubeTexture("T", &cube, &unit)) << "a 2D texture is no cube";
}

TEST(PassPropertyStore, MaterialCloneReadinessAndCopy) {
  BasicPBRMaterial material;
  EXPECT_TRUE(material.IsReady()) << "no passes";
  // The qualified call bypasses the override in BasicPBRMaterial to reach the base reader, which
  // returns false while the pass list is empty.
  EXPECT_FALSE(material.BaseMaterial::LoadJson(nullptr, nullptr, "", "", Doc("{}"))) << "the base reader needs passes";
  auto pass = std::make_unique<TestPass>();
  pass->m_doubleFace = 2;
  pass->m_shaderName = "s";
  // Fills the prefix cache before cloning, so that the empty cache found in the clone later means
  // it was left behind rather than never built.
  pass->GetVertexPrefix();
  const float v4[4] = {1, 2, 3, 4};
  pass->SetVec4("v", v4);
  material.m_passes.push_back(std::move(pass));
  // A null entry must not block readiness, as the later IsReady checks show, and Clone has to keep
  // it in place so that pass indices match between the two materials.
  material.m_passes.push_back(nullptr);
  material.m_name = "m";
  material.m_skinned = true;
  material.m_transparent = true;
  // The first pass is enabled and has no program yet, which is enough to make the material not
  // ready.
  EXPECT_FALSE(material.IsReady());
  material.m_passes[0]->m_enabled = false;
  EXPECT_TRUE(material.IsReady()) << "a disabled pass needs no program";
  material.m_passes[0]->m_enabled = true;
  auto program = std::make_shared<CShaderProgram>();
  material.m_passes[0]->m_program = program;
  EXPECT_TRUE(material.IsReady());

  std::unique_ptr<BaseMaterial> clone = material.Clone();
  ASSERT_TRUE(dynamic_cast<BasicPBRMaterial*>(clone.get()));
  EXPECT_EQ(clone->m_name, "m");
  EXPECT_TRUE(clone->m_skinned);
  // The clone takes over the name, the skinning flag, the programs and the stored properties. The
  // transparency flag, the double-face value, the shader name and the cached prefixes start
  // afresh, so code that needs them on a clone has to set them again.
  EXPECT_FALSE(clone->m_transparent);
  ASSERT_EQ(clone->m_passes.size(), 2u);
  EXPECT_EQ(clone->m_passes[1], nullptr);
  BasePass& copy = *clone->m_passes[0];
  EXPECT_EQ(copy.m_program, program) << "programs are shared";
  float out[4] = {};
  EXPECT_TRUE(copy.GetVec4("V", out));
  EXPECT_EQ(out[3], 4.0f);
  EXPECT_EQ(copy.m_doubleFace, 0.0f);
  EXPECT_TRUE(copy.m_shaderName.empty());
  EXPECT_TRUE(copy.m_vertexPrefixCache.empty());
  material.m_passes[0]->CopyTo(material.m_passes[0].get());  // onto itself: nothing lost
  // A copy that emptied its destination before reading the source would leave no record here.
  EXPECT_EQ(material.m_passes[0]->m_properties.size(), 1u);
}

// ---- document materials -----------------------------------------------------

class MaterialTest : public dz_test::GLTest {
 protected:
  // The base fixture runs first, and the cache is built on a raw pointer to the probe, so the
  // probe has to exist before it. The images are real 2x2 PNG files that the loader can read; a
  // name that is not in this list, such as missing.png, serves the tests as a failed load.
  void SetUp() override {
    dz_test::GLTest::SetUp();
    probe_.reset(new CGLExtensionManager());
    cache_.reset(new CCacheResourceManager(probe_.get()));
    dir_ = gxtest::ScratchDir();
    for (const char* name : {"albedo.png", "alpha.png", "normal.png", "emissive.png", "mask.png", "metal.png",
                             "rough.png", "ao.png", "disp.png", "spec.png"}) {
      gxtest::WriteFile(dir_ + "/" + name, gxtest::EncodePNG(2, 2, 4, gxtest::Solid(2, 2, 9, 9, 9, 255)));
    }
  }
  // Runs in the reverse order of SetUp: the cache goes before the probe it points to, and the base
  // fixture is torn down after both are gone.
  void TearDown() override {
    cache_.reset();
    probe_.reset();
    dz_test::GLTest::TearDown();
  }
  // Reads a document with the fixture's default scene. A failed load marks the test as failed, but
  // the material is still returned for inspection.
  std::unique_ptr<BasicPBRMaterial> Pbr(const std::string& json) {
    auto material = std::make_unique<BasicPBRMaterial>();
    EXPECT_TRUE(material->LoadJson(cache_.get(), &scene_, dir_, "", Doc(json)));
    return material;
  }
  // The scene is passed in because some tests need its lighting values and others pass null to see
  // the reader work without one.
  std::unique_ptr<CStandardMaterial> Standard(const std::string& json, MetaScene* scene) {
    auto material = std::make_unique<CStandardMaterial>();
    EXPECT_TRUE(material->LoadJson(cache_.get(), scene, dir_, "", Doc(json)));
    return material;
  }
  // Looks a name up as a 2D texture and then as a cube, because each getter refuses the other
  // kind. The result starts at -1, which is no valid unit, so a name that was never stored is not
  // mistaken for unit 0.
  static int Unit(const BasePass& pass, const char* name) {
    int unit = -1;
    CTexture* texture = nullptr;
    CCubeTexture* cube = nullptr;
    if (!pass.GetTexture(name, &texture, &unit)) pass.GetCubeTexture(name, &cube, &unit);
    return unit;
  }
  // Collects just the names of the uniform groups, with 0 in place of a real program. Sorting them
  // keeps the comparisons independent of the map's own order.
  static std::vector<std::string> Groups(BasePass& pass) {
    UniformGroupMap groups;
    pass.BuildUniformGroups(groups, 0);
    std::vector<std::string> names;
    for (const auto& entry : groups) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    return names;
  }
  // Demands a line break after the text, so "#define ALPHATEST 0.5" does not match a line ending
  // in 0.55. The start is not anchored. A text with breaks inside it also checks that its lines
  // follow each other directly.
  static bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

  std::unique_ptr<CGLExtensionManager> probe_;
  std::unique_ptr<CCacheResourceManager> cache_;
  MetaScene scene_;
  std::string dir_;
};

TEST_F(MaterialTest, PbrShaderOnlyDocument) {
  auto material = Pbr(R"({"shader":"glimmerix/glim_standard_cutout"})");
  auto& pass = static_cast<BasicPBRPass&>(*material->m_passes.at(0));
  EXPECT_EQ(pass.m_shaderId, "glimmerix/glim_standard_cutout");
  EXPECT_EQ(material->m_name, "glimmerix/glim_standard_cutout");
  EXPECT_EQ(pass.m_renderMode, 0);
  EXPECT_FALSE(material->m_transparent);
  float v[4] = {};
  for (const char* name : {"diffuse", "fogColor", "specular"}) {
    ASSERT_TRUE(pass.GetVec4(name, v)) << name;
    // The default colour is four ones, which add up to 4.
    EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 4.0f) << name;
  }
  float opacity = 0;
  EXPECT_TRUE(pass.GetFloat("opacity", &opacity));
  EXPECT_EQ(opacity, 1.0f);
  // These are the three colours and the opacity, so a document that names nothing but its shader
  // gets no other property.
  EXPECT_EQ(pass.m_properties.size(), 4u);
  const std::string vertex = pass.m_vertexPrefixCache;
  // rfind with start position 0 can match just at the beginning, which makes this a test for the
  // leading text.
  EXPECT_EQ(vertex.rfind("#define SHADER_NAME glimmerix/glim_standard_cutout\n#define GAMMA_FACTOR 1.0\n"
                         "#define MAX_BONES 72\nuniform mat4 modelMatrix;\n",
                         0),
            0u)
      << vertex;
  // The first "USE_" in the text has to be the one inside USE_COLOR, which belongs to the fixed
  // part of the prefix. A feature define such as USE_MAP placed ahead of it would make the two
  // positions differ.
  EXPECT_EQ(vertex.find("USE_"), vertex.find("USE_COLOR")) << "no feature defines";
  // Without a doubleface entry the two prefixes differ: the fragment one defines DOUBLE_SIDED and
  // the vertex one does not. A value of 1 puts it into both, and a value of -1 removes it from the
  // fragment prefix, as the tests below check.
  EXPECT_FALSE(Has(vertex, "#define DOUBLE_SIDED"));
  const std::string tail = "#ifdef USE_SKINNING\n    attribute vec4 skinIndex;\n    attribute vec4 skinWeight;\n#endif\n"
                           "#define NUM_CLIPPING_PLANES 0\n\n";
  EXPECT_EQ(vertex.substr(vertex.size() - tail.size()), tail);
  EXPECT_EQ(pass.m_fragmentPrefixCache,
            "precision highp float;\nprecision highp int;\n#define SHADER_NAME glimmerix/glim_standard_cutout\n"
            "#define STANDARD\n#define ALPHATEST 0.0\n#define GAMMA_FACTOR 1.0\n#define DOUBLE_SIDED\n"
            "uniform mat4 viewMatrix;\nuniform vec3 cameraPosition;\n#define NUM_CLIPPING_PLANES 0\n");
  EXPECT_EQ(pass.GetProgramKey(), "glimmerix/glim_standard_cutout-Cutout-");
  EXPECT_EQ(pass.GetFragmentShaderName(), "glim_standard_cutout_frag");
  // These four groups come with a document that uses no features; the longer lists in other tests
  // add to them.
  EXPECT_EQ(Groups(pass), (std::vector<std::string>{"App", "Common", "Occu", "Skinning"}));
}

// Shader defines are GLSL: "0,5" would not compile (or split into two
// arguments), whatever locale the application and its streams use.
TEST_F(MaterialTest, PbrAlphaTestDefineIgnoresTheApplicationLocale) {
  // The guard has to be in place before the document is read and stay alive until then, because
  // the prefixes are built and cached during loading.
  dz_test::CommaNumbers comma(true);
  if (!comma.active()) GTEST_SKIP() << "no comma locale (localedef missing)";
  auto material = Pbr(R"({"shader":"glimmerix/glim_standard_cutout","alphatestref":0.5})");
  EXPECT_TRUE(Has(material->m_passes.at(0)->m_fragmentPrefixCache, "#define ALPHATEST 0.5"))
      << material->m_passes.at(0)->m_fragmentPrefixCache;
}

TEST_F(MaterialTest, PbrTexturesUnitsPrefixesAndGroups) {
  gxtest::ReportCapture capture;
  // The document mixes entries that count with entries the reader turns down: an empty map name, a
  // displacement switch of 2, a colour with three numbers, a vector holding a string, a file that
  // does not exist and u_scroll on its own. The normal map, in contrast, is loaded with its switch
  // at just 0.5.
  auto material = Pbr(R"({"shader":"glimmerix/glim_standard_cutout","albedomap":"albedo.png","alphamap":"",
      "specularmap":"spec.png","aomap":"ao.png","usedisplacementmap":2,"displacementmap":"disp.png",
      "roughnessmap":"rough.png","metalness_smoothness_map":"metal.png","smoothness":0.5,
      "usenormalmap":0.5,"normalmap":"normal.png","emissivemap":"missing.png","fogdensity":0.1,
      "clearcoat":0.2,"alphatestref":0.5,"isTransparent":1,"diffusecolor":[0.5,0.5,0.5],
      "tilingoffset":[2,3,0.25,0.5],"normalscale":[1,"x"],"envreflectionmode":1,"doubleface":1,
      "_UseScrollingEffect":1,"_ScrollingEffectSpeedX":0.2,"_ScrollingEffectSpeedY":0.1,
      "_ScrollingEffectMask":"mask.png","u_scroll":1})");
  EXPECT_EQ(capture.Count("==== de3rido error ==== load texture failed: missing.png"), 1);
  EXPECT_FALSE(capture.Contains("failed: alpha")) << "an empty name is not reported";
  BasePass& pass = *material->m_passes.at(0);
  EXPECT_TRUE(material->m_transparent);
  // Units in reading order among the textures present.
  EXPECT_EQ(Unit(pass, "map"), 0);
  // The order is that of the reader, not of the document: picojson keeps the members of an object
  // in a sorted map. Textures that were refused or failed to load use up no unit, so the numbers
  // run from 0 to 6 without a gap.
  EXPECT_EQ(Unit(pass, "specularMap"), 1);
  EXPECT_EQ(Unit(pass, "aoMap"), 2);
  EXPECT_EQ(Unit(pass, "roughnessMap"), 3);
  EXPECT_EQ(Unit(pass, "metalnessMap"), 4);
  EXPECT_EQ(Unit(pass, "normalMap"), 5);
  EXPECT_EQ(Unit(pass, "_ScrollingEffectMask"), 6);
  EXPECT_FALSE(pass.HasProperty("displacementMap")) << "usedisplacementmap must be exactly 1";
  EXPECT_FALSE(pass.HasProperty("alphaMap")) << "an empty name loads nothing";
  EXPECT_FALSE(pass.HasProperty("normalScale"));
  EXPECT_FALSE(pass.HasProperty("uvScrollSpeed"));
  float v[9] = {};
  ASSERT_TRUE(pass.GetVec4("diffuse", v));
  EXPECT_EQ(v[0], 1.0f) << "three numbers give the default";
  ASSERT_TRUE(pass.GetMat3("uvTransform", v));
  // The first two numbers of tilingoffset become the scale and the last two the offset, stored
  // column by column with the offset in elements 6 and 7. A texture coordinate of (1, 1) would map
  // to (2 + 0.25, 3 + 0.5) = (2.25, 3.5).
  EXPECT_EQ(std::vector<float>(v, v + 9), (std::vector<float>{2, 0, 0, 0, 3, 0, 0.25f, 0.5f, 1}));
  // The two separate speed entries of the document end up in one vec2, X first.
  ASSERT_TRUE(pass.GetVec2("_ScrollingEffectSpeed", v));
  EXPECT_FLOAT_EQ(v[0], 0.2f);
  EXPECT_FLOAT_EQ(v[1], 0.1f);
  const std::string fragment = pass.m_fragmentPrefixCache;
  for (const char* line : {"#define ALPHATEST 0.5", "#define USE_MAP", "#define ENVMAP_MODE_REFLECTION",
                           "#define USE_AOMAP", "#define USE_NORMALMAP", "#define USE_SPECULARMAP",
                           "#define USE_ROUGHNESSMAP", "#define USE_METALNESSMAP", "#define DOUBLE_SIDED",
                           "#define _USE_SCROLLEFFECT_ON"}) {
    EXPECT_TRUE(Has(fragment, line)) << line;
  }
  // The reflection define checked above follows envreflectionmode even when no environment map is
  // set, whereas USE_ENVMAP needs the texture itself.
  EXPECT_FALSE(Has(fragment, "#define USE_ENVMAP"));
  EXPECT_TRUE(Has(pass.m_vertexPrefixCache, "#define DOUBLE_SIDED"));
  EXPECT_TRUE(Has(pass.m_vertexPrefixCache, "#define ENVMAP_MODE_REFLECTION"));
  EXPECT_EQ(pass.GetProgramKey(),
            "glimmerix/glim_standard_cutout-BaseMap-SpecularMap-AoMap-NormalMap-RoughnessMap-MetalnessMap-"
            "DoubleSided-ScrollingEffectMask-Cutout-");
  // ClearCoat, Fog and Smoothness are here because of the plain numbers clearcoat, fogdensity and
  // smoothness; the map and mask groups belong to textures that were loaded. The albedo has no
  // group of its own.
  EXPECT_EQ(Groups(pass), (std::vector<std::string>{"AOMap", "App", "ClearCoat", "Common", "Fog", "MetalnessMap",
                                                    "NormalMap", "Occu", "RoughnessMap", "ScrollingMask", "Skinning",
                                                    "Smoothness", "SpecularMap"}));
  // The main-texture operations.
  std::map<std::string, CTexture*> textures;
  material->GetTextures(textures);
  CTexture* albedo = textures.at("mainTexture");
  ASSERT_NE(albedo, nullptr);
  CTexture* other = cache_->GetWhiteColorTexture();
  capture.Clear();
  // Callers address the albedo as "mainTexture". The property name "map" is refused as an invalid
  // key, and a null texture is refused even under the right name, with one report for each call.
  material->SetTexture("map", other);
  material->SetTexture("mainTexture", nullptr);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "==== de3rido error ==== invalid key map for mat glimmerix/glim_standard_cutout",
                                 "==== de3rido error ==== Setting a null texture to material glimmerix/glim_standard_cutout"}));
  material->SetTexture("mainTexture", other);
  material->GetTextures(textures);
  EXPECT_EQ(textures.at("mainTexture"), other);
  EXPECT_EQ(Unit(pass, "map"), 0) << "the albedo keeps its unit";
  EXPECT_EQ(pass.GetProgramKey().find("EmissiveMap"), std::string::npos);
  // SetColor overwrites the stored diffuse value, alpha included, so the default of ones left by
  // the three-number colour is gone.
  material->SetColor(0.1f, 0.2f, 0.3f, 0.4f);
  ASSERT_TRUE(pass.GetVec4("diffuse", v));
  EXPECT_FLOAT_EQ(v[3], 0.4f);
}

TEST_F(MaterialTest, PbrModesDoubleFaceAndEnvironment) {
  struct Case {
    const char* shader;
    int mode;
    const char* tag;
    const char* define;
  } cases[] = {{"a_cutout_fade", 0, "-Cutout-", "#define ALPHATEST 0.0"},
               {"a_transparent_fade", 1, "-Transparent-", "#define TRANSPARENT"},
               {"a_fade", 2, "-Fade-", "#define FADE"},
               {"plain", 0, "-Cutout-", "#define ALPHATEST 0.0"}};
  // The mode is derived from words in the shader id, and the order of precedence matters:
  // "a_cutout_fade" is cutout although it contains "fade", "a_transparent_fade" is transparent,
  // and an id with none of these words falls back to cutout, mode 0.
  for (const Case& c : cases) {
    auto material = Pbr(std::string(R"({"shader":")") + c.shader + R"(","doubleface":-1})");
    auto& pass = static_cast<BasicPBRPass&>(*material->m_passes[0]);
    EXPECT_EQ(pass.m_renderMode, c.mode) << c.shader;
    EXPECT_EQ(pass.GetProgramKey(), std::string(c.shader) + c.tag);
    EXPECT_TRUE(Has(pass.m_fragmentPrefixCache, c.define)) << c.shader;
    EXPECT_FALSE(Has(pass.m_fragmentPrefixCache, "#define DOUBLE_SIDED")) << "negative double face";
    EXPECT_EQ(pass.GetFragmentShaderName(), "glim_standard_specular_cutout_frag");
  }
  // An environment map set directly; prefixes computed afterwards.
  BasicPBRPass pass;
  pass.m_shaderId = "s";
  pass.AddTexture("envmap", cache_->GetWhiteCubeTexture());
  pass.m_envBlendMode = 2;
  pass.m_envReflectionMode = 1;
  // Blend mode 2 becomes the Mix tag and reflection mode 1 the Reflection tag. Both follow the
  // mode tag, while the tags of ordinary maps such as BaseMap stand before it.
  EXPECT_EQ(pass.GetProgramKey(), "s-Cutout-EnvMap-EnvMapBlendMix-EnvMapModeReflection-");
  EXPECT_TRUE(Has(pass.GetVertexPrefix(), "#define USE_ENVMAP\n#define ENVMAP_MODE_REFLECTION"));
  EXPECT_TRUE(Has(pass.GetFragmentPrefix(), "#define USE_ENVMAP\n#define ENVMAP_TYPE_CUBE\n#define ENVMAP_BLENDING_MIX"));
  // The prefixes were computed by the calls just above and are kept from then on. Textures and
  // modes that should show up as defines have to be set before the first call to GetVertexPrefix
  // or GetFragmentPrefix.
  pass.AddTexture("albedomap", cache_->GetWhiteColorTexture());
  EXPECT_FALSE(Has(pass.GetVertexPrefix(), "#define USE_MAP")) << "cached before: no define";
  EXPECT_FALSE(Has(pass.GetFragmentPrefix(), "#define USE_MAP"));
  EXPECT_EQ(Groups(pass), (std::vector<std::string>{"App", "Common", "EnvMap", "Occu", "Skinning"}));
  // Shader ids only starting like the cutout one take the specular shader.
  pass.m_shaderId = "glimmerix/glim_standard_cutout2";
  EXPECT_EQ(pass.GetFragmentShaderName(), "glim_standard_specular_cutout_frag");
}

TEST_F(MaterialTest, ProgramKeysOfTheWorkedExamples) {
  auto pbr = Pbr(R"({"shader":"glimmerix/glim_standard_cutout","albedomap":"albedo.png","usenormalmap":1,
      "normalmap":"normal.png"})");
  EXPECT_EQ(pbr->m_passes[0]->GetProgramKey(), "glimmerix/glim_standard_cutout-BaseMap-NormalMap-Cutout-");
  auto standard = Standard(R"({"shader":"S","rendermode":2,"albedomap":"albedo.png","emissive":[1,1,1,1]})", nullptr);
  // The standard key runs its parts together without separators: "S", then "_2" for the render
  // mode, then "map", "emissive" and "doubleSided". The last part appears although the document
  // has no doubleface entry; the bare document below needs -1 to drop it.
  EXPECT_EQ(standard->m_passes[0]->GetProgramKey(), "S_2mapemissivedoubleSided");
  auto bare = Standard(R"({"shader":"S","doubleface":-1})", nullptr);
  EXPECT_EQ(bare->m_passes[0]->GetProgramKey(), "S_0");
}

TEST_F(MaterialTest, NullCacheReportsTextureLoads) {
  gxtest::ReportCapture capture;
  BasicPBRMaterial pbr;
  // Loading still succeeds when no texture can be fetched. Each texture that is named gives one
  // report with the name as written in the document, and the null scene is accepted too.
  EXPECT_TRUE(pbr.LoadJson(nullptr, nullptr, "", "", Doc(R"({"albedomap":"a.png","envmap":"sky"})")));
  CStandardMaterial standard;
  EXPECT_TRUE(standard.LoadJson(nullptr, nullptr, "", "", Doc(R"({"metalnessMap":"m.png"})")));
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"==== de3rido error ==== load texture failed: a.png",
                                                       "==== de3rido error ==== load texture failed: sky",
                                                       "==== de3rido error ==== load texture failed: m.png"}));
  // The slot operations on a material without passes.
  capture.Clear();
  CStandardMaterial empty;
  std::map<std::string, CTexture*> textures;
  empty.GetTextures(textures);
  empty.SetColor(1, 1, 1, 1);
  empty.SetTexture("mainTexture", FakeTexture(1));
  // One report each from GetTextures, SetColor and SetTexture. None of them may touch a first pass
  // that does not exist, and GetTextures leaves the map empty.
  EXPECT_EQ(capture.Count("==== de3rido error ==== material not ready"), 3);
  EXPECT_TRUE(textures.empty());
  EXPECT_EQ(empty.GetMainTexture(), nullptr);
}

TEST_F(MaterialTest, StandardDocumentsAndScene) {
  MetaScene lit;
  // The rows get the values 1 to 7 so that a mixed-up row would show: unity_SHC is expected to
  // start with 7, which is the last row, sh[6].
  for (int i = 0; i < 7; ++i) lit.sh[i][0] = static_cast<float>(i + 1);
  lit.shadow_distance = 12;
  lit.light_shadow_data[0] = 0.5f;
  lit.environment_cube = cache_->GetBlackCubeTexture();
  auto material = Standard(R"({"shader":"S","rendermode":2,"albedomap":"albedo.png","emissive":[1,0,0,1],
      "_EmissionMapCube":"missing","metalnessMap":"metal.png","usenormalmap":1,"normalmap":"normal.png",
      "emissivemap":"emissive.png","receiveshadow":true,"aomapintensity":0.5,"isTransparent":0,
      "_UseScrollingEffect":1,"_ScrollingEffectMask":"mask.png","alphatestref":1})",
                           &lit);
  auto& pass = static_cast<CStandardMaterialPass&>(*material->m_passes.at(0));
  // Transparency follows the render mode here, not isTransparent: this document has mode 2 and
  // isTransparent 0 and is transparent, while the case below with mode 0 and isTransparent 1 is
  // not.
  EXPECT_TRUE(material->m_transparent);
  EXPECT_EQ(pass.m_shaderId, "S");
  EXPECT_EQ(material->m_name, "S");
  EXPECT_EQ(Unit(pass, "map"), 0);
  EXPECT_EQ(Unit(pass, "envMap"), 1);
  EXPECT_EQ(Unit(pass, "metalnessMap"), 2);
  EXPECT_EQ(Unit(pass, "normalMap"), 3);
  EXPECT_EQ(Unit(pass, "emissiveMap"), 4);
  EXPECT_EQ(Unit(pass, "_ScrollingEffectMask"), 5);
  float v[4] = {};
  ASSERT_TRUE(pass.GetVec4("unity_SHC", v));
  EXPECT_EQ(v[0], 7.0f);
  ASSERT_TRUE(pass.GetVec4("_LightShadowData", v));
  EXPECT_EQ(v[0], 0.5f);
  float distance = 0;
  ASSERT_TRUE(pass.GetFloat("shadowDistance", &distance));
  EXPECT_EQ(distance, 12.0f);
  int receive = 0;
  EXPECT_TRUE(pass.GetInt("receiveshadow", &receive));
  EXPECT_EQ(receive, 1);
  // Comparing pointers works because the cache returns the same texture object when the same file
  // is asked for again.
  EXPECT_EQ(material->GetMainTexture(), cache_->LoadTexture(nullptr, "albedo.png", dir_));
  EXPECT_EQ(pass.GetProgramKey(), "S_2mapenvMapemissiveMapemissivenormalMapmetalnessMapreceiveshadowdoubleSided"
                                  "scrollingEffectMask");
  const std::string fragment = pass.m_fragmentPrefixCache;
  EXPECT_TRUE(Has(fragment, "#define TRANSPARENT"));
  // The alpha reference is 1 in this document, but the define is missing because mode 2 writes
  // TRANSPARENT instead. The mode 1 case below, with the same reference, does get it.
  EXPECT_FALSE(Has(fragment, "#define ALPHATEST 1.0"));
  EXPECT_TRUE(Has(fragment, "#define _EMISSION\n#define USE_EMISSIVEMAP\n#define USE_NORMALMAP\n"
                            "#define USE_METALNESSMAP\n#define USE_SHADOWMAP"));
  const std::string tail = "#define _USE_SCROLLEFFECT_ON\n#define NUM_CLIPPING_PLANES 0\n#define UNION_CLIPPING_PLANES 0\n";
  EXPECT_EQ(fragment.substr(fragment.size() - tail.size()), tail);
  // AOMap is listed because of aomapintensity alone, as no occlusion texture is named.
  // MetalnessMap, RoughnessMap and Smoothness are not tied to the document's entries: the bare
  // documents below have them as well.
  EXPECT_EQ(Groups(pass), (std::vector<std::string>{"AOMap", "App", "Common", "EmissiveMap", "EnvMap", "MetalnessMap",
                                                    "NormalMap", "Occu", "RoughnessMap", "ScrollingMask", "Shadow",
                                                    "Skinning", "Smoothness"}));

  struct Case {
    const char* json;
    bool transparent;
    int mode;
    const char* key;
  } cases[] = {
      {R"({"shader":"S","doubleface":-1})", false, 0, "S_0"},
      {R"({"shader":"S","rendermode":0,"isTransparent":1})", false, 0, "S_0doubleSided"},
      {R"({"shader":"S","rendermode":1.9,"alphatestref":1})", true, 1, "S_1doubleSided"},
      {R"({"shader":"S","shaderid":"I","receiveshadow":1,"emissive":[1,1,1,1]})", false, 0, "I_0emissivedoubleSided"},
  };
  // The cases cover how values are read: a render mode of 1.9 is cut down to 1, shaderid replaces
  // shader in the key ("I_0..."), and a receiveshadow of 1 is a number rather than a boolean, so
  // it leaves neither a property nor a part in the key.
  for (const Case& c : cases) {
    auto m = Standard(c.json, nullptr);
    auto& p = static_cast<CStandardMaterialPass&>(*m->m_passes[0]);
    EXPECT_EQ(m->m_transparent, c.transparent) << c.json;
    EXPECT_EQ(p.m_renderMode, c.mode) << c.json;
    EXPECT_EQ(p.GetProgramKey(), c.key) << c.json;
    EXPECT_FALSE(p.HasProperty("envMap"));
    EXPECT_FALSE(p.HasProperty("receiveshadow")) << "only a boolean true stores it";
    EXPECT_EQ(p.HasProperty("emissive"), Has(p.m_fragmentPrefixCache, "#define _EMISSION"));
    EXPECT_FALSE(Has(p.m_fragmentPrefixCache, "#define USE_EMISSIVEMAP"));
    if (c.mode == 1) {
      // The reference 1 has to be written as 1.0, since GLSL ES does not convert an integer
      // literal to float by itself.
      EXPECT_TRUE(Has(p.m_fragmentPrefixCache, "#define ALPHATEST 1.0"));
    }
    EXPECT_EQ(Groups(p), (std::vector<std::string>{"App", "Common", "MetalnessMap", "Occu", "RoughnessMap", "Skinning",
                                                   "Smoothness"}));
  }
  auto single = Standard(R"({"doubleface":2})", nullptr);
  EXPECT_TRUE(Has(single->m_passes[0]->m_vertexPrefixCache, "#define DOUBLE_SIDED"));
  EXPECT_TRUE(Has(single->m_passes[0]->m_fragmentPrefixCache, "#define DOUBLE_SIDED"));
}

// ---- drawing ------------------------------------------------------------------

const char kVertex[] = "attribute vec3 position;\nvoid main() { gl_Position = vec4(position, 1.0); }\n";
// Each program paints one constant red, so a pixel read back tells which program drew it.
// std::to_string takes its decimal point from the C locale, so this helper relies on a locale that
// uses a point.
std::string Fragment(float red) {
  return "precision mediump float;\nvoid main() { gl_FragColor = vec4(" + std::to_string(red) + ", 0.0, 0.0, 1.0); }\n";
}

// One full set of GL state that a pass may find when it starts. The factors are in the order of
// glBlendFuncSeparate: source and destination for colour, then source and destination for alpha.
struct PriorState {
  bool cull;
  GLenum cull_mode;
  bool blend;
  GLenum factors[4];
  bool depth;
  GLenum depth_func;
  GLboolean depth_mask;
  float clear_depth;
  GLboolean color_mask[4];

  void Apply() const {
    cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    glCullFace(cull_mode);
    blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    glBlendFuncSeparate(factors[0], factors[1], factors[2], factors[3]);
    depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    glDepthFunc(depth_func);
    glDepthMask(depth_mask);
    glClearDepthf(clear_depth);
    glColorMask(color_mask[0], color_mask[1], color_mask[2], color_mask[3]);
  }
  // The cull mode, blend factors and depth function are compared just when their switch is on, so
  // a pass may leave them changed while the feature is disabled. The depth mask and clear depth
  // must come back in every case. The colour mask is the exception: it is expected to end all
  // true, whatever it was before.
  void ExpectRestored(const std::string& what) const {
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), cull) << what;
    if (cull) {
      EXPECT_EQ(dz_test::GetInteger(GL_CULL_FACE_MODE), static_cast<GLint>(cull_mode)) << what;
    }
    EXPECT_EQ(glIsEnabled(GL_BLEND), blend) << what;
    if (blend) {
      const GLenum names[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(dz_test::GetInteger(names[i]), static_cast<GLint>(factors[i])) << what << i;
    }
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), depth) << what;
    if (depth) {
      EXPECT_EQ(dz_test::GetInteger(GL_DEPTH_FUNC), static_cast<GLint>(depth_func)) << what;
    }
    GLboolean mask = 0;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, depth_mask) << what;
    float clear = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clear);
    EXPECT_EQ(clear, clear_depth) << what;
    GLboolean colors[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colors);
    for (GLboolean c : colors) EXPECT_EQ(c, GL_TRUE) << what << ": the colour mask ends all true";
  }
};

class MaterialDrawTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    glViewport(0, 0, 16, 16);
    mesh_ = std::make_unique<MeshBuffer>(true);
    // One oversized triangle covers the whole viewport: its long edge runs along x + y = 2 and so
    // just touches the corner (1, 1) of the clip square. The centre pixel is hit without a seam
    // between two triangles.
    const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
    for (const auto& xy : corners) {
      Vertex v{};
      v.position[0] = xy[0];
      v.position[1] = xy[1];
      mesh_->vertices.push_back(v);
    }
    mesh_->indices = {0, 1, 2};
    ASSERT_TRUE(mesh_->UploadBuffers(GL_STATIC_DRAW));
  }
  // The GL objects are released while the base fixture is still up, and the framebuffer is unbound
  // before it and its texture are deleted.
  void TearDown() override {
    mesh_.reset();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &color_);
    MaterialTest::TearDown();
  }
  std::shared_ptr<CShaderProgram> Program(float red) {
    auto program = std::make_shared<CShaderProgram>();
    EXPECT_TRUE(program->Create(kVertex, Fragment(red)));
    return program;
  }
  // Reads one pixel at the centre of the 16x16 target. A red of 0.5 is stored as 127 or 128, which
  // is why the callers allow a difference of 1.
  int DrawnRed() {
    uint8_t pixel[4] = {};
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0];
  }
  GLuint color_ = 0, fbo_ = 0;
  std::unique_ptr<MeshBuffer> mesh_;
};

TEST_F(MaterialDrawTest, PassesRestoreThePriorState) {
  // The first entry equals the GL defaults. The others move away from them, so a pass that reset
  // the state to defaults instead of restoring it would pass the first and fail the rest.
  const PriorState priors[] = {
      {false, GL_BACK, false, {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO}, false, GL_LESS, GL_TRUE, 1.0f, {1, 1, 1, 1}},
      {true, GL_FRONT, true, {GL_SRC_COLOR, GL_ONE, GL_ZERO, GL_DST_ALPHA}, true, GL_GEQUAL, GL_FALSE, 0.25f, {1, 0, 1, 0}},
      {true, GL_FRONT_AND_BACK, true, {GL_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE}, false, GL_NEVER, GL_TRUE,
       0.5f, {0, 0, 0, 0}},
  };
  auto program = Program(1.0f);
  // The blocks further down pick passes by position, so the order matters. Positions 0 to 3 are
  // standard passes with render modes 0 to 3 and double-face values 0, 1, 2, 0; positions 4 to 6
  // are PBR passes with modes 0 to 2 and double-face values 0 to 2.
  std::vector<std::unique_ptr<BasePass>> passes;
  for (int mode = 0; mode < 4; ++mode) {
    auto standard = std::make_unique<CStandardMaterialPass>();
    standard->m_renderMode = mode;
    standard->m_doubleFace = static_cast<float>(mode % 3);
    passes.push_back(std::move(standard));
  }
  for (int mode = 0; mode < 3; ++mode) {
    auto pbr = std::make_unique<BasicPBRPass>();
    pbr->m_renderMode = mode;
    pbr->m_doubleFace = static_cast<float>(mode);
    passes.push_back(std::move(pbr));
  }
  RenderContext context;
  OccluderRecord occluder;
  for (auto& pass : passes) {
    pass->m_program = program;
    // typeid applied to a reference of a polymorphic type yields the derived class, so a failure
    // message names the kind of pass.
    const auto& passObject = *pass;
    for (bool transparent : {false, true}) {
      for (size_t p = 0; p < sizeof priors / sizeof priors[0]; ++p) {
        BasicPBRMaterial material;
        material.m_transparent = transparent;
        // Each round draws with a fresh clone, so nothing a pass remembers from one prior state
        // carries over to the next. The clone shares the program that was set on the pass
        // beforehand.
        material.m_passes.push_back(pass->Clone());
        priors[p].Apply();
        material.Render(*mesh_, context, Mat4(), {});
        priors[p].ExpectRestored(std::string(typeid(passObject).name()) + " prior " + std::to_string(p) +
                                 (transparent ? " transparent" : ""));
        // Reading the error after each draw ties it to the combination that caused it.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      }
    }
  }
  // During a pass: transparent materials draw without the depth test unless
  // the pass's own state turns it on (PBR cutout does).
  struct During {
    // The entries are standard modes 0, 1 and 3, then PBR modes 0 and 1, with the depth test and
    // blending expected while the pass is active. Standard mode 1 switches the depth test back on
    // as well.
    BasePass* pass;
    bool depth;
    bool blend;
  } during[] = {{passes[0].get(), false, false}, {passes[1].get(), true, true}, {passes[3].get(), false, true},
                {passes[4].get(), true, false}, {passes[5].get(), false, true}};
  for (const During& d : during) {
    priors[0].Apply();
    // No material takes part here, as ApplyRenderState is called directly, so the flag has to be
    // set on the pass by hand.
    d.pass->m_disableDepthTest = true;
    d.pass->ApplyRenderState(context);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), d.depth);
    EXPECT_EQ(glIsEnabled(GL_BLEND), d.blend);
    d.pass->RestoreRenderState(context);
  }
  // The occlusion record makes the PBR cutout pass blend.
  context.occluder = &occluder;
  // A record that is present is enough, with its default contents. The same pass did not blend in
  // the loop above, where the context had no occluder.
  passes[4]->ApplyRenderState(context);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(dz_test::GetInteger(GL_BLEND_SRC_RGB), GL_ONE);
  // Each apply is paired with a restore before the next pass starts; otherwise the next pass would
  // take the leftovers of this one for the state to return to.
  passes[4]->RestoreRenderState(context);
  // Standard double face: 1 culls front faces, 2 back faces.
  passes[1]->ApplyRenderState(context);
  EXPECT_EQ(dz_test::GetInteger(GL_CULL_FACE_MODE), GL_FRONT);
  passes[1]->RestoreRenderState(context);
  passes[2]->ApplyRenderState(context);
  EXPECT_EQ(dz_test::GetInteger(GL_CULL_FACE_MODE), GL_BACK);
  passes[2]->RestoreRenderState(context);
  // Puts the GL defaults back, so that later GL work does not start from a table entry.
  priors[0].Apply();
}

TEST_F(MaterialDrawTest, ProgramChoiceFollowsGpuSkinning) {
  auto skinned = Program(1.0f);
  auto plain = Program(0.5f);
  BasicPBRMaterial material;
  // Of the three entries just the first may draw. Render has to step over the null one and the
  // disabled one; the disabled pass comes last, so if it did run, its black would cover the
  // result.
  material.m_passes.push_back(std::make_unique<BasicPBRPass>());
  material.m_passes.push_back(nullptr);
  material.m_passes.push_back(std::make_unique<BasicPBRPass>());
  material.m_passes[2]->m_enabled = false;  // would draw black
  material.m_passes[2]->m_program = Program(0.0f);
  BasePass& pass = *material.m_passes[0];
  pass.m_program = skinned;
  RenderContext context;
  struct Case {
    // The plain program is used in one combination alone: GPU skinning off and a plain program
    // set, which gives 128. When there is no plain program the main one draws even with skinning
    // off, hence 255.
    bool gpu_skinning;
    bool with_plain;
    int red;
  } cases[] = {{true, true, 255}, {false, true, 128}, {false, false, 255}, {true, false, 255}};
  for (const Case& c : cases) {
    pass.m_plainProgram = c.with_plain ? plain : nullptr;
    context.gpu_skinning = c.gpu_skinning;
    // The target is cleared before each case, so a draw that did not happen reads 0 instead of the
    // colour left by the case before.
    glClear(GL_COLOR_BUFFER_BIT);
    material.Render(*mesh_, context, Mat4(), {1, 2, 3});
    EXPECT_NEAR(DrawnRed(), c.red, 1) << c.gpu_skinning << c.with_plain;
  }
  pass.m_plainProgram = plain;
  context.gpu_skinning = false;
  glClear(GL_COLOR_BUFFER_BIT);
  // Render would choose the plain program with these settings and give 128; RenderStatic does not
  // look at the skinning flag.
  material.RenderStatic(*mesh_, context, Mat4());
  EXPECT_NEAR(DrawnRed(), 255, 1) << "static draws use the main program";
  pass.m_program = nullptr;
  // The plain program is still set, so falling back to it would read 128. A red of 0 on the blue
  // background shows that it does not stand in for a missing main program.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  material.RenderStatic(*mesh_, context, Mat4());
  EXPECT_EQ(DrawnRed(), 0) << "a pass without program is skipped";
  // Returns the clear colour to the GL default.
  glClearColor(0, 0, 0, 0);
}

TEST_F(MaterialDrawTest, StoredVectorsReachTheProgram) {
  // The document's colours are vec4s; the program declares vec3s.
  const char fragment[] =
      "precision mediump float;\nuniform vec3 diffuse;\nuniform vec3 emissive;\nuniform float opacity;\n"
      "void main() { gl_FragColor = vec4(diffuse + emissive, opacity); }\n";
  // The colour values are sums of powers of two, which a float holds exactly, so the checks below
  // can compare for equality. The fourth number of each colour has no place in a vec3 and is
  // dropped on the way.
  auto material = Pbr(R"({"shader":"s","diffusecolor":[0.25,0.5,0.75,1],"emissive":[0.125,0,0,1],"opacity":0.5})");
  BasePass& pass = *material->m_passes[0];
  auto program = std::make_shared<CShaderProgram>();
  ASSERT_TRUE(program->Create(kVertex, fragment));
  // Connects the pass's uniform groups to the program. It has to happen before Render, which is
  // when the stored values are expected to reach the uniforms.
  program->AddPassGroups(pass, 0, 0);
  pass.m_program = program;
  material->Render(*mesh_, RenderContext(), Mat4(), {});
  float diffuse[3] = {}, emissive[3] = {}, opacity = 0;
  // Reading the uniforms back from the program avoids the rounding to 8 bits that a pixel would
  // bring.
  glGetUniformfv(program->program(), glGetUniformLocation(program->program(), "diffuse"), diffuse);
  glGetUniformfv(program->program(), glGetUniformLocation(program->program(), "emissive"), emissive);
  glGetUniformfv(program->program(), glGetUniformLocation(program->program(), "opacity"), &opacity);
  EXPECT_EQ(std::vector<float>(diffuse, diffuse + 3), (std::vector<float>{0.25f, 0.5f, 0.75f}));
  EXPECT_EQ(emissive[0], 0.125f);
  EXPECT_EQ(opacity, 0.5f);
}

// ---- textures of imported models ---------------------------------------------

TEST_F(MaterialTest, ImportedTextureNamesResolveBesideTheModel) {
  gxtest::GltfWriter w;
  nlohmann::json& d = w.doc();
  const int pos = w.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", true);
  const int uv = w.AddFloats({0, 0, 1, 0, 0, 1}, "VEC2");
  d["meshes"] = {{{"primitives", {{{"attributes", {{"POSITION", pos}, {"TEXCOORD_0", uv}}}, {"material", 0}}}}}};
  // The first name has a folder and a backslash, yet the file lies directly in the scratch
  // directory, so it is found just when the folder part is dropped. The second file does not
  // exist.
  d["images"] = {{{"uri", "sub\\albedo.png"}}, {{"uri", "gone.png"}}};
  d["textures"] = {{{"source", 0}}, {{"source", 1}}};
  d["materials"] = {{{"name", "wood"},
                     {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}},
                     {"emissiveTexture", {{"index", 1}}}}};
  d["nodes"] = {{{"name", "n"}, {"mesh", 0}}};
  d["scenes"] = {{{"nodes", {0}}}};
  d["scene"] = 0;
  const std::string text = w.Finish();
  const std::string path = dir_ + "/model.gltf";
  gxtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
  auto mesh = std::make_shared<CAssimpMesh>(cache_.get());
  ASSERT_TRUE(mesh->LoadMesh(path, {}, false, true, false));
  ASSERT_FALSE(mesh->meshGroup->materials.empty());
  const LegacyMaterial& material = *mesh->meshGroup->materials[0];
  EXPECT_EQ(material.name, "wood");
  EXPECT_EQ(material.diffuseTexture, cache_->LoadTextureFromFile(dir_ + "/albedo.png", false, GL_REPEAT, GL_REPEAT,
                                                                  GL_LINEAR, GL_LINEAR));
  // The comparison before this would also hold if both loads had failed and returned null, so the
  // texture is checked by itself.
  EXPECT_NE(material.diffuseTexture, nullptr);
  EXPECT_EQ(material.emissiveTexture, nullptr);

  // From memory: the package's images, by exact or partial name.
  ModelLayout layout;
  // The layout holds plain pointers into the model text and, further down, the pixel buffer. Both
  // have to outlive the LoadMesh call that reads them.
  layout.modelData = reinterpret_cast<const unsigned char*>(text.data());
  layout.modelSize = text.size();
  std::vector<uint8_t> pixels = gxtest::Solid(2, 2, 1, 2, 3, 255);
  // The model asks for "sub\albedo.png" and the package offers "textures/albedo.png", so just the
  // file name can match. Nothing in the package resembles gone.png, which is reported and leaves
  // the emissive texture null.
  layout.images["textures/albedo.png"] = PackImage{pixels.data(), 2, 2};
  gxtest::ReportCapture capture;
  auto packed = std::make_shared<CAssimpMesh>(cache_.get());
  // No file exists under this path; the model itself is read from the bytes in the layout.
  ASSERT_TRUE(packed->LoadMesh("pack/model.gltf", layout, false, true, true));
  const LegacyMaterial& from_pack = *packed->meshGroup->materials[0];
  EXPECT_NE(from_pack.diffuseTexture, nullptr);
  EXPECT_EQ(from_pack.emissiveTexture, nullptr);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== image not found: gone.png"));
}

}  // namespace
}  // namespace gxrender
