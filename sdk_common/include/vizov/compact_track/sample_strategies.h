// Catch-up strategies of the two-thread tracker: while a detection is
// outstanding, each waiting frame asks its strategy whether to post the frame
// as a catch-up request. Both run on the calling thread only.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <limits>

#include "dz/saturate.h"
#include "vizov/compact_track/TrackerTwoThread.h"

namespace vizov {

// Posts every rate-th waiting frame, counting from each detection request.
template <typename D, typename R>
class FixedSampleRateStrategy : public TrackerTwoThread<D, R>::TrackerSampleStrategy {
 public:
  using message = track_message<D, R>;
  using result = worker_result<D, R>;

  void SetTracker(TrackerTwoThread<D, R>*) override {}
  void OnRequestPosted(const message& m) override {
    if (m.kind_ == MSG_DETECT) count_ = 0;
  }
  bool ShouldSample(const cv_image_t*, const result*) override { return ++count_ % rate_ == 0; }

  // Below 1 refused (CV_E_INVALIDARG), rate unchanged.
  int SetRate(int rate) {
    if (rate < 1) return CV_E_INVALIDARG;
    rate_ = rate;
    return CV_OK;
  }
  int rate() const { return rate_; }

 private:
  int64_t count_ = 0;
  int rate_ = 2;
};

// Works in time slots that start with each detection request (and whenever a
// frame reaches the slot's end). With the first non-empty result of a slot it
// plans how far apart catch-up requests must lie for the worker to finish
// them before the slot ends, thins the queued ones to that spacing, and from
// then on posts a frame only that far after the last request.
template <typename D, typename R>
class DetectionSlotDeadlineStrategy : public TrackerTwoThread<D, R>::TrackerSampleStrategy {
 public:
  using message = track_message<D, R>;
  using result = worker_result<D, R>;

  static constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();
  static constexpr int64_t kDefaultPerTargetUs = 60000;

  void SetTracker(TrackerTwoThread<D, R>* tracker) override { p_tracker_ = tracker; }

  void OnRequestPosted(const message& m) override {
    DZ_ASSERT(p_tracker_);
    last_request_us_ = FrameTimeUs(m.image_.get());
    if (m.kind_ == MSG_DETECT) {
      planned_ = false;
      deadline_us_ = SaturatingAdd(last_request_us_, slot_us_);
      spacing_us_ = 0;
    }
  }

  bool ShouldSample(const cv_image_t* frame, const result* r) override {
    const int64_t now = FrameTimeUs(frame);
    if (now >= deadline_us_) {
      deadline_us_ = SaturatingAdd(now, slot_us_);
      planned_ = false;
    }
    if (r != nullptr && !planned_ && r->targets_ && !r->targets_->empty()) Plan(now, *r);
    if (spacing_us_ == kUnlimited) return false;
    return SaturatingSub(now, last_request_us_) >= spacing_us_;
  }

  void SetSlotLength(int64_t us) { slot_us_ = us; }
  // Outside (0, 1] refused (CV_E_INVALIDARG), value unchanged.
  int SetRedundancy(double r) {
    if (!(r > 0.0 && r <= 1.0)) return CV_E_INVALIDARG;
    redundancy = r;
    return CV_OK;
  }
  int64_t slot_length() const { return slot_us_; }
  double GetRedundancy() const { return redundancy; }
  int64_t spacing_us() const { return spacing_us_; }
  int64_t deadline_us() const { return deadline_us_; }

 private:
  void Plan(int64_t now, const result& r) {
    const double target_count = static_cast<double>(r.targets_->size());
    int64_t per_target = kDefaultPerTargetUs;
    const auto& times = p_tracker_->track_times();
    if (!times.empty()) per_target = std::max<int64_t>(1, *std::max_element(times.begin(), times.end()));
    // Time stamps that went backwards would make this negative: plan with 0.
    const int64_t time_to_track =
        std::max<int64_t>(0, SaturatingSub(deadline_us_, FrameTimeUs(r.image_.get())));
    // How many frames the worker can still catch up on before the deadline.
    const int32_t k = dz::saturate_f64_to_i32(
        redundancy * static_cast<double>(SaturatingSub(deadline_us_, now)) /
        (static_cast<double>(per_target) * target_count));
    spacing_us_ = k >= 2 ? time_to_track / (k - 1) : kUnlimited;
    p_tracker_->queue().Thin(spacing_us_);
    planned_ = true;
  }

  int64_t slot_us_ = 2000000;
  double redundancy = 0.9;
  TrackerTwoThread<D, R>* p_tracker_ = nullptr;
  int64_t last_request_us_ = 0;
  int64_t deadline_us_ = 0;
  int64_t spacing_us_ = 0;
  bool planned_ = false;
};

}  // namespace vizov
