// Welded-vertex normals of the mesh renderers (face meshes and blend-shape
// results), with the grouping cached between frames.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "gxrender/report.h"
#include "gxrender/scene_components.h"
#include "gxrender/welded_normal_kernels.h"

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

// (p1 - p0) x (p2 - p0), not normalised.
Vec3 WeldCross(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  const Vec3 a(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
  const Vec3 b(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z);
  return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Per-call working arrays, kept per thread so that steady frames allocate
// nothing: triangle normals, then group normals, split per axis.
struct WeldScratch {
  std::vector<float> x, y, z;
  void Resize(size_t n) {
    x.resize(n);
    y.resize(n);
    z.resize(n);
  }
};

}  // namespace

Vec3 MeshRenderer::CalculateFaceNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  Vec3 n = WeldCross(p0, p1, p2);
  NormalizeFaceNormalsScalar(&n.x, &n.y, &n.z, 1);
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

void MeshRenderer::BuildGroupTerms(size_t usable, size_t groupCount) {
  // Terms of each group in the order of its sum (triangle rank, then corner).
  std::vector<uint32_t> count(groupCount + 1, 0);
  for (size_t i = 0; i < 3 * usable; ++i) ++count[size_t(mNormalGroupOfVertex[mUsableTriangles[i]]) + 1];
  std::vector<uint32_t> first(count.size(), 0);
  for (size_t g = 0; g < groupCount; ++g) first[g + 1] = first[g] + count[g + 1];
  std::vector<uint32_t> flat(first[groupCount]);
  std::vector<uint32_t> next(first.begin(), first.end() - 1);
  for (size_t i = 0; i < 3 * usable; ++i) flat[next[size_t(mNormalGroupOfVertex[mUsableTriangles[i]])]++] = uint32_t(i / 3);
  // Blocks of kWeldBlock groups, one term of each group per row, as many
  // rows as the block's longest group; shorter groups add the zero row.
  const size_t blocks = (groupCount + kWeldBlock - 1) / kWeldBlock;
  mGroupTermStart.assign(1, 0);
  mGroupTerms.clear();
  for (size_t b = 0; b < blocks; ++b) {
    uint32_t rows = 0;
    for (size_t g = b * kWeldBlock; g < std::min(groupCount, (b + 1) * kWeldBlock); ++g) {
      rows = std::max(rows, count[g + 1]);
    }
    for (uint32_t r = 0; r < rows; ++r) {
      for (size_t lane = 0; lane < kWeldBlock; ++lane) {
        const size_t g = b * kWeldBlock + lane;
        mGroupTerms.push_back(g < groupCount && r < count[g + 1] ? flat[first[g] + r] : uint32_t(usable));
      }
    }
    mGroupTermStart.push_back(uint32_t(mGroupTerms.size()));
  }
}

void MeshRenderer::ComputeWeldedNormals(const float* positions, size_t vertexCount, const uint32_t* indices,
                                        size_t triangleCount, float* normals) {
  // The usable triangles (those naming no vertex past the positions) and
  // the gather terms stay while the indices and the vertex count do.
  const size_t indexCount = 3 * triangleCount;
  if (mWeldVertexCount != vertexCount || mWeldIndices.size() != indexCount ||
      (indexCount > 0 && std::memcmp(mWeldIndices.data(), indices, 4 * indexCount) != 0)) {
    mWeldIndices.assign(indices, indices + indexCount);
    mWeldVertexCount = vertexCount;
    mUsableTriangles.clear();
    for (size_t t = 0; t < triangleCount; ++t) {
      const uint32_t* tri = indices + 3 * t;
      if (tri[0] < vertexCount && tri[1] < vertexCount && tri[2] < vertexCount) {
        mUsableTriangles.insert(mUsableTriangles.end(), tri, tri + 3);
      }
    }
    mGroupTermStart.clear();
  }
  // Their unit normals, split per axis and normalised many at a time.
  thread_local WeldScratch faces;
  const size_t usable = mUsableTriangles.size() / 3;
  faces.Resize(usable);
  for (size_t k = 0; k < usable; ++k) {
    const uint32_t* tri = &mUsableTriangles[3 * k];
    const Vec3 n = WeldCross(WeldedVertex(positions, tri[0]), WeldedVertex(positions, tri[1]),
                             WeldedVertex(positions, tri[2]));
    faces.x[k] = n.x;
    faces.y[k] = n.y;
    faces.z[k] = n.z;
  }
  NormalizeFaceNormals(faces.x.data(), faces.y.data(), faces.z.data(), usable);

  thread_local WeldScratch groups;
  if (mNormalGroupOfVertex.size() == vertexCount) {
    // Each group sums its triangles' normals in triangle order, gathered
    // group by group (no read-modify-write of shared sums in memory).
    const size_t groupCount = mGroupNormals.size() / 3;
    const size_t blocks = (groupCount + kWeldBlock - 1) / kWeldBlock;
    if (mGroupTermStart.size() != blocks + 1) BuildGroupTerms(usable, groupCount);
    groups.Resize(blocks * kWeldBlock);
    // Row `usable` of the triangle normals is zero: the padding terms.
    faces.x.push_back(0.0f);
    faces.y.push_back(0.0f);
    faces.z.push_back(0.0f);
    SumGroupTerms(faces.x.data(), faces.y.data(), faces.z.data(), mGroupTerms.data(), mGroupTermStart.data(), blocks,
                  groups.x.data(), groups.y.data(), groups.z.data());
    groups.Resize(groupCount);
  } else {
    mGroupTermStart.clear();  // the terms follow the new grouping on the next call
    std::map<Vec3, int, WeldOrder> welded;
    mNormalGroupOfVertex.clear();
    mNormalGroupOfVertex.reserve(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v) {
      auto inserted = welded.emplace(WeldedVertex(positions, uint32_t(v)), static_cast<int>(welded.size()));
      mNormalGroupOfVertex.push_back(inserted.first->second);
    }
    mGroupNormals.assign(3 * welded.size(), 0.0f);
    for (size_t k = 0; k < usable; ++k) {
      const uint32_t* tri = &mUsableTriangles[3 * k];
      const Vec3 f(faces.x[k], faces.y[k], faces.z[k]);
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = tri[c];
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
    groups.Resize(mGroupNormals.size() / 3);
    for (size_t g = 0; g < groups.x.size(); ++g) {
      groups.x[g] = mGroupNormals[3 * g];
      groups.y[g] = mGroupNormals[3 * g + 1];
      groups.z[g] = mGroupNormals[3 * g + 2];
    }
  }

  const size_t groupCount = groups.x.size();
  NormalizeGroupNormals(groups.x.data(), groups.y.data(), groups.z.data(), groupCount);
  for (size_t g = 0; g < groupCount; ++g) {
    mGroupNormals[3 * g] = groups.x[g];
    mGroupNormals[3 * g + 1] = groups.y[g];
    mGroupNormals[3 * g + 2] = groups.z[g];
  }
  for (size_t v = 0; v < vertexCount; ++v) {
    const float* c = &mGroupNormals[3 * size_t(mNormalGroupOfVertex[v])];
    normals[3 * v] = c[0];
    normals[3 * v + 1] = c[1];
    normals[3 * v + 2] = c[2];
  }
}

}  // namespace gxrender
