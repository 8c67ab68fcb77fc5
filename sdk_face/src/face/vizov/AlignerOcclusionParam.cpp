#include "AlignerOcclusionParam.h"

#include <nlohmann/json.hpp>

#include "dz/assert.h"
#include "json_params.h"
#include "json_read.h"

namespace vizov {

namespace {

using nlohmann::json;
using namespace hunter_json;

// Element i of an array, null past its end or for a non-array.
const json& At(const json& v, size_t i) {
  static const json kNull;
  return v.is_array() && i < v.size() ? v[i] : kNull;
}

bool Refuse(OcclusionSettings& s, const char* check) {
  dz::assert_print(__FILE__, __LINE__, check);
  s.problem = check;
  return false;
}

// A string or an array of strings (a non-string element names ""). Any other
// type fails.
bool AppendNames(const json& v, std::vector<std::string>& out) {
  if (v.is_string()) {
    out.push_back(v.get<std::string>());
    return true;
  }
  if (!v.is_array()) return false;
  for (const json& e : v) out.push_back(Text(e));
  return true;
}

std::vector<float> Numbers(const json& v) {
  std::vector<float> out;
  for (const json& e : List(v)) out.push_back(Float(e));
  return out;
}

void ReadFlag(const json& doc, const char* key, bool& flag) {
  const json& v = Member(doc, key);
  if (v.is_boolean()) flag = v.get<bool>();
}

void ReadNumber(const json& doc, const char* key, float& value) {
  const json& v = Member(doc, key);
  if (v.is_number()) value = Float(v);
}

// Any present value, read as a number (a non-number reads 0).
void ReadLoose(const json& doc, const char* key, float& value) {
  if (Present(doc, key)) value = Float(Member(doc, key));
}

}  // namespace

bool read_occlusion_settings(const char*, std::istream& in, void* user) {
  OcclusionSettings& s = *static_cast<OcclusionSettings*>(user);
  const json doc = protector::ParseJsonDocument(in);
  if (doc.is_discarded()) return Refuse(s, "the settings file is not JSON");

  if (!Present(doc, "mean_pose")) return Refuse(s, "!json[\"mean_pose\"].is_null()");
  s.mean_pose.clear();
  for (const json& pair : List(Member(doc, "mean_pose"))) {
    if (!pair.is_array() || pair.size() < 2)
      return Refuse(s, "every mean_pose entry holds an x and a y");
    s.mean_pose.push_back({Float(At(pair, 0)), Float(At(pair, 1))});
  }
  // Each file states its own margin: a missing one is none, whatever an
  // earlier file gave.
  s.crop_ratio = Present(doc, "crop_ratio") ? Float(Member(doc, "crop_ratio")) : 0.f;
  ReadFlag(doc, "has_score", s.has_score);
  ReadFlag(doc, "has_occlusion", s.has_occlusion);
  ReadFlag(doc, "has_eye_score", s.has_eye_score);
  ReadFlag(doc, "has_mouth_score", s.has_mouth_score);
  ReadNumber(doc, "eye_threshold", s.eye_threshold);
  ReadNumber(doc, "mouth_threshold", s.mouth_threshold);
  const json& roi = Member(doc, "has_roi");
  if (roi.is_boolean()) s.roi_count = roi.get<bool>() ? 3 : 0;
  ReadNumber(doc, "roi_scale", s.roi_scale);
  const json& top = Member(doc, "top_layer");
  if (top.is_string()) s.top_layer = top.get<std::string>();

  const bool from = Present(doc, "align_from"), to = Present(doc, "align_to");
  if (from != to) return Refuse(s, "\"align_from\" and \"align_to\" come together");
  if (from && (!AppendNames(Member(doc, "align_from"), s.align_from) ||
               !AppendNames(Member(doc, "align_to"), s.align_to)))
    return Refuse(s, "\"align_from\" and \"align_to\" are names or lists of names");

  ReadFlag(doc, "is_int8", s.is_int8);
  const json& int16 = Member(doc, "is_int16");
  if (int16.is_boolean()) s.is_int8 = s.is_int16 = int16.get<bool>();
  const json& force = Member(doc, "force_point_count");
  if (force.is_number()) s.force_point_count = Int(force);
  ReadLoose(doc, "align_threshold", s.align_threshold);
  ReadLoose(doc, "quality_threshold", s.quality_threshold);
  ReadLoose(doc, "roll_smooth_threshold", s.roll_smooth_threshold);

  const json& interpolate = Member(doc, "interpolate");
  if (interpolate.is_string()) {
    const std::string v = interpolate.get<std::string>();
    if (v == "bilinear")
      s.interpolate = 0;
    else if (v == "nearest")
      s.interpolate = 1;
    else
      return Refuse(s,
                    "json[\"interpolate\"].string_value()==\"bilinear\"||json[\"interpolate\"]."
                    "string_value()==\"nearest\"");
  }
  const json& normalize = Member(doc, "normalize");
  if (normalize.is_string()) {
    const std::string v = normalize.get<std::string>();
    if (v == "zscore") {
      s.normalize = 0;
    } else if (v == "standard") {
      s.normalize = 1;
    } else if (v == "static") {
      s.normalize = 2;
      if (!Present(doc, "norm_mean")) return Refuse(s, "!json[\"norm_mean\"].is_null()");
      if (!Present(doc, "norm_std")) return Refuse(s, "!json[\"norm_std\"].is_null()");
      s.norm_mean = Numbers(Member(doc, "norm_mean"));
      s.norm_std = Numbers(Member(doc, "norm_std"));
    } else {
      return Refuse(s,
                    "json[\"normalize\"].string_value()==\"zscore\"||json[\"normalize\"].string_"
                    "value()==\"standard\"|| json[\"normalize\"].string_value()==\"static\"");
    }
  }
  return true;
}

}  // namespace vizov
