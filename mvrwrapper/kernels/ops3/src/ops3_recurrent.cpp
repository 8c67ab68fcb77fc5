#include <algorithm>
#include <cmath>
#include <cstring>

#include "mvr_gemm.h"
#include "mvr_op3_matrix.h"
#include "mvr_op3_recurrent.h"
#include "mvr_vec_math.h"
#include "ops3_common.h"

namespace {

struct Shape {
  int i, n, t, h, g;
};

Shape shape(const mvr_tensor_desc* x, const mvr_tensor_desc* out, int gates) {
  return Shape{static_cast<int>(x->dims[1]), static_cast<int>(x->dims[2]), static_cast<int>(x->dims[3]),
               static_cast<int>(out->dims[1]), gates};
}

size_t gemm_scratch(const Shape& s) {
  const int gh = s.g * s.h;
  const int64_t a = mvr_sgemm_nt_workspace_size(1, s.n * s.t, gh, s.i, s.i, s.i, gh);
  const int64_t b = mvr_sgemm_nt_workspace_size(1, s.n, gh, s.i, s.i, s.i, gh);
  const int64_t c = mvr_sgemm_nt_workspace_size(1, s.n, gh, s.h, s.h, s.h, gh);
  // Keep the float buffers after it 64-byte aligned.
  return (static_cast<size_t>(std::max({a, b, c})) + 63) / 64 * 64;
}

inline float sigmoid(float v) { return 1.0f / (std::exp(-v) + 1.0f); }

// Input projection of every step plus the bias, and the static projection.
void project(const Shape& s, const float* x, const float* w_x, const float* bias, const float* stat,
             const float* w_s, void* scratch, float* p, float* sp) {
  const int gh = s.g * s.h;
  mvr_sgemm_nt(1, s.n * s.t, gh, s.i, s.i, x, s.i, w_x, 1.0f, 0.0f, scratch, gh, p);
  mvr_rows_axpby_f32(0, static_cast<uint64_t>(s.n) * s.t, gh, gh, bias, p, 1.0f, 1.0f);
  if (stat != nullptr) mvr_sgemm_nt(1, s.n, gh, s.i, s.i, stat, s.i, w_s, 1.0f, 0.0f, scratch, gh, sp);
}

// Previous state rows of step t: step t-1's rows, or zeros for a sequence
// that starts here (or for every sequence at t = 0).
void previous_state(const Shape& s, int t, const float* markers, const float* last, float* prev) {
  const size_t row = static_cast<size_t>(s.h);
  if (row == 0) return;  // no hidden units: the state buffers are empty (null)
  for (int n = 0; n < s.n; ++n) {
    const bool carry = t > 0 && (markers == nullptr || markers[static_cast<size_t>(t) * s.n + n] > 0.0f);
    if (carry) std::memcpy(prev + n * row, last + n * row, sizeof(float) * row);
    else std::memset(prev + n * row, 0, sizeof(float) * row);
  }
}

// Start of step t for either cell: the step's input projection with the
// static projection added, and the previous hidden state in h_prev.
float* begin_step(const Shape& s, int t, float* p, const float* sp, const float* stat, const float* markers,
                  const float* out, float* h_prev) {
  const size_t step = static_cast<size_t>(s.g) * s.h * s.n, nh = static_cast<size_t>(s.n) * s.h;
  float* pt = p + step * t;
  if (stat != nullptr) mvr_vec_add_f32(step, pt, sp, pt);
  previous_state(s, t, markers, t > 0 ? out + nh * (t - 1) : out, h_prev);
  return pt;
}

// Checks a workspace query makes before sizing a cell of the given gates.
mvr_status query_shape(const mvr_kernel_context* ctx, const mvr_tensor_desc* x, const mvr_tensor_desc* output,
                       const size_t* bytes, int gates, Shape* s) {
  if (ctx == nullptr || x == nullptr || output == nullptr || bytes == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!ops3::is_f32(x)) return MVR_NOT_SUPPORTED;
  *s = shape(x, output, gates);
  return MVR_SUCCESS;
}

}  // namespace

extern "C" {

mvr_status mvr_sllstm_workspace_size(const mvr_kernel_context* ctx, const mvr_tensor_desc* x, const void*,
                                     const void*, const mvr_tensor_desc* output, size_t* bytes) {
  Shape s{};
  if (const mvr_status st = query_shape(ctx, x, output, bytes, 4, &s)) return st;
  *bytes = gemm_scratch(s) + 4 * static_cast<size_t>(s.h) * (9 * static_cast<size_t>(s.n) * s.t + 9 * s.n);
  return MVR_SUCCESS;
}

mvr_status mvr_slgrnn_workspace_size(const mvr_kernel_context* ctx, const mvr_tensor_desc* x, const void*,
                                     const void*, const mvr_tensor_desc* output, size_t* bytes) {
  Shape s{};
  if (const mvr_status st = query_shape(ctx, x, output, bytes, 3, &s)) return st;
  *bytes = gemm_scratch(s) + 4 * static_cast<size_t>(s.n) * s.h * (9 * static_cast<size_t>(s.t) + 5);
  return MVR_SUCCESS;
}

mvr_status mvr_sllstm_forward(const mvr_kernel_context*, const mvr_tensor_desc* x_desc, const float* x,
                              const mvr_tensor_desc*, const float* markers, const mvr_tensor_desc*,
                              const float* stat, const mvr_tensor_desc*, const float* w_h,
                              const mvr_tensor_desc*, const float* bias, const mvr_tensor_desc*,
                              const float* w_x, const mvr_tensor_desc*, const float* w_s,
                              const mvr_tensor_desc* output_desc, float* out, void* workspace) {
  if (!ops3::is_f32(x_desc)) return MVR_NOT_SUPPORTED;
  const Shape s = shape(x_desc, output_desc, 4);
  const size_t gh = 4 * static_cast<size_t>(s.h), nh = static_cast<size_t>(s.n) * s.h;
  char* ws = static_cast<char*>(workspace);
  float* p = reinterpret_cast<float*>(ws + gemm_scratch(s));  // NT x 4H
  float* cells = p + gh * s.n * s.t;                          // NT x H
  float* sp = cells + nh * s.t;                               // N x 4H
  float* c_prev = sp + gh * s.n;
  float* h_prev = c_prev + nh;
  project(s, x, w_x, bias, stat, w_s, ws, p, sp);
  for (int t = 0; t < s.t; ++t) {
    float* pt = begin_step(s, t, p, sp, stat, markers, out, h_prev);
    previous_state(s, t, markers, t > 0 ? cells + nh * (t - 1) : cells, c_prev);
    mvr_sgemm_nt(1, s.n, static_cast<int>(gh), s.h, s.h, h_prev, s.h, w_h, 1.0f, 1.0f, ws,
                 static_cast<int>(gh), pt);
    for (int n = 0; n < s.n; ++n) {
      const float* g = pt + gh * n;
      for (int k = 0; k < s.h; ++k) {
        const float ig = sigmoid(g[k]);
        const float fg = sigmoid(g[s.h + k]);
        const float og = sigmoid(g[2 * s.h + k]);
        const float cg = std::tanh(g[3 * s.h + k]);
        const size_t at = static_cast<size_t>(n) * s.h + k;
        const float c = cg * ig + fg * c_prev[at];
        cells[nh * t + at] = c;
        out[nh * t + at] = og * std::tanh(c);
      }
    }
  }
  return MVR_SUCCESS;
}

mvr_status mvr_slgrnn_forward(const mvr_kernel_context*, const mvr_tensor_desc* x_desc, const float* x,
                              const mvr_tensor_desc*, const float* markers, const mvr_tensor_desc*,
                              const float* stat, const mvr_tensor_desc*, const float* w_h,
                              const mvr_tensor_desc*, const float* bias, const mvr_tensor_desc*,
                              const float* w_x, const mvr_tensor_desc*, const float* w_s,
                              const mvr_tensor_desc* output_desc, float* out, void* workspace) {
  if (!ops3::is_f32(x_desc)) return MVR_NOT_SUPPORTED;
  const Shape s = shape(x_desc, output_desc, 3);
  const size_t gh = 3 * static_cast<size_t>(s.h), nh = static_cast<size_t>(s.n) * s.h;
  char* ws = static_cast<char*>(workspace);
  float* p = reinterpret_cast<float*>(ws + gemm_scratch(s));  // NT x 3H
  float* r = p + gh * s.n * s.t;                              // N x 3H
  float* sp = r + gh * s.n;                                   // N x 3H
  float* h_prev = sp + gh * s.n;
  project(s, x, w_x, bias, stat, w_s, ws, p, sp);
  for (int t = 0; t < s.t; ++t) {
    float* pt = begin_step(s, t, p, sp, stat, markers, out, h_prev);
    mvr_sgemm_nt(1, s.n, static_cast<int>(gh), s.h, s.h, h_prev, s.h, w_h, 1.0f, 0.0f, ws,
                 static_cast<int>(gh), r);
    for (int n = 0; n < s.n; ++n) {
      const float* gp = pt + gh * n;
      const float* gr = r + gh * n;
      for (int k = 0; k < s.h; ++k) {
        const float z = sigmoid(gr[k] + gp[k]);
        const float rg = sigmoid(gr[s.h + k] + gp[s.h + k]);
        // The reset gate scales the recurrent projection after the product.
        const float cand = std::tanh(gp[2 * s.h + k] + gr[2 * s.h + k] * rg);
        const size_t at = static_cast<size_t>(n) * s.h + k;
        out[nh * t + at] = z * h_prev[at] + cand * (1.0f - z);
      }
    }
  }
  return MVR_SUCCESS;
}

}  // extern "C"
