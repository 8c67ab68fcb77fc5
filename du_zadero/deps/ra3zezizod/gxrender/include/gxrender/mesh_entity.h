// The drawable of one imported model: shares the model, keeps a model matrix
// and a bounding box, and draws the model's mesh buffers in the colour
// passes (legacy uber-shader, standard and toon definitions, pass-based
// materials), occlusion passes and shadow-depth passes. It also carries the
// face-mesh binding: which mesh stands for the tracked face, the map from its
// vertices to the face-mesh points and per-instance transform, texture
// coordinates, mix alpha and texture. GL thread only; every draw is a no-op
// while the model is still loading.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "gl/gl_headers.h"
#include "gxrender/math.h"

namespace gxrender {

class BaseMaterial;
class CAssimpMesh;
class CShader;
class MeshBuffer;
class RenderContext;
struct LegacyMaterial;
struct StandardMaterialDef;
struct SubmeshMapping;
struct ToonMaterialDef;

struct MaskInput {
  GLuint texture = 0;
  float threshold = 0.0f;
};

using FaceMeshDictionary = std::map<int32_t, int32_t>;

class CMeshEntity {
 public:
  CMeshEntity(std::shared_ptr<CAssimpMesh> mesh, void* owner);
  CMeshEntity(const CMeshEntity&) = delete;
  CMeshEntity& operator=(const CMeshEntity&) = delete;
  virtual ~CMeshEntity();

  virtual void EmptyHook(void* /*unused*/) {}
  // Every mesh with a caller's program and the legacy material colours.
  virtual void DrawWithShader(const RenderContext* context, CShader* program, const MaskInput* mask);
  // The selected meshes with the caller's program already in use.
  virtual void DrawOcclusion(CShader* program, const Mat4& view, const Mat4& projection, const Mat4& model,
                             const std::shared_ptr<SubmeshMapping>& selection);
  // Every mesh whose legacy material's transparency flag equals the pass.
  virtual void DrawPass(const RenderContext* context, int pass, int instance);
  virtual void DrawShadowCaster(const RenderContext* context);
  // The first non-null material wins: toon, standard, legacy.
  virtual void DrawMeshes(const RenderContext* context, const std::shared_ptr<SubmeshMapping>& selection,
                          LegacyMaterial* legacy, StandardMaterialDef* standard, ToonMaterialDef* toon,
                          const Mat4& model, int pass, int instance);
  virtual void DrawMeshesWithMaterial(const RenderContext* context, const std::shared_ptr<SubmeshMapping>& selection,
                                      BaseMaterial* material, const Mat4& model, int pass, int instance);
  virtual void DrawShadowCasterMeshes(const RenderContext* context, const std::shared_ptr<SubmeshMapping>& selection,
                                      LegacyMaterial* legacy, StandardMaterialDef* standard, ToonMaterialDef* toon,
                                      const Mat4& model);
  virtual void DrawShadowCasterMeshesWithMaterial(const RenderContext* context,
                                                  const std::shared_ptr<SubmeshMapping>& selection,
                                                  BaseMaterial* material, const Mat4& model);
  // Union of the mesh boxes; a mesh whose box stays empty is left out.
  virtual void UpdateBoundingBox();

  void DrawMeshBuffer(const RenderContext* context, MeshBuffer* mesh, LegacyMaterial* legacy, const Mat4& model,
                      int mesh_index, StandardMaterialDef* standard, ToonMaterialDef* toon);

  // ---- face-mesh binding ----
  // 0, -1 for an index outside the mesh list, -4 while there is no mesh list.
  int SetFaceMeshIndex(int index);
  int GetFaceMeshIndex() const { return face_mesh_index_; }
  // Maps every vertex of the face-mesh mesh to the first point within 1e-5,
  // directly or with the axes swapped ((x, y, z) stored as (x, -z, y)).
  // count is the number of floats, three per point. 0 or -4.
  int BuildFaceMeshDictionary(const float* points, int count);
  // Writes the points' uvs (two floats each) into the mapped vertices'
  // second texture coordinates, uploads the vertices and keeps the uvs for
  // the instance.
  void UpdateFaceMeshUV(const float* uvs, int count, int instance);
  void SetInstanceFaceMeshMatrix(const Mat4& matrix, int instance) { instance_matrices_[instance] = matrix; }
  void SetInstanceFaceMeshAlpha(int instance, float alpha) { instance_alphas_[instance] = alpha; }
  void SetInstanceFaceMeshTexture(GLuint texture, int instance) { instance_textures_[instance] = texture; }
  bool GetInstanceFaceMeshMatrix(int instance, Mat4& out) const;
  bool GetInstanceFaceMeshUV(int instance, std::vector<float>& out) const;
  bool GetInstanceFaceMeshAlpha(int instance, float& out) const;
  bool GetInstanceFaceMeshTexture(int instance, GLuint& out) const;
  void RemoveFaceMeshInstance(int instance);
  const FaceMeshDictionary& face_mesh_dictionary() const { return dictionary_; }
  int axis_swapped() const { return axis_swapped_; }
  bool face_mesh_enabled() const { return face_mesh_enabled_ != 0; }

  const BoundingBox& bounding_box() const { return bounding_box_; }
  const std::shared_ptr<CAssimpMesh>& mesh() const { return mesh_; }
  void* owner() const { return owner_; }
  const Mat4& model_matrix() const { return model_matrix_; }
  void set_model_matrix(const Mat4& m) { model_matrix_ = m; }
  int current_instance() const { return current_instance_; }

 protected:
  bool Ready() const;
  // The mesh buffers and materials of a ready model, or null.
  std::vector<MeshBuffer*>* Meshes() const;
  LegacyMaterial* MaterialOf(const MeshBuffer& mesh) const;
  // The face-mesh mesh buffer, or null.
  MeshBuffer* FaceMeshBuffer() const;
  void DrawAlphaTested(CShader& program, MeshBuffer& mesh, const RenderContext& context, LegacyMaterial* legacy,
                       StandardMaterialDef* standard, ToonMaterialDef* toon);
  void DrawLegacy(const RenderContext& context, MeshBuffer& mesh, LegacyMaterial& material, const Mat4& model,
                  int mesh_index);
  // Face-mesh uniforms and the texCoord1 client array; false (reported)
  // when something the mode needs is missing.
  bool BindFaceMesh(CShader& program, LegacyMaterial& material, size_t vertex_count, std::vector<float>& uvs);

  BoundingBox bounding_box_;
  std::shared_ptr<CAssimpMesh> mesh_;
  Mat4 model_matrix_;
  void* owner_ = nullptr;
  uint8_t face_mesh_enabled_ = 0;
  int32_t face_mesh_index_ = -1;
  FaceMeshDictionary dictionary_;
  std::map<int32_t, Mat4> instance_matrices_;
  std::map<int32_t, float> instance_alphas_;
  std::map<int32_t, std::vector<float>> instance_uvs_;
  std::map<int32_t, GLuint> instance_textures_;
  int32_t current_instance_ = -1;
  int32_t axis_swapped_ = 0;
};

}  // namespace gxrender
