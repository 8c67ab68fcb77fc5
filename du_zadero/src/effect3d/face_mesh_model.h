// The effect engine's face mesh with blend shapes: the default face mesh (a
// built-in OBJ in the tracker's dense-mesh vertex order), an FBX model from an
// effect package split into sub-meshes (one of them the face), the two
// dictionaries pairing default vertices with face vertices, blend shapes
// applied on the CPU, and the GPU pass that draws the reshaped face over the
// frame and moves the face's points with it. The render manager owns exactly
// one: it is the kind renderer of the 3D micro-reshape kind.
//
// Orientation: a default-mesh point (x, y, z) is the FBX point (x', y', z')
// with x = x', y = z', z = -y'. Imported positions stay in FBX orientation;
// blend-shape deltas and positions written per frame are in default-mesh
// orientation.
#pragma once

#include <Eigen/Core>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"
#include "effect/render/render_kinds.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/texture_draw_helper.h"

struct aiMesh;

namespace dovoradad {
namespace ar {
namespace effect {

class FaceMeshModel;
class GX3DMicroPlasticInstance;

// One mesh of the imported FBX. V vertices, N blend shapes, T triangles.
struct FaceSubMesh {
  FaceSubMesh() = default;
  FaceSubMesh(const FaceSubMesh&) = default;
  FaceSubMesh& operator=(const FaceSubMesh&) = default;
  FaceSubMesh(FaceSubMesh&&) = default;
  FaceSubMesh& operator=(FaceSubMesh&&) = default;

  // Stores weight b; marks the sub-mesh dirty only when the value changes.
  // Out of range: logged, nothing changes.
  void setWeight(int b, float weight);
  // positions = base + the weighted blend-shape deltas. The delta is
  // recomputed only when dirty (weights changed) and cached otherwise. No
  // blend shapes, or sizes that do not agree: logged, nothing changes.
  void applyBlendShapes(const std::vector<float>& base);
  // Vertex count (positions / 3).
  int vertexCount() const { return static_cast<int>(positions.size() / 3); }

  std::vector<float> positions;   // 3 per vertex
  std::vector<float> normals;     // 3 per vertex, or empty
  std::vector<float> texcoords;   // 2 per vertex
  std::vector<float> tangents;    // 3 per vertex, with tangents and bitangents only
  std::vector<float> bitangents;  // same
  std::vector<std::vector<int>> boneIds;        // per vertex
  std::vector<std::vector<float>> boneWeights;  // per vertex, same order
  std::vector<uint32_t> indices;                // 3 per triangle
  std::string name;
  Eigen::VectorXf weights;         // N, 0 after import
  Eigen::VectorXf delta;           // 3V, cached weighted sum of deltas
  Eigen::MatrixXf positionMatrix;  // 3V x (N+1): base positions, then deltas
  Eigen::MatrixXf normalMatrix;    // 3V x (N+1): base normals, then normal deltas
  Eigen::Matrix<int, 3, Eigen::Dynamic> faces;  // 3 x T
  std::vector<std::string> blendShapeNames;     // mesh name, then N shape names
  bool dirty = true;
  int columnCount = 0;  // N+1 once blend shapes are loaded; 0: none
};

// A face key point inside triangle `triangle` of the face triangle list, with
// the barycentric weights of the triangle's three corners.
struct GXKeypointTriangle {
  int32_t triangle = 0;
  float wa = 0.0f;
  float wb = 0.0f;
  float wc = 0.0f;
};

// What the micro-reshape module hands its render instance each frame. The
// module derives from this beside GXInsideBaseModule; the instance finds it
// by dynamic_cast on its module.
class GXMicroPlasticFrameSource {
 public:
  virtual ~GXMicroPlasticFrameSource() = default;
  // The render manager's model the module drives; null when it has none.
  virtual FaceMeshModel* faceMeshModel() const = 0;
  // Deformed positions (3 floats) and frame-normalised texcoords (2 floats),
  // one per default-mesh vertex in order, so that the face triangle list
  // indexes them. A vertex without an FBX vertex carries its undeformed
  // model position.
  virtual const std::vector<float>& drawPositions() const = 0;
  virtual const std::vector<float>& drawTexcoords() const = 0;
  // Model to image: 16 floats, column-major ("invMatrix").
  virtual const float* inverseMatrix() const = 0;
  // Key point index (0..105, then extra points from 106) -> its triangle.
  virtual const std::map<int32_t, GXKeypointTriangle>& keypointMap() const = 0;
};

class FaceMeshModel : public GXKindRenderer, public GXFaceMeshHooks {
 public:
  // Sets the import flags and face index -1 and reads the default mesh. Makes
  // no GL object.
  FaceMeshModel();
  // Takes the model mutex; releases sub-meshes, then the GL wrappers (GL thread).
  ~FaceMeshModel() override;
  FaceMeshModel(const FaceMeshModel&) = delete;
  FaceMeshModel& operator=(const FaceMeshModel&) = delete;

  // ---- loading ----
  // The whole load under the model mutex: import, face sub-mesh selection,
  // both dictionaries (into the caller's maps as well). First non-zero
  // result, else 0. `loadNumber` receives the number of this load (see
  // loadCount).
  int loadFbx(const uint8_t* buffer, int64_t length, const std::string& fbxName,
              const std::string& faceSubMeshName, std::map<int, int>& fbxToObj,
              std::map<int, std::vector<int>>& objToFbx, uint64_t* loadNumber = nullptr);
  // Loads begun so far (read under the model mutex): a module whose own load
  // is not the last one knows another FBX replaced its mesh.
  uint64_t loadCount() const { return loadCount_; }
  // -1 for a null or empty buffer, -4 when Assimp yields no meshes, else 0.
  int importFbx(const uint8_t* buffer, int64_t length, const std::string& name);
  int selectFaceSubMesh(const std::string& name);
  // Entries already in `map` win over geometric matches. Face vertices
  // 0..V-1 not all covered afterwards: -4 (the FBX does not fit the default
  // mesh). Negative entries are dropped.
  int buildFbxToObjDictionary(std::map<int, int>& map);
  int buildObjToFbxDictionary(std::map<int, std::vector<int>>& map);
  void clear();

  // ---- the application's triangle list (GXFaceMeshHooks) ----
  // count triples of default-mesh vertex indices; 0, or -1 for null. Reached
  // through the effect handle, under its lock like the frame's drawing.
  int setFaceMeshList(const int32_t* triples, int32_t count) override;
  const std::vector<int>& faceTriangleList() const { return faceTriangles_; }

  // ---- weights ----
  int setBlendShapeWeight(int s, int b, float weight);
  int getBlendShapeWeight(int s, int b, float* out) const;

  // ---- blend shapes ----
  void bakeBlendShape(int s);
  void bakeAllBlendShapes(bool skipFace);
  // Face sub-mesh positions = positions + deltas; positions receive them;
  // the face sub-mesh's texcoords become `texcoords`. -4 without a face.
  int updateFaceSubMesh(std::vector<float>& positions, const std::vector<float>& texcoords);

  // ---- queries and auxiliaries ----
  int setFaceSubMeshIndex(int s);
  int getFaceIndices(std::vector<uint32_t>& out) const;
  void buildVertexPairs();
  int updateFaceVertices(const std::vector<std::array<float, 3>>& points);
  int getFaceBoundary(std::vector<int>& out) const;

  int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
  FaceSubMesh* subMesh(int s);
  const FaceSubMesh* subMesh(int s) const;
  int faceSubMeshIndex() const { return faceIndex_; }
  // The face sub-mesh, or null.
  FaceSubMesh* faceSubMesh() { return subMesh(faceIndex_); }
  const std::vector<std::pair<int, int>>& vertexPairs() const { return vertexPairs_; }
  const std::map<int, int>& fbxToObjDictionary() const { return fbxToObj_; }
  const std::map<int, std::vector<int>>& objToFbxDictionary() const { return objToFbx_; }
  const std::vector<float>& defaultVertices() const { return defaultVertices_; }
  const std::string& fbxName() const { return fbxName_; }
  unsigned int importFlags() const { return importFlags_; }

  // GL-thread users take this with try_lock and skip the frame when a load
  // holds it (the default and a package's module share the model).
  std::mutex& modelMutex() { return mutex_; }

  // ---- drawing ----
  // Builds each of the three programs that is not live; true when all are.
  bool ensurePrograms();
  // Copies source into destination, draws the instance's sub-meshes textured
  // with the frame, then writes the reshaped key points and mesh points into
  // the detection (the engine's own copy). 0, or -4.
  int render(GX3DMicroPlasticInstance* instance, int width, int height, GLuint source,
             GLuint destination, du_zadero_human_action_t* detection);

  // ---- kind renderer ----
  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;

 private:
  // Tests build meshes the importer cannot be made to produce.
  friend class FaceMeshModelTestAccess;

  void loadDefaultObj();
  void convertMesh(int i, const aiMesh* mesh);
  void convertBlendShapes(const aiMesh* mesh, int i);
  void resetLoaded();
  void writeBackPoints(GX3DMicroPlasticInstance* instance, GXMicroPlasticFrameSource& frame,
                       int width, int height, du_zadero_human_action_t* detection);

  std::vector<FaceSubMesh> subMeshes_;
  int faceIndex_ = -1;
  std::vector<std::pair<int, int>> vertexPairs_;
  std::map<int, int> fbxToObj_;
  std::map<int, std::vector<int>> objToFbx_;
  uint64_t loadCount_ = 0;
  std::vector<int> faceTriangles_;
  std::vector<float> defaultVertices_;
  GXGLShaderProgram bakeProgram_;
  GXGLShaderProgram passProgram_;
  GXGLShaderProgram uvProgram_;
  GXGLFrameBuffer bakeFramebuffer_;
  unsigned int importFlags_ = 0;
  std::string fbxName_;
  GXTextureDrawHelper textureDrawer_;
  std::mutex mutex_;
};

// The vertices of an OBJ text: x, y, z of every line made of exactly the
// token "v" and three numbers, split at single spaces.
std::vector<float> ParseObjVertexLines(const std::string& text);

// The render manager's maker of the model (render row 22).
std::unique_ptr<GXKindRenderer> MakeFaceMeshModel(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
