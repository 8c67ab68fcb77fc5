/*
 * Fills a GlobalConfig from the pinch configuration document, one parser per version. The 2.0
 * parser runs the 1.0 parser for the controller list and then reads its own section over the
 * values already in the record. Entries that can't be used are skipped rather than failing the
 * parse.
 */
#include "avatar/global_config_parser.h"

#include "avatar/avatar_json.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace avatar {

int GlobalConfigParser1_0::parse(const Json& document, GlobalConfig& out) {
  for (const Json& entry : JsonArray(JsonMember(document, "ControllerList"))) {
    if (!JsonHas(entry, "id")) continue;
    ControllerConfig controller;
    controller.id = JsonInt(JsonMember(entry, "id"));
    // Checked before the lists are read, so a refused controller leaves nothing in the output.
    if (controller.id < 0) continue;
    controller.name = JsonString(entry, "name");
    for (const Json& shape : JsonArray(JsonMember(entry, "affectedBSIndexList"))) {
      AffectedBlendShape affected;
      // A shape without an index gets -1, and its range defaults to 0 to 1.
      affected.index = JsonInt(shape, "index", -1);
      affected.name = JsonString(shape, "name");
      affected.min = JsonFloat(shape, "min", 0.f);
      affected.max = JsonFloat(shape, "max", 1.f);
      controller.affectedBlendShapes.push_back(std::move(affected));
    }
    for (const Json& bone : JsonArray(JsonMember(entry, "affectedBoneNameList"))) {
      controller.affectedBoneNames.push_back(JsonString(bone));
    }
    out.controllers.push_back(std::move(controller));
  }
  return kAvatarOk;
}

int GlobalConfigParser2_0::parse(const Json& document, GlobalConfig& out) {
  const int result = GlobalConfigParser1_0::parse(document, out);
  if (result != kAvatarOk) return result;
  static constexpr const char* kSection = "PinchInnerParam";
  // The section is optional: without it the record keeps its stand-point values and the parse
  // still succeeds.
  if (!JsonHas(document, kSection)) {
    DZ_LOGW("no %s section found in config json, default value would be adopted.", kSection);
    return kAvatarOk;
  }
  const Json& section = JsonMember(document, kSection);
  // The current value is passed as the fallback, so a missing key changes nothing.
  out.StandPointDimen = JsonInt(section, "StandPointDimen", out.StandPointDimen);
  out.StandPointScale = JsonInt(section, "StandPointScale", out.StandPointScale);
  out.ModelSize = JsonInt(section, "ModelSize", out.ModelSize);
  out.Pos106 = JsonInt(section, "Pos106", out.Pos106);
  return kAvatarOk;
}

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
