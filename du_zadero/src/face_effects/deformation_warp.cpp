/*
 * Works out where a circular face warp sends points, and packs the warp's tables into texture
 * bytes. WarpDeformationFace handles a whole face: it derives the circle through
 * DeformationCircleOf, which relies on DeformationCentre, then passes the points one by one to
 * WarpDeformationPoint. That function either pushes a point along the offset or remaps its
 * position on a ray from the displaced centre, using DeformRayFraction and the radial table.
 * DeformationTable stands apart from this path and moves no points. No state is kept between
 * calls.
 */
#include "face_effects/deformation_warp.h"

#include <algorithm>
#include <cmath>

#include "gl/frame_edge.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// A zero vector comes back as exactly (0, 0), which DeformationCentre tests for to spot coincident
// points.
gx_pointf_t DeformUnit(float x, float y) {
  const float length = std::sqrt(x * x + y * y);
  return length > 0.0f ? gx_pointf_t{x / length, y / length} : gx_pointf_t{0.0f, 0.0f};
}

bool DeformPositiveFinite(float v) { return std::isfinite(v) && v > 0.0f; }

// Where along its ray from the displaced centre a point lies, 0 at that
// centre and 1 on the circle.
float DeformRayFraction(gx_pointf_t p, const DeformationCircle& c) {
  const float R = c.radius, vx = c.offset.x, vy = c.offset.y;
  const float px = p.x - c.centre.x, py = p.y - c.centre.y;  // relative to C
  if (vx == 0.0f && vy == 0.0f) return std::sqrt(px * px + py * py) / R;
  const float ex = px - vx, ey = py - vy;  // from C + V to the point
  const float along = std::sqrt(ex * ex + ey * ey);
  if (along == 0.0f) return 0.0f;
  // Truncation makes this true for a height difference under one pixel.
  if (std::trunc(vy - py) == 0.0f) {
    // A nearly horizontal ray: the half chord at the offset's height,
    // corrected by the whole pixels of the offset's x.
    if (px == vx) return 0.0f;
    const float chord = std::sqrt(std::max(0.0f, R * R - vy * vy));
    const float shift = std::fabs(std::trunc(vx));
    const bool towards = (ex > 0.0f) == (vx > 0.0f);
    // With R = 100, V = (30, 0) and a point 35 to the right of C + V, the rim is 100 - 30 = 70
    // away on that side, so the fraction is 35 / 70 = 0.5.
    const float reach = towards ? chord - shift : chord + shift;
    return reach > 0.0f ? along / reach : 0.0f;
  }
  // |V + t e| = R for the root t > 0 on the point's side; the point lies at
  // 1 / t of the way.
  const float a = ex * ex + ey * ey, b = 2.0f * (vx * ex + vy * ey), cc = vx * vx + vy * vy - R * R;
  const float disc = b * b - 4.0f * a * cc;
  // While C + V lies inside the circle, cc is negative and the root exists; the negated test also
  // turns NaN into 0.
  if (!(disc > 0.0f)) return 0.0f;
  const float t = (-b + std::sqrt(disc)) / (2.0f * a);
  return t > 0.0f ? 1.0f / t : 0.0f;
}

}  // namespace

bool DeformationCentre(const gx_pointf_t* P, const std::vector<int>& indices, gx_pointf_t& centre) {
  if (indices.size() < 2 || indices.size() > 3) return false;
  for (int i : indices)
    if (i < 0 || i > 105) return false;
  const gx_pointf_t p0 = P[indices[0]], p1 = P[indices[1]];
  if (indices.size() == 2) {
    centre = {(p0.x + p1.x) / 2.0f, (p0.y + p1.y) / 2.0f};
    return true;
  }
  const gx_pointf_t p2 = P[indices[2]];
  const gx_pointf_t u = DeformUnit(p0.x - p1.x, p0.y - p1.y);
  const gx_pointf_t w = DeformUnit(p1.x - p2.x, p1.y - p2.y);
  const float a = (p0.x + p1.x) / 2.0f * u.x + (p0.y + p1.y) / 2.0f * u.y;
  const float b = (p1.x + p2.x) / 2.0f * w.x + (p1.y + p2.y) / 2.0f * w.y;
  // The centre c solves u.c = a and w.c = b, the perpendicular bisectors of the two segments, and
  // k is their determinant. For (0,0), (2,0), (2,2): u = (-1,0), w = (0,-1), a = b = -1 and k = 1,
  // which gives (1,1).
  const float k = u.x * w.y - u.y * w.x;
  if (std::fabs(k) > 1e-5f) {
    centre = {(a * w.y - u.y * b) / k, (u.x * b - a * w.x) / k};
  } else if (u.x == 0.0f && u.y == 0.0f) {
    centre = p1;  // the first two points coincide: no direction to divide by
  } else if (std::fabs(u.y) <= std::fabs(u.x)) {
    // Both fallbacks give a point with u.c = a, so it still lies on the bisector of the first two
    // points. Dividing by the larger component of u keeps the quotient bounded.
    centre = {a / u.x - u.y, u.x};
  } else {
    centre = {u.y, a / u.y - u.x};
  }
  return std::isfinite(centre.x) && std::isfinite(centre.y);
}

bool DeformationCircleOf(const gx_pointf_t* P, const DeformationShape& shape, int rotation,
                         DeformationCircle& circle) {
  if (!DeformPositiveFinite(shape.referenceLength) || !DeformPositiveFinite(shape.deformSize))
    return false;
  if (!DeformationCentre(P, shape.originIndices, circle.centre)) return false;
  const float dx = P[74].x - P[77].x, dy = P[74].y - P[77].y;
  // An eye distance of 120 against a reference of 60 doubles the size: a deformSize of 80 gives a
  // radius of 120 / 60 * 80 * 0.5 = 80 pixels.
  circle.radius = std::sqrt(dx * dx + dy * dy) / shape.referenceLength * shape.deformSize * 0.5f;
  if (!DeformPositiveFinite(circle.radius)) return false;
  static const float kSin[4] = {0.0f, 1.0f, 0.0f, -1.0f}, kCos[4] = {1.0f, 0.0f, -1.0f, 0.0f};
  // The second modulo wraps negative rotations into the table range: -1 becomes 3.
  const int q = ((rotation % 4) + 4) % 4;
  const float cx = shape.centerOffset[0], cy = shape.centerOffset[1];
  // One quarter turn maps a centerOffset of (0.5, 0) to (0, -0.5) radii.
  circle.offset = {circle.radius * (cx * kCos[q] + cy * kSin[q]),
                   circle.radius * (cy * kCos[q] - cx * kSin[q])};
  return std::isfinite(circle.offset.x) && std::isfinite(circle.offset.y);
}

gx_pointf_t WarpDeformationPoint(gx_pointf_t p, const DeformationCircle& c,
                                 const DeformationShape& shape) {
  const float dx = p.x - c.centre.x, dy = p.y - c.centre.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  // Written as a negation so that a NaN distance also returns the point unmoved.
  if (!(d <= c.radius)) return p;
  const float s = d / c.radius;
  gx_pointf_t moved = p;
  if (shape.transfer) {
    // The push fades with the square of the distance: halfway out (s = 0.5) a point takes 0.75 of
    // the offset, and near the rim almost none, so the warp joins the untouched area without a
    // step.
    if (s > 0.0f && s < 1.0f)
      moved = {p.x + c.offset.x * (1.0f - s * s), p.y + c.offset.y * (1.0f - s * s)};
  } else {
    const float rho = DeformRayFraction(p, c);
    const std::vector<float>& table = shape.radialTable;
    const int n = static_cast<int>(table.size());
    int i = 0;
    // Inverse lookup by bisection, so the table must be ascending. It yields an exact match or the
    // entry below rho: for {0, 0.25, 0.5, 0.75} and rho = 0.6 it ends at i = 2, hence t = 2 / 4 =
    // 0.5, and the point moves from 0.6 to 0.5 of its ray.
    if (n > 0) {
      int lo = 0, hi = n - 1;
      bool found = false;
      while (hi > lo + 1) {
        const int mid = lo + (hi - lo) / 2;
        if (table[mid] == rho) {
          i = mid;
          found = true;
          break;
        }
        if (table[mid] > rho)
          hi = mid;
        else
          lo = mid;
      }
      if (!found) i = lo;
    }
    const float t = n > 0 ? static_cast<float>(i) / static_cast<float>(n) : 0.0f;
    const gx_pointf_t dc = {c.centre.x + c.offset.x, c.centre.y + c.offset.y};
    // Dividing by rho stretches the vector from dc out to the rim, and t then picks the new place
    // on it. At rho = 0 there is no direction to scale, so dc itself is used.
    moved = rho != 0.0f ? gx_pointf_t{dc.x + t * (p.x - dc.x) / rho, dc.y + t * (p.y - dc.y) / rho}
                        : dc;
  }
  // A factor of 0 leaves the point where it was, 1 applies the full move, and values between blend
  // the two linearly.
  const float f = shape.deformFactor;
  return {moved.x * f + p.x * (1.0f - f), moved.y * f + p.y * (1.0f - f)};
}

bool WarpDeformationFace(du_zadero_face_t& face, const DeformationShape& shape, int rotation,
                         int width, int height) {
  // Computed once, ahead of the loops, because they overwrite the very points that the centre and
  // radius are measured from.
  DeformationCircle circle;
  if (!DeformationCircleOf(face.face106.points_array, shape, rotation, circle)) return false;
  auto warp = [&](gx_pointf_t& p) {
    p = KeepFrameEdge(p, WarpDeformationPoint(p, circle, shape), width, height);
  };
  for (gx_pointf_t& p : face.face106.points_array) warp(p);
  if (face.p_extra_face_points)
    for (int i = 0; i < face.extra_face_points_count; ++i) warp(face.p_extra_face_points[i]);
  return true;
}

DeformationTableBytes DeformationTable(const std::vector<float>& radial,
                                       const std::vector<float>& offsets, float deformSize) {
  DeformationTableBytes out;
  out.width = static_cast<int>(std::max(radial.size(), offsets.size()));
  out.height = static_cast<int>(!radial.empty()) + static_cast<int>(!offsets.empty());
  if (out.width == 0) return out;
  out.bytes.assign(static_cast<size_t>(out.width) * out.height, 0);
  auto byteOf = [](float v) -> uint8_t {
    // 0.5 becomes floor(127.5) = 127. The upper bound is checked before the cast because
    // converting an out-of-range float to uint8_t is undefined.
    const float b = std::floor(255.0f * v);
    if (!(b > 0.0f)) return 0;  // NaN too
    return b >= 255.0f ? 255 : static_cast<uint8_t>(b);
  };
  // Offsets take row 1 below a radial table, or row 0 when there is none.
  size_t row = 0;
  if (!radial.empty()) {
    for (size_t i = 0; i < radial.size(); ++i) out.bytes[i] = byteOf(radial[i]);
    row = 1;
  }
  for (size_t i = 0; i < offsets.size(); ++i)
    out.bytes[row * out.width + i] = byteOf(offsets[i] / deformSize);
  return out;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
