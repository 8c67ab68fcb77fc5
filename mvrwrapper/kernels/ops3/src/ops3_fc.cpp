#include <algorithm>
#include <cstring>

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#endif

#include "dz/simd.h"
#include "mvr_gemm.h"
#include "mvr_op3_fc.h"
#include "mvr_op3_matrix.h"
#include "ops3_common.h"

namespace {

inline uint64_t round4(uint64_t v) { return (v + 3) / 4 * 4; }

// Size of the next panel when `left` padded rows remain: 64s first, then at
// most one each of 32, 16, 8 and 4.
inline uint64_t panel_rows(uint64_t left) {
  for (uint64_t p = 64; p > 4; p /= 2)
    if (left >= p) return p;
  return 4;
}

// out[r] = sum over k of w(k, r) * x(k) for W consecutive rows of a panel
// that holds `stride` weights per input k, one fused multiply-add per k in
// increasing order. Every lane keeps its own chain, so neither the vector
// width nor the rows taken together change a bit of the result.
template <int W>
void panel_product(const float* w, uint64_t stride, const float* x, uint64_t kp, float* out) {
#if defined(__AVX2__) && defined(__FMA__)
  if constexpr (W >= 8) {
    __m256 acc[W / 8];
    for (int v = 0; v < W / 8; ++v) acc[v] = _mm256_setzero_ps();
    for (uint64_t k = 0; k < kp; ++k) {
      const __m256 xv = _mm256_set1_ps(x[k]);
      const float* wk = w + k * stride;
      for (int v = 0; v < W / 8; ++v)
        acc[v] = _mm256_fmadd_ps(_mm256_loadu_ps(wk + 8 * v), xv, acc[v]);
    }
    for (int v = 0; v < W / 8; ++v) _mm256_storeu_ps(out + 8 * v, acc[v]);
    return;
  }
#endif
  float32x4_t acc[W / 4];
  for (int v = 0; v < W / 4; ++v) acc[v] = vdupq_n_f32(0.0f);
  for (uint64_t k = 0; k < kp; ++k) {
    const float32x4_t xv = vdupq_n_f32(x[k]);
    const float* wk = w + k * stride;
    for (int v = 0; v < W / 4; ++v) acc[v] = vfmaq_f32(acc[v], vld1q_f32(wk + 4 * v), xv);
  }
  for (int v = 0; v < W / 4; ++v) vst1q_f32(out + 4 * v, acc[v]);
}

// Rows a thread's share is cut by: a quarter of a full panel, so that a
// layer of one or two panels (64 or 128 outputs) still splits. Each part
// then streams only its rows' weights, which stay in its core's cache from
// one forward to the next.
constexpr uint64_t kShareRows = 16;

// Padded output rows [r0, r1) of one input row, r0 and r1 multiples of 4 (of
// kShareRows but at the end). Rows are found in their panels (64s first, then
// at most one each of 32, 16, 8 and 4; a panel of P rows from row `start`
// holds P weights per input k from packed + start * kp).
void fc_rows(const float* packed, const float* x, uint64_t kp, uint64_t np, uint64_t r0,
             uint64_t r1, float* dst) {
  uint64_t start = r0 / 64 * 64;  // r0 < np: at most the first tail panel
  while (start + panel_rows(np - start) <= r0) start += panel_rows(np - start);
  for (uint64_t r = r0; r < r1;) {
    const uint64_t p = panel_rows(np - start);
    const float* w = packed + start * kp + (r - start);
    const uint64_t end = std::min(start + p, r1);
    while (r < end) {
      const uint64_t width = panel_rows(end - r);
      switch (width) {
        case 64: panel_product<64>(w, p, x, kp, dst + r); break;
        case 32: panel_product<32>(w, p, x, kp, dst + r); break;
        case 16: panel_product<16>(w, p, x, kp, dst + r); break;
        case 8: panel_product<8>(w, p, x, kp, dst + r); break;
        default: panel_product<4>(w, p, x, kp, dst + r); break;
      }
      w += width;
      r += width;
    }
    start += p;
  }
}

struct FcTask {
  const float* packed;
  const float* x;
  uint64_t kp, np, r0, r1, n;
  float* dst;  // padded buffer or the output row itself
  float* out;  // output row, or null when dst is the output row
};

void fc_task(void* arg, int) {
  const FcTask* t = static_cast<const FcTask*>(arg);
  fc_rows(t->packed, t->x, t->kp, t->np, t->r0, t->r1, t->dst);
  if (t->out != nullptr && t->r0 < t->n)
    std::memcpy(t->out + t->r0, t->dst + t->r0, sizeof(float) * (std::min(t->r1, t->n) - t->r0));
}

size_t gemm_workspace(int mode, int g, int f, int l, int h) {
  switch (mode) {
    case 1: return static_cast<size_t>(mvr_sgemm_nn_workspace_size(1, g, h, f, f, h, h));
    case 2: return static_cast<size_t>(mvr_sgemm_nt_workspace_size(1, g, l, f, f, f, l));
    case 3: return static_cast<size_t>(mvr_sgemm_tn_workspace_size(1, f, h, g, f, h, h));
    default: return static_cast<size_t>(mvr_sgemm_tt_workspace_size(1, f, l, g, f, g, l));
  }
}

}  // namespace

extern "C" {

mvr_status mvr_fc_workspace_size(const mvr_kernel_context* ctx, const mvr_tensor_desc* input,
                                 const mvr_tensor_desc* weight, const mvr_tensor_desc* output,
                                 size_t* bytes) {
  if (ctx == nullptr || input == nullptr || weight == nullptr || output == nullptr ||
      bytes == nullptr)
    return MVR_INVALID_ARGUMENTS;
  *bytes = 0;
  if (!ops3::is_f32(input)) return MVR_INVALID_ARGUMENTS;
  const uint64_t k = input->dims[0], n = weight->dims[1];
  size_t size = sizeof(float) * round4(n);
  if (ctx->threads >= 2) size += sizeof(FcTask) * static_cast<size_t>(ctx->threads);
  if (k % 4 != 0) size += sizeof(float) * round4(k);
  *bytes = size;
  return MVR_SUCCESS;
}

mvr_status mvr_fc_packed_weight_size(const mvr_kernel_context* ctx,
                                     const mvr_tensor_desc* weight, size_t* bytes) {
  if (ctx == nullptr || weight == nullptr || bytes == nullptr || !ops3::is_f32(weight))
    return MVR_INVALID_ARGUMENTS;
  *bytes = 64 * ((weight->dims[1] + 3) / 4) * ((weight->dims[0] + 3) / 4);
  return MVR_SUCCESS;
}

mvr_status mvr_fc_pack_weights(const mvr_kernel_context* ctx, const mvr_tensor_desc* weight,
                               const float* weights, float* packed) {
  if (ctx == nullptr || weight == nullptr || weights == nullptr || packed == nullptr ||
      !ops3::is_f32(weight))
    return MVR_INVALID_ARGUMENTS;
  const uint64_t k = weight->dims[0], n = weight->dims[1];
  const uint64_t kp = round4(k), np = round4(n);
  float* dst = packed;
  for (uint64_t r0 = 0; r0 < np;) {
    const uint64_t p = panel_rows(np - r0);
    for (uint64_t kk = 0; kk < kp; ++kk)
      for (uint64_t r = 0; r < p; ++r)
        *dst++ = (kk < k && r0 + r < n) ? weights[(r0 + r) * k + kk] : 0.0f;
    r0 += p;
  }
  return MVR_SUCCESS;
}

mvr_status mvr_fc_forward(const mvr_kernel_context* ctx, const float* alpha,
                          const mvr_tensor_desc* input, const float* x, const mvr_tensor_desc* weight,
                          const float*, const float* packed, const float* bias, const float*,
                          const mvr_tensor_desc*, float* y, void* workspace) {
  if (!ops3::is_f32(input)) return MVR_NOT_IMPLEMENTED;
  const uint64_t k = input->dims[0], m = input->dims[1], n = weight->dims[1];
  const uint64_t kp = round4(k), np = round4(n);
  // Shares of kShareRows output rows; a product too small to share stays here.
  const uint64_t shares = (np + kShareRows - 1) / kShareRows;
  const int threads = ops3::pool_threads(ctx) < 2
                          ? 1
                          : mvr_split_parts(ctx, static_cast<int64_t>(shares),
                                            static_cast<int64_t>(kShareRows * kp));
  float* buffer = static_cast<float*>(workspace);
  FcTask* tasks = reinterpret_cast<FcTask*>(buffer + np);
  float* xpad = reinterpret_cast<float*>(tasks + (ctx != nullptr && ctx->threads >= 2 ? ctx->threads : 0));
  // Rows are written straight into the output when no padded row would spill.
  const bool direct = n % 4 == 0;
  for (uint64_t row = 0; row < m; ++row) {
    const float* xr = x + row * k;
    float* yr = y + row * n;
    if (k % 4 != 0) {
      std::memcpy(xpad, xr, sizeof(float) * k);
      std::memset(xpad + k, 0, sizeof(float) * (kp - k));
      xr = xpad;
    }
    if (threads < 2) {
      FcTask t{packed, xr, kp, np, 0, np, n, direct ? yr : buffer, direct ? nullptr : yr};
      fc_task(&t, 0);
      continue;
    }
    bool use[MVR_POOL_MAX_THREADS];
    for (int t = 0; t < threads; ++t) {
      int64_t first = 0, end = 0;
      mvr_split_range(static_cast<int64_t>(shares), threads, t, &first, &end);
      const uint64_t r0 = std::min(uint64_t(first) * kShareRows, np);
      const uint64_t r1 = std::min(uint64_t(end) * kShareRows, np);
      tasks[t] = FcTask{packed, xr, kp, np, r0, r1, n, direct ? yr : buffer, direct ? nullptr : yr};
      use[t] = r1 > r0;
    }
    const mvr_status st = ops3::run_records(ctx, fc_task, tasks, use, threads);
    if (st != MVR_SUCCESS) return st;
  }
  if (bias != nullptr) mvr_rows_axpby_f32(0, m, n, n, bias, y, alpha != nullptr ? *alpha : 1.0f, 1.0f);
  return MVR_SUCCESS;
}

mvr_status mvr_fc_type_check(const mvr_kernel_context* ctx, const mvr_tensor_desc* desc,
                             const void* unused) {
  if (ctx == nullptr || desc == nullptr || unused == nullptr) return MVR_INVALID_ARGUMENTS;
  return ops3::is_f32(desc) ? MVR_SUCCESS : MVR_NOT_SUPPORTED;
}

mvr_status mvr_matmul_workspace_size(const mvr_kernel_context* ctx, int32_t mode,
                                     const mvr_tensor_desc* a, const mvr_tensor_desc* b,
                                     const mvr_tensor_desc* output, size_t* bytes) {
  if (ctx == nullptr || a == nullptr || b == nullptr || output == nullptr || bytes == nullptr ||
      !ops3::is_f32(a))
    return MVR_INVALID_ARGUMENTS;
  // A mode without a product would leave the size unwritten; refuse it here
  // rather than let the caller size a workspace from garbage.
  if (mode < 1 || mode > 4) return MVR_INVALID_ARGUMENTS;
  *bytes = gemm_workspace(mode, static_cast<int>(a->dims[2]), static_cast<int>(a->dims[1]),
                          static_cast<int>(b->dims[2]), static_cast<int>(b->dims[1]));
  return MVR_SUCCESS;
}

mvr_status mvr_matmul_forward(const mvr_kernel_context*, int32_t mode, const mvr_tensor_desc* a,
                              const float* a_data, const mvr_tensor_desc* b, const float* b_data,
                              void* workspace, const mvr_tensor_desc* output, float* out) {
  if (!ops3::is_f32(a) || mode < 1 || mode > 4) return MVR_INVALID_ARGUMENTS;
  const int g = static_cast<int>(a->dims[2]), f = static_cast<int>(a->dims[1]);
  const int l = static_cast<int>(b->dims[2]), h = static_cast<int>(b->dims[1]);
  const uint64_t na = a->dims[3], nb = b->dims[3];
  const uint64_t batches = std::max(na, nb);
  const uint64_t a_step = (na == nb || na > nb) ? static_cast<uint64_t>(g) * f : 0;
  const uint64_t b_step = (na == nb || nb > na) ? static_cast<uint64_t>(l) * h : 0;
  const uint64_t c_step = output->dims[1] * output->dims[2];
  for (uint64_t i = 0; i < batches; ++i) {
    const float* A = a_data + i * a_step;
    const float* B = b_data + i * b_step;
    float* C = out + i * c_step;
    switch (mode) {
      case 1: mvr_sgemm_nn_api(1, g, h, f, f, A, h, B, 1.0f, 0.0f, workspace, h, C); break;
      case 2: mvr_sgemm_nt(1, g, l, f, f, A, f, B, 1.0f, 0.0f, workspace, l, C); break;
      case 3: mvr_sgemm_tn_api(1, f, h, g, f, A, h, B, 1.0f, 0.0f, workspace, h, C); break;
      default: mvr_sgemm_tt_api(1, f, l, g, f, A, g, B, 1.0f, 0.0f, workspace, l, C); break;
    }
  }
  return MVR_SUCCESS;
}

mvr_status mvr_bgemm_workspace_size(const mvr_kernel_context* ctx, int32_t count,
                                    const mvr_tensor_desc* const* inputs,
                                    const mvr_tensor_desc* output, size_t* bytes) {
  if (ctx == nullptr || count != 2 || inputs == nullptr || inputs[0] == nullptr ||
      inputs[1] == nullptr || output == nullptr || bytes == nullptr || !ops3::is_f32(inputs[0]))
    return MVR_INVALID_ARGUMENTS;
  const int m = static_cast<int>(inputs[0]->dims[2]), k = static_cast<int>(inputs[0]->dims[1]);
  const int n = static_cast<int>(inputs[1]->dims[1]);
  *bytes = static_cast<size_t>(mvr_sgemm_nn_workspace_size(1, m, n, k, k, n, n));
  return MVR_SUCCESS;
}

mvr_status mvr_bgemm_forward(const mvr_kernel_context*, int32_t count, const mvr_tensor_desc* const* inputs,
                             const float* const* data, void* workspace, const mvr_tensor_desc* output,
                             float* out) {
  // Fewer than two inputs would read past the caller's arrays.
  if (count != 2) return MVR_INVALID_ARGUMENTS;
  const mvr_tensor_desc* a = inputs[0];
  const mvr_tensor_desc* b = inputs[1];
  if (!ops3::is_f32(a)) return MVR_INVALID_ARGUMENTS;
  const int m = static_cast<int>(a->dims[2]), k = static_cast<int>(a->dims[1]);
  const int n = static_cast<int>(b->dims[1]);
  const uint64_t a_step = a->dims[1] * a->dims[2], b_step = b->dims[1] * b->dims[2];
  const uint64_t c_step = output->dims[1] * output->dims[2];
  for (uint64_t i = 0; i < a->dims[3]; ++i)
    mvr_sgemm_nn_api(1, m, n, k, k, data[0] + i * a_step, n, data[1] + i * b_step, 1.0f, 0.0f,
                     workspace, n, out + i * c_step);
  return MVR_SUCCESS;
}

}  // extern "C"
