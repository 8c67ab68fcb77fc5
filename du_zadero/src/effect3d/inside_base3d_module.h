// The base of the effect modules that put 3D content on the frame: the keys
// every 3D part shares, the kind of target the content follows (with the
// detection bits it needs), one playback state per tracked target and the
// last state change per target, which the 3D renderer consumes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "effect/module/inside_base_module.h"
#include "effect/module/module_hooks.h"
#include "effect3d/gx3d_resource_manager.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GX3DPackage;

enum PositionType : int32_t {
  FACE = 0,
  HAND = 1,
  FRONT = 2,
  BODY = 3,
  FRONT3D = 4,
  SKY = 5,
  FOOT = 6,
  WRIST = 7,
};

enum TransformTrack : int32_t {
  TRACK_TRANSLATION = 0x1,
  TRACK_ROTATION = 0x10,
  TRACK_SCALE = 0x100,
};

// Detection bits of the position types.
constexpr uint64_t kFaceDetectBit = 0x1ULL;
constexpr uint64_t kHandDetectBits = 0x30410000F6FF00ULL;
constexpr uint64_t kBackgroundSegmentBit = 0x10000ULL;
constexpr uint64_t kSkySegmentBit = 0x1000000000000000ULL;
constexpr uint64_t kFootDetectBit = 0x800000000ULL;
constexpr uint64_t kWristDetectBit = 0x8000000000000000ULL;

// Position type and bits of a format-2 tag (letters compared lower-cased);
// `showupTrigger` is the part's "showupTrigger" object (HAND only).
void PositionFromTag(const std::string& tag, const Json& showupTrigger, int32_t& type,
                     uint64_t& bits);
// Position bits of a format-3 part from its two 32-bit halves, and the type
// they name.
uint64_t PositionBitsOf(const Json& part);
int32_t PositionTypeOfBits(uint64_t bits);

class GXInsideBase3DModule : public GXInsideBaseModule, public GX3DModuleHooks {
 public:
  GXInsideBase3DModule(ZipManager* zipManager, GXPackageManager* packageManager,
                       const std::string& packageName);
  ~GXInsideBase3DModule() override;

  void resetDefaults(const std::string& packageVersion) override;
  int parseJson(const Json& part, const std::string& packageVersion) override;
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;
  uint64_t detectConfig() override { return positionBits_; }

  // ---- slots of the 3D modules ----
  virtual bool isOcclusionEnabled() { return positionOcclusion_; }
  virtual std::string customOccluderName() { return customOccluder_; }
  virtual GXModuleInstanceState makeInstanceState(int32_t key);
  virtual int parse3DJson(const Json& part) = 0;

  void set3DPackage(GX3DPackageLink* package) override;
  GX3DPackage* get3DPackage() const { return package3D_; }

  int32_t positionType() const { return positionType_; }
  uint64_t positionBits() const { return positionBits_; }
  int32_t transformTrack() const { return transformTrack_; }
  const std::string& modelName() const { return modelName_; }
  const std::string& modelFileName() const { return modelFileName_; }
  GX3DResourceManager& resourceManager() { return resources_; }
  std::map<int32_t, std::shared_ptr<GXAnimeEvent>>& pendingEvents() { return pendingEvents_; }
  bool isLooping(int32_t key);
  int32_t projectionType() const { return projectionType_; }
  bool needShadowMap() const { return needShadowMap_; }
  int32_t maxTargets() const { return maxTargets_; }
  int32_t eyesRotationOrder() const { return eyesRotationOrder_; }

  // The renderer's animation callback: kind 3 restarts the target at
  // first_frame (the events it makes are dropped).
  static void onEngineAnimationEvent(const int32_t* targetKey, int32_t kind,
                                     GXInsideBase3DModule* module);

 protected:
  // The state of a key, made with makeInstanceState when absent.
  GXModuleInstanceState& ensureState(int32_t key);
  // Stores an event under the target, replacing an older one.
  void recordPending(int32_t key, const std::shared_ptr<GXAnimeEvent>& event);
  // Steps the state of the key (event stamped, listed and kept pending);
  // true when the key has a state.
  GXModuleInstanceState* stepState(int32_t key, int32_t frameNumber, float elapsedMs,
                                   GXEventList& events);
  // Erases the states not stepped in this frame and their pending events.
  void pruneStates(int32_t frameNumber);
  // Called for each pruned key, before its state goes.
  virtual void onTargetPruned(int32_t key) { (void)key; }
  // "projectionType" 0 or 1; anything else is logged and ignored.
  void readProjectionType(const Json& part);

  std::string customOccluder_;
  int32_t maxTargets_ = 10;
  int32_t projectionType_ = 1;
  GX3DResourceManager resources_;
  GX3DPackage* package3D_ = nullptr;
  std::string modelName_;
  std::string modelFileName_;
  bool needShadowMap_ = false;
  uint64_t positionBits_ = 0;
  int32_t positionType_ = FACE;
  int32_t transformTrack_ = TRACK_TRANSLATION | TRACK_ROTATION | TRACK_SCALE;
  bool positionOcclusion_ = true;
  std::map<int32_t, std::shared_ptr<GXAnimeEvent>> pendingEvents_;
  int32_t eyesRotationOrder_ = 0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
