// The makeup renderer's face mesh: one detected face turned into mesh points
// in frame NDC paired with the same points on the 750 x 1334 standard face,
// accumulated over the faces of a pass into the vertex and index buffers the
// layer draws bind. Runs on the GL thread of the effect handle.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "du_zadero_human_action.h"
#include "face_geometry/dense_face_points.h"
#include "gl/gl_buffer.h"
#include "makeup/face_mesh_inputs.h"

namespace dovoradad {

class FaceMorphRenderer {
 public:
  FaceMorphRenderer() = default;
  virtual ~FaceMorphRenderer() = default;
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

 protected:
  // Reads the built-in "2DFaceKeyPoints" record (seven arrays, in record
  // order: points, normal triangles, dense triangles A, open-mouth points,
  // dense triangles B, eyeball points, eyeball triangles).
  virtual bool readStandardRecord(std::vector<float>& points, std::vector<uint16_t>& normal,
                                  std::vector<uint16_t>& denseA, std::vector<float>& points2,
                                  std::vector<uint16_t>& denseB, std::vector<float>& eyeball,
                                  std::vector<uint16_t>& eyeballTriangles);

 private:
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
