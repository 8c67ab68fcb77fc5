/*
 * Looks up and converts description values without throwing on a missing key or a wrong type,
 * since each converter checks the type before it calls get. The keyed forms go through JsonMember
 * and then the matching value form, so both treat types alike.
 */
#include "effect/module/json_read.h"

#include "dz/saturate.h"
#include "effect/package/zip_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {
const Json& Null() {
  static const Json value;
  return value;
}
}  // namespace

// The result points into the object or at a shared static null, so it must not be kept longer than
// the object lives.
const Json& JsonMember(const Json& object, std::string_view key) {
  if (!object.is_object()) return Null();
  const auto it = object.find(key);
  return it == object.end() ? Null() : *it;
}

bool JsonHas(const Json& object, std::string_view key) {
  return !JsonMember(object, key).is_null();
}

bool JsonBool(const Json& value) { return value.is_boolean() && value.get<bool>(); }

double JsonNumber(const Json& value) { return value.is_number() ? value.get<double>() : 0.0; }

// 3.9 gives 3, and 1e10 gives 2147483647.
int32_t JsonInt(const Json& value) { return dz::saturate_f64_to_i32(JsonNumber(value)); }

std::string JsonString(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

const Json& JsonObject(const Json& value) {
  static const Json empty = Json::object();
  return value.is_object() ? value : empty;
}

const Json& JsonArray(const Json& value) {
  static const Json empty = Json::array();
  return value.is_array() ? value : empty;
}

bool JsonBool(const Json& object, std::string_view key, bool fallback) {
  const Json& v = JsonMember(object, key);
  return v.is_null() ? fallback : JsonBool(v);
}

// The fallback is for absent values only: with a fallback of 5, a null gives 5 but the text "3"
// gives 0.
int32_t JsonInt(const Json& object, std::string_view key, int32_t fallback) {
  const Json& v = JsonMember(object, key);
  return v.is_null() ? fallback : JsonInt(v);
}

double JsonNumber(const Json& object, std::string_view key, double fallback) {
  const Json& v = JsonMember(object, key);
  return v.is_null() ? fallback : JsonNumber(v);
}

std::string JsonString(const Json& object, std::string_view key) {
  return JsonString(JsonMember(object, key));
}

// A name that is present but empty, or not a text, still wins over fileName and gives an empty
// result.
std::string Part3DName(const Json& part) {
  return JsonHas(part, "name") ? JsonString(part, "name") : JsonString(part, "fileName");
}

Json ReadDeformations(ZipManager* zipManager, const std::string& packageName,
                      const Json& description) {
  const std::string file = JsonString(description, "deformationFileName");
  std::shared_ptr<GXMemoryBuffer> bytes;
  if (file.empty() || !zipManager ||
      !zipManager->ExtractFile(packageName + "/" + file, bytes, false) || !bytes)
    return Json::array();
  Json document;
  std::string error;
  if (ParsePackageJson(reinterpret_cast<const char*>(bytes->data), static_cast<size_t>(bytes->size),
                       &document, &error) != 0) {
    DZ_LOGE("parse deformation json failed: %s", error.c_str());
    return Json::array();
  }
  // Returned as a copy, because the parsed document ends with this function.
  return JsonArray(JsonMember(document, "deformations"));
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
