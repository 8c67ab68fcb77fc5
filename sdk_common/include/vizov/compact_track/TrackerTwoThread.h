// Tracker handle for video: the calling thread only follows the targets it
// has, while a worker thread started with the handle detects new targets (and
// held ones its per-target tracker fits anew from a detection) and tracks
// them forward over the frames the calling thread has passed (catch-up
// requests, scheduled by a strategy) until they can be merged.
//
// Locks: the queue's mutex, the result slot's mutex and the worker guard are
// never held together. The worker holds the guard while it runs one request;
// calling-thread changes of what the worker uses (filter, limit, per-target
// settings) take it, so they never race with a request in progress.
//
// Threads: the public calls come from one calling thread at a time (the
// handle's owner serialises them); only the worker runs beside them, and
// destruction waits for it.
#pragma once

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "cv_common_exception.h"
#include "vizov/compact_track/TrackerSimple.h"
#include "vizov/compact_track/request_queue.h"

namespace vizov {

enum tracker_state : int32_t {
  STATE_WAITING = 0,  // a detection request is outstanding
  STATE_IDLE = 1,
  STATE_FAILED = 2,  // the worker stopped; only destruction follows
};

// A frame the worker can keep: a packed copy carrying the frame's time
// stamp, or null (logged) when the copy cannot be made.
std::shared_ptr<cv_image_t> CopyFrameForWorker(const cv_image_t* frame);
void LogTrackerWorkerFailure(int code, const char* what);

template <typename D, typename R>
class TrackerTwoThread : public TrackerAbstract<D, R> {
 public:
  using typename TrackerAbstract<D, R>::target_list;
  using typename TrackerAbstract<D, R>::base_tracker;
  using message = track_message<D, R>;
  using result = worker_result<D, R>;
  using ReleaseHook = std::function<void(cv_image_t*)>;

  // Decides, on the calling thread, when a waiting frame is posted as a
  // catch-up request.
  class TrackerSampleStrategy {
   public:
    virtual void SetTracker(TrackerTwoThread* tracker) = 0;
    // Every request, before it is queued.
    virtual void OnRequestPosted(const message& m) = 0;
    // r: the result taken on this frame, or null.
    virtual bool ShouldSample(const cv_image_t* frame, const result* r) = 0;
    virtual ~TrackerSampleStrategy() = default;
  };

  static constexpr int64_t kQueueCapacity = 20;
  static constexpr size_t kTrackTimes = 9;

  // The detector is not owned and must outlive the handle. A worker that
  // cannot start throws CV_Common_Exception (-3).
  TrackerTwoThread(DetectorBase<D>* detector, int detect_size, TrackerBaseFactory<D, R>& factory,
                   std::unique_ptr<TrackerSampleStrategy> strategy)
      : queue_(kQueueCapacity),
        worker_(detector, detect_size, factory),
        main_tracker_(factory.Create()),
        strategy_(std::move(strategy)) {
    if (!main_tracker_) throw CV_Common_Exception("the factory made no per-target tracker", -8);
    if (!strategy_) throw CV_Common_Exception("no catch-up strategy", -1);
    strategy_->SetTracker(this);
    SetMaxTargetCount(1);
    try {
      thread_ = std::thread(&TrackerTwoThread::WorkerMain, this);
    } catch (const std::system_error& e) {
      LogTrackerWorkerFailure(-3, e.what());
      throw CV_Common_Exception("cannot start the tracking worker", -3);
    }
  }

  // Drops the queued requests, lets the worker finish the one it runs and
  // joins it.
  ~TrackerTwoThread() override {
    queue_.Clear();
    queue_.Quit();
    if (thread_.joinable()) thread_.join();
    std::unique_ptr<result> left = TakeResult();
  }

  const target_list& Track(const cv_image_t* frame, const detect_info* info_in) override {
    int32_t state = state_.load();
    // A frame without pixels cannot be handed to the worker: nothing runs.
    if (state == STATE_FAILED || frame == nullptr || frame->data == nullptr) {
      return main_tracker_->GetTargets();
    }
    const detect_info info = info_in != nullptr ? *info_in : detect_info();
    const int limit = GetMaxTargetCount();
    const int64_t id = ++frame_id_counter_;

    if (force_detect_) {
      main_tracker_->Track(frame);
      state = state_.load();
      if (state == STATE_FAILED) return main_tracker_->GetTargets();
      if (state != STATE_IDLE || main_tracker_->GetTargetCount() < limit) {
        if (!PostRequest(MSG_DETECT, id, frame, info)) return main_tracker_->GetTargets();
        ChangeState(state, STATE_WAITING);
      }
      force_detect_ = false;
      return main_tracker_->GetTargets();
    }

    state = state_.load();
    if (state == STATE_IDLE) {
      main_tracker_->Track(frame);
      if (main_tracker_->GetTargetCount() < limit && id - last_detect_id_ >= detect_interval_ &&
          PostRequest(MSG_DETECT, id, frame, info)) {
        ChangeState(STATE_IDLE, STATE_WAITING);
      }
    } else if (state == STATE_WAITING) {
      std::unique_ptr<result> r = TakeResult();
      if (r != nullptr && r->frame_id_ >= last_detect_id_) {
        if (r->targets_->empty()) {
          queue_.Clear();
          ChangeState(STATE_WAITING, STATE_IDLE);
        } else {
          if (r->tracked_count_ >= 1 && r->track_time_us_ >= 0) {
            track_times_.push_back(r->track_time_us_ / r->tracked_count_);
            if (track_times_.size() > kTrackTimes) track_times_.pop_front();
          }
          if (r->frame_id_ == last_posted_id_) {
            MergeResult(*r);
            ChangeState(STATE_WAITING, STATE_IDLE);
          } else if (strategy_->ShouldSample(frame, r.get())) {
            PostRequest(MSG_CATCH_UP, id, frame, info);
          }
        }
      } else if (strategy_->ShouldSample(frame, nullptr)) {
        PostRequest(MSG_CATCH_UP, id, frame, info);
      }
      main_tracker_->Track(frame);
    }
    return main_tracker_->GetTargets();
  }

  const target_list& GetResult() override { return main_tracker_->GetTargets(); }
  int GetPointsNum() override { return main_tracker_->GetPointsNum(); }

  int SetMaxTargetCount(int n) override {
    std::lock_guard<std::mutex> guard(worker_guard_);
    return worker_.SetMaxTargetCount(n);
  }
  // Written only on the calling thread, so read there without the guard.
  int GetMaxTargetCount() override { return worker_.target_limit_; }
  int GetDetectInterval() override { return detect_interval_; }
  int SetDetectInterval(int val) override {
    if (val < 0) return CV_E_INVALIDARG;
    detect_interval_ = val;
    return CV_OK;
  }
  void SetDetectFilter(DetectFilter<D> filter) override {
    std::lock_guard<std::mutex> guard(worker_guard_);
    worker_.SetDetectFilter(std::move(filter));
  }
  void ResetDetection() override { force_detect_ = true; }
  void RemoveTargets(const std::set<int64_t>& ids) override { main_tracker_->RemoveTargets(ids); }
  int GetStatus() override { return state_.load() == STATE_FAILED ? error_code_ : 0; }
  void Reset() override {
    main_tracker_->Reset();
    worker_.RestartDetector();
  }
  void SetTargets(target_list& targets) override { main_tracker_->SetTargets(targets, nullptr); }
  std::vector<base_tracker*> GetTrackers() override {
    return {main_tracker_.get(), worker_.tracker_.get()};
  }
  void ConfigureTrackers(const std::function<void(base_tracker*)>& change) override {
    std::lock_guard<std::mutex> guard(worker_guard_);
    change(main_tracker_.get());
    change(worker_.tracker_.get());
  }

  TrackerSampleStrategy* GetStrategy() { return strategy_.get(); }
  // Requests the queue holds before catch-up requests are dropped; below 1
  // refused.
  int SetQueueCapacity(int64_t n) {
    if (n < 1) return CV_E_INVALIDARG;
    queue_.SetCapacity(n);
    return CV_OK;
  }
  // With a hook, requests share the caller's frame instead of copying it;
  // the hook releases each posted frame once, on either thread.
  void SetReleaseHook(ReleaseHook hook) { release_hook_ = std::move(hook); }

  // For the strategies (calling thread): newest per-target tracking times
  // of the worker in microseconds, and the request queue.
  const std::deque<int64_t>& track_times() const { return track_times_; }
  request_queue<D, R>& queue() { return queue_; }
  // Frame id of the result waiting in the slot, 0 when there is none.
  int64_t PendingResultFrameId() {
    std::lock_guard<std::mutex> lock(result_mutex_);
    return result_ ? result_->frame_id_ : 0;
  }

 private:
  // The calling thread's idle and waiting stores never overwrite a failure
  // the worker stored meanwhile.
  void ChangeState(int32_t from, int32_t to) { state_.compare_exchange_strong(from, to); }

  // The first failure's code stays; either thread may fail the handle.
  void Fail(int code, const char* what) {
    if (fail_claimed_.exchange(true)) return;
    LogTrackerWorkerFailure(code, what);
    error_code_ = code;
    state_.store(STATE_FAILED);
  }

  bool PostRequest(int32_t kind, int64_t id, const cv_image_t* frame, const detect_info& info) {
    std::unique_ptr<target_list> targets;
    if (kind == MSG_DETECT) {
      last_detect_id_ = id;
      queue_.Clear();
      targets = std::make_unique<target_list>(main_tracker_->GetTargets());
    }
    message m;
    if (release_hook_) {
      m.image_ = std::shared_ptr<cv_image_t>(const_cast<cv_image_t*>(frame), release_hook_);
    } else {
      m.image_ = CopyFrameForWorker(frame);
      if (!m.image_) {
        Fail(CV_E_OUTOFMEMORY, "frame copy");
        return false;
      }
    }
    m.info_ = info;
    m.targets_ = std::move(targets);
    m.frame_id_ = id;
    m.kind_ = kind;
    strategy_->OnRequestPosted(m);
    last_posted_id_ = id;
    queue_.Push(std::move(m));
    return true;
  }

  void WorkerMain() {
    for (;;) {
      message m = queue_.Pop();
      if (m.kind_ == MSG_QUIT || state_.load() == STATE_FAILED) return;
      int code = -4;
      char what[256] = "unknown exception";  // the exception is gone when Fail logs
      try {
        PostResult(ProcessRequest(m));
        continue;
      } catch (const std::bad_alloc& e) {
        code = CV_E_OUTOFMEMORY;
        std::snprintf(what, sizeof(what), "%s", e.what());
      } catch (const CV_Common_DEV_Exception& e) {
        if (e.code() != 0) code = e.code();
        std::snprintf(what, sizeof(what), "%s", e.what());
      } catch (const std::exception& e) {
        std::snprintf(what, sizeof(what), "%s", e.what());
      } catch (...) {
      }
      Fail(code, what);
      return;
    }
  }

  std::unique_ptr<result> ProcessRequest(message& m) {
    auto r = std::make_unique<result>();
    std::lock_guard<std::mutex> guard(worker_guard_);
    base_tracker& tracker = *worker_.tracker_;
    if (m.kind_ == MSG_DETECT) {
      DZ_ASSERT(m.targets_);
      std::set<int64_t> ids;
      for (const auto& t : *m.targets_) ids.insert(t.id);
      tracker.SetTargets(*m.targets_, m.image_.get());
      worker_.DetectAndAdd(m.image_.get(), m.info_);
      // The detection's new targets remain, and the held ones it fitted
      // anew: on the calling thread such a fit replaces the held one at
      // once, here at the merge. Dropped with the others, it was lost, and a
      // held fit settled on part of a face after a zoom stayed there.
      for (const int64_t id : tracker.TakeRefitted()) ids.erase(id);
      tracker.RemoveTargets(ids);
    } else {
      const auto t0 = std::chrono::steady_clock::now();
      r->tracked_count_ = tracker.GetTargetCount();
      tracker.Track(m.image_.get());
      const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - t0)
                             .count();
      r->track_time_us_ = us == 0 ? 1000 : us;
    }
    r->targets_ = std::make_unique<target_list>(tracker.GetTargets());
    r->image_ = m.image_;
    r->info_ = m.info_;
    r->frame_id_ = m.frame_id_;
    r->kind_ = m.kind_;
    return r;
  }

  // A result's target under an id the main tracker holds is that target
  // fitted anew on the worker (see ProcessRequest): it replaces the held one.
  void MergeResult(const result& r) {
    std::set<int64_t> refitted;
    for (const auto& held : main_tracker_->GetTargets()) {
      for (const auto& t : *r.targets_)
        if (t.id == held.id) refitted.insert(t.id);
    }
    if (!refitted.empty()) main_tracker_->RemoveTargets(refitted);
    main_tracker_->MergeTargets(*r.targets_, r.image_.get());
  }

  // An untaken result is replaced by the newer one, destroyed outside the
  // lock.
  void PostResult(std::unique_ptr<result> r) {
    std::unique_ptr<result> previous;
    std::lock_guard<std::mutex> lock(result_mutex_);
    previous = std::move(result_);
    result_ = std::move(r);
  }

  std::unique_ptr<result> TakeResult() {
    std::lock_guard<std::mutex> lock(result_mutex_);
    return std::move(result_);
  }

  request_queue<D, R> queue_;
  // The worker's tracker: its per-target tracker, detector, size code and
  // filter serve the worker; its limit is the handle's.
  TrackerSimple<D, R> worker_;
  std::unique_ptr<base_tracker> main_tracker_;
  std::unique_ptr<TrackerSampleStrategy> strategy_;
  std::deque<int64_t> track_times_;
  int detect_interval_ = 0;
  std::atomic<int32_t> state_{STATE_IDLE};
  std::atomic<bool> fail_claimed_{false};
  int error_code_ = 0;  // written before STATE_FAILED is stored
  int64_t frame_id_counter_ = 0;
  std::unique_ptr<result> result_;
  std::mutex result_mutex_;
  int64_t last_posted_id_ = 0;
  int64_t last_detect_id_ = 0;
  bool force_detect_ = true;
  ReleaseHook release_hook_;
  std::mutex worker_guard_;
  std::thread thread_;
};

}  // namespace vizov
