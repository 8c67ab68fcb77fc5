// The wrist aligner: finds a wrist's key points on a patch cut around it
// (turned so the forearm points down the patch, one class mirrored), all
// wrists of a frame in one network run, and maps them back to image pixels.
// It confirms fresh detections (two points across the wrist) and re-aligns
// tracked wrists from their previous key points, optionally smoothing small
// movements away. It also carries the wrist pose configuration the pose
// fitters copy and its tracker's initial region of interest.
//
// Made from a model package with the custom entries "param" (these
// settings, JSON) and "pose_param" (the pose configuration) and the network
// entry "model".
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "aligner_image.h"
#include "caffe_model.h"
#include "vizov/Common/AlignerBase.h"
#include "vizov/compact_track/tracking_records.h"
#include "wrist/FastCropWrist.h"
#include "wrist/wrist_pose_config.h"

class ModelPackage;

namespace vizov {

// Settings of entry "param". Every file is one JSON document; members of an
// object overwrite these, anything else changes nothing.
struct WristAlignerParams {
  bool has_occlusion = false;
  bool enable_smooth = true;
  // The files need not give it; a wrist is kept while its classification
  // value stays below this.
  float cls_threshold = 0.5f;
  float alignment_center_y_ratio = 0.5f;
  float alignment_scale_ratio = 0.5f;
  int32_t smooth3d_window_size = 3;
  float post_smooth_beta = 0.2f;
  float edge_ratio = 0.9f;
  float shrink_ratio = 0.0f;
  bool enable_dynamic_template = false;
  float dynamic_template_max_ratio = 1.0f;
  float dynamic_template_distance_lower_thres = 0.4f;
  float dynamic_template_distance_higher_thres = 0.6f;
};

// Reader of one "param" file (the package's custom file reader; user is a
// WristAlignerParams). False for text that is not JSON.
bool read_wrist_aligner_params(const char* file_name, std::istream& in, void* user);

using WristTarget = tracked_target<cv_detection_result_t, landmarks_result>;

// The image the wrist crops take: the frame itself in BGR888, BGRA8888,
// RGB888 or RGBA8888, else a BGR888 copy (grey frames included: the crops
// have no grey patch). 0, or the code of the failed allocation or
// conversion (-1 for a frame without pixels).
int PrepareWristImage(const cv_image_t* image, AlignerImage* work);

// Reads one run's outputs for results.size() patches of a key-point
// network: output 0 the key points (2 x count values per patch, patch
// pixels; third values 0), output 1 the scores (the first of each patch's
// channels), with has_occlusion output 2 one pair (a, b) per channel and
// patch (flag 1 when a <= b); input_width becomes each result's patch
// side. Outputs that cannot hold that print the failed check and throw
// CV_Common_Exception (-4).
void ReadKeyPointOutputs(const std::vector<protector::ShadowBlob>& outputs, int count,
                         bool has_occlusion, int input_width,
                         const std::vector<landmarks_result*>& results);

class AlignerWrist : public AlignerBase {
 public:
  // roi: the initial region of interest of the tracker, or null. Throws
  // CV_Common_Exception (-8) for a null package, a missing or malformed
  // entry, a network whose input is not three square planes, or fewer than
  // four key points.
  AlignerWrist(ModelPackage* package, const cv_rect_t* roi);
  ~AlignerWrist() override;

  // Each rectangle aligned as a detection whose patch is mirrored; degree
  // is ignored.
  void AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                  landmarks_result** results, int degree) override;
  void Align(const cv_image_t*, landmarks_result**, int) override {}
  void AlignRects(const cv_image_t*, const std::vector<cv_rect_t>&, const std::vector<float>&,
                  landmarks_result**) override {}
  int GetAlignmentPointCount() override { return point_count_; }
  float GetAlignThreshold() override { return 0.1f; }
  float GetQualityThreshold() override { return 9.5f; }
  std::vector<int> GetSupportedFormats() override;
  std::vector<int64_t> GetAuxiliaryList() const { return auxiliary_; }

  // One result per detection: P0 = (left, top), P1 = (right, bottom) of
  // its rectangle, mirrored for labels other than 0. Images in formats
  // other than the four colour formats are aligned on a BGR copy.
  //
  // What a result receives: points (image pixels, third value 0),
  // extra_points (the same in patch pixels), matrix (image-to-patch, 9
  // values), input_width (the patch side), score (the classification
  // value), occlusion (with has_occlusion: 1 occluded, 0 visible). A wrist
  // whose patch cannot be placed (see WristPatches) gets no points, no
  // matrix and the score +infinity.
  void AlignDetections(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                       const std::vector<int>& labels, landmarks_result* const* results);
  // Re-aligns count targets from the previous key points in their results
  // (fewer than four: std::out_of_range), replacing them; sets each
  // target's rectangle to the previous P0, P1 (P1 first for labels other
  // than 0) and, with enable_smooth, smooths against the previous points.
  void AlignTracked(const cv_image_t* image, WristTarget* const* targets,
                    const std::vector<int>& labels, landmarks_result* const* results, int count);
  // Each target's rectangle from P0, P1 of its result (truncated,
  // saturating); fewer than two points: std::out_of_range.
  static void RectFromKeyPoints(landmarks_result* const* results, WristTarget* const* targets,
                                int count);
  // Pulls small movements of the new points p toward the previous q in
  // proportion to how small they are against a quarter of the new wrist
  // width times beta.
  static void SmoothKeyPoints(std::vector<landmark_point>& p, const std::vector<landmark_point>& q,
                              float beta);

  // Frees the network's runnable instance; the next run builds it again.
  void ReleaseNet();

  const WristAlignerParams& params() const { return params_; }
  bool has_roi() const { return has_roi_; }
  const cv_rect_t& roi() const { return roi_; }
  const WristPoseParam& pose_param() const { return pose_.pose; }
  const WristPoseDelayParam& pose_delay_param() const { return pose_.delay; }
  int input_width() const { return input_w_; }

 private:
  // Runs the network on `count` patches and writes the usable results.
  void RunNetwork(float* patches, const std::vector<landmarks_result*>& results);
  void AlignPatches(WristPatches& patches, const std::vector<WristTransform>& transforms,
                    landmarks_result* const* results, size_t n);

  int point_count_ = 0;
  std::unique_ptr<protector::CaffeModel> net_;
  int input_c_ = 0;
  int input_h_ = 0;
  int input_w_ = 0;
  std::vector<int64_t> auxiliary_;
  WristAlignerParams params_;
  bool has_roi_ = false;
  cv_rect_t roi_{0, 0, 0, 0};
  WristPoseRecords pose_;
};

}  // namespace vizov
