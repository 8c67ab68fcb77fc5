#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "tracking_test_kit.h"
#include "vizov/compact_track/sample_strategies.h"
#include "vizov/compact_track/tracker_builder.h"

namespace vizov {
namespace {

using namespace testkit;
using Slot = DetectionSlotDeadlineStrategy<D, R>;
using Fixed = FixedSampleRateStrategy<D, R>;

std::shared_ptr<cv_image_t> FrameAt(int64_t us) {
  std::shared_ptr<cv_image_t> image(MakeImage(8, 8).release(), ImageDeleter());
  image->timestamp_sec = us / 1000000;
  image->timestamp_usec = us % 1000000;
  return image;
}

Message Request(int32_t kind, int64_t us) {
  Message m;
  m.kind_ = kind;
  m.frame_id_ = us;
  m.image_ = FrameAt(us);
  // A detection request carries the caller's targets (none here): the worker
  // may still run one the test left queued when the fixture lets it go.
  if (kind == MSG_DETECT) m.targets_ = std::make_unique<TargetList>();
  return m;
}

Result ResultWith(int targets, int64_t us) {
  Result r;
  r.image_ = FrameAt(us);
  r.targets_ = std::make_unique<TargetList>(targets);
  r.frame_id_ = 1;
  return r;
}

std::vector<int64_t> QueuedIds(TwoThread& h) {
  std::vector<int64_t> ids;
  for (const auto& e : h.queue().Snapshot()) ids.push_back(e.second);
  return ids;
}

TEST(FixedSampleRate, SendsEveryRateThWaitingFrameFromEachDetection) {
  Fixed s;
  const Message detect = Request(MSG_DETECT, 0), catch_up = Request(MSG_CATCH_UP, 0);
  s.OnRequestPosted(detect);
  std::vector<bool> answers;
  for (int i = 0; i < 6; ++i) {
    answers.push_back(s.ShouldSample(nullptr, nullptr));
    if (answers.back()) s.OnRequestPosted(catch_up);  // does not restart the count
  }
  EXPECT_EQ(answers, (std::vector<bool>{false, true, false, true, false, true}));
  s.ShouldSample(nullptr, nullptr);
  s.OnRequestPosted(detect);
  EXPECT_FALSE(s.ShouldSample(nullptr, nullptr));
  EXPECT_TRUE(s.ShouldSample(nullptr, nullptr));

  for (int bad : {0, -2}) EXPECT_EQ(s.SetRate(bad), CV_E_INVALIDARG);
  EXPECT_EQ(s.rate(), 2);
  EXPECT_EQ(s.SetRate(1), CV_OK);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.ShouldSample(nullptr, nullptr));
}

// The slot strategy reads the handle's tracking times and thins its queue;
// the handle's worker is held inside its first detection so the queue only
// changes when the test says.
struct SlotFixture : ::testing::Test {
  SlotFixture() {
    detector.gate.SetBlocking(true);
    auto strategy = std::make_unique<Slot>();
    slot = strategy.get();
    handle = std::make_unique<TwoThread>(&detector, 0, factory, std::move(strategy));
    frame0 = FrameAt(0);
    handle->Track(frame0.get(), nullptr);  // detection request at time 0
    detector.gate.WaitEntered(1);
  }
  ~SlotFixture() override {
    detector.gate.SetBlocking(false);
    handle.reset();
  }
  FakeFactory factory;
  ScriptedDetector detector;
  std::unique_ptr<TwoThread> handle;
  std::shared_ptr<cv_image_t> frame0;
  Slot* slot = nullptr;
};

TEST_F(SlotFixture, PlansSpacingFromTheFirstResultAndThinsTheQueue) {
  EXPECT_EQ(slot->deadline_us(), 2000000);
  EXPECT_EQ(slot->spacing_us(), 0);
  for (int64_t t : {20000, 40000, 60000, 80000}) handle->queue().Push(Request(MSG_CATCH_UP, t));
  slot->OnRequestPosted(Request(MSG_CATCH_UP, 50000));

  // One target, no tracking times yet (60 ms each): k = 0.9 x 1.9 s / 60 ms
  // = 28.5 -> 28, spacing 2 s / 27.
  const Result one = ResultWith(1, 0);
  EXPECT_FALSE(slot->ShouldSample(FrameAt(100000).get(), &one));
  EXPECT_EQ(slot->spacing_us(), 74074);
  EXPECT_EQ(QueuedIds(*handle), std::vector<int64_t>{80000});
  EXPECT_FALSE(slot->ShouldSample(FrameAt(124073).get(), nullptr));
  EXPECT_TRUE(slot->ShouldSample(FrameAt(124074).get(), nullptr));
  // Planned once per slot.
  const Result forty = ResultWith(40, 0);
  slot->ShouldSample(FrameAt(130000).get(), &forty);
  EXPECT_EQ(slot->spacing_us(), 74074);

  // A frame at the deadline starts a new slot; forty targets leave no time
  // (k = 0): nothing more is sent and the queue keeps its newest request and
  // its detections.
  handle->queue().Push(Request(MSG_DETECT, 90000));
  handle->queue().Push(Request(MSG_CATCH_UP, 100000));
  handle->queue().Push(Request(MSG_CATCH_UP, 110000));
  EXPECT_FALSE(slot->ShouldSample(FrameAt(2000000).get(), &forty));
  EXPECT_EQ(slot->deadline_us(), 4000000);
  EXPECT_EQ(slot->spacing_us(), Slot::kUnlimited);
  EXPECT_EQ(QueuedIds(*handle), (std::vector<int64_t>{90000, 110000}));
  EXPECT_FALSE(slot->ShouldSample(FrameAt(3999999).get(), nullptr));
}

TEST_F(SlotFixture, OddTimeStampsPlanWithoutFaults) {
  struct Case {
    const char* name;
    int64_t slot_us;
    int64_t detect_at, frame_at, result_at;
    int64_t spacing;
  } cases[] = {
      // All frames stamped 0: every waiting frame goes until the first result.
      {"zero stamps", 2000000, 0, 0, 0, 2000000 / 29},
      // Backwards: the result's frame lies after the deadline; plan with 0.
      {"backwards", 2000000, 5000000, 1000, 9000000, 0},
      {"endless slot", std::numeric_limits<int64_t>::max(), 0, 10, 0, 0},
      {"far future", 2000000, std::numeric_limits<int64_t>::max(), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slot s;
    s.SetTracker(handle.get());
    s.SetSlotLength(c.slot_us);
    Message detect = Request(MSG_DETECT, 0);
    detect.image_->timestamp_sec = c.detect_at / 1000000;
    detect.image_->timestamp_usec = c.detect_at % 1000000;
    s.OnRequestPosted(detect);
    if (c.detect_at == 0 && c.frame_at == 0) {
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.ShouldSample(FrameAt(0).get(), nullptr));
    }
    const Result r = ResultWith(1, c.result_at);
    s.ShouldSample(FrameAt(c.frame_at).get(), &r);
    if (c.slot_us == 2000000 && c.detect_at != std::numeric_limits<int64_t>::max()) {
      EXPECT_EQ(s.spacing_us(), c.spacing);
    }
    if (c.detect_at == 0 && c.frame_at == 0) {
      EXPECT_FALSE(s.ShouldSample(FrameAt(0).get(), nullptr));
    }
  }
}

TEST(SlotStrategy, RedundancyMustLieInTheHalfOpenUnitInterval) {
  Slot s;
  for (double bad : {0.0, -0.5, 1.5, std::nan("")}) EXPECT_EQ(s.SetRedundancy(bad), CV_E_INVALIDARG);
  EXPECT_EQ(s.GetRedundancy(), 0.9);
  for (double good : {1.0, 0.01}) {
    EXPECT_EQ(s.SetRedundancy(good), CV_OK);
    EXPECT_EQ(s.GetRedundancy(), good);
  }
}

TEST(TrackerBuilder, FlagsChooseHandleStrategyAndDetectionSize) {
  struct Case {
    unsigned flags;
    bool two_thread, slot;
    int det_width, det_height;
  } cases[] = {
      {0x10002, true, false, 320, 180},   {0x110080, true, true, 1280, 720},
      {0x0A, false, false, 640, 360},     {0x84, false, false, 1280, 720},
      {0, false, false, 1280, 720},       {0x100000, false, false, 1280, 720},
      {0x10010, true, false, 720, 405},
  };
  auto frame = MakeImage(1280, 720);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    FakeFactory f;
    ScriptedDetector det;
    auto h = create_tracker_from_factory<D, R>(f, &det, c.flags);
    EXPECT_EQ(h->GetMaxTargetCount(), 1);
    auto* two = dynamic_cast<TwoThread*>(h.get());
    ASSERT_EQ(two != nullptr, c.two_thread);
    EXPECT_EQ(h->GetTrackers().size(), c.two_thread ? 2u : 1u);
    EXPECT_EQ(h->GetDetectInterval(), c.two_thread ? 0 : 20);
    if (two != nullptr) {
      auto* slot = dynamic_cast<Slot*>(two->GetStrategy());
      auto* fixed = dynamic_cast<Fixed*>(two->GetStrategy());
      ASSERT_EQ(slot != nullptr, c.slot);
      ASSERT_EQ(fixed != nullptr, !c.slot);
      if (slot != nullptr) {
        EXPECT_EQ(slot->slot_length(), 2000000);
        EXPECT_EQ(slot->GetRedundancy(), 0.9);
      } else {
        EXPECT_EQ(fixed->rate(), 2);
      }
    }
    h->Track(frame.get(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (det.CallCount() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    ASSERT_EQ(det.CallCount(), 1);
    EXPECT_EQ(det.Calls()[0].width, c.det_width);
    EXPECT_EQ(det.Calls()[0].height, c.det_height);
  }
}

TEST(TrackerBuilder, FailuresLeaveNothingBehind) {
  ScriptedDetector det;
  for (unsigned flags : {0u, 0x10000u, 0x110000u}) {
    for (int fail_at : {0, 1}) {
      FakeFactory f;
      f.fail_at = fail_at;
      if (flags == 0 && fail_at == 1) continue;  // one tracker only
      try {
        create_tracker_from_factory<D, R>(f, &det, flags);
        ADD_FAILURE() << flags << " " << fail_at;
      } catch (const CV_Common_Exception& e) {
        EXPECT_EQ(e.code(), -8);
      }
    }
    FakeFactory f;
    try {
      create_tracker_from_factory<D, R>(f, nullptr, flags);
      ADD_FAILURE() << "null detector";
    } catch (const CV_Common_Exception& e) {
      EXPECT_EQ(e.code(), CV_E_INVALIDARG);
    }
  }
}

}  // namespace
}  // namespace vizov
