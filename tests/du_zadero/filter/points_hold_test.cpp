// Landmark smoothing against the constant-velocity prediction, and the
// head-pose hold.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "after_static_destruction.h"
#include "filter/FacePointsFilter.h"
#include "filter/HeadPoseHold.h"

namespace points_hold_test {
namespace {

using dovoradad::FacePointsFilter;

// A still face whose eye parts sit at (50, 0) and mouth at (50, 100): the
// eye-to-mouth distance is 100, so the motion limit is 0.24 px.
std::vector<float> StillFace(int count = 106) {
  std::vector<float> p(2 * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    p[2 * i] = 10.f + static_cast<float>(i);
    p[2 * i + 1] = 40.f + static_cast<float>(i % 7);
  }
  for (const auto& part : dovoradad::face_part_table()) {
    if (part.name != "LeftEye" && part.name != "RightEye" && part.name != "Mouth") continue;
    for (int j : part.indices) {
      if (j >= count) continue;
      p[2 * j] = 50;
      p[2 * j + 1] = part.name == "Mouth" ? 100.f : 0.f;
    }
  }
  return p;
}

// Runs two still frames, then `third` and returns the filter's output.
std::vector<float> ThirdFrame(const std::vector<float>& third) {
  FacePointsFilter filter;
  std::vector<float> f = StillFace();
  filter.update(f.data(), 106);
  f = StillFace();
  filter.update(f.data(), 106);
  std::vector<float> out = third;
  filter.update(out.data(), 106);
  return out;
}

TEST(FacePointsFilter, FirstTwoFramesPassAndConstantMotionIsKept) {
  FacePointsFilter filter;
  for (int frame = 0; frame < 5; ++frame) {
    std::vector<float> in = StillFace();
    for (size_t i = 0; i < in.size(); i += 2) in[i] += 3.5f * static_cast<float>(frame);
    if (frame < 2) in[2 * 60] += 7;  // the first two frames pass whatever they hold
    std::vector<float> out = in;
    filter.update(out.data(), 106);
    if (frame < 2) {
      EXPECT_EQ(out, in);
    } else {
      // frame 2 predicts from a jumped point: its eye is left raw; later frames are exact
      for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(out[i], in[i], 1e-4) << frame << " " << i;
    }
  }
}

// A camera thread may still be smoothing a face when the application exits:
// the filter's part table must still be there.
TEST(FacePointsFilter, SmoothsAfterStaticDestruction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(dz_test::RunAfterStaticDestruction([] {
                const auto& table = dovoradad::face_part_table();
                if (table.size() != 6u || table[1].name != "LeftEye") return 1;
                if (table[1].indices.size() != 11u || table[1].indices[0] != 52) return 2;
                FacePointsFilter filter;
                for (int frame = 0; frame < 3; ++frame) {
                  std::vector<float> f = StillFace();
                  filter.update(f.data(), 106);
                  if (f != StillFace()) return 3;
                }
                return 0;
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST(FacePointsFilter, PartsWithinTheLimitArePulledTowardsThePrediction) {
  struct Case {
    const char* what;
    int point;
    float dx;
    // expected offsets of the moved point, a probe contour point (moved by
    // 0.1) and point 32 (moved by 0.1)
    float expect_point, expect_contour, expect_32;
  };
  const Case cases[] = {
      // C = 0.12 / 0.24 * 0.5 = 0.25 of the own position
      {"nose point 0.12 off", 46, 0.12f, 0.25f * 0.12f, 0.05f, 0.1f},
      {"nose point beyond the limit", 46, 0.3f, 0.3f, 0.05f, 0.1f},
      {"mouth point beyond: contour raw", 97, 0.3f, 0.3f, 0.1f, 0.1f},
      {"mouth point 0.2 off", 97, 0.2f, 0.2f * (0.2f / (0.8f * 0.003f * 100.f) * 0.5f), 0.05f, 0.1f},
  };
  for (const Case& c : cases) {
    std::vector<float> third = StillFace();
    third[2 * c.point] += c.dx;
    third[2 * 5] += 0.1f;
    third[2 * 32] += 0.1f;
    const std::vector<float> base = StillFace();
    const std::vector<float> out = ThirdFrame(third);
    EXPECT_NEAR(out[2 * c.point] - base[2 * c.point], c.expect_point, 1e-5) << c.what;
    EXPECT_NEAR(out[2 * 5] - base[2 * 5], c.expect_contour, 1e-5) << c.what;
    EXPECT_NEAR(out[2 * 32] - base[2 * 32], c.expect_32, 1e-5) << c.what;
  }
}

// A face moving down 1 px a frame: the prediction moves with it, so a nose
// point 0.12 off the prediction is pulled in as on a still face.
TEST(FacePointsFilter, ThePredictionFollowsVerticalMotion) {
  FacePointsFilter filter;
  std::vector<float> out;
  for (int frame = 0; frame < 3; ++frame) {
    out = StillFace();
    for (size_t i = 1; i < out.size(); i += 2) out[i] += static_cast<float>(frame);
    if (frame == 2) out[2 * 46] += 0.12f;
    filter.update(out.data(), 106);
  }
  EXPECT_NEAR(out[2 * 46] - StillFace()[2 * 46], 0.25f * 0.12f, 1e-5);
  EXPECT_NEAR(out[2 * 46 + 1] - StillFace()[2 * 46 + 1], 2.0f, 1e-5);
}

TEST(FacePointsFilter, BlinkLeavesOnlyThatEyeRaw) {
  std::vector<float> third = StillFace();
  for (int j : dovoradad::face_part_table()[1].indices) third[2 * j + 1] += 2;  // left eye
  third[2 * 46] += 0.12f;                                                     // nose
  const std::vector<float> out = ThirdFrame(third);
  for (int j : dovoradad::face_part_table()[1].indices) EXPECT_EQ(out[2 * j + 1], third[2 * j + 1]);
  EXPECT_NEAR(out[2 * 46] - StillFace()[2 * 46], 0.03f, 1e-5);
}

TEST(FacePointsFilter, ShortFacesRestartAndCoincidentFacesStayFinite) {
  FacePointsFilter filter;
  std::vector<float> f = StillFace();
  filter.update(f.data(), 106);
  filter.update(f.data(), 106);
  std::vector<float> small = StillFace(103);
  const std::vector<float> small_in = small;
  filter.update(small.data(), 103);
  EXPECT_EQ(small, small_in);
  EXPECT_EQ(filter.history_size(), 1u);  // restarted with this frame

  // Every point in one place: the motion limit is 0 and nothing turns NaN.
  FacePointsFilter flat;
  std::vector<float> same(212, 7.f);
  for (int i = 0; i < 3; ++i) flat.update(same.data(), 106);
  for (float v : same) EXPECT_EQ(v, 7.f);

  // Points with a stride of three floats (x, y, z).
  FacePointsFilter strided;
  std::vector<float> xyz(318, 1.f);
  for (int i = 0; i < 3; ++i) strided.update(xyz.data(), 106, 3);
  for (float v : xyz) EXPECT_EQ(v, 1.f);
}

du_zadero_106_t Face(float nose_x, float yaw, float pitch, float eye_dist) {
  du_zadero_106_t f{};
  f.points_array[46] = {nose_x, 20};
  f.yaw = yaw;
  f.pitch = pitch;
  f.roll = yaw / 2;
  f.eye_dist = eye_dist;
  return f;
}

TEST(HeadPoseHold, HoldsWhileTheNoseStaysWithinTheRadius) {
  // eye distance 150, yaw 10, pitch 20: a = 1.4, b = 1.9, radius 1.4 at the
  // default threshold.
  struct Step {
    float nose_x, yaw;
    float expect_yaw;
  };
  const Step steps[] = {
      {100, 10, 10},      // first sight: unchanged, saved
      {101.3f, 12, 10},   // 1.3 < 1.4: held
      {101.5f, 14, 14},   // 1.5: moves, new reference 101.5
      {102.8f, 3, 14},    // 1.3 from the new reference: held
      {99.0f, 5, 5},      // moves
  };
  dovoradad::HeadPoseHold hold;
  for (const Step& s : steps) {
    du_zadero_106_t f = Face(s.nose_x, s.yaw, 20, 150);
    hold.apply(&f);
    EXPECT_EQ(f.yaw, s.expect_yaw) << s.nose_x;
    EXPECT_EQ(f.roll, s.expect_yaw / 2) << s.nose_x;
    EXPECT_EQ(f.pitch, 20);
    EXPECT_EQ(f.eye_dist, 150);
  }
}

TEST(HeadPoseHold, RadiusBoundaryAndThreshold) {
  // yaw beyond 25 (1.0), pitch 0 (0.4), eye distance 0: radius 0.4.
  dovoradad::HeadPoseHold hold;
  du_zadero_106_t f = Face(0, 30, 0, 0);
  hold.apply(&f);
  du_zadero_106_t at = Face(0.4f, 31, 0, 0);
  hold.apply(&at);
  EXPECT_EQ(at.yaw, 31);  // exactly the radius: movement, reference now 0.4
  EXPECT_FLOAT_EQ(dovoradad::headpose_threshold(), 0.5f);

  du_zadero_set_headpose_threshold(0.f);
  du_zadero_106_t still = Face(0.4f, 40, 0, 0);
  hold.apply(&still);
  EXPECT_EQ(still.yaw, 40);  // radius 0: nothing is held, the saved pose follows
  du_zadero_set_headpose_threshold(1.f);
  du_zadero_106_t near = Face(1.1f, 50, 0, 0);  // 0.7 from the reference, radius 0.8
  hold.apply(&near);
  EXPECT_EQ(near.yaw, 40);
  du_zadero_set_headpose_threshold(0.5f);

  // Yaw beyond 25, pitch within 15: the pitch term 150 / 150 + 0.4 = 1.4 is
  // the smaller, so 1.403 is movement.
  dovoradad::HeadPoseHold level;
  du_zadero_106_t first = Face(0, 30, 10, 150);
  level.apply(&first);
  du_zadero_106_t past = Face(1.403f, 31, 10, 150);
  level.apply(&past);
  EXPECT_EQ(past.yaw, 31);
}

}  // namespace
}  // namespace points_hold_test
