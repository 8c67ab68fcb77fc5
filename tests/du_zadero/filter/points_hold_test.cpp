// Landmark smoothing against the constant-velocity prediction, and the
// head-pose hold.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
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

// A face moving at a constant velocity from frame 0: at frame k a nose point
// 0.12 off the prediction is pulled in to a quarter of its offset, and the
// mouth being still, contour point 31 is drawn half-way to its prediction
// (point 32 is no contour point). The prediction must come from the last two
// outputs at every frame, in both directions.
TEST(FacePointsFilter, ThePredictionFollowsMotionAtEveryFrame) {
  struct Case {
    float vx, vy;
    int frame;
  };
  const Case cases[] = {{3.5f, 0, 2}, {3.5f, 0, 3}, {3.5f, 0, 4}, {0, 1, 3},
                        {-2, 1.5f, 2}, {-2, 1.5f, 4}};
  for (const Case& c : cases) {
    FacePointsFilter filter;
    std::vector<float> out, moved;
    for (int frame = 0; frame <= c.frame; ++frame) {
      moved = StillFace();
      for (size_t i = 0; i < moved.size(); i += 2) {
        moved[i] += c.vx * static_cast<float>(frame);
        moved[i + 1] += c.vy * static_cast<float>(frame);
      }
      out = moved;
      if (frame == c.frame) {
        out[2 * 46] += 0.12f;
        out[2 * 31] += 0.1f;
        out[2 * 32] += 0.1f;
      }
      filter.update(out.data(), 106);
    }
    const std::string what = std::to_string(c.vx) + "," + std::to_string(c.vy) + " frame " +
                             std::to_string(c.frame);
    EXPECT_NEAR(out[2 * 46] - moved[2 * 46], 0.25f * 0.12f, 1e-4) << what;
    EXPECT_NEAR(out[2 * 46 + 1], moved[2 * 46 + 1], 1e-4) << what;
    EXPECT_NEAR(out[2 * 31] - moved[2 * 31], 0.05f, 1e-4) << what;
    EXPECT_NEAR(out[2 * 32] - moved[2 * 32], 0.1f, 1e-4) << what;
  }
}

// Eyes and mouth in one place make the motion limit 0: a part exactly on
// its prediction is still within it, so the still mouth still draws the
// contour half-way to its prediction.
TEST(FacePointsFilter, AZeroLimitKeepsPartsExactlyOnThePrediction) {
  std::vector<float> face = StillFace();
  for (const auto& part : dovoradad::face_part_table()) {
    if (part.name != "LeftEye" && part.name != "RightEye" && part.name != "Mouth") continue;
    for (int j : part.indices) face[2 * j] = 50, face[2 * j + 1] = 50;
  }
  FacePointsFilter filter;
  std::vector<float> f = face;
  filter.update(f.data(), 106);
  f = face;
  filter.update(f.data(), 106);
  f = face;
  f[2 * 5] += 0.1f;
  filter.update(f.data(), 106);
  EXPECT_NEAR(f[2 * 5] - face[2 * 5], 0.05f, 1e-6);
}

// Calls the filter cannot read leave the points and the history alone.
TEST(FacePointsFilter, RefusedCallsRememberNothing) {
  struct Case {
    const char* what;
    bool null_points;
    int count, stride;
  };
  const Case cases[] = {{"no points", true, 106, 2}, {"negative count", false, -1, 2},
                        {"stride of one float", false, 106, 1}, {"stride 0", false, 106, 0}};
  for (const Case& c : cases) {
    FacePointsFilter filter;
    std::vector<float> f = StillFace();
    filter.update(c.null_points ? nullptr : f.data(), c.count, c.stride);
    EXPECT_EQ(filter.history_size(), 0u) << c.what;
    EXPECT_EQ(f, StillFace()) << c.what;
  }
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

// Every value the hold keeps is given back while held and saved anew when the
// head moves: the pitch and the eye distance as the yaw and roll.
TEST(HeadPoseHold, HoldsAndSavesPitchAndEyeDistanceToo) {
  struct Step {
    float nose_x, yaw, pitch, eye_dist;
    float expect_yaw, expect_pitch, expect_eye_dist;
  };
  // The radius is min(eye_dist / 150 + 0.4, eye_dist / 150 + 0.9) at the
  // default threshold: about 1.41 for these distances.
  const Step steps[] = {
      {100, 10, 20, 150, 10, 20, 150},        // first sight: saved
      {101.3f, 12, 21, 151, 10, 20, 150},     // held
      {101.5f, 14, 22, 152, 14, 22, 152},     // moves: saved anew
      {102.8f, 3, 23, 153, 14, 22, 152},      // held at the new values
  };
  dovoradad::HeadPoseHold hold;
  for (const Step& s : steps) {
    du_zadero_106_t f = Face(s.nose_x, s.yaw, s.pitch, s.eye_dist);
    hold.apply(&f);
    EXPECT_EQ(f.yaw, s.expect_yaw) << s.nose_x;
    EXPECT_EQ(f.roll, s.expect_yaw / 2) << s.nose_x;
    EXPECT_EQ(f.pitch, s.expect_pitch) << s.nose_x;
    EXPECT_EQ(f.eye_dist, s.expect_eye_dist) << s.nose_x;
  }
}

// The yaw term is 0.4 up to 25 degrees inclusive and 1.0 beyond; the pitch
// term 0.4 up to 15 degrees inclusive and 0.9 beyond (eye distance 0).
TEST(HeadPoseHold, AngleTermsAtTheirLimits) {
  struct Case {
    float yaw, pitch, move;
    bool held;
  };
  const Case cases[] = {
      {25, 20, 0.6f, false},    // radius min(0.4, 0.9)
      {-25, 20, 0.3f, true},
      {25.5f, 20, 0.6f, true},  // radius min(1.0, 0.9)
      {30, 15, 0.6f, false},    // radius min(1.0, 0.4)
      {30, -15, 0.3f, true},
      {30, 15.5f, 0.6f, true},  // radius min(1.0, 0.9)
  };
  for (const Case& c : cases) {
    dovoradad::HeadPoseHold hold;
    du_zadero_106_t first = Face(0, c.yaw, c.pitch, 0);
    first.roll = 1;
    hold.apply(&first);
    du_zadero_106_t next = Face(c.move, c.yaw, c.pitch, 0);
    next.roll = 2;
    hold.apply(&next);
    EXPECT_EQ(next.roll, c.held ? 1.f : 2.f) << c.yaw << " " << c.pitch << " " << c.move;
  }
}

TEST(HeadPoseHold, ThresholdsThatAreNotFiniteAreNotStored) {
  for (float t : {std::nanf(""), INFINITY, -INFINITY}) {
    du_zadero_set_headpose_threshold(t);
    EXPECT_FLOAT_EQ(dovoradad::headpose_threshold(), 0.5f) << t;
  }
}

}  // namespace
}  // namespace points_hold_test
