// The face exchange module (type 10): with two or more faces in the frame,
// each of the first maxFaceSupported faces shows the next one's face. One
// playback state (key 0) in its own map; drawn by the shared
// FaceExchangeRenderer.
#pragma once

#include <string>

#include "face_effects/target_state_map.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kFaceExchangeModuleType = 10;

class GXInsideFaceExchangeModule : public GXInsideBaseModule {
 public:
  GXInsideFaceExchangeModule(ZipManager* zipManager, GXPackageManager* packageManager);

  int parseJson(const Json& part, const std::string& packageVersion) override;
  int moduleType() override { return kFaceExchangeModuleType; }
  uint64_t detectConfig() override { return 0x1000001ULL; }
  std::vector<GXModuleStateInfo> getInstanceStates() override;
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  // Also returns this module's own state to invisible, so an engine reset
  // reaches it.
  void resetStates() override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;

  int maxFaceSupported() const { return maxFaces_; }
  GXTargetStateMap& targetStates() { return targets_; }

 private:
  int maxFaces_ = 2;
  GXTargetStateMap targets_;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
