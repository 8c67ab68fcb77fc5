// Foot patch crops and the foot aligner: matrices of the box and key-point
// crops, mirroring, grey fill, refusals; the aligner's settings, network
// checks, occlusion flags and smoothing.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "foot/AlignerFoot.h"
#include "foot/FastCropFace.h"
#include "foot_test_kit.h"
#include "imgproc/cv_common_exception.h"

namespace foot_test {
namespace {

using vizov::AlignerFoot;
using vizov::CropTransform;

void Apply(const float m[9], float x, float y, float* ox, float* oy) {
  *ox = m[0] * x + m[1] * y + m[2];
  *oy = m[3] * x + m[4] * y + m[5];
}

TEST(FootCrop, BoxAndKeyPointMatrices) {
  struct Case {
    cv_rect_t rect;
    float degrees;
    float cx, cy, scale;
  };
  const Case cases[] = {
      {{0, 0, 100, 50}, 0.f, 50.f, 25.f, 112.f / 120.f},
      {{0, 0, 101, 51}, 0.f, 50.5f, 25.5f, 112.f / 121.2f},
      {{5, 5, 5, 5}, 0.f, 5.f, 5.f, 112.f / 1.2f},  // extent 0 counts as 1
      {{0, 0, 100, 50}, 90.f, 50.f, 25.f, 112.f / 120.f},
  };
  for (const Case& c : cases) {
    float m[9], x, y;
    vizov::FootBoxMatrix(c.rect, c.degrees, 2, 112, 0.1f, true, m);
    Apply(m, c.cx, c.cy, &x, &y);
    EXPECT_NEAR(x, 56.f, 1e-3);
    EXPECT_NEAR(y, 56.f, 1e-3);
    if (c.degrees == 0.f) {
      EXPECT_NEAR(m[0], c.scale, 1e-5);
      EXPECT_NEAR(m[1], 0.f, 1e-6);
    } else {  // a quarter turn: (0, s; -s, 0)
      EXPECT_NEAR(m[0], 0.f, 1e-5);
      EXPECT_NEAR(m[1], c.scale, 1e-5);
      EXPECT_NEAR(m[3], -c.scale, 1e-5);
    }
  }
  // Mirror: label 1 with mirror set flips x about the patch.
  float a[9], b[9];
  vizov::FootBoxMatrix({0, 0, 100, 50}, 0.f, 2, 112, 0.1f, true, a);
  vizov::FootBoxMatrix({0, 0, 100, 50}, 0.f, 1, 112, 0.1f, true, b);
  EXPECT_FLOAT_EQ(b[0], -a[0]);
  EXPECT_FLOAT_EQ(b[2], 111.f - a[2]);
  vizov::FootBoxMatrix({0, 0, 100, 50}, 0.f, 1, 112, 0.1f, false, b);
  EXPECT_FLOAT_EQ(b[0], a[0]);

  // Key points: the axis from P4 to P0 points up the patch.
  Foot up = MakeFoot(50, 50, 80);
  Foot sideways = up;
  for (auto& p : sideways) p = {100 - p.y, p.x, 0};  // P0 (90, 50), P4 (10, 50)
  for (const Foot* f : {&up, &sideways}) {
    float m[9], x0, y0, x4, y4;
    vizov::FootLandmarkMatrix(AlignerFoot::BoxOfPoints(*f), *f, 2, 112, 0.1f, false, m);
    Apply(m, (*f)[0].x, (*f)[0].y, &x0, &y0);
    Apply(m, (*f)[4].x, (*f)[4].y, &x4, &y4);
    EXPECT_NEAR(x0, x4, 1e-3);
    EXPECT_LT(y0, y4);
    // The box of the mapped points is centred both ways and spans side / 1.2.
    const Foot mapped = Map(m, *f);
    float lo = 1e9f, hi = -1e9f, left = 1e9f, right = -1e9f;
    for (const auto& p : mapped) {
      lo = std::min(lo, p.y);
      hi = std::max(hi, p.y);
      left = std::min(left, p.x);
      right = std::max(right, p.x);
    }
    EXPECT_NEAR((lo + hi) / 2, 56.f, 1e-3);
    EXPECT_NEAR((left + right) / 2, 56.f, 1e-3);
    EXPECT_NEAR(hi - lo, 112.f / 1.2f, 1e-2);
  }
  EXPECT_NEAR(std::atan2(sideways[0].x - sideways[4].x, sideways[4].y - sideways[0].y),
              3.14159265f / 2, 1e-6);
}

TEST(FootCrop, BoxOfPointsSpansTheTruncatedPoints) {
  const Foot points = {{10.7f, 20.2f, 0}, {30.9f, 5.5f, 0}, {-2.5f, 12, 0}};
  const cv_rect_t r = AlignerFoot::BoxOfPoints(points);
  EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({-2, 5, 30, 20}));
}

TEST(FootCrop, PatchesMirrorFillAndRefusals) {
  FootFrame frame(120, 80);
  std::vector<CropTransform> t(1);
  const auto crop = [&](int label, bool mirror, const cv_image_t* image, cv_rect_t r) {
    return vizov::crop_foot_patches(image, {r}, {0.f}, {label}, 16, 16, CV_PIX_FMT_BGR888, t,
                                    0.1f, mirror);
  };
  const cv_rect_t r{20, 10, 60, 50};
  auto two = crop(2, true, &frame.image, r);
  auto one = crop(1, true, &frame.image, r);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_FLOAT_EQ(one[c * 256 + y * 16 + x], two[c * 256 + y * 16 + 15 - x]);
  // A uniform image: every plane normalises to zeros; half outside the
  // image, the grey fill (127) sits below the inside (200).
  FootFrame flat(120, 80);
  std::fill(flat.bytes.begin(), flat.bytes.end(), 200);
  auto zeros = crop(2, false, &flat.image, r);
  for (int i = 0; i < 3 * 256; ++i) EXPECT_EQ(zeros[i], 0.f);
  auto half = crop(2, false, &flat.image, {-20, 10, 20, 50});
  EXPECT_LT(half[8 * 16 + 1], 0.f);
  EXPECT_GT(half[8 * 16 + 14], 0.f);
  EXPECT_FLOAT_EQ(half[8 * 16 + 1], half[2 * 16 + 2]);
  // Refusals.
  FootFrame gray(120, 80, CV_PIX_FMT_GRAY8);
  EXPECT_THROW(crop(2, false, &gray.image, r), CV_Common_Exception);
  EXPECT_THROW(vizov::crop_foot_patches(&frame.image, {r}, {0.f}, {2}, 16, 16, CV_PIX_FMT_GRAY8, t,
                                        0.1f, false),
               CV_Common_Exception);
  EXPECT_THROW(vizov::crop_foot_patches(&frame.image, {r}, {0.f}, {2}, 16, 15, CV_PIX_FMT_BGR888, t,
                                        0.1f, false),
               CV_Common_Exception);
  EXPECT_THROW(vizov::crop_foot_patches(&frame.image, {r, r}, {0.f}, {2, 2}, 16, 16,
                                        CV_PIX_FMT_BGR888, t, 0.1f, false),
               CV_Common_Exception);
  Foot four = MakeFoot(60, 40, 30);
  four.resize(4);
  EXPECT_THROW(vizov::crop_foot_patches_from_landmarks(&frame.image, {r}, {&four}, {2}, 16, 16,
                                                       CV_PIX_FMT_BGR888, t, 0.1f, false),
               std::out_of_range);
  // Points on one spot: extent 1, no division by zero, a finite matrix.
  Foot spot(5, vizov::landmark_point{30, 30, 0});
  auto p = vizov::crop_foot_patches_from_landmarks(&frame.image, {r}, {&spot}, {2}, 16, 16,
                                                   CV_PIX_FMT_BGR888, t, 0.1f, false);
  for (float v : t[0].image_to_patch) EXPECT_TRUE(std::isfinite(v));
}

TEST(AlignerFoot, SettingsTable) {
  struct Case {
    const char* doc;
    float margin, det_margin;
    bool use_rotate, single, occlusion;
  };
  const Case cases[] = {
      {R"({"expand_ratio": 0.4})", 0.2f, 0.2f, false, false, true},
      {R"({"expand_ratio": 0.4, "det_expand_ratio": 0.6})", 0.2f, 0.3f, false, false, true},
      {R"({})", 0.1f, 0.1f, false, false, true},
      {R"([1, 2])", 0.1f, 0.1f, false, false, true},
      {R"({"rotate_threshold": 0})", 0.1f, 0.1f, true, false, true},
      {R"({"expand_ratio": "0.4"})", 0.f, 0.f, false, false, true},
      {R"({"single_model": 1, "has_occlusion": false})", 0.1f, 0.1f, false, false, false},
      {R"({"single_model": true, "has_occlusion": null})", 0.1f, 0.1f, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    ScriptFootNetwork();
    FootPackage package(c.doc);
    AlignerFoot aligner(package.get(), -1);
    const auto& p = aligner.params();
    EXPECT_FLOAT_EQ(p.crop_margin, c.margin);
    EXPECT_FLOAT_EQ(p.det_crop_margin, c.det_margin);
    EXPECT_EQ(p.use_rotate_threshold, c.use_rotate);
    EXPECT_EQ(p.single_model, c.single);
    EXPECT_EQ(p.has_occlusion, c.occlusion);
    EXPECT_EQ(aligner.GetAlignmentPointCount(), kPoints);
    EXPECT_FALSE(aligner.has_rotate_model());
  }
}

TEST(AlignerFoot, NetworkRefusalsAndPointCounts) {
  struct Case {
    int points_channels, channels, side, height;
    int want;  // point count, or 0 for a refusal
  };
  const Case cases[] = {{22, 3, kSide, kSide, 11}, {23, 3, kSide, kSide, 11},
                        {8, 3, kSide, kSide, 0},   {22, 4, kSide, kSide, 0},
                        {22, 1, kSide, kSide, 0},  {22, 3, kSide, kSide + 1, 0}};
  for (const Case& c : cases) {
    auto& s = ScriptFootNetwork("model", kPoints, c.channels, c.side, c.height);
    s.runs[0][0] = dz_test::MakeBlob("points", {1, c.points_channels, 1, 1});
    FootPackage package("{}");
    if (c.want > 0) {
      AlignerFoot aligner(package.get(), -1);
      EXPECT_EQ(aligner.GetAlignmentPointCount(), c.want);
    } else {
      try {
        AlignerFoot aligner(package.get(), -1);
        ADD_FAILURE() << "accepted " << c.points_channels << " " << c.channels;
      } catch (const CV_Common_Exception& e) {
        EXPECT_EQ(e.code(), -8);
      }
    }
  }
  ScriptFootNetwork();
  FootPackage no_param("");
  EXPECT_THROW(AlignerFoot(no_param.get(), -1), CV_Common_Exception);
  FootPackage no_model("{}", {});
  EXPECT_THROW(AlignerFoot(no_model.get(), -1), CV_Common_Exception);
  FootPackage not_json("{oops");
  EXPECT_THROW(AlignerFoot(not_json.get(), -1), CV_Common_Exception);
  // Crops of no size, mirrored or past the float range.
  for (const char* param : {R"({"expand_ratio": -1})", R"({"expand_ratio": -3})",
                            R"({"expand_ratio": 1e39})", R"({"det_expand_ratio": -1})",
                            R"({"det_expand_ratio": -1e39})"}) {
    FootPackage bad(param);
    EXPECT_THROW(AlignerFoot(bad.get(), -1), CV_Common_Exception) << param;
  }
  FootPackage wide(R"({"expand_ratio": -0.5, "det_expand_ratio": 0})");
  EXPECT_NO_THROW(AlignerFoot(wide.get(), -1));
}

TEST(AlignerFoot, OutputsOcclusionAndChecks) {
  auto& s = ScriptFootNetwork();
  FootPackage package("{}", {"model", "rotate"});
  dz_test::ScriptBook::Instance()["rotate"] = s;
  auto& rotate = dz_test::ScriptBook::Instance()["rotate"];
  AlignerFoot aligner(package.get(), -1);
  EXPECT_TRUE(aligner.has_rotate_model());
  FootFrame frame(160, 120);
  const Foot foot = MakeFoot(80, 60, 40);
  s.runs.clear();
  rotate.runs.clear();
  const cv_rect_t rect{60, 40, 100, 80};
  // First pass on "model", second on "rotate".
  {
    dz_test::NetworkScript both;
    AddNewFootRuns(&both, rect, 2, foot, 0.4f, 0.3f);
    s.runs = {both.runs[0]};
    rotate.runs = {both.runs[1]};
    // Occlusion pairs (0.3, 0.3) and (0.4, 0.3) on points 0 and 1.
    auto& occ = rotate.runs[0][2].values;
    occ[0] = 0.3f, occ[1] = 0.3f, occ[2] = 0.4f, occ[3] = 0.3f;
  }
  vizov::landmarks_result r;
  vizov::landmarks_result* rp = &r;
  std::vector<float> first;
  aligner.AlignNewTargets(&frame.image, {rect}, {2}, &rp, &first);
  ASSERT_EQ(r.points.size(), static_cast<size_t>(kPoints));
  for (int j = 0; j < kPoints; ++j) {
    EXPECT_NEAR(r.points[j].x, foot[j].x, 1e-2);
    EXPECT_NEAR(r.points[j].y, foot[j].y, 1e-2);
  }
  EXPECT_FLOAT_EQ(r.score, 0.3f);
  EXPECT_TRUE(first.empty());  // no "rotate_threshold"
  EXPECT_EQ(r.occlusion[0], 1);
  EXPECT_EQ(r.occlusion[1], 0);
  EXPECT_EQ(r.occlusion[2], 1);
  ASSERT_EQ(r.matrix.size(), 9u);
  EXPECT_EQ(r.input_width, kSide);
  EXPECT_EQ(r.extra_points.size(), r.points.size());
  // AlignTargets (Align) leaves results untouched.
  const auto before = r.points;
  aligner.Align(&frame.image, &rp, 1);
  EXPECT_EQ(r.points[3].x, before[3].x);
  // Outputs that do not hold the batch: -4, no abort.
  s.runs = {{dz_test::MakeBlob("points", {2, 2 * kPoints, 1, 1}),
             dz_test::MakeBlob("score", {2, 2, 1, 1}),
             dz_test::MakeBlob("occlusion", {2, kPoints, 2, 1})}};
  try {
    aligner.AlignNewTargets(&frame.image, {rect}, {2}, &rp, &first);
    ADD_FAILURE();
  } catch (const CV_Common_Exception& e) {
    EXPECT_EQ(e.code(), -4);
  }
  s.runs = {{dz_test::MakeBlob("points", {1, 2 * kPoints, 1, 1})}};  // no score output
  EXPECT_THROW(aligner.AlignNewTargets(&frame.image, {rect}, {2}, &rp, &first),
               CV_Common_Exception);
}

TEST(AlignerFoot, Smoothing) {
  ScriptFootNetwork();
  FootPackage package("{}");
  AlignerFoot aligner(package.get(), -1);
  // Point 0 at x = 0, the odd points at x = 88, the others at 0: the
  // spread is 5 x 88 = 440 and the radius 440 / 22 x 0.2 = 4.
  Foot prev(kPoints);
  for (int i = 1; i < kPoints; i += 2) prev[i] = {88.f, 0, 0};
  struct Case {
    float move, want_fraction;
  };
  const Case cases[] = {{0.f, 1.f}, {10.f, 1.f}, {1.f, 1.f / 3.f}};
  for (const Case& c : cases) {
    vizov::landmarks_result cur;
    cur.points = prev;
    for (auto& p : cur.points) p.x += c.move;
    aligner.SmoothLandmarks(prev, &cur);
    for (int i = 0; i < kPoints; ++i) {
      EXPECT_NEAR(cur.points[i].x, prev[i].x + c.move * c.want_fraction, 1e-4) << c.move;
      EXPECT_EQ(cur.points[i].y, prev[i].y);
    }
  }
  // Fewer previous points than the output: nothing changes.
  vizov::landmarks_result cur;
  cur.points = prev;
  cur.points[0].x += 1;
  aligner.SmoothLandmarks(Foot(3), &cur);
  EXPECT_EQ(cur.points[0].x, prev[0].x + 1);
  // The same foot standing along y (spread 440 in y, radius 4), moved by
  // 10 in x and 1 in y: x is past the radius and kept, y is pulled back to
  // a third.
  Foot upright(kPoints);
  for (int i = 1; i < kPoints; i += 2) upright[i] = {0, 88.f, 0};
  cur.points = upright;
  for (auto& p : cur.points) p.x += 10, p.y += 1;
  aligner.SmoothLandmarks(upright, &cur);
  for (int i = 0; i < kPoints; ++i) {
    EXPECT_NEAR(cur.points[i].x, upright[i].x + 10, 1e-4);
    EXPECT_NEAR(cur.points[i].y, upright[i].y + 1.f / 3.f, 1e-4);
  }
}

// Detection boxes take "det_expand_ratio" (margin 0.3) for the first pass
// and "expand_ratio" (0.1) for the second; boxes of points and tracked feet
// are aligned without smoothing when "enable_smooth" is false. The script answers as
// each crop sees the foot, so the right crops bring back the foot.
TEST(AlignerFoot, DetectionBoxesAndPointBoxesUseTheirSettings) {
  auto& s = ScriptFootNetwork();
  FootPackage package(R"({"expand_ratio": 0.2, "det_expand_ratio": 0.6, "enable_smooth": false})");
  AlignerFoot aligner(package.get(), -1);
  FootFrame frame(160, 120);
  const Foot foot = MakeFoot(80, 60, 40);
  const cv_rect_t rect{60, 40, 100, 80};
  dz_test::NetworkScript wide, narrow;
  AddNewFootRuns(&wide, rect, 2, foot, 0.1f, 0.1f, 0.3f);
  AddNewFootRuns(&narrow, rect, 2, foot, 0.1f, 0.1f, 0.1f);
  s.runs = {wide.runs[0], narrow.runs[1]};
  vizov::landmarks_result r;
  vizov::landmarks_result* rp = &r;
  aligner.AlignDetectionBoxes(&frame.image, {rect}, {2}, &rp);
  ASSERT_EQ(r.points.size(), static_cast<size_t>(kPoints));
  for (int j = 0; j < kPoints; ++j) {
    EXPECT_NEAR(r.points[j].x, foot[j].x, 1e-2);
    EXPECT_NEAR(r.points[j].y, foot[j].y, 1e-2);
  }
  // From the box of those points (label 0, upright), a foot moved by a
  // quarter pixel: well within the smoothing radius, but smoothing is off.
  Foot moved = foot;
  for (auto& p : moved) p.x += 0.25f;
  dz_test::NetworkScript box_run;
  AddNewFootRuns(&box_run, AlignerFoot::BoxOfPoints(foot), 0, moved, 0.1f, 0.1f, 0.1f);
  s.runs = {box_run.runs[0]};
  s.inputs.clear();
  r.points = foot;
  cv_rect_t box{};
  cv_rect_t* boxes[] = {&box};
  aligner.AlignFromPointBoxes(&frame.image, boxes, &rp, 1, 0);
  ASSERT_EQ(r.points.size(), static_cast<size_t>(kPoints));
  for (int j = 0; j < kPoints; ++j) EXPECT_NEAR(r.points[j].x, moved[j].x, 1e-2);
  // Tracking, as well.
  s.runs.clear();
  AddTrackRun(&s, {foot}, {2}, {moved}, {0.1f});
  r.points = foot;
  aligner.AlignTrackedTargets(&frame.image, boxes, {2}, &rp, 1);
  ASSERT_EQ(r.points.size(), static_cast<size_t>(kPoints));
  for (int j = 0; j < kPoints; ++j) EXPECT_NEAR(r.points[j].x, moved[j].x, 1e-2);
}

}  // namespace
}  // namespace foot_test
