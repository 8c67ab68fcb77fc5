/*
 * Keeps the state and the frame counters of an effect that shows copies of a person in one of
 * three kinds: shadows, timed snapshots or a ring of recent frames. update turns elapsed
 * milliseconds into whole frames, and stepPlaying advances the counters and flags of the chosen
 * kind, which tell the renderer what to capture and show. State changes enter through
 * setInstanceState, which applies them at once or parks them in pending_ for a later update to
 * fire. The module has a single state for the whole frame, not one per face.
 */
#include "mask_effects/person_clone_module.h"

#include <algorithm>
#include <cmath>

#include "dz/saturate.h"
#include "effect/module/package_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

constexpr uint64_t kPersonCloneTarget = 0x10000ULL;

// Adds in 64 bits and stops at INT32_MAX. A counter that wrapped to negative would break the
// remainders taken from it in stepPlaying.
int32_t ClampedSum(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

}  // namespace

GXDoubleGangerModule::GXDoubleGangerModule(ZipManager* zipManager,
                                           GXPackageManager* packageManager)
    : GXInsideBaseModule(zipManager, packageManager) {
  targetFPS_ = 30.0f;
}

void GXDoubleGangerModule::resetDefaults(const std::string& packageVersion) {
  GXInsideBaseModule::resetDefaults(packageVersion);
  targetFPS_ = 30.0f;
}

// Returns -8 for an unknown type and -1 for parameters out of range. A type above 2 is refused
// before kind_ changes, while a bad parameter leaves the new kind_ set.
int GXDoubleGangerModule::parseJson(const Json& part, const std::string&) {
  const int32_t type = JsonInt(part, "type", 0);
  if (type > 2) {
    DZ_LOGE("unsupported type %d", type);
    return -8;
  }
  kind_ = type;
  // A clock needs a positive, finite rate: anything else runs at 30 frames
  // a second (a rate of 0 would leave the time step without an interval).
  if (!(targetFPS_ > 0.0f) || !std::isfinite(targetFPS_)) targetFPS_ = 30.0f;
  // At 30 frames a second this is about 33.3 ms.
  frameInterval_ = 1000.0f / targetFPS_;

  if (kind_ == kShadowMaster) {
    // The current value is the fallback for a missing key, here and in the other kinds.
    copyCount_ = JsonInt(part, "DoublegangerCount", copyCount_);
    scale_ = static_cast<float>(JsonNumber(part, "Scale", scale_));
    ratioOffset_ = static_cast<float>(JsonNumber(part, "RatioOffset", ratioOffset_));
    if (JsonHas(part, "HorizontalAlign")) horizontalAlign_ = JsonString(part, "HorizontalAlign");
    if (copyCount_ > 0 && copyCount_ <= kMaxCopies && scale_ > 0.0f) {
      alignment_ = horizontalAlign_ == "top" ? 0 : horizontalAlign_ == "bottom" ? 1 : 2;
      setRenderIndexRange(6000, 0);
      return 0;
    }
    DZ_LOGE("invalid shadow master params, shadow count: %d, scale : %f", copyCount_,
            static_cast<double>(scale_));
    return -1;
  }
  if (kind_ == kImage) {
    imageCount_ = JsonInt(part, "DoublegangerCount", imageCount_);
    // Counts down the snapshots still to be taken; a change of frame size fills it up again.
    remaining_ = imageCount_;
    imgInterval_ = JsonInt(part, "ImgInterval", imgInterval_);
    if (imageCount_ > 0 && imageCount_ <= kMaxCopies && imgInterval_ > 0) {
      setRenderIndexRange(6000, 0);
      return 0;
    }
    DZ_LOGE("invalid image params, shadow count: %d, interval: %d", imageCount_, imgInterval_);
    return -1;
  }
  if (kind_ == kVideo) {
    videoLength_ = JsonInt(part, "VideoLength", videoLength_);
    videoInterval_ = JsonInt(part, "VideoInterval", videoInterval_);
    if (videoLength_ > 0 && videoLength_ <= kMaxVideoLength && videoInterval_ > 0) {
      setRenderIndexRange(6000, 0);
      return 0;
    }
    DZ_LOGE("invalid video params, video length: %d, interval: %d", videoLength_, videoInterval_);
    return -1;
  }
  DZ_LOGE("this doubleganger type is not supported. %d", type);
  kind_ = kNone;
  return -8;
}

std::vector<GXModuleStateInfo> GXDoubleGangerModule::getInstanceStates() {
  return {{moduleId_, static_cast<int32_t>(kPersonCloneTarget), state_, 1}};
}

void GXDoubleGangerModule::changeState(int32_t state, const GXBaseParam* param,
                                       GXEventList& events) {
  // A state outside 1 to 4 counts as a request to hide.
  state_ = state >= 1 && state <= 4 ? state : GX_STATE_INVISIBLE;
  if (state_ == GX_STATE_PLAYING) {
    const auto* playing = dynamic_cast<const GXPlayingParam*>(param);
    // A limit of 0 means playing without end, which is also what a parameter of another type
    // gives.
    loopLimit_ = playing ? playing->loopCount : 0;
  }
  // Hiding clears the counters, so the next showing starts from the first frame.
  if (state_ == GX_STATE_INVISIBLE) {
    updateCount_ = 0;
    frameCounter_ = 0;
  }
  events.push_back(std::make_shared<GXAnimeEvent>(moduleId_, -1, state_));
  invokeStateCallback(moduleId_, state_, -1, -1, kPersonCloneTarget);
}

int GXDoubleGangerModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                           GXEventList& events, int32_t) {
  // A request for another state replaces the waiting one.
  if (pending_.param && pending_.state != state) pending_.clear();
  if (!pending_.param && (state_ == state || !enabled_)) return 0;
  if (!param) return 0;
  const bool delayed = param->delayFrames > 0 || (param->useTime && param->delayTime > 0.0f);
  if (delayed) {
    // Repeating a delayed request for the same state keeps the first schedule, so calling this on
    // every frame does not push the change back.
    if (!pending_.param) {
      const double now = packageManager_ ? packageManager_->getCurrentTimeMs() : 0.0;
      pending_.schedule(state, param, now);
    }
    return 0;
  }
  changeState(state, param, events);
  return 0;
}

void GXDoubleGangerModule::resetStates() {
  pending_.clear();
  // Read before state_ is overwritten, because the stop is reported only for a module that was
  // showing.
  const bool shown = state_ != GX_STATE_INVISIBLE;
  state_ = GX_STATE_INVISIBLE;
  updateCount_ = 0;
  frameCounter_ = 0;
  cycles_ = 0;
  accumulator_ = 0.0f;
  if (shown) reportResetStops({{-1, -1}}, kPersonCloneTarget);
}

void GXDoubleGangerModule::firePendingChange(GXEventList& events) {
  GXBaseParam* p = pending_.param.get();
  const double now = packageManager_ ? packageManager_->getCurrentTimeMs() : 0.0;
  pending_.followClock(now);
  if (!p->useTime) {
    // Counts updates and fires below zero: a delay of 3 goes 2, 1, 0, -1 and fires on the fourth
    // update.
    if (p->delayFrames >= 0) p->delayFrames -= 1;
  } else if (p->delayFrames >= 1 && frameInterval_ > 0.0f) {
    // The 0.2 accepts a frame up to a fifth of an interval early, so timer jitter does not cost a
    // whole extra frame. At 33.3 ms, a delay of 3 frames is met from about 93.3 ms. The max keeps
    // a clock behind the start time at zero.
    const double frames = std::floor(std::max((now - pending_.startTime) / frameInterval_, 0.0) + 0.2);
    if (frames >= p->delayFrames) {
      // Clearing both delays makes the check below fire in this same update, so a frame delay
      // takes the place of a time delay given with it.
      p->delayFrames = 0;
      p->delayTime = 0.0f;
    }
  }
  bool fire = false;
  if (!p->useTime) {
    fire = p->delayFrames < 0;
  } else if (p->delayFrames <= 0) {
    if (p->delayTime < 0.001f) {
      fire = true;
    } else if (now - pending_.startTime > p->delayTime) {
      p->delayTime = 0.0f;
      fire = true;
    }
  }
  if (!fire) return;
  // State and parameter are taken out before the clear, since setInstanceState still needs both.
  // With pending_ empty it applies its usual checks, so the change is dropped if the module is
  // disabled or already in that state.
  std::unique_ptr<GXBaseParam> param = std::move(pending_.param);
  const int32_t state = pending_.state;
  pending_.clear();
  setInstanceState(state, param.get(), events, -1);
}

void GXDoubleGangerModule::stepPlaying(int32_t frames) {
  // restart_ stays set through the first step after a restart and falls on the second.
  if (updateCount_ >= 1) restart_ = false;
  const int32_t c = frameCounter_;
  int32_t n = ClampedSum(c, frames);
  if (kind_ == kShadowMaster) {
    if (frames >= 1) ++cycles_;
    frameCounter_ = n;
  } else if (kind_ == kImage && imgInterval_ > 0) {
    const int32_t interval = imgInterval_;
    if (frames >= 1) ++cycles_;
    // A step that passes a multiple of the interval is pulled back onto it so the snapshot is not
    // missed: with interval 10, c = 8 and 5 frames, n = 13 becomes 10.
    if (c % interval > n % interval) n -= n % interval;
    // An update without a whole frame still moves on by one. Otherwise a counter resting on 10
    // would take another snapshot at every such update.
    if (n == c) n = ClampedSum(c, 1);
    frameCounter_ = n;
    if (n % interval == 0 && n >= 1 && remaining_ > 0) {
      captureNow_ = true;
      --remaining_;
    } else {
      captureNow_ = false;
    }
    if (remaining_ < imageCount_) showSnapshots_ = true;
    if (remaining_ == 0) allTaken_ = true;
  } else if (kind_ == kVideo && videoLength_ > 0) {
    const int32_t length = videoLength_;
    frameCounter_ = n;
    // For video a cycle is one full length of frames; the other kinds count each update that
    // brought at least one frame.
    cycles_ = n / length;
    // The renderer fills slots 0 to length - 1 on the first updates, then
    // writes the newest frame into slot (phase + length - 1) % length and
    // draws from slot phase: update u must take slot u % length, the
    // oldest frame's.
    ringPhase_ = updateCount_ >= length ? (updateCount_ - length + 1) % length : 0;
  }
  // Raised last, because the ring phase needs the number of updates before this one. With length
  // 4, update 4 gives phase 1, and slot (1 + 3) % 4 = 0 is rewritten.
  updateCount_ = ClampedSum(updateCount_, 1);
}

int GXDoubleGangerModule::update(int32_t, int32_t width, int32_t height,
                                 const du_zadero_human_action_t*, GXEventList& events, int32_t,
                                 float elapsedMs) {
  // Fired first, so a change that falls due takes effect in this same update.
  if (pending_.param) firePendingChange(events);

  const float dt = std::isfinite(elapsedMs) && elapsedMs > 0.0f ? elapsedMs : 0.0f;
  accumulator_ += dt;
  int32_t frames = 0;
  if (frameInterval_ > 0.0f) frames = dz::saturate_f64_to_i32(std::trunc(accumulator_ / frameInterval_));
  // The whole sum is cleared and the part beyond a full frame is not carried over: at 33.3 ms,
  // steps of 16 ms reach 48 on the third update, give one frame and start again from 0.
  if (frames > 0) accumulator_ = 0.0f;

  // A new frame size restarts every kind from its first frame. The loop limit goes too, so playing
  // has no limit until the next change to playing.
  if (width != lastWidth_ || height != lastHeight_) {
    restart_ = true;
    remaining_ = imageCount_;
    captureNow_ = showSnapshots_ = allTaken_ = false;
    ringPhase_ = updateCount_ = frameCounter_ = loopLimit_ = cycles_ = 0;
    lastWidth_ = width;
    lastHeight_ = height;
  }
  if (state_ == GX_STATE_PLAYING) stepPlaying(frames);
  // The comparison is strict: with a limit of 3 the module hides once cycles_ reaches 4.
  if (loopLimit_ >= 1 && cycles_ > loopLimit_) {
    // The limit is spent with the hide: left standing it would hide the
    // module again at every later change (and cancel delayed ones).
    loopLimit_ = 0;
    cycles_ = 0;
    const GXInvisibleParam hide;
    setInstanceState(GX_STATE_INVISIBLE, &hide, events, -1);
  }
  // Checked after the loop limit, so a module hidden just above asks for no render instance. The
  // target -1 stands for the whole module.
  if (state_ == GX_STATE_INVISIBLE) {
    updateCount_ = 0;
    frameCounter_ = 0;
  } else if (packageManager_) {
    packageManager_->ensureRenderInstance(this, -1);
  }
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
