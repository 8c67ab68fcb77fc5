// The part aligners: small networks that refine one region of an aligned face
// (eyebrows, eyelids, irises, mouth, tongue) or read whole-face expression
// coefficients. The base loads the network and its settings, derives one
// square crop per item from the face's points through the subclass, keeps the
// crop steady per face id, runs every crop as one batch and fills a C landmark
// record in image coordinates.
//
// Calls on one object must be serialised by the caller: the transforms, the
// last outputs and the per-id caches live in the object.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "ImagePoints.h"
#include "caffe_model.h"
#include "cv_common_image_ops.h"
// The C landmark records of the face library.
struct cv_landmarks_t;
struct cv_landmarks_extra_t;
class ModelPackage;

namespace vizov {

struct PartAlignResult {
  std::vector<imgbase::Point2f> points;
  std::vector<float> scores;
  std::vector<uint8_t> flags;
};

class AlignmentLandmarkBase {
 public:
  AlignmentLandmarkBase();
  virtual ~AlignmentLandmarkBase();
  AlignmentLandmarkBase(const AlignmentLandmarkBase&) = delete;
  AlignmentLandmarkBase& operator=(const AlignmentLandmarkBase&) = delete;

  // Loads the network entry "align" and the settings of "param". False (with
  // the reason printed) for a missing network or settings that cannot work.
  virtual bool Init(ModelPackage* package);
  // False with `out` untouched for a face record without 106 points, a
  // singular face matrix, an unsupported image or a failed run; otherwise
  // true and `out` holds what was decoded (no points when a region was
  // refused or the outputs do not fit).
  virtual bool Align(const cv_image_t* image, const cv_landmarks_extra_t* face, int face_id,
                     cv_landmarks_t* out);
  // The square region of an item in the point frame: top-left corner and the
  // factor from point-frame units to crop pixels. Reference points (corner,
  // then centre) stabilise the crop. False when the region is refused.
  virtual bool GetPartRegion(int item, float* left, float* top, float* scale,
                             std::vector<imgbase::Point2f>* reference) = 0;
  virtual bool DecodeOutput(PartAlignResult& result) = 0;

  int item_count() const { return item_count_; }
  int input_channels() const { return input_channels_; }
  int input_height() const { return input_height_; }
  int input_width() const { return input_width_; }
  bool is_int8() const { return is_int8_; }
  bool is_int16() const { return is_int16_; }
  int interpolation() const { return interpolation_; }
  int normalization() const { return normalization_; }
  const std::vector<float>& norm_mean() const { return norm_mean_; }
  const std::vector<float>& norm_std() const { return norm_std_; }
  // Forward (image -> crop) matrix of an item, then its inverse.
  const std::array<float, 18>& item_transform(int item) const {
    return item_transform_[static_cast<size_t>(item)];
  }
  // Crops kept for stabilisation, summed over the items: each face id kept
  // holds a reference pair and a transform per item (see ForgetStaleFaces).
  size_t kept_crops() const {
    size_t n = 0;
    for (const auto& points : point_cache_) n += points.size();
    for (const auto& rows : transform_cache_) n += rows.size();
    return n;
  }
  // The 106-point mean shape the landmark-driven entry aligns to; no part
  // aligner's package defines one, so it stays empty.
  const std::vector<imgbase::Point2f>& mean_shape_106() const { return mean_shape_106_; }

 protected:
  // A settings or usage error: the check's text in the assertion format;
  // the caller then refuses (Init false, Align false).
  static void Report(const char* file, int line, const char* text);

  // The network of `entry` with N, C, H, W from its first input, the
  // per-item state sized to N and the float, z-score, bilinear defaults.
  bool LoadNetwork(ModelPackage* package, const char* entry);
  // Sizes the mirror flags, transforms and caches to n items.
  void ResizeItems(int n);
  // The base settings file(s) of "param"; refused settings print their text
  // and return false, an unreadable entry keeps the defaults (true).
  bool ReadBaseParams(ModelPackage* package);
  // One parsed settings file; false after printing a refused setting.
  bool ApplyBaseParams(const nlohmann::json& doc);
  // Settings that cannot run (quantised with several channels, static
  // vectors not C long, zero deviation, C other than 1 or 3).
  bool CheckRunnable();

  // Frame, regions, crops, run and decoding of Align without the record:
  // false for a refused call; true with `result` empty after a refused
  // region.
  bool RunPipeline(const cv_image_t* image, const cv_landmarks_extra_t* face, int face_id,
                   PartAlignResult* result);
  // Face points and matrix of the record; false for a short record or a
  // singular matrix.
  bool PrepareFaceFrame(const cv_landmarks_extra_t* face);
  // Regions, transforms and stabilisation of every item; false when a region
  // is refused or degenerate.
  bool PlaceItems(int face_id);
  void SetItemTransform(int item, float left, float top, float scale);
  void StabilizeItem(int face_id, int item, const std::vector<imgbase::Point2f>& current);
  // Stamps `face_id` as aligned now and drops the crops kept for the face
  // aligned longest ago once more than kCachedFaces are kept.
  void ForgetStaleFaces(int face_id);
  // Crops every item and runs the network; false after a reported error or
  // a failed run.
  bool CropAndRun(const cv_image_t* image);
  bool RunFloat(const cv_image_t* image);
  bool RunQuantised(const cv_image_t* image);
  bool RunNetwork(const std::vector<protector::ShadowBlob>& inputs);
  // Item points of the first output mapped back into the image; nothing when
  // its batch is not N or it holds fewer values than its shape says.
  void DecodePoints(PartAlignResult& result);
  static void FillLandmarksRecord(const PartAlignResult& result, cv_landmarks_t* out);
  // The values of output k when it holds at least `need` floats, else null.
  const float* OutputValues(size_t k, int64_t need) const;

  int item_count_ = 0;
  int input_channels_ = 0, input_height_ = 0, input_width_ = 0;
  bool is_int8_ = false, is_int16_ = false;
  std::unique_ptr<protector::CaffeModel> net_;
  std::vector<uint8_t> mirror_;
  std::vector<float> stab_threshold_;
  std::vector<imgbase::Point2f> face_points_;
  std::vector<std::array<float, 18>> item_transform_;
  float face_crop_size_ = 0.f;
  std::vector<std::map<int, std::array<imgbase::Point2f, 2>>> point_cache_;
  std::vector<std::map<int, std::array<float, 6>>> transform_cache_;
  // The call each cached face id was last aligned in (see ForgetStaleFaces).
  std::map<int, uint64_t> last_aligned_;
  uint64_t align_calls_ = 0;
  std::vector<protector::ShadowBlob> outputs_;
  int interpolation_ = 0;
  int normalization_ = 0;
  std::vector<float> norm_mean_, norm_std_;
  int min_part_size_ = 0;
  float region_scale_ = 0.f;
  std::vector<imgbase::Point2f> mean_shape_106_;
  // The record's matrix and its inverse.
  float face_matrix_[9] = {};
  float face_inverse_[9] = {};
  int face_point_count_ = 0;
};

}  // namespace vizov
