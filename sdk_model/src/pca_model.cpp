#include <cstdint>
#include <limits>

#include "model/gx_model.pb.h"
#include "parse_member.h"
#include "model_objects.h"

namespace protector {

namespace {

// A matrix is taken only when its two dimensions are non-negative, their
// product fits an int and the data holds exactly that many values.
bool CopyMatrix(const gx_model::Matrix& m, std::unique_ptr<float[]>* values, int* rows, int* cols) {
  if (m.dim_size() < 2 || m.dim(0) < 0 || m.dim(1) < 0) return false;
  const int64_t count = int64_t{m.dim(0)} * int64_t{m.dim(1)};
  if (count > std::numeric_limits<int>::max() || count != m.data_size()) return false;
  values->reset(new float[count > 0 ? count : 1]);
  for (int64_t i = 0; i < count; ++i) (*values)[i] = m.data(static_cast<int>(i));
  *rows = m.dim(0);
  *cols = m.dim(1);
  return true;
}

}  // namespace

bool PCAModel::Load(const EntryList& entries, const std::string& name) {
  (void)name;
  if (file_ == nullptr || file_->file_size() == 0) return false;
  EntryPtr member = find_entry(entries, file_->file(0));
  if (member == nullptr || member->ErrorCode() != 0) return false;
  gx_model::PCAParam param;
  if (!ParseMessage(*member, &param)) return false;
  input_dim_ = param.input_dim();
  output_dim_ = param.output_dim();
  if (param.has_mean() && !CopyMatrix(param.mean(), &mean_, &mean_rows_, &mean_cols_)) return false;
  if (param.has_projection() &&
      !CopyMatrix(param.projection(), &projection_, &projection_rows_, &projection_cols_)) {
    return false;
  }
  return true;
}

std::vector<float> PCAModel::Project(const std::vector<float>& x) const {
  const int64_t n = static_cast<int64_t>(x.size());
  const int k_out = projection_cols_;
  if (projection_ == nullptr || mean_ == nullptr || k_out == 0) return {};
  if (int64_t{mean_rows_} * mean_cols_ != n || projection_rows_ != n) return {};
  std::vector<float> out(static_cast<size_t>(k_out), 0.0f);
  // Each output accumulates its products in row order; the rows are
  // independent of the output, which lets the compiler vectorise over j.
  float* __restrict acc = out.data();
  for (int64_t k = 0; k < n; ++k) {
    const float d = x[k] - mean_[k];
    const float* __restrict row = projection_.get() + k * k_out;
    for (int j = 0; j < k_out; ++j) acc[j] = acc[j] + d * row[j];
  }
  return out;
}

}  // namespace protector
