/*
 * Computes smooth normals for the vertices of a deformed mesh. Vertices at the same position are
 * first gathered into groups, each valid triangle then adds its normal to the groups of its
 * corners, and the sums, scaled to length 1, are copied back to the vertices. The groups and the
 * sum matrix stay in the AvatarResource between calls, so the grouping is redone only when the
 * vertex count changes.
 */
#include <cmath>
#include <map>

#include "face3d/avatar_resource.h"
#include "face3d_log.h"

namespace face3d {
namespace {

// Vertices closer than this in every coordinate share one normal, so seams
// split for texturing shade as one surface.
constexpr float kSamePosition = 1e-5f;
constexpr double kZeroLength = 1e-6;

struct Position {
  float x, y, z;
};

struct PositionLess {
  static int Compare(float a, float b) {
    // NaN sorts after every number and equals NaN, keeping the order usable.
    const bool nan_a = std::isnan(a), nan_b = std::isnan(b);
    if (nan_a || nan_b) return int{nan_a} - int{nan_b};
    if (std::fabs(a - b) < kSamePosition) return 0;
    return a < b ? -1 : 1;
  }
  bool operator()(const Position& a, const Position& b) const {
    if (int c = Compare(a.x, b.x)) return c < 0;
    if (int c = Compare(a.y, b.y)) return c < 0;
    return Compare(a.z, b.z) < 0;
  }
};

}  // namespace

bool AvatarResource::CalculateVertexNormal(gx_face3d_mesh_t* mesh) {
  if (mesh == nullptr || mesh->vertex_count <= 0 || mesh->vertices == nullptr) return false;
  const int32_t n = mesh->vertex_count;
  const float* p = mesh->vertices;

  // Grouped once from the first positions seen: the avatar deforms, but which
  // vertices are the same point does not change while the count stays.
  if (vertex_groups_.size() != size_t(n)) {
    std::vector<int32_t> groups(n);
    std::map<Position, int32_t, PositionLess> seen;
    for (int32_t i = 0; i < n; ++i) {
      // size() is read before the insertion, so a new position gets the next number and a repeat
      // keeps the first: points A, B, A become groups 0, 1, 0.
      auto it = seen.emplace(Position{p[3 * i], p[3 * i + 1], p[3 * i + 2]},
                             static_cast<int32_t>(seen.size())).first;
      groups[i] = it->second;
    }
    normal_sums_.resize(3, static_cast<Eigen::Index>(seen.size()));
    // Swapped in last: if an allocation above throws, the old size remains and the next call
    // groups again.
    vertex_groups_.swap(groups);
  }
  normal_sums_.setZero();

  const int32_t* tri = mesh->triangles;
  // Without triangles the sums stay zero and every normal falls back to (0, 0, 1).
  const int32_t triangle_count = tri == nullptr ? 0 : mesh->triangle_count;
  for (int32_t t = 0; t < triangle_count; ++t) {
    const int32_t i0 = tri[3 * t], i1 = tri[3 * t + 1], i2 = tri[3 * t + 2];
    if (i0 < 0 || i0 >= n || i1 < 0 || i1 >= n || i2 < 0 || i2 >= n) {
      if (!bad_triangle_reported_) {
        FACE3D_LOG("=== face3d === triangle %d has a vertex index outside 0..%d, skipped\n", t, n - 1);
        bad_triangle_reported_ = true;
      }
      continue;
    }
    const float* a = p + 3 * i0;
    const float* b = p + 3 * i1;
    const float* c = p + 3 * i2;
    const float e1x = b[0] - a[0], e1y = b[1] - a[1], e1z = b[2] - a[2];
    const float e2x = c[0] - a[0], e2y = c[1] - a[1], e2z = c[2] - a[2];
    float nx = e1y * e2z - e1z * e2y;
    float ny = e1z * e2x - e1x * e2z;
    float nz = e1x * e2y - e1y * e2x;
    const float sq = nx * nx + ny * ny + nz * nz;
    // A triangle without area adds nothing and must not be divided by 0. Others are scaled to
    // length 1, so a large one weighs no more than a small one.
    if (sq > 0.0f) {
      const float len = std::sqrt(sq);
      nx /= len;
      ny /= len;
      nz /= len;
    }
    for (int32_t v : {i0, i1, i2}) {
      float* sum = normal_sums_.col(vertex_groups_[v]).data();
      sum[0] += nx;
      sum[1] += ny;
      sum[2] += nz;
    }
  }

  for (Eigen::Index g = 0; g < normal_sums_.cols(); ++g) {
    float* sum = normal_sums_.col(g).data();
    const float len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    // Also reached when opposite faces cancel out; (0, 0, 1) keeps the result at unit length.
    if (double{len} < kZeroLength) {
      sum[0] = 0.0f;
      sum[1] = 0.0f;
      sum[2] = 1.0f;
    } else {
      sum[0] /= len;
      sum[1] /= len;
      sum[2] /= len;
    }
  }

  if (mesh->normal_count != n || mesh->normals == nullptr) {
    // Allocated before the old array goes, so a throw leaves the mesh with its normals and count
    // intact.
    float* normals = new float[size_t(n) * 3];
    delete[] mesh->normals;
    mesh->normals = normals;
    mesh->normal_count = n;
  }
  for (int32_t i = 0; i < n; ++i) {
    const float* sum = normal_sums_.col(vertex_groups_[i]).data();
    mesh->normals[3 * i] = sum[0];
    mesh->normals[3 * i + 1] = sum[1];
    mesh->normals[3 * i + 2] = sum[2];
  }
  return true;
}

}  // namespace face3d
