// The 3D kinds that derive from the base directly: particles (type 8), the
// avatar driven by the tracked face (type 9) and the sky box (type 12) whose
// six cube faces are image sequences of the package.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "effect/image_cache/image_array_cache.h"
#include "effect3d/gx3d_package.h"
#include "effect3d/inside_base3d_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXInsideParticleModule : public GXInsideBase3DModule {
 public:
  using GXInsideBase3DModule::GXInsideBase3DModule;
  int moduleType() override { return 8; }
  int parse3DJson(const Json&) override { return 0; }
};

// Face-part detection, asked for by every avatar.
constexpr uint64_t kFacePartDetectBit = 0x800000000000ULL;

struct GXAvatarBackground : GXBackground {
  int32_t blendMode = 1;
  std::string tag = "AnAvatar";
};

class GXInsideAvatarModule : public GXInsideBase3DModule {
 public:
  using GXInsideBase3DModule::GXInsideBase3DModule;
  int moduleType() override { return 9; }
  uint64_t detectConfig() override;
  int parse3DJson(const Json& part) override;

  const std::string& bsFilePath() const { return bsFilePath_; }
  const std::string& leftEyeName() const { return leftEye_; }
  const std::string& rightEyeName() const { return rightEye_; }
  bool hasSeparateEyes() const { return separateEyes_; }
  const GXAvatarBackground& avatarBackground() const { return background_; }
  const std::vector<float>& neckCirclePoints() const { return neckCirclePoints_; }
  const std::vector<std::string>& skinDiffuseObjects() const { return skinDiffuseObjects_; }
  const std::array<float, 3>& faceDriveOffset() const { return faceDriveOffset_; }
  float headDepth() const { return headDepth_; }
  bool hasHeadDepth() const { return hasHeadDepth_; }
  int32_t postBSVersion() const { return postBSVersion_; }
  int32_t modelBlendShapes() const { return modelBlendShapes_; }
  bool drivesBody() const { return drivesBody_; }

 private:
  std::array<float, 3> faceDriveOffset_{};
  float headDepth_ = 0.0f;
  bool hasHeadDepth_ = false;
  int32_t postBSVersion_ = 1;
  std::string bsFilePath_;
  std::string leftEye_;
  std::string rightEye_;
  int32_t modelBlendShapes_ = 0;
  bool separateEyes_ = false;
  bool drivesBody_ = false;
  std::vector<float> neckCirclePoints_;
  std::vector<std::string> skinDiffuseObjects_;
  GXAvatarBackground background_;
};

// Cube faces in order.
extern const char* const kCubeFaceNames[6];

class GXInsideSkyBoxModule : public GXInsideBase3DModule {
 public:
  using GXInsideBase3DModule::GXInsideBase3DModule;
  int moduleType() override { return 12; }
  uint64_t detectConfig() override;
  int neededInputParams() override { return 1; }
  int parse3DJson(const Json& part) override;
  int updateInstances(const du_zadero_human_action_t*) override { return 0; }
  std::vector<GXModuleStateInfo> getInstanceStates() override;
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;

  bool isFront3D() const { return positionType_ == FRONT3D; }
  bool isSky() const { return positionType_ == SKY; }
  bool isTransparent() const { return transparent_; }
  const std::string& cubeMapSubPath() const { return cubeMapSubPath_; }
  const std::vector<GXModuleInstanceState>& faceStates() const { return faceStates_; }
  int faceImageCount(size_t face) const;
  // One record per face: the face's new image, or an empty record when it
  // keeps its texture. 1 when a face was fetched, else 0.
  int cubeFaceFrames(int32_t frameNumber, std::vector<gx_memory_image_t>& out);

 private:
  std::string cubeMapSubPath_;
  bool transparent_ = false;
  bool refresh_ = true;
  std::vector<std::shared_ptr<GXImageArrayCache>> faceSequences_;
  std::vector<GXModuleInstanceState> faceStates_;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
