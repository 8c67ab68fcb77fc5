// Whether another thread of the process waits: how a test knows, without a
// clock, that a thread has reached a lock it cannot take.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace dz_test {

// The calling thread's kernel id.
inline long CurrentThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

// True while the thread sleeps (waits on a lock or a condition).
inline bool ThreadSleeping(long tid) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/task/%ld/stat", tid);
  FILE* file = std::fopen(path, "r");
  if (!file) return false;
  char text[512] = {};
  const size_t n = std::fread(text, 1, sizeof(text) - 1, file);
  std::fclose(file);
  text[n] = '\0';
  const char* end = std::strrchr(text, ')');  // the thread's name may hold spaces
  return end && end[1] == ' ' && end[2] == 'S';
}

// Waits until the thread is seen asleep on several reads in a row, a
// millisecond apart: a thread blocked on a lock it cannot take stays asleep,
// while one that only paused on another lock on its way (an allocator's) is
// soon seen running again.
inline void WaitUntilThreadBlocks(long tid) {
  int asleep = 0;
  while (asleep < 5) {
    asleep = ThreadSleeping(tid) ? asleep + 1 : 0;
    usleep(1000);
  }
}

}  // namespace dz_test
