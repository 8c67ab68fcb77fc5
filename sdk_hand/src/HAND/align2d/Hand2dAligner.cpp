#include "align2d/Hand2dAligner.h"

#include <algorithm>
#include <cmath>

#include "cv_common_exception.h"
#include "cv_common_image_ops.h"
#include "dz/saturate.h"
#include "hand_entry_helpers.h"
#include "json_read.h"
#include "utils/log.h"

namespace handsdk {

namespace {

constexpr int kMaxInputSize = 4096;
constexpr int kMaxSkeletonPoints = 1024;
constexpr int kMaxTurnClasses = 360;
constexpr float kQuarterTurn = 1.5707963267948966f;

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

// Two skeleton point indices under `key`; anything but two integers there
// is set out of range for CheckConfig to refuse, and no key leaves -1.
void ReadPointPair(const nlohmann::json& doc, const char* key, int* from, int* to) {
  const nlohmann::json& pair = hunter_json::List(hunter_json::Member(doc, key));
  if (pair.size() == 2 && pair[0].is_number_integer() && pair[1].is_number_integer()) {
    *from = std::max(hunter_json::Int(pair[0]), -1);
    *to = std::max(hunter_json::Int(pair[1]), -1);
  } else if (!pair.empty()) {
    *from = *to = kMaxSkeletonPoints;
  }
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
  } else if (!(config_.small_scale_ratio > 0.f) || !std::isfinite(config_.small_scale_ratio) ||
             !std::isfinite(config_.detect_scale_ratio)) {
    // A "detect_scale_ratio" of 0 or below hands detections the small one;
    // one past the float range would ask for a window of no finite size.
    problem = "scale ratio must be a positive number";
  } else if (!IsHandNetworkFormat(config_.inputimage_format)) {
    problem = "inputimage_format has no patch sampler (yuv420p, rgba, rgb)";
  } else if ((config_.rotation_from >= 0) != (config_.rotation_to >= 0) ||
             (config_.rotation_from >= 0 && config_.skeleton_layer.empty()) ||
             config_.rotation_from >= kMaxSkeletonPoints || config_.rotation_to >= kMaxSkeletonPoints ||
             (config_.rotation_from >= 0 && config_.rotation_from == config_.rotation_to)) {
    problem = "rotation_points must be two distinct skeleton points of a named skeleton";
  } else if ((config_.knuckle_from >= 0) != (config_.knuckle_to >= 0) ||
             (config_.knuckle_from >= 0 && config_.rotation_from < 0) ||
             config_.knuckle_from >= kMaxSkeletonPoints || config_.knuckle_to >= kMaxSkeletonPoints ||
             (config_.knuckle_from >= 0 && config_.knuckle_from == config_.knuckle_to)) {
    problem = "knuckle_points must be two distinct skeleton points of a turning patch";
  } else if (config_.turn_classes < 1 || config_.turn_classes > kMaxTurnClasses) {
    problem = "turn_classes must be 1 to 360";
  } else if (config_.TurnsPatch() && config_.inputimage_format == CV_PIX_FMT_NV21) {
    problem = "a turned patch is not sampled as Y, U, V planes";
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
  ReadIntKey(doc, "turn_classes", &config_.turn_classes);
  ReadFloatKey(doc, "landmark_thd_no_target", &config_.landmark_thd_no_target);
  ReadFloatKey(doc, "landmark_thd", &config_.landmark_thd);
  config_.inputimage_format = ReadInputImageFormat(doc);
  config_.skeleton_layer = hunter_json::Text(hunter_json::Member(doc, "layer_name_skeleton"));
  config_.label_is_side = hunter_json::Text(hunter_json::Member(doc, "label_kind")) == "handedness";
  ReadPointPair(doc, "rotation_points", &config_.rotation_from, &config_.rotation_to);
  ReadPointPair(doc, "knuckle_points", &config_.knuckle_from, &config_.knuckle_to);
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
  if (w.turned) {
    float lo[2] = {0.f, 0.f}, hi[2] = {0.f, 0.f};
    for (int k = 0; k < 4; ++k) {
      float p[2];
      PatchToImage(w, o[k & 1 ? 2 : 0], o[k & 2 ? 3 : 1], &p[0], &p[1]);
      for (int a = 0; a < 2; ++a) {
        lo[a] = k == 0 ? p[a] : std::min(lo[a], p[a]);
        hi[a] = k == 0 ? p[a] : std::max(hi[a], p[a]);
      }
    }
    return cv_rect_t{std::max(dz::saturate_f32_to_i32(lo[0]), 0), std::max(dz::saturate_f32_to_i32(lo[1]), 0),
                     std::min(dz::saturate_f32_to_i32(hi[0]), width),
                     std::min(dz::saturate_f32_to_i32(hi[1]), height)};
  }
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
  if (!DecodeSkeleton(w, result)) return false;
  const float* o = static_cast<const float*>(outputs[0].data());
  const int n = outputs[0].count_;
  const cv_rect_t box = DecodeHandBox(o, width, height, w);

  const int points = n == 10 ? 3 : 1;
  result->points.resize(static_cast<size_t>(points));
  for (int p = 0; p < points; ++p) {
    // A point needs both of its values.
    vizov::landmark_point& at = result->points[static_cast<size_t>(p)];
    if (n >= 6) {
      PatchToImage(w, o[4 + 2 * p], o[5 + 2 * p], &at.x, &at.y);
    } else {
      at.x = at.y = 0.f;
    }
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

bool Hand2dAligner::DecodeSkeleton(const PatchWindow& w, vizov::landmarks_result* result) {
  result->extra_points.clear();
  if (config_.skeleton_layer.empty()) return true;
  const protector::ShadowBlob blob = network_->GetBlobByName(config_.skeleton_layer, false);
  const int64_t n = blob.count_ / 3;
  if (blob.data() == nullptr || n < 1 || n > kMaxSkeletonPoints) return false;
  if (config_.rotation_from >= n || config_.rotation_to >= n) return false;
  const float* v = static_cast<const float*>(blob.data());
  result->extra_points.resize(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) {
    vizov::landmark_point& p = result->extra_points[static_cast<size_t>(k)];
    PatchToImage(w, v[3 * k], v[3 * k + 1], &p.x, &p.y);
    p.z = v[3 * k + 2] * w.scale;
  }
  return true;
}

bool NearlySamePatch(float cx, float cy, float side, float angle, float cx2, float cy2, float side2,
                     float angle2) {
  // A tenth of the side, a tenth of the size and ten degrees: on turned and
  // framed photographs of hands the side the network reads and the
  // fingertips then agree between the two patches (tips within 2% of the
  // patch side); beyond that the smaller of two patches misreads the side.
  constexpr float kShift = 0.1f, kScale = 0.1f, kTurn = 10.f * kQuarterTurn / 90.f;
  if (!(side2 > 0.f)) return false;
  const float turn = std::remainder(angle2 - angle, 4.f * kQuarterTurn);
  return std::hypot(cx2 - cx, cy2 - cy) <= kShift * side2 && std::abs(side / side2 - 1.f) <= kScale &&
         std::abs(turn) <= kTurn;
}

bool SkeletonAngle(const std::vector<vizov::landmark_point>& skeleton, const Hand2dConfig& config, float* angle) {
  const int from = config.rotation_from, to = config.rotation_to;
  if (from < 0 || to < 0 || static_cast<size_t>(std::max(from, to)) >= skeleton.size()) return false;
  auto between = [&](int a, int b, float* x, float* y) {
    *x = skeleton[static_cast<size_t>(b)].x - skeleton[static_cast<size_t>(a)].x;
    *y = skeleton[static_cast<size_t>(b)].y - skeleton[static_cast<size_t>(a)].y;
  };
  float dx = 0.f, dy = 0.f;
  between(from, to, &dx, &dy);
  if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0.f && dy == 0.f)) return false;
  const int k0 = config.knuckle_from, k1 = config.knuckle_to;
  if (k0 >= 0 && k1 >= 0 && static_cast<size_t>(std::max(k0, k1)) < skeleton.size()) {
    // A fist seen from its knuckles shortens the wrist-to-finger axis until
    // the network's wrist wanders along it: the axis turned a little further
    // every frame, the patch with it, and the hand was lost within ten
    // frames and found again under a new id. The knuckle line stays long
    // there. Its normal, on the fingers' side, is added in proportion to how
    // much shorter than that line the axis is (at most twice); an open
    // hand's axis is the longer and stands alone.
    float kx = 0.f, ky = 0.f;
    between(k0, k1, &kx, &ky);
    float nx = ky, ny = -kx;
    if (nx * dx + ny * dy < 0.f) {
      nx = -nx;
      ny = -ny;
    }
    const float weight = std::min(2.f, std::max(0.f, std::hypot(kx, ky) / std::hypot(dx, dy) - 1.f));
    if (std::isfinite(weight) && weight > 0.f) {
      dx += weight * nx;
      dy += weight * ny;
    }
  }
  *angle = std::atan2(dx, -dy);
  return true;
}

namespace {

// The patch around a skeleton, turned by `angle`: the centre of its extent
// along the turned axes and `ratio` times the longer extent (at least
// min_length).
bool SkeletonPatch(const std::vector<vizov::landmark_point>& skeleton, float angle, float ratio,
                   int min_length, float* cx, float* cy, float* side) {
  if (skeleton.empty()) return false;
  const float c = std::cos(angle), s = std::sin(angle);
  float lo[2] = {0.f, 0.f}, hi[2] = {0.f, 0.f};
  for (size_t k = 0; k < skeleton.size(); ++k) {
    const float u = c * skeleton[k].x + s * skeleton[k].y, v = -s * skeleton[k].x + c * skeleton[k].y;
    lo[0] = k == 0 ? u : std::min(lo[0], u);
    hi[0] = k == 0 ? u : std::max(hi[0], u);
    lo[1] = k == 0 ? v : std::min(lo[1], v);
    hi[1] = k == 0 ? v : std::max(hi[1], v);
  }
  const float uc = (lo[0] + hi[0]) / 2, vc = (lo[1] + hi[1]) / 2;
  *cx = c * uc - s * vc;
  *cy = s * uc + c * vc;
  *side = ratio * std::max({hi[0] - lo[0], hi[1] - lo[1], static_cast<float>(min_length)});
  return std::isfinite(*cx) && std::isfinite(*cy) && std::isfinite(*side);
}

// The patch a box gives: its centre and `ratio` times its longer side (at
// least min_length), as the upright patch takes them.
void BoxPatch(const cv_rect_t& rect, float ratio, int min_length, float* cx, float* cy, float* side) {
  const int64_t m = std::max<int64_t>(
      {int64_t{rect.right} - rect.left, int64_t{rect.bottom} - rect.top, min_length});
  *cx = static_cast<float>((static_cast<double>(rect.left) + rect.right) * 0.5);
  *cy = static_cast<float>((static_cast<double>(rect.top) + rect.bottom) * 0.5);
  *side = ratio * static_cast<float>(m);
}

}  // namespace

bool Hand2dAligner::AlignTurned(const cv_image_t* image, float cx, float cy, float side, float angle,
                                cv_rect_t* rect, vizov::landmarks_result* result) {
  const int size = config_.input_size;
  PatchWindow window;
  if (!TurnedPatchWindow(cx, cy, side, angle, size, &window)) return false;
  const int channels = config_.inputimage_format == CV_PIX_FMT_BGRA8888
                           ? 4
                           : SampledPlaneCount(image->pixel_format, false);
  if (channels == 0) return false;
  const size_t plane = static_cast<size_t>(size) * static_cast<size_t>(size);
  std::vector<float> planes(plane * static_cast<size_t>(channels), 127.f);
  if (!SampleTurnedPatch(image, window, size, planes.data())) return false;
  for (int c = 0; c < channels; ++c) zscore_plane(planes.data() + plane * static_cast<size_t>(c), static_cast<int>(plane));
  protector::ShadowBlob input(planes.data(), 1, channels, size, size, sdk_cv::ELEM_F32,
                              protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  const std::vector<protector::ShadowBlob> outputs = network_->Run({input}, nullptr, nullptr, false);
  if (!DecodeOutput(outputs, image->width, image->height, window, rect, result)) {
    DZ_LOGW("hand aligner: the network's outputs are short; target kept");
    return false;
  }
  return true;
}

bool Hand2dAligner::AlignRect(const cv_image_t* image, cv_rect_t* rect,
                              vizov::landmarks_result* result, bool from_detection, int turn) {
  if (image == nullptr || image->data == nullptr || rect == nullptr || result == nullptr)
    return false;
  ScopedImage temp;
  const cv_image_t* used = PrepareImage(image, config_.inputimage_format, &temp.image);
  if (used == nullptr) return false;
  if (!config_.TurnsPatch()) {
    PatchWindow window;
    std::vector<protector::ShadowBlob> outputs;
    if (!RunPatch(used, *rect, from_detection, &window, &outputs)) return false;
    if (!DecodeOutput(outputs, used->width, used->height, window, rect, result)) {
      DZ_LOGW("hand aligner: the network's outputs are short; target kept");
      return false;
    }
    return true;
  }
  float angle = 0.f, cx = 0.f, cy = 0.f, side = 0.f;
  if (!from_detection && SkeletonAngle(result->extra_points, config_, &angle) &&
      SkeletonPatch(result->extra_points, angle, config_.small_scale_ratio, config_.min_length, &cx, &cy,
                    &side)) {
    const vizov::landmarks_result last = *result;
    const cv_rect_t last_rect = *rect;
    if (!AlignTurned(used, cx, cy, side, angle, rect, result)) return false;
    if (result->score > config_.landmark_thd) return true;
    // The patch follows the last skeleton alone, and a still hand need not
    // hold it still: where the network places a point beyond the frame's
    // edge (a wrist below it), the larger patch placed the point further out
    // and grew again, frame by frame, until the hand's score fell away; it
    // was lost and found again by the detector under a new id every eight
    // frames, while image mode found it on every one. Before the hand is let
    // go, the patch its last box gives (the box stays within the frame), as
    // a detection's is cut, competes, turned the same way.
    vizov::landmarks_result boxed = last;
    cv_rect_t boxed_rect = last_rect;
    BoxPatch(last_rect, config_.small_scale_ratio, config_.min_length, &cx, &cy, &side);
    if (AlignTurned(used, cx, cy, side, angle, &boxed_rect, &boxed) && boxed.score > result->score) {
      *result = std::move(boxed);
      *rect = boxed_rect;
    }
    return true;
  }
  const float r = (from_detection && config_.detect_scale_ratio > 0.f) ? config_.detect_scale_ratio
                                                                       : config_.small_scale_ratio;
  angle = turn >= 0 && turn < config_.turn_classes
              ? static_cast<float>(4 * turn) * kQuarterTurn / static_cast<float>(config_.turn_classes)
              : 0.f;
  float first_side = 0.f;
  BoxPatch(*rect, r, config_.min_length, &cx, &cy, &first_side);
  vizov::landmarks_result first = *result;
  cv_rect_t first_rect = *rect;
  const float first_cx = cx, first_cy = cy;
  if (!AlignTurned(used, cx, cy, first_side, angle, &first_rect, &first)) return false;
  // A first patch the network does not see a hand in may be turned the
  // wrong way: the palm's axis (wrist to the middle finger's base) leans by
  // up to a quarter turn on a hand whose thumb stands out or whose wrist
  // leaves the frame, and the landmark network read such patches as the
  // other hand with the fingers in mirror order. The patch a quarter turn
  // either way then competes, and the one the network is surest of stands.
  if (first.score <= config_.landmark_thd_no_target) {
    const float palm_angle = angle;
    for (const float quarter : {kQuarterTurn, -kQuarterTurn}) {
      vizov::landmarks_result other = *result;
      cv_rect_t other_rect = *rect;
      if (AlignTurned(used, cx, cy, first_side, palm_angle + quarter, &other_rect, &other) &&
          other.score > first.score) {
        first = std::move(other);
        first_rect = other_rect;
        angle = palm_angle + quarter;
      }
    }
  }
  const float first_angle = angle;
  // Once more along the axis the first skeleton shows: the detector's turn
  // is a step of its classes at best. That patch is the one the network is
  // made for, so it stands whenever it sees a new hand: on a hand both
  // patches score close to 1, and the first patch's classes (the hand's
  // side) are the less reliable. Below that the better score stands. When
  // the axis patch would be nearly the first one, its run would give nearly
  // the same answer, and the first stands without it.
  if (!SkeletonAngle(first.extra_points, config_, &angle) ||
      !SkeletonPatch(first.extra_points, angle, config_.small_scale_ratio, config_.min_length, &cx, &cy, &side) ||
      NearlySamePatch(first_cx, first_cy, first_side, first_angle, cx, cy, side, angle)) {
    *result = std::move(first);
    *rect = first_rect;
    return true;
  }
  vizov::landmarks_result second = *result;
  cv_rect_t second_rect = *rect;
  if (AlignTurned(used, cx, cy, side, angle, &second_rect, &second) &&
      (second.score > config_.landmark_thd_no_target || second.score > first.score)) {
    *result = std::move(second);
    *rect = second_rect;
    return true;
  }
  *result = std::move(first);
  *rect = first_rect;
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
