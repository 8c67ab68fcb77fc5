// Settings of the occlusion aligner, read from the JSON files of the package's
// custom entry "param" (a later file overrides an earlier one; layer names
// are appended; lists are replaced whole).
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "ImagePoints.h"

namespace vizov {

struct OcclusionSettings {
  float crop_ratio = 0.f;
  bool is_int8 = false;
  bool is_int16 = false;
  int force_point_count = 0;
  bool has_score = false;
  bool has_occlusion = false;
  bool has_eye_score = false;
  bool has_mouth_score = false;
  int roi_count = 0;
  float roi_scale = 48.f;
  std::string top_layer;
  float align_threshold = 0.1f;
  float quality_threshold = 9.5f;
  float roll_smooth_threshold = 0.5f;
  float eye_threshold = 0.8f;
  float mouth_threshold = 0.8f;
  std::vector<std::string> align_from;
  std::vector<std::string> align_to;
  int interpolate = 0;  // 0 bilinear, 1 nearest
  int normalize = 0;    // 0 zscore, 1 standard, 2 static
  std::vector<float> norm_mean;
  std::vector<float> norm_std;
  std::vector<imgbase::Point2f> mean_pose;
  // Why the last file was refused (the failed check's text), for the log.
  std::string problem;
};

// A reader in the form ModelPackage::ReadCustomModelFiles calls, user being
// an OcclusionSettings: false for a file that is not JSON or breaks a rule
// (the failed check is printed and kept in `problem`).
bool read_occlusion_settings(const char* file_name, std::istream& in, void* user);

}  // namespace vizov
