// Fuzz input: the "param" document, a zero byte, then the "pose_param"
// document of a wrist package whose landmark network is scripted. When the
// aligner accepts the package, a per-target wrist tracker over it adds two
// detections and tracks three frames, and both pose fitters made from its
// pose configuration (when they accept it) fit the tracked key points.
// Exceptions the C entries catch are fine; crashes, sanitizer reports,
// hangs and non-finite poses are findings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cv_common_model.h"
#include "imgproc/cv_common_exception.h"
#include "model_package.h"
#include "scripted_network.h"
#include "wrist/WristTrackerAligner.h"
#include "wrist/pose/WristPoseFittingIPPE.h"
#include "wrist/pose/WristPoseFittingIPPEDelay.h"

namespace {

constexpr int kSide = 16, kPoints = 8;

// Every patch reports a wrist where the crops put one.
void Script() {
  dz_test::ScriptBook::Instance().Clear();
  dz_test::NetworkScript& s = dz_test::ScriptBook::Instance()["model"];
  s.input_shape = {1, 3, kSide, kSide};
  const float c = kSide * 0.5f, h = kSide * 0.25f;
  const float canned[kPoints][2] = {{c - h, c},     {c + h, c},     {c - h, c + 5}, {c + h, c + 5},
                                    {c - 1, c + 1}, {c + 1, c + 1}, {c + 1, c + 3}, {c - 1, c + 3}};
  // Two wrists in every run (runs with fewer wrists fail their output check).
  for (const int n : {2}) {
    dz_test::ScriptedBlob points = dz_test::MakeBlob("points", {n, 2 * kPoints, 1, 1});
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < kPoints; ++j) {
        points.values[static_cast<size_t>(i * 2 * kPoints + 2 * j)] = canned[j][0];
        points.values[static_cast<size_t>(i * 2 * kPoints + 2 * j + 1)] = canned[j][1];
      }
    // Output 2 doubles as the occlusion output when the settings ask for it.
    s.runs.push_back({points, dz_test::MakeBlob("cls", {n, 1, 1, 1}, 0.01f),
                      dz_test::MakeBlob("occlusion", {n, kPoints, 2, 1}, 0.5f)});
  }
}

void CheckFinite(const float* v) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(v[i])) std::abort();
}

void FitPoses(const vizov::AlignerWrist& aligner, const std::vector<float>& points) {
  try {
    vizov::WristPoseFittingIPPE f(320, 240, aligner.pose_param(), 60.0f, 0.1f);
    float r[3], t[3];
    f.Estimate(points.data(), 1, r, t, 1.0f);
    CheckFinite(r);
    CheckFinite(t);
  } catch (const CV_Common_Exception&) {
  }
  try {
    vizov::WristPoseFittingIPPEDelay d(320, 240, 1, aligner.pose_delay_param(), 60.0f, 0.1f);
    for (int k = 0; k < 3; ++k) {
      float r[3] = {0, 0, 0}, t[3] = {0, 0, 0};
      uint8_t ready = 0;
      d.Estimate(points.data(), 0, r, t, &ready, 1.0f);
      CheckFinite(r);
      CheckFinite(t);
    }
  } catch (const CV_Common_Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dz_test::RegisterScriptedNetwork();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(data, 0, size);
  const size_t split = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data)
                                       : size;
  const std::string param(text, split);
  const std::string pose = split < size ? std::string(text + split + 1, size - split - 1) : "{}";
  Script();
  const std::string bytes = dz_test::WriteDetectorPackage(
      "M_Wrist_fuzz", {{"param", param}, {"pose_param", pose}}, {"model"});
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (package.LoadFromMemory(b, b + bytes.size()) != 0) return 0;
  cv_common_model_set_net_options(&package, nullptr, dz_test::kScriptedBackend, nullptr);

  std::shared_ptr<vizov::AlignerWrist> aligner;
  try {
    aligner = std::make_shared<vizov::AlignerWrist>(&package, nullptr);
  } catch (const CV_Common_Exception&) {
    return 0;
  }
  std::vector<uint8_t> pixels(160 * 120 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 29);
  cv_image_t frame{};
  frame.data = pixels.data();
  frame.pixel_format = CV_PIX_FMT_BGR888;
  frame.width = 160;
  frame.height = 120;
  frame.stride = 160 * 3;
  vizov::WristTrackerAligner tracker(aligner);
  cv_detection_result_t detections[] = {{{40, 40, 80, 40}, 0.9f, 0, 0, {0, 0}},
                                        {{100, 60, 120, 62}, 0.9f, 1, 0, {0, 0}}};
  try {
    tracker.AddTargets(&frame, detections, 2, 4, &frame, CV_ORIENTATION_0, 1.0f, nullptr);
    for (int k = 0; k < 3; ++k) tracker.Track(&frame);
  } catch (const CV_Common_DEV_Exception&) {
  } catch (const std::out_of_range&) {
  }
  // The fitters read num_pts key points.
  const int32_t count = aligner->pose_param().num_pts;
  if (count < 0 || count > 1024) return 0;
  std::vector<float> points(3 * static_cast<size_t>(count), 0.0f);
  if (tracker.GetTargetCount() > 0) {
    const auto& p = tracker.GetTargets()[0].result.points;
    for (size_t j = 0; j < p.size() && j < static_cast<size_t>(count); ++j) {
      points[3 * j] = p[j].x;
      points[3 * j + 1] = p[j].y;
    }
  }
  FitPoses(*aligner, points);
  return 0;
}
