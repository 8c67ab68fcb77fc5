// Packed 4:2:2 (format 20: Y0 U Y1 V; format 21: U Y0 V Y1) to grey and to
// BGR24. The image is one run of Rows() x Cols() pixels, so with an odd
// column count a pair spans a row end.
#include <cmath>

#include "cvt_color_common.h"
#include "internal_cpu/internal_funcs.h"

namespace sdk_cv {

namespace {

// Byte offsets of Y0, U, Y1, V within a pair.
struct PairLayout {
  int y0, u, y1, v;
};
constexpr PairLayout kYuyv{0, 1, 2, 3};
constexpr PairLayout kUyvy{1, 0, 3, 2};

void ToGrey(const IMat& in, IMat& out, int offset) {
  const size_t A = internal_cpu::PixelCount(in);
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) {
    for (size_t k = 0; k < A; ++k) d[k] = s[2 * k + offset];
  });
}

// 0 below 0, else min(value, 255) truncated.
inline uint8_t ToByte(float v) {
  if (v < 0.f) return 0;
  return static_cast<uint8_t>(v < 255.f ? v : 255.f);
}

void ToBgr(const IMat& in, IMat& out, const PairLayout& L) {
  const size_t A = internal_cpu::PixelCount(in);
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) {
    for (size_t p = 0; p < A / 2; ++p, s += 4, d += 6) {
      const double U = s[L.u] - 128.0, V = s[L.v] - 128.0;
      const double rv = V * 1.596, gu = U * 0.391, gv = V * 0.813, bu = U * 2.018;
      const double ys[2] = {(s[L.y0] - 16.0) * 1.164, (s[L.y1] - 16.0) * 1.164};
      for (int k = 0; k < 2; ++k) {
        const double y = ys[k];
        d[3 * k + 0] = ToByte(static_cast<float>(y + bu));
        d[3 * k + 1] = ToByte(static_cast<float>(y - gu - gv));
        d[3 * k + 2] = ToByte(static_cast<float>(y + rv));
      }
    }
  });
}

}  // namespace

void internal_cpu_cvt_color_yuyv_to_gray8(const IMat& in, IMat& out, const Context&) {
  ToGrey(in, out, 0);
}
void internal_cpu_cvt_color_uyvy_to_gray8(const IMat& in, IMat& out, const Context&) {
  ToGrey(in, out, 1);
}
void internal_cpu_cvt_color_yuyv_to_bgr24(const IMat& in, IMat& out, const Context&) {
  ToBgr(in, out, kYuyv);
}
void internal_cpu_cvt_color_uyvy_to_bgr24(const IMat& in, IMat& out, const Context&) {
  ToBgr(in, out, kUyvy);
}

}  // namespace sdk_cv
