// A mesh object without a face library behind it: the model state and the
// built-in face list are set by the test; protected steps are reachable.
#pragma once

#include <vector>

#include "human_action/GXMesh.h"

namespace mesh_test {

class TestMesh : public dovoradad::GXMesh {
 public:
  int addModel(cv_common_model_t) override { return 0; }
  int destroyHandles() override { return 0; }
  void reset() override {}
  int getFaceList(int** out, int* count) override {
    ++face_list_calls;
    if (face_list_code != 0) return face_list_code;
    *out = model_list.empty() ? nullptr : new int[model_list.size()];
    for (size_t i = 0; i < model_list.size(); ++i) (*out)[i] = model_list[i];
    *count = static_cast<int>(model_list.size() / 3);
    return 0;
  }
  void releaseFaceList(int* list) override { delete[] list; }

  void SetModel(int size) {
    loaded_ = true;
    meshSize_ = size;
    size2396_ = size == 2396;
    size2422_ = size == 2422;
  }
  using GXMesh::computeNormals;
  using GXMesh::remapToTexcoords;
  size_t TexcoordCount() const { return texcoords_.size(); }
  const std::vector<int32_t>& Map() const { return textureIndexMap_; }
  const std::vector<int32_t>& RegionEnds() const { return regionEnds_; }
  const std::vector<dovoradad::MeshTriangle>& StandardFaces() const { return standardFaces_; }
  const std::vector<std::array<float, 2>>& Texcoords() const { return texcoords_; }

  std::vector<int> model_list;  // 3 ints per face
  int face_list_code = 0;
  int face_list_calls = 0;
};

}  // namespace mesh_test
