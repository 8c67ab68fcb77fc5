// BGR24/BGRA to and from the 4:2:0 formats through the image base library's
// colour drivers. Odd column counts are refused (their chroma would not fit
// the image), and a driver that fails is reported instead of leaving the
// output silently untouched.
#include "ColorConvert.h"
#include "cvt_color_common.h"
#include "internal_cpu/imgbase_extras.h"
#include "internal_cpu/internal_funcs.h"

namespace sdk_cv {

namespace {

using imgbase::CImageRef;
using imgbase::Pixel_BGR_888;
using imgbase::Pixel_BGRA_8888;

// A driver returns 0 on failure and nonzero on success. It gets the 4:2:0 side as a bare pointer,
// so it takes every plane offset from the dimensions of the packed view.
template <typename P>
using ToYuvDriver = int (*)(const CImageRef<P>&, unsigned char*);
template <typename P>
using FromYuvDriver = int (*)(const unsigned char*, CImageRef<P>&);

template <typename P>
void ToYuv(const IMat& in, IMat& out, ToYuvDriver<P> driver) {
  // Both checks come before the first driver call, so a refused size leaves the output unwritten.
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  internal_cpu::RequireEvenSizes(in, out);
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) {
    // Width and height come from the input, so the output must hold width * height * 3 / 2 bytes
    // per image: 12 for 4 x 2.
    const CImageRef<P> src(s, in.Cols(), in.Rows(), in.Cols() * static_cast<int>(sizeof(P)));
    // A negated string literal is false, so the condition fails and keeps its text in the
    // expression. Earlier images of the batch have been written by then.
    if (!driver(src, d)) DZ_ASSERT(!"colour conversion to 4:2:0 failed");
  });
}

template <typename P>
void FromYuv(const IMat& in, IMat& out, FromYuvDriver<P> driver) {
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  internal_cpu::RequireEvenSizes(in, out);
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) {
    // Here the output's size drives the conversion and also locates the chroma planes in the
    // input, so both images must have the same dimensions.
    CImageRef<P> dst(d, out.Cols(), out.Rows(), out.Cols() * static_cast<int>(sizeof(P)));
    if (!driver(s, dst)) DZ_ASSERT(!"colour conversion from 4:2:0 failed");
  });
}

}  // namespace

// The explicit pixel type fixes the driver's signature, so a driver for another pixel type does
// not compile.
void internal_cpu_cvt_color_bgr24_to_yuv420p(const IMat& in, IMat& out, const Context&) {
  ToYuv<Pixel_BGR_888>(in, out, imgbase::bgrToI420);
}
void internal_cpu_cvt_color_bgr24_to_nv12(const IMat& in, IMat& out, const Context&) {
  ToYuv<Pixel_BGR_888>(in, out, imgbase::bgrToNV12);
}
void internal_cpu_cvt_color_bgr24_to_nv21(const IMat& in, IMat& out, const Context&) {
  ToYuv<Pixel_BGR_888>(in, out, imgbase::bgrToNV21);
}
// This driver needs a scratch image, so running out of memory arrives here as a 0 and ends in the
// assertion.
void internal_cpu_cvt_color_bgra_to_yuv420p(const IMat& in, IMat& out, const Context&) {
  ToYuv<Pixel_BGRA_8888>(in, out, imgbase::bgraToI420);
}
// The NV12 and NV21 drivers have the same type, so mixing them up would compile and exchange U and
// V.
void internal_cpu_cvt_color_bgra_to_nv12(const IMat& in, IMat& out, const Context&) {
  ToYuv<Pixel_BGRA_8888>(in, out, imgbase::bgraToNV12);
}
void internal_cpu_cvt_color_bgra_to_nv21(const IMat& in, IMat& out, const Context&) {
  ToYuv<Pixel_BGRA_8888>(in, out, imgbase::bgraToNV21);
}

// The BGRA outputs come first, then the BGR24 ones; each wrapper must pair its 4:2:0 layout with
// the driver of that layout.
void internal_cpu_cvt_color_yuv420p_to_bgra(const IMat& in, IMat& out, const Context&) {
  FromYuv<Pixel_BGRA_8888>(in, out, imgbase::i420ToBGRA);
}
void internal_cpu_cvt_color_nv12_to_bgra(const IMat& in, IMat& out, const Context&) {
  FromYuv<Pixel_BGRA_8888>(in, out, imgbase::nv12ToBGRA);
}
void internal_cpu_cvt_color_nv21_to_bgra(const IMat& in, IMat& out, const Context&) {
  FromYuv<Pixel_BGRA_8888>(in, out, imgbase::nv21ToBGRA);
}
void internal_cpu_cvt_color_yuv420p_to_bgr24(const IMat& in, IMat& out, const Context&) {
  FromYuv<Pixel_BGR_888>(in, out, imgbase::i420ToBGR);
}
void internal_cpu_cvt_color_nv12_to_bgr24(const IMat& in, IMat& out, const Context&) {
  FromYuv<Pixel_BGR_888>(in, out, imgbase::nv12ToBGR);
}
void internal_cpu_cvt_color_nv21_to_bgr24(const IMat& in, IMat& out, const Context&) {
  FromYuv<Pixel_BGR_888>(in, out, imgbase::nv21ToBGR);
}

}  // namespace sdk_cv
