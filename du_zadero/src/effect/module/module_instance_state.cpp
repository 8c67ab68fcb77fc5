/*
 * Moves one target's playback between five states, by request and by time. applyTransition makes a
 * requested change at once or arms a copy of its parameter; step counts that copy down, sends it
 * through applyTransition again when due, then runs the clock of the current state, which may end
 * the state. The shown frame moves in advanceFrame, which has to follow a step: with a clock it
 * takes the index that step worked out, without one it adds 1 and the next step wraps. The delayed
 * change at the end of the file shares only the parameter copying.
 */
#include "effect/module/module_instance_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dz/saturate.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Counters stop at the limits because a state may be held without end and signed overflow is
// undefined.
int32_t SaturatingIncrement(int32_t v) { return v == kIntMax ? v : v + 1; }
int32_t SaturatingDecrement(int32_t v) {
  return v == std::numeric_limits<int32_t>::min() ? v : v - 1;
}

int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), kIntMax));
}

// Frames due after `elapsed` ms at `interval` ms per frame.
int32_t FramesDue(double elapsed, float interval) {
  // Rounds up, so a begun interval counts whole: 100 ms at 40 ms gives 3 frames, 80 ms gives 2, 0
  // ms gives 0.
  return dz::saturate_f64_to_i32(std::ceil(elapsed / interval));
}

float SanitizedElapsed(float ms) { return std::isfinite(ms) && ms > 0.0f ? ms : 0.0f; }

// useTime picks the one delay field that counts; the other is ignored.
bool AsksForDelay(const GXBaseParam& p) {
  return p.useTime ? p.delayTime > kNoClockInterval : p.delayFrames >= 1;
}

// Zero still counts as waiting. Only a value below 0, which step produces when the delay is over,
// lets applyTransition carry out the armed change.
bool StillCounting(const GXBaseParam& p) {
  return p.useTime ? p.delayTime >= 0.0f : p.delayFrames >= 0;
}

template <typename T>
const T* As(const GXBaseParam* p) {
  return dynamic_cast<const T*>(p);
}

template <typename T>
std::unique_ptr<GXBaseParam> WithDelay(T* made, const GXBaseParam& source) {
  made->delayFrames = source.delayFrames;
  made->delayTime = source.delayTime;
  made->useTime = source.useTime;
  return std::unique_ptr<GXBaseParam>(made);
}

}  // namespace

// Goes by the record's own class, not by a state; a class not listed gives 0.
int32_t ParamFirstValue(const GXBaseParam& param) {
  if (const auto* p = As<GXFirstFrameParam>(&param)) return p->fadingFrame;
  if (const auto* p = As<GXPlayingParam>(&param)) return p->fadingFrame;
  if (const auto* p = As<GXPauseParam>(&param)) return p->pauseFrame;
  if (const auto* p = As<GXLastFrameParam>(&param)) return p->lastingFrame;
  if (const auto* p = As<GXInvisibleParam>(&param)) return p->fadingFrame;
  return 0;
}

int32_t ParamSecondValue(const GXBaseParam& param) {
  if (const auto* p = As<GXFirstFrameParam>(&param)) return p->lastingFrame;
  if (const auto* p = As<GXPlayingParam>(&param)) return p->loopCount;
  if (const auto* p = As<GXPauseParam>(&param)) return p->lastingFrame;
  return 0;
}

// Values move by position, not by field name: a pause record (pauseFrame 7, lastingFrame 30)
// turned into a playing one gives fadingFrame 7 and loopCount 30.
std::unique_ptr<GXBaseParam> MakeStateParam(int32_t state, const GXBaseParam& source) {
  const int32_t first = ParamFirstValue(source);
  const int32_t second = ParamSecondValue(source);
  switch (state) {
    case GX_STATE_FIRST_FRAME: {
      auto* p = new GXFirstFrameParam();
      p->fadingFrame = first;
      p->lastingFrame = second;
      return WithDelay(p, source);
    }
    case GX_STATE_PLAYING: {
      auto* p = new GXPlayingParam();
      p->fadingFrame = first;
      p->loopCount = second;
      return WithDelay(p, source);
    }
    case GX_STATE_PAUSED: {
      auto* p = new GXPauseParam();
      p->pauseFrame = first;
      p->lastingFrame = second;
      return WithDelay(p, source);
    }
    case GX_STATE_LAST_FRAME: {
      auto* p = new GXLastFrameParam();
      p->lastingFrame = first;
      return WithDelay(p, source);
    }
    case GX_STATE_INVISIBLE: {
      auto* p = new GXInvisibleParam();
      p->fadingFrame = first;
      return WithDelay(p, source);
    }
    default:
      return nullptr;
  }
}

void GXModuleInstanceState::init(int32_t target, int32_t new_state, int32_t frames) {
  targetId_ = target;
  state_ = new_state;
  // At least 1, because step and getNextFrameIndex divide by it.
  frameCount_ = std::max(frames, 1);
}

void GXModuleInstanceState::setTargetFPS(float fps) {
  // 25 fps gives 40 ms, and so does 0. A negative rate gives a negative interval, which hasClock
  // treats as no clock.
  frameInterval_ = fps == 0.0f ? 40.0f : 1000.0f / fps;
}

void GXModuleInstanceState::reset() {
  pendingState_ = GX_STATE_INVISIBLE;
  state_ = GX_STATE_INVISIBLE;
  pendingParam_.reset();
  frameIndex_ = 0;
  loopCount_ = 0;
}

std::shared_ptr<GXAnimeEvent> GXModuleInstanceState::applyTransition(int32_t new_state,
                                                                     const GXBaseParam* param,
                                                                     int32_t frames) {
  if (!param) return nullptr;
  // While a change is waiting, asking for the same state again keeps the first countdown. Asking
  // for another state drops the waiting change and skips the comparison with state_, so naming the
  // current state then restarts it.
  if (pendingParam_ && StillCounting(*pendingParam_)) {
    if (pendingState_ == new_state) return nullptr;
    pendingParam_.reset();
    pendingState_ = GX_STATE_INVISIBLE;
  } else if (new_state == state_) {
    return nullptr;
  }
  if (AsksForDelay(*param) && !pendingParam_) {
    // A clone, since step counts down inside the record and must not alter the caller's.
    pendingParam_.reset(param->clone());
    pendingState_ = new_state;
    pendingFrameCount_ = frames;
    return nullptr;
  }
  switch (new_state) {
    case GX_STATE_FIRST_FRAME:
      frameIndex_ = 0;
      lastingFrames_ = ParamSecondValue(*param);
      break;
    case GX_STATE_PLAYING:
      maxLoops_ = ParamSecondValue(*param);
      frameCount_ = std::max(frames, 1);
      // Coming out of a pause the time is kept, so the clock goes on from where it stopped.
      if (state_ != GX_STATE_PAUSED) playingTime_ = 0.0;
      break;
    case GX_STATE_PAUSED: {
      lastingFrames_ = ParamSecondValue(*param);
      const int32_t pauseFrame = ParamFirstValue(*param);
      // A negative pause frame means stay on the frame now shown.
      if (pauseFrame >= 0) frameIndex_ = pauseFrame;
      break;
    }
    case GX_STATE_LAST_FRAME:
      // A frame count of 0 still shows frame 0, never frame -1.
      frameIndex_ = std::max(frames, 1) - 1;
      lastingFrames_ = ParamFirstValue(*param);
      break;
    case GX_STATE_INVISIBLE:
      break;
    default:
      // An unknown state with a delay is armed like the others and is turned down here only when
      // it falls due.
      DZ_LOGE("unkown state: %d", new_state);
      return nullptr;
  }
  stateTime_ = 0.0f;
  state_ = new_state;
  loopCount_ = 0;
  stateFrames_ = 0;
  return std::make_shared<GXAnimeEvent>(-1, targetId_, new_state);
}

std::shared_ptr<GXAnimeEvent> GXModuleInstanceState::step(int32_t frameNumber, float elapsedMs) {
  lastFrameNumber_ = frameNumber;
  // An inactive target is frozen: neither the countdown nor the clock moves.
  if (!active_) return nullptr;
  const float dt = SanitizedElapsed(elapsedMs);
  std::shared_ptr<GXAnimeEvent> result;

  if (pendingParam_) {
    bool due;
    if (pendingParam_->useTime) {
      pendingParam_->delayTime -= dt;
      due = pendingParam_->delayTime < 0.0f;
    } else {
      // Tested before the decrement, so a delay of 2 applies on the third step. The decrement then
      // leaves -1, which StillCounting needs to see for the change to go through.
      due = pendingParam_->delayFrames <= 0;
      pendingParam_->delayFrames = SaturatingDecrement(pendingParam_->delayFrames);
    }
    if (due) {
      // Held while it runs: applyTransition sees it armed, so it applies now.
      const std::shared_ptr<GXBaseParam> armed = pendingParam_;
      result = applyTransition(pendingState_, armed.get(), pendingFrameCount_);
      pendingParam_.reset();
      pendingState_ = GX_STATE_INVISIBLE;
    }
  }

  // Runs after the armed change, so a state entered just now already receives this step's time. An
  // event made below replaces the one from that change.
  switch (state_) {
    case GX_STATE_FIRST_FRAME:
    case GX_STATE_PAUSED:
    case GX_STATE_LAST_FRAME:
      if (hasClock()) {
        stateTime_ += dt;
        const int32_t n = FramesDue(stateTime_, frameInterval_);
        // After a 200 ms step at 40 ms per frame, n is 5: with discarding the count jumps from 0
        // to 5, without it to 1. The minimum also keeps steps shorter than the interval from
        // counting too fast.
        stateFrames_ = allowDiscardFrame_ ? n : std::min(SaturatingIncrement(stateFrames_), n);
      } else {
        stateFrames_ = SaturatingIncrement(stateFrames_);
      }
      // A lasting count of 0 holds the state until a transition is requested.
      if (lastingFrames_ != 0 && stateFrames_ >= lastingFrames_) {
        state_ = state_ == GX_STATE_LAST_FRAME ? GX_STATE_INVISIBLE : GX_STATE_PLAYING;
        result = std::make_shared<GXAnimeEvent>(-1, targetId_, state_);
      }
      break;
    case GX_STATE_PLAYING:
      if (hasClock()) {
        playingTime_ += dt;
        const int64_t n = FramesDue(playingTime_, frameInterval_);
        // Position counts frames over all loops. With 10 frames at 40 ms, 1000 ms gives 25: loop
        // 2, frame 5. Without discarding, position goes at most one past the shown frame. The sum
        // joins loopCount_ from step with frameIndex_ from advanceFrame; if advanceFrame were
        // skipped at a wrap, it would read 19 instead of 10.
        const int64_t total = int64_t{frameCount_} * loopCount_ + frameIndex_;
        const int64_t position = n > total + 1 && !allowDiscardFrame_ ? total + 1 : n;
        loopCount_ = ToInt32(position / frameCount_);
        timeFrameIndex_ = static_cast<int32_t>(position % frameCount_);
      } else if (frameIndex_ >= frameCount_) {
        loopCount_ = SaturatingIncrement(loopCount_);
        frameIndex_ = 0;
      }
      // A maximum of 0 loops without end.
      if (maxLoops_ != 0 && loopCount_ >= maxLoops_) {
        state_ = GX_STATE_INVISIBLE;
        result = std::make_shared<GXAnimeEvent>(-1, targetId_, state_);
        frameIndex_ = 0;
      }
      break;
    default:
      break;
  }
  return result;
}

void GXModuleInstanceState::advanceFrame() {
  if (state_ != GX_STATE_PLAYING) return;
  frameIndex_ = hasClock() ? timeFrameIndex_ : SaturatingIncrement(frameIndex_);
}

int32_t GXModuleInstanceState::getNextFrameIndex() const {
  if (hasClock()) return timeFrameIndex_;
  // Widened before adding 1, as the index may stand at the largest int32_t.
  return static_cast<int32_t>((int64_t{frameIndex_} + 1) % frameCount_);
}

void PendingStateChange::schedule(int32_t new_state, const GXBaseParam* source, double nowMs) {
  if (!source) return;
  startTime = nowMs;
  state = new_state;
  // A fresh copy, so the caller's record need not outlive this call.
  if (std::unique_ptr<GXBaseParam> made = MakeStateParam(new_state, *source)) {
    param = std::move(made);
  } else if (param) {
    param->delayFrames = source->delayFrames;
    param->delayTime = source->delayTime;
    param->useTime = source->useTime;
  }
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
