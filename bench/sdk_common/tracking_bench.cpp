#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "dz_bench.h"
#include "vizov/compact_track/tracker_builder.h"

namespace {

using D = cv_detection_result_t;
using R = vizov::landmarks_result;
using TargetList = vizov::tracked_target_list<D, R>;

constexpr int kWidth = 1280, kHeight = 720;

// Holds no targets and does nothing.
class NoopTracker : public vizov::TrackerBase<D, R> {
 public:
  float GetScoreThreshold() override { return 0.f; }
  void SetScoreThreshold(float) override {}
  int GetDuplicateRemovalMode() override { return 0; }
  void SetDuplicateRemovalMode(int) override {}
  int AddTargets(const cv_image_t*, D*, int, int, const cv_image_t*, cv_orientation, float,
                 const cv_rect_t*) override {
    return 0;
  }
  void RemoveTargets(const std::set<int64_t>&) override {}
  void MergeTargets(const TargetList&, const cv_image_t*) override {}
  void SetTargets(TargetList& t, const cv_image_t*) override { targets_.swap(t); }
  void Track(const cv_image_t*) override {}
  int GetPointsNum() override { return 0; }
  const TargetList& GetTargets() override { return targets_; }
  int GetTargetCount() override { return 0; }
  vizov::tracked_target<D, R>* GetTarget(int) override { return nullptr; }
  void Reset() override {}

 private:
  TargetList targets_;
};

class NoopFactory : public vizov::TrackerBaseFactory<D, R> {
 public:
  std::unique_ptr<vizov::TrackerBase<D, R>> Create() override {
    return std::make_unique<NoopTracker>();
  }
};

// Finds nothing; while `hold` is set it keeps the worker inside its first
// detection, so every frame of the calling thread is a waiting frame.
class NoopDetector : public vizov::DetectorBase<D> {
 public:
  bool Init(ModelPackage*) override { return true; }
  bool InitFromModel(ModelPackage*) override { return true; }
  int Detect(const cv_image_t*, D** out, int* count) override {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return !hold_; });
    *out = nullptr;
    *count = 0;
    return 0;
  }
  void Hold(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = on;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool hold_ = false;
};

struct Frame {
  Frame() {
    cv_image_allocate(kWidth, kHeight, CV_PIX_FMT_NV21, &image);
    for (int i = 0; i < kWidth * kHeight * 3 / 2; ++i) image->data[i] = static_cast<uint8_t>(i * 7);
  }
  ~Frame() { cv_image_release(image); }
  cv_image_t* image = nullptr;
};

// Region 960 x 720, resized to 320 x 240, turned a quarter.
const vizov::detect_info kPassInfo{1, 2, {160, 0, 1120, 720}};

void BM_DetectionPassOurs(benchmark::State& state) {
  Frame frame;
  NoopDetector detector;
  NoopFactory factory;
  vizov::TrackerSimple<D, R> simple(&detector, 0, factory);
  for (auto _ : state) simple.DetectAndAdd(frame.image, kPassInfo);
}

void BM_DetectionPassPeer(benchmark::State& state) {
  Frame frame;
  const cv::Mat y(kHeight, kWidth, CV_8UC1, frame.image->data);
  const cv::Mat vu(kHeight / 2, kWidth / 2, CV_8UC2, frame.image->data + kWidth * kHeight);
  cv::Mat y_small, vu_small, y_turned, vu_turned;
  for (auto _ : state) {
    // Same work: crop, resize both planes, turn both.
    cv::Mat y_crop = y(cv::Rect(160, 0, 960, 720)).clone();
    cv::Mat vu_crop = vu(cv::Rect(80, 0, 480, 360)).clone();
    cv::resize(y_crop, y_small, cv::Size(320, 240), 0, 0, cv::INTER_LINEAR);
    cv::resize(vu_crop, vu_small, cv::Size(160, 120), 0, 0, cv::INTER_LINEAR);
    cv::rotate(y_small, y_turned, cv::ROTATE_90_CLOCKWISE);
    cv::rotate(vu_small, vu_turned, cv::ROTATE_90_CLOCKWISE);
    benchmark::DoNotOptimize(vu_turned.data);
  }
}

// Every frame waits and is posted as a catch-up request (rate 1); the full
// queue drops old requests on the calling thread.
void TwoThreadTrack(benchmark::State& state, bool hook) {
  Frame frame;
  NoopDetector detector;
  NoopFactory factory;
  detector.Hold(true);
  {
    auto handle = vizov::create_tracker_from_factory<D, R>(factory, &detector, 0x10000);
    auto* two = static_cast<vizov::TrackerTwoThread<D, R>*>(handle.get());
    static_cast<vizov::FixedSampleRateStrategy<D, R>*>(two->GetStrategy())->SetRate(1);
    if (hook) two->SetReleaseHook([](cv_image_t*) {});
    const vizov::detect_info info{};
    two->Track(frame.image, &info);  // the detection the worker is held in
    for (auto _ : state) {
      frame.image->timestamp_usec += 33333;
      two->Track(frame.image, &info);
    }
    detector.Hold(false);
  }
}

void BM_TwoThreadCopyOurs(benchmark::State& state) { TwoThreadTrack(state, false); }
void BM_TwoThreadHookOurs(benchmark::State& state) { TwoThreadTrack(state, true); }

void BM_FrameMemcpyPeer(benchmark::State& state) {
  Frame frame;
  std::vector<uint8_t> copy(kWidth * kHeight * 3 / 2);
  for (auto _ : state) {
    std::memcpy(copy.data(), frame.image->data, copy.size());
    benchmark::DoNotOptimize(copy.data());
  }
}

}  // namespace

DZ_BENCH_PAIR("detection_pass/720p_nv21_crop_320_rot90", BM_DetectionPassOurs,
              BM_DetectionPassPeer);
DZ_BENCH_PAIR("two_thread_track/720p_nv21_copy", BM_TwoThreadCopyOurs, BM_FrameMemcpyPeer);
DZ_BENCH_PAIR("two_thread_track/720p_nv21_hook", BM_TwoThreadHookOurs, BM_FrameMemcpyPeer);
