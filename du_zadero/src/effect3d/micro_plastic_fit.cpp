/*
 * Turns one frame's tracked face mesh into arrays that the face model can be deformed and drawn
 * with. The matrix pair comes first, since both the vertex fit and the draw arrays take the
 * image-to-model matrix from it. The fit fills positions indexed by FBX vertex; once these are
 * deformed, the draw arrays read them back in tracked-mesh order. The triangle index check has to
 * pass before a locator is built, because the locator's constructor indexes the points unchecked.
 */
#include "effect3d/micro_plastic_fit.h"

#include <algorithm>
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
  // The sizes are tested as negated comparisons so that NaN is refused too: NaN >= 1 is false,
  // hence its negation returns.
  if (!(width >= 1.0f) || !(height >= 1.0f) || !std::isfinite(width) || !std::isfinite(height) ||
      depthScale == 0.0f || !std::isfinite(depthScale))
    return false;
  std::array<float, 16> a{};
  // Transposes while copying: the row-major element 3 (row 0, column 3, the x translation) lands
  // at index 12.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) a[static_cast<size_t>(c * 4 + r)] = rowMajorA[r * 4 + c];
  // The zero test catches an exactly singular matrix; a nearly singular one whose inverse
  // overflows is caught by the finite check after the inversion.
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
  // Each pass handles one column of A^-1. Rows 0 and 1 add col[3] because R shifts x and y by 1;
  // row 2 has no such term as z is merely negated. With W = 200 an image x of 50 gives X = 1 -
  // 100/200 = 0.5.
  for (int c = 0; c < 4; ++c) {
    const float* col = ainv + c * 4;
    out[static_cast<size_t>(c * 4 + 0)] = sx * col[0] + col[3];
    out[static_cast<size_t>(c * 4 + 1)] = sy * col[1] + col[3];
    out[static_cast<size_t>(c * 4 + 2)] = sz * col[2];
    out[static_cast<size_t>(c * 4 + 3)] = col[3];
  }
  if (!MicroAllFinite(out.data(), 16)) return false;
  // Written after the last check, so a refused frame leaves the caller's earlier pair whole.
  imageToModel = a;
  inverse = out;
  return true;
}

bool MicroImageToModel(const std::array<float, 16>& m, const gx_point3f_t& p, float out[3]) {
  float q[4];
  for (int r = 0; r < 4; ++r)
    q[r] = m[static_cast<size_t>(r)] * p.x + m[static_cast<size_t>(4 + r)] * p.y +
           m[static_cast<size_t>(8 + r)] * p.z + m[static_cast<size_t>(12 + r)];
  // A tiny divisor passes this test, but a quotient that overflows is refused by the finite check
  // below; out has been overwritten by then.
  if (q[3] == 0.0f) return false;
  for (int i = 0; i < 3; ++i) out[i] = q[i] / q[3];
  return MicroAllFinite(out, 3);
}

int MicroFitFacePositions(const std::array<float, 16>& imageToModel, const gx_point3f_t* points,
                          int32_t pointCount, float width, float height,
                          const std::map<int32_t, int32_t>& fbxToObj, std::vector<float>& positions,
                          std::vector<float>& texcoords) {
  // Slots are counted by entries, not by the highest key. Keys 0, 1 and 5 give three slots: key 5
  // is skipped and slot 2 keeps its earlier value, or zero when newly added.
  const int64_t n = static_cast<int64_t>(fbxToObj.size());
  positions.resize(static_cast<size_t>(3 * n));
  texcoords.resize(static_cast<size_t>(2 * n));
  for (const auto& entry : fbxToObj) {
    const int64_t k = entry.first;
    const int32_t j = entry.second;
    // The last test amounts to k >= n, computed in 64 bits so that a large key cannot overflow.
    if (j < 0 || j >= pointCount || k < 0 || 3 * k + 2 >= 3 * n) {
      DZ_LOGE("size miss match for fbx %d with index %d and obj %d index %d", pointCount / 3,
              static_cast<int>(k), pointCount, j);
      continue;
    }
    const gx_point3f_t& p = points[j];
    float q[3];
    if (!MicroImageToModel(imageToModel, p, q)) {
      DZ_LOGE("mesh point %d has no model position (w = 0).", j);
      // Vertices with smaller keys have already been written at this point, so after -4 the lists
      // mix new and old values.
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
                         const std::vector<float>& facePositions, std::vector<float>& drawPositions,
                         std::vector<float>& drawTexcoords, int32_t* firstMissing) {
  // A negative count is treated as zero points, giving empty arrays and a result of 0.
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
    // One mesh point can belong to several FBX vertices; the first in its list supplies the
    // position.
    if (hasVertex) {
      const float* q = facePositions.data() + 3 * static_cast<size_t>(it->second[0]);
      out[0] = q[0], out[1] = q[1], out[2] = q[2];
    } else {
      if (missing++ == 0) first = static_cast<int32_t>(j);
      // This exit leaves firstMissing unset, so it has meaning for results of 0 or more.
      if (!MicroImageToModel(imageToModel, p, out)) return -4;
    }
    drawTexcoords[2 * j] = p.x / width;
    drawTexcoords[2 * j + 1] = p.y / height;
  }
  if (firstMissing) *firstMissing = first;
  return missing;
}

// Returns the position in the list, not the vertex number: for 0 1 2 2 1 7 with 7 points the
// result is 5.
int64_t MicroFirstBadTriangleIndex(const std::vector<int32_t>& triangles, int32_t pointCount) {
  for (size_t i = 0; i < triangles.size(); ++i)
    if (triangles[i] < 0 || triangles[i] >= pointCount) return static_cast<int64_t>(i);
  return -1;
}

MicroTriangleLocator::MicroTriangleLocator(const gx_point3f_t* points,
                                           const std::vector<int32_t>& triangles) {
  // Indices left over after the last full triple are ignored: 8 indices make 2 triangles.
  const size_t count = triangles.size() / 3;
  for (std::vector<double>* v : {&ax_, &ay_, &bx_, &by_, &cx_, &cy_, &area_}) v->reserve(count);
  index_.reserve(count);
  for (size_t t = 0; t < count; ++t) {
    const gx_point3f_t& a = points[triangles[3 * t]];
    const gx_point3f_t& b = points[triangles[3 * t + 1]];
    const gx_point3f_t& c = points[triangles[3 * t + 2]];
    // The cross product gives twice the area, so (0,0), (4,0), (0,3) yields 12. Widening before
    // the subtraction keeps the precision of close pixel coordinates.
    const double area =
        std::fabs((static_cast<double>(a.x) - b.x) * (static_cast<double>(a.y) - c.y) -
                  (static_cast<double>(a.y) - b.y) * (static_cast<double>(a.x) - c.x));
    // A triangle of no area holds no point it could weigh.
    if (!(area > 0.0) || !std::isfinite(area)) continue;
    ax_.push_back(a.x), ay_.push_back(a.y), bx_.push_back(b.x), by_.push_back(b.y);
    cx_.push_back(c.x), cy_.push_back(c.y), area_.push_back(area);
    // Keeps the triangle's number in the original list, which differs from the slot here once a
    // flat triangle has been skipped.
    index_.push_back(static_cast<int32_t>(t));
  }
}

// Inside a triangle the three part areas add up to the whole; outside they exceed it. For (0,0),
// (4,0), (0,3) with doubled area 12, point (1,1) gives 5 + 3 + 4 = 12 and weights 5/12, 3/12,
// 4/12, while (4,3) gives 36 and is refused.
bool MicroTriangleLocator::locate(float x, float y, GXMicroKeypointTriangle& out) const {
  const double px = x;
  const double py = y;
  // The doubled areas of (P, B, C), (P, A, C) and (P, A, B).
  auto areas = [&](size_t i, double& aA, double& aB, double& aC) {
    aA = std::fabs((by_[i] - cy_[i]) * (px - bx_[i]) - (bx_[i] - cx_[i]) * (py - by_[i]));
    aB = std::fabs((ay_[i] - cy_[i]) * (px - cx_[i]) - (ax_[i] - cx_[i]) * (py - cy_[i]));
    aC = std::fabs((ay_[i] - by_[i]) * (px - ax_[i]) - (ax_[i] - bx_[i]) * (py - ay_[i]));
  };
  // Blocks without an early exit vectorise; the first hit in list order is
  // then picked from the block's excesses (same operations, same values).
  constexpr size_t kBlock = 64;
  double excess[kBlock];
  const size_t count = area_.size();
  for (size_t start = 0; start < count; start += kBlock) {
    // The last block may be short: 130 triangles are tested as 64, 64 and 2.
    const size_t n = std::min(kBlock, count - start);
    for (size_t k = 0; k < n; ++k) {
      double aA, aB, aC;
      areas(start + k, aA, aB, aC);
      excess[k] = aA + aB + aC - area_[start + k];
    }
    for (size_t k = 0; k < n; ++k) {
      // The tolerance admits points on an edge despite rounding. The negated form also passes over
      // NaN, so a NaN key point finds no triangle.
      if (!(excess[k] < 0.001)) continue;
      const size_t i = start + k;
      double aA, aB, aC;
      areas(i, aA, aB, aC);
      out.triangle = index_[i];
      out.wa = static_cast<float>(aA / area_[i]);
      out.wb = static_cast<float>(aB / area_[i]);
      out.wc = static_cast<float>(aC / area_[i]);
      return true;
    }
  }
  return false;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
