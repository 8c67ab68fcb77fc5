// The per-target model of the hand trackers: cuts a square patch around one
// hand box, runs one small network on it and returns the refined box, one
// key point (three when the network gives them), a confidence score and a
// class label with its probability. The label goes to the result's aux1,
// its probability to aux2.
#pragma once

#include <memory>
#include <vector>

#include "caffe_model.h"
#include "hand_config.h"
#include "hand_patch.h"
#include "vizov/Common/AlignerBase.h"

class ModelPackage;

namespace handsdk {

struct Hand2dConfig {
  int min_length = 50;          // smallest box side that sizes the patch
  int input_size = 100;         // side of the square network input
  float small_scale_ratio = 1.f;   // patch side / box side for tracked boxes
  float detect_scale_ratio = -1.f; // the same for detected boxes, when > 0
  int invalid_label = 7;        // class label meaning "no hand"
  float landmark_thd_no_target = 0.95f;  // score a new hand must exceed
  float landmark_thd = 0.9f;             // score a tracked hand must exceed
  int inputimage_format = 5;    // cv_pixel_format of the network's input
  // Optional: the network blob of the hand's skeleton, x, y, z a point in
  // patch pixels ("layer_name_skeleton"; empty: none), and the two skeleton
  // points whose direction, first to second, is the hand's up
  // ("rotation_points"; -1: the patch stays upright).
  std::string skeleton_layer;
  int rotation_from = -1, rotation_to = -1;
  // Optional, with those: two skeleton points across the palm (the first and
  // last fingers' bases, "knuckle_points"; -1: none) whose line steadies
  // the up direction where the hand's axis is seen foreshortened.
  int knuckle_from = -1, knuckle_to = -1;
  // How many equal steps of a full turn, clockwise, a detection's rotation
  // counts in ("turn_classes"; the detector's quarter turns by default).
  int turn_classes = 4;
  // The class label is the hand's side, not a gesture ("label_kind"
  // "handedness").
  bool label_is_side = false;
  bool TurnsPatch() const { return !skeleton_layer.empty() && rotation_from >= 0 && rotation_to >= 0; }
};

// The image formats the aligner's network may be trained on; YUV420P, RGBA
// and RGB have no patch sampler and are refused.
bool IsHandNetworkFormat(int format);

class Hand2dAligner : public vizov::AlignerBase {
 public:
  Hand2dAligner() = default;
  ~Hand2dAligner() override;

  // Network "track_model" and the settings of "parameters"; throws
  // CV_Common_Exception (-8) when either is missing or unusable.
  virtual void Init(ModelPackage* package);

  // Aligns one hand: refines *rect (the box given, replaced by the smoothed
  // new box) and fills the result. False, with rect and result unchanged,
  // when the image cannot be used or the network's outputs are short.
  // With a package that turns its patch, the patch follows the hand: a
  // detected box is cut turned clockwise by `turn` of "turn_classes" equal
  // steps of a full turn (the detector's estimate), and a quarter turn
  // either way too when the network sees no hand there (the surest of the
  // three stands), then once more along the hand's axis in the skeleton
  // this gives unless that patch is nearly the first (NearlySamePatch); the
  // axis patch stands when it sees a new hand, else the better score; a
  // tracked hand is cut around its last skeleton, along its axis.
  bool AlignRect(const cv_image_t* image, cv_rect_t* rect, vizov::landmarks_result* result,
                 bool from_detection, int turn = 0);

  // Each rect as a detection (the caller's rects are not changed).
  void AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                  vizov::landmarks_result** results, int degree) override;
  void Align(const cv_image_t*, vizov::landmarks_result**, int) override {}
  int GetAlignmentPointCount() override { return 1; }
  float GetAlignThreshold() override { return 0.1f; }

  const Hand2dConfig& config() const { return config_; }

 protected:
  // The patch of the box on the image and the network's outputs; false when
  // there is no patch (no side) or the image cannot be sampled.
  bool RunPatch(const cv_image_t* image, const cv_rect_t& rect, bool from_detection,
                PatchWindow* window, std::vector<protector::ShadowBlob>* outputs);
  // Box, points, score and label from the outputs; false (nothing written)
  // when the outputs are short.
  virtual bool DecodeOutput(const std::vector<protector::ShadowBlob>& outputs, int width,
                            int height, const PatchWindow& window, cv_rect_t* rect,
                            vizov::landmarks_result* result);
  // The network of the entry and the "parameters" document with the keys
  // both hand aligners read; throws CV_Common_Exception (-8) "load model
  // failed" or "load parameters failed".
  nlohmann::json LoadPackage(ModelPackage* package, const char* network_entry);
  // Refuses (-8) settings the patch cannot be cut with.
  void CheckConfig() const;
  // The skeleton blob in frame coordinates into result->extra_points
  // (cleared without one); false when the named blob is missing or short.
  bool DecodeSkeleton(const PatchWindow& window, vizov::landmarks_result* result);
  // A turned patch around (cx, cy) of `side` pixels at `angle`: run and
  // decode into *result; false as AlignRect.
  bool AlignTurned(const cv_image_t* image, float cx, float cy, float side, float angle,
                   cv_rect_t* rect, vizov::landmarks_result* result);

  std::unique_ptr<protector::CaffeModel> network_;
  Hand2dConfig config_;
};

// Box from the first output's first four values, clamped at 0 and at the
// image's width and height from one side only (a turned patch's box: the
// upright box around its four corners).
cv_rect_t DecodeHandBox(const float* values, int width, int height, const PatchWindow& window);

// Whether the patch at (cx2, cy2) of side2 turned by angle2 (radians) is
// nearly the one at (cx, cy), side, angle: centres within a tenth of side2,
// sides within a tenth, turns within ten degrees.
bool NearlySamePatch(float cx, float cy, float side, float angle, float cx2, float cy2, float side2,
                     float angle2);

// The hand's turn clockwise (radians; up is 0) along the configuration's
// rotation points, first to second, steadied by its knuckle points where
// the axis between the rotation points is shorter than the knuckle line;
// false when a point is missing or the rotation points coincide.
bool SkeletonAngle(const std::vector<vizov::landmark_point>& skeleton, const Hand2dConfig& config, float* angle);
// Index of the largest of the first C values of the output (C its channel
// dimension; the first of equal values wins; 0 when C <= 1) with that value;
// false when the output holds fewer than C values.
bool DecodeLabel(const protector::ShadowBlob& output, int* label, float* score);

}  // namespace handsdk
