// Head pose from 106 and 21 points with scripted networks, and the pose and
// face-point C entries.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>

#include "HeadPose.h"
#include "cv_common_face_analysis.h"
#include "dz/eigen_svd.h"
#include "detect_test_kit.h"
#include "face/vizov/FaceGeometry.h"
#include "face_kit.h"

namespace head_pose_test {
namespace {

using detect_test::json;
using face_test::Blob;

// The reference face turned by `degrees` about (64, 64), scaled by 2 and
// moved by (30, 40).
std::vector<imgbase::Point2f> Turned(float degrees) {
  std::vector<imgbase::Point2f> ref;
  vizov::mean_shape_21(ref, 128.f);
  const double a = degrees * M_PI / 180.0;
  for (auto& p : ref) {
    const double x = p.x - 64, y = p.y - 64;
    // The added 94 and 104 are the centre 64 put back plus the moves of 30 and 40.
    p = {static_cast<float>(2 * (std::cos(a) * x - std::sin(a) * y) + 94),
         static_cast<float>(2 * (std::sin(a) * x + std::cos(a) * y) + 104)};
  }
  return ref;
}

class HeadPoseTest : public detect_test::ScriptedTest {
 protected:
  // An empty mean_pose leaves the document out of the package altogether, as the 21-point model's
  // tests do.
  std::unique_ptr<detect_test::Package> Package(const char* net, const std::string& mean_pose = "") {
    std::vector<std::pair<std::string, std::string>> customs;
    if (!mean_pose.empty()) customs.push_back({"mean_pose", mean_pose});
    return std::make_unique<detect_test::Package>("M_HeadPose", customs, std::vector<std::string>{net});
  }
  // The first n reference points as [x, y] pairs. n must not exceed 21, the number of points there
  // are to index.
  static std::string MeanPose(int n) {
    std::vector<imgbase::Point2f> ref;
    vizov::mean_shape_21(ref, 128.f);
    json list = json::array();
    for (int i = 0; i < n; ++i) list.push_back({ref[static_cast<size_t>(i)].x, ref[static_cast<size_t>(i)].y});
    return json{{"mean_pose", list}}.dump();
  }
};

TEST_F(HeadPoseTest, Pose106RollFromTheAlignment) {
  auto& s = Script("pose");
  s.input_shape = {1, 42, 1, 1};
  // The first two values come back swapped: out[0] is made from -0.2 and out[1] from 0.1, each
  // negated and turned into degrees, giving about 11.46 and -5.73.
  s.runs = {{Blob("angles", {1, 3, 1, 1}, {0.1f, -0.2f, 0.05f})}};
  auto package = Package("pose", MeanPose(21));
  doveded::Pose_106 pose;
  ASSERT_TRUE(pose.Init(package->get()));
  EXPECT_EQ(pose.point_count(), 21);
  for (float degrees : {10.f, -10.f}) {
    std::vector<imgbase::Point2f> pts = Turned(degrees);
    float out[3] = {0, 0, 0};
    ASSERT_EQ(pose.Estimate(pts, out), 0);
    // Transcription: float least squares by the SVD (the divide-and-conquer
    // one, which below 16 columns is Jacobi's).
    std::vector<imgbase::Point2f> ref;
    vizov::mean_shape_21(ref, 128.f);
    // Unknowns are a, b and a shift, with x' = a x + b y + tx and y' = a y - b x + ty: a turn and
    // one scale, no shear. The first 21 rows hold the x equations and the last 21 the y equations.
    Eigen::MatrixXf A(42, 4);
    Eigen::VectorXf b(42);
    for (int i = 0; i < 21; ++i) {
      A.row(i) << pts[i].x, pts[i].y, 1, 0;
      A.row(21 + i) << pts[i].y, -pts[i].x, 0, 1;
      b(i) = ref[i].x;
      b(21 + i) = ref[i].y;
    }
    const Eigen::VectorXf p = Eigen::JacobiSVD<Eigen::MatrixXf>(A, Eigen::ComputeThinU | Eigen::ComputeThinV).solve(b);
    // Rounding can push the ratio just above 1, where acos gives NaN, hence the limit. As acos
    // only returns 0 to pi, the direction of the turn is taken from the sign of p(1).
    const float t = std::acos(std::min(1.f, p(0) / std::sqrt(p(0) * p(0) + p(1) * p(1))));
    const float sgn = p(1) > 0 ? t : -t;
    // Compared exactly, so the order of multiplication and division and the constant 3.1415925f
    // matter; an equivalent formula may differ in the last bit.
    EXPECT_EQ(out[0], (-0.2f * -180.f) / 3.1415925f);
    EXPECT_EQ(out[1], (0.1f * -180.f) / 3.1415925f);
    EXPECT_EQ(out[2], ((0.05f + sgn) * -180.f) / 3.1415925f);
    // Without the network's share of about -2.86 degrees only the alignment's roll is left, with
    // its sign reversed: points turned by 10 give -10.
    EXPECT_NEAR(out[2] - (0.05f * -180.f) / 3.1415925f, -degrees, 1e-3f);
    const auto& in = s.inputs.back().at(0);
    EXPECT_EQ(in.shape, (std::array<int, 4>{1, 42, 1, 1}));
    // The network sees the points after alignment, in the template's 128-pixel coordinates: 21 x
    // values first, then 21 y values.
    EXPECT_NEAR(in.FloatAt(0), ref[0].x, 1e-3f);
    EXPECT_NEAR(in.FloatAt(41), ref[20].y, 1e-3f);
  }
  // Nearly upside down, the alignment's angle and the network's correction
  // add up past a half turn: the roll comes back as the same angle within
  // [-180, 180] (-178 - 2.86 degrees is 179.14).
  for (float degrees : {178.f, -178.f}) {
    std::vector<imgbase::Point2f> pts = Turned(degrees);
    float out[3] = {0, 0, 0};
    ASSERT_EQ(pose.Estimate(pts, out), 0);
    const float network = (0.05f * -180.f) / 3.1415925f;
    EXPECT_LE(std::fabs(out[2]), 180.f) << degrees;
    // The remainder drops whole turns. For 178 the roll is 179.14, and 179.14 + 2.86 + 178 = 360,
    // which counts as 0.
    EXPECT_NEAR(std::remainder(out[2] - network + degrees, 360.f), 0.f, 1e-3f) << degrees;
  }
  std::vector<imgbase::Point2f> wrong(20);
  float out[3] = {7, 7, 7};
  EXPECT_EQ(pose.Estimate(wrong, out), doveded::kPoseBadPointCount);
  // A refused call leaves the caller's angles as they were.
  EXPECT_EQ(out[0], 7.f);
  // A point that is not finite: refused before the network runs.
  std::vector<imgbase::Point2f> bad = Turned(10.f);
  bad[4].y = std::numeric_limits<float>::infinity();
  const size_t runs = s.inputs.size();
  testing::internal::CaptureStderr();
  EXPECT_EQ(pose.Estimate(bad, out), -4);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(out[0], 7.f);
  EXPECT_EQ(s.inputs.size(), runs);
}

TEST_F(HeadPoseTest, Pose106RefusesModels) {
  // In order: two output channels, then four, where three are needed; 20 mean points against 42
  // inputs; one mean point with a matching input of 2; and a mean_pose that is a number rather
  // than a list, marked by 0 points.
  const struct {
    std::array<int, 4> input;
    int channels;
    int mean_points;
  } cases[] = {{{1, 42, 1, 1}, 2, 21}, {{1, 42, 1, 1}, 4, 21}, {{1, 42, 1, 1}, 3, 20},
               {{1, 2, 1, 1}, 3, 1},   {{1, 42, 1, 1}, 3, 0}};
  for (const auto& c : cases) {
    dz_test::ScriptBook::Instance().Clear();
    // Fetched again in each round, since clearing the book drops the entry an earlier reference
    // pointed to.
    auto& s = Script("pose");
    s.input_shape = c.input;
    s.runs = {{dz_test::MakeBlob("angles", {1, c.channels, 1, 1})}};
    auto package = Package("pose", c.mean_points > 0 ? MeanPose(c.mean_points) : "{\"mean_pose\": 3}");
    doveded::Pose_106 pose;
    EXPECT_FALSE(pose.Init(package->get())) << c.channels << " " << c.mean_points;
  }
}

TEST_F(HeadPoseTest, Pose21) {
  auto& s = Script("headpose");
  s.input_shape = {1, 42, 1, 1};
  s.runs = {{Blob("fc", {1, 2, 1, 1}, {0, 0})}};
  // The angles are read from this named blob, not from the zeros of the run's own output. Its
  // third value, 5, must have no effect, because the roll comes from the alignment alone.
  s.named = {Blob("ip3", {1, 3, 1, 1}, {0.3f, -0.1f, 5.f})};
  auto package = Package("headpose");
  doveded::Pose_21 pose;
  ASSERT_TRUE(pose.Init(package->get()));
  for (float degrees : {0.f, 10.f, -10.f}) {
    std::vector<imgbase::Point2f> pts = Turned(degrees);
    float out[3];
    ASSERT_EQ(pose.Estimate(pts, out), 0);
    // Unlike the 106-point model, this one keeps the order and the sign of the network's values
    // and divides by 3.14159f.
    EXPECT_EQ(out[0], (0.3f * 180.f) / 3.14159f);
    EXPECT_EQ(out[1], (-0.1f * 180.f) / 3.14159f);
    EXPECT_NEAR(out[2], -degrees * 3.14159265f / 3.14159f, 1e-3f);
    const auto& in = s.inputs.back().at(0);
    std::vector<imgbase::Point2f> ref;
    vizov::mean_shape_21(ref, 128.f);
    for (int i = 0; i < 21; ++i) {
      // Here x and y alternate, centred on 64 and multiplied by 1/128: a coordinate of 96 becomes
      // 0.25.
      EXPECT_NEAR(in.FloatAt(2 * static_cast<size_t>(i)), (ref[i].x - 64) * 0.0078125f, 1e-5f);
      EXPECT_NEAR(in.FloatAt(2 * static_cast<size_t>(i) + 1), (ref[i].y - 64) * 0.0078125f, 1e-5f);
    }
  }
  // 106 points are reduced in place.
  std::vector<imgbase::Point2f> p106(106);
  for (int i = 0; i < 106; ++i) p106[i] = {static_cast<float>(i), static_cast<float>(2 * i)};
  std::vector<float> flat(212), p21(42);
  for (int i = 0; i < 106; ++i) {
    flat[2 * i] = p106[i].x;
    flat[2 * i + 1] = p106[i].y;
  }
  cv_common_face_points_106_to_21(flat.data(), p21.data());
  // Point 0 is point 33 taken over unchanged, whereas points 1 and 14 are means of two points.
  EXPECT_EQ(p21[0], 33.f);
  EXPECT_EQ(p21[2], 50.f);   // (35 + 65) / 2
  EXPECT_EQ(p21[3], 100.f);  // (70 + 130) / 2
  EXPECT_EQ(p21[28], 100.f);  // point 14: the mean of 98 and 102
  float out[3];
  EXPECT_EQ(pose.Estimate(p106, out), 0);
  // Estimate shrinks the caller's own vector to the 21 points it used, so the 106 originals are
  // gone afterwards.
  EXPECT_EQ(p106.size(), 21u);
  for (size_t n : {20u, 22u, 105u}) {
    std::vector<imgbase::Point2f> bad(n);
    EXPECT_EQ(pose.Estimate(bad, out), doveded::kPoseBadPointCount) << n;
  }
  s.named.clear();
  std::vector<imgbase::Point2f> pts = Turned(0);
  EXPECT_EQ(pose.Estimate(pts, out), -4);
  // One value is not enough for the two angles needed.
  s.named = {Blob("ip3", {1, 1, 1, 1}, {0.3f})};
  EXPECT_EQ(pose.Estimate(pts, out), -4);
  // A network that does not take 42 values.
  dz_test::ScriptBook::Instance().Clear();
  Script("headpose").input_shape = {1, 40, 1, 1};
  auto other = Package("headpose");
  doveded::Pose_21 refused;
  EXPECT_FALSE(refused.Init(other->get()));
}

TEST_F(HeadPoseTest, PoseEntries) {
  Script("headpose").input_shape = {1, 42, 1, 1};
  Script("headpose").runs = {{Blob("fc", {1, 2, 1, 1}, {0, 0})}};
  Script("headpose").named = {Blob("ip3", {1, 2, 1, 1}, {0.f, 0.f})};
  auto package = Package("headpose");
  doveded::PoseBase* pose = nullptr;
  ASSERT_EQ(cv_common_pose_21_create(package->handle(), &pose), 0);
  std::vector<imgbase::Point2f> pts = Turned(10);
  float angles[3];
  // The points are passed as one run of floats, x then y, and the count is in points: 21 means 42
  // floats.
  EXPECT_EQ(cv_common_pose_estimate(pose, &pts[0].x, 21, angles), 0);
  EXPECT_NEAR(angles[2], -10.f, 1e-2f);
  EXPECT_EQ(cv_common_pose_estimate(pose, &pts[0].x, -3, angles), -1);
  EXPECT_EQ(cv_common_pose_estimate(pose, nullptr, 21, angles), -1);
  EXPECT_EQ(cv_common_pose_estimate(nullptr, &pts[0].x, 21, angles), -2);
  // A positive but unsupported count gets past the argument checks and is refused by the model
  // with its own code.
  EXPECT_EQ(cv_common_pose_estimate_alt(pose, &pts[0].x, 3, angles), doveded::kPoseBadPointCount);
  cv_common_pose_destroy(pose);
  EXPECT_EQ(cv_common_pose_106_create(package->handle(), &pose), -8);  // no "pose" network
  EXPECT_EQ(cv_common_pose_106_create(nullptr, &pose), -1);
}

TEST(FacePointsTest, DistancesTestsAndRectangles) {
  std::vector<float> p106(212, 0.f);
  auto set = [&](int i, float x, float y) {
    p106[2 * i] = x;
    p106[2 * i + 1] = y;
  };
  set(104, 10.9f, 0);
  set(105, 20.2f, 0);
  float d = 0;
  ASSERT_EQ(cv_common_face_eye_distance(p106.data(), 106, &d), 0);
  EXPECT_FLOAT_EQ(d, 9.3f);
  ASSERT_EQ(cv_common_face_eye_distance_alt(p106.data(), 106, &d), 0);
  // The fraction is dropped from the distance of 9.3, not from the coordinates: those would give
  // 20 - 10 = 10.
  EXPECT_EQ(d, 9.f);
  EXPECT_EQ(cv_common_face_eye_distance(p106.data(), 68, &d), -1);

  // Gaps: 75-76 and 72-73 at 0.5 e; 97-103, 98-102, 99-101 at 0.2 e.
  set(75, 0, 0), set(76, 0, 4.65f), set(72, 0, 0), set(73, 0, 4.65f);
  set(97, 0, 0), set(103, 0, 1.86f), set(98, 0, 0), set(102, 0, 1.86f), set(99, 0, 0), set(101, 0, 1.86f);
  int out = -1;
  // With the eyes 9.3 apart the gap ratios are 0.5 and 0.2, so 0.4 lies between them, 0.19 below
  // both and 0.6 above both.
  const struct {
    float threshold;
    int gap, mean;
  } tests[] = {{0.4f, 1, 0}, {0.19f, 1, 1}, {0.6f, 0, 0}};
  for (const auto& t : tests) {
    ASSERT_EQ(cv_common_face_test_gap_pairs(p106.data(), &out, t.threshold), 0);
    EXPECT_EQ(out, t.gap) << t.threshold;
    ASSERT_EQ(cv_common_face_test_mean_gap(p106.data(), &out, t.threshold), 0);
    EXPECT_EQ(out, t.mean) << t.threshold;
  }
  const float angles[3] = {10, -5, 0};
  // A limit equal to the angle still passes, as 10 does here; 9.9 refuses it.
  ASSERT_EQ(cv_common_face_test_angles(angles, &out, 10, 5, 0), 0);
  EXPECT_EQ(out, 1);
  ASSERT_EQ(cv_common_face_test_angles(angles, &out, 9.9f, 5, 0), 0);
  EXPECT_EQ(out, 0);

  // Five points on the template triangle at its 40-pixel scale.
  const float five[10] = {10.651996f, 10.455032f, 29.486675f, 10.080263f, 0, 0,
                          20.422268f, 30.324484f, 20.422268f, 30.324484f};
  cv_rect_t r{-5, -5, -5, -5};
  ASSERT_EQ(cv_common_face_rect_from_points(five, 5, &r), 0);
  // The coordinates are truncated, so a tiny rounding error can move an edge by a whole pixel, for
  // example 39.9999 to 39.
  EXPECT_NEAR(r.left, 0, 1);
  EXPECT_NEAR(r.top, 0, 1);
  EXPECT_NEAR(r.right, 40, 1);
  EXPECT_NEAR(r.bottom, 40, 1);
  cv_rect_t untouched{1, 2, 3, 4};
  // The two forms refuse a count of 68 with different codes, and the first leaves the rectangle
  // untouched.
  EXPECT_EQ(cv_common_face_rect_from_points(five, 68, &untouched), static_cast<int>(0x81a10001u));
  EXPECT_EQ(untouched.left, 1);
  EXPECT_EQ(cv_common_face_rect_from_points_alt(five, 68, &untouched), -1);
  // Five equal points span no distance, so no scale can be fitted.
  const float same[10] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  EXPECT_EQ(cv_common_face_rect_from_points(same, 5, &untouched), -1);
  // Coincident eyes give no scale for the gap tests.
  set(105, 10.9f, 0);
  EXPECT_EQ(cv_common_face_test_gap_pairs(p106.data(), &out, 0.1f), -1);

  // Ratios equal to the threshold pass: eyes 8 apart, gaps of 4 (0.5) and a
  // mean gap of 2 (0.25).
  std::fill(p106.begin(), p106.end(), 0.f);
  set(105, 8, 0), set(76, 0, 4), set(73, 0, 4), set(103, 0, 2), set(102, 0, 2), set(101, 0, 2);
  // 4 / 8 and 2 / 8 are exact in binary floating point, so equality with the threshold is tested
  // without rounding.
  ASSERT_EQ(cv_common_face_test_gap_pairs(p106.data(), &out, 0.5f), 0);
  EXPECT_EQ(out, 1);
  ASSERT_EQ(cv_common_face_test_mean_gap(p106.data(), &out, 0.25f), 0);
  EXPECT_EQ(out, 1);
}

// The face box of five points: eyes and the mouth corners' midpoint onto the
// template triangle at its 40-pixel scale, the square kept at truncated
// coordinates. Here the template shifted by 10.6 with the mouth corners 5 to
// either side of its mouth point: the box (10, 10, 50, 50). The 106- and
// 21-point forms read the same five through points 104, 105, 46, 84, 90
// (21-point 16 .. 20).
TEST(FacePointsTest, FaceBoxFromTheEyesAndTheMouthMidpoint) {
  // The fraction .6 tells truncation from rounding: edges at about 10.6 and 50.6 must give 10 and
  // 50, not 11 and 51.
  const float d = 10.6f;
  // The third point stays at (0, 0), far from the shifted face, so the box would move if it were
  // used.
  const float five[10] = {10.651996f + d, 10.455032f + d, 29.486675f + d, 10.080263f + d, 0, 0,
                          15.422268f + d, 30.324484f + d, 25.422268f + d, 30.324484f + d};
  // The other points are all at 70, so reading a wrong index would shift the box.
  std::vector<float> p106(212, 70.f), p21(42, 70.f);
  const int from106[5] = {104, 105, 46, 84, 90};
  for (int i = 0; i < 5; ++i) {
    p106[2 * from106[i]] = five[2 * i], p106[2 * from106[i] + 1] = five[2 * i + 1];
    p21[2 * (16 + i)] = five[2 * i], p21[2 * (16 + i) + 1] = five[2 * i + 1];
  }
  const std::pair<const float*, int> forms[] = {{five, 5}, {p21.data(), 21}, {p106.data(), 106}};
  for (const auto& [points, count] : forms) {
    cv_rect_t r{};
    ASSERT_EQ(cv_common_face_rect_from_points(points, count, &r), 0) << count;
    EXPECT_EQ(r.left, 10) << count;
    EXPECT_EQ(r.top, 10) << count;
    EXPECT_EQ(r.right, 50) << count;
    EXPECT_EQ(r.bottom, 50) << count;
  }
}

}  // namespace
}  // namespace head_pose_test
