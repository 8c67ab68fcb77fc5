#include "direct_tracker.h"

#include <algorithm>

#include "cv_common_exception.h"
#include "dz/saturate.h"
#include "hand_config.h"
#include "hand_patch.h"

namespace vizov {

namespace {

constexpr int kInputSide = 100;

int Trunc(float v) { return dz::saturate_f32_to_i32(v); }

}  // namespace

DirectTracker::DirectTracker(ModelPackage* package, const std::string& entry,
                             float small_scale_ratio, float detect_scale_ratio)
    : network_(handsdk::LoadNetworkEntry(package, entry)),
      small_scale_ratio_(small_scale_ratio),
      detect_scale_ratio_(detect_scale_ratio) {
  if (!network_) throw CV_Common_Exception("tracking model initalize failed", -2);
}

DirectTracker::~DirectTracker() = default;

std::vector<std::array<float, 4>> DirectTracker::SearchWindows(int width, int height) {
  const double S = std::min(width, height), L = std::max(width, height);
  const double h = static_cast<int>(S / 2);
  const double table[21][3] = {
      {h, h, S / 1.5},           {L - h, h, S / 1.5},
      {S / 2.5, 0.4 * S, S / 2.5}, {L - S / 2.5, 0.4 * S, S / 2.5},
      {S / 2.5, 0.6 * S, S / 2.5}, {L - S / 2.5, 0.6 * S, S / 2.5},
      {h, h, 0.3 * S},           {L - h, h, 0.3 * S},
      {0.33 * S, 0.33 * S, 0.2 * S}, {L - 0.33 * S, 0.33 * S, 0.2 * S},
      {0.33 * S, 0.67 * S, 0.2 * S}, {L - 0.33 * S, 0.67 * S, 0.2 * S},
      {0.25 * S, 0.25 * S, 0.15 * S}, {0.5 * L, 0.25 * S, 0.15 * S},
      {L - 0.25 * S, 0.25 * S, 0.15 * S}, {0.25 * S, h, 0.15 * S},
      {0.5 * L, h, 0.15 * S},    {L - 0.25 * S, h, 0.15 * S},
      {0.25 * S, 0.75 * S, 0.15 * S}, {0.5 * L, 0.75 * S, 0.15 * S},
      {L - 0.25 * S, 0.75 * S, 0.15 * S}};
  // u runs along the longer side: x for landscape images, else y.
  const bool landscape = height < width;
  std::vector<std::array<float, 4>> out;
  out.reserve(21);
  for (const auto& row : table) {
    const double x = landscape ? row[0] : row[1], y = landscape ? row[1] : row[0], s = row[2];
    out.push_back({static_cast<float>(x - s / 2), static_cast<float>(y - s / 2),
                   static_cast<float>(x + s / 2), static_cast<float>(y + s / 2)});
  }
  return out;
}

void DirectTracker::TakeWindow(size_t index) {
  const std::array<float, 4>& w = windows_[index];
  box_ = {Trunc(w[0]), Trunc(w[1]), Trunc(w[2]), Trunc(w[3])};
}

void DirectTracker::NextWindow() {
  const int last = static_cast<int>(windows_.size()) - 1;
  window_index_ = window_index_ >= last ? 0 : window_index_ + 1;
  TakeWindow(static_cast<size_t>(window_index_));
}

bool DirectTracker::Track(const cv_image_t* image, direct_track_result* out,
                          bool from_detection) {
  if (image == nullptr || image->data == nullptr || image->width <= 0 || image->height <= 0 ||
      image->pixel_format != CV_PIX_FMT_BGR888)
    return false;
  if (image->width != last_width_ || image->height != last_height_) {
    windows_ = SearchWindows(image->width, image->height);
    TakeWindow(0);
    last_width_ = image->width;
    last_height_ = image->height;
  }

  int64_t m = std::max(int64_t{box_.right} - box_.left, int64_t{box_.bottom} - box_.top);
  if (m <= 50) m = 50;
  const float r =
      (from_detection && detect_scale_ratio_ > 0.f) ? detect_scale_ratio_ : small_scale_ratio_;
  const float side = r * static_cast<float>(m);
  const int64_t cx = dz::saturate_f64_to_i32(box_.left * 0.5 + box_.right * 0.5);
  const int64_t cy = dz::saturate_f64_to_i32(box_.top * 0.5 + box_.bottom * 0.5);
  handsdk::PatchWindow window;
  if (!handsdk::ComputePatchWindow(cx, cy, side, kInputSide, image->width, image->height,
                                   &window))
    return false;
  scale_ = window.scale;
  origin_[0] = window.x0;
  origin_[1] = window.y0;
  constexpr size_t kPlane = kInputSide * kInputSide;
  std::vector<float> planes(3 * kPlane, 127.f);
  if (!handsdk::SamplePatchRows(image, false, window, kInputSide,
                                handsdk::SampleRounding::kOffsetAfterTrunc, planes.data()))
    return false;
  for (int c = 0; c < 3; ++c) handsdk::direct_track_normalize_plane(planes.data() + c * kPlane);
  protector::ShadowBlob input(planes.data(), 1, 3, kInputSide, kInputSide, sdk_cv::ELEM_F32,
                              protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                              sdk_cv::LAYOUT_NCHW);
  const std::vector<protector::ShadowBlob> outputs =
      network_->Run({input}, nullptr, nullptr, false);

  direct_track_result decoded;
  bool present = false;
  if (!Decode(outputs, image->width, image->height, &decoded, &present)) return false;
  const bool report = UpdateState(decoded, present);
  *out = decoded;
  return report;
}

namespace {

// Index of the largest of the first n values (the first of equal values
// wins) and that value.
void ArgMax(const float* v, int n, int* label, double* score) {
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (v[i] > v[best]) best = i;
  *label = best;
  *score = n > 0 ? v[best] : 0.0;
}

const float* Values(const protector::ShadowBlob& b) { return static_cast<const float*>(b.data()); }

}  // namespace

bool DirectTracker::Decode(const std::vector<protector::ShadowBlob>& outputs, int width,
                           int height, direct_track_result* out, bool* present) {
  if (outputs.size() < 3 || outputs[0].count_ < 4 || outputs[1].count_ < 2) return false;
  const int c = outputs[2].shape_[1];
  if (c < 1 || c > outputs[2].count_) return false;
  const float* o = Values(outputs[0]);
  const float x0 = static_cast<float>(origin_[0]), y0 = static_cast<float>(origin_[1]);
  out->box = {std::max(Trunc(o[0] * scale_ + x0), 0), std::max(Trunc(o[1] * scale_ + y0), 0),
              std::min(Trunc(o[2] * scale_ + x0), width), std::min(Trunc(o[3] * scale_ + y0), height)};
  out->point[0] = out->point[1] = 0;
  out->score = Values(outputs[1])[0];
  ArgMax(Values(outputs[2]), c, &out->label, &out->label_score);
  *present = Values(outputs[1])[0] > Values(outputs[1])[1];
  return true;
}

bool DirectTracker::UpdateState(const direct_track_result& result, bool present) {
  switch (state_) {
    case 0:
      if (present) {
        state_ = 1;
        box_ = result.box;
      } else {
        NextWindow();
      }
      return false;
    case 1:
      if (!present) {
        state_ = 0;
        hit_count_ = 0;
        NextWindow();
        return false;
      }
      box_ = result.box;
      if (hit_count_ <= 0) {
        ++hit_count_;
        return false;
      }
      state_ = 2;
      hit_count_ = 0;
      window_index_ = 0;
      return true;
    case 2:
      if (!present) state_ = 3;
      box_ = result.box;
      return true;
    case 3:
      if (present) {
        state_ = 2;
        miss_count_ = 0;
        box_ = result.box;
        return true;
      }
      if (miss_count_ >= 2) {
        state_ = 0;
        miss_count_ = 0;
        NextWindow();
        return false;
      }
      ++miss_count_;
      box_ = result.box;
      return true;
    default:
      throw CV_Common_Exception("Wrong tracking state!", -4);
  }
}

}  // namespace vizov

namespace handsdk {

bool FingertipTracker::Decode(const std::vector<protector::ShadowBlob>& outputs, int, int,
                              vizov::direct_track_result* out, bool* present) {
  if (outputs.size() < 3 || outputs[0].count_ < 6 || outputs[1].count_ < 2 ||
      outputs[2].count_ < 1)
    return false;
  const float* o = static_cast<const float*>(outputs[0].data());
  const float x0 = static_cast<float>(origin_[0]), y0 = static_cast<float>(origin_[1]);
  auto at = [&](int i, float origin) { return dz::saturate_f32_to_i32(o[i] * scale_ + origin); };
  out->box = {at(0, x0), at(1, y0), at(2, x0), at(3, y0)};
  out->point[0] = at(4, x0);
  out->point[1] = at(5, y0);
  out->score = static_cast<const float*>(outputs[1].data())[0];
  vizov::ArgMax(static_cast<const float*>(outputs[2].data()), outputs[2].count_, &out->label,
                &out->label_score);
  *present = out->label != 2 && out->label_score > 0.9;
  return true;
}

}  // namespace handsdk
