// The dog point filter against its worked values and a double transcription.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animal_face/AnimalFilter.h"

namespace {

using dovoradad::AnimalFilter;

// One coordinate's output for four frames (oldest first) and sigma^2, in
// double.
double Reference(const double (&h)[4], double sigma2) {
  const double t[4] = {0.0474198014, 0.163179919, 0.344490916, 0.444909334};
  double s = 0, acc = 0;
  for (int i = 0; i < 4; ++i) {
    const double w = t[i] * std::exp(-(h[i] - h[3]) * (h[i] - h[3]) / sigma2);
    s += w;
    acc += w * h[i];
  }
  return acc / s;
}

TEST(AnimalFilter, WeightedAverageWorkedValues) {
  struct Case {
    double values[4];
    double expected;
  };
  const Case cases[] = {{{100, 100, 100, 101}, 100.447},
                        {{100, 100, 100, 160}, 160.0},
                        {{100, 102, 98, 101}, 100.143},
                        {{37, 37, 37, 37}, 37.0}};
  for (const Case& c : cases) {
    std::vector<AnimalFilter::PointSet> history(4);
    for (int i = 0; i < 4; ++i) {
      for (float& v : history[i].v) v = static_cast<float>(c.values[i]);
    }
    float out[AnimalFilter::kValues];
    AnimalFilter::weightedAverage(history, AnimalFilter(0).timeWeights, 4, 100.0f, out);
    EXPECT_NEAR(out[0], c.expected, 5e-4) << c.values[3];
    EXPECT_NEAR(out[0], Reference(c.values, 100.0), 1e-4);
    EXPECT_EQ(out[203], out[0]);
  }
}

// Frames whose points 30 and 57 are 160 apart (sigma 10), one coordinate
// moving.
std::vector<float> Frame(float moving) {
  std::vector<float> p(AnimalFilter::kValues, 5.0f);
  p[2 * 30] = 0;
  p[2 * 57] = 160;
  p[2 * 10 + 1] = moving;
  return p;
}

TEST(AnimalFilter, HistoryStartsWithCopiesOfTheFirstFrame) {
  AnimalFilter filter(3);
  float out[AnimalFilter::kValues];
  const std::vector<float> first = Frame(100);
  filter.filter(first.data(), out);
  for (int e = 0; e < AnimalFilter::kValues; ++e) ASSERT_EQ(out[e], first[e]);
  // Second call: three copies of the first frame and the new one.
  filter.filter(Frame(101).data(), out);
  EXPECT_NEAR(out[2 * 10 + 1], 100.447, 5e-4);
  EXPECT_EQ(out[2 * 30], 0.0f);  // unchanged coordinates stay exact
  filter.filter(Frame(160).data(), out);
  EXPECT_NEAR(out[2 * 10 + 1], 160.0, 1e-3);
}

// After four frames the history is those frames, oldest first: the third
// worked value above.
TEST(AnimalFilter, FourFramesReplaceTheFirstFramesCopies) {
  AnimalFilter filter(2);
  float out[AnimalFilter::kValues];
  for (float v : {100.0f, 102.0f, 98.0f, 101.0f}) filter.filter(Frame(v).data(), out);
  EXPECT_NEAR(out[2 * 10 + 1], 100.143, 5e-4);
}

TEST(AnimalFilter, CoincidentReferencePointsGiveTheNewestFrame) {
  AnimalFilter filter(1);
  float out[AnimalFilter::kValues];
  filter.filter(Frame(100).data(), out);
  std::vector<float> flat = Frame(120);
  flat[2 * 57] = flat[2 * 30];  // sigma 0
  filter.filter(flat.data(), out);
  for (int e = 0; e < AnimalFilter::kValues; ++e) ASSERT_EQ(out[e], flat[e]);
}

}  // namespace
