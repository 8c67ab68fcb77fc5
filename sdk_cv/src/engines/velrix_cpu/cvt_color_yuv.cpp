// Colour conversions between packed RGB orders and the 4:2:0 formats. The frame
// goes to the library as one block (luma rows, then the chroma rows at the same
// step), which the library splits by the format it converts.
#include "velrix_cpu/cvt_color_roles.h"
#include "velrix_cpu/velrix_funcs.h"
#include "velrix_yuv.h"

namespace sdk_cv {

using velrix_cpu::ConvertImages;
using velrix_cpu::Role;

// ConvertImages builds a source and a destination header for each image of the batch and calls the
// routine on the pair, so this function only picks the two roles and the routine. The destination
// header spans luma and chroma together: a 1280x720 output is described as 1080 rows of 1280 bytes
// (3 * 720 / 2). The output must already have its size and memory, since its header is read from
// it, and at least as many images as the input, whose count drives the loop. An empty batch makes
// no call and counts as success.
void velrix_cpu_cvt_color_bgr24_to_nv12(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC3, Role::kYuv420, velrix_bgr24_to_nv12) != MVR_SUCCESS) {
    // A string literal is a non-null pointer, so its negation is false and the assertion fails
    // with the text as its message. The loop stops at the first refused image, so the images
    // before it have already been through the library when this line is reached.
    VELRIX_ASSERT(!"cvt fail from bgr to nv12");
  }
}

// NV21 stores each chroma pair as V, U where NV12 stores U, V. Both get the same kYuv420 header,
// so the routine alone tells them apart and nothing in the header would reveal a mix-up.
void velrix_cpu_cvt_color_bgr24_to_nv21(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC3, Role::kYuv420, velrix_bgr24_to_nv21) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgr to nv21");
  }
}

// The library calls this layout i420: after the luma comes the whole U plane, then the whole V
// plane. For 1280x720 each is 640x360, so together they fill the block's 360 chroma rows of 1280
// bytes.
void velrix_cpu_cvt_color_bgr24_to_yuv420p(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC3, Role::kYuv420, velrix_bgr24_to_i420) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgr to yuv420p");
  }
}

// kC4 sets four bytes a pixel in the header; read as kC3, pixel 1 would be looked for at byte 3
// instead of byte 4.
void velrix_cpu_cvt_color_bgra_to_nv12(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC4, Role::kYuv420, velrix_bgra_to_nv12) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgra to nv12");
  }
}

void velrix_cpu_cvt_color_bgra_to_nv21(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC4, Role::kYuv420, velrix_bgra_to_nv21) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgra to nv21");
  }
}

void velrix_cpu_cvt_color_bgra_to_yuv420p(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC4, Role::kYuv420, velrix_bgra_to_i420) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from bgra to yuv420p");
  }
}

// kC3 gives the pixel size but not the channel order, so RGB and BGR inputs get equal headers and
// only the routine carries the order.
void velrix_cpu_cvt_color_rgb24_to_nv12(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC3, Role::kYuv420, velrix_rgb24_to_nv12) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from rgb to nv12");
  }
}

void velrix_cpu_cvt_color_rgb24_to_nv21(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC3, Role::kYuv420, velrix_rgb24_to_nv21) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from rgb to nv21");
  }
}

void velrix_cpu_cvt_color_rgb24_to_yuv420p(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC3, Role::kYuv420, velrix_rgb24_to_i420) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from rgb to yuv420p");
  }
}

void velrix_cpu_cvt_color_rgba_to_nv12(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC4, Role::kYuv420, velrix_rgba_to_nv12) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from rgba to nv12");
  }
}

void velrix_cpu_cvt_color_rgba_to_nv21(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC4, Role::kYuv420, velrix_rgba_to_nv21) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from rgba to nv21");
  }
}

void velrix_cpu_cvt_color_rgba_to_yuv420p(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kC4, Role::kYuv420, velrix_rgba_to_i420) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from rgba to yuv420p");
  }
}

// From here on the roles are swapped: the 4:2:0 block is the source and the packed image the
// destination. Roles are matched to in and out by position, so their order in the call matters.
void velrix_cpu_cvt_color_nv12_to_bgr24(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kYuv420, Role::kC3, velrix_nv12_to_bgr24) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from nv12 to bgr");
  }
}

void velrix_cpu_cvt_color_nv12_to_bgra(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kYuv420, Role::kC4, velrix_nv12_to_bgra) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from nv12 to bgra");
  }
}

void velrix_cpu_cvt_color_nv12_to_rgb24(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kYuv420, Role::kC3, velrix_nv12_to_rgb24) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from nv12 to rgb");
  }
}

void velrix_cpu_cvt_color_nv12_to_rgba(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kYuv420, Role::kC4, velrix_nv12_to_rgba) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from nv12 to rgba");
  }
}

void velrix_cpu_cvt_color_nv21_to_bgr24(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kYuv420, Role::kC3, velrix_nv21_to_bgr24) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from nv21 to bgr");
  }
}

void velrix_cpu_cvt_color_nv21_to_bgra(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kYuv420, Role::kC4, velrix_nv21_to_bgra) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from nv21 to bgra");
  }
}

void velrix_cpu_cvt_color_nv21_to_rgb24(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kYuv420, Role::kC3, velrix_nv21_to_rgb24) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from nv21 to rgb");
  }
}

void velrix_cpu_cvt_color_nv21_to_rgba(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kYuv420, Role::kC4, velrix_nv21_to_rgba) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from nv21 to rgba");
  }
}

// The source is a single block here too: no U or V plane pointers are passed, only the block's
// start, size and step.
void velrix_cpu_cvt_color_yuv420p_to_bgr24(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kYuv420, Role::kC3, velrix_i420_to_bgr24) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from yuv420p to bgr");
  }
}

void velrix_cpu_cvt_color_yuv420p_to_bgra(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kYuv420, Role::kC4, velrix_i420_to_bgra) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from yuv420p to bgra");
  }
}

void velrix_cpu_cvt_color_yuv420p_to_rgb24(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kYuv420, Role::kC3, velrix_i420_to_rgb24) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from yuv420p to rgb");
  }
}

void velrix_cpu_cvt_color_yuv420p_to_rgba(const IMat& in, IMat& out, const Context&) {
  if (ConvertImages(in, out, Role::kYuv420, Role::kC4, velrix_i420_to_rgba) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"cvt fail from yuv420p to rgba");
  }
}
}  // namespace sdk_cv
