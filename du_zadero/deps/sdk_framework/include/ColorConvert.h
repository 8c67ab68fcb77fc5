// Colour drivers between packed colour views and tightly packed 8-bit YUV 4:2:0
// buffers (I420: Y, U plane, V plane; NV12: Y, U/V pairs; NV21: Y, V/U pairs).
// A w x h buffer holds w*h luma bytes and ceil(w/2) x ceil(h/2) chroma samples
// per component. Drivers return 1 on success, 0 on a null pointer, an empty
// view or a failed temporary allocation (nothing written then).
#pragma once

#include "CImageRef.h"

namespace imgbase {

// RGB -> YUV: the size comes from the source view; the destination must hold
// w*h + 2*ceil(w/2)*ceil(h/2) bytes.
int bgrToI420(const CImageRef<Pixel_BGR_888>& src, unsigned char* dst);
int bgrToNV12(const CImageRef<Pixel_BGR_888>& src, unsigned char* dst);
int bgrToNV21(const CImageRef<Pixel_BGR_888>& src, unsigned char* dst);

// YUV -> RGB: the size comes from the destination view.
int i420ToBGR(const unsigned char* src, CImageRef<Pixel_BGR_888>& dst);
int nv12ToBGR(const unsigned char* src, CImageRef<Pixel_BGR_888>& dst);
int nv21ToBGR(const unsigned char* src, CImageRef<Pixel_BGR_888>& dst);
int nv12ToBGRA(const unsigned char* src, CImageRef<Pixel_BGRA_8888>& dst);
int nv21ToBGRA(const unsigned char* src, CImageRef<Pixel_BGRA_8888>& dst);
// Write R, G, B, A bytes into any four-byte view.
template <typename P>
int nv12ToRGBA(const unsigned char* src, CImageRef<P>& dst);
template <typename P>
int nv21ToRGBA(const unsigned char* src, CImageRef<P>& dst);
template <typename P>
void nv21ToRGBADirect(const unsigned char* src, CImageRef<P>& dst);

// View-to-view converters: 0 when either view has no data, 1 otherwise.
int bgrToARGB(const CImageRef<Pixel_BGR_888>& src, CImageRef<Pixel_ARGB_8888>& dst);
int bgrToBGRA(const CImageRef<Pixel_BGR_888>& src, CImageRef<Pixel_BGRA_8888>& dst);
int argbToBGR(const CImageRef<Pixel_ARGB_8888>& src, CImageRef<Pixel_BGR_888>& dst);
int bgraToBGR(const CImageRef<Pixel_BGRA_8888>& src, CImageRef<Pixel_BGR_888>& dst);
template <typename P>
int bgraToRGBA(const CImageRef<Pixel_BGRA_8888>& src, CImageRef<P>& dst);
// These two also refuse views of different sizes.
int grayToBGR(const CImageRef<unsigned char>& src, CImageRef<Pixel_BGR_888>& dst);
int grayToBGRA(const CImageRef<unsigned char>& src, CImageRef<Pixel_BGRA_8888>& dst);

// Copies the view's rows of Width() bytes from a tightly packed plane.
void copyPlaneToView(const unsigned char* src, CImageRef<unsigned char>& dst);

}  // namespace imgbase
