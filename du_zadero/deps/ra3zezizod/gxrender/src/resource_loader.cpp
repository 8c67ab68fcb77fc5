/*
 * Runs asset loads on a fixed set of worker threads. Enqueue queues a task; a worker takes it,
 * calls its load and complete functions, and files the result under the package and asset names.
 * One mutex guards the queue and another the processing and result tables, and the two are never
 * held together here. Stop leaves queued tasks in place, so a later Start carries on with them.
 */
#include "gxrender/resource_loader.h"

#include <exception>
#include <system_error>

#include "gxrender/report.h"

namespace gxrender {

namespace {
std::atomic<bool (*)(int)> g_thread_start_hook{nullptr};
}

void ResourceLoader::SetThreadStartHookForTesting(bool (*hook)(int)) { g_thread_start_hook.store(hook); }

ResourceLoader::ResourceLoader() { Start(); }

ResourceLoader::~ResourceLoader() {
  Stop();
  std::lock_guard<std::mutex> lock(queue_mutex_);
  tasks_.clear();
}

bool ResourceLoader::Start() {
  // Cleared before any thread exists, since WorkerLoop exits at once if it sees the flag set.
  stop_.store(false);
  for (int i = 0; i < kWorkerCount; ++i) {
    try {
      bool (*hook)(int) = g_thread_start_hook.load();
      // A hook that returns false takes the same path as a real thread creation failure.
      if (hook && !hook(i)) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      workers_[i] = std::thread(&ResourceLoader::WorkerLoop, this);
    } catch (const std::exception& e) {
      // Thrown out of the owner's constructor this would end the process.
      GX3D_REPORT("==== de3rido error ==== ResourceLoader thread %d failed to start: %s", i, e.what());
      // Joins the workers that did start, so none outlives a failed Start.
      Stop();
      return false;
    }
  }
  running_ = true;
  return true;
}

// Waits for tasks already running to finish. Must not be called from a worker, because a thread
// cannot join itself.
void ResourceLoader::JoinWorkers() {
  {
    // Taking the lock orders the flag before any waiter's check.
    std::lock_guard<std::mutex> lock(queue_mutex_);
    stop_.store(true);
  }
  wakeup_.notify_all();
  for (std::thread& w : workers_) {
    // Skips slots never started or already joined, which allows repeated stops.
    if (w.joinable()) w.join();
  }
  running_ = false;
}

void ResourceLoader::Stop() {
  JoinWorkers();
  std::lock_guard<std::mutex> lock(table_mutex_);
  // Cleared after the join, when no worker can add another entry.
  results_.clear();
}

bool ResourceLoader::IsRunning() const { return running_; }

void ResourceLoader::Enqueue(const std::string& package, const std::string& asset, void* source,
                             int source_size, LoadFunction load, CompleteFunction complete,
                             AssetStatus* status, std::shared_ptr<void> owner) {
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    // Marked before the task is queued; otherwise a fast worker could erase the mark before it was
    // set.
    processing_[Key(package, asset)] = true;
  }
  status->ready = false;
  // Raised before the push so that the worker's decrement cannot come first. status is a raw
  // pointer and must stay valid until the task has run or been dropped.
  status->pending.fetch_add(1);
  status->name = asset;
  LoadTask task{package, asset, source, source_size, std::move(load), std::move(complete), status, std::move(owner)};
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    tasks_.push_back(std::move(task));
  }
  wakeup_.notify_one();
}

void ResourceLoader::WorkerLoop() {
  if (stop_.load()) return;
  for (;;) {
    LoadTask task;
    {
      std::unique_lock<std::mutex> lock(queue_mutex_);
      // The predicate covers spurious wakeups and tasks queued before the wait began.
      wakeup_.wait(lock, [this] { return stop_.load() || !tasks_.empty(); });
      // Stopping wins over waiting work, which stays in the queue.
      if (stop_.load()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs without the queue lock, so workers load in parallel and callers can keep queueing.
    RunTask(task);
    if (stop_.load()) return;
  }
}

void ResourceLoader::RunTask(LoadTask& task) {
  void* result = nullptr;
  bool ok = false;
  // Any exception from the caller's functions (an empty one throws
  // std::bad_function_call) counts as a failed load instead of ending the
  // process on this thread.
  try {
    result = task.load(task.source, task.source_size);
    // Also called when load returned null; its return value alone decides success.
    ok = task.complete(result, task.status);
  } catch (...) {
    ok = false;
  }
  if (ok) {
    task.status->pending.fetch_sub(1, std::memory_order_acq_rel);
    try {
      task.status->RunPendingCallbacks();
    } catch (...) {
      // The asset's follow-up work did not happen: keep it not ready.
      task.status->pending.fetch_add(1, std::memory_order_acq_rel);
      ok = false;
    }
  }
  if (!ok) {
    GX3D_REPORT("==== de3rido error ==== AsyncLoad pak %s Asset %s failed", task.package.c_str(),
                task.asset.c_str());
  }
  std::lock_guard<std::mutex> lock(table_mutex_);
  processing_.erase(Key(task.package, task.asset));
  // Failures are recorded too, so a found result means the task finished, not that it succeeded.
  // The mark and the result change under one lock, so no reader sees the task in neither table.
  results_[Key(task.package, task.asset)] = result;
}

void ResourceLoader::RestartIfLoading(const std::string& package) {
  Key found;
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    // The empty asset name sorts before any other, so this lands on the package's first entry:
    // with (a, x) and (b, m), searching for b finds (b, m).
    auto it = processing_.lower_bound(Key(package, std::string()));
    if (it == processing_.end() || it->first.first != package) return;
    found = it->first;
  }
  GX3D_REPORT("==== de3rido error ==== Resource %s %s is processing, need restart the threads",
              found.first.c_str(), found.second.c_str());
  // Blocks until running tasks end, and clears the stored results of every package.
  Stop();
  // The package's data and assets are freed after this returns: its queued
  // tasks must never run.
  std::list<LoadTask> dropped;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      auto next = std::next(it);
      // Moves the node without copying the task. next was taken beforehand because it now belongs
      // to dropped.
      if (it->package == package) dropped.splice(dropped.end(), tasks_, it);
      it = next;
    }
  }
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    for (const LoadTask& t : dropped) processing_.erase(Key(t.package, t.asset));
  }
  Start();
}

bool ResourceLoader::IsProcessing(const std::string& package, const std::string& asset) {
  std::lock_guard<std::mutex> lock(table_mutex_);
  return processing_.count(Key(package, asset)) != 0;
}

bool ResourceLoader::FindResult(const std::string& package, const std::string& asset, void** result) {
  std::lock_guard<std::mutex> lock(table_mutex_);
  auto it = results_.find(Key(package, asset));
  if (it == results_.end()) return false;
  if (result) *result = it->second;
  return true;
}

size_t ResourceLoader::QueuedTaskCount() {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return tasks_.size();
}

}  // namespace gxrender
