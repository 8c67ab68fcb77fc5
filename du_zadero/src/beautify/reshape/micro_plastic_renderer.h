// The face reshape stage: 36 slots; per frame the faces are split into
// groups that do not overlap, each group's dense meshes are planned, the
// colour retouches (bright eyes, dark circles, nasolabial folds, white
// teeth, cheek highlight, round eyes) drawn on the meshes, the meshes warped
// to their reshaped positions, and the output faces' points moved to match.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "beautify/reshape/reshape_planner.h"
#include "beautify/reshape/reshape_point_moves.h"
#include "du_zadero_human_action.h"
#include "gl/gl_helpers.h"

namespace dovoradad {
namespace beautify {

class MicroPlasticRenderer {
 public:
  static constexpr int kSlotCount = kReshapeSlots;
  MicroPlasticRenderer() = default;
  virtual ~MicroPlasticRenderer();
  MicroPlasticRenderer(const MicroPlasticRenderer&) = delete;
  MicroPlasticRenderer& operator=(const MicroPlasticRenderer&) = delete;

  // Limits value to the slot's range ([-5, 5] for slots 1-5, 7, 8 and 20, else
  // [0, 5]), stores it and marks the slot active when |stored| > 0.001.
  // False for a slot outside 0-35 or a value that is not finite.
  bool setSlot(int slot, float value);
  // Writes the slot's value when the slot is below 36 and out is non-null.
  void getSlot(int slot, float* out) const;
  float slot(int slot) const;
  bool isSlotActive(int slot) const;
  void resetSlots();
  bool hasActiveSlot() const;
  const ReshapeSlots& slots() const { return slots_; }

  // Reshapes src into dst (the GL thread, a context current). faces are the
  // frame's input faces; outFaces (may be null) receive the moved points;
  // extraInfo (may hold null) the reshaped dense points. Always 0.
  virtual int render(GLuint src, int width, int height, const du_zadero_face_t* faces,
                     int faceCount, du_zadero_face_t* outFaces, GLuint dst,
                     const std::shared_ptr<std::vector<ExtraFacePoints>>& extraInfo);
  // Deletes every GL object; the next render remakes them and the mesh.
  void releaseGL();

  // Helpers over the current group (member 0's meshes for the mapping).
  void moveFacePoints(du_zadero_face_t* outFaces, int f, int member);
  static FaceBox faceBox(const du_zadero_face_t& face, int index) { return ComputeFaceBox(face, index); }
  void mapPointsThroughMesh(gx_pointf_t* points, int count) const;

  const ReshapePlanner& planner() const { return planner_; }
  // The groups of the last render, in drawing order.
  const std::vector<std::vector<int>>& lastGroups() const { return groups_; }

 private:
  void uploadGroup(bool warp);
  void copyPass(GLuint from, GLuint to);
  void warpPass(GLuint from, GLuint to);
  void blurPass(GLuint src);
  void severalPass(GLuint from, GLuint to, const du_zadero_face_t* faces,
                   const std::vector<int>& group);
  void setSeveralUniforms(const du_zadero_face_t* faces, const std::vector<int>& group);
  void carryAlongHead(du_zadero_face_t* outFaces, int reshaped, int faceCount);
  bool ensureSeveralProgram(int variant);
  void bindMesh(GXGLShaderProgram& program, GLuint positions, const char* position,
                const char* texCoord);
  void drawMesh();

  ReshapeSlots slots_;
  ReshapePlanner planner_;
  std::vector<std::vector<int>> groups_;
  int frameWidth_ = 0, frameHeight_ = 0;
  GXGLFrameBuffer framebuffer_, blurFramebufferA_, blurFramebufferB_;
  GXGLTexture pingPong_[2];
  GXGLTexture halfFaceTexture_, blurTextureH_, blurTextureV_;
  GXGLTexture beautifyMaskTexture_, appleLightTexture_, whitenLookupTexture_;
  GLuint sourcePositionBuffer_ = 0, targetPositionBuffer_ = 0, texCoordBuffer_ = 0;
  GLuint indexBuffer_ = 0, standardCoordBuffer_ = 0;
  int severalVariant_ = -1;
  GXGLShaderProgram severalProgram_, warpProgram_, copyProgram_, blurCopyProgram_, blurProgram_;
};

}  // namespace beautify
}  // namespace dovoradad
