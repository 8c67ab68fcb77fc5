// Typed reads of package description values with the description rules: a
// missing key or a null value is absent; a value of another type reads as
// false, 0, an empty text, an empty object or an empty array; numbers are
// doubles, and integers truncate and saturate at the int32 range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dovoradad {

class ZipManager;

namespace ar {
namespace effect {

using Json = nlohmann::json;

// The member, or a null value when the object has no such key (or is no
// object). Keys are views: a literal key is looked up without building a
// string, and parts read dozens of keys each.
const Json& JsonMember(const Json& object, std::string_view key);
bool JsonHas(const Json& object, std::string_view key);

bool JsonBool(const Json& value);
double JsonNumber(const Json& value);
int32_t JsonInt(const Json& value);
std::string JsonString(const Json& value);
// The value when it is an object (or array), else an empty one.
const Json& JsonObject(const Json& value);
const Json& JsonArray(const Json& value);

// Member forms: `fallback` when the key is absent.
bool JsonBool(const Json& object, std::string_view key, bool fallback);
int32_t JsonInt(const Json& object, std::string_view key, int32_t fallback);
double JsonNumber(const Json& object, std::string_view key, double fallback);
std::string JsonString(const Json& object, std::string_view key);

// The name the module of a 3D part goes by, and so the name its transitions
// look it up with: its "name", else its "fileName" (a legacy sticker given
// only by its model file).
std::string Part3DName(const Json& part);

// The "deformations" array of a package's deformation file (named by the
// description's "deformationFileName"); empty when there is none, it cannot
// be extracted or it does not parse (the last logged).
Json ReadDeformations(ZipManager* zipManager, const std::string& packageName,
                      const Json& description);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
