// Face roll classification and box refinement: Pose classifies each face's
// in-plane rotation into equal bins over the full circle, Refine crops each
// face again at that roll and regresses a refined box, a face score and
// optionally a finer roll; PoseRefine chains the two on detector boxes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "caffe_model.h"
#include "cv_common_image_ops.h"
#include "cv_detection_result.h"
#include "face_model_common.h"

class ModelPackage;

namespace vizov {

// One refined face (40 bytes).
struct refined_box {
  cv_rect_t box;          // refined box in image pixels
  cv_rect_t rotated_box;  // the box widened or heightened by the crop's rotation
  float score;            // the network's face score
  float roll;             // degrees in [-180, 180); 0 without a roll output
};
static_assert(sizeof(refined_box) == 40, "one refined face is 40 bytes");
using refine_result = refined_box;

class Pose {
 public:
  // Settings "param" ("rotate_cls_threshold", "expand_ratio") and network
  // "pose"; throws CV_Common_Exception (-8) when either is unusable.
  explicit Pose(ModelPackage* package);

  // Adds each face's winning rotation class to its roll (one roll per box).
  // 0; -1 for no box, fewer rolls than boxes, an unsupported format or an
  // output that does not fit the faces; a failed run's code.
  int GetRoll(const cv_image_t* image, const std::vector<cv_rect_t>& boxes,
              std::vector<float>& rolls);

  float rotate_cls_threshold = 0.f;
  float expand_ratio = 0.f;
  std::unique_ptr<protector::CaffeModel> net;

 private:
  CropInput input_;
};

class Refine {
 public:
  // Settings "param" and network "refine"; throws CV_Common_Exception (-8).
  explicit Refine(ModelPackage* package);
  virtual ~Refine();
  // The template trackers keep this list; it holds the single value 0.
  virtual std::vector<int> GetLabels();

  // A new array of one record per box in *out (the caller frees it with
  // delete[]). 0; -1 for no box, fewer rolls than boxes, an unsupported format
  // or outputs that do not fit; a failed run's code.
  int GetRefine(const cv_image_t* image, const std::vector<cv_rect_t>& boxes,
                const std::vector<float>& rolls, refined_box** out);

  bool has_rotate = false;
  std::string rotate_type;
  float rotate_cls_threshold = 0.f;
  float angle_range = 0.f;
  int class_count = 0;
  float class_step = 0.f;
  float roll_smooth_threshold = 0.f;
  float low_threshold = 0.f;
  float high_threshold = 0.f;
  float expand_ratio = 0.f;
  std::unique_ptr<protector::CaffeModel> net;

 private:
  CropInput input_;
};

class PoseRefine {
 public:
  PoseRefine(ModelPackage* pose_package, ModelPackage* refine_package);

  // Rolls from the orientation (0, 1, 2, 3 -> 0, 270, 180, 90), then GetRoll
  // and GetRefine; keeps the faces scoring at least Refine's low threshold.
  // *out is a new array (null when none is kept). 0 or the first failing
  // step's code; -1 for a bad argument or orientation.
  int Detect(const cv_image_t* image, int orientation, const cv_detection_result_t* detections,
             int count, refined_box** out, int* out_count);

  Pose pose;
  Refine refine;
};

}  // namespace vizov
