// The base of every effect module: identity, the keys every part carries, the
// render index, the strength and one playback state per instance key. The
// package manager drives each module once per frame through the virtual
// operations, declared here in the order of their slots.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "du_zadero_human_action.h"
#include "du_zadero_sticker.h"
#include "effect/module/gx_event.h"
#include "effect/module/json_read.h"
#include "effect/module/module_instance_state.h"
#include "human_action/animal_face_record.h"
#include "utils/package/memory_buffer.h"

namespace dovoradad {

class ZipManager;

namespace ar {
namespace effect {

class GXPackageManager;
struct HeadAnimationCommon;

// One instance's state as the transitions see it.
struct GXModuleStateInfo {
  int32_t moduleId;
  int32_t targetId;  // the instance key
  int32_t state;
  uint64_t positionType;  // trigger bits of the kind of target followed
};

// Segmentation bits whose modules keep one instance for the whole frame:
// background, hair, head and skin.
constexpr uint64_t kWholeFrameSegmentBits = 0x320010000ULL;

class GXInsideBaseModule {
 public:
  GXInsideBaseModule(ZipManager* zipManager, GXPackageManager* packageManager);
  GXInsideBaseModule(const GXInsideBaseModule&) = delete;
  GXInsideBaseModule& operator=(const GXInsideBaseModule&) = delete;

  // ---- virtual slots, in order ----
  virtual void resetDefaults(const std::string& packageVersion);
  virtual int parseJson(const Json& part, const std::string& packageVersion);
  virtual int instanceKey(int32_t targetId);
  virtual int applyPatch(const std::string& name, const Json& patch);
  virtual int frameCount();
  virtual ~GXInsideBaseModule();
  virtual int moduleType() = 0;
  virtual std::vector<GXModuleStateInfo> getInstanceStates();
  virtual int updateInstances(const du_zadero_human_action_t* detection);
  virtual int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                               int32_t targetId);
  virtual void resetStates();
  virtual int update(int32_t frameNumber, int32_t width, int32_t height,
                     const du_zadero_human_action_t* detection, GXEventList& events,
                     int32_t rotation, float elapsedMs);
  virtual uint64_t detectConfig();
  virtual std::vector<gx_sticker_hotlink_info_t> getHotlinkInfo();
  virtual void setZPosition(int32_t z);
  virtual int neededInputParams();
  virtual void setStrength(float strength);
  virtual float getStrength();
  virtual bool needsAnimalFaces();
  virtual void setAnimalFaces(const gx_animal_face_t* faces, int count);
  virtual uint64_t animalDetectConfig();

  // ---- non-virtual ----
  int32_t getModuleId() const { return moduleId_; }
  int32_t getPackageId() const { return packageId_; }
  void setPackageId(int32_t id) { packageId_ = id; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  std::string getName() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  const std::string& getPackageName() const { return packageName_; }
  void setPackageName(const std::string& name) { packageName_ = name; }
  // The name after its last "/".
  std::string getBaseName() const;
  int32_t getZPosition() const { return zPosition_; }
  float getTargetFPS() const { return targetFPS_; }
  bool getAllowDiscardFrame() const { return allowDiscardFrame_; }
  bool getMirror() const { return mirror_; }
  void setMirror(bool mirror) { mirror_ = mirror; }
  float getMemoryMB() const { return memoryMB_; }
  void setMemoryMB(float mb) { memoryMB_ = mb; }
  const std::vector<std::string>& getImageFiles() const { return imageFiles_; }
  const std::vector<int32_t>& getFrameEventFrames() const { return frameEventFrames_; }
  bool isLegacyPackage() const { return legacyPackage_; }
  GXPackageManager* getPackageManager() const { return packageManager_; }
  ZipManager* getZipManager() const { return zipManager_; }
  // The instance state of a key, or null.
  GXModuleInstanceState* findInstanceState(int key);
  const std::unordered_map<int, GXModuleInstanceState>& instanceStates() const {
    return instanceStates_;
  }
  // The keys of the instance map, for walks that add or erase instances.
  std::vector<int> instanceStateKeys() const;

  // Reads the common keys, then the kind's parseJson and the patches. 0, the
  // kind's result, or -8 for a part that needs a newer library.
  int parseBaseJson(const Json& part, const std::string& packageVersion, bool compatMode);
  // Drawing order key (64-bit, saturated to int32).
  int32_t getRenderIndex() const;
  void setRenderIndexRange(int32_t start, int32_t end);
  // Applies a change to one instance and reports it (event and callback).
  void applyStateToInstance(int32_t state, const GXBaseParam* param, int32_t frames,
                            GXEventList& events, GXModuleInstanceState& instance);
  // For kinds with one shared instance: the base update, then the render
  // instance of target 0 while that instance is not invisible.
  int updateSingleInstance(int32_t frameNumber, int32_t width, int32_t height,
                           const du_zadero_human_action_t* detection, GXEventList& events,
                           int32_t rotation, float elapsedMs);
  void invokeStateCallback(int32_t moduleId, int32_t state, int32_t frameIndex, int32_t targetId,
                           uint64_t detectionConfig);
  // What a reset found showing (frame index, target): a replay ends it as a
  // hide does, so each reports its stop, once every instance is back at its
  // start (a callback that replays again then finds nothing left to stop,
  // and one that adds instances changes no map being walked).
  using ResetStops = std::vector<std::pair<int32_t, int32_t>>;
  static void ResetInstance(GXModuleInstanceState& instance, ResetStops& stops);
  void reportResetStops(const ResetStops& stops, uint64_t detectionConfig);
  // A change an instance's clock made (a delay run out, a pause or hold
  // over, the last loop played): its event now, its report, as a
  // transition's, once the module's update returns (reportSteps), so that a
  // callback finds no instance walk under way.
  void noteStep(std::shared_ptr<GXAnimeEvent> event, const GXModuleInstanceState& instance,
                GXEventList& events);
  void reportSteps();
  // An instance about to be dropped (its face or hand left): one that showed
  // reports its stop with the noted changes.
  void noteDropped(const GXModuleInstanceState& instance);
  // Drops the instances of `states` not stepped on this frame, each noted
  // so (the module's own instances when none are named).
  void dropInstancesBefore(int32_t frameNumber);
  void dropInstancesBefore(int32_t frameNumber,
                           std::unordered_map<int, GXModuleInstanceState>& states);
  int fireFrameEvent(const std::string& name, int32_t frameIndex);
  GXImagePtr loadPartImage(const std::string& fileName);
  std::shared_ptr<HeadAnimationCommon> getHeadAnimationCommon();

  // "sinceSdk" of a part or patch: true when this library is new enough (or
  // the text is absent, empty or malformed).
  static bool CheckSinceSdk(const Json& object);

 protected:
  // The due time of a sequence's step just taken, its last step due at
  // `lastDue`: an interval on from that due time, not from the update that
  // took it, so that a caller rate that is no multiple of the sequence's
  // keeps the sequence's own rate; two intervals late (a pause, a caller
  // slower than the sequence) it counts from now, never racing to catch up.
  static double NextStepDue(double lastDue, double now, double interval) {
    return now - lastDue >= 2.0 * interval ? now : lastDue + interval;
  }
  bool legacyPackage_ = false;
  // The due time of a legacy sequence's last step; unset (NaN) before its
  // first update, since 0 is a time a camera clock hands too.
  double legacyFrameTime_ = std::numeric_limits<double>::quiet_NaN();
  int32_t moduleId_;
  int32_t packageId_ = -1;
  bool enabled_ = true;
  int32_t zPosition_ = 0;
  std::string name_;
  float strength_ = 1.0f;
  ZipManager* zipManager_;
  GXPackageManager* packageManager_;
  std::string packageName_;
  float targetFPS_ = 25.0f;
  bool allowDiscardFrame_ = false;
  bool mirror_ = false;
  float memoryMB_ = 30.0f;
  std::vector<std::string> imageFiles_;
  std::vector<int32_t> frameEventFrames_;
  std::vector<int32_t> hiddenTargets_;
  struct StepReport {
    int32_t state, frameIndex, targetId;
  };
  std::vector<StepReport> stepReports_;
  std::unordered_map<int, GXModuleInstanceState> instanceStates_;
  bool cyclicRenderIndex_ = true;
  bool packageRenderOffset_ = false;
  int32_t renderIndexStart_ = 0;
  int32_t renderIndexEnd_ = 50000;
};

// Log name of a module type: "GX_MODULE_..." for 0 to 27, else
// "ModuleTypeID-" and the number.
std::string ModuleTypeName(int type);

// The version this library reports to "sinceSdk".
struct LibraryVersion {
  int major;
  int minor;
  int patch;
};
LibraryVersion CurrentLibraryVersion();

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
