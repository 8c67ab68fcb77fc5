#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "cv_common_exception.h"
#include "tracking_test_kit.h"
#include "vizov/compact_track/sample_strategies.h"

namespace vizov {
namespace {

using namespace testkit;

// Answers ShouldSample from a script and records every call as (frame time
// in seconds, frame id of the result or 0).
struct RecordingStrategy : TwoThread::TrackerSampleStrategy {
  void SetTracker(TwoThread* t) override { tracker = t; }
  void OnRequestPosted(const Message& m) override { posted.emplace_back(m.kind_, m.frame_id_); }
  bool ShouldSample(const cv_image_t* frame, const Result* r) override {
    asked.emplace_back(frame->timestamp_sec, r != nullptr ? r->frame_id_ : 0);
    return answer(asked.size());
  }
  TwoThread* tracker = nullptr;
  std::function<bool(size_t)> answer = [](size_t) { return false; };
  std::vector<std::pair<int32_t, int64_t>> posted;
  std::vector<std::pair<int64_t, int64_t>> asked;
};

using Pairs = std::vector<std::pair<int64_t, int64_t>>;

// Waits (bounded) until `done` holds; the worker answers within
// microseconds, the bound only keeps a broken build from hanging.
template <typename F>
bool Eventually(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

struct TwoThreadFixture : ::testing::Test {
  ~TwoThreadFixture() override {
    detector.gate.SetBlocking(false);
    track_gate.SetBlocking(false);
    handle.reset();
  }
  // Frames 1..n, frame k stamped k seconds.
  void MakeFrames(int n, int width = 64, int height = 48) {
    frames.clear();
    frames.emplace_back(nullptr);
    for (int k = 1; k <= n; ++k) {
      frames.push_back(MakeImage(width, height));
      frames.back()->timestamp_sec = k;
    }
  }
  TwoThread& Make(RecordingStrategy** recording = nullptr) {
    auto strategy = std::make_unique<RecordingStrategy>();
    if (recording != nullptr) *recording = strategy.get();
    handle = std::make_unique<TwoThread>(&detector, 0, factory, std::move(strategy));
    return *handle;
  }
  const TargetList& Track(int k) { return handle->Track(frames.at(k).get(), nullptr); }
  void WaitResult(int64_t frame_id) {
    ASSERT_TRUE(Eventually([&] { return handle->PendingResultFrameId() == frame_id; }))
        << frame_id;
  }
  std::vector<int64_t> DetectedFrames() {
    std::vector<int64_t> t;
    for (const DetectCall& c : detector.Calls()) t.push_back(c.timestamp_sec);
    return t;
  }
  CallLog& worker_log() { return *factory.logs.at(0); }
  CallLog& main_log() { return *factory.logs.at(1); }

  std::vector<Image> frames;
  FakeFactory factory;
  ScriptedDetector detector;
  Gate track_gate;
  std::unique_ptr<TwoThread> handle;
};

TEST_F(TwoThreadFixture, EmptyDetectionsReturnToIdleAndDetectAgain) {
  RecordingStrategy* s = nullptr;
  TwoThread& h = Make(&s);
  EXPECT_EQ(h.GetDetectInterval(), 0);
  EXPECT_EQ(h.GetMaxTargetCount(), 1);
  MakeFrames(6);
  Track(1);
  WaitResult(1);
  Track(2);
  Track(3);
  WaitResult(3);
  Track(4);
  Track(5);
  WaitResult(5);
  Track(6);
  EXPECT_EQ(DetectedFrames(), (std::vector<int64_t>{1, 3, 5}));
  EXPECT_EQ(s->posted, (std::vector<std::pair<int32_t, int64_t>>{
                           {MSG_DETECT, 1}, {MSG_DETECT, 3}, {MSG_DETECT, 5}}));
  EXPECT_TRUE(s->asked.empty());
  EXPECT_EQ(main_log().Count("Track"), 6);
  EXPECT_EQ(h.GetStatus(), 0);
}

TEST_F(TwoThreadFixture, DetectionIntervalCountsFromTheLastDetectionRequest) {
  TwoThread& h = Make();
  EXPECT_EQ(h.SetDetectInterval(-1), CV_E_INVALIDARG);
  EXPECT_EQ(h.SetDetectInterval(10), CV_OK);
  MakeFrames(15);
  Track(1);
  WaitResult(1);
  Track(2);
  Track(3);
  h.ResetDetection();  // forced: ignores the interval
  Track(4);
  WaitResult(4);
  for (int k = 5; k <= 13; ++k) Track(k);
  EXPECT_EQ(DetectedFrames(), (std::vector<int64_t>{1, 4}));
  Track(14);
  WaitResult(14);
  EXPECT_EQ(DetectedFrames(), (std::vector<int64_t>{1, 4, 14}));
}

TEST_F(TwoThreadFixture, NewTargetsAreCaughtUpAndMergedFromTheLastPostedFrame) {
  RecordingStrategy* s = nullptr;
  TwoThread& h = Make(&s);
  s->answer = [](size_t n) { return n % 2 == 0; };
  MakeFrames(8);
  factory.made[0]->track_gate = &track_gate;
  track_gate.SetBlocking(true);
  detector.gate.SetBlocking(true);
  detector.PushBoxes({Box(4, 4, 20, 20)});

  Track(1);  // detection request 1
  detector.gate.WaitEntered(1);
  Track(2);  // asked, no
  Track(3);  // asked, catch-up 3
  detector.gate.Release();
  track_gate.WaitEntered(1);  // result 1 posted, catch-up 3 running
  Track(4);  // result 1 is not from the last posted frame: asked, no merge
  EXPECT_TRUE(h.GetResult().empty());
  Track(5);  // no result: asked, catch-up 5
  track_gate.Release();
  track_gate.WaitEntered(2);  // result 3 posted
  Track(6);  // result 3: its time enters the list, asked, not merged
  EXPECT_EQ(h.track_times().size(), 1u);
  EXPECT_GE(h.track_times().front(), 1);
  track_gate.Release();
  WaitResult(5);
  Track(7);  // result 5 is the last posted: merged
  ASSERT_EQ(h.GetResult().size(), 1u);
  EXPECT_EQ(h.GetResult()[0].detect_result.rect.right, 20);
  Track(8);  // at the limit: no request

  EXPECT_EQ(s->asked, (Pairs{{2, 0}, {3, 0}, {4, 1}, {5, 0}, {6, 3}}));
  EXPECT_EQ(s->posted, (std::vector<std::pair<int32_t, int64_t>>{
                           {MSG_DETECT, 1}, {MSG_CATCH_UP, 3}, {MSG_CATCH_UP, 5}}));
  EXPECT_EQ(main_log().Count("MergeTargets n=1 t=5"), 1);
  EXPECT_EQ(main_log().Count("Track"), 8);
  EXPECT_EQ(worker_log().Lines(),
            (std::vector<std::string>{"SetTargets n=0", "AddTargets 64x48 n=1 max=1 orient=0 scale=1 roi=null",
                                      "RemoveTargets n=0", "Track t=3 n=1", "Track t=5 n=1"}));
}

// A held target the worker's detection fits anew (a detection framing it at
// another size, after a zoom) comes back with the result and replaces the
// main tracker's fit under its id, as it does at once on the calling thread.
// It was removed on the worker with the other held targets: the result came
// back empty and the main tracker kept the fit it had.
TEST_F(TwoThreadFixture, HeldTargetsTheDetectionFitsAnewReplaceTheMainFits) {
  TwoThread& h = Make();
  h.SetMaxTargetCount(2);
  MakeFrames(4);
  detector.PushBoxes({Box(40, 20, 50, 30)});
  Track(1);  // detection request 1
  WaitResult(1);
  Track(2);  // merged
  ASSERT_EQ(h.GetResult().size(), 1u);
  const int64_t id = h.GetResult()[0].id;

  const cv_rect_t zoomed{30, 10, 60, 40};
  factory.made[0]->refit_on_add[id] = zoomed;
  detector.PushBoxes({Box(30, 10, 60, 40)});
  Track(3);  // detection request 3: the worker fits the held target anew
  WaitResult(3);
  Track(4);  // merged
  ASSERT_EQ(h.GetResult().size(), 1u);
  EXPECT_EQ(h.GetResult()[0].id, id);
  const cv_rect_t& rect = h.GetResult()[0].detect_result.rect;
  EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.right, rect.bottom}),
            std::vector<int>({30, 10, 60, 40}));
  EXPECT_EQ(main_log().Count("RemoveTargets n=1"), 1);
  EXPECT_EQ(main_log().Count("MergeTargets n=1 t=3"), 1);
}

TEST_F(TwoThreadFixture, StaleResultsAreDiscardedAfterAForcedDetection) {
  RecordingStrategy* s = nullptr;
  TwoThread& h = Make(&s);
  MakeFrames(4);
  detector.gate.SetBlocking(true);
  detector.PushBoxes({Box(4, 4, 20, 20)});
  TargetList given(1);
  given[0].id = 9;
  h.SetMaxTargetCount(2);
  Track(1);
  detector.gate.WaitEntered(1);
  h.SetTargets(given);
  h.ResetDetection();
  Track(2);  // second detection request, posted while waiting
  detector.gate.Release();
  detector.gate.WaitEntered(2);  // result 1 posted
  Track(3);
  EXPECT_EQ(s->asked, (Pairs{{3, 0}}));
  detector.gate.Release();
  WaitResult(2);
  Track(4);  // nothing new: back to idle
  EXPECT_EQ(main_log().Count("MergeTargets"), 0);
  ASSERT_EQ(h.GetResult().size(), 1u);
  EXPECT_EQ(h.GetResult()[0].id, 9);
  // The second detection started from the main targets and handed back only
  // what it added (nothing).
  EXPECT_EQ(worker_log().Count("SetTargets n=1"), 1);
  EXPECT_EQ(worker_log().Count("RemoveTargets n=1"), 1);
}

TEST_F(TwoThreadFixture, TrackTimesKeepTheNewestNine) {
  RecordingStrategy* s = nullptr;
  TwoThread& h = Make(&s);
  s->answer = [](size_t) { return true; };
  MakeFrames(14);
  factory.made[0]->track_gate = &track_gate;
  track_gate.SetBlocking(true);
  detector.gate.SetBlocking(true);
  detector.PushBoxes({Box(4, 4, 20, 20)});
  Track(1);
  detector.gate.WaitEntered(1);
  Track(2);
  detector.gate.Release();
  track_gate.WaitEntered(1);
  for (int k = 3; k <= 14; ++k) {
    Track(k);  // takes the result of frame k - 2, posts frame k
    // Detection results (frame 1) bring no time.
    EXPECT_EQ(h.track_times().size(), static_cast<size_t>(std::min(std::max(k - 3, 0), 9))) << k;
    track_gate.Release();
    track_gate.WaitEntered(k - 1);
  }
  EXPECT_EQ(main_log().Count("MergeTargets"), 0);
}

TEST_F(TwoThreadFixture, SettingsReachBothTrackersAndRefuseBadValues) {
  TwoThread& h = Make();
  const auto trackers = h.GetTrackers();
  ASSERT_EQ(trackers.size(), 2u);
  EXPECT_EQ(trackers[0], factory.made[1]);  // the calling thread's first
  EXPECT_EQ(trackers[1], factory.made[0]);
  struct Case { int n, expected; } cases[] = {{0, 1}, {-3, 1}, {7, 7}, {100, 32}};
  for (const Case& c : cases) EXPECT_EQ(h.SetMaxTargetCount(c.n), c.expected) << c.n;
  EXPECT_EQ(h.SetQueueCapacity(0), CV_E_INVALIDARG);
  EXPECT_EQ(h.queue().capacity(), 20);
  EXPECT_EQ(h.SetQueueCapacity(5), CV_OK);
  EXPECT_EQ(h.queue().capacity(), 5);
  h.ConfigureTrackers([](TrackerBase<D, R>* t) { t->SetScoreThreshold(0.5f); });
  EXPECT_EQ(worker_log().Count("SetScoreThreshold"), 1);
  EXPECT_EQ(main_log().Count("SetScoreThreshold"), 1);
  EXPECT_EQ(h.GetPointsNum(), 3);
  // A reset restarts the worker's detector, as on the calling thread.
  EXPECT_EQ(detector.restarts, 0);
  h.Reset();
  EXPECT_EQ(detector.restarts, 1);
}

TEST_F(TwoThreadFixture, WorkerFailuresStopTheHandle) {
  struct Case {
    const char* name;
    ScriptedDetector::Step step;
    std::function<void()> filter_throws;
    int code;
  } cases[] = {
      {"detector code", {{}, -8, false}, nullptr, -8},
      {"detector exception", {{}, -8, true}, nullptr, -8},
      {"out of memory", {{Box(0, 0, 4, 4)}, 0, false}, [] { throw std::bad_alloc(); }, -3},
      {"library code", {{Box(0, 0, 4, 4)}, 0, false},
       [] { throw CV_Common_DEV_Exception("bad", -26); }, -26},
      {"library code 0", {{Box(0, 0, 4, 4)}, 0, false},
       [] { throw CV_Common_DEV_Exception("zero", 0); }, -4},
      {"other exception", {{Box(0, 0, 4, 4)}, 0, false}, [] { throw std::runtime_error("x"); },
       -4},
      {"not an exception", {{Box(0, 0, 4, 4)}, 0, false}, [] { throw 5; }, -4},
  };
  MakeFrames(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFactory f;
    ScriptedDetector det;
    det.Push(c.step);
    auto h = std::make_unique<TwoThread>(&det, 0, f, std::make_unique<RecordingStrategy>());
    if (c.filter_throws) {
      auto thrower = c.filter_throws;
      h->SetDetectFilter([thrower](D*, int*, int, int) { thrower(); });
    }
    TargetList given(1);
    given[0].id = 3;
    h->SetMaxTargetCount(2);
    h->SetTargets(given);
    h->Track(frames[1].get(), nullptr);
    ASSERT_TRUE(Eventually([&] { return h->GetStatus() != 0; }));
    EXPECT_EQ(h->GetStatus(), c.code);
    const TargetList& after = h->Track(frames[2].get(), nullptr);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].id, 3);
    EXPECT_EQ(f.logs[1]->Count("Track"), 1);  // nothing tracked once failed
    h->ResetDetection();
    h->Track(frames[3].get(), nullptr);
    EXPECT_EQ(det.CallCount(), 1);
    h.reset();  // prompt: the worker has ended
  }
}

TEST_F(TwoThreadFixture, FailedFrameCopyFailsTheHandleWithoutPosting) {
  RecordingStrategy* s = nullptr;
  TwoThread& h = Make(&s);
  uint8_t pixels[64] = {};
  cv_image_t odd{};
  odd.data = pixels;
  odd.pixel_format = 99;
  odd.width = 8;
  odd.height = 8;
  h.Track(&odd, nullptr);
  EXPECT_EQ(h.GetStatus(), CV_E_OUTOFMEMORY);
  EXPECT_TRUE(s->posted.empty());
  EXPECT_EQ(detector.CallCount(), 0);
}

TEST_F(TwoThreadFixture, FramesWithoutPixelsAreNotTracked) {
  TwoThread& h = Make();
  cv_image_t empty{};
  h.Track(&empty, nullptr);
  h.Track(nullptr, nullptr);
  EXPECT_EQ(main_log().Count("Track"), 0);
  EXPECT_EQ(h.GetStatus(), 0);
}

TEST_F(TwoThreadFixture, ReleaseHookRunsOncePerPostedFrame) {
  MakeFrames(6);
  std::mutex mutex;
  std::map<const cv_image_t*, int> released;
  {
    auto strategy = std::make_unique<FixedSampleRateStrategy<D, R>>();
    TwoThread h(&detector, 0, factory, std::move(strategy));
    h.SetReleaseHook([&](cv_image_t* image) {
      std::lock_guard<std::mutex> lock(mutex);
      ++released[image];
    });
    detector.gate.SetBlocking(true);
    h.Track(frames[1].get(), nullptr);  // detection
    detector.gate.WaitEntered(1);
    for (int k = 2; k <= 5; ++k) h.Track(frames[k].get(), nullptr);  // catch-ups 3 and 5
    EXPECT_EQ(h.queue().Snapshot(), (std::vector<std::pair<int32_t, int64_t>>{
                                        {MSG_CATCH_UP, 3}, {MSG_CATCH_UP, 5}}));
    h.ResetDetection();
    h.Track(frames[6].get(), nullptr);  // clears the queue: 3 and 5 released here
    {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_EQ(released.size(), 2u);
    }
    detector.gate.SetBlocking(false);
  }
  // Frame 6's detection may or may not have started before destruction
  // cleared the queue: its frame is released once either way.
  const std::map<const cv_image_t*, int> expected{
      {frames[1].get(), 1}, {frames[3].get(), 1}, {frames[5].get(), 1}, {frames[6].get(), 1}};
  EXPECT_EQ(released, expected);
}

TEST_F(TwoThreadFixture, DestructionFinishesTheRunningDetectionAndDropsTheRest) {
  MakeFrames(3);
  Make();
  std::atomic<int> released{0};
  handle->SetReleaseHook([&](cv_image_t*) { ++released; });
  detector.gate.SetBlocking(true);
  detector.PushBoxes({Box(4, 4, 20, 20)});
  Track(1);
  detector.gate.WaitEntered(1);
  static_cast<RecordingStrategy*>(handle->GetStrategy())->answer = [](size_t) { return true; };
  Track(2);
  Track(3);
  EXPECT_EQ(handle->queue().Snapshot().size(), 2u);
  std::thread destroyer([&] { handle.reset(); });
  // The queued catch-ups are released by destruction before the detection
  // it waits for may end.
  ASSERT_TRUE(Eventually([&] { return released.load() == 2; }));
  detector.gate.Release();
  destroyer.join();
  EXPECT_EQ(released.load(), 3);
  // The detection ran to its end; the queued catch-ups never ran.
  EXPECT_EQ(worker_log().Count("RemoveTargets"), 1);
  EXPECT_EQ(worker_log().Count("Track"), 0);
}

// Free running: the calling thread tracks as fast as it can while the worker
// detects and catches up, and settings change between frames; the hand-offs
// of requests, results and settings happen in whatever order the two threads
// take (what ThreadSanitizer watches). Every posted frame is released once.
TEST_F(TwoThreadFixture, FreeRunningFramesBesideTheWorker) {
  constexpr int kFrames = 400;
  RecordingStrategy* s = nullptr;
  TwoThread& h = Make(&s);
  s->answer = [](size_t n) { return n % 3 == 0; };
  std::atomic<int> released{0};
  h.SetReleaseHook([&](cv_image_t*) { ++released; });
  MakeFrames(kFrames, 32, 24);
  for (int i = 0; i < kFrames / 4; ++i) detector.PushBoxes({Box(4, 4, 20, 20), Box(2, 2, 10, 12)});
  h.SetMaxTargetCount(3);
  for (int k = 1; k <= kFrames; ++k) {
    Track(k);
    if (k % 50 == 0) h.ResetDetection();
    if (k % 70 == 0) h.SetMaxTargetCount(1 + k % 3);
    if (k % 90 == 0) h.SetDetectInterval(k % 4);
    if (k % 130 == 0) {
      TargetList none;
      h.SetTargets(none);
    }
  }
  EXPECT_EQ(h.GetStatus(), 0);
  EXPECT_EQ(main_log().Count("Track"), kFrames);
  // How far the worker got depends on the threads' timing; the first frame
  // always asks for a detection.
  const size_t posted = s->posted.size();
  EXPECT_GE(posted, 1u);
  handle.reset();
  EXPECT_EQ(released.load(), static_cast<int>(posted));
}

TEST(RequestQueue, FullQueueDropsCatchUpsEvenlyAndKeepsDetections) {
  request_queue<D, R> q(20);
  auto message = [](int32_t kind, int64_t id) {
    Message m;
    m.kind_ = kind;
    m.frame_id_ = id;
    return m;
  };
  for (int id = 1; id <= 20; ++id) q.Push(message(MSG_CATCH_UP, id));
  for (int id = 21; id <= 23; ++id) q.Push(message(MSG_CATCH_UP, id));
  std::vector<int64_t> ids;
  for (const auto& e : q.Snapshot()) ids.push_back(e.second);
  std::vector<int64_t> expected{1, 3, 5};
  for (int id = 7; id <= 23; ++id) expected.push_back(id);
  EXPECT_EQ(ids, expected);

  // Popping the message under the drop cursor moves the cursor on.
  request_queue<D, R> small(4);
  for (int id = 1; id <= 5; ++id) small.Push(message(MSG_CATCH_UP, id));  // drops 2
  EXPECT_EQ(small.Pop().frame_id_, 1);
  EXPECT_EQ(small.Pop().frame_id_, 3);  // under the cursor
  for (int id = 6; id <= 8; ++id) small.Push(message(MSG_CATCH_UP, id));  // 8 drops 5
  ids.clear();
  for (const auto& e : small.Snapshot()) ids.push_back(e.second);
  EXPECT_EQ(ids, (std::vector<int64_t>{4, 6, 7, 8}));

  request_queue<D, R> detections(4);
  for (int id = 1; id <= 5; ++id) detections.Push(message(MSG_DETECT, id));
  EXPECT_EQ(detections.Snapshot().size(), 5u);
  detections.Clear();
  EXPECT_TRUE(detections.Snapshot().empty());
  detections.Push(message(MSG_DETECT, 6));
  detections.Quit();
  EXPECT_EQ(detections.Pop().kind_, MSG_QUIT);
}

TEST(RequestQueue, ThinKeepsTheNewestAndSpacesOlderCatchUps) {
  auto at = [](int32_t kind, int64_t us) {
    Message m;
    m.kind_ = kind;
    m.frame_id_ = us;
    m.image_ = std::shared_ptr<cv_image_t>(MakeImage(2, 2).release(), ImageDeleter());
    m.image_->timestamp_sec = us / 1000000;
    m.image_->timestamp_usec = us % 1000000;
    return m;
  };
  struct Case {
    std::vector<std::pair<int32_t, int64_t>> queued;
    int64_t spacing;
    std::vector<int64_t> kept;
  } cases[] = {
      {{{1, 0}, {1, 20000}, {1, 40000}, {1, 60000}, {1, 80000}, {1, 100000}}, 50000,
       {40000, 100000}},
      {{{1, 0}, {1, 20000}, {0, 30000}, {1, 40000}, {1, 60000}}, 50000, {30000, 60000}},
      {{{1, 0}, {0, 1000}, {1, 2000}, {1, 3000}}, INT64_MAX, {1000, 3000}},
      {{{1, 1990000}, {1, 2000000}}, 5000, {1990000, 2000000}},
  };
  for (const Case& c : cases) {
    request_queue<D, R> q(20);
    for (const auto& e : c.queued) q.Push(at(e.first, e.second));
    q.Thin(c.spacing);
    std::vector<int64_t> kept;
    for (const auto& e : q.Snapshot()) kept.push_back(e.second);
    EXPECT_EQ(kept, c.kept) << c.spacing;
  }
}

}  // namespace
}  // namespace vizov
