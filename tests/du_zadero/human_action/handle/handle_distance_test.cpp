// Face distance through the export: refusals, and a face made by projecting
// the built-in key-point model at two depths comes out twice as far at twice
// the depth.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "du_zadero_human_action.h"
#include "head_pose/face_pose_calc.h"
#include "head_pose/keypoint_model.h"
#include "log_capture.h"

namespace {

// The model's face seen head-on at depth z, raised by dy, by a camera of
// the given vertical field of view, centred in a width x height frame.
du_zadero_106_t ProjectedFace(const solve_pose::KeypointModel& model, float z, int width,
                              int height, float fov, float dy = 0.0f) {
  Eigen::MatrixXf points;
  solve_pose::UpdateContourPoints(model, points, Eigen::Vector3f::Zero());
  const float f = 0.5f * height / std::tan(0.5f * fov * 3.14159265f / 180.0f);
  du_zadero_106_t face{};
  for (int i = 0; i < 106 && i < points.cols(); ++i) {
    const float depth = z + points(2, i);
    face.points_array[i].x = 0.5f * width + f * points(0, i) / depth;
    face.points_array[i].y = 0.5f * height + f * (points(1, i) + dy) / depth;
  }
  return face;
}

TEST(HumanActionDistance, RefusalsAndDepth) {
  du_zadero_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, 1u << 16, &h), 0);
  solve_pose::KeypointModel model;
  ASSERT_TRUE(dovoradad::LoadBuiltinKeypointModel("faceKeypoints", model));
  const du_zadero_106_t near = ProjectedFace(model, 40.0f, 640, 480, 60.0f);
  const du_zadero_106_t far = ProjectedFace(model, 80.0f, 640, 480, 60.0f);
  float d = -1;
  struct Refusal {
    const du_zadero_106_t* face;
    int rotate, width, height;
    float* out;
    float fov;
  };
  const Refusal rows[] = {
      {nullptr, 0, 640, 480, &d, 60},        {&near, 0, 640, 480, nullptr, 60},
      {&near, 4, 640, 480, &d, 60},          {&near, -1, 640, 480, &d, 60},
      {&near, 0, 0, 480, &d, 60},            {&near, 0, 640, -2, &d, 60},
      {&near, 0, 640, 480, &d, 0},           {&near, 0, 640, 480, &d, 180},
      {&near, 0, 640, 480, &d, std::nanf("")}, {&near, 0, 640, 480, &d, INFINITY},
  };
  for (const Refusal& r : rows) {
    dz_test::CapturedLog([&] {
      EXPECT_EQ(du_zadero_human_action_calc_face_distance(h, r.face, r.rotate, r.width, r.height,
                                                          r.out, r.fov),
                -1);
    });
  }
  EXPECT_EQ(d, -1.0f);
  EXPECT_EQ(du_zadero_human_action_calc_face_distance(nullptr, &near, 0, 640, 480, &d, 60), -1);
  const std::string log = dz_test::CapturedLog([&] {
    du_zadero_human_action_calc_face_distance(h, &near, 4, 640, 480, &d, 60);
  });
  EXPECT_NE(log.find("unknown rotateType: 4"), std::string::npos);

  float dn = 0, df = 0;
  ASSERT_EQ(du_zadero_human_action_calc_face_distance(h, &near, 0, 640, 480, &dn, 60), 0);
  ASSERT_EQ(du_zadero_human_action_calc_face_distance(h, &far, 0, 640, 480, &df, 60), 0);
  ASSERT_TRUE(std::isfinite(dn) && dn > 0) << dn;
  EXPECT_NEAR(df / dn, 2.0f, 0.2f);
  // A face 30 above the axis at depth 40 is 50 away, not 40.
  const du_zadero_106_t raised = ProjectedFace(model, 40.0f, 640, 480, 60.0f, 30.0f);
  float dr = 0;
  ASSERT_EQ(du_zadero_human_action_calc_face_distance(h, &raised, 0, 640, 480, &dr, 60), 0);
  EXPECT_NEAR(dr / dn, 50.0f / 40.0f, 0.01f);
  du_zadero_human_action_destroy(h);
}

// A frame turned by rotation type r holds the upright face turned back: the
// distance is the upright frame's, whose sides swap for types 1 and 3.
TEST(HumanActionDistance, RotatedFramesGiveTheUprightDistance) {
  du_zadero_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, 1u << 16, &h), 0);
  solve_pose::KeypointModel model;
  ASSERT_TRUE(dovoradad::LoadBuiltinKeypointModel("faceKeypoints", model));
  const int W = 640, H = 480;
  for (int r = 0; r < 4; ++r) {
    const bool odd = r % 2 == 1;
    const int uw = odd ? H : W, uh = odd ? W : H;  // the upright frame
    // Off centre, so that a wrong principal point shows too.
    du_zadero_106_t up = ProjectedFace(model, 40.0f, uw, uh, 60.0f);
    for (auto& p : up.points_array) p.x += 0.1f * uw;
    du_zadero_106_t raw = up;
    for (int i = 0; i < 106; ++i) {
      const float u = up.points_array[i].x, v = up.points_array[i].y;
      float x = u, y = v;  // the frame point that rotation type r turns into (u, v)
      if (r == 1) x = v, y = H - u;
      if (r == 2) x = W - u, y = H - v;
      if (r == 3) x = W - v, y = u;
      raw.points_array[i].x = x;
      raw.points_array[i].y = y;
    }
    float expected = 0, got = 0;
    ASSERT_EQ(du_zadero_human_action_calc_face_distance(h, &up, 0, uw, uh, &expected, 60), 0);
    ASSERT_EQ(du_zadero_human_action_calc_face_distance(h, &raw, r, W, H, &got, 60), 0);
    EXPECT_NEAR(expected, 40.0f, 4.0f) << r;
    EXPECT_NEAR(got, expected, 1e-3f * expected) << r;
  }
  du_zadero_human_action_destroy(h);
}

}  // namespace
