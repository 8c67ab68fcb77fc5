// The zoom-segment handle: C entries over the segmentation engine GenSeg.
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <regex>
#include <string>

#include "api/cv_common_segmenting.h"
#include "api/seg_api_guard.h"
#include "model_package.h"
#include "segment/gen_seg.h"

namespace {

// Exposes the GenSeg engine through C functions whose handle is the engine object itself. A
// process call checks the frame and regions, adjusts the engine's flags and lets RunAndExport run
// the engine and copy its output channels into new images; the post-process and compose entries
// later take such maps together with the region. The plain entries carry the region as four floats
// and wrap it in a temporary record, while the bbox entries pass the caller's record through.
// Parameters, flags and colour statistics live in the engine between calls, and its stored package
// name selects NV21, guidance and sky behaviour.
GenSeg* AsSeg(cv_segmenting_handle_t h) { return static_cast<GenSeg*>(h); }

// Package-name words that choose model-dependent behaviour; built once.
struct SegNameWords {
  std::regex nv21{"nv21", std::regex::ECMAScript | std::regex::icase};
  std::regex guidance{"guidance", std::regex::ECMAScript | std::regex::icase};
  std::regex sky{"sky", std::regex::ECMAScript | std::regex::icase};
};
// A function-local static is built on first use, and the language makes that initialisation happen
// once even with several threads, so the expressions are not compiled again for each call.
const SegNameWords& Words() {
  static const SegNameWords words;
  return words;
}
// The search finds the word anywhere in the name and ignores case, so a name such as
// Seg_NV21_small counts as an NV21 model. It depends on m_name, which create sets after Init.
bool NameHas(const GenSeg& g, const std::regex& word) { return std::regex_search(g.m_name, word); }

bool IsNv21Model(const GenSeg& g) { return NameHas(g, Words().nv21); }
bool IsGuidanceModel(const GenSeg& g) { return NameHas(g, Words().guidance); }

// Caller errors the engine would refuse with an empty output.
bool SegRoisMalformed(const cv_segmenting_roi_list_t* rois, bool have_bbox) {
  // A missing list is no error at this point; process_bbox refuses it separately for guided
  // engines.
  if (rois == nullptr) return false;
  // Rectangles and targets exclude each other: a list may fill one kind, and that kind needs its
  // array.
  if (rois->count > 0 && rois->p_count > 0) return true;
  if (rois->count > 0 && rois->rects == nullptr) return true;
  if (rois->p_count > 0 && rois->targets == nullptr) return true;
  // Regions of either kind need a record in which the engine can report the region it used.
  return (rois->count > 0 || rois->p_count > 0) && !have_bbox;
}

// NV21 stores one chroma pair for each 2 x 2 block of pixels, so both sides must be even. The OR
// has its lowest bit set when either side is odd: 640 x 481 is refused.
bool OddNv21(const cv_image_t* image) {
  return image->pixel_format == CV_PIX_FMT_NV21 && ((image->width | image->height) & 1) != 0;
}

// Steps 6 to 10 of a process call: the engine, then one new image per channel.
int RunAndExport(GenSeg* g, const cv_image_t* image, cv_segmenting_roi_list_t* rois, float* score,
                 cv_segmenting_bbox_t* bbox, const std::function<void()>& after_engine,
                 cv_image_t*** maps, int* count) {
  protector::ShadowBlob blob = g->Process(image, rois, score, bbox);
  // Runs before the output is checked, so the plain entry gets its region back and frees the
  // engine's arrays even when the export below fails.
  after_engine();
  // The last three dimensions are channels, rows and columns; the first is not looked at.
  const int c = blob.shape_[1], h = blob.shape_[2], w = blob.shape_[3];
  if (count != nullptr) *count = c;
  const bool bytes = (g->m_flags & SEG_FLAG_BYTE_OUTPUT) != 0;
  const int64_t plane = static_cast<int64_t>(h) * w;
  const size_t elem = bytes ? 1 : 4;
  // This check is what bounds the copies below: 2 channels of 3 rows by 4 columns must come as
  // exactly 24 values, of 1 byte or 4 bytes each as the output flag says. The products are taken
  // in 64 bits because plane is 64-bit.
  if (c < 0 || h < 0 || w < 0 || static_cast<int64_t>(blob.count_) != c * plane ||
      (c > 0 && sdk_cv::ElementSize(blob.elem_type_) != elem)) {
    DZ_LOGE("segmenting process: engine output %d x %d x %d does not match its %d values", c, h,
            w, blob.count_);
    return -4;
  }
  // With no channels the array still has one null slot, so success yields a non-null array that
  // release_maps can delete.
  auto* out = new cv_image_t*[c > 0 ? c : 1]();
  const auto* src = static_cast<const unsigned char*>(blob.data());
  for (int k = 0; k < c; ++k) {
    const int code =
        cv_image_allocate(w, h, bytes ? CV_PIX_FMT_GRAY8 : CV_PIX_FMT_GRAYF32, &out[k]);
    if (code != 0) {
      // Slots 0 to k - 1 hold finished images. Releasing just those and the array leaves nothing
      // behind, and the caller's maps pointer has not been written yet.
      cv_common_segmenting_release_maps(out, k);
      if (count != nullptr) *count = 0;
      return code;
    }
    // Channels lie one after another in the blob: for 4 x 3 floats a plane takes 48 bytes, so
    // channel 1 starts at byte 48.
    std::memcpy(out[k]->data, src + static_cast<size_t>(k) * plane * elem, plane * elem);
  }
  *maps = out;
  return 0;
}

}  // namespace

extern "C" {

int cv_common_segmenting_create(cv_common_model_t package, cv_segmenting_handle_t* out) {
  if (package == nullptr || out == nullptr) return -1;
  *out = nullptr;
  return seg_api_guarded("cv_common_segmenting_create", [&] {
    // Ownership passes to the caller only at release, so any earlier failure or exception deletes
    // the engine and leaves the output handle null.
    auto g = std::make_unique<GenSeg>();
    if (!g->Init(static_cast<ModelPackage*>(package))) return -8;
    char name[256] = {0};
    cv_common_model_get_name(package, name);
    // The name must be stored before the tests below, and it is kept because the process entries
    // search it again on each call.
    g->m_name = name;
    // NV21 frames reach the network only with the input bit; the sky kind
    // reads the colour statistics.
    if (IsNv21Model(*g)) g->m_flags |= SEG_FLAG_NV21_INPUT;
    if (NameHas(*g, Words().sky)) {
      // The engine holds one parameter record and a list of them; both are switched so that the
      // setting does not depend on which one is used.
      g->m_net_params.color_stat = true;
      for (GenSegNetParam& p : g->m_net_params_list) p.color_stat = true;
    }
    *out = g.release();
    return 0;
  });
}

int cv_common_segmenting_create_from_file(const char* path, cv_segmenting_handle_t* out) {
  cv_common_model_t package = nullptr;
  const int code = cv_common_model_load(path, &package);
  if (code != 0) return code;
  const int result = cv_common_segmenting_create(package, out);
  // The package goes away whether or not creation worked, so an engine must not rely on it after
  // create has returned.
  cv_common_model_destroy(package);
  return result;
}

int cv_common_segmenting_set_param(cv_segmenting_handle_t handle, const cv_segmenting_param_t* p) {
  if (handle == nullptr) return -2;
  if (p == nullptr) return -1;
  return seg_api_guarded("cv_common_segmenting_set_param", [&] {
    GenSeg* g = AsSeg(handle);
    // Each post-processing change goes to the single record and to every record of the list, which
    // keeps a pushed value the same in all of them. get_param reads back the single record only.
    auto apply = [&](auto change) {
      change(g->m_seg_params);
      for (GenSegPostParam& r : g->m_seg_params_list) change(r);
    };
    if (p->hole_reducing_param_set)
      apply([&](GenSegPostParam& r) { r.hole_reducing_param = p->hole_reducing_param; });
    if (p->deflickering_param_set)
      apply([&](GenSegPostParam& r) { r.deflickering_param = p->deflickering_param; });
    if (p->threshold_high_set) apply([&](GenSegPostParam& r) { r.threshold_high = p->threshold_high; });
    if (p->threshold_low_set) apply([&](GenSegPostParam& r) { r.threshold_low = p->threshold_low; });
    // The box filters need odd windows; documents refuse the others too.
    if (p->spatial_kernel_set && p->spatial_kernel > 0 && p->spatial_kernel % 2 == 1)
      apply([&](GenSegPostParam& r) { r.spatial_kernel = p->spatial_kernel; });
    if (p->temporal_decay_set) apply([&](GenSegPostParam& r) { r.temporal_decay = p->temporal_decay; });
    if (p->confidence_thres_set)
      apply([&](GenSegPostParam& r) { r.confidence_thres = p->confidence_thres; });
    // A negative length is stored as 0 instead of being refused.
    if (p->post_length_set)
      apply([&](GenSegPostParam& r) { r.post_length = p->post_length < 0 ? 0 : p->post_length; });
    if (p->max_hwratio_set) apply([&](GenSegPostParam& r) { r.max_hwratio = p->max_hwratio; });
    if (p->mergebbox_thr_set) apply([&](GenSegPostParam& r) { r.mergebbox_thr = p->mergebbox_thr; });
    if (p->updatebbox_thr_set)
      apply([&](GenSegPostParam& r) { r.updatebbox_thr = p->updatebbox_thr; });
    if (p->prob_temperature_set) {
      // The engine keeps the negative reciprocal: a temperature of 2 is stored as -0.5. Zero has
      // its own case so that negative zero also becomes minus infinity, where the division would
      // give plus infinity.
      const float t = p->prob_temperature == 0.0f ? -std::numeric_limits<float>::infinity()
                                                  : -1.0f / p->prob_temperature;
      apply([&](GenSegPostParam& r) { r.prob_temperature = t; });
    }
    // The CRF settings and the flags belong to the engine as a whole, so they are written once and
    // do not go through apply.
    if (p->crf_flag_set) g->m_crf_flag = p->crf_flag != 0;
    for (int i = 0; i < 11; ++i)
      if (p->crf_settings[i].set) g->m_crf_settings[i] = p->crf_settings[i].value;
    if (p->crf_select_nodes_set) g->m_crf_select_nodes = p->crf_select_nodes != 0;
    if (p->crf_band_low_set) g->m_crf_band_low = p->crf_band_low;
    if (p->crf_band_high_set) g->m_crf_band_high = p->crf_band_high;
    // A negative band window has no box to average over: refused like an
    // even spatial kernel.
    if (p->crf_band_box_set && p->crf_band_box >= 0) g->m_crf_band_box = p->crf_band_box;
    if (p->crf_max_nodes_set) g->m_crf_max_nodes = p->crf_max_nodes;
    if (p->crf_iterations_set) g->m_crf_iterations = p->crf_iterations;
    // This replaces the whole word, including the NV21 input bit that create may have set; the
    // process entries put that bit back for NV21 models. To change one flag, read the word with
    // get_param first.
    if (p->flags_set) g->m_flags = p->flags;
    auto coeffs = [&](const float* v, std::vector<float> GenSegPostParam::*list) {
      apply([&](GenSegPostParam& r) {
        std::vector<float>& l = r.*list;
        // A shorter list is padded with zeros to four entries; entries beyond the fourth are kept.
        if (l.size() < 4) l.resize(4, 0.0f);
        std::copy(v, v + 4, l.begin());
      });
    };
    if (p->facerect_coeff_set) coeffs(p->facerect_coeff, &GenSegPostParam::facerect_coeff);
    if (p->faceminrect_coeff_set) coeffs(p->faceminrect_coeff, &GenSegPostParam::faceminrect_coeff);
    return 0;
  });
}

int cv_common_segmenting_get_param(cv_segmenting_handle_t handle, cv_segmenting_param_t* p) {
  if (handle == nullptr) return -2;
  if (p == nullptr) return -1;
  const GenSeg* g = AsSeg(handle);
  // Only value fields are filled in below. The is-set words keep whatever the caller had there, so
  // they must be chosen before the record is handed to set_param.
  const GenSegPostParam& r = g->m_seg_params;
  p->hole_reducing_param = r.hole_reducing_param;
  p->deflickering_param = r.deflickering_param;
  p->threshold_high = r.threshold_high;
  p->threshold_low = r.threshold_low;
  p->spatial_kernel = r.spatial_kernel;
  p->temporal_decay = r.temporal_decay;
  p->confidence_thres = r.confidence_thres;
  p->post_length = r.post_length;
  p->max_hwratio = r.max_hwratio;
  p->mergebbox_thr = r.mergebbox_thr;
  p->updatebbox_thr = r.updatebbox_thr;
  // Undoes the stored form: -0.5 gives 2 again, and minus infinity gives 0.
  p->prob_temperature = -1.0f / r.prob_temperature;
  p->crf_flag = g->m_crf_flag ? 1 : 0;
  for (int i = 0; i < 11; ++i) p->crf_settings[i].value = g->m_crf_settings[i];
  p->crf_select_nodes = g->m_crf_select_nodes ? 1 : 0;
  p->crf_band_low = g->m_crf_band_low;
  p->crf_band_high = g->m_crf_band_high;
  p->crf_band_box = g->m_crf_band_box;
  p->crf_max_nodes = g->m_crf_max_nodes;
  p->crf_iterations = g->m_crf_iterations;
  p->flags = g->m_flags;
  for (int i = 0; i < 4; ++i) {
    // Coefficients the engine does not have read as 0, which matches the padding in set_param.
    p->facerect_coeff[i] = i < static_cast<int>(r.facerect_coeff.size()) ? r.facerect_coeff[i] : 0.0f;
    p->faceminrect_coeff[i] =
        i < static_cast<int>(r.faceminrect_coeff.size()) ? r.faceminrect_coeff[i] : 0.0f;
  }
  return 0;
}

int cv_common_segmenting_get_mean_color(cv_segmenting_handle_t handle, float* bgr) {
  if (handle == nullptr) return -2;
  if (bgr == nullptr) return -1;
  const GenSeg* g = AsSeg(handle);
  // A negative first mean marks missing statistics, and then all three outputs are -1, so a caller
  // need test only one of them.
  for (int k = 0; k < 3; ++k) bgr[k] = g->m_color_mean[0] < 0 ? -1.0f : g->m_color_mean[k];
  return 0;
}

int cv_common_segmenting_get_histogram(cv_segmenting_handle_t handle, float* hist) {
  if (handle == nullptr) return -2;
  if (hist == nullptr) return -1;
  const GenSeg* g = AsSeg(handle);
  // A histogram that is too short is treated like one marked missing by a negative first bin. The
  // caller's buffer must hold 1024 floats in either case, as all are written.
  const bool none = g->m_color_hist.size() < 1024 || g->m_color_hist[0] < 0;
  for (int i = 0; i < 1024; ++i) hist[i] = none ? -1.0f : g->m_color_hist[i];
  return 0;
}

int cv_common_segmenting_reset(cv_segmenting_handle_t handle) {
  if (handle == nullptr) return -2;
  return seg_api_guarded("cv_common_segmenting_reset", [&] {
    AsSeg(handle)->Reset();
    AsSeg(handle)->ResetStatistics();
    return 0;
  });
}

int cv_common_segmenting_process(cv_segmenting_handle_t handle, const cv_image_t* image,
                                 const cv_segmenting_rois_t* rois, float* score,
                                 cv_image_t*** maps, int* count, float* region) {
  if (handle == nullptr) return -2;
  if (image == nullptr || maps == nullptr || image->data == nullptr) return -1;
  GenSeg* g = AsSeg(handle);
  return seg_api_guarded("cv_common_segmenting_process", [&]() -> int {
    const bool nv21 = IsNv21Model(*g);
    if (nv21 && image->pixel_format != CV_PIX_FMT_NV21) return -6;
    // This entry hands back only the four floats of the record, so an engine set to keypoint
    // guidance or per-region output is refused.
    if (g->m_flags & (SEG_FLAG_KEYPOINT_GUIDANCE | SEG_FLAG_PER_REGION_OUTPUT)) return -1;
    if (IsGuidanceModel(*g)) return -1000;
    // The list borrows the caller's rectangles for the length of the call; its target fields stay
    // zero, so this entry never passes targets.
    cv_segmenting_roi_list_t list{};
    if (rois != nullptr) {
      list.count = rois->count;
      list.rects = rois->rects;
    }
    if (SegRoisMalformed(rois != nullptr ? &list : nullptr, region != nullptr) || OddNv21(image)) {
      DZ_LOGE("segmenting process: regions without a region record, or an odd NV21 frame");
      return -1;
    }
    // A pushed flags word replaces the input bit the creator set.
    if (nv21) g->m_flags |= SEG_FLAG_NV21_INPUT;
    // Zeroed so that the array pointers are null until the engine fills them, which lets
    // ReleaseBoxArrays run whatever point the call reached.
    cv_segmenting_bbox_t record{};
    // The region works both ways: the engine starts from the caller's four floats, and copy_back
    // returns what it left there.
    if (region != nullptr) std::memcpy(record.rect, region, sizeof record.rect);
    auto copy_back = [&] {
      if (region == nullptr) return;
      std::memcpy(region, record.rect, sizeof record.rect);
      // The caller never sees this record, so arrays the engine attached to it must be freed here.
      GenSeg::ReleaseBoxArrays(&record);
    };
    try {
      return RunAndExport(g, image, rois != nullptr ? &list : nullptr, score,
                          region != nullptr ? &record : nullptr, copy_back, maps, count);
    } catch (...) {
      // Covers a throw inside the engine, before copy_back has run. After copy_back the pointers
      // are already null, so a second release does nothing.
      GenSeg::ReleaseBoxArrays(&record);
      throw;
    }
  });
}

int cv_common_segmenting_process_bbox(cv_segmenting_handle_t handle, const cv_image_t* image,
                                      cv_segmenting_roi_list_t* rois, float* score,
                                      cv_image_t*** maps, int* count, cv_segmenting_bbox_t* bbox) {
  if (handle == nullptr) return -2;
  if (image == nullptr || maps == nullptr || image->data == nullptr) return -1;
  GenSeg* g = AsSeg(handle);
  return seg_api_guarded("cv_common_segmenting_process_bbox", [&]() -> int {
    const bool nv21 = IsNv21Model(*g);
    if (nv21 && image->pixel_format != CV_PIX_FMT_NV21) return -6;
    if (IsGuidanceModel(*g)) {
      // For a guidance model the bit is set on each call, so a flags word pushed through set_param
      // cannot switch guidance off.
      g->m_flags |= SEG_FLAG_KEYPOINT_GUIDANCE | (nv21 ? SEG_FLAG_NV21_INPUT : 0u);
    } else if (g->m_flags & SEG_FLAG_KEYPOINT_GUIDANCE) {
      // On any other model the bit can be left over from set_param, and the call is refused
      // instead of running guided.
      return -1;
    }
    const bool guided = (g->m_flags & SEG_FLAG_KEYPOINT_GUIDANCE) != 0;
    // Guided runs need both the list and the record; otherwise both may be null.
    if (SegRoisMalformed(rois, bbox != nullptr) || (guided && (rois == nullptr || bbox == nullptr)) ||
        OddNv21(image)) {
      DZ_LOGE("segmenting process_bbox: regions or guidance without a region record, or an odd "
              "NV21 frame");
      return -1;
    }
    if (nv21) g->m_flags |= SEG_FLAG_NV21_INPUT;
    // No step follows the engine here: arrays it attaches stay in the caller's record until
    // cv_common_segmenting_release_bbox frees them.
    return RunAndExport(g, image, rois, score, bbox, [] {}, maps, count);
  });
}

void cv_common_segmenting_release_bbox(cv_segmenting_bbox_t* bbox) { GenSeg::ReleaseBoxArrays(bbox); }

void cv_common_segmenting_release_maps(cv_image_t** maps, int count) {
  if (maps == nullptr) return;
  // The count must be the one reported with this array, since nothing here can check it. The array
  // itself comes from new[] in RunAndExport, hence the delete[] below.
  for (int k = 0; k < count; ++k) cv_image_release(maps[k]);
  delete[] maps;
}

void cv_common_segmenting_destroy(cv_segmenting_handle_t handle) {
  // The guard keeps an exception from crossing the C boundary; its code is dropped because the
  // function returns nothing.
  seg_api_guarded("cv_common_segmenting_destroy", [&] {
    delete AsSeg(handle);
    return 0;
  });
}

int cv_common_segmenting_post_process(cv_segmenting_handle_t handle, const cv_image_t* image,
                                      cv_image_t** maps, int count, const float* region,
                                      cv_image_t* out) {
  if (handle == nullptr) return -2;
  if (maps == nullptr) return -1;
  return seg_api_guarded("cv_common_segmenting_post_process", [&] {
    cv_segmenting_bbox_t record{};
    if (region != nullptr) std::memcpy(record.rect, region, sizeof record.rect);
    // A missing region is passed on as null and not as a zeroed record, so the engine can tell no
    // region from a region at zero.
    const bool ok = AsSeg(handle)->PostProcess(image, maps, count,
                                               region != nullptr ? &record : nullptr, out);
    GenSeg::ReleaseBoxArrays(&record);
    return ok ? 0 : -1;
  });
}

int cv_common_segmenting_post_process_bbox(cv_segmenting_handle_t handle, const cv_image_t* image,
                                           cv_image_t** maps, int count,
                                           const cv_segmenting_bbox_t* bbox, cv_image_t* out) {
  if (handle == nullptr) return -2;
  if (maps == nullptr) return -1;
  return seg_api_guarded("cv_common_segmenting_post_process_bbox", [&] {
    // The record belongs to the caller and is passed as const, so nothing is released here, unlike
    // in the plain entry.
    return AsSeg(handle)->PostProcess(image, maps, count, bbox, out) ? 0 : -1;
  });
}

int cv_common_segmenting_compose(cv_segmenting_handle_t handle, cv_image_t** maps, int count,
                                 const float* region, cv_image_t* out, float high, float low) {
  if (handle == nullptr) return -2;
  if (maps == nullptr) return -1;
  return seg_api_guarded("cv_common_segmenting_compose", [&] {
    cv_segmenting_bbox_t record{};
    if (region != nullptr) std::memcpy(record.rect, region, sizeof record.rect);
    // The thresholds come with the call, so composing does not need a set_param first;
    // get_threshold supplies the engine's own pair.
    const bool ok = AsSeg(handle)->ComposeOutput(maps, count, region != nullptr ? &record : nullptr,
                                                 out, high, low);
    return ok ? 0 : -1;
  });
}

int cv_common_segmenting_compose_bbox(cv_segmenting_handle_t handle, cv_image_t** maps, int count,
                                      const cv_segmenting_bbox_t* bbox, cv_image_t* out, float high,
                                      float low) {
  if (handle == nullptr) return -2;
  if (maps == nullptr) return -1;
  return seg_api_guarded("cv_common_segmenting_compose_bbox", [&] {
    return AsSeg(handle)->ComposeOutput(maps, count, bbox, out, high, low) ? 0 : -1;
  });
}

int cv_common_segmenting_get_threshold(cv_segmenting_handle_t handle, float* high, float* low) {
  if (handle == nullptr) return -2;
  // Locals take both results, so a caller interested in one threshold may pass null for the other.
  float h = 0, l = 0;
  AsSeg(handle)->GetThresholds(&h, &l);
  if (high != nullptr) *high = h;
  if (low != nullptr) *low = l;
  return 0;
}

}  // extern "C"
