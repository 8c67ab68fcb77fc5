// Static mesh entity: the legacy uber-shader draw with its face-mesh mode,
// the bounding box and the face-mesh binding.
#include <cmath>

#include "gxrender/assimp_mesh.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_draw_util.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/render_context.h"
#include "gxrender/report.h"
#include "gxrender/rotation.h"
#include "gxrender/shader.h"
#include "gxrender/shader_program.h"
#include "gxrender/texture.h"

namespace gxrender {

namespace {

// This location is not among those MeshBuffer::BindAttributes sets, so mesh.Draw leaves the UV
// array attached here in place.
constexpr GLuint kLegacyTexCoord1 = 9;

// Copies the value out only when the key exists. On a miss, out keeps its previous content and the
// map gains no entry, as operator[] would add.
template <typename Map, typename Value>
bool Lookup(const Map& map, int key, Value& out) {
  auto it = map.find(key);
  if (it == map.end()) return false;
  out = it->second;
  return true;
}

}  // namespace

// Sets the face-mesh inputs of current_instance_: reflection mask, second UV set, mix alpha and
// mix texture. The program must already be in use. False means the mesh must not be drawn; the UV
// array may be enabled by then, so the caller disables it.
bool CMeshEntity::BindFaceMesh(CShader& program, LegacyMaterial& material, size_t vertex_count,
                               std::vector<float>& uvs) {
  const GLint use_mask = program.usereflectMask;
  const GLint mask = program.reflectMask;
  if (use_mask != -1 && mask != -1) {
    if (material.reflectionMaskTexture != nullptr) {
      material.reflectionMaskTexture->Bind(GL_TEXTURE0 + program.reflectMaskUnit);
      glUniform1i(mask, program.reflectMaskUnit);
      glFlush();
      glUniform1i(use_mask, 1);
    } else {
      glUniform1i(use_mask, 0);
    }
  }
  const GLint mix_alpha = program.mixAlpha;
  const GLint mix_texture = program.mixTexture;
  if (mix_alpha == -1 || mix_texture == -1) {
    GX3D_REPORT("==== de3rido error ==== shader not inited with facemesh functions.");
    return false;
  }
  // A uv array made for fewer vertices (the face-mesh index changed since)
  // would be read past its end.
  if (!Lookup(instance_uvs_, current_instance_, uvs) || uvs.size() < 2 * vertex_count) {
    GX3D_REPORT("==== de3rido error ==== no uv1 found for instance id: %d", current_instance_);
    return false;
  }
  // With no buffer bound the pointer is taken as client memory, and the attribute keeps that
  // source when mesh.Draw later binds the vertex buffer. GL reads the array during the draw call,
  // so uvs must outlive it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(kLegacyTexCoord1);
  glVertexAttribPointer(kLegacyTexCoord1, 2, GL_FLOAT, GL_FALSE, 0, uvs.data());
  float alpha = 0.0f;
  if (!Lookup(instance_alphas_, current_instance_, alpha)) {
    GX3D_REPORT("==== de3rido error ==== no uv1 alpha get for instance id: %d", current_instance_);
    return false;
  }
  glUniform1f(mix_alpha, alpha);
  GLuint texture = 0;
  if (!Lookup(instance_textures_, current_instance_, texture)) {
    GX3D_REPORT("==== de3rido error ==== no correct tex get for instance id: %d", current_instance_);
    return false;
  }
  glActiveTexture(GL_TEXTURE0 + program.mixTextureUnit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glActiveTexture(GL_TEXTURE0);
  glUniform1i(mix_texture, program.mixTextureUnit);
  glFlush();
  // The face is drawn unblended, with depth writes and both sides visible, overriding the twoSided
  // choice made in DrawLegacy.
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  return true;
}

// The mesh at face_mesh_index_, when its material has faceMesh set, takes its transform from the
// matrix stored for the instance and further inputs from BindFaceMesh. Other meshes go through
// ApplyLegacyMaterial with the model matrix.
void CMeshEntity::DrawLegacy(const RenderContext& context, MeshBuffer& mesh, LegacyMaterial& material,
                             const Mat4& model, int mesh_index) {
  CShader* program = material.program;
  if (program == nullptr) return;
  GLboolean depth_mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  const GLboolean blend = glIsEnabled(GL_BLEND);
  const GLboolean cull = glIsEnabled(GL_CULL_FACE);
  auto restore = [&] {
    if (blend) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
    if (cull) {
      glEnable(GL_CULL_FACE);
    } else {
      glDisable(GL_CULL_FACE);
    }
    glDepthMask(depth_mask);
  };
  CheckGLError("render mesh entity 1");
  const bool face_mode = material.faceMesh != 0 && mesh_index == face_mesh_index_;
  if (material.twoSided != 0) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
  }
  program->Use();
  if (!face_mode) {
    program->ApplyLegacyMaterial(&material, context, model, true, true);
  } else {
    Mat4 instance_matrix;
    if (!Lookup(instance_matrices_, current_instance_, instance_matrix)) {
      // The program would keep whatever transform it had last: nothing is
      // drawn for an instance that was never placed.
      GX3D_REPORT("==== de3rido error ==== no face mesh matrix for instance id: %d",
                  current_instance_);
      program->Unuse();
      restore();
      return;
    }
    // One matrix serves as both uniforms, so the stored matrix has to take vertices straight to
    // clip space; the context's projection and view are not multiplied in here.
    if (program->matProjViewModel != -1)
      glUniformMatrix4fv(program->matProjViewModel, 1, GL_FALSE, instance_matrix.m);
    if (program->matModel != -1)
      glUniformMatrix4fv(program->matModel, 1, GL_FALSE, instance_matrix.m);
    Mat4 flip_z;
    // Index 10 is the third diagonal element in column-major order, so this reverses z.
    flip_z[10] = -1.0f;
    if (program->matInvView != -1) glUniformMatrix4fv(program->matInvView, 1, GL_FALSE, flip_z.m);
    if (program->matUpAxis != -1) {
      const Mat3 up = context.up_axis_flag ? EulerDegreesToMat3(90.0f, 0.0f, 0.0f) : Mat3();
      glUniformMatrix3fv(program->matUpAxis, 1, GL_FALSE, up.m);
    }
    const float camera_world[3] = {0.0f, 0.0f, -1.0f};
    if (program->camPosWorld != -1) glUniform3fv(program->camPosWorld, 1, camera_world);
    if (program->camPosModel != -1) {
      const Mat4 inverse = Mat4::Inverse(instance_matrix);
      // Elements 8 to 10 are the inverse's third column. Negating them gives the inverse applied
      // to (0, 0, -1) as a direction, the camera_world vector with no translation added.
      const float camera_model[3] = {-inverse[8], -inverse[9], -inverse[10]};
      glUniform3fv(program->camPosModel, 1, camera_model);
    }
    if (program->texRotate != -1) glUniform1i(program->texRotate, context.texture_rotation);
    program->ApplyLegacyMaterial(&material, context, model, false, true);
  }
  if (IsMirrored(model)) glFrontFace(GL_CW);
  std::vector<float> uvs;  // client array of texCoord1, alive until the draw ends
  if (face_mode && !BindFaceMesh(*program, material, mesh.vertices.size(), uvs)) {
    // Nothing is drawn; the client array is about to go away.
    glDisableVertexAttribArray(kLegacyTexCoord1);
    program->Unuse();
    glFrontFace(GL_CCW);
    return;
  }
  mesh.Draw();
  CheckGLError("render mesh entity 8");
  // For an ordinary mesh the array was not enabled, and disabling it again is harmless in GL. Left
  // enabled after a face draw, it would point at freed memory.
  glDisableVertexAttribArray(kLegacyTexCoord1);
  program->Unuse();
  glFrontFace(GL_CCW);
  glActiveTexture(GL_TEXTURE5);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  // Counts down so that the loop ends with unit 0 active.
  for (int unit = 4; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  restore();
  CheckGLError("after-render-meshentity");
}

// Merges the mesh boxes in the asset's own coordinates; model_matrix_ is not applied. A mesh box
// is computed from the vertices only while it is invalid, so code that changes positions must
// Reset it to have it recomputed.
void CMeshEntity::UpdateBoundingBox() {
  bounding_box_.Reset();
  std::vector<MeshBuffer*>* meshes = Meshes();
  if (meshes == nullptr) return;
  for (MeshBuffer* mesh : *meshes) {
    if (mesh == nullptr) continue;
    if (!mesh->bounds.IsValid()) {
      for (const Vertex& v : mesh->vertices) {
        BoundingBox::Extend(mesh->bounds, {v.position[0], v.position[1], v.position[2]});
      }
    }
    // A box that stays empty would stretch the entity's box to +-3.4e38.
    if (!mesh->bounds.IsValid()) continue;
    BoundingBox::Merge(bounding_box_, mesh->bounds);
  }
}

// ---------------------------------------------------------------- face mesh

MeshBuffer* CMeshEntity::FaceMeshBuffer() const {
  if (face_mesh_index_ < 0 || mesh_ == nullptr || mesh_->meshGroup == nullptr) return nullptr;
  const std::vector<MeshBuffer*>& meshes = mesh_->meshGroup->meshes;
  if (static_cast<size_t>(face_mesh_index_) >= meshes.size()) return nullptr;
  return meshes[static_cast<size_t>(face_mesh_index_)];
}

int CMeshEntity::SetFaceMeshIndex(int index) {
  if (mesh_ == nullptr || mesh_->meshGroup == nullptr || mesh_->meshGroup->meshes.empty()) {
    GX3D_REPORT("==== de3rido error ==== mesh incomplete");
    return -4;
  }
  const size_t count = mesh_->meshGroup->meshes.size();
  if (static_cast<uint32_t>(index) >= count) {
    GX3D_REPORT("==== de3rido error ==== input index %d larger than mesh group count: %d", index,
                static_cast<int>(count));
    return -1;
  }
  face_mesh_index_ = index;
  face_mesh_enabled_ = 1;
  return 0;
}

// Pairs the face mesh's vertices with the caller's points, so that UVs given per point can be
// spread over the vertices. The count is in floats, three to a point: 10 floats make 3 points and
// the last float is dropped. If some vertex finds no point, the dictionary is emptied and -4
// returned.
int CMeshEntity::BuildFaceMeshDictionary(const float* points, int count) {
  MeshBuffer* mesh = FaceMeshBuffer();
  if (mesh == nullptr) return -4;
  if (points == nullptr && count > 0) return -4;
  dictionary_.clear();
  const std::vector<Vertex>& vertices = mesh->vertices;
  const size_t n = vertices.size();
  const int point_count = count > 0 ? count / 3 : 0;
  // Distances in single precision, compared in double.
  auto match = [&](bool swapped) {
    for (size_t i = 0; i < n; ++i) {
      const float* p = vertices[i].position;
      for (int j = 0; j < point_count; ++j) {
        const float* q = points + 3 * j;
        const float dx = swapped ? p[0] - q[0] : p[0] - q[0];
        // Swapped, a vertex (x, y, z) matches a point (x, z, -y): the vertex (1, 2, 3) pairs with
        // (1, 3, -2), since 2 + -2 and 3 - 3 are both 0.
        const float dy = swapped ? p[1] + q[2] : p[1] - q[1];
        const float dz = swapped ? p[2] - q[1] : p[2] - q[2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (double(d) < 1e-5) {
          // A point is not used up by a match, so several vertices at one position share it; the
          // first point within the tolerance wins.
          dictionary_[static_cast<int32_t>(i)] = j;
          break;
        }
      }
    }
  };
  if (count >= 3) match(false);
  // Keys are vertex indices, so the sizes agree only when no vertex is left unmatched.
  if (dictionary_.size() == n) {
    axis_swapped_ = 0;
    return 0;
  }
  if (count >= 3) match(true);
  if (dictionary_.size() == n) {
    axis_swapped_ = 1;
    return 0;
  }
  GX3D_REPORT("==== de3rido error ==== dic size mis match with vertices count., %d, %d",
              static_cast<int>(dictionary_.size()), static_cast<int>(n));
  dictionary_.clear();
  return -4;
}

// Needs a dictionary from a successful BuildFaceMeshDictionary and otherwise does nothing. The
// count is in floats, two to a point.
void CMeshEntity::UpdateFaceMeshUV(const float* uvs, int count, int instance) {
  MeshBuffer* mesh = FaceMeshBuffer();
  if (mesh == nullptr || dictionary_.empty()) return;
  if (uvs == nullptr && count > 0) return;
  const int uv_points = count / 2;
  std::vector<Vertex>& vertices = mesh->vertices;
  // Sized for the whole vertex list and zeroed, so a vertex skipped below has UV (0, 0) and the
  // size check in BindFaceMesh still passes.
  std::vector<float> instance_uvs(2 * vertices.size(), 0.0f);
  for (size_t i = 0; i < vertices.size(); ++i) {
    auto it = dictionary_.find(static_cast<int32_t>(i));
    if (it == dictionary_.end()) {
      GX3D_REPORT("==== de3rido error ==== no index for fbx index %d in dic for uv", static_cast<int>(i));
      continue;
    }
    const int k = it->second;
    if (k >= uv_points) {
      GX3D_REPORT("==== de3rido error ==== face mesh uv index %d for fbx index %d is larger than face mesh pts count %d",
                  k, static_cast<int>(i), uv_points);
      continue;
    }
    // The pair is stored twice: uv2 belongs to the mesh and holds the latest update of whichever
    // instance, while instance_uvs is what this instance's draw reads. For k = 5 the floats 10 and
    // 11 are used.
    vertices[i].uv2[0] = uvs[2 * k];
    vertices[i].uv2[1] = uvs[2 * k + 1];
    instance_uvs[2 * i] = uvs[2 * k];
    instance_uvs[2 * i + 1] = uvs[2 * k + 1];
  }
  mesh->bounds.Reset();
  mesh->vertex_buffer.UpdateContent(0, static_cast<int64_t>(vertices.size()) * int64_t(sizeof(Vertex)),
                                    vertices.data());
  instance_uvs_[instance] = std::move(instance_uvs);
}

bool CMeshEntity::GetInstanceFaceMeshMatrix(int instance, Mat4& out) const {
  return Lookup(instance_matrices_, instance, out);
}
bool CMeshEntity::GetInstanceFaceMeshUV(int instance, std::vector<float>& out) const {
  return Lookup(instance_uvs_, instance, out);
}
bool CMeshEntity::GetInstanceFaceMeshAlpha(int instance, float& out) const {
  return Lookup(instance_alphas_, instance, out);
}
bool CMeshEntity::GetInstanceFaceMeshTexture(int instance, GLuint& out) const {
  return Lookup(instance_textures_, instance, out);
}

// Erasing an absent key does nothing, so an instance with only some of its entries, or none, is
// accepted. A later face-mode draw of it finds no matrix and is dropped.
void CMeshEntity::RemoveFaceMeshInstance(int instance) {
  instance_matrices_.erase(instance);
  instance_alphas_.erase(instance);
  instance_uvs_.erase(instance);
  instance_textures_.erase(instance);
}

}  // namespace gxrender
