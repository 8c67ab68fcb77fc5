// Square patches around a hand box for the hand networks: where the patch
// lies in the image, nearest-neighbour sampling into float planes (B, G, R,
// or grey, or Y, U, V) and the per-plane normalisations of the networks.
#pragma once

#include <stdint.h>

#include "cv_common_image_ops.h"

namespace handsdk {

// A patch of `side` image pixels with origin (x0, y0), sampled onto an
// input_size x input_size grid: image columns [sx0, sx1) land on grid
// columns [dx0, dx1), rows likewise.
struct PatchWindow {
  int x0 = 0, y0 = 0;
  float scale = 0.f;  // side / input_size
  int sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
  int dx0 = 0, dy0 = 0, dx1 = 0, dy1 = 0;
  // A turned patch (TurnedPatchWindow): patch cell (u, v) shows the image at
  // (ox, oy) + scale * R (u, v), R turning clockwise by the hand's angle.
  bool turned = false;
  float ox = 0.f, oy = 0.f, cos_a = 1.f, sin_a = 0.f;
};

// Image position of a patch position (patch cells as units): x0 + u * scale
// (y likewise) for an upright window, through the turn for a turned one.
void PatchToImage(const PatchWindow& window, float u, float v, float* x, float* y);

// A patch of `side` image pixels centred at (cx, cy), turned clockwise by
// `angle` radians (the patch's up along the image direction (sin, -cos)).
// False when the side is not a positive finite number.
bool TurnedPatchWindow(float cx, float cy, float side, float angle, int input_size,
                       PatchWindow* window);

// Nearest-pixel sampling of a turned window into B, G, R (or grey) planes,
// cells that fall outside the image left as they are. Reads the formats
// SamplePatchRows reads, except NV21 as Y, U, V planes; false (planes
// untouched) for an image it cannot read.
bool SampleTurnedPatch(const cv_image_t* image, const PatchWindow& window, int input_size,
                       float* planes);

// The window of a patch of `side` pixels centred at (cx, cy) in a W x H
// image. False when the side is not a positive finite number (no window).
bool ComputePatchWindow(int64_t cx, int64_t cy, float side, int input_size, int width,
                        int height, PatchWindow* window);

// How a source pixel's position is rounded: trunc(s0 + k * ratio) or
// s0 + trunc(k * ratio) (the fingertip tracker's form).
enum class SampleRounding { kTruncSum, kOffsetAfterTrunc };

// Writes the window's pixels into the planes (plane p at p * input_size^2):
// B, G, R from BGR/BGRA/RGB/RGBA images, the luma plane of GRAY8, NV12 and
// NV21, and with yuv_planes an NV21 image as Y, U, V. Rows follow the
// image's stride. False (planes untouched) for an image this cannot read:
// a stride below the packed row, another format, odd NV21 sides with
// yuv_planes, a null pointer. Nothing is written when a span is empty.
bool SamplePatchRows(const cv_image_t* image, bool yuv_planes, const PatchWindow& window,
                     int input_size, SampleRounding rounding, float* planes);

// Planes a sampled image fills.
int SampledPlaneCount(int pixel_format, bool yuv_planes);

// Subtracts the plane's mean, divides by sqrt(sum of squares / (n - 1)) +
// 1e-6: a constant plane becomes zeros.
void zscore_plane(float* plane, int n);

// The direct tracker's normalisation of a 100 x 100 plane in single
// precision: mean and mean square as sums times 0.0001, v <- (v - mean) *
// (1 / sqrt(variance)). A variance that is not positive counts as 1.
void direct_track_normalize_plane(float* plane);

// IoU of two boxes whose sides count pixels inclusively ((right - left + 1)
// x (bottom - top + 1)), in 64-bit integers; 0 when the union is empty.
float inclusive_iou(const cv_rect_t& a, const cv_rect_t& b);

}  // namespace handsdk
