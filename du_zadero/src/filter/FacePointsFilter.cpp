/*
 * Smooths one face's landmarks in place by pulling them towards a constant-velocity prediction
 * made from its last two outputs. update first fills a history of two frames, then predicts each
 * point, derives a motion limit from the predicted eye-to-mouth distance and blends the table's
 * parts one at a time. Remember stores the points after blending, so a frame's output feeds the
 * next two predictions, and calls must come in frame order for a single face.
 */
#include "filter/FacePointsFilter.h"

#include <algorithm>
#include <cmath>

namespace dovoradad {

namespace {

// Smoothing strength 0.8; the motion limit is this factor times the
// eye-to-mouth distance.
float MotionFactor() {
  static const float k = 0.8f * 0.003f;
  return k;
}

constexpr int kContourPoints = 32;
constexpr int kHighestIndex = 103;

}  // namespace

// Lives for the process: a thread still tracking when the application exits
// must not read a table static destruction has freed.
const std::vector<FacePart>& face_part_table() {
  static const std::vector<FacePart>* const table = new std::vector<FacePart>{
      {"LeftEyebrow", {33, 67, 34, 35, 36, 37, 64, 65, 66}},
      {"LeftEye", {52, 55, 53, 54, 56, 57, 72, 73, 74, 78, 43}},
      {"RightEyebrow", {38, 42, 39, 40, 41, 68, 69, 70, 71}},
      {"RightEye", {58, 61, 59, 60, 62, 63, 75, 76, 77, 79}},
      {"Nose", {82, 83, 45, 46, 47, 48, 49, 50, 51, 80, 81, 44}},
      {"Mouth", {84, 90, 85, 86, 87, 88, 89, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103}},
  };
  return *table;
}

void FacePointsFilter::Remember(const float* points, int count, int stride) {
  std::vector<Point> copy(static_cast<size_t>(std::max(count, 0)));
  for (size_t i = 0; i < copy.size(); ++i)
    copy[i] = {points[i * static_cast<size_t>(stride)], points[i * static_cast<size_t>(stride) + 1]};
  // Dropping the older frame before the push keeps history_[0] the older and history_[1] the
  // newer, which the prediction relies on.
  if (history_.size() == 2) history_.erase(history_.begin());
  history_.push_back(std::move(copy));
}

void FacePointsFilter::update(float* points, int count, int stride) {
  if (points == nullptr || count < 0 || stride < 2) return;
  if (history_.size() < 2) {
    Remember(points, count, stride);
    return;
  }
  const std::vector<Point>& h0 = history_[0];
  const std::vector<Point>& h1 = history_[1];
  const size_t n = std::min({h0.size(), h1.size(), static_cast<size_t>(count)});
  if (n <= static_cast<size_t>(kHighestIndex)) {
    // The part table reaches point 103: such a face cannot be smoothed.
    history_.clear();
    Remember(points, count, stride);
    return;
  }
  auto at = [&](size_t i) -> float* { return points + i * static_cast<size_t>(stride); };
  std::vector<Point> q(n);
  std::vector<float> d(n);
  for (size_t i = 0; i < n; ++i) {
    // Repeats the last step: x at 10 and then 12 predicts 2 * 12 - 10 = 14.
    q[i] = {2 * h1[i].x - h0[i].x, 2 * h1[i].y - h0[i].y};
    const float dx = at(i)[0] - q[i].x, dy = at(i)[1] - q[i].y;
    d[i] = std::sqrt(dx * dx + dy * dy);
  }

  const std::vector<FacePart>& table = face_part_table();
  float ax = 0, ay = 0, bx = 0, by = 0;
  int eyes = 0;
  for (const FacePart& part : table) {
    // The limit comes from predicted points, so a jump in this frame's measurement cannot widen
    // it. Both eyes share one mean over their 21 points.
    if (part.name == "LeftEye" || part.name == "RightEye") {
      for (int j : part.indices) {
        ax += q[static_cast<size_t>(j)].x;
        ay += q[static_cast<size_t>(j)].y;
        ++eyes;
      }
    } else if (part.name == "Mouth") {
      for (int j : part.indices) {
        bx += q[static_cast<size_t>(j)].x;
        by += q[static_cast<size_t>(j)].y;
      }
      bx /= static_cast<float>(part.indices.size());
      by /= static_cast<float>(part.indices.size());
    }
  }
  ax /= static_cast<float>(eyes);
  ay /= static_cast<float>(eyes);
  const float ex = ax - bx, ey = ay - by;
  // A distance of 100 gives a limit of 100 * 0.0024 = 0.24.
  const float u = MotionFactor() * std::sqrt(ex * ex + ey * ey);

  for (const FacePart& part : table) {
    bool still = true;
    // One point beyond the limit releases the whole part, and a NaN distance fails the comparison
    // too.
    for (int j : part.indices) still = still && d[static_cast<size_t>(j)] <= u;
    if (!still) continue;
    for (int j : part.indices) {
      const size_t i = static_cast<size_t>(j);
      // u = 0 lets only points exactly on the prediction through: take 0.
      const float c = u > 0.f ? d[i] / u * 0.5f : 0.f;
      // c runs from 0 on the prediction to 0.5 at the limit. With u = 0.24, a point at 14.12
      // predicted at 14 has c = 0.25 and becomes 14.03.
      at(i)[0] = c * at(i)[0] + (1 - c) * q[i].x;
      at(i)[1] = c * at(i)[1] + (1 - c) * q[i].y;
    }
    if (part.name == "Mouth") {
      // Points 0 to 31 belong to no part of the table, so they follow the mouth: moved halfway to
      // their prediction when it is still, whatever their own distance.
      for (size_t i = 0; i < static_cast<size_t>(kContourPoints); ++i) {
        at(i)[0] = 0.5f * at(i)[0] + 0.5f * q[i].x;
        at(i)[1] = 0.5f * at(i)[1] + 0.5f * q[i].y;
      }
    }
  }
  Remember(points, count, stride);
}

}  // namespace dovoradad
