// Colour conversions between grey and the packed three- and four-byte orders,
// and between packed and planar three-channel images. Where one implementation
// serves two keys, the routine moves bytes by position, so either colour order
// gives the right result.
#include "velrix_color_basic.h"
#include "velrix_convert.h"
#include "velrix_cpu/cvt_color_roles.h"
#include "velrix_cpu/velrix_funcs.h"

namespace sdk_cv {

using velrix_cpu::ConvertImages;
using velrix_cpu::Role;

// Serves both BGR and RGB output: a grey pixel gives its three colour bytes the same value, so
// their order makes no difference.
void velrix_cpu_cvt_color_gray8_to_u8c3(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kGray, Role::kC3, velrix_gray_to_c3) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from gray to bgr or rgb");
  }
}

void velrix_cpu_cvt_color_gray8_to_u8c4(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kGray, Role::kC4, velrix_gray_to_c4) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from gray to bgra or rgba");
  }
}

// Unlike the byte-moving conversions, this one depends on the order: grey weighs red, green and
// blue differently, so RGB input would give wrong levels.
void velrix_cpu_cvt_color_bgr24_to_gray8(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC3, Role::kGray, velrix_bgr24_to_gray) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgr24 to gray");
  }
}

// Bound to BGRA for the same reason as the three-byte version, as the weights must meet the right
// colours.
void velrix_cpu_cvt_color_bgra_to_gray8(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC4, Role::kGray, velrix_bgra_to_gray) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgra to gray");
  }
}

// Exchanging the first and third bytes is its own inverse, so one routine converts in both
// directions: bytes 10, 20, 30 become 30, 20, 10, and a second pass restores them.
void velrix_cpu_cvt_color_swap_rb_u8c3(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC3, Role::kC3, velrix_swap_rb_c3) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail bgr24 <-> rgb24");
  }
}

// Reverses the colour order while widening the pixel, so BGR yields RGBA and RGB yields BGRA.
void velrix_cpu_cvt_color_u8c3_to_u8c4_swap_rb(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC3, Role::kC4, velrix_c3_to_c4_swap_rb) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgr24 to rgba or rgb24 to bgra");
  }
}

// The fourth byte has no place in the output, so converting to three bytes and back does not
// restore the original alpha.
void velrix_cpu_cvt_color_u8c4_to_u8c3_swap_rb(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC4, Role::kC3, velrix_c4_to_c3_swap_rb) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgra to rgb24 or rgba to bgr24");
  }
}

// Source and destination have the same role because the pixel size stays at four bytes and only
// the colour order changes.
void velrix_cpu_cvt_color_swap_rb_u8c4(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC4, Role::kC4, velrix_swap_rb_c4) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgra to rgba or rgba to bgra");
  }
}

// Keeps the colour bytes in their positions, so the output has the input's order; use the swapping
// version to change it.
void velrix_cpu_cvt_color_u8c3_to_u8c4(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC3, Role::kC4, velrix_c3_to_c4) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgr to bgra or rgb to rgba");
  }
}

void velrix_cpu_cvt_color_u8c4_to_u8c3(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC4, Role::kC3, velrix_c4_to_c3) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgra to bgr or rgba to rgb");
  }
}
// Packed to planar: the destination is one block of three planes, 3 x Rows()
// rows at its row step; plane k receives byte k of every pixel.
static int velrix_cpu_cvt_color_u8c3_to_planar(const IMat& in, IMat& out) {
  for (int n = 0; n < in.Number(); ++n) {
    FastImageMat src = VelrixImageHeader(in, n, 3, 1);
    // One header with a single row step spans all three planes, so they must follow one another
    // without a gap. For a 4-row image the block has 12 rows: plane 0 starts at row 0, plane 1 at
    // row 4 and plane 2 at row 8.
    FastImageMat dst = VelrixHeader(1, 1, 3 * out.Rows(), out.Cols(), out.Steps()[2],
                                    out.ImageData(n));
    const int status = velrix_split_u8_c3(&src, &dst);
    // Returning at once leaves the remaining images of the batch unconverted; the caller reports
    // the failure.
    if (status != MVR_SUCCESS) return status;
  }
  return MVR_SUCCESS;
}

// Planar to packed: plane k is read at the image start plus k plane steps.
static int velrix_cpu_cvt_color_planar_to_u8c3(const IMat& in, IMat& out) {
  for (int n = 0; n < in.Number(); ++n) {
    FastImageMat planes[3];
    for (int k = 0; k < 3; ++k) {
      // Each plane has its own header, placed by the plane step, so gaps between input planes are
      // allowed here, unlike in the packed-to-planar direction.
      planes[k] = VelrixHeader(1, 1, in.Rows(), in.Cols(), in.Steps()[2],
                               in.ImageData(n) + static_cast<ptrdiff_t>(k) * in.Steps()[1]);
    }
    FastImageMat dst = VelrixImageHeader(out, n, 3, 1);
    // The array order fixes the byte order: plane 0 supplies the first byte of each output pixel,
    // so BGR planes give BGR pixels.
    const int status = velrix_merge_u8_c3(planes, &dst);
    if (status != MVR_SUCCESS) return status;
  }
  return MVR_SUCCESS;
}

// The BGR and RGB versions run the same split and differ in the error text alone, since plane
// order simply follows byte order.
void velrix_cpu_cvt_color_bgr24_to_bgrp24(const IMat& in, IMat& out, const Context&) {
  if (velrix_cpu_cvt_color_u8c3_to_planar(in, out) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgr24 to bgrp24");
  }
}

void velrix_cpu_cvt_color_rgb24_to_rgbp24(const IMat& in, IMat& out, const Context&) {
  if (velrix_cpu_cvt_color_u8c3_to_planar(in, out) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from rgb24 to rgbp24");
  }
}

// Shares the merge with the RGB version. Neither swaps colours, so changing the order as well
// takes a separate red-blue swap.
void velrix_cpu_cvt_color_bgrp24_to_bgr24(const IMat& in, IMat& out, const Context&) {
  if (velrix_cpu_cvt_color_planar_to_u8c3(in, out) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgrp24 to bgr24");
  }
}

void velrix_cpu_cvt_color_rgbp24_to_rgb24(const IMat& in, IMat& out, const Context&) {
  if (velrix_cpu_cvt_color_planar_to_u8c3(in, out) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from rgbp24 to rgb24");
  }
}

}  // namespace sdk_cv
