// Landmark geometry used by the point-pair warps: the similarity between key
// points and reference points, and point mapping through a transform pair.
#pragma once

#include <vector>

#include "ImagePoints.h"

// A transform pair as the face code keeps it per target: first the matrix that
// maps patch (destination) positions into the image, then its inverse. Both are
// row-major 3x3 floats; a fresh pair holds two identities.
struct AlignTransform {
  float patch_to_image[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float image_to_patch[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// Similarity from the first min(count) landmark (x, y) points onto the
// reference points: image_to_patch receives the forward (landmarks ->
// reference) matrix, patch_to_image its inverse. Fewer than two pairs raise
// User_Process_Exception.
void estimate_landmark_similarity(const std::vector<imgbase::Point3f>& landmarks,
                                  const std::vector<imgbase::Point2f>& reference,
                                  float* image_to_patch, float* patch_to_image);

// Maps every point through patch_to_image (flag true) or image_to_patch, with
// the division by W. The output takes the input's length; passing the input
// vector itself maps it in place.
void perspective_transform_points(const AlignTransform& transform,
                                  const std::vector<imgbase::Point2f>& in,
                                  std::vector<imgbase::Point2f>& out, bool use_patch_to_image);
