// Channel copies between byte views and the three- and four-channel Gaussian
// blurs that run the one-channel blur per channel through temporary planes.
#include <new>

#include "Convolution2D.h"
#include "internal_cpu/imgbase_extras.h"

namespace imgbase {

template <typename D, typename S>
void copyChannel(CImageRef<D>& dst, const CImageRef<S>& src, int srcChannel, int dstChannel) {
  IMGBASE_ASSERT(src.Width() == dst.Width(), "srcImg.Width()==Width()");
  IMGBASE_ASSERT(src.Height() == dst.Height(), "srcImg.Height()==Height()");
  constexpr int n = static_cast<int>(sizeof(D)), m = static_cast<int>(sizeof(S));
  for (int r = 0; r < dst.Height(); ++r) {
    unsigned char* d = dst.RowBytes(r) + dstChannel;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src.Row(r)) + srcChannel;
    for (int j = 0; j < dst.Width(); ++j) d[j * n] = s[j * m];
  }
}

template void copyChannel(CImageRef<unsigned char>&, const CImageRef<Pixel_BGRA_8888>&, int, int);
template void copyChannel(CImageRef<Pixel_BGRA_8888>&, const CImageRef<unsigned char>&, int, int);
template void copyChannel(CImageRef<Pixel_BGRA_8888>&, const CImageRef<Pixel_BGRA_8888>&, int,
                          int);
template void copyChannel(CImageRef<unsigned char>&, const CImageRef<Pixel_BGR_888>&, int, int);
template void copyChannel(CImageRef<Pixel_BGR_888>&, const CImageRef<unsigned char>&, int, int);

namespace {

// An owned one-channel plane, released on every path out.
struct Plane {
  CImageRef<unsigned char> view;
  Plane(int w, int h) : view(w, h) {
    if (!view.Allocate()) throw std::bad_alloc();
  }
  ~Plane() { view.Free(); }
};

// Channels 0 .. channels-1 of src, each blurred from an untouched plane into
// a second plane and stored into dst.
template <typename P>
void BlurChannels(const CImageRef<P>& src, CImageRef<P>& dst, int width, int channels,
                  float sigma) {
  Plane plane(src.Width(), src.Height());
  Plane blurred(src.Width(), src.Height());
  for (int c = 0; c < channels; ++c) {
    copyChannel(plane.view, src, c, 0);
    gaussianBlur(plane.view, blurred.view, width, sigma);
    copyChannel(dst, blurred.view, 0, c);
  }
}

}  // namespace

void gaussianBlurRGBA(const CImageRef<Pixel_BGRA_8888>& src, CImageRef<Pixel_BGRA_8888>& dst,
                      int width, bool blurFourth, float sigma) {
  // Every channel is taken out of src before its blurred form is written, so
  // dst may be src itself.
  BlurChannels(src, dst, width, blurFourth ? 4 : 3, sigma);
  if (!blurFourth) copyChannel(dst, src, 3, 3);
}

void gaussianBlurRGB(const CImageRef<Pixel_BGR_888>& src, CImageRef<Pixel_BGR_888>& dst,
                     int width, float sigma) {
  BlurChannels(src, dst, width, 3, sigma);
}

}  // namespace imgbase
