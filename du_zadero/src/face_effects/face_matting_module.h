// The face matting sequence module (type 11): an image sequence over the
// whole output with the first face shown through it, cut from the frame as
// an upright square and drawn into each sequence frame's window. One
// playback state of its own; drawn by the render manager's single
// GXFaceMattingRenderer.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "effect/image_cache/image_array_cache.h"
#include "effect/module/inside_base_module.h"
#include "face_effects/matting_geometry.h"
#include "gl/gl_texture.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kFaceMattingModuleType = 11;

class GXFaceMattingModule : public GXInsideBaseModule {
 public:
  GXFaceMattingModule(ZipManager* zipManager, GXPackageManager* packageManager);
  ~GXFaceMattingModule() override;

  int parseJson(const Json& part, const std::string& packageVersion) override;
  int moduleType() override { return kFaceMattingModuleType; }
  uint64_t detectConfig() override { return 1; }
  int frameCount() override { return imageCount(); }
  std::vector<GXModuleStateInfo> getInstanceStates() override;
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  void resetStates() override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;

  // The texture of the current sequence frame, uploaded into `texture` when
  // the frame changed; 0 when there is none.
  GLuint frameTexture(GXGLTexture& texture, int32_t frameCounter);
  // Forgets the uploaded frame (the renderer dropped its texture).
  void forgetUploadedFrame();

  // Sequence images: the cache's, or (tests and packages without a cache)
  // the number set here.
  int imageCount() const;
  void setImageCount(int count) { imageCountOverride_ = count; }

  int32_t state() const { return state_; }
  int32_t frameIndex() const { return frameIndex_; }
  int32_t loopsDone() const { return loopsDone_; }
  int32_t stateTarget() const { return stateTarget_; }
  float targetFPS() const { return targetFPS_; }
  bool hasFaceQuads() const { return !faceTexQuads_.empty(); }
  const FaceMattingQuad& sequenceQuad() const { return sequenceQuad_; }
  const FaceMattingQuad& faceTexQuad() const { return faceTexQuads_.front(); }
  const FaceMattingQuad& windowQuad() const { return windowQuads_.front(); }
  const std::vector<std::vector<FaceMattingWindow>>& windowLists() const { return windowLists_; }
  void setSequenceSize(float width, float height) {
    sequenceWidth_ = width;
    sequenceHeight_ = height;
  }

 private:
  void applyTransition(int32_t state, const GXBaseParam* param, GXEventList& events, int32_t target);
  void computeGeometry(const du_zadero_human_action_t* detection);

  std::vector<std::vector<FaceMattingWindow>> windowLists_;
  int faceLimit_ = 0;
  float sequenceWidth_ = 0.0f, sequenceHeight_ = 0.0f;
  float frameWidth_ = 0.0f, frameHeight_ = 0.0f;
  FaceMattingQuad sequenceQuad_;
  std::vector<FaceMattingQuad> faceTexQuads_, windowQuads_;
  int32_t state_ = 5;
  int32_t stateTarget_ = -1;
  int32_t currentFace_ = -1;
  int32_t uploadedFrame_;
  int32_t frameIndex_ = -1;
  int32_t partFrameCount_ = 0;
  std::unique_ptr<GXImageArrayCache> cache_;
  float faceScale_ = 1.2f;
  PendingStateChange pending_;
  std::shared_ptr<GXBaseParam> lastParam_;
  std::mutex mutex_;
  int32_t holdCounter_ = 0, holdLength_ = 0;
  int32_t loopsDone_ = 0, loopLimit_ = 0;
  int packageMajor_ = 0;
  float accumulator_ = 0.0f;
  int imageCountOverride_ = -1;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
