// Worker threads released once per run by a counting start signal; each pass
// posts one done token after it found the queue empty.
#include "object_tracker/worker_pool.h"

#include <utility>

#include "utils/log.h"

namespace dovoradad {
namespace tld {

void CountingSignal::post() {
  std::lock_guard<std::mutex> hold(mutex_);
  ++count_;
  condition_.notify_one();
}

void CountingSignal::wait() {
  std::unique_lock<std::mutex> hold(mutex_);
  condition_.wait(hold, [this] { return count_ > 0; });
  --count_;
}

void CountingSignal::drain() {
  std::lock_guard<std::mutex> hold(mutex_);
  while (count_ > 0) --count_;
}

WorkerPool::WorkerPool(int threadCount)
    : threadCount_(threadCount < 1 ? 1 : threadCount), arguments_(threadCount_) {}

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::start(const std::vector<void*>& parameters) {
  if (started_) return true;
  if (parameters.size() != static_cast<size_t>(threadCount_)) {
    DZ_LOGE("param num isnot equal to thread num\n");
    return false;
  }
  // A worker without a callback or parameter would end at once and never
  // post its done token, leaving run() waiting forever: refuse instead.
  for (void* parameter : parameters) {
    if (parameter == nullptr || callback_ == nullptr) {
      DZ_LOGE("multi thread process failed %p %p %p", static_cast<void*>(this), parameter,
              reinterpret_cast<void*>(callback_));
      return false;
    }
  }
  stop_ = false;
  threads_.clear();
  // Room for every worker before the first one runs: a request refused
  // between a worker's creation and its entry would leave it out of the
  // workers stop() releases and joins, and the pool's end waiting for it.
  threads_.reserve(static_cast<size_t>(threadCount_));
  for (int i = 0; i < threadCount_; ++i) {
    arguments_[i] = {i, this, parameters[i]};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &WorkerPool::threadMain, &arguments_[i]) != 0) {
      DZ_LOGE("multi thread process failed: cannot create worker %d", i);
      started_ = true;
      stop();
      return false;
    }
    threads_.push_back(thread);
  }
  started_ = true;
  return true;
}

void* WorkerPool::threadMain(void* argument) {
  Argument* arg = static_cast<Argument*>(argument);
  WorkerPool* pool = arg->pool;
  for (;;) {
    pool->startSignal_.wait();
    if (pool->stop_) break;
    // An exception leaving the thread's function would end the process.
    try {
      if (pool->work_ != nullptr)
        while (pool->callback_(arg->parameter)) {
        }
    } catch (...) {
      std::lock_guard<std::mutex> hold(pool->failureLock_);
      if (!pool->failure_) pool->failure_ = std::current_exception();
    }
    pool->doneSignal_.post();
  }
  return nullptr;
}

bool WorkerPool::run(std::deque<IndexRange>& queue) {
  if (!started_) return false;
  startSignal_.drain();
  doneSignal_.drain();
  work_ = &queue;
  for (int i = 0; i < threadCount_; ++i) startSignal_.post();
  for (int i = 0; i < threadCount_; ++i) doneSignal_.wait();
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> hold(failureLock_);
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
  return true;
}

void WorkerPool::stop() {
  if (!started_) return;
  stop_ = true;
  for (size_t i = 0; i < threads_.size(); ++i) startSignal_.post();
  for (pthread_t thread : threads_) pthread_join(thread, nullptr);
  threads_.clear();
  startSignal_.drain();
  doneSignal_.drain();
  started_ = false;
}

}  // namespace tld
}  // namespace dovoradad
