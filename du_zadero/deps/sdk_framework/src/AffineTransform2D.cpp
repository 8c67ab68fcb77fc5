// Transforms from point pairs. The systems are single precision: LU with
// complete pivoting for the exact cases (its default rank threshold is the
// largest pivot times size x FLT_EPSILON, 6 or 8 of them here), a thin SVD for
// least squares. Rows hold all u-equations before all v-equations.
#include "AffineTransform2D.h"

#include <Eigen/Dense>
#include <cmath>
#include <string>

#include "dz/assert.h"
#include "dz/eigen_svd.h"

namespace imgbase {

namespace {

using MatX = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>;
using VecX = Eigen::Matrix<float, Eigen::Dynamic, 1>;

// Prints the failed condition, then throws, so code after an IMGBASE_REFUSE can rely on its
// condition. The uses in this code pass the number of points as the exception code.
[[noreturn]] void refuse(const char* file, int line, const char* expr, int code,
                         const std::string& message) {
  dz::assert_print(file, line, expr);
  throw User_Process_Exception(code, message);
}

// A macro, so that file, line and condition text are those of the call site. The message is only
// turned into a string when the condition fails.
#define IMGBASE_REFUSE(cond, code, message) \
  ((cond) ? static_cast<void>(0) : refuse(__FILE__, __LINE__, #cond, code, message))

VecX least_squares(const MatX& A, const VecX& b) {
  Eigen::JacobiSVD<MatX> svd(A, Eigen::ComputeThinU | Eigen::ComputeThinV);
  // Points that are not finite leave the decomposition undefined, and
  // solving with it reads outside its singular values.
  const bool pointsFinite = svd.info() == Eigen::Success && b.allFinite();
  // Each point pair fills two rows, so half the row count restores the number of points: 10 rows
  // give code 5.
  IMGBASE_REFUSE(pointsFinite, static_cast<int>(A.rows() / 2),
                 "points are not finite in the FUNC findNonreflectiveSimilarity");
  // Directions with a negligible singular value are dropped, so a rank-deficient system still gets
  // an answer, the one of smallest norm.
  return svd.solve(b);
}

// Exact or least-squares solution of the point-pair system; false when the
// exact system is rank deficient or holds values that are not finite (LU
// then reports an arbitrary rank and solves to NaN). Least squares refuses
// such points with the documented exception.
bool solve(const MatX& A, const VecX& b, bool exact, VecX& x) {
  if (!exact) {
    x = least_squares(A, b);
    return true;
  }
  if (!A.allFinite() || !b.allFinite()) return false;
  Eigen::FullPivLU<MatX> lu(A);
  // The exact systems are square, so full rank means one solution. Three source points on a line
  // give rank 4 of 6 and end here.
  if (lu.rank() < A.cols()) return false;
  x = lu.solve(b);
  return true;
}

}  // namespace

// Fits u = a x + b y + tx, v = a y - b x + ty and writes row-major 3x3 matrices for both
// directions. Both outputs stay untouched until every check has passed. Mapping (0,0), (1,0) to
// (0,0), (0,1) gives a = 0, b = -1 and no shift.
void findNonreflectiveSimilarity(const Point2f* A, const Point2f* B, int n, float* forward,
                                 float* inverse) {
  IMGBASE_REFUSE(n >= 2, n, "n < 2 in the FUNC findNonreflectiveSimilarity");
  // Coinciding source points leave rotation and scale undetermined (a = b = 0
  // in the exact case, an arbitrary minimum-norm answer in least squares):
  // there is no similarity, and no inverse, to report.
  bool sourcePointsDiffer = false;
  for (int i = 1; i < n && !sourcePointsDiffer; ++i)
    sourcePointsDiffer = A[i].x != A[0].x || A[i].y != A[0].y;
  IMGBASE_REFUSE(sourcePointsDiffer, n,
                 "all source points coincide in the FUNC findNonreflectiveSimilarity");
  bool pointsFinite = true;
  for (int i = 0; i < n; ++i)
    pointsFinite = pointsFinite && std::isfinite(A[i].x) && std::isfinite(A[i].y) &&
                   std::isfinite(B[i].x) && std::isfinite(B[i].y);
  IMGBASE_REFUSE(pointsFinite, n, "points are not finite in the FUNC findNonreflectiveSimilarity");
  MatX M = MatX::Zero(2 * n, 4);
  VecX rhs(2 * n);
  for (int i = 0; i < n; ++i) {
    M.row(i) << A[i].x, A[i].y, 1.0f, 0.0f;
    // Sharing a and b with the u-row, with x negated, is what limits the result to rotation,
    // uniform scale and shift; a reflection cannot be expressed.
    M.row(n + i) << A[i].y, -A[i].x, 0.0f, 1.0f;
    rhs(i) = B[i].x;
    rhs(n + i) = B[i].y;
  }
  VecX r;
  // Two pairs give four equations for four unknowns; more pairs overdetermine them and need least
  // squares.
  if (n == 2) r = Eigen::FullPivLU<MatX>(M).solve(rhs);
  else r = least_squares(M, rhs);
  const float a = r(0), b = r(1), tx = r(2), ty = r(3);
  // D is the squared scale and the determinant of the 2x2 part. It is 0 when the targets coincide
  // and can overflow for huge coefficients; both must be refused before the divisions below.
  const float D = a * a + b * b;
  IMGBASE_REFUSE(D > 0.0f && std::isfinite(D), n,
                 "degenerate points (a*a + b*b == 0) in the FUNC findNonreflectiveSimilarity");
  const float f[9] = {a, b, tx, -b, a, ty, 0.0f, 0.0f, 1.0f};
  // The 2x2 part is transposed and divided by D, and the shift is the negated product of that
  // inverse with (tx, ty). With a = 2, b = 0, tx = 4, D is 4 and the first row is 0.5, 0, -2,
  // which takes 6 back to 1.
  const float g[9] = {a / D, -b / D, (b * ty - a * tx) / D, b / D, a / D, -(b * tx + a * ty) / D,
                      0.0f, 0.0f, 1.0f};
  for (int k = 0; k < 9; ++k) {
    forward[k] = f[k];
    inverse[k] = g[k];
  }
}

// Returns 1 with a row-major 3x3 matrix in out, or 0 with out untouched. An npt of 0 means all
// pairs; a smaller count uses the first npt pairs.
int findAffineTransform(const std::vector<Point2f>& src, const std::vector<Point2f>& dst,
                        float* out, unsigned npt) {
  if (npt == 0) npt = static_cast<unsigned>(src.size());
  IMGBASE_REFUSE(src.size() == dst.size() && npt >= 3 && npt <= src.size(),
                 static_cast<int>(npt), "bad point counts in the FUNC findAffineTransform");
  const int n = static_cast<int>(npt);
  MatX A = MatX::Zero(2 * n, 6);
  VecX b(2 * n);
  for (int i = 0; i < n; ++i) {
    A.row(i) << src[i].x, src[i].y, 1.0f, 0.0f, 0.0f, 0.0f;
    A.row(n + i) << 0.0f, 0.0f, 0.0f, src[i].x, src[i].y, 1.0f;
    b(i) = dst[i].x;
    b(n + i) = dst[i].y;
  }
  VecX m;
  // Only three pairs take the exact path, so only they can return 0; larger sets return 1 or
  // throw.
  if (!solve(A, b, n == 3, m)) return 0;
  const float r[9] = {m(0), m(1), m(2), m(3), m(4), m(5), 0.0f, 0.0f, 1.0f};
  for (int k = 0; k < 9; ++k) out[k] = r[k];
  return 1;
}

int findPerspectiveTransform(const std::vector<Point2f>& src, const std::vector<Point2f>& dst,
                             float* out, unsigned npt) {
  if (npt == 0) npt = static_cast<unsigned>(src.size());
  IMGBASE_REFUSE(src.size() == dst.size() && npt >= 4 && npt <= src.size(),
                 static_cast<int>(npt), "bad point counts in the FUNC findPerspectiveTransform");
  const int n = static_cast<int>(npt);
  MatX A = MatX::Zero(2 * n, 8);
  VecX b(2 * n);
  for (int i = 0; i < n; ++i) {
    const float x = src[i].x, y = src[i].y, u = dst[i].x, v = dst[i].y;
    // Multiplying u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) by its denominator makes it linear in
    // h. For x = 2, y = 0, u = 4 the row reads 2 h0 + h2 - 8 h6 = 4. With more than four pairs,
    // least squares therefore minimises the error of this multiplied form, not the distance
    // between points.
    A.row(i) << x, y, 1.0f, 0.0f, 0.0f, 0.0f, -x * u, -y * u;
    A.row(n + i) << 0.0f, 0.0f, 0.0f, x, y, 1.0f, -x * v, -y * v;
    b(i) = u;
    b(n + i) = v;
  }
  VecX h;
  if (!solve(A, b, n == 4, h)) return 0;
  for (int k = 0; k < 8; ++k) out[k] = h(k);
  out[8] = 1.0f;
  return 1;
}

// Divides the adjugate by the determinant, which must not be zero. All of M is read before the
// first write, so inv may be the same array.
void invertMatrix3x3(const float* M, float* inv) {
  const float a = M[0], b = M[1], c = M[2], d = M[3], e = M[4], f = M[5], g = M[6], h = M[7],
              i = M[8];
  const float A = e * i - f * h, B = -(b * i - c * h), C = b * f - c * e;
  // Expansion along the first column; A, B and C are its cofactors and serve again as the first
  // row of the inverse.
  const float det = a * A + d * B + g * C;
  inv[0] = A / det;
  inv[1] = B / det;
  inv[2] = C / det;
  inv[3] = -(d * i - f * g) / det;
  inv[4] = (a * i - c * g) / det;
  inv[5] = -(a * f - c * d) / det;
  inv[6] = (d * h - e * g) / det;
  inv[7] = -(a * h - b * g) / det;
  inv[8] = (a * e - b * d) / det;
}

// Rotates by angle, in radians, and scales about the centre c, which both matrices leave in place.
// The inverse uses the negated angle and 1 / scale, so scale must not be zero.
void getRotationMatrixPair(const float* c, float* forward, float* inverse, double angle,
                           double scale) {
  const double cx = c[0], cy = c[1];
  auto fill = [&](float* m, double al, double be) {
    const double r[9] = {al,  be, (1 - al) * cx - be * cy, -be, al, be * cx + (1 - al) * cy,
                         0.0, 0.0, 1.0};
    for (int k = 0; k < 9; ++k) m[k] = static_cast<float>(r[k]);
  };
  fill(forward, scale * std::cos(angle), scale * std::sin(angle));
  fill(inverse, std::cos(angle) / scale, std::sin(-angle) / scale);
}

// Carries X from the destination lines to the source lines as a weighted mean over the pairs.
// Position along a line scales with its length, while distance from it is kept: X = (5,2) beside
// (0,0)-(10,0) goes to about (10,2) beside (0,0)-(20,0).
void morph_point_by_lines(const std::vector<MorphLine>& dstLines,
                          const std::vector<MorphLine>& srcLines, const double* X, double* out) {
  double sx = 0.0, sy = 0.0, wsum = 0.0;
  const size_t n = std::min(dstLines.size(), srcLines.size());
  for (size_t i = 0; i < n; ++i) {
    const MorphLine& d = dstLines[i];
    const MorphLine& s = srcLines[i];
    const double dx = d.qx - d.px, dy = d.qy - d.py;
    const double L2 = dx * dx + dy * dy, L = std::sqrt(L2);
    const double ex = X[0] - d.px, ey = X[1] - d.py;
    const double u = (ex * dx + ey * dy) / (L2 + 1e-4);
    const double w = ex * dy - ey * dx;
    const double N = std::sqrt(L2 + 1e-4) + 1e-4;
    // Overshoot past either end, in pixels, and 0 between the ends; the perpendicular distance is
    // then added to it.
    double dist = u > 1 ? N * (u - 1) : (u < 0 ? -N * u : 0.0);
    dist += std::fabs(w / L);
    // Equals L squared over (dist + 0.5) to the fourth, so long and near lines dominate, and the
    // 0.5 keeps the weight finite on the line itself.
    const double weight = std::pow(std::sqrt(L) / (dist + 0.5), 4.0);
    const double fx = s.qx - s.px, fy = s.qy - s.py;
    const double v = w / N / std::sqrt(fx * fx + fy * fy);
    sx += weight * (s.px + u * fx + v * fy);
    sy += weight * (s.py + u * fy - v * fx);
    wsum += weight;
  }
  if (n == 0) {
    out[0] = out[1] = 0.0;
    return;
  }
  out[0] = sx / (wsum + 1e-6);
  out[1] = sy / (wsum + 1e-6);
}

void morph_points_by_lines(int x, int y, int width, int height,
                           const std::vector<MorphLine>& dstLines,
                           const std::vector<MorphLine>& srcLines, int count,
                           const std::vector<Point2f>& in, std::vector<Point2f>& out) {
  const double x0 = x, y0 = y, x1 = x + width, y1 = y + height;
  // The rectangle's edges go into both lists unchanged, so they hold points near the border in
  // place. Later pairs are matched by index, so both lists must grow alike.
  std::vector<MorphLine> d = {{x0, y0, x0, y1}, {x0, y0, x1, y0}, {x1, y0, x1, y1}, {x0, y1, x1, y1}};
  std::vector<MorphLine> s = d;
  const int pairs = std::max(0, std::min({count, static_cast<int>(dstLines.size()),
                                          static_cast<int>(srcLines.size())}));
  d.insert(d.end(), dstLines.begin(), dstLines.begin() + pairs);
  s.insert(s.end(), srcLines.begin(), srcLines.begin() + pairs);
  const int npts = std::max(0, std::min(count, static_cast<int>(in.size())));
  // The vector grows when needed but is not shortened; entries from npts on keep their values.
  if (out.size() < static_cast<size_t>(npts)) out.resize(npts);
  for (int i = 0; i < npts; ++i) {
    const double p[2] = {in[i].x, in[i].y};
    double q[2];
    morph_point_by_lines(d, s, p, q);
    out[i] = Point2f{static_cast<float>(q[0]), static_cast<float>(q[1])};
  }
}

}  // namespace imgbase
