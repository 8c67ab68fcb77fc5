// The frame manager's preparation of a turned 720p NV21 frame (grey image
// and upright 320 x 180 colour image) against the same steps in OpenCV, and
// the tracker base's own cost per frame over a trivial tracking library.
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <vector>

#include "dz_bench.h"
#include "human_action/GXImage.h"
#include "human_action/GXTrackerBase.h"

namespace {

constexpr int kW = 1280, kH = 720;

const std::vector<uint8_t>& Nv21Frame() {
  static const std::vector<uint8_t> frame = [] {
    std::vector<uint8_t> f(static_cast<size_t>(kW) * kH * 3 / 2);
    // The row term keeps rows different: 1280 * 7 is 35 * 256, so without it every row would
    // repeat the first. With it, row 1 starts at 13.
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>((i * 7 + i / kW * 13) & 0xff);
    return f;
  }();
  return frame;
}

void PrepareOurs(benchmark::State& state) {
  const std::vector<uint8_t>& frame = Nv21Frame();
  // The manager outlives the loop, so buffers it may keep are not charged to every frame.
  dovoradad::GXImageManager manager(false);
  cv_image_t grey{}, colour{};
  for (auto _ : state) {
    manager.setImage(frame.data(), 3, kW, kH, kW, 1);
    if (manager.prepare(true, true, false, &grey, &colour, nullptr) != 0) {
      state.SkipWithError("prepare failed");
      break;
    }
    benchmark::DoNotOptimize(colour.data);
  }
}

// Resize of both planes, quarter turn of both, NV21 to BGR.
void PreparePeer(benchmark::State& state) {
  const std::vector<uint8_t>& frame = Nv21Frame();
  const cv::Mat y(kH, kW, CV_8UC1, const_cast<uint8_t*>(frame.data()));
  // The chroma plane follows the 921600 luma bytes as 640 x 360 two-byte pairs. The const_cast is
  // there because cv::Mat takes a mutable pointer; this frame is only read.
  const cv::Mat vu(kH / 2, kW / 2, CV_8UC2, const_cast<uint8_t*>(frame.data()) + kW * kH);
  // Each buffer holds a whole NV21 image in one channel: small has 180 luma and 90 chroma rows,
  // upright 320 and 160.
  cv::Mat small(180 * 3 / 2, 320, CV_8UC1), upright(320 * 3 / 2, 180, CV_8UC1), bgr;
  cv::Mat small_y = small.rowRange(0, 180);
  // These headers share memory with small and upright. Their sizes and types must match the
  // outputs below exactly, or OpenCV would allocate new memory and cvtColor would read an unfilled
  // upright.
  cv::Mat small_vu(90, 160, CV_8UC2, small.ptr(180));
  cv::Mat up_y = upright.rowRange(0, 320);
  cv::Mat up_vu(160, 90, CV_8UC2, upright.ptr(320));
  for (auto _ : state) {
    cv::resize(y, small_y, small_y.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(vu, small_vu, small_vu.size(), 0, 0, cv::INTER_LINEAR);
    cv::rotate(small_y, up_y, cv::ROTATE_90_CLOCKWISE);
    // Turning two-channel pixels keeps each V and U pair together and in order.
    cv::rotate(small_vu, up_vu, cv::ROTATE_90_CLOCKWISE);
    cv::cvtColor(upright, bgr, cv::COLOR_YUV2BGR_NV21);
    benchmark::DoNotOptimize(bgr.data);
  }
}

// A tracking library that answers every frame with the same n targets.
int g_targets = 0;
// Only a non-null token: the functions below ignore the handle or pass it on, and none reads
// through it.
cv_compact_tracker_t* const kHandle = reinterpret_cast<cv_compact_tracker_t*>(&g_targets);

int SetParam(cv_compact_tracker_t*, int, int, int*) { return 0; }
int GetParam(cv_compact_tracker_t*, int, int* out) { return *out = 0; }
// Hands out a new zeroed array on every call, which Release frees with delete[]. With no targets
// the pointer is null, which delete[] accepts.
int Track(cv_compact_tracker_t*, const cv_image_t*, cv_orientation, cv_target_t** out, int* n) {
  *n = g_targets;
  *out = g_targets > 0 ? new cv_target_t[g_targets]() : nullptr;
  for (int i = 0; i < g_targets; ++i) (*out)[i].detection.rect = {i, i, i + 10, i + 10};
  return 0;
}
int TrackWith(cv_compact_tracker_t* h, const cv_image_t* image, cv_orientation o, cv_target_t**,
              cv_target_t** out, int* n) {
  return Track(h, image, o, out, n);
}
void Reset(cv_compact_tracker_t*, int) {}
int Remove(cv_compact_tracker_t*, int, const int*, int) { return 0; }
void Release(cv_target_t* targets, int) { delete[] targets; }
void Destroy(cv_compact_tracker_t*) {}
void DestroyDetector(cv_detector_base_t*) {}
// The entries are matched by position, so their order has to follow the fields of
// GXTrackingLibrary.
const dovoradad::GXTrackingLibrary kTrivial = {&SetParam, &GetParam, &Track,   &TrackWith,
                                               &Reset,    &Remove,   &Release, &Destroy,
                                               &DestroyDetector};

// The smallest tracker on the base: addModel installs the token handle and trackImpl just stores
// the count, which leaves the base's own work to be timed.
class BenchTracker : public dovoradad::GXTrackerBase {
 public:
  BenchTracker() : GXTrackerBase(0x10000) {
    name = "hand";
    imageKind = 5;
    // Equals the largest target count registered below, so the case with 32 targets stays within
    // the limit.
    targetLimit = 32;
  }
  ~BenchTracker() override { destroyHandles(); }
  const void* results() override { return nullptr; }
  int addModel(cv_common_model_t) override {
    tracking = kHandle;
    created = applyTrackingOptions() == 0;
    return 0;
  }
  int trackImpl(const cv_image_t*, cv_target_t*, int count, uint64_t) override {
    resultCount = count;
    return 0;
  }
};

// The base's cost per frame (lock, checks, time stamp, interval, ids) on an
// upright colour frame, with the library's own answer included.
void TrackOverhead(benchmark::State& state) {
  // The table is swapped before the tracker exists and put back after the inner block has
  // destroyed it, so destroyHandles still runs with the trivial functions and the token never
  // reaches the earlier table.
  const dovoradad::GXTrackingLibrary* previous = dovoradad::gx_set_tracking_calls(&kTrivial);
  g_targets = static_cast<int>(state.range(0));
  {
    BenchTracker tracker;
    tracker.addModel(nullptr);
    std::vector<uint8_t> pixels(320 * 180 * 3, 0);
    for (auto _ : state) {
      // The kind 5 matches imageKind, and the stride 960 is 320 pixels of three bytes.
      tracker.track(pixels.data(), 5, 320, 180, 960, 0, 0);
      benchmark::DoNotOptimize(tracker.resultCount.load());
    }
  }
  dovoradad::gx_set_tracking_calls(previous);
}

}  // namespace

DZ_BENCH_PAIR("prepare_nv21_720p_rot90_grey_bgr320", PrepareOurs, PreparePeer);
BENCHMARK(TrackOverhead)->Name("tracker_base_track_overhead")->Arg(0)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);
