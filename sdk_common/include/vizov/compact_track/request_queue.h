// Requests of a two-thread tracker for its worker, and the worker's results.
// The queue is bounded: when full, old catch-up requests are dropped evenly
// over the queued frames instead of blocking the caller. Messages leave the
// queue's lock before they are destroyed (destroying one may release a
// caller's frame through its hook).
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "dz/assert.h"
#include "vizov/compact_track/frame_time.h"
#include "vizov/compact_track/tracking_records.h"

namespace vizov {

enum track_message_kind : int32_t {
  MSG_DETECT = 0,    // detect on the frame, starting from the posted targets
  MSG_CATCH_UP = 1,  // track the worker's new targets into the frame
  MSG_QUIT = 2,      // stop the worker
};

template <typename D, typename R>
struct track_message {
  std::shared_ptr<cv_image_t> image_;  // deleter: the release hook or cv_image_release
  detect_info info_{};
  // MSG_DETECT: a copy of the calling thread's targets at posting; else null.
  std::unique_ptr<tracked_target_list<D, R>> targets_;
  int64_t frame_id_ = 0;
  int32_t kind_ = MSG_QUIT;
};

// The worker's answer to one request: the request's frame, info, id and kind,
// with `targets_` now the worker's targets after the request (for a
// detection, only the ones it added).
template <typename D, typename R>
struct worker_result : track_message<D, R> {
  int64_t track_time_us_ = 0;  // time spent tracking the frame; 0 for a detection
  int32_t tracked_count_ = 0;  // targets tracked; 0 for a detection
};

template <typename D, typename R>
class request_queue {
 public:
  using message = track_message<D, R>;

  explicit request_queue(int64_t max_size = 20) : max_size_(max_size) {
    DZ_ASSERT(max_size >= 4);
    drop_cursor_ = list_.end();
  }
  request_queue(const request_queue&) = delete;
  request_queue& operator=(const request_queue&) = delete;

  // Appends m; at capacity one catch-up request after the drop cursor goes
  // first (a detection request never does).
  void Push(message m) {
    std::list<message> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    if (static_cast<int64_t>(list_.size()) >= max_size_ && !list_.empty()) {
      auto it = drop_cursor_ == list_.end() ? list_.begin() : drop_cursor_;
      if (++it == list_.end()) it = list_.begin();
      while (it != list_.end() && it->kind_ != MSG_CATCH_UP) ++it;
      if (it != list_.end()) {
        drop_cursor_ = std::next(it);
        dropped.splice(dropped.end(), list_, it);
      } else {
        drop_cursor_ = list_.end();
      }
    }
    list_.push_back(std::move(m));
    cv_.notify_one();
    // `dropped` is destroyed after the lock is released (declared first).
  }

  // The oldest request; blocks while there is none. After Quit, a MSG_QUIT.
  message Pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return quit_ || !list_.empty(); });
    if (quit_) return message{};
    if (drop_cursor_ == list_.begin()) ++drop_cursor_;
    message m = std::move(list_.front());
    list_.pop_front();
    return m;
  }

  void Clear() {
    std::list<message> removed;
    std::lock_guard<std::mutex> lock(mutex_);
    removed.splice(removed.end(), list_);
    drop_cursor_ = list_.end();
  }

  // Walking from the newest request back, removes every catch-up request
  // closer than spacing_us (frame time) to the last one kept. The newest
  // and every detection request stay.
  void Thin(int64_t spacing_us) {
    std::list<message> removed;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!list_.empty()) {
      auto kept = std::prev(list_.end());
      int64_t ref = FrameTimeUs(kept->image_.get());
      while (kept != list_.begin()) {
        auto older = std::prev(kept);
        const int64_t t = FrameTimeUs(older->image_.get());
        if (older->kind_ == MSG_CATCH_UP && SaturatingSub(ref, t) < spacing_us) {
          removed.splice(removed.begin(), list_, older);
        } else {
          ref = t;
          kept = older;
        }
      }
    }
    drop_cursor_ = list_.end();
  }

  // Makes every Pop, waiting or later, return MSG_QUIT.
  void Quit() {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    cv_.notify_all();
  }

  // Set and read by the calling thread only.
  void SetCapacity(int64_t n) { max_size_ = n; }
  int64_t capacity() const { return max_size_; }

  // (kind, frame id) of every queued request, oldest first.
  std::vector<std::pair<int32_t, int64_t>> Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<int32_t, int64_t>> out;
    for (const message& m : list_) out.emplace_back(m.kind_, m.frame_id_);
    return out;
  }

 private:
  int64_t max_size_;
  std::list<message> list_;
  typename std::list<message>::iterator drop_cursor_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool quit_ = false;
};

}  // namespace vizov
