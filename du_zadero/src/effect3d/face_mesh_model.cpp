#include "effect3d/face_mesh_model.h"

#include "effect3d/micro_plastic_instance.h"

namespace dovoradad {
namespace ar {
namespace effect {

void FaceSubMesh::setWeight(int, float) {}
void FaceSubMesh::applyBlendShapes(const std::vector<float>&) {}

FaceMeshModel::FaceMeshModel() {}
FaceMeshModel::~FaceMeshModel() {}

int FaceMeshModel::loadFbx(const uint8_t*, int64_t, const std::string&, const std::string&,
                           std::map<int, int>&, std::map<int, std::vector<int>>&) {
  return -4;
}
int FaceMeshModel::importFbx(const uint8_t*, int64_t, const std::string&) { return -4; }
int FaceMeshModel::selectFaceSubMesh(const std::string&) { return -4; }
int FaceMeshModel::buildFbxToObjDictionary(std::map<int, int>&) { return -4; }
int FaceMeshModel::buildObjToFbxDictionary(std::map<int, std::vector<int>>&) { return -4; }
void FaceMeshModel::clear() {}
int FaceMeshModel::setFaceMeshList(const int32_t*, int32_t) { return -1; }
int FaceMeshModel::setBlendShapeWeight(int, int, float) { return -4; }
int FaceMeshModel::getBlendShapeWeight(int, int, float*) const { return -4; }
void FaceMeshModel::bakeBlendShape(int) {}
void FaceMeshModel::bakeAllBlendShapes(bool) {}
int FaceMeshModel::updateFaceSubMesh(std::vector<float>&, const std::vector<float>&) { return -4; }
int FaceMeshModel::setFaceSubMeshIndex(int) { return -4; }
int FaceMeshModel::getFaceIndices(std::vector<uint32_t>&) const { return -4; }
void FaceMeshModel::buildVertexPairs() {}
int FaceMeshModel::updateFaceVertices(const std::vector<std::array<float, 3>>&) { return -4; }
int FaceMeshModel::getFaceBoundary(std::vector<int>&) const { return -4; }
FaceSubMesh* FaceMeshModel::subMesh(int) { return nullptr; }
const FaceSubMesh* FaceMeshModel::subMesh(int) const { return nullptr; }
bool FaceMeshModel::ensurePrograms() { return false; }
int FaceMeshModel::render(GX3DMicroPlasticInstance*, int, int, GLuint, GLuint,
                          du_zadero_human_action_t*) {
  return -4;
}
GXRenderInstance* FaceMeshModel::createInstance(GXInsideBaseModule* module, int32_t) {
  return new GX3DMicroPlasticInstance(module, this);
}
void FaceMeshModel::loadDefaultObj() {}
void FaceMeshModel::convertMesh(int, const aiMesh*) {}
void FaceMeshModel::convertBlendShapes(const aiMesh*, int) {}
void FaceMeshModel::resetLoaded() {}
void FaceMeshModel::writeBackPoints(GX3DMicroPlasticInstance*, GXMicroPlasticFrameSource&, int,
                                    int, du_zadero_human_action_t*) {}

std::unique_ptr<GXKindRenderer> MakeFaceMeshModel(const GXRenderKindArgs&) {
  return std::make_unique<FaceMeshModel>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
