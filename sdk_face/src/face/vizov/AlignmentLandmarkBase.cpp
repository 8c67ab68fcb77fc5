#include "AlignmentLandmarkBase.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>

#include "WarpPespective.h"
#include "dz/assert.h"
#include "face/vizov/AlignerCommon.h"
#include "face_model_common.h"
#include "face_records.h"
#include "imgproc/cv_common_exception.h"
#include "json_params.h"
#include "json_read.h"
#include "model_package.h"
#include "utils/log.h"

namespace vizov {

namespace {

constexpr char kUnsupportedFormat[] =
    "!\"AlignmentLandmarkBase only can process GRAY8, RGB888, RGBA8888, BGR888, BGRA8888 format "
    "image!\"";
constexpr int kFacePoints = 106;

struct ParamRead {
  AlignmentLandmarkBase* self;
  bool refused = false;
};

}  // namespace

AlignmentLandmarkBase::AlignmentLandmarkBase() = default;
AlignmentLandmarkBase::~AlignmentLandmarkBase() = default;

void AlignmentLandmarkBase::Report(const char* file, int line, const char* text) {
  dz::assert_print(file, line, text);
}
#define PART_REFUSE(text) (Report(__FILE__, __LINE__, text), false)

bool AlignmentLandmarkBase::Init(ModelPackage* package) {
  return LoadNetwork(package, "align") && ReadBaseParams(package) && CheckRunnable();
}

bool AlignmentLandmarkBase::LoadNetwork(ModelPackage* package, const char* entry) {
  net_ = TakeNetwork(package, entry);
  if (!net_) {
    std::fputs("load net failed\n", stderr);
    return false;
  }
  const std::array<int, 4> in = net_->GetInputShape(0);
  if (in[0] < 1 || in[1] < 1 || in[2] < 1 || in[3] < 1 ||
      static_cast<int64_t>(in[1]) * in[2] * in[3] > INT32_MAX / 4)
    return PART_REFUSE("input_n >= 1 && input_c, input_h, input_w >= 1 && c * h * w < 2^29");
  item_count_ = in[0];
  input_channels_ = in[1];
  input_height_ = in[2];
  input_width_ = in[3];
  ResizeItems(item_count_);
  interpolation_ = 0;
  normalization_ = kNormZscore;
  is_int8_ = is_int16_ = false;
  return true;
}

void AlignmentLandmarkBase::ResizeItems(int n) {
  const size_t items = static_cast<size_t>(n);
  item_count_ = n;
  mirror_.assign(items, 0);
  item_transform_.assign(items, std::array<float, 18>{});
  point_cache_.assign(items, {});
  transform_cache_.assign(items, {});
  last_aligned_.clear();
}

bool AlignmentLandmarkBase::ApplyBaseParams(const nlohmann::json& doc) {
  AlignmentLandmarkBase* self = this;
  using hunter_json::Member;
  const nlohmann::json& interpolate = Member(doc, "interpolate");
  if (interpolate.is_string()) {
    const std::string v = interpolate.get<std::string>();
    if (v == "bilinear") self->interpolation_ = 0;
    else if (v == "nearest") self->interpolation_ = kInterpNearest;
    else
      return PART_REFUSE(
          "json[\"interpolate\"].string_value()==\"bilinear\"||json[\"interpolate\"].string_"
          "value()==\"nearest\"");
  }
  const nlohmann::json& normalize = Member(doc, "normalize");
  if (normalize.is_string()) {
    const std::string v = normalize.get<std::string>();
    if (v == "zscore") self->normalization_ = kNormZscore;
    else if (v == "standard") self->normalization_ = kNormStandard;
    else if (v == "static") self->normalization_ = kNormStatic;
    else
      return PART_REFUSE(
          "json[\"normalize\"].string_value()==\"zscore\"||json[\"normalize\"].string_value()=="
          "\"standard\"|| json[\"normalize\"].string_value()==\"static\"");
    if (self->normalization_ == kNormStatic) {
      if (!hunter_json::Present(doc, "norm_mean")) return PART_REFUSE("!json[\"norm_mean\"].is_null()");
      if (!hunter_json::Present(doc, "norm_std")) return PART_REFUSE("!json[\"norm_std\"].is_null()");
      self->norm_mean_.clear();
      self->norm_std_.clear();
      for (const auto& v : hunter_json::List(Member(doc, "norm_mean")))
        self->norm_mean_.push_back(hunter_json::Float(v));
      for (const auto& v : hunter_json::List(Member(doc, "norm_std")))
        self->norm_std_.push_back(hunter_json::Float(v));
    }
  }
  const nlohmann::json& i16 = Member(doc, "is_int16");
  self->is_int16_ = i16.is_boolean() && i16.get<bool>();
  const nlohmann::json& i8 = Member(doc, "is_int8");
  self->is_int8_ = i8.is_boolean() && i8.get<bool>();
  return true;
}

bool AlignmentLandmarkBase::ReadBaseParams(ModelPackage* package) {
  ParamRead read{this};
  package->ReadCustomModelFiles(
      "param",
      [](const char*, std::istream& in, void* user) {
        auto* r = static_cast<ParamRead*>(user);
        const nlohmann::json doc = protector::ParseJsonDocument(in);
        if (doc.is_discarded()) return false;
        if (!r->self->ApplyBaseParams(doc)) {
          r->refused = true;
          return false;
        }
        return true;
      },
      &read);
  // An unreadable entry keeps the defaults; a refused setting does not.
  return !read.refused;
}

bool AlignmentLandmarkBase::CheckRunnable() {
  const int C = input_channels_;
  if (is_int8_ || is_int16_) {
    if (C != 1) return PART_REFUSE("!\"quantised input needs a one-channel network\"");
    return true;
  }
  if (C != 1 && C != 3)
    return PART_REFUSE("!\"WarpPerspective_Align only can process 1 or 3 channels model input!\"");
  if (normalization_ == kNormStatic) {
    if (norm_mean_.empty() || norm_std_.empty())
      return PART_REFUSE("!norm_mean.empty()&&!norm_std.empty()");
    if (norm_mean_.size() != static_cast<size_t>(C) || norm_std_.size() != static_cast<size_t>(C))
      return PART_REFUSE("model_channels_==norm_mean.size()&&model_channels_==norm_std.size()");
    // The input is divided by the deviations: 0, a negative or an
    // overflowing one (or a mean that is no number) leaves nothing to align.
    for (float s : norm_std_)
      if (!(s > 0.f) || !std::isfinite(s)) return PART_REFUSE("norm_std above 0 and finite");
    for (float m : norm_mean_)
      if (!std::isfinite(m)) return PART_REFUSE("norm_mean finite");
  } else if (normalization_ == kNormZscore &&
             static_cast<int64_t>(input_width_) * input_height_ < 2) {
    return PART_REFUSE("input_w * input_h >= 2");
  }
  return true;
}

bool AlignmentLandmarkBase::PrepareFaceFrame(const cv_landmarks_extra_t* face) {
  if (face == nullptr || FacePoints(*face) == nullptr || FacePointCount(*face) < kFacePoints)
    return false;
  const float* m = FaceMatrix(*face);
  if (!InvertMatrixChecked(m, face_inverse_)) return false;
  std::copy(m, m + 9, face_matrix_);
  face_point_count_ = FacePointCount(*face);
  const float* p = FacePoints(*face);
  face_points_.resize(kFacePoints);
  for (int i = 0; i < kFacePoints; ++i) face_points_[static_cast<size_t>(i)] = {p[3 * i], p[3 * i + 1]};
  const int crop = FaceCropSize(*face);
  face_crop_size_ = crop == 0 ? 112.f : static_cast<float>(crop);
  for (auto& t : item_transform_) {
    std::copy(face_matrix_, face_matrix_ + 9, t.begin());
    std::copy(face_inverse_, face_inverse_ + 9, t.begin() + 9);
  }
  return true;
}

void AlignmentLandmarkBase::SetItemTransform(int item, float left, float top, float scale) {
  std::array<float, 18>& t = item_transform_[static_cast<size_t>(item)];
  const float* m = face_matrix_;
  t[0] = scale * m[0];
  t[1] = scale * m[1];
  t[2] = scale * (m[2] - left);
  t[3] = scale * m[3];
  t[4] = scale * m[4];
  t[5] = scale * (m[5] - top);
  t[6] = m[6];
  t[7] = m[7];
  t[8] = m[8];
  if (mirror_[static_cast<size_t>(item)]) {
    t[0] = -t[0];
    t[1] = -t[1];
    t[2] = static_cast<float>(input_width_) - t[2];
  }
}

// Tracked faces get a new id each time they come into view, and an id that
// has left never comes back: kept for every id ever aligned, the crops grew
// without end over a long run of faces coming and going. Of more than
// kCachedFaces ids, the one aligned longest ago has left (no tracker follows
// that many faces at once): its crops go, and were it still there it would
// be cropped afresh, as a new face is.
constexpr size_t kCachedFaces = 64;

void AlignmentLandmarkBase::ForgetStaleFaces(int face_id) {
  if (face_id < 0) return;
  last_aligned_[face_id] = ++align_calls_;
  if (last_aligned_.size() <= kCachedFaces) return;
  auto oldest = last_aligned_.begin();
  for (auto it = last_aligned_.begin(); it != last_aligned_.end(); ++it)
    if (it->second < oldest->second) oldest = it;
  const int id = oldest->first;
  last_aligned_.erase(oldest);
  for (auto& points : point_cache_) points.erase(id);
  for (auto& rows : transform_cache_) rows.erase(id);
}

bool AlignmentLandmarkBase::PlaceItems(int face_id) {
  ForgetStaleFaces(face_id);
  std::vector<imgbase::Point2f> reference;
  for (int i = 0; i < item_count_; ++i) {
    reference.clear();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float left = nan, top = nan, scale = nan;
    // A refused region leaves its values unset; a side of zero, below zero
    // or not finite shows as a scale that is not a positive finite number.
    if (!GetPartRegion(i, &left, &top, &scale, &reference)) return false;
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(scale) || !(scale > 0.f))
      return false;
    SetItemTransform(i, left, top, scale);
    std::array<float, 18>& t = item_transform_[static_cast<size_t>(i)];
    if (!InvertMatrixChecked(t.data(), t.data() + 9)) return false;
    if (reference.size() >= 2) {
      for (imgbase::Point2f& p : reference) MapPoint(t.data() + 9, p.x, p.y, &p.x, &p.y);
      StabilizeItem(face_id, i, reference);
    }
  }
  return true;
}

void AlignmentLandmarkBase::StabilizeItem(int face_id, int item,
                                          const std::vector<imgbase::Point2f>& current) {
  if (face_id < 0 || current.size() < 2) return;
  const size_t k = static_cast<size_t>(item);
  auto& points = point_cache_[k];
  auto& rows = transform_cache_[k];
  std::array<float, 18>& t = item_transform_[k];
  const bool seen = points.count(face_id) != 0;
  std::array<imgbase::Point2f, 2>& p = points[face_id];
  const imgbase::Point2f& c0 = current[0];
  const imgbase::Point2f& c1 = current[1];
  auto dist = [](const imgbase::Point2f& a, const imgbase::Point2f& b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
  };
  const float ratio = static_cast<float>((dist(c0, p[0]) + dist(c1, p[1])) / (dist(p[0], p[1]) + 0.1));
  // A threshold per item; an aligner with more items than values uses its
  // last value.
  const float threshold =
      stab_threshold_.empty() ? 0.f : stab_threshold_[std::min(k, stab_threshold_.size() - 1)];
  const std::array<float, 18> before = t;
  if (!seen || ratio > threshold) {
    p = {c0, c1};
    std::copy(t.begin(), t.begin() + 6, rows[face_id].begin());
  } else {
    const std::array<float, 6>& kept = rows[face_id];
    std::copy(kept.begin(), kept.end(), t.begin());
  }
  // Cached rows under another bottom row may not invert: keep this crop then.
  if (!InvertMatrixChecked(t.data(), t.data() + 9)) t = before;
}

bool AlignmentLandmarkBase::RunNetwork(const std::vector<protector::ShadowBlob>& inputs) {
  try {
    outputs_ = net_->Run(inputs, nullptr, nullptr, true);
  } catch (const CV_Common_DEV_Exception& e) {
    DZ_LOGE("part aligner: the network run failed: %s", e.what());
    outputs_.clear();
    return false;
  }
  return true;
}

bool AlignmentLandmarkBase::CropAndRun(const cv_image_t* image) {
  return is_int8_ || is_int16_ ? RunQuantised(image) : RunFloat(image);
}

bool AlignmentLandmarkBase::RunFloat(const cv_image_t* image) {
  const size_t per = static_cast<size_t>(input_channels_) * static_cast<size_t>(input_height_) *
                     static_cast<size_t>(input_width_);
  std::unique_ptr<float[]> batch(new float[per * static_cast<size_t>(item_count_)]);
  for (int i = 0; i < item_count_; ++i) {
    const float* inverse = item_transform_[static_cast<size_t>(i)].data() + 9;
    with_image_view(image, kUnsupportedFormat, [&](const auto& view) {
      fast_align_getZscore_matrix_deep(view, inverse, input_width_, input_height_,
                                       input_channels_, batch.get() + per * static_cast<size_t>(i),
                                       normalization_, norm_mean_, norm_std_, interpolation_);
    });
  }
  return RunNetwork({protector::ShadowBlob(batch.get(), item_count_, input_channels_,
                                           input_height_, input_width_, sdk_cv::ELEM_F32,
                                           protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                                           sdk_cv::LAYOUT_NCHW)});
}

bool AlignmentLandmarkBase::RunQuantised(const cv_image_t* image) {
  // The image is read as one byte per pixel whatever its format.
  if (image == nullptr || image->data == nullptr || image->width < 1 || image->height < 1)
    return PART_REFUSE("image != nullptr && image->data != nullptr && width, height >= 1");
  const int64_t stride = image->stride == 0 ? image->width : std::llabs(static_cast<int64_t>(image->stride));
  if (stride < image->width || stride > INT32_MAX) return PART_REFUSE("t >= bytes_per_pixel * _w");
  const imgbase::CImageRef<unsigned char> src(image->data, image->width, image->height,
                                              static_cast<int>(stride));
  const size_t plane = static_cast<size_t>(input_height_) * static_cast<size_t>(input_width_);
  const size_t items = static_cast<size_t>(item_count_);
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[plane * items]);
  std::unique_ptr<int16_t[]> wide(is_int16_ ? new int16_t[plane * items] : nullptr);
  std::vector<protector::ShadowBlob> inputs;
  for (size_t i = 0; i < items; ++i) {
    imgbase::CImageRef<unsigned char> dst(bytes.get() + plane * i, input_width_, input_height_);
    imgbase::warpPerspectiveBilinear<unsigned char, unsigned char>(
        src, dst, item_transform_[i].data() + 9, imgbase::WARP_BORDER_CONSTANT, nullptr);
    void* data = bytes.get() + plane * i;
    sdk_cv::ElementType type = sdk_cv::ELEM_U8;
    if (is_int16_) {
      for (size_t k = 0; k < plane; ++k) wide[plane * i + k] = bytes[plane * i + k];
      data = wide.get() + plane * i;
      type = sdk_cv::ELEM_S16;
    }
    inputs.emplace_back(data, 1, input_channels_, input_height_, input_width_, type,
                        protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  }
  return RunNetwork(inputs);
}

const float* AlignmentLandmarkBase::OutputValues(size_t k, int64_t need) const {
  if (k >= outputs_.size()) return nullptr;
  const protector::ShadowBlob& b = outputs_[k];
  if (b.elem_type_ != sdk_cv::ELEM_F32 || b.data() == nullptr || need < 0 ||
      static_cast<int64_t>(b.count_) < need)
    return nullptr;
  return static_cast<const float*>(b.data());
}

void AlignmentLandmarkBase::DecodePoints(PartAlignResult& result) {
  if (outputs_.empty()) return;
  const std::array<int, 4>& shape = outputs_[0].shape_;
  if (shape[0] != item_count_) return;
  const int64_t c = static_cast<int64_t>(std::max(shape[1], 0)) * std::max(shape[2], 0) *
                    std::max(shape[3], 0);
  const float* v = OutputValues(0, c * item_count_);
  if (v == nullptr) {
    DZ_LOGE("part aligner: the point output holds fewer values than its shape");
    return;
  }
  result.points.clear();
  for (int i = 0; i < item_count_; ++i) {
    const float* inverse = item_transform_[static_cast<size_t>(i)].data() + 9;
    const float* row = v + c * i;
    for (int64_t j = 0; j + 1 < c; j += 2) {
      imgbase::Point2f p;
      MapPoint(inverse, row[j], row[j + 1], &p.x, &p.y);
      result.points.push_back(p);
    }
  }
}

void AlignmentLandmarkBase::FillLandmarksRecord(const PartAlignResult& result, cv_landmarks_t* out) {
  RecordContents contents;
  contents.xyz.reserve(result.points.size() * 3);
  for (const imgbase::Point2f& p : result.points) contents.xyz.insert(contents.xyz.end(), {p.x, p.y, 0.f});
  contents.flags = result.flags;
  if (!result.scores.empty()) contents.score = result.scores[0];
  if (result.scores.size() > 1) contents.second_score = result.scores[1];
  FillRecord(contents, out);
}

bool AlignmentLandmarkBase::Align(const cv_image_t* image, const cv_landmarks_extra_t* face,
                                  int face_id, cv_landmarks_t* out) {
  PartAlignResult result;
  if (out == nullptr || !RunPipeline(image, face, face_id, &result)) return false;
  FillLandmarksRecord(result, out);
  return true;
}

bool AlignmentLandmarkBase::RunPipeline(const cv_image_t* image, const cv_landmarks_extra_t* face,
                                        int face_id, PartAlignResult* result) {
  if (!PrepareFaceFrame(face)) return false;
  try {
    // A refused region gives an empty record, not a failed call.
    if (!PlaceItems(face_id)) return true;
    if (!CropAndRun(image)) return false;
  } catch (const CV_Common_DEV_Exception& e) {
    DZ_LOGE("part aligner: %s", e.what());
    return false;
  }
  DecodeOutput(*result);
  return true;
}

}  // namespace vizov
