// Timing records of a transition target's playback state: how and when the
// state is entered, one class per target state. Data only; the playback
// state machine interprets them.
#pragma once

#include <cstdint>

namespace dovoradad {
namespace ar {
namespace effect {

class GXBaseParam {
 public:
  GXBaseParam() = default;
  GXBaseParam(int32_t delay, float delay_ms, bool use_time)
      : delayFrames(delay), delayTime(delay_ms), useTime(use_time) {}
  // A new record of the same class with every field copied; the caller owns it.
  virtual GXBaseParam* clone() const = 0;
  virtual ~GXBaseParam() = default;

  int32_t delayFrames = 0;  // frames to wait, when useTime is false
  float delayTime = 0.0f;   // milliseconds to wait, when useTime is true
  bool useTime = false;

 protected:
  GXBaseParam(const GXBaseParam&) = default;
  GXBaseParam& operator=(const GXBaseParam&) = default;
};

// Copies come only from clone, which keeps the class.
template <typename Derived>
class GXParamOf : public GXBaseParam {
 public:
  using GXBaseParam::GXBaseParam;
  GXBaseParam* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
};

// State 1: first_frame.
class GXFirstFrameParam : public GXParamOf<GXFirstFrameParam> {
 public:
  using GXParamOf::GXParamOf;
  int32_t fadingFrame = 0;
  int32_t lastingFrame = 0;  // 0: until another transition
};

// State 2: playing.
class GXPlayingParam : public GXParamOf<GXPlayingParam> {
 public:
  using GXParamOf::GXParamOf;
  int32_t fadingFrame = 0;
  int32_t loopCount = 0;  // 0: endless
};

// State 3: paused.
class GXPauseParam : public GXParamOf<GXPauseParam> {
 public:
  using GXParamOf::GXParamOf;
  int32_t pauseFrame = -1;  // -1: stay on the current frame
  int32_t lastingFrame = 0;
};

// State 4: last_frame.
class GXLastFrameParam : public GXParamOf<GXLastFrameParam> {
 public:
  using GXParamOf::GXParamOf;
  int32_t lastingFrame = 0;
};

// State 5: invisible.
class GXInvisibleParam : public GXParamOf<GXInvisibleParam> {
 public:
  using GXParamOf::GXParamOf;
  int32_t fadingFrame = 0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
