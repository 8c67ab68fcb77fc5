// The semi-planar weights as data. The vector paths load them instead of
// using immediates: a 16-bit multiply by an immediate is split into shifts
// and adds on the x86 stand-in, which costs more than the multiply itself.
#include "yuv_pixels.h"

namespace velrix_yuv {

const NvWeights kNvWeights = {
    // decoding: blue from u, green from u and v, red from v
    110, 24, 44, 86,
    // encoding: luma from R, G, B, doubled (76, 148, 32 with 128 and a shift
    // by 8 give (38R + 74G + 16B + 64) >> 7 as the high byte of a 16-bit
    // lane); U from R, G, B; V from R, G, B (magnitudes)
    76, 148, 32, 22, 43, 65, 67, 55, 12};

}  // namespace velrix_yuv
