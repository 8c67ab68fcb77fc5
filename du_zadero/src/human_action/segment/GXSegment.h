// Segment kinds of the human-action handle: each wraps one zoom-segment
// handle (and, for figure, sky, hair and head, optionally a matting handle),
// prepares the frame, feeds the regions of its FaceRoiTracker and turns the
// library's probability map into the kind's 8-bit mask entry.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/cv_common_segmenting.h"
#include "du_zadero_human_action.h"
#include "human_action/GXTrackerBase.h"
#include "human_action/segment/FaceRoiTracker.h"

// Frame-size bookkeeping of a detector: the working size of the current and
// of the previous processed frame and a frame-skip countdown.
class DetectManager {
 public:
  virtual ~DetectManager() = default;
  int m_interval = 1, m_countdown = 0;
  int m_cur_size[3] = {0, 0, 0};
  int m_prev_size[3] = {0, 0, 0};
};

struct CvImageReleaser {
  void operator()(cv_image_t* image) const { cv_image_release(image); }
};
using SegOwnedImage = std::unique_ptr<cv_image_t, CvImageReleaser>;

// GXDetectLogBase (the tracker base's) counts the kind's missing-model calls.
class GXSegment : public DetectManager, public dovoradad::GXDetectLogBase {
 public:
  GXSegment(uint64_t kind, bool video_mode);
  ~GXSegment() override;
  GXSegment(const GXSegment&) = delete;
  GXSegment& operator=(const GXSegment&) = delete;

  // --- virtual operations, in slot order ---
  virtual int CreateHandle(cv_common_model_t package);
  virtual int CreateSegmentHandle(cv_common_model_t package, cv_segmenting_handle_t* out,
                                  cv_segmenting_param_t* param);
  virtual int ReleaseHandle();
  virtual int PrepareInput(const cv_image_t* image, cv_image_t* out);
  virtual int Process(const cv_image_t* image, uint64_t kind, gx_segment_entry_t* record,
                      float* score, float sx, float sy);
  virtual int MakeMask(const cv_image_t* map, int flag);
  virtual void Reset();
  virtual int SetMaxSize(int n);
  virtual int SetByteOutput(bool on);
  virtual gx_segment_entry_t* GetResult();
  virtual int GetResultCount();
  virtual int SetTemperatureParam(float x);
  virtual int SetUseTemperatureParam(bool on);
  virtual int GetMaxSize(float* out);
  virtual int GetTemperatureParam(float* out);
  virtual int GetUseTemperatureParam(float* out);
  virtual int GetByteOutput(float* out);

  // --- non-virtual operations ---
  int SetThresholdHigh(float x);
  int SetThresholdLow(float x);
  int GetThresholdHigh(float* out);
  int GetThresholdLow(float* out);
  int SetSkyRefine(bool on);
  int GetSkyRefine(float* out);
  int UpdateThresholds();

  // --- state ---
  SegOwnedImage m_prepared;
  cv_image_t m_prepared_view{};  // the image handed to the library
  SegOwnedImage m_ResizeOutImgPtr, m_CvOutPtr, m_MaskImgPtr;
  std::shared_ptr<unsigned char> m_refine_buffer;
  int m_refine_length = 0;
  SegOwnedImage m_SkyTempImgPtr, m_RefineTempImgPtr, m_color_copy;
  std::mutex m_mutex;
  cv_segmenting_handle_t m_handle = nullptr;
  bool m_handle_created = false;
  bool m_use_regions = true;
  bool m_zoom_post = false;
  bool m_video_mode = true;
  bool m_invert = true;
  bool m_byte_output = false;
  bool m_matting_allowed = true;
  int m_kind_index = 0;
  int m_out_width = 0, m_out_height = 0;
  int m_map_count = 0;
  std::string m_name;
  uint32_t m_flag_word = 0;
  uint32_t m_byte_flag_word = 0;
  uint64_t m_kind = 0;
  float m_region[4] = {0, 0, 1, 1};
  std::vector<SegRegion> m_regions;
  int m_mask_pixels = 0;
  float m_score = 0.0f;
  float m_threshold_low = 0.0f, m_threshold_high = 0.0f;
  bool m_result_produced = false;
  bool m_sky_refine = true;
  bool m_use_temperature = true;
  int m_work_width = 0, m_work_height = 0;
  int m_max_size = 320;
  int m_head_limit = 1;
  cv_segmenting_param_t m_param{};
  std::unique_ptr<FaceRoiTracker> m_tracker;
  std::vector<cv_target_t> m_guidance;
  int m_last_code = 0;
  gx_segment_entry_t m_entry{};
  gx_image_t m_entry_image{};  // the entry's view of the mask

 protected:
  // A work image of the output size in `format`, reused when its pixel count
  // matches; zeroed. False (logged with `what`) when it cannot be made.
  bool MakeWorkImage(SegOwnedImage* image, int format, const char* what);
  void ClearEntry(gx_segment_entry_t* record, float* score);
  void FillEntry(const cv_image_t* image, float sx, float sy);
  int PushParams();
  // The flag word pair of the kind with and without probability output.
  void SetFlagWords(uint32_t image_mode, uint32_t video_mode);
  int SkyStep(const cv_image_t* image);
  int SetThreshold(float x, float cv_segmenting_param_t::*value,
                   int32_t cv_segmenting_param_t::*set);
  int GetThreshold(float* out, float cv_segmenting_param_t::*value);
  // The common start of a frame: entry cleared, the mutex tried, the
  // missing-model rule, the prepared image. False ends the frame with *code.
  bool BeginFrame(const cv_image_t* image, gx_segment_entry_t* record, float* score,
                  std::unique_lock<std::mutex>* lock, int* code);
  int PlainProcess(const cv_image_t* image, gx_segment_entry_t* record, float* score, float sx,
                   float sy);
};

class GXMattingSegment : public GXSegment {
 public:
  GXMattingSegment(uint64_t kind, bool video_mode);
  ~GXMattingSegment() override;

  int CreateHandle(cv_common_model_t package) override;
  int ReleaseHandle() override;
  int Process(const cv_image_t* image, uint64_t kind, gx_segment_entry_t* record, float* score,
              float sx, float sy) override;
  int MakeMask(const cv_image_t* map, int flag) override;
  int SetMaxSize(int n) override;
  int SetTemperatureParam(float x) override;
  int SetUseTemperatureParam(bool on) override;
  int GetMaxSize(float* out) override;
  int GetTemperatureParam(float* out) override;

  // The foreground colours of the last matting frame (figure and sky, BGR,
  // the frame's size); null pixels when the kind has no matting network,
  // before its first matting frame and after a failed one.
  void GetForeground(gx_image_t* out) const;
  void ForgetForeground();

  bool m_matting_active = false;
  std::recursive_mutex m_rmutex;
  SegOwnedImage m_AlphaPtr;
  cv_genmatting_handle_t m_matting = nullptr;
  std::vector<unsigned char> m_foreground_pixels;
  gx_image_t m_foreground{};
  cv_genmatting_post_param_t m_post{-10000.0f, -10000.0f, 7.6893506e-05f, 4, 15, 1};
  int m_matting_mode = 0;
  bool m_withparams = false;

 protected:
  int MattingProcess(const cv_image_t* image, gx_segment_entry_t* record, float* score, float sx,
                     float sy);
};

class GXHeadSegment : public GXMattingSegment {
 public:
  GXHeadSegment(uint64_t kind, bool video_mode);
  ~GXHeadSegment() override;
  int Process(const cv_image_t* image, uint64_t kind, gx_segment_entry_t* record, float* score,
              float sx, float sy) override;
  void Reset() override;
  int GetResultCount() override;
  int m_result_count = 1;
};

class GXFaceOcclSegment : public GXHeadSegment {
 public:
  explicit GXFaceOcclSegment(bool video_mode);
};

class GXHairSegment : public GXMattingSegment {
 public:
  explicit GXHairSegment(bool video_mode);
};

class GXTrouserLegSegment : public GXSegment {
 public:
  explicit GXTrouserLegSegment(bool video_mode);
  ~GXTrouserLegSegment() override;
};

class GXClothSegment : public GXSegment {
 public:
  explicit GXClothSegment(bool video_mode);
};
