// 3 x 3 algebra, the patch warp and normalised cross-correlation.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "object_tracker/matrix.h"

namespace dovoradad {

// The inverse is the transposed cofactor matrix divided by the determinant; a matrix of another
// size is reported and left unchanged.
void Matrix::invert3x3() {
  if (width_ != 3 || height_ != 3) {
    std::cerr << "cannot invert non 3x3 matrices!" << std::endl;
    return;
  }
  // The cofactors are read from a copy because the last loop overwrites this matrix while they are
  // still needed.
  const Matrix m = *this;
  auto a = [&m](int r, int c) { return m.at(c, r); };
  auto cof = [&a](int r, int c) {
    // The two rows left once row r is struck out: 1 and 2 for r = 0, 0 and 2 for r = 1, 0 and 1
    // for r = 2. Columns go the same way.
    const int r0 = r == 0 ? 1 : 0, r1 = r == 2 ? 1 : 2;
    const int c0 = c == 0 ? 1 : 0, c1 = c == 2 ? 1 : 2;
    const float minor = a(r0, c0) * a(r1, c1) - a(r0, c1) * a(r1, c0);
    return ((r + c) % 2 == 0) ? minor : -minor;
  };
  // Expanded along the first column.
  const float det = a(0, 0) * cof(0, 0) + a(1, 0) * cof(1, 0) + a(2, 0) * cof(2, 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) at(c, r) = cof(c, r) / det;  // adjugate: transposed cofactors
}

// A 3 wide, 2 high a times a 4 wide, 3 high b gives a result 4 wide and 2 high. at() takes the
// column first, so at(k, i) is row i, column k.
Matrix multiply(const Matrix& a, const Matrix& b) {
  if (b.height() != a.width()) {
    std::cerr << "cannot multiply incompatible matrices!" << std::endl;
    return Matrix();
  }
  Matrix result(b.width(), a.height(), 0.0f);
  for (int i = 0; i < a.height(); ++i)
    for (int j = 0; j < b.width(); ++j) {
      float sum = 0.0f;
      for (int k = 0; k < a.width(); ++k) sum += a.at(k, i) * b.at(j, k);
      result.at(j, i) = sum;
    }
  return result;
}

// The map from patch positions to frame positions: about the box centre,
// through the inverse of `transform`; empty when it cannot be built.
Matrix Matrix::warpMap(const Matrix& transform, const tld::TrackBox& box) {
  // The half pixel puts the centre on pixel positions: x = 10 with width 5 covers pixels 10 to 14,
  // centre 12.
  const float cx = static_cast<float>(box.x + box.width * 0.5 - 0.5);
  const float cy = static_cast<float>(box.y + box.height * 0.5 - 0.5);
  Matrix to(3, 3, 0.0f), back(3, 3, 0.0f);
  for (int i = 0; i < 3; ++i) to.at(i, i) = back.at(i, i) = 1.0f;
  to.at(2, 0) = cx;
  to.at(2, 1) = cy;
  back.at(2, 0) = -cx;
  back.at(2, 1) = -cy;
  Matrix inverse = transform;
  inverse.invert3x3();
  // The rightmost factor acts first: the box centre moves to the origin, the inverse applies
  // there, and the centre moves back. A transform that is not 3 x 3 fails one of the products,
  // which makes the map empty.
  return multiply(multiply(to, inverse), back);
}

// Sides are limited before the cast, as a float beyond int's range has no defined conversion.
// Fractions are cut (20.9 gives 20), and a negative or NaN side gives 0.
tld::IntBox Matrix::warpSize(const tld::TrackBox& box) {
  return {0, 0, static_cast<int>(std::max(0.0f, std::min(box.width, 65536.0f))),
          static_cast<int>(std::max(0.0f, std::min(box.height, 65536.0f)))};
}

// Bilinear at patch position (i, j); 0 where the map gives no finite place.
float Matrix::warpSample(const Matrix& m, const tld::TrackBox& box, int i, int j) const {
  // Positions outside the frame take the nearest edge pixel; clamping in double also keeps the
  // later casts within int.
  auto clampX = [this](double v) { return std::min(std::max(v, 0.0), width_ - 1.0); };
  auto clampY = [this](double v) { return std::min(std::max(v, 0.0), height_ - 1.0); };
  const double px = box.x + i, py = box.y + j;
  const double u = m.at(0, 0) * px + m.at(1, 0) * py + m.at(2, 0);
  const double v = m.at(0, 1) * px + m.at(1, 1) * py + m.at(2, 1);
  if (!std::isfinite(u) || !std::isfinite(v)) return 0.0f;
  const double fu = std::floor(u), fv = std::floor(v);
  const double du = u - fu, dv = v - fv;
  // At u = 4.25 columns 4 and 5 weigh 0.75 and 0.25; at a whole u both indices are the same
  // column.
  const int x0 = static_cast<int>(clampX(fu)), x1 = static_cast<int>(clampX(std::ceil(u)));
  const int y0 = static_cast<int>(clampY(fv)), y1 = static_cast<int>(clampY(std::ceil(v)));
  return static_cast<float>((1 - dv) * ((1 - du) * at(x0, y0) + du * at(x1, y0)) +
                            dv * ((1 - du) * at(x0, y1) + du * at(x1, y1)));
}

Matrix Matrix::warpPatch(const Matrix& transform, const tld::TrackBox& box) const {
  const Matrix m = warpMap(transform, box);
  const tld::IntBox size = warpSize(box);
  Matrix patch(size.width, size.height, 0.0f);
  // Without a usable map or any pixels the patch keeps its size and stays zero.
  if (m.width() != 3 || m.height() != 3 || empty()) return patch;
  for (int j = 0; j < patch.height(); ++j)
    for (int i = 0; i < patch.width(); ++i) patch.at(i, j) = warpSample(m, box, i, j);
  return patch;
}

void Matrix::warpPatchAt(const Matrix& transform, const tld::TrackBox& box,
                         const std::vector<int32_t>& positions, float* out) const {
  const Matrix m = warpMap(transform, box);
  const tld::IntBox size = warpSize(box);
  // The width test also guards the division below: in a patch 20 wide, position 45 is column 5,
  // row 2.
  const bool usable = m.width() == 3 && m.height() == 3 && !empty() && size.width > 0;
  for (size_t k = 0; k < positions.size(); ++k)
    out[k] = usable ? warpSample(m, box, positions[k] % size.width, positions[k] / size.width) : 0.0f;
}

// The sum of products of deviations from each mean, over the root of the product of their squared
// sums: 1, 2, 3 against 2, 4, 6 gives 4 / sqrt(2 * 8) = 1.
double ncc(const Matrix& a, const Matrix& b) {
  if (a.count() != b.count()) {
    std::cerr << "ncc called for matrices with unequal size!" << std::endl;
    return 0.0;
  }
  const float ma = a.mean(), mb = b.mean();
  double cross = 0.0, sa = 0.0, sb = 0.0;
  for (size_t i = 0; i < a.count(); ++i) {
    const float da = a.data()[i] - ma, db = b.data()[i] - mb;
    cross += da * db;
    sa += da * da;
    sb += db * db;
  }
  // A flat or empty matrix has no deviation to compare, so it scores 0 instead of dividing by
  // zero.
  if (sa == 0.0 || sb == 0.0) return 0.0;
  return cross / std::sqrt(sa * sb);
}

}  // namespace dovoradad
