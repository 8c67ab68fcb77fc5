#include "compact_track/mirror_fit.h"

#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vizov {

namespace {

// The 106-point face layout: the jaw line 0-32 runs from one ear to the
// other (point i mirrors 32 - i); every other point not listed here lies on
// the face's middle line (the nose bridge, the nose tip, the lips' middles).
constexpr size_t kLayoutPoints = 106;
constexpr int kMirrorPairs[][2] = {
    {33, 42}, {34, 41}, {35, 40}, {36, 39}, {37, 38},            // brows, upper edge
    {64, 71}, {65, 70}, {66, 69}, {67, 68},                      // brows, lower edge
    {47, 51}, {48, 50}, {78, 79}, {80, 81}, {82, 83},            // nose wings
    {52, 61}, {53, 60}, {54, 59}, {55, 58}, {56, 63}, {57, 62},  // eye outlines
    {72, 75}, {73, 76}, {74, 77}, {104, 105},                    // lids' middles, pupils
    {84, 90}, {85, 89}, {86, 88}, {91, 95}, {92, 94},            // outer lip line
    {96, 100}, {97, 99}, {101, 103},                             // inner lip line
};

// The 282-point layout: the 106 points, then four lip runs (106-122,
// 123-139, 140-154, 155-169), each from the image-left mouth corner across;
// the first and the second eye's lids (170-193, 194-217) and iris rings
// (218-236, 237-255); the first and the second brow (256-268, 269-281).
// Lids and brows run from their outer end in and the second ring is the
// first's mirror image point by point, so these pair in order; a lip run
// pairs end to end.
constexpr size_t kAdvancedPoints = 282;
constexpr int kLipRuns[][2] = {{106, 122}, {123, 139}, {140, 154}, {155, 169}};
// (first side's start, second side's start, points a side)
constexpr int kSidePairs[][3] = {{170, 194, 24}, {218, 237, 19}, {256, 269, 13}};

// The table for a fit of `points` points: the 106-point table itself, or
// grown by the further points of the 282-point layout; empty for others.
std::vector<int> table_for(const std::vector<int>& table, size_t points) {
  if (points == table.size()) return table;
  if (table.size() != kLayoutPoints || points != kAdvancedPoints) return {};
  std::vector<int> out = table;
  out.resize(kAdvancedPoints);
  for (const auto& run : kLipRuns)
    for (int i = run[0]; i <= run[1]; ++i) out[static_cast<size_t>(i)] = run[0] + run[1] - i;
  for (const auto& side : kSidePairs)
    for (int k = 0; k < side[2]; ++k) {
      out[static_cast<size_t>(side[0] + k)] = side[1] + k;
      out[static_cast<size_t>(side[1] + k)] = side[0] + k;
    }
  return out;
}

int clamp_to_int(int64_t v) {
  return static_cast<int>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

// Pixel i of a row n wide is pixel n - 1 - i of its mirror image.
float mirror_x(float x, float n) { return (n - 1.f) - x; }

template <typename T>
std::vector<T> renamed(const std::vector<T>& values, const std::vector<int>& table) {
  std::vector<T> out(values.size());
  for (size_t i = 0; i < values.size(); ++i) out[i] = values[static_cast<size_t>(table[i])];
  return out;
}

}  // namespace

std::vector<int> mirror_point_table(const std::vector<imgbase::Point2f>& mean_shape,
                                    float tolerance) {
  if (mean_shape.size() != kLayoutPoints) return {};
  std::vector<int> table(kLayoutPoints);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<int>(i);
  for (size_t i = 0; i <= 32; ++i) table[i] = static_cast<int>(32 - i);
  for (const auto& pair : kMirrorPairs) {
    table[static_cast<size_t>(pair[0])] = pair[1];
    table[static_cast<size_t>(pair[1])] = pair[0];
  }
  double cx = 0.0, cy = 0.0;
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  for (const imgbase::Point2f& p : mean_shape) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    cx += p.x;
    cy += p.y;
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  cx /= static_cast<double>(kLayoutPoints);
  cy /= static_cast<double>(kLayoutPoints);
  // The shape's symmetry line passes through its centroid but need not be
  // upright (a mean face may lean a few degrees). The reflection
  // [[c, s], [s, -c]] of the centred points that best lands each point on its
  // partner maximises c (Hxx - Hyy) + s (Hxy + Hyx).
  double hxx = 0.0, hyy = 0.0, hxy = 0.0, hyx = 0.0;
  for (size_t i = 0; i < kLayoutPoints; ++i) {
    const imgbase::Point2f& p = mean_shape[i];
    const imgbase::Point2f& q = mean_shape[static_cast<size_t>(table[i])];
    hxx += (p.x - cx) * (q.x - cx);
    hyy += (p.y - cy) * (q.y - cy);
    hxy += (p.x - cx) * (q.y - cy);
    hyx += (p.y - cy) * (q.x - cx);
  }
  const double a = hxx - hyy, b = hxy + hyx, r = std::hypot(a, b);
  const double limit = static_cast<double>(tolerance) * (static_cast<double>(hi) - lo);
  if (!(r > 0.0) || !(limit > 0.0)) return {};
  const double c = a / r, s = b / r;
  for (size_t i = 0; i < kLayoutPoints; ++i) {
    const double u = mean_shape[i].x - cx, v = mean_shape[i].y - cy;
    const imgbase::Point2f& q = mean_shape[static_cast<size_t>(table[i])];
    if (!(std::hypot(q.x - (cx + c * u + s * v), q.y - (cy + s * u - c * v)) <= limit)) return {};
  }
  return table;
}

cv_rect_t mirror_rect(const cv_rect_t& rect, int width) {
  return cv_rect_t{clamp_to_int(int64_t{width} - rect.right), rect.top,
                   clamp_to_int(int64_t{width} - rect.left), rect.bottom};
}

int mirror_quarter_turns(int quarter_turns) {
  return (quarter_turns >= 0 && quarter_turns <= 3) ? (4 - quarter_turns) % 4 : quarter_turns;
}

int mirror_degrees(int degrees) {
  return (degrees >= 0 && degrees < 360) ? (360 - degrees) % 360 : degrees;
}

bool unmirror_fit(const std::vector<int>& table, int width, landmarks_result* fit) {
  if (fit == nullptr) return false;
  // A 282-point aligner's mean shape is the 106 points its fits begin with.
  const std::vector<int> names = table_for(table, fit->points.size());
  const size_t n = names.size();
  if (n == 0) return false;
  auto fits_table = [n](size_t size) { return size == 0 || size == n; };
  if (!fits_table(fit->occlusion.size()) || !fits_table(fit->point_scores.size()) ||
      !fits_table(fit->extra_points.size()))
    return false;
  const float w = static_cast<float>(width);
  const float patch_w = static_cast<float>(fit->input_width);
  fit->points = renamed(fit->points, names);
  for (landmark_point& p : fit->points) p.x = mirror_x(p.x, w);
  fit->occlusion = renamed(fit->occlusion, names);
  fit->point_scores = renamed(fit->point_scores, names);
  // The extra points are patch coordinates: they follow the patch's mirror.
  fit->extra_points = renamed(fit->extra_points, names);
  for (landmark_point& p : fit->extra_points) p.x = mirror_x(p.x, patch_w);
  std::swap(fit->eye_score_1, fit->eye_score_2);
  if (fit->matrix.size() >= 9) {
    // M maps the mirror image to its patch; F (x -> w - 1 - x) maps the frame
    // to the mirror image and G (u -> patch_w - 1 - u) the patch to its
    // mirror. The frame's matrix is G M F: a product of two mirrors, a crop
    // that shows the face the right way round.
    float* m = fit->matrix.data();
    for (int r = 0; r < 3; ++r) {
      float* row = m + 3 * r;
      row[2] += (w - 1.f) * row[0];
      row[0] = -row[0];
    }
    for (int c = 0; c < 3; ++c) m[c] = (patch_w - 1.f) * m[6 + c] - m[c];
  }
  return true;
}

}  // namespace vizov
