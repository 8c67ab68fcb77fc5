// Base of the per-target trackers of the human-action layer (hands, feet,
// wrists, faces, cats and dogs): one detector and one compact tracking handle,
// a private image manager for the working image, one frame at a time under
// the tracker's mutex (a busy tracker skips the frame), image and video mode,
// the target limit, the adaptive detection interval, frame skipping and the
// mapping of targets back to the frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "cv_common_detection.h"
#include "cv_common_tracking_compact_common.h"
#include "human_action/GXImage.h"

namespace dovoradad {

// The tracking library's entries the trackers call. Trackers take the table
// in force when they are made; tests install a scripted one.
struct GXTrackingLibrary {
  int (*set_param)(cv_compact_tracker_t* handle, int option, int value, int* out);
  int (*get_param)(cv_compact_tracker_t* handle, int option, int* out);
  int (*track)(cv_compact_tracker_t* handle, const cv_image_t* image, cv_orientation orientation,
               cv_target_t** out, int* out_count);
  int (*track_with_targets)(cv_compact_tracker_t* handle, const cv_image_t* image,
                            cv_orientation orientation, cv_target_t** targets, cv_target_t** out,
                            int* count);
  void (*reset)(cv_compact_tracker_t* handle, int force_detect);
  int (*remove_targets)(cv_compact_tracker_t* handle, int force_detect, const int* ids,
                        int count);
  void (*release_result)(cv_target_t* targets, int count);
  void (*destroy)(cv_compact_tracker_t* handle);
  void (*destroy_detector)(cv_detector_base_t* detector);
};

// The library's own entries.
const GXTrackingLibrary& gx_library_tracking_calls();
// The table new trackers take; the library's own unless one was installed.
const GXTrackingLibrary& gx_tracking_calls();
// Installs a table for trackers made from now on (null: the library's own);
// returns the one it replaces. The table must outlive those trackers.
const GXTrackingLibrary* gx_set_tracking_calls(const GXTrackingLibrary* calls);

// Throttles the "model not in memory" message of a target without a model.
class GXDetectLogBase {
 public:
  // Counts one call; true when it is the 11th, or the 251st, 501st, ... call
  // since construction or the last reset of the counter.
  bool countMissingModelCall();

  int32_t detectCounter = 0;
};

class GXTrackerBase : public GXDetectLogBase {
 public:
  // Creation configuration word of the handle: bit 18 image mode, bit 16 all
  // tracking on the calling thread.
  explicit GXTrackerBase(uint32_t config);
  virtual ~GXTrackerBase();
  GXTrackerBase(const GXTrackerBase&) = delete;
  GXTrackerBase& operator=(const GXTrackerBase&) = delete;

  // Tracks one frame: 0 when skipped or without handles, -1 for a frame
  // without pixels or of an unusable size, format or stride, the code of a
  // failed working-image preparation, else the last library call's code.
  virtual int track(const cv_image_t* frame, int rotate, uint64_t config);
  // Checks the buffer, wraps it and tracks it as above.
  virtual int track(const unsigned char* pixels, int pixel_format, int width, int height,
                    int stride, int rotate, uint64_t config);
  virtual void reset();
  // Further tracking passes over the same frame once targets appear.
  virtual int extraTrackPasses(const cv_target_t* targets, int count);
  // The first record of the derived tracker, or null.
  virtual const void* results() = 0;
  // -31 without handles, else 0 after destroying them (without locking).
  virtual int destroyHandles();
  virtual int addModel(cv_common_model_t package) = 0;
  // Builds the derived records from the first `count` targets and sets
  // resultCount.
  virtual int trackImpl(const cv_image_t* frame, cv_target_t* targets, int count,
                        uint64_t config) = 0;

  int setTargetLimit(int limit);
  int setDetectInterval(int interval);
  int setScoreThreshold(float threshold);
  // The tracking library takes thresholds in thousandths: the nearest one,
  // so 1.0 is 1000 whichever path sends it.
  static int32_t ThresholdThousandths(float threshold);
  int getTargetLimit(float* out);
  int getDetectInterval(float* out);
  int getScoreThreshold(float* out);

  bool imageMode;
  int32_t detectInterval;
  int32_t appliedDetectInterval = 0;
  int32_t targetLimit = 1;
  // NaN until set: the tracking handle's own threshold applies until then.
  float scoreThreshold;
  uint32_t trackingFlags;
  // Read by the handle without the mutex.
  std::atomic<bool> created{false};
  bool updated = false;
  std::mutex mutex;
  // Written by a frame that finds the tracker busy, without the mutex.
  std::atomic<int32_t> resultCount{0};
  int32_t lastResultCount = 0;
  int32_t processInterval = 1;
  int32_t skipCountdown = 0;
  int32_t lastFrameWidth = 0, lastFrameHeight = 0, lastRotate = 0;
  // The rotation of the caller's frame where the tracker is handed it turned
  // upright (rotate 0), set by the handle before each frame; with that of
  // the last frame tracked. A frame turned against the last has an upright
  // image of the same size, and skipped it gave targets placed in the last
  // frame's turn.
  int32_t frameTurn = 0, lastFrameTurn = 0;
  // Orientation and reduction of the image the handle last tracked (-1: none
  // yet): its targets are in that image's coordinates.
  int32_t lastOrientation = -1;
  float lastScaleX = 1.0f, lastScaleY = 1.0f;
  int32_t frameWidth = 0, frameHeight = 0, frameRotate = 0;
  bool frameSkipping = false;
  cv_detector_base_t* detector = nullptr;
  cv_compact_tracker_t* tracking = nullptr;
  std::string name;
  int32_t imageKind = 5;
  std::unique_ptr<GXImageManager> imageManager;
  float detectLongSide = 320.0f;
  bool handoverPending = false;
  cv_target_t* trackResults = nullptr;
  int32_t trackResultCount = 0;
  cv_target_t* handoverTargets = nullptr;  // borrowed
  int32_t handoverCount = 0;
  uint64_t servedBits = 0;

 protected:
  // Options 1 and 2 (and 7 once a threshold was set) on a new tracking
  // handle; the first failing code of options 1 and 2, else 0. For derived
  // addModel: a loaded (or reloaded) package runs with what the caller set,
  // before or after.
  int applyTrackingOptions();
  // Option 7 on a new tracking handle: the threshold the caller set, else
  // `unset` thousandths (none sent when negative). A threshold stored while
  // no handle could check it and refused now is logged and forgotten: the
  // handle's own threshold applies and the package still loads.
  void applyStoredScoreThreshold(int unset);
  // Whether the caller set a threshold (else the tracking handle's applies).
  bool scoreThresholdSet() const { return scoreThresholdSet_; }
  // The library table this tracker calls.
  const GXTrackingLibrary& calls() const { return *calls_; }

  // Runs with the mutex held, once a frame has found the tracker loaded and
  // before it is prepared: a derived tracker adjusts its handles here.
  virtual void beforeTrackLocked(uint64_t config);
  // The tracking back end the frame steps drive: by default the compact
  // handle through the library table. A derived tracker with another kind of
  // handle answers with cv_target_t arrays that only its backendRelease frees.
  virtual int backendTrack(const cv_image_t* image, cv_orientation orientation, cv_target_t** out,
                           int32_t* count);
  // given: the hand-over targets (may be null).
  virtual int backendTrackWithTargets(const cv_image_t* image, cv_orientation orientation,
                                      cv_target_t* given, int32_t given_count, cv_target_t** out,
                                      int32_t* count);
  virtual void backendReset(int force_detect);
  virtual int backendRemoveTargets(const int* ids, int count);
  virtual void backendRelease(cv_target_t* targets, int count);
  virtual int backendSetParam(int option, int value);

 protected:
  // Gives the last results back to the back end (a derived destructor with
  // its own back end calls it first).
  void releaseTrackResults();
  // With the mutex held, after the back end's reset: forgets the frames
  // tracked so far (results, working image, hand-over, skip phase).
  void forgetFramesLocked();
  // With the mutex held: forgets what the derived tracker keeps per target id
  // from frame to frame (steadied boxes, pose fitters, smoothed points). A
  // reset calls it, and so does every image-mode frame before its records
  // are built: each still picture numbers its targets from 0, so a history
  // kept by id would measure one picture against an unrelated earlier one.
  virtual void forgetTargetHistoriesLocked();

 private:
  int trackLocked(const cv_image_t* frame, int rotate, uint64_t config);
  int trackImageMode(const cv_image_t* image, cv_orientation orientation, int* id_base);
  int trackVideoMode(const cv_image_t* image, cv_orientation orientation);
  int adaptDetectInterval(int last_code);

  const GXTrackingLibrary* calls_;
  bool scoreThresholdSet_ = false;
};

// Maps a target from the working image (width x height, turned upright by
// `rotate`, reduced by sx, sy) back to the frame: box and key points.
void gx_map_target_back(cv_target_t* target, int width, int height, int rotate, float sx,
                        float sy);

}  // namespace dovoradad
