// Projective warps of views. The 3x3 row-major matrix maps destination pixel
// positions to source positions: X = m0 x + m1 y + m2, Y = m3 x + m4 y + m5,
// W = m6 x + m7 y + m8, source (X / W, Y / W). Border codes: 0 leaves outside
// pixels at 0, 1 writes the border value (null: grey 127, alpha 255, float 0),
// 2 replicates the source edge (bilinear only). Positions whose W is not
// positive or not finite count as outside the source.
#pragma once

#include <vector>

#include "CImageRef.h"
#include "ImagePoints.h"
#include "landmark_helpers.h"

namespace imgbase {

enum WarpBorder { WARP_BORDER_ZERO = 0, WARP_BORDER_CONSTANT = 1, WARP_BORDER_REPLICATE = 2 };

// Destination rows [begin, end) a warp writes (clamped to the image); the
// others stay as they are. Each pixel comes out as the whole warp computes
// it, so bands of one destination may run on several threads at once.
struct WarpRows {
  int begin = 0;
  int end = 1 << 30;
};

// Instances: unsigned char, Pixel_BGR_888, Pixel_RGB_888, Pixel_BGRA_8888,
// Pixel_RGBA_8888 (TOut = T), unsigned char -> float and float -> float
// (bilinear sums stored unrounded).
template <typename T, typename TOut = T>
void warpPerspectiveBilinear(const CImageRef<T>& src, CImageRef<TOut>& dst, const float* M,
                             int border, const TOut* borderValue);

// The same without the native x86-64 blocks (same bytes); for tests.
template <typename T, typename TOut = T>
void warpPerspectiveBilinearReference(const CImageRef<T>& src, CImageRef<TOut>& dst,
                                      const float* M, int border, const TOut* borderValue);

template <typename T>
void warpPerspectiveNearest(const CImageRef<T>& src, CImageRef<T>& dst, const float* M,
                            int border, const T* borderValue);

// The bilinear or nearest warp (same pixel type) of rows [rows.begin,
// rows.end) of dst only. Instances: the five 8-bit pixel types.
template <typename T>
void warpPerspectiveBilinearRows(const CImageRef<T>& src, CImageRef<T>& dst, const float* M,
                                 int border, const T* borderValue, WarpRows rows);
template <typename T>
void warpPerspectiveNearestRows(const CImageRef<T>& src, CImageRef<T>& dst, const float* M,
                                int border, const T* borderValue, WarpRows rows);

// Grey source into a float destination: bilinear sums stored unrounded.
void warpPerspectiveToFloat(const CImageRef<unsigned char>& src, CImageRef<float>& dst,
                            const float* M, int border, const float* borderValue);

// Estimates a similarity (flag set) or projective transform from the key
// points, keeps the caller's pair unless the patch corners moved by more than
// threshold relative to the patch diagonal, then warps with border code 1.
// interpolation 1 samples the nearest pixel, anything else bilinear.
template <typename T>
void warpByPointPairs(const std::vector<Point3f>& srcKeyPoints,
                      const std::vector<Point2f>& dstKeyPoints, const CImageRef<T>& src,
                      CImageRef<T>& dst, AlignTransform& transform, const T* borderValue,
                      bool useSimilarity, int interpolation, float threshold);

// The pair a point-pair warp estimates: the similarity of the key points onto
// the reference points (first min(count) pairs), or the perspective transform
// from the references onto all key points (as many references needed, else
// User_Process_Exception), its inverse scaled to a last entry of 1.
AlignTransform estimatePointPairTransform(const std::vector<Point3f>& srcKeyPoints,
                                          const std::vector<Point2f>& dstKeyPoints,
                                          bool useSimilarity);

// Replaces kept by candidate when the patch corners (0, 0) and (width,
// height) move by more than threshold relative to the kept patch diagonal.
void updateStableTransform(AlignTransform& kept, const AlignTransform& candidate, int width,
                           int height, float threshold);

// RGB or RGBA view into a BGR view of the same size (in place allowed).
template <typename T>
void copySwapRB(const CImageRef<T>& src, CImageRef<Pixel_BGR_888>& dst);

}  // namespace imgbase
