// Package, configuration, module, parameter and beauty-override operations
// of the sticker engine.
#include <sys/stat.h>

#include <cstring>
#include <set>

#include "beautify/beautify_module.h"
#include "effect/beauty_types.h"
#include "effect/package/package_files.h"
#include "effect/module/module_types.h"
#include "effect/sticker/sticker_manager.h"
#include "effect/sticker/sticker_param_hooks.h"
#include "makeup/face_morph_module.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Both values are non-zero, so a mask-fill or filter module always gets a record in
// collectBeautyInfos, where a public type of 0 means that no new record is made.
constexpr int32_t kMaskFillPublicType = 401;
constexpr int32_t kFilterPublicType = 501;

using BufferPtr = std::shared_ptr<GXMemoryBuffer>;

// The caller's bytes in a buffer of our own; null (logged) when it cannot
// be had.
BufferPtr CopyBuffer(const void* bytes, int64_t length) {
  // Both callers pass a positive length, so the casts to unsigned types never meet a negative
  // value. The shared pointer lets the loader hold the bytes without relying on the caller's
  // memory after the call.
  auto buffer = std::make_shared<GXMemoryBuffer>(static_cast<uint64_t>(length));
  if (!buffer->data) {
    DZ_LOGE("failed to allocate Buffer temp buffer");
    return nullptr;
  }
  std::memcpy(buffer->data, bytes, static_cast<size_t>(length));
  return buffer;
}

// False also covers a path that stat cannot examine; changePackage then tries to read it as a
// plain file. stat follows symbolic links, so a link to a directory counts as one.
bool IsDirectory(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// ---- packages ----

int GXStickerManager::registerPackage(const std::string& name, int32_t* outId) {
  const CallLock lock(*this);
  const PackageDescription description = zipManager_->GetPackageDescription(name);
  // A negative ID is passed on as the error code, before the action states, outId or the
  // transitions have been touched.
  const int id = packageManager_->PackageReader(description, name);
  if (id < 0) return id;
  // The engine has one action state for humans and one for animals, shared by its packages, so
  // registering a package restarts event tracking for those already loaded too.
  resetActionEventState(humanState_);
  resetActionEventState(animalState_);
  if (outId) *outId = id;
  // Ties the store's entry to the ID, which is how removePackage later finds and releases it.
  zipManager_->SetPackageId(name, id);
  if (description.empty()) {
    // A filter-only package has no description and so no transitions: its
    // one filter plays in every frame, as a package whose filter part is
    // always on.
    for (const int32_t moduleId : packageManager_->getModuleIdsOfPackage(id)) {
      GXTransitionCondition always;  // no module state, no events: every frame
      GXTransitionTarget play;
      play.moduleId = moduleId;
      play.state = GX_STATE_PLAYING;
      play.param = std::make_shared<GXPlayingParam>();
      const std::shared_ptr<GXInsideTransition> transition =
          transitionManager_->createTransition();
      transition->addCondition(always);
      transition->addTarget(play);
    }
    return 0;
  }
  // The transition reader takes one JSON object, so each description entry goes in under its own
  // key.
  Json object = Json::object();
  for (const auto& entry : description) object[entry.first] = entry.second;
  transitionManager_->readPackageTransitions(object, packageManager_->getFolderModuleMap(), name,
                                             packageManager_->getFolderDetectMap());
  return 0;
}

// Adds beside the packages already loaded. A non-empty buffer wins over the path when both are
// given. Returns -1 for unusable arguments, -3 when over budget or out of memory for the copy,
// otherwise the code of the loader or of registerPackage.
int GXStickerManager::addPackage(const std::string& path, const void* buffer, int64_t length,
                                 int32_t* outId) {
  // Set first so that each failing return below leaves the caller with an invalid ID.
  if (outId) *outId = -1;
  if (buffer && length < 0) {
    DZ_LOGE("add package: negative buffer length %lld", static_cast<long long>(length));
    return -1;
  }
  // With an empty path, a length of 4 is refused and 5 goes on. With a path, a 3-byte buffer
  // passes this test and is still the source that gets loaded.
  if (length <= 4 && path.empty()) {
    DZ_LOGE("add package: %lld bytes and no path are no package", static_cast<long long>(length));
    return -1;
  }
  // Tested before the bytes are copied, so an add over the limit costs no allocation. The value
  // left in remaining goes on to the loader.
  float remaining = 0.0f;
  if (zipManager_->IsOverBudget(&remaining)) {
    DZ_LOGE("Over memory limit.");
    return -3;
  }
  std::string name;
  int r;
  if (buffer && length > 0) {
    const BufferPtr copy = CopyBuffer(buffer, length);
    if (!copy) return -3;
    r = zipManager_->LoadPackageFromBuffer(copy, name, 1, remaining);
  } else {
    r = zipManager_->LoadPackageFromFile(path, name, remaining);
  }
  if (r != 0) {
    DZ_LOGE("add package failed: %d", r);
    return r;
  }
  return registerPackage(name, outId);
}

int GXStickerManager::changePackage(const char* path, const void* buffer, int64_t length,
                                    int32_t* outId) {
  // The old packages go before the new one is examined, so a failed change leaves just the
  // protected ones. outId is written only when the new package registers.
  removeAllPackages();
  const bool hasPath = path && path[0] != '\0';
  // Neither a path nor bytes is a plain request to clear, and succeeds.
  if (!hasPath && (!buffer || length <= 0)) return 0;
  if (!hasPath && length <= 4) {
    // Too short to be a package, and no path to fall back on.
    DZ_LOGE("change package: buffer of %lld bytes and no path", static_cast<long long>(length));
    return -1;
  }
  std::string name;
  int r;
  // Without a path, the checks above guarantee a buffer of more than 4 bytes, so the branches that
  // use path never see a null one. With a path, a buffer of 4 bytes or fewer is ignored: 3 bytes
  // plus a path load from the path.
  if (buffer && length > 4) {
    const BufferPtr copy = CopyBuffer(buffer, length);
    if (!copy) return -3;
    // No budget test comes before this load; -1.0f stands where addPackage passes the remaining
    // amount.
    r = zipManager_->LoadPackageFromBuffer(copy, name, 1, -1.0f);
  } else if (IsDirectory(path)) {
    r = zipManager_->LoadPackageFromFile(path, name, -1.0f);
  } else {
    BufferPtr bytes;
    // A plain file is read whole and then takes the same route as a caller's buffer; only
    // directories go to the file loader.
    r = ReadWholeFile(path, bytes);
    if (r == 0) r = zipManager_->LoadPackageFromBuffer(bytes, name, 1, -1.0f);
  }
  if (r != 0) {
    // As for an add: each refusal has its line (the reader is silent about
    // an empty file).
    DZ_LOGE("change package failed: %d", r);
    return r;
  }
  r = registerPackage(name, outId);
  if (r != 0) return r;
  // removeAllPackages emptied this, so it stays empty after a failed change. A path given along
  // with a buffer is recorded even though the bytes came from the buffer.
  lastPackagePath_ = hasPath ? path : "";
  return 0;
}

void GXStickerManager::removePackage(int32_t packageId) {
  const CallLock lock(*this);
  // An unknown ID, or one removed before, does nothing, so it is not queued twice below.
  if (!packageManager_->hasPackage(packageId)) return;
  // The state must change while the package is still registered; after the next call the manager
  // no longer has it.
  packageManager_->setPackageState(packageId, 2);
  // The returned module IDs are the key to the cleanup that follows: transitions and cached
  // records are held per module, not per package.
  const std::vector<int32_t> moduleIds = packageManager_->removePackage(packageId);
  for (const int32_t id : moduleIds) {
    transitionManager_->removeModuleTransitions(id);
    // The records would point at deleted modules.
    moduleInfoCache_.erase(id);
  }
  if (zipManager_->HasPackageId(packageId)) zipManager_->ReleasePackageById(packageId);
  // This method does not touch the render manager; it only notes the IDs of what has gone.
  removedPackageIds_.push_back(packageId);
  removedModuleIds_.insert(removedModuleIds_.end(), moduleIds.begin(), moduleIds.end());
}

void GXStickerManager::removeAllPackages() {
  const CallLock lock(*this);
  // With packages 1, 2 and 3 loaded and 2 protected, 1 and 3 are removed. The recursive lock lets
  // removePackage take it again while it is held here for the whole loop.
  for (const int32_t id : packageManager_->getPackageIds())
    if (!protectedPackages_.count(id)) removePackage(id);
  lastPackagePath_.clear();
}

int GXStickerManager::replayPackage(int32_t packageId) {
  const CallLock lock(*this);
  if (!packageManager_) return -4;
  const int r = packageManager_->replayPackage(packageId);
  // A failed replay leaves event tracking as it was.
  if (r == 0) {
    resetActionEventState(humanState_);
    resetActionEventState(animalState_);
  }
  return r;
}

bool GXStickerManager::hasPackage(int32_t packageId) const {
  // This and the next two const queries take no lock themselves, so the caller must hold it if
  // another thread may change the packages.
  return packageManager_->hasPackage(packageId);
}

std::string GXStickerManager::getPackageName(int32_t packageId) const {
  return packageManager_->getPackageName(packageId);
}

int32_t GXStickerManager::getPackageCount() const {
  return static_cast<int32_t>(packageManager_->getPackageIds().size());
}

int32_t GXStickerManager::getPackagePlayCount(int32_t packageId) {
  const CallLock lock(*this);
  return packageManager_->getPackagePlayCount(packageId);
}

// ---- configuration ----

uint64_t GXStickerManager::getTriggerConfig() {
  const CallLock lock(*this);
  return transitionManager_->triggerActionBits();
}

uint64_t GXStickerManager::getModuleDetectConfig() {
  const CallLock lock(*this);
  return packageManager_->getDetectConfig();
}

uint64_t GXStickerManager::getCustomEventConfig() {
  const CallLock lock(*this);
  return transitionManager_->customEventBits();
}

uint64_t GXStickerManager::getAnimalDetectConfig() {
  const CallLock lock(*this);
  // Union over the modules: 0x1 from one and 0x4 from another give 0x5, and no modules give 0.
  uint64_t bits = 0;
  for (GXInsideBaseModule* module : packageManager_->getAllModules())
    bits |= module->animalDetectConfig();
  return bits;
}

int GXStickerManager::getNeededInputParams(int* out) {
  if (!out) return -1;
  const CallLock lock(*this);
  int bits = 0;
  for (GXInsideBaseModule* module : packageManager_->getAllModules())
    bits |= module->neededInputParams();
  *out = bits;
  return 0;
}

// ---- modules ----

bool GXStickerManager::hasModule(int32_t moduleId) const {
  return packageManager_->getModule(moduleId) != nullptr;
}

std::vector<int32_t> GXStickerManager::getModuleIdsOfPackage(int32_t packageId) {
  const CallLock lock(*this);
  return packageManager_->getModuleIdsOfPackage(packageId);
}

int32_t GXStickerManager::findModuleInPackage(int32_t packageId, const std::string& name) {
  const CallLock lock(*this);
  return packageManager_->findModuleInPackage(packageId, name);
}

int GXStickerManager::clearModuleTransition(int32_t moduleId) {
  const CallLock lock(*this);
  if (GXInsideBaseModule* module = packageManager_->getModule(moduleId)) {
    // The events of this state change go to a local list and are dropped, so they never reach
    // frameEvents_. An ID without a module still has its transitions removed, and the result is 0.
    GXEventList discarded;
    module->setInstanceState(5, nullptr, discarded, 0);
  }
  transitionManager_->removeModuleTransitions(moduleId);
  return 0;
}

int GXStickerManager::setFaceMeshList(const int32_t* triples, int32_t count) {
  // Does not create the render manager, unlike collectBeautyInfos, so the list can be set only
  // once something else has made it.
  if (!renderManager_) {
    DZ_LOGE("no render manager to update face mesh list");
    return -4;
  }
  return renderManager_->updateFaceMeshList(triples, count);
}

// ---- parameters and callbacks ----

int GXStickerManager::setParamInt(int32_t moduleId, int32_t type, int32_t value) {
  const CallLock lock(*this);
  const float v = static_cast<float>(value);
  // Handled before the module lookup, so moduleId is ignored for this type: a value of 200 sets a
  // budget of 200 megabytes.
  if (type == 0) {
    setMemoryBudget(v);
    return 0;
  }
  if (type < 100) {
    DZ_LOGE("invalid param type");
    return -1;
  }
  GXInsideBaseModule* module = packageManager_->getModule(moduleId);
  if (!module) {
    DZ_LOGE("invalid module id");
    return -1;
  }
  // Other types from 100 up, and these types on another kind of module, are accepted without
  // effect: type 206 returns 0 and changes nothing.
  const bool stickerParam = (type >= 200 && type <= 205) || type == 212 || type == 213;
  if (stickerParam && module->moduleType() == kSticker2DType)
    if (auto* hooks = dynamic_cast<GX2DStickerParamHooks*>(module))
      hooks->setStickerParam(type, value, v);
  return 0;
}

int GXStickerManager::setParamStr(int32_t moduleId, int32_t type, const std::string& text) {
  (void)moduleId;
  const CallLock lock(*this);
  if (type != 6) {
    DZ_LOGE("invalid param type\n");
    return -1;
  }
  packageManager_->notifySoundDone(text);
  return 0;
}

int GXStickerManager::setParamPtr(int32_t type, GXAnyCallback callback) {
  const CallLock lock(*this);
  packageManager_->setCallback(type, callback);
  return 0;
}

void GXStickerManager::setSoundCallbacks(GXAnyCallback load, GXAnyCallback play,
                                         GXAnyCallback pause, GXAnyCallback stop) {
  // Each call takes and releases the lock, so the four callbacks change as one only if the caller
  // already holds it.
  setParamPtr(2, load);
  setParamPtr(3, play);
  setParamPtr(4, pause);
  setParamPtr(5, stop);
}

void GXStickerManager::notifySoundDone(const std::string& text) {
  const CallLock lock(*this);
  packageManager_->notifySoundDone(text);
}

void GXStickerManager::setMinInterval(float ms) {
  const CallLock lock(*this);
  packageManager_->setMinInterval(ms);
}

void GXStickerManager::setMemoryBudget(float megabytes) { zipManager_->SetMemoryBudget(megabytes); }

void GXStickerManager::setWaitingMaterialLoaded(bool on) {
  const CallLock lock(*this);
  packageManager_->setWaitingMaterialLoaded(on);
}

bool GXStickerManager::isWaitingMaterialLoaded() {
  const CallLock lock(*this);
  return packageManager_->getWaitingMaterialLoaded();
}

bool GXStickerManager::hasHeadAnimationModule() {
  const CallLock lock(*this);
  return packageManager_->hasHeadAnimation();
}

void GXStickerManager::setPerformanceHint(int32_t hint) {
  const CallLock lock(*this);
  stickerPerformanceHint_ = hint;
}

int32_t GXStickerManager::getPerformanceHint() {
  const CallLock lock(*this);
  return stickerPerformanceHint_;
}

void GXStickerManager::setMakeupPrepareValue(float value) {
  const CallLock lock(*this);
  makeupPrepareValue_ = value;
}

void GXStickerManager::setMakeupPerformanceHint(int32_t hint) {
  const CallLock lock(*this);
  makeupPerformanceHint_ = hint;
}

void GXStickerManager::setRelease3DWhenIdle(uint8_t on) {
  // Kept in the member as well, because the render manager is made on first need and may not exist
  // yet to be told.
  release3DWhenIdle_ = on;
  if (renderManager_) renderManager_->setRelease3DWhenIdle(on != 0);
}

void GXStickerManager::setMakeupUploadClear(uint8_t on) {
  makeupUploadClear_ = on;
  if (renderManager_) renderManager_->setMakeupUploadClear(on != 0);
}

// ---- beauty override support ----

std::vector<GXModuleInfoRecord> GXStickerManager::collectBeautyInfos() {
  // Walks the render instances, not the registered modules, so a module that has no instance
  // yields no record.
  std::vector<GXModuleInfoRecord> result;
  GXRenderManager* render = getRenderManager(true);
  if (!render) return result;
  // A module can have several instances; this keeps a makeup or mask-fill module to one record per
  // call.
  std::set<int32_t> reported;
  // Returns the module's stored record, or makes one if the public type is known. firstFrame is
  // set only then: a module first seen at frame 120 still reports 120 at frame 300. The pointer
  // stays valid through later inserts, as map nodes do not move.
  auto cached = [&](GXInsideBaseModule* module, int32_t publicType) -> GXModuleInfoRecord* {
    const int32_t id = module->getModuleId();
    const auto found = moduleInfoCache_.find(id);
    if (found != moduleInfoCache_.end()) return &found->second;
    if (publicType == 0) return nullptr;
    GXModuleInfoRecord record;
    record.packageId = module->getPackageId();
    record.moduleId = id;
    record.publicType = publicType;
    record.firstFrame = frameCounter_;
    return &moduleInfoCache_.emplace(id, record)->second;
  };
  for (const auto& instance : render->getInstances()) {
    GXInsideBaseModule* module = instance->getModule();
    if (!module) continue;
    const int32_t id = module->getModuleId();
    const int type = module->moduleType();
    GXModuleInfoRecord* record = nullptr;
    if (type == kMakeupType && !reported.count(id)) {
      auto* makeup = dynamic_cast<GXInsideFaceMorphModule*>(module);
      const int makeupType = makeup ? makeup->makeupType() : 0;
      int publicType = 0;
      if (makeupType == 0) continue;
      // A makeup type without a public type becomes 0, which makes cached return null, and the
      // instance is left out.
      if (!EffectBeautyTypeMap::FromMakeupType(makeupType, &publicType)) publicType = 0;
      record = cached(module, publicType);
      if (record) reported.insert(id);
    } else if (type == kMaskFillType && !reported.count(id)) {
      record = cached(module, kMaskFillPublicType);
      reported.insert(id);
    } else if (type == kFilterType) {
      record = cached(module, kFilterPublicType);
    } else if (type == kBeautifyModuleType) {
      // One beautify module can give several records, so the helper appends them itself and the
      // single-record step below is skipped.
      collectBeautifyModuleInfos(module, result);
      continue;
    }
    if (!record) continue;
    // Strength and module pointer are refreshed on each call; the caller gets a copy, so changing
    // it does not alter the cache.
    record->strength = module->getStrength();
    record->module = module;
    result.push_back(*record);
  }
  return result;
}

// Expects records from a recent collectBeautyInfos, because their module pointers are followed and
// must still be alive. For modules other than beautify ones only the render instances go; the
// module and its transitions stay.
void GXStickerManager::suppressModules(const std::vector<GXModuleInfoRecord>& records) {
  GXRenderManager* render = getRenderManager(true);
  if (!render) return;
  for (const GXModuleInfoRecord& record : records) {
    if (suppressBeautifyModule(record)) continue;
    render->removeInstances(record.moduleId, -1);
  }
}

// ---- beautify modules: one record per strength the effect handle knows;
// suppressing one overrides that strength instead of removing the module ----

void GXStickerManager::collectBeautifyModuleInfos(GXInsideBaseModule* module,
                                                  std::vector<GXModuleInfoRecord>& result) {
  auto* beautify = dynamic_cast<GXInsideBeautifyModule*>(module);
  if (!beautify) return;
  const int32_t id = module->getModuleId();
  // Drops what an earlier suppressModules overrode, so suppression lasts only until the next
  // collection and must be asked for again.
  beautify->clearOverrides();
  // Filled once per module, with several entries under one ID: of three strengths with two known
  // to the type map, two records are stored. If none is known, nothing is stored and the next call
  // looks again.
  if (moduleInfoCache_.count(id) == 0) {
    for (const auto& entry : beautify->strengths()) {
      int publicType = 0;
      if (!EffectBeautyTypeMap::FromBeautifyId(entry.first, &publicType)) continue;
      GXModuleInfoRecord record;
      record.packageId = module->getPackageId();
      record.moduleId = id;
      record.publicType = publicType;
      record.firstFrame = frameCounter_;
      moduleInfoCache_.emplace(id, record);
    }
  }
  const auto range = moduleInfoCache_.equal_range(id);
  for (auto it = range.first; it != range.second; ++it) {
    int parameterType = 0;
    EffectBeautyTypeMap::ToBeautifyId(it->second.publicType, &parameterType);
    // Strength and mode are read afresh for each record, with its public type turned back into the
    // module's own parameter type.
    it->second.strength = beautify->getBeautyStrength(parameterType);
    it->second.mode = beautify->getBeautyMode(parameterType);
    it->second.module = module;
    result.push_back(it->second);
  }
}

bool GXStickerManager::suppressBeautifyModule(const GXModuleInfoRecord& record) {
  // The pointer is tested before its type is asked for, so a record without a module gives false
  // and is left to instance removal.
  auto* beautify = record.module && record.module->moduleType() == kBeautifyModuleType
                       ? dynamic_cast<GXInsideBeautifyModule*>(record.module)
                       : nullptr;
  if (!beautify) return false;
  int parameterType = 0;
  // The result is true even when the type has no mapping, because false would make suppressModules
  // remove the instances and with them the module's other strengths.
  if (EffectBeautyTypeMap::ToBeautifyId(record.publicType, &parameterType))
    beautify->addOverride(parameterType);
  return true;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
