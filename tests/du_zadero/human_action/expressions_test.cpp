// Expression flags and their thresholds.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "du_zadero_human_action.h"
#include "human_action/face_action_thresholds.h"

namespace {

// A frontal face with open eyes and a closed mouth: nose tip 49 at (100,
// 100), pupils 74 and 77 at (80, 80) and (120, 80), so the eye midpoint M is
// (100, 80), base 20 and eye distance 40.
du_zadero_face_t BaseFace() {
  du_zadero_face_t f{};
  auto set = [&](int i, float x, float y) { f.face106.points_array[i] = {x, y}; };
  set(49, 100, 100);
  set(74, 80, 80);
  set(77, 120, 80);
  set(72, 80, 77);  // first eye opening 6 -> 6 / 20 x 3.5 = 1.05
  set(73, 80, 83);
  set(75, 120, 77);
  set(76, 120, 83);
  set(84, 90, 120);  // mouth width 20
  set(90, 110, 120);
  set(87, 100, 118);  // opening 4 -> 4 / 20 x 0.8 = 0.16
  set(93, 100, 122);
  set(98, 100, 117);
  set(102, 100, 119);
  return f;
}

std::set<int> Codes(const du_zadero_human_action_t& r, int orientation = 0, int front = 0) {
  unsigned char table[128];
  std::memset(table, 7, sizeof(table));
  EXPECT_EQ(du_zadero_get_expression(&r, orientation, front, table), 0);
  std::set<int> codes;
  for (int i = 0; i < 128; ++i) {
    EXPECT_LE(table[i], 1);
    if (table[i]) codes.insert(i);
  }
  return codes;
}

std::set<int> FaceCodes(const du_zadero_face_t& face, int orientation = 0, int front = 0) {
  du_zadero_human_action_t r{};
  r.p_face = const_cast<du_zadero_face_t*>(&face);
  r.face_count = 1;
  return Codes(r, orientation, front);
}

struct Case {
  const char* name;
  void (*edit)(du_zadero_face_t&);
  std::set<int> plain;
  std::set<int> front;
};

TEST(Expressions, PointRulesWithAndWithoutTheFrontCamera) {
  const Case cases[] = {
      {"frontal", [](du_zadero_face_t&) {}, {65, 86, 106}, {65, 86, 106}},
      {"eyes closed",
       [](du_zadero_face_t& f) {
         f.face106.points_array[73] = {80, 78};
         f.face106.points_array[76] = {120, 78};
       },
       {65, 85, 106},
       {65, 85, 106}},
      {"first eye shut",  // e1 = 0.175, e2 = 0.7: d = 13.1
       [](du_zadero_face_t& f) {
         f.face106.points_array[73] = {80, 78};
         f.face106.points_array[75] = {120, 78};
         f.face106.points_array[76] = {120, 82};
       },
       {65, 88, 106},
       {65, 87, 106}},
      {"yaw", [](du_zadero_face_t& f) { f.face106.yaw = 30; }, {66, 86, 106}, {67, 86, 106}},
      {"roll", [](du_zadero_face_t& f) { f.face106.roll = 40; }, {68, 86, 106}, {69, 86, 106}},
      {"pitch", [](du_zadero_face_t& f) { f.face106.pitch = -20; }, {70, 86, 106}, {70, 86, 106}},
      {"mouth open", [](du_zadero_face_t& f) { f.face106.points_array[93] = {100, 140}; },
       {65, 86, 105}, {65, 86, 105}},
      {"mouth wide",
       [](du_zadero_face_t& f) {
         f.face106.points_array[84] = {80, 120};
         f.face106.points_array[90] = {120, 120};
       },
       {65, 86, 106, 107},
       {65, 86, 106, 107}},
      {"pursed",
       [](du_zadero_face_t& f) {
         f.face106.points_array[82] = {90.5f, 119};
         f.face106.points_array[83] = {109.5f, 119};
       },
       {65, 86, 106, 108},
       {65, 86, 106, 108}},
      {"mouth to one side",  // s = 8 cos(116.6 deg) = -3.58
       [](du_zadero_face_t& f) {
         f.face106.points_array[93] = {110, 100};
         f.face106.points_array[87] = {110, 99};
       },
       {65, 86, 106, 110},
       {65, 86, 106, 109}},
  };
  for (const Case& c : cases) {
    du_zadero_face_t face = BaseFace();
    c.edit(face);
    EXPECT_EQ(FaceCodes(face, 0, 0), c.plain) << c.name;
    EXPECT_EQ(FaceCodes(face, 0, 1), c.front) << c.name;
  }
}

TEST(Expressions, OrientationTurnsTheRoll) {
  du_zadero_face_t face = BaseFace();
  EXPECT_EQ(FaceCodes(face, 1), (std::set<int>{69, 86, 106}));  // roll - 90
  EXPECT_EQ(FaceCodes(face, 3), (std::set<int>{68, 86, 106}));  // roll + 90
  face.face106.roll = 100.0f;  // + 180 = 280, wrapped to -80
  EXPECT_EQ(FaceCodes(face, 2), (std::set<int>{69, 86, 106}));
}

TEST(Expressions, ExtraPointRulesIgnoreTheFrontCamera) {
  du_zadero_face_t face = BaseFace();
  gx_pointf_t extra[134]{};
  extra[5] = {80, 78};
  extra[17] = {80, 82};  // e1 = 4 / 20 x 6 = 1.2
  extra[26] = {120, 79.5f};
  extra[38] = {120, 80.5f};  // e2 = 0.3
  extra[70] = {90, 120};
  extra[86] = {110, 120};
  extra[95] = {100, 121};
  extra[111] = {100, 121};  // closed
  extra[78] = {100, 130};
  extra[126] = {100, 122};
  face.p_extra_face_points = extra;
  face.extra_face_points_count = 134;
  face.face106.yaw = 30.0f;
  const std::set<int> expected{66, 87, 106};
  EXPECT_EQ(FaceCodes(face, 0, 0), expected);
  EXPECT_EQ(FaceCodes(face, 0, 1), expected);
  extra[111] = {100, 131};  // opening 10 / 20 x 10 = 5
  EXPECT_EQ(FaceCodes(face), (std::set<int>{66, 87, 105}));
}

TEST(Expressions, DegenerateFacesSkipTheirUndefinedCodes) {
  du_zadero_face_t face = BaseFace();
  face.face106.points_array[49] = {100, 80};  // nose on the eye midpoint: base 0
  EXPECT_EQ(FaceCodes(face), (std::set<int>{65}));
  du_zadero_face_t flat{};  // every point at the origin
  EXPECT_EQ(FaceCodes(flat), (std::set<int>{65}));
  flat.face106.pitch = 0.0f;
  gx_pointf_t extra[134]{};
  flat.p_extra_face_points = extra;
  flat.extra_face_points_count = 134;
  EXPECT_EQ(FaceCodes(flat), (std::set<int>{65}));
}

TEST(Expressions, ReportedActionsAndGestures) {
  du_zadero_human_action_t empty{};
  EXPECT_TRUE(Codes(empty).empty());
  du_zadero_face_t faces[2] = {BaseFace(), BaseFace()};
  faces[0].face_action = DU_ZADERO_EYE_BLINK | DU_ZADERO_FACE_LIPS_UPWARD;
  faces[1].face_action = DU_ZADERO_BROW_JUMP;
  faces[1].face106.points_array[73] = {80, 78};
  faces[1].face106.points_array[76] = {120, 78};
  gx_hand_record_t hands[2]{};
  hands[0].hand_action = DU_ZADERO_HAND_OK | DU_ZADERO_HAND_ILOVEYOU;
  hands[1].hand_action = DU_ZADERO_HAND_FOUR | DU_ZADERO_HAND_BLESS;
  du_zadero_human_action_t r{};
  r.p_face = faces;
  r.face_count = 2;
  r.p_hand = hands;
  r.hand_count = 2;
  EXPECT_EQ(Codes(r), (std::set<int>{1, 5, 9, 23, 24, 27, 65, 85, 86, 106}));
  unsigned char table[128];
  EXPECT_EQ(du_zadero_get_expression(nullptr, 0, 0, table), -1);
  EXPECT_EQ(du_zadero_get_expression(&r, 0, 0, nullptr), -1);
}

TEST(Expressions, ThresholdsClampAndScale) {
  du_zadero_face_t face = BaseFace();
  face.face106.roll = 25.0f;
  EXPECT_EQ(FaceCodes(face).count(68), 0u);
  EXPECT_EQ(du_zadero_set_expression_threshold(68, 1.0f), 0);  // roll limit 20
  EXPECT_EQ(FaceCodes(face).count(68), 1u);
  face.face106.yaw = 25.0f;
  du_zadero_set_expression_threshold(66, 1.0f);  // 40
  EXPECT_EQ(FaceCodes(face).count(66), 0u);
  du_zadero_set_expression_threshold(66, 0.5f);  // back to 20
  EXPECT_EQ(FaceCodes(face).count(66), 1u);

  du_zadero_face_t wide = BaseFace();
  wide.face106.points_array[84] = {80, 120};
  wide.face106.points_array[90] = {120, 120};  // 40 / 40 / 1.8 = 0.56
  du_zadero_set_expression_threshold(107, 3.0f);  // stores 1
  EXPECT_EQ(FaceCodes(wide).count(107), 0u);
  du_zadero_set_expression_threshold(107, -1.0f);  // stores 0
  EXPECT_EQ(FaceCodes(BaseFace()).count(107), 1u);
  du_zadero_set_expression_threshold(107, 0.5f);
  EXPECT_EQ(du_zadero_set_expression_threshold(999, 0.3f), 0);

  du_zadero_set_expression_threshold(1, 0.7f);
  EXPECT_FLOAT_EQ(dovoradad::face_action_threshold(dovoradad::kEyeBlinkThreshold), 0.7f);
  du_zadero_set_eyeblink_threshold(3.0f);  // stored as given
  EXPECT_FLOAT_EQ(dovoradad::face_action_threshold(dovoradad::kEyeBlinkThreshold), 3.0f);
  du_zadero_set_browjump_threshold(0.25f);
  EXPECT_FLOAT_EQ(dovoradad::face_action_threshold(dovoradad::kBrowJumpThreshold), 0.25f);
}

}  // namespace
