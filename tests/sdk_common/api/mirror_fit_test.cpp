// Fits made on a frame's mirror image, brought back to the frame: the mirror
// table of the 106-point layout, the fit's rewrite, and the tracker's use of
// them for a new target neither fit on the frame holds and for a tracked
// target the frame's fits lose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

#include "../compact_track/tracking_test_kit.h"
#include "User_Process_Exception.h"
#include "log_capture.h"
#include "aligner_test_kit.h"
#include "compact_track/TrackerAlignment.h"
#include "compact_track/mirror_fit.h"

namespace vizov {
namespace {

using imgbase::Point2f;
using testkit::Box;
using testkit::MakeImage;
using testkit::ScriptedAligner;

// The converter's mean shape of the 106-point layout (patch pixels): a face
// that leans about 3 degrees.
std::vector<Point2f> ConverterMeanShape() {
  std::ifstream in(DZ_TEST_DATA_DIR "/../../tools/model_convert/data/mean_pose.txt");
  std::vector<Point2f> shape;
  float x = 0.f, y = 0.f;
  while (in >> x >> y) shape.push_back({x, y});
  return shape;
}

std::vector<Point2f> Turned(const std::vector<Point2f>& shape, float degrees) {
  const float c = std::cos(degrees * 3.14159265f / 180.f), s = std::sin(degrees * 3.14159265f / 180.f);
  std::vector<Point2f> out;
  for (const Point2f& p : shape) out.push_back({c * p.x - s * p.y, s * p.x + c * p.y});
  return out;
}

TEST(MirrorTable, PairsTheFaceLayoutsPartsOnTheConvertersMeanShape) {
  const std::vector<Point2f> mean = ConverterMeanShape();
  ASSERT_EQ(mean.size(), 106u) << "tools/model_convert/data/mean_pose.txt";
  for (const float lean : {0.f, -12.f, 12.f}) {
    SCOPED_TRACE(::testing::Message() << "turned " << lean << " degrees");
    const std::vector<int> table = mirror_point_table(Turned(mean, lean));
    ASSERT_EQ(table.size(), 106u);
    for (int i = 0; i < 106; ++i) EXPECT_EQ(table[static_cast<size_t>(table[i])], i) << i;
    // Ends of the jaw line, outer and inner eye corners, pupils, nose wings,
    // mouth corners; the chin, the nose bridge and tip and the lips' middles
    // are their own partners.
    const int pairs[][2] = {{0, 32}, {1, 31}, {52, 61}, {55, 58}, {104, 105}, {82, 83},
                            {84, 90}, {96, 100}, {33, 42}, {64, 71}, {74, 77}};
    for (const auto& p : pairs) EXPECT_EQ(table[static_cast<size_t>(p[0])], p[1]) << p[0];
    for (const int self : {16, 43, 44, 45, 46, 49, 87, 93, 98, 102})
      EXPECT_EQ(table[static_cast<size_t>(self)], self) << self;
  }
}

TEST(MirrorTable, RefusesShapesThatAreNotTheSymmetricLayout) {
  const std::vector<Point2f> mean = ConverterMeanShape();
  ASSERT_EQ(mean.size(), 106u);
  std::vector<Point2f> short_shape(mean.begin(), mean.end() - 1), long_shape = mean;
  long_shape.push_back(mean[0]);
  std::vector<Point2f> pupil_moved = mean, not_finite = mean, rows = mean;
  pupil_moved[104].y += 8.f;  // 6 % of the shape's width off its partner
  // The same, far from the origin: the tolerance is of the shape's own width.
  std::vector<Point2f> far_moved = pupil_moved;
  for (Point2f& p : far_moved) p.x += 1000.f;
  not_finite[3].x = NAN;
  // The same points in another order: a layout of its own.
  std::swap(rows[0], rows[40]);
  const std::vector<Point2f> cases[] = {short_shape, long_shape, pupil_moved, far_moved,
                                        not_finite,  rows,       {}};
  for (const auto& shape : cases) EXPECT_TRUE(mirror_point_table(shape).empty());
}

TEST(MirrorFit, BoxesAndTurnsReadInTheMirrorImage) {
  struct Case {
    cv_rect_t rect;
    int width;
    cv_rect_t mirrored;
  } rects[] = {
      {{10, 5, 50, 45}, 320, {270, 5, 310, 45}},
      {{-20, 0, 30, 40}, 100, {70, 0, 120, 40}},  // past the left edge: past the right
      {{INT32_MIN, 0, INT32_MAX, 10}, 100, {-INT32_MAX + 100, 0, INT32_MAX, 10}},
  };
  for (const Case& c : rects) {
    const cv_rect_t m = mirror_rect(c.rect, c.width);
    EXPECT_EQ(m.left, c.mirrored.left);
    EXPECT_EQ(m.top, c.mirrored.top);
    EXPECT_EQ(m.right, c.mirrored.right);
    EXPECT_EQ(m.bottom, c.mirrored.bottom);
  }
  const int turns[][2] = {{0, 0}, {1, 3}, {2, 2}, {3, 1}, {-1, -1}, {4, 4}};
  for (const auto& t : turns) EXPECT_EQ(mirror_quarter_turns(t[0]), t[1]);
  const int degrees[][2] = {{0, 0}, {90, 270}, {180, 180}, {270, 90}, {-90, -90}, {360, 360}};
  for (const auto& d : degrees) EXPECT_EQ(mirror_degrees(d[0]), d[1]);
}

// A fit on the mirror image of a 200-pixel-wide frame, made in a 112-pixel
// patch by a similarity; the patch points are its extra points.
landmarks_result MirrorImageFit(const std::vector<Point2f>& mean) {
  landmarks_result fit;
  fit.input_width = 112;
  const float s = 0.5f, tx = 20.f, ty = -10.f;  // patch = s * image + t
  fit.matrix = {s, 0, tx, 0, s, ty, 0, 0, 1};
  for (size_t k = 0; k < mean.size(); ++k) {
    const landmark_point q{mean[k].x * 0.55f, mean[k].y * 0.55f, 0.f};
    fit.extra_points.push_back(q);
    fit.points.push_back({(q.x - tx) / s, (q.y - ty) / s, 0.f});
    fit.occlusion.push_back(static_cast<uint8_t>(k % 3 == 0));
    fit.point_scores.push_back(static_cast<float>(k) / 106.f);
  }
  fit.eye_score_1 = 0.2f;
  fit.eye_score_2 = 0.7f;
  fit.score = 3.f;
  return fit;
}

TEST(MirrorFit, AFitOnTheMirrorImageIsRewrittenForTheFrame) {
  const std::vector<int> table = mirror_point_table(ConverterMeanShape());
  ASSERT_EQ(table.size(), 106u);
  const landmarks_result fit = MirrorImageFit(ConverterMeanShape());
  landmarks_result back = fit;
  ASSERT_TRUE(unmirror_fit(table, 200, &back));
  EXPECT_EQ(back.score, 3.f);
  EXPECT_EQ(back.eye_score_1, 0.7f);
  EXPECT_EQ(back.eye_score_2, 0.2f);
  const float* m = back.matrix.data();
  EXPECT_GT(m[0] * m[4] - m[1] * m[3], 0.f) << "the frame's crop is itself mirrored";
  for (size_t i = 0; i < 106; ++i) {
    const size_t j = static_cast<size_t>(table[i]);
    // Point i of the frame is where its partner lies in the mirror image.
    EXPECT_FLOAT_EQ(back.points[i].x, 199.f - fit.points[j].x) << i;
    EXPECT_FLOAT_EQ(back.points[i].y, fit.points[j].y) << i;
    EXPECT_EQ(back.occlusion[i], fit.occlusion[j]) << i;
    EXPECT_EQ(back.point_scores[i], fit.point_scores[j]) << i;
    // The new matrix takes each frame point to its point of the patch.
    const float u = m[0] * back.points[i].x + m[1] * back.points[i].y + m[2];
    const float v = m[3] * back.points[i].x + m[4] * back.points[i].y + m[5];
    EXPECT_NEAR(u, back.extra_points[i].x, 1e-3f) << i;
    EXPECT_NEAR(v, back.extra_points[i].y, 1e-3f) << i;
    EXPECT_FLOAT_EQ(back.extra_points[i].x, 111.f - fit.extra_points[j].x) << i;
  }

  landmarks_result short_fit = fit, odd_flags = fit, odd_scores = fit, odd_extra = fit;
  short_fit.points.pop_back();
  odd_flags.occlusion.resize(3);
  odd_scores.point_scores.resize(3);
  odd_extra.extra_points.resize(3);
  for (landmarks_result* refused : {&short_fit, &odd_flags, &odd_scores, &odd_extra}) {
    const landmarks_result before = *refused;
    EXPECT_FALSE(unmirror_fit(table, 200, refused));
    EXPECT_EQ(refused->points.size(), before.points.size());
    EXPECT_EQ(refused->points[0].x, before.points[0].x);
    EXPECT_EQ(refused->eye_score_1, before.eye_score_1);
  }
}

// A fit of the 282-point layout, whose mean shape is the 106 points it
// begins with, is renamed through the 106-point table grown to its further
// points: each lip run reversed, the eyes' lids, the iris rings and the
// brows exchanged point for point. Fits of other lengths are refused.
TEST(MirrorFit, AFitOfThe282PointLayoutIsRenamedWithItsFurtherPoints) {
  const std::vector<int> table = mirror_point_table(ConverterMeanShape());
  ASSERT_EQ(table.size(), 106u);
  landmarks_result fit = MirrorImageFit(ConverterMeanShape());
  for (int k = 106; k < 282; ++k) {
    fit.points.push_back({static_cast<float>(k), static_cast<float>(2 * k), 0.f});
    fit.extra_points.push_back({static_cast<float>(k) / 4.f, 1.f, 0.f});
    fit.occlusion.push_back(static_cast<uint8_t>(k % 2));
    fit.point_scores.push_back(static_cast<float>(k));
  }
  landmarks_result back = fit;
  ASSERT_TRUE(unmirror_fit(table, 200, &back));
  ASSERT_EQ(back.points.size(), 282u);
  // (frame point, the mirror fit's point that names it)
  const int pairs[][2] = {{0, 32},    {84, 90},   {106, 122}, {114, 114}, {123, 139}, {140, 154},
                          {147, 147}, {155, 169}, {170, 194}, {193, 217}, {217, 193}, {218, 237},
                          {236, 255}, {256, 269}, {281, 268}};
  for (const auto& p : pairs) {
    const size_t i = static_cast<size_t>(p[0]), j = static_cast<size_t>(p[1]);
    EXPECT_FLOAT_EQ(back.points[i].x, 199.f - fit.points[j].x) << p[0];
    EXPECT_FLOAT_EQ(back.points[i].y, fit.points[j].y) << p[0];
    EXPECT_FLOAT_EQ(back.extra_points[i].x, 111.f - fit.extra_points[j].x) << p[0];
    EXPECT_EQ(back.occlusion[i], fit.occlusion[j]) << p[0];
    EXPECT_EQ(back.point_scores[i], fit.point_scores[j]) << p[0];
  }
  // Mirroring twice gives the fit back.
  ASSERT_TRUE(unmirror_fit(table, 200, &back));
  for (size_t i = 0; i < 282; ++i) {
    EXPECT_NEAR(back.points[i].x, fit.points[i].x, 1e-4f) << i;  // 199 - (199 - x) rounds
    EXPECT_EQ(back.point_scores[i], fit.point_scores[i]) << i;
  }
  for (const size_t n : {size_t{240}, size_t{281}, size_t{283}}) {
    landmarks_result other = fit;
    other.points.resize(n);
    other.extra_points.clear();
    other.occlusion.clear();
    other.point_scores.clear();
    EXPECT_FALSE(unmirror_fit(table, 200, &other)) << n;
    EXPECT_EQ(other.points[0].x, fit.points[0].x) << n;
  }
}

// A new target that neither the fit from the detector's box nor the fit from
// its own points holds is fitted on the mirror image; the better of the two
// views stays. Aligners without a symmetric mean shape are never asked (the
// own-points test's aligner has none).
TEST(MirrorFit, ATargetNeitherFrameFitHoldsIsFittedInTheMirrorImage) {
  struct Case {
    float first, again, mirror, mirror_again;
    size_t batch_calls, align_calls;
    bool kept;
  } cases[] = {
      {0.4f, 0.3f, 0.8f, 0.f, 2, 1, true},    // the mirror image holds it
      {0.4f, 0.3f, 0.2f, 0.7f, 2, 2, true},   // once fitted from its own points there
      {0.4f, 0.3f, 0.1f, 0.2f, 2, 2, false},  // neither view
      {0.4f, 0.8f, 0.f, 0.f, 1, 1, true},     // the second frame fit holds it
      {-5.6f, 0.f, 0.f, 0.f, 1, 0, false},    // far under: no second fit, no mirror
  };
  const std::vector<Point2f> mean = ConverterMeanShape();
  ASSERT_EQ(mean.size(), 106u);
  testkit::Image frame = MakeImage(320, 240);
  for (int x = 0; x < 320; ++x) frame->data[x] = static_cast<uint8_t>(x / 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first " << c.first << ", again " << c.again
                                      << ", mirror " << c.mirror << ", " << c.mirror_again);
    auto aligner = std::make_shared<ScriptedAligner>();
    aligner->mean_pose = mean;
    aligner->orientations = {1};
    TrackerBasedAligner tracker(aligner);
    aligner->batch_scores = {c.first, c.mirror};
    // Every fit places the mean shape, 0.5 of patch pixels, at its box's
    // corner; a fit from own points shifts them 3 pixels to the right.
    aligner->on_batch = [&](landmarks_result& r) {
      const float l = r.points[0].x, t = r.points[0].y;
      r.points.clear();
      for (const Point2f& p : mean) r.points.push_back({l + 0.5f * p.x, t + 0.5f * p.y, 0.f});
    };
    int aligns = 0;
    aligner->on_align = [&](landmarks_result& r) {
      for (landmark_point& p : r.points) p.x += 3.f;
      r.score = aligns++ == 0 ? c.again : c.mirror_again;
    };
    cv_detection_result_t box = Box(10, 20, 110, 120);
    box.rotation = 1;
    const int added =
        tracker.AddTargets(frame.get(), &box, 1, 32, frame.get(), CV_ORIENTATION_0, 1.f, nullptr);
    EXPECT_EQ(added, c.kept ? 1 : 0);
    ASSERT_EQ(aligner->batch_calls.size(), c.batch_calls);
    EXPECT_EQ(aligner->align_inputs.size(), c.align_calls);
    if (c.batch_calls < 2) continue;
    const testkit::ScriptedAligner::Call& mirror = aligner->batch_calls[1];
    ASSERT_EQ(mirror.row.size(), 320u);
    EXPECT_EQ(mirror.row[0], 159) << "the mirror image's first pixel is the frame's last";
    EXPECT_EQ(mirror.row[319], 0);
    ASSERT_EQ(mirror.rects.size(), 1u);
    EXPECT_EQ(mirror.rects[0].left, 210);
    EXPECT_EQ(mirror.rects[0].right, 310);
    EXPECT_EQ(mirror.degree, 270);  // a quarter turn clockwise reads anticlockwise there
    if (c.align_calls == 2) {
      EXPECT_NE(aligner->align_calls[1].image, frame.get());
    }
    if (!c.kept) continue;
    const auto& target = tracker.GetTargets()[0];
    // The fit kept is the mirror image's, brought back: the frame's point 32
    // (the jaw's far end) is where the mirror fit put its point 0.
    const float shift = c.mirror_again > 0.f ? 3.f : 0.f;
    EXPECT_FLOAT_EQ(target.result.points[32].x, 319.f - (210.f + 0.5f * mean[0].x + shift));
    EXPECT_FLOAT_EQ(target.result.points[32].y, 20.f + 0.5f * mean[0].y);
    EXPECT_EQ(target.detect_result.rotation, 3);  // the aligner's quarter turn, mirrored back
  }

  // A mirror fit the aligner refuses (its geometry) leaves the frame's fits
  // to decide, says so, and fails nothing else of the detection frame.
  auto aligner = std::make_shared<ScriptedAligner>();
  aligner->mean_pose = mean;
  TrackerBasedAligner tracker(aligner);
  aligner->batch_scores = {0.4f, 0.9f, 0.9f};
  aligner->on_batch = [&](landmarks_result&) {
    if (aligner->batch_calls.size() == 2) throw User_Process_Exception(3, "all source points coincide");
  };
  aligner->on_align = [](landmarks_result& r) { r.score = 0.3f; };
  std::vector<cv_detection_result_t> boxes = {Box(10, 20, 110, 120), Box(200, 20, 300, 120)};
  const std::string said = dz_test::CapturedLog([&] {
    EXPECT_EQ(tracker.AddTargets(frame.get(), boxes.data(), 2, 32, frame.get(), CV_ORIENTATION_0, 1.f, nullptr), 1);
  });
  EXPECT_EQ(aligner->batch_calls.size(), 3u);
  EXPECT_NE(said.find("mirror fit failed"), std::string::npos) << said;
  ASSERT_EQ(tracker.GetTargets().size(), 1u);
  EXPECT_EQ(tracker.GetTargets()[0].detect_result.rect.left, 200);
}

// Adds one target whose batch fit places the mean shape, at half size, on
// the box (10, 20, 110, 120).
void AddMeanShapeTarget(ScriptedAligner& aligner, const std::vector<Point2f>& mean,
                        const testkit::Image& frame, TrackerBasedAligner* tracker) {
  aligner.on_batch = [&mean](landmarks_result& r) {
    const float l = r.points[0].x, t = r.points[0].y;
    r.points.clear();
    for (const Point2f& p : mean) r.points.push_back({l + 0.5f * p.x, t + 0.5f * p.y, 0.f});
  };
  cv_detection_result_t box = Box(10, 20, 110, 120);
  ASSERT_EQ(tracker->AddTargets(frame.get(), &box, 1, 32, frame.get(), CV_ORIENTATION_0, 1.f, nullptr), 1);
}

// A target held on one frame whose fits on the next (from its own points,
// then in its last crop) both fall a little under the threshold is fitted
// in the mirror image from its last fit, from the points and then in the
// crop there; the better fit, brought back, keeps it. A target the frame's
// fits hold, one far under, or an aligner with no symmetric mean shape pays
// no mirror run.
TEST(MirrorFit, ATrackedTargetTheFramesFitsLoseIsFittedInTheMirrorImage) {
  constexpr float kNone = -100.f;
  struct Case {
    float frame, crop, mirror, mirror_crop;
    bool symmetric;
    size_t aligns, crops;
    bool kept;
  } cases[] = {
      {0.3f, 0.2f, 0.8f, kNone, true, 2, 1, true},   // the mirror image holds it from its points
      {0.3f, 0.2f, 0.2f, 0.7f, true, 2, 2, true},    // in its last crop there
      {0.3f, 0.2f, 0.1f, 0.2f, true, 2, 2, false},   // neither view
      {0.8f, kNone, kNone, kNone, true, 1, 0, true},  // the frame's fit holds it
      {0.3f, 0.6f, kNone, kNone, true, 1, 1, true},   // its last crop in the frame does
      {-5.6f, -5.7f, 0.8f, 0.8f, true, 1, 1, false},  // far under: no mirror run
      {0.3f, 0.2f, 0.8f, 0.8f, false, 1, 1, false},   // no mirror table
  };
  const std::vector<Point2f> mean = ConverterMeanShape();
  ASSERT_EQ(mean.size(), 106u);
  testkit::Image frame = MakeImage(320, 240);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "frame " << c.frame << ", crop " << c.crop << ", mirror " << c.mirror
                                      << ", " << c.mirror_crop << (c.symmetric ? "" : ", no mean shape"));
    auto aligner = std::make_shared<ScriptedAligner>();
    if (c.symmetric) aligner->mean_pose = mean;
    TrackerBasedAligner tracker(aligner);
    aligner->batch_scores = {0.9f};
    ASSERT_NO_FATAL_FAILURE(AddMeanShapeTarget(*aligner, mean, frame, &tracker));
    const landmarks_result held = tracker.GetTargets()[0].result;
    // Fits from points move them 3 pixels to the right and frame a crop of
    // their own; fits in crops leave them.
    int aligns = 0, crops = 0;
    aligner->on_align = [&](landmarks_result& r) {
      for (landmark_point& p : r.points) p.x += 3.f;
      r.matrix = {3, 0, 0, 0, 3, 0, 0, 0, 1};
      r.score = aligns++ == 0 ? c.frame : c.mirror;
    };
    aligner->on_crops = [&](landmarks_result& r) { r.score = crops++ == 0 ? c.crop : c.mirror_crop; };
    tracker.Track(frame.get());
    ASSERT_EQ(aligner->align_inputs.size(), c.aligns);
    ASSERT_EQ(aligner->crop_inputs.size(), c.crops);
    ASSERT_EQ(tracker.GetTargets().size(), c.kept ? 1u : 0u);
    if (c.aligns == 2) {
      // The mirror run starts from the held fit, mirrored: the jaw's far
      // end there is the frame's first point.
      EXPECT_NE(aligner->align_calls[1].image, frame.get());
      EXPECT_FLOAT_EQ(aligner->align_inputs[1].points[32].x, 319.f - held.points[0].x);
      if (c.crops == 2) {
        EXPECT_FLOAT_EQ(aligner->crop_inputs[1].points[32].x, 319.f - held.points[0].x);
        // The held crop (the identity) seen in the mirror image, its patch
        // mirrored too: x -> (w - 1) - ((320 - 1) - x), a shift, not the crop
        // the mirror fit's points framed.
        ASSERT_EQ(held.matrix, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
        const float w = static_cast<float>(held.input_width);
        EXPECT_EQ(aligner->crop_inputs[1].matrix, (std::vector<float>{1, 0, w - 320.f, 0, 1, 0, 0, 0, 1}));
      }
    }
    if (!c.kept || c.aligns < 2) continue;
    const landmarks_result& kept = tracker.GetTargets()[0].result;
    const float shift = c.mirror >= aligner->threshold ? -3.f : 0.f;  // 3 to the right there, left here
    EXPECT_FLOAT_EQ(kept.points[0].x, held.points[0].x + shift);
    EXPECT_FLOAT_EQ(kept.points[0].y, held.points[0].y);
    EXPECT_FLOAT_EQ(kept.score, std::max(c.mirror, c.mirror_crop));
  }
}

// An aligner that cannot fit in held crops says so at the first crop fit
// asked of it (the frame's, in the target's last crop) and is asked for
// none after, the mirror image's included.
TEST(MirrorFit, AnAlignerWithoutCropFitsIsNotAskedForOneInTheMirrorImage) {
  const std::vector<Point2f> mean = ConverterMeanShape();
  ASSERT_EQ(mean.size(), 106u);
  testkit::Image frame = MakeImage(320, 240);
  auto aligner = std::make_shared<ScriptedAligner>();
  aligner->mean_pose = mean;
  TrackerBasedAligner tracker(aligner);
  ASSERT_NO_FATAL_FAILURE(AddMeanShapeTarget(*aligner, mean, frame, &tracker));
  aligner->on_align = [](landmarks_result& r) { r.score = 0.3f; };  // a little under, in both views
  testing::internal::CaptureStderr();
  tracker.Track(frame.get());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(aligner->align_inputs.size(), 2u);  // the frame's fit and the mirror image's
  EXPECT_TRUE(tracker.GetTargets().empty());
  size_t refusals = 0;
  for (size_t at = said.find("NotImplemented"); at != std::string::npos; at = said.find("NotImplemented", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 1u) << said;
}

}  // namespace
}  // namespace vizov
