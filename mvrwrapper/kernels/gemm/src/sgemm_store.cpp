// Writes a finished accumulator slot into C. The branch is chosen once per
// call so that the common cases do no arithmetic (alpha = 1, beta = 0) or never
// read C (beta = 0, where C may hold garbage or NaN).
#include <algorithm>

#include "dz/simd.h"
#include "mvr_gemm_kernels.h"

namespace {

inline int round4(int x) { return (x + 3) & ~3; }

struct Copy {
  void operator()(const float* s, float* c, int n) const {
    int j = 0;
    for (; j + 4 <= n; j += 4) vst1q_f32(c + j, vld1q_f32(s + j));
    for (; j < n; ++j) c[j] = s[j];
  }
};

struct Scale {
  float alpha;
  void operator()(const float* s, float* c, int n) const {
    const float32x4_t va = vdupq_n_f32(alpha);
    int j = 0;
    for (; j + 4 <= n; j += 4) vst1q_f32(c + j, vmulq_f32(vld1q_f32(s + j), va));
    for (; j < n; ++j) c[j] = s[j] * alpha;
  }
};

// beta * C + alpha * acc, both products rounded before the add.
struct Blend {
  float alpha, beta;
  void operator()(const float* s, float* c, int n) const {
    const float32x4_t va = vdupq_n_f32(alpha);
    const float32x4_t vb = vdupq_n_f32(beta);
    int j = 0;
    for (; j + 4 <= n; j += 4) {
      vst1q_f32(c + j, vaddq_f32(vmulq_f32(vld1q_f32(c + j), vb), vmulq_f32(vld1q_f32(s + j), va)));
    }
    for (; j < n; ++j) c[j] = c[j] * beta + s[j] * alpha;
  }
};

// Walks the slot layout (row groups of 8, a last one of 4; tiles of 12, a last
// one of 8 or 4) and hands each row run of real columns to op.
template <class Op>
void store_walk(const float* slot, int rows, int columns, float* C, int ldc, Op op) {
  const int R4 = round4(rows);
  const int C4 = round4(columns);
  for (int i0 = 0; i0 < rows; i0 += 8) {
    const int h = std::min(8, R4 - i0);
    const int hr = std::min(h, rows - i0);
    for (int j0 = 0; j0 < columns; j0 += 12) {
      const int w = std::min(12, C4 - j0);
      const int wr = std::min(w, columns - j0);
      for (int i = 0; i < hr; ++i) {
        op(slot + i * w, C + static_cast<int64_t>(i0 + i) * ldc + j0, wr);
      }
      slot += h * w;
    }
  }
}

}  // namespace

extern "C" void mvr_sgemm_store_slot(const float* slot, int rows, int columns, float* C, int ldc,
                                     float alpha, float beta) {
  if (rows < 1 || columns < 1) return;
  if (alpha == 1.0f && beta == 0.0f) {
    store_walk(slot, rows, columns, C, ldc, Copy{});
  } else if (beta == 0.0f) {
    store_walk(slot, rows, columns, C, ldc, Scale{alpha});
  } else {
    store_walk(slot, rows, columns, C, ldc, Blend{alpha, beta});
  }
}
