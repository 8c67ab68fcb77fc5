// Small pieces shared by the convolution drivers: rounding, records kept in
// the workspace at any byte address, and task submission that survives a
// pool refusing a task.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "mvr_status.h"
#include "mvr_thread_pool.h"

namespace conv2d {

inline int round_up4(int x) { return (x + 3) & ~3; }
inline int64_t round_up4(int64_t x) { return (x + 3) & ~int64_t{3}; }

inline char* byte_offset(void* base, int64_t bytes) { return static_cast<char*>(base) + bytes; }
inline float* float_at(void* base, int64_t bytes) {
  return reinterpret_cast<float*>(byte_offset(base, bytes));
}

// Records live in the caller's workspace after float regions of any length,
// so they are copied in and out rather than dereferenced in place.
template <class T>
inline void store_record(void* at, const T& value) {
  static_assert(std::is_trivially_copyable<T>::value, "records are copied bytewise");
  std::memcpy(at, &value, sizeof(T));
}
template <class T>
inline T load_record(const void* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

// The tile walk of the packed-product convolution over a padded input:
// tiles of at most R_t input rows x C_t input columns (12 x 12 outputs),
// row-major, consecutive tiles overlapping by the kernel extent minus the
// stride. visit(y0, x0, oy0, ox0, r, c) gets each tile's input origin (padded
// coordinates), output origin and covered input rows and columns. A tile may
// have no output (N or Q of 0); its output origin then already belongs to
// the next row of tiles.
template <class Visit>
void walk_tiles(int x_first, int x_limit, int y_first, int y_limit, int W_out, int R_t, int C_t,
                int E_h, int E_w, int S_h, int S_w, Visit visit) {
  int y0 = y_first, x0 = x_first, oy0 = 0, ox0 = 0;
  while (y0 + E_h - S_h < y_limit) {
    const int r = std::min(y_limit - y0, R_t);
    const int c = std::min(x_limit - x0, C_t);
    visit(y0, x0, oy0, ox0, r, c);
    if (x0 + c < x_limit) {
      x0 += c + S_w - E_w;
    } else {
      x0 = x_first;
      y0 += r + S_h - E_h;
    }
    ox0 += (c + S_w - E_w) / S_w;
    if (ox0 >= W_out) {
      ox0 = 0;
      oy0 += (r + S_h - E_h) / S_h;
    }
  }
}

// One batch on the static pool. A task the pool refuses runs on this thread
// after the batch, as worker 0 (whose slices are free once the batch is
// done); past the deferred list's room it runs at once, while the workers
// are still idle (a task never depends on another of its own batch).
class StaticBatch {
 public:
  explicit StaticBatch(smtl_pool* pool) : pool_(pool) {}
  void add(mvr_task_fn fn, void* argument) {
    if (smtl_add_task(pool_, fn, argument) == MVR_SUCCESS) return;
    if (refused_count_ < MVR_POOL_MAX_THREADS) {
      refused_[refused_count_++] = Task{fn, argument};
    } else {
      fn(argument, 0);
    }
  }
  // 12 when the pool failed to run or finish the batch.
  mvr_status finish() {
    const mvr_status ran = smtl_run(pool_);
    const mvr_status waited = smtl_wait(pool_);
    if (ran != MVR_SUCCESS || waited != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
    for (int i = 0; i < refused_count_; ++i) refused_[i].fn(refused_[i].argument, 0);
    refused_count_ = 0;
    return MVR_SUCCESS;
  }

 private:
  struct Task {
    mvr_task_fn fn;
    void* argument;
  };
  smtl_pool* pool_;
  Task refused_[MVR_POOL_MAX_THREADS];
  int refused_count_ = 0;
};

// Adds a task to the dynamic pool; a refused one runs here as worker 0 once
// every task added before it has finished. 12 when that wait failed.
inline mvr_status dynamic_add(dmtl_pool* pool, mvr_task_fn fn, void* argument) {
  if (dmtl_add_task(pool, fn, argument) == MVR_SUCCESS) return MVR_SUCCESS;
  if (dmtl_wait(pool) != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
  fn(argument, 0);
  return MVR_SUCCESS;
}

inline mvr_status dynamic_wait(dmtl_pool* pool) {
  return dmtl_wait(pool) == MVR_SUCCESS ? MVR_SUCCESS : MVR_FAILED_EXECUTION;
}

}  // namespace conv2d
