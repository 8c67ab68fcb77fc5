// Uniform groups and material programs on a test program that declares every
// uniform of the groups; values are read back with glGetUniform*.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "gl_test_fixture.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/material_defs.h"
#include "gxrender/pass_parameters.h"
#include "gxrender/render_context.h"
#include "gxrender/shader_program.h"
#include "gxrender/shader_uniforms.h"
#include "gxrender/texture.h"
#include "gxrender_test_kit.h"

namespace gxrender {
namespace {

// Every non-sampler uniform sits in the vertex stage, every sampler in the
// fragment stage; each is used so the compiler keeps it.
const char* kVertexUniforms[][2] = {
    {"mat4", "modelMatrix"}, {"mat4", "worldNormalMatrix"}, {"mat4", "modelViewMatrix"}, {"mat4", "viewMatrix"},
    {"mat4", "projectionMatrix"}, {"mat3", "normalMatrix"}, {"vec3", "cameraPosition"}, {"vec3", "diffuse"},
    {"vec3", "specular"}, {"vec3", "emissive"}, {"vec3", "ambientLightColor"}, {"float", "opacity"},
    {"mat3", "uvTransform"}, {"vec4", "unity_SHAr"}, {"vec4", "unity_SHAg"}, {"vec4", "unity_SHAb"},
    {"vec4", "unity_SHBr"}, {"vec4", "unity_SHBg"}, {"vec4", "unity_SHBb"}, {"vec4", "unity_SHC"},
    {"float", "refractionRatio"}, {"float", "flipEnvMap"}, {"float", "envMapIntensity"}, {"int", "maxMipLevel"},
    {"mat3", "matUpAxis"}, {"float", "aoMapIntensity"}, {"float", "displacementScale"},
    {"float", "displacementBias"}, {"float", "roughness"}, {"float", "metalness"}, {"float", "smoothness"},
    {"float", "clearCoat"}, {"float", "clearCoatRoughness"}, {"vec2", "normalScale"},
    {"vec4", "_EmissionMapCubeFactor"}, {"float", "fogDensity"}, {"float", "fogNear"}, {"float", "fogFar"},
    {"vec4", "fogColor"}, {"vec4", "skinningMatrix[8]"}, {"vec2", "scrolling_mask_uv_offset"},
    {"vec3", "_ScrollingEffectColor"}, {"vec3", "cameraPos"}, {"float", "cameraNear"}, {"vec3", "cameraFront"},
    {"float", "cameraFOV"}, {"float", "shadowDist"}, {"float", "shadowStrength"}, {"mat4", "matlightMVP"},
    {"mat4", "directionalShadowMatrix"}, {"vec4", "unity_ShadowFadeCenterAndType"}, {"vec4", "_LightShadowData"},
    {"int", "useOccu"}, {"float", "imageWidth"}, {"float", "imageHeight"}, {"vec3", "occuPos"},
    {"vec4", "Color"}, {"float", "Cutoff"}, {"float", "ReceiveShadow"}, {"float", "LightColorAttenuation"},
    {"float", "ShadingGradeRate"}, {"float", "ShadeShift"}, {"float", "ShadeToony"}, {"vec4", "ShadeColor"},
    {"mat4", "projectionInvMatrix"}, {"mat4", "mvInvMatrix"}, {"float", "clipNear"}, {"float", "OutlineWidth"},
    {"float", "OutlineScaledMaxDistance"}, {"float", "OutlineUseSoftNormal"}, {"float", "OutlineLightingMix"},
    {"vec3", "OutlineColor"}, {"vec3", "viewSpaceBias"}, {"float", "lightMapIntensity"},
    {"vec4", "unity_IndirectSpecColor"},
};
// A program links only if its active samplers fit the fragment stage's unit limit, so each entry
// added here raises what the test machine must offer. All samplers start at unit 0 whatever their
// type, which GL rejects only at a draw, and these tests never draw.
const char* kSamplers[][2] = {
    {"sampler2D", "map"},          {"sampler2D", "alphaMap"},        {"sampler2D", "specularMap"},
    {"samplerCube", "envMap"},     {"sampler2D", "displacementMap"}, {"sampler2D", "roughnessMap"},
    {"sampler2D", "metalnessMap"}, {"sampler2D", "normalMap"},       {"sampler2D", "emissiveMap"},
    {"samplerCube", "_EmissionMapCube"}, {"sampler2D", "_ScrollingEffectMask"}, {"sampler2D", "shadowMap"},
    {"sampler2D", "segmentMask"},  {"sampler2D", "aoMap"},           {"sampler2D", "MainTex"},
    {"sampler2D", "ShadeTex"},     {"sampler2D", "lightMap"},
};

// Builds a float expression that reads one component of the uniform, so every type can join a
// single sum. An array size is cut off and element 1 is read instead: vec4 skinningMatrix[8]
// becomes skinningMatrix[1].x, the element the tests query later. An int is wrapped in float()
// because GLSL ES 1.00 does not convert implicitly.
std::string Use(const std::string& type, const std::string& name) {
  std::string base = name.substr(0, name.find('['));
  if (name.find('[') != std::string::npos) base += "[1]";
  if (type == "mat4" || type == "mat3") return base + "[0][0]";
  if (type == "float") return base;
  if (type == "int") return "float(" + base + ")";
  return base + ".x";
}

// Assembles the vertex shader from the table above plus the light arrays. The array sizes, one
// directional and two point lights, must match the counts the tests pass for them, and they set
// the limit that the out-of-range messages refer to.
std::string VertexText() {
  std::string text =
      "attribute vec3 position;\nattribute vec2 uv;\nattribute vec3 normal;\nvarying vec2 vUv;\n"
      "struct DirectionalLight { vec3 direction; vec3 color; float intensity; };\n"
      "struct PointLight { vec3 position; vec3 color; float intensity; float range; };\n"
      "uniform DirectionalLight directionalLights[1];\nuniform PointLight pointLights[2];\n";
  std::string sum = "directionalLights[0].direction.x + directionalLights[0].color.x + directionalLights[0].intensity";
  for (int j = 0; j < 2; ++j) {
    const std::string p = "pointLights[" + std::to_string(j) + "].";
    sum += " + " + p + "position.x + " + p + "color.x + " + p + "intensity + " + p + "range";
  }
  for (const auto& u : kVertexUniforms) {
    text += std::string("uniform ") + u[0] + " " + u[1] + ";\n";
    sum += " + " + Use(u[0], u[1]);
  }
  // The sum has to affect an output, or the linker may drop the uniforms and their locations
  // become -1. The factor 1e-30 keeps the dependency while hardly moving the position. Adding the
  // normal to vUv keeps that attribute active in the same way.
  text += "void main() { vUv = uv + normal.xy; float s = " + sum +
          ";\n gl_Position = vec4(position, 1.0) + vec4(s * 1e-30); }\n";
  return text;
}

// Samples every texture and adds the results, so that all the samplers stay active. Cube samplers
// need textureCube and a three-component direction, which is made from the same varying.
std::string FragmentText() {
  std::string text = "precision mediump float;\nvarying vec2 vUv;\n";
  std::string sum = "vec4(0.0)";
  for (const auto& s : kSamplers) {
    text += std::string("uniform ") + s[0] + " " + s[1] + ";\n";
    sum += std::string(" + ") + (std::string(s[0]) == "samplerCube" ? "textureCube(" : "texture2D(") + s[1] +
           (std::string(s[0]) == "samplerCube" ? ", vec3(vUv, 1.0))" : ", vUv)");
  }
  return text + "void main() { gl_FragColor = " + sum + "; }\n";
}

// Reads into 16 floats, enough for a mat4, and cuts the result to n, which must not exceed 16. For
// an inactive name GL raises an error and writes nothing, so the filler -12345 comes back and the
// test's final glGetError check fails too. Matrices arrive column by column: in a mat4 the
// translation is at 12 to 14, and in a mat3 the third column starts at 6.
std::vector<float> Floats(GLuint program, const char* name, int n) {
  std::vector<float> v(16, -12345.0f);
  glGetUniformfv(program, glGetUniformLocation(program, name), v.data());
  v.resize(n);
  return v;
}
// Also serves samplers, whose integer value is the texture unit they read from.
int Int(GLuint program, const char* name) {
  GLint v = -12345;
  glGetUniformiv(program, glGetUniformLocation(program, name), &v);
  return v;
}

// Names of every shader and program object GL knows now.
std::pair<int, int> LiveObjects() {
  // Returns two counts, not the names themselves, and looks only at names 1 to 399. It is meant
  // for comparing a before and an after in one test, where the absolute numbers do not matter.
  int shaders = 0, programs = 0;
  for (GLuint id = 1; id < 400; ++id) {
    shaders += glIsShader(id) ? 1 : 0;
    programs += glIsProgram(id) ? 1 : 0;
  }
  return {shaders, programs};
}

// An in-memory pass: tests fill the maps, and the uniform groups read them through the parameter
// interface. Textures are held as plain pointers with their unit and stay owned by the test.
class FakePass : public PassParameterSource {
 public:
  std::map<std::string, std::vector<float>> values;  // size tells the kind: 1, 2, 3, 4, 9
  std::map<std::string, std::pair<CTexture*, int>> textures;
  std::map<std::string, std::pair<CCubeTexture*, int>> cubes;
  int unit_count = 0;
  // Names of the groups built, in build order. A second build on the same pass appends to the
  // list.
  std::vector<std::string> groups;

  // The stored size must equal n exactly. A colour stored with four values is thus invisible to
  // GetVec3 and found by GetVec4, so a group that wants three components has to try both. On
  // failure out is left untouched.
  bool Get(const std::string& name, size_t n, float* out) const {
    auto it = values.find(name);
    if (it == values.end() || it->second.size() != n) return false;
    std::copy(it->second.begin(), it->second.end(), out);
    return true;
  }
  bool GetInt(const std::string&, int*) const override { return false; }
  bool GetFloat(const std::string& n, float* o) const override { return Get(n, 1, o); }
  bool GetVec2(const std::string& n, float o[2]) const override { return Get(n, 2, o); }
  bool GetVec3(const std::string& n, float o[3]) const override { return Get(n, 3, o); }
  bool GetVec4(const std::string& n, float o[4]) const override { return Get(n, 4, o); }
  bool GetMat3(const std::string& n, float o[9]) const override { return Get(n, 9, o); }
  // An entry with a null texture counts as missing, and the outputs are then not written.
  bool GetTexture(const std::string& n, CTexture** t, int* u) const override {
    auto it = textures.find(n);
    if (it == textures.end() || !it->second.first) return false;
    *t = it->second.first;
    *u = it->second.second;
    return true;
  }
  bool GetCubeTexture(const std::string& n, CCubeTexture** t, int* u) const override {
    auto it = cubes.find(n);
    if (it == cubes.end() || !it->second.first) return false;
    *t = it->second.first;
    *u = it->second.second;
    return true;
  }
  int GetTextureUnitCount() const override { return unit_count; }
  // Locations are looked up before the group goes into the map, since an update needs them. The
  // map takes ownership through reset and is keyed by type name, so a second group of the same
  // name would delete the first.
  void BuildUniformGroups(UniformGroupMap& map, GLuint program) override {
    for (UniformBase* g : std::initializer_list<UniformBase*>{
             new UniformApp(), new UniformCommon(), new UniformToonShadow(), new UniformOccu(),
             new UniformScrollingMask(), new UniformToonFlatColor(), new UniformSkinning(), new UniformEnvMap()}) {
      g->FindUniformLocations(program);
      groups.push_back(g->GetTypeName());
      map[g->GetTypeName()].reset(g);
    }
  }
};

class UniformGroupsTest : public dz_test::GLTest {
 protected:
  // The base set-up comes first because everything after it needs the GL context. The probe is
  // created before the cache, which is given a pointer to it.
  void SetUp() override {
    dz_test::GLTest::SetUp();
    probe_.reset(new CGLExtensionManager());
    cache_.reset(new CCacheResourceManager(probe_.get()));
    context_.resource_cache = cache_.get();
    context_.lights = lights_;
    texture_.Create2D(1, 1, GL_RGBA, gxtest::Solid(1, 1, 1, 1, 1, 1).data());
  }
  // Unbinds the program and all eight units first, so that nothing stays bound when the cache
  // goes. The cache is released before the probe it was built with, and the context last.
  void TearDown() override {
    glUseProgram(0);
    for (unsigned u = 0; u < 8; ++u) {
      glActiveTexture(GL_TEXTURE0 + u);
      glBindTexture(GL_TEXTURE_2D, 0);
      glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    cache_.reset();
    probe_.reset();
    dz_test::GLTest::TearDown();
  }
  // Leaves the queried unit active, so code that binds textures afterwards must choose its own
  // unit. For cube maps pass GL_TEXTURE_BINDING_CUBE_MAP; the default looks at the 2D binding
  // only.
  static GLuint BoundAt(unsigned unit, GLenum binding = GL_TEXTURE_BINDING_2D) {
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint id = 0;
    glGetIntegerv(binding, &id);
    return static_cast<GLuint>(id);
  }

  std::unique_ptr<CGLExtensionManager> probe_;
  std::unique_ptr<CCacheResourceManager> cache_;
  LightRecord lights_[kLightTableSize];
  RenderContext context_;
  CTexture texture_;
};

// Switches on every optional group, fills the definition and the context with distinct values, and
// reads each back. The later updates reuse the same program and definition, so each stage depends
// on what the earlier ones left set.
TEST_F(UniformGroupsTest, StandardWalkUploadsDefinitionAndContext) {
  gxtest::ReportCapture capture;
  CShaderProgram program;
  ASSERT_TRUE(program.Create(VertexText(), FragmentText()));
  StandardGroupSelection all;
  all.specularMap = all.envMap = all.displacementMap = all.normalMap = all.emissiveMap = true;
  all.skinning = all.useFog = all._ScrollingEffectMask = all.shadowMapEnabled = true;
  program.AddStandardGroups(all, 1, 2);
  EXPECT_EQ(program.groups().size(), 18u);
  const GLuint p = program.program();
  // Fixed locations let one vertex layout serve all programs. An attribute the shader does not use
  // has no location and is skipped; the test shader declares only position, uv and normal.
  for (const CShaderProgram::AttributeBinding& b : CShaderProgram::kAttributeLocations) {
    GLint found = glGetAttribLocation(p, b.name);
    if (found >= 0) {
      EXPECT_EQ(static_cast<GLuint>(found), b.location) << b.name;
    }
  }
  EXPECT_EQ(program.GetAttributeLocation("uv"), 3);
  EXPECT_EQ(program.GetAttributeLocation("nothing"), -1);

  StandardMaterialDef def;
  def.diffuse[0] = 0.25f;
  def.opacity = 0.5f;
  // With the time at 2 seconds, the scroll adds 0.5 * 2 = 1 to element 6, giving 1.125, and takes
  // 0.25 * 2 = 0.5 from element 7, giving -0.5.
  def.uv_scroll_speed[0] = 0.5f;
  def.uv_scroll_speed[1] = 0.25f;
  def.uv_transform[6] = 0.125f;
  def.shadow_distance = 150.0f;
  def.light_shadow_data[0] = 0.75f;
  // The units after the material's own are derived from this count: the light map takes the count
  // itself, here 6, and the shadow map the count plus one.
  def.texture_unit_count = 6;  // shadow map at unit 7
  def.map = nullptr;           // white fallback at the map unit
  def.map_unit = 2;
  def.alpha_map_unit = 3;
  def.normal_map = &texture_;
  def.normal_map_unit = 8;  // beyond the eight units: reported, not bound
  def.roughness = 0.3f;
  def.fog_color[3] = 0.6f;
  def.sh[6][2] = 0.9f;
  // Eight floats make two vec4 elements, so index 4 is the first component of skinningMatrix[1].
  def.skinning.assign(8, 0.5f);
  def.skinning[4] = 2.0f;
  CTexture shadow;
  shadow.Create2D(1, 1, GL_RGBA, gxtest::Solid(1, 1, 0, 0, 0, 0).data());
  context_.shadow_map = &shadow;
  context_.camera_front[2] = -1.0f;
  context_.time_seconds = 2.0f;
  context_.view(0, 3) = 5.0f;  // translation x
  // Directional, directional, point with counts 2 and 1 for 1 + 2 slots.
  lights_[0].type = 1;
  lights_[0].intensity = 0.4f;
  lights_[1].type = 1;
  lights_[2].type = 2;
  lights_[2].range = 7.0f;
  context_.directional_light_count = 2;
  context_.point_light_count = 1;

  Mat4 model;
  // Row 1, column 3 is the y translation, which lands at index 3 * 4 + 1 = 13 in the column-major
  // upload. The inverse holds -3 in that place, and transposing moves it to row 3, column 1, which
  // is index 7.
  model(1, 3) = 3.0f;
  ASSERT_TRUE(program.Use());
  // Uniforms start at zero after linking. Setting both to 1 first makes the zeros read below proof
  // that the update wrote them. The program must be in use for these calls to reach it.
  glUniform4f(glGetUniformLocation(p, "unity_IndirectSpecColor"), 1, 1, 1, 1);
  glUniform1f(glGetUniformLocation(p, "lightMapIntensity"), 1.0f);
  program.UpdateStandardUniforms(&def, &context_, model);

  EXPECT_EQ(Floats(p, "modelMatrix", 16)[13], 3.0f);
  EXPECT_EQ(Floats(p, "unity_IndirectSpecColor", 4), std::vector<float>(4, 0.0f));
  // No light map: white at the unit after the material's own, adding nothing.
  EXPECT_EQ(BoundAt(6), cache_->GetWhiteColorTexture()->id());
  EXPECT_EQ(Int(p, "lightMap"), 6);
  EXPECT_EQ(Floats(p, "lightMapIntensity", 1)[0], 0.0f);
  EXPECT_EQ(Floats(p, "worldNormalMatrix", 16)[7], -3.0f) << "transpose of the inverse";
  EXPECT_EQ(Floats(p, "modelViewMatrix", 16)[12], 5.0f);
  EXPECT_EQ(Floats(p, "diffuse", 3)[0], 0.25f);
  EXPECT_EQ(Floats(p, "opacity", 1)[0], 0.5f);
  const std::vector<float> uv = Floats(p, "uvTransform", 9);
  EXPECT_EQ(uv[6], 0.125f + 1.0f);
  EXPECT_EQ(uv[7], -0.5f);
  EXPECT_EQ(Floats(p, "unity_SHC", 4)[2], 0.9f);
  EXPECT_EQ(Floats(p, "roughness", 1)[0], 0.3f);
  EXPECT_EQ(Floats(p, "fogColor", 4)[3], 0.6f);
  EXPECT_EQ(Floats(p, "skinningMatrix[1]", 4)[0], 2.0f);
  const std::vector<float> fade = Floats(p, "unity_ShadowFadeCenterAndType", 4);
  // The camera sits at the origin looking along -z, so the fade centre lies 0.26666 * 150 = 39.999
  // in front of it. The distance comes from the definition here, while the toon walk takes it from
  // the context.
  EXPECT_EQ(fade[2], -(0.26666f * 150.0f));
  EXPECT_EQ(fade[3], 1.0f);
  EXPECT_EQ(Floats(p, "shadowStrength", 1)[0], 0.75f);
  EXPECT_EQ(Floats(p, "directionalLights[0].intensity", 1)[0], 0.4f);
  // The table lists directional lights before point lights, and each kind counts its slots from
  // zero. The record at index 2, after two directional lights, therefore fills pointLights[0].
  EXPECT_EQ(Floats(p, "pointLights[0].range", 1)[0], 7.0f);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== direction light: 1 out of range: 1"));
  EXPECT_EQ(BoundAt(2), cache_->GetWhiteColorTexture()->id());
  EXPECT_EQ(Int(p, "map"), 2);
  EXPECT_EQ(BoundAt(7), shadow.id());
  EXPECT_EQ(Int(p, "shadowMap"), 7);
  EXPECT_TRUE(capture.Contains("The number of texture units is 8, that exceeds the hardware level"));
  // When a unit is refused the sampler uniform is not changed either, so it cannot point at a unit
  // that was never bound.
  EXPECT_NE(Int(p, "normalMap"), 8);
  EXPECT_EQ(Floats(p, "_ScrollingEffectColor", 3)[0], 0.0f) << "no mask: no colour";

  // Unit count 7 puts the shadow map at 8: reported, not bound. The light
  // map takes unit 7 at full intensity.
  capture.Clear();
  def.texture_unit_count = 7;
  def.light_map = &texture_;
  program.UpdateStandardUniforms(&def, &context_, model);
  EXPECT_TRUE(capture.Contains("The number of texture units is 8"));
  EXPECT_EQ(BoundAt(7), texture_.id());
  EXPECT_EQ(Int(p, "lightMap"), 7);
  EXPECT_EQ(Floats(p, "lightMapIntensity", 1)[0], 1.0f);
  // A light map whose unit is out of reach adds nothing rather than
  // whatever the sampler's old unit holds.
  capture.Clear();
  def.texture_unit_count = 8;
  program.UpdateStandardUniforms(&def, &context_, model);
  EXPECT_TRUE(capture.Contains("The number of texture units is 8"));
  EXPECT_EQ(Floats(p, "lightMapIntensity", 1)[0], 0.0f);
  def.light_map = nullptr;
  EXPECT_EQ(Int(p, "useOccu"), 0) << "no occluder";

  // An occluder reaches standard programs: the flag, the frame size and the
  // segment mask after the material's units.
  OccluderRecord occluder;
  occluder.image_width = 640;
  occluder.image_height = 480;
  occluder.segment_mask_texture = texture_.id();
  context_.occluder = &occluder;
  // Three units belong to the material, so the segment mask goes to 3 + 1 = 4.
  def.texture_unit_count = 3;
  program.UpdateStandardUniforms(&def, &context_, model);
  EXPECT_EQ(Int(p, "useOccu"), 1);
  EXPECT_EQ(Floats(p, "imageHeight", 1)[0], 480.0f);
  EXPECT_EQ(Int(p, "segmentMask"), 4);
  // The occluder is a local while the context belongs to the fixture, so the pointer is cleared
  // before the local goes away.
  context_.occluder = nullptr;
  program.Unuse();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// A context with neither light table nor texture cache must not stop the walk: the parts that need
// them are skipped and the rest is still uploaded.
TEST_F(UniformGroupsTest, ContextWithoutLightTableOrCacheSkipsThem) {
  CShaderProgram program;
  ASSERT_TRUE(program.Create(VertexText(), FragmentText()));
  program.AddStandardGroups(StandardGroupSelection(), 1, 2);
  RenderContext bare;
  bare.directional_light_count = 1;  // counts without a table: nothing to read
  StandardMaterialDef def;
  def.map_unit = 2;
  program.Use();
  // Emptying unit 2 first makes the later 0 mean that the update bound nothing there, whatever an
  // earlier binding was.
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, 0);
  program.UpdateStandardUniforms(&def, &bare, Mat4());
  EXPECT_EQ(BoundAt(2), 0u) << "no cache: no white fallback";
  EXPECT_EQ(Floats(program.program(), "directionalLights[0].intensity", 1)[0], 0.0f);
  // The default opacity of 1 differs from GL's initial 0, which shows that the walk carried on
  // past the skipped parts.
  EXPECT_EQ(Floats(program.program(), "opacity", 1)[0], 1.0f);
  program.Unuse();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// The groups are created for three directional lights, yet the second light is still reported as
// out of range: the toon walk is limited to one, whatever count is passed. The shadow distance is
// taken from the context here.
TEST_F(UniformGroupsTest, ToonWalkUsesOneDirectionalLight) {
  gxtest::ReportCapture capture;
  CShaderProgram program;
  ASSERT_TRUE(program.Create(VertexText(), FragmentText()));
  ToonMaterialDef def;
  def.normal_map = &texture_;
  def.main_texture = &texture_;
  def.main_texture_unit = 1;
  def.color[1] = 0.5f;
  def.outline_width = 0.02f;
  def.texture_unit_count = 2;
  def.normal_scale[0] = 3.0f;
  program.AddToonGroups(def, 3, 2);
  const GLuint p = program.program();
  lights_[0].type = 1;
  lights_[0].intensity = 0.8f;
  lights_[1].type = 1;
  context_.directional_light_count = 2;
  context_.shadow_distance = 150.0f;
  program.Use();
  program.UpdateUniforms(&def, &context_, Mat4());
  EXPECT_EQ(Floats(p, "directionalLights[0].intensity", 1)[0], 0.8f);
  EXPECT_TRUE(capture.Contains("direction light: 1 out of range: 1"));
  EXPECT_EQ(Floats(p, "Color", 4)[1], 0.5f);
  EXPECT_EQ(Floats(p, "OutlineWidth", 1)[0], 0.02f);
  EXPECT_EQ(Floats(p, "shadowDist", 1)[0], 150.0f);
  EXPECT_EQ(Int(p, "MainTex"), 1);
  EXPECT_EQ(Floats(p, "normalScale", 2)[0], 0.0f) << "the normal-map group uploads nothing in the toon walk";
  program.Unuse();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// Here the values come by name from a pass instead of a material definition. The names need not
// match the uniforms: uvScrollSpeed ends up inside uvTransform, and _ScrollingEffectSpeed becomes
// scrolling_mask_uv_offset.
TEST_F(UniformGroupsTest, PassWalkReadsNamedParameters) {
  CShaderProgram program;
  ASSERT_TRUE(program.Create(VertexText(), FragmentText()));
  FakePass pass;
  pass.values["diffuse"] = {0.1f, 0.2f, 0.3f, 0.4f};  // vec4 for a vec3 uniform: xyz
  pass.values["uvTransform"] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  pass.values["uvScrollSpeed"] = {0.5f, 0.25f};
  pass.values["shadowDistance"] = {150.0f};
  pass.values["_ScrollingEffectColor"] = {0.7f, 0.6f, 0.5f, 1.0f};
  // Multiplied by the time of 2 seconds this gives the offset {2, 6}; unlike the uv scroll,
  // neither component is negated.
  pass.values["_ScrollingEffectSpeed"] = {1.0f, 3.0f};
  pass.values["refractionRatio"] = {0.9f};
  pass.textures["map"] = {&texture_, 1};
  pass.textures["_ScrollingEffectMask"] = {&texture_, 2};
  CCubeTexture* cube = cache_->GetWhiteCubeTexture();
  // Changes the cache's shared white cube so that maxMipLevel has a value to show. The cache is
  // rebuilt for each test, so the change does not reach the others.
  cube->set_mip_level(4);
  pass.cubes["envMap"] = {cube, 3};
  pass.unit_count = 4;
  program.AddPassGroups(pass, 1, 0);
  // The program adds one group of its own to those the pass builds. The pass's list is filled
  // during AddPassGroups, so it can be compared only after that call.
  EXPECT_EQ(program.groups().size(), 1u + pass.groups.size());
  OccluderRecord occluder;
  occluder.image_width = 640;
  occluder.segment_mask_texture = texture_.id();
  context_.occluder = &occluder;
  context_.time_seconds = 2.0f;
  CTexture shadow;
  shadow.Create2D(1, 1, GL_RGBA, nullptr);
  context_.shadow_map = &shadow;
  const GLuint p = program.program();
  program.Use();
  // Skinning data is an argument of the update and not a pass parameter. Eight floats fill two
  // vec4 elements, the second of which holds only nines.
  program.UpdatePassProgramUniforms(&pass, &context_, Mat4(), std::vector<float>{0, 0, 0, 0, 9, 9, 9, 9});
  EXPECT_EQ(Floats(p, "diffuse", 3), (std::vector<float>{0.1f, 0.2f, 0.3f}));
  const std::vector<float> uv = Floats(p, "uvTransform", 9);
  EXPECT_EQ(uv[6], 1.0f);
  EXPECT_EQ(uv[7], -0.5f);
  EXPECT_EQ(Floats(p, "unity_ShadowFadeCenterAndType", 4)[3], 1.0f);
  EXPECT_EQ(Floats(p, "_ScrollingEffectColor", 3)[0], 0.7f);
  EXPECT_EQ(Floats(p, "scrolling_mask_uv_offset", 2), (std::vector<float>{2.0f, 6.0f}));
  EXPECT_EQ(Int(p, "useOccu"), 1);
  EXPECT_EQ(Floats(p, "imageWidth", 1)[0], 640.0f);
  EXPECT_EQ(Int(p, "segmentMask"), 5) << "unit count + 1";
  EXPECT_EQ(Int(p, "shadowMap"), 5);
  EXPECT_EQ(Int(p, "map"), 1);
  EXPECT_EQ(Int(p, "maxMipLevel"), 4);
  EXPECT_EQ(BoundAt(3, GL_TEXTURE_BINDING_CUBE_MAP), cube->id());
  EXPECT_EQ(Floats(p, "refractionRatio", 1)[0], 0.9f);
  EXPECT_EQ(Floats(p, "flipEnvMap", 1)[0], 1.0f);
  EXPECT_EQ(Floats(p, "skinningMatrix[1]", 4)[3], 9.0f);
  context_.occluder = nullptr;
  // A GL program keeps its uniform values between updates, so the flag must be written as 0 when
  // the occluder is gone; skipping it would leave the old 1. An empty skinning list is accepted
  // too.
  program.UpdatePassProgramUniforms(&pass, &context_, Mat4(), {});
  EXPECT_EQ(Int(p, "useOccu"), 0);
  program.Unuse();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// Type names serve as keys in a program's group map, so they must be exact and distinct. The rest
// covers the location cache and the limit of eight texture units.
TEST_F(UniformGroupsTest, GroupNamesCachesAndTextureUnits) {
  const std::vector<std::pair<UniformBase*, const char*>> groups = {
      {new UniformBasicCommon(), "UniformBasicCommon"}, {new UniformBasicLight(), "UniformBasicLight"},
      {new UniformBasicBump(), "UniformBasicBump"},     {new UniformOccu(), "UniformOccu"},
      {new UniformApp(), "UniformApp"},                 {new UniformLights(1, 1), "UniformLights"},
      {new UniformCommon(), "UniformCommon"},           {new UniformSkinning(), "UniformSkinning"},
      {new UniformSpecularMap(), "UniformSpecularMap"}, {new UniformEnvMap(), "UniformEnvMap"},
      {new UniformAOMap(), "UniformAOMap"},             {new UniformDisplacementMap(), "UniformDisplacementMap"},
      {new UniformRoughnessMap(), "UniformRoughnessMap"}, {new UniformSmoothness(), "UniformSmoothness"},
      {new UniformMetalnessMap(), "UniformMetalnessMap"}, {new UniformNormalMap(), "UniformNormalMap"},
      {new UniformEmissiveMap(), "UniformEmissiveMap"}, {new UniformEmissiveCubMap(), "UniformEmissiveCubMap"},
      {new UniformClearCoat(), "UniformClearCoat"},     {new UniformFog(), "UniformFog"},
      {new UniformScrollingMask(), "UniformScrollingMask"}, {new UniformToonFlatColor(), "UniformToonFlatColor"},
      {new UniformToonOutline(), "UniformToonOutline"}, {new UniformToonShadow(), "UniformToonShadow"},
      {new UniformLightMap(), "UniformLightMap"},
  };
  std::set<std::string> names;
  // The list holds plain pointers from new, so the loop deletes each group after its check. The
  // checks are non-fatal, which means a wrong name does not skip the delete.
  for (const auto& g : groups) {
    EXPECT_STREQ(g.first->GetTypeName(), g.second);
    names.insert(g.second);
    delete g.first;
  }
  EXPECT_EQ(names.size(), 25u);

  CShaderProgram program;
  ASSERT_TRUE(program.Create(VertexText(), FragmentText()));
  const GLuint p = program.program();
  UniformApp app;
  app.FindUniformLocations(p);
  const size_t found = app.cache().size();
  // Holds only while the test shader declares every name in the UniformApp prefetch list. A
  // uniform added to that list must also be added to the table at the top, or the counts differ.
  EXPECT_EQ(found, UniformPrefetchList("UniformApp").size());
  app.FindUniformLocations(p);
  EXPECT_EQ(app.cache().size(), found) << "a second prefetch keeps the first entries";
  UniformLocationCache cache;
  // A failed lookup is not stored, so the cache grows only with names that exist: it stays at 0
  // after the absent name and reaches 1 after opacity.
  EXPECT_EQ(GetCachedUniformLocation(p, "absent", cache), -1);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_GE(GetCachedUniformLocation(p, "opacity", cache), 0);
  EXPECT_EQ(cache.size(), 1u);

  gxtest::ReportCapture capture;
  program.Use();
  // Unit 7 is the last of the eight and is bound normally; unit 8 only produces the message. The
  // program has to be in use because the call sets the sampler uniform as well.
  BindUniformTexture2D(glGetUniformLocation(p, "map"), texture_.id(), 7);
  EXPECT_EQ(BoundAt(7), texture_.id());
  BindUniformTexture2D(glGetUniformLocation(p, "alphaMap"), texture_.id(), 8);
  EXPECT_EQ(capture.Count("==== de3rido error ==== The number of texture units is 8, that exceeds the hardware level"),
            1);
  UnbindTexture2D(7);
  EXPECT_EQ(BoundAt(7), 0u);
  program.Unuse();

  // A program without the smoothness uniform reports it once at prefetch.
  CShaderProgram bare;
  ASSERT_TRUE(bare.Create("attribute vec3 position; void main(){ gl_Position = vec4(position, 1.0); }",
                          "precision mediump float; void main(){ gl_FragColor = vec4(1.0); }"));
  capture.Clear();
  UniformSmoothness smooth;
  smooth.FindUniformLocations(bare.program());
  EXPECT_EQ(capture.Count("==== de3rido error ==== shader uniform location not found: smoothness"), 1);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// Checks the arithmetic without any upload. The scroll edits the matrix in place, adding the x
// speed times the time and subtracting the y speed times the time; time 0 leaves it unchanged, so
// the second call still starts from the identity.
TEST_F(UniformGroupsTest, AlgorithmsOfScrollAndFade) {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float speed[2] = {0.5f, 0.25f};
  ScrollUVTransform(m, speed, 0.0f);
  EXPECT_EQ(m[6], 0.0f);
  EXPECT_EQ(m[7], 0.0f);
  ScrollUVTransform(m, speed, 2.0f);
  EXPECT_EQ(m[6], 1.0f);
  EXPECT_EQ(m[7], -0.5f);
  const float camera[3] = {0, 0, 0}, front[3] = {0, 0, -1};
  float fade[4];
  ShadowFadeCenter(camera, front, 150.0f, fade);
  EXPECT_EQ(fade[2], -39.999f);
  EXPECT_EQ(fade[3], 1.0f);
}

TEST_F(UniformGroupsTest, FailedBuildsLeaveNoGLObjects) {
  gxtest::ReportCapture capture;
  // Taken after the capture and before any build, so objects that already exist count on both
  // sides of the comparison.
  const std::pair<int, int> before = LiveObjects();
  CShaderProgram program;
  // The vertex stage is compiled first and its failure ends the build, so no fragment message may
  // appear. That is checked before the next Create because the capture keeps collecting.
  EXPECT_FALSE(program.Create("void main() { error }", "void main() {}"));
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== Shader Compile error: "));
  EXPECT_EQ(capture.Count("==== de3rido error ==== compile vertex shader failed."), 1);
  EXPECT_FALSE(capture.Contains("compile fragment shader failed."));
  EXPECT_FALSE(program.Create("attribute vec3 position; void main(){ gl_Position = vec4(position, 1.0); }",
                              "precision mediump float; void main() { error }"));
  EXPECT_EQ(capture.Count("==== de3rido error ==== compile fragment shader failed."), 1);
  // Links only when the varying is written by the vertex stage.
  EXPECT_FALSE(program.Create("attribute vec3 position; void main(){ gl_Position = vec4(position, 1.0); }",
                              "precision mediump float; varying vec4 missing; void main(){ gl_FragColor = missing; }"));
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== Program Link error: "));
  // After three failures on the same object it must still hold program 0, and the counts must
  // equal those from the start: shaders compiled before a later step failed have to be deleted as
  // well.
  EXPECT_EQ(program.program(), 0u);
  EXPECT_EQ(LiveObjects(), before);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

}  // namespace
}  // namespace gxrender
