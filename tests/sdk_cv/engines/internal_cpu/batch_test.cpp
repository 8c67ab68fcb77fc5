// Every operation on a batch of three, held in one buffer and as a list of
// separate images: each output image equals the result for that image alone.
#include <gtest/gtest.h>

#include <functional>

#include "internal_cpu/internal_funcs.h"
#include "test_images.h"

namespace sdk_cv {
namespace {

using itest::Ctx;
using itest::Get;
using itest::Image;

struct Case {
  const char* name;
  PixelFormat in_format;
  int in_rows, in_cols;
  PixelFormat out_format;
  int out_rows, out_cols;
  std::function<void(const IMat&, IMat&)> run;
};

Vec4d Mean() {
  Vec4d v;
  v[0] = 3;
  return v;
}
Vec4d Div() {
  Vec4d v;
  v[0] = 2;
  return v;
}

Matx33f Zoom() {
  Matx33f m;
  m(0, 0) = 0.6f;
  m(1, 1) = 0.7f;
  m(0, 2) = 0.3f;
  m(2, 2) = 1.f;
  return m;
}

std::vector<Case> Cases() {
  const Context& c = Ctx();
  return {
      {"resize_u8", PIX_FMT_RGBA, 6, 8, PIX_FMT_RGBA, 3, 5,
       [&](const IMat& i, IMat& o) { internal_cpu_resize_u8(i, o, INTERP_BILINEAR, c); }},
      {"resize_nv12", PIX_FMT_NV12, 6, 8, PIX_FMT_NV12, 4, 4,
       [&](const IMat& i, IMat& o) { internal_cpu_resize_yuv420sp(i, o, INTERP_AREA, c); }},
      {"resize_gray16", PIX_FMT_GRAY16, 4, 4, PIX_FMT_GRAY16, 7, 6,
       [&](const IMat& i, IMat& o) { internal_cpu_resize_gray16(i, o, INTERP_BILINEAR, c); }},
      {"crop_i420", PIX_FMT_YUV420P, 6, 8, PIX_FMT_YUV420P, 2, 4,
       [&](const IMat& i, IMat& o) { internal_cpu_crop_yuv420p(i, 3, 2, o, c); }},
      {"crop_f32", PIX_FMT_GRAYF32, 5, 5, PIX_FMT_GRAYF32, 2, 3,
       [&](const IMat& i, IMat& o) { internal_cpu_crop_grayf32(i, 1, 2, o, c); }},
      {"rotate_bgr", PIX_FMT_BGR24, 4, 6, PIX_FMT_BGR24, 6, 4,
       [&](const IMat& i, IMat& o) { internal_cpu_rotate_u8(i, 270, o, c); }},
      {"rotate_i420", PIX_FMT_YUV420P, 4, 6, PIX_FMT_YUV420P, 4, 6,
       [&](const IMat& i, IMat& o) { internal_cpu_rotate_yuv420p(i, 180, o, c); }},
      {"warp_rgb", PIX_FMT_RGB24, 5, 6, PIX_FMT_RGB24, 4, 4,
       [&](const IMat& i, IMat& o) {
         internal_cpu_warp_rgb24(i, Zoom(), o, INTERP_BILINEAR, BORDER_REPLICATE, Vec4d(), c);
       }},
      {"cvt_bgr_i420", PIX_FMT_BGR24, 4, 6, PIX_FMT_YUV420P, 4, 6,
       [&](const IMat& i, IMat& o) { internal_cpu_cvt_color_bgr24_to_yuv420p(i, o, c); }},
      {"cvt_nv21_bgra", PIX_FMT_NV21, 4, 6, PIX_FMT_BGRA, 4, 6,
       [&](const IMat& i, IMat& o) { internal_cpu_cvt_color_nv21_to_bgra(i, o, c); }},
      {"cvt_rgba_gray", PIX_FMT_RGBA, 4, 6, PIX_FMT_GRAY8, 4, 6,
       [&](const IMat& i, IMat& o) { internal_cpu_cvt_color_rgba_to_gray8(i, o, c); }},
      {"cvt_nv12_nv21", PIX_FMT_NV12, 4, 6, PIX_FMT_NV21, 4, 6,
       [&](const IMat& i, IMat& o) { internal_cpu_cvt_color_swap_uv_yuv420sp(i, o, c); }},
      {"cvt_uyvy_bgr", PIX_FMT_UYVY, 3, 4, PIX_FMT_BGR24, 3, 4,
       [&](const IMat& i, IMat& o) { internal_cpu_cvt_color_uyvy_to_bgr24(i, o, c); }},
      {"type_u8_f32", PIX_FMT_GRAY8, 3, 5, PIX_FMT_GRAYF32, 3, 5,
       [&](const IMat& i, IMat& o) { internal_cpu_convert_type_u8_to_f32(i, o, c); }},
      {"blur_bgra", PIX_FMT_BGRA, 6, 7, PIX_FMT_BGRA, 6, 7,
       [&](const IMat& i, IMat& o) {
         internal_cpu_gaussian_blur_u8c4(i, o, 3, 0.f, BORDER_DEFAULT, c);
       }},
      {"normalize_planar", PIX_FMT_RGBP24, 3, 4, PIX_FMT_RGBPF, 3, 4,
       [&](const IMat& i, IMat& o) { internal_cpu_normalize_u8(i, o, Mean(), Div(), c); }},
      {"zscore_gray", PIX_FMT_GRAY8, 3, 4, PIX_FMT_GRAYF32, 3, 4,
       [&](const IMat& i, IMat& o) { internal_cpu_zscore_normalize_u8(i, o, c); }},
  };
}

IMat MakeBatch(const Case& k, bool plane_list) {
  IMat batch = plane_list ? itest::PlaneList(k.in_rows, k.in_cols, k.in_format, 3)
                          : Image(k.in_rows, k.in_cols, k.in_format, 3);
  for (int i = 0; i < 3; ++i) itest::Randomize(batch, 100 + i, i);
  return batch;
}

TEST(PortableBatch, EveryOperationImageByImage) {
  for (const Case& k : Cases()) {
    for (bool plane_list : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (plane_list ? " plane list" : " one buffer"));
      IMat in = MakeBatch(k, plane_list);
      IMat out = plane_list ? itest::PlaneList(k.out_rows, k.out_cols, k.out_format, 3)
                            : Image(k.out_rows, k.out_cols, k.out_format, 3);
      k.run(in, out);
      for (int i = 0; i < 3; ++i) {
        IMat one_out = Image(k.out_rows, k.out_cols, k.out_format);
        k.run(itest::Single(in, i), one_out);
        EXPECT_EQ(Get(out, i), Get(one_out)) << "image " << i;
      }
    }
  }
}

TEST(PortableBatch, FlipAndLayoutImageByImage) {
  for (bool plane_list : {false, true}) {
    IMat img = plane_list ? itest::PlaneList(4, 6, PIX_FMT_NV21, 3) : Image(4, 6, PIX_FMT_NV21, 3);
    for (int i = 0; i < 3; ++i) itest::Randomize(img, 50 + i, i);
    std::vector<IMat> singles;
    for (int i = 0; i < 3; ++i) singles.push_back(itest::Single(img, i));
    internal_cpu_flip_yuv420sp(img, true, Ctx());
    for (int i = 0; i < 3; ++i) {
      internal_cpu_flip_yuv420sp(singles[i], true, Ctx());
      EXPECT_EQ(Get(img, i), Get(singles[i]));
    }
  }
  IMat nchw(DEV_CPU, IMatDims{3, 2, 2, 3}, ELEM_F32), nhwc(DEV_CPU, IMatDims{3, 2, 3, 2}, ELEM_F32);
  float* p = reinterpret_cast<float*>(nchw.ImageData(0));
  for (int k = 0; k < 36; ++k) p[k] = static_cast<float>(k);
  internal_cpu_convert_layout_0_to_1(nchw, LAYOUT_NCHW, LAYOUT_NHWC, nhwc, Ctx());
  const float* q = reinterpret_cast<const float*>(nhwc.ImageData(2));
  EXPECT_EQ(q[0], 24.f);
  EXPECT_EQ(q[1], 30.f);
  EXPECT_EQ(q[2], 25.f);
}

}  // namespace
}  // namespace sdk_cv
