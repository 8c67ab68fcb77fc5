// Trigger events: what a transition's condition waits for and what a frame
// reports (module state changes, detection changes, application bits).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace dovoradad {
namespace ar {
namespace effect {

enum GXEventType : int32_t {
  GX_EVENT_ANIME = 1,
  GX_EVENT_HUMAN_ACTION = 2,
  GX_EVENT_CUSTOM = 3,
};

class GXEvent {
 public:
  virtual ~GXEvent() = default;
  virtual int32_t eventType() const = 0;
  // Called on a condition with an event the frame observed; a null event
  // never matches.
  virtual bool matches(const GXEvent* observed) const = 0;
};

using GXEventPtr = std::shared_ptr<GXEvent>;
using GXEventList = std::vector<GXEventPtr>;

// A module instance reached a playback state.
class GXAnimeEvent : public GXEvent {
 public:
  GXAnimeEvent(int32_t module, int32_t target, int32_t new_state)
      : moduleId(module), targetId(target), state(new_state) {}
  int32_t eventType() const override { return GX_EVENT_ANIME; }
  // Same state, and the same module unless the condition names any (-1);
  // targets are not compared.
  bool matches(const GXEvent* observed) const override;

  int32_t moduleId;
  int32_t targetId;
  int32_t state;
};

// Detection bits of one target that switched on (appeared) or off.
class GXHumanActionEvent : public GXEvent {
 public:
  GXHumanActionEvent(uint64_t mask, int32_t target, bool did_appear)
      : actionMask(mask), targetId(target), appeared(did_appear) {}
  int32_t eventType() const override { return GX_EVENT_HUMAN_ACTION; }
  // Every bit of a non-zero condition present (a zero condition only matches
  // a zero mask), same direction, and the same target unless the condition
  // names any (-1).
  bool matches(const GXEvent* observed) const override;

  uint64_t actionMask;
  int32_t targetId;
  bool appeared;
};

// The application's custom bits of one frame.
class GXCustomEvent : public GXEvent {
 public:
  explicit GXCustomEvent(int32_t mask) : customMask(mask) {}
  int32_t eventType() const override { return GX_EVENT_CUSTOM; }
  // Every bit of the condition present; a zero condition matches any.
  bool matches(const GXEvent* observed) const override;

  int32_t customMask;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
