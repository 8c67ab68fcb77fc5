// One avatar's blend-shape model, the expression instances that drive it and
// the mesh records made from it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <Eigen/Core>

#include "face3d/expression.h"
#include "face3d/gx_face3d.h"

namespace face3d {

struct ExpressionInstance {
  int id = 0;
  ExpressionVector expression;  // starts as the neutral face: 1, 0, ..., 0
  SmoothPreSeq smooth_pre_seq;
};

class AvatarResource {
 public:
  // Takes its id from one process-wide counter.
  AvatarResource();
  ~AvatarResource();
  AvatarResource(const AvatarResource&) = delete;
  AvatarResource& operator=(const AvatarResource&) = delete;

  int id() const { return id_; }

  // Whether a blend-shape matrix and index list of these sizes can make
  // meshes: rows a multiple of 3, a neutral column when there are vertices,
  // no negative size. Prints the reason when not.
  static bool CheckLayout(int64_t rows, int64_t cols, int64_t index_count);

  // Copies the arrays (column-major rows x cols floats, index_count ints).
  // Refuses a layout CheckLayout refuses.
  bool SetBlendShapes(const float* shapes, int rows, int cols, const int32_t* indices,
                      int index_count);

  gx_face3d_mesh_t* CreateMesh();
  bool ReleaseMesh(gx_face3d_mesh_t* mesh);
  bool ResetMesh(bool with_normals, gx_face3d_mesh_t* mesh);

  int CreateExpressionInstance();
  void DestroyExpressionInstance(int id);
  void SetExpression(int id, const ExpressionVector& v);
  void GetExpression(int id, float* out, int capacity) const;
  // The instance's history, or a spare process-wide one for an unknown id.
  SmoothPreSeq& GetSmoothPreSeq(int id);
  const ExpressionInstance* FindInstance(int id) const;

  bool UpdateVertices(int id, bool with_normals, gx_face3d_mesh_t* mesh);
  bool SetExpressionAndUpdate(int id, const ExpressionVector& v, bool with_normals,
                              gx_face3d_mesh_t* mesh);
  bool CalculateVertexNormal(gx_face3d_mesh_t* mesh);

  const Eigen::MatrixXf& blend_shapes() const { return blend_shapes_; }
  const std::vector<int32_t>& triangle_indices() const { return indices_; }
  size_t mesh_count() const { return meshes_.size(); }

 private:
  bool MatchesMesh(const gx_face3d_mesh_t* mesh) const;

  int id_;
  std::vector<gx_face3d_mesh_t*> meshes_;
  Eigen::MatrixXf blend_shapes_;
  int next_instance_id_ = 0;
  std::unordered_map<int, ExpressionInstance> instances_;
  std::vector<int32_t> indices_;
  std::vector<int32_t> vertex_groups_;
  Eigen::MatrixXf normal_sums_;
  bool bad_triangle_reported_ = false;
};

}  // namespace face3d
