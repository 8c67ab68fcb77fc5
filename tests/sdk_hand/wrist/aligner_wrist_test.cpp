// The wrist aligner on packages with a scripted landmark network: its
// settings file, refused packages and networks, what one network run over
// all wrists writes into each result, output checks, mirroring of AlignBatch,
// grey frames, the key-point smoothing, and a random-weight network on the
// inference engine.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "imgproc/cv_common_exception.h"
#include "package_writer.h"
#include "random_net.h"
#include "velrix_photo.h"
#include "wrist/AlignerWrist.h"
#include "wrist_test_kit.h"

using namespace vizov;
using namespace wrist_test;

namespace {

// Parses into a default-constructed object, so keys the text leaves out keep their defaults. The
// object is returned even when reading fails; a caller that cares has to pass ok.
WristAlignerParams ReadParams(const std::string& text, bool* ok = nullptr) {
  WristAlignerParams p;
  std::istringstream in(text);
  const bool read = read_wrist_aligner_params("param.json", in, &p);
  if (ok != nullptr) *ok = read;
  return p;
}

// Returns 0 when the aligner can be made, else the code of the exception its constructor threw.
// Exceptions of other types are not caught here and fail the calling test.
int ConstructionCode(WristPackage& package) {
  try {
    AlignerWrist aligner(package.get(), nullptr);
    return 0;
  } catch (const CV_Common_Exception& e) {
    return e.code();
  }
}

// The patch points of each wrist under its crop matrix.
std::vector<Wrist> InPatches(const std::vector<Wrist>& wrists, const std::vector<int>& labels,
                             WristCropKind kind, float center_y = 0.5f, float scale = 0.5f) {
  // The center_y and scale defaults suit packages that leave the alignment ratios alone. A test
  // that sets other ratios has to pass the same values here, or its expected patch points belong
  // to a different crop.
  std::vector<Wrist> out;
  for (size_t i = 0; i < wrists.size(); ++i) {
    float p[4][2], m[9];
    for (int j = 0; j < 4; ++j) {
      p[j][0] = wrists[i][j].x;
      p[j][1] = wrists[i][j].y;
    }
    // The detection crop is built from a box, not from key points: the first two entries become
    // its left-top and right-bottom corners. The mapping below still uses the wrist's own points.
    if (kind == WristCropKind::kDetection) {
      const cv_rect_t r = DetectionRect(wrists[i]);
      p[0][0] = r.left, p[0][1] = r.top, p[1][0] = r.right, p[1][1] = r.bottom;
    }
    EXPECT_TRUE(WristPatchMatrix(kind, p, labels[i], kSide, center_y, scale, 1.0f, m));
    out.push_back(Map(m, wrists[i]));
  }
  return out;
}

// The size check comes first because the loop indexes both vectors. ASSERT leaves only this
// helper, so the calling test goes on after a mismatch. A tolerance of 0 demands equal values.
void ExpectPoints(const Wrist& got, const Wrist& want, float tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t j = 0; j < got.size(); ++j) {
    EXPECT_NEAR(got[j].x, want[j].x, tolerance) << "point " << j;
    EXPECT_NEAR(got[j].y, want[j].y, tolerance) << "point " << j;
  }
}

}  // namespace

// Goes from a single key, through every key at once, to wrongly typed values and to text that is
// no settings object.
TEST(AlignerWristParams, ReadsTheSettingsFile) {
  const WristAlignerParams defaults;
  const WristAlignerParams only = ReadParams(R"({"cls_threshold": 0.25})");
  EXPECT_FLOAT_EQ(only.cls_threshold, 0.25f);
  // Compared with a default object instead of a literal, so this line holds whatever the default
  // of the flag is.
  EXPECT_EQ(only.enable_smooth, defaults.enable_smooth);
  EXPECT_FLOAT_EQ(only.edge_ratio, 0.9f);
  EXPECT_FLOAT_EQ(only.post_smooth_beta, 0.2f);
  EXPECT_FLOAT_EQ(only.alignment_scale_ratio, 0.5f);
  EXPECT_EQ(only.smooth3d_window_size, 3);

  const WristAlignerParams all = ReadParams(R"({"has_occlusion": true, "enable_smooth": false,
      "cls_threshold": 0.3, "alignment_center_y_ratio": 0.45, "alignment_scale_ratio": 0.6,
      "smooth3d_window_size": 4.7, "post_smooth_beta": 0.1, "edge_ratio": 0.8,
      "shrink_ratio": 0.05, "enable_dynamic_template": true, "dynamic_template_max_ratio": 1.5,
      "dynamic_template_distance_lower_thres": 0.3, "dynamic_template_distance_higher_thres": 0.7})");
  EXPECT_TRUE(all.has_occlusion);
  EXPECT_FALSE(all.enable_smooth);
  EXPECT_TRUE(all.enable_dynamic_template);
  // The fraction is dropped, not rounded: 4.7 reads as 4.
  EXPECT_EQ(all.smooth3d_window_size, 4);
  const float got[] = {all.cls_threshold,    all.alignment_center_y_ratio,
                       all.alignment_scale_ratio, all.post_smooth_beta,
                       all.edge_ratio,       all.shrink_ratio,
                       all.dynamic_template_max_ratio, all.dynamic_template_distance_lower_thres,
                       all.dynamic_template_distance_higher_thres};
  // Same order as got above. A new entry has to go into both arrays at the same place, and the
  // loop bound has to grow with them.
  const float want[] = {0.3f, 0.45f, 0.6f, 0.1f, 0.8f, 0.05f, 1.5f, 0.3f, 0.7f};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << i;

  // Wrong types read as 0 / false; a flag is true only for true.
  const WristAlignerParams odd =
      ReadParams(R"({"enable_smooth": 1, "edge_ratio": "0.5", "smooth3d_window_size": null})");
  EXPECT_FALSE(odd.enable_smooth);
  // A key that is present with the wrong type replaces the default 0.9 by 0. Only a missing key
  // keeps the default, and the string is not converted to 0.5.
  EXPECT_EQ(odd.edge_ratio, 0.0f);
  EXPECT_EQ(odd.smooth3d_window_size, 0);

  bool ok = false;
  // An array is valid JSON without any settings, so reading succeeds and leaves the defaults. Only
  // text that does not parse makes the reader return false, as the next call shows.
  EXPECT_FLOAT_EQ(ReadParams("[1, 2]", &ok).edge_ratio, 0.9f);
  EXPECT_TRUE(ok);
  ReadParams("{not json", &ok);
  EXPECT_FALSE(ok);
}

// Every refusal has to surface as a CV_Common_Exception with code -8 out of the constructor,
// before any frame is aligned. The last part shows that a sound package is accepted, and what it
// then reports.
TEST(AlignerWrist, RefusesPackagesItCannotRun) {
  const std::string pose = PoseParam().dump();
  struct Case {
    const char* what;
    std::string param, pose;
    bool network;
    int points, channels, side;
  };
  // Each row departs from a working setup in one respect, so a refusal can be traced to it. The
  // value 1e39 fits a double but exceeds the largest float, about 3.4e38, so it has no finite
  // float value.
  const Case cases[] = {
      {"no param", "", pose, true, kPoints, 3, kSide},
      {"param not JSON", "{oops", pose, true, kPoints, 3, kSide},
      {"no pose_param", "{}", "", true, kPoints, 3, kSide},
      {"malformed object points", "{}", R"({"num_objp": 4, "num_groups": 1, "objp_groups": [[[0,0]]]})",
       true, kPoints, 3, kSide},
      {"no network", "{}", pose, false, kPoints, 3, kSide},
      {"one channel", "{}", pose, true, kPoints, 1, kSide},
      {"two channels", "{}", pose, true, kPoints, 2, kSide},
      {"three points", "{}", pose, true, 3, 3, kSide},
      {"patch scale 0", R"({"alignment_scale_ratio": 0})", pose, true, kPoints, 3, kSide},
      {"patch scale -1", R"({"alignment_scale_ratio": -1})", pose, true, kPoints, 3, kSide},
      {"patch scale past float", R"({"alignment_scale_ratio": 1e39})", pose, true, kPoints, 3, kSide},
      {"centre past float", R"({"alignment_center_y_ratio": -1e39})", pose, true, kPoints, 3, kSide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The network is scripted before the aligner is made, because the constructor already judges
    // the channel and point counts set here.
    ScriptModel(c.points, c.channels, c.side);
    WristPackage package(c.param, c.pose, c.network);
    EXPECT_EQ(ConstructionCode(package), -8);
  }
  // Not square.
  dz_test::NetworkScript& s = ScriptModel();
  // Changes only the last dimension, the width, so the input is two pixels wider than high while
  // everything else stays usable.
  s.input_shape = {1, 3, kSide, kSide + 2};
  WristPackage wide("{}", pose);
  EXPECT_EQ(ConstructionCode(wide), -8);
  try {
    // A null package has to end in the same exception as a bad one. ADD_FAILURE is reached only if
    // the constructor returns normally.
    AlignerWrist none(nullptr, nullptr);
    ADD_FAILURE();
  } catch (const CV_Common_Exception& e) {
    EXPECT_EQ(e.code(), -8);
  }

  // Scripts the network afresh, since the block above left it with the non-square input that the
  // constructor refuses.
  ScriptModel();
  WristPackage fine(R"({"cls_threshold": 0.4})", pose);
  const cv_rect_t roi{1, 2, 300, 400};
  AlignerWrist aligner(fine.get(), &roi);
  EXPECT_EQ(aligner.GetAlignmentPointCount(), kPoints);
  EXPECT_EQ(aligner.GetOutputPointCount(), kPoints);
  // The package sets cls_threshold to 0.4, yet 0.1 is expected here: this getter does not report
  // that setting.
  EXPECT_FLOAT_EQ(aligner.GetAlignThreshold(), 0.1f);
  EXPECT_FLOAT_EQ(aligner.GetQualityThreshold(), 9.5f);
  EXPECT_FLOAT_EQ(aligner.GetRollSmoothThreshold(), 0.5f);
  EXPECT_EQ(aligner.GetSupportedFormats(),
            (std::vector<int>{CV_PIX_FMT_GRAY8, CV_PIX_FMT_BGR888, CV_PIX_FMT_BGRA8888,
                              CV_PIX_FMT_RGB888, CV_PIX_FMT_RGBA8888}));
  EXPECT_TRUE(aligner.GetAuxiliaryList().empty());
  // The other aligners in these tests are made with a null region; this one was given a rectangle,
  // so has_roi must be true and the values must come back.
  EXPECT_TRUE(aligner.has_roi());
  EXPECT_EQ(aligner.roi().right, 300);
  EXPECT_EQ(aligner.pose_param().num_pts, kPoints);
  // Both pose models are filled from the one pose_param document, so the delayed one must have its
  // two object point groups as well.
  EXPECT_EQ(aligner.pose_delay_param().objp_groups.size(), 2u);
  EXPECT_EQ(aligner.input_width(), kSide);
}

// The script returns the patch points computed from known wrists, so mapping them back into the
// frame has to reproduce those wrists. Three different wrists, scores and occlusion patterns make
// a swapped batch index visible.
TEST(AlignerWrist, AlignsAllDetectionsInOneRun) {
  dz_test::NetworkScript& script = ScriptModel(kPoints, 3, kSide, true);
  WristPackage package(R"({"has_occlusion": true})", PoseParam().dump());
  AlignerWrist aligner(package.get(), nullptr);
  const std::vector<Wrist> wrists = {MakeWrist(100, 80, 40, 0.2f), MakeWrist(220, 90, 50, -0.4f),
                                     MakeWrist(60, 60, 30)};
  // The middle wrist has label 1 and is cropped mirrored, so one batch mixes both orientations and
  // each result needs its own matrix.
  const std::vector<int> labels = {0, 1, 0};
  // Occlusion pairs: point j of wrist i is (a, b) = (j, 2) for wrist 0;
  // equal values mark a point occluded.
  std::vector<std::vector<Vec2>> pairs(3, std::vector<Vec2>(kPoints, Vec2{1, 0}));
  // The default pair (1, 0) means visible. Wrist 0 gets (0, 2), (1, 2), (2, 2), (3, 2) and so on,
  // so the first value is at or below the second for points 0 to 2 only.
  for (int j = 0; j < kPoints; ++j) pairs[0][j] = {static_cast<float>(j), 2.0f};
  pairs[1][5] = {0.5f, 0.5f};
  const std::vector<Wrist> patch = InPatches(wrists, labels, WristCropKind::kDetection);
  script.runs = {Outputs(patch, {0.05f, 0.2f, 0.9f}, &pairs)};

  Frame frame(320, 240);
  std::vector<cv_rect_t> rects;
  for (const Wrist& w : wrists) rects.push_back(DetectionRect(w));
  std::vector<landmarks_result> results(3);
  landmarks_result* out[] = {&results[0], &results[1], &results[2]};
  aligner.AlignDetections(frame.get(), rects, labels, out);

  // One recorded input with a first dimension of 3 proves that the wrists share a single run
  // instead of taking one run each.
  ASSERT_EQ(script.inputs.size(), 1u);
  EXPECT_EQ(script.inputs[0][0].shape, (std::array<int, 4>{3, 3, kSide, kSide}));
  const float cls[] = {0.05f, 0.2f, 0.9f};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const landmarks_result& r = results[static_cast<size_t>(i)];
    // Key points back in the frame where the wrist is; patch points kept.
    ExpectPoints(PointsOf(r.points), wrists[static_cast<size_t>(i)], 2e-3f);
    // Patch points must equal the scripted output exactly. The frame points above get a tolerance,
    // because they went through the inverse mapping in float arithmetic.
    ExpectPoints(PointsOf(r.extra_points), patch[static_cast<size_t>(i)], 0.0f);
    for (const landmark_point& p : r.points) EXPECT_EQ(p.z, 0.0f);
    ASSERT_EQ(r.matrix.size(), 9u);
    // The stored matrix leads from the frame to the patch. With zero tolerance it has to be the
    // very matrix that InPatches computed for this wrist.
    ExpectPoints(Map(r.matrix.data(), wrists[static_cast<size_t>(i)]),
                 patch[static_cast<size_t>(i)], 0.0f);
    EXPECT_EQ(r.input_width, kSide);
    EXPECT_FLOAT_EQ(r.score, cls[i]);
    ASSERT_EQ(r.occlusion.size(), static_cast<size_t>(kPoints));
  }
  // Occlusion is 1 where the first value of the pair does not exceed the second: points 0, 1 and 2
  // against 2. Point 2 is the tie.
  EXPECT_EQ(results[0].occlusion, (std::vector<uint8_t>{1, 1, 1, 0, 0, 0, 0, 0}));
  // The pair (0.5, 0.5) is a tie and counts as occluded, while its neighbour, point 4, still has
  // (1, 0) and stays visible.
  EXPECT_EQ(results[1].occlusion[5], 1);
  EXPECT_EQ(results[1].occlusion[4], 0);
}

// The outputs can be judged only once the network has run, so the aligner is constructed normally
// in each case and the error comes from AlignDetections, with code -4 instead of the constructor's
// -8.
TEST(AlignerWrist, ChecksTheNetworkOutputs) {
  const Wrist w = MakeWrist(100, 80, 40);
  const std::vector<Wrist> patch = InPatches({w}, {0}, WristCropKind::kDetection);
  struct Case {
    const char* what;
    std::vector<dz_test::ScriptedBlob> outputs;
    bool occlusion;
  };
  // Two items answer a batch of one, which must not pass just because the first item could be
  // used.
  std::vector<dz_test::ScriptedBlob> two_items = Outputs({patch[0], patch[0]}, {0.1f, 0.1f});
  std::vector<dz_test::ScriptedBlob> short_points = Outputs(patch, {0.1f});
  // Two values short: with eight points this is 14 instead of 16, so the last point has no
  // coordinates.
  short_points[0] = dz_test::MakeBlob("points", {1, 2 * kPoints - 2, 1, 1});
  std::vector<dz_test::ScriptedBlob> no_cls = Outputs(patch, {0.1f});
  // The output exists but has zero channels, so there is no score to read. Checking only the
  // number of outputs would miss it.
  no_cls[1] = dz_test::MakeBlob("cls", {1, 0, 1, 1});
  std::vector<dz_test::ScriptedBlob> narrow_pairs = Outputs(patch, {0.1f});
  // Seven pairs for eight points: reading one pair for each point would run past the end of this
  // output.
  narrow_pairs.push_back(dz_test::MakeBlob("occlusion", {1, kPoints - 1, 2, 1}));
  const Case cases[] = {{"one output", {Outputs(patch, {0.1f})[0]}, false},
                        {"no occlusion output", Outputs(patch, {0.1f}), true},
                        {"batch of two for one wrist", two_items, false},
                        {"short point output", short_points, false},
                        {"empty classification output", no_cls, false},
                        {"fewer occlusion pairs than points", narrow_pairs, true}};
  Frame frame(320, 240);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dz_test::NetworkScript& script = ScriptModel();
    // The occlusion output is requested only in the cases about it. The others would otherwise
    // fail for lacking it and no longer test their own defect.
    WristPackage package(c.occlusion ? R"({"has_occlusion": true})" : "{}", PoseParam().dump());
    AlignerWrist aligner(package.get(), nullptr);
    script.runs = {c.outputs};
    landmarks_result r;
    landmarks_result* out[] = {&r};
    try {
      aligner.AlignDetections(frame.get(), {DetectionRect(w)}, {0}, out);
      ADD_FAILURE() << "accepted";
    } catch (const CV_Common_Exception& e) {
      EXPECT_EQ(e.code(), -4);
    }
  }
}

TEST(AlignerWrist, BatchAlignmentMirrorsAndGreyFramesAreAlignedInColour) {
  dz_test::NetworkScript& script = ScriptModel();
  WristPackage package("{}", PoseParam().dump());
  AlignerWrist aligner(package.get(), nullptr);
  const Wrist w = MakeWrist(100, 80, 40);
  // AlignBatch aligns as label 2: the detection crop mirrors every label but 0.
  const std::vector<Wrist> mirrored = InPatches({w}, {1}, WristCropKind::kDetection);
  script.runs = {Outputs(mirrored, {0.1f})};
  Frame grey(200, 160, CV_PIX_FMT_GRAY8);
  landmarks_result r;
  landmarks_result* out[] = {&r};
  // This call takes no labels. The points come back at the wrist only if the crop is undone with
  // the same mirroring that produced the scripted output.
  aligner.AlignBatch(grey.get(), {DetectionRect(w)}, out, 90);
  ExpectPoints(PointsOf(r.points), w, 2e-3f);
  // The grey frame reached the network as three equal planes.
  const dz_test::RecordedInput& in = script.inputs.at(0).at(0);
  const size_t plane = kSide * kSide;
  // The input is planar, so the same pixel lies one and two plane sizes further on in the other
  // channels. Every 37th pixel is sampled to keep the number of checks small.
  for (size_t i = 0; i < plane; i += 37) {
    EXPECT_EQ(in.FloatAt(i), in.FloatAt(plane + i));
    EXPECT_EQ(in.FloatAt(i), in.FloatAt(2 * plane + i));
  }
  aligner.ReleaseNet();
  EXPECT_EQ(script.releases, 1);
}

// A wrist whose crop cannot be built is left out of the batch without failing the others. Too few
// key points on a tracked wrist are an error of the caller instead, and throw.
TEST(AlignerWrist, UnusableWristsAreNotRun) {
  dz_test::NetworkScript& script = ScriptModel();
  WristPackage package("{}", PoseParam().dump());
  AlignerWrist aligner(package.get(), nullptr);
  Frame frame(200, 160);
  const Wrist w = MakeWrist(100, 80, 40);
  // Only one item is scripted although two wrists are passed. Running both would make the output
  // batch size wrong and raise the -4 error.
  script.runs = {Outputs(InPatches({w}, {0}, WristCropKind::kDetection), {0.1f})};
  std::vector<landmarks_result> r(2);
  // Stale points from an earlier use, so the test can tell a cleared result from one that was
  // merely skipped.
  r[0].points.resize(3);
  landmarks_result* out[] = {&r[0], &r[1]};
  // The first rectangle has no extent, with left equal to right and top equal to bottom, so no
  // patch can be cut from it.
  aligner.AlignDetections(frame.get(), {cv_rect_t{50, 50, 50, 50}, DetectionRect(w)}, {0, 0}, out);
  EXPECT_TRUE(r[0].points.empty());
  EXPECT_TRUE(r[0].matrix.empty());
  EXPECT_EQ(r[0].score, std::numeric_limits<float>::infinity());
  // Item 0 of the batch belongs to result 1 here, so outputs have to be assigned by the wrists
  // that were kept and not by their position in the batch.
  EXPECT_EQ(r[1].points.size(), static_cast<size_t>(kPoints));
  EXPECT_EQ(script.inputs.at(0).at(0).shape[0], 1);

  // Tracked wrists need four key points.
  WristTarget target;
  // One point fewer than the four required. The failure is std::out_of_range, which a handler for
  // CV_Common_Exception alone would not catch.
  target.result.points.resize(3);
  WristTarget* targets[] = {&target};
  landmarks_result* results[] = {&target.result};
  EXPECT_THROW(aligner.AlignTracked(frame.get(), targets, {0}, results, 1), std::out_of_range);
  landmarks_result one;
  // The rectangle is taken from P0 and P1, so a single point is one too few.
  one.points.resize(1);
  landmarks_result* single[] = {&one};
  EXPECT_THROW(AlignerWrist::RectFromKeyPoints(single, targets, 1), std::out_of_range);
}

// A tracked wrist's rect is its previous line P0 to P1, from P1 for a wrist
// of label 1 (the mirrored side).
TEST(AlignerWrist, TrackedWristsTakeTheRectOfTheirPreviousLine) {
  dz_test::NetworkScript& script = ScriptModel();
  WristPackage package("{}", PoseParam().dump());
  AlignerWrist aligner(package.get(), nullptr);
  Frame frame(200, 160);
  const Wrist w = MakeWrist(100, 80, 40);  // P0 (80, 80), P1 (120, 80)
  const struct {
    int label;
    cv_rect_t rect;
  } cases[] = {{0, {80, 80, 120, 80}}, {1, {120, 80, 80, 80}}};
  for (const auto& c : cases) {
    // The expected patch uses the tracking crop, which is built from the key points themselves,
    // and the label of the case, so that the scripted output fits the crop the aligner makes.
    script.runs = {Outputs(InPatches({w}, {c.label}, WristCropKind::kTracking), {0.1f})};
    // Both cases share one script. Dropping the recorded input of the previous case lets this one
    // start again at the first scripted run.
    script.inputs.clear();
    WristTarget target;
    for (const Vec2& p : w) target.result.points.push_back({p.x, p.y, 0.f});
    WristTarget* targets[] = {&target};
    // The result to be written is also the one holding the previous key points, so the aligner has
    // to take the rectangle and the crop from them before it overwrites them.
    landmarks_result* results[] = {&target.result};
    aligner.AlignTracked(frame.get(), targets, {c.label}, results, 1);
    // For label 1 left is 120 and right is 80. The rectangle carries the direction of a line and
    // is not sorted, so code that reads it cannot assume a positive width.
    const cv_rect_t& r = target.detect_result.rect;
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
              std::vector<int>({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
        << c.label;
  }
}

// Smoothing pulls a point towards its previous position when the movement is small and leaves
// larger movements alone. Each axis is weighed separately, as the case with large x and small y
// shows.
TEST(AlignerWrist, SmoothsSmallMovements) {
  // Previous P0 = (0, 0), P1 = (40, 0): with beta 0.2 the threshold is
  // 40 * 0.25 * 0.2 = 2 pixels.
  auto pts = [](std::initializer_list<Vec2> v) {
    std::vector<landmark_point> out;
    // The fixed z of 7 lets the loop below check that smoothing leaves the depth unchanged.
    for (const Vec2& p : v) out.push_back({p.x, p.y, 7.0f});
    return out;
  };
  const std::vector<landmark_point> q = pts({{0, 0}, {40, 0}, {0, 30}});
  struct Case {
    const char* what;
    std::vector<landmark_point> p;
    float beta;
    std::vector<landmark_point> want;
  };
  // x moved by 0.5 everywhere: hx = 2 - 0.5 = 1.5, wx = 1/3; y still: wy = 0.
  const float bx = 0.5f / 1.5f * 0.5f;
  // bx is about 0.167: with a weight of 1/3 the point keeps a third of its 0.5 movement, and P1
  // ends at 40.167. In the last case hx is 2.075 - 0.75 = 1.325, so the movement of 1.5 lies
  // beyond it and stays whole.
  const Case cases[] = {
      {"no movement", q, 0.2f, q},
      {"beta 0 keeps the new points", pts({{0.5f, 0}, {40.5f, 0}, {0.5f, 30}}), 0.0f,
       pts({{0.5f, 0}, {40.5f, 0}, {0.5f, 30}})},
      {"small x movement", pts({{0.5f, 0}, {40.5f, 0}, {0.5f, 30}}), 0.2f,
       pts({{bx, 0}, {40 + bx, 0}, {bx, 30}})},
      {"large movement", pts({{5, 6}, {45, 6}, {5, 36}}), 0.2f, pts({{5, 6}, {45, 6}, {5, 36}})},
      {"large x, small y", pts({{5, 0.5f}, {45, 0.5f}, {5, 30.5f}}), 0.2f,
       pts({{5, bx}, {45, bx}, {5, 30 + bx}})},
      // P1 alone moves 1.5: threshold 41.5 * 0.05 = 2.075, hx = 2.075 - 0.75;
      // a point that moved more than hx is taken as it is, not beyond.
      {"one point moved past hx", pts({{0, 0}, {41.5f, 0}, {0, 30}}), 0.2f,
       pts({{0, 0}, {41.5f, 0}, {0, 30}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SmoothKeyPoints changes its first argument in place, so it gets a copy of the case's points.
    std::vector<landmark_point> p = c.p;
    AlignerWrist::SmoothKeyPoints(p, q, c.beta);
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_NEAR(p[i].x, c.want[i].x, 1e-5) << i;
      EXPECT_NEAR(p[i].y, c.want[i].y, 1e-5) << i;
      EXPECT_EQ(p[i].z, 7.0f);
    }
  }
}

TEST(AlignerWrist, RandomWeightNetworkOnThePhotograph) {
  // A landmark network of the contract's shapes with random weights on the
  // inference engine: two wrists in one run give what each gives alone.
  detect_test::Net net("data", {1, 3, 48, 48});
  // Kernel 4 with stride 4 turns 48 x 48 into 12 x 12. The kernels of 12 below then cover that
  // whole map and leave 1 x 1, so the point output has one channel for each coordinate.
  net.Conv("conv1", "data", 3, 8, 4, 4, 0);
  net.Relu("conv1");
  net.Conv("out0_points", "conv1", 8, 2 * kPoints, 12, 1, 0);
  net.Conv("out1_cls", "conv1", 8, 2, 12, 1, 0);
  std::vector<gx_model::ModelFile> entries = {
      dz_test::MakeEntry("param", gx_model::Custom, {"param.json"}),
      dz_test::MakeEntry("pose_param", gx_model::Custom, {"pose.json"})};
  std::vector<dz_test::TarMember> members = {{"param.json", "{}"},
                                             {"pose.json", PoseParam().dump()}};
  detect_test::AddNet("model", net, &entries, &members);
  const std::string bytes = dz_test::WritePackage(dz_test::MakeMeta("M_Wrist_engine", entries),
                                                  members);
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  // Stops the test here, as everything below needs a loaded package.
  ASSERT_EQ(package.LoadFromMemory(b, b + bytes.size()), 0);
  AlignerWrist aligner(&package, nullptr);
  ASSERT_EQ(aligner.GetAlignmentPointCount(), kPoints);

  std::vector<uint8_t> rgb = velrix_test::photo_rgb(320, 240);
  ASSERT_FALSE(rgb.empty());
  cv_image_t photo{};
  photo.data = rgb.data();
  photo.pixel_format = CV_PIX_FMT_RGB888;
  photo.width = 320;
  photo.height = 240;
  photo.stride = 320 * 3;
  // The wrists differ in place, size and tilt, so their patches and outputs differ too.
  const std::vector<cv_rect_t> rects = {DetectionRect(MakeWrist(120, 100, 50)),
                                        DetectionRect(MakeWrist(200, 140, 70, 0.5f))};
  std::vector<landmarks_result> both(2), alone(2);
  landmarks_result* pair[] = {&both[0], &both[1]};
  aligner.AlignDetections(&photo, rects, {0, 1}, pair);
  for (size_t i = 0; i < 2; ++i) {
    landmarks_result* one[] = {&alone[i]};
    // The label must be the same as in the joint run, 0 for the first and 1 for the second.
    // Otherwise the crop would be mirrored differently and the outputs could not be compared.
    aligner.AlignDetections(&photo, {rects[i]}, {static_cast<int>(i)}, one);
  }
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(both[i].points.size(), static_cast<size_t>(kPoints));
    EXPECT_TRUE(std::isfinite(both[i].score));
    // A small tolerance, because float sums may be rounded differently for a batch of two than for
    // a single item.
    EXPECT_NEAR(both[i].score, alone[i].score, 1e-4f);
    for (size_t j = 0; j < both[i].points.size(); ++j) {
      // Random weights put the points anywhere, so no position is expected in the frame, only
      // finite numbers. The comparison uses the patch points, which the mapping back does not
      // touch.
      EXPECT_TRUE(std::isfinite(both[i].points[j].x) && std::isfinite(both[i].points[j].y));
      EXPECT_NEAR(both[i].extra_points[j].x, alone[i].extra_points[j].x, 1e-4f);
      EXPECT_NEAR(both[i].extra_points[j].y, alone[i].extra_points[j].y, 1e-4f);
    }
  }
  // The two wrists differ, so a mixed-up batch index would show.
  EXPECT_NE(both[0].extra_points[0].x, both[1].extra_points[0].x);
}
