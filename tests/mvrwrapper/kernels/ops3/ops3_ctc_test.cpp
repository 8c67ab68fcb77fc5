#include <gtest/gtest.h>

#include "mvr_op3_ctc.h"
#include "ops3_test_util.h"

using namespace ops3_test;

namespace {

struct Decoded {
  int status;
  std::vector<float> labels, offsets, scores;
};

// probs: T frames x N columns x C classes; indicator T x N.
Decoded decode(int mode, int c, int n, int t, const std::vector<float>& probs, const std::vector<float>& ind,
               float threshold) {
  auto ctx = make_context(1);
  const mvr_tensor_desc pd = desc3(c, n, t), id = desc2(n, t);
  EXPECT_EQ(mvr_ctc_check(ctx.get(), &id, &pd, &id), 0);
  Decoded d{0, std::vector<float>(t * n, 7.0f), std::vector<float>(t * n, -3.0f), std::vector<float>(t * n, -3.0f)};
  d.status = mvr_ctc_forward(ctx.get(), mode, &id, ind.data(), &pd, probs.data(), &id, d.labels.data(), threshold,
                             d.offsets.data(), d.scores.data());
  return d;
}

// Classes blank, a, b.
const std::vector<float> kFrames = {
    0.3f, 0.6f, 0.1f,   // a
    0.2f, 0.7f, 0.1f,   // a, its best frame
    0.8f, 0.1f, 0.1f,   // blank
    0.05f, 0.9f, 0.05f  // a again
};

}  // namespace

TEST(Ops3Ctc, BestPathCollapsesRunsAndDropsBlanks) {
  auto d = decode(0, 3, 1, 4, kFrames, {-4, 1, 1, 1}, 0.7f);
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.labels, (std::vector<float>{1, 1, -1, -1}));
  EXPECT_EQ(d.offsets[0], 1.0f);
  EXPECT_EQ(d.scores[0], 0.7f);
  EXPECT_EQ(d.offsets[1], 3.0f);
  EXPECT_EQ(d.scores[1], 0.9f);
  EXPECT_EQ(d.offsets[2], -3.0f);  // unwritten slots keep their contents
}

TEST(Ops3Ctc, ThresholdSplitEmitsOneLabelPerRun) {
  // Frame 1 prefers b at 0.55 but the run already holds a at 0.6.
  std::vector<float> p = kFrames;
  p[3] = 0.35f, p[4] = 0.1f, p[5] = 0.55f;
  auto d = decode(1, 3, 1, 4, p, {-4, 1, 1, 1}, 0.7f);
  EXPECT_EQ(d.labels, (std::vector<float>{1, 1, -1, -1}));
  EXPECT_EQ(d.offsets[0], 2.0f);  // the separator's frame
  EXPECT_EQ(d.scores[0], 0.6f);
  EXPECT_EQ(d.offsets[1], 3.0f);
  // No separator at all: one label at the last frame.
  auto none = decode(1, 3, 1, 4, p, {-4, 1, 1, 1}, 0.95f);
  EXPECT_EQ(none.labels, (std::vector<float>{1, -1, -1, -1}));
  EXPECT_EQ(none.offsets[0], 3.0f);
  EXPECT_EQ(none.scores[0], 0.9f);
}

TEST(Ops3Ctc, PrefixSearchPerPieceBetweenConfidentBlanks) {
  const std::vector<float> p = {
      0.1f, 0.1f, 0.8f,  // b
      0.1f, 0.1f, 0.8f,  // b
      0.9f, 0.05f, 0.05f,  // separator
      0.2f, 0.7f, 0.1f,  // a
      0.95f, 0.03f, 0.02f  // separator
  };
  auto d = decode(2, 3, 1, 5, p, {-5, 1, 1, 1, 1}, 0.9f);
  EXPECT_EQ(d.labels, (std::vector<float>{2, 1, -1, -1, -1}));
  EXPECT_EQ(d.offsets, std::vector<float>(5, -3.0f));  // no offsets or scores in this mode
  // Only separators: nothing written.
  const std::vector<float> blanks = {0.95f, 0.03f, 0.02f, 0.95f, 0.03f, 0.02f};
  EXPECT_EQ(decode(2, 3, 1, 2, blanks, {-2, 1}, 0.9f).labels, (std::vector<float>{-1, -1}));
}

// Prefix search within one piece: a blank below the separator threshold
// between two confident a's makes a, blank, a (0.9 x 0.85 x 0.9 = 0.6885)
// outweigh every path that collapses to one a (0.1665 together): a, a.
// Without the blank, a then b in adjacent frames (0.81) is a, b, while
// three a's in adjacent frames collapse to one a (0.81675 against 0.0405
// for a, blank, a).
TEST(Ops3Ctc, PrefixSearchRepeatsNeedABlankBetween) {
  const std::vector<float> across_blank = {
      0.05f, 0.9f, 0.05f,  // a
      0.85f, 0.1f, 0.05f,  // blank, below the threshold
      0.05f, 0.9f, 0.05f   // a
  };
  EXPECT_EQ(decode(2, 3, 1, 3, across_blank, {-3, 1, 1}, 0.9f).labels, (std::vector<float>{1, 1, -1}));
  const std::vector<float> a_then_b = {0.05f, 0.9f, 0.05f, 0.05f, 0.05f, 0.9f};
  EXPECT_EQ(decode(2, 3, 1, 2, a_then_b, {-2, 1}, 0.9f).labels, (std::vector<float>{1, 2}));
  const std::vector<float> a_thrice = {0.05f, 0.9f, 0.05f, 0.05f, 0.9f, 0.05f, 0.05f, 0.9f, 0.05f};
  EXPECT_EQ(decode(2, 3, 1, 3, a_thrice, {-3, 1, 1}, 0.9f).labels, (std::vector<float>{1, -1, -1}));
}

TEST(Ops3Ctc, SeveralSequencesPerColumnAndInconsistentIndicator) {
  // Column 0: two sequences of 2 frames; column 1: announces 3 frames but runs 2.
  std::vector<float> p(4 * 2 * 3, 0.0f);
  const int best[4][2] = {{1, 2}, {0, 2}, {2, 1}, {2, 1}};
  for (int t = 0; t < 4; ++t)
    for (int n = 0; n < 2; ++n) p[(t * 2 + n) * 3 + best[t][n]] = 0.9f;
  const std::vector<float> ind = {-2, -3, 1, 1, -2, 0, 1, 0};
  testing::internal::CaptureStderr();
  auto d = decode(0, 3, 2, 4, p, ind, 0.7f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "equence length should be equal\n");
  EXPECT_EQ(d.status, 7);
  // Column 0 was decoded before column 1 failed: a, then b from slot 2.
  EXPECT_EQ(d.labels[0], 1.0f);
  EXPECT_EQ(d.labels[2], -1.0f);
  EXPECT_EQ(d.labels[4], 2.0f);
  EXPECT_EQ(d.labels[1], -1.0f);
  auto ok = decode(0, 3, 2, 4, p, {-2, -4, 1, 1, -2, 1, 1, 1}, 0.7f);
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.labels[1], 2.0f);
  EXPECT_EQ(ok.labels[3], 1.0f);
  const mvr_tensor_desc id16 = desc2(2, 4, 91), pd = desc3(3, 2, 4);
  auto ctx = make_context(1);
  EXPECT_EQ(mvr_ctc_check(ctx.get(), &id16, &pd, &pd), 1);
  EXPECT_EQ(mvr_ctc_check(ctx.get(), &id16, nullptr, &pd), 7);
  // A sequence over probabilities of no classes (the fuzzed net read them
  // through a null pointer) is refused; without a sequence nothing is read.
  for (const int mode : {0, 1, 2}) {
    const mvr_tensor_desc none = desc3(0, 1, 2), id2 = desc2(1, 2);
    std::vector<float> labels(2, 7.0f), offsets(2), scores(2);
    const std::vector<float> announced = {-2, 1}, empty = {0, 0};
    EXPECT_EQ(mvr_ctc_forward(ctx.get(), mode, &id2, announced.data(), &none, nullptr, &id2, labels.data(), 0.7f,
                              offsets.data(), scores.data()),
              7)
        << mode;
    EXPECT_EQ(mvr_ctc_forward(ctx.get(), mode, &id2, empty.data(), &none, nullptr, &id2, labels.data(), 0.7f,
                              offsets.data(), scores.data()),
              0)
        << mode;
  }
}
