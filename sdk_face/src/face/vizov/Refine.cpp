/*
 * Refines detected faces: each box is cropped at its given roll, the network returns a box in crop
 * coordinates, a score and, if configured, a roll correction, and the crop's transform is inverted
 * to bring the box back to image pixels. PoseRefine runs Pose first, which updates the rolls in
 * place, and hands the same rolls to Refine, so the order of the two steps matters. Faces below
 * the low threshold are dropped only in PoseRefine; GetRefine returns a record for each box.
 */
#include <cmath>

#include "Pose.h"
#include "dz/saturate.h"
#include "imgproc/cv_common_exception.h"
#include "json_read.h"
#include "model_package.h"
#include "utils/log.h"

namespace vizov {

namespace {

using nlohmann::json;

constexpr char kRefineFormats[] =
    "GetRefine only can process GRAY8, RGB888, RGBA8888, BGR888, BGRA8888 format image!";

// Adding a half before the conversion rounds to nearest: 2.5 becomes 3.
int Round(float v) { return dz::saturate_f32_to_i32(v + 0.5f); }

}  // namespace

Refine::Refine(ModelPackage* package) {
  json doc;
  if (!ReadSettingsDocument(package, "param", &doc)) RefuseFaceModel("param");
  const json& rotate = hunter_json::Member(doc, "has_rotate");
  // Anything but a JSON boolean leaves has_rotate false, and the rotation settings are then not
  // required.
  if (rotate.is_boolean()) has_rotate = rotate.get<bool>();
  if (has_rotate) {
    if (!hunter_json::Present(doc, "rotate_type")) RefuseFaceModel("rotate_type");
    rotate_type = hunter_json::Text(hunter_json::Member(doc, "rotate_type"));
    if (rotate_type == "cls")
      rotate_cls_threshold = RequiredNumber(doc, "rotate_cls_threshold");
    else if (rotate_type != "reg")
      RefuseFaceModel("rotate_type is \"cls\" or \"reg\"");
    angle_range = RequiredNumber(doc, "angle_range");
    roll_smooth_threshold = RequiredNumber(doc, "roll_smooth_threshold");
  }
  expand_ratio = RequiredNumber(doc, "expand_ratio");
  low_threshold = RequiredNumber(doc, "low_threshold");
  high_threshold = RequiredNumber(doc, "high_threshold");
  net = TakeNetwork(package, "refine");
  if (!net) RefuseFaceModel("refine");
  input_ = CheckCropInput(*net);
  // Output 0 holds the boxes, output 1 the scores and output 2, present with rotation, the roll
  // classes or the roll itself.
  const int blob_count = has_rotate ? 3 : 2;
  if (net->GetOutputCount() < blob_count) RefuseFaceModel("output_blobs.size() == blob_count");
  if (has_rotate && rotate_type == "cls") {
    class_count = net->GetOutputShape(2)[1];
    if (class_count < 1) RefuseFaceModel("the roll classes of output 2");
    // The classes share the span from -angle_range to +angle_range: a range of 45 and 9 classes
    // give steps of 10 degrees.
    class_step = (angle_range + angle_range) / static_cast<float>(class_count);
  }
}

Refine::~Refine() = default;

std::vector<int> Refine::GetLabels() { return {0}; }

int Refine::GetRefine(const cv_image_t* image, const std::vector<cv_rect_t>& boxes,
                      const std::vector<float>& rolls, refined_box** out) {
  if (out == nullptr) return -1;
  std::vector<AlignTransform> transforms;
  std::vector<protector::ShadowBlob> outputs;
  const int code = RunRotatedCrops(*net, input_, image, boxes, rolls, expand_ratio,
                                   kRefineFormats, transforms, outputs);
  if (code != 0) return code;
  const int n = static_cast<int>(boxes.size());
  const size_t blob_count = has_rotate ? 3 : 2;
  if (outputs.size() != blob_count || outputs[0].shape_[0] != n) {
    DZ_LOGE("GetRefine: output_blobs[0].num() == target_count && output_blobs.size() == "
            "blob_count failed");
    return -1;
  }
  // Values per face in each output, and what is read of them.
  const bool cls = has_rotate && rotate_type == "cls";
  // These are minimums per face. The loop below steps by each output's real count per face, so
  // further values are skipped.
  const int need[3] = {4, 1, cls ? class_count : 1};
  for (size_t i = 0; i < blob_count; ++i)
    if (outputs[i].elem_type_ != sdk_cv::ELEM_F32 || outputs[i].count_ / n < need[i]) {
      DZ_LOGE("GetRefine: output %zu holds fewer values than the faces need", i);
      return -1;
    }
  // Records are built in an owned array, and *out is set only after the last face, so a failure
  // leaves it untouched.
  std::unique_ptr<refined_box[]> result(new refined_box[static_cast<size_t>(n)]);
  for (int i = 0; i < n; ++i) {
    const float* row0 = static_cast<const float*>(outputs[0].data()) +
                        static_cast<size_t>(i) * (outputs[0].count_ / n);
    const float* A = transforms[static_cast<size_t>(i)].image_to_patch;
    const float x1 = row0[0], y1 = row0[1], x2 = row0[2], y2 = row0[3];
    // A maps image to patch, so the box centre goes back through the inverse of its 2x2 part after
    // the shift is taken off. With A = {2, 0, 10, 0, 2, 20} and a patch box of (30, 60) to (50,
    // 100), the centre (40, 80) becomes (30, 60), det is 4 and the image centre is (15, 30).
    const float det = A[0] * A[4] - A[3] * A[1];
    const float px = (x1 + x2) / 2.f - A[2], py = (y1 + y2) / 2.f - A[5];
    const float cx = (A[4] * px - A[1] * py) / det, cy = (A[0] * py - A[3] * px) / det;
    // The length of A's first row is the crop's scale. In the same example it is 2, so the 20 by
    // 40 patch box is 10 by 20 in the image.
    const float k = std::sqrt(A[0] * A[0] + A[1] * A[1]);
    const float w = (x2 - x1) / k, h = (y2 - y1) / k;
    refined_box& r = result[static_cast<size_t>(i)];
    r.box = {Round(cx - w / 2.f), Round(cy - h / 2.f), Round(cx - w / 2.f + w),
             Round(cy - h / 2.f + h)};
    // u is the cosine of twice the crop's angle and blends the two sides. For w = 10 and h = 20,
    // no turn (u = 1) gives half sides 5 and 10, a quarter turn (u = -1) swaps them, and 45
    // degrees (u = 0) makes both 7.5. When A[0] is 0 the ratio is infinite and atan still yields
    // the quarter turn.
    const float u = std::cos(2.f * std::atan(A[1] / A[0]));
    const float q = (w + h) / 2.f;
    const float hw = (q - (h - w) / 2.f * u) / 2.f, hh = (q + (h - w) / 2.f * u) / 2.f;
    r.rotated_box = {Round(cx - hw), Round(cy - hh), Round(cx + hw), Round(cy + hh)};
    r.score = static_cast<const float*>(outputs[1].data())[static_cast<size_t>(i) *
                                                            (outputs[1].count_ / n)];
    r.roll = 0.f;
    if (!has_rotate) continue;
    const float* row2 = static_cast<const float*>(outputs[2].data()) +
                        static_cast<size_t>(i) * (outputs[2].count_ / n);
    float v = 0.f;
    if (cls) {
      int c = 0;
      float p = 0.f;
      ArgmaxSoftmax(row2, class_count, &c, &p);
      // The middle class means no correction: of 9 classes with a step of 10, class 6 gives (6 -
      // 4) * 10 = 20 degrees. An unsure winner leaves v at 0, so the incoming roll stands.
      if (p > rotate_cls_threshold) v = static_cast<float>(c - class_count / 2) * class_step;
    } else {
      v = row2[0];
    }
    float roll = v + rolls[static_cast<size_t>(i)];
    // Incoming rolls may run up to 360, so 270 + 20 = 290 is brought back to -70.
    if (roll >= 180.f)
      roll -= 360.f;
    else if (roll < -180.f)
      roll += 360.f;
    r.roll = roll;
  }
  *out = result.release();
  return 0;
}

PoseRefine::PoseRefine(ModelPackage* pose_package, ModelPackage* refine_package)
    : pose(pose_package), refine(refine_package) {}

int PoseRefine::Detect(const cv_image_t* image, int orientation,
                       const cv_detection_result_t* detections, int count, refined_box** out,
                       int* out_count) {
  if (detections == nullptr || count < 1 || out == nullptr || out_count == nullptr ||
      orientation < 0 || orientation > 3)
    return -1;
  std::vector<cv_rect_t> boxes;
  boxes.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) boxes.push_back(detections[i].rect);
  // Orientation 0 is set apart because the formula would give 360 for it; orientation 1 gives 270.
  std::vector<float> rolls(boxes.size(),
                           orientation == 0 ? 0.f : 360.f - 90.f * static_cast<float>(orientation));
  int code = pose.GetRoll(image, boxes, rolls);
  if (code != 0) return code;
  refined_box* all = nullptr;
  code = refine.GetRefine(image, boxes, rolls, &all);
  if (code != 0) return code;
  // Takes ownership at once, so the full array is freed even if building the kept list throws.
  std::unique_ptr<refined_box[]> owned(all);
  std::vector<refined_box> kept;
  for (int i = 0; i < count; ++i)
    if (owned[static_cast<size_t>(i)].score >= refine.low_threshold)
      kept.push_back(owned[static_cast<size_t>(i)]);
  *out_count = static_cast<int>(kept.size());
  *out = nullptr;
  // The survivors keep the detectors' order and go into an array of their own size, which the
  // caller frees with delete[].
  if (!kept.empty()) {
    *out = new refined_box[kept.size()];
    std::copy(kept.begin(), kept.end(), *out);
  }
  return 0;
}

}  // namespace vizov
