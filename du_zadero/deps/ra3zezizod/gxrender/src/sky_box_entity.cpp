/*
 * Builds a cube of 36 vertices and draws it around the camera with a cube map texture. CreateCube
 * fills and uploads the mesh and stores texture and material; until then Draw returns without
 * doing anything. Draw sets its uniforms through glUniform calls, which act on the program in use,
 * so the caller must have made the given program current.
 */
#include "gxrender/sky_box_entity.h"

#include "gl/gl_headers.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_draw_util.h"
#include "gxrender/shader.h"
#include "gxrender/texture.h"

namespace gxrender {

namespace {
// Two triangles per face.
constexpr float kCube[36][3] = {
    {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, 1, -1},  {-1, 1, -1},  // z = -1
    {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, -1}, {-1, 1, 1},  {-1, -1, 1},  // x = -1
    {1, -1, -1}, {1, -1, 1},   {1, 1, 1},   {1, 1, 1},   {1, 1, -1},  {1, -1, -1},  // x = 1
    {-1, -1, 1}, {-1, 1, 1},   {1, 1, 1},   {1, 1, 1},   {1, -1, 1},  {-1, -1, 1},  // z = 1
    {-1, 1, -1}, {1, 1, -1},   {1, 1, 1},   {1, 1, 1},   {-1, 1, 1},  {-1, 1, -1},  // y = 1
    {-1, -1, -1}, {-1, -1, 1}, {1, -1, -1}, {1, -1, -1}, {-1, -1, 1}, {1, -1, 1},   // y = -1
};
constexpr int kCubeUnit = 2;

void UnbindCubeOnUnit0() {
  // Leaves unit 0 active, so later code that binds a texture without choosing a unit does not hit
  // the sky's unit.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}
}  // namespace

CSkyBoxEntity::CSkyBoxEntity(int blend, float value)
    : blend_(blend), mesh_group_(new MeshGroup()), value_(value) {}

CSkyBoxEntity::~CSkyBoxEntity() = default;

bool CSkyBoxEntity::CreateCube(CCubeTexture* texture) {
  auto* mesh = new MeshBuffer(false);
  mesh->material_index = 0;
  mesh->vertices.assign(36, Vertex{});
  for (int i = 0; i < 36; ++i) {
    for (int k = 0; k < 3; ++k) mesh->vertices[i].position[k] = kCube[i][k];
    // Vertices are not shared between triangles, so the indices simply run from 0 to 35.
    mesh->indices.push_back(static_cast<uint32_t>(i));
  }
  // Positions and indices must be filled in by now, since this sends them to the GPU.
  mesh->UploadBuffers(GL_STATIC_DRAW);
  for (const Vertex& v : mesh->vertices) BoundingBox::Extend(mesh->bounds, {v.position[0], v.position[1], v.position[2]});
  auto* material = new LegacyMaterial();
  material->name = "Material0";
  material->twoSided = 1;
  texture_ = texture;
  mesh_group_->meshes.push_back(mesh);
  mesh_group_->materials.push_back(material);
  material_ = material;
  return true;
}

void CSkyBoxEntity::Draw(CShader* program, const Mat4& view, const Mat4& projection) {
  if (program == nullptr || mesh_group_->meshes.empty() || mesh_group_->meshes[0] == nullptr) return;
  const GLint mvp = program->matProjViewModel;
  if (mvp != -1) {
    Mat4 rotation_only = view;
    // Drops the camera's translation and keeps its rotation, so a view offset of (5, 0, -3)
    // becomes zero and walking never brings the sky closer.
    rotation_only[12] = rotation_only[13] = rotation_only[14] = 0.0f;
    const Mat4 m = Mat4::Multiply(Mat4::Multiply(projection, rotation_only), model_);
    glUniformMatrix4fv(mvp, 1, GL_FALSE, m.m);
  }
  MeshBuffer& mesh = *mesh_group_->meshes[0];
  const GLint sampler = program->textureCubeMap;
  if (material_ != nullptr && texture_ != nullptr && sampler != -1) {
    texture_->Bind(GL_TEXTURE0 + kCubeUnit);
    // The sampler takes the plain unit number 2, whereas Bind is given the enum GL_TEXTURE0 + 2.
    glUniform1i(sampler, kCubeUnit);
  }
  if (!EnsureMeshBuffers(mesh)) {
    // The early exit leaves the same texture state as a completed draw.
    UnbindCubeOnUnit0();
    return;
  }
  mesh.Draw();
  UnbindCubeOnUnit0();  // the cube map stays bound on its own unit
}

}  // namespace gxrender
