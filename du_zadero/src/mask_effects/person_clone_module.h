// The person clone module (type 15): copies of the person cut out with the
// figure mask, drawn as a trail (video kind), as snapshots (image kind) or
// as a row of shrinking copies (shadow master kind). Keeps one playback
// state of its own for the whole module; drawn by DoubleGangerRenderer.
#pragma once

#include <cstdint>
#include <string>

#include "effect/module/inside_base_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kPersonCloneModuleType = 15;

class GXDoubleGangerModule : public GXInsideBaseModule {
 public:
  enum Kind : int32_t { kVideo = 0, kImage = 1, kShadowMaster = 2, kNone = 3 };
  // Limits on what a package may ask for: every kept cut-out is a full-frame
  // texture.
  static constexpr int32_t kMaxVideoLength = 120;
  static constexpr int32_t kMaxCopies = 64;

  GXDoubleGangerModule(ZipManager* zipManager, GXPackageManager* packageManager);

  // The base defaults at 30 frames a second.
  void resetDefaults(const std::string& packageVersion) override;
  int parseJson(const Json& part, const std::string& packageVersion) override;
  int moduleType() override { return kPersonCloneModuleType; }
  std::vector<GXModuleStateInfo> getInstanceStates() override;
  int updateInstances(const du_zadero_human_action_t*) override { return 0; }
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  // Returns the module to invisible with its counters at 0.
  void resetStates() override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;
  uint64_t detectConfig() override { return 0x10000ULL; }

  int32_t kind() const { return kind_; }
  int32_t state() const { return state_; }
  bool restart() const { return restart_; }
  int32_t imageInterval() const { return imgInterval_; }
  int32_t imageCount() const { return imageCount_; }
  int32_t remainingSnapshots() const { return remaining_; }
  bool captureNow() const { return captureNow_; }
  bool showSnapshots() const { return showSnapshots_; }
  bool allTaken() const { return allTaken_; }
  int32_t copyCount() const { return copyCount_; }
  float scale() const { return scale_; }
  float ratioOffset() const { return ratioOffset_; }
  int32_t alignment() const { return alignment_; }
  int32_t ringPhase() const { return ringPhase_; }
  int32_t videoInterval() const { return videoInterval_; }
  int32_t videoLength() const { return videoLength_; }
  int32_t updateCount() const { return updateCount_; }
  int32_t frameCounter() const { return frameCounter_; }
  int32_t loopLimit() const { return loopLimit_; }
  int32_t cycles() const { return cycles_; }
  float frameInterval() const { return frameInterval_; }
  bool hasPendingChange() const { return pending_.param != nullptr; }

 private:
  void changeState(int32_t state, const GXBaseParam* param, GXEventList& events);
  void firePendingChange(GXEventList& events);
  void stepPlaying(int32_t frames);

  int32_t kind_ = kNone;
  bool restart_ = true;
  int32_t imgInterval_ = 0;
  int32_t imageCount_ = 1;
  int32_t remaining_ = 1;
  bool captureNow_ = false;
  bool showSnapshots_ = false;
  bool allTaken_ = false;
  int32_t copyCount_ = 0;
  float scale_ = 1.0f;
  float ratioOffset_ = 0.0f;
  std::string horizontalAlign_;
  int32_t alignment_ = 2;
  int32_t ringPhase_ = 0;
  int32_t videoInterval_ = 0;
  int32_t videoLength_ = 0;
  int32_t updateCount_ = 0;
  int32_t frameCounter_ = 0;
  float accumulator_ = 0.0f;
  float frameInterval_ = 0.0f;
  int32_t loopLimit_ = 0;
  int32_t cycles_ = 0;
  int32_t lastWidth_ = 0;
  int32_t lastHeight_ = 0;
  PendingStateChange pending_;
  int32_t state_ = GX_STATE_INVISIBLE;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
