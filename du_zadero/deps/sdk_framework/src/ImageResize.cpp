// Bilinear resize (11-bit fixed point for 8-bit data) and the resize entries.
#include "ImageResize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "dz/saturate.h"
#include "resize_avx2.h"
#include "resize_core.h"

namespace imgbase {
namespace resize_detail {

namespace {

// Weights are integers in which 1.0 is 2048. The horizontal and the vertical pass each multiply by
// such a weight, so a blended value carries 22 fractional bits, which Traits<unsigned
// char>::vertical removes as shifts of 4, 16 and 2.
constexpr int kCoefBits = 11;
constexpr int kCoefOne = 1 << kCoefBits;

}  // namespace

// Source index and fraction of each destination index along one axis. Outside
// the unnamed namespace: the exported template's lambdas capture it.
struct Axis {
  std::vector<int> s;
  // Weight of sample s + 1; sample s gets 1 - f.
  std::vector<float> f;
  // First destination index whose right neighbour would lie outside the source. It stays at D for
  // the vertical axis, whose rows are clamped by the caller.
  int xmax;
};

namespace {

// Maps each destination index to a left sample and the weight of the next one. Without areaCoefs
// the pixel centres are aligned: S = 4, D = 2 gives positions 0.5 and 2.5, so s = 0 and 2 with f =
// 0.5 each. Only the horizontal axis is clamped here; the vertical one can return s = -1 or s = S
// - 1, where a tap lies outside the image.
Axis build_axis(int S, int D, bool horizontal, bool areaCoefs) {
  Axis a;
  a.s.resize(D);
  a.f.resize(D);
  a.xmax = D;
  const float scale = 1.0f / (static_cast<float>(D) / static_cast<float>(S));
  const float inv = static_cast<float>(D) / static_cast<float>(S);
  for (int d = 0; d < D; ++d) {
    int s;
    float f;
    if (!areaCoefs) {
      f = static_cast<float>((d + 0.5) * static_cast<double>(scale) - 0.5);
      s = static_cast<int>(std::floor(f));
      f -= static_cast<float>(s);
    } else {
      // Area coefficients for enlargement: the part of the destination cell
      // that lies beyond the source cell boundary.
      s = static_cast<int>(std::floor(static_cast<float>(d) * scale));
      // With S = 2 and D = 3, inv is 1.5: d = 0 gives 1 - 1.5, cut to 0; d = 1 gives 2 - 1.5 =
      // 0.5, an even mix of both samples; d = 2 starts in sample 1 and gives 3 - 3 = 0. With S = 2
      // and D = 4 every weight is 0, so samples simply repeat.
      f = static_cast<float>(d + 1) - inv * static_cast<float>(s + 1);
      f = f <= 0.0f ? 0.0f : f - std::floor(f);
    }
    if (horizontal) {
      // Left of the first sample centre all the weight goes to sample 0. With S = 2 and D = 4, d =
      // 0 lies at -0.25, which floors to -1 with f = 0.75.
      if (s < 0) {
        s = 0;
        f = 0.0f;
      }
      if (s + 1 >= S) {
        // d rises, so the minimum keeps the first such index. A source one pixel wide gives xmax =
        // 0, and every column is then an edge column.
        a.xmax = std::min(a.xmax, d);
        if (s >= S - 1) {
          f = 0.0f;
          s = S - 1;
        }
      }
    }
    a.s[d] = s;
    a.f[d] = f;
  }
  return a;
}

// Rounds to the nearest integer before converting: 0.25 becomes 512 and 0.75 becomes 1536,
// together 2048.
inline int16_t fixed_coef(float v) {
  return dz::saturate_i32_to_i16(
      dz::saturate_f32_to_i32(std::nearbyint(v * static_cast<float>(kCoefOne))));
}

// Arithmetic per element type: Coef is a weight, Acc a horizontally filtered value. edge has to
// return the scale of a filtered pair, because vertical receives both kinds in the same row.
template <typename T>
struct Traits;

template <>
struct Traits<unsigned char> {
  using Coef = int16_t;
  using Acc = int32_t;
  static Coef coef(float v) { return fixed_coef(v); }
  static Acc edge(unsigned char s) { return s * kCoefOne; }
  // Two full-scale rows show the range: 255 * 2048 = 522240, >> 4 is 32640, times b0 = 2048 and >>
  // 16 is 1020, and (1020 + 0 + 2) >> 2 gives 255. Weights must not be negative, since they are
  // cast to unsigned.
  static unsigned char vertical(Acc h0, Acc h1, Coef b0, Coef b1) {
    // Unsigned 32-bit: the shifts by 4 and 16 keep the products in range.
    const uint32_t p0 = ((static_cast<uint32_t>(h0) >> 4) * static_cast<uint32_t>(b0)) >> 16;
    const uint32_t p1 = ((static_cast<uint32_t>(h1) >> 4) * static_cast<uint32_t>(b1)) >> 16;
    return static_cast<unsigned char>((p0 + p1 + 2) >> 2);
  }
};

template <>
struct Traits<float> {
  using Coef = float;
  using Acc = float;
  static Coef coef(float v) { return v; }
  static Acc edge(float s) { return s; }
  static float vertical(Acc h0, Acc h1, Coef b0, Coef b1) { return b0 * h0 + b1 * h1; }
};

}  // namespace

// Filters source rows horizontally into Acc rows, then blends two of them for each destination
// row. native permits the AVX2 helpers, which are used for 8-bit data only and leave the remaining
// elements to the scalar loops. src and dst must not overlap, since source rows are still read
// after destination rows have been written.
template <typename T>
void bilinear(const Plane<const T>& src, const Plane<T>& dst, int cn, bool areaCoefs,
              bool native) {
  using Tr = Traits<T>;
  using Coef = typename Tr::Coef;
  using Acc = typename Tr::Acc;
  const Axis ax = build_axis(src.w, dst.w, true, areaCoefs);
  const Axis ay = build_axis(src.h, dst.h, false, areaCoefs);

  const int dw = dst.w * cn;
  const int xlim = ax.xmax * cn;
  // Offsets and weights are stored per element, not per pixel. With cn = 3, a destination column 2
  // that starts in source column 5 fills xofs[6..8] with 15, 16, 17 and repeats its weight pair
  // over alpha[12..17].
  std::vector<int> xofs(dw);
  // Native blocks read up to 16 coefficients from any element on.
  std::vector<Coef> alpha(2 * static_cast<size_t>(dw) + 16);
  for (int dx = 0; dx < dst.w; ++dx) {
    const Coef c0 = Tr::coef(1.0f - ax.f[dx]), c1 = Tr::coef(ax.f[dx]);
    for (int k = 0; k < cn; ++k) {
      xofs[dx * cn + k] = ax.s[dx] * cn + k;
      alpha[2 * (dx * cn + k)] = c0;
      alpha[2 * (dx * cn + k) + 1] = c1;
    }
  }

  // Two filtered rows, tagged by their source row, reused by later rows.
  std::vector<Acc> rows[2] = {std::vector<Acc>(dw), std::vector<Acc>(dw)};
  // -1 marks an empty buffer; it matches no request because the requested rows are clamped to 0 or
  // more.
  int tag[2] = {-1, -1};
  auto horizontal = [&](int sy, std::vector<Acc>& out) {
    const T* S = src.row(sy);
    Acc* H = out.data();
    // The common channel counts get a fixed inner width so each column loads
    // its offset and coefficients once; native blocks go first.
    int x = 0;
#if DZ_AVX2
    if constexpr (std::is_same_v<T, unsigned char>) {
      // The helper's result is a column count while x counts elements, hence the factor cn. The
      // scalar code resumes from there.
      if (native)
        x = cn * native::horizontal(S, src.w * cn, cn, xofs.data(), alpha.data(), H, ax.xmax);
    }
#endif
    auto body = [&](auto kc) {
      constexpr int CN = decltype(kc)::value;
      for (int dx = x / CN; dx < ax.xmax; ++dx) {
        const int e = dx * CN;
        // dx < xmax guarantees that source column s + 1 exists, so p[k + CN] stays inside the row.
        const T* p = S + xofs[e];
        const Coef c0 = alpha[2 * e], c1 = alpha[2 * e + 1];
        for (int k = 0; k < CN; ++k) H[e + k] = static_cast<Acc>(p[k] * c0 + p[k + CN] * c1);
      }
    };
    switch (cn) {
      case 1: body(std::integral_constant<int, 1>()); x = xlim; break;
      case 3: body(std::integral_constant<int, 3>()); x = xlim; break;
      case 4: body(std::integral_constant<int, 4>()); x = xlim; break;
      default:
        for (; x < xlim; ++x)
          H[x] = static_cast<Acc>(S[xofs[x]] * alpha[2 * x] + S[xofs[x] + cn] * alpha[2 * x + 1]);
    }
    // Columns from xmax on take the last sample alone, raised to the scale of a filtered value.
    for (; x < dw; ++x) H[x] = Tr::edge(S[xofs[x]]);
  };
  // Returns the filtered row sy, computing it only when neither buffer holds it. avoid names the
  // row whose buffer must survive. Going from rows 0 and 1 to rows 1 and 2, row 1 is found in slot
  // 1 and row 2 replaces row 0 in slot 0.
  auto fetch = [&](int sy, int avoid) -> const Acc* {
    for (int i = 0; i < 2; ++i)
      if (tag[i] == sy) return rows[i].data();
    const int slot = (tag[0] == avoid) ? 1 : 0;
    horizontal(sy, rows[slot]);
    tag[slot] = sy;
    return rows[slot].data();
  };

  for (int dy = 0; dy < dst.h; ++dy) {
    // Clamping both taps repeats the border row: s = -1 with f = 0.75 reads row 0 twice, and the
    // weights 512 and 1536 still add up to one whole row.
    const int sy0 = std::min(std::max(ay.s[dy], 0), src.h - 1);
    const int sy1 = std::min(std::max(ay.s[dy] + 1, 0), src.h - 1);
    // -2 equals no tag, so a miss here fills slot 0. The next call passes sy0 as the row to keep;
    // otherwise it could overwrite the buffer H0 points to.
    const Acc* H0 = fetch(sy0, -2);
    const Acc* H1 = fetch(sy1, sy0);
    const Coef b0 = Tr::coef(1.0f - ay.f[dy]), b1 = Tr::coef(ay.f[dy]);
    T* D = dst.row(dy);
    int x = 0;
#if DZ_AVX2
    if constexpr (std::is_same_v<T, unsigned char>) {
      if (native) x = native::vertical(H0, H1, b0, b1, D, dw);
    }
#endif
    for (; x < dw; ++x) D[x] = Tr::vertical(H0[x], H1[x], b0, b1);
  }
}

// Copies only the w * cn elements of each row, so padding in dst keeps its content. Planes with
// the same start address are left alone.
template <typename T>
void copyRows(const Plane<const T>& src, const Plane<T>& dst, int cn) {
  if (static_cast<const void*>(src.data) == static_cast<const void*>(dst.data)) return;
  const size_t bytes = static_cast<size_t>(src.w) * cn * sizeof(T);
  for (int r = 0; r < src.h; ++r) std::memmove(dst.row(r), src.row(r), bytes);
}

// area in ImageResizeArea.cpp calls bilinear for both element types and links against these
// instantiations.
template void bilinear<unsigned char>(const Plane<const unsigned char>&,
                                      const Plane<unsigned char>&, int, bool, bool);
template void bilinear<float>(const Plane<const float>&, const Plane<float>&, int, bool, bool);
template void copyRows<unsigned char>(const Plane<const unsigned char>&,
                                      const Plane<unsigned char>&, int);
template void copyRows<float>(const Plane<const float>&, const Plane<float>&, int);

}  // namespace resize_detail

namespace {

using resize_detail::Plane;

enum class Mode { Bilinear, Area };

// Shared dispatcher of the entries below, resizeNearest excepted. Steps are in bytes. A size or
// channel count of 0 or less returns with dst untouched, and equal sizes are copied whatever the
// mode.
template <typename T>
void run(const T* src, int ws, int hs, size_t sstep, T* dst, int wd, int hd, size_t dstep,
         int cn, Mode mode, bool native = true) {
  if (ws <= 0 || hs <= 0 || wd <= 0 || hd <= 0 || cn <= 0) return;
  const Plane<const T> s{src, ws, hs, sstep};
  const Plane<T> d{dst, wd, hd, dstep};
  if (ws == wd && hs == hd) {
    resize_detail::copyRows(s, d, cn);
  } else if (mode == Mode::Bilinear) {
    resize_detail::bilinear(s, d, cn, false, native);
  } else {
    resize_detail::area(s, d, cn, native);
  }
}

// Channel count from the strides; a width of 0 counts as 0 channels.
template <typename T>
void packed_entry(const T* src, int Wsrc, int Hsrc, T* dst, int Wdst, int Hdst, int STRIDEsrc,
                  int STRIDEdst, Mode mode) {
  // Has to precede the divisions by the widths.
  if (Wsrc <= 0 || Wdst <= 0 || Hsrc <= 0 || Hdst <= 0) return;
  const int esz = static_cast<int>(sizeof(T));
  // The whole-number division drops small padding: width 100 with a stride of 304 bytes gives 3
  // channels of 8-bit data. Padding must stay below one byte per column, or it counts as part of
  // the pixel. For floats, 12 bytes per pixel give 12 / 4 = 3.
  const int cnSrc = STRIDEsrc / Wsrc / esz;
  IMGBASE_ASSERT(STRIDEsrc / Wsrc == STRIDEdst / Wdst, "STRIDEsrc / Wsrc == STRIDEdst / Wdst");
  run(src, Wsrc, Hsrc, static_cast<size_t>(STRIDEsrc), dst, Wdst, Hdst,
      static_cast<size_t>(STRIDEdst), cnSrc, mode);
}

// Single-channel images only. A stride of 0 or less means tightly packed rows. A negative width
// yields a meaningless stride here, but run rejects the width before the stride is used.
template <typename T>
void strided_entry(const T* src, int Wsrc, int Hsrc, T* dst, int Wdst, int Hdst, int srcStride,
                   int dstStride, Mode mode) {
  const size_t ss = srcStride > 0 ? static_cast<size_t>(srcStride) : sizeof(T) * Wsrc;
  const size_t ds = dstStride > 0 ? static_cast<size_t>(dstStride) : sizeof(T) * Wdst;
  run(src, Wsrc, Hsrc, ss, dst, Wdst, Hdst, ds, 1, mode);
}

// Treats a pixel as sizeof(T) interleaved bytes, so a 3-byte pixel becomes 3 channels filtered
// independently. That suits only pixel types made of byte channels.
template <typename T>
void view_entry(const CImageRef<T>& src, CImageRef<T>& dst, Mode mode) {
  if (src.IsNull() || dst.IsNull()) return;
  using E = unsigned char;
  run(reinterpret_cast<const E*>(src.RawData()), src.Width(), src.Height(),
      static_cast<size_t>(src.Stride()), reinterpret_cast<E*>(dst.RawData()), dst.Width(),
      dst.Height(), static_cast<size_t>(dst.Stride()), static_cast<int>(sizeof(T)), mode);
}

}  // namespace

void resizeBilinear(const unsigned char* src, int Wsrc, int Hsrc, unsigned char* dst, int Wdst,
                    int Hdst, int STRIDEsrc, int STRIDEdst) {
  packed_entry(src, Wsrc, Hsrc, dst, Wdst, Hdst, STRIDEsrc, STRIDEdst, Mode::Bilinear);
}
void resizeBilinear(const float* src, int Wsrc, int Hsrc, float* dst, int Wdst, int Hdst,
                    int STRIDEsrc, int STRIDEdst) {
  packed_entry(src, Wsrc, Hsrc, dst, Wdst, Hdst, STRIDEsrc, STRIDEdst, Mode::Bilinear);
}
void resizeArea(const unsigned char* src, int Wsrc, int Hsrc, unsigned char* dst, int Wdst,
                int Hdst, int STRIDEsrc, int STRIDEdst) {
  packed_entry(src, Wsrc, Hsrc, dst, Wdst, Hdst, STRIDEsrc, STRIDEdst, Mode::Area);
}
void resizeArea(const float* src, int Wsrc, int Hsrc, float* dst, int Wdst, int Hdst,
                int STRIDEsrc, int STRIDEdst) {
  packed_entry(src, Wsrc, Hsrc, dst, Wdst, Hdst, STRIDEsrc, STRIDEdst, Mode::Area);
}

void resizeBilinearStrided(const unsigned char* src, int Wsrc, int Hsrc, unsigned char* dst,
                           int Wdst, int Hdst, int srcStride, int dstStride) {
  strided_entry(src, Wsrc, Hsrc, dst, Wdst, Hdst, srcStride, dstStride, Mode::Bilinear);
}
void resizeBilinearStrided(const float* src, int Wsrc, int Hsrc, float* dst, int Wdst, int Hdst,
                           int srcStride, int dstStride) {
  strided_entry(src, Wsrc, Hsrc, dst, Wdst, Hdst, srcStride, dstStride, Mode::Bilinear);
}
void resizeAreaStrided(const unsigned char* src, int Wsrc, int Hsrc, unsigned char* dst,
                       int Wdst, int Hdst, int srcStride, int dstStride) {
  strided_entry(src, Wsrc, Hsrc, dst, Wdst, Hdst, srcStride, dstStride, Mode::Area);
}
void resizeAreaStrided(const float* src, int Wsrc, int Hsrc, float* dst, int Wdst, int Hdst,
                       int srcStride, int dstStride) {
  strided_entry(src, Wsrc, Hsrc, dst, Wdst, Hdst, srcStride, dstStride, Mode::Area);
}

// The channel count is passed in rather than derived from the stride, so rows may carry padding of
// any size.
void resizeInterleaved(const unsigned char* src, int Wsrc, int Hsrc, size_t srcStep,
                       unsigned char* dst, int Wdst, int Hdst, size_t dstStep, int channels,
                       bool area) {
  run(src, Wsrc, Hsrc, srcStep, dst, Wdst, Hdst, dstStep, channels,
      area ? Mode::Area : Mode::Bilinear);
}
// Passes native = false, which keeps both filters on their scalar loops.
void resizeInterleavedReference(const unsigned char* src, int Wsrc, int Hsrc, size_t srcStep,
                                unsigned char* dst, int Wdst, int Hdst, size_t dstStep,
                                int channels, bool area) {
  run(src, Wsrc, Hsrc, srcStep, dst, Wdst, Hdst, dstStep, channels,
      area ? Mode::Area : Mode::Bilinear, false);
}
void resizeInterleaved(const float* src, int Wsrc, int Hsrc, size_t srcStep, float* dst, int Wdst,
                       int Hdst, size_t dstStep, int channels, bool area) {
  run(src, Wsrc, Hsrc, srcStep, dst, Wdst, Hdst, dstStep, channels,
      area ? Mode::Area : Mode::Bilinear);
}

template <typename T>
void resizeBilinearView(const CImageRef<T>& src, CImageRef<T>& dst) {
  view_entry(src, dst, Mode::Bilinear);
}
template <typename T>
void resizeAreaView(const CImageRef<T>& src, CImageRef<T>& dst) {
  view_entry(src, dst, Mode::Area);
}
template void resizeBilinearView(const CImageRef<unsigned char>&, CImageRef<unsigned char>&);
template void resizeBilinearView(const CImageRef<Pixel_BGR_888>&, CImageRef<Pixel_BGR_888>&);
template void resizeAreaView(const CImageRef<unsigned char>&, CImageRef<unsigned char>&);
template void resizeAreaView(const CImageRef<Pixel_BGR_888>&, CImageRef<Pixel_BGR_888>&);

// Takes the sample at the truncated position, without a half-pixel shift: 4 columns reduced to 2
// pick columns 0 and 2. An empty destination needs no test of its own, because no pixel is then
// visited.
template <typename T>
void resizeNearest(const CImageRef<T>& src, CImageRef<T>& dst) {
  if (src.IsNull() || dst.IsNull() || src.Width() <= 0 || src.Height() <= 0) return;
  const float sx = static_cast<float>(src.Width()) / static_cast<float>(dst.Width());
  const float sy = static_cast<float>(src.Height()) / static_cast<float>(dst.Height());
  for (int i = 0; i < dst.Height(); ++i) {
    // The products stay below the source size; the clamp only guards the
    // last bit of the single-precision scale.
    const int r = std::min(dz::saturate_f32_to_i32(sy * static_cast<float>(i)), src.Height() - 1);
    const T* s = src.Row(r);
    T* d = dst.Row(i);
    for (int j = 0; j < dst.Width(); ++j)
      d[j] = s[std::min(dz::saturate_f32_to_i32(sx * static_cast<float>(j)), src.Width() - 1)];
  }
}
template void resizeNearest(const CImageRef<unsigned char>&, CImageRef<unsigned char>&);
template void resizeNearest(const CImageRef<Pixel_BGR_888>&, CImageRef<Pixel_BGR_888>&);
template void resizeNearest(const CImageRef<Pixel_BGRA_8888>&, CImageRef<Pixel_BGRA_8888>&);

}  // namespace imgbase
