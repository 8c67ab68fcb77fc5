// The options every tracking handle kind shares, whatever its result type:
// target limit, detection interval, the catch-up strategy's settings and the
// request queue's capacity (options 1 to 6 of the tracking C interfaces).
#pragma once

#include <stdint.h>

#include <algorithm>
#include <cmath>

#include "cv_common_alignment.h"
#include "imgproc/cv_common_image_utilities.h"
#include "vizov/compact_track/TrackerTwoThread.h"
#include "vizov/compact_track/sample_strategies.h"

namespace vizov {

enum tracking_handle_option {
  TRACKING_OPTION_TARGET_LIMIT = 1,
  TRACKING_OPTION_DETECT_INTERVAL = 2,
  TRACKING_OPTION_SAMPLE_RATE = 3,     // two-thread, fixed-rate catch-up
  TRACKING_OPTION_SLOT_LENGTH = 4,     // two-thread, slot deadline: milliseconds
  TRACKING_OPTION_SLOT_RATIO = 5,      // two-thread, slot deadline: percent 1..100
  TRACKING_OPTION_QUEUE_CAPACITY = 6,  // two-thread request queue
};

inline bool is_handle_option(int option) {
  return option >= TRACKING_OPTION_TARGET_LIMIT && option <= TRACKING_OPTION_QUEUE_CAPACITY;
}

template <typename D, typename R>
TrackerTwoThread<D, R>* as_two_thread(TrackerAbstract<D, R>* handle) {
  return dynamic_cast<TrackerTwoThread<D, R>*>(handle);
}

template <typename Strategy, typename D, typename R>
Strategy* strategy_of(TrackerAbstract<D, R>* handle) {
  TrackerTwoThread<D, R>* two = as_two_thread(handle);
  return two != nullptr ? dynamic_cast<Strategy*>(two->GetStrategy()) : nullptr;
}

// Options 1 to 6: the code, and in *written the value to report (option 1:
// the limit in force). Negative values of 1 and 2, values out of range: -1;
// 3 to 6 on a single-thread handle or with the other strategy: -2.
template <typename D, typename R>
int set_handle_option(TrackerAbstract<D, R>* handle, int option, int value, int* written) {
  *written = value;
  switch (option) {
    case TRACKING_OPTION_TARGET_LIMIT:
      if (value < 0) return CV_E_INVALIDARG;
      *written = handle->SetMaxTargetCount(value);
      return CV_OK;
    case TRACKING_OPTION_DETECT_INTERVAL:
      // The single-thread handle refuses 0 (it counts frames modulo the
      // interval).
      if (value < 0) return CV_E_INVALIDARG;
      return handle->SetDetectInterval(value);
    default:
      break;
  }
  TrackerTwoThread<D, R>* two = as_two_thread(handle);
  if (two == nullptr) return CV_E_HANDLE;
  switch (option) {
    case TRACKING_OPTION_SAMPLE_RATE: {
      if (value < 1) return CV_E_INVALIDARG;
      auto* s = strategy_of<FixedSampleRateStrategy<D, R>>(handle);
      return s != nullptr ? s->SetRate(value) : CV_E_HANDLE;
    }
    case TRACKING_OPTION_SLOT_LENGTH: {
      if (value < 1) return CV_E_INVALIDARG;
      auto* s = strategy_of<DetectionSlotDeadlineStrategy<D, R>>(handle);
      if (s == nullptr) return CV_E_HANDLE;
      s->SetSlotLength(int64_t{value} * 1000);
      return CV_OK;
    }
    case TRACKING_OPTION_SLOT_RATIO: {
      if (value < 1 || value > 100) return CV_E_INVALIDARG;
      auto* s = strategy_of<DetectionSlotDeadlineStrategy<D, R>>(handle);
      return s != nullptr ? s->SetRedundancy(value / 100.0) : CV_E_HANDLE;
    }
    default:  // queue capacity
      if (value < 1) return CV_E_INVALIDARG;
      return two->SetQueueCapacity(value);
  }
}

// Options 1 to 6 read back; -2 for 3 to 6 on a handle without that setting.
template <typename D, typename R>
int get_handle_option(TrackerAbstract<D, R>* handle, int option, int* out) {
  const auto to_int = [](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  switch (option) {
    case TRACKING_OPTION_TARGET_LIMIT:
      *out = handle->GetMaxTargetCount();
      return CV_OK;
    case TRACKING_OPTION_DETECT_INTERVAL:
      *out = handle->GetDetectInterval();
      return CV_OK;
    case TRACKING_OPTION_SAMPLE_RATE: {
      auto* s = strategy_of<FixedSampleRateStrategy<D, R>>(handle);
      if (s == nullptr) return CV_E_HANDLE;
      *out = s->rate();
      return CV_OK;
    }
    case TRACKING_OPTION_SLOT_LENGTH: {
      auto* s = strategy_of<DetectionSlotDeadlineStrategy<D, R>>(handle);
      if (s == nullptr) return CV_E_HANDLE;
      *out = to_int(s->slot_length() / 1000);
      return CV_OK;
    }
    case TRACKING_OPTION_SLOT_RATIO: {
      auto* s = strategy_of<DetectionSlotDeadlineStrategy<D, R>>(handle);
      if (s == nullptr) return CV_E_HANDLE;
      *out = static_cast<int>(s->GetRedundancy() * 100);
      return CV_OK;
    }
    default: {  // queue capacity
      TrackerTwoThread<D, R>* two = as_two_thread(handle);
      if (two == nullptr) return CV_E_HANDLE;
      *out = to_int(static_cast<int64_t>(two->queue().capacity()));
      return CV_OK;
    }
  }
}

}  // namespace vizov
