/*
 * Fills the plain and the delayed fitter's records from one flat JSON document. The reader parses
 * the stream, copies the shared keys into both records, checks the object-point model, then reads
 * the smoothing blocks into the delayed record and the remaining keys into the plain one. An
 * absent key leaves its field as it was. Lists grow rather than being replaced, so reading several
 * documents into the same records accumulates entries. A failure does not undo what was written
 * before it.
 */
#include "wrist/wrist_pose_config.h"

#include <nlohmann/json.hpp>
#include <string>

#include "json_params.h"
#include "wrist/wrist_json.h"

namespace vizov {

namespace {

using nlohmann::json;

using wrist_json::ToBool;
using wrist_json::ToFloat;
using wrist_json::ToInt;

// Adds one entry per array element, even when the element has the wrong type, so positions in the
// list match the document: with ToInt, [4, "x", 6] appends 4, 0, 6. A value that is not an array
// adds nothing.
template <typename T, typename Convert>
void Append(const json& v, std::vector<T>& list, Convert convert) {
  if (!v.is_array()) return;
  for (const json& e : v) list.push_back(convert(e));
}

// Keeps one inner list per outer element. An element that is not an array becomes an empty list,
// so later lists keep their index.
void AppendLists(const json& v, std::vector<std::vector<float>>& lists) {
  if (!v.is_array()) return;
  for (const json& e : v) {
    std::vector<float> inner;
    Append(e, inner, ToFloat);
    lists.push_back(std::move(inner));
  }
}

// Reads one smoothing block behind `prefix`; `size_key` is the member name of
// its smooth size (the beta block's differs), `pretreatment` adds the two
// pretreatment keys (beta only).
void ReadBlock(const json& doc, const std::string& prefix, const char* size_key,
               bool pretreatment, PoseSmoothParams& b) {
  // Joins prefix and name into the full flat key and returns a pointer into doc, or null when the
  // key is absent. The pointer is valid only while doc lives and is not changed.
  auto member = [&](const char* name) -> const json* {
    const auto it = doc.find(prefix + name);
    return it == doc.end() ? nullptr : &*it;
  };
  if (const json* v = member("is_smooth_enabled")) b.is_smooth_enabled = ToBool(*v);
  if (const json* v = member(size_key)) b.smooth_size = ToInt(*v);
  if (const json* v = member("angle_induction_mode")) b.angle_induction_mode = ToInt(*v);
  if (const json* v = member("linear_smooth_mode")) b.linear_smooth_mode = ToInt(*v);
  if (const json* v = member("nonlinear_smooth_mode")) b.nonlinear_smooth_mode = ToInt(*v);
  if (const json* v = member("linear_smooth_params")) Append(*v, b.linear_smooth_params, ToFloat);
  if (const json* v = member("nonlinear_smooth_params"))
    Append(*v, b.nonlinear_smooth_params, ToFloat);
  // The mode lists start as {0, 0} in the record, and the document's values go after those: [3, 4]
  // leaves {0, 0, 3, 4}.
  if (const json* v = member("addition_depth_smooth_modes"))
    Append(*v, b.addition_depth_smooth_modes, ToInt);
  if (const json* v = member("addition_depth_smooth_params"))
    AppendLists(*v, b.addition_depth_smooth_params);
  if (const json* v = member("addition_scale_smooth_modes"))
    Append(*v, b.addition_scale_smooth_modes, ToInt);
  if (const json* v = member("addition_scale_smooth_params"))
    AppendLists(*v, b.addition_scale_smooth_params);
  if (pretreatment) {
    if (const json* v = member("pretreatment_modes")) Append(*v, b.pretreatment_modes, ToInt);
    if (const json* v = member("pretreatment_params")) AppendLists(*v, b.pretreatment_params);
  }
}

// The object-point model: "num_groups" groups of "num_objp" points of three
// numbers each. False when a count disagrees.
bool ReadObjectPoints(const json& doc, std::vector<PoseMatrixf>& groups) {
  // Both lookups are dereferenced without a check, so the caller must have made sure that these
  // two keys exist.
  const json& all = *doc.find("objp_groups");
  const int32_t num_objp = ToInt(*doc.find("num_objp"));
  const auto ng = doc.find("num_groups");
  // A missing group count reads as 0, which then accepts only a model without groups.
  const int32_t num_groups = ng == doc.end() ? 0 : ToInt(*ng);
  const size_t count = all.is_array() ? all.size() : 0;
  // The sign is tested before the cast, because a negative count would turn into a huge unsigned
  // one.
  if (num_groups < 0 || count != static_cast<size_t>(num_groups)) return false;
  for (size_t g = 0; g < count; ++g) {
    const json& group = all[g];
    if (!group.is_array() || num_objp < 0 || group.size() != static_cast<size_t>(num_objp))
      return false;
    // Allocated only after the group's size has matched num_objp, so the matrix is never larger
    // than the data in the document.
    PoseMatrixf m(num_objp, 3);
    for (int32_t j = 0; j < num_objp; ++j) {
      const json& point = group[static_cast<size_t>(j)];
      if (!point.is_array() || point.size() != 3) return false;
      for (int c = 0; c < 3; ++c) {
        // ToFloat would quietly turn a non-number into 0, so a bad coordinate has to be refused
        // here.
        if (!point[static_cast<size_t>(c)].is_number()) return false;
        m(j, c) = ToFloat(point[static_cast<size_t>(c)]);
      }
    }
    groups.push_back(std::move(m));
  }
  return true;
}

// Reads the plain fitter's own settings through tables that pair each key with a member pointer,
// which keeps the absent-key rule and the conversion in one loop per type.
void ReadPoseParam(const json& doc, WristPoseParam& p) {
  struct FloatKey {
    const char* key;
    float WristPoseParam::*field;
  };
  // A further float setting needs only a row here; the loop below does the rest.
  static const FloatKey kFloats[] = {
      {"pose_param.ellipse_ratio", &WristPoseParam::ellipse_ratio},
      {"pose_param.xy_center_z", &WristPoseParam::xy_center_z},
      {"pose_param.xy_a1", &WristPoseParam::xy_a1},
      {"pose_param.xy_a2", &WristPoseParam::xy_a2},
      {"pose_param.xy_a3", &WristPoseParam::xy_a3},
      {"pose_param.z_a1", &WristPoseParam::z_a1},
      {"pose_param.z_a2", &WristPoseParam::z_a2},
      {"pose_param.z_a3", &WristPoseParam::z_a3},
      {"pose_param.gamma_a1", &WristPoseParam::gamma_a1},
      {"pose_param.gamma_a2", &WristPoseParam::gamma_a2},
      {"pose_param.gamma_a3", &WristPoseParam::gamma_a3},
      {"pose_param.dxy_thres", &WristPoseParam::dxy_thres},
      {"pose_param.gamma_scale_factor", &WristPoseParam::gamma_scale_factor},
      {"pose_param.rho_a1", &WristPoseParam::rho_a1},
      {"pose_param.rho_a2", &WristPoseParam::rho_a2},
      {"pose_param.rho_a3", &WristPoseParam::rho_a3},
  };
  for (const FloatKey& k : kFloats)
    if (const auto it = doc.find(k.key); it != doc.end()) p.*k.field = ToFloat(*it);
  struct BoolKey {
    const char* key;
    bool WristPoseParam::*field;
  };
  static const BoolKey kBools[] = {{"pose_param.gamma_linear", &WristPoseParam::gamma_linear},
                                   {"pose_param.gamma_nonlinear", &WristPoseParam::gamma_nonlinear},
                                   {"pose_param.lock_beta", &WristPoseParam::lock_beta}};
  for (const BoolKey& k : kBools)
    if (const auto it = doc.find(k.key); it != doc.end()) p.*k.field = ToBool(*it);
  if (const auto it = doc.find("pose_param.m_size"); it != doc.end()) p.m_size = ToInt(*it);
  if (const auto it = doc.find("pose_param.beta_m_size"); it != doc.end())
    p.beta_m_size = ToInt(*it);
}

// The keys both records share.
template <typename Record>
void ReadCommon(const json& doc, Record& r) {
  if (const auto it = doc.find("solve_pose_algo"); it != doc.end()) r.solve_pose_algo = ToInt(*it);
  if (const auto it = doc.find("num_pts"); it != doc.end()) r.num_pts = ToInt(*it);
  if (const auto it = doc.find("num_objp"); it != doc.end()) r.num_objp = ToInt(*it);
  if (const auto it = doc.find("num_groups"); it != doc.end()) r.num_groups = ToInt(*it);
  // Unlike the counts above, the class indices are appended, so a second document extends them.
  if (const auto it = doc.find("objp_cls_indice"); it != doc.end())
    Append(*it, r.objp_cls_indice, ToInt);
}

}  // namespace

bool read_wrist_pose_config(const char* /*file_name*/, std::istream& in, void* user) {
  auto* records = static_cast<WristPoseRecords*>(user);
  const json doc = protector::ParseJsonDocument(in);
  // Both refusals come before the first write, so the records are still untouched here.
  if (doc.is_discarded() || records == nullptr) return false;
  // A top-level value other than an object has no members.
  if (!doc.is_object()) return true;
  WristPoseDelayParam& d = records->delay;
  ReadCommon(doc, records->pose);
  ReadCommon(doc, d);
  // The model is read only when both keys are present; with either one missing, the groups are
  // skipped and reading goes on.
  if (doc.contains("objp_groups") && doc.contains("num_objp")) {
    // Groups are collected locally first, so a model that fails halfway adds no groups to either
    // record. The shared keys read above stay written.
    std::vector<PoseMatrixf> groups;
    if (!ReadObjectPoints(doc, groups)) return false;
    for (const PoseMatrixf& m : groups) {
      records->pose.objp_groups.push_back(m);
      d.objp_groups.push_back(m);
    }
  }
  if (const auto it = doc.find("pose_delay_ellipse_ratio"); it != doc.end())
    d.pose_delay_ellipse_ratio = ToFloat(*it);
  if (const auto it = doc.find("pose_delay_size"); it != doc.end()) d.pose_delay_size = ToInt(*it);
  // The prefixes are not uniform: beta and gamma end in an underscore, the others in a dot. Beta's
  // size key therefore becomes pose_delay_params_beta_is_smooth_size.
  ReadBlock(doc, "pose_delay_params_beta_", "is_smooth_size", true, d.params_beta);
  ReadBlock(doc, "pose_delay_params_gamma_", "smooth_size", false, d.params_gamma);
  ReadBlock(doc, "pose_delay_param.params_rho.", "smooth_size", false, d.params_rho);
  ReadBlock(doc, "pose_delay_param.params_OX.", "smooth_size", false, d.params_OX);
  ReadBlock(doc, "pose_delay_param.params_OY.", "smooth_size", false, d.params_OY);
  ReadBlock(doc, "pose_delay_param.params_depth.", "smooth_size", false, d.params_depth);
  ReadPoseParam(doc, records->pose);
  return true;
}

}  // namespace vizov
