// The one builder of tracker handles: creation flags choose the single- or
// two-thread handle, the catch-up strategy and the detection size.
#pragma once

#include <memory>

#include "vizov/compact_track/TrackerSimple.h"
#include "vizov/compact_track/TrackerTwoThread.h"
#include "vizov/compact_track/detect_size.h"
#include "vizov/compact_track/sample_strategies.h"

namespace vizov {

// The factory need only live for the call; the detector is not owned and
// must outlive the handle. Failures throw (CV_Common_Exception with the
// library's code, std::bad_alloc); nothing built is left behind.
template <typename D, typename R>
std::unique_ptr<TrackerAbstract<D, R>> create_tracker_from_factory(
    TrackerBaseFactory<D, R>& factory, DetectorBase<D>* detector, unsigned flags) {
  const int code = DetectSizeFromFlags(flags);
  if ((flags & kTrackerFlagTwoThread) == 0) {
    return std::make_unique<TrackerSimple<D, R>>(detector, code, factory);
  }
  std::unique_ptr<typename TrackerTwoThread<D, R>::TrackerSampleStrategy> strategy;
  if (flags & kTrackerFlagSlotDeadline) {
    strategy = std::make_unique<DetectionSlotDeadlineStrategy<D, R>>();
  } else {
    strategy = std::make_unique<FixedSampleRateStrategy<D, R>>();
  }
  return std::make_unique<TrackerTwoThread<D, R>>(detector, code, factory, std::move(strategy));
}

}  // namespace vizov
