// The basic PBR pass: key table, render state and program description.
#include <string>

#include "gxrender/pbr_material.h"
#include "gxrender/shader_cache.h"
#include "gxrender/render_context.h"
#include "gxrender/shader_uniforms.h"
#include "material_document.h"

namespace gxrender {

namespace {
// Left is the key used when loading a material document, right the name used in the shader.
// BasicPBRMaterial::LoadJson sets values by the left name, while the HasProperty and HasTexture
// calls in this class ask by the right one, so a renamed entry must be changed on both sides. Rows
// with equal names are needed too, as the constructor copies the whole table into m_keyMap.
const char* const kPbrKeys[][2] = {
    {"albedomap", "map"},
    {"alphamap", "alphaMap"},
    {"diffusecolor", "diffuse"},
    {"opacity", "opacity"},
    {"tilingoffset", "uvTransform"},
    {"specularmap", "specularMap"},
    {"envmap", "envMap"},
    {"reflectivity", "reflectivity"},
    {"refractionratio", "refractionRatio"},
    {"aomap", "aoMap"},
    {"aomapintensity", "aoMapIntensity"},
    {"fogdensity", "fogDensity"},
    {"fognear", "fogNear"},
    {"fogfar", "fogFar"},
    {"fogcolor", "fogColor"},
    {"specularcolor", "specular"},
    {"displacementmap", "displacementMap"},
    {"displacementscale", "displacementScale"},
    {"displacementbias", "displacementBias"},
    {"roughnessmap", "roughnessMap"},
    {"roughness", "roughness"},
    {"metalness_smoothness_map", "metalnessMap"},
    {"metalness", "metalness"},
    {"smoothness", "smoothness"},
    {"clearcoat", "clearCoat"},
    {"clearcoatroughness", "clearCoatRoughness"},
    {"normalmap", "normalMap"},
    {"normalscale", "normalScale"},
    {"emissivemap", "emissiveMap"},
    {"emissive", "emissive"},
    {"ambientlightcolor", "ambientLightColor"},
    {"_ScrollingEffectColor", "_ScrollingEffectColor"},
    {"_ScrollingEffectMask", "_ScrollingEffectMask"},
    {"_ScrollingEffectSpeed", "_ScrollingEffectSpeed"},
    {"uvScrollSpeed", "uvScrollSpeed"},
};


// Shader name of a map and the define that announces it to the vertex shader. GetVertexPrefix
// passes the row count as a literal 6, so a new row also needs that number raised.
const char* const kVertexMapDefines[][2] = {
    {"aoMap", "#define USE_AOMAP"},
    {"emissiveMap", "#define USE_EMISSIVEMAP"},
    {"normalMap", "#define USE_NORMALMAP"},
    {"roughnessMap", "#define USE_ROUGHNESSMAP"},
    {"metalnessMap", "#define USE_METALNESSMAP"},
    {"alphaMap", "#define USE_ALPHAMAP"},
};
// The fragment shader's counterpart, with specularMap as the extra row. GetFragmentPrefix passes
// its count as a literal 7.
const char* const kFragmentMapDefines[][2] = {
    {"aoMap", "#define USE_AOMAP"},
    {"emissiveMap", "#define USE_EMISSIVEMAP"},
    {"normalMap", "#define USE_NORMALMAP"},
    {"specularMap", "#define USE_SPECULARMAP"},
    {"roughnessMap", "#define USE_ROUGHNESSMAP"},
    {"metalnessMap", "#define USE_METALNESSMAP"},
    {"alphaMap", "#define USE_ALPHAMAP"},
};
}  // namespace

using material_doc::AppendLine;

// The key map is complete from construction on, before LoadJson sets the first value.
BasicPBRPass::BasicPBRPass() {
  for (const auto& entry : kPbrKeys) m_keyMap[entry[0]] = entry[1];
}

// The id must match in full; any other id, an empty one included, gets the specular variant. The
// render mode plays no part here: fade, transparent and cutout differ through the defines in
// GetFragmentPrefix.
std::string BasicPBRPass::GetFragmentShaderName() const {
  return m_shaderId == "glimmerix/glim_standard_cutout" ? "glim_standard_cutout_frag"
                                                        : "glim_standard_specular_cutout_frag";
}

std::unique_ptr<BasePass> BasicPBRPass::Clone() const {
  return CloneInto<BasicPBRPass, BasePass>(*this);
}

// The base class goes first so that the culling, blending and depth calls below have the last
// word.
void BasicPBRPass::ApplyRenderState(const RenderContext& context) {
  BasePass::ApplyRenderState(context);
  // Only exactly 0 culls back faces. Any other value, negative ones included, draws both sides.
  if (m_doubleFace == 0.0f) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
  switch (m_renderMode) {
    // Fade uses straight alpha: a source of 0.2 at alpha 0.25 over 0.8 gives 0.05 + 0.6 = 0.65.
    case 2:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // Without depth writes, a surface drawn later behind this one is not hidden by it. Depth
      // testing is left as it was.
      glDepthMask(GL_FALSE);
      break;
    // Transparent adds the source colour at full strength, so the shader has to deliver it already
    // multiplied by alpha. The same 0.2 at alpha 0.25 over 0.8 gives 0.2 + 0.6 = 0.8.
    case 1:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      break;
    case 0:
      // The occlusion mask fades parts of the object out.
      if (context.occluder) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      } else {
        glDisable(GL_BLEND);
      }
      // GL state outlives a draw: a fade or transparent pass leaves depth writes off, so cutout
      // has to turn them on again.
      glDepthMask(GL_TRUE);
      glEnable(GL_DEPTH_TEST);
      break;
    // Any other mode keeps the blend and depth state it finds.
    default:
      break;
  }
}

// The text is built on the first call and then served from the cache, so maps and modes must be
// set before that call; a later change shows only once the cache is emptied. An empty cache can
// stand for "not built" because the finished text has at least the clipping define.
std::string BasicPBRPass::GetVertexPrefix() {
  if (!m_vertexPrefixCache.empty()) return m_vertexPrefixCache;
  std::string out = material_doc::VertexPrefixHead(m_shaderId);
  // GLSL is preprocessed from top to bottom, so the defines have to stand before any text that
  // tests them.
  AppendLine(out, HasProperty("map"), "#define USE_MAP");
  AppendLine(out, HasProperty("envMap"), "#define USE_ENVMAP");
  AppendLine(out, m_envReflectionMode == 1, "#define ENVMAP_MODE_REFLECTION");
  material_doc::AppendPresentDefines(*this, out, kVertexMapDefines, 6);
  AppendLine(out, m_doubleFace > 0.0f, "#define DOUBLE_SIDED");
  AppendLine(out, HasProperty("_ScrollingEffectMask"), "#define _USE_SCROLLEFFECT_ON");
  out += kEngineVertexInputs;  // the engine's uniforms and attributes
  out += "#define NUM_CLIPPING_PLANES 0\n\n";
  m_vertexPrefixCache = out;
  return out;
}

// Cached in the same way as the vertex prefix, with the same need to set everything first.
std::string BasicPBRPass::GetFragmentPrefix() {
  if (!m_fragmentPrefixCache.empty()) return m_fragmentPrefixCache;
  std::string out = material_doc::FragmentPrefixHead(m_shaderId);
  // At most one of the three mode defines is written; a mode outside 0 to 2 writes none.
  if (m_renderMode == 2) out += "#define FADE\n";
  if (m_renderMode == 1) out += "#define TRANSPARENT\n";
  // The alpha threshold becomes a constant in the shader text, not a uniform.
  if (m_renderMode == 0) out += "#define ALPHATEST " + material_doc::FormatDefineFloat(m_alphaTestRef) + "\n";
  out += "#define GAMMA_FACTOR 1.0\n";
  AppendLine(out, HasProperty("map"), "#define USE_MAP");
  if (HasProperty("envMap")) {
    static const char* const kBlending[] = {"ENVMAP_BLENDING_NONE", "ENVMAP_BLENDING_MULTIPLY", "ENVMAP_BLENDING_MIX",
                                            "ENVMAP_BLENDING_ADD"};
    // Keeps the table index in range: mode 2 picks ENVMAP_BLENDING_MIX, while 0, -1 or 7 all pick
    // ENVMAP_BLENDING_NONE.
    const bool known = m_envBlendMode >= 1 && m_envBlendMode <= 3;
    out += "#define USE_ENVMAP\n#define ENVMAP_TYPE_CUBE\n#define ";
    out += kBlending[known ? m_envBlendMode : 0];
    out += '\n';
  }
  AppendLine(out, m_envReflectionMode == 1, "#define ENVMAP_MODE_REFLECTION");
  material_doc::AppendPresentDefines(*this, out, kFragmentMapDefines, 7);
  AppendLine(out, m_doubleFace >= 0.0f, "#define DOUBLE_SIDED");
  AppendLine(out, HasProperty("_ScrollingEffectMask"), "#define _USE_SCROLLEFFECT_ON");
  out += "uniform mat4 viewMatrix;\nuniform vec3 cameraPosition;\n#define NUM_CLIPPING_PLANES 0\n";
  m_fragmentPrefixCache = out;
  return out;
}

// Joins the shader id and a tag for each feature present, in fixed order, each followed by a dash.
// Id "x" with a base map, a normal map, single-sided and in mode 0 gives
// "x-BaseMap-NormalMap-Cutout-". The dash after the id keeps the key non-empty even for an empty
// id, which the cache test relies on.
std::string BasicPBRPass::GetProgramKey() {
  if (!m_programKeyCache.empty()) return m_programKeyCache;
  std::string key = m_shaderId + "-";
  auto tag = [&key](bool present, const char* text) {
    if (present) key += std::string(text) + "-";
  };
  tag(HasProperty("map"), "BaseMap");
  tag(HasProperty("specularMap"), "SpecularMap");
  tag(HasProperty("aoMap"), "AoMap");
  tag(HasProperty("emissiveMap"), "EmissiveMap");
  tag(HasProperty("normalMap"), "NormalMap");
  tag(HasProperty("roughnessMap"), "RoughnessMap");
  tag(HasProperty("metalnessMap"), "MetalnessMap");
  tag(HasProperty("alphaMap"), "AlphaMap");
  tag(m_doubleFace > 0.0f, "DoubleSided");
  tag(HasProperty("_ScrollingEffectMask"), "ScrollingEffectMask");
  tag(m_renderMode == 2, "Fade");
  tag(m_renderMode == 1, "Transparent");
  tag(m_renderMode == 0, "Cutout");
  // Blend and reflection modes count only with an environment map; without one, passes that differ
  // just in these modes share a key.
  if (HasProperty("envMap")) {
    tag(true, "EnvMap");
    tag(m_envBlendMode == 0, "EnvMapBlendNone");
    tag(m_envBlendMode == 1, "EnvMapBlendMultiply");
    tag(m_envBlendMode == 2, "EnvMapBlendMix");
    tag(m_envBlendMode == 3, "EnvMapBlendAdd");
    tag(m_envReflectionMode == 1, "EnvMapModeReflection");
  }
  m_programKeyCache = key;
  return key;
}

// Registers the uniform groups this pass needs for the given program. The first four are added for
// every pass, the others only when their texture or number is present, so the material has to be
// loaded before.
void BasicPBRPass::BuildUniformGroups(UniformGroupMap& groups, GLuint program) {
  AddUniformGroup(groups, program, "App", new UniformApp());
  AddUniformGroup(groups, program, "Common", new UniformCommon());
  AddUniformGroup(groups, program, "Skinning", new UniformSkinning());
  AddUniformGroup(groups, program, "Occu", new UniformOccu());
  if (HasTexture("specularMap")) AddUniformGroup(groups, program, "SpecularMap", new UniformSpecularMap());
  if (HasTexture("envMap")) AddUniformGroup(groups, program, "EnvMap", new UniformEnvMap());
  if (HasTexture("aoMap")) AddUniformGroup(groups, program, "AOMap", new UniformAOMap());
  if (HasTexture("displacementMap")) AddUniformGroup(groups, program, "DisplacementMap", new UniformDisplacementMap());
  if (HasTexture("roughnessMap")) AddUniformGroup(groups, program, "RoughnessMap", new UniformRoughnessMap());
  // Smoothness, clear coat and fog are switched by plain numbers, hence HasProperty in place of
  // HasTexture.
  if (HasProperty("smoothness")) AddUniformGroup(groups, program, "Smoothness", new UniformSmoothness());
  if (HasTexture("metalnessMap")) AddUniformGroup(groups, program, "MetalnessMap", new UniformMetalnessMap());
  if (HasTexture("normalMap")) AddUniformGroup(groups, program, "NormalMap", new UniformNormalMap());
  if (HasTexture("emissiveMap")) AddUniformGroup(groups, program, "EmissiveMap", new UniformEmissiveMap());
  if (HasProperty("clearCoat")) AddUniformGroup(groups, program, "ClearCoat", new UniformClearCoat());
  // Fog hangs on fogDensity alone: a material with only fogNear and fogFar gets no fog group.
  if (HasProperty("fogDensity")) AddUniformGroup(groups, program, "Fog", new UniformFog());
  if (HasTexture("_ScrollingEffectMask")) AddUniformGroup(groups, program, "ScrollingMask", new UniformScrollingMask());
}

}  // namespace gxrender
