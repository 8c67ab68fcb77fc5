// The environment cube drawn around the camera with the camera's rotation
// only, so that it never moves relative to the viewer. GL thread only.
#pragma once

#include <memory>

#include "gxrender/math.h"
#include "gxrender/mesh_group.h"

namespace gxrender {

class CShader;
class CCubeTexture;
struct LegacyMaterial;

class CSkyBoxEntity {
 public:
  CSkyBoxEntity(int blend, float value);
  virtual ~CSkyBoxEntity();

  // Builds the 36-vertex cube (-1..1) and its material "Material0"
  // (two-sided). The cube map may be null; it belongs to the resource cache.
  bool CreateCube(CCubeTexture* texture);
  // The program must be in use. Uploads projection x rotation-only view x
  // model to "matProjViewModel", binds the cube map on unit 2 and draws;
  // lost GL buffers are re-created on the spot.
  virtual void Draw(CShader* program, const Mat4& view, const Mat4& projection);

  int blend() const { return blend_; }
  MeshGroup* mesh_group() const { return mesh_group_.get(); }
  LegacyMaterial* material() const { return material_; }

 private:
  int blend_;
  std::unique_ptr<MeshGroup> mesh_group_;
  [[maybe_unused]] float value_;
  Mat4 model_;
  LegacyMaterial* material_ = nullptr;  // owned by the mesh group
  CCubeTexture* texture_ = nullptr;
};

}  // namespace gxrender
