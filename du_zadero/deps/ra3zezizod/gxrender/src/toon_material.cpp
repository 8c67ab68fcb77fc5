/*
 * Builds a toon material from JSON as a flat colour pass and an outline pass, and lets callers
 * change its colours and textures afterwards. LoadJson stores the flat pass first and the outline
 * second, and the pass accessors depend on that order. Values go in under document-style keys,
 * which each pass's key map turns into shader names; the shader defines follow from which of those
 * exist. While there is no flat pass, GetTextures and the setters report the problem and change
 * nothing. The flat pass also keeps the ratio of shade to main colour, so that SetColor can move
 * both together.
 */
#include "gxrender/toon_material.h"

#include "dz/saturate.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/engine_common.h"
#include "gxrender/engine_names.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/render_context.h"
#include "gxrender/report.h"
#include "gxrender/shader_uniforms.h"

namespace gxrender {
namespace {

template <typename Group>
void AddGroup(UniformGroupMap& groups, const char* name, GLuint program) {
  // The locations are looked up before the group enters the map, and a group already stored under
  // the name is replaced and freed.
  std::unique_ptr<UniformBase> group(new Group());
  group->FindUniformLocations(program);
  groups[name] = std::move(group);
}

// Alpha to coverage only with the render handle's option on an ES 3 context.
bool UsesAlphaToCoverage(const RenderContext& context) {
  // Without an extension manager the answer is false and the pass blends instead. ApplyRenderState
  // and RestoreRenderState both ask here, so they switch the same feature as long as the context's
  // answer doesn't change between them.
  return context.alpha_to_coverage && context.extensions && context.extensions->IsGL3OrHigher();
}

}  // namespace

// ---- flat colour ----

FlatColorPass::FlatColorPass() {
  // The side setting as the standard pass reads it (0 both sides, 1 cull
  // front faces, otherwise cull back faces); without one, back faces go.
  m_doubleFace = 2.0f;
  // Left are the keys LoadJson and the setters use, right the shader names that GetFragmentPrefix
  // and GetTextures ask for. The spelling on the right must match those places exactly, as with
  // ShadingGraderateTex.
  m_keyMap = {{"mainTex", "MainTex"},
              {"color", "Color"},
              {"cutoff", "Cutoff"},
              {"normalMap", "normalMap"},
              {"normalScale", "normalScale"},
              {"receiveShadow", "ReceiveShadow"},
              {"receiveShadowMap", "ReceiveShadowTex"},
              {"lightColorAttenuation", "LightColorAttenuation"},
              {"shadingGradeRate", "ShadingGradeRate"},
              {"shadingGradeRateTex", "ShadingGraderateTex"},
              {"shadeShift", "ShadeShift"},
              {"shadeToony", "ShadeToony"},
              {"shadeColor", "ShadeColor"},
              {"shadeTex", "ShadeTex"},
              {"colorRatio", "colorRatio"}};
}

void FlatColorPass::BuildUniformGroups(UniformGroupMap& groups, GLuint program) {
  AddGroup<UniformApp>(groups, "App", program);
  if (HasProperty("normalMap")) AddGroup<UniformNormalMap>(groups, "NormalMap", program);
  AddGroup<UniformToonFlatColor>(groups, "ToonFlatColor", program);
  AddGroup<UniformSkinning>(groups, "Skinning", program);
  AddGroup<UniformToonShadow>(groups, "Shadow", program);
}

void FlatColorPass::ApplyRenderState(const RenderContext& context) {
  BasePass::ApplyRenderState(context);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  // Only sets the value that a later depth clear will use; nothing is cleared here.
  glClearDepthf(1.0f);
  if (m_doubleFace == 0.0f) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(m_doubleFace == 1.0f ? GL_FRONT : GL_BACK);
  }
  // Coverage turns alpha into a share of the covered samples, so it replaces blending and the two
  // are never enabled together here.
  if (UsesAlphaToCoverage(context)) {
    glDisable(GL_BLEND);
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  } else {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
}

// Takes back only the coverage or blend switch. The depth and cull settings from ApplyRenderState
// remain for the next pass to set.
void FlatColorPass::RestoreRenderState(const RenderContext& context) {
  BasePass::RestoreRenderState(context);
  if (UsesAlphaToCoverage(context)) {
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  } else {
    glDisable(GL_BLEND);
  }
}

std::string FlatColorPass::GetVertexPrefix() {
  // There are no defines to add, but the cache gets a line break because an empty string would
  // count as not built.
  if (m_vertexPrefixCache.empty()) m_vertexPrefixCache = "\n";
  return m_vertexPrefixCache;
}

// The defines record which textures exist when the text is first built; later calls return the
// cached text, so the textures should be set before.
std::string FlatColorPass::GetFragmentPrefix() {
  if (m_fragmentPrefixCache.empty()) {
    m_fragmentPrefixCache = "precision highp float;\n";
    if (HasProperty("MainTex")) m_fragmentPrefixCache += "#define USE_MAINMAP\n";
    if (HasProperty("ShadeTex")) m_fragmentPrefixCache += "#define USE_SHADE_TEX\n";
    if (HasProperty("ReceiveShadowTex")) m_fragmentPrefixCache += "#define USE_RECEIVE_SHADOW_TEX\n";
    if (HasProperty("ShadingGraderateTex")) m_fragmentPrefixCache += "#define USE_SHADE_GRADE_TEX\n";
  }
  return m_fragmentPrefixCache;
}

std::unique_ptr<BasePass> FlatColorPass::Clone() const {
  std::unique_ptr<BasePass> pass(new FlatColorPass());
  CopyTo(pass.get());
  return pass;
}

void FlatColorPass::CopyTo(BasePass* target) const {
  BasePass::CopyTo(target);
  // A target of another pass type receives only the base part. The ratios have to come along, or
  // SetColor on a clone would compute a different shade colour.
  if (auto* flat = dynamic_cast<FlatColorPass*>(target)) {
    std::copy(colorRatio, colorRatio + 4, flat->colorRatio);
    flat->m_doubleFace = m_doubleFace;
  }
}

// ---- outline ----

OutlinePass::OutlinePass() {
  m_keyMap = {{"outlineWidth", "OutlineWidth"},
              {"outlineColor", "OutlineColor"},
              {"outlineUseSoftNormal", "OutlineUseSoftNormal"},
              {"outlineScaledMaxDistance", "OutlineScaledMaxDistance"},
              {"mainTex", "MainTex"},
              {"color", "Color"},
              {"viewSpaceBias", "viewSpaceBias"}};
}

void OutlinePass::BuildUniformGroups(UniformGroupMap& groups, GLuint program) {
  AddGroup<UniformApp>(groups, "App", program);
  if (HasProperty("normalMap")) AddGroup<UniformNormalMap>(groups, "NormalMap", program);
  AddGroup<UniformToonOutline>(groups, "ToonOutline", program);
  AddGroup<UniformSkinning>(groups, "Skinning", program);
}

// Culling front faces leaves only the back faces of the outline geometry, which show as a rim
// where they stick out around the model. The rim is drawn opaque and writes depth.
void OutlinePass::ApplyRenderState(const RenderContext& context) {
  BasePass::ApplyRenderState(context);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
}

std::string OutlinePass::GetVertexPrefix() {
  if (m_vertexPrefixCache.empty()) {
    static const char* const kDefines[] = {"#define OUTLINE_WIDTH_WORLD\n", "#define OUTLINE_WIDTH_SCREEN\n",
                                           "#define OUTLINE_WIDTH_WORLD_VERTEX_COLOR\n",
                                           "#define OUTLINE_WIDTH_SCREEN_VERTEX_COLOR\n"};
    // Modes 1 to 4 select a define by mode - 1, so 3 gives OUTLINE_WIDTH_WORLD_VERTEX_COLOR.
    // Anything else, including the 0 that LoadJson uses when the document has no mode, disables
    // the pass and returns empty text. The cache stays empty then, so the next call checks the
    // mode again.
    if (outlineWidthMode < 1 || outlineWidthMode > 4) {
      m_enabled = false;
      return std::string();
    }
    m_vertexPrefixCache += kDefines[outlineWidthMode - 1];
  }
  return m_vertexPrefixCache;
}

std::string OutlinePass::GetFragmentPrefix() {
  if (m_fragmentPrefixCache.empty()) m_fragmentPrefixCache = "#define OUTLINE_COLOR_FIXED\n";
  return m_fragmentPrefixCache;
}

std::unique_ptr<BasePass> OutlinePass::Clone() const {
  std::unique_ptr<BasePass> pass(new OutlinePass());
  CopyTo(pass.get());
  return pass;
}

void OutlinePass::CopyTo(BasePass* target) const {
  BasePass::CopyTo(target);
  // The vertex prefix is chosen by this mode, so a copy needs it to build the same shader.
  if (auto* outline = dynamic_cast<OutlinePass*>(target)) outline->outlineWidthMode = outlineWidthMode;
}

// ---- material ----

FlatColorPass* ToonMaterial::flat_pass() const {
  // Pass 0 is the flat pass by the order in LoadJson. The result is null before a load, or if that
  // slot holds another pass type, so callers have to check it.
  return m_passes.empty() ? nullptr : dynamic_cast<FlatColorPass*>(m_passes[0].get());
}

OutlinePass* ToonMaterial::outline_pass() const {
  return m_passes.size() < 2 ? nullptr : dynamic_cast<OutlinePass*>(m_passes[1].get());
}

std::unique_ptr<BaseMaterial> ToonMaterial::Clone() const {
  std::unique_ptr<BaseMaterial> material(new ToonMaterial());
  CopyTo(material.get());
  return material;
}

void ToonMaterial::CopyTo(BaseMaterial* target) const {
  // Adds nothing of its own: the colour ratios belong to the flat pass, whose own CopyTo carries
  // them.
  if (target) BaseMaterial::CopyTo(target);
}

namespace {

// A value of the wrong JSON type counts as missing: the string "0.5" gives the fallback, not 0.5.
double Number(const picojson::object& object, const char* key, double fallback) {
  auto it = object.find(key);
  return it != object.end() && it->second.is<double>() ? it->second.get<double>() : fallback;
}

// The leading numbers of an array (up to `limit`); the count taken.
size_t LeadingNumbers(const picojson::object& object, const char* key, float* out, size_t limit, bool* all) {
  auto it = object.find(key);
  *all = false;
  if (it == object.end() || !it->second.is<picojson::array>()) return 0;
  const picojson::array& items = it->second.get<picojson::array>();
  size_t count = 0;
  *all = true;
  for (const picojson::value& item : items) {
    if (!item.is<double>()) {
      *all = false;
      break;
    }
    // Counting goes on past the limit while writing stops there: [1, 2, 3] with limit 2 fills two
    // entries and returns 3. For [1, "x", 3] the result is 1 and all is false.
    if (count < limit) out[count] = static_cast<float>(item.get<double>());
    ++count;
  }
  return count;
}

void ReadColor(const picojson::object& object, const char* key, float out[4]) {
  // Starts from zero so that no component is left uninitialised when the key is missing or short.
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  ReadJsonVec4(out, key, picojson::value(object), object);
}

}  // namespace

bool ToonMaterial::LoadJson(CCacheResourceManager* resources, MetaScene* scene, const std::string& baseDir,
                            const std::string& /*errorText*/, const picojson::object& object) {
  // The null pointer selects the overload below, since a conversion to std::string* ranks above
  // building a string. With no text to append to, messages about the shader key are dropped.
  return LoadJson(resources, scene, baseDir, nullptr, object);
}

// Both passes are filled in full before the old ones are replaced. Problems in the document don't
// stop the load: a missing or mistyped shader only adds a line to errorText, if there is one, and
// the result is still true.
bool ToonMaterial::LoadJson(CCacheResourceManager* resources, MetaScene* scene, const std::string& baseDir,
                            std::string* errorText, const picojson::object& object) {
  auto text = [&](const char* key) -> const std::string* {
    auto it = object.find(key);
    return it != object.end() && it->second.is<std::string>() ? &it->second.get<std::string>() : nullptr;
  };
  auto texture = [&](const char* key) -> CTexture* {
    const std::string* name = text(key);
    // A missing name, an empty one or no resource manager gives null without a word; only a load
    // that was tried and failed is reported.
    if (!name || name->empty() || !resources) return nullptr;
    CTexture* loaded = resources->LoadTexture(scene, *name, baseDir);
    if (!loaded) GX3D_REPORT("==== de3rido error ==== load texture failed: %s", name->c_str());
    return loaded;
  };
  if (const std::string* name = text("name")) m_name = *name;

  std::unique_ptr<FlatColorPass> flat(new FlatColorPass());
  auto shader = object.find("shader");
  if (shader == object.end()) {
    if (errorText) *errorText += std::string("'") + "shader" + "' property is missing" + ".\n";
  } else if (!shader->second.is<std::string>()) {
    if (errorText) *errorText += std::string("'") + "shader" + "' property is not a string type.\n";
  } else {
    flat->m_shaderName = shader->second.get<std::string>();
  }
  if (const std::string* id = text("shaderid")) flat->m_shaderId = *id;
  auto side = object.find("doubleface");
  if (side != object.end() && side->second.is<double>())
    flat->m_doubleFace = static_cast<float>(side->second.get<double>());
  // Kept in a variable because the outline pass uses the same texture further down.
  CTexture* main = texture("mainTex");
  if (main) flat->SetTexture("mainTex", main);
  float color[4];
  ReadColor(object, "color", color);
  flat->SetVec4("color", color);
  flat->SetFloat("cutoff", static_cast<float>(Number(object, "cutoff", 0.0)));
  if (CTexture* normal = texture("normalMap")) flat->SetTexture("normalMap", normal);
  float scale[2];
  bool all = false;
  // Two leading numbers are enough, so [1, 1, "x"] is accepted here. With fewer, scale isn't fully
  // written and must not be used.
  if (LeadingNumbers(object, "normalScale", scale, 2, &all) >= 2) flat->SetVec2("normalScale", scale);
  // Each of these is set even when the document lacks it, with 0 as its value.
  for (const char* key : {"receiveShadow", "lightColorAttenuation", "shadingGradeRate", "shadeShift", "shadeToony"}) {
    flat->SetFloat(key, static_cast<float>(Number(object, key, 0.0)));
  }
  float shade[4];
  ReadColor(object, "shadeColor", shade);
  flat->SetVec4("shadeColor", shade);
  // Stores the shade colour relative to the main colour for each channel: colour 0.8 with shade
  // 0.4 gives 0.5. A main channel of 0 gets ratio 0, which avoids dividing by zero. SetColor
  // multiplies by these later.
  for (int i = 0; i < 3; ++i) flat->colorRatio[i] = color[i] == 0.0f ? 0.0f : shade[i] / color[i];
  flat->colorRatio[3] = 1.0f;
  if (CTexture* shade_texture = texture("shadeTex")) flat->SetTexture("shadeTex", shade_texture);
  // Not in the flat pass's key table: loaded, but the pass keeps no emission map.
  if (CTexture* emission = texture("emissionMap")) flat->SetTexture("emissionMap", emission);

  std::unique_ptr<OutlinePass> outline(new OutlinePass());
  float outline_color[4];
  ReadColor(object, "outlineColor", outline_color);
  outline->SetVec4("outlineColor", outline_color);
  outline->SetVec4("color", color);
  if (main) outline->SetTexture("mainTex", main);
  for (const char* key : {"outlineWidth", "outlineUseSoftNormal", "outlineScaledMaxDistance"}) {
    outline->SetFloat(key, static_cast<float>(Number(object, key, 0.0)));
  }
  // A plain cast of a double beyond the int range is undefined in C++, hence the saturating
  // conversion. An out-of-range mode is then caught by GetVertexPrefix.
  outline->outlineWidthMode = dz::saturate_f64_to_i32(Number(object, "outlineWidthMode", 0.0));
  float bias[3];
  // Stricter than normalScale: every item must be a number, so [0, 0, 1, "x"] leaves the bias
  // unset.
  if (LeadingNumbers(object, "viewSpaceBias", bias, 3, &all) >= 3 && all) outline->SetVec3("viewSpaceBias", bias);

  m_passes.clear();
  // The order is fixed: flat_pass looks at slot 0 and outline_pass at slot 1.
  m_passes.push_back(std::move(flat));
  m_passes.push_back(std::move(outline));
  // Called once the new passes are in place; its result doesn't change what this method returns.
  BaseMaterial::LoadJson(resources, scene, baseDir, std::string(), object);
  return true;
}

void ToonMaterial::GetTextures(std::map<std::string, CTexture*>& out) {
  FlatColorPass* flat = flat_pass();
  if (!flat) {
    GX3D_REPORT("==== de3rido error ==== material not ready.");
    return;
  }
  CTexture* main = nullptr;
  CTexture* shade = nullptr;
  int unit = 0;
  flat->GetTexture("MainTex", &main, &unit);
  flat->GetTexture("ShadeTex", &shade, &unit);
  // Both slots are written, so a key may be present with a null texture; callers should test the
  // pointer, not just the key.
  out[kMainTextureSlot] = main;
  out[kShadeTextureSlot] = shade;
}

// Takes the public slot names, not document keys. A null texture is refused with a report, so this
// can't be used to remove one, and an unknown key is ignored silently.
void ToonMaterial::SetTexture(const std::string& key, CTexture* texture) {
  if (!texture) {
    GX3D_REPORT("==== de3rido error ==== Setting a null texture to material %s.", m_name.c_str());
    return;
  }
  FlatColorPass* flat = flat_pass();
  if (!flat) {
    GX3D_REPORT("==== de3rido error ==== material not ready.");
    return;
  }
  if (key == kMainTextureSlot) {
    flat->SetTexture("mainTex", texture);
  } else if (key == kShadeTextureSlot) {
    flat->SetTexture("shadeTex", texture);
  }
}

// The alpha argument is ignored and stored as 1. The shade colour follows through the loaded
// ratios: with ratio 0.5, a red of 0.6 gives a shade red of 0.3.
void ToonMaterial::SetColor(float r, float g, float b, float /*a*/) {
  FlatColorPass* flat = flat_pass();
  if (!flat) {
    GX3D_REPORT("==== de3rido error ==== material not ready");
    return;
  }
  const float color[4] = {r, g, b, 1.0f};
  flat->SetVec4("color", color);
  const float shade[4] = {r * flat->colorRatio[0], g * flat->colorRatio[1], b * flat->colorRatio[2],
                          flat->colorRatio[3]};
  flat->SetVec4("shadeColor", shade);
}

// Uses the given shade colour instead of deriving it, including its alpha, while the main alpha is
// stored as 1. colorRatio isn't touched, so a later SetColor again works from the ratios of the
// document.
void ToonMaterial::SetColorAndShade(const float color[4], const float shade[4]) {
  FlatColorPass* flat = flat_pass();
  if (!flat) {
    GX3D_REPORT("==== de3rido error ==== material not ready");
    return;
  }
  const float base[4] = {color[0], color[1], color[2], 1.0f};
  flat->SetVec4("color", base);
  flat->SetVec4("shadeColor", shade);
}

}  // namespace gxrender
