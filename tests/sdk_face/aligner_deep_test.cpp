// The deep landmark aligner with scripted networks, and once on the engine
// with random weights.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "AlignmentDeep.h"
#include "detect_test_kit.h"
#include "face_kit.h"
#include "imgproc/cv_common_exception.h"
#include "package_writer.h"
#include "random_net.h"

namespace aligner_deep_test {
namespace {

using detect_test::json;
using dz_test::MakeBlob;
using dz_test::ScriptedBlob;
using face_test::Blob;
using vizov::AlignerDeep;
using vizov::landmarks_result;

constexpr int kSide = 32;

json MeanPose() { return json::array({{8, 8}, {24, 8}, {16, 24}}); }

class AlignerDeepTest : public detect_test::ScriptedTest {
 protected:
  std::unique_ptr<AlignerDeep> Make(const json& settings, std::vector<std::vector<ScriptedBlob>> runs,
                                    std::array<int, 4> input = {1, 1, kSide, kSide},
                                    bool with_network = true) {
    dz_test::NetworkScript& s = Script("align");
    s.input_shape = input;
    s.runs = std::move(runs);
    std::vector<std::pair<std::string, std::string>> customs;
    if (!settings.is_null()) customs.push_back({"param", settings.is_string() ? settings.get<std::string>() : settings.dump()});
    package_ = std::make_unique<detect_test::Package>(
        "M_Deep", customs, with_network ? std::vector<std::string>{"align"} : std::vector<std::string>{});
    return std::make_unique<AlignerDeep>(package_->get());
  }
  int Code(const json& settings, std::array<int, 4> input = {1, 1, kSide, kSide},
           bool with_network = true) {
    testing::internal::CaptureStderr();
    try {
      Make(settings, {{Blob("points", {1, 6, 1, 1}, {})}}, input, with_network);
    } catch (const CV_Common_Exception& e) {
      testing::internal::GetCapturedStderr();
      return e.code();
    }
    testing::internal::GetCapturedStderr();
    return 0;
  }
  std::vector<uint8_t> photo_ = detect_test::PhotoBgr(160, 120);
  cv_image_t frame_ = detect_test::ImageOver(photo_, 160, 120, CV_PIX_FMT_BGR888);
  std::unique_ptr<detect_test::Package> package_;
};

TEST_F(AlignerDeepTest, RectanglesAreSquaredAndPointsMappedBack) {
  auto aligner = Make(json{{"mean_pose", MeanPose()}, {"quality_threshold", 12}, {"align_threshold", nullptr}},
                      {{Blob("points", {2, 4, 1, 1}, {0, 0, 32, 32, 0, 0, 16, 16}),
                        Blob("quality", {2, 3, 1, 1}, {0.9f, 5, 5, 0.7f, 5, 5})}});
  EXPECT_EQ(aligner->GetAlignmentPointCount(), 2);
  EXPECT_EQ(aligner->GetSupportedFormats(), std::vector<int>{0});
  EXPECT_FLOAT_EQ(aligner->GetAlignThreshold(), 0.01f);  // null keeps the default
  EXPECT_FLOAT_EQ(aligner->GetQualityThreshold(), 12.f);
  EXPECT_EQ(aligner->crop_ratio(), 0.f);  // absent: bare squares
  landmarks_result a, b;
  a.points.assign(5, vizov::landmark_point{1, 1, 7});
  landmarks_result* results[] = {&a, &b};
  // 100 x 60: top up 20, bottom down 20; 100 x 61: top up 20, bottom down 19.
  aligner->AlignBatch(&frame_, {cv_rect_t{10, 40, 110, 100}, cv_rect_t{10, 30, 110, 91}}, results, 0);
  EXPECT_EQ(Script("align").inputs.at(0).at(0).shape, (std::array<int, 4>{2, 1, kSide, kSide}));
  ASSERT_EQ(a.points.size(), 2u);
  EXPECT_NEAR(a.points[0].x, 10.f, 1e-3);
  EXPECT_NEAR(a.points[0].y, 20.f, 1e-3);
  EXPECT_NEAR(a.points[1].x, 110.f, 1e-3);
  EXPECT_NEAR(a.points[1].y, 120.f, 1e-3);
  EXPECT_EQ(a.points[0].z, 7.f);  // the third value of a kept point
  EXPECT_NEAR(b.points[0].y, 10.f, 1e-3);
  EXPECT_NEAR(b.points[1].y, 60.f, 1e-3);
  EXPECT_FLOAT_EQ(a.score, 0.9f);
  EXPECT_FLOAT_EQ(b.score, 0.7f);  // row 1 of a 3-channel output
  EXPECT_EQ(a.input_width, kSide);
  // Patch points in extra_points; the first nine matrix values map image
  // points onto them.
  ASSERT_EQ(a.matrix.size(), 36u);
  EXPECT_EQ(a.extra_points[1].x, 32.f);
  const float* m = a.matrix.data();
  EXPECT_NEAR(m[0] * 110 + m[1] * 120 + m[2], 32.f, 1e-4);
  EXPECT_NEAR(m[3] * 110 + m[4] * 120 + m[5], 32.f, 1e-4);
}

TEST_F(AlignerDeepTest, AWideInputReportsItsWidth) {
  auto aligner = Make(json{{"mean_pose", MeanPose()}}, {{Blob("points", {1, 6, 1, 1}, {})}}, {1, 1, 24, 32});
  landmarks_result r;
  landmarks_result* results[] = {&r};
  aligner->AlignBatch(&frame_, {cv_rect_t{10, 10, 50, 50}}, results, 0);
  EXPECT_EQ(Script("align").inputs.at(0).at(0).shape, (std::array<int, 4>{1, 1, 24, 32}));
  EXPECT_EQ(r.input_width, 32);
}

// A fit in the held crop (the first 9 of the record's 36 matrix values)
// warps the patch the fit was made from and maps the points back the same
// way; fewer values or a singular matrix are refused with -1.
TEST_F(AlignerDeepTest, AlignInCropsFitsInTheCropTheResultWasFittedIn) {
  const std::vector<ScriptedBlob> run = {Blob("points", {1, 4, 1, 1}, {0, 0, 32, 32}),
                                         Blob("quality", {1, 1, 1, 1}, {0.9f})};
  auto aligner = Make(json{{"mean_pose", MeanPose()}}, {run, run});
  landmarks_result first;
  landmarks_result* results[] = {&first};
  aligner->AlignBatch(&frame_, {cv_rect_t{10, 40, 110, 100}}, results, 0);
  landmarks_result again = first;
  again.points.assign(2, vizov::landmark_point{});
  landmarks_result* redo[] = {&again};
  aligner->AlignInCrops(&frame_, redo, 1);
  const auto& inputs = Script("align").inputs;
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_LE(face_test::PatchDifference(inputs[0][0], inputs[1][0]), 0.05f);  // rounding: 0.1 px off gives 0.5
  ASSERT_EQ(again.points.size(), 2u);
  EXPECT_NEAR(again.points[1].x, first.points[1].x, 1e-4);
  EXPECT_NEAR(again.points[1].y, first.points[1].y, 1e-4);
  EXPECT_EQ(again.matrix, first.matrix);
  for (const std::vector<float>& matrix : {std::vector<float>(8, 1.f), std::vector<float>(36, 0.f)}) {
    again.matrix = matrix;
    EXPECT_EQ(face_test::ThrownCode([&] { aligner->AlignInCrops(&frame_, redo, 1); }), -1) << matrix.size();
  }
}

TEST_F(AlignerDeepTest, PoseAndRotatedRectangleCrops) {
  // The network answers with the mean pose: the face stays where it is.
  auto aligner = Make(json{{"mean_pose", MeanPose()}, {"crop_ratio", 0.25}},
                      {{Blob("points", {1, 6, 1, 1}, {8, 8, 24, 8, 16, 24})}});
  landmarks_result r;
  for (const auto& p : MeanPose())
    r.points.push_back({20.f + 2.f * p[0].get<float>(), 10.f + 2.f * p[1].get<float>(), 0.f});
  landmarks_result* results[] = {&r};
  aligner->Align(&frame_, results, 1);
  EXPECT_NEAR(r.points[0].x, 36.f, 1e-3);
  EXPECT_NEAR(r.points[2].y, 58.f, 1e-3);
  EXPECT_EQ(r.score, 1.f);  // one output

  // A rotated square crop keeps the rectangle's centre at the patch centre,
  // whatever the angle.
  auto centred = Make(json{{"crop_ratio", 0.25}}, {{Blob("points", {2, 2, 1, 1}, {16, 16, 16, 16})}});
  landmarks_result c, d;
  landmarks_result* two[] = {&c, &d};
  centred->AlignRects(&frame_, {cv_rect_t{40, 20, 100, 80}, cv_rect_t{50, 30, 90, 70}}, {30.f, 200.f}, two);
  EXPECT_NEAR(c.points[0].x, 70.f, 1e-3);
  EXPECT_NEAR(c.points[0].y, 50.f, 1e-3);
  EXPECT_NEAR(d.points[0].x, 70.f, 1e-3);
}

// Each Align fits the crop afresh against the identity: landmarks whose
// fitted crop moves the patch corners by at most 2% of its diagonal (45.25
// for 32 x 32) keep the identity crop. The network answers with the mean
// pose, so the points come back where the crop puts the face.
TEST_F(AlignerDeepTest, LandmarksWithinTwoPercentOfTheIdentityCropKeepIt) {
  auto aligner = Make(json{{"mean_pose", MeanPose()}, {"crop_ratio", 0.25}},
                      {{Blob("points", {1, 6, 1, 1}, {8, 8, 24, 8, 16, 24})}});
  // 0.3 px: 0.6 / 45.25 = 1.3%, kept; 1 px: 2 / 45.25 = 4.4%, taken.
  for (float dx : {0.3f, 1.f}) {
    landmarks_result r;
    for (const auto& p : MeanPose()) r.points.push_back({p[0].get<float>() + dx, p[1].get<float>(), 0.f});
    landmarks_result* results[] = {&r};
    aligner->Align(&frame_, results, 1);
    EXPECT_NEAR(r.points[0].x, dx < 0.5f ? 8.f : 9.f, 1e-3) << dx;
  }
}

// The crop ratio widens the crop by that share of the square's side on every
// side, on both crop paths: patch corners land outside the rectangle.
TEST_F(AlignerDeepTest, CropRatioWidensTheCropOnBothPaths) {
  struct Case {
    float ratio;
    bool rotated;            // AlignRects at 0 degrees, else AlignBatch
    float x0, y0, x1, y1;    // the images of patch points (0, 0) and (32, 32)
  };
  // AlignBatch squares {10, 40, 110, 100} to {10, 20, 110, 120}; AlignRects
  // crops {40, 20, 100, 80} (side 60, centre (70, 50)) as it is.
  const Case cases[] = {{0.f, false, 10, 20, 110, 120},  {0.25f, false, -15, -5, 135, 145},
                        {0.5f, false, -40, -30, 160, 170}, {0.f, true, 40, 20, 100, 80},
                        {0.25f, true, 25, 5, 115, 95},     {0.5f, true, 10, -10, 130, 110}};
  for (const Case& c : cases) {
    auto aligner = Make(json{{"crop_ratio", c.ratio}},
                        {{Blob("points", {1, 4, 1, 1}, {0, 0, 32, 32})}});
    landmarks_result r;
    landmarks_result* results[] = {&r};
    if (c.rotated)
      aligner->AlignRects(&frame_, {cv_rect_t{40, 20, 100, 80}}, {0.f}, results);
    else
      aligner->AlignBatch(&frame_, {cv_rect_t{10, 40, 110, 100}}, results, 0);
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_NEAR(r.points[0].x, c.x0, 1e-3) << c.ratio << " " << c.rotated;
    EXPECT_NEAR(r.points[0].y, c.y0, 1e-3) << c.ratio << " " << c.rotated;
    EXPECT_NEAR(r.points[1].x, c.x1, 1e-3) << c.ratio << " " << c.rotated;
    EXPECT_NEAR(r.points[1].y, c.y1, 1e-3) << c.ratio << " " << c.rotated;
  }
}

TEST_F(AlignerDeepTest, OutputsThatDoNotFitLoseTheFaces) {
  struct Case {
    const char* what;
    std::vector<ScriptedBlob> outputs;
    float score;
    bool points;
  };
  const ScriptedBlob points = Blob("points", {2, 6, 1, 1}, std::vector<float>(12, 16.f));
  const std::vector<Case> cases = {
      {"no output", {}, 0.f, false},
      {"three outputs", {points, points, points}, 0.f, false},
      {"batch 1 for 2 faces", {Blob("points", {1, 6, 1, 1}, {})}, 0.f, false},
      {"batch 1 holding both faces' values", {Blob("points", {1, 12, 1, 1}, std::vector<float>(12, 16.f))}, 0.f,
       false},
      {"K values per face, not 2K", {Blob("points", {2, 3, 1, 1}, std::vector<float>(6, 16.f))}, 0.f, false},
      {"score output with one row for two faces", {points, Blob("q", {1, 1, 1, 1}, {0.5f})}, 0.f, true},
  };
  for (const Case& c : cases) {
    auto aligner = Make(json{{"mean_pose", MeanPose()}}, {{points}, c.outputs});
    landmarks_result a, b;
    landmarks_result* results[] = {&a, &b};
    const std::vector<cv_rect_t> rects(2, cv_rect_t{40, 20, 100, 80});
    aligner->AlignBatch(&frame_, rects, results, 0);
    const std::vector<float> matrix = a.matrix;
    testing::internal::CaptureStderr();
    aligner->AlignBatch(&frame_, rects, results, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.score, c.score) << c.what;
    ASSERT_EQ(a.points.size(), 3u) << c.what;
    if (c.points) {
      EXPECT_NEAR(a.points[0].x, 70.f, 1e-3) << c.what;
    } else {
      EXPECT_EQ(a.points[0].x, 0.f) << c.what;
      EXPECT_EQ(a.points[0].y, 0.f) << c.what;
      EXPECT_EQ(a.matrix, matrix) << c.what;  // nothing else changes
    }
  }
}

TEST_F(AlignerDeepTest, RefusedModelsAndCallerErrors) {
  EXPECT_EQ(Code(json()), -8);                                          // no "param"
  EXPECT_EQ(Code(json("{not json")), -8);                               // unparsable
  EXPECT_EQ(Code(json{{"mean_pose", {{1}}}}), -8);                      // short pair
  EXPECT_EQ(Code(json::object(), {1, 2, kSide, kSide}), -8);            // two channels
  EXPECT_EQ(Code(json::object(), {1, 1, 1, 1}), -8);                    // one pixel
  EXPECT_EQ(Code(json::object(), {1, 1, 1, 2}), 0);                     // two pixels
  EXPECT_EQ(Code(json::object(), {1, 3, 16384, 16384}), -8);            // 3 x 2^28 values, above 2^31 / 4
  EXPECT_EQ(Code(json::object(), {1, 1, kSide, kSide}, false), -8);    // no network
  EXPECT_EQ(Code(json::object()), 0);
  // A crop of no size, mirrored or past the float range.
  for (const double ratio : {-0.5, -1.0, 1e39})
    EXPECT_EQ(Code(json{{"crop_ratio", ratio}}), -8) << ratio;
  EXPECT_EQ(Code(json{{"crop_ratio", -0.25}}), 0);

  auto aligner = Make(json::object(), {{Blob("points", {1, 6, 1, 1}, {})}});
  EXPECT_FLOAT_EQ(aligner->GetQualityThreshold(), 9.5f);  // the default
  landmarks_result r;
  landmarks_result* results[] = {&r};
  std::vector<uint8_t> nv12(160 * 180);
  const cv_image_t yuv = detect_test::ImageOver(nv12, 160, 120, CV_PIX_FMT_NV12);
  testing::internal::CaptureStderr();
  auto code = [&](const std::function<void()>& call) {
    try {
      call();
    } catch (const CV_Common_Exception& e) {
      return e.code();
    }
    return 0;
  };
  EXPECT_EQ(code([&] { aligner->AlignBatch(&yuv, {cv_rect_t{0, 0, 50, 50}}, results, 0); }), -1);
  EXPECT_EQ(code([&] { aligner->AlignBatch(&frame_, {cv_rect_t{0, 0, 50, 50}}, results, 45); }), -1);
  EXPECT_EQ(code([&] { aligner->AlignRects(&frame_, {cv_rect_t{0, 0, 50, 50}}, {}, results); }), -1);
  r.points.assign(3, vizov::landmark_point{});
  EXPECT_EQ(code([&] { aligner->Align(&frame_, results, 1); }), -1);  // no mean pose
  auto one_point = Make(json{{"mean_pose", {{8, 8}}}}, {{Blob("points", {1, 6, 1, 1}, {})}});
  EXPECT_EQ(code([&] { one_point->Align(&frame_, results, 1); }), -1);  // one point fits no face
  // No faces: no network run.
  const size_t runs = Script("align").inputs.size();
  one_point->AlignBatch(&frame_, {}, results, 0);
  one_point->Align(&frame_, results, 0);
  EXPECT_EQ(Script("align").inputs.size(), runs);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("AlignerDeep only can process GRAY8"), std::string::npos);
}

TEST(AlignerDeepOnEngine, RandomWeightNetworkOnThePhotograph) {
  detect_test::Net net("data", {1, 3, 64, 64});
  net.Conv("conv1", "data", 3, 8, 4, 4, 0);
  net.Relu("conv1");
  net.Conv("points", "conv1", 8, 212, 16, 1, 0);
  json pose = json::array();
  for (int i = 0; i < 106; ++i) pose.push_back({10 + (i % 10) * 4, 10 + (i / 10) * 4});
  face_test::EnginePackage package("M_Deep_engine", json{{"mean_pose", pose}, {"crop_ratio", 0.1}},
                                   {{"align", &net}});
  ASSERT_EQ(package.loaded(), 0);
  AlignerDeep aligner(package.get());
  EXPECT_EQ(aligner.GetAlignmentPointCount(), 106);
  std::vector<uint8_t> photo = detect_test::PhotoBgr(160, 120);
  const cv_image_t frame = detect_test::ImageOver(photo, 160, 120, CV_PIX_FMT_BGR888);
  landmarks_result a, c;
  landmarks_result* results[] = {&a, &c};
  aligner.AlignBatch(&frame, {cv_rect_t{40, 20, 120, 100}, cv_rect_t{0, 0, 60, 60}}, results, 90);
  aligner.Align(&frame, results, 2);
  for (const landmarks_result* r : results) {
    ASSERT_EQ(r->points.size(), 106u);
    EXPECT_EQ(r->score, 1.f);
    for (const auto& p : r->points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
}

}  // namespace
}  // namespace aligner_deep_test
