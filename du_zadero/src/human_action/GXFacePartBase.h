// A face part: one part aligner run on every tracked face, writing the
// eyebrow, eyelid or lip points into the face's extra points, or (kind 3)
// the face's expression coefficients for avatars, faded while the head is
// turned away.
#pragma once

#include <mutex>
#include <vector>

#include "du_zadero_human_action.h"
#include "filter/FaceIdleFilter.h"
#include "human_action/GXFaceSubTarget.h"

namespace dovoradad {

// Kind names used in the messages; "" outside 0-3.
const char* gx_face_part_name(int kind);

class GXFacePartBase {
 public:
  // image_mode: the handle's still pictures, each measured on its own (no
  // aligner crop kept by face id, no fade from an earlier picture).
  explicit GXFacePartBase(int kind, bool image_mode = false);
  virtual ~GXFacePartBase();
  GXFacePartBase(const GXFacePartBase&) = delete;
  GXFacePartBase& operator=(const GXFacePartBase&) = delete;

  int loadModel(cv_common_model_t package);
  // -31 when nothing is loaded, else 0.
  int destroyHandles();
  // records[i] belongs to faces[i]. The last face's aligner code; 0 when
  // busy, unloaded or without faces.
  int run(const cv_image_t* grey, const cv_landmarks_extra_t* const* records,
          du_zadero_face_t* faces, int count);
  int kind() const { return kind_; }
  bool loaded();

 private:
  void placePoints(const cv_landmarks_t& out, du_zadero_face_t& face);

  const GXPartAlignerCalls* calls_;
  vizov::AlignmentLandmarkBase* aligner_ = nullptr;
  std::vector<std::vector<float>> coefficients_;
  bool loaded_ = false;
  int kind_;
  bool imageMode_;
  std::mutex lock_;
  FaceIdleFilterList idle_;
};

}  // namespace dovoradad
