// Hand-built playback transitions of the du_zadero_sticker_ family: one
// condition (a module's state and trigger events) and one target state with
// its timing.
#include <memory>

#include "du_zadero_sticker.h"
#include "effect/module/gx_event.h"
#include "effect/module/package_manager.h"
#include "effect/module/transition_manager.h"
#include "effect/playback_params.h"
#include "effect/sticker_api/sticker_api_guard.h"
#include "effect/sticker_api/sticker_transition_records.h"
#include "utils/export_checks.h"

using dovoradad::RunExportGuarded;
using dovoradad::ar::effect::GXStickerManager;
using dovoradad::ar::effect::StickerEngineOf;

namespace dovoradad {
namespace ar {
namespace effect {

// The timing record of a target state (none for an unknown state). Delays
// count frames; the paused state's delay is its lasting frame count.
std::shared_ptr<GXBaseParam> MakeTransitionTiming(int state, const gx_module_state_param_t& t) {
  // Each case fills only the fields its record type uses, so some of the caller's timing fields
  // are ignored: state 2 reads just delay_frame and loop_count, and state 5 reads just delay_frame
  // and fading_frame.
  switch (state) {
    case 1: {
      auto p = std::make_shared<GXFirstFrameParam>(t.delay_frame, 0.0f, false);
      p->fadingFrame = t.fading_frame;
      p->lastingFrame = t.lasting_frame;
      return p;
    }
    case 2: {
      auto p = std::make_shared<GXPlayingParam>(t.delay_frame, 0.0f, false);
      p->fadingFrame = 0;
      p->loopCount = t.loop_count;
      return p;
    }
    case 3: {
      // The record's first argument is taken from lasting_frame here and delay_frame is not read:
      // with delay_frame 5 and lasting_frame 30 the record carries 30.
      auto p = std::make_shared<GXPauseParam>(t.lasting_frame, 0.0f, false);
      p->pauseFrame = -1;
      p->lastingFrame = 0;
      return p;
    }
    case 4: {
      auto p = std::make_shared<GXLastFrameParam>(t.delay_frame, 0.0f, false);
      p->lastingFrame = t.lasting_frame;
      return p;
    }
    case 5: {
      auto p = std::make_shared<GXInvisibleParam>(t.delay_frame, 0.0f, false);
      p->fadingFrame = t.fading_frame;
      return p;
    }
    default:
      return nullptr;
  }
}

// The trigger events of a condition, in order; unknown trigger types are
// skipped.
GXEventList MakeTransitionTriggers(const gx_transition_trigger_t* triggers, int count) {
  // The pointer and count are not checked here; the add export passes them through ListTaken
  // first. A count of zero or less gives an empty list.
  GXEventList events;
  for (int i = 0; i < count; ++i) {
    const gx_transition_trigger_t& t = triggers[i];
    // The type decides which fields count: module_id matters only for type 1 and flag only for
    // type 2, where just its lowest bit is read (flag 3 gives true, flag 2 gives false). Types 1
    // and 3 narrow value to 32 bits, while type 2 passes it at full width.
    if (t.type == 1)
      events.push_back(std::make_shared<GXAnimeEvent>(t.module_id, -1,
                                                      static_cast<int32_t>(t.value)));
    else if (t.type == 2)
      events.push_back(std::make_shared<GXHumanActionEvent>(t.value, -1, (t.flag & 1) != 0));
    else if (t.type == 3)
      events.push_back(std::make_shared<GXCustomEvent>(static_cast<int32_t>(t.value)));
  }
  return events;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad

extern "C" {

// Two module ids meet here: module_id is the module that the transition changes,
// condition->module_id the one whose state and events set it off. They may be the same. Returns 0
// on success, -2 without an engine and -4 for an unknown target module.
int du_zadero_sticker_add_module_transition(du_zadero_sticker_handle_t handle, int module_id,
                                            int target_state,
                                            const gx_transition_condition_t* condition,
                                            const gx_module_state_param_t* timing,
                                            int* transition_id) {
  using namespace dovoradad::ar::effect;
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  constexpr const char* kName = "du_zadero_sticker_add_module_transition";
  // The lambda below dereferences both records without looking again, so these checks have to stay
  // ahead of it.
  if (!condition) return dovoradad::RefuseMissing(kName, "condition");
  if (!timing) return dovoradad::RefuseMissing(kName, "timing");
  if (!dovoradad::ListTaken(kName, "trigger", condition->triggers, condition->trigger_count))
    return -1;
  return RunExportGuarded("du_zadero_sticker_add_module_transition", [&] {
    // The lookup comes before createTransition, so an unknown id leaves no empty transition behind
    // in the manager. Only the target module is looked up; the condition's module id is passed on
    // as given.
    if (!engine->getPackageManager()->getModule(module_id)) {
      DZ_LOGE("No module with id: %d \n", module_id);
      return -4;
    }
    // The manager creates the transition, and the condition and target are added to it afterwards
    // through this shared pointer.
    std::shared_ptr<GXInsideTransition> transition =
        engine->getTransitionManager()->createTransition();
    GXTransitionCondition when;
    when.moduleId = condition->module_id;
    when.targetId = -1;
    when.preState = condition->pre_state;
    when.events = MakeTransitionTriggers(condition->triggers, condition->trigger_count);
    GXTransitionTarget target;
    target.moduleId = module_id;
    target.targetId = -1;
    target.state = target_state;
    target.param = MakeTransitionTiming(target_state, *timing);
    transition->addCondition(when);
    transition->addTarget(target);
    // The id is optional and written last, so the early error returns leave the caller's variable
    // untouched. It is the value du_zadero_sticker_remove_transition expects.
    if (transition_id) *transition_id = transition->getId();
    return 0;
  });
}

// Works by module rather than by transition id, and hands back the engine's own result code
// unchanged.
int du_zadero_sticker_clear_module_transition(du_zadero_sticker_handle_t handle, int module_id) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_clear_module_transition",
                          [&] { return engine->clearModuleTransition(module_id); });
}

int du_zadero_sticker_remove_transition(du_zadero_sticker_handle_t handle, int transition_id) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_remove_transition", [&] {
    // Only a 0 from the manager counts as removed; every other result is logged and becomes -1.
    if (engine->getTransitionManager()->removeTransition(transition_id) == 0) return 0;
    DZ_LOGE("du_zadero_sticker_remove_transition: no transition of id %d", transition_id);
    return -1;
  });
}

}  // extern "C"
