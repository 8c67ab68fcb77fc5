// The sticker engine: facade of the module machinery behind each sticker and
// makeup handle and inside the effect handle. It owns the package store, the
// package, transition and render managers, runs the frame (events,
// transitions, module updates, drawing) and the package, parameter and
// per-type operations.
//
// Locking: the engine's lock (a CallLock) is taken by every sticker and
// makeup export for its whole call, by processFrame, setAnimalFaces and the
// package and parameter operations marked so below; updateFrame, render,
// setFrameTime and the mask and read-back operations rely on the caller's
// lock (the effect handle's, or the export's).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "du_zadero_effect.h"
#include "du_zadero_sticker.h"
#include "effect/module/action_events.h"
#include "effect/module/package_links.h"
#include "effect/module/package_manager.h"
#include "effect/module/transition_manager.h"
#include "effect/package/zip_manager.h"
#include "effect/render/render_manager.h"
#include "gl/gl_context_guard.h"
#include "gl/texture_readback.h"
#include "utils/fair_mutex.h"

namespace dovoradad {
namespace ar {
namespace effect {

// One module the effect handle may let override its own beautification.
struct GXModuleInfoRecord {
  int32_t packageId = -1;
  int32_t moduleId = -1;
  float strength = 1.0f;
  int32_t mode = 0;
  int32_t publicType = 0;
  int32_t firstFrame = 0;
  int32_t reserved[2] = {-1, -1};
  GXInsideBaseModule* module = nullptr;
};

// Converts one cat or dog face into a face record (kind 0 cat, 10 dog; other
// kinds keep ID 0 and their copied points). Mapped points whose key point
// the face does not carry keep the copied value. False for null arguments.
bool ConvertAnimalFace(const gx_animal_face_t* face, du_zadero_106_t* out);

// Camera smoothing: one step from the stored quaternion p towards q with
// weight 1/n (spherical, linear when nearly parallel); not normalised.
void SlerpCameraQuaternion(const float p[4], const float q[4], int32_t n, float out[4]);

class GXStickerManager : public GXPackageOwner {
 public:
  explicit GXStickerManager(uint64_t callbackHandle = 0);
  ~GXStickerManager() override;
  GXStickerManager(const GXStickerManager&) = delete;
  GXStickerManager& operator=(const GXStickerManager&) = delete;

  GXPackageManager* getPackageManager() const { return packageManager_.get(); }
  GXTransitionManager* getTransitionManager() const { return transitionManager_.get(); }
  ZipManager* getZipManager() const { return zipManager_.get(); }
  // The render manager; made on first need when create is true.
  GXRenderManager* getRenderManager(bool create);

  // ---- GXPackageOwner ----
  void* userHandle() override;
  double frameClockMs() override { return lastFrameTime_; }
  int32_t performanceHint() override { return stickerPerformanceHint_; }
  GXRenderManagerLink* ensureRenderManager() override { return getRenderManager(true); }

  // ---- frame ----
  void setFrameTime(int32_t frameIndex, double timeMs);
  void setAnimalFaces(const gx_animal_face_t* faces, int count);
  int updateFrame(int32_t width, int32_t height, int32_t rotation, int32_t rotation2, bool mirror,
                  const du_zadero_human_action_t* detection, const du_zadero_input_params* input,
                  const std::shared_ptr<GXExtraInfo>& extraInfo);
  int render(uint32_t inputTexture, int32_t width, int32_t height, int32_t rotation, int32_t unused,
             bool mirror, const du_zadero_human_action_t* detection,
             const du_zadero_input_params* input, uint32_t outputTexture,
             const gx_image_t* inputImage, const std::shared_ptr<GXExtraInfo>& extraInfo,
             du_zadero_human_action_t* overrideDetection);
  int processFrame(uint32_t inputTexture, int32_t width, int32_t height, int32_t rotation,
                   int32_t rotation2, bool mirror, const du_zadero_human_action_t* detection,
                   const du_zadero_input_params* input, uint32_t outputTexture,
                   const gx_image_t* inputImage, const std::shared_ptr<GXExtraInfo>& extraInfo);
  int readPixels(uint32_t texture, int32_t width, int32_t height, unsigned char* destination,
                 int pixelFormat);
  int resetOutputBufferCache();
  int UpdateMask(const du_zadero_human_action_t* before, const du_zadero_human_action_t* after,
                 int32_t width, int32_t height, int32_t rotation);
  void setMaskRender(const std::shared_ptr<GXMaskRenderLink>& maskRender);
  void clearMaskUpdated();
  int ClearRemovedResources();
  void clearFrameEvents() { frameEvents_.clear(); }
  void updateSparkleSources(uint32_t texture, int32_t width, int32_t height);
  uint64_t getCallbackHandle() const { return callbackHandle_; }
  const std::vector<du_zadero_face_t>& getConvertedAnimalFaces() const { return animalFaceRecords_; }
  const GXEventList& getFrameEvents() const { return frameEvents_; }
  const std::vector<gx_sticker_hotlink_info_t>& getHotlinks() const { return hotlinks_; }
  int32_t getFrameIndex() const { return frameCounter_; }
  double getElapsedMs() const { return elapsedMs_; }
  // Camera smoothing over n frames; 0 switches it off (and restarts it).
  void setCameraSmoothingFrames(int32_t n);

  // ---- packages ----
  int addPackage(const std::string& path, const void* buffer, int64_t length, int32_t* outId);
  int changePackage(const char* path, const void* buffer, int64_t length, int32_t* outId);
  void removePackage(int32_t packageId);
  void removeAllPackages();
  int replayPackage(int32_t packageId);
  bool hasPackage(int32_t packageId) const;
  std::string getPackageName(int32_t packageId) const;
  int32_t getPackageCount() const;
  int32_t getPackagePlayCount(int32_t packageId);
  void protectPackage(int32_t packageId) { protectedPackages_.insert(packageId); }
  void unprotectPackage(int32_t packageId) { protectedPackages_.erase(packageId); }
  void clearProtectedPackages() { protectedPackages_.clear(); }
  const std::string& getLastPackagePath() const { return lastPackagePath_; }

  // ---- configuration ----
  uint64_t getTriggerConfig();
  uint64_t getModuleDetectConfig();
  uint64_t getCustomEventConfig();
  uint64_t getAnimalDetectConfig();
  int getNeededInputParams(int* out);

  // ---- modules ----
  bool hasModule(int32_t moduleId) const;
  std::vector<int32_t> getModuleIdsOfPackage(int32_t packageId);
  int32_t findModuleInPackage(int32_t packageId, const std::string& name);
  int clearModuleTransition(int32_t moduleId);
  int setFaceMeshList(const int32_t* triples, int32_t count);

  // ---- parameters and callbacks ----
  int setParamInt(int32_t moduleId, int32_t type, int32_t value);
  int setParamStr(int32_t moduleId, int32_t type, const std::string& text);
  int setParamPtr(int32_t type, GXAnyCallback callback);
  // No callback from here on (GXPackageManager::silenceCallbacks); takes no
  // lock.
  void silenceCallbacks() { packageManager_->silenceCallbacks(); }
  // The context of the first GL call (empty before one).
  const GXGLContextSlot& glContextSlot() const { return glSlot_; }
  void setSoundCallbacks(GXAnyCallback load, GXAnyCallback play, GXAnyCallback pause,
                         GXAnyCallback stop);
  void notifySoundDone(const std::string& text);
  void setMinInterval(float ms);
  void setMemoryBudget(float megabytes);
  void setWaitingMaterialLoaded(bool on);
  bool isWaitingMaterialLoaded();
  bool hasHeadAnimationModule();
  void setPerformanceHint(int32_t hint);
  int32_t getPerformanceHint();
  void setMakeupPrepareValue(float value);
  void setMakeupPerformanceHint(int32_t hint);
  void setRenderIndexMode(uint8_t mode) { renderIndexMode_ = mode; }
  uint8_t& getRenderIndexModeRef() { return renderIndexMode_; }
  void setRelease3DWhenIdle(uint8_t on);
  void setMakeupUploadClear(uint8_t on);

  // ---- makeup, try-on and 3D micro-reshape by type ----
  int setMakeupForType(int32_t type, const std::string& path, const void* buffer, int64_t length,
                       int32_t* outId);
  int addMakeupForType(int32_t type, const std::string& path, const void* buffer, int64_t length,
                       int32_t* outId);
  bool hasMakeupForType(int32_t type);
  void removeMakeupForType(int32_t type);
  void setMakeupStrength(int32_t type, float strength);
  float getMakeupStrength(int32_t type);
  void setMakeupSmoothStrength(int32_t type, float strength);
  void setMakeupResource(int32_t type, int32_t packageId, const unsigned char* pixels,
                         int32_t width, int32_t height);
  int setTryOnForType(int32_t type, const std::string& path, const void* buffer, int64_t length,
                      int32_t* outId);
  bool hasTryOnForType(int32_t type);
  void removeTryOnForType(int32_t type);
  bool setTryOnParam(int32_t type, const void* param);
  int getTryOnParam(int32_t type, void* param);
  int loadDefaultMicroPackage(const std::string& path, const void* buffer, int64_t length);
  int getMicroParts(gx_effect_3d_beauty_part_t** array, int* count);
  int setMicroWeights(const gx_effect_3d_beauty_part_t* array, int count);
  // The frame's micro-reshape condition: the package manager keeps a
  // default 3D micro-reshape module (set once its package has loaded).
  bool hasDefaultMicroReshapeModule();
  // That condition, and one of the module's groups has a non-zero strength.
  bool isMicroReshapeActive();

  // ---- beauty override support ----
  std::vector<GXModuleInfoRecord> collectBeautyInfos();
  void suppressModules(const std::vector<GXModuleInfoRecord>& records);

  FairRecursiveMutex& mutex() { return mutex_; }

  // One call on the engine: its lock, and the deferral of what callbacks
  // release (modules, packages), both held until the outermost call on the
  // engine returns. Callbacks run under the lock and call back in on the
  // same thread, so a module a callback removes stays alive, out of every
  // registry, until the call that fired the callback (a frame) has ended.
  class CallLock {
   public:
    explicit CallLock(GXStickerManager& engine)
        : lock_(engine.mutex_), scope_(*engine.packageManager_) {}
    CallLock(const CallLock&) = delete;
    CallLock& operator=(const CallLock&) = delete;

   private:
    std::lock_guard<FairRecursiveMutex> lock_;
    GXPackageManager::OperationScope scope_;
  };

 private:
  // The beautify-module part of collectBeautyInfos and suppressModules.
  void collectBeautifyModuleInfos(GXInsideBaseModule* module,
                                  std::vector<GXModuleInfoRecord>& result);
  bool suppressBeautifyModule(const GXModuleInfoRecord& record);
  int loadBuffer(const void* buffer, int64_t length, std::string& name, float budget);
  int registerPackage(const std::string& name, int32_t* outId);
  // Removes the packages of a type's list and, with a package given, adds
  // the new one to the list (the shared path of the per-type setters).
  int loadForType(int32_t type, bool makeup, bool replace, const std::string& path,
                  const void* buffer, int64_t length, int32_t* outId);
  void convertHotlinks(int32_t width, int32_t height);

  uint64_t callbackHandle_;
  std::unique_ptr<ZipManager> zipManager_;
  std::unique_ptr<GXTransitionManager> transitionManager_;
  std::unique_ptr<GXPackageManager> packageManager_;
  std::unique_ptr<GXRenderManager> renderManager_;
  // The person-clone kind's renderer, handed to the render manager each
  // frame (none when no kind provides one).
  std::unique_ptr<GXKindRenderer> personClone_;
  int32_t frameCounter_ = 0;
  double lastFrameTime_ = -1.0;
  double elapsedMs_ = 0.0;
  bool externalClock_ = false;
  std::unique_ptr<GXTextureReadback> readback_;
  GXEventList frameEvents_;
  ActionEventState humanState_;
  ActionEventState animalState_;
  std::vector<gx_sticker_hotlink_info_t> hotlinks_;
  std::vector<int32_t> removedPackageIds_;
  std::vector<int32_t> removedModuleIds_;
  FairRecursiveMutex mutex_;
  std::string lastPackagePath_;
  float makeupPrepareValue_ = 0.5f;
  int32_t makeupPerformanceHint_ = 0;
  std::vector<du_zadero_face_t> animalFaceRecords_;
  GXGLContextSlot glSlot_;
  int32_t stickerPerformanceHint_ = 0;
  std::shared_ptr<du_zadero_human_action_t> detectionCopy_;
  std::multimap<int32_t, GXModuleInfoRecord> moduleInfoCache_;
  std::set<int32_t> protectedPackages_;
  std::vector<gx_effect_3d_beauty_part_t> microParts_;
  float smoothedQuaternion_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float smoothingStarted_ = 0.0f;
  int32_t smoothingFrames_ = 0;
  uint8_t renderIndexMode_ = 1;
  uint8_t release3DWhenIdle_ = 0;
  uint8_t makeupUploadClear_ = 0;
  const gx_animal_face_t* animalFaces_ = nullptr;
  int animalFaceCount_ = 0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
