// Face key-point model: the stream reader on good and malformed data, contour
// preparation, the two point filters against a plain transcription, and the
// face pose entry on points projected from known poses.
#include "head_pose/keypoint_model.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>

#include "head_pose/pnp_solver.h"
#include "pose_test_kit.h"

namespace {

using solve_pose::KeypointModel;
using solve_pose::ReadKeypointModel;

// Each value goes in as its four raw bytes in the machine's own byte order, with no separator.
// Joined with Floats this builds a model stream: a count, then three floats per point, so
// Ints({2}) + Floats(6, 1.5f) is 4 + 24 = 28 bytes.
std::string Ints(std::initializer_list<int32_t> v) {
  std::string s;
  for (int32_t x : v) s.append(reinterpret_cast<const char*>(&x), 4);
  return s;
}
// n counts floats, not points: a block of k points needs n = 3 * k, and a smaller n makes a block
// that is cut short.
std::string Floats(size_t n, float value) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.append(reinterpret_cast<const char*>(&value), 4);
  return s;
}

// A stream buffer that cannot seek, so the reader cannot learn the size.
class ForwardOnlyBuffer : public std::streambuf {
 public:
  // The get area covers the whole string at once. The default underflow then reports end of file
  // after the last byte, and the default seekoff reports failure, which is what makes the buffer
  // forward only.
  explicit ForwardOnlyBuffer(std::string bytes) : bytes_(std::move(bytes)) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

 private:
  // The get area points into this string, so it must live as long as the buffer and must not be
  // changed after construction.
  std::string bytes_;
};

// Each row is read twice, once from a seekable stream and once from a forward-only one. A reader
// that checks counts against the stream's size has to reach the same verdict when that size is
// unknown.
TEST(KeypointModelReader, StreamsAsTable) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    // Columns expected in basePoints afterwards, on failure too: 0 if the base block itself is
    // refused, 2 if the base was read and a later set is refused.
    long basePoints;
    // Compared only for rows that succeed.
    size_t sets;
  };
  const std::string base2 = Ints({2}) + Floats(6, 1.5f);
  const Case cases[] = {
      {"count and base points only", base2, true, 2, 0},
      {"two sets", base2 + Ints({1}) + Floats(3, 2.0f) + Ints({3}) + Floats(9, 3.0f), true, 2, 2},
      {"empty stream", "", false, 0, 0},
      {"count 0", Ints({0}), false, 0, 0},
      {"negative count", Ints({-5}) + Floats(6, 1.0f), false, 0, 0},
      {"count beyond the data", Ints({1 << 30}) + Floats(6, 1.0f), false, 0, 0},
      {"largest count", Ints({INT32_MAX}), false, 0, 0},
      {"base block cut short", Ints({3}) + Floats(8, 1.0f), false, 0, 0},
      {"first set count 0", base2 + Ints({0}), false, 2, 0},
      {"set count negative", base2 + Ints({-1}) + Floats(3, 1.0f), false, 2, 0},
      {"set cut short", base2 + Ints({2}) + Floats(5, 1.0f), false, 2, 0},
      {"set count beyond the data", base2 + Ints({1 << 29}), false, 2, 0},
      {"partial set count", base2 + std::string("\x01\x00", 2), false, 2, 0},
  };
  for (const Case& c : cases) {
    for (bool seekable : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.name << (seekable ? "" : " (forward only)"));
      // A new model for each run, so the 0 columns expected after a refused base block cannot be
      // hidden by points from the run before.
      KeypointModel model;
      bool ok;
      if (seekable) {
        std::istringstream in(c.bytes);
        ok = ReadKeypointModel(model, in);
      } else {
        ForwardOnlyBuffer buffer(c.bytes);
        std::istream in(&buffer);
        ok = ReadKeypointModel(model, in);
      }
      EXPECT_EQ(ok, c.ok);
      EXPECT_EQ(model.basePoints.cols(), c.basePoints);
      if (c.ok) {
        EXPECT_EQ(model.candidateSets.size(), c.sets);
      }
    }
  }
  // The table checks sizes; this read checks that the values land in 3-row matrices, with the base
  // block's 1.5 and the set's 2.0 kept apart.
  KeypointModel model;
  std::istringstream in(base2 + Ints({1}) + Floats(3, 2.0f));
  ASSERT_TRUE(ReadKeypointModel(model, in));
  EXPECT_EQ(model.basePoints, Eigen::MatrixXf::Constant(3, 2, 1.5f));
  EXPECT_EQ(model.candidateSets.at(0), Eigen::MatrixXf::Constant(3, 1, 2.0f));
  // A path that cannot be opened is reported through the return value, as malformed data is, and
  // not by an exception.
  EXPECT_FALSE(solve_pose::ReadKeypointModelFile(model, "/nonexistent/faceKeypoints.bin"));
}

// The base count and a set count at the edges of their range, on data that
// holds two points for each: one past that, or any count below 1, fails.
TEST(KeypointModelReader, CountsSweptAtTheirRange) {
  // The value 3 is the closest miss: it needs nine floats where six follow. INT32_MIN and
  // INT32_MAX would overflow a 32-bit product of count, 3 and 4, so the size check has to survive
  // them as well.
  for (const bool inSet : {false, true})
    for (const int32_t v : {int32_t(0), int32_t(-1), INT32_MIN, INT32_MAX, int32_t(3)})
      for (const bool seekable : {true, false}) {
        SCOPED_TRACE(::testing::Message() << (inSet ? "set " : "base ") << v
                                          << (seekable ? "" : " (forward only)"));
        // For a set count the base block is a valid one of two points, so the failure can come
        // only from the set. For a base count the stream ends after the six floats.
        const std::string bytes = Ints({inSet ? 2 : v}) + Floats(6, 1.5f) +
                                  (inSet ? Ints({v}) + Floats(6, 2.0f) : std::string());
        KeypointModel model;
        ForwardOnlyBuffer buffer(bytes);
        std::istringstream seekableIn(bytes);
        // Both streams are built over the same bytes, but one of them is read in each run.
        std::istream forwardIn(&buffer);
        EXPECT_FALSE(ReadKeypointModel(model, seekable ? static_cast<std::istream&>(seekableIn)
                                                       : forwardIn));
        // A set that is refused must not stay behind as a half-filled entry.
        EXPECT_TRUE(model.candidateSets.empty());
      }
}

// The 33 candidate sets belong to the contour columns 0 to 32, and the first candidate of each set
// is the base point itself. Regenerating the model data has to keep that pairing, because sets are
// matched to base points by index.
TEST(KeypointModelReader, BuiltInModelHasTheFaceLayout) {
  const KeypointModel& model = pose_test::FaceModel();
  ASSERT_EQ(model.basePoints.rows(), 3);
  ASSERT_EQ(model.basePoints.cols(), 106);
  EXPECT_EQ(model.candidateSets.size(), 33u);
  // Metres: a face about 16 cm across, the nose tip in front of the cheeks.
  const float width = model.basePoints.row(0).maxCoeff() - model.basePoints.row(0).minCoeff();
  EXPECT_GT(width, 0.1f);
  EXPECT_LT(width, 0.25f);
  // Model z grows towards the front of the face, so the nose tip (46) must have a larger z than
  // the contour point 0.
  EXPECT_GT(model.basePoints(2, 46), model.basePoints(2, 0));
  for (int j = 0; j <= 32; ++j) EXPECT_EQ(model.candidateSets[j].col(0), model.basePoints.col(j));
}

// The pose is the turn that best lays the model over tracked points, so the
// model's heights must be those of real faces: a nose or brows drawn at the
// wrong height read as a pitched head. Heights below (+) or above (-) the
// pupils and depths in front of them, in eye spacings (adult faces: the eyes
// 60-65 mm apart).
TEST(KeypointModelReader, BuiltInModelHasAnAdultFacesProportions) {
  const Eigen::MatrixXf& p = pose_test::FaceModel().basePoints;
  ASSERT_EQ(p.cols(), 106);
  // The midpoint of points 104 and 105 is the origin for the heights and depths below.
  const Eigen::Vector3f pupils = 0.5f * (p.col(104) + p.col(105));
  // Signed on purpose: swapping the two pupils would make it negative and fail the lower bound.
  const float spacing = p(0, 105) - p(0, 104);
  EXPECT_GT(spacing, 0.055f);
  EXPECT_LT(spacing, 0.07f);
  // Model y points up, so a point lower than the pupils gives a positive value. Dividing by the
  // spacing removes the face's size: 0.04 m lower at a spacing of 0.0625 m is 0.64.
  auto below = [&](int i) { return (pupils.y() - p(1, i)) / spacing; };
  // Positive towards the front, negative for points that lie behind the pupils.
  auto front = [&](int i) { return (p(2, i) - pupils.z()) / spacing; };
  // One measured proportion with the inclusive bounds it has to stay within.
  struct Range {
    const char* what;
    float value, low, high;
  };
  // Rows that speak of above or behind negate the helper, so the bounds can be written as positive
  // numbers. The mouth's height is the mean of points 98 and 102.
  const Range rows[] = {
      {"middle of the left brow's upper edge above the pupils", -below(35), 0.25f, 0.45f},
      {"inner end of the right brow above the pupils", -below(38), 0.2f, 0.4f},
      {"top of the nose bridge near the eyes' line", below(43), -0.15f, 0.15f},
      {"nose tip below the pupils", below(46), 0.55f, 0.75f},
      {"lower edge of the nose below the pupils", below(49), 0.65f, 0.8f},
      {"mouth below the pupils", 0.5f * (below(98) + below(102)), 0.95f, 1.2f},
      {"chin below the pupils", below(16), 1.6f, 2.0f},
      {"face width beside the eyes", (p(0, 32) - p(0, 0)) / spacing, 2.0f, 2.4f},
      {"nose tip in front of the pupils", front(46), 0.4f, 0.65f},
      {"brow ridge in front of the pupils", front(37), 0.1f, 0.4f},
      {"upper lip in front of the pupils", front(87), 0.1f, 0.35f},
      {"outer eye corner behind the pupil", -front(52), 0.05f, 0.25f},
      {"face's side behind the pupils", -front(0), 0.6f, 1.2f},
  };
  for (const Range& r : rows) {
    EXPECT_GE(r.value, r.low) << r.what;
    EXPECT_LE(r.value, r.high) << r.what;
  }
  // The bridge runs evenly down to the tip and comes forward as it goes.
  for (int i = 44; i <= 46; ++i) {
    // Points 43 to 46 make three steps, and each should take a third of the drop. With the bridge
    // at 0.05 and the tip at 0.65 a step is 0.2, give or take 0.02.
    EXPECT_NEAR(below(i) - below(i - 1), (below(46) - below(43)) / 3.0f, 0.02f) << i;
    // A step may fall back by less than 0.02 eye spacings, which leaves room for rounding in the
    // model's coordinates.
    EXPECT_GT(front(i), front(i - 1) - 0.02f) << i;
  }
}

// Indices on both sides of the valid range throw, and the same exception must come out of
// EstimateFacePose when it is given list 2.
TEST(PoseTargetLists, ListsAndOutOfRange) {
  EXPECT_EQ(GetPoseTargetIndices(0).size(), 21u);
  EXPECT_EQ(GetPoseTargetIndices(1).size(), 19u);
  EXPECT_EQ(GetPoseTargetIndices(1).back(), 42);
  EXPECT_THROW(GetPoseTargetIndices(2), std::out_of_range);
  EXPECT_THROW(GetPoseTargetIndices(-1), std::out_of_range);
  Eigen::Vector3f r(1, 1, 1), t(2, 2, 2);
  EXPECT_THROW(solve_pose::EstimateFacePose(Eigen::MatrixXf::Zero(2, 106), r, t, pose_test::FaceModel(),
                                            false, 2, 640, 480, 40.0f, 0),
               std::out_of_range);
  // The exception comes before the output is written, so a caller that catches it still holds its
  // earlier rotation.
  EXPECT_EQ(r, Eigen::Vector3f(1, 1, 1));
}

TEST(UpdateContourPoints, ZeroTurnGivesBasePointsAndTurnsPickSilhouettes) {
  const KeypointModel& model = pose_test::FaceModel();
  // The wrong shape is deliberate: the call has to replace the matrix, giving 3 x 106 whatever was
  // passed in.
  Eigen::MatrixXf points = Eigen::MatrixXf::Ones(2, 7);
  // A turn of 2e-4 radians counts as no turn, so the result is the base points exactly and not an
  // approximation of them.
  EXPECT_TRUE(solve_pose::UpdateContourPoints(model, points, Eigen::Vector3f(2e-4f, 0, 0)));
  EXPECT_EQ(points, model.basePoints);

  // The sign of the yaw chooses the half of the contour that is replaced: columns 17 to 32 for a
  // positive one, 0 to 15 for a negative one. Column 16, the chin, stays at its base point in
  // both.
  for (float yaw : {0.5f, -0.5f}) {
    SCOPED_TRACE(yaw);
    points = model.basePoints;
    EXPECT_TRUE(solve_pose::UpdateContourPoints(model, points, Eigen::Vector3f(0, yaw, 0)));
    Eigen::Matrix3f M;
    // Null pointers skip the derivatives; only the matrix is wanted here.
    solve_pose::RotationAndDerivatives(Eigen::Vector3f(0, yaw, 0), M, nullptr, nullptr, nullptr);
    // M already includes the flip of y and z, so its first row dotted with a model point gives the
    // point's camera x before the translation. The farthest candidate along that row is the
    // rightmost one, and negating the row finds the leftmost.
    const Eigen::Vector3f m = yaw > 0 ? Eigen::Vector3f(M.row(0).transpose())
                                      : Eigen::Vector3f(-M.row(0).transpose());
    const int first = yaw > 0 ? 17 : 0, last = yaw > 0 ? 32 : 15;
    for (int j = 0; j < 106; ++j) {
      if (j >= first && j <= last) {
        const Eigen::MatrixXf& set = model.candidateSets[j];
        // Exact equality holds because a candidate column is copied, not blended or moved.
        EXPECT_EQ(points.col(j), set.col(solve_pose::FarthestAlong(set, m))) << j;
      } else {
        EXPECT_EQ(points.col(j), model.basePoints.col(j)) << j;
      }
    }
  }
  // More contour sets than base points: the missing columns are left alone.
  KeypointModel small;
  // Twenty base columns against forty sets, so the number of sets cannot be used as the bound when
  // columns are written.
  small.basePoints = Eigen::MatrixXf::Ones(3, 20);
  small.candidateSets.assign(40, Eigen::MatrixXf::Constant(3, 2, 0.5f));
  // An empty set has no farthest point, and FarthestAlong answers -1 for it. Column 3 lies in the
  // half that a negative yaw replaces, so it must keep its base value rather than be read from
  // index -1.
  small.candidateSets[3] = Eigen::MatrixXf(3, 0);
  points = small.basePoints;
  EXPECT_TRUE(solve_pose::UpdateContourPoints(small, points, Eigen::Vector3f(0, -0.4f, 0)));
  EXPECT_EQ(points.cols(), 20);
  EXPECT_EQ(points.col(3), small.basePoints.col(3));
  // A turn about x alone that is too large to count as zero returns false, unlike the 2e-4 turn
  // above.
  EXPECT_FALSE(solve_pose::UpdateContourPoints(small, points, Eigen::Vector3f(0.4f, 0, 0)));
}

// The columns are (0,0,1), (1,0,0) twice and (-2,0,0). Along x they score 0, 1, 1 and -2, so index
// 1 wins over its equal at index 2.
TEST(PointSearch, FarthestNearestAndArcWeights) {
  Eigen::MatrixXf set(3, 4);
  set << 0, 1, 1, -2,  //
      0, 0, 0, 0,      //
      1, 0, 0, 0;
  EXPECT_EQ(solve_pose::FarthestAlong(set, Eigen::Vector3f::UnitX()), 1);  // first on ties
  // Callers have to test for -1 before they use the result as a column.
  EXPECT_EQ(solve_pose::FarthestAlong(Eigen::MatrixXf(3, 0), Eigen::Vector3f::UnitX()), -1);
  // The direction is passed with length 5 to show that it is normalised in place. Column 0 lies on
  // the z axis itself, at distance 0.
  Eigen::Vector3f dir(0, 0, 5);
  EXPECT_EQ(solve_pose::NearestToAxis(set, dir), 0);
  EXPECT_EQ(dir, Eigen::Vector3f::UnitZ());

  Eigen::MatrixXf line(2, 3), w;
  line << 0, 1, 3, 0, 0, 0;
  // The polyline through x = 0, 1 and 3 has length 3, and four equal parts give the returned step
  // of 0.75.
  EXPECT_FLOAT_EQ(solve_pose::ArcLengthWeights(line, w, 4), 0.75f);
  // One row per source point and one column per inner target: four parts have three inner division
  // points, and the two ends are not included.
  ASSERT_EQ(w.rows(), 3);
  ASSERT_EQ(w.cols(), 3);
  // Targets at 0.75, 1.5, 2.25 along the polyline.
  const Eigen::MatrixXf expected = (Eigen::MatrixXf(3, 3) << 0.25f, 0, 0, 0.75f, 0.75f, 0.375f, 0,
                                    0.25f, 0.625f)
                                       .finished();
  // Each column sums to 1 and mixes the ends of the segment its target falls in. The target at 1.5
  // is a quarter of the way from 1 to 3, hence 0.75 and 0.25.
  EXPECT_TRUE(w.isApprox(expected, 1e-6f)) << w;
}

// Plain transcriptions of the two filters.
void AdaptiveReference(std::vector<float>& p, const std::vector<float>& q, int n) {
  // p holds the new points and q the previous ones, as x, y pairs. S sums distances to point 46, a
  // measure of the face's size. Dx and Dy are signed sums, so random jitter largely cancels while
  // a shift of the whole face adds up.
  float S = 0, Dx = 0, Dy = 0;
  for (int i = 0; i < n; ++i) {
    S += std::fabs(p[2 * i] - p[2 * 46]) + std::fabs(p[2 * i + 1] - p[2 * 46 + 1]);
    Dx += p[2 * i] - q[2 * i];
    Dy += p[2 * i + 1] - q[2 * i + 1];
  }
  // The thresholds grow with the face and shrink with its overall motion, so a moving face is
  // smoothed less. Vertical motion counts a quarter as much as horizontal.
  const float a = S / 220.0f, tx = a - std::fabs(Dx), ty = a - 0.25f * std::fabs(Dy);
  // Must stay a second loop: the sums above need every point before any is overwritten.
  for (int i = 0; i < n; ++i) {
    if (tx > 0) {
      // With tx = 10, a move of 4 weighs 0.4 and ends 1.6 from the old position; a move of 10 or
      // more has weight 1 and passes whole.
      const float wx = std::min(std::fabs(p[2 * i] - q[2 * i]) / tx, 1.0f);
      p[2 * i] = wx * p[2 * i] + (1 - wx) * q[2 * i];
    }
    // A threshold at or below zero gives weight 1, so y passes as it came; testing ty first also
    // avoids dividing by zero.
    const float wy = ty > 0 ? std::min(std::fabs(p[2 * i + 1] - q[2 * i + 1]) / ty, 1.0f) : 1.0f;
    p[2 * i + 1] = wy * p[2 * i + 1] + (1 - wy) * q[2 * i + 1];
  }
}

// The two filters run as a chain, the blend taking the adaptive filter's output, while the
// reference keeps its own history beside them. The comparison covers the start-up frames as well
// as the steady state.
TEST(KeypointFilters, MatchPlainTranscriptionOverFrames) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> jitter(-1.5f, 1.5f), place(100.0f, 400.0f);
  Eigen::MatrixXf frame(2, 106);
  for (Eigen::Index i = 0; i < frame.size(); ++i) frame(i) = place(rng);
  std::vector<Eigen::MatrixXf> adaptiveHistory, blendHistory;
  std::vector<float> refAdaptivePrev, refBlend[2];
  for (int f = 0; f < 8; ++f) {
    SCOPED_TRACE(f);
    Eigen::MatrixXf input = frame;
    for (Eigen::Index i = 0; i < input.size(); ++i) input(i) += jitter(rng);
    // A shift of 40 over 106 points makes Dx about 4240, while S / 220 stays near 300 at most for
    // points spread over this square. So tx is negative and x is left alone.
    if (f == 5) input.row(0).array() += 40.0f;  // a whole-face shift passes unfiltered

    // Eigen stores a 2 x N matrix by columns, so the copy is already in the x, y order the
    // reference expects.
    std::vector<float> ref(input.data(), input.data() + input.size());
    if (f > 0) AdaptiveReference(ref, refAdaptivePrev, 106);
    // The filtered points become the history, not the raw input; the first frame has no
    // predecessor and goes in as it is.
    refAdaptivePrev = ref;
    Eigen::MatrixXf points = input;
    SmoothKeypointsAdaptive(points, adaptiveHistory);
    // Compares bits, not values within a tolerance, so reordering the float arithmetic in the
    // filter or in the reference can fail this even when the results agree closely.
    ASSERT_EQ(0, std::memcmp(points.data(), ref.data(), ref.size() * 4));
    if (f == 5) {
      EXPECT_EQ(points.row(0), input.row(0));
    }

    std::vector<float> blended = ref;
    // Blending starts with the third frame: frames 0 and 1 only fill the history. The sum is
    // formed in double and rounded once, which the bitwise comparison depends on.
    if (f >= 2)
      for (size_t i = 0; i < blended.size(); ++i)
        blended[i] = static_cast<float>(0.8 * blended[i] + 0.2 * static_cast<double>(refBlend[1][i]));
    if (f >= 2) refBlend[0] = refBlend[1];
    // Slot 1 holds the latest blended frame from frame 1 on. Frame 2 therefore mixes 0.8 of itself
    // with 0.2 of frame 1, and frame 3 with the blended frame 2.
    refBlend[f >= 1 ? 1 : 0] = blended;
    SmoothKeypointsBlend(points, blendHistory);
    ASSERT_EQ(0, std::memcmp(points.data(), blended.data(), blended.size() * 4));
    // The next frame jitters around this raw input, so the shift at frame 5 lasts and later frames
    // see ordinary small moves again.
    frame = input;
  }
}

TEST(KeypointFilters, AdaptiveThresholdAndBadShapes) {
  // Spread S = 2200 gives a = 10; only point 0 moves, by 5 in x: Dx = 5 and
  // tx = 5, so the move weighs 1 and passes. A move of 2.5 keeps half.
  Eigen::MatrixXf prev = Eigen::MatrixXf::Zero(2, 47);
  // Point 46 is the last of the 47 and lies at the origin, so this one far point supplies the
  // whole spread.
  prev(0, 1) = 2200.0f;
  std::vector<Eigen::MatrixXf> history{prev};
  Eigen::MatrixXf p = prev;
  p(0, 0) = 2.5f;
  SmoothKeypointsAdaptive(p, history);  // S = 2202.5, tx = 10.011 - 2.5
  // tx is about 7.511, so the move weighs 2.5 / 7.511 = 0.333 and the point ends near 0.832.
  EXPECT_NEAR(p(0, 0), 2.5f * (2.5f / (2202.5f / 220.0f - 2.5f)), 1e-5f);

  struct Case {
    const char* name;
    Eigen::MatrixXf points;
    std::vector<Eigen::MatrixXf> history;
  };
  // The first row has no point 46 to measure from, the second cannot be compared point by point,
  // and the third is not made of x, y pairs although its history matches in size.
  const Case cases[] = {
      {"46 points", Eigen::MatrixXf::Ones(2, 46), {Eigen::MatrixXf::Zero(2, 46)}},
      {"history of another size", Eigen::MatrixXf::Ones(2, 106), {Eigen::MatrixXf::Zero(2, 50)}},
      {"3 rows", Eigen::MatrixXf::Ones(3, 60), {Eigen::MatrixXf::Zero(3, 60)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Eigen::MatrixXf points = c.points;
    std::vector<Eigen::MatrixXf> h = c.history;
    SmoothKeypointsAdaptive(points, h);
    // Input that cannot be filtered passes unchanged and becomes the one history entry, so
    // filtering can resume from it with the next frame.
    EXPECT_EQ(points, c.points);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0], c.points);
    h.assign(2, Eigen::MatrixXf::Zero(2, 13));  // the blend filter restarts on a size change
    SmoothKeypointsBlend(points, h);
    EXPECT_EQ(points, c.points);
    // Both entries of the old size are gone, and the current points are the new start.
    ASSERT_EQ(h.size(), 1u);
  }
}

// The pixels are exact projections of the same model, so the tolerances measure the solver's float
// error alone.
TEST(FacePoseEntry, RecoversKnownPosesForBothListsAndProjections) {
  const KeypointModel& model = pose_test::FaceModel();
  const int width = 720, height = 1280;
  const Eigen::Vector3f rs[] = {{0.05f, 0.1f, -0.02f}, {-0.3f, 0.4f, 0.2f}, {0, 0, 0}};
  for (int list : {0, 1}) {
    for (float fovy : {60.0f, 0.0f}) {
      for (const Eigen::Vector3f& r0 : rs) {
        SCOPED_TRACE(::testing::Message() << "list " << list << " fovy " << fovy << " r " << r0.transpose());
        // A field of view of 0 selects the weak form, where t.z is just a divisor for the image.
        // At 0.0005 the offsets 0.1 and 0.3 become 200 and 600, values of the order of pixels, so
        // this z is not a distance in metres.
        const Eigen::Vector3f t0 = fovy == 0.0f ? Eigen::Vector3f(0.1f, 0.3f, 0.0005f)
                                                 : Eigen::Vector3f(0.01f, -0.02f, 0.5f);
        const Eigen::MatrixXf px =
            pose_test::ProjectToPixels(model.basePoints, r0, t0, width, height, fovy);
        Eigen::Vector3f r, t;
        solve_pose::EstimateFacePose(px, r, t, model, false, list, width, height, fovy, 0);
        EXPECT_LT((r - r0).norm(), 2e-4f) << r.transpose();
        // Relative to the length of t0, because the two projections use translations of different
        // sizes.
        EXPECT_LT((t - t0).norm(), 2e-4f * t0.norm()) << t.transpose();
      }
    }
  }
}

TEST(FacePoseEntry, CorrectionAppliesOnlyToListOneWithFlag) {
  const KeypointModel& model = pose_test::FaceModel();
  const Eigen::Vector3f r0(0.1f, -0.2f, 0.05f), t0(0.0f, 0.0f, 0.45f);
  const Eigen::MatrixXf px = pose_test::ProjectToPixels(model.basePoints, r0, t0, 640, 480, 40.0f);
  // Runs the same pixels through a chosen list and flag byte, so any difference between two
  // results comes from those two arguments.
  auto solve = [&](int list, unsigned char flags) {
    Eigen::Vector3f r, t;
    solve_pose::EstimateFacePose(px, r, t, model, false, list, 640, 480, 40.0f, flags);
    return std::make_pair(r, t);
  };
  // Exact equality is intended: both calls should take the same path through the same arithmetic.
  EXPECT_EQ(solve(1, 0), solve(1, 2));  // only bit 0 counts
  EXPECT_EQ(solve(0, 0), solve(0, 1));  // list 0 is never corrected
  EXPECT_LT((solve(1, 0).first - r0).norm(), 2e-4f);
  EXPECT_GT((solve(1, 1).first - r0).norm(), 1e-4f);  // the corrected model is another face

  // That other face is the base model with the eye, brow and nose points moved by these offsets:
  // its exact projection gives the pose back through list 1 with the flag.
  struct Offset {
    // Column in the base points; the offsets are in the model's metres, with y up and z to the
    // front.
    int point;
    float dx, dy, dz;
  };
  const Offset offsets[] = {
      {52, 0.003f, 0.0f, -0.0004f},     {57, 0.002f, -0.001f, -0.0004f},  {73, 0.002f, -0.001f, -0.0004f},
      {56, 0.002f, -0.001f, -0.0004f},  {55, 0.002f, 0.0f, 0.0f},         {37, 0.001f, -0.001f, 0.0f},
      {67, 0.001f, -0.001f, 0.0f},      {63, -0.001f, -0.001f, -0.0004f}, {76, -0.001f, -0.001f, -0.0004f},
      {62, -0.001f, -0.001f, -0.0004f}, {61, -0.001f, 0.001f, -0.0004f},  {58, -0.001f, 0.0f, 0.0f},
      {38, -0.001f, -0.001f, 0.0f},     {68, -0.001f, -0.001f, 0.0f},     {44, 0.0f, -0.001f, 0.0f},
      {45, 0.0f, -0.001f, 0.0f},        {46, 0.0f, -0.001f, 0.0f},        {48, 0.001f, -0.001f, 0.0f},
      {50, -0.001f, -0.001f, 0.0f},     {49, 0.0f, 0.0f, 0.0004f},
  };
  // A copy, because the face model is shared by the tests and must keep its base points.
  Eigen::MatrixXf corrected = model.basePoints;
  for (const Offset& o : offsets) {
    corrected(0, o.point) += o.dx;
    corrected(1, o.point) += o.dy;
    corrected(2, o.point) += o.dz;
  }
  const Eigen::MatrixXf cpx = pose_test::ProjectToPixels(corrected, r0, t0, 640, 480, 40.0f);
  Eigen::Vector3f rc, tc;
  // The solver still receives the uncorrected model. The pose comes back only if the flag applies
  // the same offsets inside, at least at the points list 1 uses.
  solve_pose::EstimateFacePose(cpx, rc, tc, model, false, 1, 640, 480, 40.0f, 1);
  EXPECT_LT((rc - r0).norm(), 2e-4f) << rc.transpose();
  EXPECT_LT((tc - t0).norm(), 1e-4f) << tc.transpose();

  // Points of another count reach the solver's size check: no pose.
  Eigen::Vector3f r(7, 7, 7), t(7, 7, 7);
  // 100 image points do not match the model's 106, and the sentinel 7 shows that the rotation is
  // left as it was.
  solve_pose::EstimateFacePose(px.leftCols(100), r, t, model, false, 0, 640, 480, 40.0f, 0);
  EXPECT_EQ(r, Eigen::Vector3f(7, 7, 7));
}

}  // namespace

// A face close to the camera fills the frame or more, and is often cut by an
// edge: the affine start must not leave the minimiser at a face turned away
// or behind the camera. The nose stays a little in front of the camera.
TEST(FacePoseEntry, RecoversFacesThatFillTheFrame) {
  const KeypointModel& model = pose_test::FaceModel();
  struct NearCase {
    const char* name;
    int width, height;
    float fovy;
    Eigen::Vector3f r, t;
  };
  // For the centre on the left edge, half the frame's height at depth 0.11 is 0.11 * tan(20 deg) =
  // 0.040, and half its width is 0.040 * 1280 / 720 = 0.071, which t.x = -0.07 nearly reaches.
  const NearCase cases[] = {
      {"small frame, face 1.2 frames wide", 48, 48, 60.0f, {0, 0, 0}, {0.0f, 0.02f, 0.1f}},
      {"small frame, tilted", 48, 48, 60.0f, {-0.15f, 0.0f, 0.06f}, {0.0f, 0.02f, 0.12f}},
      {"wide frame, face over the height", 1280, 720, 40.0f, {0.1f, -0.2f, 0.05f}, {0.0f, 0.0f, 0.11f}},
      {"wide frame, centre on the left edge", 1280, 720, 40.0f, {0.05f, 0.3f, 0.0f}, {-0.07f, 0.01f, 0.11f}},
      {"tall frame, centre on the bottom edge", 720, 1280, 60.0f, {-0.2f, 0.1f, 0.1f}, {0.02f, 0.1f, 0.12f}},
  };
  for (int list : {0, 1}) {
    for (const NearCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", list " << list);
      const Eigen::MatrixXf px =
          pose_test::ProjectToPixels(model.basePoints, c.r, c.t, c.width, c.height, c.fovy);
      Eigen::Vector3f r, t;
      solve_pose::EstimateFacePose(px, r, t, model, false, list, c.width, c.height, c.fovy, 0);
      // Ten times looser than for the faces at ordinary distance above, yet far too tight for a
      // solution that is turned away or mirrored.
      EXPECT_LT((r - c.r).norm(), 2e-3f) << r.transpose();
      EXPECT_LT((t - c.t).norm(), 2e-3f * c.t.norm()) << t.transpose();
    }
  }
}
