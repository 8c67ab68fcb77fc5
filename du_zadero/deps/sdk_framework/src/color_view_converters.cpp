// View-to-view channel converters used by the colour drivers. The 3 <-> 4 byte
// repackings run four pixels per step through one byte shuffle; rows end with
// the per-pixel copy.
#include <cstring>

#include "ColorConvert.h"
#include "dz/simd.h"

namespace imgbase {

namespace {

// Index 255 selects zero; `fill` is ORed in afterwards (the alpha bytes).
struct Shuffle {
  uint8_t index[16];
  uint8_t fill[16];
};

constexpr Shuffle kBgrToBgra = {{0, 1, 2, 255, 3, 4, 5, 255, 6, 7, 8, 255, 9, 10, 11, 255},
                                {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}};
constexpr Shuffle kBgrToArgb = {{255, 2, 1, 0, 255, 5, 4, 3, 255, 8, 7, 6, 255, 11, 10, 9},
                                {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}};
constexpr Shuffle kBgraToBgr = {{0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 255, 255, 255, 255}, {}};
constexpr Shuffle kArgbToBgr = {{3, 2, 1, 7, 6, 5, 11, 10, 9, 15, 14, 13, 255, 255, 255, 255}, {}};

// Converts Width() pixels of every source row. Each step reads and writes 16
// bytes for four pixels; it runs while both stay inside the rows, i.e. two
// pixels before the end, and the per-pixel copy finishes the row.
template <typename S, typename D>
int shuffle_rows(const CImageRef<S>& src, CImageRef<D>& dst, const Shuffle& sh) {
  if (src.IsNull() || dst.IsNull()) return 0;
  if (src.Height() <= 0) return 1;
  IMGBASE_ASSERT(dst.Width() >= src.Width() && dst.Height() >= src.Height(),
                 "dst.Width() >= src.Width() && dst.Height() >= src.Height()");
  const uint8x16_t index = vld1q_u8(sh.index), fill = vld1q_u8(sh.fill);
  const int w = src.Width();
  for (int r = 0; r < src.Height(); ++r) {
    const S* s = src.Row(r);
    D* d = dst.Row(r);
    int x = 0;
    for (; x + 6 <= w; x += 4) {
      const uint8x16_t in = vld1q_u8(reinterpret_cast<const uint8_t*>(s + x));
      vst1q_u8(reinterpret_cast<uint8_t*>(d + x), vorrq_u8(vqtbl1q_u8(in, index), fill));
    }
    for (; x < w; ++x) detail::convertPixel(s[x], d[x]);
  }
  return 1;
}

}  // namespace

int bgrToARGB(const CImageRef<Pixel_BGR_888>& src, CImageRef<Pixel_ARGB_8888>& dst) {
  return shuffle_rows(src, dst, kBgrToArgb);
}
int bgrToBGRA(const CImageRef<Pixel_BGR_888>& src, CImageRef<Pixel_BGRA_8888>& dst) {
  return shuffle_rows(src, dst, kBgrToBgra);
}
int argbToBGR(const CImageRef<Pixel_ARGB_8888>& src, CImageRef<Pixel_BGR_888>& dst) {
  return shuffle_rows(src, dst, kArgbToBgr);
}
int bgraToBGR(const CImageRef<Pixel_BGRA_8888>& src, CImageRef<Pixel_BGR_888>& dst) {
  return shuffle_rows(src, dst, kBgraToBgr);
}

template <typename P>
int bgraToRGBA(const CImageRef<Pixel_BGRA_8888>& src, CImageRef<P>& dst) {
  static_assert(sizeof(P) == 4, "four-byte destination");
  CImageRef<Pixel_RGBA_8888> out(dst.RawData(), dst.Width(), dst.Height(), dst.Stride());
  return copyPixels(src, out);
}
template int bgraToRGBA(const CImageRef<Pixel_BGRA_8888>&, CImageRef<Pixel_RGBA_8888>&);
template int bgraToRGBA(const CImageRef<Pixel_BGRA_8888>&, CImageRef<Pixel_BGRA_8888>&);
template int bgraToRGBA(const CImageRef<Pixel_BGRA_8888>&, CImageRef<Pixel_ARGB_8888>&);

int grayToBGR(const CImageRef<unsigned char>& src, CImageRef<Pixel_BGR_888>& dst) {
  if (src.IsNull() || dst.IsNull()) return 0;
  if (src.Width() != dst.Width() || src.Height() != dst.Height()) return 0;
  return copyPixels(src, dst);
}
int grayToBGRA(const CImageRef<unsigned char>& src, CImageRef<Pixel_BGRA_8888>& dst) {
  if (src.IsNull() || dst.IsNull()) return 0;
  if (src.Width() != dst.Width() || src.Height() != dst.Height()) return 0;
  return copyPixels(src, dst);
}

void copyPlaneToView(const unsigned char* src, CImageRef<unsigned char>& dst) {
  if (dst.Height() <= 0 || dst.Width() <= 0 || src == nullptr || dst.IsNull()) return;
  for (int r = 0; r < dst.Height(); ++r)
    std::memcpy(dst.Row(r), src + static_cast<size_t>(r) * dst.Width(), dst.Width());
}

}  // namespace imgbase
