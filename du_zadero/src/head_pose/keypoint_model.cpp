/*
 * Reads the 3-D face model, fits the face pose with it and smooths 2-D face points between frames.
 * ReadKeypointModelFile loads the bytes into memory and passes them to ReadKeypointModel, which
 * fills the base points and then the candidate sets. EstimateFacePose takes the base points
 * through UpdateContourPoints with a zero rotation, weights the points of the chosen list and
 * leaves the solving to EstimatePoseInImage. The two smoothing filters are independent of the
 * model and keep their state in the caller's history.
 */
#include "head_pose/keypoint_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "dz/regular_file.h"
#include "head_pose/pnp_solver.h"

namespace solve_pose {

namespace {

// Bytes from the read position to the end, or -1 for a stream that cannot
// seek (its blocks are then read in bounded chunks).
int64_t BytesLeft(std::istream& s) {
  const std::streampos pos = s.tellg();
  if (pos < 0) {
    // Clears the error state, otherwise the reads that follow would fail at once.
    s.clear();
    return -1;
  }
  s.seekg(0, std::ios::end);
  const std::streampos end = s.tellg();
  // A failed seek leaves the fail bit set, and seekg back to pos would then do nothing.
  s.clear();
  s.seekg(pos);
  if (end < 0) return -1;
  return static_cast<int64_t>(end - pos);
}

// 0 when the stream had no byte left, 1 for a whole int32, -1 for part of one.
int ReadInt(std::istream& s, int32_t& v) {
  s.read(reinterpret_cast<char*>(&v), sizeof(v));
  // gcount tells a clean end (0 bytes) from a value cut short (1-3 bytes), which the stream state
  // alone does not.
  const std::streamsize got = s.gcount();
  if (got == static_cast<std::streamsize>(sizeof(v))) return 1;
  return got == 0 ? 0 : -1;
}

// A 3 x count block of points. The count is checked against the bytes left
// before anything is allocated; where that is unknown the block grows with
// the data that actually arrives.
bool ReadPoints(std::istream& s, int32_t count, Eigen::MatrixXf& out) {
  // In 64 bits, as a count near 2^31 times 12 bytes does not fit an int32.
  const int64_t bytes = static_cast<int64_t>(count) * 3 * static_cast<int64_t>(sizeof(float));
  const int64_t left = BytesLeft(s);
  if (left >= 0 && bytes > left) return false;
  // Counted in floats. A block of 5000 points is 15000 floats, read as 12288 and then 2712, so a
  // false count on a stream that cannot seek costs at most one chunk beyond the data.
  constexpr int64_t kChunk = 3 * 4096;
  std::vector<float> values;
  const int64_t total = static_cast<int64_t>(count) * 3;
  while (static_cast<int64_t>(values.size()) < total) {
    const int64_t n = std::min(kChunk, total - static_cast<int64_t>(values.size()));
    const size_t at = values.size();
    values.resize(at + static_cast<size_t>(n));
    s.read(reinterpret_cast<char*>(values.data() + at),
           static_cast<std::streamsize>(n * static_cast<int64_t>(sizeof(float))));
    if (s.gcount() != static_cast<std::streamsize>(n * static_cast<int64_t>(sizeof(float))))
      return false;
  }
  // Eigen stores by column, so each three consecutive floats become one point. out is assigned
  // only after the whole block has arrived, and it owns its copy.
  out = Eigen::Map<const Eigen::MatrixXf>(values.data(), 3, count);
  return true;
}

// An offset added to one column of the model points.
struct Correction {
  int point;
  float dx, dy, dz;
};

constexpr Correction kModelCorrection[] = {
    {52, 0.003f, 0.0f, -0.0004f},    {57, 0.002f, -0.001f, -0.0004f},
    {73, 0.002f, -0.001f, -0.0004f}, {56, 0.002f, -0.001f, -0.0004f},
    {55, 0.002f, 0.0f, 0.0f},        {37, 0.001f, -0.001f, 0.0f},
    {67, 0.001f, -0.001f, 0.0f},     {63, -0.001f, -0.001f, -0.0004f},
    {76, -0.001f, -0.001f, -0.0004f}, {62, -0.001f, -0.001f, -0.0004f},
    {61, -0.001f, 0.001f, -0.0004f}, {58, -0.001f, 0.0f, 0.0f},
    {38, -0.001f, -0.001f, 0.0f},    {68, -0.001f, -0.001f, 0.0f},
    {43, 0.0f, 0.0f, 0.0f},          {44, 0.0f, -0.001f, 0.0f},
    {45, 0.0f, -0.001f, 0.0f},       {46, 0.0f, -0.001f, 0.0f},
    {48, 0.001f, -0.001f, 0.0f},     {50, -0.001f, -0.001f, 0.0f},
    {49, 0.0f, 0.0f, 0.0004f},
};

constexpr int kFacePoints = 106;

}  // namespace

bool ReadKeypointModel(KeypointModel& model, std::istream& stream) {
  int32_t count = 0;
  if (ReadInt(stream, count) != 1 || count < 1) return false;
  Eigen::MatrixXf base;
  if (!ReadPoints(stream, count, base)) return false;
  // The base is replaced before any set is read, so a bad set later leaves the new base and the
  // sets completed so far. Sets are appended: start from a model without sets, or set j no longer
  // belongs to point j.
  model.basePoints = std::move(base);
  for (;;) {
    int32_t n = 0;
    const int got = ReadInt(stream, n);
    if (got == 0) return true;  // the data ended after a complete set
    if (got < 0 || n < 1) return false;
    Eigen::MatrixXf set;
    if (!ReadPoints(stream, n, set)) return false;
    model.candidateSets.push_back(std::move(set));
  }
}

bool ReadKeypointModelFile(KeypointModel& model, const std::string& path) {
  // The shipped model is some 30 KB; 16 MiB leaves room for denser sets.
  std::string bytes;
  if (!dz::ReadRegularFile(path.c_str(), &bytes, 16u << 20)) return false;
  // A string stream can seek, so ReadPoints checks every count against the bytes left.
  std::istringstream file(bytes, std::ios::binary);
  return ReadKeypointModel(model, file);
}

int FarthestAlong(const Eigen::MatrixXf& set, const Eigen::Vector3f& direction) {
  int best = -1;
  float bestDot = 0.0f;
  for (Eigen::Index i = 0; i < set.cols(); ++i) {
    const float d = set.col(i).head<3>().dot(direction);
    // The first column is taken whatever its value, so a set whose products are all negative still
    // yields its largest.
    if (best < 0 || d > bestDot) {
      best = static_cast<int>(i);
      bestDot = d;
    }
  }
  return best;
}

int NearestToAxis(const Eigen::MatrixXf& points, Eigen::Vector3f& direction) {
  const float len = direction.norm();
  if (len > 0.0f) direction /= len;
  int best = -1;
  float bestDist = 0.0f;
  for (Eigen::Index i = 0; i < points.cols(); ++i) {
    const Eigen::Vector3f p = points.col(i).head<3>();
    // Length of p without its part along the axis: for the axis (0, 0, 1) and p = (3, 4, 7) it is
    // 5. With a zero direction nothing is removed and the point nearest to the origin wins.
    const float dist = (p - p.dot(direction) * direction).norm();
    if (best < 0 || dist < bestDist) {
      best = static_cast<int>(i);
      bestDist = dist;
    }
  }
  return best;
}

// Column i - 1 of the weights holds the two shares that place point i at arc length i * s, so
// points * weightsOut gives the new points. For points at 0, 1 and 4 on a line and count 2, L is
// 0, 1, 4 and s is 2; the target lies in the second segment with shares 2/3 and 1/3, and 1 * 2/3 +
// 4 * 1/3 = 2.
float ArcLengthWeights(const Eigen::MatrixXf& points, Eigen::MatrixXf& weightsOut, int count) {
  const Eigen::Index m = points.cols();
  weightsOut = Eigen::MatrixXf::Zero(m, std::max(count - 1, 0));
  if (m == 0 || count < 1) return 0.0f;
  std::vector<float> L(static_cast<size_t>(m), 0.0f);
  for (Eigen::Index j = 1; j < m; ++j) L[j] = L[j - 1] + (points.col(j) - points.col(j - 1)).norm();
  const float s = L[m - 1] / static_cast<float>(count);
  int i = 1;
  for (Eigen::Index j = 0; j + 1 < m && i < count; ++j) {
    // A loop, since one long segment can hold several targets. The strict test on the left keeps
    // span above 0, so repeated points cause no division by zero, and a target on a vertex goes to
    // the segment that ends there.
    while (i < count && L[j] < i * s && i * s <= L[j + 1]) {
      const float span = L[j + 1] - L[j];
      weightsOut(j, i - 1) = (L[j + 1] - i * s) / span;
      weightsOut(j + 1, i - 1) = (i * s - L[j]) / span;
      ++i;
    }
  }
  return s;
}

bool UpdateContourPoints(const KeypointModel& model, Eigen::MatrixXf& points,
                         const Eigen::Vector3f& r) {
  // With next to no rotation the base points are taken and true is returned without a comparison.
  if (r.squaredNorm() < FLT_EPSILON) {
    points = model.basePoints;
    return true;
  }
  const Eigen::Index n = model.basePoints.cols();
  // points carries over between calls: a matrix of the right shape keeps its values except where a
  // contour point is replaced below.
  if (points.rows() != 3 || points.cols() != n) points = model.basePoints;
  const Eigen::MatrixXf before = points;
  // The highest set used is 32, so at least 33 sets are needed.
  if (model.candidateSets.size() > 32) {
    Eigen::Vector3f euler;
    ConvertRotationVector(r, euler, 2);
    const float b = euler.y();
    Eigen::Matrix3f M;
    RotationAndDerivatives(r, M, nullptr, nullptr, nullptr);
    // Row 0 of M is the model direction that becomes image x. The farthest candidate along m is
    // the one with the largest x after rotation, along -m the one with the smallest, so the chosen
    // points lie on the outline for this turn.
    const Eigen::Vector3f m = M.row(0).transpose();
    auto replace = [&](int first, int last, const Eigen::Vector3f& direction) {
      // A model with fewer base points than contour sets keeps its points.
      for (int j = first; j <= last && j < n; ++j) {
        const Eigen::MatrixXf& set = model.candidateSets[static_cast<size_t>(j)];
        const int k = FarthestAlong(set, direction);
        if (k >= 0) points.col(j) = set.col(k).head<3>();
      }
    };
    if (b > 1e-4f)
      replace(17, 32, m);
    else if (b < -1e-4f)
      replace(0, 15, -m);
  }
  for (Eigen::Index j = 0; j < n; ++j)
    if ((points.col(j) - before.col(j)).norm() > 1e-4f) return true;
  return false;
}

void EstimateFacePose(const Eigen::MatrixXf& points, Eigen::Vector3f& rvecOut,
                      Eigen::Vector3f& tvecOut, const KeypointModel& model, bool useGuess,
                      int listIndex, int width, int height, float fovyDegrees,
                      unsigned char flags) {
  // Fetched first, so a bad list index throws before the outputs are touched.
  const std::vector<int>& targets = GetPoseTargetIndices(listIndex);
  // Points outside the list keep weight 0 and add nothing to the fit. The solver demands as many
  // weights as image and model points; with other sizes it refuses and leaves both output vectors
  // as they came in.
  Eigen::VectorXf weights = Eigen::VectorXf::Zero(kFacePoints);
  for (int i : targets) weights[i] = 1.0f;
  Eigen::MatrixXf modelPoints;
  UpdateContourPoints(model, modelPoints, Eigen::Vector3f::Zero());
  if (listIndex == 1 && (flags & 1)) {
    for (const Correction& c : kModelCorrection) {
      if (c.point >= modelPoints.cols()) continue;
      modelPoints(0, c.point) += c.dx;
      modelPoints(1, c.point) += c.dy;
      modelPoints(2, c.point) += c.dz;
    }
  }
  EstimatePoseInImage(points, rvecOut, tvecOut, modelPoints, weights, useGuess, width,
                      fovyDegrees, height);
}

}  // namespace solve_pose

const std::vector<int>& GetPoseTargetIndices(int listIndex) {
  static const std::vector<int> kLists[2] = {
      {48, 50, 43, 44, 45, 46, 49, 37, 38, 67, 68, 52, 55, 73, 57, 56, 58, 61, 76, 63, 62},
      {48, 50, 43, 44, 45, 46, 49, 37, 38, 67, 68, 55, 73, 56, 58, 76, 63, 33, 42},
  };
  if (listIndex != 0 && listIndex != 1) throw std::out_of_range("pose target list index");
  return kLists[listIndex];
}

// Pulls each coordinate toward the last filtered frame, more strongly the less it moved. With S =
// 11660, a is 53; with a summed x shift of 10, tx is 43, so a point that moved 4.3 pixels in x
// gets weight 0.1 and moves 0.43.
void SmoothKeypointsAdaptive(Eigen::MatrixXf& points, std::vector<Eigen::MatrixXf>& history) {
  constexpr Eigen::Index kCentre = 46;
  if (history.empty() || points.cols() <= kCentre || points.rows() != 2 ||
      history.front().rows() != points.rows() || history.front().cols() != points.cols()) {
    history.assign(1, points);
    return;
  }
  const Eigen::MatrixXf& q = history.front();
  const Eigen::Index n = points.cols();
  float S = 0.0f, Dx = 0.0f, Dy = 0.0f;
  for (Eigen::Index i = 0; i < n; ++i) {
    S += std::fabs(points(0, i) - points(0, kCentre)) + std::fabs(points(1, i) - points(1, kCentre));
    // Signed sums: jitter in opposite directions cancels, while a shift of the whole face adds up,
    // shrinks tx and ty and so weakens the smoothing.
    Dx += points(0, i) - q(0, i);
    Dy += points(1, i) - q(1, i);
  }
  const float a = S / 220.0f;
  const float tx = a - std::fabs(Dx);
  const float ty = a - 0.25f * std::fabs(Dy);
  for (Eigen::Index i = 0; i < n; ++i) {
    // At or below 0 the whole face is moving, and x stays as measured; y does the same through a
    // weight of 1.
    if (tx > 0.0f) {
      const float wx = std::min(std::fabs(points(0, i) - q(0, i)) / tx, 1.0f);
      points(0, i) = wx * points(0, i) + (1.0f - wx) * q(0, i);
    }
    const float wy = ty > 0.0f ? std::min(std::fabs(points(1, i) - q(1, i)) / ty, 1.0f) : 1.0f;
    points(1, i) = wy * points(1, i) + (1.0f - wy) * q(1, i);
  }
  // Stored only after the loop, because q refers to this same matrix.
  history.front() = points;
}

void SmoothKeypointsBlend(Eigen::MatrixXf& points, std::vector<Eigen::MatrixXf>& history) {
  for (const Eigen::MatrixXf& h : history) {
    if (h.rows() != points.rows() || h.cols() != points.cols()) {
      history.assign(1, points);
      return;
    }
  }
  // The first two frames pass unchanged and fill the history.
  if (history.size() < 2) {
    history.push_back(points);
    return;
  }
  // The previous filtered output, not the raw points: a new 10 after a 5 gives 0.8 * 10 + 0.2 * 5
  // = 9.
  const Eigen::MatrixXf& previous = history[1];
  for (Eigen::Index i = 0; i < points.size(); ++i)
    points(i) = static_cast<float>(0.8 * static_cast<double>(points(i)) +
                                   0.2 * static_cast<double>(previous(i)));
  // Shift before overwriting, or the older entry would be lost.
  history[0] = history[1];
  history[1] = points;
}
