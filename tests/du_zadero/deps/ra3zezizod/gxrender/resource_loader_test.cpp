/*
 * Runs a background loader with small hand-made load and complete functions and checks what
 * becomes of each asset. A task's load result goes to its complete function, and when that accepts
 * it the asset's status turns ready. Log lines are gathered in a global list under a mutex,
 * because workers may report from their own threads, and tests wait by polling the loader or the
 * status. The last tests check the status object, number formatting and an empty curve without a
 * loader.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gxrender/animation_curve.h"
#include "gxrender/asset_status.h"
#include "gxrender/report.h"
#include "gxrender/resource_loader.h"
#include "gxrender/string_util.h"

namespace gxrender {
namespace {

std::mutex g_log_mutex;
std::vector<std::string> g_log;

// Copies the text, so the list does not depend on how long the caller's buffer lives. The log
// callback is a plain function pointer, which is why the list is global.
void Collect(const char* text) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log.emplace_back(text);
}

// Installs the collecting callback around each test. A loader local to a test body is destroyed
// before TearDown, so what it logs while shutting down is still collected.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gx3d_set_log_callback(&Collect);
    std::lock_guard<std::mutex> lock(g_log_mutex);
    // The list outlives a test, and leftover lines would upset the exact counts.
    g_log.clear();
  }
  void TearDown() override { gx3d_set_log_callback(nullptr); }
  static int CountLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    int n = 0;
    for (const std::string& l : g_log) n += l == line;
    return n;
  }
  // Tests the condition before sleeping and gives up after 20 seconds, so a stuck worker becomes a
  // failed assertion instead of a hang. The predicate must take whatever lock its data needs.
  template <typename F>
  static bool WaitFor(F done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

// With a null source the load result is null too; the tests below still see such assets become
// ready, so null alone is not a failure.
void* ReturnSource(void* source, int) { return source; }
bool Accept(void*, AssetStatus*) { return true; }

TEST_F(LoaderTest, FiveTasksRunAtMostFourAtOnceAndAllBecomeReady) {
  ResourceLoader loader;
  ASSERT_TRUE(loader.IsRunning());
  std::mutex m;
  std::condition_variable cv;
  int running = 0, peak = 0;
  bool open = false;
  auto load = [&](void* source, int) -> void* {
    std::unique_lock<std::mutex> lock(m);
    peak = std::max(peak, ++running);
    // Waiting releases m, which lets the other loads enter and be counted. Holding it would stop
    // running at 1.
    cv.wait(lock, [&] { return open; });
    --running;
    return source;
  };
  AssetStatus assets[5];
  int payload[5];
  for (int i = 0; i < 5; ++i)
    loader.Enqueue("pak", "asset" + std::to_string(i), &payload[i], 4, load, Accept, &assets[i]);
  // Not a race: no load can return while the gate is closed, so none of the five can be ready yet.
  for (AssetStatus& a : assets) EXPECT_FALSE(a.IsReady());
  EXPECT_EQ(assets[3].name, "asset3");
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(m);
    return running == 4;
  }));
  EXPECT_EQ(loader.QueuedTaskCount(), 1u);  // the fifth waits for a free worker
  {
    std::lock_guard<std::mutex> lock(m);
    open = true;
  }
  cv.notify_all();
  // Waits for both readiness and the end of processing, so the checks below do not depend on which
  // a worker makes visible first.
  ASSERT_TRUE(WaitFor([&] {
    for (int i = 0; i < 5; ++i)
      if (!assets[i].IsReady() || loader.IsProcessing("pak", "asset" + std::to_string(i))) return false;
    return true;
  }));
  EXPECT_LE(peak, 4);
  void* result = nullptr;
  ASSERT_TRUE(loader.FindResult("pak", "asset2", &result));
  EXPECT_EQ(result, &payload[2]);
  loader.Stop();
  EXPECT_FALSE(loader.FindResult("pak", "asset2", nullptr));  // results end with Stop
}

TEST_F(LoaderTest, StoppedLoaderKeepsQueuedTasksUntilStart) {
  ResourceLoader loader;
  // With no workers, the tasks stay queued and the count of 2 below is certain. A task that is
  // queued but not started already counts as processing.
  loader.Stop();
  AssetStatus a, b;
  std::vector<std::string> order;
  std::mutex m;
  auto record = [&](void*, AssetStatus* s) {
    std::lock_guard<std::mutex> lock(m);
    order.push_back(s->name);
    return true;
  };
  loader.Enqueue("pak", "a", nullptr, 0, ReturnSource, record, &a);
  loader.Enqueue("pak", "b", nullptr, 0, ReturnSource, record, &b);
  EXPECT_EQ(loader.QueuedTaskCount(), 2u);
  EXPECT_TRUE(loader.IsProcessing("pak", "b"));
  ASSERT_TRUE(loader.Start());
  ASSERT_TRUE(WaitFor([&] { return a.IsReady() && b.IsReady(); }));
  // Checks the number and not the order, since two workers may finish in either order.
  EXPECT_EQ(order.size(), 2u);
}

TEST_F(LoaderTest, FailuresAreReportedAndLeaveTheAssetNotReady) {
  struct Case {
    const char* asset;
    ResourceLoader::LoadFunction load;
    ResourceLoader::CompleteFunction complete;
    bool throwing_callback;
  };
  const Case cases[] = {
      {"refused", ReturnSource, [](void*, AssetStatus*) { return false; }, false},
      {"load_throws", [](void*, int) -> void* { throw std::runtime_error("bad file"); }, Accept, false},
      {"empty_load", ResourceLoader::LoadFunction(), Accept, false},
      {"empty_complete", ReturnSource, ResourceLoader::CompleteFunction(), false},
      {"callback_throws", ReturnSource, Accept, true},
  };
  ResourceLoader loader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asset);
    AssetStatus status;
    // Load and complete both succeed in this row, so the failure comes from the status's own
    // callback.
    if (c.throwing_callback) status.callbacks.emplace_back([] { throw std::runtime_error("x"); });
    loader.Enqueue("pak", c.asset, nullptr, 0, c.load, c.complete, &status);
    // Waits for processing to end, because readiness never comes for these assets. The report must
    // be logged before that point for the count below to hold.
    ASSERT_TRUE(WaitFor([&] { return !loader.IsProcessing("pak", c.asset); }));
    EXPECT_FALSE(status.IsReady());
    EXPECT_EQ(CountLog(std::string("==== de3rido error ==== AsyncLoad pak pak Asset ") + c.asset + " failed"), 1);
  }
  // The workers survived all of it.
  AssetStatus fine;
  loader.Enqueue("pak", "fine", nullptr, 0, ReturnSource, Accept, &fine);
  ASSERT_TRUE(WaitFor([&] { return fine.IsReady(); }));
}

TEST_F(LoaderTest, RestartDropsTheReleasedPackagesQueuedTasks) {
  ResourceLoader loader;
  loader.RestartIfLoading("pakA");  // nothing in flight: no message
  EXPECT_EQ(CountLog("==== de3rido error ==== Resource pakA a1 is processing, need restart the threads"), 0);
  loader.Stop();
  AssetStatus a1, a2, b1;
  bool a_ran = false;
  auto mark = [&](void*, AssetStatus*) {
    a_ran = true;
    return true;
  };
  // a2 is queued before a1, yet the message names a1, so it follows key order and not queue order.
  loader.Enqueue("pakA", "a2", nullptr, 0, ReturnSource, mark, &a2);
  loader.Enqueue("pakB", "b1", nullptr, 0, ReturnSource, Accept, &b1);
  loader.Enqueue("pakA", "a1", nullptr, 0, ReturnSource, mark, &a1);
  loader.RestartIfLoading("pakA");
  // The first entry in key order names the package's loads.
  EXPECT_EQ(CountLog("==== de3rido error ==== Resource pakA a1 is processing, need restart the threads"), 1);
  // The restart also starts a loader that had been stopped, and pakB's task survives it.
  EXPECT_TRUE(loader.IsRunning());
  ASSERT_TRUE(WaitFor([&] { return b1.IsReady(); }));
  loader.Stop();  // joins: anything still queued for pakA would have had its chance
  EXPECT_FALSE(a_ran);
  EXPECT_FALSE(loader.IsProcessing("pakA", "a1"));
  EXPECT_FALSE(loader.IsProcessing("pakA", "a2"));
  EXPECT_EQ(loader.QueuedTaskCount(), 0u);
}

TEST_F(LoaderTest, WorkerThatCannotStartIsReportedNotThrown) {
  // The hook makes worker 2 fail to start. It is static and would affect later loaders, hence the
  // reset below.
  ResourceLoader::SetThreadStartHookForTesting([](int index) { return index != 2; });
  // Starts as true so that the false checked later must come from the loader.
  bool running = true;
  EXPECT_NO_THROW({
    ResourceLoader loader;
    running = loader.IsRunning();
  });
  ResourceLoader::SetThreadStartHookForTesting(nullptr);
  EXPECT_FALSE(running);
  std::lock_guard<std::mutex> lock(g_log_mutex);
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_NE(g_log[0].find("thread 2 failed to start"), std::string::npos);
}

TEST(AssetStatusTest, ReadinessLatchesAndCallbacksRunInOrder) {
  AssetStatus s;
  EXPECT_TRUE(s.IsReady());
  s.ready = false;
  s.pending = 1;
  EXPECT_FALSE(s.IsReady());
  s.pending = 0;
  // This call sets the latch: the test last wrote ready as false, and finding nothing pending
  // turns it true for good until it is cleared again.
  EXPECT_TRUE(s.IsReady());
  s.pending = 1;  // latched until the next queueing clears the flag
  EXPECT_TRUE(s.IsReady());

  std::string trace;
  s.callbacks.emplace_back([&] { trace += "1"; });
  s.callbacks.emplace_back([&] { trace += "2"; });
  s.RunPendingCallbacks();
  EXPECT_EQ(trace, "12");
  EXPECT_TRUE(s.callbacks.empty());

  s.callbacks.emplace_back(std::function<void()>());
  s.callbacks.emplace_back([&] { trace += "3"; });
  // Calling an empty std::function throws. The callback is removed even though it threw, so a
  // second run would go on with the next one.
  EXPECT_THROW(s.RunPendingCallbacks(), std::bad_function_call);
  EXPECT_EQ(s.callbacks.size(), 1u);  // the empty one is gone, the next waits

  bool ran = false;
  {
    // Destroying a status drops its waiting callbacks without running them.
    AssetStatus t;
    t.callbacks.emplace_back([&] { ran = true; });
  }
  EXPECT_FALSE(ran);
}

TEST(StringUtilTest, DecimalText) {
  EXPECT_EQ(UIntToString(0), "0");
  EXPECT_EQ(UIntToString(4294967295u), "4294967295");
  EXPECT_EQ(IntToString(-1), "-1");
  // Written as a subtraction because 2147483648 does not fit in an int. This value has no positive
  // counterpart, so negating it first would overflow.
  EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(IntToString(2147483647), "2147483647");
  AnimationCurve curve;
  EXPECT_TRUE(curve.times.empty() && curve.out_tangents.empty());
}

}  // namespace
}  // namespace gxrender
