// The species trackers' per-frame step on hand-made targets: records, angles
// against a double transcription, record slots, dog filters, extra passes,
// label selectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <deque>

#include "animal_face/GXTrackerAnimal.h"
#include "target_kit.h"

namespace {

using animaltest::OwnedTarget;
using dovoradad::GXTrackerCat;
using dovoradad::GXTrackerDog;

constexpr uint32_t kCallingThread = 0x10000;

// The reference for the trackers' angle formula, in double: a zero denominator or a quotient that
// is not finite gives 0, and anything beyond 1 in size is clamped before the arcsine.
double Asin(double num, double den) {
  if (den == 0 || !std::isfinite(num / den)) return 0;
  return std::asin(std::min(1.0, std::max(-1.0, num / den)));
}

// No range check: the cat formulas read up to index 17 and need 18 extra points, the dog formulas
// read up to 74 and need 75.
double X(const OwnedTarget& o, int k) { return o.extra_points[3 * k]; }
double Y(const OwnedTarget& o, int k) { return o.extra_points[3 * k + 1]; }

// Compares the height from points 4 and 5 down to the eye line m with the height from m down to
// points 15 to 17. Equal heights give 0, and a longer lower part gives a negative pitch.
double CatPitch(const OwnedTarget& o) {
  const double m = (Y(o, 9) + Y(o, 10) + Y(o, 11) + Y(o, 12)) / 4;
  const double a = m - (Y(o, 4) + Y(o, 5)) / 2;
  const double b = (Y(o, 15) + Y(o, 16) + Y(o, 17)) / 3 - m;
  return Asin(a - b, a + b);
}

// Point 14 is measured against 16 on its left and 17 on its right; midway gives 0, and nearer to
// 16 gives a positive yaw.
double CatYaw(const OwnedTarget& o) {
  const double l = X(o, 14) - X(o, 16), r = X(o, 17) - X(o, 14);
  return Asin(r - l, l + r);
}

double DogPitch(const OwnedTarget& o) {
  const double u = Y(o, 30) - Y(o, 22);
  const double v = 2 * ((Y(o, 8) - Y(o, 57)) - (Y(o, 74) - Y(o, 66)) / 2);
  return Asin(u - v, u + v);
}

// The sides are the extremes of three points each, and point 66 is a candidate on both, so it also
// helps to set the centre it is measured from.
double DogYaw(const OwnedTarget& o) {
  const double c = (X(o, 66) + X(o, 74)) / 2;
  const double l = c - std::min({X(o, 62), X(o, 64), X(o, 66)});
  const double r = std::max({X(o, 66), X(o, 68), X(o, 70)}) - c;
  return Asin(r - l, l + r);
}

// The records hold degrees as float; the tests compare in radians, where the tolerance of 1e-5
// applies.
double Radians(float degrees) { return degrees * M_PI / 180.0; }

TEST(AnimalTrackers, SpeciesSettings) {
  GXTrackerCat cat(0);
  GXTrackerDog dog(0x40000);
  EXPECT_EQ(cat.name, "catface");
  EXPECT_EQ(dog.name, "dogface");
  EXPECT_EQ(cat.imageKind, 0);
  EXPECT_EQ(cat.targetLimit, 32);
  EXPECT_EQ(cat.detectInterval, 24);
  EXPECT_EQ(dog.detectInterval, 3);
  // The constructor's argument is not stored as given: 0 gives the cat 0x110000, and 0x40000 gives
  // the dog 0.
  EXPECT_EQ(cat.trackingFlags, 0x110000u);
  EXPECT_EQ(dog.trackingFlags, 0u);
  EXPECT_FLOAT_EQ(cat.scoreThreshold, 0.2f);
  EXPECT_FLOAT_EQ(dog.scoreThreshold, 1.0f);
  EXPECT_EQ(cat.animalType, GX_ANIMAL_CAT);
  EXPECT_EQ(dog.modelType, GX_ANIMAL_DOG);
  // Before the first frame there are no results, which is reported as null.
  EXPECT_EQ(cat.results(), nullptr);
}

TEST(AnimalTrackers, CatRecord) {
  GXTrackerCat cat(kCallingThread);
  // The start at -3.7 separates truncation from rounding down: the left edge must be -3, not -4.
  std::deque<OwnedTarget> owned{OwnedTarget::Make(4, 18, 18, -3.7f, 20)};
  std::vector<cv_target_t> targets = animaltest::Bound(owned);
  ASSERT_EQ(cat.trackImpl(nullptr, targets.data(), 1, 0), 0);
  ASSERT_EQ(cat.resultCount, 1);
  const gx_animal_face_t& r = *cat.animalResults();
  EXPECT_EQ(r.id, 4);
  EXPECT_EQ(r.score, 0.875f);
  EXPECT_EQ(r.animal_type, GX_ANIMAL_CAT);
  ASSERT_EQ(r.key_points_count, 20);
  const std::vector<float>& p = owned[0].points;
  EXPECT_EQ(r.p_key_points[17].x, p[3 * 17]);
  // The two added points are midpoints: with corners at x 9.8 and 11.3, point 18 lies at 10.55.
  EXPECT_EQ(r.p_key_points[18].x, (p[3 * 9] + p[3 * 10]) / 2);
  EXPECT_EQ(r.p_key_points[19].y, (p[3 * 11 + 1] + p[3 * 12 + 1]) / 2);
  // Truncated bounding box of the 20 points, not the tracker's box.
  EXPECT_EQ(r.rect.left, -3);
  EXPECT_EQ(r.rect.top, 20);
  // Point 17 is the rightmost: -3.7 + 25.5 = 21.8, cut to 21. The lowest row is 20 + 4.5 = 24.5,
  // cut to 24.
  EXPECT_EQ(r.rect.right, static_cast<int>(-3.7f + 1.5f * 17));
  EXPECT_EQ(r.rect.bottom, static_cast<int>(20 + 0.75f * 6));
  // The target's extra record holds 0.125 here, but a cat record does not take it over; the dog
  // test below expects it.
  EXPECT_EQ(r.side_values[0], 0.0f);
  EXPECT_NEAR(Radians(r.pitch), CatPitch(owned[0]), 1e-5);
  EXPECT_NEAR(Radians(r.yaw), CatYaw(owned[0]), 1e-5);
  // The transform starts with 0.8 and 0.3, so the roll is about -20.6 degrees.
  EXPECT_NEAR(Radians(r.roll), -std::atan2(0.3, 0.8), 1e-5);
  // The reference and the tracker both fall back to 0 on bad input, so these checks make sure that
  // real angles were compared above.
  EXPECT_NE(r.pitch, 0.0f);
  EXPECT_NE(r.yaw, 0.0f);
}

// A tracked cat record, mirrored, is still a cat record: its eye centres
// (18, 19) sit between the corners of the eyes (9-10, 11-12) now at those
// indices, and mirroring twice gives the record back.
TEST(AnimalTrackers, MirroredCatRecordKeepsItsEyeCentresOnTheirEyes) {
  GXTrackerCat cat(kCallingThread);
  std::deque<OwnedTarget> owned{OwnedTarget::Make(4, 18, 18, 31.5f, 20)};
  std::vector<cv_target_t> targets = animaltest::Bound(owned);
  ASSERT_EQ(cat.trackImpl(nullptr, targets.data(), 1, 0), 0);
  ASSERT_EQ(cat.resultCount, 1);
  // This copies the struct but not the points: r still refers to the tracker's own array. The
  // mirror therefore changes the tracker's slot, and r must not be passed to the delete function.
  gx_animal_face_t r = *cat.animalResults();
  ASSERT_EQ(r.key_points_count, 20);
  // A deep copy made before the mirror, as the original positions are gone from the slot
  // afterwards.
  const std::vector<gx_pointf_t> tracked(r.p_key_points, r.p_key_points + 20);
  du_zadero_animal_face_mirror(640, &r, 1);
  const gx_pointf_t* p = r.p_key_points;
  for (const std::array<int, 3>& eye : {std::array<int, 3>{18, 9, 10}, std::array<int, 3>{19, 11, 12}}) {
    SCOPED_TRACE(eye[0]);
    EXPECT_FLOAT_EQ(p[eye[0]].x, (p[eye[1]].x + p[eye[2]].x) / 2);
    EXPECT_FLOAT_EQ(p[eye[0]].y, (p[eye[1]].y + p[eye[2]].y) / 2);
  }
  du_zadero_animal_face_mirror(640, &r, 1);
  for (int k = 0; k < 20; ++k) {
    // Exact equality is possible because the start 31.5 and the steps of 1.5 and 0.75 keep every
    // coordinate, midpoints included, a short binary fraction, so 639 - (639 - x) loses nothing.
    EXPECT_EQ(p[k].x, tracked[k].x) << k;
    EXPECT_EQ(p[k].y, tracked[k].y) << k;
  }
}

TEST(AnimalTrackers, DogRecordAndFilters) {
  GXTrackerDog dog(kCallingThread);
  std::deque<OwnedTarget> owned{OwnedTarget::Make(5, 102, 75), OwnedTarget::Make(6, 101, 80)};
  std::vector<cv_target_t> targets = animaltest::Bound(owned);
  // Taken before the step, so that any smoothing written into the target's own points would show
  // in the comparison below.
  const std::vector<float> raw101 = owned[1].points;
  ASSERT_EQ(dog.trackImpl(nullptr, targets.data(), 2, 0), 0);
  ASSERT_EQ(dog.resultCount, 2);
  const gx_animal_face_t* r = dog.animalResults();
  EXPECT_EQ(r[0].key_points_count, 102);
  EXPECT_EQ(r[1].key_points_count, 101);
  // Unlike the cat, whose box is computed from its points, the dog keeps the box that came with
  // the target.
  EXPECT_EQ(r[0].rect.right, 300);  // the tracker's box
  EXPECT_EQ(r[0].side_values[0], 0.125f);
  EXPECT_EQ(r[0].side_values[1], 0.625f);
  EXPECT_NEAR(Radians(r[0].pitch), DogPitch(owned[0]), 1e-5);
  EXPECT_NEAR(Radians(r[0].yaw), DogYaw(owned[0]), 1e-5);
  EXPECT_NE(r[0].yaw, 0.0f);
  // Both ids get a filter; only the 102-point target is smoothed (its first
  // frame passes unchanged).
  ASSERT_EQ(dog.filters.size(), 2u);
  EXPECT_EQ(owned[1].points, raw101);
  // Index 9 is the x of point 3, since the points are stored as triples.
  EXPECT_EQ(r[0].p_key_points[3].x, owned[0].points[9]);

  // Next frame: id 5 moved by 1 pixel and is smoothed; id 6 is gone.
  std::deque<OwnedTarget> next{OwnedTarget::Make(5, 102, 75, 11, 20)};
  targets = animaltest::Bound(next);
  dog.trackImpl(nullptr, targets.data(), 1, 0);
  ASSERT_EQ(dog.filters.size(), 1u);
  EXPECT_EQ(dog.filters[0]->targetId, 5);
  // The old position was 10 and the new one is 11; a smoothed value lies strictly between them.
  EXPECT_GT(dog.animalResults()[0].p_key_points[0].x, 10.0f);
  EXPECT_LT(dog.animalResults()[0].p_key_points[0].x, 11.0f);
  // A frame without targets drops every filter and keeps the slots.
  dog.trackImpl(nullptr, nullptr, 0, 0);
  EXPECT_TRUE(dog.filters.empty());
  EXPECT_EQ(dog.resultCount, 0);
  EXPECT_EQ(dog.results(), nullptr);
  // The slots outlive the frame, so records.size() does not tell how many results are valid;
  // resultCount does.
  EXPECT_EQ(dog.records.size(), 2u);
  // Id 5 returns: a fresh history, so the points pass unchanged.
  next = {OwnedTarget::Make(5, 102, 75, 11, 20)};
  // The assignment replaced the vectors that the old targets pointed into, so they have to be
  // bound again before the next step.
  targets = animaltest::Bound(next);
  dog.trackImpl(nullptr, targets.data(), 1, 0);
  // Exactly 11, with no pull towards an earlier position: the filter for id 5 was dropped with the
  // empty frame.
  EXPECT_EQ(dog.animalResults()[0].p_key_points[0].x, 11.0f);
}

TEST(AnimalTrackers, SlotFirstUsedBySmallTargetGrows) {
  GXTrackerCat cat(kCallingThread);
  std::deque<OwnedTarget> small{OwnedTarget::Make(1, 3, 0)};
  std::vector<cv_target_t> targets = animaltest::Bound(small);
  cat.trackImpl(nullptr, targets.data(), 1, 0);
  EXPECT_EQ(cat.animalResults()[0].key_points_count, 3);  // no midpoints below 18
  std::deque<OwnedTarget> full{OwnedTarget::Make(1, 18, 0)};
  targets = animaltest::Bound(full);
  cat.trackImpl(nullptr, targets.data(), 1, 0);
  // The same slot first held 3 points and now needs 18 plus the two midpoints; an array still
  // sized by its first use would be overrun.
  EXPECT_EQ(cat.animalResults()[0].key_points_count, 20);
  EXPECT_EQ(cat.animalResults()[0].p_key_points[17].x, full[0].points[3 * 17]);
  // A layout of more points keeps its own: the midpoints are the 18-point
  // layout's.
  std::deque<OwnedTarget> wider{OwnedTarget::Make(1, 21, 0)};
  targets = animaltest::Bound(wider);
  cat.trackImpl(nullptr, targets.data(), 1, 0);
  EXPECT_EQ(cat.animalResults()[0].key_points_count, 21);
  EXPECT_EQ(cat.animalResults()[0].p_key_points[18].x, wider[0].points[3 * 18]);
  // No points at all: the empty box.
  std::deque<OwnedTarget> none{OwnedTarget::Make(1, 0, 0)};
  targets = animaltest::Bound(none);
  cat.trackImpl(nullptr, targets.data(), 1, 0);
  EXPECT_EQ(cat.animalResults()[0].key_points_count, 0);
  // With no points nothing moves the limits from their starting values, so left stays at INT_MAX
  // and bottom at INT_MIN. Code that uses such a box has to look at the point count first.
  EXPECT_EQ(cat.animalResults()[0].rect.left, INT_MAX);
  EXPECT_EQ(cat.animalResults()[0].rect.bottom, INT_MIN);
}

// Pitch and yaw on extra points placed by hand, each quotient well inside
// [-1, 1] (the generated layouts saturate the arcsine).
TEST(AnimalTrackers, AnglesFromHandPlacedExtraPoints) {
  // About 19.47 degrees, the angle whose sine is 1/3.
  const double third = std::asin(1.0 / 3) * 180 / M_PI;
  // Each entry is index, x, y, with the index held as a float. Only x and y are overwritten, and
  // the vector is not resized, so every index must already exist.
  auto place = [](OwnedTarget& o, std::initializer_list<std::array<float, 3>> points) {
    for (const auto& p : points) {
      o.extra_points[3 * static_cast<int>(p[0])] = p[1];
      o.extra_points[3 * static_cast<int>(p[0]) + 1] = p[2];
    }
  };
  // Cat: brows at y 30 (point 3 elsewhere), eyes at 50, chin at 80: a = 20,
  // b = 30, pitch asin(-0.2). Nose x 50 between 40 and 70 (point 15 at 45):
  // l = 10, r = 20, yaw asin(1 / 3).
  OwnedTarget cat = OwnedTarget::Make(1, 18, 18);
  // The generated values are cleared first, so a formula that reads a wrong index picks up a 0 and
  // misses the expected angle.
  std::fill(cat.extra_points.begin(), cat.extra_points.end(), 0.0f);
  place(cat, {{3, 1, 0}, {4, 0, 30}, {5, 0, 30}, {9, 0, 50}, {10, 0, 50}, {11, 0, 50}, {12, 0, 50},
              {14, 50, 0}, {15, 45, 80}, {16, 40, 80}, {17, 70, 80}});
  GXTrackerCat cat_tracker(kCallingThread);
  std::vector<cv_target_t> targets = {cat.Bind()};
  ASSERT_EQ(cat_tracker.trackImpl(nullptr, targets.data(), 1, 0), 0);
  EXPECT_NEAR(cat_tracker.animalResults()[0].pitch, std::asin(-0.2) * 180 / M_PI, 1e-4);
  EXPECT_NEAR(cat_tracker.animalResults()[0].yaw, third, 1e-4);
  // Dog: u = 60 - 20 = 40, v = 2 * ((100 - 80) - (70 - 50) / 2) = 20, pitch
  // asin(1 / 3). Nose centre x 50, leftmost 30, rightmost 60: l = 20, r = 10,
  // yaw asin(-1 / 3).
  OwnedTarget dog = OwnedTarget::Make(2, 102, 80);
  std::fill(dog.extra_points.begin(), dog.extra_points.end(), 0.0f);
  // Points 64 (35) and 70 (55) lie inside the extremes 62 (30) and 68 (60), so the minimum and
  // maximum really have to choose.
  place(dog, {{22, 0, 20}, {30, 0, 60}, {8, 0, 100}, {57, 0, 80}, {74, 50, 70}, {66, 50, 50},
              {62, 30, 0}, {64, 35, 0}, {68, 60, 0}, {70, 55, 0}});
  GXTrackerDog dog_tracker(kCallingThread);
  targets = {dog.Bind()};
  ASSERT_EQ(dog_tracker.trackImpl(nullptr, targets.data(), 1, 0), 0);
  EXPECT_NEAR(dog_tracker.animalResults()[0].pitch, third, 1e-4);
  EXPECT_NEAR(dog_tracker.animalResults()[0].yaw, -third, 1e-4);
  // Point 66 itself the leftmost (40; 74 at 60, centre 50): l = 10, and
  // rightmost 70: r = 20, yaw asin(1 / 3).
  place(dog, {{74, 60, 70}, {66, 40, 50}, {62, 45, 0}, {64, 48, 0}, {68, 70, 0}});
  targets = {dog.Bind()};
  ASSERT_EQ(dog_tracker.trackImpl(nullptr, targets.data(), 1, 0), 0);
  EXPECT_NEAR(dog_tracker.animalResults()[0].yaw, third, 1e-4);
}

TEST(AnimalTrackers, DegenerateAngles) {
  GXTrackerCat cat(kCallingThread);
  GXTrackerDog dog(kCallingThread);
  struct Case {
    const char* what;
    bool dog;
    int extras;
    bool with_extra;
    int spoiled[2];  // extra points set to `value` (-1 none)
    float value;
  };
  // The short layouts hold 17 and 74 extra points, one fewer than the highest index read requires.
  // The spoiled points are ones the formulas read: for the cat, 10 enters the pitch and 14 the
  // yaw; for the dog, 66 enters both.
  const Case cases[] = {
      {"cat too few extra points", false, 17, true, {-1, -1}, 0},
      {"cat without extra record", false, 18, false, {-1, -1}, 0},
      {"dog too few extra points", true, 74, true, {-1, -1}, 0},
      {"cat NaN points", false, 18, true, {10, 14}, NAN},
      {"dog infinite point", true, 80, true, {66, -1}, INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedTarget o = OwnedTarget::Make(1, c.dog ? 102 : 18, c.extras);
    o.with_extra = c.with_extra;
    for (int k : c.spoiled) {
      if (k < 0) continue;
      o.extra_points[3 * k] = c.value;
      o.extra_points[3 * k + 1] = c.value;
    }
    // Bound only after the changes above, because Bind decides from with_extra whether the target
    // gets an extra record at all.
    cv_target_t& t = o.Bind();
    // The cast gives both branches of the conditional the common base type; the two tracker
    // classes would not convert to each other.
    dovoradad::GXTrackerAnimalBase& tracker = c.dog ? static_cast<dovoradad::GXTrackerAnimalBase&>(dog)
                                                    : cat;
    EXPECT_EQ(tracker.computePitch(t), 0.0f);
    EXPECT_EQ(tracker.computeYaw(t), 0.0f);
    // The roll comes from the transform inside the extra record, so only its absence makes it 0.
    // In the other cases the transform is intact and the roll is a real angle.
    if (!c.with_extra) {
      EXPECT_EQ(tracker.computeRoll(t), 0.0f);
    }
  }
  // Zero denominators: all extra points on one spot.
  OwnedTarget flat = OwnedTarget::Make(1, 18, 18);
  // Every distance becomes 0, so numerator and denominator are both 0 and the quotient would be
  // NaN without a check.
  std::fill(flat.extra_points.begin(), flat.extra_points.end(), 4.0f);
  EXPECT_EQ(cat.computePitch(flat.Bind()), 0.0f);
  EXPECT_EQ(cat.computeYaw(flat.Bind()), 0.0f);
}

TEST(AnimalTrackers, RollTable) {
  const float pi = static_cast<float>(M_PI);
  for (float a : {-2.0f, -0.5f, 0.0f, 0.5f, 3.0f}) {
    for (float b : {-1.5f, 0.0f, 0.25f, 2.0f}) {
      const float roll = dovoradad::animal_roll_from_transform(a, b);
      // Two zeros are a case of their own: std::atan2(0, 0) is 0, but the table answers a quarter
      // turn, pi / 2, which the last check sees as 90 degrees.
      const double expected = (a == 0 && b == 0) ? M_PI / 2 : -std::atan2(b, a);
      // atan2 gives +pi for (a < 0, b = 0) where the table gives -pi.
      if (a < 0 && b == 0) {
        EXPECT_NEAR(roll, -pi, 1e-6);
      } else {
        EXPECT_NEAR(roll, expected, 1e-6) << a << " " << b;
      }
    }
  }
  EXPECT_NEAR(dovoradad::animal_degrees(dovoradad::animal_roll_from_transform(0, 0)), 90.0f,
              1e-5);
}

TEST(AnimalTrackers, ExtraPassesOnlyForTheFirstFrameWithTargets) {
  GXTrackerDog dog(0);
  cv_target_t t{};
  // A frame without targets does not use up the extra passes; the next one, the first with a
  // target, still gets 2. After that the tracker answers 0, even when the number of targets grows.
  EXPECT_EQ(dog.extraTrackPasses(nullptr, 0), 0);
  EXPECT_EQ(dog.extraTrackPasses(&t, 1), 2);
  EXPECT_EQ(dog.extraTrackPasses(&t, 1), 0);
  EXPECT_EQ(dog.extraTrackPasses(&t, 3), 0);
}

TEST(AnimalTrackers, LabelSelectorsAreStable) {
  auto run = [](void (*select)(cv_detection_result_t*, int*, int, int), std::vector<int> labels) {
    std::vector<cv_detection_result_t> d(labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
      // The score carries the original index, so the result shows which entries were kept and in
      // which order.
      d[i].label = labels[i];
      d[i].score = static_cast<float>(i);
    }
    int count = static_cast<int>(d.size());
    // The selector works in place: it moves the kept entries to the front and lowers count to
    // their number.
    select(d.data(), &count, 640, 480);
    std::vector<int> kept;
    for (int i = 0; i < count; ++i) kept.push_back(static_cast<int>(d[i].score));
    return kept;
  };
  // Label 1 stands at positions 1, 3 and 4 and label 0 at 0 and 5, so the kept indices stay
  // ascending. Label 2 is dropped by both selectors.
  EXPECT_EQ(run(dovoradad::select_cat_detections, {0, 1, 2, 1, 1, 0}), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(run(dovoradad::select_dog_detections, {0, 1, 2, 1, 1, 0}), (std::vector<int>{0, 5}));
  EXPECT_EQ(run(dovoradad::select_dog_detections, {3, 3}), std::vector<int>{});
  int count = 4;
  dovoradad::select_cat_detections(nullptr, &count, 0, 0);
  // A null array must reset the count, or the caller would go on to read 4 entries that do not
  // exist.
  EXPECT_EQ(count, 0);
}

}  // namespace
