// Fern posteriors and the nearest-neighbour patch classifier: patch cutting,
// ratings and what learning stores.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <random>

#include "object_tracker/ensemble_classifier.h"
#include "object_tracker/nn_classifier.h"
#include "tracker_test_helpers.h"

namespace dovoradad {
namespace tld {
namespace {

PatchExample patchOf(const Matrix& frame, int x, int y, int w, int h, bool positive) {
  PatchExample p;
  EXPECT_TRUE(extractPatch(frame, x, y, w, h, p));
  p.positive = positive;
  return p;
}

uint32_t bitsOf(float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

bool samePatch(const PatchExample& a, const PatchExample& b) {
  return std::equal(a.values, a.values + kPatchValues, b.values);
}

TEST(EnsembleClassifierTest, PosteriorsCountMisclassifiedWindows) {
  EnsembleClassifier ensemble;
  DetectionResult result;
  ensemble.link(nullptr, 0, 0, nullptr, 13, 10, &result);
  ensemble.initialise();
  ASSERT_EQ(ensemble.codeCount, 8192);
  int32_t codes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 8191};
  EXPECT_EQ(ensemble.fernConfidence(codes), 0.0f);  // nothing passes before learning

  // A positive below 0.5 is learned; one posterior is then 1/10.
  ensemble.learn(0, true, codes);
  EXPECT_FLOAT_EQ(ensemble.posteriors()[8191 + 8192 * 9], 0.1f);
  EXPECT_FLOAT_EQ(ensemble.fernConfidence(codes), 1.0f);
  // Correctly classified windows change nothing.
  const std::vector<float> before = ensemble.posteriors();
  ensemble.learn(0, true, codes);
  int32_t unseen[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  ensemble.learn(0, false, unseen);
  EXPECT_EQ(ensemble.posteriors(), before);
  // A positive at 0.5 exactly passes, so it is not learned: five trees
  // at 1/10 sum to 0.5 in floats.
  int32_t half[10] = {0, 1, 2, 3, 4, 9, 9, 9, 9, 9};
  ASSERT_EQ(ensemble.fernConfidence(half), 0.5f);
  ensemble.learn(0, true, half);
  EXPECT_EQ(ensemble.posteriors(), before);
  // Nor is a negative at 0.5: it is not rated above it.
  ensemble.learn(0, false, half);
  EXPECT_EQ(ensemble.posteriors(), before);
  // A negative above 0.5 is learned: one of each gives 1 / 2 / 10.
  ensemble.learn(0, false, codes);
  EXPECT_FLOAT_EQ(ensemble.posteriors()[3 + 8192 * 3], 0.05f);
  EXPECT_NEAR(ensemble.fernConfidence(codes), 0.5f, 1e-6);
}

// A window's codes and confidence go to the result; it passes at the accept
// threshold itself.
TEST(EnsembleClassifierTest, AWindowPassesAtTheAcceptThreshold) {
  const ScanScale scale{40.0f, 20.0f};
  const WindowCorners corners{0, 0, 0, 0, 0, 800};
  const Matrix frame = randomFrame(100, 60, 7);
  DetectionResult result;
  result.allocate(1, 10);
  EnsembleClassifier ensemble;
  ensemble.link(&corners, 100, 1, &scale, 13, 10, &result);
  ensemble.initialise();
  ensemble.setFrame(frame);
  int32_t codes[10];
  ensemble.computeFernCodes(0, codes);
  ensemble.learn(0, true, codes);
  const float confidence = ensemble.fernConfidence(codes);
  ASSERT_GT(confidence, 0.9f);
  ensemble.acceptThreshold = confidence;
  EXPECT_TRUE(ensemble.accept(0));
  EXPECT_EQ(result.fernConfidences[0], confidence);
  EXPECT_TRUE(std::equal(codes, codes + 10, result.codesOf(0)));
  ensemble.acceptThreshold = std::nextafter(confidence, 2.0f);
  EXPECT_FALSE(ensemble.accept(0));
}

// The comparison positions come from the classifier's own generator: the
// C library's sequence from its seed (what a fresh process's rand() gave the
// first tracker), each set-up the same, the process-wide generator untouched.
TEST(EnsembleClassifierTest, FernPositionsComeFromTheClassifiersOwnGenerator) {
  std::srand(77);
  const int next = std::rand();
  std::srand(77);
  EnsembleClassifier ensemble;
  DetectionResult result;
  ensemble.link(nullptr, 0, 0, nullptr, 13, 10, &result);
  ensemble.initialise();
  EXPECT_EQ(std::rand(), next);
  const std::vector<float> first = ensemble.featurePositions();
  ASSERT_EQ(first.size(), 4u * 13u * 10u);
  std::srand(1);
  for (size_t i = 0; i < first.size(); ++i)
    ASSERT_EQ(first[i], static_cast<float>(std::rand() * (1.0 / 2147483648.0))) << i;
  ensemble.initialise();
  EXPECT_EQ(ensemble.featurePositions(), first);
  ensemble.seed = 2;
  ensemble.initialise();
  EXPECT_NE(ensemble.featurePositions(), first);
}

TEST(PatchTest, ClippingAtTheFrameEdges) {
  const Matrix frame = randomFrame(60, 40, 2);
  struct Case {
    int x, y, w, h;
    bool ok;
    int cx, cy, cw, ch;  // the crop that is cut
  } cases[] = {
      {40, 10, 20, 20, true, 40, 10, 20, 20},  // right edge exactly on the frame edge: whole
      {41, 10, 20, 20, true, 41, 10, 18, 20},  // one pixel beyond: two columns narrower
      {10, 25, 20, 20, true, 10, 25, 20, 14},
      {-5, -3, 20, 20, true, 0, 0, 15, 17},    // left and top cut away
      {59, 10, 20, 20, false, 0, 0, 0, 0},     // nothing left after the cut
      {70, 10, 20, 20, false, 0, 0, 0, 0},     // beyond the frame: negative size
      {-30, 10, 20, 20, false, 0, 0, 0, 0},
      {10, 10, 0, 20, false, 0, 0, 0, 0},
      {10, 10, 20, 1, true, 10, 10, 20, 1},  // one row or column is a patch
      {10, 10, 1, 20, true, 10, 10, 1, 20},
      // Shrunk straight from the frame: the whole frame, the patch size,
      // one side at the patch size.
      {0, 0, 60, 40, true, 0, 0, 60, 40},
      {5, 5, 15, 15, true, 5, 5, 15, 15},
      {3, 2, 16, 37, true, 3, 2, 16, 37},
      {20, 1, 39, 15, true, 20, 1, 39, 15},
  };
  for (const Case& c : cases) {
    PatchExample patch;
    ASSERT_EQ(extractPatch(frame, c.x, c.y, c.w, c.h, patch), c.ok) << c.x << "," << c.y;
    if (!c.ok) continue;
    Matrix crop;
    frame.cropByIntBox(crop, {c.cx, c.cy, c.cw, c.ch});
    PatchExample expected;
    makePatch(crop, expected);
    EXPECT_TRUE(samePatch(patch, expected)) << c.x << "," << c.y;
  }
  TrackBox nan;
  nan.x = std::nanf("");
  nan.width = nan.height = 1e30f;
  PatchExample patch;
  EXPECT_TRUE(boxPatch(frame, nan, patch));  // saturates to the whole frame minus the cut
  float sum = 0;
  for (float v : patch.values) sum += v;
  EXPECT_NEAR(sum, 0.0f, 1e-2);  // zero mean
}

TEST(PatchTest, ObjectPartOfWindowsAndBoxes) {
  const Matrix frame = randomFrame(80, 60, 3);
  struct Case {
    ObjectExtent extent;
    int cx, cy, cw, ch;  // the rectangle cut from the 32 x 32 window at (10, 8)
  } cases[] = {
      {{1.0f, 1.0f}, 10, 8, 32, 32},
      {{0.4f, 1.0f}, 19, 8, 13, 32},  // 12.8 rounds to 13, centred: (32 - 13) / 2 = 9
      {{1.0f, 0.4f}, 10, 17, 32, 13},  // the same along the height alone
      {{0.5f, 0.25f}, 18, 20, 16, 8},
      {{0.01f, 1.0f}, 25, 8, 1, 32},  // never under one pixel
  };
  for (const Case& c : cases) {
    PatchExample fromWindow, fromBox, expected;
    ASSERT_TRUE(windowPatch(frame, ScanWindow{10, 8, 32, 32, 0}, fromWindow, c.extent));
    ASSERT_TRUE(boxPatch(frame, makeBox(10.7f, 8.2f, 32.9f, 32.5f), fromBox, c.extent));  // truncated first
    ASSERT_TRUE(extractPatch(frame, c.cx, c.cy, c.cw, c.ch, expected));
    EXPECT_TRUE(samePatch(fromWindow, expected)) << c.extent.width << " x " << c.extent.height;
    EXPECT_TRUE(samePatch(fromBox, expected)) << c.extent.width << " x " << c.extent.height;
  }
}

TEST(EnsembleClassifierTest, ComparisonsLieInTheObjectPart) {
  // One 40 x 20 scale of a 100-wide frame; the object fills the middle 0.3
  // of the width: columns 14 to 25 of the window (margin 14, 12 wide); or
  // the middle 0.4 of the height: rows 6 to 13 (margin 6, 8 high).
  const ScanScale scale{40.0f, 20.0f};
  const ObjectExtent parts[] = {{1.0f, 1.0f}, {0.3f, 1.0f}, {1.0f, 0.4f}};
  for (const ObjectExtent& part : parts) {
    EnsembleClassifier ensemble;
    DetectionResult result;
    ensemble.link(nullptr, 100, 1, &scale, 13, 10, &result);
    ensemble.extent = part;
    ensemble.initialise();
    const float marginX = (40.0f - 40.0f * part.width) / 2, marginY = (20.0f - 20.0f * part.height) / 2;
    for (int32_t offset : ensemble.featureOffsets()) {
      // offset = (column + 1) + (row + 1) * 100 from the window's corner.
      const int column = offset % 100 - 1, row = offset / 100 - 1;
      ASSERT_GE(column, std::floor(marginX)) << part.width;
      ASSERT_LE(column, std::ceil(marginX + 40.0f * part.width - 1)) << part.width;
      ASSERT_GE(row, std::floor(marginY)) << part.height;
      ASSERT_LE(row, std::ceil(marginY + 20.0f * part.height - 1)) << part.height;
    }
  }
}

// The scan codes windows from a byte copy of a frame of whole grey levels,
// with the comparisons of a 13-comparison tree laid out when compiled: the
// codes must be the float frame's, for any comparison count, and a frame
// with values between grey levels (10.5 against 10 differs from its bytes)
// must be coded from its floats.
TEST(EnsembleClassifierTest, ScanCodesAreTheFrameComparisons) {
  constexpr int kStride = 100;
  const ScanScale scale{40.0f, 20.0f};
  std::vector<WindowCorners> corners;
  for (int y = 1; y <= 40; y += 13)
    for (int x = 1; x <= 60; x += 7) corners.push_back({(x - 1) + (y - 1) * kStride, 0, 0, 0, 0, 800});
  Matrix halves = randomFrame(kStride, 60, 8);
  for (size_t i = 0; i < halves.count(); i += 3) halves.data()[i] = std::floor(halves.data()[i] / 2) + 0.5f;
  const Matrix frames[] = {randomFrame(kStride, 60, 7), halves};
  for (int features : {13, 7}) {
    for (const Matrix& frame : frames) {
      EnsembleClassifier ensemble;
      DetectionResult result;
      ensemble.link(corners.data(), kStride, 1, &scale, features, 10, &result);
      ensemble.initialise();
      const std::vector<int32_t>& offsets = ensemble.featureOffsets();
      for (size_t w = 0; w < corners.size(); ++w) {
        const float* base = frame.data() + corners[w].topLeft;
        int32_t expected[10], scanned[10], direct[10];
        for (int t = 0; t < 10; ++t) {
          expected[t] = 0;
          for (int f = 0; f < features; ++f) {
            const int32_t* pair = offsets.data() + 2 * (t * features + f);
            expected[t] = (expected[t] << 1) | (base[pair[0]] > base[pair[1]] ? 1 : 0);
          }
        }
        ensemble.setScanFrame(frame);
        ensemble.computeFernCodes(static_cast<int>(w), scanned);
        ensemble.setFrame(frame);
        ensemble.computeFernCodes(static_cast<int>(w), direct);
        for (int t = 0; t < 10; ++t) {
          ASSERT_EQ(scanned[t], expected[t]) << features << " window " << w << " tree " << t;
          ASSERT_EQ(direct[t], expected[t]) << features << " window " << w << " tree " << t;
          ASSERT_EQ(ensemble.fernCode(static_cast<int>(w), t), expected[t]);
        }
      }
    }
  }
}

TEST(NNClassifierTest, RatingsStayWithinZeroAndOne) {
  // A faint patch (energy 1.9) stored by the integer part of its energy kept
  // a length of 1.38 and rated its own copy 1.19, and relatively above 1.
  const Matrix frame = randomFrame(100, 40, 5);
  PatchExample faint = patchOf(frame, 5, 5, 30, 30, true);
  double energy = 0;
  for (float v : faint.values) energy += v * v;
  for (float& v : faint.values) v = static_cast<float>(v * std::sqrt(1.9 / energy));
  NNClassifier nn;
  nn.learn({faint});
  nn.learn({patchOf(frame, 60, 5, 30, 30, false)});
  ASSERT_EQ(nn.positiveExamples.size(), 1u);
  ASSERT_EQ(nn.negativeExamples.size(), 1u);
  const float relative = nn.relativeSimilarity(faint), marked = nn.markedSimilarity(faint);
  EXPECT_LE(relative, 1.0f);
  EXPECT_GT(relative, 0.99f);
  EXPECT_LE(marked, 1.0f);
  EXPECT_GT(marked, 0.999f);
  EXPECT_EQ(nn.markedSimilarity(PatchExample{}), 0.0f);  // flat
  EXPECT_EQ(NNClassifier().markedSimilarity(faint), 0.0f);  // nothing learned
}

// The detector's scan rates windows against an interleaved copy of the
// views; its ratings must be the direct ones bit for bit, whatever the view
// counts (blocks part filled, one view, none) and for patches every view
// rates below 0.5 (where a padding lane, rated 0.5, would win).
TEST(NNClassifierTest, ScanRatingsAreTheDirectOnes) {
  const Matrix frame = randomFrame(160, 120, 9);
  std::vector<ScanWindow> windows;
  for (int k = 0; k < 40; ++k)
    windows.push_back({(k * 37) % 130, (k * 23) % 90, 16 + k % 15, 20 + k % 11, 0});
  // Stored views have unit energy, so ratings spread around 0.5.
  auto randomView = [](std::mt19937& g) {
    std::normal_distribution<float> value(0.0f, 1.0f / 15.0f);
    PatchExample p;
    for (float& v : p.values) v = value(g);
    return p;
  };
  const struct {
    size_t positives, negatives;
  } counts[] = {{0, 0}, {1, 0}, {1, 1}, {3, 8}, {8, 9}, {9, 17}, {100, 100}};
  for (const auto& c : counts) {
    std::mt19937 g(static_cast<uint32_t>(c.positives * 131 + c.negatives));
    NNClassifier nn;
    nn.link(windows.data());
    for (size_t k = 0; k < c.positives; ++k) nn.positiveExamples.push_back(randomView(g));
    for (size_t k = 0; k < c.negatives; ++k) nn.negativeExamples.push_back(randomView(g));
    std::vector<PatchExample> queries{PatchExample{}};
    for (int k = 0; k < 6; ++k) queries.push_back(randomView(g));
    if (c.positives > 0) {
      PatchExample opposite = nn.positiveExamples.back();  // every view correlates below 0.5
      for (float& v : opposite.values) v = -v;
      queries.push_back(opposite);
      queries.push_back(nn.positiveExamples.back());
    }
    std::vector<float> direct, inWindows;
    for (const PatchExample& q : queries) direct.push_back(nn.relativeSimilarity(q));
    for (size_t w = 0; w < windows.size(); ++w)
      inWindows.push_back(nn.classifyWindow(frame, static_cast<int>(w)));
    nn.beginScan();
    for (size_t k = 0; k < queries.size(); ++k)
      EXPECT_EQ(bitsOf(nn.scanSimilarity(queries[k])), bitsOf(direct[k]))
          << c.positives << "/" << c.negatives << " query " << k;
    for (size_t w = 0; w < windows.size(); ++w)
      EXPECT_EQ(bitsOf(nn.classifyWindow(frame, static_cast<int>(w))), bitsOf(inWindows[w]))
          << c.positives << "/" << c.negatives << " window " << w;
    nn.endScan();
  }
  // Nine copies of one view (a second block with one view in eight lanes):
  // its opposite rates 0 against every view, below the padding lanes' 0.5.
  std::mt19937 g(5);
  NNClassifier same;
  const PatchExample view = randomView(g);
  same.positiveExamples.assign(9, view);
  same.negativeExamples.assign(9, randomView(g));
  PatchExample opposite = view;
  for (float& v : opposite.values) v = -v;
  const float direct = same.relativeSimilarity(opposite);
  same.beginScan();
  EXPECT_EQ(bitsOf(same.scanSimilarity(opposite)), bitsOf(direct));
  // And on the negatives' side: a patch near the view, rated near 0 by
  // every negative.
  same.negativeExamples.assign(9, opposite);
  PatchExample near = view;
  const PatchExample noise = randomView(g);
  for (int i = 0; i < kPatchValues; ++i) near.values[i] += 0.5f * noise.values[i];
  const float nearDirect = same.relativeSimilarity(near);
  same.beginScan();
  EXPECT_EQ(bitsOf(same.scanSimilarity(near)), bitsOf(nearDirect));
}

TEST(NNClassifierTest, LearningStoresOnlyWhatIsRatedWrongly) {
  const Matrix frame = randomFrame(200, 100, 4);
  NNClassifier nn;
  const PatchExample target = patchOf(frame, 10, 10, 30, 30, true);
  EXPECT_EQ(nn.relativeSimilarity(target), 0.0f);  // no positive yet
  nn.learn({target});
  ASSERT_EQ(nn.positiveExamples.size(), 1u);
  EXPECT_EQ(nn.relativeSimilarity(target), 1.0f);  // no negative yet
  // Nor does the earlier half of the positives rate anything lower, so no
  // second view is stored before a negative is.
  const PatchExample unrelated = patchOf(frame, 150, 60, 30, 30, true);
  EXPECT_EQ(nn.conservativeSimilarity(unrelated), 1.0f);
  nn.learn({unrelated});
  EXPECT_EQ(nn.positiveExamples.size(), 1u);
  // The stored example has unit energy.
  double energy = 0;
  for (float v : nn.positiveExamples[0].values) energy += v * v;
  EXPECT_NEAR(energy, 1.0, 1e-3);

  nn.learn({patchOf(frame, 100, 50, 30, 30, false)});
  ASSERT_EQ(nn.negativeExamples.size(), 1u);
  // The target is its own nearest positive; unrelated texture rates near 0.5.
  EXPECT_GT(nn.relativeSimilarity(target), 0.99f);
  EXPECT_NEAR(nn.relativeSimilarity(patchOf(frame, 150, 60, 30, 30, true)), 0.5f, 0.1f);

  // A positive rated exactly at the threshold is stored, as is a negative.
  const PatchExample positive = patchOf(frame, 60, 10, 30, 30, true);
  nn.thresholdPositive = nn.relativeSimilarity(positive);
  nn.learn({positive});
  EXPECT_EQ(nn.positiveExamples.size(), 2u);
  const PatchExample negative = patchOf(frame, 150, 10, 30, 30, false);
  nn.thresholdNegative = nn.relativeSimilarity(negative);
  nn.learn({negative});
  EXPECT_EQ(nn.negativeExamples.size(), 2u);
  // Rated above the positive threshold: not stored.
  nn.thresholdPositive = 0.0f;
  nn.learn({patchOf(frame, 61, 11, 30, 30, true)});
  EXPECT_EQ(nn.positiveExamples.size(), 2u);
}

// A new view is stored until the earlier half of the positives rates it
// confidently: the latest positive alone vouching for it is not enough,
// or the views confirmation is rated against would never grow.
TEST(NNClassifierTest, AViewOnlyTheLatestPositiveKnowsIsStored) {
  const Matrix frame = randomFrame(200, 100, 7);
  NNClassifier nn;
  nn.learn({patchOf(frame, 10, 10, 30, 30, true)});
  nn.learn({patchOf(frame, 100, 50, 30, 30, false)});
  nn.thresholdPositive = 2.0f;  // store the second view whatever its rating
  nn.learn({patchOf(frame, 60, 10, 30, 30, true)});
  ASSERT_EQ(nn.positiveExamples.size(), 2u);
  nn.thresholdPositive = 0.65f;
  // The second view again: all positives rate it confidently, the earlier
  // half (the first view) does not.
  const PatchExample nearSecond = patchOf(frame, 60, 10, 30, 30, true);
  ASSERT_GT(nn.relativeSimilarity(nearSecond), 0.65f);
  ASSERT_LE(nn.conservativeSimilarity(nearSecond), 0.65f);
  // The marked view alone knows the target as it was marked.
  EXPECT_LT(nn.markedSimilarity(nearSecond), 0.65f);
  EXPECT_GT(nn.markedSimilarity(patchOf(frame, 10, 10, 30, 30, true)), 0.99f);
  nn.learn({nearSecond});
  EXPECT_EQ(nn.positiveExamples.size(), 3u);
  // The first view itself is rated confidently by the earlier half: not
  // stored again.
  nn.learn({patchOf(frame, 10, 10, 30, 30, true)});
  EXPECT_EQ(nn.positiveExamples.size(), 3u);
}

TEST(NNClassifierTest, ListsKeepTheTargetAndDropTheOldest) {
  const Matrix frame = randomFrame(300, 60, 6);
  NNClassifier nn;
  nn.thresholdPositive = 2.0f;  // store every positive
  nn.thresholdNegative = -1.0f;  // and every negative
  nn.maxPositives = 5;
  nn.maxNegatives = 15;
  std::vector<PatchExample> positives, negatives;
  for (int i = 0; i < 7; ++i) positives.push_back(patchOf(frame, 5 + 30 * i, 5, 25, 25, true));
  for (int i = 0; i < 17; ++i) negatives.push_back(patchOf(frame, 5 + 15 * i, 30, 25, 25, false));
  nn.learn({positives[0]});
  nn.learn(negatives);
  nn.learn(std::vector<PatchExample>(positives.begin() + 1, positives.end()));
  ASSERT_EQ(nn.positiveExamples.size(), 5u);
  ASSERT_EQ(nn.negativeExamples.size(), 15u);
  // Positives 1 and 2 went, the first stays; negatives 0 and 1 went. Stored
  // patches are compared by their first value (scaled to unit energy).
  auto firstValue = [](const PatchExample& e) {
    NNClassifier alone;
    alone.learn({e});
    return alone.positiveExamples.empty() ? 0.0f : alone.positiveExamples[0].values[0];
  };
  PatchExample asPositive = negatives[2];
  asPositive.positive = true;
  EXPECT_EQ(nn.positiveExamples[0].values[0], firstValue(positives[0]));
  EXPECT_NEAR(nn.positiveExamples[1].values[0], firstValue(positives[3]), 1e-4);
  EXPECT_NEAR(nn.negativeExamples[0].values[0], firstValue(asPositive), 1e-4);
}

TEST(NNClassifierTest, FlatPatchesAndEqualNearestNeighbours) {
  NNClassifier nn;
  PatchExample flat;
  flat.positive = true;
  nn.learn({flat});
  EXPECT_TRUE(nn.positiveExamples.empty());  // energy 0 cannot be normalised
  PatchExample faint;  // energy under 1: its integer part is 0
  faint.values[0] = 0.5f;
  faint.values[1] = -0.5f;
  faint.positive = true;
  nn.learn({faint});
  EXPECT_TRUE(nn.positiveExamples.empty());
  PatchExample unit;  // energy exactly 1: stored
  for (int i = 0; i < 4; ++i) unit.values[i] = i % 2 == 0 ? 0.5f : -0.5f;
  unit.positive = true;
  nn.learn({unit});
  ASSERT_EQ(nn.positiveExamples.size(), 1u);
  EXPECT_EQ(nn.positiveExamples[0].values[0], 0.5f);
  nn.release();

  const Matrix frame = randomFrame(60, 60, 8);
  const PatchExample q = patchOf(frame, 5, 5, 30, 30, true);
  nn.learn({q});
  ASSERT_EQ(nn.positiveExamples.size(), 1u);
  nn.negativeExamples.push_back(nn.positiveExamples[0]);
  // The patch equals its nearest positive and its nearest negative.
  EXPECT_FLOAT_EQ(nn.relativeSimilarity(q), 0.5f);
  EXPECT_EQ(nn.relativeSimilarity(flat), 0.0f);
  EXPECT_EQ(nn.classifyBox(Matrix(60, 60, 3.0f), TrackBox{5, 5, 30, 30, 0}), 0.0f);
  EXPECT_EQ(nn.classifyBox(frame, TrackBox{100, 5, 30, 30, 0}), 0.0f);  // off the frame: no patch
}

}  // namespace
}  // namespace tld
}  // namespace dovoradad
