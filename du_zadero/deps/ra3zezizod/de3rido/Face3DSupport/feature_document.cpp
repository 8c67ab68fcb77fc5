// Reader of feature documents.
#include "feature_document.h"

#include <cmath>
#include <cstring>
#include <string>

#include "effect/package/package_json.h"
#include "gxrender/report.h"
#include "handle_internal.h"
#include "utils/log.h"

using Json = nlohmann::json;

namespace {

// One null value that lives as long as the program, so that FeatureMember can return a reference
// even when there is nothing to refer to.
const Json& NullJson() {
  static const Json null_value;
  return null_value;
}

// Because a non-object gives null and null is itself a non-object, lookups can be chained without
// a test at each step. The returned reference points into the parsed document, so it must not
// outlive the root it came from.
const Json& FeatureMember(const Json& object, const char* key) {
  if (!object.is_object()) return NullJson();
  auto it = object.find(key);
  return it == object.end() ? NullJson() : *it;
}

// Doubles outside the float range are clamped: converting them would be
// undefined.
float ClampToFloat(double v) {
  // For example, 1e39 becomes the largest finite float instead of overflowing. A NaN fails both
  // comparisons and stays NaN.
  constexpr double kMax = 3.4028234663852886e38;
  return static_cast<float>(v > kMax ? kMax : (v < -kMax ? -kMax : v));
}

float FeatureNumber(const Json& value) { return value.is_number() ? ClampToFloat(value.get<double>()) : 0.0f; }

std::string FeatureText(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

gxrender::Vec3 FeatureVector(const Json& object) {
  return gxrender::Vec3(FeatureNumber(FeatureMember(object, "x")), FeatureNumber(FeatureMember(object, "y")),
                        FeatureNumber(FeatureMember(object, "z")));
}

// An object of exactly three members holds Euler radians, anything else a
// quaternion (missing members 0).
bool IsEulerRotation(const Json& rotation) { return rotation.is_object() && rotation.size() == 3; }

// The result is not normalised, and a missing rotation gives (0, 0, 0, 0), not the identity. The
// Euler choice rests on the member count alone: {x, y, z} is read as angles, {x, y, z, w} and {x,
// y} as quaternions.
gxrender::Vec4 FeatureQuaternion(const Json& rotation) {
  if (IsEulerRotation(rotation)) {
    const gxrender::Vec3 e = FeatureVector(rotation);
    return EulerRadiansToQuaternion(e.x, e.y, e.z);
  }
  const gxrender::Vec3 v = FeatureVector(rotation);
  return gxrender::Vec4(v.x, v.y, v.z, FeatureNumber(FeatureMember(rotation, "w")));
}

// Every binding appends one entry to each list except bone_euler_angles, which grows for Euler
// rotations only. With a quaternion binding followed by an Euler one, the other lists have two
// entries while bone_euler_angles has one, belonging to the second binding.
void ReadBinding(const Json& binding, FeatureDescription& d) {
  d.feature_bones.push_back(FeatureText(FeatureMember(binding, "featureBone")));
  d.parent_bones.push_back(FeatureText(FeatureMember(binding, "parentBone")));
  const Json& transform = FeatureMember(binding, "boneTransform");
  d.bone_positions.push_back(FeatureVector(FeatureMember(transform, "localPosition")));
  d.bone_scales.push_back(FeatureVector(FeatureMember(transform, "localScale")));
  const Json& rotation = FeatureMember(transform, "localRotation");
  // Euler bindings keep their angles and are also converted as the
  // feature's own rotation is, so that every binding has a rotation.
  if (IsEulerRotation(rotation)) d.bone_euler_angles.push_back(FeatureVector(rotation));
  d.bone_rotations.push_back(FeatureQuaternion(rotation));
}

}  // namespace

FeatureType FeatureTypeFromText(const char* text) {
  static const struct {
    const char* text;
    FeatureType type;
  } kTypes[] = {
      {"glass", FeatureType::kGlass}, {"tail", FeatureType::kTail},   {"hair", FeatureType::kHair},
      {"cloth", FeatureType::kCloth}, {"pants", FeatureType::kPants}, {"socks", FeatureType::kSocks},
      {"shoes", FeatureType::kShoes}, {"suits", FeatureType::kSuits}, {"test", FeatureType::kTest},
  };
  // This has to precede the loop, as strcmp must not be given null. The comparison is exact, so
  // "Hair" is unknown while "hair" is found.
  if (text == nullptr) return FeatureType::kUnknown;
  for (const auto& row : kTypes) {
    if (std::strcmp(row.text, text) == 0) return row.type;
  }
  return FeatureType::kUnknown;
}

gxrender::Vec4 EulerRadiansToQuaternion(float x, float y, float z) {
  constexpr double kDegreesPerRadian = 180.0 / 3.141592653589793;
  // The product is computed in double and then narrowed: an x of about 1.5708 gives a dx of about
  // 90, the unit the rotation product is fed here.
  const float dx = ClampToFloat(x * kDegreesPerRadian), dy = ClampToFloat(y * kDegreesPerRadian),
              dz = ClampToFloat(z * kDegreesPerRadian);
  const gxrender::Quat q = de3rido::AxisRotationProduct(dx, dy, dz);
  return gxrender::Vec4(q.x, q.y, q.z, q.w);
}

int ReadFeatureDocument(const char* text, size_t size, FeatureDocument* out) {
  Json root;
  std::string error;
  // The order of the tests matters: the parser runs only when both pointers are non-null. *out is
  // assigned at the very end, so a failing call leaves it unchanged.
  if (text == nullptr || out == nullptr || dovoradad::ParsePackageJson(text, size, &root, &error) != 0) {
    dovoradad::log_message(dovoradad::LOG_LEVEL_WARNING, "feature json error");
    return -1;
  }
  const Json& models = FeatureMember(FeatureMember(root, "parts3d"), "modelList");
  // A missing modelList or one of another type also ends here. Past this test models[0] exists,
  // and it is the only model read.
  if (!models.is_array() || models.empty()) {
    GX3D_REPORT("==== de3rido error ==== modelList empty while add feature.");
    return -8;
  }
  const Json& params = FeatureMember(models[0], "featureParams");
  FeatureDocument doc;
  // The temporary string lives until the end of this statement, so its c_str() stays valid during
  // the call.
  doc.type = FeatureTypeFromText(FeatureText(FeatureMember(params, "featureType")).c_str());
  FeatureDescription& d = doc.description;
  d.bone_name = FeatureText(FeatureMember(FeatureMember(params, "parent"), "boneName"));
  const Json& transform = FeatureMember(params, "featureTransform");
  const gxrender::Vec3 p = FeatureVector(FeatureMember(transform, "localPosition"));
  // An absent localScale reads as (0, 0, 0), not as a scale of one.
  const gxrender::Vec3 s = FeatureVector(FeatureMember(transform, "localScale"));
  const gxrender::Vec4 r = FeatureQuaternion(FeatureMember(transform, "localRotation"));
  d.position[0] = p.x, d.position[1] = p.y, d.position[2] = p.z;
  d.scale[0] = s.x, d.scale[1] = s.y, d.scale[2] = s.z;
  d.rotation[0] = r.x, d.rotation[1] = r.y, d.rotation[2] = r.z, d.rotation[3] = r.w;
  const Json& bindings = FeatureMember(params, "bindBones");
  // Iterating a JSON object would visit its member values, so anything but an array is skipped.
  if (bindings.is_array()) {
    for (const Json& binding : bindings) ReadBinding(binding, d);
  }
  // This must follow the loop above, since boundBones depends on the bindings already read. Glass,
  // tail, test and unknown types match neither branch and keep all three flags false.
  if (doc.type == FeatureType::kHair) {
    d.attached = true;
    d.boundBones = !d.feature_bones.empty();
  } else if (IsBodyWear(doc.type)) {
    d.attached = true;
    d.bone_name = "Bip001 Pelvis";
    // Absent means shared; present but not a bool means not shared.
    const bool present = params.is_object() && params.contains("IsSameSkeletal");
    // An absent member and an explicit null both come back as null here, which is why presence is
    // looked up separately. The number 1 or the text "true" counts as present but not boolean, so
    // it gives false.
    const Json& same = FeatureMember(params, "IsSameSkeletal");
    d.sameSkeleton = !present || (same.is_boolean() && same.get<bool>());
  }
  *out = std::move(doc);
  return 0;
}
