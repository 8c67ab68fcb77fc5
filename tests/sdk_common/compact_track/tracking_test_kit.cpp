/*
 * Implements the scripted tracker, factory and detector together with the log and gate that let a
 * test watch and pause them. A tracker call writes its log line before it changes any targets, so
 * the counts in a line describe the state on entry. The detector records its input, waits at the
 * gate and only then takes its next scripted step. Logs, gates and the detector's lists have their
 * own mutexes, but the tracker's targets and ids have none, so calls on one tracker must not
 * overlap.
 */
#include "tracking_test_kit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cv_common_exception.h"
#include "vizov/compact_track/restore_coordinates.h"

namespace vizov {
namespace testkit {

cv_detection_result_t Box(int left, int top, int right, int bottom, float score) {
  cv_detection_result_t d{};
  d.rect = {left, top, right, bottom};
  d.score = score;
  return d;
}

void ImageDeleter::operator()(cv_image_t* image) const { cv_image_release(image); }

Image MakeImage(int width, int height, int format) {
  cv_image_t* image = nullptr;
  if (cv_image_allocate(width, height, format, &image) != CV_OK) return nullptr;
  return Image(image);
}

void CallLog::Write(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(line);
}

std::vector<std::string> CallLog::Lines() {
  // Returns a copy taken under the lock, so the caller can walk it while other threads keep
  // writing.
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

int CallLog::Count(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& s) {
    return s.compare(0, prefix.size(), prefix) == 0;
  }));
}

void FakeTracker::Write(const std::string& line) { log_->Write(line); }

void FakeTracker::SetScoreThreshold(float t) {
  threshold_ = t;
  Write("SetScoreThreshold");
}

void FakeTracker::RaiseNextId() {
  // Only ever raises the counter: with targets 3 and 7 held, the next id becomes at least 8. Ids
  // brought in from another tracker then cannot be handed out again.
  for (const Target& t : targets_) next_id_ = std::max(next_id_, t.id + 1);
}

int FakeTracker::AddTargets(const cv_image_t* detect_image, D* results, int count,
                            int max_targets, const cv_image_t* frame, cv_orientation orientation,
                            float scale, const cv_rect_t* roi) {
  char line[256];
  std::snprintf(line, sizeof(line), "AddTargets %dx%d n=%d max=%d orient=%d scale=%g roi=", 
                detect_image->width, detect_image->height, count, max_targets,
                static_cast<int>(orientation), scale);
  std::string s = line;
  if (roi != nullptr) {
    std::snprintf(line, sizeof(line), "%d,%d,%d,%d", roi->left, roi->top, roi->right,
                  roi->bottom);
    s += line;
  } else {
    s += "null";
  }
  s += frame != nullptr ? "" : " frame=null";
  Write(s);
  // The set describes the latest call only, so it is emptied even when nothing is refitted.
  this->refitted_.clear();
  if (!refit_on_add.empty()) {
    for (Target& t : targets_) {
      const auto refit = refit_on_add.find(t.id);
      // A scripted id that is not held is skipped, and the script is still cleared below.
      if (refit == refit_on_add.end()) continue;
      t.detect_result.rect = refit->second;
      this->refitted_.insert(t.id);
    }
    refit_on_add.clear();
    return 0;
  }
  int added = 0;
  // max_targets limits the targets held, not those added: with 2 held, a limit of 3 and 4
  // detections, one is added.
  for (int i = 0; i < count && GetTargetCount() < max_targets; ++i) {
    Target t;
    t.detect_result = results[i];
    // Only the region's corner matters for mapping back; its right and bottom are just logged.
    const int origin[2] = {roi ? roi->left : 0, roi ? roi->top : 0};
    restore_target_coordinates(&t.detect_result.rect, nullptr, 0, detect_image->width,
                               detect_image->height, orientation, roi ? origin : nullptr, scale);
    t.result.score = results[i].score;
    t.id = next_id_++;
    targets_.push_back(std::move(t));
    ++added;
  }
  return added;
}

void FakeTracker::RemoveTargets(const std::set<int64_t>& ids) {
  // Logs how many ids were asked for, which may exceed the number of targets removed.
  Write("RemoveTargets n=" + std::to_string(ids.size()));
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [&](const Target& t) { return ids.count(t.id) != 0; }),
                 targets_.end());
}

void FakeTracker::MergeTargets(const TargetList& targets, const cv_image_t* frame) {
  Write("MergeTargets n=" + std::to_string(targets.size()) +
        " t=" + std::to_string(frame ? frame->timestamp_sec : -1));
  // Ids are collected before anything is appended, and a target already held wins over an incoming
  // one with the same id.
  std::set<int64_t> held;
  for (const Target& t : targets_) held.insert(t.id);
  for (const Target& t : targets) {
    if (held.count(t.id) == 0) targets_.push_back(t);
  }
  RaiseNextId();
}

void FakeTracker::SetTargets(TargetList& targets, const cv_image_t* frame) {
  Write("SetTargets n=" + std::to_string(targets.size()) + (frame ? "" : " frame=null"));
  // The caller's list receives the targets held until now.
  targets_.swap(targets);
  RaiseNextId();
}

void FakeTracker::Track(const cv_image_t* frame) {
  Write("Track t=" + std::to_string(frame ? frame->timestamp_sec : -1) +
        " n=" + std::to_string(targets_.size()));
  tracked_frames.push_back(frame);
  // The frame is logged and recorded before the gate, so a test that has waited for the entry can
  // already read both while Track is held here.
  if (track_gate != nullptr) track_gate->Pass();
  if (!lose_on_track.empty()) {
    RemoveTargets(lose_on_track);
    lose_on_track.clear();
  }
}

void FakeTracker::Reset() {
  Write("Reset");
  // next_id_ is kept, so ids from before a reset are not reused.
  targets_.clear();
}

std::unique_ptr<TrackerBase<D, R>> FakeFactory::Create() {
  // A failing call adds nothing to made, so later calls also throw until fail_at is changed.
  if (static_cast<int>(made.size()) == fail_at) throw CV_Common_Exception("no tracker", -8);
  logs.push_back(std::make_shared<CallLog>());
  auto tracker = std::make_unique<FakeTracker>(static_cast<int>(made.size()), logs.back());
  made.push_back(tracker.get());
  return tracker;
}

void ScriptedDetector::Push(Step step) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(std::move(step));
}

std::vector<DetectCall> ScriptedDetector::Calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

int ScriptedDetector::CallCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(calls_.size());
}

void Gate::SetBlocking(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  blocking_ = on;
  cv_.notify_all();
}

void Gate::Release(int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  permits_ += n;
  cv_.notify_all();
}

void Gate::WaitEntered(int n) {
  // Entries are counted from the gate's creation and never reset, so n is a running total.
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [&] { return entered_ >= n; });
}

int Gate::Entered() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entered_;
}

void Gate::Pass() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++entered_;
  // Callers waiting for entries and callers waiting for permits share one condition variable, so
  // every waiter is woken to recheck its own condition.
  cv_.notify_all();
  cv_.wait(lock, [&] { return !blocking_ || permits_ > 0; });
  // A caller let through because blocking was switched off uses up no permit.
  if (blocking_) --permits_;
}

int ScriptedDetector::Detect(const cv_image_t* image, D** out, int* count) {
  Step step;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    DetectCall call;
    call.width = image->width;
    call.height = image->height;
    call.format = image->pixel_format;
    call.timestamp_sec = image->timestamp_sec;
    // GRAY8 has one byte per pixel, so width bytes are exactly the first row; for other formats
    // first_row stays empty.
    if (image->pixel_format == CV_PIX_FMT_GRAY8) {
      call.first_row.assign(image->data, image->data + image->width);
    }
    calls_.push_back(std::move(call));
  }
  // Passed without holding the mutex, so a test can read the calls or push the step for this very
  // call while it is blocked.
  gate.Pass();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!script_.empty()) {
      step = std::move(script_.front());
      script_.pop_front();
    }
  }
  if (step.throws) throw CV_Common_Exception("scripted detector failure", step.code);
  // On failure the outputs are left as the caller passed them.
  if (step.code != 0) return step.code;
  *count = static_cast<int>(step.boxes.size());
  *out = nullptr;
  // The caller gets an array made with new[] and must free it with delete[]; no boxes means a null
  // pointer and a count of 0.
  if (!step.boxes.empty()) {
    *out = new D[step.boxes.size()];
    std::copy(step.boxes.begin(), step.boxes.end(), *out);
  }
  return 0;
}

}  // namespace testkit
}  // namespace vizov
