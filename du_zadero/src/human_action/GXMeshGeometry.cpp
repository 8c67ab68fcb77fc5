// Geometry steps of the dense face mesh: neighbour smoothing, reference fit,
// seam blend, extension rings, contour shrink, standard-mesh order, normals.
#include <algorithm>
#include <cmath>

#include "AffineTransform2D.h"
#include "human_action/GXMesh.h"
#include "human_action/mesh_reference_fit.h"
#include "human_action/mesh_tables.h"
#include "utils/log.h"

namespace dovoradad {

namespace mt = mesh_tables;

namespace {

// The 3x3 block of a row-major 4x4 matrix.
void Block3x3(const float m[16], float out[9]) {
  // Leaves out the fourth column, the translation, which sits at m[3], m[7] and m[11].
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[3 * r + c] = m[4 * r + c];
}

gx_point3f_t Apply3x3(const float a[9], const gx_point3f_t& p) {
  return {a[0] * p.x + a[1] * p.y + a[2] * p.z, a[3] * p.x + a[4] * p.y + a[5] * p.z,
          a[6] * p.x + a[7] * p.y + a[8] * p.z};
}

gx_point3f_t Sub(const gx_point3f_t& a, const gx_point3f_t& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

gx_point3f_t Cross(const gx_point3f_t& a, const gx_point3f_t& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(const gx_point3f_t& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

}  // namespace

// Replaces each listed vertex by a weighted mean in which it counts 1 itself: two neighbours of
// weight 0.5 make the divisor 2. The work is done in place, so a later row reads vertices that
// earlier rows have already smoothed, and the row order is part of the result.
void GXMesh::smoothByNeighbours(gx_point3f_t* v, int count, int landmark_count) {
  if (v == nullptr) return;
  for (const mt::SmoothRow& row : mt::smooth_rows(mt::smooth_function_index(landmark_count))) {
    int highest = row.vertex;
    // Finds the row's highest index before touching anything, so a row is either applied whole or
    // skipped.
    for (int j = 0; j < row.count; ++j) highest = std::max(highest, row.neighbours[static_cast<size_t>(j)]);
    if (highest >= count) continue;  // a mesh this small has no such vertices
    gx_point3f_t sum = v[row.vertex];
    float weights = 1;
    for (int j = 0; j < row.count; ++j) {
      const float w = row.weights[static_cast<size_t>(j)];
      const gx_point3f_t& n = v[row.neighbours[static_cast<size_t>(j)]];
      sum = {sum.x + w * n.x, sum.y + w * n.y, sum.z + w * n.z};
      weights += w;
    }
    v[row.vertex] = {sum.x / weights, sum.y / weights, sum.z / weights};
  }
}

float GXMesh::fitReferencePose(const gx_point3f_t* vertices, int count, float reference[16],
                               float inverse[16], float matrix_2[16], float matrix_3[16]) {
  return fit_mesh_reference(vertices, count, reference, inverse, matrix_2, matrix_3);
}

// Moves the seam vertices into the reference frame, blends them there and moves them back. The
// detour is needed because the blend treats x and y separately, which gives the intended result
// only along the reference axes.
int GXMesh::blendSeamVertices(gx_point3f_t* v, int count, float /*s*/, const float reference[16]) {
  const std::vector<int>& seam = mt::seam_vertices();
  if (v == nullptr || reference == nullptr || count < 0) return -1;
  // The seam indices are fixed, so the mesh must reach past the highest of them.
  if (count <= *std::max_element(seam.begin(), seam.end())) {
    DZ_LOGE("seam blend needs more than %d vertices, got %d\n",
            *std::max_element(seam.begin(), seam.end()), count);
    return -1;
  }
  float A[9], Ainv[9];
  Block3x3(reference, A);
  imgbase::invertMatrix3x3(A, Ainv);
  const gx_point3f_t t = {reference[3], reference[7], reference[11]};
  for (int i : seam) {
    const gx_point3f_t p = Apply3x3(A, v[i]);
    v[i] = {p.x + t.x, p.y + t.y, p.z + t.z};
  }
  for (const mt::SeamRow& r : mt::seam_rows()) {
    // Only x and y are mixed; the target keeps its own depth. Rows write in place, so one that
    // names an earlier target reads its blended value.
    v[r.target].x = r.wa * v[r.a].x + r.wb * v[r.b].x;
    v[r.target].y = r.wa * v[r.a].y + r.wb * v[r.b].y;
  }
  // Undoes the forward step in reverse order: the translation comes off first, then the inverse
  // block is applied. Swapping the two would shift the seam.
  for (int i : seam) v[i] = Apply3x3(Ainv, Sub(v[i], t));
  return 0;
}

// Builds 108 vertices behind the base mesh: three rings of 17 from the upper sources, three of 17
// from the lower ones, and three pairs at the corners. The caller must already have sized V to n +
// 108.
void GXMesh::extendMesh(std::vector<gx_point3f_t>& V, int n, const float reference[16]) {
  if (n != mt::kMesh2396 && n != mt::kMesh2422) {
    DZ_LOGE("face mesh count %d, not equal to or %d or %d\n", n, mt::kMesh2396, mt::kMesh2422);
    return;
  }
  if (V.size() != static_cast<size_t>(n + mt::kExtension) || reference == nullptr) return;
  std::vector<gx_point3f_t> aside;
  // The 26 additional vertices of the larger mesh are set aside so that the new ones start at
  // index 2396 for both sizes, as the fixed ring indices below require.
  if (n == mt::kMesh2422) {
    aside.assign(V.begin() + mt::kMesh2396, V.begin() + mt::kMesh2422);
    V.erase(V.begin() + mt::kMesh2396, V.begin() + mt::kMesh2422);
  }
  float A[9], Ainv[9];
  Block3x3(reference, A);
  imgbase::invertMatrix3x3(A, Ainv);
  // The translation is left out on purpose: the steps below only use differences and add offsets,
  // so it would cancel on the way back.
  for (int i : mt::forward_list()) V[static_cast<size_t>(i)] = Apply3x3(A, V[static_cast<size_t>(i)]);

  const gx_point3f_t P1 = V[mt::kMeasureP1], P2 = V[mt::kMeasureP2], P3 = V[mt::kMeasureP3];
  const float I = std::min(
      1.f, ((std::fabs(P2.x - P3.x) + std::fabs(P2.y - P3.y) + std::fabs(P2.z - P3.z)) / 3) / 0.08f);
  // u is the depth step between rings and h the vertical unit. Both are measured on this face, so
  // the extension grows with it.
  const float u = 1.5f * std::fabs(P1.z - P2.z);
  const float h = std::fabs(P1.y - P2.y);
  auto ring = [&](int index, double x, double y, double z) {
    V[static_cast<size_t>(index)] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  };
  const double du = u, dh = h;
  // Each source yields three points, one, two and three depth steps behind it. The first keeps the
  // source's height; the next two move by 0.5 and 1.5 times h, scaled by the factor for that
  // position.
  for (int i = 0; i < 17; ++i) {
    const gx_point3f_t S = V[static_cast<size_t>(mt::kUpperSources[static_cast<size_t>(i)])];
    const double f = mt::kUpperFactors[static_cast<size_t>(i)];
    ring(2396 + i, S.x, S.y, S.z - du);
    ring(2413 + i, S.x, S.y + dh * 0.5 * f, S.z - 2 * du);
    ring(2430 + i, S.x, S.y + dh * 1.5 * f, S.z - 3 * du);
  }
  for (int i = 0; i < 17; ++i) {
    const gx_point3f_t S = V[static_cast<size_t>(mt::kLowerSources[static_cast<size_t>(i)])];
    const double g = mt::kLowerLateral[static_cast<size_t>(i)];
    // Blends two profiles by I: 0 gives kClosedProfile, 1 gives kOpenProfile and 0.5 their mean.
    const float q = (1 - I) * mt::kClosedProfile[static_cast<size_t>(i)] +
                    I * mt::kOpenProfile[static_cast<size_t>(i)];
    ring(2453 + i, S.x + dh * 0.3 * g, S.y + dh * 0.8 * q, S.z - du);
    ring(2470 + i, S.x + dh * 0.4 * g, S.y + dh * 0.4 * q, S.z - 2 * du);
    ring(2487 + i, S.x + dh * 0.5 * g, S.y, S.z - 3 * du);
  }
  for (int i = 0; i < 2; ++i) {
    const gx_point3f_t S = V[static_cast<size_t>(mt::kCornerSources[static_cast<size_t>(i)])];
    // The corner points go straight back without moving in x or y. They fill indices 2447 to 2452,
    // between the upper and lower rings.
    ring(2447 + i, S.x, S.y, S.z - du);
    ring(2449 + i, S.x, S.y, S.z - 2 * du);
    ring(2451 + i, S.x, S.y, S.z - 3 * du);
  }
  for (int i : mt::backward_list()) V[static_cast<size_t>(i)] = Apply3x3(Ainv, V[static_cast<size_t>(i)]);

  const std::vector<int>& K = mt::placement_order();
  std::vector<gx_point3f_t> placed(V.size());
  // Vertex k moves to position K[k]. A second array is needed because moving in place would
  // overwrite vertices not yet read.
  for (size_t k = 0; k < K.size(); ++k) placed[static_cast<size_t>(K[k])] = V[k];
  V.swap(placed);
  // The vertices set aside return at the very end, behind the reordered 2504. For the smaller mesh
  // there are none.
  V.insert(V.end(), aside.begin(), aside.end());
}

// Works in place and keeps no mark of having run, so a second call on the same record shrinks it
// again.
void GXMesh::shrinkContour(cv_landmarks_extra_t* record) {
  constexpr int kPoints = 282;
  constexpr float kAmount = 0.04f;
  if (record == nullptr || record->extra_points == nullptr || record->extra_point_count != kPoints)
    return;
  float* p = record->extra_points;
  float c[3] = {0, 0, 0};
  for (int i = 0; i < mt::kContourPoints; ++i)
    for (int k = 0; k < 3; ++k) c[k] += p[3 * i + k];
  for (float& x : c) x /= mt::kContourPoints;
  float lo = 0, hi = 0;
  for (int i = 0; i < mt::kContourPoints; ++i) {
    // Pulls each contour point 4% towards the contour's mean in all three coordinates: with the
    // centre at x = 60, a point at 110 moves to 108.
    for (int k = 0; k < 3; ++k) p[3 * i + k] = c[k] + (1 - kAmount) * (p[3 * i + k] - c[k]);
    lo = i == 0 ? p[0] : std::min(lo, p[3 * i]);
    hi = i == 0 ? p[0] : std::max(hi, p[3 * i]);
  }
  for (const std::vector<int>& group : mt::feature_groups_282()) {
    float glo = p[3 * group[0]], ghi = glo;
    for (int i : group) {
      glo = std::min(glo, p[3 * i]);
      ghi = std::max(ghi, p[3 * i]);
    }
    // A feature group that reaches beyond the narrowed contour's x range is drawn in by 8%, in x
    // only: 110 around a centre of 60 becomes 106. The whole group moves together, so no single
    // point is bent out of the feature.
    if (glo < lo || ghi > hi)
      for (int i : group) p[3 * i] = c[0] + (1 - kAmount * 2) * (p[3 * i] - c[0]);
  }
}

// Gives one vertex per texture coordinate, so a vertex used by several coordinates is repeated and
// the count can change. Standard faces index texture coordinates and fit the vertices only after
// this step.
void GXMesh::remapToTexcoords(std::vector<gx_point3f_t>& vertices) {
  if (texcoords_.empty()) return;
  std::vector<gx_point3f_t> out(texcoords_.size(), gx_point3f_t{0, 0, 0});
  if (!textureIndexMap_.empty()) {
    for (size_t k = 0; k < textureIndexMap_.size() && k < out.size(); ++k) {
      const int32_t j = textureIndexMap_[k];
      // An entry still at the unset mark -1 also ends here. The result is built in a separate
      // array, so vertices stays unchanged on this return.
      if (j < 0 || static_cast<size_t>(j) >= vertices.size()) {
        DZ_LOGE("remap source index %d out of range: %zu", j, vertices.size());
        return;
      }
      out[k] = vertices[static_cast<size_t>(j)];
    }
  }
  vertices.swap(out);
}

// Sums a contribution from each face at its corners, then scales the sums to unit length. It reads
// list 1, so that list must index the same vertex order as v.
void GXMesh::computeNormals(const std::vector<gx_point3f_t>& v,
                            std::vector<gx_point3f_t>& normals) const {
  normals.assign(v.size(), gx_point3f_t{0, 0, 0});
  const size_t n = v.size();
  for (size_t f = 0; f < meshList1Count_ && f < meshList1_.size(); ++f) {
    const MeshTriangle& t = meshList1_[f];
    if (t[0] < 0 || t[1] < 0 || t[2] < 0 || static_cast<size_t>(t[0]) >= n ||
        static_cast<size_t>(t[1]) >= n || static_cast<size_t>(t[2]) >= n)
      continue;  // a face outside the vertices has no normal to give
    const gx_point3f_t &A = v[static_cast<size_t>(t[0])], &B = v[static_cast<size_t>(t[1])],
                       &C = v[static_cast<size_t>(t[2])];
    const gx_point3f_t e1 = Sub(B, A), e2 = Sub(C, B), e3 = Sub(A, C);
    const float l1 = Length(e1), l2 = Length(e2), l3 = Length(e3);
    // Written as a negated test so that NaN lengths are skipped along with zero ones, which would
    // otherwise be divided by.
    if (!(l1 > 0.f && l2 > 0.f && l3 > 0.f)) continue;
    auto add = [&](int32_t idx, const gx_point3f_t& c, float d) {
      gx_point3f_t& m = normals[static_cast<size_t>(idx)];
      m = {m.x + c.x / d, m.y + c.y / d, m.z + c.z / d};
    };
    // A cross product divided by both edge lengths has the sine of the corner's angle as its
    // length, so the angle sets the weight and not the face's area: 1 at a right angle, about 0.71
    // at 45 degrees. The edge order fixes the side: corners (0,0,0), (1,0,0), (0,1,0) give
    // (0,0,-1).
    add(t[0], Cross(e1, e3), l1 * l3);
    add(t[1], Cross(e2, e1), l1 * l2);
    add(t[2], Cross(e3, e2), l2 * l3);
  }
  for (gx_point3f_t& m : normals) {
    const float l = Length(m);
    // A vertex that no face used, or whose contributions cancel out, keeps a zero normal.
    if (l > 0.f) m = {m.x / l, m.y / l, m.z / l};
  }
}

}  // namespace dovoradad
