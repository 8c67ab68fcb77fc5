// Interfaces of the tracking framework: the per-target tracker a handle
// drives, the factory a handle makes its per-target trackers with, and the
// tracker handle itself.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "vizov/compact_track/tracking_records.h"

namespace vizov {

// Per-target tracker: owns its targets and turns detections into targets.
// Driven by one thread at a time.
template <typename D, typename R>
class TrackerBase {
 public:
  using target_type = tracked_target<D, R>;
  using target_list = tracked_target_list<D, R>;

  TrackerBase() = default;
  TrackerBase(const TrackerBase&) = delete;
  TrackerBase& operator=(const TrackerBase&) = delete;

  // Targets whose score falls below the threshold are dropped by Track.
  virtual float GetScoreThreshold() = 0;
  virtual void SetScoreThreshold(float threshold) = 0;
  virtual int GetDuplicateRemovalMode() = 0;
  virtual void SetDuplicateRemovalMode(int mode) = 0;
  // Turns the first `count` detections, made on detect_image, into new
  // targets on frame (boxes mapped back through scale, the roi's origin and
  // the orientation), adding only while fewer than max_targets are held.
  // Returns the number added.
  virtual int AddTargets(const cv_image_t* detect_image, D* results, int count, int max_targets,
                         const cv_image_t* frame, cv_orientation orientation, float scale,
                         const cv_rect_t* roi) = 0;
  virtual void RemoveTargets(const std::set<int64_t>& ids) = 0;
  // Appends every given target that duplicates none held before the call;
  // afterwards the id counter is above every id held.
  virtual void MergeTargets(const target_list& targets, const cv_image_t* frame) = 0;
  // Exchanges the targets with the vector's contents; afterwards the id
  // counter is above every id held. frame may be null.
  virtual void SetTargets(target_list& targets, const cv_image_t* frame) = 0;
  // Follows every target into the frame and drops the ones it loses.
  virtual void Track(const cv_image_t* frame) = 0;
  virtual int GetPointsNum() = 0;
  // Valid until the next change of the targets.
  virtual const target_list& GetTargets() = 0;
  virtual int GetTargetCount() = 0;
  virtual target_type* GetTarget(int index) = 0;
  virtual void Reset() = 0;
  virtual ~TrackerBase() = default;

  // Held targets the latest AddTargets fitted anew from a detection, kept
  // under their ids (a tracker that never does leaves it empty); taking
  // empties it. The two-thread handle carries them from its worker's tracker
  // to its main one, where they replace the held fits.
  std::set<int64_t> TakeRefitted() {
    std::set<int64_t> out;
    out.swap(refitted_);
    return out;
  }

 protected:
  std::set<int64_t> refitted_;
};

// Makes per-target trackers for one handle; needed only while the handle is
// built, and never deleted through this base.
template <typename D, typename R>
class TrackerBaseFactory {
 public:
  virtual std::unique_ptr<TrackerBase<D, R>> Create() = 0;

 protected:
  ~TrackerBaseFactory() = default;
};

// Tracker handle: follows targets from frame to frame and detects new ones
// on its schedule. One thread drives a handle at a time.
template <typename D, typename R>
class TrackerAbstract {
 public:
  using target_list = tracked_target_list<D, R>;
  using base_tracker = TrackerBase<D, R>;

  TrackerAbstract() = default;
  TrackerAbstract(const TrackerAbstract&) = delete;
  TrackerAbstract& operator=(const TrackerAbstract&) = delete;

  // The returned targets stay valid until the next call that changes them.
  virtual const target_list& Track(const cv_image_t* frame, const detect_info* info) = 0;
  virtual const target_list& GetResult() = 0;
  virtual ~TrackerAbstract() = default;
  virtual int GetPointsNum() = 0;
  // n <= 0 changes nothing; otherwise the limit becomes min(n, 32). Returns
  // the limit after the call.
  virtual int SetMaxTargetCount(int n) = 0;
  virtual int GetMaxTargetCount() = 0;
  virtual int GetDetectInterval() = 0;
  // 0 when stored; CV_E_INVALIDARG (and no change) below the handle's
  // minimum.
  virtual int SetDetectInterval(int val) = 0;
  // An empty callable removes the filter.
  virtual void SetDetectFilter(DetectFilter<D> filter) = 0;
  // The next Track below the limit detects.
  virtual void ResetDetection() = 0;
  virtual void RemoveTargets(const std::set<int64_t>& ids) = 0;
  // 0, or the code of the failure that stopped the handle.
  virtual int GetStatus() = 0;
  virtual void Reset() = 0;
  // The handle takes the given targets; the vector receives the previous
  // ones.
  virtual void SetTargets(target_list& targets) = 0;
  // The per-target trackers, owned by the handle; the calling thread's
  // first. Settings on them go through ConfigureTrackers.
  virtual std::vector<base_tracker*> GetTrackers() = 0;
  // Runs `change` on every per-target tracker while no other thread of the
  // handle uses them: the way to change per-target settings. A worker busy
  // with a request finishes it first; `change` must not call the handle.
  virtual void ConfigureTrackers(const std::function<void(base_tracker*)>& change) = 0;
};

}  // namespace vizov
