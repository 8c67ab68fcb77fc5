// The records the tracking framework carries between detectors, per-target
// trackers and tracker handles: one target's landmarks, a tracked target, the
// request record of a tracking call and the detection filter.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "cv_common_image_ops.h"
#include "cv_detection_result.h"
#include "vizov/compact_track/cv_orientation.h"

namespace vizov {

// x, y and a third coordinate (0 from two-dimensional aligners); laid out as
// three packed floats so C records can take the vector's memory as it is.
struct landmark_point {
  float x = 0.f;
  float y = 0.f;
  float z = 0.f;
};
static_assert(sizeof(landmark_point) == 3 * sizeof(float), "points are float triples");

// Alignment output for one target, a value type (copies are deep).
struct landmarks_result {
  std::vector<landmark_point> points;  // frame coordinates of the tracked frame
  // One flag per point (1 visible, 0 occluded), or empty when the aligner
  // has no occlusion output. C records copy one entry per point from it.
  std::vector<uint8_t> occlusion;
  std::vector<landmark_point> extra_points;
  // Image-to-patch transform of the last alignment, 9 values row by row;
  // empty before the first alignment.
  std::vector<float> matrix;
  int32_t input_width = 112;
  int32_t aux1 = 0;  // per-target state of the per-target tracker using it
  float aux2 = 0.f;
  float score = 0.f;
  std::vector<float> point_scores;  // one per point
  float aux3 = 0.f;  // carried for the C records only
  float aux4 = 0.f;
  float eye_score_1 = 1.f;
  float eye_score_2 = 1.f;
  float mouth_score = 0.f;
};

// One target as a per-target tracker keeps it. Copies share target_data and
// copy everything else.
template <typename D, typename R>
struct tracked_target {
  D detect_result{};  // the detection that started the target
  R result{};         // latest result
  int64_t id = -1;    // -1 until the per-target tracker assigns one
  std::shared_ptr<void> target_data;
};

template <typename D, typename R>
using tracked_target_list = std::vector<tracked_target<D, R>>;

// Request record of one tracking call; the handles copy it before they
// change or keep it.
struct detect_info {
  int32_t orientation = CV_ORIENTATION_0;  // cv_orientation
  // 0: the handle's own code; 2, 4, 8, 16, 32, 64, 128: a longer side of
  // 320, 480, 640, 720, 960, 1080, 1280 pixels.
  int32_t detect_size = 0;
  cv_rect_t roi{0, 0, 0, 0};  // all zero: the whole frame
};

// Called with one frame's detections (in the coordinates of the image the
// detector ran on), *select_count preset to their count, and that image's
// width and height. It may reorder and rewrite the entries; the first
// *select_count are used (values outside [0, count] are clamped).
template <typename D>
using DetectFilter = std::function<void(D* results, int* select_count, int width, int height)>;

}  // namespace vizov
