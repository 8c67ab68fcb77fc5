// Expression flags and their thresholds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
  // Zero-filling matters beyond the points set below: yaw, pitch and roll of 0 give the frontal
  // code 65, and points 82 and 83 both stay at the origin, so their distance is 0 and the pursed
  // code 108 stays off until a case moves them.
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

// The extra points of BaseFace's frontal face: eyes open (e1 = e2 = 1.2),
// mouth closed, 20 wide.
void FrontalExtraPoints(gx_pointf_t* extra) {
  // Eyelid pairs 5/17 and 26/38 are 4 apart, so each eye measures 4 / 20 x 6 = 1.2. The base of 20
  // still comes from the 106 points, so these points fit BaseFace only.
  extra[5] = {80, 78};
  extra[17] = {80, 82};
  extra[26] = {120, 78};
  extra[38] = {120, 82};
  extra[70] = {90, 120};
  extra[86] = {110, 120};
  extra[95] = {100, 121};
  // Points 95 and 111 coincide, which makes the mouth opening 0.
  extra[111] = {100, 121};
  extra[78] = {100, 130};
  // Point 126 lies straight below the eye midpoint (100, 80), so the sideways measure s is 0 and
  // neither 109 nor 110 is reported.
  extra[126] = {100, 122};
}

std::set<int> Codes(const du_zadero_human_action_t& r, int orientation = 0, int front = 0) {
  unsigned char table[128];
  // The table starts with a value that is neither 0 nor 1, so an entry the call fails to write
  // shows up as 7 in the check below, not as a silent zero.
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
  // The result's face pointer is not const, hence the cast. The call takes the result as const,
  // and r borrows the face just for the duration of Codes.
  r.p_face = const_cast<du_zadero_face_t*>(&face);
  r.face_count = 1;
  return Codes(r, orientation, front);
}

struct Case {
  const char* name;
  // A plain function pointer accepts only lambdas without captures, so each edit works on nothing
  // but the face it is handed.
  void (*edit)(du_zadero_face_t&);
  // The expected codes without and with the front camera. Between the two, left and right swap: 66
  // with 67, 68 with 69, 87 with 88 and 109 with 110. Pitch, mouth opening, mouth width and
  // pursing keep their codes.
  std::set<int> plain;
  std::set<int> front;
};

TEST(Expressions, PointRulesWithAndWithoutTheFrontCamera) {
  const Case cases[] = {
      {"frontal", [](du_zadero_face_t&) {}, {65, 86, 106}, {65, 86, 106}},
      {"eyes closed",
       [](du_zadero_face_t& f) {
         // The lids 72/73 and 75/76 are now 1 apart: 1 / 20 x 3.5 = 0.175, under the default 0.5
         // for both eyes, so 85 replaces 86.
         f.face106.points_array[73] = {80, 78};
         f.face106.points_array[76] = {120, 78};
       },
       {65, 85, 106},
       {65, 85, 106}},
      {"first eye shut",  // e1 = 0.175, e2 = 0.7: d = 13.1
       [](du_zadero_face_t& f) {
         // The difference is scaled by 25: (0.7 - 0.175) x 25 = 13.1. One eye is under 0.5 and the
         // other above it, so neither 85 nor 86 is reported beside the wink.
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
         // The width is measured against the eye distance: 40 / 40 / 1.8 = 0.56 passes the default
         // 0.5, while the base face has 20 / 40 / 1.8 = 0.28.
         f.face106.points_array[84] = {80, 120};
         f.face106.points_array[90] = {120, 120};
       },
       {65, 86, 106, 107},
       {65, 86, 106, 107}},
      {"pursed",
       [](du_zadero_face_t& f) {
         // Points 82 and 83 are 19 apart against a mouth width of 20, a ratio of 0.95, which
         // passes the default limit of 0.9.
         f.face106.points_array[82] = {90.5f, 119};
         f.face106.points_array[83] = {109.5f, 119};
       },
       {65, 86, 106, 108},
       {65, 86, 106, 108}},
      {"mouth to one side",  // s = 8 cos(116.6 deg) = -3.58
       [](du_zadero_face_t& f) {
         // The angle is the one at M between pupil 74 and point 93: its cosine is -10 / 22.4 =
         // -0.447, and 8 times that is -3.58, below -0.5. Point 87 moves along so that the mouth
         // stays closed, at 1 / 20 x 0.8 = 0.04.
         f.face106.points_array[93] = {110, 100};
         f.face106.points_array[87] = {110, 99};
       },
       {65, 86, 106, 110},
       {65, 86, 106, 109}},
      {"second eye shut",  // e1 = 0.7, e2 = 0.175: d = -13.1
       [](du_zadero_face_t& f) {
         f.face106.points_array[72] = {80, 78};
         f.face106.points_array[73] = {80, 82};
         f.face106.points_array[76] = {120, 78};
       },
       {65, 87, 106},
       {65, 88, 106}},
      {"second eye a little narrower",  // e1 = 0.7, e2 = 0.677: d = -0.57, both under 1.5 x 0.5
       [](du_zadero_face_t& f) {
         // Both eyes stay above 0.5, so 86 is reported together with the wink: the scaled
         // difference, (0.677 - 0.7) x 25 = -0.57, just passes 0.5.
         f.face106.points_array[72] = {80, 78};
         f.face106.points_array[73] = {80, 82};
         f.face106.points_array[75] = {120, 78.065f};
         f.face106.points_array[76] = {120, 81.935f};
       },
       {65, 86, 87, 106},
       {65, 86, 88, 106}},
      {"second eye narrower but above 1.5 x 0.5",  // e1 = 1.05, e2 = 0.875
       [](du_zadero_face_t& f) {
         // The scaled difference is (0.875 - 1.05) x 25 = -4.4, far past 0.5, yet no wink is
         // reported because the narrower eye is not under 0.75.
         f.face106.points_array[75] = {120, 77.5f};
         f.face106.points_array[76] = {120, 82.5f};
       },
       {65, 86, 106},
       {65, 86, 106}},
      {"first eye narrower but above 1.5 x 0.5",  // e1 = 0.875, e2 = 1.05
       [](du_zadero_face_t& f) {
         f.face106.points_array[72] = {80, 77.5f};
         f.face106.points_array[73] = {80, 82.5f};
       },
       {65, 86, 106},
       {65, 86, 106}},
      {"first eye narrower, second above 1.5 x 0.5",  // e1 = 0.7, e2 = 1.05: d = 8.75
       [](du_zadero_face_t& f) {
         // One eye under 0.75 is enough for a wink; the other may be wide open.
         f.face106.points_array[72] = {80, 78};
         f.face106.points_array[73] = {80, 82};
       },
       {65, 86, 88, 106},
       {65, 86, 87, 106}},
      // A wink with the other eye open wide: the mirrored camera reports the
      // same wink as the plain one reports on the mirrored face (the next
      // case), whatever the open eye's opening.
      {"first eye shut, second wide open",  // e1 = 0.175, e2 = 1.05: d = 21.9
       [](du_zadero_face_t& f) { f.face106.points_array[73] = {80, 78}; },
       {65, 88, 106},
       {65, 87, 106}},
      {"second eye shut, first wide open",  // e1 = 1.05, e2 = 0.175: d = -21.9
       [](du_zadero_face_t& f) { f.face106.points_array[76] = {120, 78}; },
       {65, 87, 106},
       {65, 88, 106}},
      {"yaw the other way", [](du_zadero_face_t& f) { f.face106.yaw = -30; }, {67, 86, 106}, {66, 86, 106}},
      {"roll the other way", [](du_zadero_face_t& f) { f.face106.roll = -40; }, {69, 86, 106}, {68, 86, 106}},
      {"pitch up", [](du_zadero_face_t& f) { f.face106.pitch = 20; }, {71, 86, 106}, {71, 86, 106}},
      {"mouth just short of open, head tipped",  // 10 / 20 x (10 x 0.02 + 1) x 0.8 = 0.48
       [](du_zadero_face_t& f) {
         // The pitch enters the opening as a factor, here 1.2, and 10 is still inside the default
         // pitch limit of 15, so 65 stays.
         f.face106.pitch = 10;
         f.face106.points_array[87] = {100, 115};
         f.face106.points_array[93] = {100, 125};
       },
       {65, 86, 106},
       {65, 86, 106}},
      {"mouth a little to the other side",  // s = 8 cos(84.3 deg) = 0.8
       [](du_zadero_face_t& f) {
         // A small shift is enough: point 93 is 2 to the side and 19.9 below M, so s = 0.8 passes
         // 0.5.
         f.face106.points_array[93] = {98, 99.9f};
         f.face106.points_array[87] = {98, 98.9f};
       },
       {65, 86, 106, 109},
       {65, 86, 106, 110}},
  };
  for (const Case& c : cases) {
    // Each case edits a fresh face, so no edit carries over into the next one.
    du_zadero_face_t face = BaseFace();
    c.edit(face);
    EXPECT_EQ(FaceCodes(face, 0, 0), c.plain) << c.name;
    EXPECT_EQ(FaceCodes(face, 0, 1), c.front) << c.name;
  }
}

// Each wink code keeps its own threshold on the difference of the eyes'
// openings (87's and 88's), mirrored or not: raised to 1, it takes a
// difference of 1 to report that code, while the other still reports at 0.5.
TEST(Expressions, EachWinkCodeKeepsItsThresholdOnAMirroredCamera) {
  auto narrower = [](int eye) {  // that eye 0.677 open, the other 0.7: d = 0.57
    du_zadero_face_t f = BaseFace();
    // The lids of an eye are consecutive points, 72/73 for the first and 75/76 for the second,
    // which is why shut + 1 and other + 1 below name the partner lid.
    const int shut = eye == 1 ? 72 : 75, other = eye == 1 ? 75 : 72;
    const float x = eye == 1 ? 80.0f : 120.0f, ox = eye == 1 ? 120.0f : 80.0f;
    f.face106.points_array[shut] = {x, 78.065f};
    f.face106.points_array[shut + 1] = {x, 81.935f};
    f.face106.points_array[other] = {ox, 78};
    f.face106.points_array[other + 1] = {ox, 82};
    return f;
  };
  const struct {
    int raised, eye;
    std::set<int> plain, front;
  } cases[] = {
      {88, 1, {65, 86, 106}, {65, 86, 87, 106}},
      {88, 2, {65, 86, 87, 106}, {65, 86, 106}},
      {87, 1, {65, 86, 88, 106}, {65, 86, 106}},
      {87, 2, {65, 86, 106}, {65, 86, 88, 106}},
  };
  for (const auto& c : cases) {
    // With the limit at 1, the difference of 0.57 no longer reports the raised code. For example,
    // with 88 raised and the first eye narrower, the plain camera loses its 88, while the mirrored
    // one still reports 87 under the untouched 0.5.
    du_zadero_set_expression_threshold(c.raised, 1.0f);
    const du_zadero_face_t face = narrower(c.eye);
    EXPECT_EQ(FaceCodes(face, 0, 0), c.plain) << c.raised << ", eye " << c.eye;
    EXPECT_EQ(FaceCodes(face, 0, 1), c.front) << c.raised << ", eye " << c.eye;
    // Thresholds outlive the call and are shared by the tests, so the default has to return before
    // the next row and the tests that follow.
    du_zadero_set_expression_threshold(c.raised, 0.5f);
  }
}

TEST(Expressions, OrientationTurnsTheRoll) {
  du_zadero_face_t face = BaseFace();
  // The face itself has roll 0, so the codes here come from the orientation alone: -90 gives 69
  // and, below, +90 gives 68.
  EXPECT_EQ(FaceCodes(face, 1), (std::set<int>{69, 86, 106}));  // roll - 90
  EXPECT_EQ(FaceCodes(face, 3), (std::set<int>{68, 86, 106}));  // roll + 90
  // Without the wrap, 280 would count as a roll to the positive side and report 68 instead of 69.
  face.face106.roll = 100.0f;  // + 180 = 280, wrapped to -80
  EXPECT_EQ(FaceCodes(face, 2), (std::set<int>{69, 86, 106}));
}

TEST(Expressions, ExtraPointRulesIgnoreTheFrontCamera) {
  du_zadero_face_t face = BaseFace();
  gx_pointf_t extra[134]{};
  // The 106 points of this face still show two open eyes at 1.05. Getting 87 and no 86 shows that
  // the extra points decide the eyes once they are attached.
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
  // On a face measured by its 106 points the front camera would turn this 66 into 67; with extra
  // points attached even the angle code stays as it is.
  face.face106.yaw = 30.0f;
  const std::set<int> expected{66, 87, 106};
  EXPECT_EQ(FaceCodes(face, 0, 0), expected);
  EXPECT_EQ(FaceCodes(face, 0, 1), expected);
  // The mouth is the one thing changed, so 106 gives way to 105 and the yaw and wink codes stay.
  extra[111] = {100, 131};  // opening 10 / 20 x 10 = 5
  EXPECT_EQ(FaceCodes(face), (std::set<int>{66, 87, 105}));
}

TEST(Expressions, DegenerateFacesSkipTheirUndefinedCodes) {
  du_zadero_face_t face = BaseFace();
  // The eye and mouth openings are divided by the base, the distance from nose to eye midpoint. At
  // 0 they have no value, so neither the open nor the closed code of either pair may appear; the
  // angles still give 65.
  face.face106.points_array[49] = {100, 80};  // nose on the eye midpoint: base 0
  EXPECT_EQ(FaceCodes(face), (std::set<int>{65}));
  du_zadero_face_t flat{};  // every point at the origin
  EXPECT_EQ(FaceCodes(flat), (std::set<int>{65}));
  flat.face106.pitch = 0.0f;
  // The 134-point rules take the same base from the 106 points, so attaching extra points to a
  // flat face must not bring any eye or mouth code back.
  gx_pointf_t extra[134]{};
  flat.p_extra_face_points = extra;
  flat.extra_face_points_count = 134;
  EXPECT_EQ(FaceCodes(flat), (std::set<int>{65}));
}

// A caller's face with a point that is not finite measures nothing from its
// points: it keeps the codes of its angles and claims no eye or mouth state.
// A pitch that is not a number leaves the 106-point mouth undecided alone.
TEST(Expressions, PointsThatAreNotFiniteClaimNothing) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct Row {
    const char* what;
    // One index covers both arrays: 106 + 111 = 217 names extra point 111, and any value below 106
    // names a point of the face itself.
    int point;  // -1: none; 106 + k: extra point k
    bool y;
    float value;
    bool extra;  // measured by the 134 extra points
    float pitch;
    // One set serves both camera settings, since none of these rows yields a code that has a
    // mirrored partner. Point 3 belongs to no measurement in these tests, yet a NaN there
    // withholds the eye and mouth codes as well.
    std::set<int> codes;
  };
  const Row rows[] = {
      {"sound 106-point face", -1, false, 0, false, 0, {65, 86, 106}},
      {"mouth point x NaN", 87, false, nan, false, 0, {65}},
      {"mouth point y infinite", 93, true, inf, false, 0, {65}},
      {"nose x minus infinity", 49, false, -inf, false, 0, {65}},
      {"a contour point NaN", 3, true, nan, false, 0, {65}},
      {"pitch NaN", -1, false, 0, false, nan, {86}},
      {"sound extra-point face", -1, false, 0, true, 0, {65, 86, 106}},
      {"extra mouth point NaN", 106 + 111, true, nan, true, 0, {65}},
      {"extra eyelid point infinite", 106 + 5, false, inf, true, 0, {65}},
      {"106-point pupil NaN, extra sound", 74, false, nan, true, 0, {65}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    du_zadero_face_t face = BaseFace();
    gx_pointf_t extra[134]{};
    // The extra points are filled for every row but attached only where the row asks for them, so
    // a 106-point row is measured without them.
    FrontalExtraPoints(extra);
    if (row.extra) {
      face.p_extra_face_points = extra;
      face.extra_face_points_count = 134;
    }
    if (row.point >= 0) {
      // The reference lets one assignment below reach either array and either coordinate. Rows
      // with -1 skip this block, because -1 would index in front of the points.
      gx_pointf_t& p = row.point < 106 ? face.face106.points_array[row.point] : extra[row.point - 106];
      (row.y ? p.y : p.x) = row.value;
    }
    // With a NaN pitch the frontal code 65 is gone too, since it depends on the angles. The eyes
    // do not use the pitch, so 86 remains.
    face.face106.pitch = row.pitch;
    EXPECT_EQ(FaceCodes(face, 0, 0), row.codes);
    EXPECT_EQ(FaceCodes(face, 0, 1), row.codes);
  }
}

TEST(Expressions, ReportedActionsAndGestures) {
  du_zadero_human_action_t empty{};
  // An empty result is a valid input: Codes expects the return value 0 and a table written with
  // zeros throughout.
  EXPECT_TRUE(Codes(empty).empty());
  du_zadero_face_t faces[2] = {BaseFace(), BaseFace()};
  faces[0].face_action = DU_ZADERO_EYE_BLINK | DU_ZADERO_FACE_LIPS_UPWARD;
  faces[1].face_action = DU_ZADERO_BROW_JUMP;
  // This closes both eyes of the second face only. The table merges all faces, so 85 from this
  // face and 86 from the first appear together.
  faces[1].face106.points_array[73] = {80, 78};
  faces[1].face106.points_array[76] = {120, 78};
  gx_hand_record_t hands[2]{};
  hands[0].hand_action = DU_ZADERO_HAND_OK | DU_ZADERO_HAND_ILOVEYOU;
  // Flags of both hands land in the same table: 9 and 24 come from the first hand, 23 and 27 from
  // this one.
  hands[1].hand_action = DU_ZADERO_HAND_FOUR | DU_ZADERO_HAND_BLESS;
  du_zadero_human_action_t r{};
  r.p_face = faces;
  r.face_count = 2;
  r.p_hand = hands;
  r.hand_count = 2;
  EXPECT_EQ(Codes(r), (std::set<int>{1, 5, 9, 23, 24, 27, 65, 85, 86, 106}));
  unsigned char table[128];
  // A missing result or a missing table is answered with -1, in contrast to the empty result
  // above.
  EXPECT_EQ(du_zadero_get_expression(nullptr, 0, 0, table), -1);
  EXPECT_EQ(du_zadero_get_expression(&r, 0, 0, nullptr), -1);
}

// Read before any test here sets them: the setters below restore one half.
TEST(Expressions, FaceActionThresholdsStartAtOneHalfAndKeepNonFiniteValues) {
  using namespace dovoradad;
  // This relies on the order of the tests in the file, which is the order GoogleTest runs them in
  // unless shuffling is requested.
  for (FaceActionThresholdKind k :
       {kEyeBlinkThreshold, kMouthAhThreshold, kHeadYawThreshold, kHeadPitchThreshold, kBrowJumpThreshold}) {
    EXPECT_EQ(face_action_threshold(k), 0.5f) << k;
  }
  // Values that are not finite are dropped and the stored threshold stays, so the three limits
  // still read 0.5 below and need no restoring.
  du_zadero_set_mouthah_threshold(NAN);
  du_zadero_set_headyaw_threshold(INFINITY);
  du_zadero_set_headpitch_threshold(-INFINITY);
  EXPECT_EQ(face_action_threshold(kMouthAhThreshold), 0.5f);
  EXPECT_EQ(face_action_threshold(kHeadYawThreshold), 0.5f);
  EXPECT_EQ(face_action_threshold(kHeadPitchThreshold), 0.5f);
}

TEST(Expressions, ThresholdsClampAndScale) {
  du_zadero_face_t face = BaseFace();
  face.face106.roll = 25.0f;
  EXPECT_EQ(FaceCodes(face).count(68), 0u);
  // Raising this threshold lowers the roll limit: a roll of 25 is within the default limit and
  // beyond the 20 that 1.0 gives.
  EXPECT_EQ(du_zadero_set_expression_threshold(68, 1.0f), 0);  // roll limit 20
  EXPECT_EQ(FaceCodes(face).count(68), 1u);
  face.face106.yaw = 25.0f;
  // The yaw limit moves the opposite way, as 40 x threshold: at 1.0 a yaw of 25 is inside 40, at
  // 0.5 it is beyond 20.
  du_zadero_set_expression_threshold(66, 1.0f);  // 40
  EXPECT_EQ(FaceCodes(face).count(66), 0u);
  du_zadero_set_expression_threshold(66, 0.5f);  // back to 20
  EXPECT_EQ(FaceCodes(face).count(66), 1u);

  du_zadero_face_t wide = BaseFace();
  wide.face106.points_array[84] = {80, 120};
  wide.face106.points_array[90] = {120, 120};  // 40 / 40 / 1.8 = 0.56
  du_zadero_set_expression_threshold(107, 3.0f);  // stores 1
  EXPECT_EQ(FaceCodes(wide).count(107), 0u);
  // At a limit of 0 even the ordinary mouth of BaseFace, at 0.28, counts as wide.
  du_zadero_set_expression_threshold(107, -1.0f);  // stores 0
  EXPECT_EQ(FaceCodes(BaseFace()).count(107), 1u);
  du_zadero_set_expression_threshold(107, 0.5f);
  // A code without a threshold is accepted and still returns 0.
  EXPECT_EQ(du_zadero_set_expression_threshold(999, 0.3f), 0);

  // Code 1 and the eye blink setter write the same stored value, so either one overwrites the
  // other. Only the named setter takes 3.0 unclamped.
  du_zadero_set_expression_threshold(1, 0.7f);
  EXPECT_FLOAT_EQ(dovoradad::face_action_threshold(dovoradad::kEyeBlinkThreshold), 0.7f);
  du_zadero_set_eyeblink_threshold(3.0f);  // stored as given
  EXPECT_FLOAT_EQ(dovoradad::face_action_threshold(dovoradad::kEyeBlinkThreshold), 3.0f);
  du_zadero_set_browjump_threshold(0.25f);
  EXPECT_FLOAT_EQ(dovoradad::face_action_threshold(dovoradad::kBrowJumpThreshold), 0.25f);
  du_zadero_set_eyeblink_threshold(0.5f);
  du_zadero_set_browjump_threshold(0.5f);
}

TEST(Expressions, RollBelowTheWrapTurnsBack) {
  du_zadero_face_t face = BaseFace();
  // Unwrapped, -240 would count as a roll to the negative side and report 69.
  face.face106.roll = -150.0f;  // - 90 = -240, wrapped to 120
  EXPECT_EQ(FaceCodes(face, 1), (std::set<int>{68, 86, 106}));
}

// The 134-point rules on a frontal face with open eyes (e = 4 / 20 x 6 =
// 1.2) and a closed mouth, one edit at a time.
TEST(Expressions, ExtraPointRulesCaseByCase) {
  struct ExtraCase {
    const char* name;
    void (*edit)(du_zadero_face_t&, gx_pointf_t*);
    std::set<int> codes;
  };
  const ExtraCase cases[] = {
      {"frontal", [](du_zadero_face_t&, gx_pointf_t*) {}, {65, 86, 106}},
      {"first eye shut",  // e1 = 0.3
       [](du_zadero_face_t&, gx_pointf_t* e) {
         // The lids are 1 apart, so 1 / 20 x 6 = 0.3 is under 0.5, while the other eye keeps its
         // 1.2. The factor here is 6, against 3.5 for the 106-point eyes.
         e[5] = {80, 79.5f};
         e[17] = {80, 80.5f};
       },
       {65, 88, 106}},
      {"eyes just open",  // 1.8 / 20 x 6 = 0.54
       [](du_zadero_face_t&, gx_pointf_t* e) {
         e[5] = {80, 79.1f};
         e[17] = {80, 80.9f};
         e[26] = {120, 79.1f};
         e[38] = {120, 80.9f};
       },
       {65, 86, 106}},
      {"mouth just open", [](du_zadero_face_t&, gx_pointf_t* e) { e[111] = {100, 122.1f}; },  // 0.55
       {65, 86, 105}},
      {"mouth to one side", [](du_zadero_face_t&, gx_pointf_t* e) { e[126] = {80, 100}; },  // s = 5.7
       {65, 86, 106, 109}},
      {"mouth to the other side", [](du_zadero_face_t&, gx_pointf_t* e) { e[126] = {120, 100}; },  // s = -2.8
       {65, 86, 106, 110}},
      {"a turned head hides the side",
       [](du_zadero_face_t& f, gx_pointf_t* e) {
         // The same shift of point 126 reports 109 on a frontal head. Here the yaw is past its
         // limit of 20, and the mouth side is no longer judged.
         f.face106.yaw = 30;
         e[126] = {80, 100};
       },
       {66, 86, 106}},
      {"a pitched head hides the side",
       [](du_zadero_face_t& f, gx_pointf_t* e) {
         f.face106.pitch = 30;
         e[126] = {80, 100};
       },
       {71, 86, 106}},
      {"a wide mouth ends the rules",  // 60 / 40 / 1.8 = 0.83
       [](du_zadero_face_t&, gx_pointf_t* e) {
         e[70] = {70, 120};
         e[86] = {130, 120};
         // This shift alone would add 109. Its absence shows that a wide mouth takes precedence
         // over the side.
         e[126] = {80, 100};
       },
       {65, 86, 106, 107}},
  };
  for (const ExtraCase& c : cases) {
    du_zadero_face_t face = BaseFace();
    gx_pointf_t extra[134]{};
    FrontalExtraPoints(extra);
    face.p_extra_face_points = extra;
    face.extra_face_points_count = 134;
    // The edit comes after the frontal points are written and attached, otherwise
    // FrontalExtraPoints would overwrite it.
    c.edit(face, extra);
    EXPECT_EQ(FaceCodes(face, 0, 0), c.codes) << c.name;
    EXPECT_EQ(FaceCodes(face, 0, 1), c.codes) << c.name;
  }
}

// Each reported hand gesture alone lights its own code and no other.
TEST(Expressions, EachHandGestureHasItsCode) {
  const struct {
    uint64_t bit;
    int code;
  } gestures[] = {
      {DU_ZADERO_HAND_OK, 9},           {DU_ZADERO_HAND_SCISSOR, 10},      {DU_ZADERO_HAND_GOOD, 11},
      {DU_ZADERO_HAND_PALM, 12},        {DU_ZADERO_HAND_PISTOL, 13},       {DU_ZADERO_HAND_LOVE, 14},
      {DU_ZADERO_HAND_HOLDUP, 15},      {DU_ZADERO_HAND_CONGRATULATE, 17}, {DU_ZADERO_HAND_FINGER_HEART, 18},
      {DU_ZADERO_HAND_FINGER_INDEX, 20}, {DU_ZADERO_HAND_FIST, 21},         {DU_ZADERO_HAND_666, 22},
      {DU_ZADERO_HAND_BLESS, 23},       {DU_ZADERO_HAND_ILOVEYOU, 24},     {DU_ZADERO_HAND_SSH, 25},
      {DU_ZADERO_HAND_THREE, 26},       {DU_ZADERO_HAND_FOUR, 27},
  };
  for (const auto& g : gestures) {
    gx_hand_record_t hand{};
    // The detect flag accompanies each gesture and must light no code of its own. With no face in
    // the result, the angle, eye and mouth codes are absent, so the expected set holds the gesture
    // alone.
    hand.hand_action = g.bit | DU_ZADERO_HAND_DETECT;
    du_zadero_human_action_t r{};
    r.p_hand = &hand;
    r.hand_count = 1;
    EXPECT_EQ(Codes(r), (std::set<int>{g.code})) << g.code;
  }
}

// Each settable limit moves its rule: a face just inside the default limit
// changes code once the limit is set, and the default value restores it.
TEST(Expressions, EachSettableLimitMovesItsRule) {
  struct LimitCase {
    const char* name;
    int expression;
    float value, restore;
    void (*edit)(du_zadero_face_t&);
    std::set<int> set_codes;
  };
  const LimitCase cases[] = {
      {"yaw right at 40 x 0.75", 67, 0.75f, 0.5f, [](du_zadero_face_t& f) { f.face106.yaw = -25; },
       {65, 86, 106}},
      {"pitch down at 30 x 1", 70, 1.0f, 0.5f, [](du_zadero_face_t& f) { f.face106.pitch = -25; },
       {65, 86, 106}},
      {"pitch up at 30 x 0.25", 71, 0.25f, 0.5f, [](du_zadero_face_t& f) { f.face106.pitch = 10; },
       {71, 86, 106}},
      {"eyes open above 0.8", 85, 0.8f, 0.5f,
       [](du_zadero_face_t& f) {  // e1 = e2 = 0.7
         // At 0.7 the eyes are open under the default 0.5 and closed under 0.8. Setting the limit
         // through 85 also moves 86, which disappears.
         f.face106.points_array[72] = {80, 78};
         f.face106.points_array[73] = {80, 82};
         f.face106.points_array[75] = {120, 78};
         f.face106.points_array[76] = {120, 82};
       },
       {65, 85, 106}},
      {"second eye wink needs 0.6", 87, 0.6f, 0.5f,
       [](du_zadero_face_t& f) {  // d = -0.57 as above
         // The narrower eye, at 0.677, still qualifies under 1.5 x 0.6 = 0.9, so it is the scaled
         // difference of 0.57 falling short of 0.6 that removes the wink.
         f.face106.points_array[72] = {80, 78};
         f.face106.points_array[73] = {80, 82};
         f.face106.points_array[75] = {120, 78.065f};
         f.face106.points_array[76] = {120, 81.935f};
       },
       {65, 86, 106}},
      {"first eye wink needs 0.6", 88, 0.6f, 0.5f,
       [](du_zadero_face_t& f) {  // the same face mirrored: d = 0.57
         f.face106.points_array[75] = {120, 78};
         f.face106.points_array[76] = {120, 82};
         f.face106.points_array[72] = {80, 78.065f};
         f.face106.points_array[73] = {80, 81.935f};
       },
       {65, 86, 106}},
      {"mouth open above 0.1", 105, 0.1f, 0.5f, [](du_zadero_face_t&) {}, {65, 86, 105}},
      {"pursed above (1 - 0.5) / 10 + 0.9, at 0.93", 108, 1.0f, 0.5f,
       [](du_zadero_face_t& f) {
         // The inner width is 18.6 against 20, a ratio of 0.93: above the default limit of 0.9 and
         // below the 0.95 that a threshold of 1 gives.
         f.face106.points_array[82] = {90.7f, 119};
         f.face106.points_array[83] = {109.3f, 119};
       },
       {65, 86, 106}},
      {"pursed above (1 - 0.5) / 10 + 0.9, at 0.97", 108, 1.0f, 0.5f,
       [](du_zadero_face_t& f) {
         // At 19.4 / 20 = 0.97 the ratio passes the raised limit too, so together with the
         // previous case it brackets 0.95.
         f.face106.points_array[82] = {90.3f, 119};
         f.face106.points_array[83] = {109.7f, 119};
       },
       {65, 86, 106, 108}},
      {"side above 0.9", 109, 0.9f, 0.5f,
       [](du_zadero_face_t& f) {  // s = 0.8
         f.face106.points_array[93] = {98, 99.9f};
         f.face106.points_array[87] = {98, 98.9f};
       },
       {65, 86, 106}},
      {"other side below -0.2", 110, 0.2f, 0.5f, [](du_zadero_face_t&) {}, {65, 86, 106}},
      {"other side below -0.2, at -0.4", 110, 0.2f, 0.5f,
       [](du_zadero_face_t& f) {  // s = 8 cos(92.9 deg) = -0.4
         // At -0.4 the default limit of -0.5 is not reached. The threshold is negated for this
         // side, so 0.2 moves the limit to -0.2 and 110 appears.
         f.face106.points_array[93] = {101, 99.975f};
         f.face106.points_array[87] = {101, 98.975f};
       },
       {65, 86, 106, 110}},
  };
  for (const LimitCase& c : cases) {
    du_zadero_face_t face = BaseFace();
    c.edit(face);
    // The codes under the default limits are kept so that the last check can show that restoring
    // the threshold brings back the same result.
    const std::set<int> before = FaceCodes(face);
    ASSERT_EQ(du_zadero_set_expression_threshold(c.expression, c.value), 0);
    EXPECT_EQ(FaceCodes(face), c.set_codes) << c.name;
    // Without this the changed limit would leak into the following cases, several of which set the
    // same code again.
    du_zadero_set_expression_threshold(c.expression, c.restore);
    EXPECT_EQ(FaceCodes(face), before) << c.name;
  }
}

}  // namespace
