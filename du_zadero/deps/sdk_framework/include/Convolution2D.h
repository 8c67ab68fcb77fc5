// Separable 2-D filters on views: integer kernels with 8 fractional bits on
// 8-bit data, float kernels on float or 8-bit data, and the filters built on
// them. Tap k of a kernel of width n applied at p reads p - n / 2 + k; rows and
// columns beyond the image repeat the edge.
#pragma once

#include "CImageRef.h"

#define CONV2D_MAX_SIZE 256

namespace imgbase {

void convolve2D(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst,
                const int* kernelH, const int* kernelV, int width);
// The same without the native x86-64 blocks (same bytes); for tests.
void convolve2DReference(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst,
                         const int* kernelH, const int* kernelV, int width);
void convolve2D(const CImageRef<float>& src, CImageRef<float>& dst, const float* kernelH,
                const float* kernelV, int width);
void convolve2DFloatKernel(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst,
                           const float* kernelH, const float* kernelV, int width);

// Normalised Gaussian taps; sigma <= 1e-6 derives sigma from the width.
void gaussianKernel(float* out, int width, float sigma);

void gaussianBlur(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int width,
                  float sigma);
void gaussianBlur(const CImageRef<float>& src, CImageRef<float>& dst, int width, float sigma);
void gaussianBlurBGR(const CImageRef<Pixel_BGR_888>& src, CImageRef<Pixel_BGR_888>& dst,
                     int width, float sigma);

// Channel (0..2) of a three-byte view into a plane, and back; offsets shift
// the plane's columns.
void extractChannel(CImageRef<unsigned char>& dst, const CImageRef<Pixel_BGR_888>& src,
                    int channel, int dstOffset);
void insertChannel(CImageRef<Pixel_BGR_888>& dst, const CImageRef<unsigned char>& src,
                   int srcOffset, int channel);

void boxBlur(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int width);

// Sobel-type kernels. Returns 1, or 0 without writing for a size the kernel
// arrays (CONV2D_MAX_SIZE taps) cannot hold.
int getDerivKernels(int dx, int dy, int ksize, bool normalize, float* kx, float* ky);

// Derivative filter; negative responses give 0.
void sobel(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int dx, int dy,
           int ksize);

void medianBlur(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int m);

}  // namespace imgbase
