#include "effect3d/micro_plastic_fit.h"

#include <cmath>

#include "utils/log.h"
#include "utils/trs/trs_math.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

bool MicroAllFinite(const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

}  // namespace

bool MicroFitMatrices(const float rowMajorA[16], float width, float height, float depthScale,
                      std::array<float, 16>& imageToModel, std::array<float, 16>& inverse) {
  if (!(width >= 1.0f) || !(height >= 1.0f) || !std::isfinite(width) || !std::isfinite(height) ||
      depthScale == 0.0f || !std::isfinite(depthScale))
    return false;
  std::array<float, 16> a{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) a[static_cast<size_t>(c * 4 + r)] = rowMajorA[r * 4 + c];
  if (!MicroAllFinite(a.data(), 16) || determinant4x4(a.data(), false) == 0.0f) return false;
  float ainv[16];
  invertMatrix4x4(a.data(), ainv);
  if (!MicroAllFinite(ainv, 16)) return false;
  // R * S has columns (-2/W, 0, 0, 0), (0, -2/H, 0, 0), (0, 0, -1/d, 0),
  // (1, 1, 0, 1); the product with A^-1 spelled out per row.
  const float sx = -2.0f / width;
  const float sy = -2.0f / height;
  const float sz = -1.0f / depthScale;
  std::array<float, 16> out{};
  for (int c = 0; c < 4; ++c) {
    const float* col = ainv + c * 4;
    out[static_cast<size_t>(c * 4 + 0)] = sx * col[0] + col[3];
    out[static_cast<size_t>(c * 4 + 1)] = sy * col[1] + col[3];
    out[static_cast<size_t>(c * 4 + 2)] = sz * col[2];
    out[static_cast<size_t>(c * 4 + 3)] = col[3];
  }
  if (!MicroAllFinite(out.data(), 16)) return false;
  imageToModel = a;
  inverse = out;
  return true;
}

bool MicroImageToModel(const std::array<float, 16>& m, const gx_point3f_t& p, float out[3]) {
  float q[4];
  for (int r = 0; r < 4; ++r)
    q[r] = m[static_cast<size_t>(r)] * p.x + m[static_cast<size_t>(4 + r)] * p.y +
           m[static_cast<size_t>(8 + r)] * p.z + m[static_cast<size_t>(12 + r)];
  if (q[3] == 0.0f) return false;
  for (int i = 0; i < 3; ++i) out[i] = q[i] / q[3];
  return MicroAllFinite(out, 3);
}

int MicroFitFacePositions(const std::array<float, 16>& imageToModel, const gx_point3f_t* points,
                          int32_t pointCount, float width, float height,
                          const std::map<int32_t, int32_t>& fbxToObj,
                          std::vector<float>& positions, std::vector<float>& texcoords) {
  const int64_t n = static_cast<int64_t>(fbxToObj.size());
  positions.resize(static_cast<size_t>(3 * n));
  texcoords.resize(static_cast<size_t>(2 * n));
  for (const auto& entry : fbxToObj) {
    const int64_t k = entry.first;
    const int32_t j = entry.second;
    if (j < 0 || j >= pointCount || k < 0 || 3 * k + 2 >= 3 * n) {
      DZ_LOGE("size miss match for fbx %d with index %d and obj %d index %d", pointCount / 3,
              static_cast<int>(k), pointCount, j);
      continue;
    }
    const gx_point3f_t& p = points[j];
    float q[3];
    if (!MicroImageToModel(imageToModel, p, q)) {
      DZ_LOGE("mesh point %d has no model position (w = 0).", j);
      return -4;
    }
    for (int i = 0; i < 3; ++i) positions[static_cast<size_t>(3 * k + i)] = q[i];
    texcoords[static_cast<size_t>(2 * k)] = p.x / width;
    texcoords[static_cast<size_t>(2 * k + 1)] = p.y / height;
  }
  return 0;
}

int MicroBuildDrawArrays(const std::array<float, 16>& imageToModel, const gx_point3f_t* points,
                         int32_t pointCount, float width, float height,
                         const std::map<int32_t, std::vector<int32_t>>& objToFbx,
                         const std::vector<float>& facePositions,
                         std::vector<float>& drawPositions, std::vector<float>& drawTexcoords,
                         int32_t* firstMissing) {
  const size_t count = pointCount > 0 ? static_cast<size_t>(pointCount) : 0;
  drawPositions.resize(3 * count);
  drawTexcoords.resize(2 * count);
  int missing = 0;
  int32_t first = -1;
  const size_t faceVertices = facePositions.size() / 3;
  for (size_t j = 0; j < count; ++j) {
    const gx_point3f_t& p = points[j];
    float* out = drawPositions.data() + 3 * j;
    const auto it = objToFbx.find(static_cast<int32_t>(j));
    const bool hasVertex = it != objToFbx.end() && !it->second.empty() && it->second[0] >= 0 &&
                           static_cast<size_t>(it->second[0]) < faceVertices;
    if (hasVertex) {
      const float* q = facePositions.data() + 3 * static_cast<size_t>(it->second[0]);
      out[0] = q[0], out[1] = q[1], out[2] = q[2];
    } else {
      if (missing++ == 0) first = static_cast<int32_t>(j);
      if (!MicroImageToModel(imageToModel, p, out)) return -4;
    }
    drawTexcoords[2 * j] = p.x / width;
    drawTexcoords[2 * j + 1] = p.y / height;
  }
  if (firstMissing) *firstMissing = first;
  return missing;
}

int64_t MicroFirstBadTriangleIndex(const std::vector<int32_t>& triangles, int32_t pointCount) {
  for (size_t i = 0; i < triangles.size(); ++i)
    if (triangles[i] < 0 || triangles[i] >= pointCount) return static_cast<int64_t>(i);
  return -1;
}

MicroTriangleLocator::MicroTriangleLocator(const gx_point3f_t* points,
                                           const std::vector<int32_t>& triangles) {
  const size_t count = triangles.size() / 3;
  triangles_.reserve(count);
  for (size_t t = 0; t < count; ++t) {
    const gx_point3f_t& a = points[triangles[3 * t]];
    const gx_point3f_t& b = points[triangles[3 * t + 1]];
    const gx_point3f_t& c = points[triangles[3 * t + 2]];
    Corner3 k{a.x, a.y, b.x, b.y, c.x, c.y, 0.0, static_cast<int32_t>(t)};
    k.area = std::fabs((k.ax - k.bx) * (k.ay - k.cy) - (k.ay - k.by) * (k.ax - k.cx));
    // A triangle of no area holds no point it could weigh.
    if (k.area > 0.0 && std::isfinite(k.area)) triangles_.push_back(k);
  }
}

bool MicroTriangleLocator::locate(float x, float y, GXMicroKeypointTriangle& out) const {
  const double px = x;
  const double py = y;
  for (const Corner3& k : triangles_) {
    const double aA = std::fabs((k.by - k.cy) * (px - k.bx) - (k.bx - k.cx) * (py - k.by));
    const double aB = std::fabs((k.ay - k.cy) * (px - k.cx) - (k.ax - k.cx) * (py - k.cy));
    const double aC = std::fabs((k.ay - k.by) * (px - k.ax) - (k.ax - k.bx) * (py - k.ay));
    if (aA + aB + aC - k.area < 0.001) {
      out.triangle = k.index;
      out.wa = static_cast<float>(aA / k.area);
      out.wb = static_cast<float>(aB / k.area);
      out.wc = static_cast<float>(aC / k.area);
      return true;
    }
  }
  return false;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
