// The conversion types of du_zadero_color_convert: layouts on each side and
// the fast-library entry point that does the work. Types that share a kernel
// do the same work (the library does not tell RGB from BGR where only the
// channel count matters).
#include "color_convert.h"
#include "velrix_color_basic.h"
#include "velrix_yuv.h"

namespace dovoradad {

namespace {

using L = ColorLayout;
using W = ColorWork;

// Builds a row whose work is one library call. The even-size flag follows from the layouts, so it
// cannot disagree with them: kC4 to kYuv420 sets it, kC3 to kGray does not. Rows without a kernel
// are written out in full and set the flag by hand.
constexpr ColorConvertEntry Kernel(L src, L dst, ColorKernel kernel) {
  return {src, dst, W::kKernel, src == L::kYuv420 || dst == L::kYuv420, kernel};
}

// A row's position is its type number; the numbers in comments are only labels, so inserting or
// moving a row changes what callers' type values do. The layouts also size the buffers for the
// frame limit and the overlap copy: type 7 at 4 x 2 reads 12 bytes and writes 24. Change
// kColorConvertTypeCount together with the rows: with too few rows the rest are zero-filled, which
// reads as kKernel work with a null kernel.
const ColorConvertEntry kTable[kColorConvertTypeCount] = {
    /* 0 */ Kernel(L::kC4, L::kYuv420, velrix_bgra_to_i420),
    /* 1 */ Kernel(L::kC3, L::kYuv420, velrix_bgr24_to_i420),
    /* 2 */ Kernel(L::kC4, L::kYuv420, velrix_bgra_to_nv12),
    /* 3 */ Kernel(L::kC3, L::kYuv420, velrix_bgr24_to_nv12),
    /* 4 */ Kernel(L::kC4, L::kYuv420, velrix_bgra_to_nv21),
    /* 5 */ Kernel(L::kC3, L::kYuv420, velrix_bgr24_to_nv21),
    /* 6 */ Kernel(L::kYuv420, L::kC4, velrix_i420_to_bgra),
    /* 7 */ Kernel(L::kYuv420, L::kC3, velrix_i420_to_bgr24),
    /* 8 */ Kernel(L::kYuv420, L::kC4, velrix_nv12_to_bgra),
    /* 9 */ Kernel(L::kYuv420, L::kC3, velrix_nv12_to_bgr24),
    /* 10 */ Kernel(L::kYuv420, L::kC4, velrix_nv21_to_bgra),
    /* 11 */ Kernel(L::kYuv420, L::kC3, velrix_nv21_to_bgr24),
    /* 12 */ Kernel(L::kC4, L::kGray, velrix_bgra_to_gray),
    /* 13 */ Kernel(L::kC3, L::kC4, velrix_c3_to_c4),
    /* 14 */ Kernel(L::kC4, L::kC3, velrix_c4_to_c3),
    /* 15 */ {L::kYuv420, L::kGray, W::kCopyLuma, true, nullptr},
    /* 16 */ {L::kYuv420, L::kGray, W::kCopyLuma, true, nullptr},
    /* 17 */ {L::kYuv420, L::kGray, W::kCopyLuma, true, nullptr},
    /* 18 */ Kernel(L::kC3, L::kGray, velrix_bgr24_to_gray),
    /* 19 */ {L::kGray, L::kYuv420, W::kFillChroma, true, nullptr},
    /* 20 */ {L::kGray, L::kYuv420, W::kFillChroma, true, nullptr},
    /* 21 */ {L::kGray, L::kYuv420, W::kFillChroma, true, nullptr},
    /* 22 */ {L::kYuv420, L::kYuv420, W::kSplitChroma, true, nullptr},
    /* 23 */ {L::kYuv420, L::kYuv420, W::kSplitChroma, true, nullptr},
    /* 24 */ Kernel(L::kYuv420, L::kC4, velrix_nv21_to_rgba),
    /* 25 */ Kernel(L::kC3, L::kC4, velrix_c3_to_c4_swap_rb),
    /* 26 */ Kernel(L::kC4, L::kC4, velrix_swap_rb_c4),
    /* 27 */ Kernel(L::kC4, L::kC4, velrix_swap_rb_c4),
    /* 28 */ Kernel(L::kGray, L::kC3, velrix_gray_to_c3),
    /* 29 */ Kernel(L::kGray, L::kC4, velrix_gray_to_c4),
    /* 30 */ Kernel(L::kYuv420, L::kC4, velrix_nv12_to_rgba),
    /* 31 */ Kernel(L::kYuv420, L::kC3, velrix_nv12_to_rgb24),
    /* 32 */ Kernel(L::kC4, L::kYuv420, velrix_rgba_to_nv12),
    /* 33 */ Kernel(L::kC3, L::kYuv420, velrix_rgb24_to_nv12),
    /* 34 */ Kernel(L::kC4, L::kC3, velrix_c4_to_c3_swap_rb),
    /* 35 */ Kernel(L::kC4, L::kC3, velrix_c4_to_c3_swap_rb),
    /* 36 */ Kernel(L::kC4, L::kGray, velrix_rgba_to_gray),
    /* 37 */ Kernel(L::kC3, L::kGray, velrix_rgb24_to_gray),
    /* 38 */ Kernel(L::kC3, L::kC3, velrix_swap_rb_c3),
    /* 39 */ Kernel(L::kC3, L::kC3, velrix_swap_rb_c3),
    /* 40 */ Kernel(L::kYuv420, L::kC4, velrix_i420_to_rgba),
    /* 41 */ Kernel(L::kC4, L::kYuv420, velrix_rgba_to_i420),
    /* 42 */ Kernel(L::kC4, L::kYuv420, velrix_rgba_to_nv21),
};

}  // namespace

// The pointer refers to the constant table, so it stays valid and is not the caller's to release.
const ColorConvertEntry* FindColorConvertEntry(int type) {
  // The type comes straight from the C interface, so it is checked before it is used as an index:
  // -1 and 43 both give null, which the converter turns into -4.
  if (type < 0 || type >= kColorConvertTypeCount) return nullptr;
  return &kTable[type];
}

}  // namespace dovoradad
