// Square float patches around wrists for the wrist aligner's network. In
// every patch the midpoint between the two points across the wrist sits at a
// fixed place, the forearm points down the patch, the wrist width spans a
// fixed fraction of the side, and one wrist class is mirrored so the network
// sees one hand side only. The patches of all wrists of a frame come in one buffer, three
// standardised planes (B, G, R) per wrist, with the patch <-> image matrix
// pair of each wrist.
//
// Caller errors (unequal list lengths, a patch that is not square or empty,
// an output format other than BGR888 or RGB888, a source without pixels, a
// stride too small for its width, a source format other than BGRA8888,
// BGR888, RGBA8888 or RGB888) print the failed check and throw
// CV_Common_Exception (-1). A key-point list with fewer than four points
// throws std::out_of_range.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cv_common_image_ops.h"
#include "landmark_helpers.h"
#include "vizov/compact_track/tracking_records.h"

namespace vizov {

// patch_to_image (M^-1), then image_to_patch (M), row by row.
using WristTransform = AlignTransform;

// The patches of the wrists whose geometry is usable, in list order. A wrist
// is unusable when its points are not finite, P0 = P1, P2 = P0 or P3 = P1
// (tracking crops), the scale ratio is not positive, or its matrix is
// singular: it gets no patch, usable 0 and an identity transform pair.
struct WristPatches {
  std::unique_ptr<float[]> data;  // count x planes x side x side floats
  std::vector<uint8_t> usable;    // one per wrist
  int count = 0;                  // patches in data
  int planes = 3;
};

// The zoom of the dynamic crop: 1 unless higher > lower and max_ratio > 1;
// then 1 up to relative width `lower`, max_ratio from `higher`, linear
// between. d is the wrist width over the smaller source side.
struct WristZoom {
  float max_ratio = 1.0f;
  float lower = 0.4f;
  float higher = 0.6f;
  float At(float d) const;
};

enum class WristCropKind { kDetection, kTracking, kDynamic };

// The image-to-patch matrix of one wrist (row by row) from P0..P3 (x, y;
// the detection crop reads P0 and P1 only), its label, the patch side, the
// centre and scale ratios and the zoom. False for an unusable wrist (see
// WristPatches); `matrix` is then unspecified.
bool WristPatchMatrix(WristCropKind kind, const float points[4][2], int label, int side,
                      float center_y_ratio, float scale_ratio, float zoom, float matrix[9]);

// Nearest-neighbour patches of a BGRA8888, BGR888, RGBA8888 or RGB888 image:
// patch k samples the image at patch_to_image[k] x (x, y, 1) (row-major
// 3 x 3), grey 127 where that falls outside (alpha `alpha` for four-byte
// formats), and is written as three side x side float planes B, G, R (R, G,
// B when rgb_order) at out + 3 k side^2. Not normalised. Other formats and
// short strides print the failed check and throw CV_Common_Exception (-1).
void SamplePatchPlanes(const cv_image_t* image, const std::vector<const float*>& patch_to_image,
                       int side, bool rgb_order, unsigned char alpha, float* out);

// Subtracts the mean of the count values, then divides by
// sqrt(sum of squared centred values / count) + 1e-6 and returns that
// divisor. A constant plane becomes all zeros.
float StandardizePlane(float* plane, int count);

// P0 = (left, top), P1 = (right, bottom) of each rectangle; every label
// other than 0 is mirrored.
WristPatches FastCropWristDetection(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                                    const std::vector<int>& labels, int width, int height,
                                    int out_format, std::vector<WristTransform>& transforms,
                                    float center_y_ratio, float scale_ratio);

// P0..P3 from each key-point list (the rectangles are counted, not read);
// label 1 is mirrored.
WristPatches FastCropWristTracking(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                                   const std::vector<const std::vector<landmark_point>*>& points,
                                   const std::vector<int>& labels, int width, int height,
                                   int out_format, std::vector<WristTransform>& transforms,
                                   float center_y_ratio, float scale_ratio);

// The tracking crop zoomed by the wrist's size in the frame.
WristPatches FastCropWristDynamic(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                                  const std::vector<const std::vector<landmark_point>*>& points,
                                  const std::vector<int>& labels, int width, int height,
                                  int out_format, std::vector<WristTransform>& transforms,
                                  float center_y_ratio, float scale_ratio, float max_ratio,
                                  float lower_thres, float higher_thres);

}  // namespace vizov
