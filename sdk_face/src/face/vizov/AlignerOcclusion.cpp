/*
 * Finds landmark points on faces by warping one patch per face out of the image, running the
 * network on the batch and mapping the points back into the image. The constructor loads the
 * settings and the network, then fixes the sizes and output order that the later parsing relies
 * on. Four entry points differ in how they get the transform for each face: from rectangles, from
 * rectangles with angles, from earlier points, or from crops already held. After that they share
 * one path: RunAndParse writes points in patch coordinates, then ApplyTransforms moves them to
 * image coordinates and stores the matrix in each result.
 */
#include "AlignerOcclusion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "AffineTransform2D.h"
#include "dz/assert.h"
#include "dz/saturate.h"
#include "face/vizov/AlignerCommon.h"
#include "face_model_common.h"
#include "imgproc/cv_common_exception.h"
#include "model_package.h"
#include "utils/log.h"

namespace vizov {

namespace {

constexpr float kEyeTarget = 0.8f;
constexpr float kMouthTarget = 0.8f;
constexpr char kUnsupportedFormat[] =
    "!\"AlignerOcclusion only can process GRAY8, RGB888, RGBA8888, BGR888, BGRA8888 format "
    "image!\"";

// A model error found while building: printed as a failed check, then the
// construction fails with -8.
[[noreturn]] void Refuse(const char* file, int line, const char* check) {
  dz::assert_print(file, line, check);
  throw CV_Common_Exception(check, -8);
}
#define OCC_REQUIRE(expr) \
  ((expr) ? static_cast<void>(0) : Refuse(__FILE__, __LINE__, #expr))
// For bad arguments from the caller, which carry -1; errors in the model carry -8 through
// OCC_REQUIRE.
#define OCC_CHECK_ARG(expr) DZ_CHECK_THROW(expr, CV_Common_Exception(#expr, -1))

// Casts without looking at the element type, so Holds has to accept the blob before the values are
// read.
const float* Floats(const protector::ShadowBlob& b) { return static_cast<const float*>(b.data()); }

// Values of one face in an output: at least `need` floats for each of the
// count faces.
bool Holds(const protector::ShadowBlob& b, int count, int64_t need) {
  // The product is taken in 64 bits. With 2 faces and 106 points, need is 212 and the blob must
  // hold at least 424 floats. A need of 0 still checks the type and the pointer.
  return b.elem_type_ == sdk_cv::ELEM_F32 && b.data() != nullptr && need >= 0 &&
         static_cast<int64_t>(b.count_) >= static_cast<int64_t>(count) * need;
}

}  // namespace

// What one run produced and how it was made, handed from RunAndParse to ParseOutputs or
// WriteNoOutputs so that both size the results alike.
struct AlignerOcclusion::RunPlan {
  // Set when the run was given an end layer. The region outputs are then neither checked nor read.
  bool has_end = false;
  bool second_set = false;  // output 0 was replaced; its first form is in `second`
  // Points written per face: point_count_ with an end layer, otherwise total_point_count_, which
  // adds the region points.
  int H = 0;
  std::vector<protector::ShadowBlob> outputs;
  std::vector<float> second;
};

AlignerOcclusion::AlignerOcclusion(ModelPackage* package, int mode) {
  // A nonzero mode takes effect only if the settings also name a top_layer; RunAndParse tests
  // both.
  partial_run_mode_.store(mode);
  if (package == nullptr) throw CV_Common_Exception("", -8);
  // The settings come first because CheckShapes compares the network against them.
  if (!package->ReadCustomModelFiles("param", read_occlusion_settings, &settings_)) {
    DZ_LOGE("occlusion aligner: settings refused: %s", settings_.problem.c_str());
    throw CV_Common_Exception("", -8);
  }
  model_ = TakeNetwork(package, "align");
  if (!model_) {
    DZ_LOGE("occlusion aligner: no network entry \"align\"");
    throw CV_Common_Exception("", -8);
  }
  CheckShapes();
}

AlignerOcclusion::~AlignerOcclusion() = default;

// Derives the point counts and the number of outputs, and refuses a model whose settings and
// shapes disagree. Output order is points, score, occlusion, eye, mouth, then two outputs per
// region; ParseOutputs counts its indices in the same order, so change both together.
void AlignerOcclusion::CheckShapes() {
  const std::array<int, 4> in = model_->GetInputShape(0);
  input_c_ = in[1];
  input_h_ = in[2];
  input_w_ = in[3];
  OCC_REQUIRE(input_c_ == 1 || input_c_ == 3);
  OCC_REQUIRE(input_w_ > 0 && input_h_ > 0);
  // zscore divides by n - 1; the batch is sized in 64 bits.
  OCC_REQUIRE(static_cast<int64_t>(input_w_) * input_h_ >= 2);
  OCC_REQUIRE(static_cast<int64_t>(input_w_) * input_h_ * input_c_ <= INT32_MAX);
  if (settings_.normalize == kNormStatic) {
    OCC_REQUIRE(settings_.norm_mean.size() == static_cast<size_t>(input_c_) &&
                settings_.norm_std.size() == static_cast<size_t>(input_c_));
    // The input is divided by the deviations: 0, a negative or an
    // overflowing one (or a mean that is no number) leaves nothing to align.
    OCC_REQUIRE(std::all_of(settings_.norm_std.begin(), settings_.norm_std.end(),
                            [](float s) { return s > 0.f && std::isfinite(s); }));
    OCC_REQUIRE(std::all_of(settings_.norm_mean.begin(), settings_.norm_mean.end(),
                            [](float m) { return std::isfinite(m); }));
  }
  // The patch spans the face box widened by crop_ratio on each side; the
  // region points are divided by roi_scale.
  OCC_REQUIRE(2.f * settings_.crop_ratio + 1.f > 0.f && std::isfinite(settings_.crop_ratio));
  // Without regions roi_scale is not used, so its value doesn't matter then.
  OCC_REQUIRE(settings_.roi_count == 0 ||
              (settings_.roi_scale > 0.f && std::isfinite(settings_.roi_scale)));

  const int s = settings_.has_score, o = settings_.has_occlusion, e = settings_.has_eye_score,
            m = settings_.has_mouth_score;
  // Each optional output adds one and each region two. With all four options and 3 regions that is
  // 1 + 4 + 6 = 11 outputs.
  blob_count_ = 1 + s + o + e + m + 2 * settings_.roi_count;
  OCC_REQUIRE(model_->GetOutputCount() >= blob_count_);
  const int channels0 = model_->GetOutputShape(0)[1];
  // Each point takes two channels, x then y, so 212 channels give 106 points.
  point_count_ = channels0 / 2;
  if (settings_.force_point_count > 0) {
    // The forced count can only lower the number of points, since a higher one would read past the
    // channels of output 0.
    OCC_REQUIRE(settings_.force_point_count <= channels0 / 2);
    point_count_ = settings_.force_point_count;
  }
  int64_t total = point_count_;
  region_points_.clear();
  for (int j = 0; j < settings_.roi_count; ++j) {
    const int p = 1 + s + o + e + m + 2 * j;
    // Region j has two outputs side by side: first the box values, then the points placed inside
    // that box.
    const std::array<int, 4> roi_param_dim = model_->GetOutputShape(p);
    const std::array<int, 4> roi_point_dim = model_->GetOutputShape(p + 1);
    OCC_REQUIRE(roi_param_dim[1] == 5);
    OCC_REQUIRE(roi_point_dim[0] == roi_param_dim[0]);
    // A shape with no channels gives a region of 0 points. The entry is still pushed so that
    // region_points_ stays indexed by region, and ParseOutputs skips it.
    region_points_.push_back(std::max(roi_point_dim[1], 0) / 2);
    total += region_points_.back();
  }
  // Leaves room for the doubled point indices, such as 2 * i + 1, to stay within int.
  OCC_REQUIRE(total <= INT32_MAX / 4);
  total_point_count_ = static_cast<int>(total);
  // The output-shape query finds outputs by layer name only: an output named
  // by its blob reports no shape here, and is checked on the run's own blobs
  // before anything is read from it.
  int index = 1;
  auto channels_of = [&](int i, int minimum) {
    const std::array<int, 4> shape = model_->GetOutputShape(i);
    if (shape == std::array<int, 4>{0, 0, 0, 0}) return;
    if (shape[1] < minimum) Refuse(__FILE__, __LINE__, "output channels >= what is read of them");
  };
  if (s) channels_of(index++, 1);
  if (o) {
    // One channel here is one point with two logits, so there may not be more channels than
    // points. Fewer are accepted, and the remaining points keep default values.
    const int channels = model_->GetOutputShape(index++)[1];
    OCC_REQUIRE(channels <= point_count_);
  }
  // Four channels are needed because ParseOutputs reads values 1 and 3.
  if (e) channels_of(index++, 4);
  if (m) channels_of(index++, 1);
}

// kUnsupportedFormat names the same five formats, so the two lists should change together.
std::vector<int> AlignerOcclusion::GetSupportedFormats() {
  return {CV_PIX_FMT_GRAY8, CV_PIX_FMT_BGR888, CV_PIX_FMT_BGRA8888, CV_PIX_FMT_RGB888,
          CV_PIX_FMT_RGBA8888};
}

// One angle serves the whole batch, and the rectangles are made square before warping. The warp
// works with transforms, which ApplyTransforms later needs to bring the points back.
void AlignerOcclusion::AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                                  landmarks_result** results, int degree) {
  if (rects.empty()) return;
  OCC_CHECK_ARG(results != nullptr);
  std::vector<AlignTransform> transforms(rects.size());
  std::vector<cv_rect_t> squares;
  make_square_rects(rects, squares);
  std::unique_ptr<float[]> patches;
  with_image_view(image, kUnsupportedFormat, [&](const auto& view) {
    patches = fast_align_getZscore_batch_deep(
        view, squares, input_w_, input_h_, input_c_, transforms, degree, settings_.normalize,
        settings_.crop_ratio, settings_.norm_mean, settings_.norm_std, settings_.interpolate);
  });
  RunAndParse(patches.get(), static_cast<int>(rects.size()), results);
  ApplyTransforms(transforms, results);
}

// Tracks faces from the points and matrix already in results, so these are input as well as
// output.
void AlignerOcclusion::Align(const cv_image_t* image, landmarks_result** results, int count) {
  if (count <= 0) return;
  OCC_CHECK_ARG(results != nullptr);
  const size_t n = static_cast<size_t>(count);
  std::vector<std::vector<imgbase::Point3f>> previous(n);
  std::vector<AlignTransform> transforms(n);
  for (size_t i = 0; i < n; ++i) {
    landmarks_result& r = *results[i];
    previous[i].reserve(r.points.size());
    for (const landmark_point& p : r.points) previous[i].push_back({p.x, p.y, p.z});
    // Emptied only after the copy above. The later resize then builds new points, so fields that
    // ParseOutputs doesn't set, such as z, don't carry over from the earlier call.
    r.points.clear();
    // A stored matrix without a finite inverse starts from the identity, as
    // one that is not 9 values does.
    if (r.matrix.size() == 9) {
      float m[9], inverse[9];
      std::copy(r.matrix.begin(), r.matrix.end(), m);
      // Both directions are stored together or not at all, so a face never starts with a matrix
      // whose inverse belongs to another one.
      if (InvertMatrixChecked(m, inverse)) {
        std::copy(m, m + 9, transforms[i].image_to_patch);
        std::copy(inverse, inverse + 9, transforms[i].patch_to_image);
      }
    }
  }
  std::unique_ptr<float[]> patches;
  // The patches are warped on the network's threads, which then run it.
  const RangeSplit split = [this](int64_t units, int64_t work,
                                  const std::function<void(int64_t, int64_t)>& body) {
    model_->SplitWork(units, work, body);
  };
  with_image_view(image, kUnsupportedFormat, [&](const auto& view) {
    patches = fast_align_getZscore_landmark_deep(
        view, previous, settings_.mean_pose, input_w_, input_h_, input_c_, transforms, true,
        stabilisation_threshold_.load(), settings_.normalize, settings_.norm_mean,
        settings_.norm_std, settings_.interpolate, split);
  });
  RunAndParse(patches.get(), count, results);
  ApplyTransforms(transforms, results);
}

// Unlike AlignBatch, this takes an angle for each rectangle and passes the rectangles on without
// squaring them.
void AlignerOcclusion::AlignRects(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                                  const std::vector<float>& degrees, landmarks_result** results) {
  if (rects.empty()) return;
  OCC_CHECK_ARG(results != nullptr);
  std::vector<AlignTransform> transforms(rects.size());
  std::unique_ptr<float[]> patches;
  with_image_view(image, kUnsupportedFormat, [&](const auto& view) {
    patches = fast_align_getZscore_rarc_batch_deep(
        view, rects, degrees, input_w_, input_h_, input_c_, transforms, settings_.normalize,
        settings_.crop_ratio, settings_.norm_mean, settings_.norm_std, settings_.interpolate);
  });
  RunAndParse(patches.get(), static_cast<int>(rects.size()), results);
  ApplyTransforms(transforms, results);
}

void AlignerOcclusion::AlignInCrops(const cv_image_t* image, landmarks_result** results,
                                    int count) {
  if (count <= 0) return;
  OCC_CHECK_ARG(results != nullptr);
  // Checked here as well as in RunAndParse, because the results are handed to held_crop_transforms
  // before that.
  for (int k = 0; k < count; ++k) OCC_CHECK_ARG(results[k] != nullptr);
  // The transforms are fixed before warping and stay const, so the matrix stored back is exactly
  // the one the patch was cut with.
  const std::vector<AlignTransform> transforms = held_crop_transforms(results, count);
  std::unique_ptr<float[]> patches;
  with_image_view(image, kUnsupportedFormat, [&](const auto& view) {
    patches = fast_align_getZscore_crops_batch_deep(view, transforms, input_w_, input_h_, input_c_,
                                                    settings_.normalize, settings_.norm_mean,
                                                    settings_.norm_std, settings_.interpolate);
  });
  RunAndParse(patches.get(), count, results);
  ApplyTransforms(transforms, results);
}

// Runs the network on count patches and fills the results in patch coordinates. A device
// exception, a wrong number of outputs or a short output does not reach the caller as an error:
// the results get the defaults of WriteNoOutputs. Other exceptions pass through.
void AlignerOcclusion::RunAndParse(float* patches, int count, landmarks_result** results) {
  for (int k = 0; k < count; ++k) OCC_CHECK_ARG(results[k] != nullptr);
  const std::array<int, 4> shape{count, input_c_, input_h_, input_w_};
  const size_t n = static_cast<size_t>(count) * static_cast<size_t>(input_c_) *
                   static_cast<size_t>(input_h_) * static_cast<size_t>(input_w_);
  // Integer input blobs: each value truncated toward zero (saturating), then
  // only its low 8 or 16 bits kept.
  std::unique_ptr<int16_t[]> as16;
  std::unique_ptr<int8_t[]> as8;
  const bool integer = settings_.is_int16 || settings_.is_int8;
  void* data = patches;
  sdk_cv::ElementType type = sdk_cv::ELEM_F32;
  // int16 wins if both flags are set. For example 40000.9 becomes 40000 and is stored as -25536.
  if (settings_.is_int16) {
    as16.reset(new int16_t[n]);
    for (size_t i = 0; i < n; ++i)
      as16[i] = static_cast<int16_t>(
          static_cast<uint16_t>(static_cast<uint32_t>(dz::saturate_f32_to_i32(patches[i]))));
    data = as16.get();
    type = sdk_cv::ELEM_S16;
  } else if (settings_.is_int8) {
    as8.reset(new int8_t[n]);
    // For example 200.9 becomes 200 and is stored as -56, while 300.7 becomes 300, whose low 8
    // bits are 44.
    for (size_t i = 0; i < n; ++i)
      as8[i] = static_cast<int8_t>(
          static_cast<uint8_t>(static_cast<uint32_t>(dz::saturate_f32_to_i32(patches[i]))));
    data = as8.get();
    type = sdk_cv::ELEM_S8;
  }
  // The blob is built on a raw pointer, so the buffer behind it must outlive the run. That is why
  // as16 and as8 are declared outside the branches above.
  const std::vector<protector::ShadowBlob> inputs{
      protector::ShadowBlob(data, shape, type, protector::ShadowBlob::RESHAPE_ANY,
                            sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW)};

  RunPlan plan;
  const bool partial = partial_run_mode_.load() != 0 && !settings_.top_layer.empty();
  const bool list_run = layer_list_run_.load();
  const char* end = partial ? settings_.top_layer.c_str() : nullptr;
  try {
    // Integer input ignores the layer lists, so no second point set arises here; ApplyTransforms
    // tests the same flags.
    if (integer) {
      plan.has_end = partial;
      plan.outputs = model_->Run(inputs, nullptr, end, true);
    } else if (list_run) {
      if (settings_.align_from.empty()) {
        plan.outputs = model_->Run(inputs, nullptr, nullptr, true);
      } else {
        // The list run ignores top_layer and leaves has_end false, so region points are expected.
        // Output 0 is replaced by the first align_to blob without keeping its old values.
        plan.outputs = model_->Run(inputs, settings_.align_from, settings_.align_to, true);
        if (!plan.outputs.empty()) plan.outputs[0] = model_->GetBlobByName(settings_.align_to[0], true);
      }
    } else {
      plan.has_end = partial;
      plan.outputs = model_->Run(inputs, nullptr, end, true);
      if (!settings_.align_from.empty()) {
        plan.second_set = true;
        if (!plan.outputs.empty()) {
          // The values are copied out before output 0 is replaced. If the blob isn't readable as
          // floats, second stays empty and the size test in ParseOutputs turns the run into a
          // failed one.
          const protector::ShadowBlob& first = plan.outputs[0];
          if (Holds(first, 1, 0))
            plan.second.assign(Floats(first), Floats(first) + first.count_);
          plan.outputs[0] = model_->GetBlobByName(settings_.align_to[0], true);
        }
      }
    }
  } catch (const CV_Common_DEV_Exception& e) {
    DZ_LOGE("occlusion aligner: the network run failed: %s", e.what());
    // The failure may come after Run has filled the outputs, while fetching the named blob, so
    // they are dropped to take the path for no outputs.
    plan.outputs.clear();
  }
  // Worked out after the run because has_end is set inside the branches, and needed even when the
  // run failed, since WriteNoOutputs sizes by it.
  plan.H = plan.has_end ? point_count_ : total_point_count_;

  if (plan.outputs.empty()) {
    WriteNoOutputs(plan, count, results);
    return;
  }
  // The batch size and number of outputs are settled first, since ParseOutputs indexes the outputs
  // by position without a bounds check.
  if (plan.outputs[0].shape_[0] != count ||
      plan.outputs.size() != static_cast<size_t>(blob_count_)) {
    DZ_LOGE("occlusion aligner: %s", plan.outputs[0].shape_[0] != count
                                         ? "output_blobs[0].num() == target_count failed"
                                         : "output_blobs.size() == blob_count failed");
    WriteNoOutputs(plan, count, results);
    return;
  }
  ParseOutputs(plan, count, results);
}

// Gives every face the same defaults. The zeros are still patch coordinates: ApplyTransforms runs
// afterwards and maps them into the image like real points.
void AlignerOcclusion::WriteNoOutputs(const RunPlan& plan, int count,
                                      landmarks_result** results) {
  const size_t H = static_cast<size_t>(plan.H), P = static_cast<size_t>(point_count_);
  for (int k = 0; k < count; ++k) {
    landmarks_result& r = *results[k];
    r.points.resize(H);
    // resize keeps old elements, so points left in a reused result have to be overwritten.
    for (size_t i = 0; i < P && i < H; ++i) r.points[i] = landmark_point{};
    if (plan.second_set) {
      r.extra_points.resize(H);
      for (size_t i = 0; i < P && i < H; ++i) r.extra_points[i] = landmark_point{};
    }
    // A parsed run of a model without a score output reports 1, so 0 sets a failed run apart even
    // there.
    r.score = 0.f;
    if (settings_.has_occlusion) r.occlusion.assign(H, 1);
    if (settings_.has_eye_score) r.eye_score_1 = r.eye_score_2 = 0.f;
    if (settings_.has_mouth_score) r.mouth_score = 0.f;
    if (!plan.has_end)
      for (size_t i = P; i < H; ++i) r.points[i].x = r.points[i].y = 0.f;
  }
}

// Checks the size of everything it will read before writing any face, so a short output can't
// leave some faces parsed and others not.
void AlignerOcclusion::ParseOutputs(const RunPlan& plan, int count, landmarks_result** results) {
  const std::vector<protector::ShadowBlob>& out = plan.outputs;
  const int P = point_count_;
  const size_t H = static_cast<size_t>(plan.H);
  // Every output must hold what is read from it; a short one is a failed run.
  int index = 1;
  // An absent output gets -1. Index 0 belongs to the points, so "> 0" means present. With only
  // occlusion and eye scores, occ_at is 1, eye_at is 2 and roi_at is 3.
  const int score_at = settings_.has_score ? index++ : -1;
  const int occ_at = settings_.has_occlusion ? index++ : -1;
  const int eye_at = settings_.has_eye_score ? index++ : -1;
  const int mouth_at = settings_.has_mouth_score ? index++ : -1;
  const int roi_at = index;
  auto channels = [&](int i) { return std::max(out[static_cast<size_t>(i)].shape_[1], 0); };
  bool fits = Holds(out[0], count, 2 * static_cast<int64_t>(P)) &&
              (!plan.second_set || plan.second.size() >= static_cast<size_t>(count) * 2 * P);
  if (score_at > 0) fits = fits && channels(score_at) >= 1 && Holds(out[score_at], count, channels(score_at));
  if (occ_at > 0) fits = fits && Holds(out[occ_at], count, 2 * static_cast<int64_t>(channels(occ_at)));
  if (eye_at > 0) fits = fits && channels(eye_at) >= 4 && Holds(out[eye_at], count, channels(eye_at));
  if (mouth_at > 0) fits = fits && channels(mouth_at) >= 1 && Holds(out[mouth_at], count, channels(mouth_at));
  if (!plan.has_end)
    for (int j = 0; j < settings_.roi_count; ++j)
      fits = fits && Holds(out[roi_at + 2 * j], count, 5) &&
             Holds(out[roi_at + 2 * j + 1], count, 2 * static_cast<int64_t>(region_points_[j]));
  if (!fits) {
    DZ_LOGE("occlusion aligner: an output holds fewer values than its shape promises");
    WriteNoOutputs(plan, count, results);
    return;
  }

  const float* key = Floats(out[0]);
  for (int k = 0; k < count; ++k) {
    landmarks_result& r = *results[k];
    r.points.resize(H);
    // Faces lie one after another, each 2 * P floats long. With P = 106, point 3 of face 1 starts
    // at 212 + 6 = 218.
    const float* kp = key + static_cast<size_t>(k) * 2 * P;
    for (int i = 0; i < P && static_cast<size_t>(i) < H; ++i) {
      r.points[i].x = kp[2 * i];
      r.points[i].y = kp[2 * i + 1];
    }
    // These are the values output 0 had before it was replaced. They stay in patch coordinates, as
    // ApplyTransforms moves only points.
    if (plan.second_set) {
      r.extra_points.resize(H);
      const float* sp = plan.second.data() + static_cast<size_t>(k) * 2 * P;
      for (int i = 0; i < P && static_cast<size_t>(i) < H; ++i) {
        r.extra_points[i].x = sp[2 * i];
        r.extra_points[i].y = sp[2 * i + 1];
      }
    }
    r.input_width = input_w_;
    r.score = score_at > 0 ? Floats(out[score_at])[static_cast<size_t>(k) * channels(score_at)] : 1.f;
    if (occ_at > 0) {
      // An output wider than the points of this run is read only as far as
      // the points go.
      const size_t m = static_cast<size_t>(channels(occ_at));
      const float* logits = Floats(out[occ_at]);
      // Points without logits, such as the region points, keep 1 in both lists.
      r.occlusion.assign(H, 1);
      r.point_scores.assign(H, 1.f);
      for (size_t l = 0; l < m && l < H; ++l) {
        const float a = logits[(static_cast<size_t>(k) * m + l) * 2];
        const float b = logits[(static_cast<size_t>(k) * m + l) * 2 + 1];
        // A tie counts as 1, which agrees with the score below being 0.5 or more.
        r.occlusion[l] = a <= b ? 1 : 0;
        // Shifted by the larger logit: large logits would overflow exp.
        const float top = std::max(a, b);
        // The larger exponent becomes 0, so the sum is at least 1 and the division is sound. For a
        // = 1 and b = 3, ea is about 0.135 and eb is 1, giving a score of about 0.88 and a flag of
        // 1.
        const float ea = std::exp(a - top), eb = std::exp(b - top);
        r.point_scores[l] = eb / (ea + eb);
      }
    }
    if (eye_at > 0) {
      const float* eye = Floats(out[eye_at]) + static_cast<size_t>(k) * channels(eye_at);
      r.eye_score_1 = RemapScore(eye[1], settings_.eye_threshold, kEyeTarget);
      r.eye_score_2 = RemapScore(eye[3], settings_.eye_threshold, kEyeTarget);
    } else {
      r.eye_score_1 = r.eye_score_2 = 1.f;
    }
    r.mouth_score =
        mouth_at > 0
            ? RemapScore(Floats(out[mouth_at])[static_cast<size_t>(k) * channels(mouth_at)],
                    settings_.mouth_threshold, kMouthTarget)
            : 0.f;
    // Comes after the other fields are set, so a run with an end layer skips nothing but the
    // regions, whose outputs were not size-checked.
    if (plan.has_end) continue;
    // Region points follow the main ones without gaps. With P = 106 and 10 points in the first
    // region, they fill 106 to 115 and the next region starts at 116.
    size_t at = static_cast<size_t>(P);
    for (int j = 0; j < settings_.roi_count; ++j) {
      const int L = region_points_[j];
      if (L < 1) continue;
      const float* box = Floats(out[roi_at + 2 * j]) + static_cast<size_t>(k) * 5;
      const float* pts = Floats(out[roi_at + 2 * j + 1]) + static_cast<size_t>(k) * 2 * L;
      // box[0] is not used; the corners start at the second of the five values.
      const float x1 = box[1], y1 = box[2], x2 = box[3], y2 = box[4];
      const float scale = settings_.roi_scale;
      for (int l = 0; l < L && at < H; ++l, ++at) {
        // u and v are fractions of the box. With a scale of 64, a value of 16 gives 0.25; between
        // x1 = 20 and x2 = 60 that is x = 30, or 50 when mirrored.
        const float u = pts[2 * l] / scale, v = pts[2 * l + 1] / scale;
        // The third region comes mirrored.
        r.points[at].x = j == 2 ? x1 + (x2 - x1) * (1.f - u) : x1 + (x2 - x1) * u;
        r.points[at].y = y1 + (y2 - y1) * v;
      }
    }
  }
}

// Must come after RunAndParse, and runs after a failed run too, so the matrix is stored either
// way.
void AlignerOcclusion::ApplyTransforms(const std::vector<AlignTransform>& transforms,
                                       landmarks_result** results) {
  // Mirrors the branches of RunAndParse that leave extra_points unset. A new kind of run there
  // needs the same change here.
  const bool no_second_set = settings_.align_from.empty() || layer_list_run_.load() ||
                             settings_.is_int8 || settings_.is_int16;
  std::vector<imgbase::Point2f> patch, image;
  for (size_t i = 0; i < transforms.size(); ++i) {
    landmarks_result& r = *results[i];
    // Copied before the mapping below, so extra_points holds patch coordinates whether or not
    // there was a second set.
    if (no_second_set) r.extra_points = r.points;
    patch.clear();
    for (const landmark_point& p : r.points) patch.push_back({p.x, p.y});
    perspective_transform_points(transforms[i], patch, image, true);
    for (size_t j = 0; j < image.size(); ++j) {
      r.points[j].x = image[j].x;
      r.points[j].y = image[j].y;
    }
    // Align reads these nine values as the starting transform of its next call, so the direction
    // must stay image to patch.
    r.matrix.assign(transforms[i].image_to_patch, transforms[i].image_to_patch + 9);
  }
}

}  // namespace vizov
