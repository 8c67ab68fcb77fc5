// Readiness of a loadable asset: a count of loads in flight, a latched ready
// answer and completion callbacks run by the loader after a successful load.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace gxrender {

// Assets held by shared pointers are co-owned by their queued loads.
class AssetStatus : public std::enable_shared_from_this<AssetStatus> {
 public:
  AssetStatus() = default;
  AssetStatus(const AssetStatus&) = delete;
  AssetStatus& operator=(const AssetStatus&) = delete;
  // Remaining callbacks are destroyed without being run.
  virtual ~AssetStatus();

  // Latched: once pending was seen at 0 this stays true until the next queueing.
  virtual bool IsReady();
  virtual void Reserved() {}
  // Runs and removes the callbacks in insertion order under callbackMutex. A
  // callback that throws (an empty one throws std::bad_function_call) is
  // removed and the exception passes on; later callbacks stay queued.
  virtual void RunPendingCallbacks();

  std::string name;
  std::string package;
  bool ready = true;
  bool allowAsync = true;
  std::atomic<int32_t> pending{0};
  std::mutex callbackMutex;
  std::list<std::function<void()>> callbacks;
};

}  // namespace gxrender
