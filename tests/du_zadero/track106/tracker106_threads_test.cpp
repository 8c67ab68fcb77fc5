// The face tracker used from several threads at once: frames on one thread,
// model loading and unloading on another, the thresholds, the mesh option,
// the target limit and resets on a third. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "face_library_kit.h"

namespace {

TEST(Tracker106Threads, TrackAgainstLoadingAndSettings) {
  for (const char* templ : {"", "tmpl_TrackPose"}) {
    SCOPED_TRACE(templ);
    facekit::FaceLibraryKit kit;
    facekit::Package* package = kit.MakePackage("det", "align_ROI", "pose106", templ);
    for (int f = 0; f < 300; ++f) {
      kit.Push({facekit::MakeFace(1, 100 + f % 7, 100), facekit::MakeFace(2, 220, 120)});
    }
    dovoradad::GXTracker106 tracker(0, true);
    ASSERT_EQ(tracker.addModel(package), 0);
    std::vector<unsigned char> grey(320 * 240, 70);
    std::atomic<bool> done{false};
    std::vector<int> codes;
    std::thread frames([&] {
      for (int f = 0; f < 300; ++f)
        codes.push_back(
            tracker.track(grey.data(), 0, 320, 240, 320, 0, (f % 2 ? 1ull << 24 : 0) | 0x2));
      done = true;
    });
    std::thread models([&] {
      while (!done) {
        tracker.addModel(package);
        tracker.destroyHandles();
        tracker.addModel(package);
      }
    });
    std::thread settings([&] {
      for (int i = 0; !done; ++i) {
        tracker.setActionThreshold(i % 7, 0.3f + 0.01f * (i % 10));
        du_zadero_set_headpose_threshold(0.5f + 0.01f * (i % 5));
        du_zadero_set_smooth_threshold(0.1f);
        tracker.setMeshOption(i % 2 == 0);
        tracker.setTargetLimit(1 + i % 3);
        if (i % 5 == 0) tracker.reset();
      }
    });
    frames.join();
    models.join();
    settings.join();
    du_zadero_set_headpose_threshold(0.5f);
    // Every frame ran, and at least some with a model in place.
    ASSERT_EQ(codes.size(), 300u);
    std::map<int, int> seen;
    for (int code : codes) ++seen[code];
    EXPECT_GT(seen[0], 0) << testing::PrintToString(seen);
    // Afterwards the tracker still tracks: both faces of the next frame.
    {
      std::lock_guard<std::mutex> hold(kit.lock);
      kit.frames.clear();
    }
    ASSERT_EQ(tracker.addModel(package), 0);
    tracker.setTargetLimit(3);
    tracker.reset();
    kit.Push({facekit::MakeFace(1, 100, 100), facekit::MakeFace(2, 220, 120)});
    ASSERT_EQ(tracker.track(grey.data(), 0, 320, 240, 320, 0, 0x2), 0);
    ASSERT_EQ(tracker.resultCount, 2);
    const auto* faces = static_cast<const du_zadero_face_t*>(tracker.results());
    ASSERT_NE(faces, nullptr);
    std::set<int> ids = {faces[0].face106.ID, faces[1].face106.ID};
    EXPECT_EQ(ids, (std::set<int>{1, 2}));
    for (int i = 0; i < 2; ++i) {
      // Each face where its frame put it (its points are smoothed from there).
      const facekit::FaceSpec spec = faces[i].face106.ID == 1 ? facekit::MakeFace(1, 100, 100)
                                                               : facekit::MakeFace(2, 220, 120);
      EXPECT_NEAR(faces[i].face106.points_array[0].x, spec.points[0], 1.0f) << i;
    }
  }
}

}  // namespace
