/*
 * Owns the effect modules and the package records that group them, and drives both through a
 * frame. Modules sit in one map by id and a record lists only ids, so lookups go from package to
 * ids to module. Removing a module or package moves it to a retired list, emptied when the
 * outermost OperationScope ends, so raw pointers held inside an operation outlive a callback that
 * removes their module. State changes, updates and sound endings share events_, which
 * applyStateChanges clears, so it has to run before the steps whose events are to be collected.
 * updatePackageStates turns visibility and detected faces and hands into package states, reported
 * through the callback table.
 */
#include "effect/module/package_manager.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <tuple>

#include "effect/module/inside_sound_module.h"
#include "effect/module/module_types.h"
#include "head_pose/pose_calculator.h"
#include "utils/gx_exception.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Atomic so that two threads do not draw the same id. fetch_add hands out the old value, so the
// first package gets 1.
std::atomic<int32_t> g_nextPackageId{1};

// A module whose detect config shares a bit with this mask makes its package depend on a hand in
// updatePackageStates, unless the face test there has claimed the config first.
constexpr uint64_t kHandActionBits = 0x0030410000F6FF00ULL;

// Callback slot of a parameter type; -1 for none.
int CallbackSlot(int type) {
  // These numbers index callbacks_, so a new type needs a slot of its own and an array long enough
  // to hold it.
  switch (type) {
    case GX_CALLBACK_PACKAGE_EVENT: return 0;
    case GX_CALLBACK_SOUND_LOAD: return 1;
    case GX_CALLBACK_SOUND_PLAY: return 2;
    case GX_CALLBACK_SOUND_PAUSE: return 3;
    case GX_CALLBACK_SOUND_STOP: return 4;
    case GX_CALLBACK_SOUND_UNLOAD: return 5;
    case GX_CALLBACK_SOUND_RESUME: return 6;
    case GX_CALLBACK_MODULE_STATE: return 7;
    case GX_CALLBACK_FRAME_EVENT: return 8;
    default: return -1;
  }
}

// Must agree with the sound cases of CallbackSlot: getSoundCallback lets through only the types
// accepted here, and callbackOf then indexes the table without a check.
bool IsSoundCallbackType(int type) {
  return type == GX_CALLBACK_SOUND_LOAD || type == GX_CALLBACK_SOUND_PLAY ||
         type == GX_CALLBACK_SOUND_PAUSE || type == GX_CALLBACK_SOUND_STOP ||
         type == GX_CALLBACK_SOUND_UNLOAD || type == GX_CALLBACK_SOUND_RESUME;
}

template <typename T>
int Count(const T* array, int count) {
  // A null array counts as empty whatever its length field says: p_face null with face_count 2
  // gives 0, and so does a negative count.
  return array && count > 0 ? count : 0;
}

}  // namespace

int32_t NextPackageId() { return g_nextPackageId.fetch_add(1); }

// A match makes needsDetectionCopy return true, even when the module is disabled.
bool IsFaceGeometryModuleType(int type) {
  return type == 2 || type == 4 || type == 14 || type == 17 || type == 22;
}

PackageRecord::PackageRecord(GXPackageManager* manager, std::string packageName, int32_t packageId)
    : owner(manager), name(std::move(packageName)), id(packageId) {}

// A record destroyed while playing reports the stop itself, so removePackage and the manager's
// destructor send none. The owner must still be alive here, as it makes the call.
PackageRecord::~PackageRecord() {
  if (state == GX_PACKAGE_PLAYING && owner) owner->invokePackageCallback(*this, GX_PACKAGE_STOPPED);
}

// Nested scopes raise the depth one by one and so put off deletion until the outermost closes.
// Open one before calling modules or callbacks while holding raw module pointers.
GXPackageManager::OperationScope::OperationScope(GXPackageManager& manager) : manager_(manager) {
  ++manager_.operationDepth_;
}

GXPackageManager::OperationScope::~OperationScope() { manager_.endOperation(); }

// Deletes the retired objects when the last scope closes. At depth 2 the inner scope lowers it to
// 1 and returns; the outer one reaches 0 and goes on to the deletion.
void GXPackageManager::endOperation() {
  if (--operationDepth_ > 0) return;
  // Destructors may run callbacks that start operations again.
  ++operationDepth_;
  // The raised depth keeps scopes opened by destructors from entering this loop again. What they
  // retire lands in the swapped, now empty member lists, and the next pass takes it.
  while (!retiredModules_.empty() || !retiredPackages_.empty()) {
    std::vector<std::unique_ptr<GXInsideBaseModule>> modules;
    modules.swap(retiredModules_);
    std::vector<std::unique_ptr<PackageRecord>> packages;
    packages.swap(retiredPackages_);
    for (std::unique_ptr<GXInsideBaseModule>& module : modules) {
      // The module has already left modules_, so this pointer is what lets getReportingModule find
      // it while its destructor still reports.
      dyingModule_ = module.get();
      module.reset();
    }
    dyingModule_ = nullptr;
    modules.clear();
    // Records go after the modules of the same batch, so the stop sent by a playing record follows
    // whatever those modules report while being deleted.
    packages.clear();
  }
  // Has to stay after the loop: parts freed earlier would leave modules that are still being
  // deleted with dangling pointers.
  retired3DParts_.clear();
  --operationDepth_;
}

// The scope covers calls from outside an operation: at depth 0 the module is deleted as this
// returns, while deeper calls leave it to the outermost scope.
void GXPackageManager::retireModule(std::unique_ptr<GXInsideBaseModule> module) {
  OperationScope scope(*this);
  retiredModules_.push_back(std::move(module));
}

GXPackageManager::GXPackageManager(GXPackageOwner* owner, ZipManager* zipManager,
                                   GXRenderManagerLink* renderManager)
    : owner_(owner),
      zipManager_(zipManager),
      renderManager_(renderManager),
      poseCalculator_(std::make_shared<GXPoseCalculator>()) {
  if (owner_) currentTimeMs_ = owner_->frameClockMs();
}

GXPackageManager::~GXPackageManager() {
  // The scope closes at the end of the body, before the members are destroyed, so destructors and
  // callbacks run from it still find the callback table and the lists alive.
  OperationScope scope(*this);
  while (!modules_.empty()) {
    auto first = modules_.begin();
    // Ownership is taken before the erase, which would otherwise delete the module on the spot
    // instead of through the retired list.
    std::unique_ptr<GXInsideBaseModule> module = std::move(first->second);
    modules_.erase(first);
    retiredModules_.push_back(std::move(module));
  }
  while (!packages_.empty()) {
    auto first = packages_.begin();
    std::unique_ptr<PackageRecord> record = std::move(first->second);
    packages_.erase(first);
    retiredPackages_.push_back(std::move(record));
  }
}

// ---- registry ----

PackageRecord& GXPackageManager::recordOf(int32_t packageId, const std::string& packageName) {
  // The name matters only when the record is made here; an existing record keeps its own until
  // registerModule overwrites it.
  auto it = packages_.find(packageId);
  // An entry is added only with its record made: a request refused while
  // making one must leave no empty entry for the calls that read records.
  if (it == packages_.end()) {
    auto made = std::make_unique<PackageRecord>(this, packageName, packageId);
    it = packages_.emplace(packageId, std::move(made)).first;
  }
  return *it->second;
}

void GXPackageManager::registerModule(GXInsideBaseModule* module, int32_t packageId,
                                      const std::string& packageName) {
  if (!module) return;
  // A module new to the manager is owned from here, so that a request
  // refused below frees it; it goes into the modules before its package's
  // list names it, so that no list names a module that is not there.
  const auto known = modules_.find(module->getModuleId());
  // Null when the map already owns this very pointer; a second owner would delete the module
  // twice.
  std::unique_ptr<GXInsideBaseModule> made(
      known != modules_.end() && known->second.get() == module ? nullptr : module);
  PackageRecord& record = recordOf(packageId, packageName);
  if (made) modules_[module->getModuleId()] = std::move(made);
  record.name = packageName;
  record.moduleIds.push_back(module->getModuleId());
  // detachModule reads this id to find the list it must clean, so it has to match the record that
  // was just extended.
  module->setPackageId(packageId);
}

GXInsideBaseModule* GXPackageManager::getModule(int32_t moduleId) const {
  const auto it = modules_.find(moduleId);
  return it == modules_.end() ? nullptr : it->second.get();
}

// Falls back to the module that endOperation is deleting at this moment. Use getModule where a
// dying module must not be seen.
GXInsideBaseModule* GXPackageManager::getReportingModule(int32_t moduleId) const {
  if (GXInsideBaseModule* module = getModule(moduleId)) return module;
  return dyingModule_ && dyingModule_->getModuleId() == moduleId ? dyingModule_ : nullptr;
}

void GXPackageManager::removeModule(int32_t moduleId) {
  // Its package forgets it too: a refused part or a removed module must not
  // stay counted in the package's records.
  std::unique_ptr<GXInsideBaseModule> module = detachModule(moduleId);
  if (module) retireModule(std::move(module));
}

// Hands ownership to the caller without retiring the module, so adoptModule can place it in
// another package. An unknown id gives null.
std::unique_ptr<GXInsideBaseModule> GXPackageManager::detachModule(int32_t moduleId) {
  const auto it = modules_.find(moduleId);
  if (it == modules_.end()) return nullptr;
  std::unique_ptr<GXInsideBaseModule> module = std::move(it->second);
  modules_.erase(it);
  const auto record = packages_.find(module->getPackageId());
  if (record != packages_.end()) {
    std::vector<int32_t>& ids = record->second->moduleIds;
    // Takes out every entry of the id: removing 4 from 4, 7, 4 leaves 7.
    ids.erase(std::remove(ids.begin(), ids.end(), moduleId), ids.end());
  }
  return module;
}

void GXPackageManager::adoptModule(std::unique_ptr<GXInsideBaseModule> module, int32_t packageId,
                                   const std::string& packageName) {
  registerModule(module.release(), packageId, packageName);
}

// Returns the ids of the modules it removed, or an empty list for an unknown package. The stop
// callback of a playing package comes only when its record is deleted, at the end of the outermost
// operation.
std::vector<int32_t> GXPackageManager::removePackage(int32_t packageId) {
  OperationScope scope(*this);
  std::vector<int32_t> removed;
  const auto it = packages_.find(packageId);
  if (it == packages_.end()) {
    DZ_LOGE("package id not found: %d", packageId);
    return removed;
  }
  // Taking the record out of the map first keeps detachModule from finding it, so its id list does
  // not change while the loop below walks it.
  std::unique_ptr<PackageRecord> record = std::move(it->second);
  packages_.erase(it);
  for (const int32_t moduleId : record->moduleIds) {
    if (getModule(moduleId)) {
      removed.push_back(moduleId);
      removeModule(moduleId);
    } else {
      DZ_LOGE("module id not found in module map: %d", moduleId);
    }
  }
  retiredPackages_.push_back(std::move(record));
  // The erase result limits the release to packages that were entered in packages3D_.
  if (packages3D_.erase(packageId) && renderManager_) renderManager_->releasePackage3D(packageId);
  const auto part3D = package3DParts_.find(packageId);
  if (part3D != package3DParts_.end()) {
    // Its modules, retired above, point to it until they are deleted.
    retired3DParts_.push_back(std::move(part3D->second));
    package3DParts_.erase(part3D);
  }
  // The search ends at the first hit, which relies on a package standing in at most one of these
  // lists.
  for (auto& entry : makeupPackagesByType_) {
    std::vector<int32_t>& ids = entry.second;
    const auto found = std::find(ids.begin(), ids.end(), packageId);
    if (found != ids.end()) {
      ids.erase(found);
      break;
    }
  }
  return removed;
}

bool GXPackageManager::hasPackage(int32_t packageId) const { return packages_.count(packageId) != 0; }

// For callers to whom a missing package is an error; getPackageName and getPackagePlayCount answer
// with an empty string and 0 instead.
PackageRecord& GXPackageManager::getPackageRecord(int32_t packageId) {
  const auto it = packages_.find(packageId);
  if (it == packages_.end())
    throw GXException("package with id: " + std::to_string(packageId) + " not exist");
  return *it->second;
}

std::string GXPackageManager::getPackageName(int32_t packageId) const {
  const auto it = packages_.find(packageId);
  return it == packages_.end() ? std::string() : it->second->name;
}

std::vector<int32_t> GXPackageManager::getPackageIds() const {
  std::vector<int32_t> ids;
  for (const auto& entry : packages_) ids.push_back(entry.first);
  return ids;
}

std::vector<GXInsideBaseModule*> GXPackageManager::getAllModules() const {
  std::vector<GXInsideBaseModule*> all;
  all.reserve(modules_.size());
  for (const auto& entry : modules_) all.push_back(entry.second.get());
  return all;
}

// Drops ids without a module from the record while collecting, so it is not a pure query. The
// pointers are borrowed, and a caller that may trigger removals needs an OperationScope around
// their use.
std::vector<GXInsideBaseModule*> GXPackageManager::getModulesOfPackage(int32_t packageId) {
  std::vector<GXInsideBaseModule*> found;
  const auto it = packages_.find(packageId);
  if (it == packages_.end()) return found;
  std::vector<int32_t>& ids = it->second->moduleIds;
  for (auto id = ids.begin(); id != ids.end();) {
    if (GXInsideBaseModule* module = getModule(*id)) {
      found.push_back(module);
      ++id;
    } else {
      DZ_LOGE("Internal Error, package module id not found");
      // erase returns the next position, so the iterator must not be advanced as well, or an id
      // would be skipped.
      id = ids.erase(id);
    }
  }
  return found;
}

std::vector<int32_t> GXPackageManager::getModuleIdsOfPackage(int32_t packageId) const {
  const auto it = packages_.find(packageId);
  return it == packages_.end() ? std::vector<int32_t>() : it->second->moduleIds;
}

// Ids are searched in registration order, so of two modules with the same base name the one
// registered first wins. An unknown package gives -1 too.
int32_t GXPackageManager::findModuleInPackage(int32_t packageId, const std::string& baseName) const {
  const auto it = packages_.find(packageId);
  if (it == packages_.end()) return -1;
  for (const int32_t id : it->second->moduleIds) {
    const GXInsideBaseModule* module = getModule(id);
    if (module && module->getBaseName() == baseName) return id;
  }
  return -1;
}

int32_t GXPackageManager::getPackagePlayCount(int32_t packageId) const {
  const auto it = packages_.find(packageId);
  return it == packages_.end() ? 0 : it->second->playCount;
}

// Setting the current state again is silent: no callback runs and previousState stays as it was.
void GXPackageManager::setPackageState(int32_t packageId, int32_t state) {
  const auto it = packages_.find(packageId);
  if (it == packages_.end() || it->second->state == state) return;
  PackageRecord& record = *it->second;
  // Both fields are written before the callback, so a query from inside it sees the new state.
  // updatePackageStates afterwards reads the difference between them as a fresh change.
  record.previousState = record.state;
  record.state = state;
  OperationScope scope(*this);
  invokePackageCallback(record, state);
}

// Only an unknown id gives -1; a known package without modules is logged but still returns 0.
int GXPackageManager::replayPackage(int32_t packageId) {
  if (!hasPackage(packageId)) {
    DZ_LOGE("no package with id %d found", packageId);
    return -1;
  }
  OperationScope scope(*this);
  const std::vector<GXInsideBaseModule*> modules = getModulesOfPackage(packageId);
  if (modules.empty()) DZ_LOGE("no module in package %d", packageId);
  for (GXInsideBaseModule* module : modules) module->resetStates();
  return 0;
}

uint64_t GXPackageManager::getDetectConfig() const {
  uint64_t config = 0;
  // Disabled modules contribute as well, since isEnabled is not asked here.
  for (const auto& entry : modules_) config |= entry.second->detectConfig();
  return config;
}

uint64_t GXPackageManager::getModuleDetectConfig(int32_t moduleId) const {
  GXInsideBaseModule* module = getModule(moduleId);
  return module ? module->detectConfig() : 0;
}

int32_t GXPackageManager::findSoundModule(const std::string& soundName) const {
  for (const auto& entry : modules_) {
    auto* sound = dynamic_cast<GXInsideSoundModule*>(entry.second.get());
    if (sound && sound->moduleType() == kSoundType && sound->getSoundName() == soundName)
      return entry.first;
  }
  return -1;
}

// ---- settings, helpers ----

bool GXPackageManager::isPerformanceHintOn() const {
  return owner_ && owner_->performanceHint() == 1;
}

bool GXPackageManager::hasHeadAnimation() const {
  for (const auto& entry : modules_)
    if (entry.second->moduleType() == kHeadAnimationType) return true;
  return false;
}

void* GXPackageManager::getUserHandle() const { return owner_ ? owner_->userHandle() : nullptr; }

// An existing instance is returned even if the module has since been disabled; the enabled check
// guards only the creation of a new one. Sound modules get none.
GXRenderInstance* GXPackageManager::ensureRenderInstance(GXInsideBaseModule* module,
                                                         int32_t targetId) {
  if (!module || !renderManager_ || module->moduleType() == kSoundType) return nullptr;
  if (GXRenderInstance* found = renderManager_->findInstance(module->getModuleId(), targetId))
    return found;
  return module->isEnabled() ? renderManager_->createInstance(module, targetId) : nullptr;
}

// Unlike ensureRenderInstance, this turns a disabled module away before asking the render manager.
GXRenderInstance* GXPackageManager::getSharedRenderInstance(GXInsideBaseModule* module) {
  if (!module || !renderManager_ || module->moduleType() == kSoundType || !module->isEnabled())
    return nullptr;
  return renderManager_->createCombinedInstance(module);
}

// ---- callbacks ----

void GXPackageManager::setCallback(int type, GXAnyCallback callback) {
  const int slot = CallbackSlot(type);
  if (slot < 0) {
    DZ_LOGE("invalid param type: %d", type);
    return;
  }
  // Takes effect even while callbacks are silenced: callbackOf hides the table then but leaves its
  // entries in place.
  callbacks_[slot] = callback;
}

void GXPackageManager::setPackageCallback(GXPackageEventCallback callback) {
  callbacks_[CallbackSlot(GX_CALLBACK_PACKAGE_EVENT)] = ToAnyCallback(callback);
}

GXAnyCallback GXPackageManager::getSoundCallback(int type) const {
  if (!IsSoundCallbackType(type)) {
    DZ_LOGE("unknown sound callback type: %d", type);
    return nullptr;
  }
  return callbackOf(type);
}

// The type has to be one that CallbackSlot knows, as -1 would index before the array; callers here
// pass fixed types or check first. While silenced, a set callback looks the same as one that was
// not set.
GXAnyCallback GXPackageManager::callbackOf(int type) const {
  return callbacksSilenced_ ? nullptr : callbacks_[CallbackSlot(type)];
}

void GXPackageManager::invokeModuleStateCallback(const std::string& moduleName, int32_t moduleId,
                                                 int32_t state, int32_t frameIndex,
                                                 int32_t targetId, uint64_t detectConfig) {
  auto callback = reinterpret_cast<GXModuleStateCallback>(callbackOf(GX_CALLBACK_MODULE_STATE));
  if (!callback) return;
  // moduleName may belong to a module that the callback removes; the scope puts off its deletion
  // until the call has returned.
  OperationScope scope(*this);
  callback(getUserHandle(), moduleName.c_str(), moduleId, state, frameIndex, targetId,
           detectConfig);
}

// With no callback set the result is 0, which a caller cannot tell from a callback that returned
// 0.
int GXPackageManager::invokeFrameEventCallback(const std::string& moduleName, int32_t frameIndex) {
  auto callback = reinterpret_cast<GXFrameEventCallback>(callbackOf(GX_CALLBACK_FRAME_EVENT));
  if (!callback) return 0;
  OperationScope scope(*this);
  return callback(getUserHandle(), moduleName.c_str(), frameIndex);
}

void GXPackageManager::invokePackageCallback(const PackageRecord& record, int32_t state) {
  auto callback = reinterpret_cast<GXPackageEventCallback>(callbackOf(GX_CALLBACK_PACKAGE_EVENT));
  if (!callback) return;
  // Copies: the callback may remove the package.
  const std::string name = record.name;
  const int32_t id = record.id;
  const int32_t playCount = record.playCount;
  OperationScope scope(*this);
  callback(getUserHandle(), name.c_str(), id, state, playCount);
}

// ---- sounds ----

void GXPackageManager::notifySoundDone(const std::string& soundName) {
  const auto it = soundModuleByName_.find(soundName);
  if (it == soundModuleByName_.end()) return;
  // Only queues the id; collectSoundEvents ends the sound later and writes its events. The id is
  // read before the erase below, which would invalidate the iterator.
  pendingSoundDone_.push_back(it->second);
  if (!getModule(it->second)) soundModuleByName_.erase(it);
}

void GXPackageManager::stopOtherSounds(int32_t moduleId) {
  OperationScope scope(*this);
  // Walks a copy because a stop callback may change the map. Ids are looked up one at a time for
  // the same reason, so a sound removed meanwhile is skipped.
  const std::map<std::string, int32_t> sounds = soundModuleByName_;
  for (const auto& entry : sounds) {
    if (entry.second == moduleId) continue;
    auto* sound = dynamic_cast<GXInsideSoundModule*>(getModule(entry.second));
    // Only a sound that plays (or is paused) stops: the application hears no
    // stop of a sound it was never told to play.
    if (!sound || sound->getSoundState() == GX_STATE_INVISIBLE) continue;
    sound->endSound(events_);
    // Fetched anew for each sound, so a stop callback that replaces or clears itself takes effect
    // from the next one.
    auto stop = reinterpret_cast<GXSoundCallback>(callbackOf(GX_CALLBACK_SOUND_STOP));
    if (stop) stop(getUserHandle(), sound->getSoundName().c_str());
  }
}

// ---- per-frame steps ----

int GXPackageManager::stepHeadAnimation(int32_t frameIndex, int32_t width, int32_t height,
                                        const du_zadero_human_action_t* detection,
                                        int32_t rotation, int32_t, bool mirror,
                                        float elapsedMs) {
  OperationScope scope(*this);
  if (headAnimation_) {
    // Saved before update runs, so the old value survives if update changes words[0].
    headAnimation_->words[1] = headAnimation_->words[0];
    if (headAnimation_->update) headAnimation_->update(*headAnimation_, detection);
  }
  for (GXInsideBaseModule* module : getAllModules()) {
    if (module->moduleType() != kHeadAnimationType || !module->isEnabled()) continue;
    module->setMirror(mirror);
    module->update(frameIndex, width, height, detection, events_, rotation, elapsedMs);
    module->reportSteps();
    // Ends after the first enabled head animation module, so at most one is updated per call; 0
    // below means there was none.
    return 1;
  }
  return 0;
}

bool GXPackageManager::needsDetectionCopy() const {
  for (const auto& entry : modules_)
    if (IsFaceGeometryModuleType(entry.second->moduleType())) return true;
  return false;
}

// Enabled or not, these modules work on the same copy one after another, so a later one sees what
// earlier ones wrote.
void GXPackageManager::applyHeadAnimations(du_zadero_human_action_t* copy) {
  OperationScope scope(*this);
  for (GXInsideBaseModule* module : getAllModules()) {
    if (module->moduleType() != kHeadAnimationType) continue;
    if (auto* hooks = dynamic_cast<GXHeadAnimationHooks*>(module)) hooks->applyToDetection(copy);
  }
}

int GXPackageManager::updateAnimalFaces(const gx_animal_face_t* faces, int count,
                                        int32_t rotation, int32_t width, int32_t height) {
  // Keeps the caller's pointer, not the faces, so the array must live until prepareModules has
  // passed it on and for as long as modules read it. Storing before the check lets a null array or
  // zero count replace the last frame's faces.
  animalFaces_ = faces;
  animalFaceCount_ = count;
  if (!faces || count < 1) return 0;
  if (!poseCalculator_) return -4;
  return poseCalculator_->updateAnimalFaces(faces, count, rotation, width, height);
}

int GXPackageManager::getFacePose(int32_t faceId, float position[3], float orientation[3],
                                  bool ortho) const {
  return poseCalculator_->getFacePose(faceId, position, orientation, ortho, true);
}

int GXPackageManager::setPerspectiveProjection(bool autoFov, float fovy, float aspect, float near,
                                               float far) {
  return poseCalculator_->setPerspectiveProjection(autoFov, fovy, aspect, near, far);
}

int GXPackageManager::setOrthoProjection(float left, float right, float bottom, float top,
                                         float near, float far) {
  return poseCalculator_->setOrthoProjection(left, right, bottom, top, near, far);
}

bool GXPackageManager::isAutoFov() const { return poseCalculator_->isAutoFov(); }

const ProjectionParams& GXPackageManager::getProjection(bool ortho) const {
  return poseCalculator_->getProjection(ortho);
}

GXEventList GXPackageManager::collectSoundEvents() {
  OperationScope scope(*this);
  std::vector<int32_t> done;
  // Swapping empties the queue first, so a notification that arrives while sounds end waits for
  // the next call instead of changing the list being walked.
  done.swap(pendingSoundDone_);
  // An id whose module is gone or is not a sound gives a null cast and is skipped.
  for (const int32_t id : done)
    if (auto* sound = dynamic_cast<GXInsideSoundModule*>(getModule(id))) sound->endSound(events_);
  // Returns a copy and clears nothing, so a second call before the next applyStateChanges returns
  // the same events again.
  return events_;
}

std::vector<GXModuleStateInfo> GXPackageManager::collectModuleStates() {
  std::vector<GXModuleStateInfo> states;
  for (const auto& entry : modules_) {
    std::vector<GXModuleStateInfo> more = entry.second->getInstanceStates();
    states.insert(states.end(), more.begin(), more.end());
  }
  return states;
}

void GXPackageManager::prepareModules(const du_zadero_human_action_t* detection) {
  OperationScope scope(*this);
  faceCountChanged_ = false;
  if (owner_) currentTimeMs_ = owner_->frameClockMs();
  for (GXInsideBaseModule* module : getAllModules()) {
    // Faces are handed over before updateInstances, so the instances are not updated against the
    // array of an earlier frame.
    if (module->needsAnimalFaces()) module->setAnimalFaces(animalFaces_, animalFaceCount_);
    module->updateInstances(detection);
  }
}

void GXPackageManager::passStickerList(const std::vector<du_zadero_face_t>& faces) {
  OperationScope scope(*this);
  for (GXInsideBaseModule* module : getAllModules()) {
    if (module->moduleType() != kSticker2DType) continue;
    if (auto* hooks = dynamic_cast<GX2DStickerHooks*>(module)) hooks->setStickerList(faces);
  }
}

int GXPackageManager::applyStateChanges(std::vector<GXStateChange>& changes) {
  OperationScope scope(*this);
  // Running this after the module updates would throw away events that were not yet collected.
  events_.clear();
  for (const GXStateChange& change : changes) {
    // A change for a module that has been removed is logged and skipped; the others still apply
    // and the result stays 0.
    GXInsideBaseModule* module = getModule(change.moduleId);
    if (!module) {
      DZ_LOGE("No module with id: %d ", change.moduleId);
      continue;
    }
    module->setInstanceState(change.state, change.param.get(), events_, change.targetId);
  }
  return 0;
}

// The second rotation and the mirror flag are set before update so that it can use them, and
// reportSteps has to follow update to report this frame's steps.
void GXPackageManager::updateOneModule(GXInsideBaseModule* module, int32_t frameIndex,
                                       int32_t width, int32_t height,
                                       const du_zadero_human_action_t* detection,
                                       int32_t rotation, int32_t rotation2, bool mirror,
                                       float elapsedMs) {
  if (module->moduleType() == kSticker2DType)
    if (auto* hooks = dynamic_cast<GX2DStickerHooks*>(module)) hooks->setSecondRotation(rotation2);
  module->setMirror(mirror);
  module->update(frameIndex, width, height, detection, events_, rotation, elapsedMs);
  module->reportSteps();
}

void GXPackageManager::finishModuleUpdate(int32_t frameIndex, int32_t width, int32_t height,
                                          int32_t rotation,
                                          const du_zadero_human_action_t* detection) {
  if (!renderManager_) return;
  GXRenderFrameContext context;
  context.frameIndex = frameIndex;
  context.width = width;
  context.height = height;
  context.rotate = rotation;
  // The instances may not write through the update context's detection.
  context.detection = const_cast<du_zadero_human_action_t*>(detection);
  renderManager_->updateInstances(context);
}

int GXPackageManager::updateModules(int32_t frameIndex, int32_t width, int32_t height,
                                    const du_zadero_human_action_t* detection, int32_t rotation,
                                    int32_t rotation2, bool mirror, float elapsedMs) {
  OperationScope scope(*this);
  // Holds ids rather than pointers, so a module removed by a callback during another module's
  // update is found missing and not updated again.
  std::vector<int32_t> ids;
  for (const auto& entry : modules_) ids.push_back(entry.first);
  for (const int32_t id : ids) {
    GXInsideBaseModule* module = getModule(id);
    // Head animation modules are left to stepHeadAnimation; a frame that calls both would
    // otherwise update one twice.
    if (!module || !module->isEnabled() || module->moduleType() == kHeadAnimationType) continue;
    updateOneModule(module, frameIndex, width, height, detection, rotation, rotation2, mirror,
                    elapsedMs);
  }
  finishModuleUpdate(frameIndex, width, height, rotation, detection);
  return 0;
}

int GXPackageManager::updateModulesInRenderOrder(int32_t frameIndex, int32_t width,
                                                 int32_t height,
                                                 const du_zadero_human_action_t* callerDetection,
                                                 const du_zadero_human_action_t* copiedDetection,
                                                 int32_t rotation, int32_t rotation2, bool mirror,
                                                 float elapsedMs) {
  OperationScope scope(*this);
  // Tuples compare from left to right: (1, 9, 30) comes before (2, 5, 11), and (2, 5, 11) before
  // (2, 5, 12). The module id settles ties, so the order is the same on each run.
  std::vector<std::tuple<int32_t, int32_t, int32_t>> order;  // render index, package, module
  for (const auto& entry : modules_)
    order.emplace_back(entry.second->getRenderIndex(), entry.second->getPackageId(), entry.first);
  std::sort(order.begin(), order.end());
  // Turns true at the first head animation module, whether or not it runs, and stays so. With a
  // sticker at index 1, a head animation at 2 and a sticker at 3, the first sticker gets
  // callerDetection and the other two modules copiedDetection.
  bool animated = false;
  for (const auto& item : order) {
    GXInsideBaseModule* module = getModule(std::get<2>(item));
    if (!module) continue;
    bool run = module->isEnabled();
    if (module->moduleType() == kHeadAnimationType) {
      animated = true;
      auto* hooks = dynamic_cast<GXHeadAnimationHooks*>(module);
      // Replaces the enabled flag for this type: the module runs here only while
      // waitingMaterialLoaded_ is set and its hooks report no entries.
      run = waitingMaterialLoaded_ && hooks && !hooks->hasEntries();
    }
    if (!run) continue;
    updateOneModule(module, frameIndex, width, height, animated ? copiedDetection : callerDetection,
                    rotation, rotation2, mirror, elapsedMs);
  }
  // The render instances get the copy even when no head animation module was in the list.
  finishModuleUpdate(frameIndex, width, height, rotation, copiedDetection);
  return 0;
}

// Gathers for each package what its modules need and whether an instance is visible, then picks
// the next state and keeps the play count. Ids are copied and looked up again because state
// callbacks may remove packages.
void GXPackageManager::updatePackageStates(const du_zadero_human_action_t* detection) {
  OperationScope scope(*this);
  const int faceCount = detection ? Count(detection->p_face, detection->face_count) : 0;
  const int handCount = detection ? Count(detection->p_hand, detection->hand_count) : 0;
  for (const int32_t id : getPackageIds()) {
    const auto found = packages_.find(id);
    if (found == packages_.end()) continue;
    PackageRecord* record = found->second.get();
    // A package without modules has nothing to wait for, so if it was playing it becomes stopped,
    // not target lost.
    bool noRequirement = record->moduleIds.empty();
    int bits = 0;
    bool handMet = false;
    bool visible = false;
    const std::vector<int32_t> moduleIds = record->moduleIds;
    for (const int32_t moduleId : moduleIds) {
      GXInsideBaseModule* module = getModule(moduleId);
      if (!module) continue;
      const uint64_t g = module->detectConfig();
      // Bit 1 of the sum stands for a needed face and bit 2 for a needed hand action. The face
      // test comes first, so a config that matches both counts as face only; one that matches no
      // branch adds no requirement.
      if ((g & 1) != 0 || g == 2 || g == 3 || g == 4 || module->moduleType() == kAvatarType) {
        bits |= 1;
      } else if ((g & kHandActionBits) != 0) {
        bits |= 2;
        // One hand that matches one module is enough for the whole package.
        for (int h = 0; h < handCount; ++h)
          if (detection->p_hand[h].hand_action & g) handMet = true;
      } else if (g == 0 || g == 0x10000) {
        // A single module without a requirement frees the whole package: the flag stays set even
        // if later modules add bits again.
        noRequirement = true;
        bits = 0;
      }
      for (const GXModuleStateInfo& info : module->getInstanceStates())
        if (info.state != GX_STATE_INVISIBLE) visible = true;
    }
    // When both are needed, either one is enough: bits 3 with no face but a matching hand is met,
    // and only the lack of both is unmet.
    const bool unmet = (bits == 1 && faceCount == 0) || (bits == 2 && !handMet) ||
                       (bits == 3 && faceCount == 0 && !handMet);
    // Visibility wins over the requirement: while an instance still shows, the package goes on
    // playing even though its face or hand is gone.
    if (!noRequirement && unmet && record->state == GX_PACKAGE_PLAYING && !visible) {
      setPackageState(id, GX_PACKAGE_TARGET_LOST);
    } else {
      // A package that is not visible leaves its state only from playing; one already stopped or
      // with its target lost stays as it is.
      const int32_t next = visible ? GX_PACKAGE_PLAYING
                                   : (record->state == GX_PACKAGE_PLAYING ? GX_PACKAGE_STOPPED
                                                                          : record->state);
      if (next != record->state) setPackageState(id, next);
    }
    // The callback may have removed the package.
    const auto again = packages_.find(id);
    if (again == packages_.end()) continue;
    record = again->second.get();
    // Stops at the largest int32_t instead of overflowing.
    if (record->state == GX_PACKAGE_PLAYING && record->playCount < std::numeric_limits<int32_t>::max())
      ++record->playCount;
    // Runs after the increment, so the frame that starts playing ends with 0. Three visible frames
    // give 0, 1, 2, and the stop callback in the fourth reports 2. Syncing previousState keeps the
    // next frame from resetting the count again.
    if (record->state != record->previousState) {
      record->previousState = record->state;
      if (record->state == GX_PACKAGE_PLAYING) record->playCount = 0;
    }
  }
}

void GXPackageManager::updateSparkleSources(uint32_t texture, int32_t width, int32_t height) {
  OperationScope scope(*this);
  std::shared_ptr<void> source;
  bool built = false;
  for (GXInsideBaseModule* module : getAllModules()) {
    if (module->moduleType() != kSparkleType) continue;
    auto* hooks = dynamic_cast<GXSparkleHooks*>(module);
    if (!hooks) continue;
    // The source is built once, on the first sparkle module with hooks and with that module's
    // radii, and then shared by the rest. The flag is set before building, so a failed build is
    // not tried again for each module.
    if (!built) {
      built = true;
      // Asking the owner allows for a render manager that does not exist yet; if there is still
      // none, the modules receive an empty source.
      GXRenderManagerLink* render = owner_ ? owner_->ensureRenderManager() : renderManager_;
      if (render)
        source = render->buildSparkleSource(texture, width, height, hooks->coreRadius(),
                                            hooks->surroundRadius());
    }
    hooks->setSparkleSource(source);
  }
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
