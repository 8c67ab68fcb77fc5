/*
 * Checks the value semantics of the tracking records: what a fresh record holds, what a copy
 * duplicates and what it shares, and how points lie in memory. A copied target gets its own
 * landmark vectors, while target_data stays one object behind a shared pointer. Code that edits a
 * copy therefore leaves the source's landmarks alone but sees the same target data.
 */
#include <gtest/gtest.h>

#include "vizov/compact_track/tracking_records.h"

namespace vizov {
namespace {

using Target = tracked_target<cv_detection_result_t, landmarks_result>;

TEST(TrackingRecords, DefaultLandmarksCarryNeutralScoresAndNetworkWidth) {
  const landmarks_result r;
  EXPECT_TRUE(r.points.empty() && r.occlusion.empty() && r.extra_points.empty() &&
              r.matrix.empty() && r.point_scores.empty());
  EXPECT_EQ(r.input_width, 112);
  EXPECT_EQ(r.eye_score_1, 1.f);
  EXPECT_EQ(r.eye_score_2, 1.f);
  EXPECT_EQ(r.aux1, 0);
  for (float v : {r.aux2, r.score, r.aux3, r.aux4, r.mouth_score}) EXPECT_EQ(v, 0.f);
  const Target t;
  EXPECT_EQ(t.id, -1);
  EXPECT_EQ(t.target_data, nullptr);
}

TEST(TrackingRecords, TargetCopiesOwnTheirPointsAndShareTheirData) {
  Target a;
  a.id = 7;
  a.detect_result.rect = {1, 2, 3, 4};
  a.result.points = {{1.f, 2.f, 0.f}, {3.f, 4.f, 0.f}};
  a.result.occlusion = {1, 0};
  a.result.point_scores = {0.5f, 1.f};
  a.result.matrix.assign(9, 2.f);
  a.target_data = std::make_shared<int>(42);

  Target b = a;
  b.result.points[0].x = 100.f;
  b.result.occlusion[1] = 1;
  b.result.point_scores.push_back(3.f);
  b.result.matrix[0] = -1.f;
  EXPECT_EQ(a.result.points[0].x, 1.f);
  EXPECT_EQ(a.result.occlusion[1], 0);
  EXPECT_EQ(a.result.point_scores.size(), 2u);
  EXPECT_EQ(a.result.matrix[0], 2.f);
  EXPECT_EQ(b.id, 7);
  EXPECT_EQ(b.detect_result.rect.right, 3);
  EXPECT_EQ(b.target_data.get(), a.target_data.get());
  EXPECT_EQ(a.target_data.use_count(), 2);

  // A vector of targets copies element by element.
  const tracked_target_list<cv_detection_result_t, landmarks_result> list{a, b};
  const auto copy = list;
  EXPECT_EQ(copy[1].result.points[0].x, 100.f);
  EXPECT_NE(copy[0].result.points.data(), list[0].result.points.data());
  // Six owners: a, b, two elements in list and two in copy.
  EXPECT_EQ(a.target_data.use_count(), 6);
}

TEST(TrackingRecords, PointsAreContiguousFloatTriples) {
  landmarks_result r;
  r.points = {{1.f, 2.f, 3.f}, {4.f, 5.f, 6.f}};
  // Walks past the first point into the second: f[3] is the x of points[1]. This holds only while
  // a point is exactly three floats without padding.
  const float* f = &r.points[0].x;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], static_cast<float>(i + 1));
}

}  // namespace
}  // namespace vizov
