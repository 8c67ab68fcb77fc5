// Pixel steps of a detection call: the network input blob, the
// nearest-neighbour resize, the brightness test, zero padding to a divisor,
// contrast-limited adaptive equalisation and the filter stage.
#pragma once

#include <cstdint>
#include <vector>

#include "caffe_model.h"
#include "cv_common_image_utilities.h"
#include "detector_base.h"
#include "hunter_param.h"

// Writes the frame into blob values (planar, or pixel-interleaved for three
// channels with "input_tensor_type" 1) and returns the end of the written
// values; null for a format or size the variant cannot take (GRAY8, NV21 of
// even size and BGR888/RGB888; the scaled variants GRAY8, BGR888, RGB888).
// Rows are read at the frame's stride.
float* fillBlob(const DetectorHunterParam& p, const cv_image_t* frame, float* dst);
uint8_t* fillBlob(const DetectorHunterParam& p, const cv_image_t* frame, uint8_t* dst);

// The planar blob of a GRAY8 frame padded with zeros to rows x cols (the
// frame at the top left), written straight from the grey bytes: with
// `planes` 3 the values fillBlob and PadToDivisor give on the frame's BGR
// copy, with 1 those they give on the frame, without making the copy or the
// unpadded blob. Null for another format, another plane count or a frame
// larger than rows x cols.
float* fillGreyPadded(const DetectorHunterParam& p, const cv_image_t* grey, int planes, int rows,
                      int cols, float* dst);
uint8_t* fillGreyPadded(const DetectorHunterParam& p, const cv_image_t* grey, int planes, int rows,
                        int cols, uint8_t* dst);

// Nearest-neighbour resize between images of one format (GRAY8, BGRA8888,
// BGR888, and NV21/NV12 of even sizes: luma and chroma pairs each sampled
// on their own grid), rows at their strides; 0 or -4.
int ResizeNearest(const cv_image_t* src, cv_image_t* dst);

// Integer mean of the first width x height bytes of the image, row by row.
int MeanBrightness(const cv_image_t* image);

// When the image's mean is below "equalize_threshold": histogram-equalises
// it in place (GRAY8) and raises equalize_state to 1, or 2 when the mean is
// also below "equalize_threshold2". 0 or the equalisation's code.
int EqualizeIfDark(DetectorHunterParam& p, cv_image_t* image);

// When the image's luma mean is below "equalize_threshold": CLAHE of its
// luma in place (GRAY8, NV21: the first plane; BGR888: its grey image, each
// pixel's channels moved by the luma's change), equalize_state as above.
// 0 or the grey conversion's code.
int ClaheIfDark(DetectorHunterParam& p, cv_image_t* image);

// Contrast-limited adaptive histogram equalisation in place over 8 x 8 tiles
// of one 8-bit plane; planes smaller than 8 x 8 are left alone.
void ClaheInPlace(uint8_t* data, int width, int height, int64_t stride);

// A blob of the same element type padded with zeros to multiples of divisor.
protector::ShadowBlob PadToDivisor(const protector::ShadowBlob& blob, int divisor);
// The blob with `margin` zeros (the mean) on every side.
protector::ShadowBlob PadAround(const protector::ShadowBlob& blob, int margin);

// The filter stage over one list of detections in frame coordinates.
struct FilterContext {
  DetectorHunterParam* param;  // its equalize_state may rise
  protector::CaffeModel* net;
};
std::vector<DetectionBox> filterDetections(FilterContext& ctx, const std::vector<DetectionBox>& boxes,
                                           const cv_image_t* frame);
