// Direct 3x3 stride-1 convolution: blocks of 26 x 26 inputs (24 x 24
// outputs). The 16-, 12- and 8-channel kernels compute tiles of 3 x 2
// pixels, the 4-channel kernel 3 x 6, so the walk is rounded to 3 rows and
// to 6 columns when a 4-channel block runs (else 2).
#include "conv2d_direct.h"
#include "conv2d_direct_kernels.h"

namespace {

using conv2d::direct::kernel;

void multiples(int c_out, int* m_r, int* m_c) {
  const int r = c_out % 16;
  *m_r = 3;
  *m_c = r >= 1 && r <= 4 ? 6 : 2;
}

}  // namespace

extern "C" {

void mvr_conv2d_direct3x3s1_kernel16(const float* p, int L, int M, int n, const float* w,
                                     float* a) {
  kernel<3, 1, 16, 3, 2>(p, L, M, n, w, a);
}
void mvr_conv2d_direct3x3s1_kernel12(const float* p, int L, int M, int n, const float* w,
                                     float* a) {
  kernel<3, 1, 12, 3, 2>(p, L, M, n, w, a);
}
void mvr_conv2d_direct3x3s1_kernel8(const float* p, int L, int M, int n, const float* w,
                                    float* a) {
  kernel<3, 1, 8, 3, 2>(p, L, M, n, w, a);
}
void mvr_conv2d_direct3x3s1_kernel4(const float* p, int L, int M, int n, const float* w,
                                    float* a) {
  kernel<3, 1, 4, 3, 6>(p, L, M, n, w, a);
}
void mvr_conv2d_direct3x3s1_store12(const float* a, const float* b, int r, int c, float* o, int H,
                                    int W, int nch, int M) {
  conv2d::direct::store<12>(a, b, r, c, o, H, W, nch, M);
}

}  // extern "C"

namespace conv2d {
namespace direct {

extern const Family kFamily3x3s1 = {
    3, 1, 26, 27, 36864, 0, false, &multiples,
    {&mvr_conv2d_direct3x3s1_kernel4, &mvr_conv2d_direct3x3s1_kernel8,
     &mvr_conv2d_direct3x3s1_kernel12, &mvr_conv2d_direct3x3s1_kernel16},
    {&mvr_conv2d_direct3x3s1_store4, &mvr_conv2d_direct3x3s1_store8,
     &mvr_conv2d_direct3x3s1_store12, &mvr_conv2d_direct3x3s1_store16},
    &zero_copy<3, 1, 26>, &mvr_conv2d_direct3x3s1_channel_task,
    &mvr_conv2d_direct3x3s1_block_task, &mvr_conv2d_direct3x3s1_copy_task};

}  // namespace direct
}  // namespace conv2d

MVR_DIRECT_FAMILY_DEFINE(3x3s1, conv2d::direct::kFamily3x3s1)
