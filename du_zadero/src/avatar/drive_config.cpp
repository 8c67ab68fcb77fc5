// The avatar driving configuration in its two document forms. The 1.0 form
// stores rotation with the opposite sign and scale as an offset from 1; the
// record always holds the version-11 values.
#include "avatar/avatar_json.h"
#include "avatar/gx_utils.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace avatar {

namespace {

// Each triple is an object keyed by these axis names; the axis index a also picks the slot inside
// the triple, so X comes first.
constexpr const char* kDriveAxes[3] = {"X", "Y", "Z"};
// The position, rotation and scale triples, stored in this order.
constexpr const char* kDriveTriples[3] = {"PositionValue", "RotationValue", "ScaleValue"};
// BoneCustomData::values is one flat array: position in slots 0 to 2, rotation in 3 to 5, scale in
// 6 to 8. Both offsets must agree with the order of kDriveTriples, since the reader computes its
// slots as 3 * t + a.
constexpr int kRotationAt = 3;
constexpr int kScaleAt = 6;

enum class DriveForm { kRefused, k1_0, k11 };

// The checks run from the most specific to the most general: the two known texts, then null, then
// the integer value. A null version is taken as the 1.0 form, so a document that carries no
// version text is still accepted.
DriveForm SelectDriveForm(const Json& document) {
  const Json& version = JsonMember(document, "version");
  if (version.is_string()) {
    const std::string text = version.get<std::string>();
    if (text == "1.0" || text == "1.1") return DriveForm::k1_0;
  }
  if (version.is_null()) return DriveForm::k1_0;
  // Any other value counts by its int value: texts such as "2.0" read 0.
  const int32_t n = JsonInt(version);
  // Any negative number also selects the 1.0 form; zero and other values that differ from
  // kDriveConfigVersion11 are refused.
  if (n < 0) return DriveForm::k1_0;
  if (n == kDriveConfigVersion11) return DriveForm::k11;
  return DriveForm::kRefused;
}

// Reads the raw numbers first and converts them afterwards in place. An axis the entry lacks is
// not written by the loop, so its slot keeps the value it had.
void ReadDriveBone(const Json& entry, bool form1_0, BoneCustomData& bone) {
  for (int t = 0; t < 3; ++t) {
    const Json& triple = JsonMember(entry, kDriveTriples[t]);
    for (int a = 0; a < 3; ++a) {
      if (JsonHas(triple, kDriveAxes[a])) bone.values[3 * t + a] = JsonFloat(JsonMember(triple, kDriveAxes[a]));
    }
  }
  if (!form1_0) return;
  // For example, a 1.0 entry with rotation X 30 and scale X 0.2 is stored as -30 in slot 3 and 1.2
  // in slot 6. Position means the same in both forms and is left alone.
  for (int a = 0; a < 3; ++a) {
    bone.values[kRotationAt + a] = -bone.values[kRotationAt + a];
    bone.values[kScaleAt + a] += 1.f;
  }
}

// Writes sign * value + offset for each axis, which is the inverse of ReadDriveBone when given the
// 1.0 arguments: a stored rotation of -30 with sign -1 gives 30, and a stored scale of 1.2 with
// offset -1 gives about 0.2.
Json WriteDriveTriple(const BoneCustomData& bone, int at, float sign, float offset) {
  Json triple = Json::object();
  for (int a = 0; a < 3; ++a) {
    triple[kDriveAxes[a]] = static_cast<double>(sign * bone.values[at + a] + offset);
  }
  return triple;
}

// The lists both forms share; the 1.0 form converts rotation and scale back.
Json WriteDriveLists(const AvatarDriveConfig& config, bool form1_0) {
  Json document = Json::object();
  Json bones = Json::array();
  for (const auto& [name, bone] : config.bones) {
    Json entry = Json::object();
    entry["BoneName"] = name;
    entry["PositionValue"] = WriteDriveTriple(bone, 0, 1.f, 0.f);
    entry["RotationValue"] = WriteDriveTriple(bone, kRotationAt, form1_0 ? -1.f : 1.f, 0.f);
    entry["ScaleValue"] = WriteDriveTriple(bone, kScaleAt, 1.f, form1_0 ? -1.f : 0.f);
    bones.push_back(std::move(entry));
  }
  Json shapes = Json::array();
  for (const auto& [name, shape] : config.blendShapes) {
    shapes.push_back(Json{{"name", name}, {"index", shape.index}, {"value", static_cast<double>(shape.value)}});
  }
  document["BoneCustomDataList"] = std::move(bones);
  document["BlendShapeList"] = std::move(shapes);
  document["mode"] = config.mode;
  document["FaceFeatures"] = config.faceFeatures;
  return document;
}

}  // namespace

// The form is chosen before anything is written, which is what keeps a refused document from
// changing the record. Blend shapes and bones are merged by name into what the record already
// holds, while the face features are replaced.
int GXUtils::parseDriveConfig(const Json& document, AvatarDriveConfig& out) {
  const DriveForm form = SelectDriveForm(document);
  if (form == DriveForm::kRefused) {
    DZ_LOGE("failed to distingush version of json content");
    return kAvatarBadDocument;
  }
  const bool form1_0 = form == DriveForm::k1_0;
  out.version = form1_0 ? kDriveConfigVersion1_0 : kDriveConfigVersion11;
  // The reset to 1 comes first, so a mode of 0, a negative one or none at all gives 1 instead of
  // the record's previous mode.
  out.mode = 1;
  const int32_t mode = JsonInt(JsonMember(document, "mode"));
  if (mode > 0) out.mode = mode;
  // Only the version-11 form carries handSystem; for a 1.0 document the record's value stays as it
  // was.
  if (!form1_0) {
    out.handSystem = 1;
    const int32_t hand = JsonInt(JsonMember(document, "handSystem"));
    if (hand > 0) out.handSystem = hand;
  }

  for (const Json& entry : JsonArray(JsonMember(document, "BlendShapeList"))) {
    const std::string name = JsonString(entry, "name");
    // Entries are keyed by name, so a later entry with the same name replaces the earlier one.
    if (name.empty() || !JsonHas(entry, "index")) continue;
    const int32_t index = JsonInt(JsonMember(entry, "index"));
    if (index < 0) continue;
    out.blendShapes[name] = BlendShapeData{index, JsonFloat(JsonMember(entry, "value"))};
  }
  for (const Json& entry : JsonArray(JsonMember(document, "BoneCustomDataList"))) {
    const std::string name = JsonString(entry, "BoneName");
    if (name.empty()) continue;
    ReadDriveBone(entry, form1_0, out.bones[name]);
  }
  out.faceFeatures.clear();
  for (const Json& id : JsonArray(JsonMember(document, "FaceFeatures"))) {
    out.faceFeatures.push_back(JsonInt(id));
  }
  return kAvatarOk;
}

int GXUtils::writeDriveConfig(const AvatarDriveConfig& config, std::string& out) {
  Json document = WriteDriveLists(config, false);
  document["version"] = kDriveConfigVersion11;
  document["handSystem"] = config.handSystem;
  out = DumpAvatarJson(document);
  return kAvatarOk;
}

// No version or handSystem key is written here. SelectDriveForm reads a null version as this form,
// so adding some other version value would change how the document is read back.
int GXUtils::writeDriveConfig1_0(const AvatarDriveConfig& config, std::string& out) {
  out = DumpAvatarJson(WriteDriveLists(config, true));
  return kAvatarOk;
}

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
