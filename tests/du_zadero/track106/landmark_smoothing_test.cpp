// The two landmark smoothing passes: the template pass against a double
// transcription over a moving face, the part choices at their thresholds,
// degenerate faces, and the landmark pass's matching by id and overlap.
#include "track106/landmark_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "face_library_kit.h"

namespace {

using namespace dovoradad;

// x, y pairs of a face spec.
std::vector<float> XY(const facekit::FaceSpec& s) {
  std::vector<float> xy;
  for (size_t i = 0; i < s.points.size(); i += 3) {
    xy.push_back(s.points[i]);
    xy.push_back(s.points[i + 1]);
  }
  return xy;
}

// A target over a face spec's points and box.
cv_target_t Target(facekit::FaceSpec& s) {
  cv_target_t t{};
  t.id = s.id;
  t.detection.rect = s.rect;
  t.landmarks.points = s.points.data();
  t.landmarks.point_count = static_cast<int>(s.points.size() / 3);
  return t;
}

double EyeMouth(const std::vector<double>& p) {
  double ex = 0, ey = 0, mx = 0, my = 0;
  for (int i = 52; i <= 63; ++i) ex += p[2 * i], ey += p[2 * i + 1];
  for (int i = 84; i <= 103; ++i) mx += p[2 * i], my += p[2 * i + 1];
  return std::hypot(ex / 12 - mx / 20, ey / 12 - my / 20);
}

// The template filter written out in double precision.
class DoubleFilter {
 public:
  explicit DoubleFilter(int n) : parts_(point_parts(n)) {}
  std::vector<double> Apply(const std::vector<float>& in) {
    std::vector<double> c(in.begin(), in.end());
    if (history_.empty()) history_.assign(4, c);
    history_.erase(history_.begin());
    history_.push_back(c);
    const double sigma = EyeMouth(c) / 16;
    std::vector<double> s(c.size());
    const auto& w = temporal_frame_weights();
    for (size_t k = 0; k < c.size(); ++k) {
      double num = 0, den = 0;
      for (int i = 0; i < 4; ++i) {
        const double d = history_[i][k] - c[k];
        const double e = w[i] * std::exp(std::max(-88.376259, -(d * d) / (sigma * sigma)));
        num += e * history_[i][k];
        den += e;
      }
      s[k] = num / den;
    }
    const std::vector<double>& r = history_[2];
    const double m = EyeMouth(r), low = 0.01 * m, high = 0.03 * m;
    std::vector<double> out = c;
    for (const PointPart& part : parts_) {
      double a = 0;
      for (int i : part.indices) a += std::hypot(c[2 * i] - r[2 * i], c[2 * i + 1] - r[2 * i + 1]);
      a /= part.indices.size();
      const double u = a < low ? 0 : a < high ? (a - low) / (high - low) : 1;
      for (int i : part.indices) {
        for (int k = 0; k < 2; ++k) out[2 * i + k] = (1 - u) * s[2 * i + k] + u * c[2 * i + k];
      }
    }
    return out;
  }

 private:
  std::vector<PointPart> parts_;
  std::vector<std::vector<double>> history_;
};

TEST(TemplateSmoothing, MatchesADoubleTranscription) {
  for (int n : {106, 282}) {
    SCOPED_TRACE(n);
    std::mt19937 rng(54);
    std::normal_distribution<float> jitter(0.0f, 0.6f);
    std::uniform_real_distribution<float> drift(-2.0f, 2.0f);
    TemporalPointFilter filter(n);
    DoubleFilter reference(n);
    std::vector<float> base = XY(facekit::MakeFace(1, 150, 120, n));
    for (int f = 0; f < 12; ++f) {
      std::vector<float> xy = base;
      const float dx = f * drift(rng);
      for (size_t k = 0; k < xy.size(); ++k) xy[k] += jitter(rng) + (k % 2 == 0 ? dx : 0);
      std::vector<double> want = reference.Apply(xy);
      filter.apply(xy.data());
      for (size_t k = 0; k < xy.size(); ++k) {
        ASSERT_NEAR(xy[k], want[k], 1e-5 * std::max(1.0, std::fabs(want[k]))) << f << " " << k;
      }
    }
  }
}

TEST(TemplateSmoothing, PartsKeepBlendOrDropTheSmoothedPoints) {
  // Frames 0, 0, 0 then the mouth moved by a share of the eye-mouth
  // distance: below 1 % smoothed, between blended, at 3 % raw.
  std::vector<float> face = XY(facekit::MakeFace(1, 150, 120));
  const float m = eye_mouth_distance(face.data());
  struct Case {
    float share;
    double smoothed_weight;  // of the result's mouth x that is smoothed
  };
  for (const Case& c : {Case{0.005f, 1.0}, Case{0.02f, 0.5}, Case{0.03f, 0.0}}) {
    SCOPED_TRACE(c.share);
    TemporalPointFilter filter(106);
    for (int f = 0; f < 3; ++f) {
      std::vector<float> same = face;
      filter.apply(same.data());
      ASSERT_EQ(same, face);  // still faces pass unchanged
    }
    std::vector<float> moved = face;
    const float shift = c.share * m;
    for (int i = 84; i <= 103; ++i) moved[2 * i] += shift;
    std::vector<float> out = moved;
    filter.apply(out.data());
    const float sigma = eye_mouth_distance(moved.data()) / 16;
    // The newest frame's weight against three older ones shift away.
    const auto& w = temporal_frame_weights();
    const double e = std::exp(-(double(shift) * shift) / (double(sigma) * sigma));
    const double older = (w[0] + w[1] + w[2]) * e;
    const double smooth_x = (older * face[2 * 84] + w[3] * moved[2 * 84]) / (older + w[3]);
    const double want = c.smoothed_weight * smooth_x + (1 - c.smoothed_weight) * moved[2 * 84];
    EXPECT_NEAR(out[2 * 84], want, 2e-4);
    EXPECT_EQ(out[0], face[0]);  // the contour did not move
  }
}

TEST(TemplateSmoothing, DegenerateFacesAndOtherCountsPassRaw) {
  // Eyes and mouth at one place: no scale, the points come back as given.
  std::vector<float> flat(212, 7.0f);
  flat[0] = 30.0f;
  TemporalPointFilter filter(106);
  std::vector<float> first = flat, second = flat;
  filter.apply(first.data());
  second[0] = 31.0f;
  std::vector<float> want = second;
  filter.apply(second.data());
  EXPECT_EQ(second, want);
  // A 240-point target is left alone; the filter list follows the ids.
  facekit::FaceSpec s240 = facekit::MakeFace(3, 100, 100, 240);
  cv_target_t t{};
  t.id = 3;
  t.landmarks.points = s240.points.data();
  t.landmarks.point_count = 240;
  TemplateFilterList filters;
  apply_template_filters(filters, &t, 1);
  EXPECT_EQ(filters.size(), 1u);
  apply_template_filters(filters, &t, 1);
  EXPECT_EQ(t.landmarks.points[0], facekit::MakeFace(3, 100, 100, 240).points[0]);
  apply_template_filters(filters, nullptr, 0);
  EXPECT_TRUE(filters.empty());
}

// Every point belongs to exactly one part, so every point is smoothed or
// blended by its part's motion.
TEST(TemplateSmoothing, PartsCoverEveryPointOnce) {
  for (int n : {106, 282}) {
    SCOPED_TRACE(n);
    std::vector<int> uses(n, 0);
    for (const PointPart& part : point_parts(n)) {
      for (int i : part.indices) {
        ASSERT_GE(i, 0);
        ASSERT_LT(i, n);
        ++uses[i];
      }
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(uses[i], 1) << i;
  }
}

// A 282-point face is smoothed like a 106-point one: a small step is taken
// only part of the way.
TEST(TemplateSmoothing, FullLayoutIsSmoothed) {
  facekit::FaceSpec s = facekit::MakeFace(3, 100, 100, 282);
  cv_target_t t = Target(s);
  TemplateFilterList filters;
  apply_template_filters(filters, &t, 1);
  const float before = s.points[0];
  for (size_t i = 0; i < s.points.size(); i += 3) s.points[i] += 0.1f;
  apply_template_filters(filters, &t, 1);
  EXPECT_GT(s.points[0], before);
  EXPECT_LT(s.points[0], before + 0.1f);
}

TEST(LandmarkPass, OverlapTable) {
  struct Case {
    cv_rect_t a, b;
    float want;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 1.21f},   // inclusive sides: 11 x 11 over 100
      {{0, 0, 10, 10}, {20, 20, 30, 30}, 0.0f},  // apart
      {{0, 0, 10, 10}, {5, 5, 5, 20}, 0.0f},     // zero smaller area
      {{0, 0, 10, 10}, {10, 0, 20, 10}, 0.11f},  // touching column
      {{0, 0, 10, 10}, {0, 10, 10, 20}, 0.11f},  // touching row
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(face_box_overlap(c.a, c.b), c.want);
}

TEST(LandmarkPass, MatchesByIdOrOverlapAndDropsUnseen) {
  facekit::FaceSpec a = facekit::MakeFace(1, 100, 100), b = facekit::MakeFace(2, 200, 100);
  std::vector<FaceFilterEntry> entries;
  cv_target_t two[2] = {Target(a), Target(b)};
  filter_face_landmarks(entries, true, two, 2);
  ASSERT_EQ(entries.size(), 2u);
  // Re-found as 9 near face 1: takes id 1; the entry remembers 9.
  facekit::FaceSpec moved = facekit::MakeFace(9, 103, 100);
  cv_target_t one = Target(moved);
  filter_face_landmarks(entries, true, &one, 1);
  EXPECT_EQ(one.id, 1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].lastTrackerId, 9);
  // Without re-identification a new id is a new face.
  cv_target_t again = Target(moved);
  filter_face_landmarks(entries, false, &again, 1);
  EXPECT_EQ(again.id, 9);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].faceId, 9);
}

// A new tracker id takes over a face whose last box it overlaps by more than
// a tenth of the smaller box.
TEST(LandmarkPass, ReidentifiesFromATenthOfOverlap) {
  const struct {
    int shift;  // of the new box against {0, 0, 99, 99}
    int id;     // the id handed out
  } cases[] = {{85, 1}, {91, 9}};  // 15 or 9 columns of 100: 0.153 and 0.092
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shift);
    facekit::FaceSpec a = facekit::MakeFace(1, 100, 100), b = facekit::MakeFace(9, 100, 100);
    cv_target_t first = Target(a), second = Target(b);
    first.detection.rect = {0, 0, 99, 99};
    second.detection.rect = {c.shift, 0, c.shift + 99, 99};
    std::vector<FaceFilterEntry> entries;
    filter_face_landmarks(entries, true, &first, 1);
    filter_face_landmarks(entries, true, &second, 1);
    EXPECT_EQ(second.id, c.id);
  }
}

}  // namespace
