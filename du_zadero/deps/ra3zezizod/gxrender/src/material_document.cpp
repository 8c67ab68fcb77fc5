/*
 * Moves values from a parsed JSON material into a render pass and builds pieces of shader source
 * to match. The typed readers return false for a missing key or a wrong type, and the setters
 * built on them then skip the property or use a fallback. Texture helpers load through the
 * resource manager and report failed loads. The functions for main textures and colour work on the
 * material's first pass only.
 */
#include "material_document.h"

#include <cstdlib>
#include <locale>
#include <sstream>

#include "dz/saturate.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/engine_common.h"
#include "gxrender/report.h"

namespace gxrender {
namespace material_doc {

namespace {
// The pointer refers into the object, so it is valid only while that object lives unchanged.
const picojson::value* Find(const picojson::object& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

// All elements numbers and at least `count` of them.
bool ReadNumbers(const picojson::object& object, const char* key, float* out, size_t count) {
  const picojson::value* value = Find(object, key);
  if (!value || !value->is<picojson::array>()) return false;
  const picojson::array& items = value->get<picojson::array>();
  if (items.size() < count) return false;
  // Every element is checked before the first write, including those past count, so a refused
  // array leaves out untouched.
  for (const picojson::value& item : items) {
    if (!item.is<double>()) return false;
  }
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(items[i].get<double>());
  return true;
}
}  // namespace

bool ReadString(const picojson::object& object, const char* key, std::string* out) {
  const picojson::value* value = Find(object, key);
  if (!value || !value->is<std::string>()) return false;
  *out = value->get<std::string>();
  return true;
}

bool ReadNumber(const picojson::object& object, const char* key, double* out) {
  const picojson::value* value = Find(object, key);
  if (!value || !value->is<double>()) return false;
  *out = value->get<double>();
  return true;
}

bool ReadVec4(const picojson::object& object, const char* key, float out[4]) {
  const picojson::value* value = Find(object, key);
  // Exactly four elements are required here, unlike ReadNumbers, which accepts longer arrays.
  if (!value || !value->is<picojson::array>() || value->get<picojson::array>().size() != 4) return false;
  return ReadJsonVec4(out, key, *value, object);
}

// A plain cast of a double outside the int range, such as 1e10, is undefined in C++, hence the
// saturating helper.
int ToInt(double value) { return dz::saturate_f64_to_i32(value); }

// The property is set in either case: when the key is missing, the copy of fallback goes to the
// pass.
void SetVec4Or(BasePass& pass, const picojson::object& object, const char* key, const float fallback[4]) {
  float value[4] = {fallback[0], fallback[1], fallback[2], fallback[3]};
  ReadVec4(object, key, value);
  pass.SetVec4(key, value);
}

void SetFloatIfNumber(BasePass& pass, const picojson::object& object, const char* key) {
  double number = 0.0;
  if (ReadNumber(object, key, &number)) pass.SetFloat(key, static_cast<float>(number));
}

// The four numbers are scale x, scale y, offset x, offset y. Read column by column, the matrix
// maps u to t[0] * u + t[2]: with 2, 3, 0.5, 0.25 the point (1, 1) goes to (2.5, 3.25).
void SetTilingMatrix(BasePass& pass, const picojson::object& object) {
  float t[4];
  if (!ReadNumbers(object, "tilingoffset", t, 4)) return;
  const float matrix[9] = {t[0], 0, 0, 0, t[1], 0, t[2], t[3], 1};
  pass.SetMat3("tilingoffset", matrix);
}

void SetNormalScale(BasePass& pass, const picojson::object& object) {
  float scale[2];
  if (ReadNumbers(object, "normalscale", scale, 2)) pass.SetVec2("normalscale", scale);
}

void ReadScrollingEffect(BasePass& pass, CCacheResourceManager* resources, MetaScene* scene,
                         const std::string& baseDir, const picojson::object& object) {
  double use = 0.0;
  // The switch must be a JSON number above zero; 0, a negative number or the boolean true leaves
  // the whole effect out.
  if (!ReadNumber(object, "_UseScrollingEffect", &use) || !(use > 0.0)) return;
  double x = 0.0, y = 0.0;
  // Speed needs both axes: with only one present, no speed is set at all. Colour and mask are read
  // independently of it.
  if (ReadNumber(object, "_ScrollingEffectSpeedX", &x) && ReadNumber(object, "_ScrollingEffectSpeedY", &y)) {
    const float speed[2] = {static_cast<float>(x), static_cast<float>(y)};
    pass.SetVec2("_ScrollingEffectSpeed", speed);
  }
  float color[4];
  if (ReadVec4(object, "_ScrollingEffectColor", color)) pass.SetVec4("_ScrollingEffectColor", color);
  LoadTextureKey(pass, resources, scene, baseDir, object, "_ScrollingEffectMask", "_ScrollingEffectMask");
}

// documentKey names the entry in the JSON and key the property on the pass, so the two may differ.
// A missing or empty name is normal and returns silently; a name that does not load is reported,
// as is any name when resources is null. In these cases the pass keeps what it had.
void LoadTextureKey(BasePass& pass, CCacheResourceManager* resources, MetaScene* scene, const std::string& baseDir,
                    const picojson::object& object, const char* documentKey, const char* key) {
  std::string name;
  if (!ReadString(object, documentKey, &name) || name.empty()) return;
  CTexture* texture = resources ? resources->LoadTexture(scene, name, baseDir) : nullptr;
  if (!texture) {
    GX3D_REPORT("==== de3rido error ==== load texture failed: %s", name.c_str());
    return;
  }
  pass.SetTexture(key, texture);
}

// Same rules as LoadTextureKey, but one key serves both the document and the pass.
void LoadCubeTextureKey(BasePass& pass, CCacheResourceManager* resources, const std::string& baseDir,
                        const picojson::object& object, const char* key) {
  std::string name;
  if (!ReadString(object, key, &name) || name.empty()) return;
  CCubeTexture* cube = resources ? resources->LoadCubeTexture(name, baseDir, false) : nullptr;
  if (!cube) {
    GX3D_REPORT("==== de3rido error ==== load texture failed: %s", name.c_str());
    return;
  }
  pass.AddTexture(key, cube);
}

void AppendLine(std::string& out, bool present, const char* text) {
  if (!present) return;
  out += text;
  out += '\n';
}

// Each table row holds a property name and the source line to add when the pass has that property.
// Lines come out in table order, so a line that depends on another belongs after it.
void AppendPresentDefines(const BasePass& pass, std::string& out, const char* const (*table)[2], size_t count) {
  for (size_t i = 0; i < count; ++i) AppendLine(out, pass.HasProperty(table[i][0]), table[i][1]);
}

// The text ends in a newline, so lines from AppendLine can follow directly.
std::string VertexPrefixHead(const std::string& shaderId) {
  return "#define SHADER_NAME " + shaderId + "\n#define GAMMA_FACTOR 1.0\n#define MAX_BONES 72\n";
}

std::string FragmentPrefixHead(const std::string& shaderId) {
  return "precision highp float;\nprecision highp int;\n#define SHADER_NAME " + shaderId + "\n#define STANDARD\n";
}

// Makes a literal that GLSL reads as a float. The stream's default precision keeps six significant
// digits, so 0.1234567 becomes 0.123457.
std::string FormatDefineFloat(float value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());  // GLSL, not the application's locale
  out << value;
  std::string text = out.str();
  // Text of only digits and a sign would be an integer literal, so 2 becomes 2.0. A point or an
  // exponent, as in 0.5 or 1e-05, already marks a float and stays as it is.
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

// The material keeps ownership of the pass; callers must handle null for a material without
// passes.
BasePass* FirstPass(const BaseMaterial& material) {
  return material.m_passes.empty() ? nullptr : material.m_passes.front().get();
}

void GetMainTextures(const BaseMaterial& material, std::map<std::string, CTexture*>& out) {
  BasePass* pass = FirstPass(material);
  if (!pass) {
    GX3D_REPORT("==== de3rido error ==== material not ready");
    return;
  }
  // Starts as null, so the map entry has a defined value even if the lookup writes nothing.
  CTexture* texture = nullptr;
  pass->GetTexture("map", &texture, nullptr);
  out["mainTexture"] = texture;
}

void SetMainTexture(BaseMaterial& material, const std::string& key, CTexture* texture) {
  // A null texture is refused before the pass is touched, so the current one stays in place.
  if (!texture) {
    GX3D_REPORT("==== de3rido error ==== Setting a null texture to material %s", material.m_name.c_str());
    return;
  }
  BasePass* pass = FirstPass(material);
  if (!pass) {
    GX3D_REPORT("==== de3rido error ==== material not ready");
    return;
  }
  if (key != "mainTexture") {
    GX3D_REPORT("==== de3rido error ==== invalid key %s for mat %s", key.c_str(), material.m_name.c_str());
    return;
  }
  pass->SetTexture("albedomap", texture);
}

void SetMainColor(BaseMaterial& material, float r, float g, float b, float a) {
  BasePass* pass = FirstPass(material);
  if (!pass) {
    GX3D_REPORT("==== de3rido error ==== material not ready");
    return;
  }
  const float color[4] = {r, g, b, a};
  pass->SetVec4("diffusecolor", color);
}

}  // namespace material_doc
}  // namespace gxrender
