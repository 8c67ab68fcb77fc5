// Segment kinds: construction tables, handles, frame preparation, the plain
// process, masks, thresholds and the parameter operations.
#include "human_action/segment/GXSegment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cv_common_image_ops.h"
#include "dz/saturate.h"
#include "human_action/segment/segment_refine_param.h"
#include "segment/gen_seg.h"
#include "utils/image/utils_image.h"
#include "utils/log.h"

namespace {

struct KindRow {
  uint64_t kind;
  int index;
  const char* word;
  bool regions, invert;
  int max_size;
  uint32_t image_flags, video_flags;
};

// figure, cloth, hair, head, skin, face occlusion, trouser leg, sky.
// The figure kind's map scores the background, which has no faces to give
// regions: a tracked region would be a box around the last frame's
// background, and the library reads everything outside it as "not
// background": a group filling the lower half of the frame shrank the box
// to the wall above their heads, the faces at its edge read as background,
// and a cut to an empty aerial view kept up to half of it as figure for four
// frames. It segments the whole frame, as it does with matting.
const KindRow kKindRows[] = {
    {DU_ZADERO_SEG_BACKGROUND, 0, "background", false, true, 320, 0x800A, 0x8048},
    {DU_ZADERO_SEG_CLOTH, 10, "cloth", true, true, 320, 0xC028, 0xC028},
    {DU_ZADERO_SEG_HAIR, 1, "hair", true, true, 240, 0xC028, 0xC028},
    {DU_ZADERO_SEG_HEAD, 3, "head", true, true, 320, 0x800A, 0x8048},
    {DU_ZADERO_SEG_SKIN, 2, "skin", false, true, 320, 0x800A, 0x8028},
    {DU_ZADERO_SEG_FACE_OCCLUSION, 5, "face_occlusion", true, true, 320, 0x800A, 0x8048},
    {DU_ZADERO_SEG_TROUSER_LEG, 9, "foot", true, true, 320, 0x800A, 0x8048},
    {DU_ZADERO_SEG_SKY, 8, "sky", false, false, 240, 0x800A, 0x8048},
};

bool Is420(int f) { return f == CV_PIX_FMT_YUV420P || f == CV_PIX_FMT_NV12 || f == CV_PIX_FMT_NV21; }

int BytesPerPixel(int f) {
  switch (f) {
    case CV_PIX_FMT_BGRA8888:
    case CV_PIX_FMT_RGBA8888:
    case CV_PIX_FMT_GRAYF32:
      return 4;
    case CV_PIX_FMT_BGR888:
    case CV_PIX_FMT_RGB888:
      return 3;
    default:
      return 1;
  }
}

uint8_t MaskByte(float v) {
  return dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(std::min(std::max(v, 0.0f), 255.0f)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

GXSegment::GXSegment(uint64_t kind, bool video_mode) : m_video_mode(video_mode), m_kind(kind) {
  m_entry.face_id = -1;
  m_param.prob_temperature = 1.0f;
  m_param.prob_temperature_set = 1;
  const KindRow* row = nullptr;
  for (const KindRow& r : kKindRows)
    if (r.kind == kind) row = &r;
  if (row == nullptr) {
    DZ_LOGE("config not support segment");
    return;
  }
  m_kind_index = row->index;
  m_name = std::string("segment_") + row->word;
  m_use_regions = row->regions;
  m_invert = row->invert;
  m_max_size = row->max_size;
  m_flag_word = video_mode ? row->video_flags : row->image_flags;
  if (kind == DU_ZADERO_SEG_CLOTH || kind == DU_ZADERO_SEG_HAIR) {
    m_param.mergebbox_thr = 0.9f;
    m_param.mergebbox_thr_set = 1;
  }
}

GXSegment::~GXSegment() { GXSegment::ReleaseHandle(); }

void GXSegment::SetFlagWords(uint32_t image_mode, uint32_t video_mode) {
  m_flag_word = m_video_mode ? video_mode : image_mode;
}

// ---------------------------------------------------------------------------
// Handles.

int GXSegment::CreateHandle(cv_common_model_t package) {
  if (m_handle != nullptr) ReleaseHandle();
  std::lock_guard<std::mutex> lock(m_mutex);
  return CreateSegmentHandle(package, &m_handle, &m_param);
}

int GXSegment::CreateSegmentHandle(cv_common_model_t package, cv_segmenting_handle_t* out,
                                   cv_segmenting_param_t* param) {
  const int code = cv_common_segmenting_create(package, out);
  if (code != 0) {
    char name[256] = {0};
    if (package != nullptr) cv_common_model_get_name(package, name);
    DZ_LOGE("failed to create segment handle,%d %s", code, name);
    return code;
  }
  if (*out != nullptr) m_handle_created = true;
  param->flags = m_byte_output ? m_byte_flag_word : m_flag_word;
  param->flags_set = 1;
  param->post_length = m_max_size;
  param->post_length_set = 1;
  if (m_kind == DU_ZADERO_SEG_SKY) {
    param->temporal_decay = 0.9f;
    param->temporal_decay_set = 1;
  }
  const cv_segmenting_param_t copy = *param;
  cv_common_segmenting_set_param(*out, &copy);
  return 0;
}

int GXSegment::ReleaseHandle() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_handle_created) return -31;
  m_handle_created = false;
  detectCounter = 0;
  m_threshold_low = m_threshold_high = 0.0f;
  cv_common_segmenting_destroy(m_handle);
  m_handle = nullptr;
  return 0;
}

int GXSegment::PushParams() {
  if (m_handle == nullptr) return 0;
  const cv_segmenting_param_t copy = m_param;
  return cv_common_segmenting_set_param(m_handle, &copy);
}

// ---------------------------------------------------------------------------
// Frame preparation and work images.

int GXSegment::PrepareInput(const cv_image_t* image, cv_image_t* out) {
  if (image == nullptr || image->data == nullptr || out == nullptr) return -1;
  int w = m_work_width, h = m_work_height;
  if (w < 1 || h < 1) {
    w = image->width;
    h = image->height;
  }
  const int m = m_max_size;
  int ow = w, oh = h;
  if (m < std::max(w, h)) {
    const float s = std::min(static_cast<float>(m) / w, static_cast<float>(m) / h);
    ow = std::max(1, dz::saturate_f32_to_i32(std::round(w * s)));
    oh = std::max(1, dz::saturate_f32_to_i32(std::round(h * s)));
  }
  int tw = std::min(image->width, ow), th = std::min(image->height, oh);
  if (tw < 11 || th < 11) {
    tw = image->width;
    th = image->height;
  }
  // 4:2:0 frames need even sizes.
  if (Is420(image->pixel_format) && (tw != image->width || th != image->height)) {
    tw = std::max(2, tw & ~1);
    th = std::max(2, th & ~1);
  }
  if (!m_video_mode) {
    ow = w;
    oh = h;
  }
  m_out_width = ow;
  m_out_height = oh;
  if (tw == image->width && th == image->height) {
    *out = *image;
    return 0;
  }
  if (m_prepared == nullptr || m_prepared->width != tw || m_prepared->height != th ||
      m_prepared->pixel_format != image->pixel_format) {
    cv_image_t* made = nullptr;
    const int code = cv_image_allocate(tw, th, image->pixel_format, &made);
    if (code != 0) {
      DZ_LOGE("resize image error,ret=%d", code);
      return code;
    }
    m_prepared.reset(made);
  }
  const int code = cv_common_resize(image, m_prepared.get(), 0);
  if (code != 0) DZ_LOGE("resize image error,ret=%d", code);
  *out = *m_prepared;
  return code;
}

bool GXSegment::MakeWorkImage(SegOwnedImage* image, int format, const char* what) {
  const int w = m_out_width, h = m_out_height;
  if (w < 1 || h < 1) {
    DZ_LOGE("%s allocate failed", what);
    return *image != nullptr;
  }
  // Reused only at the same size and format: a wider format would overrun.
  if (*image == nullptr || (*image)->width != w || (*image)->height != h ||
      (*image)->pixel_format != format) {
    cv_image_t* made = nullptr;
    if (cv_image_allocate(w, h, format, &made) != 0) {
      DZ_LOGE("%s allocate failed", what);
      return *image != nullptr;
    }
    image->reset(made);
  } else {
    std::memset((*image)->data, 0, static_cast<size_t>(w) * h * BytesPerPixel(format));
  }
  m_mask_pixels = w * h;
  return true;
}

void GXSegment::ClearEntry(gx_segment_entry_t* record, float* score) {
  if (record != nullptr) *record = gx_segment_entry_t{};
  m_entry = gx_segment_entry_t{};
  m_entry.face_id = -1;
  m_entry_image = gx_image_t{};
  m_score = 0.0f;
  if (score != nullptr) *score = 0.0f;
}

void GXSegment::FillEntry(const cv_image_t* image, float sx, float sy) {
  const cv_image_t* mask = m_MaskImgPtr != nullptr ? m_MaskImgPtr.get() : m_CvOutPtr.get();
  if (m_kind == DU_ZADERO_SEG_SKY && !m_sky_refine && !m_zoom_post) {
    m_entry.p_segment = nullptr;
    m_entry.p_extra_info = m_refine_buffer.get();
    m_entry.extra_info_length = m_refine_length;
  } else if (m_last_code == 0 && m_MaskImgPtr != nullptr &&
             dovoradad::cv_image_to_gx_image(m_MaskImgPtr.get(), &m_entry_image) == 1) {
    m_entry.p_segment = &m_entry_image;
    m_entry.score = 1.0f;
    m_entry.min_thres = m_threshold_low;
    m_entry.max_thres = m_threshold_high;
  }
  m_entry.offset = {0.0f, 0.0f};
  if (mask != nullptr && mask->width > 0 && mask->height > 0) {
    m_entry.scale.x = image->width * sx / mask->width;
    m_entry.scale.y = image->height * sy / mask->height;
  }
}

// ---------------------------------------------------------------------------
// One frame.

int GXSegment::Process(const cv_image_t* image, uint64_t, gx_segment_entry_t* record,
                       float* score, float sx, float sy) {
  return PlainProcess(image, record, score, sx, sy);
}

bool GXSegment::BeginFrame(const cv_image_t* image, gx_segment_entry_t* record, float* score,
                           std::unique_lock<std::mutex>* lock, int* code) {
  ClearEntry(record, score);
  *code = 0;
  if (!lock->try_lock()) return false;  // a parameter change holds the kind: skip the frame
  if (m_handle == nullptr) {
    if (countMissingModelCall())
      DZ_LOGE("cannot detect %s, %s model not in memory\n", m_name.c_str(), m_name.c_str());
    return false;
  }
  if (image == nullptr || image->data == nullptr) {
    *code = -1;
    return false;
  }
  // An image-mode handle is given pictures of their own: none may be
  // smoothed against the one before it. The hair and cloth kinds keep their
  // guided temporal step in both modes, and the engine ran it against the
  // previous picture (a random-weight hair mask differed in 5 rows from a
  // fresh handle's after one other picture); the history starts anew with
  // every picture.
  if (!m_video_mode) cv_common_segmenting_reset(m_handle);
  ++detectCounter;
  m_cur_size[0] = image->width;
  m_cur_size[1] = image->height;
  m_result_produced = false;
  *code = PrepareInput(image, &m_prepared_view);
  return *code == 0;
}

int GXSegment::PlainProcess(const cv_image_t* image, gx_segment_entry_t* record, float* score,
                            float sx, float sy) {
  std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
  int code = 0;
  if (!BeginFrame(image, record, score, &lock, &code)) return code;
  const cv_image_t* prepared = &m_prepared_view;

  const int longer = std::max(prepared->width, prepared->height);
  m_param.post_length = std::min(longer, 320);
  m_param.post_length_set = 1;
  if (m_kind_index == 1 && longer > 0) {
    const float r = static_cast<float>(std::min(prepared->width, prepared->height)) / longer;
    m_param.max_hwratio = std::min(std::max(r, 0.5f), 0.75f);
    m_param.max_hwratio_set = 1;
  }
  const int set_code = PushParams();
  if (set_code != 0) DZ_LOGE("set params error,ret = %d", set_code);

  cv_segmenting_rois_t rois{static_cast<uint32_t>(m_regions.size()),
                            m_regions.empty() ? nullptr : m_regions[0].data()};
  const bool give_rois = m_use_regions && !m_regions.empty();
  float* region = m_use_regions ? m_region : nullptr;
  cv_image_t** maps = nullptr;
  int count = 0;
  code = cv_common_segmenting_process(m_handle, prepared, give_rois ? &rois : nullptr, nullptr,
                                      &maps, &count, region);
  if (code != 0) DZ_LOGE("segment error,ret = %d", code);
  m_map_count = count;
  const cv_image_t* first = maps != nullptr && count > 0 ? maps[0] : nullptr;
  int last = code;
  if (m_byte_output) {
    MakeMask(first, 1);
  } else if (m_zoom_post) {
    last = code != 0 ? code
                     : cv_common_segmenting_post_process(m_handle, prepared, maps, count, region,
                                                         nullptr);
    if (last != 0) DZ_LOGE("zoom post error,ret = %d", last);
    MakeMask(first, 1);
  } else {
    if (!MakeWorkImage(&m_CvOutPtr, CV_PIX_FMT_GRAYF32, "m_CvOutPtr")) {
      last = -4;
    } else {
      last = code != 0 ? code
                       : cv_common_segmenting_post_process(m_handle, prepared, maps, count,
                                                           region, m_CvOutPtr.get());
      if (last != 0) DZ_LOGE("zoom post error,ret = %d", last);
    }
    if (last == 0) {
      if (m_kind == DU_ZADERO_SEG_SKY) SkyStep(image);
      else MakeMask(m_CvOutPtr.get(), 1);
    }
  }
  if (score != nullptr) *score = 1.0f;
  m_last_code = last;
  m_score = 1.0f;
  std::copy(m_cur_size, m_cur_size + 3, m_prev_size);
  m_countdown = m_interval;
  m_result_produced = true;
  cv_common_segmenting_release_maps(maps, count);

  UpdateThresholds();
  if (!m_zoom_post) {
    m_threshold_low = 0.0f;
    m_threshold_high = 1.0f;
  }
  FillEntry(image, sx, sy);
  return last;
}

int GXSegment::UpdateThresholds() {
  if (m_handle == nullptr) {
    DZ_LOGE("segment is not inited");
    return -4;
  }
  float high = 0, low = 0;
  cv_common_segmenting_get_threshold(m_handle, &high, &low);
  if (m_byte_output) {
    m_threshold_low = low / 255;
    m_threshold_high = high / 255;
  } else if (m_zoom_post) {
    auto c = [](float v) { return v < -5 ? 0.0f : (v < 5 ? v + 5 : 10.0f); };
    m_threshold_low = 1 - c(high) / 10;
    m_threshold_high = 1 - c(low) / 10;
  } else {
    m_threshold_low = 0.0f;
    m_threshold_high = 1.0f;
  }
  return 0;
}

int GXSegment::MakeMask(const cv_image_t* map, int) {
  if (map == nullptr || map->data == nullptr) return -1;
  if (map->width != m_out_width || map->height != m_out_height) {
    if (!MakeWorkImage(&m_ResizeOutImgPtr, map->pixel_format, "m_ResizeOutImgPtr") ||
        cv_common_resize(map, m_ResizeOutImgPtr.get(), 0) != 0)
      return -1;
    map = m_ResizeOutImgPtr.get();
  }
  if (!MakeWorkImage(&m_MaskImgPtr, CV_PIX_FMT_GRAY8, "m_MaskImgPtr")) return -1;
  const int W = m_MaskImgPtr->width, H = m_MaskImgPtr->height;
  if (map->width != W || map->height != H) return -1;
  const int64_t step = cv_image_row_step(map), mstep = cv_image_row_step(m_MaskImgPtr.get());
  if (m_byte_output) {
    if (map->pixel_format != CV_PIX_FMT_GRAY8) return -1;
    for (int y = 0; y < H; ++y)
      std::memcpy(m_MaskImgPtr->data + mstep * y, map->data + step * y, static_cast<size_t>(W));
    return 0;
  }
  static const int kMaskKinds[] = {0, 1, 2, 3, 5, 8, 9, 10};
  if (std::find(std::begin(kMaskKinds), std::end(kMaskKinds), m_kind_index) == std::end(kMaskKinds) ||
      map->pixel_format != CV_PIX_FMT_GRAYF32)
    return 0;
  for (int y = 0; y < H; ++y) {
    const float* p = reinterpret_cast<const float*>(map->data + step * y);
    uint8_t* m = m_MaskImgPtr->data + mstep * y;
    for (int x = 0; x < W; ++x) {
      float c;
      if (m_zoom_post) c = p[x] < -5 ? 0.0f : (p[x] > 5 ? 255.0f : (p[x] + 5) / 10 * 255);
      else c = p[x] * 255;
      m[x] = MaskByte(m_invert ? 255 - c : c);
    }
  }
  return 0;
}

int GXSegment::SkyStep(const cv_image_t* image) {
  float high = 0, low = 0;
  cv_common_segmenting_get_threshold(m_handle, &high, &low);
  std::vector<float> stats(1024, 0.0f);
  stats[0] = -1.0f;
  int code = cv_common_segmenting_get_histogram(m_handle, stats.data());
  if (code != 0) DZ_LOGE("zoom get bgrv error,ret = %d", code);
  if (!m_sky_refine) {
    dovoradad::SerializeSegmentRefineParam(stats.data(), m_CvOutPtr.get(), &m_refine_buffer, &m_refine_length,
                                0.7f, low, high);
    return code;
  }
  if (!MakeWorkImage(&m_SkyTempImgPtr, CV_PIX_FMT_BGR888, "m_SkyTempImgPtr") ||
      !MakeWorkImage(&m_RefineTempImgPtr, CV_PIX_FMT_BGR888, "m_RefineTempImgPtr"))
    return -4;
  const cv_image_t* bgr = image;
  if (image->pixel_format != CV_PIX_FMT_BGR888) {
    if (m_color_copy == nullptr || m_color_copy->width != image->width ||
        m_color_copy->height != image->height) {
      cv_image_t* made = nullptr;
      if (cv_image_allocate(image->width, image->height, CV_PIX_FMT_BGR888, &made) != 0) return -4;
      m_color_copy.reset(made);
    }
    const int c = dovoradad::utils_color_convert(image, m_color_copy.get());
    if (c != 0) {
      DZ_LOGE("color convert error! ret=%d", c);
      return -4;
    }
    bgr = m_color_copy.get();
  }
  const int r = cv_common_resize(bgr, m_RefineTempImgPtr.get(), 0);
  if (r != 0) DZ_LOGE("image resize error,ret = %d", r);
  const int refine = cv_common_segmenting_color_refine(stats.data(), m_SkyTempImgPtr.get(),
                                                       m_RefineTempImgPtr.get(), m_CvOutPtr.get(), 1,
                                                       &high, &low, nullptr, 0.7f, nullptr);
  if (refine != 0) {
    DZ_LOGE("refine error,ret=%d", refine);
    return -4;
  }
  MakeMask(m_CvOutPtr.get(), 1);
  return 0;
}

// ---------------------------------------------------------------------------
// Settings.

void GXSegment::Reset() {
  if (m_handle == nullptr) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  cv_common_segmenting_reset(m_handle);
}

int GXSegment::SetMaxSize(int n) {
  if (n <= 10) {
    DZ_LOGE("The set max size need >10");
    return -1;
  }
  if (!m_use_temperature) m_zoom_post = n <= 320 && m_kind != DU_ZADERO_SEG_SKIN;
  m_max_size = n;
  return 0;
}

int GXSegment::SetByteOutput(bool on) {
  m_byte_output = on;
  m_byte_flag_word =
      (m_kind == DU_ZADERO_SEG_HEAD || m_kind == DU_ZADERO_SEG_FACE_OCCLUSION) ? 0x600 : 0x400;
  m_param.flags = on ? m_byte_flag_word : m_flag_word;
  m_param.flags_set = 1;
  return 0;
}

gx_segment_entry_t* GXSegment::GetResult() {
  return m_entry.p_segment != nullptr && m_entry.p_segment->data != nullptr ? &m_entry : nullptr;
}

int GXSegment::GetResultCount() { return 0; }

int GXSegment::SetTemperatureParam(float x) {
  if (!(x >= 0.0f && x <= 1.0f) || !m_use_temperature) return -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_zoom_post = false;
  m_param.prob_temperature = 0.4f + 1.2f * x;
  m_param.prob_temperature_set = 1;
  return PushParams();
}

int GXSegment::SetUseTemperatureParam(bool on) {
  if (on == m_use_temperature) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_use_temperature = on;
  m_zoom_post = false;
  if (on) {
    m_param.prob_temperature = 1.0f;
    m_param.prob_temperature_set = 1;
    SetFlagWords(0x800A, 0x8028);
  } else {
    m_param.prob_temperature = 0.0f;
    m_param.prob_temperature_set = 0;
    SetFlagWords(0x000A, 0x0028);
  }
  switch (m_kind) {
    case DU_ZADERO_SEG_BACKGROUND:
    case DU_ZADERO_SEG_HEAD:
    case DU_ZADERO_SEG_FACE_OCCLUSION:
      if (!on) m_zoom_post = true;
      on ? SetFlagWords(0x800A, 0x8048) : SetFlagWords(0x000A, 0x0048);
      break;
    case DU_ZADERO_SEG_TROUSER_LEG:
      on ? SetFlagWords(0x800A, 0x8048) : SetFlagWords(0x000A, 0x0048);
      break;
    case DU_ZADERO_SEG_CLOTH:
    case DU_ZADERO_SEG_HAIR:
      if (!on) {
        m_zoom_post = true;
        if (m_kind == DU_ZADERO_SEG_HAIR) m_max_size = 240;
      }
      m_flag_word = on ? 0xC028 : 0x4028;
      break;
    case DU_ZADERO_SEG_SKY:
      SetFlagWords(0x800A, 0x8048);
      if (!on) {
        m_max_size = 240;
        m_param.prob_temperature = 2.0f;
        m_param.prob_temperature_set = 1;
      }
      break;
    case DU_ZADERO_SEG_SKIN:
      if (on) DZ_LOGE("config not support segment in SetUseTemperatureParam 2");
      SetFlagWords(0x800A, 0x8028);
      if (!on) {
        m_param.prob_temperature = 2.0f;
        m_param.prob_temperature_set = 1;
      }
      break;
    default:
      break;
  }
  m_param.flags = m_byte_output ? m_byte_flag_word : m_flag_word;
  m_param.flags_set = 1;
  PushParams();
  return 0;
}

int GXSegment::GetMaxSize(float* out) {
  if (out == nullptr) return -1;
  *out = static_cast<float>(m_max_size);
  return 0;
}

int GXSegment::GetTemperatureParam(float* out) {
  if (out == nullptr) return -1;
  *out = (m_param.prob_temperature - 0.4f) / 1.2f;
  return 0;
}

int GXSegment::GetUseTemperatureParam(float* out) {
  if (out == nullptr) return -1;
  *out = m_use_temperature ? 1.0f : 0.0f;
  return 0;
}

int GXSegment::GetByteOutput(float* out) {
  if (out == nullptr) return -1;
  *out = m_byte_output ? 1.0f : 0.0f;
  return 0;
}

namespace {

// A probability as the engine's stored threshold.
float SegThresholdFromProbability(float x, bool zoom_post) {
  const float L = std::log(x / (1 - x));
  return zoom_post ? (5 - L) / 10 : -L;
}

float SegProbabilityFromThreshold(float t, bool zoom_post) {
  const float y = zoom_post ? 10 * t - 5 : t;
  return 1 - 1 / (1 + std::exp(-y));
}

}  // namespace

int GXSegment::SetThreshold(float x, float cv_segmenting_param_t::*value,
                            int32_t cv_segmenting_param_t::*set) {
  if (!(x > 0.0f && x < 1.0f) || m_use_temperature) return -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_param.*value = SegThresholdFromProbability(x, m_zoom_post);
  m_param.*set = 1;
  return PushParams();
}

int GXSegment::GetThreshold(float* out, float cv_segmenting_param_t::*value) {
  if (out == nullptr || m_use_temperature) return -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_handle == nullptr) {
    DZ_LOGE("segment is not inited");
    return -4;
  }
  cv_segmenting_param_t p = m_param;
  cv_common_segmenting_get_param(m_handle, &p);
  *out = SegProbabilityFromThreshold(p.*value, m_zoom_post);
  return 0;
}

int GXSegment::SetThresholdHigh(float x) {
  return SetThreshold(x, &cv_segmenting_param_t::threshold_high,
                      &cv_segmenting_param_t::threshold_high_set);
}

int GXSegment::SetThresholdLow(float x) {
  return SetThreshold(x, &cv_segmenting_param_t::threshold_low,
                      &cv_segmenting_param_t::threshold_low_set);
}

int GXSegment::GetThresholdHigh(float* out) {
  return GetThreshold(out, &cv_segmenting_param_t::threshold_high);
}

int GXSegment::GetThresholdLow(float* out) {
  return GetThreshold(out, &cv_segmenting_param_t::threshold_low);
}

int GXSegment::SetSkyRefine(bool on) {
  if (m_kind == DU_ZADERO_SEG_SKY) m_sky_refine = on;
  return 0;
}

int GXSegment::GetSkyRefine(float* out) {
  if (out == nullptr) return -1;
  *out = m_sky_refine ? 1.0f : 0.0f;
  return 0;
}

// ---------------------------------------------------------------------------
// Small kinds.

GXTrouserLegSegment::GXTrouserLegSegment(bool video_mode)
    : GXSegment(DU_ZADERO_SEG_TROUSER_LEG, video_mode) {}
GXTrouserLegSegment::~GXTrouserLegSegment() = default;

GXClothSegment::GXClothSegment(bool video_mode) : GXSegment(DU_ZADERO_SEG_CLOTH, video_mode) {
  m_tracker = std::make_unique<FaceRoiTracker>(DU_ZADERO_SEG_CLOTH, video_mode, m_head_limit);
}
