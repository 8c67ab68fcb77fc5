// A scripted tracking library and a tracker derived from the base for the
// tracker-base tests: every library call is recorded; each track call answers
// with the next scripted list of targets.
#pragma once

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "human_action/GXTrackerBase.h"

namespace trackertest {

struct ScriptTarget {
  cv_rect_t rect;
  std::vector<float> points;  // x, y, z triples
  int id;
  int label = 0;     // the detection's label
  float score = 0;   // the landmarks' score
  int cls = 0;       // the landmarks' label (a hand's class index)
  float cls_score = 0;  // the landmarks' label score
};

struct TrackCall {
  int width, height, pixel_format, stride;
  const unsigned char* data;
  int orientation;
  int64_t timestamp_sec;
  bool with_targets;
  std::vector<int> given_ids;
};

// The scripted library; one at a time, installed for its lifetime.
class ScriptedLibrary {
 public:
  ScriptedLibrary();
  ~ScriptedLibrary();

  void Push(std::vector<ScriptTarget> targets) { frames.push_back(std::move(targets)); }
  // The last n options set (fewer when fewer were), in order.
  std::vector<std::pair<int, int>> LastParams(size_t n) const {
    return {params.end() - static_cast<std::ptrdiff_t>(std::min(n, params.size())), params.end()};
  }

  std::mutex lock;
  std::deque<std::vector<ScriptTarget>> frames;
  std::vector<TrackCall> tracks;
  std::vector<std::pair<int, int>> params;  // option, value
  std::vector<std::vector<int>> removed;
  std::vector<int> resets;
  int destroyed = 0;
  int detectors_destroyed = 0;
  int live_arrays = 0;
  int param_value = 0;  // answered by get_param
  int param_code = 0;   // returned by set_param
  // When 0 or more: a score threshold (option 7) outside 0..limit
  // thousandths is refused with -1, as the tracking library refuses one
  // above 10000.
  int threshold_limit = -1;

 private:
  const dovoradad::GXTrackingLibrary* previous_;
};

// A hand-like tracker: kind 5 working image unless told otherwise; its
// records are copies of the targets trackImpl was given.
class TestTracker : public dovoradad::GXTrackerBase {
 public:
  explicit TestTracker(uint32_t config, int kind = 5, int limit = 32);
  ~TestTracker() override;

  const void* results() override { return records.empty() ? nullptr : records.data(); }
  int addModel(cv_common_model_t package) override;
  int trackImpl(const cv_image_t* frame, cv_target_t* targets, int count,
                uint64_t config) override;
  int extraTrackPasses(const cv_target_t*, int) override { return extra_passes; }

  std::vector<cv_target_t> records;
  std::vector<std::vector<float>> record_points;
  cv_image_t last_frame{};
  int impl_calls = 0;
  int extra_passes = 0;
};

}  // namespace trackertest
