// The 3D stickers that work on the tracked face itself: the face matte (type
// 18), one face at a time with an optional occlusion mesh, and the face-mesh
// effect (type 23), which hands the renderer each face's dense mesh in pose,
// a projection for the face and a blend-shape morph sampled from key frames.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "effect3d/inside3d_sticker_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

// 4x4 float matrix, column-major (element (row r, column c) at m[c * 4 + r]).
struct Mat4 {
  std::array<float, 16> m{};
  float at(int row, int column) const { return m[static_cast<size_t>(column * 4 + row)]; }
  // From 16 floats stored row by row.
  static Mat4 FromRowMajor(const float* rows);
};

class GX3DFaceMatteModule : public GXInside3DStickerModule {
 public:
  using GXInside3DStickerModule::GXInside3DStickerModule;
  int moduleType() override { return 18; }
  int parse3DJson(const Json& part) override;
  // The base's states, then only the state of the lowest key stays visible.
  int updateInstances(const du_zadero_human_action_t* detection) override;
  bool isOcclusionEnabled() override { return positionOcclusion_ && occlusionMesh_.empty(); }
  const std::string& occlusionMesh() const { return occlusionMesh_; }

 private:
  std::string occlusionMesh_;
};

struct GXMorphKeyFrame {
  int32_t blendShapeIndex = 0;
  int32_t frameIndex = 0;
  float alpha = 0.0f;
  float weight = 0.0f;
};

struct GXMorphSample {
  int32_t blendShapeIndex = 0;
  int32_t frameNumber = 0;
  float alpha = 0.0f;
  float weight = 0.0f;
};

// The key-frame interpolation of the face-mesh effect at state frame c.
// Without key frames: the neutral sample (alpha and weight 0).
GXMorphSample SampleKeyFrames(const std::vector<GXMorphKeyFrame>& keys, int32_t frameIndex,
                              int32_t blendShapeIndex);

// Geometry of one face: its mesh vertices in pose (x, y, z each) and their
// texture coordinates; false (outputs cleared) for a degenerate face (no
// vertices, negative count, a vertex with homogeneous w 0, frame sides < 1).
bool FaceMeshVertices(const du_zadero_face_mesh_t& mesh, const Mat4& pose, float width,
                      float height, std::vector<float>& vertices, std::vector<float>& texcoords);
// The face's projection: pixels to normalised device coordinates (both axes
// flipped, depth by 1 / scale) after the mesh's second matrix. False for a
// depth scale of 0 or frame sides < 1.
bool FaceMeshProjection(const du_zadero_face_mesh_t& mesh, float width, float height, Mat4& out);

class GX3DFaceMeshStickerModule : public GXInside3DStickerModule {
 public:
  using GXInside3DStickerModule::GXInside3DStickerModule;
  int moduleType() override { return 23; }
  int frameCount() override { return animFrameCount_; }
  GXModuleInstanceState makeInstanceState(int32_t key) override;
  uint64_t detectConfig() override { return 0x40000001000000ULL; }
  int parse3DJson(const Json& part) override;
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;

  int32_t faceSubmeshIndex() const { return faceSubmeshIndex_; }
  int32_t animFrameCount() const { return animFrameCount_; }
  float animFPS() const { return animFPS_; }
  int32_t animLoopFinish() const { return animLoopFinish_; }
  const std::vector<GXMorphKeyFrame>& keyFrames() const { return keyFrames_; }
  int poseMatrix(int32_t faceId, Mat4& out) const;
  int projectionMatrix(int32_t faceId, Mat4& out) const;
  int meshPoints(int32_t faceId, std::vector<float>& vertices, std::vector<float>& texcoords) const;
  int morphAnimation(int32_t faceId, GXMorphSample* out);
  size_t trackedPoseCount() const { return poseMatrices_.size(); }

 protected:
  void onTargetPruned(int32_t key) override;

 private:
  void updateGeometry(const du_zadero_human_action_t* detection, float width, float height);

  int32_t animFrameCount_ = 0;
  float animFPS_ = 0.0f;
  std::vector<GXMorphKeyFrame> keyFrames_;
  int32_t faceSubmeshIndex_ = 0;
  int32_t animLoopFinish_ = 0;
  int32_t animBlendShapeIndex_ = 0;
  std::map<int32_t, Mat4> poseMatrices_;
  std::map<int32_t, Mat4> projectionMatrices_;
  std::map<int32_t, std::vector<float>> meshVertices_;
  std::map<int32_t, std::vector<float>> meshTexcoords_;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
