// Matting segment kinds (figure, sky, hair, head, face occlusion): a matting
// handle beside the zoom-segment handle turns the probability map into an
// alpha matte of the whole frame.
#include <algorithm>
#include <cstring>

#include "cv_common_image_ops.h"
#include "human_action/segment/GXSegment.h"
#include "segment/gen_seg.h"
#include "utils/log.h"
#include "utils/model_part_log.h"

namespace {

bool NameHasMatting(cv_common_model_t package) {
  char name[256] = {0};
  cv_common_model_get_name(package, name);
  return std::strstr(name, "Matting") != nullptr || std::strstr(name, "matting") != nullptr;
}

}  // namespace

GXMattingSegment::GXMattingSegment(uint64_t kind, bool video_mode) : GXSegment(kind, video_mode) {
  m_foreground.pixel_format = GX_PIX_FMT_BGR888;
}

GXMattingSegment::~GXMattingSegment() { GXMattingSegment::ReleaseHandle(); }

int GXMattingSegment::ReleaseHandle() {
  std::lock_guard<std::recursive_mutex> lock(m_rmutex);
  const int code = GXSegment::ReleaseHandle();
  cv_common_genmatting_destroy(m_matting);
  m_matting = nullptr;
  m_matting_active = false;
  ForgetForeground();
  return code;
}

int GXMattingSegment::CreateHandle(cv_common_model_t package) {
  if (m_matting_active || m_handle != nullptr) ReleaseHandle();
  if (package == nullptr) return -1;
  std::lock_guard<std::recursive_mutex> lock(m_rmutex);
  if (!NameHasMatting(package)) return GXSegment::CreateHandle(package);

  cv_common_model_t seg_package = nullptr, matting_package = nullptr;
  for (const char* entry : {"segment.model", "maskmatting.model"}) {
    cv_common_model_t* slot = entry[0] == 's' ? &seg_package : &matting_package;
    const int opened = cv_common_model_get_sub_package(package, entry, slot);
    if (opened != 0 || *slot == nullptr) {
      dovoradad::LogMissingModelPart(package, &cv_common_model_get_name, entry, opened);
      return -8;
    }
  }
  if (!m_matting_allowed) {
    DZ_LOGE("%s takes no matting package", m_name.c_str());
    return -1;
  }
  char matting_name[256] = {0};
  cv_common_model_get_name(matting_package, matting_name);
  m_withparams = std::strstr(matting_name, "withparams") != nullptr;
  int code = cv_common_genmatting_create(matting_package, &m_matting);
  if (code != 0 || m_matting == nullptr) {
    DZ_LOGE("fail to create hair segment matting handle\n");
    m_matting = nullptr;
    return code != 0 ? code : -8;
  }
  const cv_genmatting_param_t mp{0.2f, 0.5f, 480, 7, 21, -1, m_withparams ? -1 : 13};
  cv_common_genmatting_set_param(m_matting, &mp);
  m_matting_active = true;
  {
    std::lock_guard<std::mutex> plain(m_mutex);
    code = CreateSegmentHandle(seg_package, &m_handle, &m_param);
  }
  if (code != 0 || m_handle == nullptr) {
    ReleaseHandle();  // the kind keeps no handles
    return code != 0 ? code : -8;
  }

  // Matting settings of the segmentation and of the matte.
  m_param = cv_segmenting_param_t{};
  m_param.flags = SEG_FLAG_IMAGE_MODE;
  m_param.flags_set = 1;
  m_param.post_length = 1;
  m_param.post_length_set = 1;
  if (m_withparams || m_kind == DU_ZADERO_SEG_BACKGROUND || m_kind == DU_ZADERO_SEG_SKY) {
    m_param.max_hwratio = 1.0f;
    m_param.max_hwratio_set = 1;
  }
  if (m_kind == DU_ZADERO_SEG_SKY) {
    m_param.threshold_high = 0.0f;
    m_param.threshold_high_set = 1;
  } else if (m_kind == DU_ZADERO_SEG_HAIR) {
    m_param.threshold_high = 2.1972246f;
    m_param.threshold_low = -2.944439f;
    m_param.threshold_high_set = m_param.threshold_low_set = 1;
  }
  PushParams();
  m_post.guided_eps = 7.6893506e-05f;
  m_post.guided_subsample = 4;
  m_post.guided_radius = 15;
  m_post.adaptive_kernel = 1;
  if (m_withparams) {
    m_matting_mode = 0;
    m_use_regions = m_kind == DU_ZADERO_SEG_HEAD;
  } else if (m_kind == DU_ZADERO_SEG_BACKGROUND || m_kind == DU_ZADERO_SEG_SKY) {
    m_post.m_th_post_high = 0.95f;
    m_post.m_th_post_low = 0.2f;
    m_matting_mode = 10;
    m_use_regions = false;
  } else if (m_kind == DU_ZADERO_SEG_HAIR) {
    m_post.m_th_post_high = 1.0f;
    m_post.m_th_post_low = 0.3f;
    m_matting_mode = 12;
    m_use_regions = false;
  } else if (m_kind == DU_ZADERO_SEG_HEAD) {
    m_post.m_th_post_high = 1.0f;
    m_post.m_th_post_low = 0.0f;
    m_matting_mode = 8;
    m_use_regions = true;
  }
  cv_common_genmatting_set_post_param(m_matting, &m_post);
  m_kind_index = 7;
  m_name += "matting";
  return 0;
}

int GXMattingSegment::Process(const cv_image_t* image, uint64_t kind, gx_segment_entry_t* record,
                              float* score, float sx, float sy) {
  if (!m_matting_active) return GXSegment::Process(image, kind, record, score, sx, sy);
  return MattingProcess(image, record, score, sx, sy);
}

int GXMattingSegment::MattingProcess(const cv_image_t* image, gx_segment_entry_t* record,
                                     float* score, float sx, float sy) {
  ClearEntry(record, score);
  std::lock_guard<std::recursive_mutex> lock(m_rmutex);
  if (image == nullptr || image->data == nullptr) return -1;
  const int W = image->width, H = image->height;
  m_cur_size[0] = W;
  m_cur_size[1] = H;
  m_result_produced = false;
  m_out_width = W;
  m_out_height = H;

  const bool keeps_foreground = m_kind == DU_ZADERO_SEG_BACKGROUND || m_kind == DU_ZADERO_SEG_SKY;
  // The record shows a frame's foreground only once its matting succeeded:
  // a failed frame leaves none, not the previous frame's nor a raw copy.
  ForgetForeground();
  cv_image_t fg{};
  if (keeps_foreground) {
    const size_t bytes = static_cast<size_t>(W) * H * 3;
    m_foreground_pixels.assign(bytes, 0);
    fg.data = m_foreground_pixels.data();
    fg.pixel_format = CV_PIX_FMT_BGR888;
    fg.width = W;
    fg.height = H;
    fg.stride = 3 * W;
    if (cv_common_color_convert(image, &fg) != 0) return -4;
  }

  cv_segmenting_rois_t rois{static_cast<uint32_t>(m_regions.size()),
                            m_regions.empty() ? nullptr : m_regions[0].data()};
  const bool give_rois = m_use_regions && !m_regions.empty();
  cv_image_t** maps = nullptr;
  int count = 0;
  int code = cv_common_segmenting_process(m_handle, image, give_rois ? &rois : nullptr, nullptr,
                                          &maps, &count, m_use_regions ? m_region : nullptr);
  m_map_count = count;
  if (code != 0 || count < 1) {
    DZ_LOGE("segment error,ret = %d", code);
    cv_common_segmenting_release_maps(maps, count);
    return code != 0 ? code : -4;
  }
  const cv_image_t* source = maps[0];
  if (m_kind == DU_ZADERO_SEG_HAIR && !m_withparams) {
    if (MakeWorkImage(&m_CvOutPtr, CV_PIX_FMT_GRAYF32, "m_CvOutPtr") &&
        cv_common_segmenting_post_process(m_handle, image, maps, count, nullptr, m_CvOutPtr.get()) == 0)
      source = m_CvOutPtr.get();
  }
  MakeWorkImage(&m_AlphaPtr, CV_PIX_FMT_GRAYF32, "m_AlphaPtr");
  cv_image_t *crop = nullptr, *trimap = nullptr;
  cv_genmatting_rect_t rect{};
  code = cv_common_genmatting_guided_generator(m_matting, image, source, &crop, &trimap, &rect);
  if (code != 0) {
    DZ_LOGE("cv_common_genmatting_guided_generator error: %d\n", code);
    cv_common_segmenting_release_maps(maps, count);
    return code;
  }
  const int shape[2] = {H, W};
  code = cv_common_genmatting_process(m_matting, crop, image, trimap, m_matting_mode, m_AlphaPtr.get(),
                                      nullptr, nullptr, keeps_foreground ? &fg : nullptr, nullptr,
                                      shape, &rect);
  cv_common_segmenting_release_maps(maps, count);
  cv_common_genmatting_release_image(crop);
  cv_common_genmatting_release_image(trimap);
  if (code != 0) {
    DZ_LOGE("mask matting error %d\n", code);
    return code;
  }
  MakeMask(m_AlphaPtr.get(), 1);
  if (keeps_foreground) m_foreground = {m_foreground_pixels.data(), GX_PIX_FMT_BGR888, W, H, 3 * W, 0.0};
  if (score != nullptr) *score = 1.0f;
  m_last_code = 0;
  m_score = 1.0f;
  m_result_produced = true;
  m_threshold_low = 0.0f;
  m_threshold_high = 1.0f;
  FillEntry(image, sx, sy);
  return 0;
}

int GXMattingSegment::MakeMask(const cv_image_t* map, int flag) {
  if (!m_matting_active) return GXSegment::MakeMask(map, flag);
  if (map == nullptr || map->data == nullptr || map->pixel_format != CV_PIX_FMT_GRAYF32) return -1;
  if (!MakeWorkImage(&m_MaskImgPtr, CV_PIX_FMT_GRAY8, "m_MaskImgPtr") ||
      map->width != m_MaskImgPtr->width || map->height != m_MaskImgPtr->height)
    return -1;
  const int W = map->width, H = map->height;
  for (int y = 0; y < H; ++y) {
    const float* a = reinterpret_cast<const float*>(map->data + cv_image_row_step(map) * y);
    uint8_t* m = m_MaskImgPtr->data + cv_image_row_step(m_MaskImgPtr.get()) * y;
    for (int x = 0; x < W; ++x) {
      const float v = 255 - 255 * std::min(std::max(a[x], 0.0f), 1.0f);
      m[x] = static_cast<uint8_t>(v);
    }
  }
  return 0;
}

int GXMattingSegment::SetMaxSize(int n) {
  if (m_matting_active) return 0;
  return GXSegment::SetMaxSize(n);
}

int GXMattingSegment::GetMaxSize(float* out) {
  if (m_matting_active) return -1;
  return GXSegment::GetMaxSize(out);
}

int GXMattingSegment::SetTemperatureParam(float x) {
  if (!m_matting_active) return GXSegment::SetTemperatureParam(x);
  if (!m_use_temperature || !(x >= 0.0f && x <= 1.0f)) return -1;
  std::lock_guard<std::recursive_mutex> lock(m_rmutex);
  float mid = 0.65f, half = 0.35f;
  if (m_kind == DU_ZADERO_SEG_BACKGROUND || m_kind == DU_ZADERO_SEG_SKY) {
    mid = 0.575f;
    half = 0.375f;
  } else if (m_kind == DU_ZADERO_SEG_HEAD) {
    mid = half = 0.5f;
  }
  m_post.m_th_post_high = mid + half * x;
  m_post.m_th_post_low = mid - half * x;
  return cv_common_genmatting_set_post_param(m_matting, &m_post);
}

int GXMattingSegment::GetTemperatureParam(float* out) {
  if (!m_matting_active) return GXSegment::GetTemperatureParam(out);
  if (out == nullptr) return -1;
  const float d = m_post.m_th_post_high - m_post.m_th_post_low;
  if (m_kind == DU_ZADERO_SEG_BACKGROUND || m_kind == DU_ZADERO_SEG_SKY) *out = d / 0.75f;
  else if (m_kind == DU_ZADERO_SEG_HEAD) *out = d;
  else *out = d / 0.7f;
  return 0;
}

int GXMattingSegment::SetUseTemperatureParam(bool on) {
  if (!m_matting_active) return GXSegment::SetUseTemperatureParam(on);
  if (on == m_use_temperature) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_rmutex);
  m_use_temperature = on;
  const bool figure_sky = m_kind == DU_ZADERO_SEG_BACKGROUND || m_kind == DU_ZADERO_SEG_SKY;
  if (figure_sky) {
    m_post.m_th_post_high = 0.95f;
    m_post.m_th_post_low = 0.2f;
    m_matting_mode = on ? 10 : 2;
  } else if (m_kind == DU_ZADERO_SEG_HAIR) {
    m_post.m_th_post_high = 1.0f;
    m_post.m_th_post_low = 0.3f;
  } else if (m_kind == DU_ZADERO_SEG_HEAD) {
    m_post.m_th_post_high = 1.0f;
    m_post.m_th_post_low = 0.0f;
    m_matting_mode = on ? 8 : 0;
  }
  return cv_common_genmatting_set_post_param(m_matting, &m_post);
}

void GXMattingSegment::GetForeground(gx_image_t* out) const {
  if (out != nullptr) *out = m_foreground;
}

void GXMattingSegment::ForgetForeground() {
  m_foreground = gx_image_t{};
  m_foreground.pixel_format = GX_PIX_FMT_BGR888;
}

// ---------------------------------------------------------------------------

GXHeadSegment::GXHeadSegment(uint64_t kind, bool video_mode) : GXMattingSegment(kind, video_mode) {
  m_tracker = std::make_unique<FaceRoiTracker>(kind, video_mode, m_head_limit);
}

GXHeadSegment::~GXHeadSegment() = default;

int GXHeadSegment::Process(const cv_image_t* image, uint64_t kind, gx_segment_entry_t* record,
                           float* score, float sx, float sy) {
  if (m_regions.empty()) {
    ClearEntry(record, score);
    return 0;
  }
  return GXMattingSegment::Process(image, kind, record, score, sx, sy);
}

void GXHeadSegment::Reset() {
  std::lock_guard<std::recursive_mutex> lock(m_rmutex);
  GXSegment::Reset();
  if (m_handle != nullptr && m_tracker != nullptr) m_tracker->Reset();
}

int GXHeadSegment::GetResultCount() { return m_result_count; }

GXFaceOcclSegment::GXFaceOcclSegment(bool video_mode)
    : GXHeadSegment(DU_ZADERO_SEG_FACE_OCCLUSION, video_mode) {
  m_head_limit = 32;
  m_matting_allowed = false;
}

GXHairSegment::GXHairSegment(bool video_mode) : GXMattingSegment(DU_ZADERO_SEG_HAIR, video_mode) {
  m_tracker = std::make_unique<FaceRoiTracker>(DU_ZADERO_SEG_HAIR, video_mode, 1);
}
