#include "fingertip_multipoint_tracker.h"

#include <algorithm>
#include <cmath>

#include "align2d/HandMultiKeyPointsAligner.h"
#include "cv_common_exception.h"
#include "cv_common_image_utilities.h"
#include "dz/saturate.h"
#include "hand_config.h"
#include "hand_patch.h"
#include "json_read.h"
#include "utils/log.h"

namespace handsdk {

namespace {

constexpr int kMaxInputSize = 4096;
constexpr int kRunFailed = -4;
constexpr int kSingleSide = 256;
constexpr int kMapSide = 32;
constexpr int kPeakSide = 100;

int Trunc(float v) { return dz::saturate_f32_to_i32(v); }

int ChannelNumber(int format) {
  return format == CV_PIX_FMT_BGRA8888 ? 4 : format == CV_PIX_FMT_BGR888 ? 3 : 1;
}

// A byte patch laid out by its channel count.
int PatchFormat(int channels) {
  return channels == 4 ? CV_PIX_FMT_BGRA8888 : channels == 3 ? CV_PIX_FMT_BGR888 : CV_PIX_FMT_GRAY8;
}

int64_t RowStep(const cv_image_t* image, int channels) {
  return image->stride != 0 ? image->stride : int64_t{image->width} * channels;
}

void Fail(const char* what) {
  DZ_LOGE("fingertip multi-point aligner: %s", what);
  throw CV_Common_Exception(what, -8);
}

// The multi mode's normalisation: deviation in double, below 1e-6 taken as
// 1; v <- v / deviation - mean / deviation.
void NormalizeMultiPlane(float* plane, size_t n) {
  double sum = 0.0, squares = 0.0;
  for (size_t i = 0; i < n; ++i) {
    sum += plane[i];
    squares += static_cast<double>(plane[i]) * plane[i];
  }
  const double mean = sum / static_cast<double>(n);
  double deviation = std::sqrt(std::max(squares / static_cast<double>(n) - mean * mean, 0.0));
  if (deviation < 1e-6) deviation = 1.0;
  const float inv = static_cast<float>(1.0 / deviation);
  const float shift = static_cast<float>(mean / deviation);
  for (size_t i = 0; i < n; ++i) plane[i] = plane[i] * inv - shift;
}

struct Candidate {
  int x, y, score;
};

}  // namespace

std::vector<std::array<int, 2>> FindHeatPeaks(const uint8_t* map, int threshold, int radius,
                                              size_t gate_index, int gate) {
  std::vector<Candidate> candidates;
  for (int y = 0; y < kPeakSide; ++y)
    for (int x = 0; x < kPeakSide; ++x) {
      if (map[y * kPeakSide + x] <= threshold) continue;
      int score = 0;
      for (int r = std::max(y - radius, 0); r <= std::min(y + radius, kPeakSide - 1); ++r)
        for (int c = std::max(x - radius, 0); c <= std::min(x + radius, kPeakSide - 1); ++c)
          score += map[r * kPeakSide + c];
      candidates.push_back({x, y, score});
    }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  std::vector<std::array<int, 2>> chosen;
  const bool only_first = gate_index < candidates.size() && candidates[gate_index].score <= gate;
  for (const Candidate& c : candidates) {
    const bool near = std::any_of(chosen.begin(), chosen.end(), [&](const std::array<int, 2>& p) {
      const int dx = p[0] - c.x, dy = p[1] - c.y;
      return dx * dx + dy * dy < 50;
    });
    if (!near) chosen.push_back({c.x, c.y});
    if (only_first || chosen.size() == 5) break;
  }
  return chosen;
}

FingertipMultipointTracker::FingertipMultipointTracker() = default;
FingertipMultipointTracker::~FingertipMultipointTracker() = default;

void FingertipMultipointTracker::Init(ModelPackage* package) {
  nlohmann::json doc;
  if (!ReadParametersDocument(package, "parameters", &doc))
    throw CV_Common_Exception("faster rcnn parse parameter fail", -8);
  config_ = fingertip_multipoint_config();
  const nlohmann::json& multi = hunter_json::Member(doc, "multi");
  if (!multi.is_null()) {
    config_.multi = 1;
    ReadFloatKey(multi, "scale_ratio", &config_.scale_ratio);
    ReadIntKey(multi, "input_size", &config_.input_size);
    static const char* const kKeys[5] = {"layer_name_thumb", "layer_name_forefinger",
                                         "layer_name_middlefinger", "layer_name_ringfinger",
                                         "layer_name_littlefinger"};
    for (size_t k = 0; k < 5; ++k)
      config_.layer_names[k] = hunter_json::Text(hunter_json::Member(multi, kKeys[k]));
    if (!multi.is_object() || multi.empty()) Fail("\"multi\" holds no settings");
    if (config_.input_size <= 0 || config_.input_size > kMaxInputSize)
      Fail("input_size must be 1 to 4096");
    if (!(config_.scale_ratio > 0.f) || !std::isfinite(config_.scale_ratio))
      Fail("scale_ratio must be a positive number");
  }
  config_.inputimage_format = ReadInputImageFormat(doc);
  network_ = LoadNetworkEntry(package, "track_model");
  if (!network_) throw CV_Common_Exception("load multi point track model fail", -8);
  config_.input_channels = network_->GetInputShape(0)[1];
  const int c = config_.input_channels;
  // Images have 1, 3 or 4 channels: other networks never run.
  if (config_.multi && (c == 1 || c == 3 || c == 4)) {
    const size_t side = static_cast<size_t>(config_.input_size);
    patch_.assign(static_cast<size_t>(c) * side * side, 0.f);
  }
}

int FingertipMultipointTracker::Run(const cv_image_t* image, const cv_rect_t& box,
                                    vizov::landmarks_result* result) {
  if (ChannelNumber(image->pixel_format) != config_.input_channels) {
    DZ_LOGE("fingertip multi-point aligner: image channels %d, network %d",
            ChannelNumber(image->pixel_format), config_.input_channels);
    return CV_E_INVALID_PIXEL_FORMAT;
  }
  first_call = false;
  *result = vizov::landmarks_result();
  const bool ran = config_.multi ? RunMulti(image, box, result) : RunSingle(image, box, result);
  if (!ran) *result = vizov::landmarks_result();
  return ran ? 0 : kRunFailed;
}

bool FingertipMultipointTracker::RunMulti(const cv_image_t* image, const cv_rect_t& box,
                                          vizov::landmarks_result* result) {
  const int W = image->width, H = image->height, C = config_.input_channels;
  const int S = config_.input_size;
  const float r = config_.scale_ratio - 1.f;
  auto axis = [&](int lo, int hi, int limit, int* origin) {
    int o = Trunc(static_cast<float>(lo) - r * static_cast<float>(int64_t{hi} - lo) * 0.5f);
    if (o < 0) o = 0;
    const int end = Trunc(static_cast<float>(hi) + r * static_cast<float>(int64_t{hi} - o) * 0.5f);
    *origin = o;
    return int64_t{std::min(end, limit)} - o;
  };
  int x0 = 0, y0 = 0;
  const int64_t w = axis(box.left, box.right, W, &x0);
  const int64_t h = axis(box.top, box.bottom, H, &y0);
  const int s = static_cast<int>(std::min<int64_t>(std::max(w, h), INT32_MAX));

  // The patch around the box, 128 outside the image, resized to S x S.
  cv_image_t* patch = nullptr;
  cv_image_t* resized = nullptr;
  if (cv_image_allocate(S, S, PatchFormat(C), &resized) != CV_OK) throw std::bad_alloc();
  std::unique_ptr<cv_image_t, void (*)(cv_image_t*)> hold_resized(resized, cv_image_release);
  std::fill(resized->data, resized->data + int64_t{S} * S * C, uint8_t{128});
  if (s > 0 && cv_image_allocate(s, s, PatchFormat(C), &patch) == CV_OK) {
    std::unique_ptr<cv_image_t, void (*)(cv_image_t*)> hold_patch(patch, cv_image_release);
    const int64_t row = int64_t{s} * C, step = RowStep(image, C);
    std::fill(patch->data, patch->data + row * s, uint8_t{128});
    const int rows = static_cast<int>(std::min<int64_t>(s, int64_t{H} - y0));
    const int64_t cols = std::min<int64_t>(s, int64_t{W} - x0);
    for (int i = 0; i < rows; ++i)
      if (cols > 0)
        std::copy_n(image->data + (int64_t{y0} + i) * step + int64_t{x0} * C, cols * C,
                    patch->data + i * row);
    cv_common_resize(patch, resized, CV_IMAGE_RESIZE_BILINEAR);
  }
  const size_t plane = static_cast<size_t>(S) * static_cast<size_t>(S);
  for (size_t i = 0; i < plane; ++i)
    for (int c = 0; c < C; ++c)
      patch_[static_cast<size_t>(c) * plane + i] = resized->data[i * static_cast<size_t>(C) + static_cast<size_t>(c)];
  for (int c = 0; c < C; ++c) NormalizeMultiPlane(patch_.data() + static_cast<size_t>(c) * plane, plane);

  protector::ShadowBlob input(1, C, S, S, sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY,
                              sdk_cv::LAYOUT_NCHW);
  std::copy(patch_.begin(), patch_.end(), static_cast<float*>(input.data()));
  const std::vector<protector::ShadowBlob> outputs = network_->Run({input}, nullptr, nullptr, false);
  std::vector<protector::ShadowBlob> fingers;
  const bool fingers_ok = FetchFingerBlobs(*network_, config_.layer_names, &fingers);
  if (!fingers_ok || outputs.empty() || outputs[0].count_ < 2 * kFingerCount) {
    DZ_LOGE("fingertip multi-point aligner: the network's outputs are short");
    return false;
  }
  const float* o = static_cast<const float*>(outputs[0].data());
  const float fs = static_cast<float>(s), fS = static_cast<float>(S);
  AppendFoundFingers(fingers, [&](int k) {
    return vizov::landmark_point{o[2 * k] * fs / fS + static_cast<float>(x0),
                                 o[2 * k + 1] * fs / fS + static_cast<float>(y0), 0.f};
  }, result);
  return true;
}

bool FingertipMultipointTracker::RunSingle(const cv_image_t* image, const cv_rect_t& box,
                                           vizov::landmarks_result* result) {
  const int W = image->width, H = image->height;
  const float mx = static_cast<float>(int64_t{box.right} - box.left) * 0.125f;
  const float my = static_cast<float>(int64_t{box.bottom} - box.top) * 0.125f;
  const int x0 = std::max(Trunc(static_cast<float>(box.left) - mx), 0);
  const int y0 = std::max(Trunc(static_cast<float>(box.top) - my), 0);
  const int xe = Trunc(static_cast<float>(box.right) + mx);
  const int ye = Trunc(static_cast<float>(box.bottom) + my);
  const int64_t s64 = std::max(int64_t{std::min(W - 1, xe)} - x0, int64_t{std::min(H - 1, ye)} - y0);
  const int s = static_cast<int>(std::min<int64_t>(s64, 1 << 16));

  constexpr size_t kPlane = kSingleSide * kSingleSide;
  std::vector<float> planes(3 * kPlane, 128.f);
  if (s >= 1 && image->pixel_format == CV_PIX_FMT_BGR888) {
    // Patch pixel (row, col) is image pixel (y0 + row, x0 + col), 128 past
    // the image.
    const int64_t step = RowStep(image, 3);
    const float ratio = static_cast<float>(s) * 0.00390625f;
    std::vector<int> cols(kSingleSide);
    for (int j = 0; j < kSingleSide; ++j) cols[static_cast<size_t>(j)] = Trunc(static_cast<float>(j) * ratio);
    for (int i = 0; i < kSingleSide; ++i) {
      const int pr = Trunc(static_cast<float>(i) * ratio);
      const int64_t y = int64_t{y0} + pr;
      for (int j = 0; j < kSingleSide; ++j) {
        const int64_t x = int64_t{x0} + cols[static_cast<size_t>(j)];
        if (y >= H || x >= W) continue;
        const uint8_t* px = image->data + y * step + x * 3;
        const size_t cell = static_cast<size_t>(i) * kSingleSide + static_cast<size_t>(j);
        for (size_t c = 0; c < 3; ++c) planes[c * kPlane + cell] = px[c];
      }
    }
  }
  for (size_t c = 0; c < 3; ++c) zscore_plane(planes.data() + c * kPlane, static_cast<int>(kPlane));
  protector::ShadowBlob input(planes.data(), 1, 3, kSingleSide, kSingleSide, sdk_cv::ELEM_F32,
                              protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                              sdk_cv::LAYOUT_NCHW);
  const std::vector<protector::ShadowBlob> outputs = network_->Run({input}, nullptr, nullptr, false);
  constexpr int kMapCells = kMapSide * kMapSide;
  if (outputs.empty() || outputs[0].count_ < 3 * kMapCells) {
    DZ_LOGE("fingertip multi-point aligner: the heat maps are short");
    return false;
  }
  const float* v = static_cast<const float*>(outputs[0].data());
  std::vector<std::array<int, 2>> found[2];
  for (int m = 0; m < 2; ++m) {
    std::vector<uint8_t> map(kPeakSide * kPeakSide);
    for (int i = 0; i < kPeakSide; ++i)
      for (int j = 0; j < kPeakSide; ++j) {
        const int mi = static_cast<int>(i * 0.32), mj = static_cast<int>(j * 0.32);
        const int value = Trunc(6.f * v[m * kMapCells + mi * kMapSide + mj]);
        map[static_cast<size_t>(i * kPeakSide + j)] =
            static_cast<uint8_t>(std::min(std::max(value, 0), 255));
      }
    found[m] = m == 0 ? FindHeatPeaks(map.data(), 100, 2, 0, 1000)
                      : FindHeatPeaks(map.data(), 75, 4, 1, 400);
  }
  const int64_t sp = std::max(int64_t{std::min(W, xe)} - x0, int64_t{std::min(H, ye)} - y0);
  const float factor = static_cast<float>(sp) / 100.f;
  for (int m = 0; m < 2; ++m)
    for (const auto& p : found[m])
      result->points.push_back({static_cast<float>(x0 + Trunc(static_cast<float>(p[0]) * factor)),
                                static_cast<float>(y0 + Trunc(static_cast<float>(p[1]) * factor)), 0.f});
  result->aux3 = static_cast<float>(found[0].size());
  result->aux4 = static_cast<float>(found[1].size());
  return true;
}

}  // namespace handsdk
