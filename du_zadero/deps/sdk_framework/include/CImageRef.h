// Image views of the image base library.
//
// A view looks at pixel rows that somebody else owns (a camera frame, a plane of
// an IMat, a patch buffer) or at a buffer it obtained itself with Allocate().
// Destruction never releases memory: an owned buffer goes back only through an
// explicit Free(), so views can be copied around as plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "imgbase_assert.h"

namespace imgbase {

// n + 16 bytes from malloc; the result is the first 16-byte boundary strictly
// above the block start, and the distance (1..16) sits in the byte before it.
void* alignedMalloc(size_t n);
void alignedFree(void* p);

// Pixel records: the bytes in memory order, nothing between them.
struct Pixel_BGR_888 { unsigned char b, g, r; };
struct Pixel_RGB_888 { unsigned char r, g, b; };
struct Pixel_BGRA_8888 { unsigned char b, g, r, a; };
struct Pixel_RGBA_8888 { unsigned char r, g, b, a; };
struct Pixel_ARGB_8888 { unsigned char a, r, g, b; };
struct Pixel_YUV_888 { unsigned char y, u, v; };

static_assert(sizeof(Pixel_BGR_888) == 3 && sizeof(Pixel_RGB_888) == 3 &&
                  sizeof(Pixel_YUV_888) == 3,
              "three-byte pixels must be packed");
static_assert(sizeof(Pixel_BGRA_8888) == 4 && sizeof(Pixel_RGBA_8888) == 4 &&
                  sizeof(Pixel_ARGB_8888) == 4,
              "four-byte pixels must be packed");

template <typename T>
class CImageRef {
 public:
  using PixelType = T;

  CImageRef() = default;
  // Borrowed view over caller memory (read-only sources are wrapped the same
  // way); the stride defaults to packed rows.
  CImageRef(const void* pixels, int w, int h)
      : data(static_cast<unsigned char*>(const_cast<void*>(pixels))), width(w), height(h),
        stride(w * static_cast<int>(sizeof(T))) {}
  CImageRef(const void* pixels, int w, int h, int rowStride)
      : data(static_cast<unsigned char*>(const_cast<void*>(pixels))), width(w), height(h),
        stride(rowStride) {}
  // Empty view of a size: Allocate() then gives it packed, 16-byte-aligned rows.
  CImageRef(int w, int h) : width(w), height(h), stride(w * static_cast<int>(sizeof(T))) {}

  CImageRef(const CImageRef&) = default;
  CImageRef& operator=(const CImageRef&) = default;
  virtual ~CImageRef() {}

  // Row-by-row copy of an equal-sized view. Each row takes the smaller of the
  // two strides, so a source with narrower rows is never read past its rows.
  virtual void CopyFrom(const CImageRef& srcImg) {
    IMGBASE_ASSERT(srcImg.Width() == Width(), "srcImg.Width()==Width()");
    IMGBASE_ASSERT(srcImg.Height() == Height(), "srcImg.Height()==Height()");
    if (srcImg.data == data || height == 0) return;
    const int rowBytes = stride < srcImg.stride ? stride : srcImg.stride;
    for (int r = 0; r < height; ++r)
      std::memmove(data + static_cast<ptrdiff_t>(r) * stride,
                   srcImg.data + static_cast<ptrdiff_t>(r) * srcImg.stride, rowBytes);
  }

  virtual bool Allocate() {
    if (data != nullptr) return false;
    if (height < 0 || stride < 0) return false;
    void* r = alignedMalloc(static_cast<size_t>(height) * static_cast<size_t>(stride));
    if (r == nullptr) return false;
    IMGBASE_ASSERT(((unsigned long)r & 0xFUL) == 0, "((unsigned long)r & 0xFUL) == 0");
    data = static_cast<unsigned char*>(r);
    owns = true;
    return true;
  }

  virtual void Free() {
    if (data != nullptr && owns) alignedFree(data);
    owns = false;
    data = nullptr;
  }

  virtual bool Validate() { return true; }
  virtual void Flush() {}

  int Width() const { return width; }
  int Height() const { return height; }
  int Stride() const { return stride; }
  int PixelSize() const { return pixelSize; }
  bool Owns() const { return owns; }
  bool IsNull() const { return data == nullptr; }
  unsigned char* RawData() const { return data; }

  T* Row(int r) const {
    IMGBASE_ASSERT(r < height && r >= 0, "r < height && r>=0");
    return reinterpret_cast<T*>(data + static_cast<ptrdiff_t>(r) * stride);
  }
  T* operator[](int r) const { return Row(r); }
  unsigned char* RowBytes(int r) const { return reinterpret_cast<unsigned char*>(Row(r)); }

 protected:
  unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int pixelSize = static_cast<int>(sizeof(T));
  bool owns = false;
};

// Three-byte colour views (BGR, RGB).
template <typename T>
class CRGBImageRef : public CImageRef<T> {
 public:
  using CImageRef<T>::CImageRef;
  ~CRGBImageRef() override {}
};

// Four-byte colour views (BGRA, RGBA, ARGB).
template <typename T>
class CRGBAImageRef : public CImageRef<T> {
 public:
  using CImageRef<T>::CImageRef;
  ~CRGBAImageRef() override {}
};

// ---------------------------------------------------------------------------
// Copies between pixel types: red, green and blue carry over, alpha becomes 255
// where the source has none and is dropped where the destination has none.

namespace detail {
template <typename P, typename = void>
struct HasAlpha : std::false_type {};
template <typename P>
struct HasAlpha<P, std::void_t<decltype(std::declval<P>().a)>> : std::true_type {};

template <typename S, typename D>
inline void convertPixel(const S& s, D& d) {
  if constexpr (std::is_same_v<S, D>) {
    d = s;
  } else if constexpr (std::is_same_v<S, unsigned char>) {
    d.r = d.g = d.b = s;
    if constexpr (HasAlpha<D>::value) d.a = 255;
  } else {
    d.r = s.r;
    d.g = s.g;
    d.b = s.b;
    if constexpr (HasAlpha<D>::value) {
      if constexpr (HasAlpha<S>::value) d.a = s.a;
      else d.a = 255;
    }
  }
}
}  // namespace detail

// Converts Width() pixels of each of the source's rows into the destination.
// 0 when either view has no data; the destination must be at least as large.
template <typename S, typename D>
int copyPixels(const CImageRef<S>& src, CImageRef<D>& dst) {
  if (src.IsNull() || dst.IsNull()) return 0;
  if (src.Height() <= 0) return 1;
  IMGBASE_ASSERT(dst.Width() >= src.Width() && dst.Height() >= src.Height(),
                 "dst.Width() >= src.Width() && dst.Height() >= src.Height()");
  for (int r = 0; r < src.Height(); ++r) {
    const S* s = src.Row(r);
    D* d = dst.Row(r);
    for (int c = 0; c < src.Width(); ++c) detail::convertPixel(s[c], d[c]);
  }
  return 1;
}

}  // namespace imgbase

namespace cvglue {
// Temporary mask image of the morphology and contour code.
template <typename T>
class Mat : public imgbase::CImageRef<T> {
 public:
  using imgbase::CImageRef<T>::CImageRef;
  ~Mat() override {}
};
}  // namespace cvglue
