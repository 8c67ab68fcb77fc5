/*
 * Corrects each face's roll by classification: the boxes are cropped at their current rolls, the
 * network scores a set of rotation bins for each crop, and the winning bin's angle is added to the
 * caller's roll in place. The constructor loads the thresholds and the network and refuses the
 * package if either is unusable, so GetRoll can use net without a null test.
 */
#include "Pose.h"

#include <cmath>

#include "dz/assert.h"
#include "imgproc/cv_common_exception.h"
#include "model_package.h"
#include "utils/log.h"

namespace vizov {

namespace {

using nlohmann::json;

constexpr char kRollFormats[] =
    "GetRoll only can process GRAY8, RGB888, RGBA8888, BGR888, BGRA8888 format image!";

}  // namespace

Pose::Pose(ModelPackage* package) {
  json doc;
  if (!ReadSettingsDocument(package, "param", &doc)) RefuseFaceModel("param");
  rotate_cls_threshold = RequiredNumber(doc, "rotate_cls_threshold");
  expand_ratio = RequiredNumber(doc, "expand_ratio");
  net = TakeNetwork(package, "pose");
  if (!net) RefuseFaceModel("pose");
  input_ = CheckCropInput(*net);
}

int Pose::GetRoll(const cv_image_t* image, const std::vector<cv_rect_t>& boxes,
                  std::vector<float>& rolls) {
  std::vector<AlignTransform> transforms;
  std::vector<protector::ShadowBlob> outputs;
  const int code = RunRotatedCrops(*net, input_, image, boxes, rolls, expand_ratio, kRollFormats,
                                   transforms, outputs);
  if (code != 0) return code;
  if (outputs.size() != 1 || outputs[0].elem_type_ != sdk_cv::ELEM_F32) {
    DZ_LOGE("GetRoll: output_blobs.size() == 1 failed");
    return -1;
  }
  // An empty box list has already come back as an error code, so the division by n is defined.
  const int n = static_cast<int>(boxes.size());
  const int m = outputs[0].count_ / n;
  if (m < 1) {
    DZ_LOGE("GetRoll: the roll output holds fewer values than there are faces");
    return -1;
  }
  const float* values = static_cast<const float*>(outputs[0].data());
  for (int j = 0; j < n; ++j) {
    int k = 0;
    float p = 0.f;
    ArgmaxSoftmax(values + static_cast<size_t>(j) * m, m, &k, &p);
    // Bins start at -180: with m = 4, classes 0 to 3 mean -180, -90, 0 and 90 degrees. A winner at
    // or below the threshold leaves the roll alone.
    const float delta =
        p > rotate_cls_threshold ? static_cast<float>(k) * 360.f / static_cast<float>(m) - 180.f
                                 : 0.f;
    float& roll = rolls[static_cast<size_t>(j)];
    roll += delta;
    // 270 + 135 = 405 becomes 45; negative sums are kept.
    if (roll > 360.f) roll -= 360.f;
  }
  return 0;
}

}  // namespace vizov
