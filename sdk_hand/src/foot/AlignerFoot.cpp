/*
 * Locates the key points of feet by running a network on square crops and mapping its points back
 * into the image. New targets and detection boxes take two passes: the first crops the given
 * rectangles, the second crops again from the points just found and prefers the "rotate" network.
 * Tracked feet start at the second pass from the points already in their results, so those objects
 * are input as well as output. The constructor rejects settings and network shapes that the passes
 * could not work with.
 */
#include "foot/AlignerFoot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "aligner_image.h"
#include "dz/saturate.h"
#include "imgproc/cv_common_exception.h"
#include "json_params.h"
#include "model_package.h"
#include "utils/log.h"
#include "wrist/AlignerWrist.h"

namespace vizov {

namespace {

constexpr int kFootMinPoints = 5;

// Thrown from the constructor, so the object never comes into being; members already built, such
// as model_, are destroyed on the way out.
[[noreturn]] void RefuseFoot(const char* why) {
  DZ_LOGE("foot aligner: %s", why);
  throw CV_Common_Exception("", -8);
}

// Callback for ReadCustomModelFiles. The cast of user is unchecked, so the caller must pass a
// FootAlignerParams.
bool ReadFootParam(const char* /*file*/, std::istream& in, void* user) {
  const nlohmann::json doc = protector::ParseJsonDocument(in);
  if (doc.is_discarded()) return false;
  ApplyFootAlignerParams(doc, static_cast<FootAlignerParams*>(user));
  return true;
}

std::unique_ptr<protector::CaffeModel> FootNetwork(ModelPackage* package, const char* entry) {
  std::unique_ptr<protector::Model> model(package->GetModel(entry));
  auto* network = dynamic_cast<protector::CaffeModel*>(model.get());
  if (network == nullptr) return nullptr;
  // Ownership moves from the base pointer to the derived one. Without the release both would
  // delete the model; a model of another kind is still owned by the first pointer and is destroyed
  // on the return above.
  model.release();
  return std::unique_ptr<protector::CaffeModel>(network);
}

// The colour image the crops take (see PrepareWristImage).
const cv_image_t* FootImage(const cv_image_t* image, AlignerImage* work) {
  const int code = PrepareWristImage(image, work);
  if (code != CV_OK) throw CV_Common_Exception("foot aligner: unusable image", code);
  // The pointer comes out of work, so callers keep work alive until their crops are cut.
  return work->image;
}

// These are pointers to the live point vectors, not copies. The second pass cuts its crops from
// them before the network run overwrites the points.
std::vector<const std::vector<landmark_point>*> PointLists(landmarks_result* const* results,
                                                           size_t n) {
  std::vector<const std::vector<landmark_point>*> lists(n);
  for (size_t i = 0; i < n; ++i) lists[i] = &results[i]->points;
  return lists;
}

// Copies of the feet's current points and the box of each, also written
// into its rect output.
std::vector<cv_rect_t> KeepPointBoxes(landmarks_result* const* results, cv_rect_t* const* rects,
                                      int count, std::vector<std::vector<landmark_point>>* kept) {
  const size_t n = static_cast<size_t>(count);
  kept->resize(n);
  std::vector<cv_rect_t> boxes(n);
  // Must run before the network, which replaces the points. The rect outputs therefore describe
  // the points a foot came in with, not those found afterwards.
  for (size_t i = 0; i < n; ++i) {
    (*kept)[i] = results[i]->points;
    boxes[i] = AlignerFoot::BoxOfPoints((*kept)[i]);
    *rects[i] = boxes[i];
  }
  return boxes;
}

}  // namespace

// A document that is not an object counts as one without keys. A missing flag or class threshold
// leaves its field alone, but a key of the wrong type does not: it sets false or 0.
void ApplyFootAlignerParams(const nlohmann::json& doc, FootAlignerParams* p) {
  static const nlohmann::json kNoKeys = nlohmann::json::object();
  const nlohmann::json& o = doc.is_object() ? doc : kNoKeys;
  const auto has = [&](const char* key) { return o.contains(key); };
  const auto flag = [&](const char* key) { return o.at(key).is_boolean() && o.at(key).get<bool>(); };
  const auto number = [&](const char* key) {
    return o.at(key).is_number() ? static_cast<float>(o.at(key).get<double>()) : 0.f;
  };
  if (has("single_model")) p->single_model = flag("single_model");
  if (has("has_occlusion")) p->has_occlusion = flag("has_occlusion");
  if (has("enable_smooth")) p->enable_smooth = flag("enable_smooth");
  if (has("cls_threshold")) p->cls_threshold = number("cls_threshold");
  // The ratio is the widening over both sides together, so half goes to each: 0.3 gives a margin
  // of 0.15. Unlike the fields above, a missing key writes a fixed 0.1.
  p->crop_margin = has("expand_ratio") ? number("expand_ratio") * 0.5f : 0.1f;
  // Falls back to the crop margin, which must therefore be set first.
  p->det_crop_margin = has("det_expand_ratio") ? number("det_expand_ratio") * 0.5f : p->crop_margin;
  // The presence of the key alone switches the threshold on, whatever its value.
  p->use_rotate_threshold = has("rotate_threshold");
  if (p->use_rotate_threshold) p->rotate_threshold = number("rotate_threshold");
}

AlignerFoot::AlignerFoot(ModelPackage* package, int32_t reserved) : reserved_(reserved) {
  if (package == nullptr) RefuseFoot("no package");
  if (!package->ReadCustomModelFiles("param", ReadFootParam, &params_))
    RefuseFoot("entry \"param\" is missing or not JSON");
  // The crop spans the foot widened by the margin on each side: at a ratio
  // of -1 or below it spans nothing or comes mirrored.
  for (const float margin : {params_.crop_margin, params_.det_crop_margin}) {
    // A ratio of -1 gives margin -0.5 and a span of 1 - 1 = 0, which is refused. The negated
    // comparison also catches NaN, and the finite test catches positive infinity.
    if (!(1.f + 2.f * margin > 0.f) || !std::isfinite(margin))
      RefuseFoot("\"expand_ratio\" or \"det_expand_ratio\" not above -1 and finite");
  }
  model_ = FootNetwork(package, "model");
  if (!model_) RefuseFoot("entry \"model\" is not a network");
  // Optional: when this entry gives no network the pointer stays null and RunNetwork uses the main
  // network for the second pass too.
  rotate_model_ = FootNetwork(package, "rotate");
  const std::array<int, 4> in = model_->GetInputShape(0);
  input_c_ = in[1];
  input_h_ = in[2];
  input_w_ = in[3];
  // The crops write three planes per foot on a square patch.
  if (input_c_ != 3) RefuseFoot("the network input must have 3 channels");
  if (input_w_ != input_h_ || input_w_ < 1) RefuseFoot("the network input must be square");
  // Computed in 64 bits so that the test itself cannot overflow. A side of 26754 still fits, 26755
  // does not.
  if (int64_t{3} * input_w_ * input_w_ > INT32_MAX) RefuseFoot("the network input is too large");
  // Two output values make one point, so 42 values give 21 points and at least 10 are needed to
  // pass the next check.
  output_point_count_ = point_count_ = model_->GetOutputShape(0)[1] / 2;
  if (point_count_ < kFootMinPoints) RefuseFoot("output 0 must hold at least five key points");
}

AlignerFoot::~AlignerFoot() = default;

std::vector<int> AlignerFoot::GetSupportedFormats() {
  return {CV_PIX_FMT_GRAY8, CV_PIX_FMT_BGR888, CV_PIX_FMT_BGRA8888, CV_PIX_FMT_RGB888,
          CV_PIX_FMT_RGBA8888};
}

void AlignerFoot::ReleaseNet() {
  if (model_) model_->Release();
}

// Both networks are fed with the input shape read from the main one. The points are left in patch
// pixels, so MapToImage has to follow with the transforms of the same crops.
void AlignerFoot::RunNetwork(float* patches, landmarks_result* const* results, int count,
                             Net which) {
  protector::CaffeModel* net =
      which == Net::kRotate && rotate_model_ ? rotate_model_.get() : model_.get();
  const protector::ShadowBlob input(patches, count, input_c_, input_h_, input_w_,
                                    sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY,
                                    sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  ReadKeyPointOutputs(net->Run({input}, nullptr, nullptr, true), output_point_count_,
                      params_.has_occlusion, input_w_,
                      std::vector<landmarks_result*>(results, results + count));
}

void AlignerFoot::MapToImage(const std::vector<CropTransform>& transforms,
                             landmarks_result* const* results, int count) {
  for (int i = 0; i < count; ++i) {
    landmarks_result& r = *results[i];
    const float* m = transforms[static_cast<size_t>(i)].patch_to_image;
    // Keeps the points in patch pixels before they are overwritten. After two passes, extra_points
    // and matrix both describe the second crop.
    r.extra_points = r.points;
    for (auto& p : r.points) {
      // A 3 x 3 row-major transform with perspective divide. With rows {2,0,10}, {0,2,20}, {0,0,1}
      // the patch point (5,5) maps to (20,30). Both results are computed before either is stored,
      // because y still needs the old p.x.
      const float d = m[6] * p.x + m[7] * p.y + m[8];
      const float x = (m[0] * p.x + m[1] * p.y + m[2]) / d;
      const float y = (m[3] * p.x + m[4] * p.y + m[5]) / d;
      p.x = x;
      p.y = y;
    }
    const float* t = transforms[static_cast<size_t>(i)].image_to_patch;
    r.matrix.assign(t, t + 9);
  }
}

cv_rect_t AlignerFoot::BoxOfPoints(const std::vector<landmark_point>& points) {
  // Starts inverted so that the first point sets all four sides. An empty list returns it as it
  // is, with left greater than right. The box is not clipped to the image.
  cv_rect_t r{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
              std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
  for (const auto& p : points) {
    const int x = dz::saturate_f32_to_i32(p.x), y = dz::saturate_f32_to_i32(p.y);
    r.left = std::min(r.left, x);
    r.top = std::min(r.top, y);
    r.right = std::max(r.right, x);
    r.bottom = std::max(r.bottom, y);
  }
  return r;
}

void AlignerFoot::BoundingRects(landmarks_result* const* results, cv_rect_t* const* rects,
                                int count, int width, int height) {
  for (int i = 0; i < count; ++i) {
    // The start values bound one side each: the minimum is at most width - 1 and the maximum at
    // least 0, while points further out still extend the box. Without points the result is
    // inverted, from width - 1 to 0. Points at x 100 and 300 in a 640 wide image give centre 200,
    // half width 100 and so 100 to 300.
    float min_x = static_cast<float>(width - 1), max_x = 0.f;
    float min_y = static_cast<float>(height - 1), max_y = 0.f;
    for (const auto& p : results[i]->points) {
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
    const float cx = (max_x + min_x) / 2, hw = (max_x - min_x) / 2;
    const float cy = (max_y + min_y) / 2, hh = (max_y - min_y) / 2;
    *rects[i] = {dz::saturate_f32_to_i32(cx - hw), dz::saturate_f32_to_i32(cy - hh),
                 dz::saturate_f32_to_i32(cx + hw), dz::saturate_f32_to_i32(cy + hh)};
  }
}

// A single pass on the main network: one angle serves all rectangles, and every label is 0.
// results must hold one entry per rectangle.
void AlignerFoot::AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                             landmarks_result** results, int angle) {
  if (rects.empty()) return;
  AlignerImage work;
  const cv_image_t* colour = FootImage(image, &work);
  std::vector<CropTransform> transforms(rects.size());
  std::unique_ptr<float[]> patches = crop_foot_patches(
      colour, rects, std::vector<float>(rects.size(), static_cast<float>(angle)),
      std::vector<int>(rects.size(), 0), input_w_, input_h_, CV_PIX_FMT_BGR888, transforms,
      params_.crop_margin, params_.single_model);
  const int n = static_cast<int>(rects.size());
  RunNetwork(patches.get(), results, n, Net::kMain);
  MapToImage(transforms, results, n);
}

// Crops upright, at angle 0. The margin is a parameter because new targets and detection boxes use
// different ones.
void AlignerFoot::FirstPass(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                            const std::vector<int>& labels, landmarks_result* const* results,
                            float margin) {
  std::vector<CropTransform> transforms(rects.size());
  std::unique_ptr<float[]> patches =
      crop_foot_patches(image, rects, std::vector<float>(rects.size(), 0.f), labels, input_w_,
                        input_h_, CV_PIX_FMT_BGR888, transforms, margin, params_.single_model);
  const int n = static_cast<int>(rects.size());
  RunNetwork(patches.get(), results, n, Net::kMain);
  MapToImage(transforms, results, n);
}

// The results must already hold points in image pixels, either from FirstPass or from an earlier
// call, since the crops are built from them.
void AlignerFoot::SecondPass(const cv_image_t* image, const std::vector<cv_rect_t>& boxes,
                             const std::vector<int>& labels, landmarks_result* const* results) {
  std::vector<CropTransform> transforms(boxes.size());
  std::unique_ptr<float[]> patches = crop_foot_patches_from_landmarks(
      image, boxes, PointLists(results, boxes.size()), labels, input_w_, input_h_,
      CV_PIX_FMT_BGR888, transforms, params_.crop_margin, params_.single_model);
  const int n = static_cast<int>(boxes.size());
  RunNetwork(patches.get(), results, n, Net::kRotate);
  MapToImage(transforms, results, n);
}

void AlignerFoot::AlignNewTargets(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                                  const std::vector<int>& labels,
                                  landmarks_result* const* results, std::vector<float>* scores) {
  if (rects.empty()) return;
  AlignerImage work;
  const cv_image_t* colour = FootImage(image, &work);
  FirstPass(colour, rects, labels, results, params_.crop_margin);
  if (params_.use_rotate_threshold && scores != nullptr) {
    // Read between the passes, so these are the scores the first pass left. Without a rotate
    // threshold in the settings, or with no rectangles, the caller's vector is not touched.
    scores->clear();
    for (size_t i = 0; i < rects.size(); ++i) scores->push_back(results[i]->score);
  }
  std::vector<cv_rect_t> boxes(rects.size());
  // The boxes for the second crop come from the points found by the first pass, not from the
  // rectangles passed in.
  for (size_t i = 0; i < rects.size(); ++i) boxes[i] = BoxOfPoints(results[i]->points);
  SecondPass(colour, boxes, labels, results);
}

void AlignerFoot::AlignDetectionBoxes(const cv_image_t* image,
                                      const std::vector<cv_rect_t>& rects,
                                      const std::vector<int>& labels,
                                      landmarks_result* const* results) {
  if (rects.empty()) return;
  AlignerImage work;
  const cv_image_t* colour = FootImage(image, &work);
  // Same two passes as AlignNewTargets, but with the detection margin and without reporting
  // scores.
  FirstPass(colour, rects, labels, results, params_.det_crop_margin);
  std::vector<cv_rect_t> boxes(rects.size());
  for (size_t i = 0; i < rects.size(); ++i) boxes[i] = BoxOfPoints(results[i]->points);
  SecondPass(colour, boxes, labels, results);
}

void AlignerFoot::AlignTrackedTargets(const cv_image_t* image, cv_rect_t* const* rects,
                                      const std::vector<int>& labels,
                                      landmarks_result* const* results, int count) {
  // Also keeps a negative count from becoming a huge size in KeepPointBoxes.
  if (count <= 0) return;
  AlignerImage work;
  const cv_image_t* colour = FootImage(image, &work);
  std::vector<std::vector<landmark_point>> previous;
  const std::vector<cv_rect_t> boxes = KeepPointBoxes(results, rects, count, &previous);
  SecondPass(colour, boxes, labels, results);
  // The saved points and the new ones are both in image pixels here, because SecondPass has
  // already mapped its output back.
  if (params_.enable_smooth) SmoothAll(previous, results, count);
}

void AlignerFoot::AlignFromPointBoxes(const cv_image_t* image, cv_rect_t* const* rects,
                                      landmarks_result* const* results, int count, int angle) {
  if (count <= 0) return;
  std::vector<std::vector<landmark_point>> previous;
  const std::vector<cv_rect_t> boxes = KeepPointBoxes(results, rects, count, &previous);
  std::vector<landmarks_result*> list(results, results + count);
  // Uses the boxes of the old points as plain rectangles for one pass at the given angle, rather
  // than cropping from the points themselves.
  AlignBatch(image, boxes, list.data(), angle);
  if (params_.enable_smooth) SmoothAll(previous, results, count);
}

void AlignerFoot::SmoothAll(const std::vector<std::vector<landmark_point>>& previous,
                            landmarks_result* const* results, int count) {
  for (int i = 0; i < count && static_cast<size_t>(i) < previous.size(); ++i)
    SmoothLandmarks(previous[static_cast<size_t>(i)], results[i]);
}

// Damps jitter by pulling slightly moved points toward their previous position, separately for x
// and y. With fewer than output_point_count_ points on either side, as for a foot without earlier
// points, nothing changes.
void AlignerFoot::SmoothLandmarks(const std::vector<landmark_point>& P, landmarks_result* current) {
  const int n = output_point_count_;
  if (n < 1 || current == nullptr) return;
  std::vector<landmark_point>& C = current->points;
  if (P.size() < static_cast<size_t>(n) || C.size() < static_cast<size_t>(n)) return;
  // The sums are finished before any point is changed, because the second loop edits C in place
  // and would otherwise shift its own thresholds.
  float spread = 0.f, dx = 0.f, dy = 0.f;
  for (int i = 0; i < n; ++i) {
    spread += std::fabs(C[i].x - C[0].x) + std::fabs(C[i].y - C[0].y);
    dx += std::fabs(C[i].x - P[i].x);
    dy += std::fabs(C[i].y - P[i].y);
  }
  // A fifth of the mean distance to point 0 per axis, so the tolerance grows with the foot: 5
  // points with a spread of 200 give 200 / 10 * 0.2 = 4.
  const float radius = spread / (2.f * n) * 0.2f;
  // What the average movement leaves of the radius. If the foot moved by the radius or more on an
  // axis, the value is not positive and that axis is left unsmoothed, which also rules out a
  // division by zero.
  const float tx = radius - dx / n, ty = radius - dy / n;
  for (int i = 0; i < n; ++i) {
    if (tx > 0.f) {
      // With radius 4 and mean movement 1, tx is 3: a point that moved 1.5 gets weight 0.5 and
      // ends halfway, one that moved 3 or more keeps its new position.
      const float wx = std::min(std::fabs(C[i].x - P[i].x) / tx, 1.f);
      C[i].x = wx * C[i].x + (1 - wx) * P[i].x;
    }
    if (ty > 0.f) {
      const float wy = std::min(std::fabs(C[i].y - P[i].y) / ty, 1.f);
      C[i].y = wy * C[i].y + (1 - wy) * P[i].y;
    }
  }
}

}  // namespace vizov
