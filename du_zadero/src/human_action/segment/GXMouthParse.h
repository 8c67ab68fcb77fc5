// The mouth parse: a small 8-bit mask of every tracked face's mouth region,
// placed in the grey image by an offset, for the effects that paint inside
// the mouth. It drives the face library's mouth-mask aligner on the face
// tracker's landmark records and warps the aligner's float map from its patch
// space into the grey image.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "cv_common_alignment.h"
#include "cv_common_model.h"
#include "du_zadero_human_action.h"
#include "human_action/GXTrackerBase.h"

namespace vizov {
class AlignmentLandmarkBase;
}  // namespace vizov

// The aligner calls the mouth parse makes; the face library's mouth-mask
// entries by default. Tests replace them with scripted doubles.
struct GXMouthMaskCalls {
  int (*create)(cv_common_model_t package, vizov::AlignmentLandmarkBase** out);
  // map: a GRAYF32 map in patch space; forward: grey image -> patch (its
  // first two rows are the affine), inverse: patch -> grey image.
  int (*detect)(vizov::AlignmentLandmarkBase* aligner, const cv_image_t* grey,
                const cv_landmarks_extra_t* face, int face_id, cv_image_t* map, float forward[9],
                float inverse[9]);
  int (*thresholds)(vizov::AlignmentLandmarkBase* aligner, float* first, float* second);
  void (*release)(cv_image_t* map);
  void (*destroy)(vizov::AlignmentLandmarkBase* aligner);
};
const GXMouthMaskCalls& GXDefaultMouthMaskCalls();
// Installs the table mouth parses made from now on take by default (null:
// the face library's); returns the one it replaces. It must outlive them.
const GXMouthMaskCalls* GXSetDefaultMouthMaskCalls(const GXMouthMaskCalls* calls);

class GXMouthParse : public dovoradad::GXDetectLogBase {
 public:
  explicit GXMouthParse(const GXMouthMaskCalls& calls = GXDefaultMouthMaskCalls());
  virtual ~GXMouthParse();
  GXMouthParse(const GXMouthParse&) = delete;
  GXMouthParse& operator=(const GXMouthParse&) = delete;

  // 0 or the aligner's creation code; a later package replaces the aligner.
  int Create(cv_common_model_t package);
  // 0, or -31 when nothing was created.
  int ReleaseHandle();
  // One entry per face over min(face_count, record_count) faces: records[i]
  // is face i's landmark record from the face tracker (null: no mask), faces
  // the result's face records (score and id). scale: face tracker
  // coordinates per grey-image pixel. rotate_back on: masks stay in the grey
  // image's orientation and carry the rotation. Returns the last aligner
  // code (0 when every face succeeded); -1 for a grey image that is not
  // GRAY8. A busy parse (creation on another thread) skips the frame with 0.
  int Detect(const cv_image_t* grey, const cv_landmarks_extra_t* const* records, int record_count,
             const du_zadero_face_t* faces, int face_count, du_zadero_human_action_t* result,
             int rotation, bool rotate_back, float scale);

  bool m_created = false;
  vizov::AlignmentLandmarkBase* m_aligner = nullptr;
  int m_face_count = 0;
  // Entries and mask images stay valid until the next Detect.
  std::vector<gx_segment_entry_t> m_entries;
  std::vector<gx_image_t> m_mask_images;
  std::vector<std::vector<uint8_t>> m_mask_bytes;
  std::mutex m_mutex;

 private:
  int ReleaseLocked();
  // Face i's mask into entry i; the aligner's code, or 0 when the face was
  // skipped without an aligner failure.
  int ParseFace(const cv_image_t* grey, const cv_landmarks_extra_t& record, int face_id, int i,
                int rotation, bool warp_rotate, int rotate_value, float scale);

  GXMouthMaskCalls m_calls;
};
