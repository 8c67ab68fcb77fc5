// Stand-ins for the tracking framework's collaborators: a per-target tracker
// that logs every call with its arguments, the factory that makes it, and a
// detector that returns scripted boxes per call and can block or fail.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "detector_base.h"
#include "vizov/compact_track/sample_strategies.h"

namespace vizov {
namespace testkit {

using D = cv_detection_result_t;
using R = landmarks_result;
using Target = tracked_target<D, R>;
using TargetList = tracked_target_list<D, R>;
using TwoThread = TrackerTwoThread<D, R>;
using Message = track_message<D, R>;
using Result = worker_result<D, R>;

cv_detection_result_t Box(int left, int top, int right, int bottom, float score = 0.9f);

struct ImageDeleter {
  void operator()(cv_image_t* image) const;
};
using Image = std::unique_ptr<cv_image_t, ImageDeleter>;
// A zeroed image; GRAY8 unless told.
Image MakeImage(int width, int height, int format = CV_PIX_FMT_GRAY8);

// Latch between a test and a worker thread: while blocking, every Pass()
// waits for one Release(). Counts the calls that entered.
class Gate {
 public:
  void SetBlocking(bool on);
  void Release(int n = 1);
  // Waits until `n` calls have entered Pass().
  void WaitEntered(int n);
  int Entered();
  void Pass();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int entered_ = 0;
  bool blocking_ = false;
  int permits_ = 0;
};

// Lines of text, appended and read from any thread; outlives the tracker
// that writes it.
class CallLog {
 public:
  void Write(const std::string& line);
  std::vector<std::string> Lines();
  // Lines whose text starts with `prefix`.
  int Count(const std::string& prefix);

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Per-target tracker whose every call is logged as a line of text. Targets
// it adds get the detection's box mapped into the frame and fresh ids;
// Track drops the targets listed in `lose_on_track`.
class FakeTracker : public TrackerBase<D, R> {
 public:
  FakeTracker(int index, std::shared_ptr<CallLog> log) : index_(index), log_(std::move(log)) {}

  float GetScoreThreshold() override { return threshold_; }
  void SetScoreThreshold(float t) override;
  int GetDuplicateRemovalMode() override { return mode_; }
  void SetDuplicateRemovalMode(int mode) override { mode_ = mode; }
  int AddTargets(const cv_image_t* detect_image, D* results, int count, int max_targets,
                 const cv_image_t* frame, cv_orientation orientation, float scale,
                 const cv_rect_t* roi) override;
  void RemoveTargets(const std::set<int64_t>& ids) override;
  void MergeTargets(const TargetList& targets, const cv_image_t* frame) override;
  void SetTargets(TargetList& targets, const cv_image_t* frame) override;
  void Track(const cv_image_t* frame) override;
  int GetPointsNum() override { return 3; }
  const TargetList& GetTargets() override { return targets_; }
  int GetTargetCount() override { return static_cast<int>(targets_.size()); }
  Target* GetTarget(int index) override { return &targets_[index]; }
  void Reset() override;

  std::vector<std::string> Log() { return log_->Lines(); }
  int Count(const std::string& prefix) { return log_->Count(prefix); }
  int index() const { return index_; }
  // Ids Track drops the next time it runs.
  std::set<int64_t> lose_on_track;
  // The next AddTargets fits these held targets anew at the given boxes,
  // keeping their ids (as a detection framing a held face at another size
  // does), and adds no target.
  std::map<int64_t, cv_rect_t> refit_on_add;
  // Frames passed to Track, in order (by address).
  std::vector<const cv_image_t*> tracked_frames;
  // When set, Track passes it first (set before the tracker runs elsewhere).
  Gate* track_gate = nullptr;

 private:
  void Write(const std::string& line);
  void RaiseNextId();

  const int index_;
  float threshold_ = 0.f;
  int mode_ = 0;
  TargetList targets_;
  int64_t next_id_ = 0;
  std::shared_ptr<CallLog> log_;
};

// Makes FakeTrackers numbered 0, 1, ... and remembers them (the handle owns
// them).
class FakeFactory : public TrackerBaseFactory<D, R> {
 public:
  std::unique_ptr<TrackerBase<D, R>> Create() override;
  std::vector<FakeTracker*> made;
  std::vector<std::shared_ptr<CallLog>> logs;  // one per tracker made
  int fail_at = -1;  // the Create call (0-based) that throws CV_Common_Exception(-8)
};

// What the detector saw in one call.
struct DetectCall {
  int width = 0;
  int height = 0;
  int format = 0;
  int64_t timestamp_sec = 0;
  std::vector<uint8_t> first_row;  // bytes of the first row
};

// Scripted detector: each call takes the next entry of `script` (boxes, or a
// failure code); with the script used up it finds nothing. Each call passes
// `gate` after recording what it saw.
class ScriptedDetector : public DetectorBase<D> {
 public:
  struct Step {
    std::vector<D> boxes;
    int code = 0;       // non-zero: Detect returns it
    bool throws = false;  // throw CV_Common_Exception(code) instead
  };
  bool Init(ModelPackage*) override { return true; }
  bool InitFromModel(ModelPackage*) override { return true; }
  int Detect(const cv_image_t* image, D** out, int* count) override;
  void Restart() override { restarts.fetch_add(1); }

  void Push(Step step);
  void PushBoxes(std::vector<D> boxes) { Push(Step{std::move(boxes), 0, false}); }
  std::vector<DetectCall> Calls();
  int CallCount();

  Gate gate;
  std::atomic<int> restarts{0};

 private:
  std::mutex mutex_;
  std::deque<Step> script_;
  std::vector<DetectCall> calls_;
};

}  // namespace testkit
}  // namespace vizov
