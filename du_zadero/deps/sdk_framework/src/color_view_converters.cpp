// View-to-view channel converters used by the colour drivers.
#include <cstring>

#include "ColorConvert.h"

namespace imgbase {


int bgrToARGB(const CImageRef<Pixel_BGR_888>& src, CImageRef<Pixel_ARGB_8888>& dst) {
  return copyPixels(src, dst);
}
int bgrToBGRA(const CImageRef<Pixel_BGR_888>& src, CImageRef<Pixel_BGRA_8888>& dst) {
  return copyPixels(src, dst);
}
int argbToBGR(const CImageRef<Pixel_ARGB_8888>& src, CImageRef<Pixel_BGR_888>& dst) {
  return copyPixels(src, dst);
}
int bgraToBGR(const CImageRef<Pixel_BGRA_8888>& src, CImageRef<Pixel_BGR_888>& dst) {
  return copyPixels(src, dst);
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
