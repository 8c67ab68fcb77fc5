// The part aligners over AlignmentLandmarkBase: the eye area as two mirrored
// items (eyebrow, eyelid, iris), the mouth, the tongue and the whole-face
// expression coefficients.
#pragma once

#include "AlignmentLandmarkBase.h"

namespace vizov {

// Item 0 is the face's left side in the image, item 1 the other side, its crop
// mirrored so one network serves both.
class AlignmentLandmarkEyebrow : public AlignmentLandmarkBase {
 public:
  bool Init(ModelPackage* package) override;
  bool GetPartRegion(int item, float* left, float* top, float* scale,
                     std::vector<imgbase::Point2f>* reference) override;
  bool DecodeOutput(PartAlignResult& result) override;
};

class AlignmentLandmarkEyelid : public AlignmentLandmarkBase {
 public:
  bool Init(ModelPackage* package) override;
  bool GetPartRegion(int item, float* left, float* top, float* scale,
                     std::vector<imgbase::Point2f>* reference) override;
  bool DecodeOutput(PartAlignResult& result) override;
};

// Iris points plus one visibility score per eye (second output), remapped so
// the score threshold lands on the target score.
class AlignmentLandmarkIris : public AlignmentLandmarkBase {
 public:
  bool Init(ModelPackage* package) override;
  bool GetPartRegion(int item, float* left, float* top, float* scale,
                     std::vector<imgbase::Point2f>* reference) override;
  bool DecodeOutput(PartAlignResult& result) override;
  float score_threshold() const { return iris_threshold_; }

 private:
  float iris_threshold_ = 0.8f;
  float iris_target_ = 0.8f;
};

class AlignmentLandmarkMouth : public AlignmentLandmarkBase {
 public:
  bool Init(ModelPackage* package) override;
  bool GetPartRegion(int item, float* left, float* top, float* scale,
                     std::vector<imgbase::Point2f>* reference) override;
  bool DecodeOutput(PartAlignResult& result) override;
  virtual void SetRegionParams(int min_part_size, float region_scale);
};

// Tongue points, optionally the tongue score and one occlusion flag per point.
class AlignmentLandmarkTongue : public AlignmentLandmarkBase {
 public:
  bool Init(ModelPackage* package) override;
  bool GetPartRegion(int item, float* left, float* top, float* scale,
                     std::vector<imgbase::Point2f>* reference) override;
  bool DecodeOutput(PartAlignResult& result) override;
  bool use_tongue_score() const { return use_tongue_score_; }
  bool use_tongue_occ() const { return use_tongue_occ_; }

 private:
  bool use_tongue_score_ = false;
  bool use_tongue_occ_ = false;
};

// Item 0's output values as expression coefficients; the crop is the face
// record's own frame scaled so the face crop size spans the network width.
class AlignmentLandmarkArkit : public AlignmentLandmarkBase {
 public:
  bool Init(ModelPackage* package) override;
  bool Align(const cv_image_t* image, const cv_landmarks_extra_t* face, int face_id,
             cv_landmarks_t* out) override;
  bool GetPartRegion(int item, float* left, float* top, float* scale,
                     std::vector<imgbase::Point2f>* reference) override;
  bool DecodeOutput(PartAlignResult& result) override;
};

}  // namespace vizov
