// The standard material: reads its document and the scene's environment
// into one pass.
#include "gxrender/material_defs.h"
#include "gxrender/standard_material.h"
#include "material_document.h"

namespace gxrender {

using namespace material_doc;

std::unique_ptr<BaseMaterial> CStandardMaterial::Clone() const {
  return CloneInto<CStandardMaterial, BaseMaterial>(*this);
}

// Everything is read into a fresh pass held by owned, and m_passes is replaced only once the whole
// document has been read. No key is required: the only return value is true. Properties are set
// under their document keys, which the pass's key table turns into the names that GetTexture and
// HasProperty are asked for.
bool CStandardMaterial::LoadJson(CCacheResourceManager* resources, MetaScene* scene, const std::string& baseDir,
                                 const std::string& /*reportText*/, const picojson::object& object) {
  static const float kWhite[4] = {1, 1, 1, 1};
  // Entry i names the property that receives scene->sh[i], so the order must follow that array;
  // sh[3], for example, lands in unity_SHBr.
  static const char* const kHarmonics[7] = {"unity_SHAr", "unity_SHAg", "unity_SHAb", "unity_SHBr",
                                            "unity_SHBg", "unity_SHBb", "unity_SHC"};
  auto owned = std::make_unique<CStandardMaterialPass>();
  CStandardMaterialPass& pass = *owned;
  std::string working;
  ReadString(object, "shader", &working);
  pass.m_shaderName = working;
  double number = 0.0;
  if (ReadNumber(object, "doubleface", &number)) pass.m_doubleFace = static_cast<float>(number);
  if (ReadNumber(object, "rendermode", &number)) {
    pass.m_renderMode = ToInt(number);
    // Tests the number as read, so mode 1, the alpha-tested one, marks the material transparent
    // just as modes 2 and 3 do.
    if (number > 0.0) m_transparent = true;
  }
  ReadString(object, "shaderid", &working);
  pass.m_shaderId = working;
  ReadString(object, "name", &working);
  m_name = working;

  LoadTextureKey(pass, resources, scene, baseDir, object, "albedomap", "albedomap");
  SetVec4Or(pass, object, "diffusecolor", kWhite);
  pass.SetFloat("opacity", ReadNumber(object, "opacity", &number) ? static_cast<float>(number) : 1.0f);
  SetTilingMatrix(pass, object);
  LoadCubeTextureKey(pass, resources, baseDir, object, "_EmissionMapCube");
  float color[4];
  if (ReadVec4(object, "_EmissionMapCubeFactor", color)) pass.SetVec4("_EmissionMapCubeFactor", color);
  // Without a scene the pass gets no harmonics, shadow data or environment map.
  if (scene) {
    for (int i = 0; i < 7; ++i) pass.SetVec4(kHarmonics[i], scene->sh[i]);
    pass.SetVec4("_LightShadowData", scene->light_shadow_data);
    pass.SetFloat("shadowDistance", scene->shadow_distance);
    if (scene->environment_cube) pass.AddTexture("envMap", scene->environment_cube);
  }
  auto shadow = object.find("receiveshadow");
  // Only a JSON true sets the property. The program key asks whether it exists, not what it holds,
  // so a false has to leave it unset instead of storing 0.
  if (shadow != object.end() && shadow->second.is<bool>() && shadow->second.get<bool>()) pass.SetInt("receiveshadow", 1);
  SetFloatIfNumber(pass, object, "aomapintensity");
  SetFloatIfNumber(pass, object, "roughness");
  LoadTextureKey(pass, resources, scene, baseDir, object, "metalnessMap", "metalnessMap");
  SetFloatIfNumber(pass, object, "metalness");
  SetFloatIfNumber(pass, object, "smoothness");
  if (ReadNumber(object, "alphatestref", &number)) pass.m_alphaTestRef = static_cast<float>(number);
  // The number is a switch: with usenormalmap missing or 0, a normalmap named in the document
  // isn't loaded.
  if (ReadNumber(object, "usenormalmap", &number) && number > 0.0) {
    LoadTextureKey(pass, resources, scene, baseDir, object, "normalmap", "normalmap");
  }
  SetNormalScale(pass, object);
  LoadTextureKey(pass, resources, scene, baseDir, object, "emissivemap", "emissivemap");
  if (ReadVec4(object, "emissive", color)) pass.SetVec4("emissive", color);
  ReadScrollingEffect(pass, resources, scene, baseDir, object);

  m_passes.clear();
  m_passes.push_back(std::move(owned));
  for (const auto& each : m_passes) {
    // The returned text is dropped; the calls fill the pass's prefix caches. They come last
    // because the defines depend on the textures, render mode and alpha threshold read above.
    each->GetVertexPrefix();
    each->GetFragmentPrefix();
  }
  return true;
}

void CStandardMaterial::GetTextures(std::map<std::string, CTexture*>& out) { GetMainTextures(*this, out); }
void CStandardMaterial::SetTexture(const std::string& key, CTexture* texture) { SetMainTexture(*this, key, texture); }
void CStandardMaterial::SetColor(float r, float g, float b, float a) { SetMainColor(*this, r, g, b, a); }

// Asks for map, the name the key table gives to albedomap. The result is null when there is no
// pass.
CTexture* CStandardMaterial::GetMainTexture() const {
  BasePass* pass = FirstPass(*this);
  CTexture* texture = nullptr;
  if (pass) pass->GetTexture("map", &texture, nullptr);
  return texture;
}

}  // namespace gxrender
