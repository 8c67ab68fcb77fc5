// NEON micro-kernel tiles: 24 accumulator vectors for an 8x12 tile, each B
// vector multiplied by one broadcast A value per depth with vfmaq_f32. (Under
// SIMDe vfmaq_laneq_f32 is a separate multiply and add, so the broadcast is
// explicit to keep the chain fused.) This is the reference every host-specific
// tile must reproduce bit for bit.
#include "dz/simd.h"
#include "mvr_gemm_kernels.h"
#include "sgemm_kernel_walk.h"

namespace mvr_gemm_detail {
namespace {

template <int H, int W>
struct NeonTile {
  static void run(const float* a, const float* b, float* slot, int depth) {
    constexpr int NQ = W / 4;
    float32x4_t acc[H][NQ];
#pragma GCC unroll 8
    for (int i = 0; i < H; ++i) {
#pragma GCC unroll 3
      for (int q = 0; q < NQ; ++q) acc[i][q] = vld1q_f32(slot + i * W + 4 * q);
    }
    // Two depths per iteration (depth is even); each accumulator still takes
    // its fused multiply-adds strictly in depth order.
    for (int k = 0; k < depth; k += 2) {
#pragma GCC unroll 2
      for (int kk = k; kk < k + 2; ++kk) {
        float32x4_t bv[NQ];
#pragma GCC unroll 3
        for (int q = 0; q < NQ; ++q) bv[q] = vld1q_f32(b + kk * W + 4 * q);
#pragma GCC unroll 8
        for (int i = 0; i < H; ++i) {
          const float32x4_t ai = vld1q_dup_f32(a + kk * H + i);
#pragma GCC unroll 3
          for (int q = 0; q < NQ; ++q) acc[i][q] = vfmaq_f32(acc[i][q], bv[q], ai);
        }
      }
    }
#pragma GCC unroll 8
    for (int i = 0; i < H; ++i) {
#pragma GCC unroll 3
      for (int q = 0; q < NQ; ++q) vst1q_f32(slot + i * W + 4 * q, acc[i][q]);
    }
  }
};

}  // namespace

void walk_neon(const float* a, const float* b, float* slot, int rows, int columns, int depth) {
  walk<NeonTile>(a, b, slot, rows, columns, depth);
}

}  // namespace mvr_gemm_detail

extern "C" void mvr_sgemm_microkernel_neon(const float* a, const float* b, float* slot, int rows,
                                           int columns, int depth) {
  if (rows < 4 || columns < 4 || rows % 4 != 0 || columns % 4 != 0) return;
  if (depth < 2 || depth % 2 != 0) return;
  mvr_gemm_detail::walk_neon(a, b, slot, rows, columns, depth);
}
