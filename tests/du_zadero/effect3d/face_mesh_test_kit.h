// Face-mesh model tests: the default face mesh record read as plain data, an
// ASCII FBX face written from its points in FBX axes with three blend shapes
// and a second sub-mesh, and a door into the model for meshes the importer
// cannot be made to produce.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "ascii_fbx_kit.h"
#include "effect3d/face_mesh_model.h"

namespace dovoradad {
namespace ar {
namespace effect {

class FaceMeshModelTestAccess {
 public:
  static std::vector<FaceSubMesh>& subMeshes(FaceMeshModel& m) { return m.subMeshes_; }
  static void setFaceIndex(FaceMeshModel& m, int s) { m.faceIndex_ = s; }
  static std::vector<float>& defaultVertices(FaceMeshModel& m) { return m.defaultVertices_; }
  static std::map<int, std::vector<int>>& objToFbx(FaceMeshModel& m) { return m.objToFbx_; }
  static void convertMesh(FaceMeshModel& m, int i, const aiMesh* mesh) { m.convertMesh(i, mesh); }
  static void convertBlendShapes(FaceMeshModel& m, const aiMesh* mesh, int i) {
    m.convertBlendShapes(mesh, i);
  }
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad

namespace face_mesh_kit {

// The built-in default face mesh: xyz per vertex and 0-based triangles.
struct DefaultFace {
  std::vector<float> vertices;
  std::vector<int> triangles;
};
const DefaultFace& DefaultFaceMesh();

// Default-mesh point (x, y, z) as FBX point (x, -z, y), and back.
std::array<float, 3> ToFbxAxes(const float* p);

// The three blend shapes of the test face, as deltas in default-mesh axes.
constexpr int kShapeCount = 3;
extern const char* const kShapeNames[kShapeCount];
std::array<float, 3> ShapeDelta(int shape, const float* p);

// FBX face written from the default mesh (mesh "face", the three shapes)
// plus a plain square "teeth"; `move` shifts face vertex `moved` by that
// much in default axes.
std::string FaceFbxText(int moved = -1, float move = 0.0f);

}  // namespace face_mesh_kit
