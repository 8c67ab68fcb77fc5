// Resizing of packed 8-bit and float images: bilinear in 11-bit fixed point
// (float coefficients for float data), area averaging, nearest neighbour.
//
// The raw entries take sizes in pixels and strides in bytes; the number of
// interleaved channels is STRIDE / W (divided by 4 for float), and both images
// must agree on it. Equal sizes copy the rows.
#pragma once

#include <cstddef>

#include "CImageRef.h"
#include "ImagePoints.h"

namespace imgbase {

// Affine (3x3, last row 0 0 1) mapping a W x H patch onto `rect` of the image,
// turned by degree (0, 90, 180, 270; any other degree is an internal fault).
void get_rect_crop_affine(int W, int H, const Rect& rect, int degree, float* M);

void resizeBilinear(const unsigned char* src, int Wsrc, int Hsrc, unsigned char* dst, int Wdst,
                    int Hdst, int STRIDEsrc, int STRIDEdst);
void resizeBilinear(const float* src, int Wsrc, int Hsrc, float* dst, int Wdst, int Hdst,
                    int STRIDEsrc, int STRIDEdst);
void resizeArea(const unsigned char* src, int Wsrc, int Hsrc, unsigned char* dst, int Wdst,
                int Hdst, int STRIDEsrc, int STRIDEdst);
void resizeArea(const float* src, int Wsrc, int Hsrc, float* dst, int Wdst, int Hdst,
                int STRIDEsrc, int STRIDEdst);

// Views of one channel (unsigned char) or three interleaved channels
// (Pixel_BGR_888); the source is resized to the destination's size.
template <typename T>
void resizeBilinearView(const CImageRef<T>& src, CImageRef<T>& dst);
template <typename T>
void resizeAreaView(const CImageRef<T>& src, CImageRef<T>& dst);

// One channel with row gaps; a stride of 0 means packed rows.
void resizeBilinearStrided(const unsigned char* src, int Wsrc, int Hsrc, unsigned char* dst,
                           int Wdst, int Hdst, int srcStride, int dstStride);
void resizeBilinearStrided(const float* src, int Wsrc, int Hsrc, float* dst, int Wdst, int Hdst,
                           int srcStride, int dstStride);
void resizeAreaStrided(const unsigned char* src, int Wsrc, int Hsrc, unsigned char* dst,
                       int Wdst, int Hdst, int srcStride, int dstStride);
void resizeAreaStrided(const float* src, int Wsrc, int Hsrc, float* dst, int Wdst, int Hdst,
                       int srcStride, int dstStride);

// Interleaved images of `channels` channels at any row step in bytes (padded
// rows, windows of larger images); only the destination's W x H pixels are
// written. `area` false is bilinear.
void resizeInterleaved(const unsigned char* src, int Wsrc, int Hsrc, size_t srcStep,
                       unsigned char* dst, int Wdst, int Hdst, size_t dstStep, int channels,
                       bool area);
// The same bytes by the per-pixel code alone (the native blocks' reference).
void resizeInterleavedReference(const unsigned char* src, int Wsrc, int Hsrc, size_t srcStep,
                                unsigned char* dst, int Wdst, int Hdst, size_t dstStep,
                                int channels, bool area);
void resizeInterleaved(const float* src, int Wsrc, int Hsrc, size_t srcStep, float* dst, int Wdst,
                       int Hdst, size_t dstStep, int channels, bool area);

// Destination pixel (j, i) takes source pixel (trunc(sx * j), trunc(sy * i))
// with sx = Wsrc / Wdst and sy = Hsrc / Hdst in single precision.
template <typename T>
void resizeNearest(const CImageRef<T>& src, CImageRef<T>& dst);

}  // namespace imgbase
