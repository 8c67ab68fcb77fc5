// Packed 4:2:2 (format 20: Y0 U Y1 V; format 21: U Y0 V Y1) to grey and to
// BGR24. The image is one run of Rows() x Cols() pixels, so with an odd
// column count a pair spans a row end.
#include <algorithm>

#include "cvt_color_common.h"
#include "internal_cpu/internal_funcs.h"

namespace sdk_cv {

namespace {

// The luma byte's place in each two-byte pixel is fixed at compile time so
// the selection vectorises.
template <int kOffset>
void ToGrey(const IMat& in, IMat& out) {
  const size_t A = internal_cpu::PixelCount(in);
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) {
    for (size_t k = 0; k < A; ++k) d[k] = s[2 * k + kOffset];
  });
}

// 0 below 0, else min(value, 255) truncated. The formula keeps |v| below 600,
// so truncating first and clamping the integer gives the same byte, without
// the branches that random colours would mispredict.
inline uint8_t ToByte(float v) {
  const int i = static_cast<int>(v);
  return static_cast<uint8_t>(std::min(std::max(i, 0), 255));
}

// The double-precision products of the formula for every byte value, so a
// pixel costs additions only; sums are formed in the formula's order.
struct Yuv422Tables {
  double y[256], rv[256], gu[256], gv[256], bu[256];
  Yuv422Tables() {
    for (int v = 0; v < 256; ++v) {
      y[v] = (v - 16.0) * 1.164;
      rv[v] = (v - 128.0) * 1.596;
      gu[v] = (v - 128.0) * 0.391;
      gv[v] = (v - 128.0) * 0.813;
      bu[v] = (v - 128.0) * 2.018;
    }
  }
};

const Yuv422Tables& Tables() {
  static const Yuv422Tables tables;
  return tables;
}

template <int Y0, int U, int Y1, int V>
void ToBgr(const IMat& in, IMat& out) {
  const size_t A = internal_cpu::PixelCount(in);
  const Yuv422Tables& t = Tables();
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) {
    for (size_t p = 0; p < A / 2; ++p, s += 4, d += 6) {
      const double rv = t.rv[s[V]], gu = t.gu[s[U]], gv = t.gv[s[V]], bu = t.bu[s[U]];
      const double y0 = t.y[s[Y0]], y1 = t.y[s[Y1]];
      d[0] = ToByte(static_cast<float>(y0 + bu));
      d[1] = ToByte(static_cast<float>(y0 - gu - gv));
      d[2] = ToByte(static_cast<float>(y0 + rv));
      d[3] = ToByte(static_cast<float>(y1 + bu));
      d[4] = ToByte(static_cast<float>(y1 - gu - gv));
      d[5] = ToByte(static_cast<float>(y1 + rv));
    }
  });
}

}  // namespace

void internal_cpu_cvt_color_yuyv_to_gray8(const IMat& in, IMat& out, const Context&) {
  ToGrey<0>(in, out);
}
void internal_cpu_cvt_color_uyvy_to_gray8(const IMat& in, IMat& out, const Context&) {
  ToGrey<1>(in, out);
}
void internal_cpu_cvt_color_yuyv_to_bgr24(const IMat& in, IMat& out, const Context&) {
  ToBgr<0, 1, 2, 3>(in, out);  // Y0 U Y1 V
}
void internal_cpu_cvt_color_uyvy_to_bgr24(const IMat& in, IMat& out, const Context&) {
  ToBgr<1, 0, 3, 2>(in, out);  // U Y0 V Y1
}

}  // namespace sdk_cv
