#include "model/gx_model.pb.h"
#include "model_objects.h"

namespace protector {

bool NormModel::Load() {
  knots_.clear();
  values_.clear();
  if (file_ == nullptr || !file_->has_score_norm_param()) return false;
  const gx_model::ScoreNormalizationParameter& table = file_->score_norm_param();
  // Each knot needs its value.
  if (table.raw_score_size() != table.norm_score_size()) return false;
  knots_.assign(table.raw_score().begin(), table.raw_score().end());
  values_.assign(table.norm_score().begin(), table.norm_score().end());
  return true;
}

void NormModel::Normalize(float* score) const {
  if (score == nullptr) return;
  const size_t n = knots_.size();
  float s = *score;
  if (n == 0 || s != s) return;
  if (s < knots_[0]) {
    s = values_[0];
  } else if (s >= knots_[n - 1]) {
    s = values_[n - 1];
  } else {
    for (size_t i = 0; i + 1 < n; ++i) {
      if (s < knots_[i + 1]) {
        s = values_[i] + (s - knots_[i]) * (values_[i + 1] - values_[i]) / (knots_[i + 1] - knots_[i]);
        break;
      }
    }
  }
  *score = s;
}

}  // namespace protector
