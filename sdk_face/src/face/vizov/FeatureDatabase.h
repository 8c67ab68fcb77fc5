// In-memory gallery of L2-normalised face features under integer ids: add,
// remove, fetch by id and search by cosine similarity, plus the package's
// score-normalisation model and the feature-update settings. One caller at a
// time per object.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cv_common_face_analysis.h"

class ModelPackage;
namespace protector {
class NormModel;
}

// Fills *model with the package's "normal" score-normalisation model; false
// (and null) when the package has none.
bool LoadNormalModel(ModelPackage* package, protector::NormModel** model);

class FeatureDatabase {
 public:
  FeatureDatabase();
  ~FeatureDatabase();
  FeatureDatabase(const FeatureDatabase&) = delete;
  FeatureDatabase& operator=(const FeatureDatabase&) = delete;

  bool Init(ModelPackage* package);
  bool NormalizeScore(float* score) const;

  // ids[i] = the new id of feature i, or -1 when it is null, of another kind
  // or length, or not normalisable. False (ids from i on unwritten) when the
  // ids ran out or memory ran out at record i.
  bool AddFeatures(const cv_feature_header_t* const* features, int count, int32_t* ids);
  // A new plain L2-normalised copy; false (nothing allocated) otherwise.
  bool PrepareFeature(const cv_feature_header_t* feature, cv_feature_header_t** out) const;
  bool RemoveFeature(int32_t id);
  bool GetFeature(int32_t id, bool pack, cv_feature_header_t** out) const;
  // Up to k best matches, best first; *count is always written (0 for none).
  bool Search(const cv_feature_header_t* query, int k, int32_t* ids, float* scores,
              int32_t* count) const;

  size_t slot_count() const { return slot_ids_.size(); }
  uint32_t dim() const { return dim_; }

  // The feature-update settings (left unset by construction).
  float update_threshold = 0.f;
  float low_score = 0.f;
  float weight_at_one = 0.f;
  float weight_at_low = 0.f;

 private:
  // The record's kind and length fit this database (dim set).
  bool Fits(const cv_feature_header_t* feature) const;

  protector::NormModel* model_ = nullptr;
  std::vector<float> features_;
  std::deque<int32_t> free_slots_;
  std::vector<int32_t> slot_ids_;
  std::unordered_map<int32_t, int32_t> id_map_;
  uint32_t dim_ = 0;
  int32_t next_id_ = 0;
  uint32_t kind_flags_ = 0;
};
