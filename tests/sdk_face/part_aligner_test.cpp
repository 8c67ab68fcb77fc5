// The part aligners with scripted networks on a synthetic face over the
// photograph, and once each on the inference engine with random weights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "AlignmentLandmarkMouthMask.h"
#include "AlignmentLandmarkParts.h"
#include "detect_test_kit.h"
#include "face_model_common.h"
#include "face_kit.h"
#include "landmark_records.h"
#include "package_writer.h"
#include "random_net.h"

namespace part_aligner_test {
namespace {

using detect_test::json;
using dz_test::MakeBlob;
using dz_test::ScriptedBlob;
using face_test::Blob;
using face_test::FaceRecord;
using face_test::ToImage;

constexpr int kW = 16;

// Crop point (u, v) of a square region (record frame) in the image.
imgbase::Point2f FromCrop(float left, float top, float side, float u, float v, bool mirrored) {
  const float k = side / kW;
  return ToImage(left + (mirrored ? kW - u : u) * k, top + v * k);
}

struct Record {
  cv_landmarks_t r{};
  ~Record() { vizov::release_landmarks_record(r); }
};

class PartAlignerTest : public detect_test::ScriptedTest {
 protected:
  // An aligner of type T over a package with "param" = settings (none when
  // null) and the network `entry` answering with `runs`.
  template <typename T>
  std::unique_ptr<T> Make(const json& settings, std::vector<std::vector<ScriptedBlob>> runs,
                          const char* entry = "align", std::array<int, 4> input = {1, 1, kW, kW}) {
    dz_test::NetworkScript& s = Script(entry);
    s.input_shape = input;
    s.runs = std::move(runs);
    std::vector<std::pair<std::string, std::string>> customs;
    if (!settings.is_null()) customs.push_back({"param", settings.dump()});
    package_ = std::make_unique<detect_test::Package>("M_Part", customs, std::vector<std::string>{entry});
    auto aligner = std::make_unique<T>();
    testing::internal::CaptureStderr();
    const bool ok = aligner->Init(package_->get());
    stderr_ = testing::internal::GetCapturedStderr();
    return ok ? std::move(aligner) : nullptr;
  }
  const std::vector<dz_test::RecordedInput>& Run(size_t i) { return Script("align").inputs.at(i); }

  std::vector<uint8_t> photo_ = detect_test::PhotoBgr(160, 120);
  cv_image_t frame_ = detect_test::ImageOver(photo_, 160, 120, CV_PIX_FMT_BGR888);
  std::unique_ptr<detect_test::Package> package_;
  std::string stderr_;
};

TEST_F(PartAlignerTest, EyebrowPointsComeBackInImageCoordinatesTheMirroredItemUnflipped) {
  auto aligner = Make<vizov::AlignmentLandmarkEyebrow>(
      json::object(), {{Blob("points", {2, 4, 1, 1}, {0, 0, 16, 8, 0, 0, 16, 8})}});
  ASSERT_TRUE(aligner);
  EXPECT_EQ(aligner->item_count(), 2);
  FaceRecord face(face_test::FacePoints());
  Record out;
  ASSERT_TRUE(aligner->Align(&frame_, face.get(), 3, &out.r));
  const auto& in = Run(0).at(0);
  EXPECT_EQ(in.shape, (std::array<int, 4>{2, 1, kW, kW}));
  ASSERT_EQ(out.r.point_count, 4);
  // Item 0: region of side 57 at (75.5, 44.5) in the record frame; item 1
  // at (197.5, 44.5), mirrored.
  const imgbase::Point2f expect[4] = {
      FromCrop(75.5f, 44.5f, 57, 0, 0, false), FromCrop(75.5f, 44.5f, 57, 16, 8, false),
      FromCrop(197.5f, 44.5f, 57, 0, 0, true), FromCrop(197.5f, 44.5f, 57, 16, 8, true)};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(out.r.points[3 * i], expect[i].x, 1e-3) << i;
    EXPECT_NEAR(out.r.points[3 * i + 1], expect[i].y, 1e-3) << i;
    EXPECT_EQ(out.r.points[3 * i + 2], 0.f);
  }
  EXPECT_EQ(out.r.occlusion, nullptr);
  EXPECT_EQ(out.r.score, 0.f);
  EXPECT_EQ(out.r.extra, nullptr);
  // The mirrored crop is the left-right flip of the unmirrored crop of the
  // same square: its left column samples the square's right edge.
  const float* t1 = aligner->item_transform(1).data();
  EXPECT_NEAR(t1[0] * 120.f + t1[1] * 40.f + t1[2], 16.f - (245.f - 197.5f) * 16 / 57, 1e-3);
}

TEST_F(PartAlignerTest, CropsStayPerFaceIdWhileTheFaceMovesLittle) {
  auto aligner = Make<vizov::AlignmentLandmarkEyebrow>(
      json::object(), {{Blob("points", {2, 4, 1, 1}, {})}});
  ASSERT_TRUE(aligner);
  struct Step {
    int id;
    float shift;
  };
  // Shifts in image pixels; 1 px stays under the 0.2 threshold, 5 px not.
  const Step steps[] = {{3, 0}, {3, 1}, {7, 1}, {3, 5}, {-1, 1}, {-1, 0}};
  for (const Step& s : steps) {
    FaceRecord face(face_test::FacePoints(s.shift, s.shift));
    Record out;
    ASSERT_TRUE(aligner->Align(&frame_, face.get(), s.id, &out.r));
  }
  const auto bytes = [&](size_t i) { return Run(i).at(0).bytes; };
  EXPECT_EQ(bytes(1), bytes(0));  // id 3 moved by 1 px: the first crop
  EXPECT_NE(bytes(2), bytes(0));  // id 7 is new: its own crop
  EXPECT_NE(bytes(3), bytes(0));  // id 3 moved by 5 px: re-cropped
  EXPECT_EQ(bytes(4), bytes(2));  // id -1 follows the face
  EXPECT_NE(bytes(5), bytes(4));  // and keeps nothing
}

// Faces come and go under new ids all through a long run; the crops kept
// for them must not pile up. Among 64 ids a face keeps its crop; of more,
// the one aligned longest ago goes, not the one first seen; a face that 64
// newer ones have come after since it was last aligned is cropped afresh,
// as a new id is, and is held steady again from that crop on.
TEST_F(PartAlignerTest, CropsOfFacesLongGoneAreDropped) {
  auto aligner = Make<vizov::AlignmentLandmarkEyebrow>(
      json::object(), {{Blob("points", {2, 4, 1, 1}, {})}});
  ASSERT_TRUE(aligner);
  size_t runs = 0;
  const auto align = [&](int id, float shift) {
    FaceRecord face(face_test::FacePoints(shift, shift));
    Record out;
    EXPECT_TRUE(aligner->Align(&frame_, face.get(), id, &out.r));
    return runs++;
  };
  const auto bytes = [&](size_t i) { return Run(i).at(0).bytes; };
  const size_t first = align(3, 0);
  for (int id = 100; id < 163; ++id) align(id, 0);  // 63 others: 64 ids in all
  EXPECT_EQ(bytes(align(3, 1)), bytes(first));  // still kept
  align(163, 0);  // a 65th id: 100, aligned longest ago, goes; 3 was just aligned
  EXPECT_EQ(bytes(align(3, 1)), bytes(first));
  for (int id = 200; id < 264; ++id) align(id, 0);  // 64 newer ones
  const size_t after = align(3, 1);
  const size_t fresh = align(999, 1);
  EXPECT_NE(bytes(after), bytes(first));
  EXPECT_EQ(bytes(after), bytes(fresh));
  EXPECT_EQ(bytes(align(3, 2)), bytes(after));  // 1 px on: the new crop is kept
  // Of the 130 ids aligned, 64 keep a reference pair and a transform for
  // each of the 2 items; the others' went.
  EXPECT_EQ(aligner->kept_crops(), 64u * 2 * 2);
}

TEST_F(PartAlignerTest, OutputsThatDoNotFitGiveAnEmptyRecord) {
  struct Case {
    const char* what;
    std::vector<ScriptedBlob> outputs;
  };
  const Case cases[] = {
      {"batch 1 for 2 items", {Blob("points", {1, 4, 1, 1}, {})}},
      {"no output", {}},
  };
  for (const Case& c : cases) {
    auto aligner = Make<vizov::AlignmentLandmarkEyebrow>(json::object(), {c.outputs});
    ASSERT_TRUE(aligner);
    FaceRecord face(face_test::FacePoints());
    Record out;
    out.r.point_count = 99;
    ASSERT_TRUE(aligner->Align(&frame_, face.get(), 1, &out.r)) << c.what;
    EXPECT_EQ(out.r.point_count, 0) << c.what;
    EXPECT_EQ(out.r.points, nullptr) << c.what;
  }
}

TEST_F(PartAlignerTest, EyelidSquareAndItsCollapse) {
  auto aligner = Make<vizov::AlignmentLandmarkEyelid>(
      json::object(), {{Blob("points", {2, 2, 1, 1}, {0, 0, 0, 0})}});
  ASSERT_TRUE(aligner);
  struct Case {
    const char* what;
    imgbase::Point2f pupil;  // item 0's pupil, image coordinates
    int points;
    float left;  // record frame
  };
  // q = P58.x / 4 + 3 P55.x / 4 = 150 in the record frame. A pupil at x 115
  // gives u = 35, s = max(70, 32) = 70; one above its brow point (y 25 in
  // the image) keeps the horizontal term; one right of q and above the brow
  // leaves no square: an empty record.
  // A pupil far below its brow: s = 197 - 65 = 132 in the record frame (from
  // the brow point 35), over 2 u: left 115 - 66.
  const Case cases[] = {{"pupil below the brow", {55, 50}, 2, 80},
                        {"pupil far below the brow", {55, 100}, 2, 49},
                        {"pupil above the brow", {55, 25}, 2, 80},
                        {"no square", {80, 25}, 0, 0}};
  for (const Case& c : cases) {
    std::vector<imgbase::Point2f> p = face_test::FacePoints();
    p[74] = c.pupil;
    FaceRecord face(p);
    Record out;
    ASSERT_TRUE(aligner->Align(&frame_, face.get(), -1, &out.r)) << c.what;
    ASSERT_EQ(out.r.point_count, c.points) << c.what;
    if (c.points > 0) {
      EXPECT_NEAR(out.r.points[0], ToImage(c.left, 0).x, 1e-3) << c.what;
    }
  }
}

TEST_F(PartAlignerTest, IrisScoresAreRemappedAndNeedTheirValues) {
  const ScriptedBlob points = Blob("points", {2, 2, 1, 1}, {0, 0, 0, 0});
  auto aligner = Make<vizov::AlignmentLandmarkIris>(
      json{{"iris_thr_", 0.5}},
      {{points, Blob("eyes", {2, 2, 1, 1}, {0.25f, 9, 0.75f, 9})},
       {points},
       {points, Blob("eyes", {1, 2, 1, 1}, {0.25f, 9})}});
  ASSERT_TRUE(aligner);
  EXPECT_EQ(aligner->score_threshold(), 0.5f);
  FaceRecord face(face_test::FacePoints());
  Record two, one, short_scores;
  ASSERT_TRUE(aligner->Align(&frame_, face.get(), 1, &two.r));
  ASSERT_TRUE(aligner->Align(&frame_, face.get(), 1, &one.r));
  ASSERT_TRUE(aligner->Align(&frame_, face.get(), 1, &short_scores.r));
  // 0.25 under t = 0.5 -> 0.25 / 0.5 * 0.8; 0.75 -> 0.8 + 0.25 / 0.5 * 0.2.
  EXPECT_FLOAT_EQ(two.r.score, 0.4f);
  EXPECT_FLOAT_EQ(two.r.label_score, 0.9f);
  // The iris square: side 70 about each pupil; item 1 mirrored.
  ASSERT_EQ(two.r.point_count, 2);
  EXPECT_NEAR(two.r.points[0], ToImage(80, 62).x, 1e-3);
  EXPECT_NEAR(two.r.points[1], ToImage(80, 62).y, 1e-3);
  EXPECT_NEAR(two.r.points[3], ToImage(250, 62).x, 1e-3);
  for (const Record* r : {&one, &short_scores}) {
    EXPECT_EQ(r->r.point_count, 2);
    EXPECT_EQ(r->r.score, 0.f);
    EXPECT_EQ(r->r.label_score, 0.f);
  }
  // Thresholds outside (0, 1), or of another type, leave the scores alone
  // or the default threshold.
  EXPECT_EQ(vizov::RemapScore(0.3f, 1.f, 0.8f), 0.3f);
  EXPECT_EQ(vizov::RemapScore(0.3f, 0.f, 0.8f), 0.3f);
  // The class of equal largest values is the first; its probability the
  // softmax share.
  const float tie[4] = {1, 3, 3, 0};
  int k = -1;
  float p = 0.f;
  vizov::ArgmaxSoftmax(tie, 4, &k, &p);
  EXPECT_EQ(k, 1);
  EXPECT_NEAR(p, std::exp(3.0) / (std::exp(1.0) + 2 * std::exp(3.0) + 1), 1e-6);
  auto other = Make<vizov::AlignmentLandmarkIris>(json{{"iris_thr_", "0.5"}}, {{points}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->score_threshold(), 0.8f);
  EXPECT_FALSE(Make<vizov::AlignmentLandmarkIris>(json(), {{points}}));  // no "param"
}

TEST_F(PartAlignerTest, TongueScoreAndOcclusionFlagsFollowTheSwitches) {
  const std::vector<ScriptedBlob> outputs = {
      Blob("points", {1, 6, 1, 1}, {0, 0, 8, 8, 16, 16}), Blob("score", {1, 2, 1, 1}, {0.1f, 0.7f}),
      Blob("occ", {1, 6, 1, 1}, {0, 1, 1, 0, 2, 2})};
  auto both = Make<vizov::AlignmentLandmarkTongue>(
      json{{"use_tongue_score", true}, {"use_tongue_occ", true}}, {outputs});
  ASSERT_TRUE(both);
  FaceRecord face(face_test::FacePoints());
  Record out;
  ASSERT_TRUE(both->Align(&frame_, face.get(), 1, &out.r));
  ASSERT_EQ(out.r.point_count, 3);
  EXPECT_FLOAT_EQ(out.r.score, 0.7f);
  ASSERT_NE(out.r.occlusion, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(out.r.occlusion, out.r.occlusion + 3),
            (std::vector<uint8_t>{1, 0, 1}));  // equal values give 1
  // Mouth square: side 1.5 * 60 about (165, 179) in the record frame.
  EXPECT_NEAR(out.r.points[3], ToImage(120 + 8 * 90.f / 16, 134 + 8 * 90.f / 16).x, 1e-3);

  auto none = Make<vizov::AlignmentLandmarkTongue>(
      json{{"use_tongue_score", false}, {"use_tongue_occ", false}}, {outputs});
  Record plain;
  ASSERT_TRUE(none->Align(&frame_, face.get(), 1, &plain.r));
  EXPECT_EQ(plain.r.point_count, 3);
  EXPECT_EQ(plain.r.score, 0.f);
  EXPECT_EQ(plain.r.occlusion, nullptr);

  // Outputs shorter than the switches read: no score, no flags.
  auto short_outputs = Make<vizov::AlignmentLandmarkTongue>(
      json{{"use_tongue_score", true}, {"use_tongue_occ", true}},
      {{outputs[0], Blob("score", {1, 1, 1, 1}, {0.7f}), Blob("occ", {1, 4, 1, 1}, {})}});
  Record partial;
  ASSERT_TRUE(short_outputs->Align(&frame_, face.get(), 1, &partial.r));
  EXPECT_EQ(partial.r.score, 0.f);
  EXPECT_EQ(partial.r.occlusion, nullptr);

  // Swapped mouth corners and lips give a negative size: refused region.
  std::vector<imgbase::Point2f> swapped = face_test::FacePoints();
  std::swap(swapped[84], swapped[90]);
  std::swap(swapped[87], swapped[93]);
  FaceRecord odd(swapped);
  Record empty;
  ASSERT_TRUE(both->Align(&frame_, odd.get(), 1, &empty.r));
  EXPECT_EQ(empty.r.point_count, 0);

  EXPECT_FALSE(Make<vizov::AlignmentLandmarkTongue>(json{{"use_tongue_score", true}}, {outputs}));
}

TEST_F(PartAlignerTest, MouthMaskMapAndMask) {
  // Plane 0: left half 1.0, right half 0.5; plane 1 is not copied.
  ScriptedBlob planes = MakeBlob("mask", {1, 2, kW, kW}, 7.f);
  for (int y = 0; y < kW; ++y)
    for (int x = 0; x < kW; ++x) planes.values[static_cast<size_t>(y * kW + x)] = x < kW / 2 ? 1.f : 0.5f;
  auto aligner = Make<vizov::AlignmentLandmarkMouthMask>(
      json{{"occ_threshold", {0.3}}}, {{planes}, {planes}, {planes}, {planes}}, "segmentation");
  ASSERT_TRUE(aligner);
  EXPECT_EQ(aligner->crop_ratio(), 1.5f);
  EXPECT_FALSE(aligner->use_mask());
  float first = 0, second = 0;
  ASSERT_TRUE(aligner->GetOccThresholds(&first, &second));
  EXPECT_EQ(first, 0.3f);   // given
  EXPECT_EQ(second, 0.5f);  // missing from a short list: the default

  FaceRecord face(face_test::FacePoints());
  cv_image_t map{};
  float forward[9], inverse[9];
  ASSERT_TRUE(aligner->DetectProbabilityMap(&frame_, face.get(), 1, &map, forward, inverse));
  EXPECT_EQ(map.pixel_format, CV_PIX_FMT_GRAYF32);
  EXPECT_EQ(map.width, kW);
  EXPECT_EQ(map.stride, 4 * kW);
  const float* values = reinterpret_cast<const float*>(map.data);
  EXPECT_EQ(values[0], 1.f);
  EXPECT_EQ(values[kW * kW - 1], 0.5f);
  // The mouth centre (80, 91) lands on the map's centre.
  EXPECT_NEAR(forward[0] * 80 + forward[1] * 91 + forward[2], 8.f, 1e-4);
  EXPECT_NEAR(inverse[0] * 8 + inverse[1] * 8 + inverse[2], 80.f, 1e-3);
  delete[] map.data;
  // An open mouth, point 93 far below 87: the region's side is its height,
  // 2 * 46 in the record frame, times 1.5.
  std::vector<imgbase::Point2f> open = face_test::FacePoints();
  open[93] = {80, 130};
  FaceRecord open_face(open);
  cv_image_t open_map{};
  ASSERT_TRUE(aligner->DetectProbabilityMap(&frame_, open_face.get(), 2, &open_map, forward, inverse));
  EXPECT_NEAR(forward[0], 2.f * kW / (92 * 1.5f), 1e-5);
  delete[] open_map.data;

  struct Case {
    float shift;
    float x0, y0;
    int side;
  };
  // The crop spans (57.5, 68.5) .. (102.5, 113.5) of the image; a face near
  // the corner gives a negative origin (corners truncated toward zero).
  const Case cases[] = {{0, 57, 68, 45}, {-70, -12, -11, 44}};
  for (const Case& c : cases) {
    FaceRecord moved(face_test::FacePoints(c.shift, c.shift * 80 / 70));
    cv_image_t mask{};
    float origin[2];
    ASSERT_TRUE(aligner->DetectMask(&frame_, moved.get(), -1, &mask, origin));
    EXPECT_EQ(origin[0], c.x0);
    EXPECT_EQ(origin[1], c.y0);
    EXPECT_EQ(mask.pixel_format, CV_PIX_FMT_GRAY8);
    EXPECT_EQ(mask.width, c.side);
    EXPECT_EQ(mask.height, c.side);
    EXPECT_EQ(mask.data[20 * c.side + 5], 255);  // 1.0
    EXPECT_EQ(mask.data[20 * c.side + 38], 127);  // 0.5
    delete[] mask.data;
  }
  // A record that already holds a buffer of another size is refused.
  std::vector<uint8_t> small(10 * 10);
  cv_image_t held = detect_test::ImageOver(small, 10, 10, CV_PIX_FMT_GRAY8);
  float origin[2] = {-5, -5};
  EXPECT_FALSE(aligner->DetectMask(&frame_, face.get(), -1, &held, origin));
  EXPECT_EQ(origin[0], -5.f);
  // A model that needs its mask made elsewhere is refused when it loads.
  EXPECT_FALSE(Make<vizov::AlignmentLandmarkMouthMask>(json{{"use_mask", true}}, {{planes}},
                                                       "segmentation"));
  // So is a mouth region of no size, mirrored or past the float range.
  for (const double ratio : {0.0, -1.0, 1e39}) {
    EXPECT_FALSE(Make<vizov::AlignmentLandmarkMouthMask>(json{{"crop_ratio", ratio}}, {{planes}},
                                                         "segmentation"))
        << ratio;
  }
  EXPECT_TRUE(Make<vizov::AlignmentLandmarkMouthMask>(json{{"crop_ratio", 2.0}}, {{planes}},
                                                      "segmentation"));
}

TEST_F(PartAlignerTest, ExpressionCoefficientsFromTheFaceFrame) {
  auto aligner = Make<vizov::AlignmentLandmarkArkit>(
      json(), {{Blob("coeffs", {1, 5, 1, 1}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f})},
               {Blob("coeffs", {2, 5, 1, 1}, {})}},
      "arkit");
  ASSERT_TRUE(aligner);
  FaceRecord face(face_test::FacePoints());
  face.record.extra_value = 0;  // crop size 0 reads 112
  Record out;
  ASSERT_TRUE(aligner->Align(&frame_, face.get(), 2, &out.r));
  ASSERT_EQ(out.r.point_count, 5);
  EXPECT_EQ(std::vector<float>(out.r.point_values, out.r.point_values + 5),
            (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
  EXPECT_EQ(out.r.points[12], 0.f);
  EXPECT_FLOAT_EQ(aligner->item_transform(0)[0], 2.f * kW / 112);
  Record mismatch;
  ASSERT_TRUE(aligner->Align(&frame_, face.get(), 2, &mismatch.r));
  EXPECT_EQ(mismatch.r.point_count, 0);
  EXPECT_EQ(mismatch.r.point_values, nullptr);
  // A wide input (16 x 8) scales the face crop by its width.
  auto wide = Make<vizov::AlignmentLandmarkArkit>(json(), {{Blob("coeffs", {1, 5, 1, 1}, {})}}, "arkit", {1, 1, 8, 16});
  ASSERT_TRUE(wide);
  Record w;
  ASSERT_TRUE(wide->Align(&frame_, face.get(), 2, &w.r));
  EXPECT_FLOAT_EQ(wide->item_transform(0)[0], 2.f * 16 / 112);
}

// The mouth keeps its crop while the corner and centre of its region move
// by at most 0.1 of their distance. Its side is 90 in the record frame, the
// references about 179 apart once mapped; a diagonal move of d image pixels
// moves each by 9.37 d: 0.5 px is 0.052, 1.5 px 0.157.
TEST_F(PartAlignerTest, MouthCropStaysForHalfAPixelAndFollowsOneAndAHalf) {
  auto aligner = Make<vizov::AlignmentLandmarkMouth>(json::object(), {{Blob("points", {1, 4, 1, 1}, {})}});
  ASSERT_TRUE(aligner);
  for (float shift : {0.f, 0.5f, 1.5f}) {
    FaceRecord face(face_test::FacePoints(shift, shift));
    Record out;
    ASSERT_TRUE(aligner->Align(&frame_, face.get(), 3, &out.r));
  }
  EXPECT_EQ(Run(1).at(0).bytes, Run(0).at(0).bytes);
  EXPECT_NE(Run(2).at(0).bytes, Run(0).at(0).bytes);
  // Just past the limit: 0.958 px is 17.95 over 178.98 + 0.1 (0.1002), not
  // under it as it would be with a larger addend.
  for (float shift : {0.f, 0.958f}) {
    FaceRecord face(face_test::FacePoints(shift, shift));
    Record out;
    ASSERT_TRUE(aligner->Align(&frame_, face.get(), 4, &out.r));
  }
  EXPECT_NE(Run(4).at(0).bytes, Run(3).at(0).bytes);
}

// A face record turned by 90 degrees (record = [0 -2 200; 2 0 -3] image)
// holding the usual record points: the regions are the same squares, and
// the mirrored item still flips the unmirrored crop of its square, rows and
// columns of the turned frame alike.
constexpr float kTurned[9] = {0, -2, 200, 2, 0, -3, 0, 0, 1};

// Image points whose turned record holds the usual record points.
std::vector<imgbase::Point2f> TurnedFacePoints() {
  std::vector<imgbase::Point2f> p = face_test::FacePoints();
  for (auto& q : p) {
    const imgbase::Point2f r = face_test::ToRecord(q.x, q.y);
    q = {(r.y + 3) / 2, (200 - r.x) / 2};
  }
  return p;
}

TEST_F(PartAlignerTest, MirroredItemsOfATurnedFace) {
  auto aligner = Make<vizov::AlignmentLandmarkEyebrow>(
      json::object(), {{Blob("points", {2, 4, 1, 1}, {})}});
  ASSERT_TRUE(aligner);
  FaceRecord face(TurnedFacePoints(), kTurned);
  Record out;
  ASSERT_TRUE(aligner->Align(&frame_, face.get(), -1, &out.r));
  // The image point (40, -22.5) is the record point (245, 77).
  const float* t0 = aligner->item_transform(0).data();
  const float* t1 = aligner->item_transform(1).data();
  EXPECT_NEAR(t0[0] * 40.f + t0[1] * -22.5f + t0[2], (245.f - 75.5f) * 16 / 57, 1e-3);
  EXPECT_NEAR(t1[0] * 40.f + t1[1] * -22.5f + t1[2], 16.f - (245.f - 197.5f) * 16 / 57, 1e-3);
}

// The mask of a turned face is the map warped into the image by the map's
// own forward matrix: every mask pixel whose map position lies well inside
// one half reads that half (1.0 left, 0.5 right).
TEST_F(PartAlignerTest, MaskOfATurnedFaceIsTheMapThroughItsMatrix) {
  ScriptedBlob planes = MakeBlob("mask", {1, 1, kW, kW});
  for (int y = 0; y < kW; ++y)
    for (int x = 0; x < kW; ++x) planes.values[static_cast<size_t>(y * kW + x)] = x < kW / 2 ? 1.f : 0.5f;
  auto aligner = Make<vizov::AlignmentLandmarkMouthMask>(json::object(), {{planes}}, "segmentation");
  ASSERT_TRUE(aligner);
  FaceRecord face(TurnedFacePoints(), kTurned);
  cv_image_t map{}, mask{};
  float forward[9], inverse[9], origin[2];
  ASSERT_TRUE(aligner->DetectProbabilityMap(&frame_, face.get(), -1, &map, forward, inverse));
  delete[] map.data;
  ASSERT_TRUE(aligner->DetectMask(&frame_, face.get(), -1, &mask, origin));
  int checked = 0, wrong = 0;
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      const float ix = origin[0] + x, iy = origin[1] + y;
      const float u = forward[0] * ix + forward[1] * iy + forward[2];
      const float v = forward[3] * ix + forward[4] * iy + forward[5];
      if (v < 1 || v > kW - 2 || u < 1 || u > kW - 2 || std::fabs(u - kW / 2) < 1.5f) continue;
      ++checked;
      // The warp's fixed-point weights may lose one level between samples.
      wrong += std::abs(mask.data[y * mask.width + x] - (u < kW / 2 ? 255 : 127)) > 1;
    }
  EXPECT_GT(checked, 200);
  EXPECT_EQ(wrong, 0);
  delete[] mask.data;
}

TEST_F(PartAlignerTest, SettingsThatCannotRunAreRefusedAtInit) {
  struct Case {
    json settings;
    std::array<int, 4> input;
    const char* printed;
  };
  const std::vector<Case> cases = {
      {{{"interpolate", "cubic"}}, {1, 1, kW, kW}, "json[\"interpolate\"]"},
      {{{"normalize", "minmax"}}, {1, 1, kW, kW}, "json[\"normalize\"]"},
      {{{"normalize", "static"}, {"norm_std", {1}}}, {1, 1, kW, kW}, "!json[\"norm_mean\"].is_null()"},
      {{{"normalize", "static"}, {"norm_mean", {1}}, {"norm_std", {1}}}, {1, 3, kW, kW}, "model_channels_"},
      {{{"normalize", "static"}, {"norm_mean", {1}}, {"norm_std", {0}}}, {1, 1, kW, kW}, "norm_std"},
      {{{"normalize", "static"}, {"norm_mean", {1}}, {"norm_std", {-1}}}, {1, 1, kW, kW}, "norm_std"},
      {{{"normalize", "static"}, {"norm_mean", {1}}, {"norm_std", {1e39}}}, {1, 1, kW, kW}, "norm_std"},
      {{{"normalize", "static"}, {"norm_mean", {1e39}}, {"norm_std", {1}}}, {1, 1, kW, kW}, "norm_mean"},
      {{{"is_int8", true}}, {1, 3, kW, kW}, "one-channel"},
      {json::object(), {1, 2, kW, kW}, "1 or 3 channels"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Make<vizov::AlignmentLandmarkMouth>(c.settings, {{}}, "align", c.input))
        << c.settings.dump();
    EXPECT_NE(stderr_.find(c.printed), std::string::npos) << stderr_;
  }
  // A package without the network.
  package_ = std::make_unique<detect_test::Package>(
      "M_Part", std::vector<std::pair<std::string, std::string>>{}, std::vector<std::string>{});
  vizov::AlignmentLandmarkMouth mouth;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(mouth.Init(package_->get()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "load net failed\n");
}

TEST_F(PartAlignerTest, RefusedCallsLeaveTheRecordUntouched) {
  auto aligner = Make<vizov::AlignmentLandmarkMouth>(
      json{{"normalize", "standard"}}, {{Blob("points", {1, 4, 1, 1}, {})}});
  ASSERT_TRUE(aligner);
  FaceRecord short_face(face_test::FacePoints(0, 0, 105));
  const float singular[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
  FaceRecord flat(face_test::FacePoints(), singular);
  FaceRecord face(face_test::FacePoints());
  std::vector<uint8_t> nv12(160 * 180);
  const cv_image_t yuv = detect_test::ImageOver(nv12, 160, 120, CV_PIX_FMT_NV12);
  struct Case {
    const char* what;
    const cv_image_t* image;
    const cv_landmarks_extra_t* face;
  };
  const Case cases[] = {{"105 points", &frame_, short_face.get()},
                        {"singular matrix", &frame_, flat.get()},
                        {"NV12 frame", &yuv, face.get()},
                        {"no face", &frame_, nullptr}};
  for (const Case& c : cases) {
    cv_landmarks_t out{};
    out.point_count = 42;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(aligner->Align(c.image, c.face, 1, &out)) << c.what;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.point_count, 42) << c.what;
  }
  // 106 points pass; "standard" maps 0 -> -0.5 and 255 -> 0.5.
  Record ok;
  ASSERT_TRUE(aligner->Align(&frame_, face.get(), 1, &ok.r));
  const auto& in = Run(0).at(0);
  for (size_t i = 0; i < static_cast<size_t>(kW * kW); ++i) {
    EXPECT_GE(in.FloatAt(i), -0.5f);
    EXPECT_LE(in.FloatAt(i), 0.5f);
  }
}

TEST_F(PartAlignerTest, QuantisedInputIsOneBlobPerItem) {
  auto aligner = Make<vizov::AlignmentLandmarkEyelid>(
      json{{"is_int8", true}, {"is_int16", true}}, {{Blob("points", {2, 2, 1, 1}, {})}});
  ASSERT_TRUE(aligner);
  std::vector<uint8_t> grey(160 * 120, 200);
  const cv_image_t g = detect_test::ImageOver(grey, 160, 120, CV_PIX_FMT_GRAY8);
  FaceRecord face(face_test::FacePoints());
  Record out;
  ASSERT_TRUE(aligner->Align(&g, face.get(), 1, &out.r));
  const auto& inputs = Run(0);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].shape, (std::array<int, 4>{1, 1, kW, kW}));
  EXPECT_EQ(inputs[0].type, sdk_cv::ELEM_S16);  // int16 wins over int8
  int16_t v;
  std::memcpy(&v, inputs[1].bytes.data(), sizeof(v));
  EXPECT_EQ(v, 200);
}

// One random-weight network per part aligner class on the photograph.
TEST(PartAlignersOnEngine, RandomWeightNetworks) {
  struct Case {
    const char* entry;
    json settings;
    int outputs;  // channels of the last layer
    std::function<vizov::AlignmentLandmarkBase*()> make;
  };
  const std::vector<Case> cases = {
      {"align", json::object(), 8, [] { return new vizov::AlignmentLandmarkEyebrow(); }},
      {"align", json::object(), 8, [] { return new vizov::AlignmentLandmarkEyelid(); }},
      {"align", json{{"iris_thr_", 0.7}}, 8, [] { return new vizov::AlignmentLandmarkIris(); }},
      {"align", json::object(), 8, [] { return new vizov::AlignmentLandmarkMouth(); }},
      {"align", json{{"use_tongue_score", false}, {"use_tongue_occ", false}}, 8,
       [] { return new vizov::AlignmentLandmarkTongue(); }},
      {"arkit", json::object(), 8, [] { return new vizov::AlignmentLandmarkArkit(); }},
      {"segmentation", json::object(), 2, [] { return new vizov::AlignmentLandmarkMouthMask(); }},
  };
  std::vector<uint8_t> photo = detect_test::PhotoBgr(160, 120);
  const cv_image_t frame = detect_test::ImageOver(photo, 160, 120, CV_PIX_FMT_BGR888);
  FaceRecord face(face_test::FacePoints());
  for (const Case& c : cases) {
    const bool mask = std::string(c.entry) == "segmentation";
    detect_test::Net net("data", {1, 1, 32, 32});
    net.Conv("conv1", "data", 1, 4, 4, 4, 0);
    net.Relu("conv1");
    // Points: one value pair per output channel pair; mask: a plane.
    if (mask)
      net.Conv("out", "conv1", 4, c.outputs, 1, 1, 0);
    else
      net.Conv("out", "conv1", 4, c.outputs, 8, 1, 0);
    face_test::EnginePackage package("M_Part_engine", c.settings, {{c.entry, &net}});
    ASSERT_EQ(package.loaded(), 0);
    std::unique_ptr<vizov::AlignmentLandmarkBase> aligner(c.make());
    ASSERT_TRUE(aligner->Init(package.get())) << c.entry;
    if (mask) {
      auto* m = static_cast<vizov::AlignmentLandmarkMouthMask*>(aligner.get());
      cv_image_t out{};
      float origin[2];
      ASSERT_TRUE(m->DetectMask(&frame, face.get(), 1, &out, origin));
      EXPECT_GT(out.width, 0);
      delete[] out.data;
      continue;
    }
    Record out;
    ASSERT_TRUE(aligner->Align(&frame, face.get(), 1, &out.r)) << c.entry;
    EXPECT_GT(out.r.point_count, 0) << c.entry;
    for (int i = 0; i < 3 * out.r.point_count; ++i) EXPECT_TRUE(std::isfinite(out.r.points[i]));
  }
}

}  // namespace
}  // namespace part_aligner_test
