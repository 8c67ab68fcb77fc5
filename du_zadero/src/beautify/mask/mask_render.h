// The mask hub: turns each frame's segmentation results into placed mask
// textures (one per 64-bit segmentation kind, one mouth mask per face, a
// vertical hair band) that beautify and later effects sample, and keeps them
// on the faces when beautify has reshaped them. No lock: the owner's GL
// thread and lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "beautify/mask/segment_post_processor.h"
#include "effect/render/mask_render_link.h"
#include "gl/gl_helpers.h"
#include "head_pose/extra_face_points.h"

namespace dovoradad {
namespace beautify {

struct SegmentMaskTexture {
  std::shared_ptr<GXGLTexture> texture = std::make_shared<GXGLTexture>();
  int32_t width = 0, height = 0;
  float offsetX = 0.0f, offsetY = 0.0f;
  float scaleX = 1.0f, scaleY = 1.0f;
  int32_t rotation = 0;
};

// Faces one warp mesh can hold with 16-bit indices (4 + 221 per face).
constexpr int kMaxWarpFaces = 296;

bool HasSegmentImage(const gx_segment_entry_t* entry);
bool HasRefineBuffer(const gx_segment_entry_t* entry);
// A placement the masks can take: finite offsets, finite positive scales and
// a turn of gx_rotate_type (the turn steps the placement's corners and
// texture coordinates by quarter turns). False, logged, for any other.
bool UsablePlacement(const gx_segment_entry_t* entry);
// Re-creates the texture as RGBA (linear, no pixels) unless it has that
// format and size.
void EnsureRGBATexture(GXGLTexture& texture, int width, int height);
// The record takes the entry's offset, scale, rotation and image size.
void PlaceFromEntry(SegmentMaskTexture& record, const gx_segment_entry_t& entry);

// Point (x, y) of a frame of size w x h turned into the orientation of
// rotation r; false for an unknown rotation (out unchanged).
bool RotateFramePoint(float x, float y, int w, int h, int r, float* ox, float* oy);

class MaskRender : public ar::effect::GXMaskRenderLink {
 public:
  MaskRender();
  ~MaskRender() override;

  int UpdateSegmentMasks(const du_zadero_human_action_t* result, int32_t width, int32_t height,
                         int32_t rotation) override;
  int UpdateMask(const du_zadero_human_action_t* before, const du_zadero_human_action_t* after,
                 int32_t width, int32_t height, int32_t rotation,
                 const ar::effect::GXExtraInfo* extrasBefore,
                 const ar::effect::GXExtraInfo* extrasAfter) override;
  int UpdateMasksWithInstance(const du_zadero_human_action_t* before,
                              const du_zadero_human_action_t* after,
                              ar::effect::GXRenderInstance* instance, int32_t width,
                              int32_t height, int32_t rotation) override;
  bool IsMaskUpdated() override { return updated_; }
  void ClearMaskUpdated() override { updated_ = false; }
  ar::effect::GXFrameMasks currentMasks() override;

  // The kind's record (an empty one is inserted for a kind never filled).
  SegmentMaskTexture& kindRecord(uint64_t kind) { return kinds_[kind]; }
  // 0 while the kind's record holds no texture.
  uint32_t maskTextureId(uint64_t kind) {
    const std::shared_ptr<GXGLTexture>& texture = kinds_[kind].texture;
    return texture ? texture->m_textureId : 0;
  }
  const std::map<uint64_t, SegmentMaskTexture>& kinds() const { return kinds_; }
  const std::map<int32_t, SegmentMaskTexture>& faces() const { return faces_; }
  const float* hairBand() const { return hairBand_; }
  du_zadero_texture_t sourceTexture{0, 0, 0, 0};
  // The vertex lists of the last mesh drawn (x, y interleaved).
  const std::vector<float>& positions() const { return positions_; }
  const std::vector<float>& uvs() const { return uvs_; }

  // ---- drawing operations ----
  static void NormalizePlacement(SegmentMaskTexture& record, int W, int H, int r);
  void DrawMask(const gx_segment_entry_t* entry, GXGLTexture& source, GXGLTexture& target,
                GLuint indexBuffer, uint32_t indexCount, int width, int height, int turns);
  void RotateTexture(GLuint source, GLuint target, int width, int height, int turns);

 private:
  void UpdateSegmentMask(const gx_segment_entry_t* entry, uint64_t kind, int W, int H, int r);
  void UpdateMouthMask(const gx_segment_entry_t* entry, int W, int H, int r);
  void RemoveStaleFaceMasks(const std::vector<int32_t>& kept);
  // ---- face-following warps ----
  using Extras = ar::effect::GXExtraInfo;
  void UpdateMouthMasks(const du_zadero_human_action_t* before,
                        const du_zadero_human_action_t* after, int W, int H, int r);
  void WarpSegmentMasks(const du_zadero_human_action_t* before,
                        const du_zadero_human_action_t* after, int W, int H, int r,
                        const Extras* extrasBefore, const Extras* extrasAfter);
  int WarpSegmentMask(const du_zadero_face_t* beforeFaces, int beforeCount,
                      const du_zadero_face_t* afterFaces, int afterCount,
                      const gx_segment_entry_t* beforeEntry, const gx_segment_entry_t* afterEntry,
                      uint64_t kind, int W, int H, int r, const Extras* extrasBefore,
                      const Extras* extrasAfter);
  // False, with a log line, when the mesh cannot be triangulated (a face or
  // placement whose mesh points are not finite).
  bool BuildFaceWarpMesh(const du_zadero_face_t* beforeFaces, int beforeCount,
                         const du_zadero_face_t* afterFaces, int afterCount,
                         SegmentMaskTexture& record, int W, int H, int r,
                         const Extras* extrasBefore, const Extras* extrasAfter);
  // False when the entry's mask is refused (logged by its reader): nothing
  // was drawn into target.
  bool DrawWarpedMask(const gx_segment_entry_t* entry, uint64_t kind, GXGLTexture& target,
                      int sw, int sh, int r);
  // The rows holding hair, in the upright frame of a W x H frame turned by r
  // quarter turns.
  void ComputeHairBand(const gx_segment_entry_t* hair, int r, int W, int H);
  void ExpandHairBand(const gx_segment_entry_t* hair, int r, int W, int H,
                      const Extras* extrasBefore, const Extras* extrasAfter);
  void RenderInstanceOnMasks(ar::effect::GXRenderInstance* instance,
                             const du_zadero_human_action_t* result, int r);
  void UpdateExtendMouthMask(const du_zadero_human_action_t* before,
                             const du_zadero_human_action_t* after, int W, int H, int r);
  // Triangulates the position list into 16-bit indices in `buffer`; the
  // index count.
  uint32_t TriangulatePositions(GLuint buffer);
  // A frame point in the frame orientation of rotation r; an unknown rotation
  // reuses the previous point of the list (the point itself for the first).
  gx_pointf_t Orient(gx_pointf_t p, int W, int H, int r, bool first);
  gx_pointf_t lastPoint_{0.0f, 0.0f};
  void setQuadLists();
  void turnUVs(int q);
  bool buildPrograms();
  void uploadIndices(GLuint buffer, const std::vector<uint16_t>& indices);

  GLuint positionBuffer_ = 0, uvBuffer_ = 0;
  GXGLFrameBuffer framebuffer_;
  GXGLTexture upload_;
  GXGLShaderProgram copyProgram_, thresholdProgram_;
  GXGLTexture copySource_;
  GXGLTexture blur_;
  GXGLShaderProgram blurProgram_;
  GLuint mouthIndexBuffer_ = 0;
  uint32_t mouthIndexCount_ = 0;
  std::vector<float> positions_, uvs_, scratch_;
  GLuint meshIndexBuffer_ = 0;
  SegmentPostProcessor postProcessor_;
  std::map<int32_t, SegmentMaskTexture> faces_;
  std::map<uint64_t, SegmentMaskTexture> kinds_;
  GXTextureCopier copier_;
  float hairBand_[2] = {1.0f, -1.0f};
  uint32_t warpIndexCount_ = 0, quadIndexCount_ = 0;
  int32_t lastRotation_ = 0;
  bool updated_ = false;
  GXGLTexture rotationA_;
  GXGLShaderProgram rotationProgram_;
  GXGLFrameBuffer rotationFramebuffer_;
  GXGLTexture rotationB_;
  std::shared_ptr<InitTextureUtil> initTexture_;
};

}  // namespace beautify
}  // namespace dovoradad
