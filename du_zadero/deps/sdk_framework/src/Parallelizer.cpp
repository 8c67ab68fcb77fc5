/*
 * Runs a job on a fixed set of threads, calling its function once for each index from threads - 1
 * down to 0. run publishes the job and blocks until all calls have returned. Workers draw indices
 * from pending under task_mutex and count completions in remaining under done_mutex, so a thread
 * may serve several indices when others failed to start. Only one run may be active at a time, as
 * there is a single job slot.
 */
#include "Parallelizer.h"

#include <algorithm>
#include <system_error>

#include "imgbase_assert.h"
#include "utils/log.h"

Parallelizer::Parallelizer(int count)
    : threads(std::min(std::max(count, 1), kMaxThreads)) {
  for (int i = 0; i < threads; ++i) {
    try {
      workers[i] = std::thread(&Parallelizer::worker, this, i);
      start_results[i] = 0;
      ++started_;
    } catch (const std::system_error& e) {
      start_results[i] = e.code().value() != 0 ? e.code().value() : -1;
      DZ_LOGE("Parallelizer: worker %d of %d could not start: %s", i, threads, e.what());
    }
  }
}

Parallelizer::~Parallelizer() {
  {
    std::lock_guard<std::mutex> lock(task_mutex);
    stop = true;
  }
  task_condition.notify_all();
  for (int i = 0; i < threads; ++i)
    if (workers[i].joinable()) workers[i].join();
}

void Parallelizer::run(const Job& in) {
  IMGBASE_ASSERT(in.valid == false, "_job.valid == false");
  // With no worker alive, the caller's thread does all the calls itself.
  if (started_ == 0) {
    for (int t = threads - 1; t >= 0; --t)
      if (in.function != nullptr) in.function(t, in.user);
    return;
  }
  {
    // remaining must be set before pending is, or a quick worker would decrement a stale count.
    std::lock_guard<std::mutex> lock(done_mutex);
    remaining = threads;
  }
  {
    // The job is written under the task mutex the workers take it under.
    std::lock_guard<std::mutex> lock(task_mutex);
    job = in;
    job.valid = true;
    pending = threads;
  }
  task_condition.notify_all();
  std::unique_lock<std::mutex> lock(done_mutex);
  done_condition.wait(lock, [this] { return remaining == 0; });
}

void Parallelizer::worker(Parallelizer* thiz, int id) {
  IMGBASE_ASSERT(id < thiz->threads, "id < thiz->threads");
  for (;;) {
    int t = 0;
    Job current;
    {
      std::unique_lock<std::mutex> lock(thiz->task_mutex);
      thiz->task_condition.wait(lock, [thiz] { return thiz->stop || thiz->pending != 0; });
      // stop wins over pending indices, which are then abandoned.
      if (thiz->stop) return;
      t = thiz->pending - 1;
      thiz->pending = t;
      current = thiz->job;
    }
    IMGBASE_ASSERT(current.valid, "thiz->job.valid");
    if (current.function != nullptr) current.function(t, current.user);
    std::lock_guard<std::mutex> lock(thiz->done_mutex);
    if (--thiz->remaining == 0) thiz->done_condition.notify_one();
  }
}
