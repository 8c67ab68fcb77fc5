// Face actions on a test clock: frames 33 ms apart, expectations from the
// written formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "filter/FaceActionState.h"
#include "filter/FrameRateDealer.h"
#include "filter/face_clock.h"

namespace {

using namespace dovoradad;

int64_t g_now = 0;
int64_t TestClock() { return g_now; }

struct Geometry {
  float eye_gap = 4;     // eye opening of both eyes
  float third_gap = -1;  // when set, the opening of the eyes' third lid pair alone
  int only_eye = -1;     // 0 (left) or 1: only that eye has eye_gap, the other 4
  float brow_y = 30;     // eyes' upper points at y = 48
  float mouth[3] = {4, 6, 8};
  float lips_width = 32;  // |p84 - p90|
  float nostrils = 16;    // |p82 - p83|
  float nose_y = 70;      // p49
  float shift_x = 0;      // every point moved right by this much
  float yaw = 0, pitch = 0, roll = 0;
};

// |p74 - p77| = 40, L = |p49 - (p74 + p77) / 2| = 20, |p93 - p16| = 20.
du_zadero_face_t MakeFace(const Geometry& g) {
  du_zadero_face_t face{};
  gx_pointf_t* p = face.face106.points_array;
  for (int i = 0; i < 106; ++i) p[i] = {60, 60};
  p[74] = {40, 50};
  p[77] = {80, 50};
  p[49] = {60, g.nose_y};
  const int upper[2][5] = {{52, 53, 72, 54, 55}, {58, 59, 75, 60, 61}};
  const int lower[2][3] = {{57, 73, 56}, {63, 76, 62}};
  const int brows[2][5] = {{33, 34, 35, 36, 37}, {38, 39, 40, 41, 42}};
  for (int s = 0; s < 2; ++s) {
    for (int k = 0; k < 5; ++k) {
      const float x = 40.f + 25.f * static_cast<float>(s) + 3.f * static_cast<float>(k);
      p[upper[s][k]] = {x, 48};
      p[brows[s][k]] = {x, g.brow_y};
    }
    const float gap = g.only_eye < 0 || g.only_eye == s ? g.eye_gap : 4;
    for (int k = 0; k < 3; ++k) p[lower[s][k]] = {p[upper[s][k + 1]].x, 48 + gap};
    if (g.third_gap >= 0) p[lower[s][2]].y = 48 + g.third_gap;
  }
  for (int k = 0; k < 3; ++k) {
    const float x = 55.f + 5.f * static_cast<float>(k);
    p[97 + k] = {x, 80};
    p[103 - k] = {x, 80 + g.mouth[k]};
  }
  p[93] = {50, 85};
  p[16] = {70, 85};
  p[84] = {60 - g.lips_width / 2, 86};
  p[90] = {60 + g.lips_width / 2, 86};
  p[82] = {60 - g.nostrils / 2, 60};
  p[83] = {60 + g.nostrils / 2, 60};
  p[87] = {60, 75};
  for (int i = 0; i < 106; ++i) p[i].x += g.shift_x;
  face.face106.yaw = g.yaw;
  face.face106.pitch = g.pitch;
  face.face106.roll = g.roll;
  return face;
}

class FaceActions : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = set_face_clock(&TestClock);
    g_now = 1'700'000'000'000;
  }
  void TearDown() override {
    set_face_clock(previous_);
    for (auto f : {du_zadero_set_eyeblink_threshold, du_zadero_set_mouthah_threshold,
                   du_zadero_set_headyaw_threshold, du_zadero_set_headpitch_threshold,
                   du_zadero_set_browjump_threshold})
      f(0.5f);
  }
  // One frame 33 ms after the previous one; scores start at 0.
  uint64_t Frame(FaceActionState& state, uint64_t config, const Geometry& g, float* scores,
                 int64_t step = 33) {
    return FrameOf(state, config, MakeFace(g), scores, step);
  }
  // The same with a face record made by the test.
  uint64_t FrameOf(FaceActionState& state, uint64_t config, du_zadero_face_t face, float* scores,
                   int64_t step = 33) {
    g_now += step;
    std::fill(scores, scores + 7, 0.f);
    EXPECT_TRUE(state.update(config, &face, scores));
    return face.face_action;
  }
  FaceClock previous_ = nullptr;
};

float Openness(float gap) { return (gap / 20 * 14 + gap / 20 * 14 + gap / 20 * 14) / 3; }

TEST_F(FaceActions, BlinkNeedsAFullWindowAndStopsTheBrow) {
  FaceActionState state(7, nullptr);
  float R[7];
  const uint64_t config = DU_ZADERO_EYE_BLINK | DU_ZADERO_BROW_JUMP;
  Geometry open;
  // Update 0 only stores points; updates 1-14 deal 14 samples: no score.
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(Frame(state, config, open, R), 0u) << i;
    EXPECT_EQ(R[kScoreEyeBlink], 0.f);
    EXPECT_EQ(R[kScoreBrowJump], 0.f);
  }
  Geometry closed = open;
  closed.eye_gap = 1;
  const uint64_t bits = Frame(state, config, closed, R);
  EXPECT_FLOAT_EQ(R[kScoreEyeBlink], 1 - Openness(1) / Openness(4));
  EXPECT_EQ(bits, DU_ZADERO_EYE_BLINK);
  EXPECT_EQ(R[kScoreBrowJump], 0.f);  // a blink keeps the brow detectors still

  // A raised threshold: the score stays, the bit goes.
  du_zadero_set_eyeblink_threshold(0.8f);
  EXPECT_EQ(Frame(state, DU_ZADERO_EYE_BLINK, closed, R), 0u);
  EXPECT_GT(R[kScoreEyeBlink], 0.7f);

  // A ten-second pause fills the window with the newest sample: no change.
  EXPECT_EQ(Frame(state, DU_ZADERO_EYE_BLINK, open, R, 10'000), 0u);
  EXPECT_EQ(R[kScoreEyeBlink], 0.f);
}

// A score equal to the threshold sets no bit; every lid pair counts.
TEST_F(FaceActions, BlinkThresholdIsExclusiveAndEveryLidPairCounts) {
  struct Case {
    const char* what;
    float eye_gap, third_gap, score;
    uint64_t bits;
  };
  const float third_only = (4.f / 20 * 14 + 4.f / 20 * 14 + 1.f / 20 * 14) / 3;
  const Case cases[] = {
      {"half closed: exactly the threshold", 2, -1, 0.5f, 0},
      {"only the third pair closes", 4, 1, 1 - third_only / Openness(4), 0},
      // scores up to 1 are reported as they are
      {"nearly shut", 0.3f, -1, 1 - Openness(0.3f) / Openness(4), DU_ZADERO_EYE_BLINK},
  };
  for (const Case& c : cases) {
    FaceActionState state(7, nullptr);
    float R[7];
    Geometry open;
    for (int i = 0; i < 15; ++i) Frame(state, DU_ZADERO_EYE_BLINK, open, R);
    Geometry closed = open;
    closed.eye_gap = c.eye_gap;
    closed.third_gap = c.third_gap;
    EXPECT_EQ(Frame(state, DU_ZADERO_EYE_BLINK, closed, R), c.bits) << c.what;
    EXPECT_FLOAT_EQ(R[kScoreEyeBlink], c.score) << c.what;
  }
}

// Either eye blinking alone scores the blink.
TEST_F(FaceActions, EachEyeBlinksAlone) {
  for (const int eye : {0, 1}) {
    FaceActionState state(7, nullptr);
    float R[7];
    Geometry open;
    for (int i = 0; i < 15; ++i) Frame(state, DU_ZADERO_EYE_BLINK, open, R);
    Geometry closed = open;
    closed.eye_gap = 1;
    closed.only_eye = eye;
    EXPECT_EQ(Frame(state, DU_ZADERO_EYE_BLINK, closed, R), DU_ZADERO_EYE_BLINK) << eye;
    EXPECT_FLOAT_EQ(R[kScoreEyeBlink], 1 - Openness(1) / Openness(4)) << eye;
  }
}

// The motion is the fifth largest point move while the eyes close: the
// whole face shifting by 8 px (8 / 40 * 2 = 0.4 > 0.35) zeroes the blink;
// four points jumping far (a bad contour guess) leave it alone.
TEST_F(FaceActions, BlinkMotionIsTheFifthLargestPointMove) {
  const struct {
    int moved;
    float dx;
    bool blink;
  } cases[] = {{106, 8, false}, {4, 20, true}};
  for (const auto& c : cases) {
    FaceActionState state(1, nullptr);
    float R[7];
    Geometry g;
    for (int i = 0; i < 15; ++i) Frame(state, DU_ZADERO_EYE_BLINK, g, R);
    g_now += 33;
    Geometry closed;
    closed.eye_gap = 1;
    du_zadero_face_t face = MakeFace(closed);
    for (int i = 0; i < c.moved; ++i) face.face106.points_array[i].x += c.dx;
    std::fill(R, R + 7, 0.f);
    state.update(DU_ZADERO_EYE_BLINK, &face, R);
    EXPECT_FLOAT_EQ(R[kScoreEyeBlink], c.blink ? 1 - Openness(1) / Openness(4) : 0.f) << c.moved;
    EXPECT_EQ(face.face_action, c.blink ? static_cast<uint64_t>(DU_ZADERO_EYE_BLINK) : 0u) << c.moved;
  }
}

TEST_F(FaceActions, BrowRaiseScoresTheHeightRange) {
  auto height = [](float gap) {
    float h = 0;
    for (int k = 0; k < 5; ++k) h += gap / 40 * 14;
    return h / 5;
  };
  struct Case {
    float raised_y, yaw, pitch;
    bool updated;
  };
  const Case cases[] = {{29.5f, 0, 0, true},  {25, 0, 0, true},         {29.5f, 60, 0, true},
                        {29.5f, 0, -60, true}, {29.5f, 60.5f, 0, false}, {29.5f, 0, -61, false}};
  for (const Case& c : cases) {
    FaceActionState state(2, nullptr);
    float R[7];
    // The head keeps its angle throughout (turning it would be motion).
    Geometry g;
    g.yaw = c.yaw;
    g.pitch = c.pitch;
    for (int i = 0; i < 15; ++i) Frame(state, DU_ZADERO_BROW_JUMP, g, R);
    g.brow_y = c.raised_y;
    const uint64_t bits = Frame(state, DU_ZADERO_BROW_JUMP, g, R);
    const float expect = c.updated ? std::min(1.f, height(48 - c.raised_y) - height(18)) : 0.f;
    EXPECT_FLOAT_EQ(R[kScoreBrowJump], expect) << c.raised_y << " " << c.yaw << " " << c.pitch;
    EXPECT_EQ(bits, expect > 0.5f ? DU_ZADERO_BROW_JUMP : 0u);
  }
}

// A brow raise 4.5 px high (range 4.5 / 40 * 14): the eyes opening along by
// more than 0.6 of it, the whole face moving (motion above 0.3), or the head
// turning (a roll score above 0.25, a pitch score above half its threshold)
// leave no brow score.
TEST_F(FaceActions, BrowRaiseNeedsStillEyesFaceAndHead) {
  struct Case {
    const char* what;
    float eye_gap, shift_x, roll_step, pitch_step;
    bool kept;
  };
  const Case cases[] = {
      {"eyes open by 0.58 of the raise", 4 + 0.58f * 4.5f, 0, 0, 0, true},
      {"eyes open by 0.65 of the raise", 4 + 0.65f * 4.5f, 0, 0, 0, false},
      // moves sqrt(5^2 + 4.5^2) / 40 * 2 = 0.336
      {"the face moves 5 px", 4, 5, 0, 0, false},
      {"roll range 10.5: score 0.35", 4, 0, 0.75f, 0, false},
      {"roll range 8.4: score 0.28", 4, 0, 0.6f, 0, false},
      {"pitch range 7: score 0.4", 4, 0, 0, 0.5f, false},
  };
  for (const Case& c : cases) {
    FaceActionState state(2, nullptr);
    float R[7];
    Geometry g;
    for (int i = 0; i < 15; ++i) {
      g.roll = c.roll_step * static_cast<float>(i);
      g.pitch = c.pitch_step * static_cast<float>(i);
      Frame(state, DU_ZADERO_BROW_JUMP, g, R);
    }
    g.roll = c.roll_step * 15;
    g.pitch = c.pitch_step * 15;
    g.brow_y = 25.5f;
    g.eye_gap = c.eye_gap;
    g.shift_x = c.shift_x;
    Frame(state, DU_ZADERO_BROW_JUMP, g, R);
    EXPECT_FLOAT_EQ(R[kScoreBrowJump], c.kept ? 1.f : 0.f) << c.what;  // 1.575, clamped
  }
}

TEST_F(FaceActions, HeadMotionScoresOnlyTheDominantAxis) {
  struct Case {
    uint64_t config;
    float yaw_step, pitch_step;
    float expect_pitch, expect_yaw;
    uint64_t bits;
  };
  const Case cases[] = {
      {DU_ZADERO_HEAD_YAW, 2, 0, 0, 28.f / 40, DU_ZADERO_HEAD_YAW},
      {DU_ZADERO_HEAD_YAW | DU_ZADERO_HEAD_PITCH, 2, 0.75f, 0, 28.f / 40, DU_ZADERO_HEAD_YAW},
      {DU_ZADERO_HEAD_YAW | DU_ZADERO_HEAD_PITCH, 0.5f, 0.75f, 10.5f / 17.5f, 0,
       DU_ZADERO_HEAD_PITCH},
      {DU_ZADERO_HEAD_PITCH, 0.5f, 0.25f, 0, 7.f / 40, 0},
      // the pitch passes its threshold, but only the yaw bit is asked for
      {DU_ZADERO_HEAD_YAW, 0.5f, 0.75f, 10.5f / 17.5f, 0, 0},
      // equal ranges: pitch comes first
      {DU_ZADERO_HEAD_YAW | DU_ZADERO_HEAD_PITCH, 0.5f, 0.5f, 7.f / 17.5f, 0, 0},
      // a score equal to the threshold sets no bit
      {DU_ZADERO_HEAD_PITCH, 0, 0.625f, 0.5f, 0, 0},
  };
  for (const Case& c : cases) {
    FaceActionState state(3, nullptr);
    float R[7];
    uint64_t bits = 0;
    for (int i = 0; i < 15; ++i) {
      Geometry g;
      g.yaw = c.yaw_step * static_cast<float>(i);
      g.pitch = c.pitch_step * static_cast<float>(i);
      bits = Frame(state, c.config, g, R);
      if (i < 14) {
        EXPECT_EQ(R[kScoreHeadYaw] + R[kScoreHeadPitch], 0.f);
      }
    }
    EXPECT_FLOAT_EQ(R[kScoreHeadPitch], c.expect_pitch);
    EXPECT_FLOAT_EQ(R[kScoreHeadYaw], c.expect_yaw);
    EXPECT_EQ(bits, c.bits);
  }
}

// A head near upside down (a frame turned by 2) has its roll step across the
// -180/180 seam: 179.5 and -179.5 lie 1 degree apart. A yaw turn of 28
// degrees stays the dominant motion, and a roll that turns 7 degrees across
// the seam (score 7 / 30, below the 0.25 of a turning head) leaves a brow
// raise measured. A roll that turns from -7 to an upright 0 spans 7 degrees
// too, though its one angle of 0 lies 353 degrees from the next one up.
TEST_F(FaceActions, RollAcrossTheSeamIsItsShortestArc) {
  const struct {
    const char* what;
    float (*roll)(int);
  } rolls[] = {
      {"jitter across the seam", [](int i) { return i % 2 == 0 ? 179.5f : -179.5f; }},
      {"turn from -7 to 0", [](int i) { return -0.5f * static_cast<float>(14 - i); }},
  };
  for (const auto& r : rolls) {
    FaceActionState state(4, nullptr);
    float R[7];
    uint64_t bits = 0;
    for (int i = 0; i < 15; ++i) {
      Geometry g;
      g.yaw = 2.f * static_cast<float>(i);
      g.roll = r.roll(i);
      bits = Frame(state, DU_ZADERO_HEAD_YAW, g, R);
    }
    EXPECT_FLOAT_EQ(R[kScoreHeadYaw], 28.f / 40) << r.what;
    EXPECT_EQ(bits, DU_ZADERO_HEAD_YAW) << r.what;
  }
  {
    FaceActionState state(5, nullptr);
    float R[7];
    auto Roll = [](int i) {
      const float r = 176.5f + 0.5f * static_cast<float>(i);
      return r > 180 ? r - 360 : r;
    };
    Geometry g;
    for (int i = 0; i < 15; ++i) {
      g.roll = Roll(i);
      Frame(state, DU_ZADERO_BROW_JUMP, g, R);
    }
    g.roll = Roll(15);
    g.brow_y = 25.5f;
    EXPECT_EQ(Frame(state, DU_ZADERO_BROW_JUMP, g, R), DU_ZADERO_BROW_JUMP);
    EXPECT_FLOAT_EQ(R[kScoreBrowJump], 1.f);  // 4.5 / 40 * 14, clamped
  }
}

TEST_F(FaceActions, MouthAndLips) {
  const float lips[2] = {0.5f, 0.5f};
  const float eager[2] = {0.4f, 0.5f};
  Geometry pout;
  pout.nostrils = 30;  // 30 / 32 > 0.9
  Geometry pout_turned = pout;
  pout_turned.yaw = 31;
  Geometry pout_low_nose = pout;
  pout_low_nose.nose_y = 65;  // |p87 - p49| = 10, twice the lip gap |p98 - p87|
  const float strict[2] = {0.5f, 1.0f};  // pout above (1 - 0.5) / 10 + 0.9 = 0.95
  Geometry pout_31 = pout;
  pout_31.nostrils = 31;
  Geometry pout_30_6 = pout;
  pout_30_6.nostrils = 30.6f;  // above 0.95, below (1 - 0.5) / 8 + 0.9
  Geometry pout_far_lip = pout;
  pout_far_lip.mouth[1] = 12;  // |p87 - p102| = 17, beyond three lip gaps
  Geometry wide;
  wide.mouth[0] = wide.mouth[1] = wide.mouth[2] = 12;
  Geometry ah_at_threshold;
  ah_at_threshold.mouth[0] = ah_at_threshold.mouth[1] = ah_at_threshold.mouth[2] = 10;
  const uint64_t lips_bits = DU_ZADERO_FACE_LIPS_UPWARD | DU_ZADERO_FACE_LIPS_POUTED;
  struct Case {
    const float* thresholds;
    uint64_t config;
    Geometry g;
    uint64_t bits;
  };
  const Case cases[] = {
      {lips, DU_ZADERO_MOUTH_AH, Geometry{}, 0},
      {lips, DU_ZADERO_MOUTH_AH, wide, DU_ZADERO_MOUTH_AH},
      {lips, lips_bits, pout, DU_ZADERO_FACE_LIPS_POUTED},
      {eager, lips_bits, pout, DU_ZADERO_FACE_LIPS_UPWARD},  // upward wins, pout not tried
      {lips, lips_bits, pout_turned, 0},
      {lips, lips_bits, pout_low_nose, 0},
      {strict, lips_bits, pout, 0},
      {strict, lips_bits, pout_31, DU_ZADERO_FACE_LIPS_POUTED},
      {strict, lips_bits, pout_30_6, DU_ZADERO_FACE_LIPS_POUTED},
      {lips, lips_bits, pout_far_lip, 0},
      {lips, DU_ZADERO_MOUTH_AH, ah_at_threshold, 0},  // score 0.5: no bit
      // each lips bit only when asked for: a pout with only upward asked,
      // and an upward smile with only the pout asked lets the pout through
      {lips, DU_ZADERO_FACE_LIPS_UPWARD, pout, 0},
      {eager, DU_ZADERO_FACE_LIPS_POUTED, pout, DU_ZADERO_FACE_LIPS_POUTED},
      {lips, DU_ZADERO_MOUTH_AH, pout, 0},  // scores without the bits
      {nullptr, lips_bits, pout, 0},
  };
  for (const Case& c : cases) {
    FaceActionState state(4, c.thresholds);
    float R[7];
    const uint64_t bits = Frame(state, c.config, c.g, R);
    EXPECT_EQ(bits, c.bits);
    if (c.config & DU_ZADERO_MOUTH_AH) {
      const float L = 20;
      const float gap = (c.g.mouth[0] / L + c.g.mouth[1] / L + c.g.mouth[2] / L) / 3;
      EXPECT_FLOAT_EQ(R[kScoreMouthAh], gap / (20 / L));
    }
    if (c.thresholds != nullptr) {
      const float a = c.g.lips_width / 40 / 1.8f;
      EXPECT_FLOAT_EQ(R[kScoreLipsUpward], std::clamp((a - 0.25f) * 3, 0.f, 1.f));
      EXPECT_FLOAT_EQ(R[kScoreLipsPouted],
                      std::clamp((c.g.nostrils / c.g.lips_width - 0.75f) * 4, 0.f, 1.f));
    } else {
      EXPECT_EQ(R[kScoreLipsUpward] + R[kScoreLipsPouted], 0.f);
    }
  }
}

TEST_F(FaceActions, CoincidingPointsGiveNoNaN) {
  const float lips[2] = {-1.f, -1.f};
  FaceActionState state(5, lips);
  const uint64_t all = 0xfe;
  for (int i = 0; i < 20; ++i) {
    g_now += 33;
    du_zadero_face_t face{};  // every point at the origin
    face.face106.yaw = face.face106.pitch = face.face106.roll = 0;
    float R[7] = {};
    state.update(all, &face, R);
    for (float r : R) EXPECT_TRUE(r == 0.f) << i;
    EXPECT_EQ(face.face_action & ~static_cast<uint64_t>(DU_ZADERO_MOUTH_AH), 0u);
  }
}

// The eyes closing in the frame the brows rise: the blink counts as
// motion, so the brows are not measured in it (eye opening 1.9 of 4: blink
// score 0.525; eye range 0.47 of the brow range, face motion 0.225, which
// alone would let the raise through).
TEST_F(FaceActions, BlinkInTheBrowRaiseFrameLeavesTheBrowUnmeasured) {
  FaceActionState state(8, nullptr);
  float R[7];
  const uint64_t config = DU_ZADERO_EYE_BLINK | DU_ZADERO_BROW_JUMP;
  Geometry g;
  for (int i = 0; i < 15; ++i) Frame(state, config, g, R);
  g.eye_gap = 1.9f;
  g.brow_y = 25.5f;
  EXPECT_EQ(Frame(state, config, g, R), DU_ZADERO_EYE_BLINK);
  EXPECT_NEAR(R[kScoreEyeBlink], 1 - Openness(1.9f) / Openness(4), 1e-5);
  EXPECT_EQ(R[kScoreBrowJump], 0.f);
}

// Either brow rising alone scores the raise and sets the bit.
TEST_F(FaceActions, EachBrowRisesAlone) {
  const int brows[2][5] = {{33, 34, 35, 36, 37}, {38, 39, 40, 41, 42}};
  for (const auto& brow : brows) {
    FaceActionState state(9, nullptr);
    float R[7];
    Geometry g;
    for (int i = 0; i < 15; ++i) Frame(state, DU_ZADERO_BROW_JUMP, g, R);
    du_zadero_face_t face = MakeFace(g);
    for (int k : brow) face.face106.points_array[k].y -= 4.5f;
    EXPECT_EQ(FrameOf(state, DU_ZADERO_BROW_JUMP, face, R), DU_ZADERO_BROW_JUMP) << brow[0];
    EXPECT_FLOAT_EQ(R[kScoreBrowJump], 1.f) << brow[0];  // 4.5 / 40 * 14, clamped
  }
}

// The record's action bits are this update's only; a head that stops
// turning scores 0 once its window holds only the still pose.
TEST_F(FaceActions, BitsAndHeadScoresAreThisFramesOnly) {
  FaceActionState state(10, nullptr);
  float R[7];
  du_zadero_face_t stale = MakeFace(Geometry{});
  stale.face_action = ~0ull;
  EXPECT_EQ(FrameOf(state, 0, stale, R), 0u);

  Geometry g;
  for (int i = 0; i < 15; ++i) {
    g.yaw = 2.f * static_cast<float>(i);
    Frame(state, DU_ZADERO_HEAD_YAW, g, R);
  }
  EXPECT_FLOAT_EQ(R[kScoreHeadYaw], 28.f / 40);
  uint64_t bits = 0;
  for (int i = 0; i < 15; ++i) bits = Frame(state, DU_ZADERO_HEAD_YAW, g, R);
  EXPECT_EQ(R[kScoreHeadYaw], 0.f);
  EXPECT_EQ(bits, 0u);
}

// The lips measures divide by the mouth width and the eye-corner distance:
// either of them 0 gives no lips scores and no lips bits, however low the
// thresholds.
TEST_F(FaceActions, LipsNeedTheMouthAndEyeCornerWidths) {
  const float any[2] = {-1.f, -1.f};
  const struct {
    const char* what;
    int point, onto;
  } cases[] = {{"mouth corners together", 90, 84}, {"eye corners together", 77, 74}};
  for (const auto& c : cases) {
    FaceActionState state(11, any);
    float R[7];
    du_zadero_face_t face = MakeFace(Geometry{});
    face.face106.points_array[c.point] = face.face106.points_array[c.onto];
    EXPECT_EQ(FrameOf(state, DU_ZADERO_FACE_LIPS_UPWARD | DU_ZADERO_FACE_LIPS_POUTED, face, R), 0u)
        << c.what;
    EXPECT_EQ(R[kScoreLipsUpward], 0.f) << c.what;
    EXPECT_EQ(R[kScoreLipsPouted], 0.f) << c.what;
  }
}

TEST(FrameRateDealer, DealsWholePeriodsAndCarriesTheRest) {
  struct Case {
    std::vector<int32_t> elapsed;
    std::vector<size_t> copies;
  };
  const int32_t big = std::numeric_limits<int32_t>::max();
  const int32_t rest = 33 - big % 33;  // completes the big pause's remainder
  const Case cases[] = {
      {{0, 33, 33}, {1, 1, 1}},
      {{5, 10, 10, 10, 10}, {1, 0, 0, 0, 1}},
      {{0, 100, 32}, {1, 3, 1}},
      {{0, big, rest, big, big}, {1, 15, 1, 15, 15}},
      {{0, -40, 33, 80}, {1, 0, 0, 3}},
  };
  for (const Case& c : cases) {
    dovoradad::FrameRateDealer dealer;
    dealer.reset(33);
    for (size_t i = 0; i < c.elapsed.size(); ++i) {
      const std::vector<float> sample = {static_cast<float>(i)};
      const auto out = dealer.deal(sample, c.elapsed[i]);
      EXPECT_EQ(out.size(), c.copies[i]) << i;
      for (const auto& s : out) EXPECT_EQ(s, sample);
    }
  }
  EXPECT_EQ(dovoradad::elapsed_ms_clamped(5'000'000'000, 0), big);
  EXPECT_EQ(dovoradad::elapsed_ms_clamped(0, 5'000'000'000), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(dovoradad::elapsed_ms_clamped(1033, 1000), 33);
  // Readings so far apart that their difference overflows 64 bits.
  EXPECT_EQ(dovoradad::elapsed_ms_clamped(std::numeric_limits<int64_t>::max(),
                                          std::numeric_limits<int64_t>::min()),
            big);
  EXPECT_EQ(dovoradad::elapsed_ms_clamped(std::numeric_limits<int64_t>::min(),
                                          std::numeric_limits<int64_t>::max()),
            std::numeric_limits<int32_t>::min());
}

// A dealer reset after any use deals as a new one; a period of 0 or less
// deals the first sample only.
TEST(FrameRateDealer, ResetStartsAnewAndNoPeriodDealsOnce) {
  const std::vector<int32_t> sequence = {0, 33, 20, 13, 100, -50, 90};
  auto counts = [&](dovoradad::FrameRateDealer& dealer) {
    std::vector<size_t> n;
    for (int32_t e : sequence) n.push_back(dealer.deal({1.f}, e).size());
    return n;
  };
  dovoradad::FrameRateDealer fresh;
  fresh.reset(33);
  const std::vector<size_t> expected = counts(fresh);
  const std::vector<std::vector<int32_t>> before = {{10}, {0, 20}, {0, -40}, {5, 70}};
  for (const auto& used : before) {
    dovoradad::FrameRateDealer dealer;
    dealer.reset(33);
    for (int32_t e : used) dealer.deal({0.f}, e);
    dealer.reset(33);
    EXPECT_EQ(counts(dealer), expected) << used.size() << " " << used[0];
  }
  for (int period : {0, -33}) {
    dovoradad::FrameRateDealer dealer;
    dealer.reset(period);
    EXPECT_EQ(counts(dealer), (std::vector<size_t>{1, 0, 0, 0, 0, 0, 0})) << period;
  }
}

}  // namespace
