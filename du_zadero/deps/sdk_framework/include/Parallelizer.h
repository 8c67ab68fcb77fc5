// A small fixed pool of worker threads that runs one job at a time: the job's
// function is called once for every task index 0 .. threads - 1 and `run`
// returns when every call has returned. Jobs run one after another; `run` must
// not be called from two threads at once nor from inside a job's function.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class Parallelizer {
 public:
  static constexpr int kMaxThreads = 16;

  struct Job {
    void (*function)(int task, void* user) = nullptr;
    void* user = nullptr;
    bool valid = false;  // set by the pool on its own copy; callers leave it false
  };

  // threads = min(count, 16); a count below 1 is taken as 1.
  explicit Parallelizer(int count);
  // Stops and joins the workers that started.
  ~Parallelizer();
  Parallelizer(const Parallelizer&) = delete;
  Parallelizer& operator=(const Parallelizer&) = delete;

  // Calls job.function(t, job.user) once for each t in 0 .. threads - 1 and
  // waits for all of them. With no worker running (none could be started)
  // the calls are made on the caller's thread, in the same index order.
  void run(const Job& job);

  // Workers that could be started (threads when all could).
  int started() const { return started_; }

  const int threads;

 private:
  static void worker(Parallelizer* thiz, int id);

  int start_results[kMaxThreads] = {};
  std::thread workers[kMaxThreads];
  int started_ = 0;

  int remaining = 0;
  std::condition_variable done_condition;
  std::mutex done_mutex;

  std::condition_variable task_condition;
  std::mutex task_mutex;
  int pending = 0;
  bool stop = false;

  Job job;
};
