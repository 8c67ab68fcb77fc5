// Regions of interest of the face-anchored segment kinds: face rectangles
// expanded into normalised regions of the upright frame, the choice of faces
// when there are more than the kind's limit, the face a single head mask
// belongs to, and the face tracker's targets kept as guidance.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "api/cv_common_segmenting.h"
#include "du_zadero_human_action.h"

// x0, y0, x1, y1 normalised by (width - 1) and (height - 1) of the upright frame.
using SegRegion = std::array<float, 4>;

class FaceRoiTracker {
 public:
  FaceRoiTracker(uint64_t kind_bit, bool video_mode, int limit);
  FaceRoiTracker(const FaceRoiTracker&) = delete;
  FaceRoiTracker& operator=(const FaceRoiTracker&) = delete;

  void Reset();
  // One region per face; -1 without faces (the list is then empty).
  int FaceRegions(const du_zadero_face_t* faces, int count, int grey_width, int grey_height,
                  int rotation);
  // Up to `limit` regions with slot ids; -4 without faces (after a reset).
  // Several faces add the largest-region bit to the parameter record.
  int HeadRegions(const du_zadero_face_t* faces, int count, int grey_width, int grey_height,
                  int rotation, cv_segmenting_param_t* param);
  // The face a single 8-bit head mask belongs to; -4 when the mask covers no face.
  int ChooseFace(const du_zadero_face_t* faces, int count, int grey_width, int grey_height,
                 int rotation, const cv_image_t* mask, int* face_id);
  // Copies of the targets, upright and scaled to the prepared image; -1 without targets.
  int SetGuidance(const cv_target_t* targets, int count, int grey_width, int grey_height,
                  int colour_width, int colour_height, int rotation);

  std::vector<std::vector<SegRegion>> m_history;
  std::vector<int> m_slot_ids;
  std::vector<SegRegion> m_regions;
  std::vector<cv_target_t> m_guidance;
  struct GuidanceArrays {
    std::vector<float> points;
    std::vector<unsigned char> occlusion;
    std::vector<float> values;
  };
  std::vector<GuidanceArrays> m_guidance_storage;
  int m_limit = 1;
  int m_max_size = 320;
  int m_work_width = 0, m_work_height = 0;
  bool m_video_mode = true;
  float m_outer[4];  // left, top, right, bottom
  float m_inner[4];
};

// A face rectangle in the upright frame of a rotation (grey-image pixels).
struct UprightRect {
  int left, top, right, bottom;
};
// The frame's quarter turns carry it upright clockwise, as they carry the
// colour image every kind segments. *W and *U receive the upright frame's
// size.
UprightRect upright_rect(const gx_rect_t& r, int rotation, int G, int H, int* W, int* U);

// The union of one square per foot as the single region of a trouser-leg kind.
void FootRegion(std::vector<SegRegion>* regions, const gx_foot_record_t* feet, int count,
                int frame_width, int frame_height);
