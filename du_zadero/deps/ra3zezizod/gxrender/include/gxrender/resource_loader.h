// Four worker threads that run queued asset loads first in, first out. The
// workers only call the load and completion functions they are given (which
// must not touch GL). Two mutexes, never held together: queue_mutex_ over the
// task list, table_mutex_ over the in-flight and result tables.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "gxrender/asset_status.h"

namespace gxrender {

class ResourceLoader {
 public:
  using LoadFunction = std::function<void*(void* source, int source_size)>;
  using CompleteFunction = std::function<bool(void* result, AssetStatus* status)>;
  static constexpr int kWorkerCount = 4;

  // Starts the workers; IsRunning() tells whether all four started.
  ResourceLoader();
  // Stops, then destroys queued tasks without running them.
  virtual ~ResourceLoader();
  ResourceLoader(const ResourceLoader&) = delete;
  ResourceLoader& operator=(const ResourceLoader&) = delete;

  // Starts four workers, only while none runs. When a thread cannot be
  // created the failure is reported, the started ones are stopped and false
  // comes back.
  bool Start();
  // Stops and joins the workers 0 to 3, then empties the results. Queued
  // tasks stay and run after the next Start.
  void Stop();
  bool IsRunning() const;

  // Marks (package, asset) in flight, clears the asset's ready flag, raises
  // its pending count, names it and appends the task; wakes one worker. The
  // task keeps `owner` (the asset, the source buffer) alive until it has run
  // or been dropped.
  void Enqueue(const std::string& package, const std::string& asset, void* source, int source_size,
               LoadFunction load, CompleteFunction complete, AssetStatus* status,
               std::shared_ptr<void> owner = nullptr);

  // When the package has a load queued or running: reports it, stops the
  // workers, drops the package's queued tasks (their data is about to be
  // freed) and starts again.
  void RestartIfLoading(const std::string& package);

  // Queries for the owner and for tests.
  bool IsProcessing(const std::string& package, const std::string& asset);
  bool FindResult(const std::string& package, const std::string& asset, void** result);
  size_t QueuedTaskCount();

  // Test hook: called before each worker thread is created; false makes the
  // creation fail as if the system refused the thread.
  static void SetThreadStartHookForTesting(bool (*hook)(int index));

 protected:
  // Guards the in-flight and result tables; owners guard their own tables
  // that loader threads write with it as well.
  std::mutex& processing_mutex() { return table_mutex_; }

 private:
  struct LoadTask {
    std::string package;
    std::string asset;
    void* source = nullptr;
    int source_size = 0;
    LoadFunction load;
    CompleteFunction complete;
    AssetStatus* status = nullptr;
    std::shared_ptr<void> owner;
  };
  using Key = std::pair<std::string, std::string>;

  void WorkerLoop();
  void RunTask(LoadTask& task);
  void JoinWorkers();

  std::list<LoadTask> tasks_;
  std::map<Key, bool> processing_;
  std::map<Key, void*> results_;
  std::mutex queue_mutex_;
  std::mutex table_mutex_;
  std::condition_variable wakeup_;
  std::atomic<bool> stop_{true};
  std::thread workers_[kWorkerCount];
  bool running_ = false;
};

}  // namespace gxrender
