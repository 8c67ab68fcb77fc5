// Conversions of JSON members in the wrist model package's settings files:
// numbers are read as doubles, then rounded to float or truncated toward zero
// to int (saturating); a flag is true only for the value true; a member of
// another type reads as 0 or false.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "dz/saturate.h"

namespace vizov {
namespace wrist_json {

inline int32_t ToInt(const nlohmann::json& v) {
  return v.is_number() ? dz::saturate_f64_to_i32(v.get<double>()) : 0;
}
inline float ToFloat(const nlohmann::json& v) {
  return v.is_number() ? static_cast<float>(v.get<double>()) : 0.0f;
}
inline bool ToBool(const nlohmann::json& v) { return v.is_boolean() && v.get<bool>(); }

}  // namespace wrist_json
}  // namespace vizov
