/*
 * Keeps one avatar's shapes as a matrix with a column per shape and turns an instance's expression
 * weights into mesh positions by multiplying the two. Blend shapes have to be set before a mesh is
 * made, since CreateMesh takes its sizes from the matrix and the index list. Each instance holds
 * its own weights and smoothing history, so several can drive meshes of the same resource.
 * Replacing the shapes does not resize existing meshes; the vertex count is compared again before
 * positions are written. The resource owns its mesh records and frees those still listed when it
 * is destroyed.
 */
#include "face3d/avatar_resource.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "face3d_log.h"

namespace face3d {
namespace {

// Plain int, like the rest of the library: resources are made on one thread.
int g_resource_counter = 0;

// Weight 1 on column 0 and 0 elsewhere makes the product in UpdateVertices equal the neutral
// column.
ExpressionVector NeutralExpression() {
  ExpressionVector e = ExpressionVector::Zero(kExpressionSize);
  e[NEUTRAL] = 1.0f;
  return e;
}

void FreeMeshArrays(gx_face3d_mesh_t* mesh) {
  delete[] mesh->vertices;
  // The normals may still be null here, which delete[] accepts.
  delete[] mesh->normals;
  delete[] mesh->triangles;
  *mesh = gx_face3d_mesh_t{};
}

}  // namespace

// Ids start at 0 and are not reused when a resource is destroyed.
AvatarResource::AvatarResource() : id_(g_resource_counter++) {
  instances_.max_load_factor(1.0f);
}

AvatarResource::~AvatarResource() {
  for (gx_face3d_mesh_t* mesh : meshes_) {
    FreeMeshArrays(mesh);
    delete mesh;
  }
}

bool AvatarResource::CheckLayout(int64_t rows, int64_t cols, int64_t index_count) {
  // Rows hold x, y, z per vertex, so 9 rows make three vertices and 10 are refused. Zero rows pass
  // with any non-negative column count, which allows an empty resource.
  const bool ok = rows >= 0 && cols >= 0 && index_count >= 0 && rows % 3 == 0 &&
                  (rows == 0 || cols > 0);
  if (!ok) {
    FACE3D_LOG("=== face3d === invalid blendshape layout: rows %lld, columns %lld, indices %lld\n",
               static_cast<long long>(rows), static_cast<long long>(cols),
               static_cast<long long>(index_count));
  }
  return ok;
}

bool AvatarResource::SetBlendShapes(const float* shapes, int rows, int cols,
                                    const int32_t* indices, int index_count) {
  if (!CheckLayout(rows, cols, index_count)) return false;
  // The product is taken in 64 bits, as two valid int dimensions can exceed the int range:
  // 3,000,000 x 1,000 is 3 x 10^9.
  const int64_t count = int64_t{rows} * cols;
  if ((count > 0 && shapes == nullptr) || (index_count > 0 && indices == nullptr)) {
    FACE3D_LOG("=== face3d === blendshape data missing\n");
    return false;
  }
  // Both copies are complete before either member is swapped, so an allocation that throws leaves
  // the old shapes and indices intact.
  Eigen::MatrixXf matrix(rows, cols);
  if (count > 0) std::memcpy(matrix.data(), shapes, count * sizeof(float));
  std::vector<int32_t> copied(indices, indices + index_count);
  blend_shapes_.swap(matrix);
  indices_.swap(copied);
  vertex_groups_.clear();
  return true;
}

gx_face3d_mesh_t* AvatarResource::CreateMesh() {
  const int32_t vertex_count = static_cast<int32_t>(blend_shapes_.rows() / 3);
  // Whole triangles only: 7 indices give 2 triangles, and the last index is not copied.
  const int32_t triangle_count = static_cast<int32_t>(indices_.size() / 3);
  auto vertices = std::make_unique<float[]>(size_t(vertex_count) * 3);
  auto triangles = std::make_unique<int32_t[]>(size_t(triangle_count) * 3);
  // An empty matrix may have no column 0, hence the guard. Column-major storage makes the column
  // one contiguous run.
  if (vertex_count > 0) std::memcpy(vertices.get(), blend_shapes_.col(0).data(),
                                    size_t(vertex_count) * 3 * sizeof(float));
  std::copy_n(indices_.data(), size_t(triangle_count) * 3, triangles.get());
  // Growing the list first means push_back cannot throw once the arrays have been released into
  // the record; until then the unique pointers free them on any exception.
  meshes_.reserve(meshes_.size() + 1);
  auto* mesh = new gx_face3d_mesh_t{};
  mesh->vertices = vertices.release();
  mesh->vertex_count = vertex_count;
  mesh->triangles = triangles.release();
  mesh->triangle_count = triangle_count;
  meshes_.push_back(mesh);
  return mesh;
}

bool AvatarResource::ReleaseMesh(gx_face3d_mesh_t* mesh) {
  // The pointer is only compared until it is found in the list, so null or an already released
  // record returns false without being read.
  auto it = std::find(meshes_.begin(), meshes_.end(), mesh);
  if (it == meshes_.end()) return false;
  FreeMeshArrays(mesh);
  delete mesh;
  meshes_.erase(it);
  return true;
}

bool AvatarResource::MatchesMesh(const gx_face3d_mesh_t* mesh) const {
  if (mesh == nullptr) return false;
  if (blend_shapes_.rows() != int64_t{mesh->vertex_count} * 3) {
    FACE3D_LOG("=== face3d === input mesh vertex(#%d) and inner blend shape vertex(#%d) mismatch.\n",
               mesh->vertex_count, static_cast<int>(blend_shapes_.rows() / 3));
    return false;
  }
  // A null vertex array is acceptable only when there are no vertices to write.
  return mesh->vertex_count == 0 || mesh->vertices != nullptr;
}

// Restores the neutral positions in the mesh alone; the instances keep their expressions, so the
// next UpdateVertices applies them again.
bool AvatarResource::ResetMesh(bool with_normals, gx_face3d_mesh_t* mesh) {
  if (!MatchesMesh(mesh)) return false;
  if (mesh->vertex_count > 0)
    std::memcpy(mesh->vertices, blend_shapes_.col(0).data(),
                size_t(mesh->vertex_count) * 3 * sizeof(float));
  if (with_normals) CalculateVertexNormal(mesh);
  return true;
}

int AvatarResource::CreateExpressionInstance() {
  ExpressionInstance instance;
  instance.id = next_instance_id_;
  instance.expression = NeutralExpression();
  instances_.emplace(instance.id, std::move(instance));
  // The counter moves on only after the insertion and never goes back, so an id is not handed out
  // again after its instance is destroyed.
  return next_instance_id_++;
}

void AvatarResource::DestroyExpressionInstance(int id) { instances_.erase(id); }

const ExpressionInstance* AvatarResource::FindInstance(int id) const {
  // Elements of an unordered_map stay put on rehashing, so the returned pointer survives the
  // creation of other instances but not the destruction of this one.
  auto it = instances_.find(id);
  return it == instances_.end() ? nullptr : &it->second;
}

void AvatarResource::SetExpression(int id, const ExpressionVector& v) {
  // A stored expression must keep 53 entries, because UpdateVertices multiplies it without
  // checking its size again. On refusal the old one stays.
  if (v.size() != kExpressionSize) {
    FACE3D_LOG("=== face3d === input expression vec is invalid, row: %d\n", static_cast<int>(v.size()));
    return;
  }
  auto it = instances_.find(id);
  if (it == instances_.end()) {
    FACE3D_LOG("=== face3d === Expression instance not found: %d\n", id);
    return;
  }
  it->second.expression = v;
}

void AvatarResource::GetExpression(int id, float* out, int capacity) const {
  const ExpressionInstance* instance = FindInstance(id);
  if (instance == nullptr || out == nullptr || capacity < kInputCoefficients) return;
  // Skips the neutral weight, so out[0] receives position 1, EYE_RIGHT_CLOSE. With a capacity
  // below 52 nothing is written, not even a part.
  std::copy_n(instance->expression.data() + 1, kInputCoefficients, out);
}

SmoothPreSeq& AvatarResource::GetSmoothPreSeq(int id) {
  auto it = instances_.find(id);
  if (it != instances_.end()) return it->second.smooth_pre_seq;
  FACE3D_LOG("=== face3d === Expression instance not found: %d\xEF\xBC\x8C while get SmoothPreSeq\n", id);
  // Belongs to no instance: a fit for an unknown id runs on it and stores
  // nothing.
  static SmoothPreSeq spare;
  return spare;
}

bool AvatarResource::UpdateVertices(int id, bool with_normals, gx_face3d_mesh_t* mesh) {
  if (!MatchesMesh(mesh)) return false;
  const ExpressionInstance* instance = FindInstance(id);
  if (instance == nullptr) {
    FACE3D_LOG("=== face3d === Expression instance not found: %d\xEF\xBC\x8C while UpdateVertices\n", id);
    return false;
  }
  const int64_t shapes = blend_shapes_.cols();
  if (shapes != kShapes47 && shapes != kExpressionSize) {
    // Only the in-memory creators can make such a resource; no weights fit it.
    FACE3D_LOG("=== face3d === input expression dim is invalid: %d, expected: %d\n",
               kExpressionSize, static_cast<int>(shapes));
    return false;
  }
  // The map wraps the mesh's own array, so the product lands there directly. noalias skips Eigen's
  // temporary, which is valid because that array is separate from the matrix.
  Eigen::Map<Eigen::VectorXf> vertices(mesh->vertices, blend_shapes_.rows());
  if (shapes == kShapes47) {
    vertices.noalias() = blend_shapes_ * ConvertExpressionTo47(instance->expression);
  } else {
    // Columns are whole shapes, not offsets, which is why the neutral weight shrinks as others
    // grow: with 2.0 in the neutral column, 2.4 in another and weights of 0.5 each, the coordinate
    // is 2.2.
    vertices.noalias() = blend_shapes_ * instance->expression;
  }
  // Normals depend on the positions, so they come after the product.
  if (with_normals) CalculateVertexNormal(mesh);
  return true;
}

bool AvatarResource::SetExpressionAndUpdate(int id, const ExpressionVector& v, bool with_normals,
                                            gx_face3d_mesh_t* mesh) {
  if (v.size() != kExpressionSize) {
    FACE3D_LOG("=== face3d === input expression dim is invalid: %d, expected: %d\n",
               static_cast<int>(v.size()), kExpressionSize);
    return false;
  }
  // SetExpression reports no result, so an unknown id is caught by UpdateVertices. For a known id
  // the new expression stays stored even if the mesh is then refused.
  SetExpression(id, v);
  return UpdateVertices(id, with_normals, mesh);
}

}  // namespace face3d
