// Float reads of 3D part values: a JSON number outside the float range
// saturates at the largest float instead of converting out of range.
#pragma once

#include <algorithm>
#include <cfloat>

#include "effect/module/json_read.h"

namespace dovoradad {
namespace ar {
namespace effect {

inline float JsonFloat(const Json& value) {
  const double v = JsonNumber(value);
  return static_cast<float>(std::min<double>(std::max<double>(v, -FLT_MAX), FLT_MAX));
}

inline float JsonFloat(const Json& object, const char* key, float fallback) {
  return JsonHas(object, key) ? JsonFloat(JsonMember(object, key)) : fallback;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
