// One tracker frame at 348 x 268 (a 320 x 240 camera frame with its border):
// a confirmed frame that tracks and learns, a frame that only tracks, and a
// frame without the target that only detects. The budget is 33 ms a frame.
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <random>
#include <vector>

#include "dz_bench.h"
#include "object_tracker/flow_tracker.h"
#include "object_tracker/integral_image.h"
#include "object_tracker/tld.h"

namespace {

using dovoradad::Matrix;
using namespace dovoradad::tld;

constexpr int kW = 348, kH = 268;
// The comma operator runs setNumThreads while the file's globals are initialised, before any
// benchmark body, so OpenCV's side is timed on one thread.
const bool kOpenCvSingleThread = (cv::setNumThreads(1), true);

// Smooth random texture with a target-sized textured square, shifted by
// (dx, dy); `covered` paints the square flat.
cv::Mat scene(float dx, float dy, bool covered) {
  static cv::Mat texture;
  // Built on the first call and kept, with a fixed seed, so every scene is a cut of the same
  // picture and differs only by its shift and cover.
  if (texture.empty()) {
    std::mt19937 rng(7);
    cv::Mat noise(kH * 2, kW * 2, CV_8UC1);
    for (int i = 0; i < noise.rows * noise.cols; ++i) noise.data[i] = static_cast<uint8_t>(rng());
    cv::GaussianBlur(noise, texture, cv::Size(0, 0), 2.0);
    cv::normalize(texture, texture, 0, 255, cv::NORM_MINMAX);
  }
  cv::Mat out;
  // Maps texture to frame: with dx = 0, frame pixel (0, 0) reads texture (174, 134), and with dx =
  // 1.5 it reads x = 172.5, interpolated. The margin of half a frame on each side keeps small
  // shifts off the reflected border.
  const cv::Matx23d m(1, 0, dx - kW / 2.0, 0, 1, dy - kH / 2.0);
  cv::warpAffine(texture, out, m, cv::Size(kW, kH), cv::INTER_LINEAR, cv::BORDER_REFLECT);
  // Painted after the warp, so the patch stays put whatever the shift; it reaches 20 pixels past
  // startBox() on every side.
  if (covered) out(cv::Rect(120, 90, 90, 90)).setTo(cv::Scalar(128));
  return out;
}

TrackBox startBox() {
  TrackBox box;
  box.x = 140;
  box.y = 110;
  box.width = box.height = 50;
  box.tag = 1;
  return box;
}

void runFrames(benchmark::State& state, bool learn, bool covered) {
  // Never covered: even the detect-only run marks its target on visible texture, then loses it in
  // the timed frames.
  const cv::Mat first = scene(0, 0, false);
  const cv::Mat a = scene(1.5f, 0.5f, covered), b = scene(0, 0, covered);
  TLD tracker;
  tracker.setFrameGeometry(kW, kH);
  if (!tracker.initTarget(first.data, startBox(), kW, kH)) state.SkipWithError("initTarget failed");
  tracker.useLearning = learn;
  bool odd = false;
  // Frames alternate b, a, b, so the picture moves 1.5 pixels across and 0.5 down, then back. The
  // tracker's state carries over from one iteration to the next.
  for (auto _ : state) {
    tracker.processFrame((odd ? a : b).data, kW, kH);
    odd = !odd;
    benchmark::DoNotOptimize(tracker.resultBox());
  }
}

void BM_frame_track_and_learn(benchmark::State& state) { runFrames(state, true, false); }
void BM_frame_track_only(benchmark::State& state) { runFrames(state, false, false); }
void BM_frame_detect_only(benchmark::State& state) { runFrames(state, true, true); }

Matrix toMatrix(const cv::Mat& grey) {
  Matrix m;
  m.ensureSize(grey.cols, grey.rows);
  // No stride is passed, so the image must be single-channel with its rows packed end to end, as
  // scene() returns it.
  m.assignBytes(grey.data);
  return m;
}

std::vector<FlowPoint> gridPoints() {
  std::vector<FlowPoint> points;
  for (int j = 0; j < kGridSide; ++j)
    for (int k = 0; k < kGridSide; ++k) points.push_back({145.0f + 6 * k, 115.0f + 6 * j});
  return points;
}

// Both sides start from the two images: pyramids, gradients and the 64
// points' flow through five levels, on one thread.
void BM_flow_ours(benchmark::State& state) {
  const Matrix prev = toMatrix(scene(0, 0, false)), next = toMatrix(scene(2.3f, -1.7f, false));
  const std::vector<FlowPoint> in = gridPoints();
  std::vector<FlowPoint> out(in.size());
  FlowPyramid a, b;
  for (auto _ : state) {
    buildFlowPyramid(prev, a);
    buildFlowPyramid(next, b);
    int8_t status[kGridPoints];
    // The array is new and uninitialised on each pass, so every point has to be marked live before
    // the first level.
    std::fill(status, status + kGridPoints, 1);
    // Coarsest level first; each level gets the same out array, so it can start from the estimate
    // the level above left there.
    for (int level = kPyramidLevels - 1; level >= 0; --level)
      flowPoints(a, b, in.data(), out.data(), status, 0, kGridPoints, level);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_flow_opencv(benchmark::State& state) {
  const cv::Mat prev = scene(0, 0, false), next = scene(2.3f, -1.7f, false);
  std::vector<cv::Point2f> in;
  for (const FlowPoint& p : gridPoints()) in.emplace_back(p.x, p.y);
  std::vector<cv::Point2f> out;
  std::vector<uint8_t> status;
  std::vector<float> err;
  for (auto _ : state) {
    // The 4 is the highest level index counted from 0, so five levels as on our side. Passing
    // images, not prebuilt pyramids, keeps pyramid building in the timing.
    cv::calcOpticalFlowPyrLK(prev, next, in, out, status, err, cv::Size(5, 5), 4,
                             cv::TermCriteria(cv::TermCriteria::COUNT, 30, 0));
    benchmark::DoNotOptimize(out.data());
  }
}

// The variance filter's two tables (values and squares) of one frame.
void BM_integral_ours(benchmark::State& state) {
  const Matrix frame = toMatrix(scene(0, 0, false));
  IntegralImage<int> sums;
  // Squares need 64 bits: 348 x 268 x 255 x 255 is about 6.06 billion, past a 32-bit int, while
  // plain values sum to at most 23.8 million.
  IntegralImage<long long> squares;
  for (auto _ : state) {
    sums.compute(frame, false);
    squares.compute(frame, true);
    benchmark::DoNotOptimize(squares.data());
  }
}

void BM_integral_opencv(benchmark::State& state) {
  const cv::Mat frame = scene(0, 0, false);
  cv::Mat sums, squares;
  for (auto _ : state) {
    cv::integral(frame, sums, squares, CV_32S, CV_64F);
    benchmark::DoNotOptimize(squares.data);
  }
}

}  // namespace

BENCHMARK(BM_frame_track_and_learn)->Name("tld_frame_348x268_track_learn")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frame_track_only)->Name("tld_frame_348x268_track")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frame_detect_only)->Name("tld_frame_348x268_detect")->Unit(benchmark::kMillisecond);
DZ_BENCH_PAIR("flow_64_points_348x268", BM_flow_ours, BM_flow_opencv);
DZ_BENCH_PAIR("integral_tables_348x268", BM_integral_ours, BM_integral_opencv);
