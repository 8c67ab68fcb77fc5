// Direct 5x5 stride-1 convolution: blocks of 28 x 28 inputs (24 x 24
// outputs). Kernel tiles: 16 channels 2 x 3 pixels, 12 channels 2 x 4,
// 8 channels 3 x 4, 4 channels 4 x 4; the walk is rounded to the least
// common multiples of the tiles of the kernels the channel split uses.
#include "conv2d_direct.h"
#include "conv2d_direct_kernels.h"
#include "conv2d_util.h"

namespace {

using conv2d::direct::kernel;

void multiples(int c_out, int* m_r, int* m_c) {
  if (c_out + 3 > 15) {  // 16-channel blocks, then the tail's kernel
    switch (conv2d::round_up4(c_out) % 16) {
      case 0: *m_r = 2, *m_c = 3; return;
      case 4: *m_r = 4, *m_c = 12; return;
      case 8: *m_r = 6, *m_c = 12; return;
      default: *m_r = 2, *m_c = 12; return;
    }
  }
  *m_c = 4;
  *m_r = c_out <= 4 ? 4 : c_out <= 8 ? 3 : 2;
}

}  // namespace

extern "C" {

void mvr_conv2d_direct5x5s1_kernel16(const float* p, int L, int M, int n, const float* w,
                                     float* a) {
  kernel<5, 1, 16, 2, 3>(p, L, M, n, w, a);
}
void mvr_conv2d_direct5x5s1_kernel12(const float* p, int L, int M, int n, const float* w,
                                     float* a) {
  kernel<5, 1, 12, 2, 4>(p, L, M, n, w, a);
}
void mvr_conv2d_direct5x5s1_kernel8(const float* p, int L, int M, int n, const float* w,
                                    float* a) {
  kernel<5, 1, 8, 3, 4>(p, L, M, n, w, a);
}
void mvr_conv2d_direct5x5s1_kernel4(const float* p, int L, int M, int n, const float* w,
                                    float* a) {
  kernel<5, 1, 4, 4, 4>(p, L, M, n, w, a);
}
void mvr_conv2d_direct5x5s1_store12(const float* a, const float* b, int r, int c, float* o, int H,
                                    int W, int nch, int M) {
  conv2d::direct::store<12>(a, b, r, c, o, H, W, nch, M);
}

}  // extern "C"

namespace conv2d {
namespace direct {

extern const Family kFamily5x5s1 = {
    5, 1, 28, 29, 36864, 16, false, &multiples,
    {&mvr_conv2d_direct5x5s1_kernel4, &mvr_conv2d_direct5x5s1_kernel8,
     &mvr_conv2d_direct5x5s1_kernel12, &mvr_conv2d_direct5x5s1_kernel16},
    {&mvr_conv2d_direct5x5s1_store4, &mvr_conv2d_direct5x5s1_store8,
     &mvr_conv2d_direct5x5s1_store12, &mvr_conv2d_direct5x5s1_store16},
    &zero_copy<5, 1, 28>, &mvr_conv2d_direct5x5s1_channel_task,
    &mvr_conv2d_direct5x5s1_block_task, &mvr_conv2d_direct5x5s1_copy_task};

}  // namespace direct
}  // namespace conv2d

MVR_DIRECT_FAMILY_DEFINE(5x5s1, conv2d::direct::kFamily5x5s1)
