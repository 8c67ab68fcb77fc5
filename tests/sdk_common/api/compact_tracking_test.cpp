// The compact tracking C entries over single- and two-thread handles of the
// detect-then-align tracker, with a scripted world of faces.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../compact_track/tracking_test_kit.h"
#include "User_Process_Exception.h"
#include "aligner_test_kit.h"
#include "cv_common_exception.h"
#include "cv_common_tracking_compact_common.h"
#include "vizov/compact_track/tracker_builder.h"

namespace vizov {
namespace {

using testkit::AligningFactory;
using testkit::MakeImage;
using testkit::World;

// The enumerators index kFlags, so both must keep the same order and length: kTwoThreadSlot is 2
// and picks the entry with both flags set.
enum Kind { kSingle, kTwoThread, kTwoThreadSlot };
const unsigned kFlags[] = {0u, kTrackerFlagTwoThread,
                           kTrackerFlagTwoThread | kTrackerFlagSlotDeadline};

struct HandleDeleter {
  // Each Handle ends through the C destroy entry, so the tests free a tracker the way a C caller
  // would. unique_ptr skips this call for a null handle.
  void operator()(cv_compact_tracker_t* h) const { cv_common_tracking_compact_destroy(h); }
};
using Handle = std::unique_ptr<cv_compact_tracker_t, HandleDeleter>;

// Owns one result array of a track call. The release entry needs the count along with the pointer,
// so both members must come from the same call. A copy would release the array twice, so pass it
// by reference only.
struct Records {
  cv_target_t* data = nullptr;
  int count = 0;
  ~Records() { cv_common_tracking_compact_release_result(data, count); }
};

class CompactTracking : public ::testing::Test {
 protected:
  // Builds a tracker whose detector and aligners read the same World, so detection and alignment
  // agree on where the faces are. An empty `faces` is replaced by a function returning no boxes,
  // because calling an empty std::function throws.
  Handle Make(Kind kind, const std::function<std::vector<cv_rect_t>(int64_t)>& faces = {}) {
    auto world = std::make_shared<World>();
    world->faces = faces ? faces : [](int64_t) { return std::vector<cv_rect_t>{}; };
    // The tracker receives only a raw pointer to its detector. The fixture keeps the detector
    // alive until after the test body's handles are gone, and holding it by unique_ptr keeps its
    // address stable when the vector grows.
    detectors_.push_back(std::make_unique<testkit::WorldDetector>(world));
    factory_.configure = [world](testkit::ScriptedAligner& a) { a.world = world; };
    // Ownership moves from the builder's smart pointer to Handle, whose deleter is the C destroy
    // entry.
    return Handle(create_tracker_from_factory(factory_, detectors_.back().get(), kFlags[kind])
                      .release());
  }
  // Frame `index` (its timestamp_sec).
  const cv_image_t* Frame(int64_t index) {
    // One image is reused for all frames, so a pointer from an earlier call also sees the new
    // index. The pixels do not change between frames; the timestamp alone tells the scripted world
    // which boxes to report.
    frame_->timestamp_sec = index;
    return frame_.get();
  }
  // Waits for the worker's result of the first detection.
  static void SettleWorker(cv_compact_tracker_t* h) {
    // The cast gives null for a single-thread handle, which has no worker to wait for, so callers
    // need not check the kind.
    auto* two = dynamic_cast<TrackerTwoThread<cv_detection_result_t, landmarks_result>*>(h);
    if (two == nullptr) return;
    // The wait ends after 60 seconds so that a stuck worker cannot hang the test run. A timeout is
    // not reported here; it shows up as a failed check in the caller.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (two->PendingResultFrameId() == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  AligningFactory factory_;
  std::vector<std::unique_ptr<testkit::WorldDetector>> detectors_;
  testkit::Image frame_ = MakeImage(320, 240);
};

// Compares the four edges exactly, with no tolerance, since the scripted boxes are expected back
// unchanged.
bool SameRect(const cv_rect_t& a, const cv_rect_t& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Runs each scenario on both kinds of handle against one expectation, so from frame 3 on the
// two-thread tracker must return the same targets, ids and boxes as the single-thread one.
TEST_F(CompactTracking, FacesAreFollowedAcrossFramesByBothHandles) {
  struct Scenario {
    const char* name;
    std::function<std::vector<cv_rect_t>(int64_t)> faces;
    // `limit` goes to option 1, the number of targets, and `mode` to option 14, which picks the
    // overlap measure.
    int limit, mode;
    std::vector<int> ids;  // of every target found, in order
    // Kept apart from `faces` because the tracker may rightly return fewer boxes than the world
    // holds, as with overlapping or departed faces.
    std::function<std::vector<cv_rect_t>(int64_t)> expected;
  };
  // The box shifts right by 4 pixels a frame: on frame 3 x is 12, giving {32, 40, 92, 100}.
  auto moving = [](int64_t f) {
    const int x = static_cast<int>(4 * f);
    return std::vector<cv_rect_t>{{20 + x, 40, 80 + x, 100}};
  };
  auto lost = [](int64_t f) {
    return f <= 5 ? std::vector<cv_rect_t>{{50, 50, 110, 110}} : std::vector<cv_rect_t>{};
  };
  // The second box, 50 by 50, lies wholly inside the first, 100 by 100. Containment is 2500 / 2500
  // = 1, so mode 0 drops it; intersection over union is 2500 / 10000 = 0.25, so mode 1 keeps both.
  auto overlapping = [](int64_t) {
    return std::vector<cv_rect_t>{{20, 20, 120, 120}, {60, 60, 110, 110}};
  };
  // On a frame 320 wide, the box spans 290 to 350 on frame 5 and is still half visible. On frame 6
  // it spans 320 to 380, entirely outside, so the target must be gone from then on.
  auto leaving = [](int64_t f) {
    const int x = static_cast<int>(30 * f);
    return std::vector<cv_rect_t>{{140 + x, 50, 200 + x, 110}};
  };
  auto first_only = [overlapping](int64_t f) { return std::vector<cv_rect_t>{overlapping(f)[0]}; };
  const Scenario scenarios[] = {
      {"moving", moving, 1, 0, {0}, moving},
      {"lost", lost, 1, 0, {0}, lost},
      {"overlapping, containment", overlapping, 2, 0, {0}, first_only},
      {"overlapping, intersection over union", overlapping, 2, 1, {0, 1}, overlapping},
      {"leaving the frame", leaving, 1, 0, {0}, [](int64_t f) {
         return f <= 5 ? std::vector<cv_rect_t>{{140 + 30 * static_cast<int>(f), 50,
                                                 200 + 30 * static_cast<int>(f), 110}}
                       : std::vector<cv_rect_t>{};
       }},
  };
  for (const Scenario& s : scenarios) {
    for (Kind kind : {kSingle, kTwoThread}) {
      SCOPED_TRACE(testing::Message() << s.name << (kind == kSingle ? " single" : " two"));
      // A new handle for each run restarts the ids at 0, which the expected id lists depend on.
      Handle h = Make(kind, s.faces);
      int out = 0;
      ASSERT_EQ(cv_common_tracking_compact_set_param(h.get(), 1, s.limit, &out), 0);
      ASSERT_EQ(cv_common_tracking_compact_set_param(h.get(), 14, s.mode, nullptr), 0);
      for (int64_t f = 1; f <= 9; ++f) {
        Records r;
        ASSERT_EQ(cv_common_tracking_compact_track(h.get(), Frame(f), CV_ORIENTATION_0, &r.data,
                                                   &r.count),
                  0);
        // Detection runs on the worker, so without this wait the frame on which its targets appear
        // would depend on thread timing.
        if (f == 1) SettleWorker(h.get());
        if (f < 3) continue;  // the two-thread handle merges its first targets on frame 2
        const std::vector<cv_rect_t> want = s.expected(f);
        ASSERT_EQ(r.count, static_cast<int>(want.size())) << "frame " << f;
        // An empty result is a null pointer with count 0, not an allocated array of length zero.
        EXPECT_EQ(r.data == nullptr, want.empty());
        for (int i = 0; i < r.count; ++i) {
          const cv_target_t& t = r.data[i];
          EXPECT_EQ(t.id, s.ids[static_cast<size_t>(i)]);
          EXPECT_TRUE(SameRect(t.detection.rect, want[static_cast<size_t>(i)])) << "frame " << f;
          EXPECT_EQ(t.detection.reserved[1], 1);  // aligned on this frame
          ASSERT_EQ(t.landmarks.point_count, 3);
          // Points are stored as three floats each, so index 0 is the first point's x and index 4
          // the second point's y. Comparing them with the box's left and bottom shows that the
          // landmarks moved along with the box.
          EXPECT_EQ(t.landmarks.points[0], static_cast<float>(want[static_cast<size_t>(i)].left));
          EXPECT_EQ(t.landmarks.points[4], static_cast<float>(want[static_cast<size_t>(i)].bottom));
        }
      }
    }
  }
}

TEST_F(CompactTracking, OptionsCheckTheirValuesAndReadBack) {
  struct Row {
    Kind kind;
    // Expected return code: 0 for accepted, -1 for a refused value or an option number that cannot
    // be set, -2 for an option this kind of handle does not support. Option 4 with value 2000
    // gives -2 on kTwoThread but 0 on kTwoThreadSlot.
    int option, value, code;
    int read;  // get_param's value after a successful set; -99: not read back
  } rows[] = {
      {kSingle, 1, 0, 0, 1},          {kSingle, 1, 100, 0, 32},      {kSingle, 1, -1, -1, -99},
      {kSingle, 2, 5, 0, 5},          {kSingle, 2, 0, -1, -99},      {kSingle, 2, -1, -1, -99},
      {kTwoThread, 2, 0, 0, 0},       {kSingle, 3, 4, -2, -99},      {kSingle, 4, 4, -2, -99},
      {kSingle, 5, 4, -2, -99},       {kSingle, 6, 4, -2, -99},      {kTwoThread, 3, 0, -1, -99},
      {kTwoThread, 3, 4, 0, 4},       {kTwoThread, 4, 2000, -2, -99}, {kTwoThread, 5, 50, -2, -99},
      {kTwoThread, 6, 0, -1, -99},    {kTwoThread, 6, 7, 0, 7},      {kTwoThreadSlot, 3, 4, -2, -99},
      {kTwoThreadSlot, 4, 2000, 0, 2000}, {kTwoThreadSlot, 4, 0, -1, -99},
      {kTwoThreadSlot, 5, 100, 0, 100}, {kTwoThreadSlot, 5, 29, 0, 28}, {kTwoThreadSlot, 5, 57, 0, 56},
      {kTwoThreadSlot, 5, 58, 0, 57}, {kTwoThreadSlot, 5, 0, -1, -99}, {kTwoThreadSlot, 5, 101, -1, -99},
      {kSingle, 7, 10000, 0, 10000},  {kSingle, 7, 251, 0, 250},     {kSingle, 7, 10001, -1, -99},
      {kSingle, 7, -1, -1, -99},      {kTwoThread, 7, 500, 0, 500},  {kSingle, 11, -1, -1, -99},
      {kSingle, 12, -1, -1, -99},     {kSingle, 13, -1, -1, -99},    {kSingle, 14, 1, 0, 1},
      {kTwoThread, 14, 1, 0, 1},      {kSingle, 14, 2, -1, -99},     {kSingle, 14, -1, -1, -99},
      {kSingle, 0, 1, -1, -99},       {kSingle, 8, 1, -1, -99},      {kSingle, 9, 1, -1, -99},
      {kSingle, 10, 1, -1, -99},      {kSingle, 15, 1, -1, -99},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << row.kind << " option " << row.option
                                    << " value " << row.value);
    // Every row starts from a new handle, so a value set by one row cannot satisfy the read-back
    // of another.
    Handle h = Make(row.kind);
    // -77 appears nowhere in the table, so finding it afterwards proves that the call did not
    // write its output.
    int out = -77;
    EXPECT_EQ(cv_common_tracking_compact_set_param(h.get(), row.option, row.value, &out), row.code);
    if (row.code != 0) {
      EXPECT_EQ(out, -77);  // untouched
      continue;
    }
    // Option 1 reports the value in force after limiting: 0 becomes 1 and 100 becomes 32. The
    // other options echo the request even when reading back differs: option 5 set to 29 reports 29
    // here, while get_param returns 28.
    EXPECT_EQ(out, row.option == 1 ? row.read : row.value);
    int read = -77;
    ASSERT_EQ(cv_common_tracking_compact_get_param(h.get(), row.option, &read), 0);
    EXPECT_EQ(read, row.read);
    // The alternate entry must accept what the main one accepted, and the output pointer may be
    // null.
    EXPECT_EQ(cv_common_tracking_compact_set_param_alt(h.get(), row.option, row.value, nullptr),
              0);
  }
  // Set-only and unknown options, and the single-thread handle's missing
  // two-thread settings.
  Handle single = Make(kSingle);
  int read = -77;
  for (int option : {0, 8, 11, 12, 13, 15})
    EXPECT_EQ(cv_common_tracking_compact_get_param(single.get(), option, &read), -1) << option;
  for (int option : {3, 4, 5, 6})
    EXPECT_EQ(cv_common_tracking_compact_get_param(single.get(), option, &read), -2) << option;
  // Still the starting value, so none of the eight refused reads above wrote to it.
  EXPECT_EQ(read, -77);
  // A null output is a bad argument, -1, while a null handle is -2 whatever the other arguments
  // are.
  EXPECT_EQ(cv_common_tracking_compact_get_param(single.get(), 1, nullptr), -1);
  EXPECT_EQ(cv_common_tracking_compact_get_param(nullptr, 1, &read), -2);
  EXPECT_EQ(cv_common_tracking_compact_set_param(nullptr, 1, 1, &read), -2);
}

TEST_F(CompactTracking, PerTargetOptionsReachEveryTrackerOfTheHandle) {
  Handle h = Make(kTwoThread);
  auto trackers = h->GetTrackers();
  // A two-thread handle holds two per-target trackers. An option that reached only one of them
  // would make results depend on which tracker handled the frame.
  ASSERT_EQ(trackers.size(), 2u);
  EXPECT_EQ(cv_common_tracking_compact_set_param(h.get(), 11, 3, nullptr), 0);
  EXPECT_EQ(cv_common_tracking_compact_set_param(h.get(), 11, 0, nullptr), 0);  // leaves 3
  // Options 12 and 13 each put an id into a set: 12 into the ids that are aligned exclusively, 13
  // into the ids that are skipped.
  EXPECT_EQ(cv_common_tracking_compact_set_param(h.get(), 12, 4, nullptr), 0);
  EXPECT_EQ(cv_common_tracking_compact_set_param(h.get(), 13, 5, nullptr), 0);
  EXPECT_EQ(cv_common_tracking_compact_set_param(h.get(), 7, 250, nullptr), 0);
  for (auto* t : trackers) {
    auto* aligning = dynamic_cast<TrackerBasedAligner*>(t);
    ASSERT_NE(aligning, nullptr);
    EXPECT_EQ(aligning->GetAlignInterval(), 3);
    EXPECT_EQ(aligning->align_only_ids(), (std::set<int32_t>{4}));
    EXPECT_EQ(aligning->skip_ids(), (std::set<int32_t>{5}));
    // Option 7 is given in thousandths: 250 becomes a threshold of 0.25.
    EXPECT_FLOAT_EQ(aligning->GetScoreThreshold(), 0.25f);
  }

  // Handles whose per-target trackers do not align refuse 11 to 13.
  testkit::FakeFactory fakes;
  testkit::ScriptedDetector detector;
  Handle other(create_tracker_from_factory(fakes, &detector, 0u).release());
  for (int option : {11, 12, 13})
    EXPECT_EQ(cv_common_tracking_compact_set_param(other.get(), option, 1, nullptr), -2);
  // Option 7 still succeeds on this handle, so it does not depend on aligning trackers as 11 to 13
  // do.
  EXPECT_EQ(cv_common_tracking_compact_set_param(other.get(), 7, 100, nullptr), 0);
}

// Records round trip: what a caller hands in comes back from the next track
// call with its ids and fields.
TEST_F(CompactTracking, RecordsComeBackWithTheirIdsAndFields) {
  Handle h = Make(kSingle, [](int64_t) {
    return std::vector<cv_rect_t>{{10, 10, 50, 50}, {100, 10, 140, 50}};
  });
  cv_common_tracking_compact_set_param(h.get(), 1, 2, nullptr);
  // Three floats per point. The third value is 7 here and 0 in points_b, so records mixed up
  // between the two targets would differ.
  float points_a[9] = {10, 10, 7, 50, 50, 7, 30, 30, 7};
  float points_b[9] = {100, 10, 0, 140, 50, 0, 120, 30, 0};
  unsigned char occlusion[3] = {1, 0, 1};
  float values[3] = {0.25f, 0.5f, 0.75f};
  float extra_points[6] = {1, 2, 3, 4, 5, 6};
  // The initialiser is positional: transform, extra points, their count, extra_value, then three
  // floats. Six floats make two extra points of three values each.
  cv_landmarks_extra_t extra{{2, 0, 1, 0, 2, 3, 0, 0, 1}, extra_points, 2, 96, {0.1f, 0.2f, 0.3f}};
  // Zeroing the array leaves every pointer not set below null, which the second record relies on
  // for its missing occlusion, values and extra.
  cv_target_t in[2] = {};
  in[0].detection.rect = {10, 10, 50, 50};
  in[0].detection.label = 4;
  in[0].id = 7;
  // Also positional. The 2 after the point count is read back as label and 0.6 as label_score; 0.8
  // is not checked below.
  in[0].landmarks = {points_a, occlusion, 3, 2, 0.8f, 0.6f, &extra, values, 1.5f, 2.5f};
  in[1].detection.rect = {100, 10, 140, 50};
  in[1].id = 3;
  in[1].landmarks.points = points_b;
  in[1].landmarks.point_count = 3;  // no extra record: no extra points, no transform
  ASSERT_EQ(cv_common_tracking_compact_set_targets(h.get(), 0, in, 2), 0);

  Records r;
  ASSERT_EQ(cv_common_tracking_compact_track(h.get(), Frame(1), CV_ORIENTATION_0, &r.data, &r.count),
            0);
  ASSERT_EQ(r.count, 2);
  const cv_target_t& a = r.data[0];
  EXPECT_EQ(a.id, 7);
  EXPECT_EQ(a.detection.label, 4);
  EXPECT_EQ(a.landmarks.label, 2);
  EXPECT_FLOAT_EQ(a.landmarks.label_score, 0.6f);
  EXPECT_FLOAT_EQ(a.landmarks.value0, 1.5f);
  EXPECT_FLOAT_EQ(a.landmarks.value1, 2.5f);
  ASSERT_NE(a.landmarks.occlusion, nullptr);
  EXPECT_EQ(a.landmarks.occlusion[1], 0);
  ASSERT_NE(a.landmarks.point_values, nullptr);
  EXPECT_FLOAT_EQ(a.landmarks.point_values[2], 0.75f);
  ASSERT_NE(a.landmarks.extra, nullptr);
  EXPECT_EQ(std::vector<float>(a.landmarks.extra->transform, a.landmarks.extra->transform + 9),
            (std::vector<float>{2, 0, 1, 0, 2, 3, 0, 0, 1}));
  ASSERT_EQ(a.landmarks.extra->extra_point_count, 2);
  EXPECT_EQ(std::vector<float>(a.landmarks.extra->extra_points, a.landmarks.extra->extra_points + 6),
            (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(a.landmarks.extra->extra_value, 96);
  EXPECT_FLOAT_EQ(a.landmarks.extra->extra_floats[0], 0.1f);
  EXPECT_FLOAT_EQ(a.landmarks.extra->extra_floats[1], 0.2f);
  EXPECT_FLOAT_EQ(a.landmarks.extra->extra_floats[2], 0.f);  // the third is not taken over
  const cv_target_t& b = r.data[1];
  EXPECT_EQ(b.id, 3);
  EXPECT_EQ(b.landmarks.occlusion, nullptr);
  EXPECT_EQ(b.landmarks.point_values, nullptr);
  // The returned record has an extra block although none was handed in. A caller must test
  // extra_points, not extra, to learn whether there are extra points.
  ASSERT_NE(b.landmarks.extra, nullptr);
  EXPECT_EQ(b.landmarks.extra->extra_points, nullptr);
  for (float v : b.landmarks.extra->transform) EXPECT_EQ(v, 0.f);  // none: nine zeros

  // Targets found later continue after the highest id.
  ASSERT_EQ(cv_common_tracking_compact_set_param(h.get(), 1, 3, nullptr), 0);
  // The reset drops both targets but not the id counter. The same two faces are found again on
  // frame 2, and since the highest id so far was 7 they become 8 and 9.
  cv_common_tracking_compact_reset(h.get(), 1);
  Records again;
  cv_common_tracking_compact_track(h.get(), Frame(2), CV_ORIENTATION_0, &again.data, &again.count);
  ASSERT_EQ(again.count, 2);
  EXPECT_EQ(again.data[0].id, 8);
  EXPECT_EQ(again.data[1].id, 9);
}

// Each malformed call must fail before the tracker's list is touched. One target is tracked first
// so that a partial change would be visible in GetResult.
TEST_F(CompactTracking, MalformedRecordsAndArgumentsAreRefusedBeforeAnyChange) {
  Handle h = Make(kSingle, [](int64_t) { return std::vector<cv_rect_t>{{10, 10, 50, 50}}; });
  Records r;
  cv_common_tracking_compact_track(h.get(), Frame(1), CV_ORIENTATION_0, &r.data, &r.count);
  ASSERT_EQ(h->GetResult().size(), 1u);

  float xyz[3] = {1, 2, 3};
  // Claims two extra points but has no array for them, so the count alone must not be trusted.
  cv_landmarks_extra_t no_points{{}, nullptr, 2, 0, {}};
  struct Case {
    const char* what;
    int point_count;
    float* points;
    cv_landmarks_extra_t* extra;
  } cases[] = {
      {"points missing", 2, nullptr, nullptr},
      {"negative point count", -1, xyz, nullptr},
      {"extra points missing", 1, xyz, &no_points},
  };
  // Each case breaks one pairing of count and pointer and goes through both entries that accept
  // records, which must refuse it alike.
  for (const Case& c : cases) {
    cv_target_t t = {};
    t.landmarks.point_count = c.point_count;
    t.landmarks.points = c.points;
    t.landmarks.extra = c.extra;
    EXPECT_EQ(cv_common_tracking_compact_set_targets(h.get(), 0, &t, 1), -1) << c.what;
    cv_target_t* list = &t;
    int count = 1;
    // An address that is never dereferenced. Finding it unchanged shows that a refused call leaves
    // the caller's pointer alone, which a null start value could not show.
    cv_target_t* out = reinterpret_cast<cv_target_t*>(0x1);
    EXPECT_EQ(cv_common_tracking_compact_track_with_targets(h.get(), Frame(2), CV_ORIENTATION_0,
                                                            &list, &out, &count),
              -1)
        << c.what;
    EXPECT_EQ(out, reinterpret_cast<cv_target_t*>(0x1));
  }
  EXPECT_EQ(cv_common_tracking_compact_set_targets(h.get(), 0, nullptr, 1), -1);
  EXPECT_EQ(cv_common_tracking_compact_set_targets(h.get(), 0, nullptr, -1), -1);
  EXPECT_EQ(cv_common_tracking_compact_remove_targets(h.get(), 0, nullptr, 1), -1);
  const int ids[1] = {0};
  EXPECT_EQ(cv_common_tracking_compact_remove_targets(h.get(), 0, ids, -1), -1);
  EXPECT_EQ(h->GetResult().size(), 1u);
  // No records at all is a valid list: it drops every target.
  EXPECT_EQ(cv_common_tracking_compact_set_targets(h.get(), 0, nullptr, 0), 0);
  EXPECT_TRUE(h->GetResult().empty());

  cv_target_t* out = nullptr;
  int count = 0;
  // Copies the image header, so clearing the pixel pointer affects the copy and the fixture's
  // frame stays usable.
  cv_image_t no_pixels = *Frame(3);
  no_pixels.data = nullptr;
  EXPECT_EQ(cv_common_tracking_compact_track(nullptr, Frame(3), CV_ORIENTATION_0, &out, &count), -2);
  EXPECT_EQ(cv_common_tracking_compact_track(h.get(), nullptr, CV_ORIENTATION_0, &out, &count), -1);
  EXPECT_EQ(cv_common_tracking_compact_track(h.get(), &no_pixels, CV_ORIENTATION_0, &out, &count), -1);
  EXPECT_EQ(cv_common_tracking_compact_track(h.get(), Frame(3), CV_ORIENTATION_0, nullptr, &count), -1);
  EXPECT_EQ(cv_common_tracking_compact_track_roi(h.get(), Frame(3), CV_ORIENTATION_0, nullptr, &out, nullptr), -1);
  EXPECT_EQ(cv_common_tracking_compact_track_with_targets(h.get(), Frame(3), CV_ORIENTATION_0, nullptr, &out, nullptr), -1);
  EXPECT_EQ(cv_common_tracking_compact_remove_targets(nullptr, 0, ids, 1), -2);
  EXPECT_EQ(cv_common_tracking_compact_set_targets(nullptr, 0, nullptr, 0), -2);
  EXPECT_EQ(cv_common_tracking_compact_set_detect_filter(nullptr, nullptr), -2);
  EXPECT_EQ(cv_common_tracking_compact_set_image_release_callback(h.get(), [](cv_image_t*) {}), -2);
  Handle two = Make(kTwoThread);
  // A single-thread handle refuses any image release callback with -2. A two-thread handle
  // supports the call, so there the null callback itself is the bad argument, -1.
  EXPECT_EQ(cv_common_tracking_compact_set_image_release_callback(two.get(), nullptr), -1);
  // These entries return nothing, so the check is simply that null arguments do not crash.
  cv_common_tracking_compact_reset(nullptr, 1);
  cv_common_tracking_compact_release_result(nullptr, 3);
  cv_common_tracking_compact_destroy(nullptr);

  // Removing an id that is not tracked counts as success; the list is already empty here.
  EXPECT_EQ(cv_common_tracking_compact_remove_targets(h.get(), 0, ids, 1), 0);
  EXPECT_TRUE(h->GetResult().empty());
}

// A detection filter that rejects everything by setting the selected count to zero, leaving the
// boxes themselves alone.
void DropAll(cv_detection_result_t*, int* select_count, int, int) { *select_count = 0; }

TEST_F(CompactTracking, FilterRegionAndTargetsGoThroughTheTrackCalls) {
  auto world = std::make_shared<World>();
  world->faces = [](int64_t) { return std::vector<cv_rect_t>{{200, 100, 260, 160}}; };
  factory_.configure = [world](testkit::ScriptedAligner& a) { a.world = world; };
  testkit::ScriptedDetector detector;  // boxes in the coordinates of the detection image
  // One pushed list serves one detection: the first is used up by the filtered frame, the second
  // by the region call. With the region starting at (150, 80), this box maps to {200, 100, 260,
  // 160} in the frame, which is where the world puts the face.
  detector.PushBoxes({testkit::Box(50, 20, 110, 80)});
  detector.PushBoxes({testkit::Box(50, 20, 110, 80)});
  Handle h(create_tracker_from_factory(factory_, &detector, 0u).release());
  ASSERT_EQ(cv_common_tracking_compact_set_detect_filter(h.get(), DropAll), 0);
  Records none;
  ASSERT_EQ(cv_common_tracking_compact_track(h.get(), Frame(1), CV_ORIENTATION_0, &none.data, &none.count), 0);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.data, nullptr);

  ASSERT_EQ(cv_common_tracking_compact_set_detect_filter(h.get(), nullptr), 0);
  // The first detection was filtered away, so the reset asks for a new one on the next frame, now
  // without the filter.
  cv_common_tracking_compact_reset(h.get(), 1);
  const cv_rect_t roi = {150, 80, 300, 200};
  Records found;
  ASSERT_EQ(cv_common_tracking_compact_track_roi(h.get(), Frame(2), CV_ORIENTATION_0, &roi, &found.data, &found.count), 0);
  ASSERT_EQ(found.count, 1);
  EXPECT_TRUE(SameRect(found.data[0].detection.rect, {200, 100, 260, 160}));
  // The region is 300 - 150 = 150 wide, so the detector saw the cut-out and not the full 320-pixel
  // frame.
  EXPECT_EQ(detector.Calls().back().width, 150);

  // The records handed in replace the targets before tracking.
  cv_target_t in = found.data[0];
  in.id = 41;
  cv_target_t* list = &in;
  int count = 1;
  Records out;
  // `count` works both ways: it gives the number of records handed in and receives the number of
  // results.
  ASSERT_EQ(cv_common_tracking_compact_track_with_targets(h.get(), Frame(3), CV_ORIENTATION_0, &list, &out.data, &count), 0);
  // The count came back in a separate variable, so it is stored here for Records to release the
  // array with its true length.
  out.count = count;
  ASSERT_EQ(count, 1);
  EXPECT_EQ(out.data[0].id, 41);
}

TEST_F(CompactTracking, TrackerFailuresBecomeCodesAndLeaveTheOutputs) {
  factory_.configure = [](testkit::ScriptedAligner& a) {
    // Frame 1 only detects and succeeds; aligning the target on frame 2 raises this exception,
    // whose -7 must come out as the return code.
    a.on_align = [](landmarks_result&) { throw CV_Common_Exception("network failed", -7); };
  };
  testkit::ScriptedDetector detector;
  detector.PushBoxes({testkit::Box(10, 10, 50, 50)});
  Handle h(create_tracker_from_factory(factory_, &detector, 0u).release());
  Records first;
  ASSERT_EQ(cv_common_tracking_compact_track(h.get(), Frame(1), CV_ORIENTATION_0, &first.data, &first.count), 0);
  ASSERT_EQ(first.count, 1);
  // Plain variables instead of Records, because the destructor would pass this made-up address to
  // the release entry.
  cv_target_t* out = reinterpret_cast<cv_target_t*>(0x1);
  int count = 5;
  EXPECT_EQ(cv_common_tracking_compact_track(h.get(), Frame(2), CV_ORIENTATION_0, &out, &count), -7);
  EXPECT_EQ(out, reinterpret_cast<cv_target_t*>(0x1));
  EXPECT_EQ(count, 5);
}

// A network whose key points collapse to one spot: the point-pair
// estimator refuses such a target on the next frame. The target goes and
// the track calls keep succeeding.
TEST_F(CompactTracking, CollapsedTargetIsDroppedInsteadOfFailingEveryFrame) {
  factory_.configure = [](testkit::ScriptedAligner& a) {
    a.on_batch = [](landmarks_result& r) { r.points.assign(3, landmark_point{30.f, 30.f, 0.f}); };
    a.on_align = [](landmarks_result& r) {
      // Only x is compared, which is enough because on_batch puts all three points at (30, 30).
      // This exception type costs the handle just the one target, whereas the CV_Common_Exception
      // of the previous test fails the whole call.
      if (r.points.size() == 3 && r.points[1].x == r.points[0].x &&
          r.points[2].x == r.points[0].x)
        throw User_Process_Exception(3, "all source points coincide");
    };
  };
  testkit::ScriptedDetector detector;
  detector.PushBoxes({testkit::Box(10, 10, 50, 50)});
  Handle h(create_tracker_from_factory(factory_, &detector, 0u).release());
  for (int64_t f = 1; f <= 4; ++f) {
    Records r;
    ASSERT_EQ(cv_common_tracking_compact_track(h.get(), Frame(f), CV_ORIENTATION_0, &r.data,
                                               &r.count),
              0)
        << f;
    if (f >= 2) {
      EXPECT_EQ(r.count, 0) << f;
    }
  }
}

// Settings of the per-target trackers and of the handle change between
// frames while the worker detects and tracks (run once under
// ThreadSanitizer).
TEST_F(CompactTracking, OptionsChangeWhileTheWorkerRuns) {
  // x runs from 0 to 3 * 39 = 117, so the moving face ends at 197 at most and never meets the
  // second one at 200. On frame 40 it jumps back to the start.
  Handle h = Make(kTwoThread, [](int64_t f) {
    const int x = static_cast<int>(3 * (f % 40));
    return std::vector<cv_rect_t>{{20 + x, 40, 80 + x, 100}, {200, 120, 260, 180}};
  });
  ASSERT_EQ(cv_common_tracking_compact_set_param(h.get(), 1, 2, nullptr), 0);
  // Pairs of option and value, all valid for a two-thread handle. Frame f uses row f % 12, so 48
  // frames apply each row four times.
  const int options[][2] = {{7, 400}, {11, 2}, {12, 0}, {13, 1}, {14, 1}, {14, 0},
                            {1, 3},   {3, 2},  {6, 5},  {2, 1},  {11, 1}, {7, 500}};
  int forced = 0;
  for (int64_t f = 1; f <= 48; ++f) {
    const auto& o = options[f % 12];
    ASSERT_EQ(cv_common_tracking_compact_set_param(h.get(), o[0], o[1], nullptr), 0);
    if (f % 16 == 0) {
      // Reached on frames 16, 32 and 48. DropAll is installed on 32 and removed on 48, so the
      // filter changes both ways while the worker may be detecting.
      cv_common_tracking_compact_set_detect_filter(h.get(), f % 32 == 0 ? DropAll : nullptr);
      cv_common_tracking_compact_reset(h.get(), 1);
      ++forced;
    }
    Records r;
    ASSERT_EQ(cv_common_tracking_compact_track(h.get(), Frame(f), CV_ORIENTATION_0, &r.data, &r.count), 0);
    // Thread timing and the changing options decide the exact count, so only the highest target
    // limit in the table, 3, is checked.
    EXPECT_LE(r.count, 3);
  }
  EXPECT_EQ(forced, 3);
  EXPECT_EQ(h->GetStatus(), 0);
}

// Removing targets runs the detector on the next frame only when asked to.
TEST_F(CompactTracking, RemoveTargetsForcesDetectionOnlyWhenAsked) {
  for (const int force : {0, 1}) {
    // Declared before the handle so that it is destroyed after it; the tracker keeps using this
    // detector until then.
    testkit::ScriptedDetector detector;
    Handle h(create_tracker_from_factory(factory_, &detector, 0u).release());
    detector.PushBoxes({testkit::Box(10, 10, 50, 50)});
    Records first;
    ASSERT_EQ(cv_common_tracking_compact_track(h.get(), Frame(1), CV_ORIENTATION_0, &first.data, &first.count), 0);
    ASSERT_EQ(first.count, 1);
    const size_t calls = detector.Calls().size();
    const int ids[] = {first.data[0].id};
    ASSERT_EQ(cv_common_tracking_compact_remove_targets(h.get(), force, ids, 1), 0);
    Records next;
    ASSERT_EQ(cv_common_tracking_compact_track(h.get(), Frame(2), CV_ORIENTATION_0, &next.data, &next.count), 0);
    // Measured against the calls made up to frame 1: force 0 must add none and force 1 exactly
    // one.
    EXPECT_EQ(detector.Calls().size(), calls + static_cast<size_t>(force)) << "force_detect " << force;
    // Only one list of boxes was pushed, so even the forced detection finds nothing new and the
    // count is 0 in both runs.
    EXPECT_EQ(next.count, 0);  // the removed target is not tracked on
  }
}

// A region with no area falls back to detecting on the whole frame.
TEST_F(CompactTracking, EmptyRegionDetectsOnTheWholeFrame) {
  // Zero width, zero height, then right before left (100 - 150 = -50) and bottom above top (40 -
  // 80 = -40). All four count as having no area.
  const cv_rect_t regions[] = {{150, 80, 150, 200}, {150, 80, 300, 80}, {150, 80, 100, 200}, {150, 80, 300, 40}};
  for (const cv_rect_t& roi : regions) {
    testkit::ScriptedDetector detector;
    Handle h(create_tracker_from_factory(factory_, &detector, 0u).release());
    Records r;
    ASSERT_EQ(cv_common_tracking_compact_track_roi(h.get(), Frame(1), CV_ORIENTATION_0, &roi, &r.data, &r.count), 0);
    ASSERT_EQ(detector.Calls().size(), 1u);
    // 320 by 240 is the size of the fixture's image, so the detector was given the whole frame
    // rather than an empty or negative cut-out.
    EXPECT_EQ(detector.Calls()[0].width, 320) << roi.right << " x " << roi.bottom;
    EXPECT_EQ(detector.Calls()[0].height, 240) << roi.right << " x " << roi.bottom;
  }
}

}  // namespace
}  // namespace vizov
