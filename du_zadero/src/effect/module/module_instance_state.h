// Per-target playback state of an effect module: which frame of the module's
// animation a target shows and whether it is drawn, moved by transitions
// (applyTransition) and by the frame clock (step).
#pragma once

#include <cstdint>
#include <memory>

#include "effect/module/gx_event.h"
#include "effect/playback_params.h"

namespace dovoradad {
namespace ar {
namespace effect {

enum GXPlaybackState : int32_t {
  GX_STATE_FIRST_FRAME = 1,
  GX_STATE_PLAYING = 2,
  GX_STATE_PAUSED = 3,
  GX_STATE_LAST_FRAME = 4,
  GX_STATE_INVISIBLE = 5,
};

// Frame intervals at or below this have no clock: one frame per step.
constexpr float kNoClockInterval = 1.1920929e-7f;

// The two per-state values of a parameter record: (fadingFrame, lastingFrame)
// for first_frame, (fadingFrame, loop) for playing, (pause frame,
// lastingFrame) for paused, (lastingFrame, 0) for last_frame, (fadingFrame,
// 0) for invisible.
int32_t ParamFirstValue(const GXBaseParam& param);
int32_t ParamSecondValue(const GXBaseParam& param);
// A new record of the state's class with the delay fields and both values
// taken from `source` (of any class); null for a state outside 1 to 5.
std::unique_ptr<GXBaseParam> MakeStateParam(int32_t state, const GXBaseParam& source);

class GXModuleInstanceState {
 public:
  void init(int32_t target, int32_t new_state, int32_t frames);
  void setTargetFPS(float fps);
  void setFrameInterval(float ms) { frameInterval_ = ms; }
  void setAllowDiscardFrame(bool allow) { allowDiscardFrame_ = allow; }
  void setActive(bool active) { active_ = active; }
  void reset();

  // Requests a state change; the event of a change made now (module id -1:
  // the module stamps its own), null when nothing changed or the change was
  // armed for later.
  std::shared_ptr<GXAnimeEvent> applyTransition(int32_t new_state, const GXBaseParam* param,
                                                int32_t frames);
  // One engine frame: counts an armed change down and the clock on. Elapsed
  // times below 0 or not finite count 0.
  std::shared_ptr<GXAnimeEvent> step(int32_t frameNumber, float elapsedMs);
  // In playing, moves to the frame due: the clock's, or the next one.
  void advanceFrame();
  int32_t getNextFrameIndex() const;

  int32_t getFrameIndex() const { return frameIndex_; }
  int32_t getState() const { return state_; }
  int32_t getTargetId() const { return targetId_; }
  int32_t getLastFrameNumber() const { return lastFrameNumber_; }
  int32_t getFrameCount() const { return frameCount_; }
  int32_t getLoopCount() const { return loopCount_; }
  int32_t getMaxLoops() const { return maxLoops_; }
  int32_t getLastingFrames() const { return lastingFrames_; }
  int32_t getStateFrames() const { return stateFrames_; }
  float getFrameInterval() const { return frameInterval_; }
  // Milliseconds accumulated while playing.
  float getPlayingTime() const { return static_cast<float>(playingTime_); }
  bool isActive() const { return active_; }
  bool allowsDiscardFrame() const { return allowDiscardFrame_; }
  bool isVisible() const { return state_ != GX_STATE_INVISIBLE && active_; }
  bool hasPendingChange() const { return pendingParam_ != nullptr; }
  int32_t getPendingState() const { return pendingState_; }
  const GXBaseParam* getPendingParam() const { return pendingParam_.get(); }

 private:
  bool hasClock() const { return frameInterval_ > kNoClockInterval; }

  int32_t targetId_ = -1;
  bool active_ = true;
  int32_t state_ = GX_STATE_INVISIBLE;
  int32_t loopCount_ = 0;
  int32_t maxLoops_ = 0;
  int32_t lastingFrames_ = 0;
  int32_t stateFrames_ = 0;
  int32_t frameCount_ = 1;
  int32_t frameIndex_ = 0;
  int32_t timeFrameIndex_ = 0;
  int32_t lastFrameNumber_ = 0;
  float frameInterval_ = 0.0f;
  // Double: in a float, a frame's milliseconds vanish once the total passes
  // a few days (a long pause), and the animation would stand still.
  double playingTime_ = 0.0;
  float stateTime_ = 0.0f;
  bool allowDiscardFrame_ = false;
  std::shared_ptr<GXBaseParam> pendingParam_;
  int32_t pendingState_ = GX_STATE_INVISIBLE;
  int32_t pendingFrameCount_ = 0;
};

// A delayed change that a module applies itself by its own clock.
struct PendingStateChange {
  // Nothing without a source. Otherwise records the state and time and, for
  // states 1 to 5, a new parameter of the state's class copied from the
  // source; for other states only the delay fields of a held parameter are
  // overwritten.
  void schedule(int32_t new_state, const GXBaseParam* source, double nowMs);
  void clear() {
    param.reset();
    state = GX_STATE_INVISIBLE;
  }
  // Called with each frame's time before the delay is weighed: a clock that
  // went back (a camera restart) makes the delay count from now, rather than
  // wait for a time that will not come round again soon.
  void followClock(double nowMs) {
    if (!(nowMs >= startTime)) startTime = nowMs;
  }

  std::unique_ptr<GXBaseParam> param;
  int32_t state = GX_STATE_INVISIBLE;
  double startTime = -1.0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
