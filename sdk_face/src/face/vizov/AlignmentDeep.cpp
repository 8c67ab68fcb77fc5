#include "AlignmentDeep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dz/assert.h"
#include "face/vizov/AlignerCommon.h"
#include "face_model_common.h"
#include "imgproc/cv_common_exception.h"
#include "json_params.h"
#include "json_read.h"
#include "model_package.h"
#include "utils/log.h"

namespace vizov {

namespace {

constexpr char kUnsupportedFormat[] =
    "!\"AlignerDeep only can process GRAY8, RGB888, RGBA8888, BGR888, BGRA8888 format image!\"";
const std::vector<float> kNoStatistics;

#define DEEP_CHECK_ARG(expr) DZ_CHECK_THROW(expr, CV_Common_Exception(#expr, -1))

struct DeepSettings {
  float crop_ratio = 0.f;
  std::vector<imgbase::Point2f> mean_pose;
  float align_threshold = 0.01f;
  float quality_threshold = 9.5f;
  const char* problem = nullptr;
};

bool ReadDeepSettings(const char*, std::istream& in, void* user) {
  auto* s = static_cast<DeepSettings*>(user);
  const nlohmann::json doc = protector::ParseJsonDocument(in);
  if (doc.is_discarded()) {
    s->problem = "\"param\" is not JSON";
    return false;
  }
  using hunter_json::Member;
  s->crop_ratio = hunter_json::Float(Member(doc, "crop_ratio"));
  // The patch spans the face box widened by crop_ratio on each side: at -0.5
  // or below it spans nothing or comes mirrored.
  if (!(2.f * s->crop_ratio + 1.f > 0.f) || !std::isfinite(s->crop_ratio)) {
    s->problem = "\"crop_ratio\" above -0.5 and finite";
    return false;
  }
  s->mean_pose.clear();
  for (const auto& pair : hunter_json::List(Member(doc, "mean_pose"))) {
    if (!pair.is_array() || pair.size() < 2 || !pair[0].is_number() || !pair[1].is_number()) {
      s->problem = "\"mean_pose\" pairs of two numbers";
      return false;
    }
    s->mean_pose.push_back({hunter_json::Float(pair[0]), hunter_json::Float(pair[1])});
  }
  if (hunter_json::Present(doc, "align_threshold"))
    s->align_threshold = hunter_json::Float(Member(doc, "align_threshold"));
  if (hunter_json::Present(doc, "quality_threshold"))
    s->quality_threshold = hunter_json::Float(Member(doc, "quality_threshold"));
  return true;
}

bool Holds(const protector::ShadowBlob& b, int64_t need) {
  return b.elem_type_ == sdk_cv::ELEM_F32 && b.data() != nullptr && need >= 0 &&
         static_cast<int64_t>(b.count_) >= need;
}

}  // namespace

AlignerDeep::AlignerDeep(ModelPackage* package) {
  DeepSettings settings;
  if (package == nullptr || !package->ReadCustomModelFiles("param", ReadDeepSettings, &settings))
    RefuseFaceModel(settings.problem != nullptr ? settings.problem : "no readable \"param\"");
  net_ = TakeNetwork(package, "align");
  if (!net_) RefuseFaceModel("no network entry \"align\"");
  const std::array<int, 4> in = net_->GetInputShape(0);
  if ((in[1] != 1 && in[1] != 3) || in[2] < 1 || in[3] < 1 ||
      static_cast<int64_t>(in[2]) * in[3] < 2 ||
      static_cast<int64_t>(in[1]) * in[2] * in[3] > INT32_MAX / 4)
    RefuseFaceModel("input (c, h, w): c 1 or 3, h * w >= 2");
  input_c_ = in[1];
  input_h_ = in[2];
  input_w_ = in[3];
  point_count_ = std::max(net_->GetOutputShape(0)[1], 0) / 2;
  crop_ratio_ = settings.crop_ratio;
  mean_pose_ = std::move(settings.mean_pose);
  align_threshold_ = settings.align_threshold;
  quality_threshold_ = settings.quality_threshold;
}

AlignerDeep::~AlignerDeep() = default;

void AlignerDeep::AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                             landmarks_result** results, int degree) {
  if (rects.empty()) return;
  DEEP_CHECK_ARG(results != nullptr);
  std::vector<AlignTransform> transforms(rects.size());
  std::vector<cv_rect_t> squares;
  make_square_rects(rects, squares);
  std::unique_ptr<float[]> patches;
  with_image_view(image, kUnsupportedFormat, [&](const auto& view) {
    patches = fast_align_getZscore_batch_deep(view, squares, input_w_, input_h_, input_c_,
                                              transforms, degree, kNormZscore, crop_ratio_,
                                              kNoStatistics, kNoStatistics, 0);
  });
  RunAndWrite(patches.get(), transforms, results);
}

void AlignerDeep::Align(const cv_image_t* image, landmarks_result** results, int count) {
  if (count <= 0) return;
  DEEP_CHECK_ARG(results != nullptr);
  const size_t n = static_cast<size_t>(count);
  std::vector<std::vector<imgbase::Point3f>> current(n);
  for (size_t i = 0; i < n; ++i) {
    DEEP_CHECK_ARG(results[i] != nullptr);
    for (const landmark_point& p : results[i]->points) current[i].push_back({p.x, p.y, p.z});
  }
  DEEP_CHECK_ARG(mean_pose_.size() >= 2);
  std::vector<AlignTransform> transforms(n);
  std::unique_ptr<float[]> patches;
  with_image_view(image, kUnsupportedFormat, [&](const auto& view) {
    patches = fast_align_getZscore_landmark_deep(view, current, mean_pose_, input_w_, input_h_,
                                                 input_c_, transforms, true, 0.02f, kNormZscore,
                                                 kNoStatistics, kNoStatistics, 0);
  });
  RunAndWrite(patches.get(), transforms, results);
}

void AlignerDeep::AlignInCrops(const cv_image_t* image, landmarks_result** results, int count) {
  if (count <= 0) return;
  DEEP_CHECK_ARG(results != nullptr);
  for (int k = 0; k < count; ++k) DEEP_CHECK_ARG(results[k] != nullptr);
  const std::vector<AlignTransform> transforms = held_crop_transforms(results, count);
  std::unique_ptr<float[]> patches;
  with_image_view(image, kUnsupportedFormat, [&](const auto& view) {
    patches = fast_align_getZscore_crops_batch_deep(view, transforms, input_w_, input_h_, input_c_,
                                                    kNormZscore, kNoStatistics, kNoStatistics, 0);
  });
  RunAndWrite(patches.get(), transforms, results);
}

void AlignerDeep::AlignRects(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                             const std::vector<float>& degrees, landmarks_result** results) {
  if (rects.empty()) return;
  DEEP_CHECK_ARG(results != nullptr);
  std::vector<AlignTransform> transforms(rects.size());
  std::unique_ptr<float[]> patches;
  with_image_view(image, kUnsupportedFormat, [&](const auto& view) {
    patches = fast_align_getZscore_rarc_batch_deep(view, rects, degrees, input_w_, input_h_,
                                                   input_c_, transforms, kNormZscore, crop_ratio_,
                                                   kNoStatistics, kNoStatistics, 0);
  });
  RunAndWrite(patches.get(), transforms, results);
}

void AlignerDeep::RunAndWrite(float* patches, const std::vector<AlignTransform>& transforms,
                              landmarks_result** results) {
  const int count = static_cast<int>(transforms.size());
  for (int i = 0; i < count; ++i) DEEP_CHECK_ARG(results[i] != nullptr);
  std::vector<protector::ShadowBlob> outputs;
  try {
    outputs = net_->Run({protector::ShadowBlob(patches, count, input_c_, input_h_, input_w_,
                                               sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY,
                                               sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW)},
                        nullptr, nullptr, true);
  } catch (const CV_Common_DEV_Exception& e) {
    DZ_LOGE("deep aligner: the network run failed: %s", e.what());
    outputs.clear();
  }
  const size_t K = static_cast<size_t>(point_count_);
  // Outputs that do not fit count as none: the faces are lost.
  const char* problem = nullptr;
  if (outputs.size() > 2)
    problem = "output_blobs.size() == 1 || output_blobs.size() == 2";
  else if (!outputs.empty() && outputs[0].shape_[0] != count)
    problem = "output_blobs[0].num() == target_count";
  else if (!outputs.empty() && !Holds(outputs[0], static_cast<int64_t>(count) * 2 * point_count_))
    problem = "output 0 holds 2K values per face";
  if (problem != nullptr) {
    dz::assert_print(__FILE__, __LINE__, problem);
    outputs.clear();
  }
  for (int i = 0; i < count; ++i) results[i]->points.resize(K);
  if (outputs.empty()) {
    for (int i = 0; i < count; ++i) {
      for (landmark_point& p : results[i]->points) p.x = p.y = 0.f;
      results[i]->score = 0.f;
    }
    return;
  }
  const float* key = static_cast<const float*>(outputs[0].data());
  const float* quality = nullptr;
  size_t c1 = 0;
  if (outputs.size() == 2) {
    c1 = static_cast<size_t>(std::max(outputs[1].shape_[1], 0));
    if (c1 >= 1 && Holds(outputs[1], static_cast<int64_t>(count) * static_cast<int64_t>(c1)))
      quality = static_cast<const float*>(outputs[1].data());
    else
      DZ_LOGE("deep aligner: the score output has no row per face");
  }
  std::vector<imgbase::Point2f> patch;
  for (int i = 0; i < count; ++i) {
    landmarks_result& r = *results[i];
    const size_t face = static_cast<size_t>(i);
    for (size_t j = 0; j < K; ++j) {
      r.points[j].x = key[(face * K + j) * 2];
      r.points[j].y = key[(face * K + j) * 2 + 1];
    }
    r.input_width = input_w_;
    r.score = outputs.size() == 1 ? 1.f : (quality != nullptr ? quality[face * c1] : 0.f);
    r.extra_points = r.points;
    patch.clear();
    for (const landmark_point& p : r.points) patch.push_back({p.x, p.y});
    perspective_transform_points(transforms[face], patch, patch, true);
    for (size_t j = 0; j < K; ++j) {
      r.points[j].x = patch[j].x;
      r.points[j].y = patch[j].y;
    }
    r.matrix.resize(36);
    std::copy(transforms[face].image_to_patch, transforms[face].image_to_patch + 9, r.matrix.begin());
  }
}

}  // namespace vizov
