/*
 * Builds the mesh in the constructor: it picks a compact seed triangle, sorts the points by
 * distance from its circumcentre and adds them one by one to a growing hull. Each new point is
 * joined to the hull edges it can see, and edge flips then repair the triangles behind it.
 * Triangles are stored as half-edges, with opposite_edges pairing the two sides of an edge, while
 * the hull is a linked ring whose entries name their outer half-edge. Flips can move a hull edge
 * to another slot, so mesh and ring must be updated together.
 */
#include "face_geometry/delaunay.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace dovoradad {

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52

// True when p, q, r turn counterclockwise with y up: (0,0), (1,0), (0,1) gives -1. Points on one
// line give false.
bool Orient(double px, double py, double qx, double qy, double rx, double ry) {
  return (qy - py) * (rx - qx) - (qx - px) * (ry - qy) < 0.0;
}

// Squared circumradius, worked out relative to a: (0,0), (2,0), (0,2) gives 2. Points on one line,
// or c equal to a, give DBL_MAX, which the seed search can never pick.
double Circumradius2(double ax, double ay, double bx, double by, double cx, double cy) {
  const double dx = bx - ax, dy = by - ay, ex = cx - ax, ey = cy - ay;
  const double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey, d = dx * ey - dy * ex;
  if (d == 0.0 || std::isnan(d) || cl <= 0.0) return DBL_MAX;
  const double x = (ey * bl - dy * cl) * 0.5 / d, y = (dx * cl - ex * bl) * 0.5 / d;
  return x * x + y * y;
}

// Has no test for a zero determinant; the caller passes only a seed that Circumradius2 accepted.
void Circumcentre(double ax, double ay, double bx, double by, double cx, double cy, double* ox,
                  double* oy) {
  const double dx = bx - ax, dy = by - ay, ex = cx - ax, ey = cy - ay;
  const double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey, d = dx * ey - dy * ex;
  *ox = ax + (ey * bl - dy * cl) * 0.5 / d;
  *oy = ay + (dx * cl - ex * bl) * 0.5 / d;
}

// True when p lies strictly inside the circle through a, b, c. The sign holds only for triangles
// wound so that Orient is false; the reverse winding inverts the answer.
bool InCircle(double ax, double ay, double bx, double by, double cx, double cy, double px,
              double py) {
  const double dx = ax - px, dy = ay - py, ex = bx - px, ey = by - py, fx = cx - px, fy = cy - py;
  const double ap = dx * dx + dy * dy, bp = ex * ex + ey * ey, cp = fx * fx + fy * fy;
  return dx * (ey * cp - bp * fy) - dy * (ex * cp - bp * fx) + ap * (ex * fy - ey * fx) < 0.0;
}

// The tolerance is absolute, so for coordinates above 2 only exactly equal values pass.
bool Same(double x0, double y0, double x1, double y1) {
  return std::fabs(x0 - x1) <= kEpsilon && std::fabs(y0 - y1) <= kEpsilon;
}

[[noreturn]] void NotTriangulation() { throw std::runtime_error("not triangulation"); }

}  // namespace

size_t DelaunayTriangulation::bucket_key(double x, double y) const {
  const double dx = x - center_x, dy = y - center_y;
  const double a = dx / (std::fabs(dx) + std::fabs(dy));
  const double q = (dy > 0.0 ? 3.0 - a : 1.0 + a) / 4.0;
  // A point on the centre itself (0/0) or beyond the double range has no
  // angle: it hashes to bucket 0 instead of indexing outside the buckets.
  if (!(q >= 0.0 && q <= 1.0)) return 0;
  const size_t key = static_cast<size_t>(std::llround(std::floor(static_cast<double>(bucket_count) * q)));
  // Rounding can make q exactly 1 just above the left direction; the key then equals bucket_count
  // and wraps to 0, its neighbour in angle.
  return key < bucket_count ? key : key % bucket_count;
}

DelaunayTriangulation::DelaunayTriangulation(const std::vector<double>& coordinates)
    : points(coordinates) {
  const size_t n = coordinates.size() / 2;
  for (size_t i = 0; i < 2 * n; ++i)
    if (!std::isfinite(coordinates[i])) NotTriangulation();

  double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
  for (size_t i = 0; i < n; ++i) {
    minX = std::min(minX, X(i));
    minY = std::min(minY, Y(i));
    maxX = std::max(maxX, X(i));
    maxY = std::max(maxY, Y(i));
  }
  const double bx = (minX + maxX) / 2.0, by = (minY + maxY) / 2.0;

  size_t i0 = kNone, i1 = kNone, i2 = kNone;
  double best = DBL_MAX;
  for (size_t i = 0; i < n; ++i) {
    const double dx = X(i) - bx, dy = Y(i) - by, d = dx * dx + dy * dy;
    // The kNone test accepts the first point even if its squared distance overflows, so i0 is
    // unset only for empty input.
    if (i0 == kNone || d < best) {
      i0 = i;
      best = d;
    }
  }
  if (i0 == kNone) NotTriangulation();
  best = DBL_MAX;
  for (size_t i = 0; i < n; ++i) {
    if (i == i0) continue;
    const double dx = X(i) - X(i0), dy = Y(i) - Y(i0), d = dx * dx + dy * dy;
    // Requiring d > 0 passes over copies of the first seed; if all points coincide, i1 stays unset
    // and the constructor throws.
    if (d > 0.0 && (i1 == kNone || d < best)) {
      i1 = i;
      best = d;
    }
  }
  if (i1 == kNone) NotTriangulation();
  best = DBL_MAX;
  for (size_t i = 0; i < n; ++i) {
    if (i == i0 || i == i1) continue;
    const double r = Circumradius2(X(i0), Y(i0), X(i1), Y(i1), X(i), Y(i));
    if (r < best) {
      i2 = i;
      best = r;
    }
  }
  if (i2 == kNone) NotTriangulation();
  // Fixes the winding so that Orient is false for the seed. The visibility tests and InCircle both
  // depend on every later triangle keeping it.
  if (Orient(X(i0), Y(i0), X(i1), Y(i1), X(i2), Y(i2))) std::swap(i1, i2);
  Circumcentre(X(i0), Y(i0), X(i1), Y(i1), X(i2), Y(i2), &center_x, &center_y);

  // Distances are computed once; one beyond the double range sorts last
  // (a NaN key would break the ordering the sort relies on).
  std::vector<double> distance(n);
  for (size_t i = 0; i < n; ++i) {
    const double dx = X(i) - center_x, dy = Y(i) - center_y, d = dx * dx + dy * dy;
    distance[i] = std::isnan(d) ? HUGE_VAL : d;
  }
  std::vector<size_t> ids(n);
  std::iota(ids.begin(), ids.end(), size_t{0});
  // Near-to-far order keeps each new point from falling inside the hull built so far. Ties go by
  // x, then y, which puts exact duplicates side by side for the skip in the insertion loop.
  std::sort(ids.begin(), ids.end(), [&](size_t a, size_t b) {
    if (distance[a] < distance[b]) return true;
    if (distance[a] > distance[b]) return false;
    if (X(a) != X(b)) return X(a) < X(b);
    return Y(a) < Y(b);
  });

  bucket_count = static_cast<size_t>(std::llround(std::ceil(std::sqrt(static_cast<double>(n)))));
  angle_buckets.assign(bucket_count, kNone);
  hull_before.assign(n, 0);
  hull_after.assign(n, 0);
  hull_triangle.assign(n, 0);
  hull_start = i0;
  // The ring runs i0, i1, i2 and back. hull_triangle holds the half-edge that leaves each point
  // along the hull, here 0, 1 and 2 of the first triangle.
  hull_after[i0] = i1;
  hull_after[i1] = i2;
  hull_after[i2] = i0;
  hull_before[i2] = i1;
  hull_before[i0] = i2;
  hull_before[i1] = i0;
  hull_triangle[i0] = 0;
  hull_triangle[i1] = 1;
  hull_triangle[i2] = 2;
  angle_buckets[bucket_key(X(i0), Y(i0))] = i0;
  angle_buckets[bucket_key(X(i1), Y(i1))] = i1;
  angle_buckets[bucket_key(X(i2), Y(i2))] = i2;

  // A triangulation of n points has at most 2n - 5 triangles when its hull is a triangle: 10
  // points need up to 15, or 45 half-edges.
  const size_t capacity = 3 * (n < 3 ? 1 : 2 * n - 5);
  triangles.reserve(capacity);
  opposite_edges.reserve(capacity);
  add_triangle(i0, i1, i2, kNone, kNone, kNone);

  double xp = NAN, yp = NAN;
  for (size_t k = 0; k < n; ++k) {
    const size_t i = ids[k];
    const double x = X(i), y = Y(i);
    // A skipped duplicate gets no triangle and never enters the hull, so its index is absent from
    // the mesh.
    if (k > 0 && Same(x, y, xp, yp)) continue;
    xp = x;
    yp = y;
    if (Same(x, y, X(i0), Y(i0)) || Same(x, y, X(i1), Y(i1)) || Same(x, y, X(i2), Y(i2))) continue;

    size_t start = hull_start;  // when no bucket holds a hull point any more
    const size_t key = bucket_key(x, y);
    for (size_t j = 0; j < bucket_count; ++j) {
      const size_t s = angle_buckets[(key + j) % bucket_count];
      // A point that is its own successor has left the hull; its bucket entry is stale and is
      // passed over.
      if (s != kNone && s != hull_after[s]) {
        start = s;
        break;
      }
    }
    // Starts one point early, because the visible stretch may begin before the bucket's point.
    start = hull_before[start];
    size_t e = start, q;
    bool visible = true;
    // Looks for the first hull edge with the new point on its outer side. A full round without one
    // drops the point.
    while (!Orient(x, y, X(e), Y(e), X(hull_after[e]), Y(hull_after[e]))) {
      e = hull_after[e];
      if (e == start) {
        visible = false;
        break;
      }
    }
    if (!visible) continue;

    size_t t = add_triangle(e, i, hull_after[e], kNone, kNone, hull_triangle[e]);
    // Half-edge t + 2 lies on the old hull edge, the only one needing a check. The returned
    // half-edge leaves i along the new hull, even if flips moved it.
    hull_triangle[i] = restore_delaunay(t + 2);
    hull_triangle[e] = t;

    size_t m = hull_after[e];
    // Each further visible edge is covered by a triangle, and m, now enclosed, is marked as
    // removed by pointing to itself.
    while (q = hull_after[m], Orient(x, y, X(m), Y(m), X(q), Y(q))) {
      t = add_triangle(m, i, q, hull_triangle[i], kNone, hull_triangle[m]);
      hull_triangle[i] = restore_delaunay(t + 2);
      hull_after[m] = m;
      m = q;
    }
    // Backward edges need checking only if the first edge tried was visible; otherwise the search
    // has already found the edge before e hidden.
    if (e == start) {
      while (q = hull_before[e], Orient(x, y, X(q), Y(q), X(e), Y(e))) {
        t = add_triangle(q, i, e, kNone, hull_triangle[e], hull_triangle[q]);
        // The result is ignored: it is the inner edge from i to e, while the hull edge from q is t
        // itself.
        restore_delaunay(t + 2);
        hull_triangle[q] = t;
        hull_after[e] = e;
        e = q;
      }
    }
    hull_before[i] = e;
    hull_start = e;
    hull_before[m] = i;
    hull_after[e] = i;
    hull_after[i] = m;
    angle_buckets[bucket_key(x, y)] = i;
    angle_buckets[bucket_key(X(e), Y(e))] = e;
  }
}

// Half-edge t + k runs from corner k to the next corner, so edge / 3 is its triangle. kNone as a
// neighbour marks an outer edge.
size_t DelaunayTriangulation::add_triangle(size_t a, size_t b, size_t c, size_t ha, size_t hb,
                                           size_t hc) {
  const size_t t = triangles.size();
  triangles.push_back(a);
  triangles.push_back(b);
  triangles.push_back(c);
  link_edges(t, ha);
  link_edges(t + 1, hb);
  link_edges(t + 2, hc);
  return t;
}

// Slots may be appended only in sequence, which add_triangle ensures by linking t, t + 1 and t + 2
// in order.
void DelaunayTriangulation::link_one(size_t a, size_t b) {
  if (a == opposite_edges.size())
    opposite_edges.push_back(b);
  else if (a < opposite_edges.size())
    opposite_edges[a] = b;
  else
    throw std::runtime_error("Cannot link edge");
}

void DelaunayTriangulation::link_edges(size_t a, size_t b) {
  link_one(a, b);
  if (b != kNone) link_one(b, a);
}

// Flips edge a if the far corner of the neighbouring triangle lies in this triangle's circle, then
// checks the two edges that the flip exposed. One is handled next and the other waits on a stack,
// which replaces recursion.
size_t DelaunayTriangulation::restore_delaunay(size_t a) {
  size_t depth = 0;
  flip_stack.clear();
  // With rounded in_circle values a pair of triangles can test illegal both
  // ways round; a bound on the flips keeps that from cycling for ever.
  size_t flips_left = std::max<size_t>(64, triangles.size());
  for (;;) {
    const size_t b = opposite_edges[a];
    const size_t a0 = a - a % 3;
    // Finds the other edges of the same triangle: for a = 5, a0 is 3, ar is 4 and al is 3.
    const size_t ar = a0 + (a + 2) % 3;
    bool illegal = false;
    size_t b0 = 0, al = 0, bl = 0, p0 = 0, p1 = 0;
    if (b != kNone && flips_left > 0) {
      b0 = b - b % 3;
      al = a0 + (a + 1) % 3;
      bl = b0 + (b + 2) % 3;
      p0 = triangles[ar];
      const size_t pr = triangles[a], pl = triangles[al];
      p1 = triangles[bl];
      illegal = InCircle(X(p0), Y(p0), X(pr), Y(pr), X(pl), Y(pl), X(p1), Y(p1));
    }
    // Legal edges, hull edges and a spent flip budget all end here; the stack then drains and the
    // last ar is returned.
    if (!illegal) {
      if (depth == 0) return ar;
      a = flip_stack[--depth];
      continue;
    }
    --flips_left;
    triangles[a] = p1;
    triangles[b] = p0;
    const size_t hbl = opposite_edges[bl];
    // The outer edge at bl is about to move to slot a, so the ring entry naming bl must follow or
    // later triangles would attach to an inner edge.
    if (hbl == kNone) {
      size_t e = hull_start;
      do {
        if (hull_triangle[e] == bl) {
          hull_triangle[e] = a;
          break;
        }
        e = hull_before[e];
      } while (e != hull_start);
    }
    link_edges(a, hbl);
    link_edges(b, opposite_edges[ar]);
    link_edges(ar, bl);
    const size_t br = b0 + (b + 1) % 3;
    if (depth == flip_stack.size())
      flip_stack.push_back(br);
    else
      flip_stack[depth] = br;
    ++depth;
  }
}

// Sums trapezoids along the ring, giving twice the enclosed area, positive for the winding used
// here. A right triangle with unit legs gives 1. The term c collects the rounding loss of each
// addition.
double DelaunayTriangulation::hull_area() const {
  if (hull_start == kNone) return 0.0;
  double s = 0.0, c = 0.0;
  size_t e = hull_start;
  bool first = true;
  do {
    const size_t b = hull_before[e];
    const double k = (X(e) - X(b)) * (Y(e) + Y(b));
    if (first) {
      s = k;
      first = false;
    } else {
      const double m = s + k;
      c += std::fabs(s) >= std::fabs(k) ? (s - m) + k : (k - m) + s;
      s = m;
    }
    e = hull_after[e];
  } while (e != hull_start);
  return s + c;
}

}  // namespace dovoradad
