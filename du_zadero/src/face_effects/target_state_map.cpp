/*
 * Holds one playback state per integer key and drives a per-face module from them, with a face's
 * tracking id as the key. Detections and targeted transitions create states; the per-frame step
 * only looks them up, so a face seen for the first time must pass through updateInstances before
 * update can advance it. Stepping, events and render instances go through the module passed in,
 * while the map owns the states.
 */
#include "face_effects/target_state_map.h"

#include "effect/module/package_manager.h"

namespace dovoradad {
namespace ar {
namespace effect {

// The returned reference stays valid while other keys are inserted, since unordered_map never
// moves its elements; erasing this key ends it.
GXModuleInstanceState& GXTargetStateMap::getOrCreate(GXInsideBaseModule& module, int key) {
  const auto found = states_.find(key);
  if (found != states_.end()) return found->second;
  GXModuleInstanceState& state = states_[key];
  state.init(key, GX_STATE_INVISIBLE, 1);
  state.setActive(true);
  const float fps = module.getTargetFPS();
  // Converts a rate to milliseconds per frame: 25 fps gives 40. A rate not above kNoClockInterval
  // gives 0, which also avoids dividing by zero.
  state.setFrameInterval(fps > kNoClockInterval ? 1000.0f / fps : 0.0f);
  state.setAllowDiscardFrame(module.getAllowDiscardFrame());
  return state;
}

GXModuleInstanceState* GXTargetStateMap::find(int key) {
  const auto found = states_.find(key);
  return found == states_.end() ? nullptr : &found->second;
}

void GXTargetStateMap::apply(GXInsideBaseModule& module, GXModuleInstanceState& state,
                             int32_t newState, const GXBaseParam* param, GXEventList& events) {
  module.applyStateToInstance(newState, param, 1, events, state);
}

// A negative target reaches only states that already exist, so on an empty map it does nothing.
void GXTargetStateMap::applyTo(GXInsideBaseModule& module, int32_t target, int32_t newState,
                               const GXBaseParam* param, GXEventList& events) {
  if (target >= 0) {
    apply(module, getOrCreate(module, target), newState, param, events);
    return;
  }
  for (auto& entry : states_) apply(module, entry.second, newState, param, events);
}

std::vector<GXModuleStateInfo> GXTargetStateMap::snapshot(int32_t moduleId) const {
  std::vector<GXModuleStateInfo> out;
  out.reserve(states_.size());
  for (const auto& entry : states_) out.push_back({moduleId, entry.first, entry.second.getState(), 1});
  return out;
}

void GXTargetStateMap::resetAll(GXInsideBaseModule::ResetStops& stops) {
  for (auto& entry : states_) GXInsideBaseModule::ResetInstance(entry.second, stops);
}

void GXTargetStateMap::stepFaces(GXInsideBaseModule& module, int32_t frameNumber,
                                 const du_zadero_human_action_t* detection, GXEventList& events,
                                 float elapsedMs) {
  // Without a detection or face array the loop is skipped, but the drop at the end still runs.
  const int faces = detection && detection->p_face ? detection->face_count : 0;
  for (int i = 0; i < faces; ++i) {
    const int id = detection->p_face[i].face106.ID;
    GXModuleInstanceState* state = find(id);
    if (!state) continue;
    if (std::shared_ptr<GXAnimeEvent> event = state->step(frameNumber, elapsedMs))
      module.noteStep(std::move(event), *state, events);
    // Tested after the step, so a visibility change made by the step already counts in this frame.
    if (state->isVisible() && module.getPackageManager())
      module.getPackageManager()->ensureRenderInstance(&module, id);
  }
  // Must follow the loop, once this frame's faces have been stepped with frameNumber.
  module.dropInstancesBefore(frameNumber, states_);
}

std::vector<GXModuleStateInfo> GXFaceTargetModule::getInstanceStates() {
  return targets_.snapshot(moduleId_);
}

int GXFaceTargetModule::updateInstances(const du_zadero_human_action_t* detection) {
  if (detection && detection->p_face)
    for (int i = 0; i < detection->face_count; ++i)
      targets_.getOrCreate(*this, detection->p_face[i].face106.ID);
  return 0;
}

int GXFaceTargetModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                         GXEventList& events, int32_t targetId) {
  targets_.applyTo(*this, targetId, state, param, events);
  return 0;
}

void GXFaceTargetModule::resetStates() {
  // Stops are gathered while the states reset and reported once all of them have been reset.
  ResetStops stops;
  targets_.resetAll(stops);
  reportResetStops(stops, detectConfig());
}

int GXFaceTargetModule::update(int32_t frameNumber, int32_t, int32_t,
                               const du_zadero_human_action_t* detection, GXEventList& events,
                               int32_t, float elapsedMs) {
  // A disabled module neither steps its states nor drops old ones.
  if (enabled_) targets_.stepFaces(*this, frameNumber, detection, events, elapsedMs);
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
