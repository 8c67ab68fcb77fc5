// Fixed tables of the makeup passes and the occlusion codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "gl_test_fixture.h"
#include "makeup/face_morph_renderer.h"
#include "makeup/makeup_pass_tables.h"
#include "makeup_pass_kit.h"

namespace {

using namespace dovoradad;

// Walks the list in threes and records every triangle's sides as directed pairs. Two triangles
// wound the same way may share a side, since one gives a-b and the other b-a. A triangle listed
// twice, or one flipped against its neighbour, repeats a pair and fails.
void ExpectEdgesOnce(const uint16_t* list, int length, int low, int high) {
  std::set<std::pair<int, int>> edges;
  for (int t = 0; t < length; t += 3)
    for (int e = 0; e < 3; ++e) {
      // The modulo closes the triangle: for e = 2 the pair runs from the third index back to the
      // first.
      const int a = list[t + e], b = list[t + (e + 1) % 3];
      EXPECT_GE(a, low);
      EXPECT_LE(a, high);
      // insert() reports false in second when the pair is already in the set, which is how a
      // repeated edge shows.
      EXPECT_TRUE(edges.insert({a, b}).second) << a << "-" << b;
    }
}

TEST(MakeupPassTables, EyeBandAndLipListsStayInTheirRowsWithEachEdgeOnce) {
  ExpectEdgesOnce(kEyeBandIndices, 120, 106, 149);
  ExpectEdgesOnce(kLipIndices, 192, 176, 239);
  // Two copies of the list, the second raised by 360, so a second face's points can follow the
  // first one's in the same buffers.
  const std::vector<uint16_t> two = RepeatIndexList(kLipIndices, 192, 2, 360);
  ASSERT_EQ(two.size(), 384u);
  for (int k = 0; k < 192; ++k) ASSERT_EQ(two[192 + k], kLipIndices[k] + 360);
  // An offset past 16 bits gives nothing rather than wrapped indices.
  EXPECT_TRUE(RepeatIndexList(kLipIndices, 192, 200, 462).empty());
  // The lip list's highest index is 239: a second face 65296 points on ends
  // on 65535, the last index 16 bits hold; one point more does not fit.
  const std::vector<uint16_t> edge = RepeatIndexList(kLipIndices, 192, 2, 65535 - 239);
  ASSERT_EQ(edge.size(), 384u);
  // The last entry of the second copy is the last entry of the list plus the 65296 offset.
  EXPECT_EQ(edge[192 + 191], 65535 - 239 + kLipIndices[191]);
  EXPECT_EQ(*std::max_element(edge.begin(), edge.end()), 65535);
  // 65536 - 239 = 65297, and 65297 + 239 = 65536 is one past what uint16_t holds, so the whole
  // list comes back empty.
  EXPECT_TRUE(RepeatIndexList(kLipIndices, 192, 2, 65536 - 239).empty());
  EXPECT_TRUE(RepeatIndexList(kLipIndices, 192, 0, 360).empty());
}

TEST(MakeupPassTables, LipstickFinishes) {
  // The type names are matched with their case: "Matte" gets the values of "creamy", as the empty
  // string does. For "lustre" the radius depends on the area: 16000 gives 10, 32000 gives 13 and a
  // negative area gives 0.
  struct Case {
    const char* type;
    float area;
    int lipType;
    float radius, spec;
    int unit;
  } cases[] = {{"matte", 16000, 2, 10.0f, 0.3f, 2},   {"lustre", 200 * 80, 3, 10.0f, 0.3f, 2},
               {"lustre", 400 * 80, 3, 13.0f, 0.3f, 2}, {"lustre", -5, 3, 0.0f, 0.3f, 2},
               {"frost", 48000, 4, 4.0f, 2.0f, 2},     {"metal", 8000, 5, 4.0f, 0.8f, 3},
               {"creamy", 16000, 1, 0.0f, 0.0f, 2},    {"", 16000, 1, 0.0f, 0.0f, 2},
               {"Matte", 16000, 1, 0.0f, 0.0f, 2}};
  for (const Case& c : cases) {
    const LipstickFinish f = LipstickFinishFor(c.type, c.area);
    EXPECT_EQ(f.lipType, c.lipType) << c.type;
    // The radius is compared with a tolerance, while the other values must match exactly.
    EXPECT_NEAR(f.smoothRadius, c.radius, 1e-5) << c.type << " " << c.area;
    EXPECT_EQ(f.specStrength, c.spec) << c.type;
    EXPECT_EQ(f.tableUnit, c.unit) << c.type;
    EXPECT_EQ(f.noise, c.lipType == 5);
  }
}

// The lipstick's area: the box of the outer lip line, points 84 to 95, each
// of which can be the one that reaches furthest (a renderer needs GL).
class LipAreaTest : public dz_test::GLTest {};

TEST_F(LipAreaTest, BoxOfTheOuterLipLine) {
  for (int far = 84; far <= 95; ++far) {
    du_zadero_face_t face{};
    // The other points lie within x 10 to 12 and y 20 to 21, and several of them sit on each
    // minimum. Moving any one point away therefore still leaves a box that starts at (10, 20).
    for (int k = 84; k <= 95; ++k) face.face106.points_array[k] = {10.0f + (k % 3), 20.0f + (k % 2)};
    face.face106.points_array[far] = {50.0f, 40.0f};
    face.face106.points_array[100] = {500.0f, 500.0f};  // an inner point: not counted
    FaceMorphRenderer r;
    r.computeLipArea(face);
    // The moved point stretches the box to x 10..50 and y 20..40, so the area is 40 * 20 = 800.
    // Counting point 100 would make it 490 * 480.
    EXPECT_FLOAT_EQ(r.lipArea, 40.0f * 20.0f) << far;
  }
}

TEST(MakeupPassTables, StrengthsOnDarkFaces) {
  // `program` is the strength of a layer drawn by its own program, `merged` that of the same layer
  // in the merged pass. They can differ: tag 1 at ratio 0.5 gives 0.7 and 1.0, and tag 9 at ratio
  // 0.97 gives 0.2 and 0.8.
  struct Case {
    int tag;
    float strength, ratio, program, merged;
  } cases[] = {
      {0, 0.7f, 0.005f, 0.7f, 0.7f},      {1, 0.7f, 0.5f, 0.7f, 1.0f},
      {1, 0.7f, 0.005f, 0.7f * 0.2f, 0.2f}, {2, 0.5f, 0.005f, 0.1f, 0.1f},
      {6, 1.0f, 0.005f, 0.45f, 0.45f},    {11, 1.0f, 0.005f, 0.45f, 0.45f},
      {7, 0.3f, 0.5f, 0.9f, 0.9f},        {8, 0.3f, 0.005f, 0.66f, 0.66f},
      {9, 0.8f, 0.5f, 0.8f, 0.8f},        {9, 0.8f, 0.97f, 0.2f, 0.8f},
      {9, 0.8f, 0.92f, 0.8f, 0.8f},
      {9, 0.8f, 0.005f, 0.2f, 0.2f},      {10, 0.6f, 0.005f, 0.6f * 0.15f, 0.6f * 0.15f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(LayerProgramStrength(c.tag, c.strength, c.ratio), c.program) << c.tag;
    EXPECT_FLOAT_EQ(MergedLayerStrength(c.tag, c.strength, c.ratio), c.merged) << c.tag;
  }
}

TEST(MakeupPassTables, MergeDefinesFollowTheProgramOrder) {
  EXPECT_EQ(MergeFragmentPrefix(2, MergeTagBit(2) | MergeTagBit(6)),
            "#define FACE_COUNT 2\n#define MAKEUP_EYE_SHADOW\n#define MAKEUP_BLUSH\n");
  int all = 0;
  // With every mergeable bit set, the text must list the defines in the program's fixed order
  // after the face count.
  for (int tag : {1, 2, 3, 4, 6, 9, 10, 11}) all |= MergeTagBit(tag);
  EXPECT_EQ(MergeFragmentPrefix(10, all),
            "#define FACE_COUNT 10\n#define MAKEUP_EYE\n#define MAKEUP_EYE_SHADOW\n"
            "#define MAKEUP_EYE_LINER\n#define MAKEUP_EYE_LASH\n#define MAKEUP_BROW\n"
            "#define MAKEUP_BLUSH\n#define MAKEUP_CONTOUR\n#define MAKEUP_LIPSTICK\n");
  for (int tag : {0, 5, 7, 8, 12, 13}) EXPECT_FALSE(IsMergeableTag(tag)) << tag;
  EXPECT_STREQ(LayerVertexTextName(12), "makeupEyeballVS");
  EXPECT_STREQ(LayerFragmentTextName(12), "makeupEyeball");
  EXPECT_STREQ(LayerVertexTextName(13), "faceMorphVS");
  EXPECT_STREQ(LayerFragmentTextName(13), "faceMorph");
  EXPECT_STREQ(LayerFragmentTextName(10), "makeupLipLUT");
}

class OcclusionCodeTest : public dz_test::GLTest {};

TEST_F(OcclusionCodeTest, CodesByTagAndHiddenPoints) {
  makeup_kit::Faces faces;
  faces.add(1, 1.0f, 10, 10);
  const du_zadero_face_t visible = faces.faces[0];
  // Works on a copy, so each case hides only its own points and `visible` stays as it was.
  auto hide = [&](std::initializer_list<int> points) {
    du_zadero_face_t f = visible;
    for (int k : points) f.face106.visibility_array[k] = 0.0f;
    return f;
  };
  du_zadero_face_t turned = visible;
  turned.face106.yaw = 50.0f;
  du_zadero_face_t closed = visible;
  // Putting point 73 on point 72 brings their distance to zero, which the tag 12 cases read as a
  // closed first eye.
  closed.face106.points_array[73] = closed.face106.points_array[72];
  du_zadero_face_t closedSecond = visible;
  closedSecond.face106.points_array[76] = closedSecond.face106.points_array[75];
  // Bit 1 of a code stands for the first side and bit 2 for the second, so 3 hides both. Hiding
  // 52, 53 and 54 alone gives 0, and adding 72 or 74 gives 1. The same points on a texture that is
  // not split give 0.
  struct Case {
    int tag;
    du_zadero_face_t face;
    bool split;
    int code;
  } cases[] = {
      {2, hide({52, 53, 54, 72}), true, 1},          {2, hide({52, 53, 54}), true, 0},
      {4, hide({58, 59, 60, 61, 75}), true, 2},      {2, hide({52, 53, 54, 72}), false, 0},
      {6, hide({3, 4, 5, 6, 7, 8, 22}), true, 1},    {6, hide({3, 4, 5, 6, 7}), true, 0},
      {11, hide({52, 53, 54, 55, 58, 59, 60, 61}), true, 0},
      {12, turned, true, 3},                         {12, closed, true, 1},
      {12, closed, false, 0},                        {12, closedSecond, true, 2},
      {2, hide({52, 53, 54, 74}), true, 1},          {2, hide({58, 59, 60, 77}), true, 2},
  };
  for (const Case& c : cases) {
    FaceMorphRenderer r;
    r.batchMode = true;
    // The flag is stored under texture 7, the texture passed to the call below. The last argument,
    // 3, is the key under which the face's code is recorded.
    r.splitTextures[7] = c.split;
    r.computeOcclusionCode(c.tag, c.face, 7, 3);
    EXPECT_EQ(r.currentOcclusionCode, c.code) << c.tag;
    ASSERT_EQ(r.faceOcclusionCodes.count(3), 1u);
    EXPECT_EQ(r.faceOcclusionCodes[3], c.code);
    float v[2];
    OcclusionVisibility(c.code, v);
    EXPECT_EQ(v[0], (c.code & 1) ? 0.0f : 1.0f);
    EXPECT_EQ(v[1], (c.code & 2) ? 0.0f : 1.0f);
  }
  // Outside the batch pass only tag 12 records its code; a texture not yet
  // seen counts as not split.
  FaceMorphRenderer single;
  single.computeOcclusionCode(2, hide({52, 53, 54, 72}), 9, 0);
  EXPECT_TRUE(single.faceOcclusionCodes.empty());
  // at() throws for a missing key, so this also shows that the call stored an entry for texture 9.
  EXPECT_EQ(single.splitTextures.at(9), false);
}

TEST_F(OcclusionCodeTest, MouthFactorFallsAtTheTenthClosedPoint) {
  makeup_kit::Faces faces;
  faces.add(1, 0.1f, 10, 10);
  for (int closed : {9, 10}) {
    du_zadero_face_t f = faces.faces[0];
    for (int k = 84; k < 84 + closed; ++k) f.face106.visibility_array[k] = 0.0f;
    f.face106.visibility_array[100] = 0.0005f;  // hidden, but not exactly 0
    FaceMorphRenderer r;
    r.batchMode = true;
    r.computeOcclusionCode(10, f, 1, 0);
    // Nine zeroed points and the one at 0.0005 leave the factor at 1; ten and the same one drop it
    // to 0.
    EXPECT_EQ(r.mouthFactor, closed == 10 ? 0.0f : 1.0f) << closed;
    EXPECT_EQ(r.mouthFactors.at(0), r.mouthFactor);
  }
}

}  // namespace
