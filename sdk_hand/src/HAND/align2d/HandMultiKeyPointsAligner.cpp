/*
 * Turns the network's outputs for one hand patch into a box, a score, a class and the visible
 * fingertips in image coordinates. Init has to succeed first, since it stores the layer names by
 * which DecodeOutput fetches one class blob per finger. DecodeOutput checks the sizes of the blobs
 * it reads itself, then leaves it to AppendFoundFingers to pick the fingers to report.
 */
#include "align2d/HandMultiKeyPointsAligner.h"

#include "cv_common_exception.h"
#include "json_read.h"
#include "utils/log.h"

namespace handsdk {

namespace {

constexpr int kFingertipValues = 2 * kFingerCount;

}  // namespace

bool ReadFingerLayerNames(const nlohmann::json& object,
                          std::array<std::string, kFingerCount>* names) {
  static const char* const kKeys[kFingerCount] = {
      "layer_name_thumb", "layer_name_forefinger", "layer_name_middlefinger",
      "layer_name_ringfinger", "layer_name_littlefinger"};
  for (int k = 0; k < kFingerCount; ++k) {
    const nlohmann::json& v = hunter_json::Member(object, kKeys[k]);
    if (!v.is_string()) return false;
    (*names)[static_cast<size_t>(k)] = v.get<std::string>();
  }
  return true;
}

bool FetchFingerBlobs(protector::CaffeModel& network,
                      const std::array<std::string, kFingerCount>& names,
                      std::vector<protector::ShadowBlob>* blobs) {
  blobs->clear();
  for (const std::string& name : names) {
    blobs->push_back(network.GetBlobByName(name, false));
    // AppendFoundFingers compares the first two values with no check of its own, so a shorter or
    // empty blob has to stop the decoding here.
    if (blobs->back().count_ < 2 || blobs->back().data() == nullptr) return false;
  }
  return true;
}

void HandMultiKeyPointsAligner::Init(ModelPackage* package) {
  const nlohmann::json doc = LoadPackage(package, "track_detect_model");
  float ratio = 1.f;
  ReadFloatKey(doc, "scale_ratio", &ratio);
  config_.small_scale_ratio = ratio;
  config_.detect_scale_ratio = ratio;
  if (!ReadFingerLayerNames(doc, &layer_names_)) {
    DZ_LOGE("hand multi-key-point aligner: wrong finger parameters");
    throw CV_Common_Exception("wrong finger parameters", -8);
  }
  CheckConfig();
}

bool HandMultiKeyPointsAligner::DecodeOutput(const std::vector<protector::ShadowBlob>& outputs,
                                             int width, int height, const PatchWindow& w,
                                             cv_rect_t* rect, vizov::landmarks_result* result) {
  if (outputs.size() < 4 || outputs[0].count_ < 4 || outputs[1].count_ < 1) return false;
  int label = 0;
  float label_score = 0.f;
  if (!DecodeLabel(outputs[2], &label, &label_score)) return false;
  // The second dimension must cover an x and a y for five fingers, 10 values, and may not exceed
  // the blob's total.
  const int c4 = outputs[3].shape_[1];
  if (c4 < kFingertipValues || c4 > outputs[3].count_) return false;
  // Every finger's class blob, before anything is written.
  std::vector<protector::ShadowBlob> fingers;
  if (!FetchFingerBlobs(*network_, layer_names_, &fingers)) return false;
  if (!DecodeSkeleton(w, result)) return false;

  result->points.clear();
  const cv_rect_t box = DecodeHandBox(static_cast<const float*>(outputs[0].data()), width, height, w);
  // The caller's box stays unless the new one overlaps it by less than 0.9, so small shifts
  // between frames do not move it.
  if (inclusive_iou(box, *rect) < 0.9) *rect = box;
  result->score = static_cast<const float*>(outputs[1].data())[0];
  result->aux1 = label;
  result->aux2 = label_score;

  const float* tips = static_cast<const float*>(outputs[3].data());
  // tips is indexed by finger, the points by order of finding: with only the forefinger (k = 1)
  // visible, tips[2] and tips[3] become points[0].
  AppendFoundFingers(fingers, [&](int k) {
    vizov::landmark_point p;
    PatchToImage(w, tips[2 * k], tips[2 * k + 1], &p.x, &p.y);
    return p;
  }, result);
  return true;
}

}  // namespace handsdk
