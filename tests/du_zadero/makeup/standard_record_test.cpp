// The built-in standard-face record against the makeup mesh layouts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "face_geometry/face_rings.h"
#include "face_geometry/standard_face.h"
#include "makeup/dense_mesh_points.h"
#include "mesh_kit.h"

namespace {

using namespace mesh_kit;
using Indices = std::vector<uint16_t>;

// Checks that the built-in standard face's triangle lists fit the makeup meshes' point layouts.
// The record's 240 points are extended to 360 (normal) or 462 (dense) points, and each list is
// joined with freshly built outer-ring triangles before the mesh check. Point sets and lists must
// stay paired: points with normal and denseA (closed mouth), points2 with denseB (open mouth).
struct Record {
  std::vector<float> points, points2, eyeball;
  Indices normal, denseA, denseB, eyeballTriangles;
};

Record Load() {
  Record r;
  // ASSERT_TRUE would not compile in a function that returns a value, so a failed load is recorded
  // and the test runs on.
  EXPECT_TRUE(dovoradad::getFaceKeypoints(r.points, r.points2, r.normal, r.denseA, r.denseB, r.eyeball,
                                          r.eyeballTriangles));
  return r;
}

DensePoints StandardList(const std::vector<float>& points, bool dense) {
  DensePoints a = points;
  const float size[2] = {750, 1334};
  dovoradad::prepareStandardPoints(a, size, dense);
  return a;
}

Indices RingTriangles(const DensePoints& list, bool dense) {
  // The ring is appended behind point 304, so the list is cut to points 0 to 304 (610 floats)
  // first. Points added to this copy are dropped; only the triangle indices are kept.
  DensePoints chain(list.begin(), list.begin() + 2 * 305);
  Indices ring;
  dovoradad::append_face_outer_ring(chain, &ring, dense ? 1 : 0, 750, 1334, 0, 0.5f);
  return ring;
}

TEST(StandardFaceRecord, FitsTheMakeupLayouts) {
  const Record r = Load();
  EXPECT_EQ(r.points.size(), 480u);
  EXPECT_EQ(r.points2.size(), 480u);
  EXPECT_EQ(r.eyeball.size(), 80u);
  for (uint16_t i : r.normal) EXPECT_TRUE(i < 106 || (i >= 248 && i < 288)) << i;
  for (const Indices* list : {&r.denseA, &r.denseB}) {
    std::set<int> used(list->begin(), list->end());
    // Points 240 to 287, which include the normal list's lip points 248 to 287, must not appear in
    // a dense list.
    for (int i : used) EXPECT_TRUE(i < 240 || (i >= 288 && i < 462)) << i;
    int mouthRing = 0, eyeRegion = 0;
    for (int i : used) {
      mouthRing += i >= 356 && i < 418;
      eyeRegion += i >= 418 && i < 462;
    }
    EXPECT_GT(mouthRing, 0);
    EXPECT_GT(eyeRegion, 0);
  }
  // The normal list reaches every key point and lip point; the closed-mouth
  // dense list every face point.
  const std::set<int> normalUsed(r.normal.begin(), r.normal.end()), denseUsed(r.denseA.begin(), r.denseA.end());
  for (int i = 0; i < 106; ++i) EXPECT_TRUE(normalUsed.count(i)) << i;
  for (int i = 248; i < 288; ++i) EXPECT_TRUE(normalUsed.count(i)) << i;
  for (int i = 0; i < 240; ++i) EXPECT_TRUE(denseUsed.count(i)) << i;
}

TEST(StandardFaceRecord, ListsWithTheirRingTrianglesAreProperMeshes) {
  const Record r = Load();
  const DensePoints normal = StandardList(r.points, false), closed = StandardList(r.points, true),
                    open = StandardList(r.points2, true);
  ASSERT_EQ(normal.size(), 2u * 360);
  ASSERT_EQ(closed.size(), 2u * 462);
  const struct {
    const char* name;
    const DensePoints& points;
    const Indices& list;
    bool dense;
  } cases[] = {{"normal", normal, r.normal, false},
               {"dense closed mouth", closed, r.denseA, true},
               {"dense open mouth", open, r.denseB, true}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    // Ring and face triangles are checked as one list, so an overlap or a doubled directed edge
    // where they meet fails too.
    Indices all = RingTriangles(t.points, t.dense);
    ASSERT_FALSE(all.empty());
    all.insert(all.end(), t.list.begin(), t.list.end());
    ExpectProperMesh(t.points, all);
  }
  ExpectProperMesh(r.eyeball, r.eyeballTriangles);
}

}  // namespace
