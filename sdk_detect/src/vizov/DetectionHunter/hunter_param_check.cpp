/*
 * Looks for the first setting that would break a detection call and returns its reason as text,
 * empty when the configuration is accepted. It changes nothing and works on structs already filled
 * by the readers, whose lenient reads leave zeros, short lists and infinities to be caught here.
 * CheckHunterParam tests the input format first, then scales, mirroring and numeric values, and
 * ends with CheckGroups for the networks that use output groups. Within each function, list
 * lengths are tested before the elements are indexed.
 */
#include <cmath>

#include "cv_common_image_utilities.h"
#include "hunter_param.h"

// Formats such as NV12 and BGRA give 0, which CheckHunterParam turns into a refusal.
int HunterBlobChannels(int input_format) {
  switch (input_format) {
    case CV_PIX_FMT_GRAY8: return 1;
    case CV_PIX_FMT_NV21: return 3;
    case CV_PIX_FMT_BGR888: return 3;
    default: return 0;
  }
}

namespace {

// The messages below spell out 4096 and 8 as text, so a changed limit needs its message changed
// too.
constexpr int kMaxScaleMargin = 4096;
constexpr int kMaxScaleStrips = 8;

// Takes vectors, std::array and plain arrays alike; an empty list passes. Infinities do arise from
// the JSON, since Float turns a number beyond float range, such as 1e300, into one.
template <typename List>
bool AllFinite(const List& values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The resize types that read each "scale" entry as the target's sides or
// bounds; "none" and unknown types keep the frame's own size.
bool ReadsScaleEntries(const std::string& type) {
  static const char* const kTypes[] = {"default",          "fix_width", "fix_range", "fill_bnd",
                                       "fix_width_height", "fix_scale", "fix_size"};
  for (const char* t : kTypes)
    if (type == t) return true;
  return false;
}

std::string CheckGroups(const DetectorHunterParam& p) {
  const size_t groups = static_cast<size_t>(p.group_count);
  if (groups == 0) return "\"rpn_output_name\" lists no group";
  // A single group may go without listed names; as soon as names are listed, each group needs two.
  if (p.group_count > 1 || !p.rpn_output_name.empty()) {
    for (const auto& names : p.rpn_output_name)
      if (names.size() < 2) return "an \"rpn_output_name\" group lacks its score or box name";
  }
  // ReadStrides drops a short pair, so three groups with one pair of a single number leave two
  // strides and fail here. Both stride lists grow together, so one length stands for both.
  if (p.stride_x.size() != groups) return "\"stride\" does not give one pair per group";
  // A cell of no size puts every anchor of the map on the origin.
  for (size_t g = 0; g < groups; ++g)
    if (p.stride_x[g] < 1 || p.stride_y[g] < 1) return "a \"stride\" is not above 0";
  // Spare anchors pass at this point, and the loop below can index every group. With multi_anchors
  // the counts must match exactly, which is tested at the end.
  if (p.anchors.size() < groups) return "\"anchors\" do not cover every group";
  for (size_t g = 0; g < groups; ++g) {
    if (p.anchors[g].empty()) return "a group has no anchors";
    for (const auto& anchor : p.anchors[g]) {
      if (anchor.size() < 4) return "an anchor has fewer than four numbers";
      if (!AllFinite(anchor)) return "an \"anchors\" number is not finite";
    }
  }
  if (p.multi_anchors && p.anchors.size() != groups)
    return "\"anchors\" do not give one list per group";
  return std::string();
}

}  // namespace

std::string CheckHunterParam(const DetectorHunterParam& p) {
  if (HunterBlobChannels(p.input_format) == 0)
    return "\"inputimage_format\" cannot be fed to the network (gray, nv21 or bgr)";
  const bool plain_format =
      p.input_format == CV_PIX_FMT_GRAY8 || p.input_format == CV_PIX_FMT_BGR888;
  // Both 0 and 1 count as no scaling.
  const bool scaled = p.image_scale_factor != 0.f && p.image_scale_factor != 1.f;
  if (p.size_divisor < 0) return "\"size_divisor\" is negative";
  if ((p.size_divisor > 0 || scaled) && !plain_format)
    return "\"size_divisor\" and \"image_scale_factor\" need the gray or bgr input format";
  if (p.equalize_hist && p.input_format != CV_PIX_FMT_GRAY8)
    return "\"equalize_hist\" needs the gray input format";
  if (p.image_mean.size() > 3 || p.image_std.size() > 3)
    return "\"image_mean\" or \"image_std\" lists more than three values";
  if (p.detection_stds_listed > 4) return "\"detection_stds\" lists more than four values";
  for (const auto& scale : p.scales) {
    if (scale.size() < 2) return "a \"scale\" entry holds fewer than two numbers";
    // A side or bound of no pixels resizes the frame to nothing.
    if (ReadsScaleEntries(p.resize_type) && (scale[0] < 1 || scale[1] < 1))
      return "a \"scale\" entry is not above 0";
    // An entry such as 640, 480, 32, 4 means two sizes, a margin of 32 and four strips. A margin
    // of 0 or a strip count of 1 asks for nothing special and passes for any network type.
    if (scale.size() > 2 && (scale[2] < 0 || scale[2] > kMaxScaleMargin))
      return "a \"scale\" entry's margin is not 0 to 4096";
    // Only the proposal decoders map boxes back past a margin.
    if (scale.size() > 2 && scale[2] != 0 && (!p.pod_name.empty() || (!p.det_mod.empty() && !p.single_stage)))
      return "a \"scale\" margin needs a single-stage proposal network";
    if (scale.size() > 3 && (scale[3] < 1 || scale[3] > kMaxScaleStrips))
      return "a \"scale\" entry's strip count is not 1 to 8";
    if (scale.size() > 3 && scale[3] > 1 && (!p.pod_name.empty() || (!p.det_mod.empty() && !p.single_stage)))
      return "\"scale\" strips need a single-stage proposal network";
  }
  // The finite test is needed beside the sign test, because infinity is not below 0.
  if (!std::isfinite(p.scale_stop_score) || p.scale_stop_score < 0.f)
    return "\"scale_stop_score\" is negative or not a number";
  // Only the proposal decoders mirror boxes back; a quarter-turn class would
  // turn the other way in the mirror image, and the canvas of "fill_bnd" is
  // not symmetric about the frame.
  if (p.mirror && (!p.pod_name.empty() || (!p.det_mod.empty() && !p.single_stage)))
    return "\"mirror\" needs a single-stage proposal network";
  if (p.mirror && !(p.ignore_orientation && p.scale_stop_score > 0.f && p.resize_type != "fill_bnd" &&
                    (p.input_format == CV_PIX_FMT_GRAY8 || p.input_format == CV_PIX_FMT_BGR888)))
    return "\"mirror\" needs \"ignore_orientation\", a \"scale_stop_score\", the gray or bgr input format "
           "and a resize type other than \"fill_bnd\"";
  // Normalisation: a divisor of 0 or below, or a value that is no number,
  // leaves no input the networks can score.
  if (!AllFinite(p.image_mean)) return "an \"image_mean\" value is not finite";
  // Written as a negated comparison so that NaN, for which every ordering test is false, is
  // refused along with 0.
  for (float s : p.image_std)
    if (!(s > 0.f) || !std::isfinite(s)) return "an \"image_std\" value is not above 0 and finite";
  if (!(p.image_scale_factor >= 0.f) || !std::isfinite(p.image_scale_factor))
    return "\"image_scale_factor\" is negative or not finite";
  // filter_lower is left out because ReadFilter sets it to 0 or copies it from the first "rpn" or
  // "det" threshold, both listed here.
  const float thresholds[] = {p.rpn_thres[0], p.rpn_thres[1], p.rpn_thres[2], p.rpn_nms,
                              p.det_thres[0], p.det_thres[1], p.det_thres[2], p.det_nms,
                              p.det_external_nms, p.filter_thres[0], p.filter_thres[1],
                              p.filter_thres[2], p.filter_upper};
  if (!AllFinite(thresholds)) return "a threshold (\"rpn\", \"det\" or \"filter\") is not finite";
  if (!AllFinite(p.detection_stds)) return "a \"detection_stds\" value is not finite";
  if (p.rpn_pre_topk < 0 || p.rpn_aft_topk < 0) return "a negative proposal count";
  // Any other pod_name skips the group checks, so its strides, anchors and output names are
  // accepted as they are.
  if (p.pod_name.empty() || p.pod_name == "faster_rcnn") return CheckGroups(p);
  return std::string();
}

std::string CheckRefineStage(const RefineStage& s) {
  // The counts are tested, not the values, because the reader stores 0 for a short threshold list
  // and drops means past the third.
  if (s.score_threshold_listed < 3) return "\"score_threshold\" lists fewer than three values";
  if (s.image_means_listed > 3) return "\"image_means\" lists more than three values";
  return std::string();
}
