/*
 * Takes wrists from frame pixels to key points in frame pixels. AlignDetections and AlignTracked
 * both prepare the frame, have patches cut with one transform per wrist, then share AlignPatches.
 * That step runs the network once on the wrists whose patch could be placed and maps the points
 * back through the transforms. The constructor checks the settings and the network's shape up
 * front, so later steps rely on a square three-plane input and at least four points. AlignTracked
 * starts from the points in the same results it overwrites, so a result must be filled before it
 * can be tracked.
 */
#include "wrist/AlignerWrist.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "dz/assert.h"
#include "dz/saturate.h"
#include "imgproc/cv_common_exception.h"
#include "json_params.h"
#include "model_package.h"
#include "utils/log.h"
#include "wrist/wrist_json.h"

namespace vizov {

namespace {

using nlohmann::json;
using protector::ShadowBlob;

// The tracked crops read P0 to P3. The constructor holds the network to this number too, so the
// points of one run are enough to start the next.
constexpr int kMinPoints = 4;

// Called from the constructor alone, so a refused package leaves no half-built aligner; members
// made before the throw are destroyed as usual.
[[noreturn]] void Refuse(const char* why) {
  DZ_LOGE("wrist aligner: %s", why);
  throw CV_Common_Exception("", -8);
}

// A network output that does not hold what is read of it: printed as a
// failed check, then the run fails with -4.
#define WRIST_OUTPUT_CHECK(expr) DZ_CHECK_THROW(expr, CV_Common_Exception(#expr, -4))

// The need is 64-bit because callers multiply batch, channel and point counts taken from the
// network's shapes; a negative product is turned down rather than compared.
bool HoldsFloats(const ShadowBlob& b, int64_t need) {
  return b.elem_type_ == sdk_cv::ELEM_F32 && b.data() != nullptr && need >= 0 &&
         static_cast<int64_t>(b.count_) >= need;
}

const float* Floats(const ShadowBlob& b) { return static_cast<const float*>(b.data()); }

// Tracked results still hold the previous frame's points here, so they must be cleared or they
// would pass for new ones. Infinity is below no threshold, so a "score below" test drops the
// wrist. Its empty points would make the next AlignTracked throw.
void MarkUnaligned(landmarks_result& r) {
  r.points.clear();
  r.extra_points.clear();
  r.matrix.clear();
  r.occlusion.clear();
  r.score = std::numeric_limits<float>::infinity();
}

int TruncateCoordinate(float v) { return dz::saturate_f32_to_i32(v); }

// Carries the preparation's own code on in the exception, so callers see why the frame was turned
// down.
void PrepareColourImage(const cv_image_t* image, AlignerImage* work) {
  const int code = PrepareWristImage(image, work);
  if (code != CV_OK) throw CV_Common_Exception("wrist aligner: unusable image", code);
}

}  // namespace

int PrepareWristImage(const cv_image_t* image, AlignerImage* work) {
  static const std::vector<int> kColour = {CV_PIX_FMT_BGR888, CV_PIX_FMT_BGRA8888,
                                           CV_PIX_FMT_RGB888, CV_PIX_FMT_RGBA8888};
  return prepare_aligner_image(image, kColour, work);
}

bool read_wrist_aligner_params(const char* /*file_name*/, std::istream& in, void* user) {
  using wrist_json::ToBool;
  using wrist_json::ToFloat;
  auto* p = static_cast<WristAlignerParams*>(user);
  const json doc = protector::ParseJsonDocument(in);
  if (doc.is_discarded() || p == nullptr) return false;
  if (!doc.is_object()) return true;
  // Key names paired with member pointers: a new float setting needs one more row, and its member
  // must be a float.
  struct FloatKey {
    const char* key;
    float WristAlignerParams::*field;
  };
  static const FloatKey kFloats[] = {
      {"cls_threshold", &WristAlignerParams::cls_threshold},
      {"alignment_center_y_ratio", &WristAlignerParams::alignment_center_y_ratio},
      {"alignment_scale_ratio", &WristAlignerParams::alignment_scale_ratio},
      {"post_smooth_beta", &WristAlignerParams::post_smooth_beta},
      {"edge_ratio", &WristAlignerParams::edge_ratio},
      {"shrink_ratio", &WristAlignerParams::shrink_ratio},
      {"dynamic_template_max_ratio", &WristAlignerParams::dynamic_template_max_ratio},
      {"dynamic_template_distance_lower_thres",
       &WristAlignerParams::dynamic_template_distance_lower_thres},
      {"dynamic_template_distance_higher_thres",
       &WristAlignerParams::dynamic_template_distance_higher_thres},
  };
  // A key that is absent leaves its member alone, so it keeps the default or the value an earlier
  // file gave it.
  for (const FloatKey& k : kFloats)
    if (const auto it = doc.find(k.key); it != doc.end()) p->*k.field = ToFloat(*it);
  struct BoolKey {
    const char* key;
    bool WristAlignerParams::*field;
  };
  static const BoolKey kBools[] = {
      {"has_occlusion", &WristAlignerParams::has_occlusion},
      {"enable_smooth", &WristAlignerParams::enable_smooth},
      {"enable_dynamic_template", &WristAlignerParams::enable_dynamic_template},
  };
  for (const BoolKey& k : kBools)
    if (const auto it = doc.find(k.key); it != doc.end()) p->*k.field = ToBool(*it);
  if (const auto it = doc.find("smooth3d_window_size"); it != doc.end())
    p->smooth3d_window_size = wrist_json::ToInt(*it);
  return true;
}

// The order matters for cost and cleanup: settings are read and checked before the network is
// fetched, and the shape checks come after net_ owns it, so a refusal there frees the network.
AlignerWrist::AlignerWrist(ModelPackage* package, const cv_rect_t* roi) {
  if (package == nullptr) Refuse("no package");
  if (!package->ReadCustomModelFiles("param", read_wrist_aligner_params, &params_))
    Refuse("entry \"param\" is missing or not JSON");
  // The patch is the wrist's extent times this scale: 0 or below crops
  // nothing (or mirrored), past the float range no finite patch.
  if (!(params_.alignment_scale_ratio > 0.f) || !std::isfinite(params_.alignment_scale_ratio) ||
      !std::isfinite(params_.alignment_center_y_ratio))
    Refuse("\"alignment_scale_ratio\" not above 0 or \"alignment_center_y_ratio\" not finite");
  if (!package->ReadCustomModelFiles("pose_param", read_wrist_pose_config, &pose_))
    Refuse("entry \"pose_param\" is missing, not JSON or has a malformed object-point model");
  protector::Model* model = package->GetModel("model");
  // net_ takes ownership if the cast succeeds. If the entry is another kind of model, the cast
  // gives null and net_ holds nothing, so the raw pointer has to be deleted here before Refuse
  // throws; deleting null does nothing.
  net_.reset(dynamic_cast<protector::CaffeModel*>(model));
  if (!net_) {
    delete model;
    Refuse("entry \"model\" is not a network");
  }
  // Order is batch, channels, height, width. The batch entry is not kept, since each run sets its
  // own from the number of usable wrists.
  const std::array<int, 4> in = net_->GetInputShape(0);
  input_c_ = in[1];
  input_h_ = in[2];
  input_w_ = in[3];
  // The crop writes three planes per wrist on a square patch.
  if (input_c_ != 3) Refuse("the network input must have 3 channels");
  if (input_w_ != input_h_ || input_w_ < 1) Refuse("the network input must be square");
  // Multiplied in 64 bits so the test itself cannot overflow. The largest side that passes is
  // 26754 (2147329548 floats). This bounds one patch; the crop checks the whole batch again.
  if (int64_t{3} * input_w_ * input_w_ > INT32_MAX) Refuse("the network input is too large");
  // Channels hold x and y in turn, so half of them is the point count: 8 channels give 4 points
  // and pass, 7 give 3 and are refused. A negative channel count becomes 0.
  point_count_ = std::max(net_->GetOutputShape(0)[1], 0) / 2;
  if (point_count_ < kMinPoints) Refuse("output 0 must hold at least four key points");
  // The rectangle is copied, so the caller's need not outlive the constructor.
  if (roi != nullptr) {
    has_roi_ = true;
    roi_ = *roi;
  }
}

AlignerWrist::~AlignerWrist() = default;

// Wider than the list in PrepareWristImage by GRAY8, which is accepted here because it is
// converted before the crop.
std::vector<int> AlignerWrist::GetSupportedFormats() {
  return {CV_PIX_FMT_GRAY8, CV_PIX_FMT_BGR888, CV_PIX_FMT_BGRA8888, CV_PIX_FMT_RGB888,
          CV_PIX_FMT_RGBA8888};
}

void AlignerWrist::ReleaseNet() { net_->Release(); }

void AlignerWrist::AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                              landmarks_result** results, int /*degree*/) {
  // Label 2 counts as "not 0" in the detection crop, which mirrors it. The key-point crops mirror
  // label 1 alone, so this label would act differently there.
  AlignDetections(image, rects, std::vector<int>(rects.size(), 2), results);
}

void AlignerWrist::AlignDetections(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                                   const std::vector<int>& labels,
                                   landmarks_result* const* results) {
  // Tested before anything else, so with no rectangles neither the image nor the results are
  // looked at.
  if (rects.empty()) return;
  DZ_CHECK_THROW(results != nullptr && labels.size() == rects.size(),
                 CV_Common_Exception("one label and one result per rectangle", -1));
  // Must stay alive until the crop has sampled work.image; the patches hold their own floats after
  // that.
  AlignerImage work;
  PrepareColourImage(image, &work);
  std::vector<WristTransform> transforms(rects.size());
  WristPatches patches = FastCropWristDetection(
      work.image, rects, labels, input_w_, input_h_, CV_PIX_FMT_BGR888, transforms,
      params_.alignment_center_y_ratio, params_.alignment_scale_ratio);
  AlignPatches(patches, transforms, results, rects.size());
}

void AlignerWrist::AlignTracked(const cv_image_t* image, WristTarget* const* targets,
                                const std::vector<int>& labels, landmarks_result* const* results,
                                int count) {
  if (count <= 0) return;
  const size_t n = static_cast<size_t>(count);
  DZ_CHECK_THROW(targets != nullptr && results != nullptr && labels.size() >= n,
                 CV_Common_Exception("one target, label and result per wrist", -1));
  // Copies, because AlignPatches overwrites results[i]->points while smoothing still needs the old
  // ones. The vector has its full size from the start, so the addresses put in points stay valid.
  std::vector<std::vector<landmark_point>> previous(n);
  std::vector<const std::vector<landmark_point>*> points(n);
  std::vector<cv_rect_t> rects(n);
  for (size_t i = 0; i < n; ++i) {
    previous[i] = results[i]->points;
    if (previous[i].size() < static_cast<size_t>(kMinPoints))
      throw std::out_of_range("a tracked wrist needs four key points");
    points[i] = &previous[i];
    // Labels other than 0 swap the two points, so that P1 supplies left and top of the rectangle.
    const landmark_point& a = labels[i] != 0 ? previous[i][1] : previous[i][0];
    const landmark_point& b = labels[i] != 0 ? previous[i][0] : previous[i][1];
    // These rectangles are for the target records. The tracked crops use just their number and
    // place the patch from the key points.
    rects[i] = {TruncateCoordinate(a.x), TruncateCoordinate(a.y), TruncateCoordinate(b.x),
                TruncateCoordinate(b.y)};
    targets[i]->detect_result.rect = rects[i];
  }
  AlignerImage work;
  PrepareColourImage(image, &work);
  // The caller may pass more labels than targets, but the crop demands equal sizes, so the surplus
  // is cut off.
  const std::vector<int> used_labels(labels.begin(), labels.begin() + count);
  std::vector<WristTransform> transforms(n);
  const WristAlignerParams& p = params_;
  // Both crops place the patch alike; the dynamic one also enlarges the wrist in the patch when it
  // is wide compared with the frame.
  WristPatches patches =
      p.enable_dynamic_template
          ? FastCropWristDynamic(work.image, rects, points, used_labels, input_w_, input_h_,
                                 CV_PIX_FMT_BGR888, transforms, p.alignment_center_y_ratio,
                                 p.alignment_scale_ratio, p.dynamic_template_max_ratio,
                                 p.dynamic_template_distance_lower_thres,
                                 p.dynamic_template_distance_higher_thres)
          : FastCropWristTracking(work.image, rects, points, used_labels, input_w_, input_h_,
                                  CV_PIX_FMT_BGR888, transforms, p.alignment_center_y_ratio,
                                  p.alignment_scale_ratio);
  AlignPatches(patches, transforms, results, n);
  if (!p.enable_smooth) return;
  // A wrist without a patch has had its points cleared, so there is nothing to smooth.
  for (size_t i = 0; i < n; ++i)
    if (patches.usable[i]) SmoothKeyPoints(results[i]->points, previous[i], p.post_smooth_beta);
}

// The patch data is packed: wrists without a patch take no room in it. With usable = 1, 0, 1, the
// second patch belongs to wrist 2, and index = {0, 2} finds its transform again.
void AlignerWrist::AlignPatches(WristPatches& patches,
                                const std::vector<WristTransform>& transforms,
                                landmarks_result* const* results, size_t n) {
  std::vector<landmarks_result*> usable;
  std::vector<size_t> index;
  for (size_t i = 0; i < n; ++i) {
    if (patches.usable[i]) {
      usable.push_back(results[i]);
      index.push_back(i);
    } else {
      MarkUnaligned(*results[i]);
    }
  }
  // Also guards the data pointer, which stays null when no patch was cut.
  if (usable.empty()) return;
  RunNetwork(patches.data.get(), usable);
  for (size_t k = 0; k < usable.size(); ++k) {
    landmarks_result& r = *usable[k];
    const WristTransform& t = transforms[index[k]];
    // Has to be taken before the loop below turns the points into image pixels in place.
    r.extra_points = r.points;
    const float* m = t.patch_to_image;
    // Divides by the third homogeneous coordinate, so the mapping holds for any 3x3 matrix. Both
    // new values are computed before either is stored, since each needs the old x and y. The
    // inverse also undoes a mirrored patch.
    for (landmark_point& q : r.points) {
      const float d = m[6] * q.x + m[7] * q.y + m[8];
      const float x = (m[0] * q.x + m[1] * q.y + m[2]) / d;
      const float y = (m[3] * q.x + m[4] * q.y + m[5]) / d;
      q.x = x;
      q.y = y;
    }
    r.matrix.assign(t.image_to_patch, t.image_to_patch + 9);
  }
}

// Patch k must belong to results[k], and the buffer must hold 3 x side x side floats per result,
// which is how the crop packs it.
void AlignerWrist::RunNetwork(float* patches, const std::vector<landmarks_result*>& results) {
  const int n = static_cast<int>(results.size());
  const ShadowBlob input(patches, n, input_c_, input_h_, input_w_, sdk_cv::ELEM_F32,
                         ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  ReadKeyPointOutputs(net_->Run({input}, nullptr, nullptr, true), point_count_,
                      params_.has_occlusion, input_w_, results);
}

// Every check comes before the first write, so a throw leaves the results as they were. Without
// has_occlusion a result's occlusion is not touched.
void ReadKeyPointOutputs(const std::vector<protector::ShadowBlob>& outputs, int count,
                         bool has_occlusion, int input_width,
                         const std::vector<landmarks_result*>& results) {
  const int n = static_cast<int>(results.size());
  const size_t blob_count = has_occlusion ? 3 : 2;
  WRIST_OUTPUT_CHECK(outputs.size() >= blob_count);
  const ShadowBlob& points = outputs[0];
  WRIST_OUTPUT_CHECK(points.shape_[0] == n);
  WRIST_OUTPUT_CHECK(HoldsFloats(points, int64_t{n} * 2 * count));
  // The channel count is used as the step from one patch's score to the next: with 2 channels,
  // patch 3 reads float 6.
  const int c1 = outputs[1].shape_[1];
  WRIST_OUTPUT_CHECK(c1 >= 1 && HoldsFloats(outputs[1], int64_t{n} * c1));
  int c2 = 0;
  if (has_occlusion) {
    // There may be more channels than points; the surplus pairs are skipped. The step between
    // patches is still 2 x c2: with 6 channels and 4 points, patch 1 starts at float 12, not 8.
    c2 = outputs[2].shape_[1];
    WRIST_OUTPUT_CHECK(c2 >= count && HoldsFloats(outputs[2], int64_t{n} * 2 * c2));
  }
  const float* p = Floats(points);
  for (int i = 0; i < n; ++i) {
    landmarks_result& r = *results[static_cast<size_t>(i)];
    // Fresh points replace whatever was there, so no old point or third value survives.
    r.points.assign(static_cast<size_t>(count), landmark_point());
    const float* row = p + static_cast<int64_t>(i) * 2 * count;
    for (int j = 0; j < count; ++j) {
      r.points[static_cast<size_t>(j)].x = row[2 * j];
      r.points[static_cast<size_t>(j)].y = row[2 * j + 1];
    }
    r.input_width = input_width;
    r.score = Floats(outputs[1])[static_cast<int64_t>(c1) * i];
    if (has_occlusion) {
      const float* pairs = Floats(outputs[2]) + static_cast<int64_t>(2) * c2 * i;
      r.occlusion.assign(static_cast<size_t>(count), 0);
      // A tie counts as occluded: (0.5, 0.5) gives 1, as does (0.3, 0.7), while (0.7, 0.3) gives
      // 0.
      for (int j = 0; j < count; ++j)
        r.occlusion[static_cast<size_t>(j)] = pairs[2 * j] <= pairs[2 * j + 1] ? 1 : 0;
    }
  }
}

// Unlike AlignTracked, this does not look at the label: P0 gives left and top even when it lies
// right of P1, so left can exceed right.
void AlignerWrist::RectFromKeyPoints(landmarks_result* const* results, WristTarget* const* targets,
                                     int count) {
  for (int i = 0; i < count; ++i) {
    const std::vector<landmark_point>& p = results[i]->points;
    if (p.size() < 2) throw std::out_of_range("a wrist rectangle needs two key points");
    targets[i]->detect_result.rect = {TruncateCoordinate(p[0].x), TruncateCoordinate(p[0].y),
                                      TruncateCoordinate(p[1].x), TruncateCoordinate(p[1].y)};
  }
}

// The x and y axes are judged apart. With a width of 100 and beta 0.2, t is 5. If P0 and P1 both
// moved 2 in x, hx is 3: a point that moved 1.5 gets weight 0.5 and goes half way, one that moved
// 3 or more keeps its new place. If they moved 5 or more on average, x is left as the network gave
// it.
void AlignerWrist::SmoothKeyPoints(std::vector<landmark_point>& p,
                                   const std::vector<landmark_point>& q, float beta) {
  const size_t n = std::min(p.size(), q.size());
  if (n < 2) return;
  const float t = std::hypot(p[0].x - p[1].x, p[0].y - p[1].y) * 0.25f * beta;
  // Fixed before the loop, which rewrites P0 and P1 themselves; the allowance must come from the
  // unsmoothed points.
  const float hx = t - (std::fabs(p[0].x - q[0].x) + std::fabs(p[1].x - q[1].x)) / 2;
  const float hy = t - (std::fabs(p[0].y - q[0].y) + std::fabs(p[1].y - q[1].y)) / 2;
  const bool smooth_x = hx > 0.0f;
  const bool smooth_y = hy > 0.0f;
  // Beyond this, a divisor is used only where it is above 0. A beta of 0 ends here as well.
  if (!smooth_x && !smooth_y) return;
  for (size_t i = 0; i < n; ++i) {
    if (smooth_x) {
      const float wx = std::min(std::fabs(p[i].x - q[i].x) / hx, 1.0f);
      p[i].x = wx * p[i].x + (1 - wx) * q[i].x;
    }
    if (smooth_y) {
      const float wy = std::min(std::fabs(p[i].y - q[i].y) / hy, 1.0f);
      p[i].y = wy * p[i].y + (1 - wy) * q[i].y;
    }
  }
}

}  // namespace vizov
