// The tracker base once through the real compact tracking interface: a
// single-thread tracking handle with the tracking tests' scripted detector
// and aligner, on a turned NV21 frame that the base reduces and turns
// upright; the target comes back in frame coordinates.
#include <gtest/gtest.h>

#include <memory>

#include "aligner_test_kit.h"
#include "tracker_kit.h"
#include "vizov/compact_track/tracker_builder.h"

namespace {

class LibraryTracker : public trackertest::TestTracker {
 public:
  explicit LibraryTracker(std::shared_ptr<const vizov::testkit::World> world)
      : TestTracker(0x10000), world_(std::move(world)) {}

  int addModel(cv_common_model_t) override {
    std::lock_guard<std::mutex> hold(mutex);
    if (created) destroyHandles();
    vizov::testkit::AligningFactory factory;
    auto* found = new vizov::testkit::WorldDetector(world_);
    tracking = vizov::create_tracker_from_factory<cv_detection_result_t, vizov::landmarks_result>(
                   factory, found, trackingFlags)
                   .release();
    detector = found;
    const int rc = applyTrackingOptions();
    created = rc == 0;
    return rc;
  }

 private:
  std::shared_ptr<const vizov::testkit::World> world_;
};

TEST(TrackerBaseLibrary, TargetOnTurnedReducedImageComesBackToTheFrame) {
  // A face in the upright working image (180 x 320: the 640 x 360 frame
  // halved and turned a quarter clockwise).
  auto world = std::make_shared<vizov::testkit::World>();
  world->faces = [](int64_t) { return std::vector<cv_rect_t>{{40, 100, 100, 160}}; };
  LibraryTracker tracker(world);
  EXPECT_EQ(tracker.trackingFlags, 0u);
  ASSERT_EQ(tracker.addModel(nullptr), 0);
  std::vector<uint8_t> nv21(640 * 360 * 3 / 2, 120);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(tracker.track(nv21.data(), 3, 640, 360, 640, 1, 0), 0);
    ASSERT_EQ(tracker.resultCount, 1);
    // Working box (l, t, r, b) of a w x h reduced frame turned by 1 came
    // from frame box (2t, 2(h - r), 2b, 2(h - l)) with h = 180.
    const cv_rect_t& box = tracker.records[0].detection.rect;
    EXPECT_EQ(box.left, 200);
    EXPECT_EQ(box.top, 160);
    EXPECT_EQ(box.right, 320);
    EXPECT_EQ(box.bottom, 280);
    // The aligner's first point sat on the working box's corner (40, 100).
    ASSERT_FALSE(tracker.record_points[0].empty());
    EXPECT_FLOAT_EQ(tracker.record_points[0][0], 200.0f);
    EXPECT_FLOAT_EQ(tracker.record_points[0][1], 2.0f * (180 - 1 - 40));
  }
}

}  // namespace
