// The wrist pose fitters on key points of an elliptic-cylinder wrist seen at
// known poses: the pose comes back, the switches behave as documented,
// degenerate frames leave the history alone, the delayed fitter lags by its
// half window, and configurations it cannot run are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "imgproc/cv_common_exception.h"
#include "pose_test_kit.h"
#include "wrist_model_kit.h"
#include "wrist/pose/WristPoseFittingIPPE.h"
#include "wrist/pose/WristPoseFittingIPPEDelay.h"
#include "wrist/pose/pose_math.h"

using namespace vizov;
using namespace pose_test;

namespace {

WristPoseParam PlainParam() {
  WristPoseParam p;
  p.ellipse_ratio = kRatio;
  p.m_size = 3;
  p.beta_m_size = 2;
  p.xy_center_z = 1.0f;
  p.xy_a1 = p.z_a1 = p.rho_a1 = p.gamma_a1 = 1.0f;  // identity response: step(d) = d
  p.dxy_thres = 0.01f;
  p.gamma_scale_factor = 1.0f;
  p.solve_pose_algo = 1;
  p.num_pts = 8;
  p.num_objp = 4;
  p.num_groups = 2;
  p.objp_cls_indice = {0, 1};
  p.objp_groups = {Group(1.0f), Group(1.0f)};
  return p;
}

WristPoseDelayParam DelayParam() {
  WristPoseDelayParam p;
  p.pose_delay_ellipse_ratio = kRatio;
  p.solve_pose_algo = 1;
  p.num_pts = 8;
  p.num_objp = 4;
  p.objp_cls_indice = {0, 1};
  p.objp_groups = {Group(1.0f), Group(1.0f)};
  return p;
}

struct Out {
  float r[3], t[3];
  Eigen::Vector3f rotation() const { return {r[0], r[1], r[2]}; }
  Eigen::Vector3f translation() const { return {t[0], t[1], t[2]}; }
};

Out Fit(WristPoseFittingIPPE& f, const std::vector<float>& pts, int side = 1, float scale = 1.0f) {
  Out o;
  f.Estimate(pts.data(), side, o.r, o.t, scale);
  return o;
}

}  // namespace

TEST(WristPoseFitting, RecoversAWristAtKnownPoses) {
  for (const double roll : {0.3, 1.2, 2.5})
    for (const double depth : {8.0, 15.0}) {
      SCOPED_TRACE(testing::Message() << "roll " << roll << " depth " << depth);
      const Wrist w = WristAt(roll, depth);
      WristPoseFittingIPPE fitter(kW, kH, PlainParam(), kFov, 0.0f);
      const Out o = Fit(fitter, KeyPoints(w, Group(1.0f)));
      ASSERT_TRUE(o.rotation().allFinite() && o.translation().allFinite());
      EXPECT_LT((o.translation().cast<double>() - w.t).norm(), 0.05 * depth);
      const Eigen::Vector3d axis = RotationOf(o.rotation()).cast<double>() * Eigen::Vector3d::UnitZ();
      EXPECT_GT(axis.dot(w.R * Eigen::Vector3d::UnitZ()), std::cos(5.0 * M_PI / 180.0));
    }
}

TEST(WristPoseFitting, SwitchesAndScale) {
  const std::vector<float> a = KeyPoints(WristAt(0.4, 10.0), Group(1.0f));
  const std::vector<float> b = KeyPoints(WristAt(0.5, 10.5), Group(1.0f));
  // gamma_linear alone leaves the output as the raw gamma.
  WristPoseParam linear = PlainParam();
  linear.gamma_linear = true;
  WristPoseFittingIPPE plain(kW, kH, PlainParam(), kFov, 0.1f), with_linear(kW, kH, linear, kFov, 0.1f);
  for (const auto* pts : {&a, &b, &a}) {
    const Out p = Fit(plain, *pts), q = Fit(with_linear, *pts);
    EXPECT_EQ(p.rotation(), q.rotation());
    EXPECT_EQ(p.translation(), q.translation());
  }
  // The form without scale is scale 1.
  WristPoseFittingIPPE f1(kW, kH, PlainParam(), kFov, 0.1f), f2(kW, kH, PlainParam(), kFov, 0.1f);
  Out o2;
  f2.Estimate(a.data(), 1, o2.r, o2.t);
  const Out o1 = Fit(f1, a, 1, 1.0f);
  EXPECT_EQ(o1.rotation(), o2.rotation());
  EXPECT_EQ(o1.translation(), o2.translation());
  // Locked beta keeps the forearm axis near the image plane.
  WristPoseParam locked = PlainParam();
  locked.lock_beta = true;
  WristPoseFittingIPPE fl(kW, kH, locked, kFov, 0.0f);
  const Out ol = Fit(fl, a);
  const Eigen::Vector3f axis = RotationOf(ol.rotation()) * Eigen::Vector3f::UnitZ();
  EXPECT_LT(std::fabs(axis.z()), 0.1f);
  // Side 0 takes the other group and reverses the forearm direction.
  WristPoseFittingIPPE fs(kW, kH, PlainParam(), kFov, 0.0f);
  const Out os = Fit(fs, a, 0);
  const Eigen::Vector3f axis0 = RotationOf(os.rotation()) * Eigen::Vector3f::UnitZ();
  const Eigen::Vector3f axis1 = RotationOf(Fit(f1, a).rotation()) * Eigen::Vector3f::UnitZ();
  EXPECT_LT(axis0.head<2>().dot(axis1.head<2>()), 0.0f);
}

// The response curve: f(d) = (a1 d + a2 d^3) / sqrt(1 + a3 d^4), never
// stepping further than d itself, on either side of 0.
TEST(WristPoseFitting, ResponseStepNeverOvershoots) {
  const struct {
    double d, a1, a2, a3, step;
  } cases[] = {{1, 0.5, 0, 0, 0.5},   {-1, 0.5, 0, 0, -0.5}, {1, 2, 0, 0, 1},   {-1, 2, 0, 0, -1},
               {2, 0, 1, 1, 8 / std::sqrt(17.0)}, {-2, 0, 1, 1, -8 / std::sqrt(17.0)},
               {0.5, 1, 4, 0, 0.5},  {0, 3, 0, 0, 0}};
  for (const auto& c : cases)
    EXPECT_NEAR(ResponseStep(c.d, c.a1, c.a2, c.a3), c.step, 1e-12)
        << c.d << " " << c.a1 << " " << c.a2 << " " << c.a3;
}

// Depth moves by step(dz); the image position x/z by step(d(x/z)) whatever
// the depth scale xy_center_z applies before the step (a linear response
// undoes it). A response steeper than 1 stops at the raw move.
TEST(WristPoseFitting, TranslationMovesByTheResponseOfItsStep) {
  const Wrist a = WristAt(0.4, 10.0);
  Wrist b = WristAt(0.4, 12.0);
  b.t.x() = 1.5;
  b.t.y() = 0.2;
  const std::vector<float> pa = KeyPoints(a, Group(1.0f)), pb = KeyPoints(b, Group(1.0f));
  for (const float a1 : {0.5f, 2.0f})
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(testing::Message() << "a1 " << a1 << (forward ? " a->b" : " b->a"));
      const std::vector<float>& first = forward ? pa : pb;
      const std::vector<float>& second = forward ? pb : pa;
      WristPoseFittingIPPE raw(kW, kH, PlainParam(), kFov, 0.0f);
      const Eigen::Vector3d r0 = Fit(raw, first).translation().cast<double>();
      const Eigen::Vector3d r1 = Fit(raw, second).translation().cast<double>();
      WristPoseParam p = PlainParam();
      p.xy_a1 = p.z_a1 = a1;
      p.xy_center_z = 2.0f;
      WristPoseFittingIPPE smoothed(kW, kH, p, kFov, 0.0f);
      EXPECT_EQ(Fit(smoothed, first).translation().cast<double>(), r0);  // nothing to smooth
      const Eigen::Vector3d s1 = Fit(smoothed, second).translation().cast<double>();
      const double k = std::min(1.0, static_cast<double>(a1));
      const double z = r0.z() + k * (r1.z() - r0.z());
      const double x0 = r0.x() / r0.z(), y0 = r0.y() / r0.z();
      const Eigen::Vector3d expected(z * (x0 + k * (r1.x() / r1.z() - x0)),
                                     z * (y0 + k * (r1.y() / r1.z() - y0)), z);
      EXPECT_GT((r1 - r0).norm(), 1.0);
      EXPECT_LT((s1 - expected).norm(), 1e-4 * z)
          << s1.transpose() << " vs " << expected.transpose();
    }
}

// With "gamma_nonlinear" the turn about the forearm moves by the response
// of its step: a1 = 0.5 turns the second frame's pose half-way from the
// first frame's to the raw second pose (the wrist turned by 0.2 about its
// own axis).
TEST(WristPoseFitting, TheTurnAboutTheForearmMovesByTheResponseOfItsStep) {
  Wrist turned = WristAt(0.4, 10.0);
  turned.R = turned.R * AxisAngle(Eigen::Vector3d(0, 0, 1), 0.2);
  const std::vector<float> a = KeyPoints(WristAt(0.4, 10.0), Group(1.0f));
  const std::vector<float> b = KeyPoints(turned, Group(1.0f));
  WristPoseFittingIPPE raw(kW, kH, PlainParam(), kFov, 0.0f);
  const Eigen::Matrix3f ra = RotationOf(Fit(raw, a).rotation()), rb = RotationOf(Fit(raw, b).rotation());
  WristPoseParam p = PlainParam();
  p.gamma_nonlinear = true;
  p.gamma_a1 = 0.5f;
  WristPoseFittingIPPE smoothed(kW, kH, p, kFov, 0.0f);
  EXPECT_TRUE(RotationOf(Fit(smoothed, a).rotation()).isApprox(ra, 1e-5f));  // nothing to smooth
  const Eigen::Matrix3f s1 = RotationOf(Fit(smoothed, b).rotation());
  const auto angle = [](const Eigen::Matrix3f& x, const Eigen::Matrix3f& y) {
    return Eigen::AngleAxisf(x.transpose() * y).angle();
  };
  const float whole = angle(ra, rb);
  EXPECT_GT(whole, 0.15f);
  EXPECT_NEAR(angle(ra, s1), whole / 2, 0.05f * whole);
  EXPECT_NEAR(angle(s1, rb), whole / 2, 0.05f * whole);
}

// The newest angles weigh most: 1, 1/2 1/2, then the fixed three- and
// four-value weights, over unwrapped values.
TEST(WristPoseFitting, WeightedMeanAngleOfTheWindow) {
  const double two_pi = 2 * M_PI;
  const struct {
    std::deque<float> window;
    double mean;
  } cases[] = {
      {{1.0f}, 1.0},
      {{1.0f, 2.0f}, 1.5},
      {{1.0f, 2.0f, 3.0f}, 0.18632372 * 1 + 0.30719589 * 2 + 0.50648039 * 3},
      {{1.0f, 2.0f, 3.0f, 4.0f}, 0.10153632 * 1 + 0.1674051 * 2 + 0.27600434 * 3 + 0.45505423 * 4},
      // 0.1 after 6.2 counts as 0.1 + 2 pi; 6.2 after 0.1 as 6.2 - 2 pi.
      {{6.2f, 0.1f}, (6.2 + 0.1 + two_pi) / 2 - two_pi},  // past 2 pi: wrapped
      {{0.1f, 6.2f, 0.3f}, 0.18632372 * 0.1 + 0.30719589 * (6.2 - two_pi) + 0.50648039 * 0.3},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(WristPoseFittingIPPE::WeightedMeanAngle(c.window), c.mean, 2e-6) << c.window.size();
}

TEST(WristPoseFitting, DegenerateFramesRepeatTheLastPoseAndKeepTheHistory) {
  const std::vector<float> a = KeyPoints(WristAt(0.4, 10.0), Group(1.0f));
  const std::vector<float> b = KeyPoints(WristAt(0.45, 10.2), Group(1.0f));
  std::vector<float> flat(a.size(), 300.0f);  // every point at one pixel
  std::vector<float> parallel = a;             // P2, P3 on P0, P1: no forearm direction
  for (int c = 0; c < 2; ++c) parallel[6 + c] = a[c], parallel[9 + c] = a[3 + c];
  for (const auto* bad : {&flat, &parallel}) {
    WristPoseFittingIPPE f(kW, kH, PlainParam(), kFov, 0.1f), g(kW, kH, PlainParam(), kFov, 0.1f);
    const Out first = Fit(f, a);
    Fit(g, a);
    const Out repeated = Fit(f, *bad);
    EXPECT_EQ(repeated.rotation(), first.rotation());
    EXPECT_EQ(repeated.translation(), first.translation());
    const Out next_f = Fit(f, b), next_g = Fit(g, b);
    EXPECT_EQ(next_f.rotation(), next_g.rotation());
    EXPECT_EQ(next_f.translation(), next_g.translation());
  }
}

TEST(WristPoseFitting, DelayedFitterLagsByItsHalfWindow) {
  const WristPoseDelayParam p = DelayParam();
  WristPoseFittingIPPEDelay delayed(kW, kH, 2, p, kFov, 0.0f);
  const std::vector<float> a = KeyPoints(WristAt(0.4, 10.0), Group(1.0f));
  std::vector<uint8_t> ready;
  Out o{};
  for (int frame = 0; frame < 5; ++frame) {
    uint8_t r = 7;
    delayed.Estimate(a.data(), 1, o.r, o.t, &r);
    ready.push_back(r);
  }
  EXPECT_EQ(ready, (std::vector<uint8_t>{0, 0, 1, 1, 1}));
  EXPECT_LT((o.translation().cast<double>() - WristAt(0.4, 10.0).t).norm(), 0.5);
  // Half window 0 writes every frame at once.
  WristPoseFittingIPPEDelay immediate(kW, kH, 0, p, kFov, 0.0f);
  uint8_t r = 0;
  immediate.Estimate(a.data(), 1, o.r, o.t, &r);
  EXPECT_EQ(r, 1);
  // A degenerate frame reports not ready and leaves the outputs alone.
  std::vector<float> flat(a.size(), 300.0f);
  Out before = o;
  immediate.Estimate(flat.data(), 1, o.r, o.t, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(o.rotation(), before.rotation());
}

TEST(WristPoseFitting, DelayedPointsWeighTheWindow) {
  WristPoseFittingIPPEDelay f(kW, kH, 2, DelayParam(), kFov, 0.0f);
  Eigen::MatrixXf last;
  for (int frame = 0; frame < 5; ++frame) {
    Eigen::MatrixXf raw(8, 2);
    for (int i = 0; i < 8; ++i) raw.row(i) << 100.0f * i + frame, 50.0f + 10.0f * frame;
    if (frame == 3) raw(1, 0) += 40.0f;  // a corner jumps by a third of the width
    last = f.DelayedPoints(raw);
  }
  // Pattern rows: 0.15, 0.2, 0.3, 0.2, 0.15 of the five frames.
  const float kernel[5] = {0.15f, 0.2f, 0.3f, 0.2f, 0.15f};
  for (int i = 4; i < 8; ++i) {
    float x = 0.0f;
    for (int j = 0; j < 5; ++j) x += kernel[j] * (100.0f * i + j);
    EXPECT_NEAR(last(i, 0), x, 1e-3f);
  }
  // The jumping corner's frame gets almost no weight: corner 1 stays near
  // the centre frame's value (frame 2: x = 102).
  EXPECT_NEAR(last(1, 0), 102.0f, 0.5f);
}

TEST(WristPoseFitting, RefusesConfigurationsItCannotRun) {
  struct Case {
    const char* what;
    void (*edit)(WristPoseParam&, int&, int&, float&);
  };
  const Case cases[] = {
      {"m_size 0", [](WristPoseParam& p, int&, int&, float&) { p.m_size = 0; }},
      {"m_size 5", [](WristPoseParam& p, int&, int&, float&) { p.m_size = 5; }},
      {"beta_m_size 0", [](WristPoseParam& p, int&, int&, float&) { p.beta_m_size = 0; }},
      {"num_pts < 4 + num_objp", [](WristPoseParam& p, int&, int&, float&) { p.num_pts = 7; }},
      {"num_objp 3 planar", [](WristPoseParam& p, int&, int&, float&) { p.num_objp = 3; }},
      {"one group index", [](WristPoseParam& p, int&, int&, float&) { p.objp_cls_indice = {0}; }},
      {"group index past the groups", [](WristPoseParam& p, int&, int&, float&) { p.objp_cls_indice = {0, 2}; }},
      {"group not num_objp x 3", [](WristPoseParam& p, int&, int&, float&) { p.objp_groups[1] = PoseMatrixf::Zero(3, 3); }},
      {"width 0", [](WristPoseParam&, int& w, int&, float&) { w = 0; }},
      {"height -1", [](WristPoseParam&, int&, int& h, float&) { h = -1; }},
      {"fov 0", [](WristPoseParam&, int&, int&, float& fov) { fov = 0.0f; }},
      {"fov 180", [](WristPoseParam&, int&, int&, float& fov) { fov = 180.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WristPoseParam p = PlainParam();
    int w = kW, h = kH;
    float fov = kFov;
    c.edit(p, w, h, fov);
    try {
      WristPoseFittingIPPE f(w, h, p, fov, 0.0f);
      ADD_FAILURE() << "accepted";
    } catch (const CV_Common_Exception& e) {
      EXPECT_EQ(e.code(), -8);
    }
  }
  // The weak-perspective solver needs three pattern points, not four.
  WristPoseParam lm = PlainParam();
  lm.solve_pose_algo = 0;
  lm.num_objp = 3;
  lm.objp_groups = {Group(1.0f).topRows(3), Group(1.0f).topRows(3)};
  EXPECT_NO_THROW(WristPoseFittingIPPE(kW, kH, lm, kFov, 0.0f));
  EXPECT_THROW(WristPoseFittingIPPEDelay(kW, kH, -1, DelayParam(), kFov, 0.0f), CV_Common_Exception);
}
