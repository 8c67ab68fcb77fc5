// Warp planning and the output-point moves on synthetic faces: the mesh and
// its group offsets, the mouth's triangles and opening, yaw compensation,
// reused extra points, planning against the operations, the point rows of the
// output faces and of mirrored faces, the eye lens, the face box, the grouping and the mapping
// through a reshaped mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "beautify/reshape/reshape_point_moves.h"
#include "face_geometry/standard_face.h"
#include "filters_kit.h"

namespace {

using namespace dovoradad::beautify;
using dovoradad::ExtraFacePoints;

// The test kit's synthetic face with a face rectangle, eyeball centres and
// contours around the pupils and a small face mesh.
struct Face : filters_test::SyntheticFace {
  std::vector<gx_pointf_t> centres, contours;
  std::vector<gx_point3f_t> mesh;
  du_zadero_face_mesh_t meshRecord{};
  Face(float cx, float cy, float scale, bool withExtras, float yaw = 0.0f)
      : SyntheticFace(cx, cy, scale, withExtras, yaw) {
    face.face106.rect = {static_cast<int>(cx - 40), static_cast<int>(cy - 50),
                         static_cast<int>(cx + 40), static_cast<int>(cy + 50)};
    const gx_pointf_t l = face.face106.points_array[74], r = face.face106.points_array[77];
    centres = {l, r};
    for (int eye = 0; eye < 2; ++eye)
      for (int k = 0; k < 19; ++k) {
        const gx_pointf_t c = eye == 0 ? l : r;
        contours.push_back({c.x + 3 * std::cos(k * 0.33f), c.y + 3 * std::sin(k * 0.33f)});
      }
    face.p_eyeball_center = centres.data();
    face.eyeball_center_points_count = 2;
    face.p_eyeball_contour = contours.data();
    face.eyeball_contour_points_count = 38;
    for (int k = 0; k < 5; ++k) mesh.push_back({cx + k, cy - k, 1.0f});
    meshRecord.p_vertices = mesh.data();
    meshRecord.vertex_count = 5;
    face.p_face_mesh = &meshRecord;
  }
};

ReshapeSlots SlotsOf(std::initializer_list<std::pair<int, float>> values) {
  ReshapeSlots s;
  for (const auto& v : values) {
    s.values[v.first] = v.second;
    s.active |= uint64_t{1} << v.first;
  }
  return s;
}

Vec2 V(gx_pointf_t p) { return {p.x, p.y}; }

TEST(ReshapePlanning, MeshIndicesGroupOffsetsAndColourOnlyPlanning) {
  Face a(60, 60, 0.08f, true), b(180, 60, 0.08f, true);
  ReshapePlanner planner;
  const ReshapeSlots colourOnly = SlotsOf({{12, 1.0f}, {33, 1.0f}});
  planner.beginGroup(2);
  planner.planFace(colourOnly, a.face, 256, 128, 0, 2, 0, nullptr);
  const auto& targets = planner.planFace(colourOnly, b.face, 256, 128, 1, 2, 1, nullptr);
  // Ring (132 + 200 triangles), the record's first list (247), the mouth (22).
  std::vector<float> std_;
  std::vector<uint16_t> first, second;
  dovoradad::getFaceKeypoints(std_, first, second);
  EXPECT_EQ(planner.indexCount, static_cast<int>(3 * (132 + 200 + 22) + first.size()));
  ASSERT_EQ(planner.groupIndices.size(), 2u * planner.faceIndices.size());
  for (size_t k = 0; k < planner.faceIndices.size(); ++k)
    ASSERT_EQ(planner.groupIndices[planner.faceIndices.size() + k], planner.faceIndices[k] + 460);
  for (uint16_t index : planner.faceIndices) ASSERT_LT(index, 460);
  for (size_t k = 0; k < first.size(); ++k) ASSERT_FALSE(first[k] >= 106 && first[k] <= 247) << k;
  EXPECT_EQ(planner.groupStandardCoords.size(), 2u * 920);
  EXPECT_EQ(planner.sourcePositions.size(), 2u * 920);
  EXPECT_EQ(planner.texCoords.size(), 2u * 920);
  // Colour slots only: no pixel points and no targets.
  EXPECT_TRUE(targets.empty());
  EXPECT_TRUE(planner.sourcePoints[0].empty());
  // Standard coordinates: the border points and the repeated ring.
  EXPECT_EQ(planner.standardCoords[2 * 244], 1.0f);
  EXPECT_EQ(planner.standardCoords[2 * 244 + 1], 1.0f);
  for (int j = 0; j < 100; ++j)
    ASSERT_EQ(planner.standardCoords[2 * (360 + j)], planner.standardCoords[2 * (305 + j % 50)]);
  // The reference face stands upright: the chin below the inner upper lip,
  // the lip below both pupils. The mouth's triangles all turn the same way
  // there, none of them flat.
  const auto x = [&](int k) { return planner.standardCoords[2 * k]; };
  const auto y = [&](int k) { return planner.standardCoords[2 * k + 1]; };
  EXPECT_GT(y(16), y(98));
  EXPECT_GT(y(98), y(74));
  EXPECT_GT(y(98), y(77));
  // Two triangles that share an edge with the same turn, or whose insides
  // cross, overlap: the mouth's triangles do neither.
  const uint16_t* m = kReshapeMouthIndices;
  auto cross = [&](int o, int a, int b) { return (x(a) - x(o)) * (y(b) - y(o)) - (x(b) - x(o)) * (y(a) - y(o)); };
  int turns[2] = {0, 0};
  std::set<std::pair<int, int>> edges;
  for (int t = 0; t < 22; ++t) {
    const float area = cross(m[3 * t], m[3 * t + 1], m[3 * t + 2]);
    ASSERT_NE(area, 0.0f) << "mouth triangle " << t;
    ++turns[area > 0.0f];
    for (int e = 0; e < 3; ++e)
      EXPECT_TRUE(edges.insert({m[3 * t + e], m[3 * t + (e + 1) % 3]}).second) << "mouth triangle " << t;
  }
  EXPECT_TRUE(turns[0] == 0 || turns[1] == 0) << turns[0] << " one way, " << turns[1] << " the other";
  // Separating axes: some edge of one triangle has the other wholly on its
  // outer side (or on it).
  const float turn = turns[1] > 0 ? 1.0f : -1.0f;
  auto apart = [&](int s, int t) {
    for (int k : {s, t})
      for (int e = 0; e < 3; ++e) {
        const int a = m[3 * k + e], b = m[3 * k + (e + 1) % 3], o = k == s ? t : s;
        bool outside = true;
        for (int v = 0; v < 3; ++v) outside = outside && turn * cross(a, b, m[3 * o + v]) <= 1e-7f;
        if (outside) return true;
      }
    return false;
  };
  for (int s = 0; s < 22; ++s)
    for (int t = s + 1; t < 22; ++t) EXPECT_TRUE(apart(s, t)) << "mouth triangles " << s << " and " << t;
}

// Teeth whitening follows the gap between the inner lips' middle points (98
// above, 102 below): none under 8 pixels, full from 14, in proportion
// between. The other inner-lip points do not open it.
TEST(ReshapePlanning, TheMouthOpensByTheGapOfTheInnerLipsMiddlePoints) {
  const struct {
    int upper, lower;
    float gap, factor;
    bool across = false;  // the gap along x (a head on its side)
  } cases[] = {{98, 102, 0.0f, 0.0f},  {98, 102, 6.0f, 0.0f},  {98, 102, 11.0f, 0.5f},
               {98, 102, 14.0f, 1.0f}, {98, 102, 20.0f, 1.0f}, {99, 103, 20.0f, 0.0f},
               {98, 102, 8.6f, 0.1f},  {98, 102, 11.0f, 0.5f, true}};
  for (const auto& c : cases) {
    Face face(64, 64, 0.1f, true);
    gx_pointf_t* p = face.face.face106.points_array;
    // Both points on the mouth's middle, the gap apart.
    const float mx = (p[98].x + p[102].x) / 2, my = (p[98].y + p[102].y) / 2;
    const float dx = c.across ? c.gap / 2 : 0.0f, dy = c.across ? 0.0f : c.gap / 2;
    p[c.upper] = {mx - dx, my - dy};
    p[c.lower] = {mx + dx, my + dy};
    if (c.upper != 98) p[98] = p[102] = {mx, my};
    ReshapePlanner planner;
    planner.beginGroup(1);
    planner.planFace(SlotsOf({{15, 1.0f}}), face.face, 128, 128, 0, 1, 0, nullptr);
    EXPECT_NEAR(planner.mouthOpenFactor, c.factor, 1e-4f) << c.upper << "-" << c.lower << " " << c.gap << " px";
  }
}

TEST(ReshapePlanning, YawCompensationMovesOneSideOfTheMesh) {
  Face face(64, 64, 0.1f, true);
  std::vector<float> straight;
  BuildReshapeDensePoints(face.face, 128, 128, nullptr, straight, nullptr);
  struct Case {
    float yaw;
    int moved, anchorA, anchorB;
    int firsts[3];
    int runLength;
    float t;
  } cases[] = {{90.0f, 0, 83, 25, {306, 361, 411}, 16, 1.0f},
               {30.0f, 0, 83, 25, {306, 361, 411}, 16, 0.5f},
               {-30.0f, 16, 82, 7, {321, 376, 426}, 15, 0.5f},
               {0.0f, -1, 0, 0, {0, 0, 0}, 0, 0.0f}};
  for (const Case& c : cases) {
    std::vector<float> p = straight;
    CompensateYaw(p, c.yaw);
    std::vector<float> expected = straight;
    if (c.moved >= 0) {
      const float vx = 0.1f * c.t * (straight[2 * c.anchorA] - straight[2 * c.anchorB]);
      const float vy = 0.1f * c.t * (straight[2 * c.anchorA + 1] - straight[2 * c.anchorB + 1]);
      for (int k = c.moved; k <= c.moved + 16; ++k) expected[2 * k] += vx, expected[2 * k + 1] += vy;
      for (int first : c.firsts)
        for (int k = first; k < first + c.runLength; ++k)
          expected[2 * k] += 2 * vx, expected[2 * k + 1] += 2 * vy;
    }
    for (size_t k = 0; k < p.size(); ++k) ASSERT_NEAR(p[k], expected[k], 1e-6f) << c.yaw << " " << k / 2;
  }
}

// The planner's texture coordinates are its source positions taken from
// [-1, 1] to [0, 1]; an entry index past the group's list takes no entry.
TEST(ReshapePlanning, TexCoordsAndEntriesOfTheGroup) {
  Face face(64, 64, 0.1f, true);
  ExtraFacePoints entry;
  entry.lips.assign(40, {10.0f, 20.0f});
  entry.forehead.assign(17, {30.0f, 40.0f});
  const std::vector<ExtraFacePoints> one = {entry};
  ReshapePlanner without, past;
  without.beginGroup(1);
  without.planFace(SlotsOf({{15, 1.0f}}), face.face, 128, 128, 0, 1, 0, nullptr);
  past.beginGroup(1);
  past.planFace(SlotsOf({{15, 1.0f}}), face.face, 128, 128, 0, 1, 1, &one);
  EXPECT_EQ(past.sourcePositions, without.sourcePositions);
  ASSERT_EQ(without.texCoords.size(), without.sourcePositions.size());
  for (size_t k = 0; k < without.texCoords.size(); ++k)
    EXPECT_EQ(without.texCoords[k], without.sourcePositions[k] * 0.5f + 0.5f) << k;
}

TEST(ReshapePlanning, ExtraInfoEntriesAreUsedOnlyWhenComplete) {
  Face face(64, 64, 0.1f, true);
  std::vector<float> computed;
  BuildReshapeDensePoints(face.face, 128, 128, nullptr, computed, nullptr);
  ExtraFacePoints entry;
  for (int k = 0; k < 40; ++k) entry.lips.push_back({10.0f + k, 20.0f});
  for (int k = 0; k < 17; ++k) entry.forehead.push_back({30.0f, 40.0f + k});
  for (int k = 0; k < 55; ++k) entry.ring.push_back({50.0f, 60.0f});
  for (int k = 0; k < 100; ++k) entry.outerRing.push_back({70.0f, 80.0f});
  std::vector<float> used;
  BuildReshapeDensePoints(face.face, 128, 128, &entry, used, nullptr);
  ASSERT_EQ(used.size(), 920u);
  EXPECT_FLOAT_EQ(used[2 * 248], (10.0f - 64) / 64);
  EXPECT_FLOAT_EQ(used[2 * 288 + 1], (40.0f - 64) / 64);
  EXPECT_FLOAT_EQ(used[2 * 305], (50.0f - 64) / 64);
  EXPECT_FLOAT_EQ(used[2 * 459 + 1], (80.0f - 64) / 64);
  // Lips one short: every list computed, the array still 460 points.
  entry.lips.pop_back();
  std::vector<float> shortEntry;
  BuildReshapeDensePoints(face.face, 128, 128, &entry, shortEntry, nullptr);
  EXPECT_EQ(shortEntry, computed);
  // The lists are used with at least their 40 and 17 points, the rings with
  // exactly their 55 and 100.
  const struct {
    size_t lips, forehead, ring, outer;
    bool lists, rings;
  } sizes[] = {{40, 16, 55, 100, false, false}, {41, 18, 55, 100, true, true},
               {40, 17, 56, 100, true, false},  {40, 17, 54, 100, true, false},
               {40, 17, 55, 101, true, false}};
  for (const auto& s : sizes) {
    ExtraFacePoints e;
    e.lips.assign(s.lips, {10.0f, 20.0f});
    e.forehead.assign(s.forehead, {30.0f, 40.0f});
    e.ring.assign(s.ring, {50.0f, 60.0f});
    e.outerRing.assign(s.outer, {70.0f, 80.0f});
    std::vector<float> p;
    BuildReshapeDensePoints(face.face, 128, 128, &e, p, nullptr);
    ASSERT_EQ(p.size(), 920u);
    const std::string what = std::to_string(s.lips) + " " + std::to_string(s.forehead) + " " +
                             std::to_string(s.ring) + " " + std::to_string(s.outer);
    EXPECT_EQ(p[2 * 248], s.lists ? (10.0f - 64) / 64 : computed[2 * 248]) << what;
    EXPECT_EQ(p[2 * 288 + 1] == (40.0f - 64) / 64, s.lists) << what;
    EXPECT_EQ(p[2 * 305] == (50.0f - 64) / 64, s.rings) << what;
    EXPECT_EQ(p[2 * 459 + 1] == (80.0f - 64) / 64, s.rings) << what;
  }
}

TEST(ReshapePlanning, WarpedPointsAreTheOperationsOnTheSourcePoints) {
  Face face(64, 64, 0.1f, true, 20.0f);
  ReshapePlanner planner;
  const ReshapeSlots slots = SlotsOf({{6, 2.0f}, {32, 1.5f}, {15, 1.0f}});
  planner.beginGroup(1);
  const auto& targets = planner.planFace(slots, face.face, 128, 96, 0, 1, 0, nullptr);
  ASSERT_EQ(planner.sourcePoints[0].size(), 920u);
  DensePixels expected(460);
  for (int k = 0; k < 460; ++k) expected[k] = {planner.sourcePoints[0][2 * k], planner.sourcePoints[0][2 * k + 1]};
  const ReshapeFrame frame{slots.values, slots.active & ~kColourSlotMask, 20.0f,
                           std::sqrt(80.0f * 80 + 100.0f * 100), 128.0f};
  ASSERT_TRUE(RunReshapeOperations(frame, expected));
  for (int k = 0; k < 460; ++k) {
    ASSERT_EQ(planner.warpedPoints[0][2 * k], expected[k].x) << k;
    ASSERT_EQ(planner.warpedPoints[0][2 * k + 1], expected[k].y) << k;
    ASSERT_NEAR(targets[2 * k], (expected[k].x - 64) / 64, 1e-6f);
    // Source pixels come from the [-1, 1] mesh points.
    ASSERT_NEAR(planner.sourcePoints[0][2 * k], 64 + 64 * planner.sourcePositions[2 * k], 1e-4f);
  }
  // A closed mouth: no teeth whitening.
  EXPECT_EQ(planner.mouthOpenFactor, 0.0f);
}

// A face point that is not finite leaves the whole face unreshaped: every
// warped point is its source point, bit for bit (the moves turned an
// infinite point into NaN).
TEST(ReshapePlanning, FacesWithPointsThatAreNotFiniteAreNotWarped) {
  const ReshapeSlots slots = SlotsOf({{6, 2.0f}, {23, -5.0f}, {32, 1.5f}});
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    Face face(64, 64, 0.1f, true);
    face.face.face106.points_array[0].x = bad;
    ReshapePlanner planner;
    planner.beginGroup(1);
    planner.planFace(slots, face.face, 128, 96, 0, 1, 0, nullptr);
    const std::vector<float>& source = planner.sourcePoints[0];
    const std::vector<float>& warped = planner.warpedPoints[0];
    ASSERT_EQ(warped.size(), source.size()) << bad;
    EXPECT_EQ(std::memcmp(warped.data(), source.data(), 4 * source.size()), 0) << bad;
  }
}

TEST(ReshapePointMoves, RowsOfTheOutputFace) {
  const float scale = 0.1f;
  struct Case {
    const char* name;
    ReshapeSlots slots;
    bool extras;
  } cases[] = {{"eye distance", SlotsOf({{7, 2.0f}}), true},
               {"enlarge eyes", SlotsOf({{32, 2.0f}}), true},
               {"eye distance without extras", SlotsOf({{7, 2.0f}}), false},
               {"lens only", SlotsOf({{33, 2.0f}}), true},
               {"round face", SlotsOf({{25, 2.0f}}), true},
               {"narrow face", SlotsOf({{29, 2.0f}}), true},
               {"whole head", SlotsOf({{35, 2.0f}}), true}};
  for (const Case& c : cases) {
    Face face(64, 64, scale, c.extras), before(64, 64, scale, c.extras);
    std::vector<float> reshaped(920);
    for (int k = 0; k < 106; ++k)
      reshaped[2 * k] = face.face.face106.points_array[k].x + 1.0f,
                    reshaped[2 * k + 1] = face.face.face106.points_array[k].y - 0.5f;
    const bool planned = WarpActive(c.slots.active);
    MoveReshapedFacePoints(c.slots, planned ? reshaped.data() : nullptr, face.face);
    const gx_pointf_t* K0 = before.face.face106.points_array;
    const float E = std::hypot(K0[74].x - K0[77].x, K0[74].y - K0[77].y);
    // Key points: replaced by the plan when a warp slot is on.
    if (planned) {
      for (int k = 0; k < 106; ++k) ASSERT_EQ(face.face.face106.points_array[k].x, reshaped[2 * k]) << c.name;
    }
    auto key = [&](int k) { return Vec2{reshaped[2 * k], reshaped[2 * k + 1]}; };
    if (c.slots.on(7)) {
      const Vec2 u = dovoradad::beautify::Unit(key(77) - key(74));
      const float m = 2.0f * 0.01f * E;
      EXPECT_NEAR(face.centres[0].x, before.centres[0].x - u.x * m, 1e-4f) << c.name;
      EXPECT_NEAR(face.centres[1].y, before.centres[1].y + u.y * m, 1e-4f) << c.name;
      EXPECT_NEAR(face.contours[20].x, before.contours[20].x + u.x * m, 1e-4f) << c.name;
      // Every point of each eye's ring and eyeball contour, the last ones too.
      EXPECT_NEAR(face.contours[18].x, before.contours[18].x - u.x * m, 1e-4f) << c.name;
      EXPECT_NEAR(face.contours[37].x, before.contours[37].x + u.x * m, 1e-4f) << c.name;
      if (c.extras) {
        EXPECT_NEAR(face.extras[3].x, before.extras[3].x - u.x * m, 1e-4f) << c.name;
        EXPECT_NEAR(face.extras[21].x, before.extras[21].x - u.x * m, 1e-4f) << c.name;
        EXPECT_NEAR(face.extras[43].x, before.extras[43].x + u.x * m, 1e-4f) << c.name;
        EXPECT_EQ(face.extras[50].x, before.extras[50].x) << c.name;  // brows stay
      }
    }
    if (c.slots.on(32)) {
      const float cl = 2.0f * 0.026f * E / (Dist(key(55), key(52)) / 2);
      const Vec2 C = key(74), p = V(before.extras[4]);
      const Vec2 want = p - (C - p) * cl;
      EXPECT_NEAR(face.extras[4].x, want.x, 1e-3f);
      EXPECT_NEAR(face.extras[4].y, want.y, 1e-3f);
      EXPECT_EQ(face.extras[80].x, before.extras[80].x);
    }
    // Local controls on the jaw line move the lips: round face pulls them
    // out from four contour points (two aimed from below the mouth), narrow
    // face pushes them in from five on each side.
    const auto K = [&](int k) { return planned ? key(k) : V(K0[k]); };
    using dovoradad::beautify::ApplyControl;
    using dovoradad::beautify::LocalControl;
    DensePixels keys(106);
    for (int k = 0; k < 106; ++k) keys[k] = K(k);
    const Vec2 lip = c.extras ? V(before.extras[72]) : Vec2{};
    if (c.slots.on(25)) {
      const Vec2 M = K(49) + (K(16) - K(46)) * 0.7f;
      const LocalControl controls[4] = {{9, (K(9) - K(49)) * -0.07f, 0.9f * E},
                                        {13, (K(13) - M) * -0.07f, E},
                                        {23, (K(23) - K(49)) * -0.07f, 0.9f * E},
                                        {19, (K(19) - M) * -0.07f, E}};
      Vec2 want = lip;
      for (const LocalControl& control : controls) ApplyControl(keys, want, control, 0.6f * 2.0f);
      EXPECT_NE(want.x, lip.x);
      EXPECT_NEAR(face.extras[72].x, want.x, 1e-4f);
      EXPECT_NEAR(face.extras[72].y, want.y, 1e-4f);
    }
    if (c.slots.on(29)) {
      const Vec2 M = K(46) + (K(16) - K(46)) * 0.7f;
      Vec2 want = lip;
      const int sides[2][5] = {{1, 4, 7, 9, 13}, {31, 28, 25, 23, 19}};
      for (const int* anchors : sides) {
        const LocalControl controls[5] = {{anchors[0], (K(43) - K(anchors[0])) * 0.04f, 0.4f * E},
                                          {anchors[1], (K(46) - K(anchors[1])) * 0.04f, 0.6f * E},
                                          {anchors[2], (K(43) - K(anchors[0])) * 0.04f, 0.8f * E},
                                          {anchors[3], (K(46) - K(anchors[3])) * 0.04f, 0.9f * E},
                                          {anchors[4], (M - K(anchors[4])) * 0.1f, E}};
        for (const LocalControl& control : controls) ApplyControl(keys, want, control, 0.83f * 2.0f * 0.7f);
      }
      EXPECT_NE(want.x, lip.x);
      EXPECT_NEAR(face.extras[72].x, want.x, 1e-4f);
      EXPECT_NEAR(face.extras[72].y, want.y, 1e-4f);
    }
    if (c.slots.on(35)) {
      // The extra points are pulled toward the planned nose tip, by their
      // distance over the face rectangle's diagonal (80 x 100).
      const Vec2 C = key(46), p = V(before.extras[100]);
      const float pull = 2.0f * std::min(Dist(C, p) / std::hypot(80.0f, 100.0f), 1.0f) * 0.3f * E;
      const Vec2 want = p + dovoradad::beautify::Unit(C - p) * pull;
      EXPECT_NEAR(face.extras[100].x, want.x, 1e-4f);
      EXPECT_NEAR(face.extras[100].y, want.y, 1e-4f);
    }
    if (c.slots.on(33)) {
      // No plan: the key points stay, except where the lens moves them.
      for (int k : {0, 46, 84}) EXPECT_EQ(face.face.face106.points_array[k].x, K0[k].x) << k;
      const Vec2 C = V(K0[74]), p = V(K0[52]);
      const float r = Dist(V(K0[55]), V(K0[52]));
      const float d = Dist(p, C);
      const Vec2 want = p + (p - C) * ((1 - std::pow(d / r, 0.24f)) * 1.0f);
      EXPECT_NEAR(face.face.face106.points_array[52].x, want.x, 1e-4f);
      EXPECT_NEAR(face.face.face106.points_array[52].y, want.y, 1e-4f);
    }
  }
}

TEST(ReshapePointMoves, HeadPullsSkipFacesWithoutExtrasAndShortEyeballLists) {
  Face bare(64, 64, 0.1f, false), full(64, 64, 0.1f, true);
  const ReshapeSlots slots = SlotsOf({{34, 3.0f}});
  std::vector<float> reshaped(920);
  for (int k = 0; k < 106; ++k)
    reshaped[2 * k] = bare.face.face106.points_array[k].x, reshaped[2 * k + 1] = bare.face.face106.points_array[k].y;
  const std::vector<gx_point3f_t> mesh = bare.mesh;
  const std::vector<gx_pointf_t> contours = bare.contours;
  MoveReshapedFacePoints(slots, reshaped.data(), bare.face);
  EXPECT_EQ(bare.mesh[2].x, mesh[2].x);
  EXPECT_EQ(bare.contours[5].y, contours[5].y);
  MoveReshapedFacePoints(slots, reshaped.data(), full.face);
  EXPECT_NE(full.mesh[2].x, mesh[2].x);
  EXPECT_EQ(full.mesh[2].z, 1.0f);
  // One eyeball centre (the right one is missing): neither is read or moved.
  Face one(64, 64, 0.1f, false);
  one.face.eyeball_center_points_count = 1;
  const gx_pointf_t centre = one.centres[0];
  MoveReshapedFacePoints(SlotsOf({{7, 2.0f}}), reshaped.data(), one.face);
  EXPECT_EQ(one.centres[0].x, centre.x);
  // Lists of another length than the face's: 135 extra points, 37 contour
  // points are neither read nor moved.
  Face oddExtras(64, 64, 0.1f, true), oddContours(64, 64, 0.1f, true);
  oddExtras.face.extra_face_points_count = 135;
  oddContours.face.eyeball_contour_points_count = 37;
  const gx_pointf_t extra = oddExtras.extras[3], contour = oddContours.contours[5];
  MoveReshapedFacePoints(slots, reshaped.data(), oddExtras.face);
  MoveReshapedFacePoints(SlotsOf({{7, 2.0f}}), reshaped.data(), oddContours.face);
  EXPECT_EQ(oddExtras.extras[3].x, extra.x);
  EXPECT_EQ(oddContours.contours[5].x, contour.x);
}

TEST(ReshapePointMoves, NonFiniteOrOverflowingFacesStayUnmoved) {
  Face nan(64, 64, 0.1f, true), huge(64, 64, 0.1f, true);
  nan.face.face106.points_array[10].y = NAN;
  const gx_pointf_t key = nan.face.face106.points_array[20], extra = nan.extras[3];
  MoveReshapedFacePoints(SlotsOf({{7, 2.0f}, {33, 2.0f}}), nullptr, nan.face);
  EXPECT_EQ(nan.face.face106.points_array[20].x, key.x);
  EXPECT_EQ(nan.extras[3].x, extra.x);
  // Points near the float limit: the enlarged eyes overflow, the face stays.
  for (auto& p : huge.face.face106.points_array) p.x *= 1e36f;
  for (auto& p : huge.extras) p.x *= 1e36f;
  const std::vector<gx_pointf_t> extras = huge.extras;
  MoveReshapedFacePoints(SlotsOf({{32, 5.0f}, {27, 5.0f}}), nullptr, huge.face);
  for (int k = 0; k < 134; ++k) ASSERT_EQ(huge.extras[k].x, extras[k].x) << k;
}

TEST(ReshapePointMoves, MirroredFacesMoveIntoTheMirrorImage) {
  const std::vector<int> keys = filters_test::StandardMirror(0, 106);
  const std::vector<int> extras = filters_test::StandardMirror(106, 134);
  for (int k = 0; k < 106; ++k) ASSERT_EQ(keys[static_cast<size_t>(keys[static_cast<size_t>(k)])], k) << k;
  for (int k = 0; k < 134; ++k) ASSERT_EQ(extras[static_cast<size_t>(extras[static_cast<size_t>(k)])], k) << k;
  // A lopsided face (its right half stretched), or its mirror image about
  // x = 200: pairs trade places, each eye's contour is moved as one.
  const float W = 400;
  auto build = [&](Face& f, bool mirror) {
    auto stretch = [](gx_pointf_t& p) {
      if (p.x > 200) p.x += 0.15f * (p.x - 200);
    };
    for (auto& p : f.face.face106.points_array) stretch(p);
    for (auto& p : f.extras) stretch(p);
    f.centres[0] = f.face.face106.points_array[74], f.centres[1] = f.face.face106.points_array[77];
    for (int k = 0; k < 38; ++k) {
      const gx_pointf_t c = f.centres[static_cast<size_t>(k / 19)];
      f.contours[static_cast<size_t>(k)] = {c.x + 9 * std::cos(k * 0.33f), c.y + 9 * std::sin(k * 0.4f)};
    }
    if (!mirror) return;
    auto flip = [&](gx_pointf_t p) { return gx_pointf_t{W - p.x, p.y}; };
    std::vector<gx_pointf_t> key(f.face.face106.points_array, f.face.face106.points_array + 106);
    for (size_t k = 0; k < 106; ++k) f.face.face106.points_array[keys[k]] = flip(key[k]);
    const std::vector<gx_pointf_t> x = f.extras, c = f.contours, b = f.centres;
    for (size_t k = 0; k < 134; ++k) f.extras[static_cast<size_t>(extras[k])] = flip(x[k]);
    for (size_t k = 0; k < 38; ++k) f.contours[(k + 19) % 38] = flip(c[k]);
    f.centres[0] = flip(b[1]), f.centres[1] = flip(b[0]);
    for (auto& v : f.mesh) v.x = W - v.x;
  };
  // The rows whose points take several controls one after another (25,
  // 29-31) mirror only roughly and are left out.
  for (int slot : {3, 4, 7, 8, 9, 10, 26, 27, 28, 32, 33, 34, 35}) {
    for (float value : {2.0f, -1.5f}) {
      Face a(200, 200, 0.3f, true), b(200, 200, 0.3f, true);
      build(a, false);
      build(b, true);
      const ReshapeSlots slots = SlotsOf({{slot, value}});
      MoveReshapedFacePoints(slots, nullptr, a.face);
      MoveReshapedFacePoints(slots, nullptr, b.face);
      auto same = [&](gx_pointf_t got, gx_pointf_t of, const char* what, int k) {
        EXPECT_NEAR(got.x, W - of.x, 2e-3f) << what << " " << k << " slot " << slot << " " << value;
        EXPECT_NEAR(got.y, of.y, 2e-3f) << what << " " << k << " slot " << slot << " " << value;
      };
      for (size_t k = 0; k < 106; ++k)
        same(b.face.face106.points_array[keys[k]], a.face.face106.points_array[k], "key", static_cast<int>(k));
      for (size_t k = 0; k < 134; ++k)
        same(b.extras[static_cast<size_t>(extras[k])], a.extras[k], "extra", static_cast<int>(k));
      for (size_t k = 0; k < 38; ++k) same(b.contours[(k + 19) % 38], a.contours[k], "contour", static_cast<int>(k));
      same(b.centres[1], a.centres[0], "centre", 0);
      same(b.centres[0], a.centres[1], "centre", 1);
      for (size_t k = 0; k < a.mesh.size(); ++k)
        same({b.mesh[k].x, b.mesh[k].y}, {a.mesh[k].x, a.mesh[k].y}, "mesh", static_cast<int>(k));
    }
  }
}

TEST(ReshapePointMoves, LensInverseUndoesTheForwardMove) {
  for (double w : {0.1, 1.0, 2.5})
    for (double q : {0.0, 0.5, 3.0, 9.9, 10.0, 12.0}) {
      const double d = LensInverse(q, 10.0, w);
      EXPECT_NEAR(LensForward(d, 10.0, w), q, 1e-9) << w << " " << q;
    }
}

TEST(ReshapeGrouping, BoxesGroupsAndTheSixteenBitLimit) {
  // A overlaps B only: {A, C, D}, {B}. D, 15 from A, is more than half the
  // two widths (10) away.
  const std::vector<FaceBox> abc = {{0, 10, 10, 0, 0}, {1, 10, 10, 6, 0}, {2, 10, 10, 30, 0}, {3, 10, 10, 15, 0}};
  const auto groups = GroupFacesApart(abc, 142);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(groups[1], (std::vector<int>{1}));
  // 143 faces apart: the 143rd would wrap the 16-bit indices.
  std::vector<FaceBox> many;
  for (int i = 0; i < 143; ++i) many.push_back({i, 1, 1, 3.0f * i, 0});
  const auto split = GroupFacesApart(many, kMaxGroupFaces);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].size(), 142u);
  EXPECT_EQ(split[1], (std::vector<int>{142}));
  // A face left of x = 0 measures its width from 0.
  Face left(-200, 64, 0.05f, false);
  const FaceBox box = ComputeFaceBox(left.face, 3);
  float minX = 1e9f, minY = 1e9f, maxY = 0, sumY = 0;
  const gx_pointf_t* K = left.face.face106.points_array;
  const Vec2 N = V(K[46]);
  for (Vec2 c : {N + ((V(K[35]) + V(K[40])) * 0.5f - N) * 4.0f, N + (V(K[4]) - N) * 2.0f,
                 N + (V(K[16]) - N) * 2.0f, N + (V(K[28]) - N) * 2.0f}) {
    minX = std::min(minX, c.x);
    minY = std::min(minY, c.y), maxY = std::max(maxY, c.y), sumY += c.y;
  }
  EXPECT_EQ(box.index, 3);
  EXPECT_FLOAT_EQ(box.width, 1.2f * (0.0f - minX));
  // Up to four times the nose-to-brow distance above the nose.
  EXPECT_FLOAT_EQ(box.height, 1.2f * (maxY - minY));
  EXPECT_FLOAT_EQ(box.cy, sumY / 4);
}

TEST(ReshapeMeshMapping, FirstTriangleDecidesAndOutsidePointsStay) {
  // Two triangles over the same place: the first one's warp wins.
  const std::vector<uint16_t> indices = {0, 1, 2, 3, 4, 5};
  const std::vector<float> source = {0, 0, 10, 0, 0, 10, 0, 0, 10, 0, 0, 10};
  const std::vector<float> warped = {1, 1, 11, 1, 1, 11, 5, 5, 15, 5, 5, 15};
  gx_pointf_t points[3] = {{2, 2}, {0, 0}, {20, 20}};
  MapPointsThroughMesh(indices, source, warped, points, 3);
  EXPECT_FLOAT_EQ(points[0].x, 3.0f);
  EXPECT_FLOAT_EQ(points[0].y, 3.0f);
  // On a first vertex: inside no triangle (alpha + beta = 0).
  EXPECT_EQ(points[1].x, 0.0f);
  EXPECT_EQ(points[2].x, 20.0f);
  MapPointsThroughMesh(indices, source, warped, nullptr, 3);
}

}  // namespace
