/*
 * Smooths and evenly resamples chains of 2-D points, and supplies small point, line and text
 * helpers. Smoothing drops near-duplicate points, fits one cubic per chord, samples the cubics
 * densely and passes the samples to the arc-length resampler, which picks the requested number of
 * points. A chain that shrinks to one point yields copies of it, and an empty chain yields an
 * empty result.
 */
#include "face_geometry/polyline.h"

#include <cctype>
#include <climits>
#include <cmath>

#include "effect/module_version.h"

namespace dovoradad {

namespace {

// One cubic piece per chord: v(s) = a + b*s + c*s^2 + d*s^3 for 0 <= s <= h.
struct SplineSegment {
  float h;
  float ax, bx, cx, dx;
  float ay, by, cy, dy;
};

float EvaluateCubic(float a, float b, float c, float d, float s) {
  return a + s * b + s * (s * c) + s * (s * (s * d));
}

// Natural spline (zero second derivatives at both ends) over chord lengths.
// The tridiagonal system is diagonally dominant, so elimination without
// pivoting is stable; x and y share the elimination factors.
std::vector<SplineSegment> FitSegments(const Polyline& Q) {
  // Q needs at least two points and no zero-length chord: K would wrap for an empty Q, and the
  // steps below divide by h.
  const size_t K = Q.size() - 1;
  std::vector<SplineSegment> segments(K);
  for (size_t j = 0; j < K; ++j) segments[j].h = point_distance(Q[j], Q[j + 1]);
  std::vector<float> Mx(K + 1, 0.0f), My(K + 1, 0.0f);
  // Mx and My are the second derivatives at the points. With just two points they stay zero and
  // the single piece is a straight line.
  if (K >= 2) {
    const size_t rows = K - 1;
    std::vector<float> super(rows), rx(rows), ry(rows);
    for (size_t j = 0; j < rows; ++j) {
      const float h0 = segments[j].h, h1 = segments[j + 1].h;
      const float sub = h0, diag = 2.0f * (h0 + h1), sup = h1;
      // Row j is the equation for interior point j + 1. For (0,0), (3,4), (6,0) both chords are 5,
      // so gy = 6 * (-0.8 - 0.8) = -9.6, diag = 20 and My[1] = -0.48.
      const float gx = 6.0f * ((Q[j + 2].x - Q[j + 1].x) / h1 - (Q[j + 1].x - Q[j].x) / h0);
      const float gy = 6.0f * ((Q[j + 2].y - Q[j + 1].y) / h1 - (Q[j + 1].y - Q[j].y) / h0);
      if (j == 0) {
        super[0] = sup / diag;
        rx[0] = gx / diag;
        ry[0] = gy / diag;
      } else {
        const float m = diag - sub * super[j - 1];
        super[j] = sup / m;
        rx[j] = (gx - sub * rx[j - 1]) / m;
        ry[j] = (gy - sub * ry[j - 1]) / m;
      }
    }
    // Back substitution starts at the last interior point, whose right neighbour is the zero end
    // value. The loop tests j before decrementing it, so the unsigned index ends correctly at 0.
    Mx[rows] = rx[rows - 1];
    My[rows] = ry[rows - 1];
    for (size_t j = rows - 1; j-- > 0;) {
      Mx[j + 1] = rx[j] - super[j] * Mx[j + 2];
      My[j + 1] = ry[j] - super[j] * My[j + 2];
    }
  }
  for (size_t j = 0; j < K; ++j) {
    SplineSegment& s = segments[j];
    const float h = s.h;
    s.ax = Q[j].x;
    s.ay = Q[j].y;
    // Chosen so that the piece reaches Q[j + 1] at s = h. In the example above by = 0.8 + 0.4 =
    // 1.2 and dy = -0.016, so y(5) = 6 - 2 = 4.
    s.bx = (Q[j + 1].x - Q[j].x) / h - (2.0f * h * Mx[j] + h * Mx[j + 1]) / 6.0f;
    s.by = (Q[j + 1].y - Q[j].y) / h - (2.0f * h * My[j] + h * My[j + 1]) / 6.0f;
    s.cx = Mx[j] / 2.0f;
    s.cy = My[j] / 2.0f;
    s.dx = (Mx[j + 1] - Mx[j]) / (6.0f * h);
    s.dy = (My[j + 1] - My[j]) / (6.0f * h);
  }
  return segments;
}

}  // namespace

Polyline smooth_resample_polyline(const Polyline& P, int count) {
  if (P.empty() || count < 1 || count > INT_MAX / 100) return {};
  Polyline Q{P[0]};
  for (size_t j = 0; j + 1 < P.size(); ++j)
    if (point_distance(P[j + 1], P[j]) > 0.001f) Q.push_back(P[j + 1]);
  // FitSegments needs a chord, so a single remaining point is answered here.
  if (Q.size() == 1) return Polyline(static_cast<size_t>(count), Q[0]);

  const std::vector<SplineSegment> segments = FitSegments(Q);
  const int K = static_cast<int>(segments.size());
  // Samples per segment: count 10 over 4 segments gives 251. The + 1 keeps S at 1 or more when
  // there are more than count * 100 segments.
  const int S = count * 100 / K + 1;
  Polyline dense;
  dense.reserve(static_cast<size_t>(S) * segments.size());
  for (const SplineSegment& seg : segments) {
    const float step = seg.h / static_cast<float>(S);
    // The end of a segment is not sampled because the next one starts there, so a joint is not
    // sampled twice. The last sample lies one step before the last control point.
    for (int k = 0; k < S; ++k) {
      const float s = static_cast<float>(k) * step;
      dense.push_back({EvaluateCubic(seg.ax, seg.bx, seg.cx, seg.dx, s),
                       EvaluateCubic(seg.ay, seg.by, seg.cy, seg.dy, s)});
    }
  }
  return resample_polyline_by_length(dense, count);
}

Polyline resample_polyline_by_length(const Polyline& D, int count) {
  if (D.empty() || count < 1) return {};
  if (D.size() == 1) return Polyline(static_cast<size_t>(count), D[0]);
  const size_t n = D.size();
  std::vector<float> d(n - 1), C(n);
  C[0] = 0.0f;
  for (size_t i = 0; i + 1 < n; ++i) {
    d[i] = point_distance(D[i], D[i + 1]);
    C[i + 1] = C[i] + d[i];
  }
  const float L = C[n - 1];
  Polyline out(static_cast<size_t>(count));
  out[0] = D[0];
  const float spacing = count > 1 ? L / static_cast<float>(count - 1) : 0.0f;
  // j is kept between points because t only grows, so one pass over D is enough. For x = 0, 1, 4
  // and count 5 the spacing is 1; t = 2 moves j to 1, f = 1/3 and x = 2.
  size_t j = 0;
  for (int i = 1; i + 1 < count; ++i) {
    const float t = spacing * static_cast<float>(i);
    while (j + 2 < n && t > C[j + 1]) ++j;  // never past the last segment
    const float f = (t - C[j]) / d[j];
    out[i] = {(1.0f - f) * D[j].x + f * D[j + 1].x, (1.0f - f) * D[j].y + f * D[j + 1].y};
  }
  // The end is copied, not interpolated, so rounding in the summed lengths cannot move it.
  out[count - 1] = D[n - 1];
  return out;
}

float point_distance(gx_pointf_t p, gx_pointf_t q) {
  const float dx = p.x - q.x, dy = p.y - q.y;
  return std::sqrt(dx * dx + dy * dy);
}

// t weights the first point here, whereas w in append_interpolated_face_point weights the second.
gx_pointf_t lerp_point(gx_pointf_t A, gx_pointf_t B, float t) {
  const double rest = 1.0 - static_cast<double>(t);
  return {static_cast<float>(static_cast<double>(t * A.x) + rest * static_cast<double>(B.x)),
          static_cast<float>(static_cast<double>(t * A.y) + rest * static_cast<double>(B.y))};
}

void line_from_points(float x1, float y1, float x2, float y2, LineCoefficients* line) {
  line->x1 = x1;
  line->y1 = y1;
  line->x2 = x2;
  line->y2 = y2;
  // For (1,2) and (3,4) this gives a = -2, b = 2, c = -2, and both points satisfy the equation.
  line->a = y1 - y2;
  line->b = x2 - x1;
  line->c = x1 * y2 - y1 * x2;
}

gx_pointf_t intersect_lines(const LineCoefficients& L1, const LineCoefficients& L2) {
  const float det = L1.a * L2.b - L2.a * L1.b;
  return {(L1.b * L2.c - L2.b * L1.c) / det, (L2.a * L1.c - L1.a * L2.c) / det};
}

gx_pointf_t project_point_on_line(gx_pointf_t P, gx_pointf_t A, gx_pointf_t B) {
  const float dx = A.x - B.x, dy = A.y - B.y;
  if (std::fabs(static_cast<double>(dx)) < 1e-8 && std::fabs(static_cast<double>(dy)) < 1e-8)
    return A;
  // u is 0 at A and -1 at B, and is not clamped, so the foot may lie outside the segment.
  const float u = ((P.x - A.x) * dx + (P.y - A.y) * dy) / (dx * dx + dy * dy);
  return {A.x + u * dx, A.y + u * dy};
}

bool equals_ignore_case(const std::string& s1, const std::string& s2) {
  if (s1.size() != s2.size()) return false;
  // The cast matters because tolower is undefined for negative char values other than EOF.
  for (size_t i = 0; i < s1.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s1[i])) !=
        std::tolower(static_cast<unsigned char>(s2[i])))
      return false;
  return true;
}

bool MajorVersionAtLeast(const std::string& version, int n) {
  return ar::ParseMajorVersion(version) >= n;
}

}  // namespace dovoradad
