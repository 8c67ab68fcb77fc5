// Temporal smoothing of tracked face landmarks, two passes of which a face
// tracker uses one: the template pass (a per-face four-frame weighted average
// that each facial part keeps, blends or drops by how far the part moved)
// and the landmark pass (the per-face point filter, with faces matched to
// their history by id or, for trackers that renumber re-found faces, by box
// overlap). Both change only x and y of the targets' points.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "cv_common_tracking_compact_common.h"
#include "filter/FacePointsFilter.h"

namespace dovoradad {

// Distance between the centroid of points 52-63 (eyes) and that of points
// 84-103 (mouth); xy holds (x, y) pairs, at least 104 of them.
float eye_mouth_distance(const float* xy);

// One history coordinate k per frame i of `frames` (frames x coords floats,
// oldest first): sum_i w_i e_ik h_ik / sum_i w_i e_ik with
// e_ik = exp(-(h_ik - h_newest,k)^2 / sigma^2), the argument clamped to the
// single-precision range of the exponential. sigma 0 gives the newest frame.
void temporal_weighted_average(const std::vector<std::vector<float>>& history, const float* weights,
                               float sigma, float* out);

struct PointPart {
  std::string name;
  std::vector<int> indices;
};

// The facial parts of a 106- or 282-point face, in their fixed order.
std::vector<PointPart> point_parts(int point_count);

class TemporalPointFilter {
 public:
  static constexpr int kWindow = 4;
  explicit TemporalPointFilter(int point_count);

  // xy: point_count (x, y) pairs, smoothed in place.
  void apply(float* xy);

  // previous, current, smoothed: point_count (x, y) pairs; writes the
  // per-part choice between smoothed and current points to out.
  void part_motion_blend(const float* previous, const float* current, const float* smoothed,
                         float* out);

 private:
  int count_;
  std::vector<std::vector<float>> history_;  // oldest first
  std::vector<PointPart> parts_;
  std::vector<float> smoothed_, blended_;
};

// The frame weights, oldest first, as their single-precision bit patterns.
const std::array<float, TemporalPointFilter::kWindow>& temporal_frame_weights();

class TemplateFilter {
 public:
  explicit TemplateFilter(int id) : id(id) {}
  virtual ~TemplateFilter() = default;

  // Smooths a 106- or 282-point target; other counts stay as they are.
  void apply(cv_target_t* target);

  bool seen = false;
  int id;

 private:
  TemporalPointFilter filter106_{106};
  TemporalPointFilter filter282_{282};
  std::vector<float> xy_;
};

using TemplateFilterList = std::vector<std::shared_ptr<TemplateFilter>>;

// Template pass: one filter per face id, made on first sight and dropped the
// first frame without the id; no targets empties the list.
void apply_template_filters(TemplateFilterList& filters, cv_target_t* targets, int count);

struct FaceFilterEntry {
  int faceId = 0;
  int lastTrackerId = 0;
  bool seen = false;
  cv_rect_t lastRect{};
  FacePointsFilter filter;
};

// Overlap of two boxes: the intersection (inclusive sides) over the smaller
// area; 0 when the boxes do not meet or the smaller area is not positive.
float face_box_overlap(const cv_rect_t& a, const cv_rect_t& b);

// Point filter of one face: smooths count (x, y) pairs and keeps the box.
void filter_face_points(FaceFilterEntry& entry, std::vector<float>& xy, int count,
                        const cv_target_t& target);

// Landmark pass over a frame's targets; with reidentify a target may take an
// earlier face's id by tracker id or box overlap (its id is then changed).
void filter_face_landmarks(std::vector<FaceFilterEntry>& entries, bool reidentify,
                           cv_target_t* targets, int count);

}  // namespace dovoradad
