// The detection cascade: its grid, the variance and fern stages against brute
// force, clustering against union-find, and the confident-window limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>

#include "log_capture.h"
#include "object_tracker/box_overlap.h"
#include "object_tracker/cascade_detector.h"
#include "object_tracker/variance_filter.h"
#include "tracker_test_helpers.h"

namespace dovoradad {
namespace tld {
namespace {

// A detector of one scale: 25 x 25 windows in a w x h frame, stepped by one
// pixel where pixelSteps (else by the default share of the window).
void OneScale(CascadeDetector& detector, int w, int h, bool pixelSteps) {
  detector.setFrameSize(w, h);
  detector.targetWidth = detector.targetHeight = 25;
  detector.minScaleStep = detector.maxScaleStep = 0;
  if (pixelSteps) detector.proportionalStep = false;
}

// Every window confident, linked and clustered into result.
void ClusterAll(const std::vector<ScanWindow>& windows, Clustering& clustering, DetectionResult& result) {
  result.confidentWindows.resize(windows.size());
  std::iota(result.confidentWindows.begin(), result.confidentWindows.end(), 0);
  clustering.link(windows.data(), static_cast<int>(windows.size()), &result);
  clustering.clusterConfident();
}

TEST(CascadeDetectorTest, GridOfA32PixelTargetIn348x268) {
  CascadeDetector detector;
  detector.setFrameSize(348, 268);
  detector.targetWidth = detector.targetHeight = 32;
  ASSERT_TRUE(detector.initialise());
  EXPECT_EQ(detector.scaleCount(), 12);
  EXPECT_EQ(detector.windowCount(), 41215);
  // 15, 18 and 22 pixels are too small; 26 x 26 with steps of 2 comes first.
  EXPECT_EQ(detector.scales()[0].width, 26.0f);
  const auto& w = detector.windows();
  EXPECT_EQ(w[1].x - w[0].x, 2);
  bool reachesRight = false;
  int64_t count = 0;
  for (int k = -4; k <= 10; ++k) {
    const int side = static_cast<int>(static_cast<float>(std::pow(1.205, k)) * 32.0f);
    if (side < 25 || side > 348 - 15 || side > 268 - 15) continue;
    const int step = std::max(1, static_cast<int>(side * 0.1));
    for (int y = 15; y + side <= 268; y += step)
      for (int x = 15; x + side <= 348; x += step) ++count;
  }
  EXPECT_EQ(count, detector.windowCount());
  for (const ScanWindow& win : w) {
    ASSERT_GE(win.x, 15);
    ASSERT_GE(win.y, 15);
    ASSERT_LE(win.x + win.width, 348);
    ASSERT_LE(win.y + win.height, 268);
    reachesRight |= win.x + win.width == 348;
  }
  EXPECT_FALSE(reachesRight);  // (348 - 15 - side) is never a multiple of the step here
  // Built again (without a release) the grid replaces the first.
  ASSERT_TRUE(detector.initialise());
  EXPECT_EQ(detector.scaleCount(), 12);
  EXPECT_EQ(detector.windowCount(), 41215);
  EXPECT_EQ(detector.windows().size(), 41215u);
  // Released, it holds no grid and detects nothing until built again.
  detector.release();
  EXPECT_FALSE(detector.ready());
  EXPECT_EQ(detector.scaleCount(), 0);
  EXPECT_EQ(detector.windowCount(), 0);
  EXPECT_TRUE(detector.windows().empty());
  EXPECT_EQ(detector.targetWidth, -1);
  EXPECT_EQ(detector.targetHeight, -1);
  EXPECT_TRUE(detector.result.fernConfidences.empty() && detector.result.fernCodes.empty());
  EXPECT_FALSE(detector.detect(Matrix(348, 268, 5.0f)));

  // 56 - 15 - 25 = 16 is a multiple of the step 2: the last column ends on the edge.
  CascadeDetector edge;
  edge.setFrameSize(56, 56);
  edge.targetWidth = edge.targetHeight = 25;
  edge.minScaleStep = edge.maxScaleStep = 0;
  ASSERT_TRUE(edge.initialise());
  EXPECT_EQ(edge.windows().back().x + edge.windows().back().width, 56);
  EXPECT_EQ(edge.windowCount(), 81);
  // A step fraction under a pixel still steps by one.
  edge.stepFraction = 0.01f;
  ASSERT_TRUE(edge.initialise());
  EXPECT_EQ(edge.windowCount(), 17 * 17);
  EXPECT_EQ(edge.windows()[1].x - edge.windows()[0].x, 1);
}

TEST(CascadeDetectorTest, InitialisationEdgeCases) {
  struct Case {
    int frameW, frameH, target;
    bool ok;
    int windows;
  } cases[] = {
      {40, 40, 30, true, 0},           // no size between 25 and the frame - 15
      {40, 100, 30, true, 0},          // the same in one direction only
      {100, 40, 30, true, 0},
      {348, 268, 1000, true, 0},       // every size is larger than the frame
      {4000, 4000, 25, false, 0},      // over 2^20 windows
      {-1, 268, 32, false, 0},         // frame size unset
  };
  for (const Case& c : cases) {
    CascadeDetector detector;
    detector.setFrameSize(c.frameW, c.frameH);
    detector.targetWidth = detector.targetHeight = c.target;
    const std::string log = dz_test::CapturedLog([&] { EXPECT_EQ(detector.initialise(), c.ok) << c.frameW; });
    EXPECT_EQ(detector.windowCount(), c.windows);
    if (c.ok && c.windows == 0) {
      EXPECT_EQ(detector.scaleCount(), 0) << c.frameW << " x " << c.frameH;  // no size without windows
    }
    if (c.frameW == -1) {
      EXPECT_EQ(log, dz_test::ErrorLine("Error: imgDims or ObjDims not set\n"));
    }
    if (c.ok) {
      EXPECT_TRUE(detector.detect(Matrix(c.frameW, c.frameH, 5.0f)));
      EXPECT_EQ(detector.result.clusterCount, 0);
    } else {
      EXPECT_FALSE(detector.detect(Matrix(40, 40, 5.0f)));
    }
  }
  // Fern codes of 1 to 20 comparisons index their tables; at least one tree.
  const struct {
    int features, trees;
    bool ok;
  } ferns[] = {{1, 1, true}, {20, 1, true}, {0, 10, false}, {21, 1, false}, {13, 0, false}};
  for (const auto& f : ferns) {
    CascadeDetector detector;
    detector.setFrameSize(60, 60);
    detector.targetWidth = detector.targetHeight = 30;
    detector.featuresPerTree = f.features;
    detector.treeCount = f.trees;
    dz_test::CapturedLog([&] { EXPECT_EQ(detector.initialise(), f.ok) << f.features << " x " << f.trees; });
  }
  // Corner offsets are 32-bit: a frame of up to 2^31 - 1 pixels is built
  // (one large size, no frame allocated), one a pixel row past it is not.
  for (const std::pair<int, bool>& c : {std::pair(46341, true), std::pair(46342, false)}) {
    CascadeDetector detector;
    detector.setFrameSize(46340, c.first);
    detector.targetWidth = detector.targetHeight = 46000;
    detector.minScaleStep = detector.maxScaleStep = 0;
    dz_test::CapturedLog([&] { EXPECT_EQ(detector.initialise(), c.second) << c.first; });
  }
  // Any one size left unset is refused as such.
  for (int unset = 0; unset < 5; ++unset) {
    CascadeDetector detector;
    detector.setFrameSize(348, 268);
    detector.targetWidth = detector.targetHeight = 32;
    int32_t* sizes[] = {&detector.frameWidth, &detector.frameHeight, &detector.rowStride, &detector.targetWidth,
                        &detector.targetHeight};
    *sizes[unset] = -1;
    const std::string log = dz_test::CapturedLog([&] { EXPECT_FALSE(detector.initialise()) << unset; });
    EXPECT_EQ(log, dz_test::ErrorLine("Error: imgDims or ObjDims not set\n")) << unset;
  }
}

// The limit counts a grid's columns times its rows: one 25-pixel size at
// steps of 1 in a 40-pixel-wide (or high) frame has one column (row), and
// 33826 rows (columns) of it pass where 31 columns (rows) of them would
// not; 17 x 61681 is one window over 2^20, and 16 x 65536 is 2^20 itself.
TEST(CascadeDetectorTest, TheWindowLimitCountsColumnsTimesRows) {
  const struct {
    int frameW, frameH;
    bool ok;
    int windows;
  } cases[] = {{40, 33865, true, 33826},
               {33865, 40, true, 33826},
               {56, 61720, false, 0},
               {61720, 56, false, 0},
               {55, 65575, true, 1 << 20}};  // 16 x 65536: the limit itself passes
  for (const auto& c : cases) {
    CascadeDetector detector;
    OneScale(detector, c.frameW, c.frameH, true);
    bool ok = false;
    const std::string log = dz_test::CapturedLog([&] { ok = detector.initialise(); });
    EXPECT_EQ(ok, c.ok) << c.frameW << " x " << c.frameH;
    EXPECT_EQ(detector.windowCount(), c.windows);
    EXPECT_EQ(log.empty(), c.ok) << log;
  }
}

// A target that is not square scales each side on its own: a size is left
// out when either side is under the smallest window or past the frame less
// the border, and each side steps by its own share.
TEST(CascadeDetectorTest, EachSideOfAnOblongTargetScalesAndStepsOnItsOwn) {
  const struct {
    int frameW, frameH, targetW, targetH;
  } cases[] = {{120, 90, 44, 26}, {90, 140, 27, 70}, {200, 60, 30, 40}};
  for (const auto& c : cases) {
    CascadeDetector detector;
    detector.setFrameSize(c.frameW, c.frameH);
    detector.targetWidth = c.targetW;
    detector.targetHeight = c.targetH;
    ASSERT_TRUE(detector.initialise());
    std::vector<std::array<int, 4>> expected;
    for (int k = detector.minScaleStep; k <= detector.maxScaleStep; ++k) {
      const float s = static_cast<float>(std::pow(1.205, k));
      const int w = static_cast<int>(s * static_cast<float>(c.targetW));
      const int h = static_cast<int>(s * static_cast<float>(c.targetH));
      if (w < 25 || h < 25 || w > c.frameW - 15 || h > c.frameH - 15) continue;
      const int stepX = std::max(1, static_cast<int>(static_cast<float>(w) * 0.1f));
      const int stepY = std::max(1, static_cast<int>(static_cast<float>(h) * 0.1f));
      for (int y = 15; y + h <= c.frameH; y += stepY)
        for (int x = 15; x + w <= c.frameW; x += stepX) expected.push_back({x, y, w, h});
    }
    std::vector<std::array<int, 4>> got;
    for (const ScanWindow& w : detector.windows()) got.push_back({w.x, w.y, w.width, w.height});
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(got, expected) << c.targetW << " x " << c.targetH;
  }
}

TEST(CascadeDetectorTest, VariancesAndFernCodesMatchBruteForce) {
  CascadeDetector detector;
  detector.setFrameSize(90, 70);
  detector.targetWidth = 30;
  detector.targetHeight = 26;
  detector.ensemble.seed = 5;
  ASSERT_TRUE(detector.initialise());
  Matrix frame = randomFrame(90, 70, 17);
  frame.at(50, 40) = 255.9f;  // truncated to 255 in the tables
  // minVariance is 0: every window is measured and gets its codes.
  ASSERT_TRUE(detector.detect(frame));
  // The ferns compare the frame blurred and rounded to whole grey levels.
  Matrix fern = frame;
  fern.gaussianBlur(CascadeDetector::kFernBlurSize, CascadeDetector::kFernBlurSigma);
  for (size_t i = 0; i < fern.count(); ++i) fern.data()[i] = std::nearbyint(fern.data()[i]);
  const auto& windows = detector.windows();
  const auto& positions = detector.ensemble.featurePositions();
  for (int i = 0; i < detector.windowCount(); ++i) {
    const ScanWindow& w = windows[i];
    int64_t sum = 0, squares = 0;
    for (int y = w.y; y < w.y + w.height; ++y)
      for (int x = w.x; x < w.x + w.width; ++x) {
        const int64_t v = static_cast<int64_t>(frame.at(x, y));
        sum += v;
        squares += v * v;
      }
    const float mean = static_cast<float>(sum) / static_cast<float>(w.width * w.height);
    const float meanSq = static_cast<float>(squares) / static_cast<float>(w.width * w.height);
    ASSERT_EQ(detector.result.windowVariances[i], meanSq - mean * mean) << i;

    for (int t = 0; t < detector.treeCount; ++t) {
      int code = 0;
      for (int f = 0; f < detector.featuresPerTree; ++f) {
        const float* p = positions.data() + 4 * (t * detector.featuresPerTree + f);
        const int x1 = w.x + static_cast<int>(std::lround((w.width - 1) * p[0]));
        const int y1 = w.y + static_cast<int>(std::lround((w.height - 1) * p[1]));
        const int x2 = w.x + static_cast<int>(std::lround((w.width - 1) * p[2]));
        const int y2 = w.y + static_cast<int>(std::lround((w.height - 1) * p[3]));
        code = code * 2 + (fern.at(x1, y1) > fern.at(x2, y2) ? 1 : 0);
      }
      ASSERT_EQ(detector.result.codesOf(i)[t], code) << "window " << i << " tree " << t;
    }
  }
}

// A window the variance filter drops rates 0 at the ferns in that frame,
// whatever it rated in the frame before: learning takes windows the ferns
// rated above 0.5 as background.
TEST(CascadeDetectorTest, AWindowTheVarianceFilterDropsRatesNothingAtTheFerns) {
  CascadeDetector detector;
  OneScale(detector, 60, 60, false);
  ASSERT_TRUE(detector.initialise());
  const Matrix frame = randomFrame(60, 60, 9);
  ASSERT_TRUE(detector.detect(frame));
  for (int i = 0; i < detector.windowCount(); ++i) detector.ensemble.learn(i, true, detector.result.codesOf(i));
  ASSERT_TRUE(detector.detect(frame));
  ASSERT_GT(detector.result.fernConfidences[0], 0.5f);
  EXPECT_EQ(detector.result.variedWindows, detector.windowCount());
  detector.varianceFilter.minVariance = 1e9f;
  ASSERT_TRUE(detector.detect(frame));
  EXPECT_EQ(detector.result.fernConfidences, std::vector<float>(detector.windowCount(), 0.0f));
  EXPECT_EQ(detector.result.variedWindows, 0);
}

// The fern codes read their pixels unchecked in the instrumented build: every
// pixel a window's codes compare must lie inside that window, on frames of
// odd sizes, for targets from the smallest to nearly the frame's size, and
// for an object filling only part of its box.
TEST(CascadeDetectorTest, EveryComparedPixelLiesInItsWindow) {
  struct Case {
    int frameW, frameH, targetW, targetH;
    float extentW, extentH;
  };
  const Case cases[] = {{57, 41, 25, 25, 1.0f, 1.0f},  {90, 70, 30, 26, 1.0f, 1.0f},
                        {127, 61, 26, 44, 0.3f, 0.7f}, {97, 83, 80, 66, 1.0f, 0.5f},
                        {301, 43, 25, 26, 1.0f, 1.0f}, {53, 201, 38, 170, 0.5f, 1.0f},
                        {90, 70, 30, 26, 1.5f, 2.0f}};  // an object larger than its box: the whole box
  for (const Case& c : cases) {
    CascadeDetector detector;
    detector.setFrameSize(c.frameW, c.frameH);
    detector.targetWidth = c.targetW;
    detector.targetHeight = c.targetH;
    detector.ensemble.extent.width = c.extentW;
    detector.ensemble.extent.height = c.extentH;
    ASSERT_TRUE(detector.initialise()) << c.frameW << " x " << c.frameH;
    ASSERT_GT(detector.windowCount(), 0) << c.frameW << " x " << c.frameH;
    std::vector<int32_t> compared;
    for (int i = 0; i < detector.windowCount(); ++i) {
      const ScanWindow& w = detector.windows()[i];
      compared.clear();
      detector.ensemble.appendComparedPixels(i, compared);
      ASSERT_EQ(compared.size(), static_cast<size_t>(2 * detector.treeCount * detector.featuresPerTree));
      for (int32_t pixel : compared) {
        const int x = pixel % c.frameW, y = pixel / c.frameW;
        ASSERT_TRUE(pixel >= 0 && x >= w.x && x < w.x + w.width && y >= w.y && y < w.y + w.height)
            << c.frameW << " x " << c.frameH << " window " << i << " pixel " << pixel;
      }
    }
  }
}

// Every entry (x, y) against the sum of the truncated values (or squares)
// at x' <= x, y' <= y; the second frame of the same size must not keep
// anything of the first.
TEST(CascadeDetectorTest, IntegralTablesAreTheInclusiveSums) {
  IntegralImage<int> sums;
  IntegralImage<long long> squares;
  EXPECT_EQ(sums.width(), 0);
  EXPECT_EQ(sums.height(), 0);
  for (uint32_t seed : {4u, 5u}) {
    Matrix frame = randomFrame(7, 5, seed);
    frame.at(0, 3) += 0.75f;  // truncated
    sums.compute(frame, false);
    squares.compute(frame, true);
    ASSERT_EQ(sums.width(), 7);
    ASSERT_EQ(squares.height(), 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        long long sum = 0, square = 0;
        for (int j = 0; j <= y; ++j)
          for (int i = 0; i <= x; ++i) {
            const long long v = static_cast<long long>(frame.at(i, j));
            sum += v;
            square += v * v;
          }
        EXPECT_EQ(sums.data()[x + 7 * y], sum) << x << "," << y;
        EXPECT_EQ(squares.data()[x + 7 * y], square) << x << "," << y;
      }
  }
}

TEST(CascadeDetectorTest, IntegralTablesWrapInsteadOfOverflowing) {
  // 255^2 * 40000 passes 2^31 in the square table and the window sums
  // must still be exact.
  Matrix frame(250, 160, 255.0f);
  IntegralImage<int> sums;
  IntegralImage<long long> squares;
  sums.compute(frame, false);
  squares.compute(frame, true);
  EXPECT_EQ(squares.data()[250 * 160 - 1], 65025LL * 40000);
  EXPECT_EQ(sums.data()[250 * 160 - 1], 255 * 40000);
  const int32_t tl = 9 + 9 * 250, br = 249 + 159 * 250, tr = 249 + 9 * 250, bl = 9 + 159 * 250;
  EXPECT_EQ(sums.windowSum(tl, bl, tr, br), 255 * 240 * 150);
}

TEST(CascadeDetectorTest, ConfidentWindowLimitIsOneHundred) {
  struct Case {
    int w, h;
    bool ok;
  } cases[] = {{49, 49, true}, {140, 40, false}};  // 10 x 10 and 101 x 1 windows
  for (const Case& c : cases) {
    CascadeDetector detector;
    OneScale(detector, c.w, c.h, true);
    ASSERT_TRUE(detector.initialise());
    detector.varianceFilter.enabled = detector.ensemble.enabled = detector.nn.enabled = false;
    bool ok = true;
    const std::string log = dz_test::CapturedLog([&] { ok = detector.detect(randomFrame(c.w, c.h, 1)); });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(detector.result.confidentWindows.size(), c.ok ? 100u : 101u);
    // Sorted, whatever order the workers finished in.
    EXPECT_TRUE(std::is_sorted(detector.result.confidentWindows.begin(), detector.result.confidentWindows.end()));
    EXPECT_EQ(detector.result.clusterCount, c.ok ? 1 : 0);
    EXPECT_EQ(detector.result.detectorBox != nullptr, c.ok);
    EXPECT_EQ(log, c.ok ? "" : dz_test::ErrorLine("image is not suitable for tracking\n"));
  }
  CascadeDetector detector;
  detector.setFrameSize(50, 50);
  detector.targetWidth = detector.targetHeight = 25;
  ASSERT_TRUE(detector.initialise());
  EXPECT_FALSE(detector.detect(Matrix(51, 50, 1.0f)));
}

// The window rated best under the accept threshold, at the near-miss floor
// or above, is kept (the first of equals), whatever order the workers
// finish their ranges in; confident windows are not near misses, and a
// failed detection keeps none.
TEST(CascadeDetectorTest, KeepsTheBestNearMiss) {
  // Blurred, the noise's windows rate over a spread of values.
  Matrix frame = randomFrame(90, 90, 5);
  frame.gaussianBlur(9, 2.0f);
  CascadeDetector detector;
  OneScale(detector, 90, 90, false);
  ASSERT_TRUE(detector.initialise());
  detector.varianceFilter.enabled = detector.ensemble.enabled = false;
  PatchExample positive, negative;
  ASSERT_TRUE(windowPatch(frame, detector.windows()[40], positive));
  ASSERT_GT(detector.windowCount(), 600);
  ASSERT_TRUE(windowPatch(frame, detector.windows()[600], negative));
  positive.positive = true;
  negative.positive = false;
  detector.nn.learn({positive, negative});
  ASSERT_EQ(detector.nn.positiveExamples.size(), 1u);
  ASSERT_EQ(detector.nn.negativeExamples.size(), 1u);
  std::vector<float> ratings;
  for (int i = 0; i < detector.windowCount(); ++i) ratings.push_back(detector.nn.classifyWindow(frame, i));
  // The best window under `below`, or -1 under `floor`.
  auto best = [&](float below, float floor) {
    int k = -1;
    for (int i = 0; i < detector.windowCount(); ++i)
      if (ratings[i] < below && ratings[i] >= floor && (k < 0 || ratings[i] > ratings[k])) k = i;
    return k;
  };
  std::vector<float> sorted = ratings;
  std::sort(sorted.begin(), sorted.end());
  const float second = sorted[sorted.size() - 2], median = sorted[sorted.size() / 2];
  const struct {
    const char* what;
    float accept, floor;
    int window;
  } cases[] = {
      {"nothing confident", 2.0f, 0.0f, best(2.0f, 0.0f)},
      {"the best confident", ratings[40], median, best(ratings[40], median)},
      {"every window under the floor", 2.0f, 1.5f, -1},
      {"the floor at the second best", ratings[40], second, best(ratings[40], second)},
  };
  EXPECT_EQ(best(2.0f, 0.0f), 40);  // the positive's own window
  for (const auto& c : cases) {
    detector.nn.acceptThreshold = c.accept;
    detector.nearMissFloor = c.floor;
    ASSERT_TRUE(detector.detect(frame)) << c.what;
    EXPECT_EQ(detector.result.nearMissWindow, c.window) << c.what;
    if (c.window >= 0) {
      EXPECT_EQ(detector.result.nearMissRating, ratings[c.window]) << c.what;
    }
  }
  // Over a hundred confident windows fail the detection: no near miss is left.
  detector.nn.acceptThreshold = median;
  detector.nearMissFloor = 0.0f;
  const std::string log = dz_test::CapturedLog([&] { EXPECT_FALSE(detector.detect(frame)); });
  EXPECT_EQ(log, dz_test::ErrorLine("image is not suitable for tracking\n"));
  EXPECT_EQ(detector.result.nearMissWindow, -1);
}

// Fresh zeroed tables of the asked sizes (none for a count under 1), and
// nothing of the last detection left by allocate, reset or release.
TEST(DetectionResultTest, TablesAndWhatEachCallClears) {
  DetectionResult r;
  auto fill = [&r] {
    for (auto* table : {&r.windowVariances, &r.fernConfidences}) std::fill(table->begin(), table->end(), 3.0f);
    std::fill(r.fernCodes.begin(), r.fernCodes.end(), 5);
    r.confidentWindows = {1, 2};
    r.clusterLabels = {0, 0};
    r.clusterCount = 1;
    r.detectorBox = std::make_unique<TrackBox>();
    r.nearMissWindow = 2;
    r.nearMissRating = 0.7f;
  };
  auto expectNoDetection = [&r](const char* what) {
    EXPECT_TRUE(r.confidentWindows.empty()) << what;
    EXPECT_TRUE(r.clusterLabels.empty()) << what;
    EXPECT_EQ(r.clusterCount, 0) << what;
    EXPECT_EQ(r.detectorBox, nullptr) << what;
    EXPECT_EQ(r.nearMissWindow, -1) << what;
    EXPECT_EQ(r.nearMissRating, 0.0f) << what;
  };
  const struct {
    int windows, trees;
    size_t tableSize, codeCount;
  } cases[] = {{3, 2, 3, 6}, {1, 1, 1, 1}, {0, 5, 0, 0}, {-4, 3, 0, 0}, {2, -1, 2, 0}, {2, 0, 2, 0}};
  for (const auto& c : cases) {
    r.allocate(4, 4);
    fill();
    r.allocate(c.windows, c.trees);
    EXPECT_EQ(r.windowVariances, std::vector<float>(c.tableSize, 0.0f)) << c.windows << " " << c.trees;
    EXPECT_EQ(r.fernConfidences, std::vector<float>(c.tableSize, 0.0f)) << c.windows << " " << c.trees;
    EXPECT_EQ(r.fernCodes, std::vector<int32_t>(c.codeCount, 0)) << c.windows << " " << c.trees;
    EXPECT_TRUE(r.confidentWindows.empty());
    if (c.codeCount > 0) {
      EXPECT_EQ(r.codesOf(c.windows - 1) - r.fernCodes.data(), (c.windows - 1) * c.trees);
    }
  }
  r.allocate(3, 2);
  fill();
  r.reset();
  expectNoDetection("reset");
  EXPECT_EQ(r.fernCodes.size(), 6u);  // the tables stay
  fill();
  r.release();
  expectNoDetection("release");
  EXPECT_TRUE(r.windowVariances.empty() && r.fernConfidences.empty() && r.fernCodes.empty());
}

// Of windows rated alike the first is the near miss: a frame tiled every 30
// pixels repeats each window 30 pixels on (steps of 2), and the marked
// window's copies rate as it does; in a 130-pixel frame the copies lie in
// ranges the workers finish in any order.
TEST(CascadeDetectorTest, OfEqualNearMissesTheFirstIsKept) {
  const Matrix tile = randomFrame(30, 30, 4);
  for (const auto& [side, expectedCopies] : {std::pair(90, 4), std::pair(130, 16)}) {
    Matrix frame(side, side, 0.0f);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) frame.at(x, y) = tile.at(x % 30, y % 30);
    CascadeDetector detector;
    OneScale(detector, side, side, false);
    ASSERT_TRUE(detector.initialise());
    detector.varianceFilter.enabled = detector.ensemble.enabled = false;
    PatchExample positive, negative;
    ASSERT_TRUE(windowPatch(frame, detector.windows()[0], positive));
    ASSERT_TRUE(windowPatch(frame, detector.windows()[7], negative));
    positive.positive = true;
    detector.nn.learn({positive, negative});
    detector.nn.acceptThreshold = 2.0f;  // nothing confident
    detector.nearMissFloor = 0.0f;
    int copies = 0;
    const float best = detector.nn.classifyWindow(frame, 0);
    for (int i = 0; i < detector.windowCount(); ++i) {
      const float r = detector.nn.classifyWindow(frame, i);
      ASSERT_LE(r, best);
      copies += r == best;
    }
    ASSERT_EQ(copies, expectedCopies);  // at x and y of 15, 45, ...
    ASSERT_EQ(detector.windowCount() > CascadeDetector::kWindowsPerRange, side > 90);
    for (int run = 0; run < 3; ++run) {
      ASSERT_TRUE(detector.detect(frame));
      EXPECT_EQ(detector.result.nearMissWindow, 0) << side;
      EXPECT_EQ(detector.result.nearMissRating, best) << side;
    }
  }
}

int find(std::vector<int>& parent, int i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

TEST(ClusteringTest, CountsEqualUnionFindComponents) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 30);
    std::vector<ScanWindow> windows(n);
    for (ScanWindow& w : windows) {
      const int side = 25 + static_cast<int>(rng() % 20);
      w = {static_cast<int32_t>(rng() % 120), static_cast<int32_t>(rng() % 60), side, side, 0};
    }
    DetectionResult result;
    Clustering clustering;
    ClusterAll(windows, clustering, result);

    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (1.0f - intBoxOverlap(windowBox(windows[i]), windowBox(windows[j])) < 0.5f)
          parent[find(parent, i)] = find(parent, j);
    int components = 0;
    for (int i = 0; i < n; ++i) components += find(parent, i) == i;
    EXPECT_EQ(result.clusterCount, components) << "trial " << trial;
    EXPECT_EQ(result.detectorBox != nullptr, components == 1);
    // Each cluster's box is the rounded mean of its component's windows.
    std::vector<std::array<float, 4>> expected, got;
    for (int root = 0; root < n; ++root) {
      if (find(parent, root) != root) continue;
      float sum[4] = {0, 0, 0, 0};
      int members = 0;
      for (int i = 0; i < n; ++i)
        if (find(parent, i) == root) {
          sum[0] += static_cast<float>(windows[i].x);
          sum[1] += static_cast<float>(windows[i].y);
          sum[2] += static_cast<float>(windows[i].width);
          sum[3] += static_cast<float>(windows[i].height);
          ++members;
        }
      std::array<float, 4> mean;
      for (int k = 0; k < 4; ++k) mean[k] = std::floor(sum[k] / static_cast<float>(members) + 0.5f);
      expected.push_back(mean);
    }
    for (const TrackBox& b : clustering.clusterBoxes()) got.push_back({b.x, b.y, b.width, b.height});
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << "trial " << trial;
  }
}

TEST(ClusteringTest, CutoffChainsAndRoundedMean) {
  struct Case {
    std::vector<ScanWindow> windows;
    int clusters;
  } cases[] = {
      {{{0, 0, 20, 10, 0}, {0, 0, 40, 10, 0}}, 2},                      // overlap exactly 0.5
      {{{10, 10, 30, 30, 0}, {13, 10, 30, 30, 0}}, 1},                  // overlap 0.82
      {{{0, 0, 30, 30, 0}, {8, 0, 30, 30, 0}, {16, 0, 30, 30, 0}}, 1},  // A-B, B-C near; A-C far
      {{{0, 0, 30, 30, 0}, {100, 0, 30, 30, 0}, {200, 0, 30, 30, 0}}, 3},
  };
  for (Case& c : cases) {
    DetectionResult result;
    Clustering clustering;
    ClusterAll(c.windows, clustering, result);
    EXPECT_EQ(result.clusterCount, c.clusters);
  }
  DetectionResult result;
  result.confidentWindows = {0, 1};
  Clustering clustering;
  clustering.link(cases[1].windows.data(), 2, &result);
  clustering.clusterConfident();
  ASSERT_NE(result.detectorBox, nullptr);
  EXPECT_EQ(result.detectorBox->x, 12.0f);  // mean 11.5 rounds up
  EXPECT_EQ(result.detectorBox->y, 10.0f);
  EXPECT_EQ(result.detectorBox->width, 30.0f);
  EXPECT_EQ(result.detectorBox->tag, 0);
}

// Points 0 and 1 are near, 2 is far from both: two clusters. One point is
// one cluster labelled 0, whatever its label was.
TEST(ClusteringTest, LabelsFromPairDistances) {
  DetectionResult result;
  Clustering clustering;
  clustering.link(nullptr, 0, &result);
  std::vector<int32_t> labels(3, 7);
  clustering.cluster({0.2f, 0.9f, 0.9f}, labels);
  EXPECT_EQ(result.clusterCount, 2);
  EXPECT_EQ(labels[0], labels[1]);
  EXPECT_NE(labels[0], labels[2]);
  labels.assign(1, 7);
  clustering.cluster({}, labels);
  EXPECT_EQ(labels, std::vector<int32_t>{0});
  EXPECT_EQ(result.clusterCount, 1);
  labels.clear();
  clustering.cluster({}, labels);
  EXPECT_EQ(result.clusterCount, 0);
}

// The detector's box is the mean of every window, each side rounded to the
// nearest integer: means of 0.4 and 30.4 go down, 0.6 and 30.6 up. In the
// last case windows 1, 2 and then 0, 3 pair first and the two pairs join
// through 0 and 1, so the one cluster ends with the second pair's label.
TEST(ClusteringTest, MeanBoxTakesEveryWindowAndRoundsEachSide) {
  const ScanWindow small{0, 0, 30, 30, 0}, large{1, 1, 31, 31, 0};
  const struct {
    std::vector<ScanWindow> windows;
    std::vector<float> box;
  } cases[] = {{{small, small, small, large, large}, {0, 0, 30, 30}},
               {{large, large, large, small, small}, {1, 1, 31, 31}},
               {{{12, 0, 30, 30, 0}, {20, 0, 30, 30, 0}, {21, 0, 30, 30, 0}, {10, 0, 30, 30, 0}}, {16, 0, 30, 30}}};
  for (const auto& c : cases) {
    DetectionResult result;
    Clustering clustering;
    ClusterAll(c.windows, clustering, result);
    ASSERT_EQ(result.clusterCount, 1);
    ASSERT_NE(result.detectorBox, nullptr);
    const TrackBox& b = *result.detectorBox;
    EXPECT_EQ(std::vector<float>({b.x, b.y, b.width, b.height}), c.box);
  }
}

TEST(BoxOverlapTest, OverlapTable) {
  const float big = 3e9f;
  // Nesting: the share of the smaller box inside the other.
  struct Case {
    TrackBox a, b;
    float expected, nesting;
  } cases[] = {
      {makeBox(0, 0, 10, 10), makeBox(0, 0, 10, 10), 1.0f, 1.0f},
      {makeBox(0, 0, 10, 10), makeBox(10, 0, 10, 10), 0.0f, 0.0f},  // touching
      {makeBox(0, 0, 10, 10), makeBox(14, 2, 10, 10), 0.0f, 0.0f},  // apart beside, rows shared
      {makeBox(0, 0, 10, 10), makeBox(2, 14, 10, 10), 0.0f, 0.0f},  // apart below, columns shared
      {makeBox(0, 0, 10, 10), makeBox(5, 0, 10, 10), 50.0f / 150.0f, 0.5f},
      {makeBox(0.9f, 0, 10.9f, 10), makeBox(5, 0, 10, 10), 50.0f / 150.0f, 0.5f},  // truncated first
      {makeBox(3, 3, 0, 0), makeBox(3, 3, 0, 0), 0.0f, 0.0f},                      // two empty boxes
      {makeBox(3, 3, 0, 0), makeBox(0, 0, 10, 10), 0.0f, 0.0f},                    // an empty one inside
      {makeBox(2, 2, 1, 1), makeBox(2, 2, 1, 1), 1.0f, 1.0f},                      // one pixel
      {makeBox(0, 0, -5, 10), makeBox(-10, -10, 20, 20), 0.0f, 0.0f},             // a negative side
      {makeBox(0, 0, -5, -5), makeBox(-10, -10, 20, 20), 0.0f, 0.0f},             // two negative sides
      {makeBox(-big, -big, big, big), makeBox(0, 0, big, big), 0.0f, 0.0f},
      {makeBox(std::nanf(""), 0, 10, 10), makeBox(0, 0, 10, 10), 1.0f, 1.0f},  // NaN saturates to 0
      {makeBox(2, 2, 4, 4), makeBox(0, 0, 10, 10), 0.16f, 1.0f},             // one holds the other
      {makeBox(22, 0, 53, 50), makeBox(0, 1, 85, 81), 2597.0f / 6938.0f, 2597.0f / 2650.0f},
      {makeBox(0, 0, big, big), makeBox(0, 0, 10, 10), 100.0f / (2147483647.0f * 2147483647.0f), 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(boxOverlap(c.a, c.b), c.expected) << c.a.x << "," << c.b.x;
    EXPECT_FLOAT_EQ(boxOverlap(c.b, c.a), c.expected);
    EXPECT_FLOAT_EQ(boxNesting(c.a, c.b), c.nesting) << c.a.x << "," << c.b.x;
    EXPECT_FLOAT_EQ(boxNesting(c.b, c.a), c.nesting);
  }
  TrackBox tagged = makeBox(1, 2, 3, 4);
  tagged.tag = 1;
  EXPECT_EQ(copyBox(tagged)->tag, 0);
  EXPECT_TRUE(isInside({1, 1, 2, 2}, {0, 0, 4, 4}));
  EXPECT_FALSE(isInside({0, 1, 2, 2}, {0, 0, 4, 4}));
}

// The distance between two boxes' centres, in the first box's longer side:
// how far the detector's box is from the tracker's, or a near miss from the
// last one.
TEST(BoxOverlapTest, CentreDistanceIsInTheFirstBoxsLongerSide) {
  const struct {
    const char* what;
    TrackBox from, to;
    float distance;
  } cases[] = {
      {"one centre", makeBox(0, 0, 40, 20), makeBox(10, 5, 20, 10), 0.0f},
      {"a wide box", makeBox(0, 0, 40, 20), makeBox(30, 40, 40, 20), 1.25f},
      {"a tall box", makeBox(0, 0, 20, 40), makeBox(30, 40, 20, 40), 1.25f},
      {"to a larger box", makeBox(0, 0, 10, 10), makeBox(25, 35, 20, 20), 5.0f},
      {"from a box under a pixel", makeBox(0, 0, 0.5f, 0.5f), makeBox(3, 4, 0.5f, 0.5f), 5.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(centreDistance(c.from, c.to), c.distance) << c.what;
}

TEST(BoxOverlapTest, InsideCornersAndOverlapListsByHand) {
  const int32_t maxInt = 2147483647;
  const struct {
    IntBox inner, outer;
    bool inside;
  } insideCases[] = {
      {{1, 1, 2, 2}, {0, 0, 4, 4}, true},  {{0, 1, 2, 2}, {0, 0, 4, 4}, false},  // on the left edge
      {{1, 0, 2, 2}, {0, 0, 4, 4}, false}, {{2, 1, 2, 2}, {0, 0, 4, 4}, false},  // top, right
      {{1, 2, 2, 2}, {0, 0, 4, 4}, false}, {{1, 1, 1, 1}, {0, 0, 3, 3}, true},   // bottom; 1 pixel
      {{0, 0, 3, 3}, {-5, -5, maxInt, maxInt}, true},                            // no overflow
      {{1, 1, 2, 1}, {0, 0, 4, 3}, true},  {{1, 1, 1, 2}, {0, 0, 3, 4}, true},   // not square
  };
  for (const auto& c : insideCases)
    EXPECT_EQ(isInside(c.inner, c.outer), c.inside) << c.inner.x << "," << c.inner.y << " " << c.inner.width;

  int32_t corners[4];
  boxCorners(makeBox(1.7f, 2.2f, 3.6f, 4.9f), corners);  // right 5.3, bottom 7.1
  EXPECT_EQ(std::vector<int32_t>(corners, corners + 4), (std::vector<int32_t>{1, 2, 5, 7}));
  intBoxCorners({1, 2, 3, 4}, corners);
  EXPECT_EQ(std::vector<int32_t>(corners, corners + 4), (std::vector<int32_t>{1, 2, 4, 6}));
  intBoxCorners({maxInt - 1, -3, 10, 1}, corners);
  EXPECT_EQ(std::vector<int32_t>(corners, corners + 4), (std::vector<int32_t>{maxInt - 1, -3, maxInt, -2}));
  const TrackBox f = intToFloatBox({1, -2, 3, 4});
  EXPECT_EQ(std::vector<float>({f.x, f.y, f.width, f.height}), (std::vector<float>{1, -2, 3, 4}));

  const ScanWindow windows[] = {{0, 0, 10, 10, 0}, {5, 0, 10, 10, 0}, {20, 20, 5, 5, 0}};
  std::vector<float> out(3, -1.0f);
  windowOverlaps(windows, 3, makeBox(0.5f, 0, 10, 10), out.data());
  EXPECT_EQ(out, (std::vector<float>{1.0f, 50.0f / 150.0f, 0.0f}));
  intBoxOverlaps(windows, 2, {5, 0, 10, 10}, out.data());
  EXPECT_EQ(out, (std::vector<float>{50.0f / 150.0f, 1.0f, 0.0f}));
  listOverlaps(windows, 1, {2, 0}, out.data());
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 50.0f / 150.0f);
}

// A 2 x 2 window of 1, 3, 5, 7 (mean 4, mean of squares 21) read from the
// inclusive tables through the corners above and left of it.
TEST(VarianceFilterTest, WindowVarianceAndTheAcceptanceBound) {
  Matrix frame(4, 3, 0.0f);
  frame.at(1, 1) = 1;
  frame.at(2, 1) = 3;
  frame.at(1, 2) = 5;
  frame.at(2, 2) = 7;
  frame.at(3, 2) = 200;  // outside the window
  const WindowCorners corners[] = {{0, 8, 2, 10, 0, 4}};
  DetectionResult result;
  result.allocate(1, 1);
  VarianceFilter filter;
  filter.link(corners, &result);
  EXPECT_EQ(filter.windowVariance(corners[0]), 0.0f);  // no tables yet
  filter.prepareFrame(frame);
  EXPECT_EQ(filter.windowVariance(corners[0]), 5.0f);
  EXPECT_EQ(filter.windowVariance({0, 8, 2, 10, 0, 0}), 0.0f);  // no area
  for (const auto& c : {std::pair<float, bool>{5.0f, true}, {5.001f, false}, {0.0f, true}}) {
    result.windowVariances[0] = -1.0f;
    filter.minVariance = c.first;
    EXPECT_EQ(filter.accept(0), c.second) << c.first;
    EXPECT_EQ(result.windowVariances[0], 5.0f);
  }
  // Off, every window passes and none is measured.
  filter.enabled = false;
  filter.minVariance = 100.0f;
  result.windowVariances[0] = -1.0f;
  EXPECT_TRUE(filter.accept(0));
  EXPECT_EQ(result.windowVariances[0], -1.0f);
  filter.release();
  EXPECT_EQ(filter.windowVariance(corners[0]), 0.0f);
}

}  // namespace
}  // namespace tld
}  // namespace dovoradad
