// Reading rules of the detector documents: a key is present when it exists
// and is not null; reads of a value of another type give false, 0, empty text
// or an empty list; integers truncate toward zero, saturating.
#pragma once

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "dz/saturate.h"

namespace hunter_json {

using nlohmann::json;

inline const json& Member(const json& value, const char* key) {
  static const json kNull;
  if (!value.is_object()) return kNull;
  const auto it = value.find(key);
  return it != value.end() ? *it : kNull;
}

inline bool Present(const json& value, const char* key) { return !Member(value, key).is_null(); }

inline bool Bool(const json& v) { return v.is_boolean() && v.get<bool>(); }

inline float Float(const json& v) {
  if (!v.is_number()) return 0.f;
  const double d = v.get<double>();
  if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

inline int Int(const json& v) {
  if (!v.is_number()) return 0;
  return dz::saturate_f64_to_i32(v.get<double>());
}

inline std::string Text(const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

inline const json& List(const json& v) {
  static const json kEmpty = json::array();
  return v.is_array() ? v : kEmpty;
}

}  // namespace hunter_json
