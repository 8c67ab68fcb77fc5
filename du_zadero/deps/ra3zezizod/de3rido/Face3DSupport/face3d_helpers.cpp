// Stateless helpers of the avatar layer: eye box mapping, eyeball offset
// from key points, the identity test.
#include <cmath>

#include "face3d_support.h"

// Maps the point r[8], r[9] inside a box to two output ranges: across r[4] to r[6] into r[10] to
// r[11], and down r[1] to r[3] into r[12] to r[13]. It returns 0 if a side is under 10; when only
// the height is, *a has already been written.
int MapEyeBoxToRanges(const float* r, float* a, float* b) {
  float w = std::fabs(r[6] - r[4]);
  if (w <= 0.1f) w = 1.0f;
  if (w < 10.0f) return 0;
  const float t = std::fmin(std::fmax((r[8] - r[4]) / w, 0.0f), 1.0f);
  *a = r[10] + t * (r[11] - r[10]);
  float h = std::fabs(r[3] - r[1]);
  if (h <= 0.1f) h = 1.0f;
  if (h < 10.0f) return 0;
  // Stretches the vertical position by 1.5 about the middle before clamping: 0.7 of the height
  // becomes 0.2 * 1.5 + 0.5 = 0.8.
  const float u = std::fmin(std::fmax(((r[9] - r[1]) / h - 0.5f) * 1.5f + 0.5f, 0.0f), 1.0f);
  *b = r[12] + u * (r[13] - r[12]);
  return 1;
}

int EstimateEyeballOffset(const float* points, const float* centres, const float* scores, float* vertical,
                          float* horizontal) {
  float v = 0.0f, h = 0.0f;
  int used = 0;
  const int corners[2][2] = {{52, 55}, {58, 61}};
  for (int eye = 0; eye < 2; ++eye) {
    // Written as a negated test so that a NaN score also skips the eye.
    if (!(scores[eye] > 0.5f)) continue;
    const float ax = points[2 * corners[eye][0]], ay = points[2 * corners[eye][0] + 1];
    const float bx = points[2 * corners[eye][1]], by = points[2 * corners[eye][1] + 1];
    const float dx0 = bx - ax, dy0 = by - ay;
    const float length = std::sqrt(dx0 * dx0 + dy0 * dy0);
    // Coincident corners give no direction to measure along.
    if (!(length > 0.0f)) continue;
    const float dx = dx0 / length, dy = dy0 / length;
    const float ex = centres[2 * eye] - (ax + bx) / 2.0f, ey = centres[2 * eye + 1] - (ay + by) / 2.0f;
    // The offset from the midpoint is split across and along the corner line, scaled as if the
    // corners were 60 apart. Corners (0, 0) and (30, 0) with centre (18, 2) give v = 2 * 60 / 30 =
    // 4 and h = 3 * 60 / 30 = 6.
    v += (ey * dx - ex * dy) * 60.0f / length;
    h += (dx * ex + dy * ey) * 60.0f / length;
    ++used;
  }
  *vertical = 0.0f;
  *horizontal = 0.0f;
  if (used == 0) return 0;
  *vertical = v / float(used);
  *horizontal = h / float(used);
  return 1;
}

int IsIdentityMatrix(const float* m) {
  for (int i = 0; i < 16; ++i) {
    // Elements 0, 5, 10 and 15 form the diagonal, in row or column order alike.
    const bool diagonal = i % 5 == 0;
    const float low = diagonal ? 0.9999f : -0.0001f, high = diagonal ? 1.0001f : 0.0001f;
    // The negated range test makes a NaN element fail too.
    if (!(m[i] >= low && m[i] <= high)) return 0;
  }
  return 1;
}
