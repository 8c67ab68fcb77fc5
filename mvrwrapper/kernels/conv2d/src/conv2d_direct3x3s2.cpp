// Direct 3x3 stride-2 convolution: blocks of 25 x 25 inputs (12 x 12
// outputs). Kernel tiles: 16 and 8 channels 2 x 2 pixels, 12 channels
// 2 x 3, 4 channels 4 x 3.
#include <numeric>

#include "conv2d_direct.h"
#include "conv2d_direct_kernels.h"
#include "conv2d_util.h"

namespace {

using conv2d::direct::kernel;

void multiples(int c_out, int* m_r, int* m_c) {
  // The split into kernels depends on the padded channel count, so 18 outputs count as 20: a 16
  // block and a 4 block.
  mvr_conv2d_direct3x3s2_output_multiples(conv2d::round_up4(c_out), m_r, m_c);
}

}  // namespace

extern "C" {

void mvr_conv2d_direct3x3s2_output_multiples(int c4, int* m_r, int* m_c) {
  // Both sides of the 16-channel tile, or 1 when no 16 block runs and the tail's tile decides
  // alone.
  const int b = c4 >= 16 ? 2 : 1;
  switch (c4 % 16) {
    // Each side must hold whole tiles of both kernels: c4 = 20 gives 4 rows and lcm(2, 3) = 6
    // columns, c4 = 4 gives 4 x 3.
    case 4: *m_r = std::lcm(b, 4), *m_c = std::lcm(b, 3); return;
    case 8: *m_r = 2, *m_c = 2; return;
    case 12: *m_r = 2, *m_c = std::lcm(b, 3); return;
    default: *m_r = b, *m_c = b; return;
  }
}

void mvr_conv2d_direct3x3s2_kernel16(const float* p, int L, int M, int n, const float* w,
                                     float* a) {
  // The last two template arguments are the tile's rows and columns; a change here must be carried
  // into the multiples above.
  kernel<3, 2, 16, 2, 2>(p, L, M, n, w, a);
}
void mvr_conv2d_direct3x3s2_kernel12(const float* p, int L, int M, int n, const float* w,
                                     float* a) {
  kernel<3, 2, 12, 2, 3>(p, L, M, n, w, a);
}
void mvr_conv2d_direct3x3s2_kernel8(const float* p, int L, int M, int n, const float* w,
                                    float* a) {
  kernel<3, 2, 8, 2, 2>(p, L, M, n, w, a);
}
void mvr_conv2d_direct3x3s2_kernel4(const float* p, int L, int M, int n, const float* w,
                                    float* a) {
  kernel<3, 2, 4, 4, 3>(p, L, M, n, w, a);
}
// The family macro defines stores for widths 16, 8 and 4 only, so width 12 is written out here.
void mvr_conv2d_direct3x3s2_store12(const float* a, const float* b, int r, int c, float* o, int H,
                                    int W, int nch, int M) {
  conv2d::direct::store<12>(a, b, r, c, o, H, W, nch, M);
}

}  // extern "C"

namespace conv2d {
namespace direct {

// 9216 bytes are 12 x 12 pixels x 16 channels x 4 bytes. `extern` gives the const table external
// linkage.
extern const Family kFamily3x3s2 = {
    3, 2, 25, 26, 9216, 16, false, &multiples,
    {&mvr_conv2d_direct3x3s2_kernel4, &mvr_conv2d_direct3x3s2_kernel8,
     &mvr_conv2d_direct3x3s2_kernel12, &mvr_conv2d_direct3x3s2_kernel16},
    {&mvr_conv2d_direct3x3s2_store4, &mvr_conv2d_direct3x3s2_store8,
     &mvr_conv2d_direct3x3s2_store12, &mvr_conv2d_direct3x3s2_store16},
    &zero_copy<3, 2, 25>, &mvr_conv2d_direct3x3s2_channel_task,
    &mvr_conv2d_direct3x3s2_block_task, &mvr_conv2d_direct3x3s2_copy_task};

}  // namespace direct
}  // namespace conv2d

// Defines the stores and tasks whose addresses the table takes; the header's declarations let it
// come first.
MVR_DIRECT_FAMILY_DEFINE(3x3s2, conv2d::direct::kFamily3x3s2)
