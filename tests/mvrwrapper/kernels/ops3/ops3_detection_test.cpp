#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "mvr_op3_detection.h"
#include "ops3_test_util.h"

using namespace ops3_test;

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);
using Row = std::array<float, 7>;

// Four priors with dyadic corners so zero offsets decode them exactly:
// p0 and p1 overlap with IoU 0.5, p2 and p3 with IoU 1/7, p3 pokes out of [0, 1].
const float kPriors[32] = {0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.25f, 0.5f, 0.5f, 1, 1, 0.75f, 0.75f, 1.25f, 1.25f,
                           // variances
                           0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f};
// Scores per prior for classes 0 (background), 1 and 2.
const float kScores[12] = {0.05f, 0.9f, 0.1f, 0.0f, 0.8f, 0.3f, 0.95f, 0.05f, 0.6f, 0.0f, 0.7f, 0.6f};

std::vector<Row> detect(size_t background, float nms, size_t top_k, size_t keep_top_k, uint64_t capacity,
                        uint64_t* reported) {
  auto ctx = make_context(1);
  mvr_detection_output_param* p = nullptr;
  mvr_detection_output_param_create(&p);
  mvr_detection_output_param_init(p, 3, background, top_k, keep_top_k, nms, 0.2f);
  const float loc[16] = {};
  mvr_tensor_desc ld = desc2(16, 1), cd = desc2(12, 1), pd = desc2(16, 2), od = desc3(7, capacity, 1);
  EXPECT_EQ(mvr_detection_output_check(ctx.get(), p, &ld, &cd, &pd, &od), 0);
  std::vector<float> out(7 * (capacity + 1), -9.0f);
  EXPECT_EQ(mvr_detection_output_forward(ctx.get(), p, &ld, loc, &cd, kScores, &pd, kPriors, &od, out.data()), 0);
  *reported = od.dims[2];
  EXPECT_EQ(out[7 * capacity], -9.0f);  // nothing past the capacity
  std::vector<Row> rows(od.dims[2]);
  for (size_t r = 0; r < rows.size(); ++r)
    for (int k = 0; k < 7; ++k) rows[r][k] = out[r * 7 + k];
  mvr_detection_output_param_destroy(p);
  return rows;
}

}  // namespace

TEST(Ops3DetectionOutput, SurvivorsOfHandMadeSet) {
  uint64_t n = 0;
  // Overlap exactly at the threshold keeps p1; equal scores keep prior order.
  auto rows = detect(0, 0.5f, kNone, kNone, 16, &n);
  const std::vector<Row> want = {
      {0, 1, 0.9f, 0, 0, 0.5f, 0.5f},   {0, 1, 0.8f, 0, 0, 0.5f, 0.25f}, {0, 1, 0.7f, 0.75f, 0.75f, 1, 1},
      {0, 2, 0.6f, 0.5f, 0.5f, 1, 1}, {0, 2, 0.6f, 0.75f, 0.75f, 1, 1}, {0, 2, 0.3f, 0, 0, 0.5f, 0.25f}};
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(rows, want);
  // Below the pair's overlap p1 goes; the per-image cut keeps the two best.
  rows = detect(0, 0.4f, kNone, 2, 16, &n);
  EXPECT_EQ(rows, (std::vector<Row>{want[0], want[2]}));
  // One candidate per class.
  rows = detect(0, 0.5f, 1, kNone, 16, &n);
  EXPECT_EQ(rows, (std::vector<Row>{want[0], want[3]}));
}

TEST(Ops3DetectionOutput, CapacityBoundsRowsAndTheReportedCount) {
  uint64_t n = 0;
  auto rows = detect(0, 0.5f, kNone, kNone, 4, &n);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(rows[3][1], 2.0f);
}

TEST(Ops3DetectionOutput, NoBackgroundClassStillDecodes) {
  uint64_t n = 0;
  auto rows = detect(kNone, 0.5f, kNone, kNone, 16, &n);
  ASSERT_EQ(n, 7u);
  EXPECT_EQ(rows[0], (Row{0, 0, 0.95f, 0.5f, 0.5f, 1, 1}));
}

TEST(Ops3DetectionOutput, NothingAboveThresholdAndWrongType) {
  auto ctx = make_context(1);
  mvr_detection_output_param* p = nullptr;
  mvr_detection_output_param_create(&p);
  mvr_detection_output_param_init(p, 3, 0, kNone, kNone, 0.5f, 0.99f);
  const float loc[16] = {};
  mvr_tensor_desc ld = desc2(16, 1), cd = desc2(12, 1), pd = desc2(16, 2), od = desc3(7, 4, 1);
  od.dims[2] = 5;
  float out[28];
  EXPECT_EQ(mvr_detection_output_forward(ctx.get(), p, &ld, loc, &cd, kScores, &pd, kPriors, &od, out), 0);
  EXPECT_EQ(od.dims[2], 0u);
  mvr_tensor_desc cd16 = desc2(12, 1, 91);
  EXPECT_EQ(mvr_detection_output_forward(ctx.get(), p, &ld, loc, &cd16, kScores, &pd, kPriors, &od, out), 1);
  EXPECT_EQ(mvr_detection_output_check(ctx.get(), p, &ld, &cd16, &pd, &od), 1);
  EXPECT_EQ(mvr_detection_output_check(ctx.get(), p, &ld, &cd, &pd, nullptr), 7);
  // An image count no list can hold: the failed allocation is a status and a
  // log line, not an exception out of the C entry.
  mvr_tensor_desc huge = ld;
  huge.dims[1] = uint64_t{1} << 61;
  testing::internal::CaptureStderr();
  EXPECT_EQ(mvr_detection_output_forward(ctx.get(), p, &huge, loc, &cd, kScores, &pd, kPriors, &od,
                                         out),
            11);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "mvr_detection_output_forward: a size beyond any allocation\n");
  mvr_detection_output_param_destroy(p);
}

namespace {

// The decode written out again: centre in single precision, exp in single
// precision, the halving and the corner sums in double, rounded once.
std::array<float, 4> ReferenceDecode(const float* prior, const float* var, const float* off) {
  const float w = prior[2] - prior[0], h = prior[3] - prior[1];
  const float cx = w * (var[0] * off[0]) + (prior[0] + prior[2]) * 0.5f;
  const float cy = h * (var[1] * off[1]) + (prior[1] + prior[3]) * 0.5f;
  const float bw = std::exp(var[2] * off[2]) * w, bh = std::exp(var[3] * off[3]) * h;
  return {static_cast<float>(cx - bw * 0.5), static_cast<float>(cy - bh * 0.5),
          static_cast<float>(cx + bw * 0.5), static_cast<float>(cy + bh * 0.5)};
}

float Clamp01(float v) { return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v); }

}  // namespace

// Two images, non-zero offsets, priors with the usual small variances and
// with unit variances. In image 1, prior 1 decodes to (0.25, 0.25, ~1.25,
// ~1.25): against prior 2's box (0.5, 0.5, 1, 1) its overlap is about 0.25
// unclamped but 0.44 once clamped to [0, 1]; with the threshold 0.3 both
// survive only if suppression uses the unclamped box, as it must.
TEST(Ops3DetectionOutput, DecodesOffsetsOfTwoImagesAndSuppressesUnclamped) {
  const float priors[24] = {0.1f, 0.2f, 0.5f, 0.6f, 0.25f, 0.25f, 0.75f, 0.75f, 0.5f, 0.5f, 1.0f, 1.0f,
                            // variances: small, unit, small
                            0.1f, 0.1f, 0.2f, 0.2f, 1.0f, 1.0f, 1.0f, 1.0f, 0.1f, 0.1f, 0.2f, 0.2f};
  const float loc[24] = {0.3f,  -0.2f, 0.5f, -0.4f, 0.1f, 0.05f,      -0.3f,      0.2f, 0, 0, 0, 0,
                         -1.0f, 0.5f,  0.1f, 0.1f,  0.5f, 0.5f, 0.6931472f, 0.6931472f, 0, 0, 0, 0};
  // Two classes (0 is the background), per prior.
  const float conf[12] = {0.1f, 0.7f, 0.2f, 0.6f, 0.5f, 0.3f, 0.3f, 0.1f, 0.05f, 0.9f, 0.1f, 0.8f};
  auto ctx = make_context(1);
  mvr_detection_output_param* p = nullptr;
  mvr_detection_output_param_create(&p);
  mvr_detection_output_param_init(p, 2, 0, kNone, kNone, 0.3f, 0.2f);
  mvr_tensor_desc ld = desc2(12, 2), cd = desc2(6, 2), pd = desc2(12, 2), od = desc3(7, 8, 1);
  std::vector<float> out(7 * 8, -9.0f);
  ASSERT_EQ(mvr_detection_output_forward(ctx.get(), p, &ld, loc, &cd, conf, &pd, priors, &od,
                                         out.data()),
            0);
  mvr_detection_output_param_destroy(p);

  auto row = [&](int image, int prior) {
    const std::array<float, 4> b =
        ReferenceDecode(priors + 4 * prior, priors + 12 + 4 * prior, loc + 12 * image + 4 * prior);
    return Row{static_cast<float>(image), 1.0f, conf[6 * image + 2 * prior + 1],
               Clamp01(b[0]), Clamp01(b[1]), Clamp01(b[2]), Clamp01(b[3])};
  };
  // Image 0 keeps all three boxes of class 1 (overlaps 0.18 and 0.2); image 1
  // drops prior 0 (score 0.1) and keeps both overlapping boxes.
  const std::vector<Row> want = {row(0, 0), row(0, 1), row(0, 2), row(1, 1), row(1, 2)};
  ASSERT_EQ(od.dims[2], want.size());
  for (size_t r = 0; r < want.size(); ++r) {
    Row got;
    for (int k = 0; k < 7; ++k) got[k] = out[7 * r + k];
    EXPECT_EQ(got, want[r]) << "row " << r;
  }
  // The unclamped box of image 1, prior 1 reaches past the frame.
  EXPECT_GT(ReferenceDecode(priors + 4, priors + 16, loc + 16)[2], 1.2f);
  EXPECT_EQ(out[7 * 5], -9.0f);
}

// Ranking on many tied scores: 240 disjoint cells (nothing suppresses
// anything), four classes with scores drawn from three values, and top_k
// cuts inside a run of ties. Each class lists its boxes by score, the lower
// prior first among equal scores, up to top_k.
TEST(Ops3DetectionOutput, TiedScoresRankByPriorUpToTopK) {
  constexpr size_t kPriorCount = 240, kClasses = 4;
  std::vector<float> priors(8 * kPriorCount);
  for (size_t p = 0; p < kPriorCount; ++p) {
    const float x = float(p % 20) / 20.0f, y = float(p / 20) / 12.0f;
    const float box[4] = {x, y, x + 0.03125f, y + 0.0625f};
    for (int k = 0; k < 4; ++k) {
      priors[4 * p + k] = box[k];
      priors[4 * kPriorCount + 4 * p + k] = k < 2 ? 0.1f : 0.2f;
    }
  }
  const std::vector<float> loc(4 * kPriorCount, 0.0f);
  std::vector<float> conf(kClasses * kPriorCount);
  const float levels[3] = {0.1f, 0.5f, 0.7f};
  for (size_t i = 0; i < conf.size(); ++i) conf[i] = levels[(i * 7 + i / 5) % 3];
  for (const size_t top_k : {kNone, size_t{1}, size_t{37}, size_t{70}}) {
    SCOPED_TRACE(top_k);
    auto ctx = make_context(1);
    mvr_detection_output_param* param = nullptr;
    mvr_detection_output_param_create(&param);
    mvr_detection_output_param_init(param, kClasses, 0, top_k, kNone, 0.45f, 0.2f);
    mvr_tensor_desc ld = desc2(4 * kPriorCount, 1), cd = desc2(kClasses * kPriorCount, 1);
    mvr_tensor_desc pd = desc2(4 * kPriorCount, 2), od = desc3(7, 3 * kPriorCount, 1);
    std::vector<float> out(7 * 3 * kPriorCount);
    ASSERT_EQ(mvr_detection_output_forward(ctx.get(), param, &ld, loc.data(), &cd, conf.data(), &pd,
                                           priors.data(), &od, out.data()),
              0);
    mvr_detection_output_param_destroy(param);
    std::vector<Row> want;
    for (size_t cls = 1; cls < kClasses; ++cls) {
      size_t placed = 0;
      for (int level = 2; level >= 1; --level)  // 0.7, then 0.5; 0.1 is below 0.2
        for (size_t p = 0; p < kPriorCount && placed < top_k; ++p) {
          if (conf[p * kClasses + cls] != levels[level]) continue;
          const float zero[4] = {};
          const std::array<float, 4> b =
              ReferenceDecode(&priors[4 * p], &priors[4 * kPriorCount + 4 * p], zero);
          want.push_back(Row{0, float(cls), levels[level], Clamp01(b[0]), Clamp01(b[1]),
                             Clamp01(b[2]), Clamp01(b[3])});
          ++placed;
        }
    }
    ASSERT_EQ(od.dims[2], want.size());
    for (size_t r = 0; r < want.size(); ++r) {
      Row got;
      for (int k = 0; k < 7; ++k) got[k] = out[7 * r + k];
      ASSERT_EQ(got, want[r]) << "row " << r;
    }
  }
}
