// The sound part of a package. It draws nothing and plays nothing itself: it
// hands the sound file's bytes and play, pause, resume, stop and unload
// requests to the application's sound callbacks. Its single playback state
// lives in its own fields, not in an instance state.
#pragma once

#include <memory>
#include <string>

#include "effect/module/inside_base_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXInsideSoundModule : public GXInsideBaseModule {
 public:
  GXInsideSoundModule(ZipManager* zipManager, GXPackageManager* packageManager);
  ~GXInsideSoundModule() override;

  int parseJson(const Json& part, const std::string& packageVersion) override;
  int moduleType() override { return 1; }
  std::vector<GXModuleStateInfo> getInstanceStates() override;
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  void resetStates() override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;
  void setZPosition(int32_t z) override;

  // Package name + "___" + the part's name: the application's name of the
  // sound.
  const std::string& getSoundName() const { return soundName_; }
  // The sound ended (reported by the application, or another sound started):
  // invisible, with an end event when it was not invisible yet.
  void endSound(GXEventList& events);

  int32_t getSoundState() const { return state_; }
  int32_t getLoops() const { return loops_; }

 private:
  void callSound(int type);
  void applyArmedChange(GXEventList& events);
  void loadSoundFile();

  int32_t loops_ = -1;
  std::string soundName_;
  int32_t pauseFrames_ = -1;
  bool started_ = false;
  bool ready_ = false;
  std::shared_ptr<GXMemoryBuffer> soundData_;
  int32_t state_ = GX_STATE_INVISIBLE;
  PendingStateChange pending_;
  std::string partName_;
  bool extractFailed_ = false;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
