// The makeup renderer: every makeup layer of one render manager. Its face
// mesh turns one detected face into mesh points in frame NDC paired with the
// same points on the 750 x 1334 standard face, accumulated over the faces of
// a pass into the vertex and index buffers the layer draws bind; its passes
// paint one layer on one face (single-face pass) or every layer of every face
// at once (batch pass). Runs on the GL thread of the effect handle.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "du_zadero_human_action.h"
#include "face_geometry/dense_face_points.h"
#include "gl/gl_buffer.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_helpers.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"
#include "gl/texture_cache.h"
#include "makeup/face_mesh_inputs.h"

namespace dovoradad {

namespace ar {
namespace effect {
class GXInsideFaceMorphModule;
}  // namespace effect
}  // namespace ar
using MakeupModule = ar::effect::GXInsideFaceMorphModule;

// What a makeup pass reads of the frame.
struct FaceMorphFrame {
  uint32_t stamp = 0;
  GLuint source = 0;
  GLuint target = 0;
  int width = 0;
  int height = 0;
  int rotation = 0;  // quarter turns, 0 ... 3
  const du_zadero_human_action_t* detection = nullptr;
  std::shared_ptr<const std::vector<ExtraFacePoints>> extraInfo;
};

// The frame's face-occlusion mask as the render manager hands it over (id 0:
// none): mask pixel (u, v) lies at (offsetX + u * scaleX, offsetY + v *
// scaleY) of the upright frame; its red channel is 1 where the face is
// hidden.
struct FaceOcclusionMask {
  GLuint id = 0;
  int width = 0;
  int height = 0;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
};

// One layer on one face, as the batch pass receives it.
struct FaceMorphBatchEntry {
  MakeupModule* module = nullptr;
  int faceId = -1;
};

// The face of a detection with this id (its index through index), or null.
const du_zadero_face_t* FindFaceById(const du_zadero_human_action_t* detection, int faceId,
                                     int* index);

// A frame-size RGBA texture with linear filtering, made or resized.
bool EnsureFrameTexture(GXGLTexture& texture, int width, int height);

// A layer image's place on the standard face for the batch programs, the
// one the single-face draws use: a = (standard size, offset), b = (image
// size, 1 / imageScale, 0); the programs read the image at
// (standard coordinate * a.xy - a.zw) * b.z / b.xy.
void LayerPlacement(const MakeupModule& module, float a[4], float b[4]);

// Faces one batch pass draws at most: the face index in a vertex's z repeats
// after ten, and the per-face samplers would run out of texture units.
constexpr int kMaxBatchFaces = 10;

class FaceMorphRenderer {
 public:
  FaceMorphRenderer() = default;
  virtual ~FaceMorphRenderer();
  FaceMorphRenderer(const FaceMorphRenderer&) = delete;
  FaceMorphRenderer& operator=(const FaceMorphRenderer&) = delete;

  // Builds face `faceIndex` of `faceCount` of the pass and returns its live
  // point list (or, for a "small" blush layer, the small-blush positions).
  // `layer` is null in the batch pass; `extraInfo` is used only when it holds
  // exactly one record. `passDense` is the variant of the whole pass (see
  // PassIsDense); -1 lets this face decide alone (single-face passes). A face
  // that cannot take the pass's variant, or a pass whose standard data is
  // unusable, draws nothing (passReady() false).
  DensePoints buildFaceMesh(const MakeupMeshLayer* layer, const du_zadero_face_t& face, int W,
                            int H, int faceIndex, int faceCount,
                            const std::vector<ExtraFacePoints>* extraInfo, int passDense = -1);

  // The dense variant for a pass: every face carries the 134 extra points and
  // the layer is not a "mustache" blush.
  static bool PassIsDense(const MakeupMeshLayer* layer, const du_zadero_face_t* faces, int count);

  // True once the last face of the pass was built with usable standard data.
  bool passReady() const { return passReady_; }

  // The eyelash copy of a dense live list and its upload.
  void updateEyeLashPoints(const DensePoints& points);
  // The live eye-painting mesh, its screen coordinates and (once) its
  // triangles.
  void updateEyePaintingMesh(const DensePoints& points, int W, int H, bool dense);

  // Tags of the layers of the current batch pass (set by the batch pass).
  std::map<int, MakeupMeshLayer> layerInstances;
  bool batchMode = false;

  // Standard data.
  std::vector<float> stdPoints1, stdPoints2, stdEyeballPoints;
  std::vector<uint16_t> stdIndices, denseIndicesA, denseIndicesB, stdEyeballIndices;
  bool lastDense = false;

  // Per-pass arrays.
  std::vector<float> passStdTexCoords, passDenseTexCoords1, passDenseTexCoords2,
      passEyeballTexCoords;
  std::vector<uint16_t> passIndices, passDenseIndicesA, passDenseIndicesB, passEyeballIndices;
  std::vector<float> passPositions, passScreenTexCoords, passEyeballPositions;

  GXGLBufferObj positionBuffer, faceTexCoordBuffer, standardTexCoordBuffer, indexBuffer,
      standardTexCoordExtraBuffer, standardTexCoordFullBuffer, indexExtraBuffer, indexFullBuffer,
      eyeballTexCoordBuffer, eyeballIndexBuffer, eyeballPositionBuffer;

  int verticesPerFace = 0;
  int indexCount = 0, denseIndexCountA = 0, denseIndexCountB = 0, eyeballIndexCount = 0;
  int eyeballFloatCount = 0;

  // Eyelash, eye-painting and small-blush meshes.
  std::vector<float> eyeLashPoints;
  GXGLBufferObj eyeLashPositionBuffer;
  GXGLBufferObj eyePaintPositionBuffer, eyePaintScreenTexCoordBuffer, eyePaintStdBuffer,
      eyePaintIndexBuffer;
  int eyePaintIndexCount = 0;
  GXGLBufferObj smallBlushPositionBuffer, smallBlushScreenTexCoordBuffer,
      smallBlushStdTexCoordBuffer, smallBlushIndexBuffer;
  int smallBlushIndexCount = 0;

  // The standard list for the record's 240 points (see prepareStandardPoints
  // in dense_mesh_points.h).
  void prepareStandardPoints(std::vector<float>& points, const float size[2], bool dense) const;

  // ---- render manager ----
  void setBatchMode(int mode) { batchMode = mode == 1; }
  void setDarkPixelRatio(float ratio) { darkPixelRatio = ratio; }
  void setBatchInstances(const std::vector<FaceMorphBatchEntry>& entries) { batchInstances = entries; }
  // Drops the layer textures and lookup tables of the modules; the last one
  // gone releases the renderer's GL objects.
  void removeModules(const std::vector<int>& moduleIds);
  void releaseGLResources();

  // ---- layer textures ----
  // The layer texture of the module for a face and frame: 0 while its image
  // is not decoded, -4 after an error (logged).
  int getMorphTexture(MakeupModule* module, int faceId, uint32_t stamp);
  // The module's lookup-table texture, 0 when it cannot be read.
  GLuint getLipTableTexture(MakeupModule* module, uint32_t stamp);

  // ---- auxiliary passes ----
  // Draws the source over the whole bound target.
  void copyTexture(GLuint source);
  void fillColor(GXGLTexture& texture, const float color[4]);
  void lightBlur(GLuint source, int width, int height, int faceCount);
  // 1 when smoothedLipTexture holds the frame with smoothed lips, 0 when the
  // strength (compared in double) is below 0.01 or nothing could be drawn.
  int smoothLip(GLuint source, int width, int height, int faceCount, float strength);
  bool genEyeMask(int width, int height, int faceCount);

  // ---- layer programs ----
  GXGLShaderProgram& getLayerProgram(int tag, int blendMode);
  void buildLayerProgram(int tag, int blendMode, GXGLShaderProgram& program);
  void setLayerUniforms(GXGLShaderProgram& program, int tag, GLuint texture, MakeupModule& layer,
                        float ratio);

  // ---- single-face pass ----
  // 0 when the layer was drawn, -4 when its texture is not available or
  // failed (the target then holds the copy of the source).
  int render(MakeupModule* module, int faceId, const FaceMorphFrame& frame);
  void drawLayer(MakeupModule& module, GLuint source, GLuint texture, bool dense, GLuint table);
  void drawEyeLash(MakeupModule& module, GLuint source, GLuint texture, bool dense);
  void drawEyePainting(MakeupModule& module, GLuint source, GLuint texture, bool dense);
  void drawEyeballLayer(MakeupModule& module, GLuint source, GLuint texture);
  void prepareOcclusion(const MakeupModule& module, const FaceMorphFrame& frame);
  void computeLipArea(const du_zadero_face_t& face);

  // ---- merge pass and occlusion codes ----
  void computeOcclusionCode(int tag, const du_zadero_face_t& face, int texture, int faceIndex);
  void renderMergedLayers(GLuint source, const du_zadero_face_t* faces, bool dense, int faceCount);

  // ---- batch pass ----
  int renderBatch(const FaceMorphFrame& frame);
  void drawMorphBatch(int tag, GLuint source, bool dense, int faceCount);

  // New canvas textures are cleared by uploading zeros instead of drawing.
  bool uploadClear = false;

  // Draw calls issued (every draw of the renderer goes through drawElements
  // or drawArrays).
  int64_t drawCalls = 0;

  // Textures and programs.
  std::unordered_map<int, std::unique_ptr<GXTextureCacheArray>> layerTextureCaches;
  std::unordered_map<int, std::unique_ptr<GXGLTexture>> lipTableTextures;
  std::unordered_map<int, int> moduleTags;
  std::map<int, bool> splitTextures;
  std::unique_ptr<InitTextureUtil> textureInitializer;
  GXGLFrameBuffer frameBuffer, smoothFrameBuffer;
  GXGLShaderProgram copyProgram, fillProgram, eyeMaskProgram, eyeLashProgram, morphBatchProgram,
      smoothLipProgram, lightBlurProgram, mergeProgram;
  GXGLTexture workTextureA, workTextureB, smoothedLipTexture, blurTexture1, blurTexture2,
      noiseTexture, eyeMaskSource, eyeMaskTexture, lipOccPlaceholder, faceOccPlaceholder,
      transparentTexture;
  std::map<std::pair<int, int>, std::shared_ptr<GXGLShaderProgram>> layerPrograms;

  // Auxiliary index buffers and what they were built for.
  GXGLBufferObj eyeBandIndexBuffer, lipIndexBuffer;
  int eyeBandIndexCount = 0, lipIndexCount = 0;
  std::pair<int, int> eyeBandBuiltFor{-1, -1}, lipBuiltFor{-1, -1};  // faces, verticesPerFace

  // Pass state.
  std::vector<FaceMorphBatchEntry> batchInstances;
  int facesInLastPass = 0;
  float darkPixelRatio = 0.5f;
  int frameWidth = 0, frameHeight = 0, frameRotation = 0;
  GLuint lipTableTexture = 0;
  int lipSmoothEnabled = 0;
  float lipArea = 0.0f;
  float lipOccRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float faceOccRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Bound by every draw that takes face occlusion, with the matrix from the
  // frame to it; without one the value-0 placeholder leaves all visible.
  FaceOcclusionMask faceOcclusion;
  std::map<int, int> mergedLayerTextures, separateLayerTextures, morphedFaceTextures;
  std::map<int, MakeupModule*> layerModules;
  // The module of each face's whole-face layer (face index -> module).
  std::map<int, MakeupModule*> morphedFaceModules;
  // Texture units a fragment program may use; 0 asks GL. The whole-face
  // batch draw splits its faces, and the merged-layer draw its layers, so
  // that they stay within them.
  int maxTextureUnits = 0;
  std::map<int, float> layerStrengths;

  // Occlusion codes and the merge program's key.
  std::map<int, int> faceOcclusionCodes;
  std::map<int, float> mouthFactors;
  int currentOcclusionCode = 0;
  float mouthFactor = 1.0f;
  int mergeLayerBits = -1;
  // The programs (and their tag bits) of the merged layers' second and
  // later draws, when the texture units split them (mergeProgram draws the
  // first).
  std::vector<std::unique_ptr<GXGLShaderProgram>> mergeSplitPrograms;
  std::vector<int> mergeSplitBits;

 protected:
  // Reads the built-in "2DFaceKeyPoints" record (seven arrays, in record
  // order: points, normal triangles, dense triangles A, open-mouth points,
  // dense triangles B, eyeball points, eyeball triangles).
  virtual bool readStandardRecord(std::vector<float>& points, std::vector<uint16_t>& normal,
                                  std::vector<uint16_t>& denseA, std::vector<float>& points2,
                                  std::vector<uint16_t>& denseB, std::vector<float>& eyeball,
                                  std::vector<uint16_t>& eyeballTriangles);

 private:
  // Clears the layer caches' new textures through textureInitializer (made
  // on first need), on the CPU when uploadClear is set. With `mipmapped`
  // the uploaded canvas gets mipmaps where the context can make them for
  // any size (ES 3, or ES 2 with non-power-of-two mipmaps): the lip canvas,
  // drawn several times smaller on a face than on the standard one, is then
  // read over each frame pixel's footprint and its edge is not cut into
  // steps of whole pixels.
  class ClearInitializer : public ITextureInitializor {
   public:
    ClearInitializer(FaceMorphRenderer& owner, bool mipmapped) : owner_(owner), mipmapped_(mipmapped) {}
    using ITextureInitializor::initialize;
    bool initialize(GXGLTexture& texture, bool fillOnCpu, unsigned level) override;
    bool needsMipmaps() override;

   private:
    FaceMorphRenderer& owner_;
    bool mipmapped_;
  };
  ClearInitializer clearInitializer_{*this, false};
  ClearInitializer lipInitializer_{*this, true};
  // The frame's input when the batch pass must write the same texture.
  GXGLTexture batchInputCopy_;
  // What one merged-layer draw left in the target, read by the next one.
  GXGLTexture mergeScratch_;
  // Faces per draw the whole-face batch program was built for.
  int morphBatchFaces_ = 0;

  // Every draw goes through these two (counted in drawCalls).
  void drawTriangles(GLsizei count);
  void drawQuadStrip();
  // The 1 x 1 value-0 occlusion placeholders and the transparent texture.
  GLuint placeholder(GXGLTexture& texture, GLenum format);
  void bindFaceOcclusion(GXGLShaderProgram& program, int unit);
  // The pass's mesh buffers for a layer draw: null names a buffer that does
  // not exist (a failed build), so the draw is skipped.
  GLsizei layerIndexCount(bool small, bool dense, bool openMouth) const;
  // Points "aPosition", "aFaceTexCoord" and "aTexCoord" at the pass's mesh;
  // false when one of the buffers (or the index buffer) does not exist.
  bool attachFaceMesh(GXGLShaderProgram& program, GXGLBufferObj& standard,
                      const GXGLBufferObj& indices);
  bool ensureIndexList(GXGLBufferObj& buffer, const uint16_t* list, int length, int faceCount,
                       std::pair<int, int>& builtFor, int& count);
  bool buildMergeProgram(GXGLShaderProgram& program, int faceCount, int bits);
  // The merged layers' tags grouped into draws that stay within the
  // texture units (one draw unless the units run out).
  std::vector<std::vector<int>> mergeDraws() const;
  void setMergeUniforms(GXGLShaderProgram& program, const std::vector<int>& tags,
                        const std::map<int, int>& eyeCodes, const std::map<int, int>& browCodes,
                        const std::map<int, int>& blushCodes);

  bool loadStandardData(bool dense, const std::vector<uint16_t>& ringTriangles);
  void accumulateStandard(bool dense, int faceIndex, int n);
  void uploadStandard(bool dense);
  void appendScreenCoords(const DensePoints& live, bool browLayer);
  void appendEyeball(const du_zadero_face_t& face, int W, int H, int faceIndex);
  DensePoints buildSmallBlush(const DensePoints& live, float pitch);
  void finishPass(int faceIndex, int faceCount, int n);

  bool standardReady_ = false;
  bool passFailed_ = false;
  bool passReady_ = false;
  int passVariant_ = -1;
};

}  // namespace dovoradad
