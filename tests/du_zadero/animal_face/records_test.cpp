// The record operations: copy, delete, mirror, rotate, resize and the owned
// array allocator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "animal_face/animal_face_records.h"
#include "human_action/animal_face_helpers.h"
#include "human_action/restore_points.h"
#include "log_capture.h"

namespace {

using dovoradad::kCatPointPairs;
using dovoradad::kDogPointPairs;

// A record owning `n` points (i, 2i + 1) unless told otherwise.
gx_animal_face_t MakeFace(int type, int n) {
  // Value initialization zeroes the fields that are not set below, so a test can rely on them
  // being 0 and not leftover stack bytes.
  gx_animal_face_t f{};
  f.id = 7;
  // Left, top, right, bottom: 20 wide and 40 high, so a turn that forgets to exchange the axes
  // gives a different box.
  f.rect = {10, 20, 30, 60};
  f.score = 0.75f;
  f.animal_type = type;
  f.key_points_count = n;
  // The array comes from new[] and belongs to the record; the tests release it with
  // du_zadero_animal_face_delete. With n of 0 the pointer stays null.
  f.p_key_points = n > 0 ? new gx_pointf_t[n] : nullptr;
  // Every y is different and odd, which lets a test recognise a point's original index after a
  // reordering: y = 27 can only be point 13.
  for (int i = 0; i < n; ++i) f.p_key_points[i] = {static_cast<float>(i), 2.0f * i + 1};
  // The two values differ so that an exchange of the sides shows.
  f.side_values[0] = 0.25f;
  f.side_values[1] = 0.5f;
  f.yaw = 20;
  f.pitch = 5;
  f.roll = -7;
  return f;
}

// Copies the points out, so the snapshot survives later in-place changes to the record. The count
// must match the array; a null array with count 0 gives an empty vector.
std::vector<gx_pointf_t> Points(const gx_animal_face_t& f) {
  return std::vector<gx_pointf_t>(f.p_key_points, f.p_key_points + f.key_points_count);
}

// Exact comparison without tolerance: the layouts compared here use values whose sums and halves
// are exact in float. Different lengths are unequal, and so is any NaN.
bool SamePoints(const std::vector<gx_pointf_t>& a, const std::vector<gx_pointf_t>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  }
  return true;
}

// The first destination already owns 20 points, as its source does, so its array is written in
// place. The second owns 5 where 102 are needed, so it must get a new array.
TEST(AnimalFaceRecords, CopyReusesEqualArraysAndReplacesOthers) {
  gx_animal_face_t src[2] = {MakeFace(GX_ANIMAL_CAT, 20), MakeFace(GX_ANIMAL_DOG, 102)};
  gx_animal_face_t dst[2] = {MakeFace(GX_ANIMAL_CAT, 20), MakeFace(GX_ANIMAL_DOG, 5)};
  const gx_pointf_t* kept = dst[0].p_key_points;
  // MakeFace fills source and destination alike; without this change the reused array would
  // compare equal even if no point had been copied.
  src[0].p_key_points[3] = {99, 98};
  du_zadero_animal_face_copy(src, 2, dst, 2);
  EXPECT_EQ(dst[0].p_key_points, kept);
  // The copy must own its points. A shared pointer would be freed twice by the two deletes below.
  EXPECT_NE(dst[1].p_key_points, src[1].p_key_points);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(SamePoints(Points(dst[i]), Points(src[i])));
    EXPECT_EQ(dst[i].animal_type, src[i].animal_type);
    EXPECT_EQ(dst[i].rect.bottom, src[i].rect.bottom);
    EXPECT_EQ(dst[i].side_values[1], src[i].side_values[1]);
  }
  du_zadero_animal_face_delete(dst, 2);
  EXPECT_EQ(dst[0].p_key_points, nullptr);
  du_zadero_animal_face_delete(src, 2);
}

TEST(AnimalFaceRecords, CopyRefusalsAndDegenerateSources) {
  gx_animal_face_t src[3] = {MakeFace(0, 20), MakeFace(0, 20), MakeFace(0, 20)};
  gx_animal_face_t dst[2] = {};
  const std::string log = dz_test::CapturedLog([&] {
    // The counts 3 and 2 differ, which is the first refusal. The next call passes equal counts, so
    // that it gets as far as the null check.
    du_zadero_animal_face_copy(src, 3, dst, 2);
    du_zadero_animal_face_copy(nullptr, 2, dst, 2);
  });
  // The log is compared character for character and in call order, so a changed message text fails
  // here.
  EXPECT_EQ(log, dz_test::ErrorLine("srccnt must euqal to dstcnt") +
                     dz_test::ErrorLine("src or dst is null, dst need you malloc own"));
  EXPECT_EQ(dst[0].p_key_points, nullptr);
  // The sources carry id 7, so a 0 shows that the refused calls wrote nothing.
  EXPECT_EQ(dst[0].id, 0);
  // Negative counts are empty arrays: equal, nothing copied.
  du_zadero_animal_face_copy(src, -1, dst, 0);
  EXPECT_EQ(dst[0].id, 0);
  // A source without points copies none (whatever its count says).
  gx_animal_face_t pointless = MakeFace(0, 0);
  // The count claims 20 points while the pointer is null. The copy takes the pointer's word: count
  // 0 and no array, but the other fields still arrive, as id 7 shows.
  pointless.key_points_count = 20;
  du_zadero_animal_face_copy(&pointless, 1, dst, 1);
  EXPECT_EQ(dst[0].p_key_points, nullptr);
  EXPECT_EQ(dst[0].key_points_count, 0);
  EXPECT_EQ(dst[0].id, 7);
  du_zadero_animal_face_delete(src, 3);
  // A null array with a positive count and a negative count must both return without reading a
  // record.
  du_zadero_animal_face_delete(nullptr, 3);
  du_zadero_animal_face_delete(src, -2);
}

TEST(AnimalFaceRecords, MirrorCatExample) {
  gx_animal_face_t f = MakeFace(GX_ANIMAL_CAT, 20);
  f.p_key_points[1] = {10, 40};
  f.p_key_points[8] = {50, 41};
  // Taken by value, because the mirror rewrites the same array in place.
  const gx_pointf_t p18 = f.p_key_points[18], p19 = f.p_key_points[19];
  du_zadero_animal_face_mirror(100, &f, 1);
  // A pixel column x goes to width - 1 - x: 99 - 10 = 89 and 99 - 50 = 49.
  EXPECT_EQ(f.p_key_points[8].x, 89);  // (10, 40) flipped, then traded with point 8
  EXPECT_EQ(f.p_key_points[8].y, 40);
  EXPECT_EQ(f.p_key_points[1].x, 49);
  // The eye centres trade places with their eyes' corners.
  EXPECT_EQ(f.p_key_points[18].x, 99 - p19.x);
  EXPECT_EQ(f.p_key_points[18].y, p19.y);
  EXPECT_EQ(f.p_key_points[19].x, 99 - p18.x);
  EXPECT_EQ(f.p_key_points[19].y, p18.y);
  // The box edges are flipped by the same formula and then trade roles to keep left below right:
  // 99 - 30 = 69 becomes the left edge, 99 - 10 = 89 the right one.
  EXPECT_EQ(f.rect.left, 69);
  EXPECT_EQ(f.rect.right, 89);
  EXPECT_EQ(f.rect.top, 20);
  // Yaw and roll change sign in a mirror image; pitch, the up and down angle, does not.
  EXPECT_EQ(f.yaw, -20);
  EXPECT_EQ(f.pitch, 5);
  EXPECT_EQ(f.roll, 7);
  EXPECT_EQ(f.side_values[0], 0.5f);
  du_zadero_animal_face_delete(&f, 1);
}

TEST(AnimalFaceRecords, MirrorOtherTypeFlipsOnlyGeometry) {
  // The 20 points match the cat layout's count but the type does not, so the pair table must not
  // be applied. The side values are exchanged even so, while yaw and roll keep their signs.
  gx_animal_face_t f = MakeFace(5, 20);
  du_zadero_animal_face_mirror(100, &f, 1);
  EXPECT_EQ(f.p_key_points[1].x, 98);  // no pair exchange
  EXPECT_EQ(f.yaw, 20);
  EXPECT_EQ(f.roll, -7);
  EXPECT_EQ(f.side_values[0], 0.5f);
  du_zadero_animal_face_delete(&f, 1);
}

// Symmetric layouts in a frame 101 wide (axis x = 50): the pairs hold mirror
// positions, unpaired points sit on the axis.
template <size_t N>
void MakeSymmetric(gx_animal_face_t& f, const int (&pairs)[N][2]) {
  std::vector<bool> paired(f.key_points_count, false);
  for (const auto& p : pairs) {
    // The first point of a pair lands at x 10 to 39, left of the axis, and its partner at 61 to 90
    // on the same row. A first index of 1 gives (11, 3) and (89, 3), which the flip 100 - x turns
    // into each other.
    const float x = 10.0f + p[0] % 30, y = 3.0f * p[0];
    f.p_key_points[p[0]] = {x, y};
    f.p_key_points[p[1]] = {100 - x, y};
    paired[p[0]] = paired[p[1]] = true;
  }
  for (int i = 0; i < f.key_points_count; ++i) {
    // x = 50 is its own mirror image (100 - 50), so an unpaired point may keep its index.
    if (!paired[i]) f.p_key_points[i] = {50, static_cast<float>(i)};
  }
}

TEST(AnimalFaceRecords, MirrorKeepsSymmetricLayouts) {
  gx_animal_face_t dog = MakeFace(GX_ANIMAL_DOG, 102);
  MakeSymmetric(dog, kDogPointPairs);
  // 106 points with type 3 must still trade by the face table; without the exchange the two halves
  // would come back under each other's indices.
  gx_animal_face_t face106 = MakeFace(3, 106);
  MakeSymmetric(face106, dovoradad::kFacePointPairs106);
  gx_animal_face_t cat = MakeFace(GX_ANIMAL_CAT, 20);
  MakeSymmetric(cat, kCatPointPairs);
  // The eye centres, as the cat tracker adds them: midpoints of 9-10 and 11-12.
  const gx_pointf_t* c = cat.p_key_points;
  // This has to follow MakeSymmetric, which places the corners 9 to 12 read here and also gives 18
  // and 19 positions of its own.
  cat.p_key_points[18] = {(c[9].x + c[10].x) / 2, (c[9].y + c[10].y) / 2};
  cat.p_key_points[19] = {(c[11].x + c[12].x) / 2, (c[11].y + c[12].y) / 2};
  for (gx_animal_face_t* f : {&dog, &face106, &cat}) {
    const std::vector<gx_pointf_t> before = Points(*f);
    du_zadero_animal_face_mirror(101, f, 1);
    EXPECT_TRUE(SamePoints(Points(*f), before)) << f->key_points_count;
    // Twice is the identity.
    du_zadero_animal_face_mirror(101, f, 1);
    EXPECT_TRUE(SamePoints(Points(*f), before));
    // The sign was changed twice or not at all; either way 20 must be back.
    EXPECT_EQ(f->yaw, 20);
    du_zadero_animal_face_delete(f, 1);
  }
}

// The layouts' points on the face's midline have no partner: mirrored, they
// keep their own point; every other point takes its partner's.
TEST(AnimalFaceRecords, MirrorMovesOnlyTheMidlinePointsInPlace) {
  const struct {
    int type, count;
    std::vector<int> midline;
  } cases[] = {
      {GX_ANIMAL_CAT, 20, {0, 13, 14, 15}},
      {GX_ANIMAL_CAT, 18, {0, 13, 14, 15}},
      {GX_ANIMAL_DOG, 102, {8, 22, 28, 29, 30, 31, 32, 49, 50, 53, 57, 60, 66, 74}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    gx_animal_face_t f = MakeFace(c.type, c.count);
    du_zadero_animal_face_mirror(100, &f, 1);
    for (int k = 0; k < c.count; ++k) {
      const bool own = std::find(c.midline.begin(), c.midline.end(), k) != c.midline.end();
      // Every point's y is its own (2k + 1): a traded point shows another.
      EXPECT_EQ(f.p_key_points[k].y == 2.0f * k + 1, own) << k;
      // Only a point that keeps its index has an x that follows from k: point 13 goes from 13 to
      // 99 - 13 = 86. A traded point shows its partner's flipped x.
      if (own) {
        EXPECT_EQ(f.p_key_points[k].x, 99.0f - k) << k;
      }
    }
    du_zadero_animal_face_delete(&f, 1);
  }
}

TEST(AnimalFaceRecords, RotateExamplesAndRollTable) {
  gx_animal_face_t f = MakeFace(GX_ANIMAL_CAT, 1);
  f.p_key_points[0] = {10, 20};
  du_zadero_animal_face_rotate(100, 200, GX_CLOCKWISE_ROTATE_90, &f, 1);
  // Box edges are measured from the full height, points from the last pixel row: the edges are 200
  // - 60 = 140 and 200 - 20 = 180, while the point's x is 199 - 20 = 179.
  EXPECT_EQ(f.rect.left, 140);
  EXPECT_EQ(f.rect.top, 10);
  EXPECT_EQ(f.rect.right, 180);
  EXPECT_EQ(f.rect.bottom, 30);
  EXPECT_EQ(f.p_key_points[0].x, 179);
  EXPECT_EQ(f.p_key_points[0].y, 10);
  du_zadero_animal_face_delete(&f, 1);

  struct Case {
    float roll;
    int orientation;
    float expected;
  };
  // The expected roll is roll - 90 * orientation, brought back by 360 when it leaves [-180, 180]:
  // -170 - 90 = -260 becomes 100, and 170 - 270 = -100 stays. Both ends are legal results, so -180
  // is not rewritten to 180, nor 180 to -180.
  const Case cases[] = {{170, 3, -100}, {-170, 1, 100}, {0, 2, -180}, {45, 0, 45}, {-100, 1, 170},
                        {180, 0, 180}, {-180, 0, -180}};
  for (const Case& c : cases) {
    EXPECT_EQ(dovoradad::turn_roll(c.roll, c.orientation), c.expected) << c.roll;
  }
}

// Each turn of a 100 x 200 frame, clockwise as the human-action results
// turn: pixel (x, y) goes to (199 - y, x), (99 - x, 199 - y) or (y, 99 - x),
// the box (10, 20)-(30, 60) with its pixels; the roll loses 90 degrees a turn.
TEST(AnimalFaceRecords, EachQuarterTurnMovesPointsAndBox) {
  const int W = 100, H = 200;
  struct Case {
    gx_rotate_type turn;
    gx_pointf_t point;  // where (10, 20) goes
    gx_rect_t box;
    float roll;
  } cases[] = {{GX_CLOCKWISE_ROTATE_0, {10, 20}, {10, 20, 30, 60}, -7},
               {GX_CLOCKWISE_ROTATE_90, {179, 10}, {140, 10, 180, 30}, -97},
               {GX_CLOCKWISE_ROTATE_180, {89, 179}, {70, 140, 90, 180}, 173},
               {GX_CLOCKWISE_ROTATE_270, {20, 89}, {20, 70, 60, 90}, 83}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turn);
    // The rotation works in place, so each turn starts from a fresh record. Rolls past -180 wrap:
    // -7 - 180 = -187 becomes 173, and -7 - 270 = -277 becomes 83.
    gx_animal_face_t f = MakeFace(GX_ANIMAL_DOG, 1);
    f.p_key_points[0] = {10, 20};
    du_zadero_animal_face_rotate(W, H, c.turn, &f, 1);
    EXPECT_EQ(f.p_key_points[0].x, c.point.x);
    EXPECT_EQ(f.p_key_points[0].y, c.point.y);
    EXPECT_EQ(f.rect.left, c.box.left);
    EXPECT_EQ(f.rect.top, c.box.top);
    EXPECT_EQ(f.rect.right, c.box.right);
    EXPECT_EQ(f.rect.bottom, c.box.bottom);
    EXPECT_EQ(f.roll, c.roll);
    du_zadero_animal_face_delete(&f, 1);
  }
}

TEST(AnimalFaceRecords, FourQuarterTurnsAreTheIdentity) {
  gx_animal_face_t f = MakeFace(GX_ANIMAL_DOG, 102);
  f.roll = 33;
  const std::vector<gx_pointf_t> before = Points(f);
  const gx_rect_t box = f.rect;
  int w = 640, h = 360;
  for (int i = 0; i < 4; ++i) {
    du_zadero_animal_face_rotate(w, h, GX_CLOCKWISE_ROTATE_90, &f, 1);
    // After a quarter turn the frame is h wide and w high. The next call needs those sizes, or its
    // points would be turned about the wrong frame.
    std::swap(w, h);
  }
  EXPECT_TRUE(SamePoints(Points(f), before));
  EXPECT_EQ(f.rect.left, box.left);
  EXPECT_EQ(f.rect.bottom, box.bottom);
  // The roll passes through -57, -147 and 123 (-237 wrapped) before it is 33 again.
  EXPECT_EQ(f.roll, 33);
  // Orientations outside 0-3 do nothing.
  du_zadero_animal_face_rotate(w, h, static_cast<gx_rotate_type>(7), &f, 1);
  du_zadero_animal_face_rotate(w, h, static_cast<gx_rotate_type>(-1), &f, 1);
  EXPECT_TRUE(SamePoints(Points(f), before));
  EXPECT_EQ(f.roll, 33);
  du_zadero_animal_face_delete(&f, 1);
}

TEST(AnimalFaceRecords, Resize) {
  gx_animal_face_t f = MakeFace(GX_ANIMAL_CAT, 2);
  f.rect = {3, 5, 7, 9};
  du_zadero_animal_face_resize(&f, 1, 0.5f);
  // Halves round up here: 1.5, 2.5, 3.5 and 4.5 become 2, 3, 4 and 5. Truncation would give 1 for
  // the left edge, and rounding to even would give 2 for the top.
  EXPECT_EQ(f.rect.left, 2);
  EXPECT_EQ(f.rect.top, 3);
  EXPECT_EQ(f.rect.right, 4);
  EXPECT_EQ(f.rect.bottom, 5);
  // Points are floats and are scaled without rounding: (1, 3) becomes (0.5, 1.5).
  EXPECT_EQ(f.p_key_points[1].x, 0.5f);
  EXPECT_EQ(f.p_key_points[1].y, 1.5f);
  // Zero, negative, NaN and infinite scales must leave the record as it is; the right edge is
  // still 4 afterwards.
  for (float bad : {0.0f, -2.0f, NAN, INFINITY}) du_zadero_animal_face_resize(&f, 1, bad);
  EXPECT_EQ(f.rect.right, 4);
  du_zadero_animal_face_resize(nullptr, 3, 2.0f);
  du_zadero_animal_face_delete(&f, 1);
}

TEST(AnimalFaceRecords, ResizeArray) {
  gx_animal_face_t* array = nullptr;
  int count = 0;
  struct Step {
    int count;
    int result;
    int count_after;
    bool has_array;
  };
  // The steps share one array and count, so their order matters: allocate 2, keep 2, release by a
  // negative count, release when already empty, allocate 3, release by 0. A negative count ends as
  // 0, and every step reports 1.
  const Step steps[] = {{2, 1, 2, true}, {2, 1, 2, true}, {-3, 1, 0, false},
                        {0, 1, 0, false}, {3, 1, 3, true}, {0, 1, 0, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.count);
    const gx_animal_face_t* before = array;
    const int before_count = count;
    // Slot 0 gets points and an id before the call, so a kept array can be told from a rebuilt
    // one, and a release meets a record that owns points.
    if (array != nullptr) {
      array[0].p_key_points = new gx_pointf_t[4];
      array[0].key_points_count = 4;
      array[0].id = 42;
    }
    EXPECT_EQ(dovoradad::resize_animal_face_array(s.count, &array, &count), s.result);
    EXPECT_EQ(count, s.count_after);
    EXPECT_EQ(array != nullptr, s.has_array);
    // Only the second step gets here: in the others there was no array before the call or the
    // count changes.
    if (before != nullptr && s.count == before_count) {
      EXPECT_EQ(array, before);  // same count: kept with its contents
      EXPECT_EQ(array[0].id, 42);
    }
    // The next step puts a new array into slot 0, so the points of this one must be freed first.
    if (array != nullptr) dovoradad::free_animal_face_points(array, count);
  }
}

}  // namespace
