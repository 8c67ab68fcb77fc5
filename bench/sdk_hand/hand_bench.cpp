// One thread, a 1280 x 720 BGR frame, hands of about 200 pixels, networks
// scripted (their time is not counted, only the copies the scripted model
// makes of its input). Budgets: a camera frame of 33 ms.
#include <opencv2/imgproc.hpp>

#include <nlohmann/json.hpp>
#include <random>

#include "align2d/Hand2dAligner.h"
#include "cv_common_hand.h"
#include "dz_bench.h"
#include "hand_patch.h"
#include "hand_tracker.h"
#include "model_package.h"
#include "scripted_network.h"

namespace {

// The benchmarks time the hand patch sampler, the 2D aligner, the fingertip aligner through its C
// interface and the two-hand tracker on one synthetic frame. Apart from the patch pair, each first
// builds a ScriptedPackage, which rewrites the global "track_model" script and then loads a
// package bound to it. That rewrite also undoes the change the fingertip benchmark makes to the
// script. The script stores the inputs it is given, so those loops call ForgetInputs in every pass
// to keep memory level.
constexpr int kW = 1280, kH = 720;

std::vector<uint8_t>& Frame() {
  static std::vector<uint8_t> px = [] {
    std::vector<uint8_t> v(static_cast<size_t>(kW) * kH * 3);
    std::mt19937 rng(5);
    // i / 3 is the pixel index, so the three channels of a pixel share one ramp value and differ
    // only by their noise. As the cast keeps the low eight bits, sums above 255 wrap.
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = static_cast<uint8_t>((i / 3 % kW + i / 3 / kW) / 8 + (rng() & 31));
    return v;
  }();
  return px;
}

cv_image_t Image() {
  cv_image_t image{};
  image.data = Frame().data();
  image.pixel_format = CV_PIX_FMT_BGR888;
  image.width = kW;
  image.height = kH;
  return image;
}

// A package whose networks are scripted: hand outputs that keep the box.
struct ScriptedPackage {
  explicit ScriptedPackage(const nlohmann::json& parameters) {
    dz_test::RegisterScriptedNetwork();
    auto& s = dz_test::ScriptBook::Instance()["track_model"];
    dz_test::ScriptedBlob box = dz_test::MakeBlob("box", {1, 6, 1, 1});
    // The corners 0, 0 and 100, 100 span the whole 100 x 100 input, which is why the box stays
    // where it was from pass to pass.
    box.values = {0, 0, 100, 100, 50, 50};
    dz_test::ScriptedBlob score = dz_test::MakeBlob("score", {1, 2, 1, 1}, 0.99f);
    dz_test::ScriptedBlob cls = dz_test::MakeBlob("cls", {1, 8, 1, 1}, 0.1f);
    // Class 1 stands out at 0.9 against 0.1 for the other seven.
    cls.values[1] = 0.9f;
    dz_test::ScriptedBlob maps = dz_test::MakeBlob("maps", {1, 3, 32, 32});
    // A single peak in the first plane at row 10, column 20, which is index 10 * 32 + 20 = 340.
    maps.values[10 * 32 + 20] = 40.f;
    // The order matters: the fingertip benchmark picks the maps out as output 3 of this run.
    s.runs = {{box, score, cls, maps}};
    s.input_shape = {1, 3, 100, 100};
    bytes = dz_test::WriteDetectorPackage("Hand_bench", {{"parameters", parameters.dump()}},
                                          {"track_model"});
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    package.LoadFromMemory(b, b + bytes.size());
    cv_common_model_set_net_options(&package, nullptr, dz_test::kScriptedBackend, nullptr);
  }
  // Comes before package, so it is destroyed after it and the loaded buffer lasts as long as the
  // package does.
  std::string bytes;
  ModelPackage package;
};

void ForgetInputs() { dz_test::ScriptBook::Instance()["track_model"].inputs.clear(); }

// The 200 x 200 box's patch on the 100 x 100 grid, as float planes.
void PatchOurs(benchmark::State& state) {
  const cv_image_t image = Image();
  std::vector<float> planes(3 * 100 * 100);
  for (auto _ : state) {
    handsdk::PatchWindow w;
    // Centre (500, 300) with side 200 covers x from 400 to 600 and y from 200 to 400. The window
    // is computed in the loop and so counts towards the time.
    handsdk::ComputePatchWindow(500, 300, 200.f, 100, kW, kH, &w);
    // Refilled in every pass with 127, the value the peer uses for its border, so both sides pay
    // for a background.
    std::fill(planes.begin(), planes.end(), 127.f);
    handsdk::SamplePatchRows(&image, false, w, 100, handsdk::SampleRounding::kTruncSum, planes.data());
    benchmark::DoNotOptimize(planes.data());
  }
}

void PatchPeer(benchmark::State& state) {
  const cv::Mat frame(kH, kW, CV_8UC3, Frame().data());
  // The same window as a frame-to-patch matrix: x = 400 gives 0.5 * 400 - 200 = 0 and x = 600
  // gives 100, while y = 200 and 400 give 0 and 100.
  const cv::Mat m = (cv::Mat_<double>(2, 3) << 0.5, 0, -200, 0, 0.5, -100);
  cv::Mat patch, planes[3];
  std::vector<float> out(3 * 100 * 100);
  for (auto _ : state) {
    cv::warpAffine(frame, patch, m, cv::Size(100, 100), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                   cv::Scalar::all(127));
    cv::split(patch, planes);
    for (int c = 0; c < 3; ++c) {
      // Each plane takes 100 * 100 = 10000 floats. The header already has the right size and type,
      // so convertTo writes straight into out.
      cv::Mat f(100, 100, CV_32F, out.data() + c * 10000);
      planes[c].convertTo(f, CV_32F);
    }
    benchmark::DoNotOptimize(out.data());
  }
}

void AlignRectBudget(benchmark::State& state) {
  ScriptedPackage p(nlohmann::json::object());
  handsdk::Hand2dAligner aligner;
  aligner.Init(&p.package);
  const cv_image_t image = Image();
  for (auto _ : state) {
    // The rectangle is passed by non-const pointer, so it is set anew for each pass, as is the
    // result, and no pass depends on the one before.
    cv_rect_t rect{400, 200, 600, 400};
    vizov::landmarks_result result;
    aligner.AlignRect(&image, &rect, &result, false);
    ForgetInputs();
  }
}

void FingertipSingleBudget(benchmark::State& state) {
  ScriptedPackage p(nlohmann::json::object());
  // Single mode reads its three heat maps from the first output.
  auto& script = dz_test::ScriptBook::Instance()["track_model"];
  // The maps blob is copied into the new list before the old runs are replaced. This has to follow
  // the ScriptedPackage constructor, which would otherwise overwrite it.
  script.runs = {{script.runs[0][3]}};
  cv_fingertip_multipoint_t* aligner = nullptr;
  cv_common_fingertip_multipoint_create(&p.package, &aligner);
  const cv_image_t image = Image();
  const cv_rect_t box{400, 200, 600, 400};
  for (auto _ : state) {
    cv_landmarks_t* r = nullptr;
    cv_common_fingertip_multipoint_detect(aligner, &image, &box, &r);
    // Each detect hands out a result that goes back through its own release call. The aligner is
    // destroyed after the loop, while the package it was created from still exists.
    cv_common_fingertip_multipoint_release_result(r);
    ForgetInputs();
  }
  cv_common_fingertip_multipoint_destroy(aligner);
}

void TrackerTwoHandsBudget(benchmark::State& state) {
  ScriptedPackage p(nlohmann::json::object());
  handsdk::HandTrackerBaseFactory factory(&p.package);
  auto tracker = factory.Create();
  handsdk::HandTracker::target_list hands(2);
  hands[0].detect_result.rect = {200, 200, 400, 400};
  hands[1].detect_result.rect = {800, 200, 1000, 400};
  hands[0].result.aux1 = hands[1].result.aux1 = 1;
  hands[1].id = 1;
  // Targets are set once, so every Track continues from the state the previous pass left, as on a
  // running camera.
  tracker->SetTargets(hands, nullptr);
  const cv_image_t image = Image();
  for (auto _ : state) {
    tracker->Track(&image);
    ForgetInputs();
  }
  // Shows whether both hands lasted to the end. A count below 2 means that the time covers less
  // than two hands' work.
  state.counters["hands"] = tracker->GetTargetCount();
}

}  // namespace

DZ_BENCH_PAIR("hand patch 200px box -> 100x100 float planes", PatchOurs, PatchPeer);
// The budget is part of the printed name only; nothing here fails when a time exceeds it.
BENCHMARK(AlignRectBudget)->Name("AlignRect 1280x720 BGR (budget 33 ms)")->Unit(benchmark::kMicrosecond);
BENCHMARK(FingertipSingleBudget)->Name("fingertip single mode (budget 33 ms)")->Unit(benchmark::kMicrosecond);
BENCHMARK(TrackerTwoHandsBudget)->Name("hand tracker frame, 2 hands (budget 33 ms)")->Unit(benchmark::kMicrosecond);
