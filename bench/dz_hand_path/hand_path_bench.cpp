// The hand path per 1280 x 720 BGR camera frame on the hand packages the
// build converts from the open hand networks, on one and on four engine
// threads: the hand tracker the human-action layer drives, on tracked
// frames (the landmark network on every hand) and on frames that run the
// palm detector (the tracker emptied before each, as when the hand was
// lost: detection, then the landmark network on the hand it finds). The peer is the
// 33 ms frame budget: the "budget" counter is the time per frame / 33 ms.
// The stages show where the time goes: one detection of the whole frame,
// with a hand and without one, and one landmark forward (the lite network the tracker runs, and the full one
// of hand_track_full.model for comparison).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "caffe_model.h"
#include "cv_common_detection.h"
#include "cv_common_hand.h"
#include "dz_bench.h"
#include "engine_config.h"
#include "face_reference.h"
#include "model_package.h"
#include "shadow_blob.h"
#include "vizov/compact_track/tracker_base.h"

namespace {

constexpr int kW = 1280, kH = 720;
constexpr double kBudgetMs = 33.0;
constexpr const char* kHandPhoto = "2009_004587.jpg";  // among the dlib package's examples

// The photograph's hand upright (turned a quarter counter-clockwise), the
// picture scaled to the frame's height and centred: a hand of about 200
// pixels, as in a selfie video.
std::vector<uint8_t> MakeFrame() {
  const model_convert::RgbImage src =
      model_convert::LoadPng(model_convert::DlibExamplePhoto(kHandPhoto));
  const int w = src.height, h = src.width;  // the turned picture
  std::vector<uint8_t> bgr(static_cast<size_t>(kW) * kH * 3, 96);
  const int side = kH * w / h, x0 = (kW - side) / 2;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < side; ++x) {
      const int tx = x * w / side, ty = y * h / kH;  // in the turned picture
      const int sx = src.width - 1 - ty, sy = tx;
      for (int c = 0; c < 3; ++c)
        bgr[(static_cast<size_t>(y) * kW + x0 + x) * 3 + c] = src.rgb[(static_cast<size_t>(sy) * src.width + sx) * 3 + 2 - c];
    }
  return bgr;
}

// An empty grey frame: no scale of the detector finds a box, so every scale
// runs (a photograph without hands may stop early: the palm network proposes
// boxes on a cat's eye that the landmark network then turns down).
std::vector<uint8_t> MakeEmptyFrame() { return std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 3, 96); }

struct Packages {
  ModelPackage detect, track, track_full;
  EngineConfig config{};
  std::vector<uint8_t> frame, empty_frame;
  explicit Packages(int threads) {
    const std::string dir = DZ_REAL_MODELS_DIR;
    if (detect.LoadFromFile((dir + "/hand_detect.model").c_str()) != 0 ||
        track.LoadFromFile((dir + "/hand_track.model").c_str()) != 0 ||
        track_full.LoadFromFile((dir + "/hand_track_full.model").c_str()) != 0) {
      std::fprintf(stderr, "cannot load the hand packages in %s: run scripts/setup-deps.sh and build dz_real_models\n",
                   dir.c_str());
      std::exit(1);
    }
    config.thread_count = threads;
    // As without a configuration: convolution algorithms chosen by timing.
    config.algorithm_mode = 2;
    cv_common_model_set_net_options(&detect, nullptr, 0, &config);
    cv_common_model_set_net_options(&track, nullptr, 0, &config);
    cv_common_model_set_net_options(&track_full, nullptr, 0, &config);
    try {
      frame = MakeFrame();
      empty_frame = MakeEmptyFrame();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      std::exit(1);
    }
  }
  cv_image_t Image(bool empty = false) {
    cv_image_t image{};
    image.data = empty ? empty_frame.data() : frame.data();
    image.pixel_format = CV_PIX_FMT_BGR888;
    image.width = kW;
    image.height = kH;
    image.stride = kW * 3;
    return image;
  }
};

// The packages of networks on `threads` engine threads (1 or 4).
Packages& P(int threads = 1) {
  static Packages one(1);
  if (threads == 1) return one;
  static Packages four(4);
  return four;
}

// Whole frames through the hand tracker (all hands, as the human-action
// layer asks for them) on state.range(0) threads; with state.range(1) each
// frame runs the palm detector too.
void TrackerFrames(benchmark::State& state) {
  Packages& p = P(static_cast<int>(state.range(0)));
  const bool detecting = state.range(1) != 0;
  cv_hand_detector_t* detector = nullptr;
  cv_hand_tracker_t* tracker = nullptr;
  if (cv_common_hand_detector_create(&p.detect, &detector) != 0 ||
      cv_common_hand_tracker_create(&p.track, detector, 0, &tracker) != 0) {
    state.SkipWithError("the hand packages were refused");
    return;
  }
  const cv_image_t image = p.Image();
  double total = 0, worst = 0, fastest = 1e30;
  int64_t n = 0, hands = 0;
  for (auto _ : state) {
    if (detecting) {
      // As when the hand was lost: the frame detects and aligns what it finds.
      tracker->Reset();
      tracker->ResetDetection();
    }
    const auto t0 = std::chrono::steady_clock::now();
    cv_target_t* all = nullptr;
    int count = 0;
    cv_common_hand_tracker_track_all(tracker, &image, &all, &count);
    if (count > 0) cv_common_hand_tracker_release_results(all, count);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The first frame prepares the networks for their shapes.
    if (n++ == 0) continue;
    total += ms;
    worst = std::max(worst, ms);
    fastest = std::min(fastest, ms);
    hands += count;
  }
  cv_common_hand_tracker_destroy(tracker);
  cv_common_hand_detector_destroy(detector);
  if (n < 2) return;
  state.counters["ms_per_frame"] = total / (n - 1);
  state.counters["worst_ms"] = worst;
  // On a loaded machine other processes only ever add time.
  state.counters["fastest_ms"] = fastest;
  state.counters["budget"] = total / (n - 1) / kBudgetMs;
  state.counters["hands"] = static_cast<double>(hands) / (n - 1);
}

// One detection of the whole frame on state.range(0) threads: with
// state.range(1) 0 the hand's frame, found at the detector's first scale (the
// palm network at 256 x 144), with 1 a frame without a hand, where every
// scale runs, as on the tracker's detection frames while it has lost every
// hand.
void StageDetect(benchmark::State& state) {
  cv_hand_detector_t* detector = nullptr;
  Packages& p = P(static_cast<int>(state.range(0)));
  if (cv_common_hand_detector_create(&p.detect, &detector) != 0) {
    state.SkipWithError("no detector");
    return;
  }
  const cv_image_t image = p.Image(state.range(1) == 1);
  int64_t found = 0;
  for (auto _ : state) {
    cv_detection_result_t* results = nullptr;
    int count = 0;
    detector->Detect(&image, &results, &count);
    found += count;
    cv_common_detection_release_result(results);
  }
  cv_common_hand_detector_destroy(detector);
  state.counters["boxes"] = state.iterations() > 0 ? static_cast<double>(found) / state.iterations() : 0;
}

// One landmark forward on a 224 x 224 patch (every hand, every frame): the
// lite network of hand_track.model (full 0) or the full one of
// hand_track_full.model (full 1).
void StageLandmarks(benchmark::State& state) {
  Packages& p = P(static_cast<int>(state.range(1)));
  ModelPackage& package = state.range(0) == 0 ? p.track : p.track_full;
  std::unique_ptr<protector::CaffeModel> net(package.CreateNetworkModel("track_model"));
  if (!net) {
    state.SkipWithError("no landmark network");
    return;
  }
  std::vector<float> patch(static_cast<size_t>(3) * 224 * 224);
  for (size_t i = 0; i < patch.size(); ++i) patch[i] = static_cast<float>((i * 7919 % 255) / 64.0 - 2.0);
  const protector::ShadowBlob blob(patch.data(), {1, 3, 224, 224}, sdk_cv::ELEM_F32,
                                   protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  net->Run({blob}, nullptr, nullptr, true);
  for (auto _ : state) benchmark::DoNotOptimize(net->Run({blob}, nullptr, nullptr, true));
}

}  // namespace

BENCHMARK(TrackerFrames)
    ->Name("hand_path/720p_bgr")
    ->ArgNames({"threads", "detecting"})
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StageDetect)
    ->Name("hand_stage/detect_720p")
    ->ArgNames({"threads", "no_hand"})
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StageLandmarks)
    ->Name("hand_stage/landmarks_224")
    ->ArgNames({"full", "threads"})
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->Unit(benchmark::kMillisecond);
