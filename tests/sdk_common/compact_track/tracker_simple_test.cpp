/*
 * Drives a `TrackerSimple` on the calling thread against a fake tracker that logs its calls and a
 * detector that plays back scripted answers. `Track` hands the frame to the tracker first. When a
 * detection is due it then prepares an image, runs the detector, passes the boxes through the
 * optional filter and adds the chosen ones to the tracker. The tests read the tracker's log and
 * the detector's recorded calls to check when detection runs, what image it gets, and how limits,
 * settings and failures change the outcome.
 */
#include <gtest/gtest.h>

#include "cv_common_exception.h"
#include "tracking_test_kit.h"
#include "vizov/compact_track/TrackerSimple.h"

namespace vizov {
namespace {

using namespace testkit;
using Simple = TrackerSimple<D, R>;

// The handle keeps using the fixture's detector, so it must not outlive the fixture. Handles made
// inside a test body are destroyed before these members.
struct SimpleFixture : ::testing::Test {
  std::unique_ptr<Simple> Make(int code = 0) {
    return std::make_unique<Simple>(&detector, code, factory);
  }
  // Valid only after `Make`, because `at(0)` throws while the factory has made nothing. It stays
  // the first tracker made, even if a test makes a second handle.
  FakeTracker& tracker() { return *factory.made.at(0); }
  FakeFactory factory;
  ScriptedDetector detector;
};

// 1-based frame numbers on which the detector ran.
std::vector<int> DetectFrames(ScriptedDetector& detector, Simple& handle, const cv_image_t* frame,
                              int frames, const detect_info& info = {}) {
  // A detection is noticed by comparing the detector's call count before and after each frame.
  // Numbering restarts at 1 on every call of this helper, while the handle's own frame count
  // carries on between calls.
  std::vector<int> at;
  for (int f = 1; f <= frames; ++f) {
    const int before = detector.CallCount();
    handle.Track(frame, &info);
    if (detector.CallCount() != before) at.push_back(f);
  }
  return at;
}

TEST_F(SimpleFixture, FreshHandleDetectsOnFirstFrameThenEveryTwentieth) {
  auto h = Make();
  EXPECT_EQ(h->GetMaxTargetCount(), 1);
  EXPECT_EQ(h->GetDetectInterval(), 20);
  EXPECT_EQ(h->GetTrackers().size(), 1u);
  auto frame = MakeImage(64, 48);
  EXPECT_EQ(DetectFrames(detector, *h, frame.get(), 45), (std::vector<int>{1, 21, 41}));
  // Known targets are tracked before detection on every frame.
  EXPECT_EQ(tracker().Count("Track"), 45);
  // `rfind` with position 0 is a prefix test, so this checks that the very first logged call was a
  // `Track`.
  EXPECT_EQ(tracker().Log().front().rfind("Track", 0), 0u);
}

TEST_F(SimpleFixture, FrozenCountResumesBelowTheLimit) {
  auto h = Make();
  auto frame = MakeImage(64, 48);
  DetectFrames(detector, *h, frame.get(), 7);  // count now 7
  TargetList given(1);
  given[0].id = 5;
  // `SetTargets` swaps: the handle takes the given list and gives back its old one, which is empty
  // here as no boxes were scripted.
  h->SetTargets(given);
  EXPECT_TRUE(given.empty());
  EXPECT_EQ(DetectFrames(detector, *h, frame.get(), 4), std::vector<int>{});  // at the limit
  h->RemoveTargets({5});
  // The four frames at the limit did not count: 7 + 14 = 21, the frame on which a detection is due
  // after the one on frame 1. Had they counted, it would have come on the 10th frame.
  EXPECT_EQ(DetectFrames(detector, *h, frame.get(), 14), std::vector<int>{14});

  h->ResetDetection();
  EXPECT_EQ(DetectFrames(detector, *h, frame.get(), 1), std::vector<int>{1});
}

TEST_F(SimpleFixture, LimitAndIntervalSettings) {
  auto h = Make();
  // All cases run on one handle. -1 selects the maximum of 32, other values below 1 become 1, and
  // values above 32 are cut to 32.
  struct Case { int n, expected; } cases[] = {{0, 1}, {-3, 1}, {5, 5}, {100, 32}, {-1, 32}};
  for (const Case& c : cases) EXPECT_EQ(h->SetMaxTargetCount(c.n), c.expected) << c.n;
  EXPECT_EQ(h->GetMaxTargetCount(), 32);
  EXPECT_EQ(h->SetDetectInterval(0), CV_E_INVALIDARG);
  EXPECT_EQ(h->SetDetectInterval(-4), CV_E_INVALIDARG);
  // The refused values left the earlier interval in place.
  EXPECT_EQ(h->GetDetectInterval(), 20);
  EXPECT_EQ(h->SetDetectInterval(3), CV_OK);
  auto frame = MakeImage(8, 8);
  EXPECT_EQ(DetectFrames(detector, *h, frame.get(), 7), (std::vector<int>{1, 4, 7}));
}

TEST_F(SimpleFixture, DetectionImageOfRegionSizeCodeAndOrientation) {
  struct Case {
    const char* name;
    int width, height, format;
    // Used when the code in `info` is 0. In this table code 2 brings the longer side to 320, 8 to
    // 640 and 128 to 1280, and 0 keeps the size.
    int handle_code;
    detect_info info;
    // Size after crop, resize and turn, in that order. In the last case the 640x720 crop is scaled
    // by 320 / 720 = 0.444444 to 284x320, and the quarter turn makes it 320x284. NV12 sides must
    // come out even, so 568 * 0.32 = 181.76 ends as 182, while BGR keeps 181.
    int det_width, det_height;
    // `roi` is in the coordinates of the uncropped frame, and null when the whole frame is used.
    // `scale` is the resize factor, taken before any turn.
    const char* add;  // AddTargets line
  } cases[] = {
      {"zero region", 640, 480, CV_PIX_FMT_GRAY8, 0, {0, 0, {0, 0, 0, 0}}, 640, 480,
       "AddTargets 640x480 n=1 max=1 orient=0 scale=1 roi=null"},
      {"covering region", 640, 480, CV_PIX_FMT_GRAY8, 0, {0, 0, {-5, 0, 640, 900}}, 640, 480,
       "AddTargets 640x480 n=1 max=1 orient=0 scale=1 roi=null"},
      {"right <= left", 640, 480, CV_PIX_FMT_GRAY8, 0, {0, 0, {300, 10, 300, 200}}, 640, 480,
       "AddTargets 640x480 n=1 max=1 orient=0 scale=1 roi=null"},
      {"bottom <= top", 640, 480, CV_PIX_FMT_GRAY8, 0, {0, 0, {10, 200, 300, 100}}, 640, 480,
       "AddTargets 640x480 n=1 max=1 orient=0 scale=1 roi=null"},
      {"region crop", 640, 480, CV_PIX_FMT_GRAY8, 0, {0, 0, {100, 50, 300, 250}}, 200, 200,
       "AddTargets 200x200 n=1 max=1 orient=0 scale=1 roi=100,50,300,250"},
      {"code 8 landscape", 1280, 720, CV_PIX_FMT_GRAY8, 8, {}, 640, 360,
       "AddTargets 640x360 n=1 max=1 orient=0 scale=0.5 roi=null"},
      {"code 8 portrait", 720, 1280, CV_PIX_FMT_GRAY8, 0, {0, 8, {}}, 360, 640,
       "AddTargets 360x640 n=1 max=1 orient=0 scale=0.5 roi=null"},
      {"code 2 NV12 raised to even", 1000, 568, CV_PIX_FMT_NV12, 2, {}, 320, 182,
       "AddTargets 320x182 n=1 max=1 orient=0 scale=0.32 roi=null"},
      {"code 2 NV12 portrait raised to even", 568, 1000, CV_PIX_FMT_NV12, 2, {}, 182, 320,
       "AddTargets 182x320 n=1 max=1 orient=0 scale=0.32 roi=null"},
      {"code 2 BGR", 1000, 567, CV_PIX_FMT_BGR888, 2, {}, 320, 181,
       "AddTargets 320x181 n=1 max=1 orient=0 scale=0.32 roi=null"},
      {"code 128 enlarges", 320, 240, CV_PIX_FMT_GRAY8, 128, {}, 1280, 960,
       "AddTargets 1280x960 n=1 max=1 orient=0 scale=4 roi=null"},
      {"info code beats handle code", 1280, 720, CV_PIX_FMT_GRAY8, 128, {0, 2, {}}, 320, 180,
       "AddTargets 320x180 n=1 max=1 orient=0 scale=0.25 roi=null"},
      {"orientation 1", 640, 360, CV_PIX_FMT_GRAY8, 0, {1, 0, {}}, 360, 640,
       "AddTargets 360x640 n=1 max=1 orient=1 scale=1 roi=null"},
      {"orientation 2", 640, 360, CV_PIX_FMT_GRAY8, 0, {2, 0, {}}, 640, 360,
       "AddTargets 640x360 n=1 max=1 orient=2 scale=1 roi=null"},
      {"crop, resize and turn", 1280, 720, CV_PIX_FMT_GRAY8, 0,
       {3, 2, {0, 0, 640, 720}}, 320, 284,
       "AddTargets 320x284 n=1 max=1 orient=3 scale=0.444444 roi=0,0,640,720"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh factory and detector per case keep the call count and log free of earlier cases. The
    // handle is declared after both, so it is destroyed first.
    FakeFactory f;
    ScriptedDetector det;
    det.PushBoxes({Box(1, 1, 5, 5)});
    Simple h(&det, c.handle_code, f);
    auto frame = MakeImage(c.width, c.height, c.format);
    ASSERT_NE(frame, nullptr);
    h.Track(frame.get(), &c.info);
    ASSERT_EQ(det.CallCount(), 1);
    EXPECT_EQ(det.Calls()[0].width, c.det_width);
    EXPECT_EQ(det.Calls()[0].height, c.det_height);
    EXPECT_EQ(det.Calls()[0].format, c.format);
    const auto log = f.made[0]->Log();
    // Exactly two lines: the tracking call, made while there are no targets, then the adding of
    // the one scripted box.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Track t=0 n=0");
    EXPECT_EQ(log[1], c.add);
  }
}

TEST_F(SimpleFixture, RotationTurnsClockwise) {
  auto h = Make();
  // The 4x2 image becomes 2x4 when turned, so the detector's first row holds just two pixels.
  auto frame = MakeImage(4, 2);
  frame->data[0] = 200;  // top-left pixel
  frame->data[4] = 100;  // bottom-left pixel
  const detect_info info{1, 0, {}};
  h->Track(frame.get(), &info);
  ASSERT_EQ(detector.CallCount(), 1);
  // Turned by 90 degrees clockwise the left column becomes the top row, read
  // from the bottom up.
  EXPECT_EQ(detector.Calls()[0].first_row, (std::vector<uint8_t>{100, 200}));
}

TEST_F(SimpleFixture, FilterChoosesAndIsClampedToTheDetections) {
  auto h = Make();
  h->SetMaxTargetCount(10);
  auto frame = MakeImage(100, 80);
  // The count the filter leaves is clamped to 0 and the number of detections: 99 becomes 3 and -5
  // becomes 0.
  struct Case { int select; int added; } cases[] = {{0, 0}, {2, 2}, {99, 3}, {-5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    // Drops the targets of the previous case, so the result size below counts this case's
    // additions alone.
    h->Reset();
    int seen_w = 0, seen_h = 0, seen_count = 0;
    // The lambda refers to locals of this iteration, so it must be replaced or removed before a
    // `Track` in a later one.
    h->SetDetectFilter([&](D* results, int* select_count, int w, int hh) {
      seen_w = w;
      seen_h = hh;
      seen_count = *select_count;
      // Puts the box with left = 2 first. The check on `GetResult()[0]` thus shows that the
      // selection is taken from the front of the reordered array.
      std::swap(results[0], results[2]);  // may reorder in place
      *select_count = c.select;
    });
    detector.PushBoxes({Box(0, 0, 1, 1), Box(1, 1, 2, 2), Box(2, 2, 3, 3)});
    h->ResetDetection();
    h->Track(frame.get(), nullptr);
    EXPECT_EQ(seen_count, 3);
    EXPECT_EQ(seen_w, 100);
    EXPECT_EQ(seen_h, 80);
    ASSERT_EQ(static_cast<int>(h->GetResult().size()), c.added);
    if (c.added > 0) {
      EXPECT_EQ(h->GetResult()[0].detect_result.rect.left, 2);
    }
  }
  // An empty filter removes it: all three go through.
  h->SetDetectFilter(nullptr);
  h->Reset();
  detector.PushBoxes({Box(0, 0, 1, 1), Box(1, 1, 2, 2), Box(2, 2, 3, 3)});
  h->ResetDetection();
  h->Track(frame.get(), nullptr);
  EXPECT_EQ(h->GetResult().size(), 3u);
}

TEST_F(SimpleFixture, PassesThatCannotPrepareTheirImageAreSkipped) {
  // In "resized side 0" the width becomes 2 * 0.32 = 0.64, which truncates to 0. The NV21 crop
  // starts at odd coordinates, which cannot be cut cleanly from chroma shared by 2x2 pixel blocks.
  struct Case {
    const char* name;
    int width, height, format, code;
    detect_info info;
  } cases[] = {
      {"orientation outside 0-3", 64, 48, CV_PIX_FMT_GRAY8, 0, {4, 0, {}}},
      {"negative orientation", 64, 48, CV_PIX_FMT_GRAY8, 0, {-1, 0, {}}},
      {"resized side 0", 2, 1000, CV_PIX_FMT_GRAY8, 2, {}},
      {"odd 4:2:0 crop", 64, 48, CV_PIX_FMT_NV21, 0, {0, 0, {1, 1, 10, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFactory f;
    ScriptedDetector det;
    Simple h(&det, c.code, f);
    auto frame = MakeImage(c.width, c.height, c.format);
    ASSERT_NE(frame, nullptr);
    h.Track(frame.get(), &c.info);
    EXPECT_EQ(det.CallCount(), 0);
    // A skipped detection is no error: `Track` returns normally and the tracker has still seen the
    // frame.
    EXPECT_EQ(f.made[0]->Count("Track"), 1);
  }
  // A frame without pixels is handed to the per-target tracker only.
  auto h = Make();
  h->Track(nullptr, nullptr);
  cv_image_t empty{};
  h->Track(&empty, nullptr);
  EXPECT_EQ(detector.CallCount(), 0);
  EXPECT_EQ(tracker().Count("Track"), 2);
}

TEST_F(SimpleFixture, DetectorFailuresPropagateWithTheirCode) {
  auto h = Make();
  auto frame = MakeImage(64, 48);
  // The first step returns an error code along with a box, the second throws. Both must reach the
  // caller as a `CV_Common_Exception` with the scripted code.
  detector.Push({{Box(0, 0, 2, 2)}, -4, false});
  detector.Push({{}, -8, true});
  for (int expected : {-4, -8}) {
    try {
      // Forces a detection on this frame, so each pass uses up one scripted step whatever the
      // interval count is.
      h->ResetDetection();
      h->Track(frame.get(), nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const CV_Common_Exception& e) {
      EXPECT_EQ(e.code(), expected);
    }
  }
  // The frame was tracked before the detection failed, and the handle
  // carries on.
  EXPECT_EQ(tracker().Count("Track"), 2);
  detector.PushBoxes({Box(0, 0, 2, 2)});
  h->ResetDetection();
  EXPECT_EQ(h->Track(frame.get(), nullptr).size(), 1u);
}

TEST_F(SimpleFixture, ForwardsTargetOperationsToItsTracker) {
  auto h = Make();
  h->SetMaxTargetCount(3);
  auto frame = MakeImage(64, 48);
  detector.PushBoxes({Box(0, 0, 2, 2), Box(4, 4, 8, 8), Box(9, 9, 12, 12)});
  h->Track(frame.get(), nullptr);
  ASSERT_EQ(h->GetResult().size(), 3u);
  TargetList two(2);
  two[0].id = 40;
  two[1].id = 41;
  // After the swap the handle holds ids 40 and 41, and `two` holds the three targets that came
  // from the detection.
  h->SetTargets(two);
  EXPECT_EQ(h->GetResult().size(), 2u);
  EXPECT_EQ(two.size(), 3u);
  EXPECT_EQ(tracker().Log().back(), "SetTargets n=2 frame=null");
  h->RemoveTargets({40});
  EXPECT_EQ(h->GetResult().size(), 1u);
  EXPECT_EQ(h->GetPointsNum(), 3);
  h->ConfigureTrackers([](TrackerBase<D, R>* t) { t->SetScoreThreshold(0.25f); });
  EXPECT_EQ(tracker().GetScoreThreshold(), 0.25f);
  // Setting and removing targets leaves the detector alone; `Reset` is what restarts it, once.
  EXPECT_EQ(detector.restarts, 0);
  h->Reset();
  EXPECT_TRUE(h->GetResult().empty());
  EXPECT_EQ(h->GetStatus(), 0);
  // A reset handle detects as a new one would.
  EXPECT_EQ(detector.restarts, 1);
}

}  // namespace
}  // namespace vizov
