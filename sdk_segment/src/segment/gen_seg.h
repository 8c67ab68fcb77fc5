// The zoom-segmentation engine: runs a segmentation network on zoomed crops
// around regions of interest, cleans its output, tracks the region from frame
// to frame and refines the maps over time. One thread drives an engine.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "api/cv_segmenting_roi.h"
#include "caffe_model.h"
#include "cv_common_image_utilities.h"
#include "shadow_blob.h"

class ModelPackage;
class DenseCrfModel;

enum : uint32_t {
  SEG_FLAG_NV21_INPUT = 0x1,
  SEG_FLAG_IMAGE_MODE = 0x2,
  SEG_FLAG_HOLE_REDUCTION = 0x4,
  SEG_FLAG_SPATIAL_FILTER = 0x8,
  SEG_FLAG_DEFLICKER = 0x10,
  SEG_FLAG_GUIDED_TEMPORAL = 0x20,
  SEG_FLAG_CONFIDENCE_TEMPORAL = 0x40,
  SEG_FLAG_CRF = 0x80,
  SEG_FLAG_BINARY_OUTPUT = 0x100,
  SEG_FLAG_LARGEST_REGION = 0x200,
  SEG_FLAG_BYTE_OUTPUT = 0x400,
  SEG_FLAG_KEYPOINT_GUIDANCE = 0x800,
  SEG_FLAG_PER_REGION_OUTPUT = 0x1000,
  SEG_FLAG_LATE_COLOR_CONVERT = 0x2000,
  SEG_FLAG_SINGLE_REGION = 0x4000,
  SEG_FLAG_PROBABILITY_OUTPUT = 0x8000,
};

// Input configuration of a parameter document.
struct GenSegNetParam {
  float mean[3] = {0, 0, 0};
  float data_scale[3] = {0, 0, 0};
  bool nonorm = false;
  int width = 0;
  int height = 0;
  bool padding = false;
  bool fixedsize = false;
  int shrink = 8;
  bool gray = false;
  std::vector<std::string> output_name;
  bool color_stat = false;
  std::vector<int> keypoints_idx = {0, 16, 31, 46, 84, 90, 104, 105};
  int heatmap_sigma = 10;
  int pad_value = 0;
  bool is_int8 = false;
  int input_tensor_type = 0;
};

// Post-processing configuration of a parameter document.
struct GenSegPostParam {
  float deflickering_param = 0.41f;
  float hole_reducing_param = 0.006f;
  float threshold_high = 0.85f;
  float threshold_low = 0.0f;
  int spatial_kernel = 3;
  float temporal_decay = 0.7f;
  float confidence_thres = 0.0f;
  int post_length = 0;
  float max_hwratio = 0.7f;
  float mergebbox_thr = 0.25f;
  float updatebbox_thr = 0.2f;
  float prob_temperature = -1.0f;  // -1/T
  std::vector<float> facerect_coeff = {0.8f, 1.0f, 0.8f, 0.6f};
  std::vector<float> faceminrect_coeff = {0.8f, 1.0f, 0.8f, 0.6f};
  int resize_type = 0;
};

using SegBox = std::array<float, 4>;    // normalised x0, y0, x1, y1
using SegPixBox = std::array<int, 4>;   // inclusive pixel x0, y0, x1, y1
using ComponentList = std::vector<std::vector<int>>;

class GenSeg {
 public:
  GenSeg();
  ~GenSeg();
  GenSeg(const GenSeg&) = delete;
  GenSeg& operator=(const GenSeg&) = delete;

  bool Init(ModelPackage* package);
  bool ParseParam(std::istream& in);
  void Reset();
  void ResetStatistics();

  // One frame into maps {1, K, map height, map width}; an empty blob (all
  // dimensions 0) when the frame cannot be processed.
  protector::ShadowBlob Process(const cv_image_t* input, cv_segmenting_roi_list_t* rois,
                                float* score, cv_segmenting_bbox_t* bbox);

  // Temporal refinement of the maps of the last frame; false, writing nothing,
  // for maps or an output the engine cannot take.
  bool PostProcess(const cv_image_t* frame, cv_image_t** maps, int map_count,
                   const cv_segmenting_bbox_t* bbox, cv_image_t* output);
  void GetThresholds(float* high, float* low) const;
  bool ComposeOutput(cv_image_t** maps, int map_count, const cv_segmenting_bbox_t* bbox,
                     cv_image_t* outputs, float hi, float lo) const;

  // Frees and clears the arrays the engine allocated in a region record.
  static void ReleaseBoxArrays(cv_segmenting_bbox_t* bbox);

  // --- steps of one frame, public for their tests ---
  bool ComputeCropBoxes(const cv_segmenting_bbox_t* bbox, int W, int H, int shrink,
                        float mergebbox_thr, std::vector<SegPixBox>* boxes,
                        std::vector<SegBox>* norm_boxes) const;
  void TrackRois(cv_segmenting_roi_list_t* rois, cv_segmenting_bbox_t* bbox);
  void MapKeypoints(const cv_segmenting_roi_list_t* rois, cv_segmenting_bbox_t* bbox,
                    const std::vector<SegBox>& crop_boxes,
                    std::vector<std::vector<float>>* lists) const;
  std::vector<float> AppendHeatmaps(int in_w, int in_h, const std::vector<int>& ox,
                                    const std::vector<int>& oy, int channels, int crops,
                                    const std::vector<std::vector<float>>& lists,
                                    const float* image) const;
  void LabelComponents(const float* values, int W, int H, int C, int N, int* labels, int* ids,
                       std::vector<int>* relabel, ComponentList* components) const;
  void ReduceHoles(protector::ShadowBlob& map, ComponentList* components) const;
  void KeepLargestRegion(protector::ShadowBlob& map) const;
  void ComputeColorStatistics(const protector::ShadowBlob& map, const unsigned char* pixels,
                              int width, int height, int stride, int format, float* mean,
                              float* hist) const;
  SegBox UpdateRoi(const float* predicted, const protector::ShadowBlob& map, const SegBox& R,
                   ComponentList* components, bool holes_reduced, float min_area,
                   float max_aspect, float min_score, float enlarge) const;

  // --- temporal refinement steps ---
  void TemporalBlendU8(const uint8_t* prev, uint8_t* cur, int W, int H, const SegPixBox& win) const;
  void BoxFilterU8(uint8_t* planes, int W, int H, int count, const SegPixBox& win) const;
  void GuidedTemporalBlend(const uint8_t* prev_guide, const uint8_t* guide, const float* prev,
                           float* cur, int W, int H, int count, int bpp,
                           const SegPixBox& win) const;
  void BoxFilter(float* planes, int W, int H, int count, const SegPixBox& win, bool clamp) const;
  void Deflicker(float* prev, float* cur, int W, int H, int count, const SegPixBox& win) const;
  void ConfidenceTemporalBlend(const float* prev, float* cur, int W, int H,
                               const SegPixBox& win) const;

  // --- state (named after the engine's documented members) ---
  std::unique_ptr<protector::CaffeModel> m_cnn;
  std::unique_ptr<protector::CaffeModel> m_crop_model;
  GenSegNetParam m_net_params;
  std::vector<GenSegNetParam> m_net_params_list;
  uint32_t m_flags = 0;
  GenSegPostParam m_seg_params;
  std::vector<GenSegPostParam> m_seg_params_list;
  SegBox m_roi = {0, 0, 1, 1};
  int m_input_width = 0, m_input_height = 0;
  int m_map_width = 0, m_map_height = 0;
  float m_color_mean[3] = {-1, -1, -1};
  std::vector<float> m_color_hist = std::vector<float>(1024, -1.0f);
  std::vector<std::vector<uint8_t>> m_prev_byte_maps, m_cur_byte_maps;
  std::vector<uint8_t> m_prev_guide;
  bool m_has_prev_guide = false;
  std::vector<std::vector<float>> m_prev_float_maps, m_cur_float_maps;
  std::vector<int> m_prev_instance_ids;
  std::vector<int> m_track_ids;
  std::vector<SegBox> m_track_boxes;
  int m_post_width = 0, m_post_height = 0, m_post_channels = 0, m_post_guide_bpp = 0;
  float m_range_table[256];
  float m_confidence_table[201];
  float m_heatmap_kernel[15] = {};
  std::unique_ptr<DenseCrfModel> m_crf;
  float m_crf_settings[11] = {15, 15, 15, 60, 60, 0.5f, 1, 1, 0.7f, 1, 2};
  bool m_crf_select_nodes = false;
  float m_crf_band_low = 0.3f;
  float m_crf_band_high = 0.7f;
  int m_crf_band_box = 13;
  float m_crf_max_nodes = 20000.0f;
  int m_crf_iterations = 7;
  bool m_crf_flag = false;
  std::string m_name;

 private:
  void RefineTemporal(const uint8_t* guide, int bpp, int c, const SegBox& window, int j, int i);
  void CrfStep(const uint8_t* guide, int bpp, int c, const SegPixBox& win, int j, int i);
};

// The window of a normalised rectangle on a W x H map, inclusive; the whole
// map without a rectangle.
SegPixBox seg_window(const float* rect, int W, int H);

// Pixel of one component, last-in first-out, neighbours left, below, right,
// above. Returns the component size.
int flood_fill_component(const int* labels, int row, int col, int W, int H, int id, int label,
                         int* ids, std::vector<int>* pixels);
int find_root(int index, std::vector<int>& parent);
float mask_confidence_score(const float* a, const float* b, int rows, int cols, float join,
                            float min_share);
// Y, U, V bytes per pixel of an NV21 image whose rows are `stride` bytes.
void nv21_to_yuv_nearest(const unsigned char* src, int Ws, int Hs, int stride, unsigned char* dst,
                         int Wd, int Hd);

// Resampling of one region-map plane into the output map's window; with
// `outside`, the rest of the plane is set to that score (stored as the
// plane's type stores a score).
void resize_map_bilinear(const float* src, int Ws, int Hs, float* dst, int W, int H,
                         const float* R, int Wi, int Hi, int Wr, int Hr, const float* outside = nullptr);
void resize_map_bicubic(const float* src, int Ws, int Hs, float* dst, int W, int H,
                        const float* R, int Wi, int Hi, int Wr, int Hr, const float* outside = nullptr);
void resize_map_bilinear_u8(const float* src, int Ws, int Hs, uint8_t* dst, int W, int H,
                            const float* R, int Wi, int Hi, int Wr, int Hr, const float* outside = nullptr);
void resize_map_bicubic_u8(const float* src, int Ws, int Hs, uint8_t* dst, int W, int H,
                           const float* R, int Wi, int Hi, int Wr, int Hr, const float* outside = nullptr);
// The float resampling with the portable row pass: the reference the
// build's own (vector) row pass must match bit for bit.
void resize_map_reference(const float* src, int Ws, int Hs, float* dst, int W, int H, const float* R,
                          int Wi, int Hi, int Wr, int Hr, bool cubic);
// A score as a map byte: trunc(25.5 * clamp(s + 5, 0, 10)).
uint8_t seg_encode_byte(float s);
// The fast e^y of the probability output: the float of the bits
// trunc(12102203 y + 1064866816), its exponent clamped to the float range.
float seg_fast_exp(float y);
