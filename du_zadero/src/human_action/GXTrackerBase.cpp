// The per-target tracker base: one frame through the tracking handle.
#include "human_action/GXTrackerBase.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dz/saturate.h"
#include "human_action/restore_points.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

constexpr uint32_t kImageModeBit = 0x40000;
constexpr uint32_t kCallingThreadBit = 0x10000;
constexpr uint32_t kTwoThreadDeadlineFlags = 0x110000;

// A library answer with no array counts as no targets.
void Sanitize(cv_target_t* targets, int32_t* count) {
  if (targets == nullptr || *count < 0) *count = 0;
}

int ScaleCoordinate(int v, float s) {
  return dz::saturate_f32_to_i32(std::round(static_cast<float>(v) * s));
}

// The frame checks of the image manager, with the record's stride 0 read as
// packed rows.
int CheckFrameRecord(const cv_image_t* frame, int rotate) {
  if (frame == nullptr) return gx_check_frame(nullptr, 0, 0, 0, 0);
  if (rotate < 0 || rotate > 3) {
    DZ_LOGE("invalid rotate type: %d", rotate);
    return -1;
  }
  const int64_t stride =
      frame->stride != 0 ? frame->stride : gx_default_stride(frame->pixel_format, frame->width);
  if (stride > std::numeric_limits<int32_t>::max()) return -1;
  return gx_check_frame(frame->data, frame->pixel_format, frame->width, frame->height,
                        static_cast<int>(stride));
}

}  // namespace

bool GXDetectLogBase::countMissingModelCall() {
  const bool log = detectCounter > 0 && (detectCounter == 10 || detectCounter % 250 == 0);
  if (detectCounter < std::numeric_limits<int32_t>::max()) ++detectCounter;
  return log;
}

void gx_map_target_back(cv_target_t* target, int width, int height, int rotate, float sx,
                        float sy) {
  cv_rect_t& box = target->detection.rect;
  // The points and, where the aligner gives them, its extra points.
  struct Points {
    float* xyz;
    int count;
  };
  const cv_landmarks_extra_t* extra = target->landmarks.extra;
  const Points sets[2] = {
      {target->landmarks.points, target->landmarks.points != nullptr ? target->landmarks.point_count : 0},
      {extra != nullptr ? extra->extra_points : nullptr,
       extra != nullptr && extra->extra_points != nullptr ? extra->extra_point_count : 0}};
  if (rotate >= 1 && rotate <= 3) {
    gx_rect_t r{box.left, box.top, box.right, box.bottom};
    restore_rect_and_points(&r, nullptr, 0, width, height, rotate, 1.0f, 1.0f);
    box = cv_rect_t{r.left, r.top, r.right, r.bottom};
    for (const Points& set : sets) {
      for (int i = 0; i < set.count; ++i) {
        gx_pointf_t p{set.xyz[3 * i], set.xyz[3 * i + 1]};
        restore_rect_and_points(nullptr, &p, 1, width, height, rotate, 1.0f, 1.0f);
        set.xyz[3 * i] = p.x;
        set.xyz[3 * i + 1] = p.y;
      }
    }
  }
  if (std::fabs(sx - 1.0f) <= 1e-5f && std::fabs(sy - 1.0f) <= 1e-5f) return;
  // The scales are frame size over working size: coordinates grow back.
  box.left = ScaleCoordinate(box.left, sx);
  box.right = ScaleCoordinate(box.right, sx);
  box.top = ScaleCoordinate(box.top, sy);
  box.bottom = ScaleCoordinate(box.bottom, sy);
  for (const Points& set : sets) {
    for (int i = 0; i < set.count; ++i) {
      set.xyz[3 * i] *= sx;
      set.xyz[3 * i + 1] *= sy;
    }
  }
}

GXTrackerBase::GXTrackerBase(uint32_t config)
    : imageMode((config & kImageModeBit) != 0),
      detectInterval(imageMode ? 3 : 24),
      scoreThreshold(std::numeric_limits<float>::quiet_NaN()),
      trackingFlags((config & (kCallingThreadBit | kImageModeBit)) != 0 ? 0
                                                                          : kTwoThreadDeadlineFlags),
      calls_(&gx_tracking_calls()) {}

GXTrackerBase::~GXTrackerBase() { releaseTrackResults(); }

void GXTrackerBase::releaseTrackResults() {
  if (trackResults != nullptr) backendRelease(trackResults, trackResultCount);
  trackResults = nullptr;
  trackResultCount = 0;
}

int GXTrackerBase::extraTrackPasses(const cv_target_t*, int) { return 0; }

int GXTrackerBase::track(const unsigned char* pixels, int pixel_format, int width, int height,
                         int stride, int rotate, uint64_t config) {
  if (pixels == nullptr || width < 1 || height < 1 ||
      stride / width < gx_bytes_per_pixel(pixel_format)) {
    return -1;
  }
  cv_image_t frame{};
  frame.data = const_cast<unsigned char*>(pixels);
  frame.pixel_format = pixel_format;
  frame.width = width;
  frame.height = height;
  frame.stride = stride;
  return track(&frame, rotate, config);
}

int GXTrackerBase::track(const cv_image_t* frame, int rotate, uint64_t config) {
  // A frame that cannot be read ends the call before any state changes.
  if (CheckFrameRecord(frame, rotate) != 0) return -1;
  resultCount = 0;
  std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
  if (!lock.owns_lock()) return 0;
  if (!created) {
    if (countMissingModelCall()) {
      DZ_LOGE("cannot detect %s, %s model not in memory\n", name.c_str(), name.c_str());
    }
    return 0;
  }
  beforeTrackLocked(config);
  return trackLocked(frame, rotate, config);
}

void GXTrackerBase::beforeTrackLocked(uint64_t) {}

int GXTrackerBase::backendTrack(const cv_image_t* image, cv_orientation orientation,
                                cv_target_t** out, int32_t* count) {
  return calls_->track(tracking, image, orientation, out, count);
}

int GXTrackerBase::backendTrackWithTargets(const cv_image_t* image, cv_orientation orientation,
                                           cv_target_t* given, int32_t given_count,
                                           cv_target_t** out, int32_t* count) {
  *count = given_count;
  return calls_->track_with_targets(tracking, image, orientation, &given, out, count);
}

void GXTrackerBase::backendReset(int force_detect) { calls_->reset(tracking, force_detect); }

int GXTrackerBase::backendRemoveTargets(const int* ids, int count) {
  return calls_->remove_targets(tracking, 0, ids, count);
}

void GXTrackerBase::backendRelease(cv_target_t* targets, int count) {
  calls_->release_result(targets, count);
}

int GXTrackerBase::backendSetParam(int option, int value) {
  return calls_->set_param(tracking, option, value, nullptr);
}

int GXTrackerBase::trackLocked(const cv_image_t* frame, int rotate, uint64_t config) {
  countMissingModelCall();
  cv_image_t work = *frame;
  const int format = frame->pixel_format;
  const bool needed = imageKind == 0   ? format != 0
                      : imageKind == 5 ? (format <= 3 || rotate != 0)
                                       : true;
  bool prepared = false;
  if (needed) {
    if (!imageManager) {
      imageManager = std::make_unique<GXImageManager>(imageMode);
      imageManager->setDetectLongSide(std::max(320.0f, detectLongSide));
    }
    cv_image_t image{};
    int rc = imageManager->setImageRecord(*frame, rotate);
    if (rc == 0) rc = imageManager->prepareFor(imageKind, &image);
    if (rc == 0) {
      work = image;
      prepared = true;
    } else if (imageKind == 0 || imageKind == 5) {
      // No tracking on a half-made working image: the frame ends here.
      updated = false;
      return rc;
    }
  }
  frameWidth = work.width;
  frameHeight = work.height;
  frameRotate = rotate;
  updated = false;

  if (frameSkipping && frameWidth > 0 && frameHeight > 0 && frameWidth == lastFrameWidth &&
      frameHeight == lastFrameHeight && frameRotate == lastRotate && frameTurn == lastFrameTurn &&
      skipCountdown > 0) {
    resultCount = lastResultCount;
    skipCountdown = std::max(0, skipCountdown - 1);
    return 0;
  }

  timeval now{};
  gettimeofday(&now, nullptr);
  work.timestamp_sec = now.tv_sec;
  work.timestamp_usec = now.tv_usec;
  releaseTrackResults();

  // An upright working image needs no turn; any other image is tracked with
  // the frame's rotation.
  const bool upright = prepared && imageKind == 5;
  const cv_orientation orientation = static_cast<cv_orientation>(upright ? 0 : rotate);
  const float sx = prepared ? imageManager->scaleX() : 1.0f;
  const float sy = prepared ? imageManager->scaleY() : 1.0f;
  // On an image of another size, turn or reduction the handle's targets
  // would be looked for in the wrong place and come back mapped with the new
  // frame's scale: it starts over and detects on this frame.
  if (!imageMode && !handoverPending && lastOrientation >= 0 &&
      (frameWidth != lastFrameWidth || frameHeight != lastFrameHeight ||
       orientation != lastOrientation || sx != lastScaleX || sy != lastScaleY)) {
    backendReset(1);
  }
  int id_base = 0;
  int rc = imageMode ? trackImageMode(&work, orientation, &id_base)
                     : trackVideoMode(&work, orientation);
  if (!imageMode) rc = adaptDetectInterval(rc);

  if (trackResultCount > targetLimit) {
    DZ_LOGE("remove id maxcnt %d target cnt %d", targetLimit, trackResultCount);
    std::vector<int> ids;
    for (int i = targetLimit; i < trackResultCount; ++i) ids.push_back(trackResults[i].id);
    rc = backendRemoveTargets(ids.data(), static_cast<int>(ids.size()));
  }

  for (int i = 0; i < trackResultCount; ++i) {
    cv_target_t& t = trackResults[i];
    t.id = static_cast<int>(static_cast<uint32_t>(t.id) - static_cast<uint32_t>(id_base));
    // Only targets found on this frame's upright image are mapped: a grey
    // working image keeps the frame's own coordinates (row padding at most
    // widens it on the right).
    if (upright) {
      gx_map_target_back(&t, work.width, work.height, rotate, imageManager->scaleX(),
                         imageManager->scaleY());
    }
  }

  if (imageMode) forgetTargetHistoriesLocked();
  trackImpl(&work, trackResults, std::min(targetLimit, trackResultCount), config);

  handoverPending = false;
  handoverTargets = nullptr;
  handoverCount = 0;
  lastFrameWidth = frameWidth;
  lastFrameHeight = frameHeight;
  lastRotate = frameRotate;
  lastFrameTurn = frameTurn;
  lastOrientation = orientation;
  lastScaleX = sx;
  lastScaleY = sy;
  updated = true;
  lastResultCount = resultCount;
  skipCountdown = std::max(0, processInterval - 1);
  return rc;
}

// Still pictures: detect afresh and track the same image three times; ids
// are counted from the second pass's first target.
int GXTrackerBase::trackImageMode(const cv_image_t* image, cv_orientation orientation,
                                  int* id_base) {
  backendReset(1);
  cv_target_t* passes[2] = {nullptr, nullptr};
  int32_t counts[2] = {0, 0};
  int rc = 0;
  for (int i = 0; i < 2; ++i) {
    rc = backendTrack(image, orientation, &passes[i], &counts[i]);
    Sanitize(passes[i], &counts[i]);
  }
  rc = backendTrack(image, orientation, &trackResults, &trackResultCount);
  Sanitize(trackResults, &trackResultCount);
  *id_base = counts[1] > 0 ? passes[1][0].id : (counts[0] > 0 ? passes[0][0].id : 0);
  for (int i = 0; i < 2; ++i) {
    if (passes[i] != nullptr) backendRelease(passes[i], counts[i]);
  }
  return rc;
}

int GXTrackerBase::trackVideoMode(const cv_image_t* image, cv_orientation orientation) {
  int rc;
  if (handoverPending) {
    int32_t count = 0;
    rc = backendTrackWithTargets(image, orientation, handoverTargets, handoverCount, &trackResults,
                                 &count);
    trackResultCount = count;
    Sanitize(trackResults, &trackResultCount);
    handoverTargets = nullptr;
    handoverCount = 0;
    return rc;
  }
  rc = backendTrack(image, orientation, &trackResults, &trackResultCount);
  Sanitize(trackResults, &trackResultCount);
  if (trackResultCount <= 0) return rc;
  const int passes = extraTrackPasses(trackResults, trackResultCount);
  for (int i = 0; i < passes; ++i) {
    releaseTrackResults();
    rc = backendTrack(image, orientation, &trackResults, &trackResultCount);
    Sanitize(trackResults, &trackResultCount);
  }
  return rc;
}

// A tracker that has lost everything looks for new targets three times as
// often; once it tracks again the configured interval returns.
int GXTrackerBase::adaptDetectInterval(int last_code) {
  const int idle = detectInterval >= -2 && detectInterval <= 2 ? 1 : detectInterval / 3;
  const int wanted = trackResultCount == 0 ? idle : detectInterval;
  if (appliedDetectInterval == wanted) return last_code;
  appliedDetectInterval = wanted;
  return backendSetParam(CV_TRACKING_COMPACT_DETECT_INTERVAL, wanted);
}

void GXTrackerBase::reset() {
  std::lock_guard<std::mutex> lock(mutex);
  forgetTargetHistoriesLocked();
  if (!created) return;
  calls_->reset(tracking, 1);
  forgetFramesLocked();
}

void GXTrackerBase::forgetFramesLocked() {
  if (imageManager) imageManager->reset();
  handoverPending = false;
  releaseTrackResults();
  // A reset handle answers as a fresh one: the next frame is tracked, not
  // skipped into the results of a frame from before the reset, and the
  // process interval counts its frames from there.
  skipCountdown = 0;
  resultCount = 0;
  lastResultCount = 0;
  lastOrientation = -1;
}

void GXTrackerBase::forgetTargetHistoriesLocked() {}

int GXTrackerBase::destroyHandles() {
  if (!created) return -31;
  created = false;
  calls_->destroy(tracking);
  tracking = nullptr;
  calls_->destroy_detector(detector);
  detector = nullptr;
  detectCounter = 0;
  return 0;
}

int GXTrackerBase::applyTrackingOptions() {
  int rc = calls_->set_param(tracking, CV_TRACKING_COMPACT_TARGET_LIMIT, targetLimit, nullptr);
  if (rc == 0) {
    // The new handle holds this interval: the idle one is sent again when due.
    appliedDetectInterval = detectInterval;
    rc = calls_->set_param(tracking, CV_TRACKING_COMPACT_DETECT_INTERVAL, detectInterval, nullptr);
  }
  if (rc == 0) applyStoredScoreThreshold(-1);
  return rc;
}

void GXTrackerBase::applyStoredScoreThreshold(int unset) {
  if (scoreThresholdSet_) {
    const int rc = calls_->set_param(tracking, CV_TRACKING_COMPACT_SCORE_THRESHOLD,
                                     ThresholdThousandths(scoreThreshold), nullptr);
    if (rc == 0) return;
    DZ_LOGE("%s: score threshold %g refused by the tracking handle (%d), its own applies",
            name.c_str(), static_cast<double>(scoreThreshold), rc);
    scoreThresholdSet_ = false;
  }
  if (unset >= 0) calls_->set_param(tracking, CV_TRACKING_COMPACT_SCORE_THRESHOLD, unset, nullptr);
}

// The setters store under the mutex too: a frame on another thread reads
// these fields while it tracks.
int GXTrackerBase::setTargetLimit(int limit) {
  const int value = std::min(32, std::max(1, limit));
  if (value != limit) {
    DZ_LOGE("only support 1-32 %s, your TRACKER LIMIT [%d] is outofrange, we set it to [%d]\n",
            name.c_str(), limit, value);
  }
  std::lock_guard<std::mutex> lock(mutex);
  if (value == targetLimit) return 0;
  targetLimit = value;
  // The next frame is tracked under the new limit: one skipped by a process
  // interval gave the last frame's targets, more than a lowered limit allows.
  skipCountdown = 0;
  if (!created) return 0;
  return backendSetParam(CV_TRACKING_COMPACT_TARGET_LIMIT, value);
}

int GXTrackerBase::setDetectInterval(int interval) {
  if (interval <= 0) return -1;
  std::lock_guard<std::mutex> lock(mutex);
  if (interval == detectInterval) return 0;
  detectInterval = interval;
  if (!created) return 0;
  // What the library now has: a tracker that has lost everything goes back
  // to the idle third on its next frame, also where that third is unchanged.
  appliedDetectInterval = interval;
  return backendSetParam(CV_TRACKING_COMPACT_DETECT_INTERVAL, interval);
}

int32_t GXTrackerBase::ThresholdThousandths(float threshold) {
  return dz::saturate_f64_to_i32(std::nearbyint(static_cast<double>(threshold) * 1000.0));
}

int GXTrackerBase::setScoreThreshold(float threshold) {
  if (std::isnan(threshold)) return -1;
  std::lock_guard<std::mutex> lock(mutex);
  if (scoreThresholdSet_ && threshold == scoreThreshold) return 0;
  if (created) {
    // A threshold the live handle refuses is not kept: the next set of the
    // same value goes to the handle again, and a reload does not bring it.
    const int rc = calls_->set_param(tracking, CV_TRACKING_COMPACT_SCORE_THRESHOLD,
                                     ThresholdThousandths(threshold), nullptr);
    if (rc != 0) return rc;
  }
  scoreThreshold = threshold;
  scoreThresholdSet_ = true;
  return 0;
}

int GXTrackerBase::getTargetLimit(float* out) {
  if (out == nullptr) return -1;
  std::lock_guard<std::mutex> lock(mutex);
  *out = static_cast<float>(targetLimit);
  return 0;
}

int GXTrackerBase::getDetectInterval(float* out) {
  if (out == nullptr) return -1;
  std::lock_guard<std::mutex> lock(mutex);
  *out = static_cast<float>(detectInterval);
  return 0;
}

// A live handle reports the threshold it applies; without one the value set
// last, or 0 when none was.
int GXTrackerBase::getScoreThreshold(float* out) {
  if (out == nullptr) return -1;
  std::lock_guard<std::mutex> lock(mutex);
  int thousandths = 0;
  if (created &&
      calls_->get_param(tracking, CV_TRACKING_COMPACT_SCORE_THRESHOLD, &thousandths) == 0) {
    *out = static_cast<float>(thousandths) / 1000.0f;
  } else {
    *out = scoreThresholdSet_ ? scoreThreshold : 0.0f;
  }
  return 0;
}

}  // namespace dovoradad
