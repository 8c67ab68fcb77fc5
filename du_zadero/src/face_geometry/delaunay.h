// Delaunay triangulation of 2-D points by a sweep-hull over the points in
// order of distance from a seed triangle, with edge flips restoring empty
// circumcircles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dovoradad {

class DelaunayTriangulation {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Triangulates the points (x0, y0, x1, y1, ...; an odd last value is
  // ignored). `coordinates` must outlive the object. Throws std::runtime_error
  // "not triangulation" for fewer than three points not on one line or for a
  // non-finite coordinate, "Cannot link edge" for a broken invariant.
  explicit DelaunayTriangulation(const std::vector<double>& coordinates);

  // Signed area term of the hull (compensated sum).
  double hull_area() const;

  const std::vector<double>& points;
  std::vector<size_t> triangles;  // three point indices per triangle
  std::vector<size_t> opposite_edges;
  std::vector<size_t> hull_before;
  std::vector<size_t> hull_after;
  std::vector<size_t> hull_triangle;
  size_t hull_start = kNone;
  std::vector<size_t> angle_buckets;
  double center_x = 0.0, center_y = 0.0;
  size_t bucket_count = 0;
  std::vector<size_t> flip_stack;

 private:
  double X(size_t i) const { return points[2 * i]; }
  double Y(size_t i) const { return points[2 * i + 1]; }
  size_t bucket_key(double x, double y) const;
  size_t add_triangle(size_t a, size_t b, size_t c, size_t ha, size_t hb, size_t hc);
  void link_edges(size_t a, size_t b);
  void link_one(size_t a, size_t b);
  size_t restore_delaunay(size_t a);
};

}  // namespace dovoradad
