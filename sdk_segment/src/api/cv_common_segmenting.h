/* C interface of the segmentation library: the zoom-segment handle over the
 * segmentation engine and the matting handle over the matting engine.
 *
 * Codes: 0 success; -1 missing or inconsistent argument, or a handle state
 * the call cannot serve; -2 null handle; -4 the engine failed or threw;
 * -6 wrong pixel format; -8 the engine could not be initialised from the
 * package; -1000 a guidance model given to the plain process entry. A failed
 * output-map allocation returns the allocator's code. Images handed out are
 * new records the caller releases with the family's release function. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "api/cv_segmenting_roi.h"
#include "cv_common_image_utilities.h"
#include "cv_common_model.h"

typedef void* cv_segmenting_handle_t;
typedef void* cv_genmatting_handle_t;

/* Run-time settings of a zoom-segment handle; a value is applied only when
 * its is-set word is non-zero. 72 words of 32 bits. */
typedef struct cv_segmenting_crf_value_t {
  float value;
  int32_t set;
} cv_segmenting_crf_value_t;

typedef struct cv_segmenting_param_t {
  float hole_reducing_param;
  float deflickering_param;
  float threshold_high;
  float threshold_low;
  int32_t spatial_kernel;
  float temporal_decay;
  float confidence_thres;
  int32_t post_length;
  float max_hwratio;
  float mergebbox_thr;
  float updatebbox_thr;
  float prob_temperature; /* the temperature itself */

  int32_t hole_reducing_param_set;
  int32_t deflickering_param_set;
  int32_t threshold_high_set;
  int32_t threshold_low_set;
  int32_t spatial_kernel_set;
  int32_t temporal_decay_set;
  int32_t confidence_thres_set;
  int32_t post_length_set;
  int32_t max_hwratio_set;
  int32_t mergebbox_thr_set;
  int32_t updatebbox_thr_set;
  int32_t prob_temperature_set;

  int32_t crf_flag;
  int32_t crf_flag_set;
  cv_segmenting_crf_value_t crf_settings[11];
  int32_t crf_select_nodes;
  int32_t crf_select_nodes_set;
  float crf_band_low;
  int32_t crf_band_low_set;
  float crf_band_high;
  int32_t crf_band_high_set;
  int32_t crf_band_box;
  int32_t crf_band_box_set;
  float crf_max_nodes;
  int32_t crf_max_nodes_set;
  int32_t crf_iterations;
  int32_t crf_iterations_set;

  int32_t flags_set;
  uint32_t flags;

  float facerect_coeff[4];
  int32_t facerect_coeff_set;
  float faceminrect_coeff[4];
  int32_t faceminrect_coeff_set;
} cv_segmenting_param_t;

typedef struct cv_genmatting_param_t {
  float reserved0;
  float reserved1;
  int32_t basesize;            /* applied when > 0 */
  int32_t reserved2;           /* untouched */
  int32_t reserved3;           /* untouched */
  int32_t m_guided_kernel;     /* -1 keeps the current value */
  int32_t m_softguided_kernel; /* -1 keeps the current value */
} cv_genmatting_param_t;

typedef struct cv_genmatting_post_param_t {
  float m_th_post_high; /* -10000 keeps the current value */
  float m_th_post_low;  /* -10000 keeps the current value */
  float guided_eps;
  int32_t guided_subsample;
  int32_t guided_radius;
  int32_t adaptive_kernel;
} cv_genmatting_post_param_t;

/* Inclusive column range, then row range. */
typedef struct cv_genmatting_rect_t {
  int32_t x0;
  int32_t x1;
  int32_t y0;
  int32_t y1;
} cv_genmatting_rect_t;

#ifdef __cplusplus
static_assert(sizeof(cv_segmenting_param_t) == 72 * 4, "72-word parameter record");
static_assert(offsetof(cv_segmenting_param_t, flags_set) == 60 * 4, "is-set word before flags");
static_assert(sizeof(cv_genmatting_param_t) == 7 * 4, "seven-word matting record");
static_assert(sizeof(cv_genmatting_post_param_t) == 6 * 4, "six-word matting record");
extern "C" {
#endif

/* --- matting handle --- */
int cv_common_genmatting_create(cv_common_model_t package, cv_genmatting_handle_t* out);
int cv_common_genmatting_set_param(cv_genmatting_handle_t handle, const cv_genmatting_param_t* param);
int cv_common_genmatting_get_param(cv_genmatting_handle_t handle, cv_genmatting_param_t* param);
int cv_common_genmatting_set_post_param(cv_genmatting_handle_t handle,
                                        const cv_genmatting_post_param_t* param);
int cv_common_genmatting_get_post_param(cv_genmatting_handle_t handle,
                                        cv_genmatting_post_param_t* param);
int cv_common_genmatting_guided_generator(cv_genmatting_handle_t handle, const cv_image_t* image,
                                          const cv_image_t* mask, cv_image_t** crop,
                                          cv_image_t** trimap, cv_genmatting_rect_t* rect);
/* mode bits: 2 update the foreground, 4 guided-filter the alpha with guide,
 * 8 stretch the alpha. shape: rows, then columns of alpha. */
int cv_common_genmatting_process(cv_genmatting_handle_t handle, const cv_image_t* image,
                                 const cv_image_t* guide, const cv_image_t* trimap, int mode,
                                 cv_image_t* alpha, cv_image_t** input_copy, void* reserved,
                                 cv_image_t* foreground, const cv_image_t* background,
                                 const int* shape, const cv_genmatting_rect_t* rect);
void cv_common_genmatting_release_image(cv_image_t* image);
void cv_common_genmatting_destroy(cv_genmatting_handle_t handle);

/* --- zoom-segment handle --- */
int cv_common_segmenting_create(cv_common_model_t package, cv_segmenting_handle_t* out);
int cv_common_segmenting_create_from_file(const char* path, cv_segmenting_handle_t* out);
int cv_common_segmenting_set_param(cv_segmenting_handle_t handle, const cv_segmenting_param_t* param);
int cv_common_segmenting_get_param(cv_segmenting_handle_t handle, cv_segmenting_param_t* param);
int cv_common_segmenting_get_mean_color(cv_segmenting_handle_t handle, float* bgr);
int cv_common_segmenting_get_histogram(cv_segmenting_handle_t handle, float* hist);
int cv_common_segmenting_reset(cv_segmenting_handle_t handle);
/* region (four floats) is required when rois holds rectangles; it receives
 * the region the engine used. */
int cv_common_segmenting_process(cv_segmenting_handle_t handle, const cv_image_t* image,
                                 const cv_segmenting_rois_t* rois, float* score,
                                 cv_image_t*** maps, int* count, float* region);
int cv_common_segmenting_process_bbox(cv_segmenting_handle_t handle, const cv_image_t* image,
                                      cv_segmenting_roi_list_t* rois, float* score,
                                      cv_image_t*** maps, int* count, cv_segmenting_bbox_t* bbox);
/* Frees the engine's arrays of the record (each non-null one) and nulls them. */
void cv_common_segmenting_release_bbox(cv_segmenting_bbox_t* bbox);
void cv_common_segmenting_release_maps(cv_image_t** maps, int count);
void cv_common_segmenting_destroy(cv_segmenting_handle_t handle);
int cv_common_segmenting_post_process(cv_segmenting_handle_t handle, const cv_image_t* image,
                                      cv_image_t** maps, int count, const float* region,
                                      cv_image_t* out);
int cv_common_segmenting_post_process_bbox(cv_segmenting_handle_t handle, const cv_image_t* image,
                                           cv_image_t** maps, int count,
                                           const cv_segmenting_bbox_t* bbox, cv_image_t* out);
int cv_common_segmenting_compose(cv_segmenting_handle_t handle, cv_image_t** maps, int count,
                                 const float* region, cv_image_t* out, float high, float low);
int cv_common_segmenting_compose_bbox(cv_segmenting_handle_t handle, cv_image_t** maps, int count,
                                      const cv_segmenting_bbox_t* bbox, cv_image_t* out, float high,
                                      float low);
int cv_common_segmenting_get_threshold(cv_segmenting_handle_t handle, float* high, float* low);
/* stats: 1024 floats; overlay, image, base, dst: BGR888 of the mask's size;
 * mask: GRAYF32. Mode 0 recolours into dst (required); other modes shape the
 * mask and, with dst, blend the overlay. */
int cv_common_segmenting_color_refine(float* stats, const cv_image_t* overlay,
                                      const cv_image_t* image, cv_image_t* mask, int mode,
                                      const float* high, const float* low, const cv_image_t* base,
                                      float strength, cv_image_t* dst);

#ifdef __cplusplus
}
#endif
