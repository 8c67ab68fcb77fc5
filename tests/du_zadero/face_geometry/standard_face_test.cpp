/*
 * Tests the readers of the binary face keypoint record and the built-in record they are used on.
 * Record turns a list of sections into bytes, and Good supplies a small valid list that the reader
 * tests damage in one place at a time. Three overloads of ReadFaceKeypoints read the same bytes to
 * different depths, so one damaged section may fail one overload and not another. The later tests
 * load the built-in record, extend its points as for a live face, check that the triangle lists
 * fit the resulting array, and compare stored records with the generator where that is built.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "face_geometry/dense_face_points.h"
#include "face_geometry/face_rings.h"
#include "face_geometry/standard_face.h"
#include "log_capture.h"
#include "resources/builtin_resource_store.h"
#ifdef DZ_HAVE_FACE_RECORDS_GENERATOR
#include "face_records_generator.h"
#endif

namespace {

using Floats = std::vector<float>;
using Indices = std::vector<uint16_t>;

// Record bytes from (count, element size, elements written) per section.
struct Section {
  // Written to the record as it stands, so it may be negative or disagree with the number of
  // elements that follow.
  int32_t count;
  int elementSize;
  int32_t written;  // elements actually present (< count makes a cut record)
};

// Sections follow one another without padding, each a 4-byte count and then its elements in the
// machine's own byte order. Floats run 0.5, 1.5, 2.5 and indices 0, 1, 2, so a test can tell the
// element type and the starting position from the values.
std::string Record(const std::vector<Section>& sections) {
  std::string out;
  for (const Section& s : sections) {
    out.append(reinterpret_cast<const char*>(&s.count), 4);
    for (int32_t i = 0; i < s.written; ++i) {
      if (s.elementSize == 4) {
        const float v = 0.5f + float(i);
        out.append(reinterpret_cast<const char*>(&v), 4);
      } else {
        const uint16_t v = uint16_t(i);
        out.append(reinterpret_cast<const char*>(&v), 2);
      }
    }
  }
  return out;
}

// The pointer is borrowed from the string, which must outlive it and stay unchanged.
const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The eight sections in record order: points, t1, t2, points2, t3, mesh, meshT and the texture
// coordinates. The seven-array overload takes its arguments in another order, with points2 second.
// Most counts differ so that a mixed-up section shows in the sizes.
std::vector<Section> Good() {
  return {{6, 4, 6}, {3, 2, 3}, {6, 2, 6}, {4, 4, 4}, {3, 2, 3}, {2, 4, 2}, {3, 2, 3}, {8, 4, 8}};
}

TEST(FaceKeypointsReader, ReadsSectionsIntoTheCallersArrays) {
  const std::string bytes = Record(Good());
  // Starts longer than the section and with other values, so leftovers would show in the
  // comparison.
  Floats points(100, 9.0f), points2, mesh, tex;
  Indices t1, t2, t3, meshT;
  ASSERT_TRUE(dovoradad::ReadFaceKeypoints(Bytes(bytes), bytes.size(), points, t1, t2));
  EXPECT_EQ(points, (Floats{0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}));  // shrunk to the count
  EXPECT_EQ(t2.size(), 6u);
  ASSERT_TRUE(dovoradad::ReadFaceKeypoints(Bytes(bytes), bytes.size(), points, points2, t1, t2, t3,
                                           mesh, meshT));
  EXPECT_EQ(points2.size(), 4u);
  EXPECT_EQ(t3.size(), 3u);
  EXPECT_EQ(mesh, (Floats{0.5f, 1.5f}));
  EXPECT_EQ(meshT, (Indices{0, 1, 2}));
  // This overload returns only the eighth section, so it has to get past the seven before it.
  ASSERT_TRUE(dovoradad::ReadFaceKeypoints(Bytes(bytes), bytes.size(), tex));
  EXPECT_EQ(tex.size(), 8u);
}

TEST(FaceKeypointsReader, MalformedRecordsFailWithTheirMessage) {
  const std::string load = dz_test::ErrorLine("load 2DFaceKeyPoints data failed.");
  const std::string stretch = dz_test::ErrorLine("load faceStretchTexCoords failed.");
  // Replaces one section of a good record. If the new section is complete, the rest of the record
  // follows it; if it is cut or its count is false, the record ends there.
  auto with = [](int section, Section s) {
    std::vector<Section> v = Good();
    v[section] = s;
    // A zero fourth count has written == count, so 3 + 1 + 4 = 8 sections remain and only the zero
    // can cause the failure. A second count of -3 with nothing written leaves 2 sections.
    v.resize(section + 1 + (s.written == s.count ? 7 - section : 0));
    return Record(v);
  };
  const struct {
    const char* name;
    std::string bytes;
    // Whether the three-array and the seven-array overload should succeed. The first needs only
    // sections 0 to 2, so damage from the fourth section on does not reach it.
    bool three, seven;
  } cases[] = {
      {"empty", "", false, false},
      {"fourth count zero", with(3, {0, 4, 0}), true, false},
      {"negative second count", with(1, {-3, 2, 0}), false, false},
      {"cut inside the first section", with(0, {6, 4, 5}), false, false},
      {"cut inside the fifth section", with(4, {3, 2, 2}), true, false},
      {"count beyond the record", with(2, {0x7fffffff, 2, 1}), false, false},
      {"cut inside a count", Record(Good()).substr(0, 2), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Floats p, p2, m, tex;
    Indices t1, t2, t3, mt;
    std::string log = dz_test::CapturedLog([&] {
      EXPECT_EQ(dovoradad::ReadFaceKeypoints(Bytes(c.bytes), c.bytes.size(), p, t1, t2), c.three);
    });
    // The whole captured log is compared: success must log nothing, and failure exactly one
    // expected line.
    EXPECT_EQ(log, c.three ? "" : load);
    log = dz_test::CapturedLog([&] {
      EXPECT_EQ(dovoradad::ReadFaceKeypoints(Bytes(c.bytes), c.bytes.size(), p, p2, t1, t2, t3, m, mt),
                c.seven);
    });
    EXPECT_EQ(log, c.seven ? "" : load);
    log = dz_test::CapturedLog([&] {
      EXPECT_FALSE(dovoradad::ReadFaceKeypoints(Bytes(c.bytes), c.bytes.size(), tex));
    });
    // The texture overload fails in each of these cases, and with a message of its own.
    EXPECT_EQ(log, stretch);
  }
  // Sections read before the failing one keep what they got.
  const std::string fourthZero = with(3, {0, 4, 0});
  Floats p, p2, m;
  Indices t1, t2, t3, mt;
  dz_test::CapturedLog([&] {
    dovoradad::ReadFaceKeypoints(Bytes(fourthZero), fourthZero.size(), p, p2, t1, t2, t3, m, mt);
  });
  // A false result does not mean untouched outputs: the sections before the zero count are filled,
  // and the one that failed stays empty.
  EXPECT_EQ(p.size(), 6u);
  EXPECT_EQ(t2.size(), 6u);
  EXPECT_TRUE(p2.empty());
}

// Every section's count at the edges of its range, the record ending with
// that section: a reader fails on the first bad count it reaches and takes
// nothing beyond the bytes there.
TEST(FaceKeypointsReader, CountsSweptAtTheirRange) {
  const std::vector<Section> good = Good();
  for (int section = 0; section < 8; ++section) {
    const Section g = good[size_t(section)];
    // g.count + 1 asks for just one element more than the bytes hold. With 0 the bytes are there
    // but the count itself is refused.
    for (const int32_t v : {int32_t(0), int32_t(-1), INT32_MIN, INT32_MAX, g.count + 1}) {
      SCOPED_TRACE(::testing::Message() << "section " << section << " count " << v);
      std::vector<Section> sections(good.begin(), good.begin() + section + 1);
      // The good number of elements is still written, so only the count is wrong.
      sections.back() = {v, g.elementSize, g.count};
      const std::string bytes = Record(sections);
      Floats p, p2, m, tex;
      Indices t1, t2, t3, mt;
      dz_test::CapturedLog([&] {
        // The bad section is always the last one, so an overload succeeds exactly when it stops
        // reading before it: after three sections here, after seven in the next call.
        EXPECT_EQ(dovoradad::ReadFaceKeypoints(Bytes(bytes), bytes.size(), p, t1, t2), section >= 3);
        EXPECT_EQ(dovoradad::ReadFaceKeypoints(Bytes(bytes), bytes.size(), p, p2, t1, t2, t3, m, mt),
                  section >= 7);
        // The eighth section is either missing or the bad one, so this overload can never succeed.
        EXPECT_FALSE(dovoradad::ReadFaceKeypoints(Bytes(bytes), bytes.size(), tex));
      });
    }
  }
}

// Is (x, y) inside one of the listed triangles of the dense array?
bool Covered(const dovoradad::DensePoints& a, const Indices& list, float x, float y) {
  for (size_t k = 0; k + 2 < list.size(); k += 3) {
    float s[3];
    for (int e = 0; e < 3; ++e) {
      const uint16_t i = list[k + e], j = list[k + (e + 1) % 3];
      // The cross product of the edge from i to j with the vector from i to the point; its sign
      // tells on which side of the edge the point lies.
      s[e] = (a[2 * j] - a[2 * i]) * (y - a[2 * i + 1]) - (a[2 * j + 1] - a[2 * i + 1]) * (x - a[2 * i]);
    }
    // Equal signs on all three edges mean inside. Both signs are accepted because the lists may
    // wind either way, and 0 puts a point on an edge inside.
    if ((s[0] >= 0 && s[1] >= 0 && s[2] >= 0) || (s[0] <= 0 && s[1] <= 0 && s[2] <= 0)) return true;
  }
  return false;
}

TEST(StandardFaceRecord, MeetsWhatItsReadersIndex) {
  Floats points, points2, mesh, tex;
  Indices t1, t2, t3, meshT;
  ASSERT_TRUE(dovoradad::getFaceKeypoints(points, points2, t1, t2, t3, mesh, meshT));
  ASSERT_TRUE(dovoradad::getFaceKeypoints(tex));
  // Coordinates come in pairs, so 480 floats are 240 points, and the 80 of the mesh are the 40
  // points that limit meshT below.
  EXPECT_EQ(points.size(), 480u);
  EXPECT_EQ(points2.size(), 480u);
  EXPECT_EQ(mesh.size(), 80u);
  EXPECT_GE(tex.size(), 2u * 118);
  for (const Indices* list : {&t1, &t2, &t3, &meshT}) {
    // Without this check an empty list would pass the index loops below unnoticed.
    ASSERT_FALSE(list->empty());
    EXPECT_EQ(list->size() % 3, 0u);
  }
  for (uint16_t i : t1) EXPECT_TRUE(i < 106 || (i >= 248 && i < 288)) << i;
  for (const Indices* list : {&t2, &t3})
    for (uint16_t i : *list) EXPECT_TRUE(i < 462 && (i < 240 || i >= 288)) << i;
  for (uint16_t i : meshT) EXPECT_LT(i, 40);

  // Densified like a live face, every index is a point of the array, and the
  // lists cover the mouth between the lips and both eyes.
  dovoradad::DensePoints a(points.size());
  // Pixel positions become fractions of a 750 by 1334 image, the same size that is passed to the
  // append calls.
  for (size_t i = 0; i < points.size(); i += 2) {
    a[i] = points[i] / 750.0f;
    a[i + 1] = points[i + 1] / 1334.0f;
  }
  // Sixteen zeros fill points 240 to 247, which the ranges checked above leave out of t1, t2 and
  // t3. Appending then starts at point 248, where the second range of t1 begins, so the order of
  // these calls fixes what the indices refer to.
  a.insert(a.end(), 16, 0.0f);
  dovoradad::append_lip_contour_points(a);
  dovoradad::append_forehead_points(a, 750, 1334, 0);
  dovoradad::MeshIndices rings;
  dovoradad::append_face_outer_rings(a, &rings, 0, 750, 1334, 0, 0.3f);
  ASSERT_EQ(dovoradad::DensePointCount(a), 460u);
  // Coordinate c (0 for x, 1 for y) of the midpoint between points i and j.
  auto mid = [&](int i, int j, int c) { return (a[2 * i + c] + a[2 * j + c]) / 2; };
  for (const Indices* list : {&t1, &t2, &t3}) {
    EXPECT_TRUE(Covered(a, *list, mid(87, 98, 0), mid(87, 98, 1)));    // upper lip
    EXPECT_TRUE(Covered(a, *list, mid(93, 102, 0), mid(93, 102, 1)));  // lower lip
  }
  // Only t2 and t3 are held to covering the eyes; t1 is checked for the lips alone.
  for (const Indices* list : {&t2, &t3})
    for (int eye : {104, 105}) EXPECT_TRUE(Covered(a, *list, a[2 * eye], a[2 * eye + 1])) << eye;
  // The range check above only limits t1; this one requires each of the 40 points from 248 to 287
  // to appear in it at least once.
  std::set<uint16_t> used(t1.begin(), t1.end());
  for (int i = 248; i < 288; ++i) EXPECT_TRUE(used.count(uint16_t(i))) << i;
}

#ifdef DZ_HAVE_FACE_RECORDS_GENERATOR
// Ties the stored records to the generator: changing one without the other fails here. Builds
// without the generator skip the test.
TEST(StandardFaceRecord, StoredRecordsAreTheGeneratorsOutput) {
  EXPECT_EQ(dovoradad::GetBuiltinScriptString("2DFaceKeyPoints"), face_records::FaceKeypointsRecord());
  EXPECT_EQ(dovoradad::GetBuiltinScriptString("pose_model"), face_records::PoseModelRecord());
  EXPECT_EQ(dovoradad::GetBuiltinScriptString("faceKeypoints"), face_records::FaceKeypointModelRecord());
}
#endif

}  // namespace
