// Packed-operand product of the convolutions: the same tiles as the blocked
// GEMM's slots (left panels = packed A, right panels = packed B, result tiles
// = slot), reached through the convolution's argument order.
#include "mvr_sgemm_packed.h"
#include "sgemm_kernel_walk.h"

using mvr_gemm_detail::walk_native;

extern "C" {

#define MVR_SGEMM_PACKED_KERNEL(name)                                                    \
  void name(const float* left, const float* right, float* result, int M, int N, int K) { \
    walk_native(left, right, result, M, N, K);                                           \
  }
MVR_SGEMM_PACKED_KERNEL(mvr_sgemm_packed_8x12)
MVR_SGEMM_PACKED_KERNEL(mvr_sgemm_packed_8x12_n8)
MVR_SGEMM_PACKED_KERNEL(mvr_sgemm_packed_8x12_n4)
MVR_SGEMM_PACKED_KERNEL(mvr_sgemm_packed_8x12_m4)
MVR_SGEMM_PACKED_KERNEL(mvr_sgemm_packed_8x12_m4n8)
MVR_SGEMM_PACKED_KERNEL(mvr_sgemm_packed_8x12_m4n4)
#undef MVR_SGEMM_PACKED_KERNEL

void mvr_sgemm_packed_microkernel(int M, int N, int K, const float* left, const float* right,
                                  float* result) {
  // The tiles step the depth two at a time; an odd or empty depth would read
  // past the panels.
  if (M < 0 || N < 0 || K < 2 || K % 2 != 0) return;
  const int r = M % 8, c = N % 12;
  if (r == 4) {
    if (c == 0) mvr_sgemm_packed_8x12_m4(left, right, result, M, N, K);
    if (c == 8) mvr_sgemm_packed_8x12_m4n8(left, right, result, M, N, K);
    if (c == 4) mvr_sgemm_packed_8x12_m4n4(left, right, result, M, N, K);
  } else if (r == 0) {
    if (c == 0) mvr_sgemm_packed_8x12(left, right, result, M, N, K);
    if (c == 8) mvr_sgemm_packed_8x12_n8(left, right, result, M, N, K);
    if (c == 4) mvr_sgemm_packed_8x12_n4(left, right, result, M, N, K);
  }
}

}  // extern "C"
