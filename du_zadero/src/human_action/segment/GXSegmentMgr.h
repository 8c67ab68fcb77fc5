// The segment manager of a human-action handle: one object per segmentation
// kind, created from model packages chosen by name, run once per frame in a
// fixed order into the frame's segment set, and the numbered segmentation
// parameters.
#pragma once

#include <cstdint>
#include <memory>

#include "du_zadero_human_action.h"
#include "human_action/segment/GXMouthParse.h"
#include "human_action/segment/GXSegment.h"

// What one frame gives the manager, filled by the handle from its frame
// manager and face tracker.
struct GXSegmentFrame {
  const cv_image_t* colour = nullptr;       // BGR at detection size
  const cv_image_t* full_colour = nullptr;  // the input frame in a colour format
  const cv_image_t* grey = nullptr;         // the face tracker's grey image
  int input_width = 0, input_height = 0;    // the input frame
  float scale_x = 1.0f, scale_y = 1.0f;     // colour image -> input frame, along the input's sides
  bool face_tracker_ran = false;
  const cv_target_t* face_targets = nullptr;  // the face tracker's current targets
  int face_target_count = 0;
  // The face tracker's per-face landmark records in face order (the mouth
  // parse), and the frame manager's working image, whose size over the grey
  // image's gives the tracker's coordinate scale.
  const cv_landmarks_extra_t* const* face_records = nullptr;
  int face_record_count = 0;
  int working_width = 0, working_height = 0;
};

// The head kind's wrapper: keeps the head settings until a head package
// arrives and makes the head segment from it.
class GXHeadSegmentMgr {
 public:
  explicit GXHeadSegmentMgr(bool video_mode) : m_video_mode(video_mode) {}
  virtual ~GXHeadSegmentMgr() = default;

  int AddModel(cv_common_model_t package);
  // The head segment's regions (or, with guidance, its guidance targets) for
  // this frame.
  void PrepareRegions(const cv_target_t* targets, int target_count, const du_zadero_face_t* faces,
                      int face_count, int grey_width, int grey_height, int colour_width,
                      int colour_height, int rotation);

  std::unique_ptr<GXSegment> m_head;  // a GXHeadSegment or a GXHeadInstanceSegment
  bool m_guidance = false;
  bool m_video_mode = true;
  int m_max_size = 320;
  float m_temperature = -1.0f;
  bool m_use_temperature = true;
};

class GXSegmentMgr {
 public:
  GXSegmentMgr() = default;
  GXSegmentMgr(const GXSegmentMgr&) = delete;
  GXSegmentMgr& operator=(const GXSegmentMgr&) = delete;

  int AddSubModel(cv_common_model_t package, const char* name, bool video_mode);
  int CreateKind(cv_common_model_t package, uint64_t kind);
  int Detect(const GXSegmentFrame& frame, int rotation, uint64_t config,
             du_zadero_human_action_t* result);
  void Reset();
  int SetParam(int type, float value);
  int GetParam(int type, float* out);

  std::unique_ptr<GXMattingSegment> m_figure, m_sky;
  std::unique_ptr<GXHairSegment> m_hair;
  std::unique_ptr<GXHeadSegmentMgr> m_head;
  std::unique_ptr<GXSegment> m_skin;
  std::unique_ptr<GXFaceOcclSegment> m_face_occlusion;
  std::unique_ptr<GXTrouserLegSegment> m_trouser_leg;
  std::unique_ptr<GXClothSegment> m_cloth;
  std::unique_ptr<GXMouthParse> m_mouth;
  uint64_t m_enabled_kinds = 0;
  bool m_video_mode = true;
  bool m_rotate_figure = false, m_rotate_cloth = false, m_rotate_hair = false,
       m_rotate_head = false, m_rotate_skin = false, m_rotate_face_occlusion = false,
       m_rotate_mouth = false, m_rotate_sky = false;
  int m_count_figure = 0, m_count_cloth = 0, m_count_hair = 0, m_count_head = 0,
      m_count_skin = 0, m_count_face_occlusion = 0, m_count_trouser_leg = 0, m_count_mouth = 0,
      m_count_sky = 0;
  static constexpr uint64_t m_served_kinds = 0x3080080720010000ULL;
  // Every bit a kind of the manager may enable: the served kinds with cloth
  // (bit 19) and trouser leg (bit 36), which the constant leaves out.
  static constexpr uint64_t kKindBits = m_served_kinds | 0x80000ULL | 0x1000000000ULL;

 private:
  // The object of a kind, made (without a package) when missing.
  GXSegment* MakeKind(uint64_t kind);
  GXSegment* KindObject(uint64_t kind) const;
  void MissingModel(const char* name, int* counter);
  // Face tracker coordinates per grey-image pixel (1 when unknown).
  static float MouthScale(const GXSegmentFrame& frame);
};
