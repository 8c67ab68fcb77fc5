// Welded-vertex normals of the mesh renderers (face meshes and blend-shape
// results), with the grouping cached between frames.
#include <cmath>
#include <map>

#include "gxrender/report.h"
#include "gxrender/scene_components.h"

namespace gxrender {

namespace {

// Positions within 1e-5 of each other on every axis are one key.
struct WeldOrder {
  bool operator()(const Vec3& a, const Vec3& b) const {
    if (std::fabs(a.x - b.x) >= 1e-5f) return a.x < b.x;
    if (std::fabs(a.y - b.y) >= 1e-5f) return a.y < b.y;
    if (std::fabs(a.z - b.z) >= 1e-5f) return a.z < b.z;
    return false;
  }
};

Vec3 WeldedVertex(const float* positions, uint32_t i) {
  return Vec3(positions[3 * size_t(i)], positions[3 * size_t(i) + 1], positions[3 * size_t(i) + 2]);
}

float WeldDot3(const float* a, const Vec3& b) { return a[0] * b.x + a[1] * b.y + a[2] * b.z; }

}  // namespace

Vec3 MeshRenderer::CalculateFaceNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  const Vec3 a(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
  const Vec3 b(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z);
  Vec3 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  const float squared = n.x * n.x + n.y * n.y + n.z * n.z;
  if (squared > 0.0f) {
    const float length = std::sqrt(squared);
    n = Vec3(n.x / length, n.y / length, n.z / length);
  }
  return n;
}

bool MeshRenderer::CalculateFaceMeshNormal(const std::vector<float>& positions, const std::vector<uint32_t>& indices,
                                           std::vector<float>& normals) {
  if (positions.size() <= 2) {
    GX3D_REPORT("==== de3rido error ==== vertices count invalid. %d", static_cast<int>(positions.size() / 3));
    return false;
  }
  if (indices.size() < 3) {
    GX3D_REPORT("==== de3rido error ==== face indices count invalid. %d", static_cast<int>(indices.size() / 3));
    return false;
  }
  normals.assign(positions.size(), 0.0f);
  ComputeWeldedNormals(positions.data(), positions.size() / 3, indices.data(), indices.size() / 3, normals.data());
  return true;
}

void MeshRenderer::ComputeWeldedNormals(const float* positions, size_t vertexCount, const uint32_t* indices,
                                        size_t triangleCount, float* normals) {
  auto usable = [&](size_t t) {
    return indices[3 * t] < vertexCount && indices[3 * t + 1] < vertexCount && indices[3 * t + 2] < vertexCount;
  };
  auto faceNormal = [&](size_t t) {
    return CalculateFaceNormal(WeldedVertex(positions, indices[3 * t]), WeldedVertex(positions, indices[3 * t + 1]),
                               WeldedVertex(positions, indices[3 * t + 2]));
  };
  if (mNormalGroupOfVertex.size() == vertexCount) {
    std::fill(mGroupNormals.begin(), mGroupNormals.end(), 0.0f);
    for (size_t t = 0; t < triangleCount; ++t) {
      if (!usable(t)) continue;
      const Vec3 f = faceNormal(t);
      for (int k = 0; k < 3; ++k) {
        float* column = &mGroupNormals[3 * size_t(mNormalGroupOfVertex[indices[3 * t + size_t(k)]])];
        column[0] += f.x;
        column[1] += f.y;
        column[2] += f.z;
      }
    }
  } else {
    std::map<Vec3, int, WeldOrder> welded;
    mNormalGroupOfVertex.clear();
    mNormalGroupOfVertex.reserve(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v) {
      auto inserted = welded.emplace(WeldedVertex(positions, uint32_t(v)), static_cast<int>(welded.size()));
      mNormalGroupOfVertex.push_back(inserted.first->second);
    }
    mGroupNormals.assign(3 * welded.size(), 0.0f);
    for (size_t t = 0; t < triangleCount; ++t) {
      if (!usable(t)) continue;
      const Vec3 f = faceNormal(t);
      for (int k = 0; k < 3; ++k) {
        const uint32_t v = indices[3 * t + size_t(k)];
        float* column = &mGroupNormals[3 * size_t(mNormalGroupOfVertex[v])];
        const bool empty = column[0] == 0.0f && column[1] == 0.0f && column[2] == 0.0f;
        if (empty) {
          column[0] = f.x;
          column[1] = f.y;
          column[2] = f.z;
        } else if (WeldDot3(column, f) < 0.0f) {
          // Facing against the group: a seam; the vertex gets its own group.
          mNormalGroupOfVertex[v] = static_cast<int>(mGroupNormals.size() / 3);
          mGroupNormals.push_back(f.x);
          mGroupNormals.push_back(f.y);
          mGroupNormals.push_back(f.z);
        } else {
          column[0] += f.x;
          column[1] += f.y;
          column[2] += f.z;
        }
      }
    }
  }
  for (size_t g = 0; g + 2 < mGroupNormals.size(); g += 3) {
    float* c = &mGroupNormals[g];
    const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (length < 1e-6f) {
      c[0] = 0.0f;
      c[1] = 0.0f;
      c[2] = 1.0f;
    } else {
      c[0] /= length;
      c[1] /= length;
      c[2] /= length;
    }
  }
  for (size_t v = 0; v < vertexCount; ++v) {
    const float* c = &mGroupNormals[3 * size_t(mNormalGroupOfVertex[v])];
    normals[3 * v] = c[0];
    normals[3 * v + 1] = c[1];
    normals[3 * v + 2] = c[2];
  }
}

}  // namespace gxrender
