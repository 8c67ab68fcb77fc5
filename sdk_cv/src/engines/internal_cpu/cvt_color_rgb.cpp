// Colour conversions among grey and packed RGB/BGR(A): luma through a 14-bit
// weight table, grey expansion and channel reordering.
#include <cstdint>

#include "cvt_color_common.h"
#include "internal_cpu/imgbase_extras.h"
#include "internal_cpu/internal_funcs.h"

namespace sdk_cv {

namespace {

using imgbase::CImageRef;
using imgbase::Pixel_BGR_888;
using imgbase::Pixel_BGRA_8888;
using imgbase::Pixel_RGB_888;
using imgbase::Pixel_RGBA_8888;

// 1868 B, 9617 G and 4899 R (+ half the divisor) per byte value: the BT.601
// weights in 14-bit fixed point, summing to 16384, so grey stays grey.
struct GreyTable {
  // Three blocks of 256 entries: blue at 0, green at 256, red at 512.
  int32_t t[768];
  GreyTable() {
    for (int v = 0; v < 256; ++v) {
      t[v] = 1868 * v;
      t[256 + v] = 9617 * v;
      // The rounding half sits in the red block alone, so each sum gets it exactly once. Pure
      // green 255 gives 2452335 + 8192 = 2460527, which shifts down to 150; without the half it
      // would be 149.
      t[512 + v] = 4899 * v + 8192;
    }
  }
  uint8_t operator()(int r, int g, int b) const {
    // No clamp is needed: white sums to 16384 * 255 + 8192 = 4186112, which still shifts down to
    // 255.
    return static_cast<uint8_t>((t[b] + t[256 + g] + t[512 + r]) >> 14);
  }
};

// Channels are read by member name, so one body serves all four byte orders; P only has to provide
// r, g and b.
template <typename P>
void Luma(const IMat& in, IMat& out) {
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) {
    const GreyTable table;
    // The row stride is computed as columns times pixel size, which holds only because
    // ForEachImage has asserted that both images are contiguous.
    CImageRef<P> src(s, in.Cols(), in.Rows(), in.Cols() * static_cast<int>(sizeof(P)));
    CImageRef<unsigned char> dst(d, out.Cols(), out.Rows(), out.Cols());
    imgbase::mapPixels(src, dst, [&](const P& p) { return table(p.r, p.g, p.b); });
  });
}

template <typename D>
void GreyExpand(const IMat& in, IMat& out) {
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) {
    CImageRef<unsigned char> src(s, in.Cols(), in.Rows(), in.Cols());
    CImageRef<D> dst(d, out.Cols(), out.Rows(), out.Cols() * static_cast<int>(sizeof(D)));
    // D selects the conversion through the output argument, so the same lambda fills three-byte
    // and four-byte pixels.
    imgbase::mapPixels(src, dst, [](unsigned char g) {
      D p;
      imgbase::detail::convertPixel(g, p);
      return p;
    });
  });
}

// Red, green and blue by name into the destination's byte order; alpha 255
// where the source has none, dropped where the destination has none.
template <typename S, typename D>
void Reorder(const IMat& in, IMat& out) {
  // The source and destination types set both the pixel sizes and the strides, so a wrong type in
  // a wrapper below would misread whole rows, not just swap colours.
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) {
    CImageRef<S> src(s, in.Cols(), in.Rows(), in.Cols() * static_cast<int>(sizeof(S)));
    CImageRef<D> dst(d, out.Cols(), out.Rows(), out.Cols() * static_cast<int>(sizeof(D)));
    imgbase::copyPixels(src, dst);
  });
}

}  // namespace

void internal_cpu_cvt_color_rgb24_to_gray8(const IMat& in, IMat& out, const Context&) {
  Luma<Pixel_RGB_888>(in, out);
}
void internal_cpu_cvt_color_rgba_to_gray8(const IMat& in, IMat& out, const Context&) {
  Luma<Pixel_RGBA_8888>(in, out);
}
void internal_cpu_cvt_color_bgr24_to_gray8(const IMat& in, IMat& out, const Context&) {
  Luma<Pixel_BGR_888>(in, out);
}
void internal_cpu_cvt_color_bgra_to_gray8(const IMat& in, IMat& out, const Context&) {
  Luma<Pixel_BGRA_8888>(in, out);
}

void internal_cpu_cvt_color_gray8_to_bgr24(const IMat& in, IMat& out, const Context&) {
  GreyExpand<Pixel_BGR_888>(in, out);
}
void internal_cpu_cvt_color_gray8_to_bgra(const IMat& in, IMat& out, const Context&) {
  GreyExpand<Pixel_BGRA_8888>(in, out);
}

void internal_cpu_cvt_color_bgra_to_bgr24(const IMat& in, IMat& out, const Context&) {
  Reorder<Pixel_BGRA_8888, Pixel_BGR_888>(in, out);
}
void internal_cpu_cvt_color_bgr24_to_bgra(const IMat& in, IMat& out, const Context&) {
  Reorder<Pixel_BGR_888, Pixel_BGRA_8888>(in, out);
}
// The bytes 10 20 30 come out as 30 20 10. The opposite conversion below moves the bytes in the
// same way and differs only in the types it names.
void internal_cpu_cvt_color_rgb24_to_bgr24(const IMat& in, IMat& out, const Context&) {
  Reorder<Pixel_RGB_888, Pixel_BGR_888>(in, out);
}
void internal_cpu_cvt_color_bgr24_to_rgb24(const IMat& in, IMat& out, const Context&) {
  Reorder<Pixel_BGR_888, Pixel_RGB_888>(in, out);
}
// Reverses the colour bytes and adds alpha: 10 20 30 becomes 30 20 10 255.
void internal_cpu_cvt_color_bgr24_to_rgba(const IMat& in, IMat& out, const Context&) {
  Reorder<Pixel_BGR_888, Pixel_RGBA_8888>(in, out);
}
void internal_cpu_cvt_color_rgba_to_bgr24(const IMat& in, IMat& out, const Context&) {
  Reorder<Pixel_RGBA_8888, Pixel_BGR_888>(in, out);
}

}  // namespace sdk_cv
