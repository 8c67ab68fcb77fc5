#include "align2d/Hand2dAligner.h"

#include <algorithm>
#include <cmath>

#include "cv_common_exception.h"
#include "cv_common_image_ops.h"
#include "dz/saturate.h"
#include "hand_entry_helpers.h"
#include "utils/log.h"

namespace handsdk {

namespace {

constexpr int kMaxInputSize = 4096;

// The image the patch is cut from: the caller's when the network's format
// can be read from it directly, else a converted copy in *temp.
const cv_image_t* PrepareImage(const cv_image_t* image, int format, cv_image_t** temp) {
  const int t = image->pixel_format;
  const bool direct = (format == CV_PIX_FMT_BGR888 && t >= CV_PIX_FMT_BGRA8888 &&
                       t <= CV_PIX_FMT_RGB888) ||
                      (format == CV_PIX_FMT_GRAY8 &&
                       (t == CV_PIX_FMT_GRAY8 || t == CV_PIX_FMT_NV12 || t == CV_PIX_FMT_NV21)) ||
                      (format == CV_PIX_FMT_NV21 && t == CV_PIX_FMT_NV21);
  if (direct) return image;
  cv_image_t source = *image;
  if (format == CV_PIX_FMT_NV21) {
    source.width &= ~1;
    source.height &= ~1;
  }
  // A narrower record keeps the caller's row step.
  if (source.stride == 0) source.stride = static_cast<int>(
      std::min<int64_t>(cv_image_row_step(image), INT32_MAX));
  if (cv_image_allocate(source.width, source.height, format, temp) != CV_OK) return nullptr;
  if (cv_common_color_convert(&source, *temp) != CV_OK) {
    cv_image_release(*temp);
    *temp = nullptr;
    return nullptr;
  }
  return *temp;
}

}  // namespace

bool IsHandNetworkFormat(int format) {
  return format == CV_PIX_FMT_GRAY8 || format == CV_PIX_FMT_NV12 ||
         format == CV_PIX_FMT_NV21 || format == CV_PIX_FMT_BGRA8888 ||
         format == CV_PIX_FMT_BGR888;
}

Hand2dAligner::~Hand2dAligner() = default;

void Hand2dAligner::CheckConfig() const {
  const char* problem = nullptr;
  if (config_.input_size <= 0 || config_.input_size > kMaxInputSize) {
    problem = "input_size must be 1 to 4096";
  } else if (!(config_.small_scale_ratio > 0.f) || !std::isfinite(config_.small_scale_ratio)) {
    problem = "scale ratio must be a positive number";
  } else if (!IsHandNetworkFormat(config_.inputimage_format)) {
    problem = "inputimage_format has no patch sampler (yuv420p, rgba, rgb)";
  }
  if (problem != nullptr) {
    DZ_LOGE("hand aligner: %s", problem);
    throw CV_Common_Exception(problem, -8);
  }
}

nlohmann::json Hand2dAligner::LoadPackage(ModelPackage* package, const char* network_entry) {
  network_ = LoadNetworkEntry(package, network_entry);
  if (!network_) throw CV_Common_Exception("load model failed", -8);
  nlohmann::json doc;
  if (!ReadParametersDocument(package, "parameters", &doc))
    throw CV_Common_Exception("load parameters failed", -8);
  config_ = Hand2dConfig();
  ReadIntKey(doc, "min_length", &config_.min_length);
  ReadIntKey(doc, "input_size", &config_.input_size);
  ReadIntKey(doc, "invalid_label", &config_.invalid_label);
  ReadFloatKey(doc, "landmark_thd_no_target", &config_.landmark_thd_no_target);
  ReadFloatKey(doc, "landmark_thd", &config_.landmark_thd);
  config_.inputimage_format = ReadInputImageFormat(doc);
  return doc;
}

void Hand2dAligner::Init(ModelPackage* package) {
  const nlohmann::json doc = LoadPackage(package, "track_model");
  ReadFloatKey(doc, "small_scale_ratio", &config_.small_scale_ratio);
  ReadFloatKey(doc, "detect_scale_ratio", &config_.detect_scale_ratio);
  CheckConfig();
}

bool Hand2dAligner::RunPatch(const cv_image_t* image, const cv_rect_t& rect, bool from_detection,
                             PatchWindow* window, std::vector<protector::ShadowBlob>* outputs) {
  int64_t m = std::max(int64_t{rect.right} - rect.left, int64_t{rect.bottom} - rect.top);
  if (m < config_.min_length) m = config_.min_length;
  const float r = (from_detection && config_.detect_scale_ratio > 0.f)
                      ? config_.detect_scale_ratio
                      : config_.small_scale_ratio;
  const float side = r * static_cast<float>(m);
  const int64_t cx = dz::saturate_f64_to_i32(static_cast<double>(int64_t{rect.left} + rect.right) * 0.5);
  const int64_t cy = dz::saturate_f64_to_i32(static_cast<double>(int64_t{rect.top} + rect.bottom) * 0.5);
  const int size = config_.input_size;
  if (!ComputePatchWindow(cx, cy, side, size, image->width, image->height, window)) return false;

  const bool yuv = config_.inputimage_format == CV_PIX_FMT_NV21;
  const int sampled = SampledPlaneCount(image->pixel_format, yuv);
  const int channels = config_.inputimage_format == CV_PIX_FMT_BGRA8888 ? 4 : sampled;
  if (sampled == 0) return false;
  const size_t plane = static_cast<size_t>(size) * static_cast<size_t>(size);
  std::vector<float> planes(plane * static_cast<size_t>(channels), 127.f);
  if (!SamplePatchRows(image, yuv, *window, size, SampleRounding::kTruncSum, planes.data()))
    return false;
  for (int c = 0; c < channels; ++c) zscore_plane(planes.data() + plane * static_cast<size_t>(c), static_cast<int>(plane));

  protector::ShadowBlob input(planes.data(), 1, channels, size, size, sdk_cv::ELEM_F32,
                              protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                              sdk_cv::LAYOUT_NCHW);
  *outputs = network_->Run({input}, nullptr, nullptr, false);
  return true;
}

cv_rect_t DecodeHandBox(const float* o, int width, int height, const PatchWindow& w) {
  const float x0 = static_cast<float>(w.x0), y0 = static_cast<float>(w.y0);
  cv_rect_t box;
  box.left = std::max(dz::saturate_f32_to_i32(o[0] * w.scale + x0), 0);
  box.top = std::max(dz::saturate_f32_to_i32(o[1] * w.scale + y0), 0);
  box.right = std::min(dz::saturate_f32_to_i32(o[2] * w.scale + x0), width);
  box.bottom = std::min(dz::saturate_f32_to_i32(o[3] * w.scale + y0), height);
  return box;
}

bool DecodeLabel(const protector::ShadowBlob& output, int* label, float* score) {
  const int c = output.shape_[1];
  if (c < 0 || c > output.count_) return false;
  const float* v = static_cast<const float*>(output.data());
  int best = 0;
  for (int i = 1; i < c; ++i)
    if (v[i] > v[best]) best = i;
  *label = best;
  *score = c >= 1 ? v[best] : 0.f;
  return true;
}

bool Hand2dAligner::DecodeOutput(const std::vector<protector::ShadowBlob>& outputs, int width,
                                 int height, const PatchWindow& w, cv_rect_t* rect,
                                 vizov::landmarks_result* result) {
  if (outputs.size() < 3 || outputs[0].count_ < 4 || outputs[1].count_ < 1) return false;
  int label = 0;
  float label_score = 0.f;
  if (!DecodeLabel(outputs[2], &label, &label_score)) return false;
  const float* o = static_cast<const float*>(outputs[0].data());
  const int n = outputs[0].count_;
  const cv_rect_t box = DecodeHandBox(o, width, height, w);

  const float x0 = static_cast<float>(w.x0), y0 = static_cast<float>(w.y0);
  const int points = n == 10 ? 3 : 1;
  result->points.resize(static_cast<size_t>(points));
  for (int p = 0; p < points; ++p) {
    // A point needs both of its values.
    const bool have = n >= 6;
    result->points[static_cast<size_t>(p)].x = have ? o[4 + 2 * p] * w.scale + x0 : 0.f;
    result->points[static_cast<size_t>(p)].y = have ? o[5 + 2 * p] * w.scale + y0 : 0.f;
  }

  if (inclusive_iou(box, *rect) < 0.9) {
    *rect = box;
  } else {
    auto blend = [](int now, int old) {
      return dz::saturate_f32_to_i32(0.7f * static_cast<float>(now) + 0.3f * static_cast<float>(old));
    };
    rect->left = blend(box.left, rect->left);
    rect->top = blend(box.top, rect->top);
    rect->right = blend(box.right, rect->right);
    rect->bottom = blend(box.bottom, rect->bottom);
  }
  result->score = static_cast<const float*>(outputs[1].data())[0];
  result->aux1 = label;
  result->aux2 = label_score;
  return true;
}

bool Hand2dAligner::AlignRect(const cv_image_t* image, cv_rect_t* rect,
                              vizov::landmarks_result* result, bool from_detection) {
  if (image == nullptr || image->data == nullptr || rect == nullptr || result == nullptr)
    return false;
  ScopedImage temp;
  const cv_image_t* used = PrepareImage(image, config_.inputimage_format, &temp.image);
  if (used == nullptr) return false;
  PatchWindow window;
  std::vector<protector::ShadowBlob> outputs;
  if (!RunPatch(used, *rect, from_detection, &window, &outputs)) return false;
  if (!DecodeOutput(outputs, used->width, used->height, window, rect, result)) {
    DZ_LOGW("hand aligner: the network's outputs are short; target kept");
    return false;
  }
  return true;
}

void Hand2dAligner::AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                               vizov::landmarks_result** results, int /*degree*/) {
  for (size_t i = 0; i < rects.size(); ++i) {
    cv_rect_t copy = rects[i];
    AlignRect(image, &copy, results[i], true);
  }
}

}  // namespace handsdk
