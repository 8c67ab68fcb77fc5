// Two wrists on a 1280 x 720 BGR frame: their 128 x 128 patches against
// OpenCV doing the same steps (nearest warp with a grey border, B, G, R
// planes, each standardised by its mean and root mean square), and one
// tracked frame (crops, one run of a random-weight landmark network,
// mapping, smoothing, drop rules) to hold against the 33 ms of a 30 fps
// frame.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <memory>
#include <vector>

#include "dz_bench.h"
#include "model_package.h"
#include "package_writer.h"
#include "random_net.h"
#include "wrist/WristTrackerAligner.h"

namespace {

// The benchmark network reduces a 128-pixel side to one cell (128 to 32 to 8 to 1), so changing
// kSide means changing the kernels in TrackTwoWrists too. kPoints matches the eight points WristAt
// returns.
constexpr int kW = 1280, kH = 720, kSide = 128, kPoints = 8;

// frame.data points into pixels, so the two must stay together. Moving a Scene keeps the vector's
// buffer and the pointer good, while a copy would still point at the buffer of its source.
struct Scene {
  std::vector<uint8_t> pixels;
  cv_image_t frame{};
  std::vector<std::vector<vizov::landmark_point>> wrists;
};

// Builds points in a wrist-aligned system whose origin is the midpoint of the first two, then
// rotates and shifts them. With centre (500, 300), width 160 and angle 0, h is 80 and len 128, so
// the first four are (420, 300), (580, 300), (420, 428) and (580, 428). Their order matters, as
// CropPeer passes them to WristPatchMatrix as they stand. The last four are fixed pixel offsets
// and do not scale with width.
std::vector<vizov::landmark_point> WristAt(float cx, float cy, float width, float angle) {
  const float c = std::cos(angle), s = std::sin(angle), h = width / 2, len = width * 0.8f;
  auto at = [&](float u, float v) {
    return vizov::landmark_point{cx + u * c - v * s, cy + u * s + v * c, 0.0f};
  };
  return {at(-h, 0), at(h, 0), at(-h, len), at(h, len), at(-5, 10), at(5, 10), at(5, 30), at(-5, 30)};
}

const Scene& TheScene() {
  // Built once on first use, so the benchmarks here read the same pixels and the fill stays
  // outside their timed loops.
  static const Scene scene = [] {
    Scene s;
    s.pixels.resize(static_cast<size_t>(kW) * kH * 3);
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
    s.frame.data = s.pixels.data();
    s.frame.pixel_format = CV_PIX_FMT_BGR888;
    s.frame.width = kW;
    s.frame.height = kH;
    s.frame.stride = kW * 3;
    s.wrists = {WristAt(500, 300, 160, 0.3f), WristAt(800, 350, 140, -0.4f)};
    return s;
  }();
  return scene;
}

void CropOurs(benchmark::State& state) {
  const Scene& s = TheScene();
  const std::vector<const std::vector<vizov::landmark_point>*> points = {&s.wrists[0], &s.wrists[1]};
  std::vector<vizov::WristTransform> t(2);
  for (auto _ : state) {
    vizov::WristPatches p = vizov::FastCropWristTracking(&s.frame, {cv_rect_t{}, cv_rect_t{}}, points,
                                                         {0, 1}, kSide, kSide, CV_PIX_FMT_BGR888, t,
                                                         0.5f, 0.5f);
    benchmark::DoNotOptimize(p.data.get());
  }
}

void CropPeer(benchmark::State& state) {
  const Scene& s = TheScene();
  // A header over the scene's pixels, without a copy. The const_cast only satisfies the
  // constructor, as the warp just reads the frame.
  const cv::Mat frame(kH, kW, CV_8UC3, const_cast<uint8_t*>(s.pixels.data()));
  // The same image-to-patch matrices as ours.
  std::vector<cv::Mat> matrices;
  for (size_t i = 0; i < 2; ++i) {
    float p[4][2], m[9];
    for (int j = 0; j < 4; ++j) p[j][0] = s.wrists[i][j].x, p[j][1] = s.wrists[i][j].y;
    vizov::WristPatchMatrix(vizov::WristCropKind::kTracking, p, static_cast<int>(i), kSide, 0.5f,
                            0.5f, 1.0f, m);
    // The clone is needed because the header wraps m, a stack array that is gone after this pass
    // of the loop.
    matrices.push_back(cv::Mat(3, 3, CV_32F, m).clone());
  }
  std::vector<float> out(2 * 3 * kSide * kSide);
  cv::Mat patch;
  std::vector<cv::Mat> planes;
  for (auto _ : state) {
    for (size_t i = 0; i < 2; ++i) {
      // Without WARP_INVERSE_MAP, OpenCV takes the matrix as image to patch and inverts it itself,
      // so that inversion is part of the timed work.
      cv::warpPerspective(frame, patch, matrices[i], cv::Size(kSide, kSide), cv::INTER_NEAREST,
                          cv::BORDER_CONSTANT, cv::Scalar(127, 127, 127));
      cv::split(patch, planes);
      for (int c = 0; c < 3; ++c) {
        // f wraps its slice of out, so the results below land there without another copy. Wrist 1,
        // plane 2 starts at float (1 * 3 + 2) * 16384 = 81920.
        cv::Mat f(kSide, kSide, CV_32F, out.data() + (i * 3 + c) * kSide * kSide);
        planes[c].convertTo(f, CV_32F);
        cv::Scalar mean, dev;
        cv::meanStdDev(f, mean, dev);
        // The small term keeps a plane of one constant value, whose deviation is 0, from dividing
        // by zero.
        f = (f - mean[0]) / (dev[0] + 1e-6);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
}

DZ_BENCH_PAIR("wrist crop 2 wrists 128 bgr 720p", CropOurs, CropPeer);

// One tracked frame of two wrists; the targets are put back before each
// frame (a random network loses them).
void TrackTwoWrists(benchmark::State& state) {
  detect_test::Net net("data", {1, 3, kSide, kSide});
  net.Conv("conv1", "data", 3, 16, 4, 4, 0);
  net.Relu("conv1");
  net.Conv("conv2", "conv1", 16, 32, 4, 4, 0);
  net.Relu("conv2");
  // The kernel of 8 covers the whole 8 x 8 map left by the two convolutions, giving one cell with
  // 16 values, two for each point.
  net.Conv("out0_points", "conv2", 32, 2 * kPoints, 8, 1, 0);
  net.Conv("out1_cls", "conv2", 32, 2, 8, 1, 0);
  const char* pose = R"({"num_pts": 8, "num_objp": 4, "num_groups": 1, "objp_cls_indice": [0, 0],
      "objp_groups": [[[-0.6,-0.4,0],[0.6,-0.4,0],[0.6,0.4,0],[-0.6,0.4,0]]]})";
  std::vector<gx_model::ModelFile> entries = {
      dz_test::MakeEntry("param", gx_model::Custom, {"param.json"}),
      dz_test::MakeEntry("pose_param", gx_model::Custom, {"pose.json"})};
  std::vector<dz_test::TarMember> members = {{"param.json", R"({"cls_threshold": 100.0})"},
                                             {"pose.json", pose}};
  detect_test::AddNet("model", net, &entries, &members);
  const std::string bytes = dz_test::WritePackage(dz_test::MakeMeta("M_Wrist_bench", entries), members);
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (package.LoadFromMemory(b, b + bytes.size()) != 0) {
    state.SkipWithError("package");
    return;
  }
  // The aligner gets a bare pointer to package. As package is declared first, it is destroyed
  // after tracker.
  vizov::WristTrackerAligner tracker(std::make_shared<vizov::AlignerWrist>(&package, nullptr));
  const Scene& s = TheScene();
  vizov::WristTrackerAligner::target_list start(2);
  for (size_t i = 0; i < 2; ++i) {
    start[i].result.points = s.wrists[i];
    start[i].detect_result.label = static_cast<int>(i);
    start[i].id = static_cast<int64_t>(i);
  }
  for (auto _ : state) {
    // Copying start keeps it unchanged for the next pass. The copy and SetTargets both count
    // towards the measured frame.
    vizov::WristTrackerAligner::target_list targets = start;
    tracker.SetTargets(targets, nullptr);
    tracker.Track(&s.frame);
    benchmark::DoNotOptimize(tracker.GetTargetCount());
  }
}
BENCHMARK(TrackTwoWrists)->Name("wrist track 2 wrists 720p (bar 33 ms)")->Unit(benchmark::kMillisecond);

}  // namespace
