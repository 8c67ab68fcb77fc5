// Square, normalised colour patches of feet for the foot aligner's network:
// around a box at a given angle, or around the previous key points turned so
// the foot's axis (point 4 to point 0) points up the patch. One buffer holds
// every patch (planes B, G, R of side x side floats each, z-score normalised
// plane by plane); each foot's transform pair is overwritten. With mirror
// set, the patches of label-1 feet are mirrored left to right.
//
// Caller errors (unequal list lengths, height != side, side < 1, a patch
// format other than BGR888 or RGB888, a frame format other than BGRA8888,
// BGR888, RGBA8888 or RGB888) print the failed check and throw
// CV_Common_Exception (-1). A key-point list with fewer than five points
// throws std::out_of_range. A foot whose matrix is not finite or singular
// gets a zero patch, an identity patch_to_image and a zero image_to_patch.
#pragma once

#include <memory>
#include <vector>

#include "cv_common_image_ops.h"
#include "landmark_helpers.h"
#include "vizov/compact_track/tracking_records.h"

namespace vizov {

using CropTransform = AlignTransform;

// The image-to-patch matrix of a box crop (row by row).
void FootBoxMatrix(const cv_rect_t& rect, float degrees, int label, int side, float margin,
                   bool mirror, float m[9]);
// The image-to-patch matrix of a key-point crop (at least five points).
void FootLandmarkMatrix(const cv_rect_t& rect, const std::vector<landmark_point>& points,
                        int label, int side, float margin, bool mirror, float m[9]);

std::unique_ptr<float[]> crop_foot_patches(const cv_image_t* image,
                                           const std::vector<cv_rect_t>& rects,
                                           const std::vector<float>& degrees,
                                           const std::vector<int>& labels, int side, int height,
                                           int patch_format, std::vector<CropTransform>& transforms,
                                           float margin, bool mirror);

std::unique_ptr<float[]> crop_foot_patches_from_landmarks(
    const cv_image_t* image, const std::vector<cv_rect_t>& rects,
    const std::vector<const std::vector<landmark_point>*>& points, const std::vector<int>& labels,
    int side, int height, int patch_format, std::vector<CropTransform>& transforms, float margin,
    bool mirror);

}  // namespace vizov
