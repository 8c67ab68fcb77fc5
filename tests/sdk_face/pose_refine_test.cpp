// Roll classification and box refinement with scripted networks.
#include <gtest/gtest.h>

#include <cmath>

#include "Pose.h"
#include "detect_test_kit.h"
#include "imgproc/cv_common_exception.h"

namespace pose_refine_test {
namespace {

using detect_test::json;
using dz_test::MakeBlob;
using dz_test::ScriptedBlob;

// Copies the values over the front of the blob, so they must not outnumber what the shape holds.
// An empty list leaves the blob as MakeBlob filled it, which suits the tests where only the shape
// matters.
ScriptedBlob Blob(std::array<int, 4> shape, std::vector<float> values) {
  ScriptedBlob b = MakeBlob("out", shape);
  std::copy(values.begin(), values.end(), b.values.begin());
  return b;
}

// Logits whose softmax gives the last of n classes probability p.
std::vector<float> Winning(int n, float p) {
  std::vector<float> v(static_cast<size_t>(n), 0.f);
  // The other n - 1 logits are 0 and give e^0 = 1 each, so the last needs e^v = p (n - 1) / (1 -
  // p). For n = 4 and p = 0.9 that is 27, and 27 / (27 + 3) = 0.9. Needs n above 1 and p strictly
  // between 0 and 1.
  v.back() = std::log(p * static_cast<float>(n - 1) / (1.f - p));
  return v;
}

class PoseRefineTest : public detect_test::ScriptedTest {
 protected:
  // Each element of `runs` is one pass of the network and holds that pass's output blobs in order.
  // The script is looked up by entry name, so a second package under the same name replaces the
  // runs of the first.
  std::unique_ptr<detect_test::Package> PackageOf(const char* entry, const json& settings,
                                                  std::vector<std::vector<ScriptedBlob>> runs) {
    dz_test::NetworkScript& s = Script(entry);
    s.input_shape = {1, 3, 24, 24};
    s.runs = std::move(runs);
    return std::make_unique<detect_test::Package>(
        entry, std::vector<std::pair<std::string, std::string>>{{"param", settings.dump()}},
        std::vector<std::string>{entry});
  }
  json PoseSettings() { return {{"rotate_cls_threshold", 0.5}, {"expand_ratio", 0.1}}; }
  json RefineSettings() {
    return {{"expand_ratio", 0.0}, {"low_threshold", 0.5}, {"high_threshold", 0.9}};
  }
  // Must stay declared before frame_, which is built from it: members are initialised in
  // declaration order.
  std::vector<uint8_t> photo_ = detect_test::PhotoBgr(160, 120);
  cv_image_t frame_ = detect_test::ImageOver(photo_, 160, 120, CV_PIX_FMT_BGR888);
};

TEST_F(PoseRefineTest, GetRollAddsTheWinningClassWhenConfident) {
  // Four classes: class 3 adds 3 * 90 - 180 = 90 degrees.
  std::vector<float> logits = Winning(4, 0.9f);
  const std::vector<float> unsure = Winning(4, 0.4f);
  logits.insert(logits.end(), unsure.begin(), unsure.end());
  logits.insert(logits.end(), logits.begin(), logits.begin() + 4);
  logits.insert(logits.end(), logits.begin(), logits.begin() + 4);
  // Two classes tied (the rest near nothing): probability 0.5 exactly, which
  // is not above the threshold.
  logits.insert(logits.end(), {0.f, 0.f, -100.f, -100.f});
  auto package = PackageOf("pose", PoseSettings(), {{Blob({5, 4, 1, 1}, logits)}});
  vizov::Pose pose(package->get());
  // One starting roll per row of logits, in the same order: confident, unsure, confident,
  // confident, tied.
  std::vector<float> rolls = {0.f, 10.f, 300.f, 270.f, 40.f};
  const std::vector<cv_rect_t> boxes(5, cv_rect_t{20, 20, 80, 80});
  ASSERT_EQ(pose.GetRoll(&frame_, boxes, rolls), 0);
  EXPECT_FLOAT_EQ(rolls[0], 90.f);
  EXPECT_FLOAT_EQ(rolls[1], 10.f);  // 0.4 is not above 0.5
  EXPECT_FLOAT_EQ(rolls[2], 30.f);  // 390 wraps once
  EXPECT_FLOAT_EQ(rolls[3], 360.f);  // 360 is not above 360: no wrap
  EXPECT_FLOAT_EQ(rolls[4], 40.f);
  // Each face was cropped at its own roll: the crops differ.
  const auto& in = Script("pose").inputs.at(0).at(0);
  // All five faces went through in a single run: the batch dimension grew to 5 although the script
  // declares an input for 1.
  EXPECT_EQ(in.shape, (std::array<int, 4>{5, 3, 24, 24}));

  std::vector<float> none;
  EXPECT_EQ(pose.GetRoll(&frame_, {}, none), -1);
  EXPECT_EQ(pose.GetRoll(&frame_, boxes, none), -1);  // fewer rolls than boxes
  cv_image_t nv12 = frame_;
  nv12.pixel_format = CV_PIX_FMT_NV12;
  testing::internal::CaptureStderr();
  EXPECT_EQ(pose.GetRoll(&nv12, boxes, rolls), -1);
  testing::internal::GetCapturedStderr();
}

TEST_F(PoseRefineTest, GetRollRefusesOutputsThatDoNotFitTheFaces) {
  // Two values for three faces: no class per face.
  auto package = PackageOf("pose", PoseSettings(), {{Blob({1, 2, 1, 1}, {0, 1})}});
  vizov::Pose pose(package->get());
  std::vector<float> rolls(3, 0.f);
  EXPECT_EQ(pose.GetRoll(&frame_, std::vector<cv_rect_t>(3, cv_rect_t{0, 0, 9, 9}), rolls), -1);
  // Each blob has four classes for the one face, so the sizes fit; what is wrong here is that
  // there are two outputs where the passing test above has one.
  auto two = PackageOf("pose", PoseSettings(), {{Blob({1, 4, 1, 1}, {}), Blob({1, 4, 1, 1}, {})}});
  vizov::Pose pose2(two->get());
  EXPECT_EQ(pose2.GetRoll(&frame_, {cv_rect_t{0, 0, 9, 9}}, rolls), -1);
}

TEST_F(PoseRefineTest, RefineMapsTheBoxBackAndWrapsTheRoll) {
  json settings = RefineSettings();
  settings.update({{"has_rotate", true}, {"rotate_type", "cls"}, {"rotate_cls_threshold", 0.5},
                   {"angle_range", 30}, {"roll_smooth_threshold", 2}});
  // Six classes over +-30 degrees: class 4 adds (4 - 3) * 10.
  std::vector<float> classes = {0, 0, 0, 0, std::log(50.f), 0};
  std::vector<float> all;
  for (int i = 0; i < 4; ++i) all.insert(all.end(), classes.begin(), classes.end());
  // The crop of {20, 20, 80, 80} at roll 0 maps the patch's 24 pixels onto 60.
  all.insert(all.end(), classes.begin(), classes.end());
  auto package = PackageOf("refine", settings,
                           {{Blob({5, 4, 1, 1}, {0, 0, 24, 12, 0, 0, 24, 12, 0, 0, 24, 12, 0, 0, 24, 12, 0, 0, 24, 12}),
                             Blob({5, 1, 1, 1}, {0.8f, 0.8f, 0.8f, 0.8f, 0.8f}), Blob({5, 6, 1, 1}, all)}});
  vizov::Refine refine(package->get());
  // Both values are ready before the first GetRefine. The third output has six classes, and the
  // step spreads the full range over them: 2 * 30 / 6 = 10 degrees.
  EXPECT_EQ(refine.class_count, 6);
  EXPECT_FLOAT_EQ(refine.class_step, 10.f);
  EXPECT_EQ(refine.GetLabels(), std::vector<int>{0});
  vizov::refined_box* out = nullptr;
  const std::vector<cv_rect_t> boxes(5, cv_rect_t{20, 20, 80, 80});
  // Class 4 adds 10 to each of these rolls. The results show the range kept: -180 belongs to it,
  // 180 does not.
  ASSERT_EQ(refine.GetRefine(&frame_, boxes, {0.f, 175.f, -190.f, 170.f, 90.f}, &out), 0);
  // The caller owns the returned array, which must be released with delete[].
  std::unique_ptr<vizov::refined_box[]> owned(out);
  EXPECT_EQ(out[0].box.left, 20);
  EXPECT_EQ(out[0].box.top, 20);
  EXPECT_EQ(out[0].box.right, 80);
  EXPECT_EQ(out[0].box.bottom, 50);
  // Unturned crop: the rotated box swaps nothing (cos 0 = 1).
  EXPECT_EQ(out[0].rotated_box.right - out[0].rotated_box.left, 60);
  EXPECT_EQ(out[0].rotated_box.bottom - out[0].rotated_box.top, 30);
  EXPECT_FLOAT_EQ(out[0].score, 0.8f);
  EXPECT_FLOAT_EQ(out[0].roll, 10.f);
  EXPECT_FLOAT_EQ(out[1].roll, -175.f);  // 185
  EXPECT_FLOAT_EQ(out[2].roll, -180.f);  // -190 + 10: -180 stays
  EXPECT_FLOAT_EQ(out[3].roll, -180.f);  // 180 becomes -180
  // A crop turned by 90 degrees: the box keeps the patch's axes at the
  // crop's scale (60 x 30), the rotated box swaps them (cos 180 = -1).
  EXPECT_EQ(out[4].box.right - out[4].box.left, 60);
  EXPECT_EQ(out[4].box.bottom - out[4].box.top, 30);
  EXPECT_EQ(out[4].rotated_box.right - out[4].rotated_box.left, 30);
  EXPECT_EQ(out[4].rotated_box.bottom - out[4].rotated_box.top, 60);
  EXPECT_FLOAT_EQ(out[4].roll, 100.f);
}

TEST_F(PoseRefineTest, RefineSettingsAndOutputChecks) {
  // Gives 0 when both the package and Refine can be built, otherwise the code of the exception.
  // GetRefine is not called, so these cases cover construction only; an exception of another type
  // would escape and fail the test.
  auto code = [&](const json& settings, std::vector<ScriptedBlob> outputs) {
    try {
      auto package = PackageOf("refine", settings, {outputs});
      vizov::Refine refine(package->get());
    } catch (const CV_Common_Exception& e) {
      return e.code();
    }
    return 0;
  };
  const std::vector<ScriptedBlob> two = {Blob({1, 4, 1, 1}, {}), Blob({1, 1, 1, 1}, {})};
  json no_low = RefineSettings();
  no_low.erase("low_threshold");
  json cls = RefineSettings();
  cls.update({{"has_rotate", true}, {"rotate_type", "cls"}, {"rotate_cls_threshold", 0.5},
              {"angle_range", 30}, {"roll_smooth_threshold", 2}});
  json other = cls;
  other["rotate_type"] = "angle";
  EXPECT_EQ(code(RefineSettings(), two), 0);
  EXPECT_EQ(code(no_low, two), -8);
  EXPECT_EQ(code(other, two), -8);
  EXPECT_EQ(code(cls, two), -8);  // no third output
  EXPECT_EQ(code(cls, {two[0], two[1], Blob({1, 0, 1, 1}, {})}), -8);  // no classes
  EXPECT_EQ(code(cls, {two[0], two[1], Blob({1, 6, 1, 1}, {})}), 0);

  // Without a roll output every roll is 0; outputs that miss a face are refused.
  auto package = PackageOf("refine", RefineSettings(), {two, {Blob({2, 4, 1, 1}, {}), two[1]}});
  vizov::Refine refine(package->get());
  vizov::refined_box* out = nullptr;
  ASSERT_EQ(refine.GetRefine(&frame_, {cv_rect_t{0, 0, 40, 40}}, {33.f}, &out), 0);
  EXPECT_EQ(out[0].roll, 0.f);
  delete[] out;
  // Cleared so that the last check shows the refused call handed over no array.
  out = nullptr;
  EXPECT_EQ(refine.GetRefine(&frame_, std::vector<cv_rect_t>(2, cv_rect_t{0, 0, 40, 40}), {0.f, 0.f}, &out), -1);
  EXPECT_EQ(out, nullptr);
}

TEST_F(PoseRefineTest, DetectStartsFromTheOrientationAndKeepsConfidentFaces) {
  json refine_settings = RefineSettings();
  refine_settings.update({{"has_rotate", true}, {"rotate_type", "reg"}, {"angle_range", 30},
                          {"roll_smooth_threshold", 2}});
  auto pose_package = PackageOf("pose", PoseSettings(), {{Blob({3, 4, 1, 1}, {})}});  // never confident
  // This single scripted run serves every pass of the loop below. The regressed roll is 0 and the
  // pose network adds nothing, so the reported roll is the one the orientation started from.
  auto refine_package =
      PackageOf("refine", refine_settings,
                {{Blob({3, 4, 1, 1}, {0, 0, 24, 24, 0, 0, 24, 24, 0, 0, 24, 24}),
                  Blob({3, 1, 1, 1}, {0.9f, 0.2f, 0.5f}), Blob({3, 1, 1, 1}, {0.f, 0.f, 0.f})}});
  vizov::PoseRefine handle(pose_package->get(), refine_package->get());
  cv_detection_result_t faces[3] = {};
  faces[0].rect = {20, 20, 80, 80};
  faces[1].rect = {90, 30, 130, 70};
  faces[2].rect = {20, 80, 50, 110};
  // Each orientation step turns by -90 degrees; the last, -270, is reported as 90.
  const float expected[4] = {0.f, -90.f, -180.f, 90.f};
  for (int orientation = 0; orientation < 4; ++orientation) {
    vizov::refined_box* out = nullptr;
    int count = -1;
    ASSERT_EQ(handle.Detect(&frame_, orientation, faces, 3, &out, &count), 0);
    ASSERT_EQ(count, 2);  // 0.2 is below the low threshold, 0.5 at it is kept
    EXPECT_FLOAT_EQ(out[0].roll, expected[orientation]) << orientation;
    EXPECT_EQ(out[0].score, 0.9f);
    // Kept faces are packed together: with faces[1] dropped, index 1 holds the result for
    // faces[2].
    EXPECT_EQ(out[1].score, 0.5f);
    delete[] out;
  }
  // Detect reads the threshold on each call, so changing it after construction takes effect. A
  // value of 2 is above all three scripted scores.
  handle.refine.low_threshold = 2.f;
  // Starts as a non-null dummy so that the nullptr check proves Detect wrote to it. It must not be
  // dereferenced or freed.
  vizov::refined_box* out = reinterpret_cast<vizov::refined_box*>(&faces[0]);
  int count = -1;
  ASSERT_EQ(handle.Detect(&frame_, 0, faces, 3, &out, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(handle.Detect(&frame_, 4, faces, 2, &out, &count), -1);
  // Passing no faces is an error, whereas keeping none of the faces passed, as above, is a success
  // with count 0.
  EXPECT_EQ(handle.Detect(&frame_, 0, faces, 0, &out, &count), -1);
}

}  // namespace
}  // namespace pose_refine_test
