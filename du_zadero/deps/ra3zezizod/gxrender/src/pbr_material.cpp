// The basic PBR material: reads its document into one pass.
#include "gxrender/pbr_material.h"
#include "material_document.h"

namespace gxrender {

using namespace material_doc;

// The copying is left to CloneInto, which gets both the concrete type to build and the base type
// to return.
std::unique_ptr<BaseMaterial> BasicPBRMaterial::Clone() const {
  return CloneInto<BasicPBRMaterial, BaseMaterial>(*this);
}

// Builds one new pass from the document and puts it in place of the current passes near the end,
// so m_passes keeps its old content while the keys are read. m_name, by contrast, changes at once.
bool BasicPBRMaterial::LoadJson(CCacheResourceManager* resources, MetaScene* scene, const std::string& baseDir,
                                const std::string& reportText, const picojson::object& object) {
  // Fallback for the diffuse, fog and specular colours.
  static const float kWhite[4] = {1, 1, 1, 1};
  auto owned = std::make_unique<BasicPBRPass>();
  BasicPBRPass& pass = *owned;
  // One working text: a missing id repeats the shader, a missing name the id.
  std::string working;
  ReadString(object, "shader", &working);
  pass.m_shaderName = working;
  ReadString(object, "shaderid", &working);
  pass.m_shaderId = working;
  ReadString(object, "name", &working);
  m_name = working;
  // The match is case-sensitive and the first hit wins: a name holding both "cutout" and
  // "transparent" gets mode 0. With no hit, m_renderMode keeps the value it was constructed with.
  // BasicPBRPass turns the number into blend state, shader defines and program key tags.
  if (pass.m_shaderName.find("cutout") != std::string::npos) {
    pass.m_renderMode = 0;
  } else if (pass.m_shaderName.find("transparent") != std::string::npos) {
    pass.m_renderMode = 1;
  } else if (pass.m_shaderName.find("fade") != std::string::npos) {
    pass.m_renderMode = 2;
  }

  // Shared by the reads below, so it may hold an earlier key's value. Use it only after ReadNumber
  // has returned true.
  double number = 0.0;
  if (ReadNumber(object, "doubleface", &number)) pass.m_doubleFace = static_cast<float>(number);
  LoadTextureKey(pass, resources, scene, baseDir, object, "albedomap", "albedomap");
  LoadTextureKey(pass, resources, scene, baseDir, object, "alphamap", "alphamap");
  SetVec4Or(pass, object, "diffusecolor", kWhite);
  // Opacity is set in either case: a document without it gives 1.0.
  pass.SetFloat("opacity", ReadNumber(object, "opacity", &number) ? static_cast<float>(number) : 1.0f);
  SetTilingMatrix(pass, object);
  LoadTextureKey(pass, resources, scene, baseDir, object, "specularmap", "specularmap");
  LoadCubeTextureKey(pass, resources, baseDir, object, "envmap");
  SetFloatIfNumber(pass, object, "reflectivity");
  if (ReadNumber(object, "envreflectionmode", &number)) pass.m_envReflectionMode = ToInt(number);
  if (ReadNumber(object, "envblendmode", &number)) pass.m_envBlendMode = ToInt(number);
  SetFloatIfNumber(pass, object, "refractionratio");
  LoadTextureKey(pass, resources, scene, baseDir, object, "aomap", "aomap");
  for (const char* key : {"aomapintensity", "fogdensity", "fognear", "fogfar"}) SetFloatIfNumber(pass, object, key);
  SetVec4Or(pass, object, "fogcolor", kWhite);
  SetVec4Or(pass, object, "specularcolor", kWhite);
  // Only a flag of exactly 1 loads this map, while usenormalmap below accepts a number above 0. A
  // value of 0.5 therefore loads the normal map but not the displacement map, and a missing flag
  // loads neither.
  if (ReadNumber(object, "usedisplacementmap", &number) && number == 1.0) {
    LoadTextureKey(pass, resources, scene, baseDir, object, "displacementmap", "displacementmap");
  }
  SetFloatIfNumber(pass, object, "displacementscale");
  SetFloatIfNumber(pass, object, "displacementbias");
  LoadTextureKey(pass, resources, scene, baseDir, object, "roughnessmap", "roughnessmap");
  SetFloatIfNumber(pass, object, "roughness");
  LoadTextureKey(pass, resources, scene, baseDir, object, "metalness_smoothness_map", "metalness_smoothness_map");
  SetFloatIfNumber(pass, object, "metalness");
  SetFloatIfNumber(pass, object, "smoothness");
  if (ReadNumber(object, "alphatestref", &number)) pass.m_alphaTestRef = static_cast<float>(number);
  SetFloatIfNumber(pass, object, "clearcoat");
  SetFloatIfNumber(pass, object, "clearcoatroughness");
  if (ReadNumber(object, "usenormalmap", &number) && number > 0.0) {
    LoadTextureKey(pass, resources, scene, baseDir, object, "normalmap", "normalmap");
  }
  SetNormalScale(pass, object);
  LoadTextureKey(pass, resources, scene, baseDir, object, "emissivemap", "emissivemap");
  float color[4];
  // These two colours have no fallback: without a readable value the key is not set here.
  if (ReadVec4(object, "emissive", color)) pass.SetVec4("emissive", color);
  if (ReadVec4(object, "ambientlightcolor", color)) pass.SetVec4("ambientlightcolor", color);
  ReadScrollingEffect(pass, resources, scene, baseDir, object);
  double u = 0.0, v = 0.0;
  // Scrolling needs both numbers. With u_scroll alone the speed is not set, not even to (u, 0).
  if (ReadNumber(object, "u_scroll", &u) && ReadNumber(object, "v_scroll", &v)) {
    const float speed[2] = {static_cast<float>(u), static_cast<float>(v)};
    pass.SetVec2("uvScrollSpeed", speed);
  }
  // Moving the pointer does not move the pass, so the material ends up with exactly this one. The
  // base class loads last and thus runs with the new pass already in place; its result is what the
  // caller gets.
  m_passes.clear();
  m_passes.push_back(std::move(owned));
  return BaseMaterial::LoadJson(resources, scene, baseDir, reportText, object);
}

void BasicPBRMaterial::GetTextures(std::map<std::string, CTexture*>& out) { GetMainTextures(*this, out); }
void BasicPBRMaterial::SetTexture(const std::string& key, CTexture* texture) { SetMainTexture(*this, key, texture); }
void BasicPBRMaterial::SetColor(float r, float g, float b, float a) { SetMainColor(*this, r, g, b, a); }

}  // namespace gxrender
