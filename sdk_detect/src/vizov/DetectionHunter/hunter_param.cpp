/*
 * Fills plain parameter structs from JSON documents and one binary entry, each reader casting its
 * untyped pointer to the struct it expects. A JSON reader returns false when the text does not
 * parse; a missing or mistyped value inside a parsed document mostly becomes 0, false or empty
 * text instead of an error. Such values are left for CheckHunterParam and CheckRefineStage to
 * refuse, which is why some list lengths are stored beside the values. In parse_hunter_parameters
 * the order of reads matters, since later sections are interpreted through fields set by earlier
 * ones.
 */
#include "hunter_param.h"

#include <cstring>

#include "input_image_format.h"
#include "json_params.h"
#include "json_read.h"

using namespace hunter_json;

namespace {

// "inputimage_format": BGR888 unless a known name.
int InputFormat(const std::string& name) {
  // The preset survives an unknown name because the lookup writes only on a match: "nv21" gives 3,
  // while "BGR" in capitals stays 5.
  int format = 5;
  parse_input_image_format(name, &format);
  return format;
}

// An element that is not a number is kept as 0, so the length and the positions of the others are
// unchanged.
std::vector<float> FloatList(const json& v) {
  std::vector<float> out;
  for (const json& e : List(v)) out.push_back(Float(e));
  return out;
}

std::vector<int> IntList(const json& v) {
  std::vector<int> out;
  for (const json& e : List(v)) out.push_back(Int(e));
  return out;
}

// An element that is not a list becomes an empty anchor, which CheckGroups refuses for having
// fewer than four numbers.
std::vector<std::vector<float>> AnchorList(const json& v) {
  std::vector<std::vector<float>> out;
  for (const json& e : List(v)) out.push_back(FloatList(e));
  return out;
}

// A key with a default that follows an earlier value.
float FloatOr(const json& section, const char* key, float fallback) {
  // The fallback covers a missing or null key only; a key holding text, say, reads as 0.
  return Present(section, key) ? Float(Member(section, key)) : fallback;
}

void ReadRpn(const json& rpn, DetectorHunterParam& p) {
  p.rpn_mod = Text(Member(rpn, "rpn_mod"));
  p.rpn_drop_boxes_runoff_image = Bool(Member(rpn, "rpn_drop_boxes_runoff_image"));
  p.rpn_pre_topk = Int(Member(rpn, "rpn_pre_topk"));
  p.rpn_output_orientation = Bool(Member(rpn, "rpn_output_orientation"));
  p.rpn_aft_topk = Int(Member(rpn, "rpn_aft_topk"));
  p.rpn_thres[0] = Float(Member(rpn, "rpn_thres"));
  // Each threshold falls back on the one before it, so they must be read in this order: 0.5 with
  // only "rpn_thres_low2" at 0.3 gives 0.5, 0.5, 0.3.
  p.rpn_thres[1] = FloatOr(rpn, "rpn_thres_low", p.rpn_thres[0]);
  p.rpn_thres[2] = FloatOr(rpn, "rpn_thres_low2", p.rpn_thres[1]);
  p.rpn_nms = Float(Member(rpn, "rpn_nms"));
  p.rpn_min_proposal_size =
      Present(rpn, "rpn_min_proposal_size") ? Int(Member(rpn, "rpn_min_proposal_size")) : 8;
}

void ReadDet(const json& det, DetectorHunterParam& p) {
  const json& shared = Member(det, "shared_rpn_layer");
  p.shared_rpn_layer.clear();
  // A single name may be written as plain text or as a list; both end up as a list.
  if (shared.is_string()) {
    p.shared_rpn_layer.push_back(shared.get<std::string>());
  } else {
    for (const json& e : List(shared)) p.shared_rpn_layer.push_back(Text(e));
  }
  p.det_mod = Text(Member(det, "det_mod"));
  p.det_thres[0] = Float(Member(det, "det_thres"));
  p.det_thres[1] = FloatOr(det, "det_thres_low", p.det_thres[0]);
  p.det_thres[2] = FloatOr(det, "det_thres_low2", p.det_thres[1]);
  p.det_nms = Float(Member(det, "det_nms"));
  p.det_external_nms = FloatOr(det, "det_external_nms", -1.f);
  p.detection_stds = {1.f, 1.f, 1.f, 1.f};
  p.detection_stds_listed = 0;
  if (Present(det, "detection_stds")) {
    const json& stds = List(Member(det, "detection_stds"));
    // The full length is stored though at most four values are kept: two values leave the last two
    // at 1, and five give a count of 5 that CheckHunterParam refuses.
    p.detection_stds_listed = stds.size();
    for (size_t i = 0; i < stds.size() && i < 4; ++i) p.detection_stds[i] = Float(stds[i]);
  }
}

void ReadStrides(const json& stride, DetectorHunterParam& p) {
  p.stride_x.clear();
  p.stride_y.clear();
  auto add = [&](const json& pair) {
    const json& l = List(pair);
    // A short pair is kept short in the lists' lengths, so the check refuses it.
    if (l.size() < 2) return;
    p.stride_x.push_back(Int(l[0]));
    p.stride_y.push_back(Int(l[1]));
  };
  // With one group the value is itself the pair, as in [16, 16]; otherwise it is a list of pairs,
  // as in [[8, 8], [16, 16]]. group_count must already be set.
  if (p.group_count == 1) {
    add(stride);
  } else {
    for (const json& pair : List(stride)) add(pair);
  }
}

void ReadAnchors(const json& anchors, DetectorHunterParam& p) {
  p.anchors.clear();
  // The nesting depends on the mode: groups of anchors with multi_anchors, one flat list of
  // anchors for a single group, and otherwise one anchor per group, each wrapped in a list of its
  // own so that anchors[group][anchor] holds in all three.
  if (p.multi_anchors) {
    for (const json& group : List(anchors)) p.anchors.push_back(AnchorList(group));
  } else if (p.group_count == 1) {
    p.anchors.push_back(AnchorList(anchors));
  } else {
    for (const json& anchor : List(anchors)) p.anchors.push_back({FloatList(anchor)});
  }
}

void ReadFilter(const json& doc, DetectorHunterParam& p) {
  p.has_filter = Present(doc, "filter");
  if (!p.has_filter) {
    // Without a filter the global equalisation flag is true, whereas a filter section that omits
    // the flag makes it false.
    p.filter_lower = 0.f;
    p.filter_upper = 0.f;
    p.filter_thres = {0.f, 0.f, 0.f};
    p.equalize_hist_global = true;
    return;
  }
  const json& f = Member(doc, "filter");
  p.filter_upper = Float(Member(f, "det_thres_high"));
  p.filter_thres[0] = Float(Member(f, "filter_thres"));
  p.equalize_hist_global = Bool(Member(f, "equalize_hist_global"));
  p.filter_thres[1] = FloatOr(f, "filter_thres_low", p.filter_thres[0]);
  p.filter_thres[2] = FloatOr(f, "filter_thres_low2", p.filter_thres[1]);
  // The lower bound is the first threshold of the last stage, so single_stage and the "rpn" and
  // "det" thresholds must be read before this.
  p.filter_lower = p.single_stage ? p.rpn_thres[0] : p.det_thres[0];
}

void ReadClasses(const json& doc, DetectorHunterParam& p) {
  // Without the key the map keeps whatever the caller had in it.
  if (!Present(doc, "class")) return;
  p.class_map.clear();
  const json& classes = List(Member(doc, "class"));
  for (size_t i = 0; i < classes.size(); ++i) {
    const json& entry = classes[i];
    const int id = Int(Member(entry, "id"));
    // The position in the list stands in for a missing index: id 7 first, then id 9 with index 4,
    // gives 0 to 7 and 4 to 9. A repeated index keeps the last id.
    const int index =
        Present(entry, "index") ? Int(Member(entry, "index")) : static_cast<int>(i);
    p.class_map[index] = id;
  }
}

}  // namespace

// The pointer must be to a DetectorHunterParam. A document that does not parse leaves it
// untouched.
bool parse_hunter_parameters(const char*, std::istream& in, void* user) {
  const json doc = protector::ParseJsonDocument(in);
  if (doc.is_discarded()) return false;
  DetectorHunterParam& p = *static_cast<DetectorHunterParam*>(user);

  const json& int8 = Member(doc, "is_int8");
  p.is_int8 = int8.is_boolean() ? int8.get<bool>() : false;
  const json& nearest = Member(doc, "is_resize_nearest");
  p.is_resize_nearest = nearest.is_boolean() ? nearest.get<bool>() : false;
  const json& tensor = Member(doc, "input_tensor_type");
  p.input_tensor_type = tensor.is_number() ? Int(tensor) : 0;

  p.scales.clear();
  for (const json& entry : List(Member(doc, "scale"))) p.scales.push_back(IntList(entry));
  p.scale_stop_score = Present(doc, "scale_stop_score") ? Float(Member(doc, "scale_stop_score")) : 0.f;
  p.input_format = Present(doc, "inputimage_format")
                       ? InputFormat(Text(Member(doc, "inputimage_format")))
                       : 5;
  p.objectflow2 = Bool(Member(doc, "objectflow2"));

  // Equalisation is honoured only with a threshold; the second threshold
  // follows the first and stays 0 unless both keys are there.
  const bool has_equalize = Present(doc, "equalize_hist");
  p.equalize_hist = Bool(Member(doc, "equalize_hist"));
  // These values stay when "equalize_hist" is absent, even if threshold keys are given.
  // ClaheIfDark then takes any mean below 255 as dark and sets state 1.
  p.equalize_threshold = 255;
  p.equalize_threshold2 = 0;
  if (has_equalize) {
    if (Present(doc, "equalize_threshold")) {
      p.equalize_threshold = Int(Member(doc, "equalize_threshold"));
      // With 80 alone both thresholds are 80, so a frame of mean 60 gets state 2; with a second
      // threshold of 40 the same frame gets state 1.
      p.equalize_threshold2 = Present(doc, "equalize_threshold2")
                                  ? Int(Member(doc, "equalize_threshold2"))
                                  : p.equalize_threshold;
    } else {
      p.equalize_hist = false;
    }
  }
  p.clahe = Bool(Member(doc, "clahe"));
  p.keep_label = Bool(Member(doc, "keep_label"));
  p.ignore_orientation = Bool(Member(doc, "ignore_orientation"));
  p.mirror = Bool(Member(doc, "mirror"));
  p.size_divisor = Int(Member(doc, "size_divisor"));
  p.resize_type = Text(Member(doc, "resize_type"));

  p.image_mean = FloatList(Member(doc, "image_mean"));
  p.image_std = Present(doc, "image_std") ? FloatList(Member(doc, "image_std")) : std::vector<float>();
  while (p.image_std.size() < p.image_mean.size()) p.image_std.push_back(1.f);
  p.image_scale_factor =
      Present(doc, "image_scale_factor") ? Float(Member(doc, "image_scale_factor")) : 1.f;
  p.pod_name = Text(Member(doc, "pod_name"));

  ReadRpn(Member(doc, "rpn"), p);

  // The number of output groups decides how strides and anchors are read, so it is settled first.
  // An empty list gives 0 groups, which CheckGroups refuses; a missing key means one group.
  p.rpn_output_name.clear();
  if (Present(doc, "rpn_output_name")) {
    for (const json& group : List(Member(doc, "rpn_output_name"))) {
      std::vector<std::string> names;
      for (const json& n : List(group)) names.push_back(Text(n));
      p.rpn_output_name.push_back(names);
    }
    p.group_count = static_cast<int>(p.rpn_output_name.size());
  } else {
    p.group_count = 1;
  }
  ReadStrides(Member(doc, "stride"), p);
  p.multi_anchors = Bool(Member(doc, "multi_anchors"));
  ReadAnchors(Member(doc, "anchors"), p);
  p.horizontal_padding =
      Present(doc, "horizontal_padding") ? Float(Member(doc, "horizontal_padding")) : -1.f;
  p.all_in_one = Bool(Member(doc, "all_in_one"));

  // The presence of "det" alone makes the detector two-stage. Without it ReadDet is skipped and
  // the det fields keep their earlier values.
  p.single_stage = !Present(doc, "det");
  if (!p.single_stage) ReadDet(Member(doc, "det"), p);
  ReadFilter(doc, p);
  ReadClasses(doc, p);
  p.equalize_state = 0;
  return true;
}

// Builds a kind from 1 plus 2 for a "det" section plus 4 for oriented proposals, so the results
// are 1, 3, 5 or 7. A missing "rpn" reads as not oriented.
bool probe_hunter_kind(const char*, std::istream& in, void* user) {
  const json doc = protector::ParseJsonDocument(in);
  if (doc.is_discarded()) return false;
  int& kind = *static_cast<int*>(user);
  kind = 1;
  if (Present(doc, "det")) kind += 2;
  if (Bool(Member(Member(doc, "rpn"), "rpn_output_orientation"))) kind += 4;
  return true;
}

// A document without the block succeeds with extend_enabled false, and a block without an "orient"
// object succeeds with only extend_enabled set. Once "orient" is there, a missing class list or an
// unresolved label returns false, with extend_enabled already true.
bool parse_extend_process_param(const char*, std::istream& in, void* user) {
  const json doc = protector::ParseJsonDocument(in);
  if (doc.is_discarded()) return false;
  ExtendProcessParam& e = *static_cast<ExtendProcessParam*>(user);
  e.extend_enabled = false;
  if (!Present(doc, "extend_process_param")) return true;
  e.extend_enabled = true;
  const json& orient = Member(Member(doc, "extend_process_param"), "orient");
  if (!orient.is_object()) return true;
  const json& classtypes = Member(orient, "classtypes");
  if (!classtypes.is_array()) return false;
  // Names are appended, so the struct is expected to arrive with an empty list.
  for (const json& name : classtypes) e.classtypes.push_back(Text(name));
  const json& label = Member(orient, "detect_label");
  e.detect_label_text = label.is_string();
  if (e.detect_label_text) {
    // Resolves the label to its first match: "b" in a, b, b gives 1. An unknown name leaves -1 and
    // fails below.
    e.detect_label_index = -1;
    const std::string wanted = label.get<std::string>();
    for (size_t i = 0; i < e.classtypes.size(); ++i) {
      if (e.classtypes[i] == wanted) {
        e.detect_label_index = static_cast<int>(i);
        break;
      }
    }
  }
  if (e.detect_label_index < 0) return false;
  e.orientation_enabled = true;
  return true;
}

bool parse_stage2_parameters(const char*, std::istream& in, void* user) {
  const json doc = protector::ParseJsonDocument(in);
  if (doc.is_discarded()) return false;
  RefineStage& s = *static_cast<RefineStage*>(user);
  s.patch_size = 48;
  const json& thresholds = List(Member(doc, "score_threshold"));
  s.score_threshold_listed = thresholds.size();
  // Only the third value is used, so 0.6, 0.7, 0.8 gives 0.8. The stored count lets
  // CheckRefineStage tell a short list from a real 0.
  s.score_threshold = thresholds.size() >= 3 ? Float(thresholds[2]) : 0.f;
  const json& means = List(Member(doc, "image_means"));
  s.image_means_listed = means.size();
  for (size_t i = 0; i < means.size() && i < 3; ++i) s.image_means[i] = Float(means[i]);
  s.min_score = Float(Member(doc, "nms_threshold"));
  s.overlap_threshold = Float(Member(doc, "overlap_threshold"));
  return true;
}

// Reads 64 raw bytes as 16 floats, eight means and then eight deviations. It returns true even for
// a short entry.
bool read_stage2_mean_std(const char*, std::istream& in, void* user) {
  RefineStage& s = *static_cast<RefineStage*>(user);
  unsigned char bytes[64] = {};
  in.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
  // Little-endian floats; a short entry leaves the rest 0.
  for (int i = 0; i < 16; ++i) {
    // Shifting the bytes together gives the same value on any host byte order: 00 00 80 3F becomes
    // 0x3F800000, which is 1.0. The casts come before the shifts because a byte of 0x80 or more
    // shifted by 24 would overflow a signed int.
    uint32_t bits = static_cast<uint32_t>(bytes[4 * i]) |
                    static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                    static_cast<uint32_t>(bytes[4 * i + 2]) << 16 |
                    static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    (i < 8 ? s.box_means[i] : s.box_stds[i - 8]) = v;
  }
  return true;
}
