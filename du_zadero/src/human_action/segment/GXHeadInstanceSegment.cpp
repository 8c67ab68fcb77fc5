// Per-head instance segmentation.
#include "human_action/segment/GXHeadInstanceSegment.h"

#include <algorithm>
#include <cstring>

#include "cv_common_image_ops.h"
#include "dz/saturate.h"
#include "segment/gen_seg.h"
#include "utils/image/utils_image.h"
#include "utils/log.h"

GXHeadInstanceSegment::GXHeadInstanceSegment(bool video_mode)
    : GXSegment(DU_ZADERO_SEG_HEAD, video_mode) {
  m_tracker = std::make_unique<FaceRoiTracker>(DU_ZADERO_SEG_HEAD, video_mode, 1);
}

GXHeadInstanceSegment::~GXHeadInstanceSegment() = default;

int GXHeadInstanceSegment::CreateSegmentHandle(cv_common_model_t package,
                                               cv_segmenting_handle_t* out,
                                               cv_segmenting_param_t* param) {
  // A handle that could not be made is the package's failure, not this
  // kind's to hide.
  const int code = GXSegment::CreateSegmentHandle(package, out, param);
  if (code != 0) return code;
  if (m_tracker == nullptr) return 0;
  std::copy(m_tracker->m_outer, m_tracker->m_outer + 4, param->facerect_coeff);
  std::copy(m_tracker->m_inner, m_tracker->m_inner + 4, param->faceminrect_coeff);
  param->facerect_coeff_set = param->faceminrect_coeff_set = 1;
  param->flags |= SEG_FLAG_PER_REGION_OUTPUT | SEG_FLAG_LARGEST_REGION;
  param->flags_set = 1;
  param->post_length = m_max_size;
  param->post_length_set = 1;
  const cv_segmenting_param_t copy = *param;
  if (*out != nullptr) cv_common_segmenting_set_param(*out, &copy);
  return 0;
}

int GXHeadInstanceSegment::MakeMask(const cv_image_t* map, int) { return MakeMasks(&map, 1); }

int GXHeadInstanceSegment::MakeMasks(const cv_image_t* const* maps, int count) {
  if (maps == nullptr || count < 1) return -1;
  for (size_t i = 0; i < m_mask_imgs.size(); ++i)
    if (!MakeWorkImage(&m_mask_imgs[i], CV_PIX_FMT_GRAY8, "m_mask_imgs"))
      DZ_LOGE("m_mask_imgs id %d allocate failed", static_cast<int>(i));
  while (static_cast<int>(m_mask_imgs.size()) < count) {
    SegOwnedImage img;
    if (!MakeWorkImage(&img, CV_PIX_FMT_GRAY8, "image tmp")) break;
    m_mask_imgs.push_back(std::move(img));
  }
  const int n = std::min(count, static_cast<int>(m_mask_imgs.size()));
  for (int i = 0; i < n; ++i) {
    const cv_image_t* map = maps[i];
    if (map == nullptr || map->data == nullptr || map->pixel_format != CV_PIX_FMT_GRAYF32) continue;
    if (map->width != m_out_width || map->height != m_out_height) {
      if (!MakeWorkImage(&m_ResizeOutImgPtr, map->pixel_format, "m_ResizeOutImgPtr") ||
          cv_common_resize(map, m_ResizeOutImgPtr.get(), 0) != 0)
        continue;
      map = m_ResizeOutImgPtr.get();
    }
    cv_image_t* mask = m_mask_imgs[i].get();
    for (int y = 0; y < mask->height; ++y) {
      const float* p = reinterpret_cast<const float*>(map->data + cv_image_row_step(map) * y);
      uint8_t* m = mask->data + cv_image_row_step(mask) * y;
      for (int x = 0; x < mask->width; ++x) {
        float c;
        if (m_zoom_post) c = p[x] < -5 ? 0.0f : (p[x] > 5 ? 255.0f : (p[x] + 5) / 10 * 255);
        else c = 255 * p[x];
        m[x] = dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(std::min(std::max(255 - c, 0.0f), 255.0f)));
      }
    }
  }
  return 0;
}

int GXHeadInstanceSegment::Process(const cv_image_t* image, uint64_t, gx_segment_entry_t* record,
                                   float* score, float sx, float sy) {
  std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
  int code = 0;
  if (!BeginFrame(image, record, score, &lock, &code)) return code;
  cv_segmenting_bbox_t bbox{};
  const cv_image_t* prepared = &m_prepared_view;
  m_param.post_length = std::min(std::max(prepared->width, prepared->height), 320);
  m_param.post_length_set = 1;
  PushParams();

  const int guidance = static_cast<int>(m_guidance.size());
  std::vector<cv_target_t> targets(m_guidance);
  cv_segmenting_roi_list_t list{0, nullptr, static_cast<uint32_t>(guidance), prepared->width,
                                prepared->height, static_cast<uint32_t>(guidance),
                                targets.empty() ? nullptr : targets.data()};
  cv_image_t** maps = nullptr;
  int count = 0;
  code = cv_common_segmenting_process_bbox(m_handle, prepared, &list, nullptr, &maps, &count, &bbox);
  if (code != 0) DZ_LOGE("segment error,ret = %d", code);
  m_map_count = count;
  int last = code;
  int regions = 0;
  if (code == 0) {
    regions = std::min(guidance, static_cast<int>(bbox.count));
    if (m_zoom_post) {
      last = cv_common_segmenting_post_process_bbox(m_handle, prepared, maps, count, &bbox, nullptr);
      regions = std::min(regions, count);
      if (regions > 0) MakeMasks(maps, regions);
    } else {
      // One output per region of the record, contiguous as the library wants them.
      const int K = std::max(static_cast<int>(bbox.count), 1);
      std::vector<SegOwnedImage> outs(static_cast<size_t>(K));
      std::vector<cv_image_t> records(static_cast<size_t>(K));
      std::vector<const cv_image_t*> views(static_cast<size_t>(K));
      for (int k = 0; k < K; ++k) {
        cv_image_t* made = nullptr;
        if (cv_image_allocate(std::max(m_out_width, 2), std::max(m_out_height, 2),
                              CV_PIX_FMT_GRAYF32, &made) != 0) {
          last = -4;
          break;
        }
        outs[k].reset(made);
        records[k] = *made;
        views[k] = &records[k];
      }
      if (last == 0)
        last = cv_common_segmenting_post_process_bbox(m_handle, prepared, maps, count, &bbox,
                                                      records.data());
      if (last == 0 && regions > 0) MakeMasks(views.data(), regions);
    }
  }
  if (score != nullptr) *score = 1.0f;
  m_last_code = last;
  m_score = 1.0f;
  std::copy(m_cur_size, m_cur_size + 3, m_prev_size);
  m_result_produced = true;
  cv_common_segmenting_release_maps(maps, count);
  UpdateThresholds();

  // Entries beyond the regions the library returned get no image: they are
  // left out of the result.
  if (last != 0) regions = 0;
  regions = std::min(regions, static_cast<int>(m_mask_imgs.size()));
  m_entries.assign(static_cast<size_t>(regions), gx_segment_entry_t{});
  m_entry_images.assign(static_cast<size_t>(regions), gx_image_t{});
  for (int j = 0; j < regions; ++j) {
    gx_segment_entry_t& e = m_entries[j];
    const cv_image_t* mask = m_mask_imgs[j].get();
    if (dovoradad::cv_image_to_gx_image(mask, &m_entry_images[j]) == 1)
      e.p_segment = &m_entry_images[j];
    e.score = m_score;
    e.min_thres = m_threshold_low;
    e.max_thres = m_threshold_high;
    e.face_id = bbox.ids != nullptr ? bbox.ids[j] : -1;
    e.scale.x = image->width * sx / mask->width;
    e.scale.y = image->height * sy / mask->height;
  }
  cv_common_segmenting_release_bbox(&bbox);
  return last;
}

gx_segment_entry_t* GXHeadInstanceSegment::GetResult() {
  return !m_guidance.empty() && !m_entries.empty() ? m_entries.data() : nullptr;
}

int GXHeadInstanceSegment::GetResultCount() {
  return std::min(static_cast<int>(m_guidance.size()), static_cast<int>(m_entries.size()));
}

int GXHeadInstanceSegment::SetUseTemperatureParam(bool on) {
  if (on == m_use_temperature) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_use_temperature = on;
  m_zoom_post = !on;
  if (on) {
    m_param.prob_temperature = 1.0f;
    m_param.prob_temperature_set = 1;
    SetFlagWords(0x920A, 0x9248);
  } else {
    m_param.prob_temperature = 0.0f;
    m_param.prob_temperature_set = 0;
    SetFlagWords(0x120A, 0x1248);
  }
  m_param.flags = m_flag_word;
  m_param.flags_set = 1;
  PushParams();
  return 0;
}
