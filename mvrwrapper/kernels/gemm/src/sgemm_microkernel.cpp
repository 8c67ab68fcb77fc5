// Micro-kernel dispatcher and the six fixed-shape kernels. The shapes differ
// only in their last row group (4 rows or none) and last column tile (8 or 4
// wide, or none); all run the host's tiles.
#include "mvr_gemm_kernels.h"
#include "sgemm_kernel_walk.h"

using mvr_gemm_detail::walk_native;

extern "C" {

// The six shapes share one walk; their names tell the dispatcher's choice.
#define MVR_SGEMM_KERNEL(name)                                                            \
  void name(const float* a, const float* b, float* slot, int rows, int columns, int depth) { \
    walk_native(a, b, slot, rows, columns, depth);                                        \
  }
MVR_SGEMM_KERNEL(mvr_sgemm_kernel_m8_n12)
MVR_SGEMM_KERNEL(mvr_sgemm_kernel_m8_n12p8)
MVR_SGEMM_KERNEL(mvr_sgemm_kernel_m8_n12p4)
MVR_SGEMM_KERNEL(mvr_sgemm_kernel_m8p4_n12)
MVR_SGEMM_KERNEL(mvr_sgemm_kernel_m8p4_n12p8)
MVR_SGEMM_KERNEL(mvr_sgemm_kernel_m8p4_n12p4)
#undef MVR_SGEMM_KERNEL

void mvr_sgemm_microkernel(const float* a, const float* b, float* slot, int rows, int columns,
                           int depth) {
  // Counts the kernels cannot tile, and depths the two-at-a-time loop cannot
  // take, do nothing; the drivers never make them.
  if (rows < 4 || columns < 4 || rows % 4 != 0 || columns % 4 != 0) return;
  if (depth < 2 || depth % 2 != 0) return;
  const bool m4 = rows % 8 == 4;
  switch (columns % 12) {
    case 0:
      (m4 ? mvr_sgemm_kernel_m8p4_n12 : mvr_sgemm_kernel_m8_n12)(a, b, slot, rows, columns, depth);
      break;
    case 8:
      (m4 ? mvr_sgemm_kernel_m8p4_n12p8 : mvr_sgemm_kernel_m8_n12p8)(a, b, slot, rows, columns,
                                                                     depth);
      break;
    default:
      (m4 ? mvr_sgemm_kernel_m8p4_n12p4 : mvr_sgemm_kernel_m8_n12p4)(a, b, slot, rows, columns,
                                                                     depth);
      break;
  }
}

}  // extern "C"
