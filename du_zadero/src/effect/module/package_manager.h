// The registry of one sticker engine's loaded effect packages and of the
// modules built from them: it owns the modules, reports package playback
// states, holds the user callbacks and runs the per-frame steps over all
// modules. No lock of its own: its owner serialises the calls.
//
// Callbacks run synchronously and may call back in. A module or package
// removed while an operation is running stays alive (out of every registry)
// until the outermost operation ends; code that runs module operations from
// outside the package manager wraps them in an OperationScope.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "du_zadero_effect.h"
#include "effect/module/gx_event.h"
#include "effect/module/inside_base_module.h"
#include "effect/module/module_hooks.h"
#include "effect/module/package_links.h"
#include "effect/package/package_json.h"

namespace dovoradad {
class GXPoseCalculator;  // head_pose/pose_calculator.h
struct ProjectionParams;

namespace ar {
namespace effect {

class GXPackageManager;
class GXInsideSoundModule;
class GX3DPackageLink;

// Callback slots by parameter type.
enum GXCallbackType : int32_t {
  GX_CALLBACK_SOUND_LOAD = 2,
  GX_CALLBACK_SOUND_PLAY = 3,
  GX_CALLBACK_SOUND_PAUSE = 4,
  GX_CALLBACK_SOUND_STOP = 5,
  GX_CALLBACK_SOUND_UNLOAD = 7,
  GX_CALLBACK_PACKAGE_EVENT = 9,
  GX_CALLBACK_SOUND_RESUME = 10,
  GX_CALLBACK_MODULE_STATE = 106,
  GX_CALLBACK_FRAME_EVENT = 112,
};

// Stored untyped; each slot is called with its own signature.
using GXAnyCallback = void (*)();
using GXSoundLoadCallback = void (*)(void* handle, const void* data, const char* soundName,
                                     int length);
using GXSoundPlayCallback = void (*)(void* handle, const char* soundName, int loops);
using GXSoundCallback = void (*)(void* handle, const char* soundName);
using GXPackageEventCallback = void (*)(void* handle, const char* packageName, int packageId,
                                        int state, int playCount);
// The detect configuration is the public headers' 64-bit type, the one an
// application writes its callback with.
using GXModuleStateCallback = void (*)(void* handle, const char* moduleName, int moduleId,
                                       int state, int frameIndex, int targetId,
                                       unsigned long long detectConfig);
using GXFrameEventCallback = int (*)(void* handle, const char* moduleName, int frameIndex);

template <typename F>
GXAnyCallback ToAnyCallback(F f) {
  return reinterpret_cast<GXAnyCallback>(f);
}

enum GXPackageState : int32_t {
  GX_PACKAGE_PLAYING = 1,
  GX_PACKAGE_STOPPED = 2,
  GX_PACKAGE_TARGET_LOST = 3,
};

struct PackageRecord {
  PackageRecord(GXPackageManager* manager, std::string packageName, int32_t packageId);
  // Reports the stop of a package that is still playing.
  ~PackageRecord();
  PackageRecord(const PackageRecord&) = delete;
  PackageRecord& operator=(const PackageRecord&) = delete;

  GXPackageManager* owner;
  std::string name;
  int32_t id;
  std::vector<int32_t> moduleIds;
  int32_t playCount = 0;
  int32_t previousState = GX_PACKAGE_STOPPED;
  int32_t state = GX_PACKAGE_STOPPED;
};

// The next package id of the process (first 1).
int32_t NextPackageId();

// Module types that use the face geometry of the detection (their engine
// works on a copy of it).
bool IsFaceGeometryModuleType(int type);

// One state change decided by the transitions.
struct GXStateChange {
  int32_t moduleId;
  int32_t targetId;  // -1: every instance of the module
  int32_t state;
  std::shared_ptr<GXBaseParam> param;
};

// What the module factory needs to build one module.
struct GXModuleArgs {
  ZipManager* zipManager;
  GXPackageManager* packageManager;
  std::string packageName;
};

class GXPackageManager {
 public:
  GXPackageManager(GXPackageOwner* owner, ZipManager* zipManager,
                   GXRenderManagerLink* renderManager);
  // Deletes the modules and packages still registered.
  ~GXPackageManager();
  GXPackageManager(const GXPackageManager&) = delete;
  GXPackageManager& operator=(const GXPackageManager&) = delete;

  // Keeps removed modules and packages alive until the outermost scope ends.
  class OperationScope {
   public:
    explicit OperationScope(GXPackageManager& manager);
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

   private:
    GXPackageManager& manager_;
  };

  // ---- registry ----
  void registerModule(GXInsideBaseModule* module, int32_t packageId,
                      const std::string& packageName);
  GXInsideBaseModule* getModule(int32_t moduleId) const;
  // The registered module of the id or, while its destructor runs, the
  // retired one: the stops it reports on its way out still name it.
  GXInsideBaseModule* getReportingModule(int32_t moduleId) const;
  void removeModule(int32_t moduleId);
  // Takes a module out of its package's list and the registry without
  // deleting it; the caller owns it (null for an unknown id).
  std::unique_ptr<GXInsideBaseModule> detachModule(int32_t moduleId);
  // Registers a module made elsewhere (a detached one) under a package.
  void adoptModule(std::unique_ptr<GXInsideBaseModule> module, int32_t packageId,
                   const std::string& packageName);
  std::vector<int32_t> removePackage(int32_t packageId);
  bool hasPackage(int32_t packageId) const;
  PackageRecord& getPackageRecord(int32_t packageId);
  std::string getPackageName(int32_t packageId) const;
  std::vector<int32_t> getPackageIds() const;
  std::vector<GXInsideBaseModule*> getAllModules() const;
  std::vector<GXInsideBaseModule*> getModulesOfPackage(int32_t packageId);
  std::vector<int32_t> getModuleIdsOfPackage(int32_t packageId) const;
  int32_t findModuleInPackage(int32_t packageId, const std::string& baseName) const;
  int32_t getPackagePlayCount(int32_t packageId) const;
  void setPackageState(int32_t packageId, int32_t state);
  int replayPackage(int32_t packageId);
  uint64_t getDetectConfig() const;
  uint64_t getModuleDetectConfig(int32_t moduleId) const;
  const std::map<std::string, int32_t>& getFolderModuleMap() const { return moduleIdByFolder_; }
  const std::map<std::string, uint64_t>& getFolderDetectMap() const {
    return detectConfigByFolder_;
  }
  int32_t findSoundModule(const std::string& soundName) const;

  // ---- factory and reader ----
  // A new registered module of the type (not parsed or named), or null for a
  // type without a constructor ("TODO" logged).
  GXInsideBaseModule* ModuleTypeFactory(int type, int32_t packageId,
                                        const std::string& packageName);
  // Builds the modules of a package description: the package id (>= 1), or
  // -4, -8, -33 for a filter-only package that cannot load.
  int PackageReader(const Json& description, const std::string& packageName);
  int PackageReader(const PackageDescription& description, const std::string& packageName);
  // The 3D part of a package read with "parts3d", or null.
  GX3DPackageLink* get3DPackage(int32_t packageId) const;
  void setRenderIndexMode(bool compat) { renderIndexCompat_ = compat; }
  bool getRenderIndexMode() const { return renderIndexCompat_; }

  // ---- settings and helpers for modules ----
  double getCurrentTimeMs() const { return currentTimeMs_; }
  void setCurrentTimeMs(double ms) { currentTimeMs_ = ms; }
  void setWaitingMaterialLoaded(bool on) { waitingMaterialLoaded_ = on; }
  bool getWaitingMaterialLoaded() const { return waitingMaterialLoaded_; }
  void setMinInterval(float ms) { minInterval_ = ms; }
  float getMinInterval() const { return minInterval_; }
  bool isPerformanceHintOn() const;
  bool hasDoubleganger() const { return hasDoubleganger_; }
  bool hasHeadAnimation() const;
  void* getUserHandle() const;
  GXPackageOwner* getOwner() const { return owner_; }
  ZipManager* getZipManager() const { return zipManager_; }
  void setRenderManager(GXRenderManagerLink* renderManager) { renderManager_ = renderManager; }
  GXRenderManagerLink* getRenderManager() const { return renderManager_; }
  GXRenderInstance* ensureRenderInstance(GXInsideBaseModule* module, int32_t targetId);
  GXRenderInstance* getSharedRenderInstance(GXInsideBaseModule* module);
  std::shared_ptr<HeadAnimationCommon> getHeadAnimationCommon() const { return headAnimation_; }
  bool getFaceCountChanged() const { return faceCountChanged_; }
  void setFaceCountChanged() { faceCountChanged_ = true; }
  const gx_animal_face_t* getAnimalFaces() const { return animalFaces_; }
  int getAnimalFaceCount() const { return animalFaceCount_; }

  // ---- callbacks ----
  void setCallback(int type, GXAnyCallback callback);
  void setPackageCallback(GXPackageEventCallback callback);
  GXAnyCallback getSoundCallback(int type) const;
  // For good: no callback is called from here on. Safe from any thread, with
  // no lock: the handle's destroy calls it while a call may still run.
  void silenceCallbacks() { callbacksSilenced_ = true; }
  void invokeModuleStateCallback(const std::string& moduleName, int32_t moduleId, int32_t state,
                                 int32_t frameIndex, int32_t targetId, uint64_t detectConfig);
  int invokeFrameEventCallback(const std::string& moduleName, int32_t frameIndex);
  void invokePackageCallback(const PackageRecord& record, int32_t state);

  // ---- sounds ----
  void notifySoundDone(const std::string& soundName);
  void stopOtherSounds(int32_t moduleId);

  // ---- per-frame steps, in the order the engine runs them ----
  int stepHeadAnimation(int32_t frameIndex, int32_t width, int32_t height,
                        const du_zadero_human_action_t* detection, int32_t rotation,
                        int32_t rotation2, bool mirror, float elapsedMs);
  bool needsDetectionCopy() const;
  void applyHeadAnimations(du_zadero_human_action_t* copy);
  int updateAnimalFaces(const gx_animal_face_t* faces, int count, int32_t rotation,
                        int32_t width, int32_t height);
  GXEventList collectSoundEvents();
  std::vector<GXModuleStateInfo> collectModuleStates();
  void prepareModules(const du_zadero_human_action_t* detection);
  void passStickerList(const std::vector<du_zadero_face_t>& faces);
  int applyStateChanges(std::vector<GXStateChange>& changes);
  int updateModules(int32_t frameIndex, int32_t width, int32_t height,
                    const du_zadero_human_action_t* detection, int32_t rotation,
                    int32_t rotation2, bool mirror, float elapsedMs);
  int updateModulesInRenderOrder(int32_t frameIndex, int32_t width, int32_t height,
                                 const du_zadero_human_action_t* callerDetection,
                                 const du_zadero_human_action_t* copiedDetection,
                                 int32_t rotation, int32_t rotation2, bool mirror,
                                 float elapsedMs);
  // Render step: package playback states from the frame's visibility.
  void updatePackageStates(const du_zadero_human_action_t* detection);
  void updateSparkleSources(uint32_t texture, int32_t width, int32_t height);

  // ---- lookups by cosmetic type (package_lookups.cpp) ----
  std::vector<int32_t> getMakeupPackages(int32_t type) const;
  void eraseMakeupType(int32_t type);
  void addMakeupPackage(int32_t type, int32_t packageId);
  std::vector<int32_t> getTryOnPackages(int32_t type) const;
  void eraseTryOnType(int32_t type);
  void addTryOnPackage(int32_t type, int32_t packageId);
  static std::string getMakeupTypeName(int32_t type);
  void setMakeupStrength(int32_t type, float strength);
  int getMakeupStrength(int32_t type, float* out);
  void setMakeupSmoothStrength(int32_t type, float strength);
  void setMakeupResource(int32_t type, int32_t packageId, const unsigned char* pixels,
                         int32_t width, int32_t height);
  // False (nothing applied) when a module of the type does not take the
  // record whole.
  bool setTryOnParam(int32_t type, const void* param);
  int getTryOnParam(int32_t type, void* param);
  // The default 3D micro-reshape package (protected as package id -1).
  int loadDefaultMicroPackage(const std::string& path, const void* buffer, int64_t length);
  bool hasDefaultMicroModule() const;
  int getMicroParts(std::vector<gx_effect_3d_beauty_part_t>& out);
  int setMicroPartStrength(int32_t groupId, float strength);
  int setMicroMeshWeight(const std::string& shape, float weight);
  // Called with package id -1 when the default micro package loads.
  void setProtectPackage(std::function<void(int32_t)> protect) { protect_ = std::move(protect); }

  // ---- head-pose service ----
  // Made with the manager and kept for its whole life; the sticker manager
  // updates it with the frame's faces and the 3D renderer shares it.
  const std::shared_ptr<GXPoseCalculator>& getPoseCalculator() const { return poseCalculator_; }
  // The face's pose, always compensated for the frame's roll.
  int getFacePose(int32_t faceId, float position[3], float orientation[3], bool ortho) const;
  int setPerspectiveProjection(bool autoFov, float fovy, float aspect, float near, float far);
  int setOrthoProjection(float left, float right, float bottom, float top, float near, float far);
  bool isAutoFov() const;
  const ProjectionParams& getProjection(bool ortho) const;

 private:
  friend class OperationScope;
  friend struct PackageRecord;
  // The package's record, made when it has none.
  PackageRecord& recordOf(int32_t packageId, const std::string& packageName);
  struct ReadContext;

  // The callback of a parameter type; null once silenced.
  GXAnyCallback callbackOf(int type) const;

  GXInsideBaseModule* readPart(int type, const std::string& partName, const Json& part,
                               ReadContext& context);
  void read3DPart(GXInsideBaseModule* module, const Json& part, ReadContext& context,
                  GX3DPackageLink* package3D);
  int readFilterOnlyPackage(int32_t id, const std::string& packageName);
  void updateOneModule(GXInsideBaseModule* module, int32_t frameIndex, int32_t width,
                       int32_t height, const du_zadero_human_action_t* detection,
                       int32_t rotation, int32_t rotation2, bool mirror, float elapsedMs);
  void finishModuleUpdate(int32_t frameIndex, int32_t width, int32_t height, int32_t rotation,
                          const du_zadero_human_action_t* detection);
  void retireModule(std::unique_ptr<GXInsideBaseModule> module);
  void endOperation();

  GXPackageOwner* owner_;
  ZipManager* zipManager_;
  std::map<int32_t, std::unique_ptr<GXInsideBaseModule>> modules_;
  int32_t defaultMicroModuleId_ = -1;
  std::string defaultMicroPackageName_;
  GXEventList events_;
  std::map<int32_t, std::unique_ptr<PackageRecord>> packages_;
  GXRenderManagerLink* renderManager_;
  std::map<std::string, int32_t> moduleIdByFolder_;
  std::map<std::string, uint64_t> detectConfigByFolder_;
  std::map<std::string, int32_t> soundModuleByName_;
  std::set<int32_t> packages3D_;  // ids of packages with 3D parts
  std::map<int32_t, std::shared_ptr<GX3DPackageLink>> package3DParts_;
  std::map<int32_t, std::vector<int32_t>> makeupPackagesByType_;
  std::map<int32_t, std::vector<int32_t>> tryOnPackagesByType_;
  std::function<void(int32_t)> protect_;
  bool waitingMaterialLoaded_ = false;
  std::vector<int32_t> pendingSoundDone_;
  float minInterval_ = 0.0f;
  double currentTimeMs_ = 0.0;
  GXAnyCallback callbacks_[9] = {};
  std::atomic<bool> callbacksSilenced_{false};
  bool hasDoubleganger_ = false;
  std::shared_ptr<HeadAnimationCommon> headAnimation_;
  const gx_animal_face_t* animalFaces_ = nullptr;
  int animalFaceCount_ = 0;
  std::shared_ptr<GXPoseCalculator> poseCalculator_;
  bool faceCountChanged_ = false;
  bool renderIndexCompat_ = true;

  int operationDepth_ = 0;
  std::vector<std::unique_ptr<GXInsideBaseModule>> retiredModules_;
  GXInsideBaseModule* dyingModule_ = nullptr;
  std::vector<std::unique_ptr<PackageRecord>> retiredPackages_;
  std::vector<std::shared_ptr<GX3DPackageLink>> retired3DParts_;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
