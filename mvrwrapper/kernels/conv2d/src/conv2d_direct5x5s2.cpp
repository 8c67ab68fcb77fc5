// Direct 5x5 stride-2 convolution: blocks of 31 x 31 inputs (14 x 14
// outputs), tiles of 2 x 2 pixels for 16, 8 and 4 channels; a remainder of
// 9 to 12 channels takes an 8- and a 4-channel block.
#include "conv2d_direct.h"
#include "conv2d_direct_kernels.h"

namespace {

using conv2d::direct::kernel;

void multiples(int, int* m_r, int* m_c) { *m_r = *m_c = 2; }

}  // namespace

extern "C" {

void mvr_conv2d_direct5x5s2_kernel16(const float* p, int L, int M, int n, const float* w,
                                     float* a) {
  kernel<5, 2, 16, 2, 2>(p, L, M, n, w, a);
}
void mvr_conv2d_direct5x5s2_kernel8(const float* p, int L, int M, int n, const float* w,
                                    float* a) {
  kernel<5, 2, 8, 2, 2>(p, L, M, n, w, a);
}
void mvr_conv2d_direct5x5s2_kernel4(const float* p, int L, int M, int n, const float* w,
                                    float* a) {
  kernel<5, 2, 4, 2, 2>(p, L, M, n, w, a);
}

}  // extern "C"

namespace conv2d {
namespace direct {

extern const Family kFamily5x5s2 = {
    5, 2, 31, 31, 12544, 16, true, &multiples,
    {&mvr_conv2d_direct5x5s2_kernel4, &mvr_conv2d_direct5x5s2_kernel8, nullptr,
     &mvr_conv2d_direct5x5s2_kernel16},
    {&mvr_conv2d_direct5x5s2_store4, &mvr_conv2d_direct5x5s2_store8, nullptr,
     &mvr_conv2d_direct5x5s2_store16},
    &zero_copy<5, 2, 31>, &mvr_conv2d_direct5x5s2_channel_task,
    &mvr_conv2d_direct5x5s2_block_task, &mvr_conv2d_direct5x5s2_copy_task};

}  // namespace direct
}  // namespace conv2d

MVR_DIRECT_FAMILY_DEFINE(5x5s2, conv2d::direct::kFamily5x5s2)
