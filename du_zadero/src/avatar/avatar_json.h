// JSON reading and writing rules shared by the avatar documents.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "effect/module/json_read.h"
#include "effect3d/json3d.h"

namespace dovoradad {
namespace ar {
namespace avatar {

using effect::JsonArray;
// A number narrowed to float; values beyond the float range saturate.
using effect::JsonFloat;
using effect::JsonHas;
using effect::JsonInt;
using effect::JsonMember;
using effect::JsonNumber;
using effect::JsonObject;
using effect::JsonString;

// Serialises without throwing: texts handed in by the application that are
// not UTF-8 have their bad bytes replaced instead of failing the dump.
std::string DumpAvatarJson(const nlohmann::json& document);

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
