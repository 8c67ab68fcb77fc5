// Records of the avatar configuration documents and of the pinch result.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dovoradad {
namespace ar {
namespace avatar {

// Per-bone offsets: position X, Y, Z; rotation X, Y, Z; scale X, Y, Z.
struct BoneCustomData {
  std::array<float, 9> values{};
};

struct BlendShapeData {
  int32_t index = 0;
  float value = 0.f;
};

// Document versions as stored in AvatarDriveConfig::version.
constexpr int32_t kDriveConfigVersion1_0 = 10;
constexpr int32_t kDriveConfigVersion11 = 11;

struct AvatarDriveConfig {
  int32_t mode = 1;
  int32_t version = kDriveConfigVersion11;
  int32_t handSystem = 1;
  std::map<std::string, BoneCustomData> bones;
  std::map<std::string, BlendShapeData> blendShapes;
  std::vector<int32_t> faceFeatures;
};

struct AffectedBlendShape {
  int32_t index = -1;
  float min = 0.f;
  float max = 1.f;
  std::string name;
};

struct ControllerConfig {
  int32_t id = 0;
  std::string name;
  std::vector<AffectedBlendShape> affectedBlendShapes;
  std::vector<std::string> affectedBoneNames;
};

struct GlobalConfig {
  // Read from version-2 documents only.
  int32_t StandPointDimen = 0;
  int32_t StandPointScale = 0;
  int32_t ModelSize = 0;
  int32_t Pos106 = 0;
  std::vector<ControllerConfig> controllers;
};

struct AvatarBaseResources {
  std::string bindPose;
  std::string maleAvatarBase;
  std::string maleJsonBin;
  std::string maleTemplateTexture;
  std::string femaleAvatarBase;
  std::string femaleJsonBin;
  std::string femaleTemplateTexture;
};

struct AvatarAnimation {
  std::string file;
  int32_t loop = 0;
  float smooth = 0.f;
};

struct AvatarDescription {
  // R, G, B, A in 0..1; R < 0 means no background colour.
  std::array<float, 4> backgroundColor{{-1.f, 0.f, 0.f, 0.f}};
  std::string baseAvatar;
  std::string pinchConfig;
  std::string backgroundSequence;
  std::vector<std::string> features;
  std::vector<std::string> makeups;
  std::vector<std::string> backgroundImages;
  std::vector<AvatarAnimation> animations;
};

struct PinchAsset {
  int32_t id = 0;
  std::string path;
  std::vector<float> color;
};

struct PinchExport {
  std::string version;
  // AI model, configuration zip, model zip.
  std::vector<std::string> resourceNames;
  std::array<float, 3> cameraPosition{};
  std::array<float, 3> cameraTarget{};
  std::array<float, 3> cameraUp{};
  float perspectiveNear = 0.f;
  float perspectiveFar = 0.f;
  float perspectiveFov = 0.f;
  float perspectiveAspect = 0.f;
  float orthoLeft = 0.f;
  float orthoRight = 0.f;
  float orthoBottom = 0.f;
  float orthoTop = 0.f;
  float orthoNear = 0.f;
  float orthoFar = 0.f;
  std::vector<PinchAsset> assets;
  std::map<int32_t, float> controllerValues;
  std::array<float, 16> transformation{};
  float headScale = 1.f;
  float upBodyScale = 1.f;
  bool upBodyIKEnabled = false;
  // A JSON document produced by the pinch editor, written as it stands.
  std::string pinchData;
};

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
