// The dense face mesh target: per-face post-processing of the vertices a
// face-mesh model gives (neighbour and temporal smoothing, reference fit,
// seam blend, extension rings, optional reference-frame output, standard
// mesh order, normals), its settings, the standard mesh file and the mesh
// lists. GXFaceMesh binds it to the face library's face-mesh model.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "cv_common_alignment.h"
#include "cv_common_model.h"
#include "du_zadero_human_action.h"
#include "human_action/GXTrackerBase.h"
#include "human_action/MeshTemporalFilter.h"

namespace dovoradad {

using MeshTriangle = std::array<int32_t, 3>;

class GXMesh : public GXDetectLogBase {
 public:
  GXMesh();
  virtual ~GXMesh();
  GXMesh(const GXMesh&) = delete;
  GXMesh& operator=(const GXMesh&) = delete;

  virtual int addModel(cv_common_model_t package) = 0;
  virtual int destroyHandles() = 0;
  virtual void reset() = 0;
  // The model's built-in face list: *out holds 3 * *count ints.
  virtual int getFaceList(int** out, int* count) = 0;
  virtual void releaseFaceList(int* list) = 0;

  // Settings (parameter types 20-25). Setters take no lock: the handle
  // serialises them with detection.
  int setFaceModelMode(float value);
  int setMeshStartScale(float value);
  int setMeshEndScale(float value);
  int setReferenceOutput(float value);
  int setContourShrink(float value);
  int getFaceModelMode(float* value) const;
  int getMeshStartScale(float* value) const;
  int getMeshEndScale(float* value) const;
  int getReferenceOutput(float* value) const;
  int getMeshVertexCount(float* value) const;
  int getContourShrink(float* value) const;
  // A face-mesh model is loaded.
  bool loaded() {
    std::lock_guard<std::mutex> guard(lock_);
    return loaded_;
  }

  // The faces handed out as two lists (0, -4 without a model, -42 for a
  // standard mesh whose regions do not fit the model, or the face-list
  // query's code). The arrays stay valid until the next call.
  int getMeshList(du_zadero_mesh_list_t* list1, du_zadero_mesh_list_t* list2);

  // Standard mesh (OBJ subset with a "#head_regions" line): 0; -1 for null
  // bytes, a length <= 0 or faces naming texture coordinates the file does
  // not have (the old mesh stays); -7 for an unreadable file.
  int loadStandardObj(const char* bytes, int length);
  int loadStandardObjFile(const char* path);

  // Geometry steps, usable without an object.
  // landmark_count picks the table: 360 points, 282 points, any other.
  static void smoothByNeighbours(gx_point3f_t* vertices, int count, int landmark_count);
  // Returns the scale s; writes the record's four matrices.
  static float fitReferencePose(const gx_point3f_t* vertices, int count, float reference[16],
                                float inverse[16], float matrix_2[16], float matrix_3[16]);
  // 0; -1 for a null array, or a count too small for the seam.
  static int blendSeamVertices(gx_point3f_t* vertices, int count, float s,
                               const float reference[16]);
  // vertices: n + 108 entries (n = 2396 or 2422), the last 108 to be built.
  static void extendMesh(std::vector<gx_point3f_t>& vertices, int n, const float reference[16]);
  // Narrows the contour of a 282-point record (others are left alone).
  static void shrinkContour(cv_landmarks_extra_t* record);

 protected:
  struct FaceSlot {
    std::vector<gx_point3f_t> vertices;
    std::vector<gx_point3f_t> normals;
    du_zadero_face_mesh_t record{};
  };

  // Reorders a slot's vertices into the standard mesh's texture order.
  void remapToTexcoords(std::vector<gx_point3f_t>& vertices);
  void computeNormals(const std::vector<gx_point3f_t>& vertices,
                      std::vector<gx_point3f_t>& normals) const;
  // Slots 0 .. i exist; each slot is allocated on its own so records that
  // face records point to never move.
  FaceSlot& slot(size_t i);
  int getMeshListFromModel(du_zadero_mesh_list_t* list1, du_zadero_mesh_list_t* list2);
  void appendRegion(int region, std::vector<MeshTriangle>& list);

  std::vector<int32_t> textureIndexMap_;
  std::vector<int32_t> regionEnds_;
  std::vector<std::array<float, 2>> texcoords_;
  std::vector<MeshTriangle> standardFaces_;
  std::vector<MeshTriangle> modelFaces_;
  std::vector<MeshTriangle> meshList1_, meshList2_;
  size_t meshList1Count_ = 0;  // faces of mesh list 1 the normals use
  // Settings are written by the parameter calls and read by detection and
  // the mesh list: atomics, so no lock is needed for them.
  std::atomic<uint32_t> faceModelMode_{1};  // bit i selects region i (bits 0-6)
  std::vector<std::unique_ptr<FaceSlot>> slots_;
  bool loaded_ = false;
  bool size2396_ = false, size2422_ = false;
  int meshSize_ = 0;
  std::mutex lock_;
  std::atomic<float> meshStartScale_{2.0f}, meshEndScale_{3.0f};
  std::atomic<bool> referenceOutput_{false};
  std::atomic<bool> contourShrink_{false};
  std::map<int32_t, MeshTemporalFilter> filters2396_, filters2422_;
};


}  // namespace dovoradad
