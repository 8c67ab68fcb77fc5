// The face alignment C entries: argument codes, the mouth-mask type check,
// grey conversion for the eyeball, record releases and the exception guard.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "AlignmentDeep.h"
#include "AlignmentLandmarkMouthMask.h"
#include "cv_common_face_alignment.h"
#include "detect_test_kit.h"
#include "face_kit.h"
#include "imgproc/cv_common_exception.h"
#include "package_writer.h"

namespace face_alignment_api_test {
namespace {

using detect_test::json;
using dz_test::MakeBlob;
using face_test::FaceRecord;

// An aligner whose Align throws what the test asks for.
struct Throwing : vizov::AlignmentLandmarkBase {
  std::function<void()> thrower;
  bool Align(const cv_image_t*, const cv_landmarks_extra_t*, int, cv_landmarks_t*) override {
    thrower();
    return true;
  }
  bool GetPartRegion(int, float*, float*, float*, std::vector<imgbase::Point2f>*) override { return false; }
  bool DecodeOutput(vizov::PartAlignResult&) override { return false; }
};

struct DerivedMask : vizov::AlignmentLandmarkMouthMask {};

class FaceAlignmentApiTest : public detect_test::ScriptedTest {
 protected:
  void SetUp() override {
    detect_test::ScriptedTest::SetUp();
    for (const char* entry : {"align", "segmentation"}) {
      Script(entry).input_shape = {1, 1, 16, 16};
      Script(entry).runs = {{MakeBlob("out", {2, 4, 1, 1}, 8.f)}};
    }
    package_ = std::make_unique<detect_test::Package>(
        "M_Face_Parts",
        std::vector<std::pair<std::string, std::string>>{{"param", json{{"iris_thr_", 0.8}}.dump()}},
        std::vector<std::string>{"align", "segmentation"});
  }
  std::unique_ptr<detect_test::Package> package_;
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(160 * 120, 100);
  cv_image_t grey_ = detect_test::ImageOver(pixels_, 160, 120, CV_PIX_FMT_GRAY8);
  FaceRecord face_{face_test::FacePoints()};
};

TEST_F(FaceAlignmentApiTest, PartAlignerEntriesCheckTheirArguments) {
  vizov::AlignmentLandmarkBase* iris = nullptr;
  EXPECT_EQ(cv_common_alignment_landmark_create_iris(nullptr, &iris), -1);
  EXPECT_EQ(cv_common_alignment_landmark_create_iris(package_->handle(), nullptr), -1);
  ASSERT_EQ(cv_common_alignment_landmark_create_iris(package_->handle(), &iris), 0);
  vizov::AlignmentLandmarkBase* arkit = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_EQ(cv_common_alignment_landmark_create_arkit(package_->handle(), &arkit), -8);  // no "arkit"
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "load net failed\n");
  EXPECT_EQ(arkit, nullptr);

  FaceRecord short_face(face_test::FacePoints(0, 0, 105));
  cv_landmarks_extra_t no_points = *face_.get();
  no_points.extra_points = nullptr;
  cv_landmarks_t out{};
  out.point_count = 42;
  struct Case {
    vizov::AlignmentLandmarkBase* handle;
    const cv_image_t* image;
    const cv_landmarks_extra_t* face;
    cv_landmarks_t* out;
    int code;
  };
  const Case cases[] = {{nullptr, &grey_, face_.get(), &out, -2},
                        {iris, nullptr, face_.get(), &out, -1},
                        {iris, &grey_, nullptr, &out, -1},
                        {iris, &grey_, &no_points, &out, -1},
                        {iris, &grey_, short_face.get(), &out, -1},
                        {iris, &grey_, face_.get(), nullptr, -1}};
  for (const Case& c : cases) EXPECT_EQ(cv_common_alignment_landmark_detect(c.handle, c.image, c.face, 7, c.out), c.code);
  EXPECT_EQ(out.point_count, 42);
  ASSERT_EQ(cv_common_alignment_landmark_detect(iris, &grey_, face_.get(), 7, &out), 0);
  EXPECT_EQ(out.point_count, 4);
  cv_common_landmarks_release(&out);
  EXPECT_EQ(out.points, nullptr);

  // One run mode: another is refused as not implemented, not stored unread.
  EXPECT_EQ(cv_common_alignment_landmark_set_run_mode(nullptr, 1), -2);
  EXPECT_EQ(cv_common_alignment_landmark_set_run_mode(iris, 3), -1000);
  EXPECT_EQ(cv_common_alignment_landmark_set_run_mode(iris, 0), 0);
  // No 106-point mean shape: not implemented, before anything runs.
  cv_landmarks_t landmarks{};
  std::vector<float> xyz(106 * 3, 50.f);
  landmarks.points = xyz.data();
  landmarks.point_count = 106;
  EXPECT_EQ(cv_common_alignment_landmark_detect_from_landmarks(iris, &grey_, &landmarks, 1, &out),
            -1000);
  landmarks.point_count = 105;
  EXPECT_EQ(cv_common_alignment_landmark_detect_from_landmarks(iris, &grey_, &landmarks, 1, &out), -1);
  landmarks.point_count = 106;
  landmarks.points = nullptr;
  EXPECT_EQ(cv_common_alignment_landmark_detect_from_landmarks(iris, &grey_, &landmarks, 1, &out), -1);
  EXPECT_EQ(Script("align").inputs.size(), 1u);

  // The mouth-mask entries take exactly the mouth-mask aligner.
  vizov::AlignmentLandmarkBase* mask = nullptr;
  ASSERT_EQ(cv_common_alignment_landmark_create_mouth_mask(package_->handle(), &mask), 0);
  DerivedMask derived;
  cv_image_t map{};
  float forward[9], inverse[9], a = 0, b = 0;
  EXPECT_EQ(cv_common_alignment_mouth_mask_detect(nullptr, &grey_, face_.get(), 1, &map, forward, inverse), -2);
  EXPECT_EQ(cv_common_alignment_mouth_mask_detect(iris, &grey_, face_.get(), 1, &map, forward, inverse), -1);
  EXPECT_EQ(cv_common_alignment_mouth_mask_detect(&derived, &grey_, face_.get(), 1, &map, forward, inverse), -1);
  EXPECT_EQ(cv_common_alignment_mouth_mask_get_occ_threshold(iris, &a, &b), -1);
  EXPECT_EQ(cv_common_alignment_mouth_mask_get_occ_threshold(mask, &a, nullptr), -1);
  ASSERT_EQ(cv_common_alignment_mouth_mask_get_occ_threshold(mask, &a, &b), 0);
  EXPECT_EQ(a, 0.5f);
  EXPECT_EQ(b, 0.5f);
  Script("segmentation").runs = {{MakeBlob("map", {1, 1, 16, 16}, 0.5f)}};
  ASSERT_EQ(cv_common_alignment_mouth_mask_detect(mask, &grey_, face_.get(), 1, &map, forward, inverse), 0);
  EXPECT_EQ(map.width, 16);
  cv_common_alignment_mouth_mask_release_result(&map);
  EXPECT_EQ(map.data, nullptr);
  float offset[2];
  EXPECT_EQ(cv_common_alignment_mouth_mask_detect_region(mask, &grey_, face_.get(), 1, &map, nullptr), -1);
  ASSERT_EQ(cv_common_alignment_mouth_mask_detect_region(mask, &grey_, face_.get(), 1, &map, offset), 0);
  EXPECT_EQ(map.pixel_format, CV_PIX_FMT_GRAY8);
  cv_common_alignment_mouth_mask_release_result(&map);
  cv_common_alignment_mouth_mask_release_result(nullptr);
  cv_common_alignment_mouth_mask_destroy(mask);
  cv_common_alignment_landmark_destroy(iris);
  cv_common_alignment_landmark_destroy(nullptr);
  cv_common_landmarks_release(nullptr);
}

TEST_F(FaceAlignmentApiTest, NoExceptionLeavesAnEntry) {
  Throwing aligner;
  cv_landmarks_t out{};
  struct Case {
    std::function<void()> thrower;
    int code;
  };
  const Case cases[] = {{[] { throw std::bad_alloc(); }, -3},
                        {[] { throw CV_Common_Exception("model", -7); }, -7},
                        {[] { throw std::runtime_error("other"); }, -4},
                        {[] { throw 5; }, -4}};
  for (const Case& c : cases) {
    aligner.thrower = c.thrower;
    EXPECT_EQ(cv_common_alignment_landmark_detect(&aligner, &grey_, face_.get(), 1, &out), c.code);
  }
}

TEST_F(FaceAlignmentApiTest, EyeballEntriesConvertToGreyAndReleaseTheirPoints) {
  const dz_test::ScriptedBlob uneven = face_test::Blob("eyes", {1, 4, 1, 1}, {4.f, 9.f, 11.f, 6.f});
  Script("align").runs = {{MakeBlob("eyes", {1, 4, 1, 1}, 7.5f)}, {MakeBlob("eyes", {1, 4, 1, 1}, 7.5f)}, {}, {uneven},
                          {uneven}};
  vizov::EyeballAligner* eyeball = nullptr;
  EXPECT_EQ(cv_common_alignment_eyeball_create(nullptr, &eyeball), -1);
  detect_test::Package bare("M_Bare", {}, {});
  testing::internal::CaptureStderr();
  EXPECT_EQ(cv_common_alignment_eyeball_create(bare.handle(), &eyeball), -8);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(eyeball, nullptr);
  ASSERT_EQ(cv_common_alignment_eyeball_create(package_->handle(), &eyeball), 0);
  std::vector<uint8_t> rgba(160 * 120 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : 100;
  const cv_image_t colour = detect_test::ImageOver(rgba, 160, 120, CV_PIX_FMT_RGBA8888);
  cv_landmarks_t out{};
  out.value0 = 3.f;
  EXPECT_EQ(cv_common_alignment_eyeball_align(nullptr, &grey_, 112, 112, face_.get(), 1, &out), -2);
  EXPECT_EQ(cv_common_alignment_eyeball_align(eyeball, &grey_, 112, 112, nullptr, 1, &out), -1);
  cv_landmarks_extra_t no_points = *face_.get();
  no_points.extra_points = nullptr;
  EXPECT_EQ(cv_common_alignment_eyeball_align(eyeball, &grey_, 112, 112, &no_points, 1, &out), -1);
  ASSERT_EQ(cv_common_alignment_eyeball_align(eyeball, &colour, 112, 112, face_.get(), -1, &out), 0);
  ASSERT_EQ(out.point_count, 2);
  EXPECT_EQ(out.points[2], 0.f);
  EXPECT_EQ(out.value0, 3.f);  // left as it was
  cv_common_alignment_eyeball_release_result(&out);
  ASSERT_EQ(cv_common_alignment_eyeball_align(eyeball, &grey_, 112, 112, face_.get(), -1, &out), 0);
  const auto& inputs = Script("align").inputs;
  EXPECT_EQ(inputs[0][0].bytes, inputs[1][0].bytes);  // the same grey picture
  cv_common_alignment_eyeball_release_result(&out);
  // No points found: null points, count 0, still 0.
  ASSERT_EQ(cv_common_alignment_eyeball_align(eyeball, &grey_, 112, 112, face_.get(), -1, &out), 0);
  EXPECT_EQ(out.point_count, 0);
  EXPECT_EQ(out.points, nullptr);
  // The points are the aligner's as x, y, 0; label and score are 0.
  out.label = 9;
  out.score = 2.f;
  ASSERT_EQ(cv_common_alignment_eyeball_align(eyeball, &grey_, 112, 112, face_.get(), -1, &out), 0);
  const std::vector<imgbase::Point2f> eyes = eyeball->Align(&grey_, face_.get(), -1, 112, 112);
  ASSERT_EQ(eyes.size(), 2u);
  ASSERT_EQ(out.point_count, 2);
  EXPECT_NE(eyes[0].x, eyes[0].y);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(out.points[3 * i], eyes[i].x) << i;
    EXPECT_EQ(out.points[3 * i + 1], eyes[i].y) << i;
  }
  EXPECT_EQ(out.label, 0);
  EXPECT_EQ(out.score, 0.f);
  cv_common_alignment_eyeball_release_result(&out);
  cv_common_alignment_eyeball_release_result(nullptr);
  cv_common_alignment_eyeball_destroy(eyeball);
}

TEST_F(FaceAlignmentApiTest, DeepAlignerCreation) {
  vizov::AlignerDeep* deep = nullptr;
  EXPECT_EQ(cv_common_alignment_deep_create(nullptr, &deep), -1);
  ASSERT_EQ(cv_common_alignment_deep_create(package_->handle(), &deep), 0);
  cv_common_alignment_destroy(deep);  // an AlignerBase
  // Without "param" the model does not load: -8, out unchanged.
  detect_test::Package bare("M_Bare", {}, {"align"});
  deep = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_EQ(cv_common_alignment_deep_create_alt(bare.handle(), &deep), -8);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(deep, nullptr);
  // A file that does not load gives the loader's own code: missing, or a
  // package cut inside a member.
  const std::string bytes = dz_test::WriteDetectorPackage("M_Deep_file", {{"param", "{}"}}, {"align"});
  dz_test::TempFile file(bytes, ".model");
  dz_test::TempFile cut(bytes.substr(0, bytes.size() / 2 + 100), ".model");
  testing::internal::CaptureStderr();
  for (const std::string& bad : {std::string("/nonexistent/deep.model"), cut.path()}) {
    cv_common_model_t none = nullptr;
    const int loader = cv_common_model_load(bad.c_str(), &none);
    EXPECT_NE(loader, 0) << bad;
    EXPECT_EQ(cv_common_alignment_deep_create_from_file(bad.c_str(), &deep), loader) << bad;
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(cv_common_alignment_deep_create_from_file(file.path().c_str(), nullptr), -1);
}

}  // namespace
}  // namespace face_alignment_api_test
