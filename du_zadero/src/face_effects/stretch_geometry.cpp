/*
 * Turns faces and a control table into source and destination pairs, and evaluates the warp those
 * pairs define. StretchControlPoints scales and turns each target offset from the standard face to
 * the detected one, then pins the frame corners. StretchMap is a rigid moving least squares
 * deformation over all pairs, and StretchFrameMap fades it out away from the faces. The corner
 * pins are the last four controls, and both StretchReachOf and StretchFrameMap rely on that order.
 * BuildStretchGrid makes the mesh for drawing the same warp.
 */
#include "face_effects/stretch_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "face_geometry/dense_face_points.h"
#include "gl/frame_edge.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

gx_pointf_t StretchMid(gx_pointf_t a, gx_pointf_t b) { return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f}; }

float StretchDistance(gx_pointf_t a, gx_pointf_t b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// The order is fixed, because a table index selects the same entry here and in the standard face.
// After the 106 points come three midpoints (106 to 108), the forehead points 2, 4, ... 14 (109 to
// 115) and two midpoints with the forehead (116 and 117). A missing forehead point counts as (0,
// 0).
std::vector<gx_pointf_t> StretchFaceList(const gx_pointf_t* P,
                                         const std::vector<gx_pointf_t>& F) {
  std::vector<gx_pointf_t> list(P, P + 106);
  list.push_back(StretchMid(P[5], P[82]));
  list.push_back(StretchMid(P[27], P[83]));
  list.push_back(StretchMid(P[37], P[38]));
  const gx_pointf_t none{0.0f, 0.0f};
  auto forehead = [&](size_t k) { return k < F.size() ? F[k] : none; };
  for (size_t k = 2; k <= 14; k += 2) list.push_back(forehead(k));
  list.push_back(StretchMid(P[36], forehead(10)));
  list.push_back(StretchMid(P[39], forehead(6)));
  return list;
}

// Returns 17 points whatever happens, padded with (0, 0) or cut to size; a frame without area
// gives all zeros.
std::vector<gx_pointf_t> StretchForeheadOf(const gx_pointf_t* P, int width, int height) {
  std::vector<gx_pointf_t> out;
  if (width <= 0 || height <= 0) return std::vector<gx_pointf_t>(17, gx_pointf_t{0.0f, 0.0f});
  const std::vector<gx_pointf_t> list = StretchFaceList(P, {});
  const FrameForm centred(width, height, 1);
  DensePoints array;
  // Only the first 109 entries are used, and none of them depends on the forehead, so the list can
  // be built with an empty one. Whatever append_forehead_points adds starts at index 109.
  for (int i = 0; i < 109; ++i) AppendDensePoint(array, centred.FromPixels(list[i]));
  append_forehead_points(array, width, height, 1);
  for (size_t i = 109; i < DensePointCount(array); ++i) {
    const gx_pointf_t p = DensePoint(array, i);
    out.push_back(centred.ToPixels(p.x, p.y));
  }
  out.resize(17, gx_pointf_t{0.0f, 0.0f});
  return out;
}

// Builds a row-major rotation that applies pitch first, then yaw, then roll with its sign
// reversed. With a roll of 90 and no yaw or pitch, the vector (1, 0) becomes (0, -1).
void StretchPoseMatrix(float yawDeg, float pitchDeg, float rollDeg, float m[9]) {
  const double toRad = 3.1415926536 / 180.0;
  struct Q {
    double w, x, y, z;
  };
  auto mul = [](Q a, Q b) {
    return Q{a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
             a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
  };
  const double r = -rollDeg * toRad, y = yawDeg * toRad, p = pitchDeg * toRad;
  const Q q = mul(mul(Q{std::cos(r / 2), 0, 0, std::sin(r / 2)}, Q{std::cos(y / 2), 0, std::sin(y / 2), 0}),
                  Q{std::cos(p / 2), std::sin(p / 2), 0, 0});
  const double w = q.w, x = q.x, yy = q.y, z = q.z;
  const double rows[9] = {1 - 2 * (yy * yy + z * z), 2 * (x * yy - w * z), 2 * (x * z + w * yy),
                          2 * (x * yy + w * z), 1 - 2 * (x * x + z * z), 2 * (yy * z - w * x),
                          2 * (x * z - w * yy), 2 * (yy * z + w * x), 1 - 2 * (x * x + yy * yy)};
  for (int i = 0; i < 9; ++i) m[i] = static_cast<float>(rows[i]);
}

int StretchControlPoints(const std::vector<StretchFace>& faces, const StretchControlTable& table,
                         const std::vector<float>& standard, int width, int height,
                         int uniformBudget, StretchControls& out) {
  out = StretchControls{};
  if (standard.size() < 2u * kStretchFacePoints) return -4;
  auto standardPoint = [&](size_t k) { return gx_pointf_t{standard[2 * k], standard[2 * k + 1]}; };
  // This distance between points 77 and 74 is the unit of scale for all offsets and is divided by
  // below, so zero or a non-finite value ends the call.
  const float s = StretchDistance(standardPoint(77), standardPoint(74));
  if (!(s > 0.0f) || !std::isfinite(s)) return -4;
  out.standardEyeDistance = s;
  const bool tables = !table.indices.empty() && !table.coords.empty();
  for (size_t i = 0; i < faces.size(); ++i) {
    const size_t F = out.sources.size() * 2;
    // F is the number of vectors used so far, and F / (i + 1) an estimate for the next face. With
    // 20 usable entries a face takes 40: at a budget of 100 the second face passes (40 + 20) and
    // the third stops (80 + 26). The renderer checks the exact total later.
    if (static_cast<long long>(F + F / (i + 1)) > uniformBudget) break;
    const StretchFace& face = faces[i];
    const std::vector<gx_pointf_t> list = StretchFaceList(face.points106, face.forehead);
    float m[9];
    StretchPoseMatrix(face.yaw, face.pitch, face.roll, m);
    ++out.facesUsed;
    if (!tables) continue;
    const float f = StretchDistance(face.points106[77], face.points106[74]);
    // The first face sets the scale for epsilon, while the largest one sets how far the warp
    // reaches.
    if (i == 0) out.faceEyeDistance = f;
    if (std::isfinite(f) && f > out.largestEyeDistance) out.largestEyeDistance = f;
    for (size_t j = 0; j < table.indices.size(); ++j) {
      const size_t R = table.indices[j];
      // Skips an index beyond the face list and an entry without a full coordinate pair: with 5
      // coordinates, entries 0 and 1 are used and entry 2 is not.
      if (R >= static_cast<size_t>(kStretchFacePoints) || 2 * j + 1 >= table.coords.size()) continue;
      const gx_pointf_t S = list[R];
      const gx_pointf_t T{table.coords[2 * j], table.coords[2 * j + 1]};
      const gx_pointf_t base = standardPoint(R);
      const float dx = T.x - base.x, dy = T.y - base.y;
      const float length = std::sqrt(dx * dx + dy * dy);
      // The offset is turned with the head and its depth dropped, then brought back to unit
      // length, so a turned head changes the direction but not the size of the move. With s = 100,
      // f = 50 and an offset of (10, 0), the point moves 5 pixels, at a yaw of 60 degrees as well
      // as at 0.
      float X = m[0] * dx + m[1] * dy, Y = m[3] * dx + m[4] * dy;
      const float norm = std::sqrt(X * X + Y * Y);
      if (norm > 0.0f) {
        X /= norm;
        Y /= norm;
      }
      out.sources.push_back(S);
      out.destinations.push_back({S.x + length * (f / s) * X, S.y + length * (f / s) * Y});
    }
  }
  // Corners that map to themselves hold the frame in place. They must stay last, as later code
  // drops the final four controls to get at those of the faces.
  const float w1 = static_cast<float>(width - 1), h1 = static_cast<float>(height - 1);
  for (const gx_pointf_t corner : {gx_pointf_t{0.0f, 0.0f}, gx_pointf_t{0.0f, h1}, gx_pointf_t{w1, 0.0f},
                                   gx_pointf_t{w1, h1}}) {
    out.sources.push_back(corner);
    out.destinations.push_back(corner);
  }
  return 0;
}

// Grows with the frame area and the relative face size, whose ratio is held to 0-1; the negated
// test also turns NaN into 0. For a 750 x 1334 frame, f = 75 and s = 150 give r = 0.5 and a result
// of 250.
float StretchEpsilon(int width, int height, float faceEyeDistance, float standardEyeDistance) {
  float r = width > 0 && standardEyeDistance > 0.0f
                ? (faceEyeDistance / static_cast<float>(width)) / (standardEyeDistance / 750.0f)
                : 0.0f;
  if (!(r > 0.0f)) r = 0.0f;
  if (r > 1.0f) r = 1.0f;
  return static_cast<float>(static_cast<double>(width) * height / 1000500.0 * 500.0 * r);
}

// Pairs beyond the shorter list are dropped. The coordinates are kept as separate double arrays
// for the loops, and the weight array is sized here so that evaluating a point allocates nothing.
StretchMap::StretchMap(const std::vector<gx_pointf_t>& p, const std::vector<gx_pointf_t>& q,
                       float epsilon)
    : epsilon_(epsilon) {
  const size_t n = p.size() < q.size() ? p.size() : q.size();
  px_.resize(n), py_.resize(n), qx_.resize(n), qy_.resize(n), w_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    px_[i] = p[i].x, py_[i] = p[i].y, qx_[i] = q[i].x, qy_[i] = q[i].y;
  }
}

// Finds the weighted centres of sources and destinations, then the rotation that best fits the
// pairs around them, and applies it to v. Pairs that do not move give v back. The call writes its
// weights into the shared w_, so one map must not be evaluated from two threads at once.
gx_pointf_t StretchMap::operator()(gx_pointf_t v) const {
  const size_t n = px_.size();
  if (n == 0) return v;
  const double vx = v.x, vy = v.y, eps = epsilon_;
  double* w = w_.data();
  // Denominators, then weights, in loops of their own so both vectorise.
  bool onPoint = false;
  for (size_t i = 0; i < n; ++i) {
    const double dx = px_[i] - vx, dy = py_[i] - vy;
    // Epsilon bounds the weight near a control and so softens its pull. With epsilon 250, a
    // control 100 pixels away has 250 + 2500 = 2750 and weighs one eleventh of a control at v
    // itself.
    w[i] = eps + 0.25 * (dx * dx + dy * dy);
    onPoint |= w[i] == 0.0;
  }
  if (onPoint) {
    // v on a control point with no regularising term: its destination.
    for (size_t i = 0; i < n; ++i)
      if (w[i] == 0.0) return {static_cast<float>(qx_[i]), static_cast<float>(qy_[i])};
  }
  for (size_t i = 0; i < n; ++i) w[i] = 1.0 / w[i];
  // Two partial sums each (even and odd controls), so the additions do not
  // all wait on one another.
  double sw0 = 0, sw1 = 0, spx0 = 0, spx1 = 0, spy0 = 0, spy1 = 0, sqx0 = 0, sqx1 = 0, sqy0 = 0,
         sqy1 = 0;
  size_t i = 0;
  for (; i + 1 < n; i += 2) {
    sw0 += w[i], sw1 += w[i + 1];
    spx0 += w[i] * px_[i], spx1 += w[i + 1] * px_[i + 1];
    spy0 += w[i] * py_[i], spy1 += w[i + 1] * py_[i + 1];
    sqx0 += w[i] * qx_[i], sqx1 += w[i + 1] * qx_[i + 1];
    sqy0 += w[i] * qy_[i], sqy1 += w[i + 1] * qy_[i + 1];
  }
  if (i < n) {
    sw0 += w[i], spx0 += w[i] * px_[i], spy0 += w[i] * py_[i];
    sqx0 += w[i] * qx_[i], sqy0 += w[i] * qy_[i];
  }
  const double total = sw0 + sw1;
  const double ps_x = (spx0 + spx1) / total, ps_y = (spy0 + spy1) / total;
  const double qs_x = (sqx0 + sqx1) / total, qs_y = (sqy0 + sqy1) / total;
  const double dx = vx - ps_x, dy = vy - ps_y;
  double g0 = 0, g1 = 0, k0 = 0, k1 = 0;
  auto term = [&](size_t j, double& g, double& k) {
    const double hx = px_[j] - ps_x, hy = py_[j] - ps_y;
    const double gx = qx_[j] - qs_x, gy = qy_[j] - qs_y;
    const double dot = dx * hx + dy * hy, cross = dx * hy - dy * hx;
    // g and k gather the direction of v from the centre, as each pair would turn it. For an
    // unmoved pair they reduce to dx and dy times the squared length of h.
    g += w[j] * (gx * dot + gy * cross);
    k += w[j] * (gy * dot - gx * cross);
  };
  for (i = 0; i + 1 < n; i += 2) {
    term(i, g0, k0);
    term(i + 1, g1, k1);
  }
  if (i < n) term(i, g0, k0);
  const double G = g0 + g1, K = k0 + k1;
  const double gk = std::sqrt(G * G + K * K);
  // No direction is left when v lies on the source centre or the terms cancel out; the destination
  // centre is the answer then, and the division by zero is avoided.
  if (!(gk > 0.0) || !std::isfinite(gk)) return {static_cast<float>(qs_x), static_cast<float>(qs_y)};
  const double d = std::sqrt(dx * dx + dy * dy);
  // Only the direction comes from G and K; the distance d to the centre is kept, so the map turns
  // and shifts but does not scale.
  return {static_cast<float>(qs_x + d * G / gk), static_cast<float>(qs_y + d * K / gk)};
}

// Builds a whole map for one point. For many points, keep a StretchMap and call that.
gx_pointf_t StretchMovePoint(gx_pointf_t v, const std::vector<gx_pointf_t>& p,
                             const std::vector<gx_pointf_t>& q, float epsilon) {
  return StretchMap(p, q, epsilon)(v);
}

StretchReach StretchReachOf(const StretchControls& controls) {
  const size_t faceControls = controls.sources.size() > 4 ? controls.sources.size() - 4 : 0;
  float move = 0.0f;
  for (size_t i = 0; i < faceControls && i < controls.destinations.size(); ++i) {
    const float d = StretchDistance(controls.sources[i], controls.destinations[i]);
    if (std::isfinite(d) && d > move) move = d;
  }
  const float f = controls.largestEyeDistance;
  StretchReach reach;
  reach.inner = 0.5f * f + move;
  // With f = 100 and a largest move of 20, the warp is full up to 70 pixels and gone at 170. The
  // 1.0 keeps outer above inner when both f and the move are zero, as the fade divides by their
  // difference.
  reach.outer = reach.inner + std::max({f, 3.0f * move, 1.0f});
  return reach;
}

StretchFrameMap::StretchFrameMap(const StretchControls& controls, float epsilon, int width,
                                 int height)
    : map_(controls.sources, controls.destinations, epsilon),
      reach_(StretchReachOf(controls)),
      width_(width),
      height_(height) {
  const size_t n = std::min(controls.sources.size(), controls.destinations.size());
  // The corners stay in map_ as pins but are left out here; otherwise a point near a frame corner
  // would count as near a face. With no face controls the list is empty and the map returns its
  // input.
  faceSources_.assign(controls.sources.begin(),
                      controls.sources.begin() + static_cast<std::ptrdiff_t>(n > 4 ? n - 4 : 0));
}

gx_pointf_t StretchFrameMap::operator()(gx_pointf_t v) const {
  if (faceSources_.empty()) return v;
  float nearest = StretchDistance(faceSources_[0], v);
  for (const gx_pointf_t& p : faceSources_) nearest = std::min(nearest, StretchDistance(p, v));
  // 1 - smoothstep(inner, outer, nearest), as the grid program has it.
  const float t = std::min(std::max((nearest - reach_.inner) / (reach_.outer - reach_.inner), 0.0f), 1.0f);
  // With inner 70 and outer 170, a point 120 pixels from the nearest source has t = 0.5 and makes
  // half of its move.
  const float fade = 1.0f - t * t * (3.0f - 2.0f * t);
  if (!(fade > 0.0f)) return v;
  const gx_pointf_t m = map_(v);
  gx_pointf_t moved = KeepFrameEdge(v, {v.x + fade * (m.x - v.x), v.y + fade * (m.y - v.y)}, width_, height_);
  // Inside the frame, as the grid's vertices are; a point off the frame
  // does not move across its edge at all.
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  if (v.x >= 0.0f && v.x <= w) moved.x = std::min(std::max(moved.x, 0.0f), w);
  if (v.y >= 0.0f && v.y <= h) moved.y = std::min(std::max(moved.y, 0.0f), h);
  return moved;
}

StretchGrid BuildStretchGrid(int width, int height) {
  StretchGrid grid;
  if (width <= 0 || height <= 0) return grid;
  // Rounded up, with the last column and row set on the frame's edge: a width of 25 at a step of
  // 10 gives 3 columns at x = 0, 10, 20 and 25.
  grid.columns = (width + kStretchGridStep - 1) / kStretchGridStep;
  grid.rows = (height + kStretchGridStep - 1) / kStretchGridStep;
  const float hw = width / 2.0f, hh = height / 2.0f;
  for (int r = 0; r <= grid.rows; ++r) {
    const int y = r == grid.rows ? height : r * kStretchGridStep;
    for (int c = 0; c <= grid.columns; ++c) {
      const int x = c == grid.columns ? width : c * kStretchGridStep;
      const float px = (x - hw) / hw, py = (y - hh) / hh;
      grid.positions.insert(grid.positions.end(), {px, py});
      grid.texCoords.insert(grid.texCoords.end(), {px * 0.5f + 0.5f, py * 0.5f + 0.5f});
    }
  }
  const uint32_t m = static_cast<uint32_t>(grid.columns);
  for (int r = 0; r < grid.rows; ++r)
    for (int c = 0; c < grid.columns; ++c) {
      const uint32_t o = static_cast<uint32_t>(r) * (m + 1) + static_cast<uint32_t>(c);
      // Two triangles per cell, with m + 1 vertices in a row. For 3 columns, the first cell of the
      // second row has o = 4 and gives 4, 8, 5 and 5, 8, 9.
      grid.indices.insert(grid.indices.end(), {o, o + m + 1, o + 1, o + 1, o + m + 1, o + m + 2});
    }
  return grid;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
