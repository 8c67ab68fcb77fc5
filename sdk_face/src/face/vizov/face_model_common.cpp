#include "face_model_common.h"

#include <cmath>

#include "AffineTransform2D.h"
#include "dz/assert.h"
#include "face/vizov/AlignerCommon.h"
#include "imgproc/cv_common_exception.h"
#include "json_params.h"
#include "json_read.h"
#include "model_package.h"
#include "utils/log.h"

namespace vizov {

namespace {

bool MergeDocument(const char*, std::istream& in, void* user) {
  nlohmann::json doc = protector::ParseJsonDocument(in);
  if (doc.is_discarded() || !doc.is_object()) return false;
  static_cast<nlohmann::json*>(user)->update(doc);
  return true;
}

}  // namespace

bool ReadSettingsDocument(ModelPackage* package, const char* entry, nlohmann::json* doc) {
  *doc = nlohmann::json::object();
  return package != nullptr && package->ReadCustomModelFiles(entry, MergeDocument, doc);
}

void RefuseFaceModel(const char* what) {
  DZ_LOGE("face model refused: %s", what);
  throw CV_Common_Exception(what, -8);
}

float RequiredNumber(const nlohmann::json& doc, const char* key) {
  if (!hunter_json::Present(doc, key)) RefuseFaceModel(key);
  return hunter_json::Float(hunter_json::Member(doc, key));
}

std::unique_ptr<protector::CaffeModel> TakeNetwork(ModelPackage* package, const std::string& name) {
  if (package == nullptr) return nullptr;
  protector::Model* model = package->GetModel(name);
  auto* net = dynamic_cast<protector::CaffeModel*>(model);
  if (net == nullptr) delete model;
  return std::unique_ptr<protector::CaffeModel>(net);
}

CropInput CheckCropInput(protector::CaffeModel& net) {
  const std::array<int, 4> shape = net.GetInputShape(0);
  const char* problem = nullptr;
  if (shape[1] != 1 && shape[1] != 3)
    problem = "input_c == 1 || input_c == 3";
  else if (shape[2] != shape[3] || shape[2] < 2)
    problem = "input_w == input_h && input_w >= 2";
  if (problem != nullptr) {
    dz::assert_print(__FILE__, __LINE__, problem);
    RefuseFaceModel(problem);
  }
  return {shape[1], shape[2]};
}

int RunRotatedCrops(protector::CaffeModel& net, const CropInput& input, const cv_image_t* image,
                    const std::vector<cv_rect_t>& boxes, const std::vector<float>& rolls,
                    float expand_ratio, const char* unsupported,
                    std::vector<AlignTransform>& transforms,
                    std::vector<protector::ShadowBlob>& outputs) {
  if (boxes.empty() || rolls.size() < boxes.size()) return -1;
  const std::vector<float> degrees(rolls.begin(), rolls.begin() + static_cast<long>(boxes.size()));
  static const std::vector<float> kNoStatistics;
  transforms.assign(boxes.size(), AlignTransform{});
  try {
    std::unique_ptr<float[]> patches;
    with_image_view(image, unsupported, [&](const auto& view) {
      patches = fast_align_getZscore_rarc_batch_deep(view, boxes, degrees, input.side,
                                                     input.side, input.channels, transforms,
                                                     kNormZscore, expand_ratio, kNoStatistics,
                                                     kNoStatistics, 0);
    });
    const std::vector<protector::ShadowBlob> in{protector::ShadowBlob(
        patches.get(), static_cast<int>(boxes.size()), input.channels, input.side, input.side,
        sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
        sdk_cv::LAYOUT_NCHW)};
    outputs = net.Run(in, nullptr, nullptr, true);
  } catch (const CV_Common_DEV_Exception& e) {
    DZ_LOGE("face crop network: %s", e.what());
    return e.code();
  }
  return 0;
}

bool InvertMatrixChecked(const float* m, float* inverse) {
  for (int k = 0; k < 9; ++k)
    if (!std::isfinite(m[k])) return false;
  imgbase::invertMatrix3x3(m, inverse);
  for (int k = 0; k < 9; ++k)
    if (!std::isfinite(inverse[k])) return false;
  return true;
}

float RemapScore(float s, float t, float target) {
  if (t == target || !(t > 0.f && t < 1.f)) return s;
  if (s < t) return target * (s / t);
  return target + (1.f - target) * ((s - t) / (1.f - t));
}

void ArgmaxSoftmax(const float* values, int n, int* index, float* probability) {
  int k = 0;
  for (int i = 1; i < n; ++i)
    if (values[i] > values[k]) k = i;
  // Shifted by the largest value: the same ratio without overflowing exp.
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += std::exp(static_cast<double>(values[i]) - values[k]);
  *index = k;
  *probability = static_cast<float>(1.0 / sum);
}

}  // namespace vizov
