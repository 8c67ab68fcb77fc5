// The standard pass: key table, render state and program description.
#include <string>

#include "gxrender/shader_uniforms.h"
#include "gxrender/standard_material.h"
#include "material_document.h"

namespace gxrender {

namespace {
// Left is the key the loader sets, right the name the rest of the pass works with: LoadJson sets
// diffusecolor and the value lives under diffuse. The checks in the prefixes, the program key and
// the uniform groups use the right-hand names, so renaming one here means renaming it there too.
const char* const kStandardKeys[][2] = {
    {"albedomap", "map"},
    {"emissivemap", "emissiveMap"},
    {"emissive", "emissive"},
    {"_EmissionMapCube", "_EmissionMapCube"},
    {"_EmissionMapCubeFactor", "_EmissionMapCubeFactor"},
    {"diffusecolor", "diffuse"},
    {"opacity", "opacity"},
    {"metalnessMap", "metalnessMap"},
    {"roughness", "roughness"},
    {"metalness", "metalness"},
    {"smoothness", "smoothness"},
    {"normalmap", "normalMap"},
    {"normalscale", "normalScale"},
    {"receiveshadow", "receiveshadow"},
    {"tilingoffset", "uvTransform"},
    {"aomapintensity", "aoMapIntensity"},
    {"shadowDistance", "shadowDistance"},
    {"_LightShadowData", "_LightShadowData"},
    {"envMap", "envMap"},
    {"unity_SHAr", "unity_SHAr"},
    {"unity_SHAg", "unity_SHAg"},
    {"unity_SHAb", "unity_SHAb"},
    {"unity_SHBr", "unity_SHBr"},
    {"unity_SHBg", "unity_SHBg"},
    {"unity_SHBb", "unity_SHBb"},
    {"unity_SHC", "unity_SHC"},
    {"_ScrollingEffectColor", "_ScrollingEffectColor"},
    {"_ScrollingEffectMask", "_ScrollingEffectMask"},
    {"_ScrollingEffectSpeed", "_ScrollingEffectSpeed"},
};

// Defines that go into both the vertex and the fragment prefix. Both calls pass the row count as a
// literal 3, so a new row takes effect only when those are raised as well.
const char* const kSharedDefines[][2] = {
    {"normalMap", "#define USE_NORMALMAP"},
    {"metalnessMap", "#define USE_METALNESSMAP"},
    {"receiveshadow", "#define USE_SHADOWMAP"},
};
}  // namespace

using material_doc::AppendLine;

CStandardMaterialPass::CStandardMaterialPass() {
  for (const auto& entry : kStandardKeys) m_keyMap[entry[0]] = entry[1];
}

std::unique_ptr<BasePass> CStandardMaterialPass::Clone() const {
  return CloneInto<CStandardMaterialPass, BasePass>(*this);
}

// The base state is applied first, so that the cull, blend and depth settings below have the last
// word.
void CStandardMaterialPass::ApplyRenderState(const RenderContext& context) {
  BasePass::ApplyRenderState(context);
  // A setting of 0 draws both sides, 1 culls front faces, and any other value culls back faces.
  if (m_doubleFace == 0.0f) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(m_doubleFace == 1.0f ? GL_FRONT : GL_BACK);
  }
  switch (m_renderMode) {
    // Factors ONE and ZERO write the source colour unchanged, so blending is on but nothing shows
    // through. Depth is written as for an opaque surface; the cut-out comes from the ALPHATEST
    // define.
    case 1:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ZERO);
      glDepthMask(GL_TRUE);
      glEnable(GL_DEPTH_TEST);
      break;
    // Blends colours already multiplied by alpha: source 0.3 with alpha 0.5 over 0.8 gives 0.3 +
    // 0.8 * 0.5 = 0.7. Depth is tested but not written, so this surface doesn't hide what is drawn
    // behind it later.
    case 2:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      break;
    // Blends plain colours, with the multiplication done here: source 0.6 with alpha 0.5 over 0.8
    // gives 0.3 + 0.4 = 0.7. The depth test and its function stay as they were.
    case 3:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      break;
    // Other modes, 0 among them, keep the blend and depth state the base pass left.
    default:
      break;
  }
}

// Built on the first call and then served from the cache, where an empty string means not built
// yet. Call it only after the properties are loaded, since the defines record which of them exist
// at that moment.
std::string CStandardMaterialPass::GetVertexPrefix() {
  if (!m_vertexPrefixCache.empty()) return m_vertexPrefixCache;
  std::string out = material_doc::VertexPrefixHead(m_shaderId);
  AppendLine(out, HasProperty("map"), "#define USE_MAP");
  AppendLine(out, HasProperty("envMap"), "#define USE_ENVMAP");
  AppendLine(out, HasProperty("_EmissionMapCube"), "#define _EMISSIONCUBE");
  material_doc::AppendPresentDefines(*this, out, kSharedDefines, 3);
  AppendLine(out, m_doubleFace > 0.0f, "#define DOUBLE_SIDED");
  AppendLine(out, HasProperty("_ScrollingEffectMask"), "#define _USE_SCROLLEFFECT_ON");
  out += "#define NUM_CLIPPING_PLANES 0\n#define UNION_CLIPPING_PLANES 0\n\n";
  m_vertexPrefixCache = out;
  return out;
}

std::string CStandardMaterialPass::GetFragmentPrefix() {
  if (!m_fragmentPrefixCache.empty()) return m_fragmentPrefixCache;
  std::string out = material_doc::FragmentPrefixHead(m_shaderId);
  // The mode is a single number, so at most one of the three defines is written; mode 0 gets none.
  if (m_renderMode == 3) out += "#define FADE\n";
  if (m_renderMode == 2) out += "#define TRANSPARENT\n";
  // The threshold becomes part of the shader text and isn't passed as a uniform.
  if (m_renderMode == 1) out += "#define ALPHATEST " + material_doc::FormatDefineFloat(m_alphaTestRef) + "\n";
  out += "#define GAMMA_FACTOR 1.0\n";
  AppendLine(out, HasProperty("map"), "#define USE_MAP");
  AppendLine(out, HasProperty("envMap"), "#define USE_ENVMAP");
  // An emissive colour alone is enough for _EMISSION, while USE_EMISSIVEMAP needs the texture.
  AppendLine(out, HasProperty("emissive") || HasProperty("emissiveMap"), "#define _EMISSION");
  AppendLine(out, HasProperty("emissiveMap"), "#define USE_EMISSIVEMAP");
  material_doc::AppendPresentDefines(*this, out, kSharedDefines, 3);
  AppendLine(out, HasProperty("_EmissionMapCube"), "#define _EMISSIONCUBE");
  AppendLine(out, m_doubleFace >= 0.0f, "#define DOUBLE_SIDED");
  AppendLine(out, HasProperty("_ScrollingEffectMask"), "#define _USE_SCROLLEFFECT_ON");
  out += "#define NUM_CLIPPING_PLANES 0\n#define UNION_CLIPPING_PLANES 0\n";
  m_fragmentPrefixCache = out;
  return out;
}

// Joins the shader id, the mode and one tag for each feature present, in a fixed order, so that
// equal feature sets give equal text. Id "a", mode 2, map, normalMap and double-face 0 give
// "a_2mapnormalMapdoubleSided". LoadJson doesn't fill this cache; the first call does.
std::string CStandardMaterialPass::GetProgramKey() {
  if (!m_programKeyCache.empty()) return m_programKeyCache;
  std::string key = m_shaderId + "_" + std::to_string(m_renderMode);
  auto tag = [&key](bool present, const char* text) {
    if (present) key += text;
  };
  tag(HasProperty("map"), "map");
  tag(HasProperty("envMap"), "envMap");
  tag(HasProperty("emissiveMap"), "emissiveMap");
  tag(HasProperty("emissive") || HasProperty("emissiveMap"), "emissive");
  tag(HasProperty("normalMap"), "normalMap");
  tag(HasProperty("metalnessMap"), "metalnessMap");
  tag(HasProperty("receiveshadow"), "receiveshadow");
  tag(HasProperty("_EmissionMapCube"), "emissionMapCube");
  tag(m_doubleFace >= 0.0f, "doubleSided");
  tag(HasProperty("_ScrollingEffectMask"), "scrollingEffectMask");
  m_programKeyCache = key;
  return key;
}

// The first seven groups are added for every program; the others only when the pass holds the
// texture or value they serve.
void CStandardMaterialPass::BuildUniformGroups(UniformGroupMap& groups, GLuint program) {
  AddUniformGroup(groups, program, "App", new UniformApp());
  AddUniformGroup(groups, program, "Common", new UniformCommon());
  AddUniformGroup(groups, program, "Skinning", new UniformSkinning());
  AddUniformGroup(groups, program, "Occu", new UniformOccu());
  AddUniformGroup(groups, program, "RoughnessMap", new UniformRoughnessMap());
  AddUniformGroup(groups, program, "Smoothness", new UniformSmoothness());
  AddUniformGroup(groups, program, "MetalnessMap", new UniformMetalnessMap());
  if (HasTexture("normalMap")) AddUniformGroup(groups, program, "NormalMap", new UniformNormalMap());
  if (HasTexture("emissiveMap")) AddUniformGroup(groups, program, "EmissiveMap", new UniformEmissiveMap());
  if (HasTexture("_EmissionMapCube")) AddUniformGroup(groups, program, "EmissiveCubMap", new UniformEmissiveCubMap());
  if (HasTexture("envMap")) AddUniformGroup(groups, program, "EnvMap", new UniformEnvMap());
  if (HasProperty("aoMapIntensity")) AddUniformGroup(groups, program, "AOMap", new UniformAOMap());
  if (HasTexture("_ScrollingEffectMask")) AddUniformGroup(groups, program, "ScrollingMask", new UniformScrollingMask());
  int receive = 0;
  // Presence isn't enough here: the stored value must also be above zero. The toon material's flat
  // pass uses the same group class under the same name.
  if (GetInt("receiveshadow", &receive) && receive > 0) AddUniformGroup(groups, program, "Shadow", new UniformToonShadow());
}

}  // namespace gxrender
