// Runs a check where a thread still inside a call finds the library when the
// application exits: after the C++ runtime has destroyed every static object.
// For a death-test child: RunAfterStaticDestruction never returns, and the
// child's exit status is the check's result (0 for sound).
#ifndef DZ_TEST_AFTER_STATIC_DESTRUCTION_H
#define DZ_TEST_AFTER_STATIC_DESTRUCTION_H

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>

namespace dz_test {
namespace {

// Plain values only: nothing here is destroyed at exit. One set per test file.
int (*g_check)() = nullptr;
std::atomic<int> g_stage{0};  // 1 first run done, 2 exit reached, 3 second run done
std::atomic<int> g_result{0};

void WaitForStage(int stage) {
  while (g_stage.load() < stage) sched_yield();
}

// The check runs on a thread of its own, as a camera thread would: once while
// the application runs (what it uses is made then), and once more when the
// exiting thread has destroyed the statics (its own thread-locals too).
void* CheckThread(void*) {
  g_result.store(g_check());
  g_stage.store(1);
  WaitForStage(2);
  g_result.store(g_check());
  g_stage.store(3);
  return nullptr;
}

// The program's destructor functions run after exit() has run every static
// object's destructor (those of the shared libraries too).
__attribute__((destructor)) void RunPendingCheck() {
  if (g_stage.load() != 1) return;
  g_stage.store(2);
  WaitForStage(3);
  std::_Exit(g_result.load());
}

// A failure of the first run ends the child with 100 + its code.
[[noreturn]] void RunAfterStaticDestruction(int (*check)()) {
  g_check = check;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, CheckThread, nullptr) != 0) std::_Exit(99);
  pthread_detach(thread);
  WaitForStage(1);
  if (g_result.load() != 0) std::_Exit(100 + g_result.load());
  std::exit(0);
}

}  // namespace
}  // namespace dz_test

#endif  // DZ_TEST_AFTER_STATIC_DESTRUCTION_H
