// Helpers the portable engine adds to the image base library: the 16-bit
// warps, channel copies, the four-channel Gaussian blur, the per-pixel map and
// the BGRA <-> 4:2:0 drivers.
#pragma once

#include <cstdint>

#include "CImageRef.h"
#include "ImageResize.h"
#include "ImagePoints.h"
#include "WarpPespective.h"

namespace imgbase {

// 16-bit forms of the projective warps. Border code 1 writes *borderValue
// (32767 when null), 2 replicates the edge (bilinear only), anything else
// leaves the cleared 0.
template <>
void warpPerspectiveBilinear<unsigned short, unsigned short>(const CImageRef<unsigned short>& src,
                                                             CImageRef<unsigned short>& dst,
                                                             const float* M, int border,
                                                             const unsigned short* borderValue);
template <>
void warpPerspectiveNearest<unsigned short>(const CImageRef<unsigned short>& src,
                                            CImageRef<unsigned short>& dst, const float* M,
                                            int border, const unsigned short* borderValue);

// Maps `rect` of src, turned by rotation, onto the whole of dst. matrices, when
// given, receives the 3x3 matrix and then its inverse (18 floats).
template <typename T>
void warpRectToImage(const CImageRef<T>& src, CImageRef<T>& dst, const Rect& rect, bool bilinear,
                     float* matrices, int rotation);

// Copies channel srcChannel of every pixel of src into channel dstChannel of
// dst; the channel counts are the pixel sizes of the two byte views.
template <typename D, typename S>
void copyChannel(CImageRef<D>& dst, const CImageRef<S>& src, int srcChannel, int dstChannel);

// Blurs each channel of a four-byte image as its own plane; with blurFourth
// false the fourth channel is copied unchanged. src and dst may be the same.
// Throws std::bad_alloc when the planes cannot be allocated.
void gaussianBlurRGBA(const CImageRef<Pixel_BGRA_8888>& src, CImageRef<Pixel_BGRA_8888>& dst,
                      int width, bool blurFourth, float sigma);

// Each channel of a three-byte image blurred like a one-channel image: from
// an untouched plane into a second plane (gaussianBlurBGR blurs its plane
// into itself, so later rows read rows already blurred). src and dst may be
// the same. Throws std::bad_alloc when the planes cannot be allocated.
void gaussianBlurRGB(const CImageRef<Pixel_BGR_888>& src, CImageRef<Pixel_BGR_888>& dst,
                     int width, float sigma);

// dst(r, c) = fn(src(r, c)) for every pixel of two equally sized views.
template <typename S, typename D, typename Fn>
void mapPixels(const CImageRef<S>& src, CImageRef<D>& dst, Fn fn) {
  IMGBASE_ASSERT(src.Width() == dst.Width() && src.Height() == dst.Height(),
                 "src.Width()==dst.Width() && src.Height()==dst.Height()");
  const int w = src.Width(), h = src.Height();
  if (w <= 0 || h <= 0) return;
  const int sPitch = src.Stride() / static_cast<int>(sizeof(S));
  const int dPitch = dst.Stride() / static_cast<int>(sizeof(D));
  const bool aligned = (reinterpret_cast<uintptr_t>(src.RawData()) % 16 == 0) &&
                       (reinterpret_cast<uintptr_t>(dst.RawData()) % 16 == 0);
  // Rows with at most a few pixels of padding run as one stretch; the padding
  // between rows is mapped too (both views own it), but not past the last row.
  if (sPitch == dPitch && sPitch - w <= 10 && aligned &&
      src.Stride() == sPitch * static_cast<int>(sizeof(S)) &&
      dst.Stride() == dPitch * static_cast<int>(sizeof(D))) {
    const S* s = reinterpret_cast<const S*>(src.RawData());
    D* d = reinterpret_cast<D*>(dst.RawData());
    const size_t n = static_cast<size_t>(sPitch) * static_cast<size_t>(h - 1) + static_cast<size_t>(w);
    for (size_t k = 0; k < n; ++k) d[k] = fn(s[k]);
    return;
  }
  for (int r = 0; r < h; ++r) {
    const S* s = reinterpret_cast<const S*>(src.RawData() + static_cast<ptrdiff_t>(r) * src.Stride());
    D* d = reinterpret_cast<D*>(dst.RawData() + static_cast<ptrdiff_t>(r) * dst.Stride());
    for (int c = 0; c < w; ++c) d[c] = fn(s[c]);
  }
}

// BGRA and ARGB views against tightly packed 4:2:0 buffers (sizes as in
// ColorConvert.h). 1 on success; 0 with nothing written on a null pointer, an
// empty view or a failed scratch allocation.
int bgraToI420(const CImageRef<Pixel_BGRA_8888>& src, unsigned char* dst);
int bgraToNV12(const CImageRef<Pixel_BGRA_8888>& src, unsigned char* dst);
int bgraToNV21(const CImageRef<Pixel_BGRA_8888>& src, unsigned char* dst);
int i420ToBGRA(const unsigned char* src, CImageRef<Pixel_BGRA_8888>& dst);
int bgraToARGB(const CImageRef<Pixel_BGRA_8888>& src, CImageRef<Pixel_ARGB_8888>& dst);
int argbToBGRA(const CImageRef<Pixel_ARGB_8888>& src, CImageRef<Pixel_BGRA_8888>& dst);

}  // namespace imgbase
