// Box machinery of the region-proposal detector: decoding of regression
// deltas, mapping to the frame, ordering and suppression, the proposal
// decoders, the two "faster_rcnn" decoders and the detection and refinement
// stages.
#pragma once

#include <cstdint>
#include <vector>

#include "caffe_model.h"
#include "detector_base.h"
#include "hunter_param.h"

// A float network output checked against the extents its reader needs.
struct BlobView {
  const float* data = nullptr;
  int64_t n = 0, c = 0, h = 0, w = 0;
  // Values per batch row (c * h * w).
  int64_t Row() const { return c * h * w; }
  float At(int64_t channel, int64_t y, int64_t x) const { return data[(channel * h + y) * w + x]; }
};
// False for a blob that is not float or holds fewer values than its shape.
bool ViewOf(const protector::ShadowBlob& blob, BlobView* view);

// Pixel-inclusive decoding of deltas (dx, dy, dw, dh) against a box; the
// exponentials in double precision, the rest in single.
void DecodeDeltas(float x1, float y1, float x2, float y2, float dx, float dy, float dw, float dh,
                  DetectionBox* out);
// 1-based mapping of an input coordinate to the frame, clamped to [1, frame].
float MapToFrame(float v, int frame, int input);

float OverlapIoU(const DetectionBox& a, const DetectionBox& b);       // pixel-inclusive areas
float OverlapIoUPlain(const DetectionBox& a, const DetectionBox& b);  // plain areas
float OverlapMaxRatio(const DetectionBox& a, const DetectionBox& b);  // larger inter / own area

// Greedy suppression of boxes in priority order among boxes of one label;
// mode 0 intersection over union, 1 the larger intersection-over-own-area
// ratio. Appends the kept indices in order.
void suppressBoxes(const DetectionBox* boxes, int count, std::vector<int>* kept, int mode,
                   float threshold);
// Stable, highest score first.
void sortByScore(std::vector<DetectionBox>& boxes);

// Sizes a decoder works with: the frame (model image) and the scaled frame
// in the network input, which starts `margin` input pixels from its top
// and left.
struct DecodeSizes {
  int frame_w, frame_h, input_w, input_h;
  int margin = 0;
  // Where the network's input starts in the input_w x input_h scaled frame
  // (a strip of it).
  int shift_x = 0, shift_y = 0;
  // The input is the scaled frame's mirror image: boxes are mirrored back
  // across its input_w columns before they are mapped to the frame.
  bool mirrored = false;
};

std::vector<DetectionBox> DecodeSingleGroup(const DetectorHunterParam& p,
                                            const std::vector<protector::ShadowBlob>& outputs,
                                            const DecodeSizes& sizes);
std::vector<DetectionBox> DecodeAllInOne(const DetectorHunterParam& p, protector::CaffeModel& rpn,
                                         const DecodeSizes& sizes);
std::vector<DetectionBox> DecodeMultiGroup(const DetectorHunterParam& p,
                                           protector::CaffeModel& rpn, const DecodeSizes& sizes);

std::vector<DetectionBox> decodeFasterRcnnProposals(
    const DetectorHunterParam& p, const std::vector<protector::ShadowBlob>& outputs, int input_w,
    int input_h);
std::vector<DetectionBox> decodeFasterRcnnDetections(const DetectorHunterParam& p,
                                                     protector::CaffeModel& rpn,
                                                     protector::CaffeModel& det,
                                                     const std::vector<DetectionBox>& proposals,
                                                     float ratio, int frame_w, int frame_h);

// The detection network over proposals (frame coordinates, or input
// coordinates with "objectflow2"); r is the frame-to-input ratio.
std::vector<DetectionBox> DetectionStage(const DetectorHunterParam& p, protector::CaffeModel& rpn,
                                         protector::CaffeModel& det,
                                         const std::vector<DetectionBox>& proposals, float r,
                                         int frame_w, int frame_h);
// The 48 x 48 refinement network over boxes cut from the model image. 0, or
// the code of a failed colour conversion.
int RefineStageRun(RefineStage& stage, const std::vector<DetectionBox>& boxes,
                   const cv_image_t* model_image, int frame_w, int frame_h,
                   std::vector<DetectionBox>* out);

// Region rows (0, s * x1, s * y1, s * x2, s * y2) for the detection networks.
protector::ShadowBlob RegionBlob(const std::vector<DetectionBox>& boxes, float s);
// Named proposal outputs the detection network also takes, then `last`.
std::vector<protector::ShadowBlob> SharedInputs(const DetectorHunterParam& p,
                                                protector::CaffeModel& rpn,
                                                const protector::ShadowBlob& last);
