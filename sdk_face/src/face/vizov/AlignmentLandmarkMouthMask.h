// The mouth region as a segmentation map: the mouth aligner's crop through a
// segmentation network, returned as the network's probability map with the
// crop transforms, or as an 8-bit mask placed in image coordinates.
#pragma once

#include "AlignmentLandmarkParts.h"

namespace vizov {

class AlignmentLandmarkMouthMask : public AlignmentLandmarkMouth {
 public:
  // Network entry "segmentation"; "param" may set "occ_threshold" (two
  // numbers), "crop_ratio" and "use_mask". A "use_mask" model (its mask made
  // by an image pipeline this library lacks) is refused: false, logged, so
  // the creation fails with its code instead of every detection.
  bool Init(ModelPackage* package) override;
  // The first output plane x 255 as a GRAY8 mask over the crop's extent in
  // the image, `origin` its top-left corner. An empty record (null data) gets
  // a new[] buffer; a record with a buffer must already have that size,
  // format and packed stride. False with the outputs untouched otherwise.
  virtual bool DetectMask(const cv_image_t* image, const cv_landmarks_extra_t* face, int face_id,
                          cv_image_t* mask, float* origin);
  // The first output plane as a GRAYF32 map at the network's resolution, and
  // item 0's crop matrix (image -> map) and its inverse.
  virtual bool DetectProbabilityMap(const cv_image_t* image, const cv_landmarks_extra_t* face,
                                    int face_id, cv_image_t* map, float* forward, float* inverse);
  virtual bool GetOccThresholds(float* first, float* second);

  float crop_ratio() const { return crop_ratio_; }
  bool use_mask() const { return use_mask_; }

 private:
  // Frame, regions and network run shared by both detections; the first
  // output plane's rows and columns.
  bool Prepare(const cv_image_t* image, const cv_landmarks_extra_t* face, int face_id, bool mask,
               int* rows, int* cols);

  float occ_threshold_[2] = {0.5f, 0.5f};
  float crop_ratio_ = 1.5f;
  bool use_mask_ = false;
};

}  // namespace vizov
