/*
 * Gives effect modules their common behaviour: reading a part's JSON, keeping playback instances
 * by key, and working out the render index. State changes leave in two ways, as events in the
 * caller's list and as callbacks through the package manager. setInstanceState calls back at once,
 * while stepping and dropping only queue reports until reportSteps runs. Callbacks may add or
 * remove instances, so the code finishes its work on an instance before calling out, or looks it
 * up again.
 */
#include "effect/module/inside_base_module.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "effect/module/package_manager.h"
#include "effect/module_version.h"
#include "effect/package/zip_manager.h"
#include "utils/log.h"
#include "utils/string_helpers.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Atomic, so modules constructed on different threads still get different ids.
std::atomic<int32_t> g_nextModuleId{1};

int32_t SaturateToInt32(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(
      std::max<int64_t>(v, std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::max()));
}

// Keys of the instance map, so that a walk survives instances added or
// removed by the callbacks it runs.
std::vector<int> KeysOf(const std::unordered_map<int, GXModuleInstanceState>& states) {
  std::vector<int> keys;
  keys.reserve(states.size());
  for (const auto& entry : states) keys.push_back(entry.first);
  return keys;
}

}  // namespace

LibraryVersion CurrentLibraryVersion() {
  return {DZ_LIBRARY_VERSION_MAJOR, DZ_LIBRARY_VERSION_MINOR, DZ_LIBRARY_VERSION_PATCH};
}

std::string ModuleTypeName(int type) {
  static const char* const kNames[] = {
      "GX_MODULE_STICKER_2D",      "GX_MODULE_SOUND",           "GX_MODULE_BEAUTIFY",
      "GX_MODULE_FILTER",          "GX_MODULE_DEFORMAITON",     "GX_MODULE_MAKEUP",
      "GX_MODULE_BACKGROUND_EDGE", "GX_MODULE_STICKER_3D",      "GX_MODULE_PARTICLE",
      "GX_MODULE_AVATAR",          "GX_MODULE_FACE_EXCHANGE",   "GX_MODULE_FACE_MATTING",
      "GX_MODULE_SKYBOX",          "GX_MODULE_CATCH_BUTTERFLY", "GX_MODULE_FACE_STRETCH",
      "GX_MODULE_DOUBLEGANGER",    "GX_MODULE_MASK_FILL",       "GX_MODULE_HEAD_ANIMATION",
      "GX_MODULE_3D_FACE_MATTE",   "GX_MODULE_TRYON",           "GX_MODULE_GAN",
      "GX_MODULE_SEGMENT",         "GX_MODULE_3D_MICRO_PLASTIC", "GX_MODULE_FACEMESH_EFFECTS",
      "GX_MODULE_3D_CAT_STICKER",  "GX_MODULE_3D_DOG_STICKER",  "GX_MODULE_3D_SHOES_STICKER",
      "GX_MODULE_3D_WRIST_STICKER",
  };
  constexpr unsigned kCount = sizeof(kNames) / sizeof(kNames[0]);
  // The cast turns a negative type into a very large number, so one comparison rejects both ends
  // of the range.
  if (static_cast<unsigned>(type) < kCount) return kNames[type];
  return "ModuleTypeID-" + std::to_string(type);
}

// Either manager may be null; the methods here test the pointer before using it, and without a
// package manager no callbacks are made.
GXInsideBaseModule::GXInsideBaseModule(ZipManager* zipManager, GXPackageManager* packageManager)
    : moduleId_(g_nextModuleId.fetch_add(1)),
      zipManager_(zipManager),
      packageManager_(packageManager) {}

GXInsideBaseModule::~GXInsideBaseModule() = default;

// Strength is not among the defaults and keeps its value when a part is parsed again.
void GXInsideBaseModule::resetDefaults(const std::string&) {
  enabled_ = true;
  zPosition_ = 0;
  targetFPS_ = 25.0f;
  allowDiscardFrame_ = false;
}

int GXInsideBaseModule::parseJson(const Json&, const std::string&) { return 0; }

// Modules that detect nothing, or segment the whole frame, have one instance under key 0 whatever
// target is asked for, -1 included. Others keep one instance per target.
int GXInsideBaseModule::instanceKey(int32_t targetId) {
  const uint64_t config = detectConfig();
  if (config == 0 || (config & kWholeFrameSegmentBits) != 0) return 0;
  return targetId;
}

int GXInsideBaseModule::applyPatch(const std::string&, const Json&) { return 0; }

int GXInsideBaseModule::frameCount() { return 1; }

std::vector<GXModuleStateInfo> GXInsideBaseModule::getInstanceStates() {
  std::vector<GXModuleStateInfo> records;
  records.reserve(instanceStates_.size());
  for (const auto& entry : instanceStates_)
    records.push_back({moduleId_, entry.first, entry.second.getState(), 1});
  return records;
}

// Creates instance 0 once and leaves it alone afterwards, so a later change of targetFPS_ does not
// reach it from here. 25 frames per second gives an interval of 40 ms; a rate not above
// kNoClockInterval gives 0 instead of a division. The frame count is kept at 1 or more.
int GXInsideBaseModule::updateInstances(const du_zadero_human_action_t*) {
  if (instanceStates_.count(0)) return 0;
  GXModuleInstanceState& state = instanceStates_[0];
  state.init(0, GX_STATE_INVISIBLE, std::max(1, frameCount()));
  state.setActive(true);
  state.setFrameInterval(targetFPS_ > kNoClockInterval ? 1000.0f / targetFPS_ : 0.0f);
  state.setAllowDiscardFrame(allowDiscardFrame_);
  return 0;
}

int GXInsideBaseModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                         GXEventList& events, int32_t targetId) {
  const int key = instanceKey(targetId);
  if (GXModuleInstanceState* instance = findInstanceState(key)) {
    applyStateToInstance(state, param, frameCount(), events, *instance);
    return 0;
  }
  // Reached with -1 only when no instance is stored under the key, so it then means all instances
  // and succeeds even if there are none. Any other unknown target is an error.
  if (targetId == -1) {
    for (const int k : KeysOf(instanceStates_))
      if (GXModuleInstanceState* instance = findInstanceState(k))
        applyStateToInstance(state, param, frameCount(), events, *instance);
    return 0;
  }
  DZ_LOGE("there's no inst for id: %d", targetId);
  return -1;
}

// Resets every instance before the first callback, so no callback runs while the map is being
// walked or finds some instances not yet reset.
void GXInsideBaseModule::resetStates() {
  ResetStops stops;
  for (auto& entry : instanceStates_) ResetInstance(entry.second, stops);
  reportResetStops(stops, detectConfig());
}

void GXInsideBaseModule::ResetInstance(GXModuleInstanceState& instance, ResetStops& stops) {
  // The frame index and target are taken before reset(), so that the report describes where
  // playback stopped. Instances already invisible are not reported.
  if (instance.getState() != GX_STATE_INVISIBLE)
    stops.emplace_back(instance.getFrameIndex(), instance.getTargetId());
  instance.reset();
}

void GXInsideBaseModule::noteStep(std::shared_ptr<GXAnimeEvent> event,
                                  const GXModuleInstanceState& instance, GXEventList& events) {
  event->moduleId = moduleId_;
  // The state must be read before the event is moved away below. The event goes to the caller now,
  // while the callback waits in stepReports_.
  stepReports_.push_back({event->state, instance.getFrameIndex(), instance.getTargetId()});
  events.push_back(std::move(event));
}

// An instance dropped while visible queues a callback with the invisible state, but adds nothing
// to an event list.
void GXInsideBaseModule::noteDropped(const GXModuleInstanceState& instance) {
  if (instance.getState() != GX_STATE_INVISIBLE)
    stepReports_.push_back({GX_STATE_INVISIBLE, instance.getFrameIndex(), instance.getTargetId()});
}

void GXInsideBaseModule::dropInstancesBefore(int32_t frameNumber) {
  dropInstancesBefore(frameNumber, instanceStates_);
}

void GXInsideBaseModule::dropInstancesBefore(
    int32_t frameNumber, std::unordered_map<int, GXModuleInstanceState>& states) {
  // Removes instances not seen since before frameNumber: at 12, one last seen in frame 11 goes and
  // one seen in 12 stays. erase() returns the next iterator, so only the other branch advances.
  for (auto it = states.begin(); it != states.end();) {
    if (it->second.getLastFrameNumber() >= frameNumber) {
      ++it;
      continue;
    }
    noteDropped(it->second);
    it = states.erase(it);
  }
}

void GXInsideBaseModule::reportSteps() {
  std::vector<StepReport> reports;
  // Taking the list away first keeps this loop valid if a callback queues new reports; those wait
  // for the next call.
  reports.swap(stepReports_);
  for (const StepReport& r : reports)
    invokeStateCallback(moduleId_, r.state, r.frameIndex, r.targetId, detectConfig());
}

void GXInsideBaseModule::reportResetStops(const ResetStops& stops, uint64_t detectionConfig) {
  for (const auto& stop : stops)
    invokeStateCallback(moduleId_, GX_STATE_INVISIBLE, stop.first, stop.second, detectionConfig);
}

// Steps each instance and collects the resulting events. Callbacks are only queued, so reportSteps
// has to run afterwards for them to be delivered.
int GXInsideBaseModule::update(int32_t frameNumber, int32_t, int32_t,
                               const du_zadero_human_action_t*, GXEventList& events, int32_t,
                               float elapsedMs) {
  for (const int key : KeysOf(instanceStates_)) {
    GXModuleInstanceState* instance = findInstanceState(key);
    if (!instance) continue;
    if (std::shared_ptr<GXAnimeEvent> event = instance->step(frameNumber, elapsedMs))
      noteStep(std::move(event), *instance, events);
  }
  return 0;
}

uint64_t GXInsideBaseModule::detectConfig() { return 0; }

std::vector<gx_sticker_hotlink_info_t> GXInsideBaseModule::getHotlinkInfo() { return {}; }

void GXInsideBaseModule::setZPosition(int32_t z) { zPosition_ = z; }

int GXInsideBaseModule::neededInputParams() { return 0; }

void GXInsideBaseModule::setStrength(float strength) { strength_ = strength; }

float GXInsideBaseModule::getStrength() { return strength_; }

bool GXInsideBaseModule::needsAnimalFaces() { return false; }

void GXInsideBaseModule::setAnimalFaces(const gx_animal_face_t*, int) {}

uint64_t GXInsideBaseModule::animalDetectConfig() { return 0; }

std::string GXInsideBaseModule::getBaseName() const {
  const size_t slash = name_.rfind('/');
  return slash == std::string::npos ? name_ : name_.substr(slash + 1);
}

std::vector<int> GXInsideBaseModule::instanceStateKeys() const { return KeysOf(instanceStates_); }

// The pointer survives insertions into the map but not the removal of its own entry, so it should
// not be held across a callback.
GXModuleInstanceState* GXInsideBaseModule::findInstanceState(int key) {
  const auto it = instanceStates_.find(key);
  return it == instanceStates_.end() ? nullptr : &it->second;
}

// A missing or malformed version counts as supported; "4.2" has two parts, so it is logged and
// accepted. Otherwise the first differing number decides: on a library 4.2.1, "4.1.9" passes
// without its patch being looked at, and "4.3.0" fails.
bool GXInsideBaseModule::CheckSinceSdk(const Json& object) {
  const std::string since = JsonString(object, "sinceSdk");
  if (since.empty()) return true;
  const std::vector<std::string> parts = split_string(since, ".");
  if (parts.size() != 3) {
    DZ_LOGE("parse json #sinceSdk value failed: %s", since.c_str());
    return true;
  }
  const int major = string_to_int(parts[0]);
  const int minor = string_to_int(parts[1]);
  const int patch = string_to_int(parts[2]);
  const LibraryVersion v = CurrentLibraryVersion();
  if (major != v.major) return major < v.major;
  if (minor != v.minor) return minor < v.minor;
  return patch <= v.patch;
}

// The version check comes first, so an unsupported part returns -8 with the module's settings
// untouched. Defaults are set next because the reads below fall back on the current values. The
// first non-zero result of parseJson or a patch ends parsing, and settings made until then stay.
int GXInsideBaseModule::parseBaseJson(const Json& part, const std::string& packageVersion,
                                      bool compatMode) {
  if (!CheckSinceSdk(part)) {
    DZ_LOGE(
        "module type: %s not supported on current SDK, minimum: %s, this module would be ignored, "
        "and result may NOT BE EXPECTED.",
        ModuleTypeName(moduleType()).c_str(), JsonString(part, "sinceSdk").c_str());
    return -8;
  }
  resetDefaults(packageVersion);
  enabled_ = JsonBool(part, "enable", enabled_);
  if (JsonHas(part, "zPosition")) setZPosition(JsonInt(JsonMember(part, "zPosition")));
  const int major = ParseMajorVersion(packageVersion);
  const int minor = ParseMinorVersion(packageVersion);
  packageRenderOffset_ = !compatMode;
  // Compat packages below 3.1 (2.9 or 3.0, say) use the cyclic index. From 3.1 on, compat mode
  // uses neither scheme and the render index is zPosition_ itself.
  cyclicRenderIndex_ = compatMode && (major < 3 || (major == 3 && minor < 1));
  if (JsonHas(part, "targetFPS"))
    targetFPS_ = static_cast<float>(JsonNumber(JsonMember(part, "targetFPS")));
  allowDiscardFrame_ = JsonBool(part, "allowDiscardFrame", allowDiscardFrame_);

  int result = parseJson(part, packageVersion);
  if (result != 0) return result;

  const Json& patches = JsonObject(JsonMember(part, "patchSet"));
  for (auto it = patches.begin(); it != patches.end(); ++it) {
    const Json& patch = *it;
    if (!CheckSinceSdk(patch)) {
      DZ_LOGE(
          "module type: %s patch: %s not supported on current SDK, minimum: %s, this patch would be "
          "ignored, and result may NOT BE EXPECTED.",
          ModuleTypeName(moduleType()).c_str(), it.key().c_str(),
          JsonString(patch, "sinceSdk").c_str());
      // Unlike an unsupported part, an unsupported patch is only skipped and the remaining ones
      // are still applied.
      continue;
    }
    result = applyPatch(it.key(), patch);
    if (result != 0) return result;
  }
  return 0;
}

int32_t GXInsideBaseModule::getRenderIndex() const {
  if (cyclicRenderIndex_) {
    // With a range of 1000 to 2000, position 5 gives 1006, and position 999 wraps round to 1000.
    // The sums use 64 bits because 32 could overflow, and an empty range is handled apart to avoid
    // a modulo by zero.
    const int64_t range = int64_t{renderIndexEnd_} - renderIndexStart_;
    const int64_t next = int64_t{zPosition_} + 1;
    if (range == 0) return SaturateToInt32(renderIndexStart_ + next);
    return SaturateToInt32(renderIndexStart_ + next % range);
  }
  if (packageRenderOffset_) {
    // Each package has a band of 100000 indices: position 50 in package 2 becomes 200050. A higher
    // position runs into the next package's band; it is logged but still used.
    if (zPosition_ > 99999)
      DZ_LOGE("module render index exceeds package offset: %d, consider assign a lower index",
              zPosition_);
    return SaturateToInt32(int64_t{zPosition_} + int64_t{packageId_} * 100000);
  }
  return zPosition_;
}

// Has an effect only once parseBaseJson has chosen the cyclic scheme. An end of 0 or below the
// start gives a range of 1000, so (3000, 0) becomes 3000 to 4000.
void GXInsideBaseModule::setRenderIndexRange(int32_t start, int32_t end) {
  if (!cyclicRenderIndex_) return;
  renderIndexStart_ = start;
  renderIndexEnd_ = end;
  if (end < start || end == 0) renderIndexEnd_ = SaturateToInt32(int64_t{start} + 1000);
}

void GXInsideBaseModule::applyStateToInstance(int32_t state, const GXBaseParam* param,
                                              int32_t frames, GXEventList& events,
                                              GXModuleInstanceState& instance) {
  std::shared_ptr<GXAnimeEvent> event = instance.applyTransition(state, param, frames);
  if (!event) return;
  event->moduleId = moduleId_;
  const int32_t newState = event->state;
  events.push_back(std::move(event));
  // The callback comes last because it may remove this very instance, after which the reference
  // must not be used. The new state was copied out above, since the event has already been moved.
  invokeStateCallback(moduleId_, newState, instance.getFrameIndex(), instance.getTargetId(),
                      detectConfig());
}

int GXInsideBaseModule::updateSingleInstance(int32_t frameNumber, int32_t width, int32_t height,
                                             const du_zadero_human_action_t* detection,
                                             GXEventList& events, int32_t rotation,
                                             float elapsedMs) {
  if (!enabled_) return 0;
  // The qualified call runs the base stepping even when a derived class overrides update, so an
  // override can use this method without calling itself again.
  GXInsideBaseModule::update(frameNumber, width, height, detection, events, rotation, elapsedMs);
  const GXModuleInstanceState* instance = findInstanceState(0);
  // Checked after stepping, so an instance that has just turned invisible does not ask for a
  // render instance.
  if (instance && instance->getState() != GX_STATE_INVISIBLE && packageManager_)
    packageManager_->ensureRenderInstance(this, 0);
  return 0;
}

void GXInsideBaseModule::invokeStateCallback(int32_t moduleId, int32_t state, int32_t frameIndex,
                                             int32_t targetId, uint64_t detectionConfig) {
  if (packageManager_)
    packageManager_->invokeModuleStateCallback(name_, moduleId, state, frameIndex, targetId,
                                               detectionConfig);
}

int GXInsideBaseModule::fireFrameEvent(const std::string& name, int32_t frameIndex) {
  return packageManager_ ? packageManager_->invokeFrameEventCallback(name, frameIndex) : 0;
}

// The result is null without a zip manager. The file name is taken relative to the module's
// package.
GXImagePtr GXInsideBaseModule::loadPartImage(const std::string& fileName) {
  GXImagePtr image;
  if (zipManager_) zipManager_->ParseImage(packageName_ + "/" + fileName, image, -1.0f);
  return image;
}

std::shared_ptr<HeadAnimationCommon> GXInsideBaseModule::getHeadAnimationCommon() {
  return packageManager_ ? packageManager_->getHeadAnimationCommon() : nullptr;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
