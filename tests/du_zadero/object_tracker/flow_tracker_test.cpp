// Median-flow tracking: point flow against OpenCV's pyramidal Lucas-Kanade,
// box motion and scale against exactly shifted and zoomed photographs, and
// the rules at borders, flat regions and unexpected frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "object_tracker/flow_tracker.h"
#include "tracker_test_helpers.h"
#include "tracking_video.h"

namespace dovoradad {
namespace tld {
namespace {

constexpr int kW = 348, kH = 268;

// A 348 x 268 grey crop of the astronaut photograph around the face.
cv::Mat photoFrame() {
  const cv::Mat grey = object_tracker_test::loadPhoto("astronaut.png", true);
  if (grey.empty()) return grey;
  return grey(cv::Rect(60, 0, kW, kH)).clone();
}

// The frame moved by (dx, dy) and zoomed by `zoom` about (cx, cy).
cv::Mat moved(const cv::Mat& frame, float dx, float dy, float zoom = 1.0f, float cx = 0, float cy = 0) {
  const cv::Matx23d m(zoom, 0, dx + cx - zoom * cx, 0, zoom, dy + cy - zoom * cy);
  cv::Mat out;
  cv::warpAffine(frame, out, m, frame.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
  return out;
}

// Flow of points through all levels on the calling thread.
void flowAll(const FlowPyramid& from, const FlowPyramid& to, const FlowPoint* in, FlowPoint* out,
             int8_t* status, int n) {
  for (int level = kPyramidLevels - 1; level >= 0; --level) flowPoints(from, to, in, out, status, 0, n, level);
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * (v.size() - 1))];
}

TEST(FlowTrackerTest, GridFlowAgreesWithOpenCvPyramidalLucasKanade) {
  const cv::Mat frame = photoFrame();
  ASSERT_FALSE(frame.empty());
  const TrackBox box = makeBox(110, 50, 90, 100, 7);
  for (const auto& shift : {cv::Point2f(2, -1), cv::Point2f(2.3f, -1.7f), cv::Point2f(9, -7)}) {
    const cv::Mat next = moved(frame, shift.x, shift.y);
    FlowPyramid a, b;
    buildFlowPyramid(toMatrix(frame), a);
    buildFlowPyramid(toMatrix(next), b);
    FlowPoint in[kGridPoints], out[kGridPoints];
    int8_t status[kGridPoints];
    std::vector<cv::Point2f> cvIn;
    for (int j = 0; j < kGridSide; ++j)
      for (int k = 0; k < kGridSide; ++k) {
        const float x = static_cast<float>(box.x + 0.15 * box.width + k * static_cast<double>(static_cast<float>(box.width * 0.7 / 7)));
        const float y = static_cast<float>(box.y + 0.15 * box.height + j * static_cast<double>(static_cast<float>(box.height * 0.7 / 7)));
        in[j * kGridSide + k] = {x, y};
        status[j * kGridSide + k] = 1;
        cvIn.emplace_back(x, y);
      }
    flowAll(a, b, in, out, status, kGridPoints);
    std::vector<cv::Point2f> cvOut;
    std::vector<uint8_t> cvStatus;
    std::vector<float> err;
    cv::calcOpticalFlowPyrLK(frame, next, cvIn, cvOut, cvStatus, err, cv::Size(5, 5), 4,
                             cv::TermCriteria(cv::TermCriteria::COUNT, 30, 0));
    std::vector<double> distances;
    for (int i = 0; i < kGridPoints; ++i)
      if (status[i] && cvStatus[i]) distances.push_back(std::hypot(out[i].x - cvOut[i].x, out[i].y - cvOut[i].y));
    ASSERT_GE(distances.size(), 48u) << shift;
    EXPECT_LE(percentile(distances, 0.5), 0.25) << shift;
    EXPECT_LE(percentile(distances, 0.9), 0.5) << shift;
  }
}

TEST(FlowTrackerTest, TrackMovesTheBoxByTheShift) {
  const cv::Mat frame = photoFrame();
  ASSERT_FALSE(frame.empty());
  FlowTracker flow;
  flow.setFrameSize(kW, kH);
  for (const auto& shift : {cv::Point2f(2, -1), cv::Point2f(2.3f, -1.7f), cv::Point2f(9, -7)}) {
    const TrackBox start = makeBox(110, 50, 90, 100, 7);
    TrackBox box = start;
    ASSERT_TRUE(flow.buildPyramid(toMatrix(frame)));
    ASSERT_TRUE(flow.track(toMatrix(moved(frame, shift.x, shift.y)), box)) << shift;
    const float dx = (box.x + box.width / 2) - (start.x + start.width / 2) - shift.x;
    const float dy = (box.y + box.height / 2) - (start.y + start.height / 2) - shift.y;
    EXPECT_LE(std::hypot(dx, dy), 0.3f) << shift;
    EXPECT_NEAR(box.width / start.width, 1.0f, 0.01f) << shift;
    EXPECT_EQ(box.tag, 7);
  }
}

TEST(FlowTrackerTest, ZoomScalesTheBoxOnlyWithSixteenSurvivors) {
  const cv::Mat frame = photoFrame();
  ASSERT_FALSE(frame.empty());
  FlowTracker flow;
  flow.setFrameSize(kW, kH);
  // A box whose grid keeps about 20 points through both filters.
  const TrackBox wide = makeBox(110, 30, 120, 133, 7);
  TrackBox box = wide;
  ASSERT_TRUE(flow.trackFrom(toMatrix(frame),
                             toMatrix(moved(frame, 0, 0, 1.1f, wide.x + wide.width / 2,
                                            wide.y + wide.height / 2)),
                             box));
  EXPECT_NEAR(box.width / wide.width, 1.1f, 0.005f);
  EXPECT_NEAR(box.height / wide.height, 1.1f, 0.005f);
  // Zoomed about its centre, the box keeps it (to the median motion of the
  // points that survive, which are not spread evenly about it).
  EXPECT_NEAR(box.x + box.width / 2, wide.x + wide.width / 2, 2.5f);
  EXPECT_NEAR(box.y + box.height / 2, wide.y + wide.height / 2, 2.5f);

  const TrackBox start = makeBox(110, 50, 90, 100, 7);
  const float cx = start.x + start.width / 2, cy = start.y + start.height / 2;

  // Texture only under the left half of the grid: 10 to 15 survivors, too few to
  // measure a scale, so the box moves but keeps its size exactly.
  cv::Mat sparse(kH, kW, CV_8UC1, cv::Scalar(128));
  const cv::Rect strip(110, 50, 62, 100);
  frame(strip).copyTo(sparse(strip));
  TrackBox narrow = start;
  const cv::Mat zoomed = moved(sparse, 0, 0, 1.1f, cx, cy);
  ASSERT_TRUE(flow.trackFrom(toMatrix(sparse), toMatrix(zoomed), narrow));
  EXPECT_EQ(narrow.width, start.width);
  EXPECT_EQ(narrow.height, start.height);
}

TEST(FlowTrackerTest, StaticSceneAndFirstTrackKeepTheBoxExactly) {
  const cv::Mat frame = photoFrame();
  ASSERT_FALSE(frame.empty());
  FlowTracker flow;
  flow.setFrameSize(kW, kH);
  const TrackBox start = makeBox(110.5f, 50.25f, 90, 100, 7);
  TrackBox box = start;
  EXPECT_FALSE(flow.hasPrevious());
  ASSERT_TRUE(flow.track(toMatrix(frame), box));  // against itself
  ASSERT_TRUE(flow.track(toMatrix(frame), box));
  EXPECT_EQ(box.x, start.x);
  EXPECT_EQ(box.y, start.y);
  EXPECT_EQ(box.width, start.width);
  EXPECT_EQ(box.height, start.height);
}

TEST(FlowTrackerTest, BordersRestartCoarseLevelsAndLoseFineOnes) {
  const cv::Mat frame = photoFrame();
  ASSERT_FALSE(frame.empty());
  FlowPyramid a, b;
  buildFlowPyramid(toMatrix(frame), a);
  buildFlowPyramid(toMatrix(moved(frame, 1, 1)), b);
  // x = 7 is outside level 2 (7 / 4 < 2); x = 20 restarts at level 4 only.
  FlowPoint in[2] = {{7, 120}, {20, 120}}, out[2];
  int8_t status[2] = {1, 1};
  for (int level = kPyramidLevels - 1; level >= 2; --level) flowPoints(a, b, in, out, status, 0, 2, level);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], 1);
  for (int level = 1; level >= 0; --level) flowPoints(a, b, in, out, status, 0, 2, level);
  ASSERT_EQ(status[1], 1);
  EXPECT_NEAR(out[1].x, 21.0f, 0.3f);
  EXPECT_NEAR(out[1].y, 121.0f, 0.3f);
}

// A point is sampled from kSampleBefore pixels after a level's left and top
// edges up to (not at) kSampleAfter pixels before its right and bottom
// ones; on a fine level one outside is lost. Between a frame and itself a
// sampled point stays exactly where it was.
TEST(FlowTrackerTest, PointsAreSampledFromTwoPixelsInToUnderThreeBeforeTheFarEdge) {
  constexpr int kW2 = 61, kH2 = 45;
  FlowPyramid a;
  buildFlowPyramid(randomFrame(kW2, kH2, 6), a);
  const struct {
    FlowPoint point;
    bool sampled;
  } cases[] = {
      {{2.0f, 20.0f}, true},          {{1.999f, 20.0f}, false},       {{30.0f, 2.0f}, true},
      {{30.0f, 1.999f}, false},       {{kW2 - 3.001f, 20.0f}, true},  {{kW2 - 3.0f, 20.0f}, false},
      {{30.0f, kH2 - 3.001f}, true},  {{30.0f, kH2 - 3.0f}, false},
  };
  for (const auto& c : cases) {
    // Level 0 starts from twice the level above's estimate.
    FlowPoint out{c.point.x / 2, c.point.y / 2};
    int8_t status = 1;
    flowPoints(a, a, &c.point, &out, &status, 0, 1, 0);
    EXPECT_EQ(status, c.sampled ? 1 : 0) << c.point.x << "," << c.point.y;
    if (c.sampled) {
      EXPECT_EQ(out.x, c.point.x);
      EXPECT_EQ(out.y, c.point.y);
    }
  }
}

// A point's 5 x 5 window at its bilinear place reads the pixels from two
// before it to three after it, the last column (row) weighted by its
// fraction: it is lost exactly when the gradients there are all zero.
// Texture on one side of a flat frame gives gradient from one column (row)
// before it.
TEST(FlowTrackerTest, APointIsLostExactlyWhenItsWindowSeesNoGradient) {
  const Matrix noise = randomFrame(61, 45, 12);
  const struct {
    FlowPoint point;
    bool vertical, after;  // texture below / right of `edge`, else above / left
    int edge;              // the first (last) textured column or row
    bool alive;
  } cases[] = {
      {{30, 20}, false, true, 34, false},     {{30, 20}, false, true, 33, true},
      {{30, 20}, false, false, 26, false},    {{30, 20}, false, false, 27, true},
      {{30.5f, 20}, false, true, 34, true},   {{30.5f, 20}, false, true, 35, false},
      {{30.5f, 20}, false, false, 27, true},  {{30, 20}, true, true, 24, false},
      {{30, 20}, true, true, 23, true},       {{30, 20}, true, false, 16, false},
      {{30, 20}, true, false, 17, true},      {{30, 20.5f}, true, true, 24, true},
      {{30, 20.5f}, true, true, 25, false},
  };
  for (const auto& c : cases) {
    Matrix frame(61, 45, 100.0f);
    for (int y = 0; y < 45; ++y)
      for (int x = 0; x < 61; ++x) {
        const int v = c.vertical ? y : x;
        if (c.after ? v >= c.edge : v <= c.edge) frame.at(x, y) = noise.at(x, y);
      }
    FlowPyramid a;
    buildFlowPyramid(frame, a);
    FlowPoint out{c.point.x / 2, c.point.y / 2};  // level 0 starts from twice this
    int8_t status = 1;
    flowPoints(a, a, &c.point, &out, &status, 0, 1, 0);
    EXPECT_EQ(status, c.alive ? 1 : 0) << c.point.x << "," << c.point.y << (c.vertical ? " row " : " column ")
                                       << c.edge;
  }
  // However faint the gradient: noise of a millionth of a grey level still
  // gives a point.
  Matrix faint = noise;
  faint.scaleBy(1e-6f);
  FlowPyramid f;
  buildFlowPyramid(faint, f);
  const FlowPoint point{30, 20};
  FlowPoint out{15, 10};
  int8_t status = 1;
  flowPoints(f, f, &point, &out, &status, 0, 1, 0);
  EXPECT_EQ(status, 1);
}

// The point flow reads its windows unchecked in the instrumented build, so
// each window's place is asserted inside its image before it is read: points
// on, beside and past every edge of frames of odd sizes (whose coarse levels
// are a few pixels across), and not finite, moved by a real shift and by
// flow between two unrelated frames (steps that jump about), must neither
// trip those assertions nor leave their statuses other than 0 or 1.
TEST(FlowTrackerTest, PointsAtAndPastEveryEdgeReadOnlyTheirImages) {
  const cv::Mat photo = photoFrame();
  ASSERT_FALSE(photo.empty());
  for (const cv::Size size : {cv::Size(37, 29), cv::Size(61, 45), cv::Size(kW - 1, kH - 3)}) {
    const cv::Mat frame = photo(cv::Rect(0, 0, size.width, size.height)).clone();
    const Matrix pairs[][2] = {{toMatrix(frame), toMatrix(moved(frame, 2.5f, -1.5f))},
                               {randomFrame(size.width, size.height, 3), randomFrame(size.width, size.height, 4)}};
    for (const auto& pair : pairs) {
      FlowPyramid a, b;
      buildFlowPyramid(pair[0], a);
      buildFlowPyramid(pair[1], b);
      std::vector<FlowPoint> in;
      for (float y = -3.0f; y <= size.height + 3.0f; y += 0.75f)
        for (float x : {-3.0f, -0.5f, 0.0f, 1.0f, 2.0f, 3.5f, size.width / 2.0f, size.width - 4.0f,
                        size.width - 3.0f, size.width - 2.5f, size.width - 1.0f, size.width + 2.0f}) {
          in.push_back({x, y});
          in.push_back({y * size.width / size.height, x * size.height / size.width});
        }
      in.push_back({std::nanf(""), 10.0f});
      in.push_back({10.0f, std::numeric_limits<float>::infinity()});
      std::vector<FlowPoint> out(in.size()), back(in.size());
      std::vector<int8_t> status(in.size(), 1);
      const int n = static_cast<int>(in.size());
      flowAll(a, b, in.data(), out.data(), status.data(), n);
      flowAll(b, a, out.data(), back.data(), status.data(), n);
      for (int8_t s : status) ASSERT_TRUE(s == 0 || s == 1);
      EXPECT_GT(std::count(status.begin(), status.end(), 1), 0) << size;
    }
  }
}

TEST(FlowTrackerTest, FlatFramesNonFiniteBoxesAndOtherSizesFail) {
  FlowTracker flow;
  flow.setFrameSize(kW, kH);
  const Matrix flat(kW, kH, 90.0f);
  const TrackBox start = makeBox(100, 60, 50, 50);
  TrackBox box = start;
  EXPECT_FALSE(flow.trackFrom(flat, flat, box));  // every gradient matrix is singular
  EXPECT_EQ(box.x, start.x);

  const cv::Mat frame = photoFrame();
  ASSERT_FALSE(frame.empty());
  ASSERT_TRUE(flow.buildPyramid(toMatrix(frame)));
  for (float bad : {std::nanf(""), INFINITY, -1e30f, 1e30f}) {
    TrackBox odd = makeBox(bad, 60, 50, 50);
    EXPECT_FALSE(flow.track(toMatrix(frame), odd));
    odd = makeBox(100, 60, bad, 50);
    EXPECT_FALSE(flow.track(toMatrix(frame), odd));
  }
  for (const Matrix& other : {Matrix(kW + 1, kH, 1.0f), Matrix(kW, kH + 1, 1.0f)}) {
    EXPECT_FALSE(flow.track(other, box)) << other.width() << " x " << other.height();
    EXPECT_FALSE(flow.trackFrom(other, other, box));
    EXPECT_FALSE(flow.buildPyramid(other));
    EXPECT_EQ(box.x, start.x);
  }
  // Unset, the size takes no frame; one pixel is a size.
  EXPECT_FALSE(FlowTracker().buildPyramid(Matrix()));
  FlowTracker single;
  single.setFrameSize(1, 1);
  EXPECT_TRUE(single.buildPyramid(Matrix(1, 1, 1.0f)));
  // A frame of bytes: none is no frame.
  FlowTracker bytes;
  bytes.setFrameSize(4, 3);
  EXPECT_FALSE(bytes.buildPyramidFromBytes(nullptr));
  EXPECT_FALSE(bytes.hasPrevious());
  const uint8_t grey[12] = {};
  EXPECT_TRUE(bytes.buildPyramidFromBytes(grey));
  EXPECT_TRUE(bytes.hasPrevious());
}

// Smoothed random texture of a fixed seed.
cv::Mat texture(int w, int h, uint64_t seed) {
  cv::Mat noise(h, w, CV_8UC1);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 1.0);
  return noise;
}

TEST(FlowTrackerTest, FollowsASmallObjectMovingTwoPixelsAFrame) {
  // A textured object moves 2 px right per frame over a textured background,
  // tracked in the 32 x 32 square around it. Similarity sampled away from the
  // found point or under-converged flow steps lose the 18 x 28 object within
  // a few frames: the background points win the filters and the box stays.
  // A 9 x 28 object (a pedestrian in the square) is lost the same way unless
  // the grid lies on its part of the square; so is an 18 x 14 one
  // unless the grid lies on its rows.
  struct Case {
    int objectWidth, objectHeight;
    ObjectExtent extent;
  };
  const Case cases[] = {{18, 28, {}}, {9, 28, {9.0f / 32.0f, 1.0f}}, {18, 14, {1.0f, 14.0f / 32.0f}}};
  constexpr int kFrames = 100, kWidth = 320, kHeight = 96;
  const cv::Mat background = texture(kWidth, kHeight, 11);
  for (const Case& c : cases) {
    const cv::Mat object = texture(c.objectWidth, c.objectHeight, 12);
    const int left = 49 - c.objectWidth / 2;  // object centre at x = 49 + 2t (+0.5 when odd)
    const int top = 48 - c.objectHeight / 2;
    auto frameAt = [&](int t) {
      cv::Mat f = background.clone();
      object.copyTo(f(cv::Rect(left + 2 * t, top, c.objectWidth, c.objectHeight)));
      return toMatrix(f);
    };
    const float centre = left + c.objectWidth / 2.0f, centreY = top + c.objectHeight / 2.0f;
    FlowTracker flow;
    flow.setFrameSize(kWidth, kHeight);
    flow.extent = c.extent;
    TrackBox box = makeBox(centre - 16, 32, 32, 32);
    ASSERT_TRUE(flow.buildPyramid(frameAt(0)));
    int followed = 0;
    for (int t = 1; t < kFrames; ++t) {
      if (!flow.track(frameAt(t), box)) continue;
      const float cx = box.x + box.width / 2, cy = box.y + box.height / 2;
      if (std::hypot(cx - (centre + 2 * t), cy - centreY) <= 2.0f) ++followed;
    }
    EXPECT_EQ(followed, kFrames - 1) << c.objectWidth;
    EXPECT_NEAR(box.x + box.width / 2, centre + 2 * (kFrames - 1), 2.0f) << c.objectWidth;
    EXPECT_NEAR(box.width, 32.0f, 1.0f) << c.objectWidth;
  }
}

TEST(FlowTrackerTest, ReportsTheShareOfPointsThatMoveApartFromTheRest) {
  // A 60 x 60 box over a textured background: held still, moved whole, and
  // with an object that fills its left 24 columns moving 3 px further left,
  // out of it, while the rest stays (a walker marked half behind a post).
  // Only the last has points of its own motion, and the box stays put.
  constexpr int kWidth = 320, kHeight = 96;
  const cv::Mat background = texture(kWidth, kHeight, 21);
  const cv::Mat object = texture(24, 60, 22);
  auto withObject = [&](int left) {
    cv::Mat f = background.clone();
    object.copyTo(f(cv::Rect(left, 18, 24, 60)));
    return f;
  };
  struct Case {
    const char* name;
    cv::Mat before, after;
    float shiftX;
    bool partMoves;
  };
  const Case cases[] = {{"held", withObject(100), withObject(100), 0.0f, false},
                        {"moved whole", withObject(100), moved(withObject(100), 2.0f, 0.0f), 2.0f, false},
                        {"part leaving", withObject(100), withObject(97), 0.0f, true}};
  for (const Case& c : cases) {
    FlowTracker flow;
    flow.setFrameSize(kWidth, kHeight);
    const TrackBox start = makeBox(100, 18, 60, 60);
    TrackBox box = start;
    ASSERT_TRUE(flow.buildPyramid(toMatrix(c.before)));
    ASSERT_TRUE(flow.track(toMatrix(c.after), box)) << c.name;
    EXPECT_NEAR(box.x - start.x, c.shiftX, 0.25f) << c.name;
    if (c.partMoves) {
      EXPECT_GE(flow.ownMotionShare(), 0.2f) << c.name;
    } else {
      EXPECT_LE(flow.ownMotionShare(), 0.02f) << c.name;
    }
  }
}

TEST(FlowTrackerTest, FollowsAnObjectOutOfTheFrameOverEachEdge) {
  // A textured 80 x 80 object slides 2 px a frame out over one edge of a
  // 320 x 240 frame, sent with a 14-pixel mirrored border as the tracker
  // gets its frames. Its box must follow it until 18 px of it (under a
  // quarter) are left in the frame. With the grid not kept to the frame's
  // own pixels (frameMargin 0), the points in the border (the reflection
  // moving the other way) and past the padded frame lost it with 20 to 24 px
  // still in view.
  constexpr int kOwnW = 320, kOwnH = 240, kBorder = 14, kSide = 80, kStep = 2;
  constexpr int kLastFrame = (20 + kSide - 18) / kStep;  // the object starts 20 px inside the edge
  struct Case {
    const char* edge;
    int dx, dy;
  };
  const Case cases[] = {{"left", -1, 0}, {"right", 1, 0}, {"top", 0, -1}, {"bottom", 0, 1}};
  const cv::Mat background = texture(kOwnW, kOwnH, 21);
  const cv::Mat object = texture(kSide, kSide, 22);
  for (const Case& c : cases) {
    const int startX = c.dx < 0 ? 20 : (c.dx > 0 ? kOwnW - 20 - kSide : (kOwnW - kSide) / 2);
    const int startY = c.dy < 0 ? 20 : (c.dy > 0 ? kOwnH - 20 - kSide : (kOwnH - kSide) / 2);
    auto frameAt = [&](int t) {
      cv::Mat own = background.clone();
      const cv::Rect place(startX + c.dx * kStep * t, startY + c.dy * kStep * t, kSide, kSide);
      const cv::Rect inside = place & cv::Rect(0, 0, kOwnW, kOwnH);
      object(cv::Rect(inside.x - place.x, inside.y - place.y, inside.width, inside.height)).copyTo(own(inside));
      cv::Mat padded;
      cv::copyMakeBorder(own, padded, kBorder, kBorder, kBorder, kBorder, cv::BORDER_REFLECT);
      return toMatrix(padded);
    };
    FlowTracker flow;
    flow.setFrameSize(kOwnW + 2 * kBorder, kOwnH + 2 * kBorder);
    flow.frameMargin = kBorder;
    TrackBox box = makeBox(kBorder + startX - 2.0f, kBorder + startY - 2.0f, kSide + 4.0f, kSide + 4.0f);
    ASSERT_TRUE(flow.buildPyramid(frameAt(0)));
    int lastFollowed = 0;
    for (int t = 1; t <= kLastFrame; ++t) {
      if (!flow.track(frameAt(t), box)) break;
      const float cx = box.x + box.width / 2 - kBorder, cy = box.y + box.height / 2 - kBorder;
      const float ox = startX + c.dx * kStep * t + kSide / 2.0f, oy = startY + c.dy * kStep * t + kSide / 2.0f;
      if (std::hypot(cx - ox, cy - oy) > 2.0f) break;
      lastFollowed = t;
    }
    EXPECT_EQ(lastFollowed, kLastFrame) << c.edge;
    EXPECT_NEAR(box.width, kSide + 4.0f, 1.0f) << c.edge;
  }
}

// A flat frame with texture under some grid points only: the rest have no
// gradient and are lost; between the frame and itself every textured point
// moves by 0 and looks the same, so all of them survive. Ten keep the box
// (exactly where it was), nine fail it.
TEST(FlowTrackerTest, TenSurvivingPointsKeepTheBoxAndNineDoNot) {
  // Each box's grid lies on whole pixels 10 apart, x 115..185 and y
  // 75..145: the middle 70 % of the box or of the object's half of it.
  const struct {
    TrackBox box;
    ObjectExtent extent;
  } boxes[] = {{makeBox(100, 60, 100, 100), {}},
               {makeBox(50, 60, 200, 100), {0.5f, 1.0f}},
               {makeBox(100, 10, 100, 200), {1.0f, 0.5f}}};
  const Matrix noise = randomFrame(5, 5, 9);
  for (const auto& b : boxes)
    for (int textured : {10, 9}) {
      Matrix frame(320, 240, 128.0f);
      for (int k = 0; k < textured; ++k) {
        // Every other grid point of the first rows; 5 x 5 texture about each.
        const int gx = 115 + 20 * (k % 4), gy = 75 + 20 * (k / 4);
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < 5; ++x) frame.at(gx - 2 + x, gy - 2 + y) = noise.at(x, y);
      }
      FlowTracker flow;
      flow.setFrameSize(320, 240);
      flow.extent = b.extent;
      TrackBox box = b.box;
      EXPECT_EQ(flow.trackFrom(frame, frame, box), textured >= 10) << textured << " box " << b.box.width;
      EXPECT_EQ(box.x, b.box.x);
      EXPECT_EQ(box.y, b.box.y);
      EXPECT_EQ(box.width, b.box.width);
    }
}

TEST(FlowTrackerTest, MedianTakesRootsBeforeAveragingTheMiddlePair) {
  struct Case {
    std::vector<float> values;
    bool roots;
    float expected;
  } cases[] = {
      {{}, false, 0.0f},        {{3}, false, 3.0f},       {{4, 1}, false, 2.5f},
      {{4, 1}, true, 1.5f},     {{9, 1, 4}, true, 2.0f},  {{5, 1, 3, 2}, false, 2.5f},
      {{16, 9, 1, 4}, true, 2.5f}, {{7, 7, 7, 1, 9}, false, 7.0f},
  };
  for (Case& c : cases) EXPECT_FLOAT_EQ(median(c.values, c.roots), c.expected);
}

}  // namespace
}  // namespace tld
}  // namespace dovoradad
