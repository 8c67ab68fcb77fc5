#include <cstdint>
#include <cstring>

#include "mvr_op_pad_planes.h"

namespace {

void pad_range(const float* src, int H, int W, int first, int end, int L, int R, int B, int T, float* dst) {
  const int64_t row = static_cast<int64_t>(W) + L + R;
  const int rows_kept = H + (B < 0 ? B : 0);
  const int values_kept = W + (R < 0 ? R : 0);
  const int64_t out_rows = static_cast<int64_t>(T) + rows_kept + (B > 0 ? B : 0);
  for (int p = first; p < end; ++p) {
    const float* s = src + static_cast<int64_t>(p) * H * W;
    float* d = dst + static_cast<int64_t>(p) * out_rows * row;
    std::memset(d, 0, sizeof(float) * static_cast<size_t>(T * row));
    d += T * row;
    for (int h = 0; h < rows_kept; ++h, d += row) {
      std::memset(d, 0, sizeof(float) * static_cast<size_t>(L));
      if (values_kept > 0) std::memcpy(d + L, s + static_cast<int64_t>(h) * W, sizeof(float) * values_kept);
      if (R > 0) std::memset(d + L + values_kept, 0, sizeof(float) * static_cast<size_t>(R));
    }
    if (B > 0) std::memset(d, 0, sizeof(float) * static_cast<size_t>(B * row));
  }
}

struct PadTask {
  const float* src;
  int H, W, first, end, L, R, B, T;
  float* dst;
  static void run(void* argument, int) {
    const PadTask* t = static_cast<const PadTask*>(argument);
    pad_range(t->src, t->H, t->W, t->first, t->end, t->L, t->R, t->B, t->T, t->dst);
  }
};

}  // namespace

extern "C" {

void mvr_pad_planes_f32(const float* src, int H, int W, int P, int L, int R, int B, int T, float* dst) {
  pad_range(src, H, W, 0, P, L, R, B, T, dst);
}

mvr_status mvr_pad_planes_threaded(smtl_pool* pool, int threads, const float* src, int H, int W, int P, int L, int R,
                                   int B, int T, float* dst, void*) {
  if (pool == nullptr || threads < 1 || threads > MVR_POOL_MAX_THREADS) return MVR_INVALID_ARGUMENTS;
  const int per = (P + threads - 1) / threads;
  const int fewer = threads * per - P;  // the first `fewer` tasks take one plane less
  PadTask tasks[MVR_POOL_MAX_THREADS];
  int first = 0;
  mvr_status status = MVR_SUCCESS;
  for (int t = 0; t < threads && status == MVR_SUCCESS; ++t) {
    const int count = t < fewer ? per - 1 : per;
    tasks[t] = {src, H, W, first, first + count, L, R, B, T, dst};
    first += count;
    status = smtl_add_task(pool, &PadTask::run, &tasks[t]);
  }
  const mvr_status ran = smtl_run(pool);
  const mvr_status waited = smtl_wait(pool);
  if (status != MVR_SUCCESS) return status;
  return ran != MVR_SUCCESS ? ran : waited;
}

}  // extern "C"
