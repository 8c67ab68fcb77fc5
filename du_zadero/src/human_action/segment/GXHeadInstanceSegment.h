// The head kind of guidance packages: one mask per tracked face, labelled
// with the face's id, from the segmentation library's per-region mode with
// key-point guidance.
#pragma once

#include <vector>

#include "human_action/segment/GXSegment.h"

class GXHeadInstanceSegment : public GXSegment {
 public:
  explicit GXHeadInstanceSegment(bool video_mode);
  ~GXHeadInstanceSegment() override;

  int CreateSegmentHandle(cv_common_model_t package, cv_segmenting_handle_t* out,
                          cv_segmenting_param_t* param) override;
  int Process(const cv_image_t* image, uint64_t kind, gx_segment_entry_t* record, float* score,
              float sx, float sy) override;
  // One map as a one-head frame.
  int MakeMask(const cv_image_t* map, int flag) override;
  gx_segment_entry_t* GetResult() override;
  int GetResultCount() override;
  int SetUseTemperatureParam(bool on) override;

  // One 8-bit mask of the output size per map; -1 for null maps or a count below 1.
  int MakeMasks(const cv_image_t* const* maps, int count);

  std::vector<gx_segment_entry_t> m_entries;
  std::vector<SegOwnedImage> m_mask_imgs;
  std::vector<gx_image_t> m_entry_images;
};
