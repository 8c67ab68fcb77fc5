/*
 * Decides when faces are exchanged, while the drawing happens in a renderer. A single playback
 * state under key 0 is created once two faces are seen, stepped in update, and turned into a
 * render instance request while visible. updateInstances has to run before update can do anything,
 * as update only looks the state up.
 */
#include "face_effects/face_exchange_module.h"

#include "effect/module/package_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// A missing detection or face array counts as no faces, so callers need no null checks.
int ExchangeFaceCount(const du_zadero_human_action_t* detection) {
  return detection && detection->p_face ? detection->face_count : 0;
}

}  // namespace

GXInsideFaceExchangeModule::GXInsideFaceExchangeModule(ZipManager* zipManager,
                                                       GXPackageManager* packageManager)
    : GXInsideBaseModule(zipManager, packageManager) {}

int GXInsideFaceExchangeModule::parseJson(const Json& part, const std::string&) {
  // Restored on each parse, so a value from an earlier part cannot carry over.
  maxFaces_ = 2;
  setName("faceExchange");
  // Only a number counts; anything else keeps the default.
  const Json& value = JsonMember(part, "maxFaceSupported");
  if (value.is_number()) maxFaces_ = JsonInt(value);
  if (maxFaces_ <= 1) {
    DZ_LOGE("faceExchange maxFaceSupported should max than 2, got: %d", maxFaces_);
    return -8;
  }
  return 0;
}

std::vector<GXModuleStateInfo> GXInsideFaceExchangeModule::getInstanceStates() {
  return targets_.snapshot(moduleId_);
}

int GXInsideFaceExchangeModule::updateInstances(const du_zadero_human_action_t* detection) {
  // Nothing here removes the state when a face is lost; update just stops stepping it, and
  // playback continues once two faces are back.
  if (ExchangeFaceCount(detection) >= 2) targets_.getOrCreate(*this, 0);
  return 0;
}

int GXInsideFaceExchangeModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                                 GXEventList& events, int32_t) {
  // The state change goes to key 0 whatever target the caller names.
  targets_.applyTo(*this, 0, state, param, events);
  return 0;
}

void GXInsideFaceExchangeModule::resetStates() {
  GXInsideBaseModule::resetStates();
  ResetStops stops;
  targets_.resetAll(stops);
  reportResetStops(stops, detectConfig());
}

int GXInsideFaceExchangeModule::update(int32_t frameNumber, int32_t, int32_t,
                                       const du_zadero_human_action_t* detection,
                                       GXEventList& events, int32_t, float elapsedMs) {
  if (!enabled_ || ExchangeFaceCount(detection) < 2) return 0;
  GXModuleInstanceState* state = targets_.find(0);
  if (!state) return 0;
  if (std::shared_ptr<GXAnimeEvent> event = state->step(frameNumber, elapsedMs))
    noteStep(std::move(event), *state, events);
  // Checked after the step, so the request follows the visibility that the step left behind.
  if (state->isVisible() && packageManager_)
    packageManager_->ensureRenderInstance(this, state->getTargetId());
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
