// The common alignment C entries over a scripted aligner.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "../compact_track/tracking_test_kit.h"
#include "aligner_test_kit.h"
#include "cv_common_alignment.h"
#include "cv_common_exception.h"
#include "landmark_records.h"

namespace vizov {
namespace {

using testkit::MakeImage;
using testkit::ScriptedAligner;

struct Out {
  cv_landmarks_t* data = nullptr;
  int count = 0;
  ~Out() { cv_common_alignment_release_result(data, count); }
};

class MeanAligner : public ScriptedAligner {
 public:
  std::vector<imgbase::Point2f> GetMeanPose() override { return {{1.5f, 2.5f}, {3.f, 4.f}}; }
  int GetOutputPointCount() override { return 5; }
};

TEST(AlignmentEntries, ResultsBecomeRecordsFieldByField) {
  ScriptedAligner aligner;
  aligner.on_batch = [](landmarks_result& r) {
    r.occlusion = {1, 0, 1};
    r.point_scores = {0.1f, 0.2f, 0.3f};
    r.extra_points = {{7, 8, 9}};
    r.input_width = 96;
    r.aux1 = 3;
    r.aux2 = 0.75f;
    r.aux3 = 0.5f;  // an occlusion probability: kept as a float
    r.aux4 = 2.f;
    r.eye_score_1 = 0.25f;
    r.eye_score_2 = 0.125f;
    r.mouth_score = 0.0625f;
  };
  aligner.batch_matrix = {2, 0, 1, 0, 2, 1, 0, 0, 1};
  testkit::Image frame = MakeImage(64, 48);
  const cv_rect_t rects[2] = {{0, 0, 10, 10}, {20, 20, 30, 40}};
  Out out;
  ASSERT_EQ(cv_common_alignment_align_by_rect(&aligner, frame.get(), rects, 2, 90, &out.data), 0);
  out.count = 2;
  EXPECT_EQ(aligner.batch_calls.back().degree, 90);
  const cv_landmarks_t& r = out.data[1];
  ASSERT_EQ(r.point_count, 3);
  EXPECT_EQ(r.points[3], 30.f);
  EXPECT_EQ(r.points[4], 40.f);
  EXPECT_EQ(r.occlusion[1], 0);
  EXPECT_FLOAT_EQ(r.point_values[2], 0.3f);
  EXPECT_EQ(r.label, 3);
  EXPECT_FLOAT_EQ(r.score, 0.9f);
  EXPECT_FLOAT_EQ(r.label_score, 0.75f);
  EXPECT_FLOAT_EQ(r.value0, 0.5f);
  EXPECT_FLOAT_EQ(r.value1, 2.f);
  ASSERT_NE(r.extra, nullptr);
  EXPECT_EQ(r.extra->transform[2], 1.f);
  EXPECT_EQ(r.extra->extra_point_count, 1);
  EXPECT_EQ(r.extra->extra_points[2], 9.f);
  EXPECT_EQ(r.extra->extra_value, 96);
  EXPECT_FLOAT_EQ(r.extra->extra_floats[0], 0.25f);
  EXPECT_FLOAT_EQ(r.extra->extra_floats[1], 0.125f);
  EXPECT_FLOAT_EQ(r.extra->extra_floats[2], 0.0625f);

  // Nothing optional: null arrays and the identity transform.
  aligner.on_batch = [](landmarks_result& r) { r.matrix.clear(); };
  Out bare;
  ASSERT_EQ(cv_common_alignment_align_by_rect(&aligner, frame.get(), rects, 1, 0, &bare.data), 0);
  bare.count = 1;
  EXPECT_EQ(bare.data[0].occlusion, nullptr);
  EXPECT_EQ(bare.data[0].point_values, nullptr);
  EXPECT_EQ(bare.data[0].extra->extra_points, nullptr);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(bare.data[0].extra->transform[i], identity[i]);
}

TEST(AlignmentEntries, FramesAreConvertedOnlyWhenTheAlignerRefusesTheirFormat) {
  testkit::Image gray = MakeImage(64, 48);
  const cv_rect_t rect = {0, 0, 10, 10};
  struct Case {
    std::vector<int> formats;
    bool converted;
    int format;
  } cases[] = {
      {{CV_PIX_FMT_BGR888, CV_PIX_FMT_GRAY8}, false, CV_PIX_FMT_GRAY8},
      {{CV_PIX_FMT_BGR888}, true, CV_PIX_FMT_BGR888},
  };
  for (const Case& c : cases) {
    ScriptedAligner aligner;
    aligner.formats = c.formats;
    Out out;
    ASSERT_EQ(cv_common_alignment_align_by_rect(&aligner, gray.get(), &rect, 1, 0, &out.data), 0);
    out.count = 1;
    EXPECT_EQ(aligner.batch_calls[0].image != gray.get(), c.converted);
    EXPECT_EQ(aligner.batch_calls[0].format, c.format);
  }
}

TEST(AlignmentEntries, PoseSeedsFromPointsOcclusionAndTransform) {
  ScriptedAligner aligner;
  aligner.on_align = [](landmarks_result&) {};
  testkit::Image frame = MakeImage(64, 48);
  float points[6] = {1, 2, 5, 3, 4, 6};
  unsigned char occlusion[2] = {0, 1};
  cv_landmarks_extra_t extra{{1, 0, 5, 0, 1, 6, 0, 0, 1}, nullptr, 0, 0, {}};
  cv_landmarks_t previous[2] = {};
  previous[0] = {points, occlusion, 2, 0, 0.f, 0.f, &extra, nullptr, 0.f, 0.f};
  previous[1] = {points, nullptr, 1, 0, 0.f, 0.f, nullptr, nullptr, 0.f, 0.f};
  Out out;
  ASSERT_EQ(cv_common_alignment_align_by_pose(&aligner, frame.get(), previous, 2, &out.data), 0);
  out.count = 2;
  ASSERT_EQ(aligner.align_inputs.size(), 2u);
  const landmarks_result& a = aligner.align_inputs[0];
  ASSERT_EQ(a.points.size(), 2u);
  EXPECT_EQ(a.points[1].x, 3.f);
  EXPECT_EQ(a.points[1].y, 4.f);
  EXPECT_EQ(a.points[1].z, 0.f);  // the third value is not taken over
  EXPECT_EQ(a.occlusion, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(a.matrix[5], 6.f);
  const landmarks_result& b = aligner.align_inputs[1];
  EXPECT_EQ(b.points.size(), 1u);
  EXPECT_TRUE(b.occlusion.empty());
  EXPECT_EQ(b.matrix, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(out.data[0].points[2], 0.f);
  // A first record of a single point is enough.
  Out single;
  ASSERT_EQ(cv_common_alignment_align_by_pose(&aligner, frame.get(), &previous[1], 1, &single.data), 0);
  single.count = 1;

  cv_landmarks_t* untouched = reinterpret_cast<cv_landmarks_t*>(0x1);
  cv_landmarks_t broken[2] = {previous[0], previous[1]};
  broken[1].points = nullptr;  // a later record promising points without them
  EXPECT_EQ(cv_common_alignment_align_by_pose(&aligner, frame.get(), broken, 2, &untouched), -1);
  broken[1] = previous[1];
  broken[1].point_count = -3;
  EXPECT_EQ(cv_common_alignment_align_by_pose(&aligner, frame.get(), broken, 2, &untouched), -1);
  broken[0].point_count = 0;  // the first record must have points
  EXPECT_EQ(cv_common_alignment_align_by_pose(&aligner, frame.get(), broken, 1, &untouched), -1);
  // The first record is checked whole too: extra points promised, not there.
  cv_landmarks_extra_t hollow = extra;
  hollow.extra_point_count = 2;
  broken[0] = previous[0];
  broken[0].extra = &hollow;
  EXPECT_EQ(cv_common_alignment_align_by_pose(&aligner, frame.get(), broken, 1, &untouched), -1);
  EXPECT_EQ(cv_common_alignment_align_by_pose(&aligner, frame.get(), previous, 0, &untouched), -1);
  EXPECT_EQ(untouched, reinterpret_cast<cv_landmarks_t*>(0x1));
}

TEST(AlignmentEntries, ArgumentsAndFailuresGiveCodesAndLeaveTheOutput) {
  MeanAligner aligner;
  testkit::Image frame = MakeImage(64, 48);
  cv_image_t no_pixels = *frame;
  no_pixels.data = nullptr;
  const cv_rect_t rect = {0, 0, 10, 10};
  const int degrees[1] = {30};
  cv_landmarks_t* out = reinterpret_cast<cv_landmarks_t*>(0x1);
  int n = -9;
  EXPECT_EQ(cv_common_alignment_align_by_rect(nullptr, frame.get(), &rect, 1, 0, &out), -2);
  EXPECT_EQ(cv_common_alignment_align_by_rect(&aligner, frame.get(), &rect, 0, 0, &out), -1);
  EXPECT_EQ(cv_common_alignment_align_by_rect(&aligner, frame.get(), nullptr, 1, 0, &out), -1);
  EXPECT_EQ(cv_common_alignment_align_by_rect(&aligner, &no_pixels, &rect, 1, 0, &out), -1);
  EXPECT_EQ(cv_common_alignment_align_by_rect(&aligner, nullptr, &rect, 1, 0, &out), -1);
  EXPECT_EQ(cv_common_alignment_align_by_rect(&aligner, frame.get(), &rect, 1, 0, nullptr), -1);
  EXPECT_EQ(cv_common_alignment_align_by_rotated_rect(&aligner, frame.get(), &rect, nullptr, 1, &out), -1);
  EXPECT_EQ(cv_common_alignment_align_by_rotated_rect(nullptr, frame.get(), &rect, degrees, 1, &out), -2);
  EXPECT_EQ(cv_common_alignment_align_by_rotated_rect(&aligner, frame.get(), &rect, degrees, 0, &out), -1);
  EXPECT_EQ(cv_common_alignment_align_by_pose(&aligner, frame.get(), nullptr, 1, &out), -1);
  EXPECT_EQ(cv_common_alignment_get_point_count(nullptr, &n), -2);
  EXPECT_EQ(cv_common_alignment_get_point_count(&aligner, nullptr), -1);
  EXPECT_EQ(cv_common_alignment_get_reference_points(&aligner, nullptr), -1);

  struct Failure {
    std::function<void(landmarks_result&)> fail;
    int code;
  } failures[] = {
      {[](landmarks_result&) { throw CV_Common_Exception("network failed", -7); }, -7},
      {[](landmarks_result&) { throw std::runtime_error("odd"); }, -4},
      {[](landmarks_result& r) { r.occlusion = {1}; }, -4},  // one occlusion value for 3 points
  };
  for (const Failure& f : failures) {
    aligner.on_batch = f.fail;
    EXPECT_EQ(cv_common_alignment_align_by_rect(&aligner, frame.get(), &rect, 1, 0, &out), f.code);
  }
  EXPECT_EQ(out, reinterpret_cast<cv_landmarks_t*>(0x1));
  aligner.on_batch = nullptr;

  ASSERT_EQ(cv_common_alignment_get_point_count(&aligner, &n), 0);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(cv_common_alignment_get_output_point_count(&aligner, &n), 0);
  EXPECT_EQ(n, 5);
  Out rotated;
  ASSERT_EQ(cv_common_alignment_align_by_rotated_rect(&aligner, frame.get(), &rect, degrees, 1, &rotated.data), 0);
  rotated.count = 1;
  EXPECT_EQ(aligner.batch_calls.back().first_x, (std::vector<float>{30.f}));

  Out mean;
  ASSERT_EQ(cv_common_alignment_get_reference_points(&aligner, &mean.data), 0);
  mean.count = 1;
  ASSERT_EQ(mean.data[0].point_count, 2);
  EXPECT_EQ(std::vector<float>(mean.data[0].points, mean.data[0].points + 6),
            (std::vector<float>{1.5f, 2.5f, 0.f, 3.f, 4.f, 0.f}));
  EXPECT_EQ(mean.data[0].extra, nullptr);
  EXPECT_EQ(mean.data[0].occlusion, nullptr);
  EXPECT_EQ(mean.data[0].point_values, nullptr);

  ScriptedAligner plain;  // no mean shape
  EXPECT_EQ(cv_common_alignment_get_reference_points(&plain, &out), -1000);
  EXPECT_EQ(out, reinterpret_cast<cv_landmarks_t*>(0x1));
  cv_common_alignment_release_result(nullptr, 4);
  cv_common_alignment_destroy(nullptr);
  cv_common_alignment_destroy(new ScriptedAligner());
}

// A result that cannot become a record (an occlusion list of another length)
// fails the whole conversion, and the records made before it are freed
// (LeakSanitizer watches).
TEST(LandmarkRecords, AFailedConversionFreesTheRecordsBeforeIt) {
  std::vector<landmarks_result> results(2);
  for (landmarks_result& r : results) {
    r.points = {{1, 2, 3}, {4, 5, 6}};
    r.point_scores = {0.5f, 0.25f};
    r.extra_points = {{7, 8, 9}};
  }
  results[0].occlusion = {0, 1};
  results[1].occlusion = {1};
  EXPECT_ANY_THROW(convert_landmarks_results(results));
}

// A record made from a result gives the result back (all but the mouth
// score, which has no way in); releasing it frees and nulls every array.
TEST(LandmarkRecords, RecordCarriesItsResultBack) {
  landmarks_result in;
  in.points = {{1, 2, 3}, {4, 5, 6}};
  in.occlusion = {0, 1};
  in.point_scores = {0.5f, 0.25f};
  in.extra_points = {{7, 8, 9}};
  in.matrix = {2, 0, 1, 0, 2, 3, 0, 0, 1};
  in.input_width = 112;
  in.score = 0.875f;
  in.aux1 = 5;
  in.aux2 = 0.625f;
  in.aux3 = 0.375f;
  in.aux4 = 3.f;
  in.eye_score_1 = 0.125f;
  in.eye_score_2 = 0.0625f;
  cv_landmarks_t record{};
  fill_landmarks_record(in, EmptyTransform::kZeros, &record);
  const landmarks_result back = result_from_landmarks_record(record);
  EXPECT_EQ(back.score, 0.875f);
  EXPECT_EQ(back.aux1, 5);
  EXPECT_EQ(back.aux2, 0.625f);
  EXPECT_EQ(back.aux3, 0.375f);
  EXPECT_EQ(back.aux4, 3.f);
  ASSERT_EQ(back.points.size(), 2u);
  EXPECT_EQ(back.points[1].x, 4.f);
  EXPECT_EQ(back.points[1].z, 6.f);
  EXPECT_EQ(back.occlusion, in.occlusion);
  EXPECT_EQ(back.point_scores, in.point_scores);
  ASSERT_EQ(back.extra_points.size(), 1u);
  EXPECT_EQ(back.extra_points[0].z, 9.f);
  EXPECT_EQ(back.matrix, in.matrix);
  EXPECT_EQ(back.input_width, 112);
  EXPECT_EQ(back.eye_score_1, 0.125f);
  EXPECT_EQ(back.eye_score_2, 0.0625f);
  release_landmarks_record(record);
  EXPECT_EQ(record.points, nullptr);
  EXPECT_EQ(record.occlusion, nullptr);
  EXPECT_EQ(record.extra, nullptr);
  EXPECT_EQ(record.point_values, nullptr);
}

}  // namespace
}  // namespace vizov
