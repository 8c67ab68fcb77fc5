// The occlusion aligner with scripted networks (outputs chosen by the test,
// inputs recorded) and once on the inference engine with random weights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "AlignerOcclusion.h"
#include "face/vizov/AlignerCommon.h"
#include "AffineTransform2D.h"
#include "detect_test_kit.h"
#include "face_kit.h"
#include "imgproc/cv_common_exception.h"
#include "package_writer.h"
#include "random_net.h"

namespace aligner_occlusion_test {
namespace {

using detect_test::json;
using dz_test::MakeBlob;
using dz_test::ScriptedBlob;
using face_test::Blob;
using vizov::AlignerOcclusion;
using vizov::landmarks_result;

// Height and width of the default scripted input. Patch coordinates run from 0 to 32, so patch
// point (32, 32) lands on the far corner of the crop, and a box 60 pixels wide gives 60 / 32 =
// 1.875 image pixels per patch unit.
constexpr int kSide = 32;

// Four (x, y) pairs in patch pixels of the 32 x 32 input. The tests that use it script a "points"
// blob of 8 values per face, x and y in turn, so a change in the number of pairs has to be carried
// into those blobs.
json MeanPose() { return json::array({{8, 8}, {24, 8}, {16, 20}, {16, 26}}); }

// The smallest settings the tests start from. With has_score set, the score blob has to follow the
// points blob in a scripted run. No crop_ratio is given, so crops are the bare squares unless a
// test adds one.
json Settings() {
  return {{"mean_pose", MeanPose()}, {"has_score", true}, {"align_threshold", 0.3}};
}

// Shared setup: a test scripts the network "align", builds an aligner over a one-network package,
// then reads back the inputs the network recorded. The package belongs to the fixture while the
// aligner belongs to the test. Another Make replaces package_, so a test runs just the newest
// aligner it has made.
class OcclusionTest : public detect_test::ScriptedTest {
 protected:
  // An aligner over a package whose "param" is `settings` and whose network
  // "align" answers with `runs`.
  std::unique_ptr<AlignerOcclusion> Make(const json& settings,
                                         std::vector<std::vector<ScriptedBlob>> runs,
                                         std::array<int, 4> input = {1, 3, kSide, kSide},
                                         int mode = 0) {
    // The script is filled in before the package and the aligner exist, because the constructor
    // already judges the input and output shapes; the refusal tests depend on this. Script returns
    // a reference, so tests can go on reading or changing the same script after Make.
    dz_test::NetworkScript& s = Script("align");
    // The order is batch, channels, height, width: {1, 3, 24, 32} is 32 wide and 24 high.
    s.input_shape = input;
    s.runs = std::move(runs);
    // The settings travel as JSON text, so each test also goes through the parser of the "param"
    // entry and not just through the aligner.
    package_ = std::make_unique<detect_test::Package>(
        "M_Align", std::vector<std::pair<std::string, std::string>>{{"param", settings.dump()}},
        std::vector<std::string>{"align"});
    return std::make_unique<AlignerOcclusion>(package_->get(), mode);
  }
  // Gives the code of the exception that building the aligner throws, or 0 when it is built. An
  // exception of an unrelated type is not caught and fails the test. The aligner itself is dropped
  // at once.
  int RefusalCode(const json& settings, std::vector<std::vector<ScriptedBlob>> runs,
                  std::array<int, 4> input = {1, 3, kSide, kSide}) {
    try {
      // GoogleTest allows one stderr capture at a time, so the capture has to be ended on the
      // normal path and in the handler alike; otherwise the next call would abort the test
      // program.
      testing::internal::CaptureStderr();
      Make(settings, std::move(runs), input);
      testing::internal::GetCapturedStderr();
    } catch (const CV_Common_Exception& e) {
      testing::internal::GetCapturedStderr();
      return e.code();
    }
    return 0;
  }
  // Declared before frame_, which is built over these bytes: members are initialised in the order
  // of declaration.
  std::vector<uint8_t> photo_ = detect_test::PhotoBgr(160, 120);
  cv_image_t frame_ = detect_test::ImageOver(photo_, 160, 120, CV_PIX_FMT_BGR888);
  std::unique_ptr<detect_test::Package> package_;
};

// Covers the whole record for a batch of two: points, score, occlusion and eyes come from outputs
// 0 to 3 in that order, and each face reads its own row.
TEST_F(OcclusionTest, TwoFacesGetPointsScoresOcclusionAndEyes) {
  json settings = Settings();
  settings["has_occlusion"] = true;
  settings["has_eye_score"] = true;
  settings["eye_threshold"] = 0.5;
  // With ln 3 the softmax gives round numbers: logits (0, ln 3) make the visible share 3 / (1 + 3)
  // = 0.75, the swapped pair makes 0.25, and equal logits make 0.5.
  const float e = std::log(3.f);
  auto aligner = Make(settings,
                      {{Blob("points", {2, 8, 1, 1}, {0, 0, 32, 0, 0, 32, 16, 16,  //
                                                     8, 8, 8, 8, 8, 8, 8, 8}),
                        Blob("score", {2, 1, 1, 1}, {0.9f, 0.7f}),
                        // (occluded, visible) logits of 3 of the 4 points.
                        Blob("occlusion", {2, 3, 2, 1}, {0, e, e, 0, 1, 1, 0, 0, 0, 0, 0, 0}),
                        Blob("eyes", {2, 4, 1, 1}, {0, 0.25f, 0, 0.75f, 0, 0.5f, 0, 0.5f})}});
  EXPECT_EQ(aligner->GetAlignmentPointCount(), 4);
  EXPECT_EQ(aligner->GetSupportedFormats(), (std::vector<int>{0, 5, 4, 7, 6}));
  EXPECT_FLOAT_EQ(aligner->GetAlignThreshold(), 0.3f);
  landmarks_result a, b;
  landmarks_result* results[] = {&a, &b};
  // The second box is squared to {5, 10, 45, 50}.
  aligner->AlignBatch(&frame_, {cv_rect_t{30, 20, 90, 80}, cv_rect_t{10, 10, 40, 50}}, results, 0);

  // First run, first input. Both faces go through in one run, so the batch is 2 although the
  // script declares an input with batch 1.
  const auto& in = Script("align").inputs.at(0).at(0);
  EXPECT_EQ(in.shape, (std::array<int, 4>{2, 3, kSide, kSide}));
  EXPECT_EQ(in.type, sdk_cv::ELEM_F32);
  // The first box is already a square of side 60, so patch (16, 16) maps to (30 + 16 * 1.875, 20 +
  // 16 * 1.875) = (60, 50), and the patch corners map to the box corners.
  const float expect_a[4][2] = {{30, 20}, {90, 20}, {30, 80}, {60, 50}};
  ASSERT_EQ(a.points.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a.points[i].x, expect_a[i][0], 1e-3);
    EXPECT_NEAR(a.points[i].y, expect_a[i][1], 1e-3);
  }
  // Side 40 over 32 patch units is 1.25 pixels per unit: 5 + 8 * 1.25 = 15 in x and 10 + 8 * 1.25
  // = 20 in y.
  EXPECT_NEAR(b.points[0].x, 5 + 8 * 40.f / 32, 1e-3);
  EXPECT_NEAR(b.points[0].y, 10 + 8 * 40.f / 32, 1e-3);
  // Patch coordinates stay in extra_points; the matrix maps image to patch.
  EXPECT_EQ(a.extra_points[1].x, 32.f);
  ASSERT_EQ(a.matrix.size(), 9u);
  // The matrix runs the other way from the points: its x scale is 32 / 60 and its x offset -16, so
  // the box's right edge at 90 gives 48 - 16 = 32.
  EXPECT_NEAR(a.matrix[0] * 90 + a.matrix[1] * 80 + a.matrix[2], 32.f, 1e-4);
  EXPECT_EQ(a.input_width, kSide);
  EXPECT_FLOAT_EQ(a.score, 0.9f);
  EXPECT_FLOAT_EQ(b.score, 0.7f);
  // A flag of 1 means visible. The third point, with a share of exactly 0.5, still counts as
  // visible; the second, with 0.25, does not.
  EXPECT_EQ(a.occlusion, (std::vector<uint8_t>{1, 0, 1, 1}));
  EXPECT_NEAR(a.point_scores[0], 0.75f, 1e-6);
  EXPECT_NEAR(a.point_scores[1], 0.25f, 1e-6);
  EXPECT_NEAR(a.point_scores[2], 0.5f, 1e-6);
  EXPECT_EQ(a.point_scores[3], 1.f);  // past the occlusion output: visible
  // The eye values are channels 1 and 3, remapped so that the threshold 0.5 lands on 0.8: 0.25
  // becomes 0.8 * 0.25 / 0.5 = 0.4, 0.75 becomes 0.8 + 0.2 * 0.25 / 0.5 = 0.9, and 0.5 itself
  // becomes 0.8.
  EXPECT_NEAR(a.eye_score_1, 0.4f, 1e-6);
  EXPECT_NEAR(a.eye_score_2, 0.9f, 1e-6);
  EXPECT_NEAR(b.eye_score_1, 0.8f, 1e-6);
  EXPECT_EQ(a.mouth_score, 0.f);  // no mouth output
}

// Three Align calls on one record. Each call starts from the points and matrix the call before
// left there, so their order matters.
TEST_F(OcclusionTest, AlignKeepsTheCropForSmallMovesAndRecropsForLargeOnes) {
  // The network answers with the mean pose, so the face stays where it is.
  auto aligner = Make(Settings(), {{Blob("points", {1, 8, 1, 1}, {8, 8, 24, 8, 16, 20, 16, 26}),
                                    Blob("score", {1, 1, 1, 1}, {1.f})}});
  landmarks_result r;
  // The mean pose doubled and moved by (40, 30). The crop that brings it back onto the pose
  // therefore has scale 0.5, and the first point sits at 40 + 2 * 8 = 56 in x.
  for (const auto& p : MeanPose()) r.points.push_back({40.f + 2.f * p[0].get<float>(), 30.f + 2.f * p[1].get<float>(), 5.f});
  r.matrix = {1, 2, 3};  // not 9 values: starts from identity, so re-cropped
  landmarks_result* results[] = {&r};
  aligner->Align(&frame_, results, 1);
  EXPECT_NEAR(r.points[0].x, 56.f, 1e-3);
  EXPECT_NEAR(r.points[3].y, 82.f, 1e-3);
  // A copy, because the following Align calls write to the record's matrix.
  const std::vector<float> first_matrix = r.matrix;
  EXPECT_NEAR(first_matrix[0], 0.5f, 1e-5);
  for (auto& p : r.points) p.x += 0.3f;
  aligner->Align(&frame_, results, 1);
  // The kept crop has just mapped the network's answer back to the starting points, so the earlier
  // 0.3 is gone and the face is now exactly 10 pixels from where the first crop was fitted.
  for (auto& p : r.points) p.x += 10.f;
  aligner->Align(&frame_, results, 1);
  const auto& inputs = Script("align").inputs;
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0][0].bytes, inputs[1][0].bytes);  // 0.3 px: the same crop
  EXPECT_NE(inputs[1][0].bytes, inputs[2][0].bytes);  // 10 px: a new crop
  // At scale 0.5 a move of 10 image pixels is 5 patch pixels, taken off the x offset. Had the 0.3
  // pixel stayed in the points, the offset would differ by another 0.15 and miss the tolerance.
  EXPECT_NEAR(r.matrix[2], first_matrix[2] - 5.f, 1e-3);
}

// A fit in the held crop warps the very patch the fit was made from and maps
// the points back through the same matrix; a record without a whole 3 x 3
// matrix, or with a singular one, is refused with -1.
TEST_F(OcclusionTest, AlignInCropsFitsInTheCropTheResultWasFittedIn) {
  // The run is scripted twice with the same answer, so a difference between the two results can
  // come from the crop but not from the network.
  const std::vector<ScriptedBlob> run = {Blob("points", {1, 8, 1, 1}, {0, 0, 32, 0, 0, 32, 16, 16}),
                                         Blob("score", {1, 1, 1, 1}, {0.9f})};
  auto aligner = Make(Settings(), {run, run});
  landmarks_result first;
  landmarks_result* results[] = {&first};
  aligner->AlignBatch(&frame_, {cv_rect_t{30, 20, 90, 80}}, results, 0);
  // The copy carries the first fit's matrix, the one input AlignInCrops needs for its crop. Points
  // and score are then cleared, so the checks below pass just when the second fit writes them.
  landmarks_result again = first;
  again.points.assign(4, vizov::landmark_point{});
  again.score = 0.f;
  landmarks_result* redo[] = {&again};
  aligner->AlignInCrops(&frame_, redo, 1);
  const auto& inputs = Script("align").inputs;
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_LE(face_test::PatchDifference(inputs[0][0], inputs[1][0]), 0.05f);  // rounding: 0.1 px off gives 0.5
  ASSERT_EQ(again.points.size(), first.points.size());
  for (size_t i = 0; i < first.points.size(); ++i) {
    EXPECT_NEAR(again.points[i].x, first.points[i].x, 1e-4) << i;
    EXPECT_NEAR(again.points[i].y, first.points[i].y, 1e-4) << i;
  }
  EXPECT_EQ(again.matrix, first.matrix);
  EXPECT_FLOAT_EQ(again.score, 0.9f);
  // Too few values first, then the right count with no inverse: points could not be mapped back to
  // the image through nine zeros.
  for (const std::vector<float>& matrix : {std::vector<float>{1, 2, 3}, std::vector<float>(9, 0.f)}) {
    again.matrix = matrix;
    EXPECT_EQ(face_test::ThrownCode([&] { aligner->AlignInCrops(&frame_, redo, 1); }), -1) << matrix.size();
  }
  // The variable inputs is a reference into the script, so a run made by either refused call would
  // show up in this count.
  EXPECT_EQ(inputs.size(), 2u);  // neither refusal ran the network
}

// A stored matrix without an inverse is no crop: it starts from identity like
// a matrix that is not 9 values, and the record stays usable.
TEST_F(OcclusionTest, AStoredSingularMatrixStartsFromIdentity) {
  const std::vector<ScriptedBlob> run = {Blob("points", {1, 8, 1, 1}, {8, 8, 24, 8, 16, 20, 16, 26}),
                                         Blob("score", {1, 1, 1, 1}, {1.f})};
  // One scripted run for each of the three Align calls below.
  auto aligner = Make(Settings(), {run, run, run});
  landmarks_result short_matrix, zeros;
  for (const auto& p : MeanPose()) {
    short_matrix.points.push_back({40.f + 2.f * p[0].get<float>(), 30.f + 2.f * p[1].get<float>(), 0.f});
  }
  // Both records get the same points and differ in their stored matrix alone. If both start from
  // identity they take the same path, which is why the comparisons below are exact.
  zeros.points = short_matrix.points;
  short_matrix.matrix = {1, 2, 3};
  zeros.matrix.assign(9, 0.f);
  landmarks_result* first[] = {&short_matrix};
  landmarks_result* second[] = {&zeros};
  aligner->Align(&frame_, first, 1);
  aligner->Align(&frame_, second, 1);
  ASSERT_EQ(zeros.points.size(), short_matrix.points.size());
  for (size_t i = 0; i < zeros.points.size(); ++i) {
    EXPECT_EQ(zeros.points[i].x, short_matrix.points[i].x) << i;
    EXPECT_EQ(zeros.points[i].y, short_matrix.points[i].y) << i;
  }
  EXPECT_EQ(zeros.matrix, short_matrix.matrix);
  // The second Align replaced the nine zeros with the crop it fitted, so this call starts from a
  // usable matrix.
  EXPECT_NO_THROW(aligner->Align(&frame_, second, 1));
  EXPECT_TRUE(std::isfinite(zeros.points[0].x));
}

// Visibility of logits far from zero: the ratio, not the overflow of exp.
TEST_F(OcclusionTest, LargeOcclusionLogitsGiveFiniteScores) {
  json settings = Settings();
  settings["has_occlusion"] = true;
  // As floats, exp(100), exp(90) and exp(91) overflow to infinity and exp(-110) drops to zero, so
  // a plain exp(v) / (exp(o) + exp(v)) would give infinity over infinity or 0 / 0. What counts is
  // the difference within each pair: 0, 0, +1 and -1.
  auto aligner = Make(settings, {{Blob("points", {1, 8, 1, 1}, {8, 8, 24, 8, 16, 20, 16, 26}),
                                  Blob("score", {1, 1, 1, 1}, {1.f}),
                                  Blob("occlusion", {1, 4, 2, 1}, {100, 100, -110, -110, 90, 91, 91, 90})}});
  landmarks_result r;
  landmarks_result* results[] = {&r};
  aligner->AlignBatch(&frame_, {cv_rect_t{30, 20, 90, 80}}, results, 0);
  ASSERT_EQ(r.point_scores.size(), 4u);
  const float e = std::exp(-1.f);
  // The visible shares of the four pairs: 0.5 for the two equal ones, then about 0.731 where
  // visible leads by 1 and about 0.269 where it trails by 1.
  const float want[4] = {0.5f, 0.5f, 1.f / (e + 1.f), e / (1.f + e)};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.point_scores[i], want[i], 1e-6) << i;
}

TEST_F(OcclusionTest, ANetworkWithoutOutputsLosesTheFace) {
  json settings = Settings();
  settings["has_occlusion"] = true;
  settings["has_eye_score"] = true;
  settings["has_mouth_score"] = true;
  // Two runs: the first has the five outputs the settings ask for, the second has none. The
  // aligner is still built, and the loss shows up when the second run is read.
  auto aligner = Make(settings, {{Blob("points", {1, 8, 1, 1}, {}), Blob("score", {1, 1, 1, 1}, {1.f}),
                                  Blob("occ", {1, 4, 2, 1}, {}), Blob("eyes", {1, 4, 1, 1}, {}),
                                  Blob("mouth", {1, 1, 1, 1}, {0.9f})},
                                 {}});
  landmarks_result r;
  landmarks_result* results[] = {&r};
  aligner->AlignBatch(&frame_, {cv_rect_t{30, 20, 90, 80}}, results, 0);
  EXPECT_EQ(r.score, 1.f);
  // The same record is passed again, so the checks also show that a lost face overwrites the
  // values the first run left, such as the score of 1.
  aligner->AlignBatch(&frame_, {cv_rect_t{30, 20, 90, 80}}, results, 0);
  EXPECT_EQ(r.score, 0.f);
  // A lost face is marked visible at each point, not occluded.
  EXPECT_EQ(r.occlusion, std::vector<uint8_t>(4, 1));
  EXPECT_EQ(r.eye_score_1, 0.f);
  EXPECT_EQ(r.mouth_score, 0.f);
  // The zero points still go through the crop transform.
  ASSERT_EQ(r.points.size(), 4u);
  // Patch point (0, 0) is the corner of the crop, which is the left edge of the box, 30.
  EXPECT_NEAR(r.points[0].x, 30.f, 1e-4);
  // No rectangles: no run.
  aligner->AlignBatch(&frame_, {}, results, 0);
  EXPECT_EQ(Script("align").inputs.size(), 2u);
  // An occlusion output of one value per point, not a logit pair: lost too.
  auto short_occlusion = Make(settings, {{Blob("points", {1, 8, 1, 1}, {}), Blob("score", {1, 1, 1, 1}, {1.f}),
                                          Blob("occ", {1, 4, 1, 1}, {}), Blob("eyes", {1, 4, 1, 1}, {}),
                                          Blob("mouth", {1, 1, 1, 1}, {0.9f})}});
  testing::internal::CaptureStderr();
  short_occlusion->AlignBatch(&frame_, {cv_rect_t{30, 20, 90, 80}}, results, 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.score, 0.f);
  EXPECT_EQ(r.occlusion, std::vector<uint8_t>(4, 1));
}

TEST_F(OcclusionTest, Int16InputKeepsTheLow16BitsOfTheTruncatedValue) {
  // A black grey frame and static normalisation put 40000.7 in every value.
  json settings = Settings();
  settings["is_int8"] = true;
  settings["is_int16"] = true;
  settings["normalize"] = "static";
  // One mean and one deviation are enough, since the input below has a single channel. A black
  // pixel becomes (0 + 40000.7) / 1.
  settings["norm_mean"] = {-40000.7};
  settings["norm_std"] = {1};
  auto aligner = Make(settings, {{Blob("points", {1, 8, 1, 1}, {}), Blob("score", {1, 1, 1, 1}, {1.f})}},
                      {1, 1, 8, 8});
  std::vector<uint8_t> black(64 * 64, 0);
  const cv_image_t grey = detect_test::ImageOver(black, 64, 64, CV_PIX_FMT_GRAY8);
  landmarks_result r;
  landmarks_result* results[] = {&r};
  aligner->AlignBatch(&grey, {cv_rect_t{10, 10, 40, 40}}, results, 0);
  const auto& in = Script("align").inputs.at(0).at(0);
  EXPECT_EQ(in.type, sdk_cv::ELEM_S16);
  // Copied out with memcpy because the recorded input is kept as raw bytes.
  int16_t v;
  std::memcpy(&v, in.bytes.data(), sizeof(v));
  // Truncation gives 40000, and its low 16 bits read as signed are 40000 - 65536 = -25536.
  // Rounding would end in -25535 and saturation in 32767, so the one value tells the three apart.
  EXPECT_EQ(v, -25536);
  // The patch points stay in extra_points: no second point set with integers.
  EXPECT_EQ(r.extra_points.size(), r.points.size());

  // "is_int16": false after "is_int8": true leaves both false.
  vizov::OcclusionSettings s;
  std::istringstream doc(R"({"mean_pose": [[0, 0]], "is_int8": true, "is_int16": false})");
  ASSERT_TRUE(vizov::read_occlusion_settings("param", doc, &s));
  EXPECT_FALSE(s.is_int8);
  EXPECT_FALSE(s.is_int16);
  // "crop_ratio" belongs to its file: a later file without it has none.
  std::istringstream with_ratio(R"({"mean_pose": [[0, 0]], "crop_ratio": 0.2})");
  ASSERT_TRUE(vizov::read_occlusion_settings("param", with_ratio, &s));
  EXPECT_FLOAT_EQ(s.crop_ratio, 0.2f);
  std::istringstream without(R"({"mean_pose": [[0, 0]]})");
  ASSERT_TRUE(vizov::read_occlusion_settings("param", without, &s));
  EXPECT_EQ(s.crop_ratio, 0.f);
}

TEST_F(OcclusionTest, RegionPointsAndTheirCountFollowTheRunMode) {
  json settings = Settings();
  settings["has_roi"] = true;
  settings["top_layer"] = "stage1";
  // Regions come after the main outputs as three pairs of a box blob and a point blob. Each region
  // has two points, so the total is 4 + 3 * 2 = 10.
  std::vector<ScriptedBlob> outputs = {Blob("points", {1, 8, 1, 1}, {}), Blob("score", {1, 1, 1, 1}, {1.f})};
  for (int j = 0; j < 3; ++j) {
    outputs.push_back(Blob("box", {1, 5, 1, 1}, {0, 10, 10, 34, 34}));
    outputs.push_back(Blob("pts", {1, 4, 1, 1}, {12, 24, 48, 0}));
  }
  for (int mode : {0, 1}) {
    auto aligner = Make(settings, {outputs}, {1, 3, kSide, kSide}, mode);
    // The count is the same in both modes, though a record from mode 1 holds just the 4 main
    // points. Callers have to size their loops by the record.
    EXPECT_EQ(aligner->GetAlignmentPointCount(), 10);
    landmarks_result r;
    landmarks_result* results[] = {&r};
    aligner->AlignBatch(&frame_, {cv_rect_t{30, 20, 90, 80}}, results, 0);
    if (mode == 1) {  // ran to "stage1": the main points only
      EXPECT_EQ(r.points.size(), 4u);
      continue;
    }
    ASSERT_EQ(r.extra_points.size(), 10u);  // patch coordinates
    // The region spans 10 to 34, a side of 24, and a point value of 48 reaches its far edge. (12,
    // 24) gives 10 + 24 * 12 / 48 = 16 in x and 10 + 24 * 24 / 48 = 22 in y.
    EXPECT_FLOAT_EQ(r.extra_points[4].x, 16.f);
    EXPECT_FLOAT_EQ(r.extra_points[4].y, 22.f);
    EXPECT_FLOAT_EQ(r.extra_points[5].x, 34.f);
    EXPECT_FLOAT_EQ(r.extra_points[5].y, 10.f);  // v 0: the region's top, not mirrored
    EXPECT_EQ(r.eye_score_1, 1.f);  // no eye output: both eyes open
    EXPECT_EQ(r.eye_score_2, 1.f);
    // Regions start at index 4 with two points each, so the third starts at 8. Mirrored x is
    // measured from the right edge: 34 - 6 = 28, and 34 - 24 = 10 for the second point.
    EXPECT_FLOAT_EQ(r.extra_points[8].x, 28.f);  // third region mirrored
    EXPECT_FLOAT_EQ(r.extra_points[9].x, 10.f);
  }
}

// "crop_ratio" widens the crop by that share of the square's side on every
// side, on both crop paths: patch corners land outside the rectangle.
TEST_F(OcclusionTest, CropRatioWidensTheCropOnBothPaths) {
  struct Case {
    float ratio;
    bool rotated;            // AlignRects at 0 degrees, else AlignBatch
    float x0, y0, x1, y1;    // the images of patch points (0, 0) and (32, 32)
  };
  // {30, 20, 90, 80} is a square: side 60, centre (60, 50).
  const Case cases[] = {{0.f, false, 30, 20, 90, 80},  {0.25f, false, 15, 5, 105, 95},
                        {0.5f, false, 0, -10, 120, 110}, {0.f, true, 30, 20, 90, 80},
                        {0.25f, true, 15, 5, 105, 95},   {0.5f, true, 0, -10, 120, 110}};
  for (const Case& c : cases) {
    json settings = Settings();
    settings["crop_ratio"] = c.ratio;
    // The first two points are opposite patch corners, enough to fix both position and size of the
    // crop.
    auto aligner = Make(settings, {{Blob("points", {1, 8, 1, 1}, {0, 0, 32, 32, 0, 32, 32, 0}),
                                    Blob("score", {1, 1, 1, 1}, {1.f})}});
    landmarks_result r;
    landmarks_result* results[] = {&r};
    if (c.rotated)
      aligner->AlignRects(&frame_, {cv_rect_t{30, 20, 90, 80}}, {0.f}, results);
    else
      aligner->AlignBatch(&frame_, {cv_rect_t{30, 20, 90, 80}}, results, 0);
    ASSERT_EQ(r.points.size(), 4u);
    EXPECT_NEAR(r.points[0].x, c.x0, 1e-3) << c.ratio << " " << c.rotated;
    EXPECT_NEAR(r.points[0].y, c.y0, 1e-3) << c.ratio << " " << c.rotated;
    EXPECT_NEAR(r.points[1].x, c.x1, 1e-3) << c.ratio << " " << c.rotated;
    EXPECT_NEAR(r.points[1].y, c.y1, 1e-3) << c.ratio << " " << c.rotated;
  }
}

TEST_F(OcclusionTest, NonSquareInputAndMouthScoreRemap) {
  // A 32 wide, 24 high input; the mouth score remapped from a threshold of
  // 0.5 onto 0.8: 0.3 below it scales to 0.8 * 0.3 / 0.5, 0.9 above it to
  // 0.8 + 0.2 * 0.4 / 0.5.
  json settings = Settings();
  settings["has_mouth_score"] = true;
  settings["mouth_threshold"] = 0.5;
  auto aligner = Make(settings,
                      {{Blob("points", {2, 8, 1, 1}, {}), Blob("score", {2, 1, 1, 1}, {1.f, 1.f}),
                        Blob("mouth", {2, 1, 1, 1}, {0.3f, 0.9f})}},
                      {1, 3, 24, 32});
  landmarks_result a, b;
  landmarks_result* results[] = {&a, &b};
  aligner->AlignBatch(&frame_, {cv_rect_t{30, 20, 90, 80}, cv_rect_t{10, 10, 40, 40}}, results, 0);
  EXPECT_EQ(Script("align").inputs.at(0).at(0).shape, (std::array<int, 4>{2, 3, 24, 32}));
  // The reported width is the last dimension of the input, 32, not the height of 24.
  EXPECT_EQ(a.input_width, 32);
  EXPECT_NEAR(a.mouth_score, 0.48f, 1e-6);
  EXPECT_NEAR(b.mouth_score, 0.96f, 1e-6);
}

TEST_F(OcclusionTest, SecondPointSetAndLayerListRuns) {
  json settings = Settings();
  settings["align_from"] = "stage2_in";
  settings["align_to"] = json::array({"refined", "other"});
  settings["has_mouth_score"] = true;
  // The below-threshold formula would give 0.8 * 0.3 / 1 = 0.24, so the 0.3 expected later shows
  // that neither half of the remap was applied.
  settings["mouth_threshold"] = 1.0;  // a remap would divide by zero: unchanged
  auto aligner = Make(settings, {{Blob("points", {1, 8, 1, 1}, {0, 0, 32, 0, 0, 32, 16, 16}),
                                  Blob("score", {1, 1, 1, 1}, {1.f}), Blob("mouth", {1, 1, 1, 1}, {0.3f})}});
  EXPECT_EQ(aligner->settings().align_to, (std::vector<std::string>{"refined", "other"}));
  // Set after Make, so named blobs are looked up during a run. The aligner was built without
  // "refined" being there.
  Script("align").named = {Blob("refined", {1, 8, 1, 1}, {16, 16, 16, 16, 16, 16, 16, 16})};
  landmarks_result r;
  landmarks_result* results[] = {&r};
  aligner->AlignBatch(&frame_, {cv_rect_t{30, 20, 90, 80}}, results, 0);
  // Output 0 was replaced by "refined"; the first set stays in patch
  // coordinates in extra_points.
  EXPECT_NEAR(r.points[0].x, 60.f, 1e-3);
  EXPECT_EQ(r.extra_points[1].x, 32.f);
  EXPECT_FLOAT_EQ(r.mouth_score, 0.3f);
  // A layer-list run with align_from set also takes output 0 from the named
  // blob, but keeps no second set: extra_points are the patch points.
  aligner->set_layer_list_run(true);
  aligner->AlignBatch(&frame_, {cv_rect_t{30, 20, 90, 80}}, results, 0);
  EXPECT_EQ(r.extra_points[1].x, 16.f);
  EXPECT_NEAR(r.points[1].x, 60.f, 1e-3);
}

TEST_F(OcclusionTest, NamedNormalisationAndInterpolationAreKept) {
  json settings = Settings();
  settings["normalize"] = "standard";
  settings["interpolate"] = "nearest";
  auto aligner = Make(settings, {{Blob("points", {1, 8, 1, 1}, {}), Blob("score", {1, 1, 1, 1}, {1.f})}});
  // Names in the settings text become enum values. The next test covers names that are refused,
  // such as "cubic" and "minmax".
  EXPECT_EQ(aligner->settings().normalize, vizov::kNormStandard);
  EXPECT_EQ(aligner->settings().interpolate, vizov::kInterpNearest);
}

TEST_F(OcclusionTest, SettingsAndShapesThatDoNotFitAreRefused) {
  // Outputs that go with the plain settings. The check near the end that this pair is accepted
  // with code 0 makes the refusals meaningful: a case fails for its own change, not for something
  // common to them.
  const std::vector<ScriptedBlob> base = {Blob("points", {1, 8, 1, 1}, {}), Blob("score", {1, 1, 1, 1}, {})};
  // Builds fresh settings with one key changed, so no case carries over a change from another.
  auto with = [&](const char* key, json value) {
    json s = Settings();
    s[key] = std::move(value);
    return s;
  };
  auto with2 = [&](const char* k1, json v1, const char* k2, json v2) {
    json s = with(k1, std::move(v1));
    s[k2] = std::move(v2);
    return s;
  };
  json no_pose = Settings();
  no_pose.erase("mean_pose");
  // Each row spoils one thing, in the settings, the outputs or the input shape. For example,
  // force_point_count 5 asks for 10 values from an output of 8, and three eye channels lack
  // channel 3, which the second eye is read from.
  struct Case {
    const char* what;
    json settings;
    std::vector<ScriptedBlob> outputs;
    std::array<int, 4> input;
  } cases[] = {
      {"missing mean_pose", no_pose, base, {1, 3, kSide, kSide}},
      {"mean_pose pair of one number", with("mean_pose", {{1, 2}, {3}}), base, {1, 3, kSide, kSide}},
      {"cubic interpolation", with("interpolate", "cubic"), base, {1, 3, kSide, kSide}},
      {"other normalisation", with("normalize", "minmax"), base, {1, 3, kSide, kSide}},
      {"static without deviations", with("normalize", "static"), base, {1, 3, kSide, kSide}},
      {"align_from alone", with("align_from", "a"), base, {1, 3, kSide, kSide}},
      {"align_to of a number", with2("align_from", "a", "align_to", 3), base,
       {1, 3, kSide, kSide}},
      {"force_point_count past the output", with("force_point_count", 5), base, {1, 3, kSide, kSide}},
      {"two input channels", Settings(), base, {1, 2, kSide, kSide}},
      {"one input value", Settings(), base, {1, 1, 1, 1}},
      {"empty score output", Settings(), {base[0], Blob("score", {1, 0, 1, 1}, {})}, {1, 3, kSide, kSide}},
      {"fewer outputs than settings ask", with("has_mouth_score", true), base, {1, 3, kSide, kSide}},
      {"occlusion wider than the points", with("has_occlusion", true),
       {base[0], base[1], Blob("occ", {1, 5, 2, 1}, {})}, {1, 3, kSide, kSide}},
      {"eye output under four channels", with("has_eye_score", true),
       {base[0], base[1], Blob("eyes", {1, 3, 1, 1}, {})}, {1, 3, kSide, kSide}},
      {"region parameters not 5 wide", with("has_roi", true),
       {base[0], base[1], Blob("b", {1, 4, 1, 1}, {}), Blob("p", {1, 4, 1, 1}, {}), Blob("b", {1, 5, 1, 1}, {}),
        Blob("p", {1, 4, 1, 1}, {}), Blob("b", {1, 5, 1, 1}, {}), Blob("p", {1, 4, 1, 1}, {})},
       {1, 3, kSide, kSide}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RefusalCode(c.settings, {c.outputs}, c.input), -8) << c.what;
  json statics = Settings();
  // The input has three planes, so static normalisation needs three means and three deviations.
  // The checks below mend this object step by step and depend on their order.
  statics.update({{"normalize", "static"}, {"norm_mean", {1, 2}}, {"norm_std", {1, 1}}});
  EXPECT_EQ(RefusalCode(statics, {base}), -8) << "two means for three planes";
  statics.update({{"norm_mean", {1, 2, 3}}, {"norm_std", {1, 0, 1}}});
  EXPECT_EQ(RefusalCode(statics, {base}), -8) << "a zero deviation";
  // 1e39 is a valid double but lies above the largest float, about 3.4e38, so it has to be caught
  // before it is used as a float.
  for (const double bad : {-1.0, 1e39}) {
    statics["norm_std"] = {1, bad, 1};
    EXPECT_EQ(RefusalCode(statics, {base}), -8) << "deviation " << bad;
  }
  // Puts a good deviation back first, so the refusal that follows can come from the mean alone.
  statics["norm_std"] = {1, 2, 1};
  statics["norm_mean"] = {1, 1e39, 3};
  EXPECT_EQ(RefusalCode(statics, {base}), -8) << "a mean past the float range";
  statics["norm_mean"] = {1, 2, 3};
  // Accepted once means and deviations are all in range, which shows that the refusals above were
  // about the numbers.
  EXPECT_EQ(RefusalCode(statics, {base}), 0);
  // The crop's side is multiplied by 1 + 2 * ratio: -0.5 leaves a side of 0, -1 turns it negative
  // and so mirrors the crop, and 1e39 does not fit a float.
  for (const double ratio : {-0.5, -1.0, 1e39})
    EXPECT_EQ(RefusalCode(with("crop_ratio", ratio), {base}), -8) << "crop_ratio " << ratio;
  // Region points are divided by roi_scale.
  const std::vector<ScriptedBlob> regions = {
      base[0], base[1], Blob("b", {1, 5, 1, 1}, {}), Blob("p", {1, 4, 1, 1}, {}),
      Blob("b", {1, 5, 1, 1}, {}), Blob("p", {1, 4, 1, 1}, {}), Blob("b", {1, 5, 1, 1}, {}),
      Blob("p", {1, 4, 1, 1}, {})};
  for (const double scale : {0.0, -1.0, 1e39})
    EXPECT_EQ(RefusalCode(with2("has_roi", true, "roi_scale", scale), {regions}), -8) << scale;
  // The same region outputs pass with a positive scale, so the three refusals above come from
  // roi_scale and not from the blobs.
  EXPECT_EQ(RefusalCode(with2("has_roi", true, "roi_scale", 2), {regions}), 0);
  EXPECT_EQ(RefusalCode(Settings(), {base}), 0);
  // Without the network entry or settings.
  ModelPackage empty;
  // A package with no entries and a null package both end in the library's exception type.
  EXPECT_THROW(AlignerOcclusion(&empty, 0), CV_Common_Exception);
  EXPECT_THROW(AlignerOcclusion(nullptr, 0), CV_Common_Exception);
}

TEST_F(OcclusionTest, CallerErrorsThrowMinusOne) {
  auto aligner = Make(Settings(), {{Blob("points", {1, 8, 1, 1}, {}), Blob("score", {1, 1, 1, 1}, {1.f})}});
  landmarks_result r;
  landmarks_result* results[] = {&r};
  // Runs one call and returns its exception code, or 0 if nothing is thrown, so a call that is
  // wrongly accepted fails the comparison with -1. The capture starts and ends within each call
  // because captures cannot be nested.
  auto code = [&](auto&& f) {
    testing::internal::CaptureStderr();
    int c = 0;
    try {
      f();
    } catch (const CV_Common_DEV_Exception& e) {
      c = e.code();
    }
    testing::internal::GetCapturedStderr();
    return c;
  };
  // A copy of the frame with another format label over the same bytes. The label alone has to
  // bring the refusal.
  cv_image_t nv21 = frame_;
  nv21.pixel_format = CV_PIX_FMT_NV21;
  EXPECT_EQ(code([&] { aligner->AlignBatch(&nv21, {cv_rect_t{0, 0, 9, 9}}, results, 0); }), -1);
  EXPECT_EQ(code([&] { aligner->AlignBatch(&frame_, {cv_rect_t{0, 0, 9, 9}}, results, 45); }), -1);
  cv_image_t narrow = frame_;
  // A BGR row of 160 pixels takes 480 bytes, so a stride of 100 cannot hold one.
  narrow.stride = 100;
  EXPECT_EQ(code([&] { aligner->AlignBatch(&narrow, {cv_rect_t{0, 0, 9, 9}}, results, 0); }), -1);
  // One rectangle but no angle: the two lists have to be of the same length.
  EXPECT_EQ(code([&] { aligner->AlignRects(&frame_, {cv_rect_t{0, 0, 9, 9}}, {}, results); }), -1);
  // A face with one previous point cannot be re-aligned.
  r.points = {{1.f, 2.f, 0.f}};
  // Another exception type than in the checks above, hence no use of the helper. A single point
  // cannot fix the scale and rotation of a crop.
  EXPECT_THROW(aligner->Align(&frame_, results, 1), User_Process_Exception);
  // The options are plain values between calls.
  aligner->set_stabilisation_threshold(0.5f);
  aligner->set_partial_run_mode(1);
  aligner->set_layer_list_run(true);
  EXPECT_EQ(aligner->stabilisation_threshold(), 0.5f);
  EXPECT_EQ(aligner->partial_run_mode(), 1);
  EXPECT_TRUE(aligner->layer_list_run());
}

TEST(OcclusionOnEngine, RandomWeightNetworkOnThePhotograph) {
  // 1 x 112 x 112 grey -> 212 values: 106 points.
  detect_test::Net net("data", {1, 1, 112, 112});
  // A kernel of 4 with stride 4 and no padding turns 112 into (112 - 4) / 4 + 1 = 28. The next
  // convolution has a kernel of 28 and so leaves one position with 212 channels.
  net.Conv("conv1", "data", 1, 8, 4, 4, 0);
  net.Relu("conv1");
  net.Conv("points", "conv1", 8, 212, 28, 1, 0);
  json pose = json::array();
  // A grid of ten columns: x runs from 20 to 92 and y from 20 to 90, inside the 112 x 112 input.
  // The pose needs as many points as the network gives, 106.
  for (int i = 0; i < 106; ++i) pose.push_back({20 + (i % 10) * 8, 20 + (i / 10) * 7});
  face_test::EnginePackage package("M_Align_engine", json{{"mean_pose", pose}, {"crop_ratio", 0.1}},
                                   {{"align", &net}});
  ASSERT_EQ(package.loaded(), 0);
  AlignerOcclusion aligner(package.get(), 0);
  EXPECT_EQ(aligner.GetAlignmentPointCount(), 106);
  std::vector<uint8_t> photo = detect_test::PhotoBgr(256, 256);
  const cv_image_t frame = detect_test::ImageOver(photo, 256, 256, CV_PIX_FMT_BGR888);
  landmarks_result a, c;
  landmarks_result* results[] = {&a, &c};
  // Has to come before Align, which fits its crop to the points this call leaves in the records.
  aligner.AlignBatch(&frame, {cv_rect_t{60, 40, 180, 170}, cv_rect_t{0, 0, 100, 100}}, results, 0);
  aligner.Align(&frame, results, 2);
  for (const landmarks_result* r : results) {
    ASSERT_EQ(r->points.size(), 106u);
    // The network has no score output, so the score stays at 1.
    EXPECT_EQ(r->score, 1.f);
    // Random weights give no meaningful positions, so the test asks for finite coordinates and the
    // right count, not for particular values.
    for (const auto& p : r->points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
}

}  // namespace
}  // namespace aligner_occlusion_test
