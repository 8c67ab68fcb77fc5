// Tracker handle that does everything on the calling thread: the per-target
// tracker follows the known targets on every frame and, while fewer targets
// than the limit are held, the detector runs on every detect_interval_-th
// frame. Its detection pass also serves the two-thread handle's worker.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>

#include "cv_common_detection.h"
#include "cv_common_exception.h"
#include "detector_base.h"
#include "vizov/compact_track/detection_image.h"
#include "vizov/compact_track/tracker_base.h"

namespace vizov {

template <typename D, typename R>
class TrackerTwoThread;

// Releases a detector's result array.
inline void ReleaseDetections(cv_detection_result_t* results) {
  cv_common_detection_release_result(results);
}

template <typename D, typename R>
class TrackerSimple : public TrackerAbstract<D, R> {
 public:
  using typename TrackerAbstract<D, R>::target_list;
  using typename TrackerAbstract<D, R>::base_tracker;

  static constexpr int kTargetCap = 32;
  static constexpr int kDefaultDetectInterval = 20;

  // The detector is not owned and must outlive the handle; a null one
  // throws CV_Common_Exception (-1).
  TrackerSimple(DetectorBase<D>* detector, int detect_size, TrackerBaseFactory<D, R>& factory)
      : detect_size_(detect_size), tracker_(factory.Create()), detector_(detector) {
    if (detector_ == nullptr) throw CV_Common_Exception("no detector", CV_E_INVALIDARG);
    if (!tracker_) throw CV_Common_Exception("the factory made no per-target tracker", -8);
    SetMaxTargetCount(1);
  }

  const target_list& Track(const cv_image_t* frame, const detect_info* info) override {
    if (tracker_->GetTargetCount() >= target_limit_) {
      tracker_->Track(frame);
    } else if (frame_count_ % detect_interval_ != 0) {
      ++frame_count_;
      tracker_->Track(frame);
    } else {
      frame_count_ = 1;
      tracker_->Track(frame);
      DetectAndAdd(frame, info != nullptr ? *info : detect_info());
    }
    return tracker_->GetTargets();
  }

  const target_list& GetResult() override { return tracker_->GetTargets(); }
  int GetPointsNum() override { return tracker_->GetPointsNum(); }

  int SetMaxTargetCount(int n) override {
    if (n > 0) target_limit_ = std::min(n, target_cap_);
    return target_limit_;
  }
  int GetMaxTargetCount() override { return target_limit_; }
  int GetDetectInterval() override { return detect_interval_; }
  int SetDetectInterval(int val) override {
    if (val < 1) return CV_E_INVALIDARG;
    detect_interval_ = val;
    return CV_OK;
  }
  void SetDetectFilter(DetectFilter<D> filter) override { detect_filter_ = std::move(filter); }
  void ResetDetection() override { frame_count_ = 0; }
  void RemoveTargets(const std::set<int64_t>& ids) override { tracker_->RemoveTargets(ids); }
  int GetStatus() override { return 0; }
  // A reset handle detects as a new one: the detector starts its round again.
  void Reset() override {
    tracker_->Reset();
    RestartDetector();
  }
  void RestartDetector() { detector_->Restart(); }
  void SetTargets(target_list& targets) override { tracker_->SetTargets(targets, nullptr); }
  std::vector<base_tracker*> GetTrackers() override { return {tracker_.get()}; }
  void ConfigureTrackers(const std::function<void(base_tracker*)>& change) override {
    change(tracker_.get());
  }

  // One detection pass on frame: detect on the prepared detection image and
  // add what the filter keeps as targets, up to the limit. A pass that cannot
  // prepare its image is skipped. Detector failures throw
  // CV_Common_Exception with the detector's code; everything made by the
  // pass is released on every way out.
  void DetectAndAdd(const cv_image_t* frame, detect_info info) {
    if (tracker_->GetTargetCount() >= target_limit_) return;
    const int limit = target_limit_;
    DetectionImage work;
    if (!PrepareDetectionImage(frame, info, detect_size_, &work)) return;

    D* raw = nullptr;
    int detect_count = 0;
    const int rc = detector_->Detect(work.image, &raw, &detect_count);
    std::unique_ptr<D, void (*)(D*)> results(raw, [](D* r) { ReleaseDetections(r); });
    if (rc != CV_OK) throw CV_Common_Exception("detection failed", rc);
    if (results == nullptr) detect_count = 0;

    int n = detect_count;
    if (detect_count > 0 && detect_filter_) {
      int select_count = detect_count;
      detect_filter_(results.get(), &select_count, work.image->width, work.image->height);
      n = std::clamp(select_count, 0, detect_count);
    }
    if (n >= 1) {
      tracker_->AddTargets(work.image, results.get(), n, limit, frame,
                           static_cast<cv_orientation>(info.orientation), work.scale,
                           work.has_roi ? &work.roi : nullptr);
    }
  }

 private:
  friend class TrackerTwoThread<D, R>;

  const int target_cap_ = kTargetCap;
  int detect_size_;
  std::unique_ptr<base_tracker> tracker_;
  int detect_interval_ = kDefaultDetectInterval;
  DetectorBase<D>* detector_;
  int frame_count_ = 0;
  int target_limit_ = 1;
  DetectFilter<D> detect_filter_;
};

}  // namespace vizov
