// The bottom-up key-point decoding (maps 176 x 128 x 8, K 30), the whole
// detector with a small random-weight network on a 640 x 480 frame (network
// input 352 x 256, maps at half size) and two feet tracked on a 1280 x 720
// frame (network scripted: its time is not counted), against the 33 ms of a
// camera frame; the optimal assignment of a 30 x 30 matrix against dlib's
// max_cost_assignment.
#include <dlib/optimization/max_cost_assignment.h>

#include <memory>
#include <random>
#include <vector>

#include "detection/MunkresAssignment.h"
#include "detection/bupoint_decode.h"
#include "cv_common_detection.h"
#include "detection/cv_common_bupoint.h"
#include "dz_bench.h"
#include "foot/FastCropFace.h"
#include "foot/track/FootTrackerAlignment.h"
#include "cv_common_model.h"
#include "model_package.h"
#include "random_net.h"
#include "scripted_network.h"

namespace {

// A w x h BGR frame of a repeating pattern, and a record over it.
std::vector<uint8_t> BenchPixels(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 13 % 251);
  return px;
}
cv_image_t BgrFrame(std::vector<uint8_t>& px, int w, int h) {
  cv_image_t frame{};
  frame.data = px.data();
  frame.pixel_format = CV_PIX_FMT_BGR888;
  frame.width = w;
  frame.height = h;
  frame.stride = w * 3;
  return frame;
}

std::vector<float> DecodeMaps() {
  constexpr int kMw = 176, kMh = 128, kJ = 4;
  std::vector<float> maps(static_cast<size_t>(2 * kJ * kMw * kMh));
  std::mt19937 rng(56);
  std::uniform_real_distribution<float> noise(0.f, 0.05f);
  for (float& v : maps) v = noise(rng);
  // Five people: peaks of every key point with their tags.
  for (int p = 0; p < 5; ++p)
    for (int j = 0; j < kJ; ++j) {
      const int x = 20 + 30 * p + 4 * j, y = 20 + 20 * j;
      maps[static_cast<size_t>((j * kMh + y) * kMw + x)] = 0.9f;
      maps[static_cast<size_t>((kJ * kMh + y) * kMw + x)] = 3.f * p;
    }
  return maps;
}

void BM_BUPointDecode(benchmark::State& state) {
  const std::vector<float> maps = DecodeMaps();
  vizov::detection::BUPointDecodeParams params;
  vizov::detection::BUPointGeometry geo{3.3f, 2.4f, 320.f, 240.f};
  for (auto _ : state) {
    auto records = vizov::detection::DecodeBUPoints(maps.data(), 4, 176, 128, params, geo);
    benchmark::DoNotOptimize(records);
  }
}
BENCHMARK(BM_BUPointDecode)
    ->Name("bupoint decode 176x128x8 K30 (budget 33 ms)")
    ->Unit(benchmark::kMicrosecond);

// The detector through its C entry on a 640 x 480 BGR frame: warp, input
// planes, a three-layer random-weight network on the engine, decoding.
void BM_BUPointDetect640x480(benchmark::State& state) {
  constexpr int kW = 640, kH = 480;
  detect_test::Net net("data", {1, 3, 256, 352});
  net.Conv("conv1", "data", 3, 16, 3, 2, 1);
  net.Relu("conv1");
  net.Conv("conv2", "conv1", 16, 16, 3, 1, 1);
  net.Relu("conv2");
  net.Conv("heatmaps", "conv2", 16, 8, 1, 1, 0);
  const nlohmann::json params = {
      {"input_format", "bgr"},       {"input_height", 256},
      {"input_width", 256},          {"size_divisor", 32},
      {"image_mean", {0.4, 0.4, 0.4}}, {"image_std", {0.25, 0.25, 0.25}},
      {"outputs", {"heatmaps"}},     {"detection_threshold", 0.1},
      {"tag_threshold", 1.0},        {"max_num_people", 30}};
  const std::string bytes =
      detect_test::WriteEnginePackage("BUPoint_bench", {{"parameters", params.dump()}}, {{"model", &net}});
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  package.LoadFromMemory(b, b + bytes.size());
  cv_bupoint_detector_t* detector = nullptr;
  if (cv_common_bupoint_detector_create(&package, &detector) != 0) {
    state.SkipWithError("detector refused its package");
    return;
  }
  std::vector<uint8_t> px = BenchPixels(kW, kH);
  cv_image_t frame = BgrFrame(px, kW, kH);
  int people = 0;
  for (auto _ : state) {
    cv_detection_result_t* out = nullptr;
    int count = 0;
    detector->Detect(&frame, &out, &count);
    people = count;
    cv_common_detection_release_result(out);
  }
  state.counters["records"] = people;
  delete detector;
}
BENCHMARK(BM_BUPointDetect640x480)
    ->Name("bupoint detector 640x480, random-weight network (budget 33 ms)")
    ->Unit(benchmark::kMillisecond);

std::vector<std::vector<double>> Costs() {
  std::mt19937 rng(30);
  std::uniform_int_distribution<int> tag(0, 6);
  std::uniform_real_distribution<double> score(0.2, 1.0);
  std::vector<std::vector<double>> c(30, std::vector<double>(30));
  for (auto& row : c)
    for (double& v : row) v = tag(rng) * 100.0 - score(rng);
  return c;
}

void MunkresOurs(benchmark::State& state) {
  const auto c = Costs();
  std::vector<int> a;
  for (auto _ : state) benchmark::DoNotOptimize(vizov::detection::MunkresAssignment().Solve(c, &a));
}

void MunkresPeer(benchmark::State& state) {
  const auto c = Costs();
  // dlib maximises integer costs: negate, in hundredths.
  dlib::matrix<long> m(30, 30);
  for (long r = 0; r < 30; ++r)
    for (long k = 0; k < 30; ++k) m(r, k) = -static_cast<long>(c[r][k] * 100.0);
  for (auto _ : state) benchmark::DoNotOptimize(dlib::max_cost_assignment(m));
}
DZ_BENCH_PAIR("munkres_30x30", MunkresOurs, MunkresPeer);

// Two feet on a 1280 x 720 frame through the tracker's Track (scripted
// network returning the previous points).
void BM_TrackTwoFeet(benchmark::State& state) {
  constexpr int kW = 1280, kH = 720, kP = 11, kS = 128;
  dz_test::RegisterScriptedNetwork();
  auto& s = dz_test::ScriptBook::Instance()["model"];
  s.input_shape = {1, 3, kS, kS};
  dz_test::ScriptedBlob pts = dz_test::MakeBlob("points", {2, 2 * kP, 1, 1});
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < kP; ++j) {
      pts.values[static_cast<size_t>(i * 2 * kP + 2 * j)] = 30.f + 6 * j;
      pts.values[static_cast<size_t>(i * 2 * kP + 2 * j + 1)] = j == 0 ? 10.f : j == 4 ? 118.f : 40.f + 5 * j;
    }
  s.runs = {{pts, dz_test::MakeBlob("score", {2, 2, 1, 1}, 0.1f),
             dz_test::MakeBlob("occlusion", {2, kP, 2, 1})}};
  const std::string bytes =
      dz_test::WriteDetectorPackage("Foot_bench", {{"param", R"({"cls_threshold": 0.5})"}}, {"model"});
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  package.LoadFromMemory(b, b + bytes.size());
  cv_common_model_set_net_options(&package, nullptr, dz_test::kScriptedBackend, nullptr);
  vizov::FootTrackerAligner tracker(std::make_shared<vizov::AlignerFoot>(&package, -1));
  std::vector<uint8_t> px = BenchPixels(kW, kH);
  cv_image_t frame = BgrFrame(px, kW, kH);
  vizov::FootTrackerAligner::target_list feet(2);
  for (int i = 0; i < 2; ++i) {
    feet[i].id = i;
    feet[i].detect_result.label = i + 1;
    feet[i].detect_result.rect = {300 + 500 * i, 200, 500 + 500 * i, 500};
    feet[i].result.points.resize(kP);
    for (int j = 0; j < kP; ++j)
      feet[i].result.points[j] = {350.f + 500 * i + 10 * j, j == 0 ? 200.f : j == 4 ? 500.f : 300.f + 10 * j, 0};
  }
  const auto start = feet;
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = start;
    tracker.SetTargets(copy, &frame);
    state.ResumeTiming();
    tracker.Track(&frame);
  }
}
BENCHMARK(BM_TrackTwoFeet)
    ->Name("foot tracker 2 feet 1280x720 (budget 33 ms)")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
