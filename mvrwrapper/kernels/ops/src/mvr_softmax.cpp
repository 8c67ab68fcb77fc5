// Softmax, Normalize and the moving average.
#include <cfloat>
#include <cmath>
#include <vector>

#include "mvr_guard.h"
#include "mvr_op_softmax.h"
#include "mvr_op_split.h"
#include "mvr_vec_math.h"

namespace {

// Bytes counted per thread for a task record in the softmax workspace.
constexpr size_t kSoftmaxTaskRecordBytes = 32;

// Along dims[2]: positions [i0, i1) of every outer index.
void softmax_axis(int64_t outer, int64_t n, int64_t inner, int64_t i0, int64_t i1, bool subtract, const float* x,
                  float* ws, float* y, float alpha, float beta) {
  // The n values of one softmax lie inner apart: with inner 6 and n 3, position i uses base + i,
  // base + i + 6 and base + i + 12. Calls with separate position ranges therefore touch separate
  // elements of ws and y.
  for (int64_t o = 0; o < outer; ++o) {
    const int64_t base = o * n * inner;
    for (int64_t i = i0; i < i1; ++i) {
      const float* src = x + base + i;
      // Taking the maximum off makes the largest exponent 0, so expf cannot overflow, and the
      // common factor cancels in the division. Inputs 1000 and 999 become 0 and -1, giving about
      // 0.731 and 0.269.
      if (subtract) {
        float m = src[0];
        for (int64_t k = 1; k < n; ++k)
          if (src[k * inner] > m) m = src[k * inner];
        float* d = ws + base + i;
        for (int64_t k = 0; k < n; ++k) d[k * inner] = src[k * inner] - m;
        src = d;
      }
      float s = 0.0f;
      float* out = y + base + i;
      if (beta == 0.0f) {
        // The output is not read, so it holds the exponentials between the
        // two passes (the same values a second expf would give).
        for (int64_t k = 0; k < n; ++k) {
          const float e = expf(src[k * inner]);
          out[k * inner] = e;
          s = s + e;
        }
        for (int64_t k = 0; k < n; ++k) out[k * inner] = (alpha * out[k * inner]) / s;
        continue;
      }
      // The beta term still needs the old output, so the exponentials cannot be parked there and
      // are computed again in the second pass.
      for (int64_t k = 0; k < n; ++k) s = s + expf(src[k * inner]);
      for (int64_t k = 0; k < n; ++k) out[k * inner] = (alpha * expf(src[k * inner])) / s + beta * out[k * inner];
    }
  }
}

// Over one whole row of length L, cut into T chunks that each reduce their own
// part; the partial results are combined in chunk order.
mvr_status softmax_row_split(const mvr_kernel_context* ctx, int T, int64_t L, bool subtract, const float* x,
                             float* ws, float* y) {
  // One slot per chunk, written only by the task that holds the chunk and read after the split has
  // returned, so no lock is needed.
  std::vector<float> part(static_cast<size_t>(T));
  // Bounds depend only on L, T and t, so every pass cuts the row at the same places whichever
  // thread runs a chunk.
  const auto chunk = [&](int64_t t, int64_t* first, int64_t* end) { mvr_split_range(L, T, static_cast<int>(t), first, end); };
  const float* src = x;
  mvr_status s = MVR_SUCCESS;
  if (subtract) {
    s = mvr_ops::run_split(ctx, T, [&](int64_t t0, int64_t t1) {
      for (int64_t t = t0; t < t1; ++t) {
        int64_t a, b;
        chunk(t, &a, &b);
        // Four running maxima, then the leftovers one by one. A NaN fails the comparison and is
        // passed over.
        float lane[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
        int64_t i = a;
        for (; i + 4 <= b; i += 4)
          for (int l = 0; l < 4; ++l) lane[l] = x[i + l] > lane[l] ? x[i + l] : lane[l];
        float m = lane[0];
        for (int l = 1; l < 4; ++l) m = lane[l] > m ? lane[l] : m;
        for (; i < b; ++i) m = x[i] > m ? x[i] : m;
        part[static_cast<size_t>(t)] = m;
      }
    }, L / T);
    if (s != MVR_SUCCESS) return s;
    float m = -FLT_MAX;
    for (int t = 0; t < T; ++t) m = part[static_cast<size_t>(t)] > m ? part[static_cast<size_t>(t)] : m;
    // The shift needs the maximum of the whole row, so it cannot start until all the chunks have
    // been reduced.
    s = mvr_ops::run_split(ctx, T, [&](int64_t t0, int64_t t1) {
      for (int64_t t = t0; t < t1; ++t) {
        int64_t a, b;
        chunk(t, &a, &b);
        for (int64_t i = a; i < b; ++i) ws[i] = x[i] - m;
      }
    }, L / T);
    if (s != MVR_SUCCESS) return s;
    src = ws;
  }
  s = mvr_ops::run_split(ctx, T, [&](int64_t t0, int64_t t1) {
    for (int64_t t = t0; t < t1; ++t) {
      int64_t a, b;
      chunk(t, &a, &b);
      mvr_vec_exp_f32(static_cast<int>(b - a), src + a, y + a);
      float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      int64_t i = a;
      for (; i + 4 <= b; i += 4)
        for (int l = 0; l < 4; ++l) lane[l] = lane[l] + y[i + l];
      // The lanes are added in a fixed order and the leftovers after them, because float addition
      // rounds differently in another order.
      float sum = ((lane[0] + lane[1]) + lane[2]) + lane[3];
      for (; i < b; ++i) sum = sum + y[i];
      part[static_cast<size_t>(t)] = sum;
    }
  }, L / T);
  if (s != MVR_SUCCESS) return s;
  float total = 0.0f;
  // Adding in chunk order, not in order of completion, gives the same total on each run with the
  // same T.
  for (int t = 0; t < T; ++t) total = total + part[static_cast<size_t>(t)];
  // The exponentials are already in y, so one scaling by the reciprocal finishes the row. Alpha
  // and beta play no part here; the caller takes this path only when they are close to 1 and 0.
  const float q = 1.0f / total;
  return mvr_ops::run_split(ctx, T, [&](int64_t t0, int64_t t1) {
    for (int64_t t = t0; t < t1; ++t) {
      int64_t a, b;
      chunk(t, &a, &b);
      mvr_vec_scale_f32(static_cast<size_t>(b - a), y + a, y + a, q);
    }
  }, L / T);
}

}  // namespace

extern "C" {

// Room for a shifted copy of the whole input, plus task records when there are two or more
// threads. For 1000 floats and 4 threads that is 4000 + 4 * 32 = 4128 bytes.
mvr_status mvr_softmax_workspace_size(const mvr_kernel_context* ctx, int32_t, int32_t, const mvr_tensor_desc* in,
                                      const mvr_tensor_desc* out, size_t* bytes) {
  if (ctx == nullptr || in == nullptr || out == nullptr || bytes == nullptr) return MVR_INVALID_ARGUMENTS;
  if (in->data_type != out->data_type || in->ndims != out->ndims) return MVR_INVALID_ARGUMENTS;
  for (uint64_t i = 0; i < in->ndims && i < MVR_MAX_DIMS; ++i)
    if (in->dims[i] != out->dims[i]) return MVR_INVALID_ARGUMENTS;
  size_t size = mvr_data_type_size(in->data_type) * in->count;
  if (ctx->threads >= 2) size += static_cast<size_t>(ctx->threads) * kSoftmaxTaskRecordBytes;
  *bytes = size;
  return MVR_SUCCESS;
}

// Axis kind 1 normalises along dims[2] separately at each position; kind 0 normalises all the
// values of an image together.
static mvr_status softmax_forward(const mvr_kernel_context* ctx, int32_t subtract,
                                  int32_t axis_kind, const float* alpha_ptr,
                                  const mvr_tensor_desc* in, const float* x, const float* beta_ptr,
                                  const mvr_tensor_desc*, float* y, void* workspace) {
  if ((subtract != 0 && subtract != 1) || (axis_kind != 0 && axis_kind != 1)) return MVR_NOT_SUPPORTED;
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_IMPLEMENTED;
  // Only the subtracting form writes to the workspace, so null is accepted otherwise.
  if (subtract == 1 && workspace == nullptr) return MVR_INVALID_ARGUMENTS;
  const float alpha = alpha_ptr == nullptr ? 1.0f : *alpha_ptr;
  const float beta = beta_ptr == nullptr ? 0.0f : *beta_ptr;
  float* ws = static_cast<float*>(workspace);
  const int64_t inner = static_cast<int64_t>(in->dims[0] * in->dims[1]);
  const int64_t n = static_cast<int64_t>(in->dims[2]), outer = static_cast<int64_t>(in->dims[3]);
  if (axis_kind == 1) {
    // A softmax over the innermost values of a reshaped blob (the classes of
    // each prior box) has one position per outer index and many outer
    // indices: those are split then, or the whole layer would run on the
    // calling thread.
    if (outer > inner) {
      // The pointers are moved to the first outer index of the range and softmax_axis counts from
      // zero again. A null workspace is passed on as null, without an offset.
      return mvr_ops::run_split(ctx, outer, [&](int64_t o0, int64_t o1) {
        const int64_t at = o0 * n * inner;
        softmax_axis(o1 - o0, n, inner, 0, inner, subtract == 1, x + at, ws == nullptr ? nullptr : ws + at,
                     y + at, alpha, beta);
      }, inner * n * 4);
    }
    // Here the positions are split and the pointers stay put, because softmax_axis applies i0 and
    // i1 inside every outer index.
    return mvr_ops::run_split(ctx, inner, [&](int64_t i0, int64_t i1) {
      softmax_axis(outer, n, inner, i0, i1, subtract == 1, x, ws, y, alpha, beta);
    }, outer * n * 4);
  }
  const int64_t L = inner * n;
  const int T = mvr_ops::worker_count(ctx);
  // The chunked path has no alpha or beta, so it is used only when both are within 1e-5 of 1 and
  // 0.
  const bool plain = std::fabs(static_cast<double>(alpha) - 1.0) < 1e-5 && std::fabs(static_cast<double>(beta)) < 1e-5;
  if (T < 2 || !plain) {
    const float* src = x;
    if (subtract == 1) {
      mvr_row_sub_max_f32(0, static_cast<int>(outer), static_cast<int>(L), static_cast<int>(L), x, ws);
      src = ws;
    }
    mvr_row_softmax_f32(0, static_cast<int>(outer), static_cast<int>(L), static_cast<int>(L), src, y, alpha, beta);
    return MVR_SUCCESS;
  }
  // Images run one after another, with the threads sharing the values inside each. A failure ends
  // the loop and leaves later images unwritten.
  for (int64_t o = 0; o < outer; ++o) {
    const mvr_status s = softmax_row_split(ctx, T, L, subtract == 1, x + o * L, ws == nullptr ? nullptr : ws + o * L,
                                           y + o * L);
    if (s != MVR_SUCCESS) return s;
  }
  return MVR_SUCCESS;
}

mvr_status mvr_softmax_forward(const mvr_kernel_context* ctx, int32_t subtract, int32_t axis_kind,
                               const float* alpha_ptr, const mvr_tensor_desc* in, const float* x,
                               const float* beta_ptr, const mvr_tensor_desc* out, float* y,
                               void* workspace) {
  // The split path keeps one partial result per worker in a list.
  return mvr_guard::run("mvr_softmax_forward", [&] {
    return softmax_forward(ctx, subtract, axis_kind, alpha_ptr, in, x, beta_ptr, out, y, workspace);
  });
}

mvr_status mvr_normalize_check(const void* ctx, const mvr_normalize_param* p, const mvr_tensor_desc* in,
                               const mvr_tensor_desc* out) {
  if (ctx == nullptr || p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return in->data_type == MVR_FLOAT32 ? MVR_SUCCESS : MVR_NOT_SUPPORTED;
}

// Mode 1 divides each position by the sum of absolute values over its channels. Mode 2 scales a
// whole image by coeff over its Euclidean length.
mvr_status mvr_normalize_forward(const mvr_kernel_context* ctx, const mvr_normalize_param* p, const mvr_tensor_desc* in,
                                 const float* x, const mvr_tensor_desc*, float* y) {
  if (p->norm_mode != 1 && p->norm_mode != 2) return MVR_NOT_SUPPORTED;
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_IMPLEMENTED;
  const int64_t images = static_cast<int64_t>(in->dims[3]);
  // An empty batch has to leave before the division by images further down.
  if (images == 0) return MVR_SUCCESS;
  if (p->norm_mode == 1) {
    const int64_t plane = static_cast<int64_t>(in->dims[0] * in->dims[1]), C = static_cast<int64_t>(in->dims[2]);
    for (int64_t n = 0; n < images; ++n) {
      const float* xi = x + n * C * plane;
      float* yi = y + n * C * plane;
      // Positions are independent: split over the pool.
      const mvr_status st = mvr_ops::run_split(ctx, plane, [&](int64_t first, int64_t end) {
        for (int64_t i = first; i < end; ++i) {
          float s = 0.0f;
          for (int64_t c = 0; c < C; ++c) s = s + std::fabs(xi[c * plane + i]);
          // A position without any mass stays zero rather than 0 / 0.
          const float r = s == 0.0f ? 0.0f : 1.0f / s;
          for (int64_t c = 0; c < C; ++c) yi[c * plane + i] = r * xi[c * plane + i];
        }
      }, 3 * C);
      if (st != MVR_SUCCESS) return st;
    }
    return MVR_SUCCESS;
  }
  const int64_t n = static_cast<int64_t>(in->count) / images;
  for (int64_t img = 0; img < images; ++img) {
    const float* xi = x + img * n;
    float* yi = y + img * n;
    float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Rounds down to a multiple of four: for n = 10 the lanes take 8 values and the last 2 go to
    // tail.
    const int64_t body = n & ~int64_t{3};
    for (int64_t i = 0; i < body; i += 4)
      for (int l = 0; l < 4; ++l) lane[l] = lane[l] + xi[i + l] * xi[i + l];
    float tail = 0.0f;
    for (int64_t i = body; i < n; ++i) tail = tail + xi[i] * xi[i];
    const float t = ((lane[0] + lane[1]) + lane[2]) + lane[3];
    // The small term keeps the root above zero, so an all-zero image is multiplied by a finite
    // factor and stays zero.
    const float total = static_cast<float>((static_cast<double>(t) + 1e-12) + static_cast<double>(tail));
    // For values 3 and 4 with coeff 1 the total is 25 and the factor 0.2, giving 0.6 and 0.8.
    const float factor = p->coeff / std::sqrt(total);
    // The sum keeps its one order; the scaling is split over the pool.
    const mvr_status st = mvr_ops::run_split(ctx, n, [&](int64_t first, int64_t end) {
      for (int64_t i = first; i < end; ++i) yi[i] = factor * xi[i];
    });
    if (st != MVR_SUCCESS) return st;
  }
  return MVR_SUCCESS;
}

mvr_status mvr_moving_avg_forward(const mvr_kernel_context*, const mvr_tensor_desc* in, const float* x,
                                  const float* decay, int32_t first_call, const mvr_tensor_desc*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_IMPLEMENTED;
  // On the first call y holds no earlier average, so the input is copied and decay is not read.
  if (first_call) {
    mvr_vec_copy_f32(in->count, x, y);
    return MVR_SUCCESS;
  }
  const float d = *decay, rest = 1.0f - d;
  // The output is also the stored state, so the caller must keep y between calls. With decay 0.9,
  // an old 10 and a new 20 give 9 + 2 = 11.
  for (uint64_t i = 0; i < in->count; ++i) y[i] = d * y[i] + rest * x[i];
  return MVR_SUCCESS;
}

}  // extern "C"
