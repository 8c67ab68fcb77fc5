// The region-proposal detector's configuration: the "parameters" document,
// the refinement stage's "stage2_parameters" and "stage2_mean_std", the
// label-pair block "extend_process_param", and their readers.
#pragma once

#include <array>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "caffe_model.h"

struct DetectorHunterParam {
  std::string resize_type;
  std::string pod_name;
  int input_format = 0;  // cv_pixel_format
  // Per scale: the two sizes of "resize_type", then optionally a margin of
  // input pixels left at the mean on every side of the scaled frame, then
  // optionally the number of strips (1 to 8) a detector spreading its scales
  // over successive calls cuts the scaled frame into, one strip a call.
  std::vector<std::vector<int>> scales;
  // A box must reach this score to end the scale cascade; below it the next
  // scale runs too and the boxes of the scales run are pooled (0: any box
  // ends the cascade, "scale_stop_score").
  float scale_stop_score = 0.f;
  // Each scale also runs on the mirror image of its input, its boxes mirrored
  // back and kept where the plain view found nothing ("mirror"): a network
  // that finds an object in one of the two views finds it in both. A detector spreading
  // its scales over successive calls takes the two views by turns, a round
  // of strips each.
  bool mirror = false;
  std::string rpn_mod;
  std::string det_mod;
  std::vector<std::string> shared_rpn_layer;
  int group_count = 0;
  bool has_filter = false;
  float filter_lower = 0.f;
  float filter_upper = 0.f;
  std::array<float, 3> filter_thres{};
  bool equalize_hist_global = false;
  std::vector<std::vector<std::string>> rpn_output_name;
  std::vector<int> stride_y;
  std::vector<int> stride_x;
  std::vector<std::vector<std::vector<float>>> anchors;  // group, anchor, x1 y1 x2 y2
  std::map<int, int> class_map;
  bool objectflow2 = false;
  bool equalize_hist = false;
  bool clahe = false;
  bool keep_label = false;
  bool ignore_orientation = false;
  int equalize_state = 0;  // which threshold row the stages use: 0, 1 or 2
  int size_divisor = 0;
  int equalize_threshold = 0;
  int equalize_threshold2 = 0;
  bool rpn_drop_boxes_runoff_image = false;
  int rpn_pre_topk = 0;
  int rpn_aft_topk = 0;
  bool rpn_output_orientation = false;
  std::array<float, 3> rpn_thres{};
  int rpn_min_proposal_size = 0;
  float rpn_nms = 0.f;
  float det_nms = 0.f;
  float det_external_nms = 0.f;
  std::array<float, 3> det_thres{};
  std::vector<float> image_mean;  // as listed
  std::vector<float> image_std;   // as listed, completed with 1 up to the means
  float image_scale_factor = 0.f;
  bool single_stage = false;
  bool all_in_one = false;
  bool multi_anchors = false;
  float horizontal_padding = 0.f;
  std::array<float, 4> detection_stds{};
  size_t detection_stds_listed = 0;
  bool is_int8 = false;
  bool is_resize_nearest = false;
  int input_tensor_type = 0;
};

// The 48 x 48 refinement stage.
struct RefineStage {
  int patch_size = 0;
  float score_threshold = 0.f;
  size_t score_threshold_listed = 0;
  std::unique_ptr<protector::CaffeModel> net;
  std::array<float, 8> box_means{};
  std::array<float, 8> box_stds{};
  std::array<float, 3> image_means{};
  size_t image_means_listed = 0;
  float min_score = 0.f;
  float overlap_threshold = 0.f;
};

// What the label-pair adapter reads from "extend_process_param".
struct ExtendProcessParam {
  std::vector<std::string> classtypes;
  bool detect_label_text = false;  // "detect_label" was a string
  int detect_label_index = -1;
  bool orientation_enabled = false;
  bool extend_enabled = false;
};

// Readers in the form ModelPackage::ReadCustomModelFiles calls: false when the
// text does not parse as JSON (or as the reader says).
bool parse_hunter_parameters(const char* file, std::istream& in, void* param);
bool probe_hunter_kind(const char* file, std::istream& in, void* kind);
bool parse_extend_process_param(const char* file, std::istream& in, void* extend);
bool parse_stage2_parameters(const char* file, std::istream& in, void* stage);
bool read_stage2_mean_std(const char* file, std::istream& in, void* stage);

// Channels of the network input blob for an input format, 0 for a format the
// blob filling cannot take.
int HunterBlobChannels(int input_format);

// The first reason the configuration would make a detection call abort or
// read past a list, or empty text when it has none.
std::string CheckHunterParam(const DetectorHunterParam& param);
std::string CheckRefineStage(const RefineStage& stage);
