// Element-wise arithmetic over one or two arrays. Eight elements per step
// (two 4-lane vectors) when the destination overlaps no source, otherwise
// one at a time; both give the bits of the plain loop.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dz/simd.h"
#include "mvr_lane_ops.h"
#include "mvr_vec_math.h"

namespace {

using mvr_lane::disjoint;

// dst[i] = op(a[i], b[i], dst[i]); dst is read only by ops that use it.
template <class V, class S>
void two_arrays(size_t n, const float* a, const float* b, float* c, V vop, S sop) {
  // Runs an operation given in a vector and a scalar form, which must compute the same thing,
  // because the scalar one finishes whatever the vector loop leaves.
  if (n == 0) return;
  size_t i = 0;
  const size_t bytes = n * sizeof(float);
  // If c starts one element after a, the plain loop feeds each result into the next step, while a
  // vector step would load the old values. Any overlap, c equal to a included, therefore leaves i
  // at 0 and the scalar loop does all the work.
  if (n >= 8 && disjoint(c, bytes, a, bytes) && disjoint(c, bytes, b, bytes)) {
    for (; i + 8 <= n; i += 8) {
      // The operation gets the address of the destination, not its value, so one that ignores it
      // causes no load from c.
      vst1q_f32(c + i, vop(vld1q_f32(a + i), vld1q_f32(b + i), c + i));
      vst1q_f32(c + i + 4, vop(vld1q_f32(a + i + 4), vld1q_f32(b + i + 4), c + i + 4));
    }
  }
  for (; i < n; ++i) c[i] = sop(a[i], b[i], c + i);
}

// y[i] = op(x[i], y + i); y is read only by ops that use it.
template <class V, class S>
void one_array(size_t n, const float* x, float* y, V vop, S sop) {
  if (n == 0) return;
  size_t i = 0;
  const size_t bytes = n * sizeof(float);
  // The same overlap rule as in two_arrays, with a single source to test.
  if (n >= 8 && disjoint(y, bytes, x, bytes)) {
    for (; i + 8 <= n; i += 8) {
      vst1q_f32(y + i, vop(vld1q_f32(x + i), y + i));
      vst1q_f32(y + i + 4, vop(vld1q_f32(x + i + 4), y + i + 4));
    }
  }
  for (; i < n; ++i) y[i] = sop(x[i], y + i);
}

// Groups of 4, then one pair, then one element, with no overlap test.
template <class V, class S>
void four_two_one(int n, const float* a, const float* b, float* c, V vop, S sop) {
  // Every step loads its operands before it stores, so c may equal a or b. With c shifted against
  // a source, later groups would read results already written. For n = 7 the steps are four, two
  // and one, and a zero or negative n does nothing.
  int i = 0;
  for (; n - i >= 4; i += 4) vst1q_f32(c + i, vop(vld1q_f32(a + i), vld1q_f32(b + i)));
  if (n - i >= 2) {
    // The two unused lanes are filled with 1, so a division computes 1 / 1 there and a square root
    // takes the root of 1, with no stray divide by zero. Only the low half is stored.
    const float32x2_t r = vget_low_f32(vop(vcombine_f32(vld1_f32(a + i), vdup_n_f32(1.0f)),
                                           vcombine_f32(vld1_f32(b + i), vdup_n_f32(1.0f))));
    vst1_f32(c + i, r);
    i += 2;
  }
  if (n - i >= 1) c[i] = sop(a[i], b[i]);
}

}  // namespace

extern "C" {

void mvr_vec_add_f32(size_t n, const float* a, const float* b, float* c) {
  two_arrays(n, a, b, c, [](float32x4_t x, float32x4_t y, const float*) { return vaddq_f32(x, y); },
             [](float x, float y, const float*) { return x + y; });
}

void mvr_vec_sub_f32(size_t n, const float* a, const float* b, float* c) {
  two_arrays(n, a, b, c, [](float32x4_t x, float32x4_t y, const float*) { return vsubq_f32(x, y); },
             [](float x, float y, const float*) { return x - y; });
}

void mvr_vec_mul_f32(size_t n, const float* a, const float* b, float* c) {
  two_arrays(n, a, b, c, [](float32x4_t x, float32x4_t y, const float*) { return vmulq_f32(x, y); },
             [](float x, float y, const float*) { return x * y; });
}

// Here c is an input as well as the output: the product is added to what it already holds, so it
// must be initialised.
void mvr_vec_mla_f32(size_t n, const float* a, const float* b, float* c) {
  two_arrays(
      n, a, b, c,
      [](float32x4_t x, float32x4_t y, const float* d) { return vaddq_f32(vld1q_f32(d), vmulq_f32(x, y)); },
      [](float x, float y, const float* d) { return *d + x * y; });
}

void mvr_vec_mls_f32(size_t n, const float* a, const float* b, float* c) {
  two_arrays(
      n, a, b, c,
      [](float32x4_t x, float32x4_t y, const float* d) { return vsubq_f32(vld1q_f32(d), vmulq_f32(x, y)); },
      [](float x, float y, const float* d) { return *d - x * y; });
}

void mvr_vec_div_f32(int n, const float* a, const float* b, float* c) {
  four_two_one(n, a, b, c, [](float32x4_t x, float32x4_t y) { return vdivq_f32(x, y); },
               [](float x, float y) { return x / y; });
}

void mvr_vec_sqrt_f32(int n, const float* x, float* y) {
  // The array is passed as both operands because the helper takes two, and the operation ignores
  // the second.
  four_two_one(n, x, x, y, [](float32x4_t v, float32x4_t) { return vsqrtq_f32(v); },
               [](float v, float) { return std::sqrt(v); });
}

void mvr_vec_add_scalar_f32(size_t n, const float* a, float* c, float x) {
  const float32x4_t vx = vdupq_n_f32(x);
  one_array(n, a, c, [vx](float32x4_t v, const float*) { return vaddq_f32(v, vx); },
            [x](float v, const float*) { return v + x; });
}

void mvr_vec_scale_f32(size_t n, const float* a, float* c, float x) {
  const float32x4_t vx = vdupq_n_f32(x);
  one_array(n, a, c, [vx](float32x4_t v, const float*) { return vmulq_f32(v, vx); },
            [x](float v, const float*) { return v * x; });
}

// Adds x * alpha to the existing y, so y must hold valid values even when alpha is 0.
void mvr_vec_axpy_f32(size_t n, const float* x, float* y, float alpha) {
  const float32x4_t va = vdupq_n_f32(alpha);
  one_array(n, x, y,
            [va](float32x4_t v, const float* d) { return vaddq_f32(vld1q_f32(d), vmulq_f32(v, va)); },
            [alpha](float v, const float* d) { return *d + v * alpha; });
}

void mvr_vec_affine_f32(size_t n, const float* x, float* y, float a, float b) {
  const float32x4_t va = vdupq_n_f32(a), vb = vdupq_n_f32(b);
  one_array(n, x, y, [va, vb](float32x4_t v, const float*) { return vaddq_f32(vmulq_f32(v, va), vb); },
            [a, b](float v, const float*) { return v * a + b; });
}

void mvr_vec_axpby_f32(size_t n, const float* x, float* y, float alpha, float beta) {
  const float32x4_t va = vdupq_n_f32(alpha), vb = vdupq_n_f32(beta);
  // A zero beta means that y is overwritten and not read. Without this branch, an old NaN or
  // infinity in y would survive as 0 * NaN or 0 * inf.
  if (beta == 0.0f) {
    one_array(n, x, y, [va](float32x4_t v, const float*) { return vmulq_f32(v, va); },
              [alpha](float v, const float*) { return v * alpha; });
    return;
  }
  one_array(
      n, x, y,
      [va, vb](float32x4_t v, const float* d) { return vaddq_f32(vmulq_f32(vld1q_f32(d), vb), vmulq_f32(v, va)); },
      [alpha, beta](float v, const float* d) { return *d * beta + v * alpha; });
}

void mvr_vec_square_f32(size_t n, const float* x, float* y) {
  one_array(n, x, y, [](float32x4_t v, const float*) { return vmulq_f32(v, v); },
            [](float v, const float*) { return v * v; });
}

// Each factor belongs to the value that moves: x receives y * b and y receives x * a. With x = 2,
// y = 3, a = 10 and b = 100, the result is x = 300 and y = 20.
void mvr_vec_scaled_swap_f32(size_t n, float* x, float* y, float a, float b) {
  size_t i = 0;
  const size_t bytes = n * sizeof(float);
  if (n >= 8 && disjoint(x, bytes, y, bytes)) {
    const float32x4_t va = vdupq_n_f32(a), vb = vdupq_n_f32(b);
    for (; i + 4 <= n; i += 4) {
      // Both vectors must be loaded before either store, as each array is about to be overwritten
      // with the other's values.
      const float32x4_t vx = vld1q_f32(x + i), vy = vld1q_f32(y + i);
      vst1q_f32(x + i, vmulq_f32(vy, vb));
      vst1q_f32(y + i, vmulq_f32(vx, va));
    }
  }
  for (; i < n; ++i) {
    // Keeps the old value, since the next line replaces x[i] before y[i] needs it.
    const float old_x = x[i];
    x[i] = y[i] * b;
    y[i] = old_x * a;
  }
}

// Updates run one by one because idx may repeat: with idx = {2, 2}, both products accumulate in
// y[2]. Every index must lie inside y.
void mvr_vec_scatter_axpy_f32(size_t n, const int32_t* idx, const float* x, float* y, float alpha) {
  for (size_t i = 0; i < n; ++i) y[idx[i]] = y[idx[i]] + x[i] * alpha;
}

void mvr_vec_masked_scale_f32(size_t n, const float* m, const float* g, float* y, float s1,
                              float threshold, float s2, float beta) {
  for (size_t i = 0; i < n; ++i) {
    // The comparison is strict, so a mask value equal to the threshold closes the gate, and so
    // does a NaN. The gate is a factor, so a closed one gives zero for finite g.
    const float gate = m[i] > threshold ? 1.0f : 0.0f;
    const float v = ((g[i] * s1) * s2) * gate;
    y[i] = beta != 0.0f ? v + y[i] * beta : v;
  }
}

}  // extern "C"
