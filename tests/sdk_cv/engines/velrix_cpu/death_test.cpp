// Failure reports of the fast engine: the refused case is named and the
// process stops before the refused image is touched.
#include <gtest/gtest.h>

#include <string>

#include "ImageAPI/ImageAPI.h"
#include "velrix_cpu/velrix_funcs.h"
#include "velrix_test_util.h"

namespace sdk_cv {
namespace {

// Calls engine functions directly with cases they refuse and matches what the dying process prints
// against a pattern from Report. The fixture puts the engine override and the default context in
// place for each test, and Padded supplies images with spare bytes after each row. Each death
// statement runs in a child process, so the test goes on to the next case in the same body. Cases
// are arranged so that the wanted check is the one that answers; changing a size or step can let
// another check speak first.
class VelrixDeath : public ::testing::Test {
 protected:
  // With "threadsafe", gtest starts the test binary anew for each death statement and reruns the
  // test up to it, as a plain fork can hang when other threads hold locks.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  vtest::EngineOverride fast_{velrix_cpu_engine()};
  const Context& ctx_ = GetDefaultContext();
};

// The report names the header the case belongs to and the refused text.
std::string Report(const char* file, const std::string& text) {
  // The pattern is searched for anywhere in the output, so `text` may be just the front of a
  // report. The line number may be any digits. `text` is spliced in as a regular expression, so
  // callers must escape parentheses themselves.
  return std::string("WARNING \\[sdk_cv/include/registration/") + file +
         ":[0-9]+\\]: Assert failed: " + text;
}

// `pad` counts spare bytes per row. Padded(8, 8, PIX_FMT_RGB24, 3) gives rows of 8 * 3 + 3 = 27
// bytes and an image step of 8 * 27 = 216.
IMat Padded(int rows, int cols, PixelFormat f, int pad) {
  // A 4:2:0 frame has half as many chroma lines again below its luma: 8 rows become 12.
  const int packed_rows = IsYuv420Format(f) ? rows / 2 * 3 : rows;
  const int row = cols * FormatChannels(f) + pad;
  IMatSteps steps;
  steps.resize(4);
  steps[0] = packed_rows * row;
  steps[1] = row;
  steps[2] = FormatChannels(f);
  steps[3] = 1;
  return IMat(DEV_CPU, 1, rows, cols, f, steps);
}

TEST_F(VelrixDeath, ResizeTexts) {
  IMat gray(DEV_CPU, 1, 8, 8, PIX_FMT_GRAY8), small(DEV_CPU, 1, 4, 4, PIX_FMT_GRAY8);
  EXPECT_DEATH(velrix_cpu_resize_gray8(gray, small, static_cast<InterpType>(2), ctx_),
               Report("reg_velrix_cpu", "!\"unregistered interpolation method\""));
  // A row step shorter than a row leaves the header empty; the library refuses.
  IMatSteps steps;
  steps.resize(4);
  // Eight GRAY8 columns need 8 bytes, but the row step is 4; the image step of 64 is still that of
  // a packed 8x8 image.
  steps[0] = 64, steps[1] = 4, steps[2] = 1, steps[3] = 1;
  IMat short_rows(DEV_CPU, 1, 8, 8, PIX_FMT_GRAY8, gray.ImageData(0), steps);
  EXPECT_DEATH(velrix_cpu_resize_gray8(short_rows, small, INTERP_BILINEAR, ctx_),
               Report("reg_velrix_cpu", "!\"velrix Resize linear failed for PIX_FMT_GRAY8\""));

  IMat nv_odd(DEV_CPU, 1, 8, 7, PIX_FMT_NV12), nv(DEV_CPU, 1, 4, 4, PIX_FMT_NV12);
  const std::string even =
      "in.Rows\\(\\) % 2 == 0 && in.Cols\\(\\) % 2 == 0 && out.Rows\\(\\) % 2 == 0 && "
      "out.Cols\\(\\) % 2 == 0";
  // The method 7 is unknown too, yet the evenness text is expected, which pins that the sizes are
  // checked before the method.
  EXPECT_DEATH(velrix_cpu_resize_yuv420sp(nv_odd, nv, static_cast<InterpType>(7), ctx_),
               Report("reg_velrix_cpu", even));
  IMat p_odd(DEV_CPU, 1, 4, 5, PIX_FMT_YUV420P), p(DEV_CPU, 1, 8, 8, PIX_FMT_YUV420P);
  // Here the input is even and the output has 5 columns, so the output half of the condition is
  // what fails.
  EXPECT_DEATH(velrix_cpu_resize_yuv420p(p, p_odd, INTERP_BILINEAR, ctx_),
               Report("reg_velrix_cpu", even));
  // Padded 4:2:0 rows would misplace the chroma planes: refused.
  IMat nv_padded = Padded(8, 8, PIX_FMT_NV12, 4);
  EXPECT_DEATH(velrix_cpu_resize_yuv420sp(nv_padded, nv, INTERP_BILINEAR, ctx_),
               Report("reg_velrix_cpu", "in.Contiguous\\(\\) && out.Contiguous\\(\\)"));
  // Even, packed sides pass both layout checks, which leaves the method to be refused.
  EXPECT_DEATH(velrix_cpu_resize_yuv420sp(nv, nv, static_cast<InterpType>(2), ctx_),
               Report("reg_velrix_cpu", "!\"unregistered interpolation method\""));
}

TEST_F(VelrixDeath, CropAndRotateTexts) {
  IMat nv_padded = Padded(8, 8, PIX_FMT_NV21, 2), nv(DEV_CPU, 1, 4, 4, PIX_FMT_NV21);
  EXPECT_DEATH(velrix_cpu_crop_yuv420sp(nv_padded, 2, 2, nv, ctx_),
               Report("velrix_common", "in.Contiguous\\(\\) && out.Contiguous\\(\\)"));
  IMat odd(DEV_CPU, 1, 8, 9, PIX_FMT_YUV420P), p(DEV_CPU, 1, 4, 4, PIX_FMT_YUV420P);
  // Just the input half of the condition is matched here; 9 columns break it.
  EXPECT_DEATH(velrix_cpu_crop_yuv420p(odd, 1, 1, p, ctx_),
               Report("velrix_common", "in.Rows\\(\\) % 2 == 0 && in.Cols\\(\\) % 2 == 0"));
  IMat nv12_padded = Padded(8, 8, PIX_FMT_NV12, 2), nv12(DEV_CPU, 1, 8, 8, PIX_FMT_NV12);
  EXPECT_DEATH(velrix_cpu_rotate_nv12(nv12_padded, 90, nv12, ctx_),
               Report("velrix_common", "in.Contiguous\\(\\) && out.Contiguous\\(\\)"));
  // A degree the library does not know ends in the implementation's text.
  EXPECT_DEATH(velrix_cpu_rotate_nv21(nv12, 45, nv12, ctx_),
               Report("reg_velrix_cpu", "!\"Rotate fail with PIX_FMT_NV21\""));
  IMat gray(DEV_CPU, 1, 4, 6, PIX_FMT_GRAY8);
  // A quarter turn of 4x6 needs a 6x4 output, and the output here is the same 4x6 image.
  EXPECT_DEATH(velrix_cpu_rotate_gray8(gray, 90, gray, ctx_),
               Report("reg_velrix_cpu", "!\"Rotate fail with PIX_FMT_GRAY8\""));
  // A window past the source's edge.
  IMat rgba(DEV_CPU, 1, 4, 4, PIX_FMT_RGBA);
  // Offset 2 plus a side of 4 reaches 6 in an image whose side is 4.
  EXPECT_DEATH(velrix_cpu_crop_u8c4(rgba, 2, 0, rgba, ctx_),
               Report("reg_velrix_cpu", "!\"Crop fail with PIX_FMT_ARGB/ABGR/RGBA/BGRA\""));
}

// The output of a 4:2:0 crop needs even sides as well as the input.
TEST_F(VelrixDeath, CropIntoAnOddOutput) {
  IMat nv(DEV_CPU, 1, 8, 8, PIX_FMT_NV12), odd(DEV_CPU, 1, 4, 5, PIX_FMT_NV12);
  // The 4x5 window lies inside the 8x8 input, so its odd width is the sole ground for refusal.
  EXPECT_DEATH(velrix_cpu_crop_yuv420sp(nv, 0, 0, odd, ctx_),
               Report("velrix_common",
                      "in.Rows\\(\\) % 2 == 0 && in.Cols\\(\\) % 2 == 0 && out.Rows\\(\\) % 2 == 0 && "
                      "out.Cols\\(\\) % 2 == 0"));
}

TEST_F(VelrixDeath, WarpTexts) {
  IMat gray(DEV_CPU, 1, 6, 6, PIX_FMT_GRAY8);
  vtest::Zero(gray);
  IMat out(DEV_CPU, 1, 6, 6, PIX_FMT_GRAY8);
  Matx33f id;
  id.val[0] = id.val[4] = id.val[8] = 1;
  // A zero constant keeps the affine BORDER_CONSTANT cases on the library's path; a non-zero one
  // is warped without it.
  const Vec4d border{};
  // Borders the library lacks are warped without it, under the same
  // interpolation rule.
  EXPECT_DEATH(
      velrix_cpu_warp_affine_gray8(gray, id, out, INTERP_AREA, BORDER_REPLICATE, border, ctx_),
      Report("reg_velrix_cpu", "!\"warp affine failed for gray\""));
  // The borders are the reverse of the affine case: for perspective it is the constant border that
  // is handled without the library.
  EXPECT_DEATH(velrix_cpu_warp_perspective_gray8(gray, id, out, INTERP_AREA, BORDER_CONSTANT,
                                                 border, ctx_),
               Report("reg_velrix_cpu", "!\"warp perspective failed for gray\""));
  EXPECT_DEATH(velrix_cpu_warp_affine_gray8(gray, id, out, static_cast<InterpType>(2),
                                            BORDER_CONSTANT, border, ctx_),
               Report("velrix_common", "!\"unsupported interpolation method\""));
  // Area interpolation reaches the library, which has no area warp.
  EXPECT_DEATH(
      velrix_cpu_warp_affine_gray8(gray, id, out, INTERP_AREA, BORDER_CONSTANT, border, ctx_),
      Report("reg_velrix_cpu", "!\"warp affine failed for gray\""));
  IMat f(DEV_CPU, 1, 6, 6, PIX_FMT_GRAYF32);
  EXPECT_DEATH(velrix_cpu_warp_perspective_gray8_to_grayf32(gray, id, f, INTERP_AREA,
                                                            BORDER_REPLICATE, border, ctx_),
               Report("reg_velrix_cpu", "!\"warp perspective failed for gray8 -> float\""));
}

TEST_F(VelrixDeath, BlurTexts) {
  IMat gray(DEV_CPU, 1, 8, 8, PIX_FMT_GRAY8), out(DEV_CPU, 1, 8, 8, PIX_FMT_GRAY8);
  vtest::Zero(gray);
  // With neither a kernel size nor a positive sigma there is nothing to derive a kernel from.
  EXPECT_DEATH(velrix_cpu_gaussian_blur_gray8(gray, out, 0, 0.f, BORDER_DEFAULT, ctx_),
               Report("reg_velrix_cpu", "!\"gaussian blur failed for PIX_FMT_GRAY8\""));
  IMat padded = Padded(8, 8, PIX_FMT_RGB24, 3);
  IMat rgb(DEV_CPU, 1, 8, 8, PIX_FMT_RGB24);
  EXPECT_DEATH(velrix_cpu_gaussian_blur_u8c3(padded, rgb, 3, 1.f, BORDER_DEFAULT, ctx_),
               Report("reg_velrix_cpu", "in.Contiguous\\(\\) && out.Contiguous\\(\\)"));
  IMat bigger(DEV_CPU, 1, 10, 8, PIX_FMT_RGBA), rgba(DEV_CPU, 1, 8, 8, PIX_FMT_RGBA);
  // Ten input rows against eight output rows: the mismatch comes back as a failed blur, not as a
  // layout check.
  EXPECT_DEATH(velrix_cpu_gaussian_blur_u8c4(bigger, rgba, 3, 1.f, BORDER_DEFAULT, ctx_),
               Report("reg_velrix_cpu", "!\"gaussian blur failed for PIX_FMT_ARGB/RGBA/ABGR/BGRA\""));
}

TEST_F(VelrixDeath, ColourTexts) {
  // Odd columns cannot hold 4:2:0 chroma planes of half width.
  IMat bgr(DEV_CPU, 1, 4, 5, PIX_FMT_BGR24), yuv(DEV_CPU, 1, 4, 5, PIX_FMT_YUV420P);
  EXPECT_DEATH(velrix_cpu_cvt_color_bgr24_to_yuv420p(bgr, yuv, ctx_),
               Report("reg_velrix_cpu", "!\"cvt fail from bgr to yuv420p\""));
  IMat bgr_even(DEV_CPU, 1, 4, 6, PIX_FMT_BGR24), nv21(DEV_CPU, 1, 4, 4, PIX_FMT_NV21);
  // Both sides are even, so the differing widths, 6 and 4, are what is refused.
  EXPECT_DEATH(velrix_cpu_cvt_color_bgr24_to_nv21(bgr_even, nv21, ctx_),
               Report("reg_velrix_cpu", "!\"cvt fail from bgr to nv21\""));
  IMat gray(DEV_CPU, 1, 4, 6, PIX_FMT_GRAY8), rgb(DEV_CPU, 1, 4, 4, PIX_FMT_RGB24);
  EXPECT_DEATH(velrix_cpu_cvt_color_gray8_to_u8c3(gray, rgb, ctx_),
               Report("reg_velrix_cpu", "!\"cvt fail from gray to bgr or rgb\""));
  IMat planar(DEV_CPU, 1, 4, 4, PIX_FMT_BGRP24);
  EXPECT_DEATH(velrix_cpu_cvt_color_bgrp24_to_bgr24(planar, bgr_even, ctx_),
               Report("reg_velrix_cpu", "!\"cvt fail from bgrp24 to bgr24\""));
}

}  // namespace
}  // namespace sdk_cv
