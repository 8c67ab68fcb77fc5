#include <libsvm/svm.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dz/assert.h"
#include "model/gx_model.pb.h"
#include "model_objects.h"
#include "svm_reader.h"

namespace protector {

namespace {

std::vector<svm_node> MakeNodes(const double* x, int n) {
  std::vector<svm_node> nodes(static_cast<size_t>(n) + 1);
  for (int i = 0; i < n; ++i) nodes[i] = svm_node{i + 1, x[i]};
  nodes[n] = svm_node{-1, 0.0};
  return nodes;
}

// A precomputed kernel reads x at the serial number each support vector
// carries; a serial outside the caller's n + 1 nodes would read past them.
bool SerialsFit(const svm_model& model, int n) {
  if (model.param.kernel_type != PRECOMPUTED) return true;
  for (int i = 0; i < model.l; ++i) {
    const double serial = model.SV[i][0].value;
    if (!(serial >= 0.0 && serial < static_cast<double>(n) + 1.0)) return false;
  }
  return true;
}

}  // namespace

SVMModel::~SVMModel() {
  if (p_svm_model_ != nullptr) svm_free_and_destroy_model(&p_svm_model_);
}

bool SVMModel::Load(const EntryList& entries, const std::string& name) {
  (void)name;
  if (file_ == nullptr || file_->file_size() == 0) return false;
  EntryPtr member = find_entry(entries, file_->file(0));
  if (member == nullptr || member->ErrorCode() != 0) return false;
  member->Seek(0);
  ModelResourceStream buffer(member.get(), 256);
  std::istream in(&buffer);
  svm_model* model = read_svm_model(in);
  if (model == nullptr) return false;
  if (p_svm_model_ != nullptr) svm_free_and_destroy_model(&p_svm_model_);
  p_svm_model_ = model;
  return true;
}

double SVMModel::Predict(const double* x, int n) const {
  if (p_svm_model_ == nullptr || n < 0 || (x == nullptr && n > 0) || !SerialsFit(*p_svm_model_, n)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const std::vector<svm_node> nodes = MakeNodes(x, n);
  return svm_predict(p_svm_model_, nodes.data());
}

double SVMModel::PredictProbability(const double* x, int n, double* probabilities,
                                    unsigned class_size) const {
  if (p_svm_model_ == nullptr || n < 0 || (x == nullptr && n > 0) || probabilities == nullptr ||
      !SerialsFit(*p_svm_model_, n)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  DZ_ASSERT(class_size == static_cast<unsigned>(p_svm_model_->nr_class));
  const std::vector<svm_node> nodes = MakeNodes(x, n);
  return svm_predict_probability(p_svm_model_, nodes.data(), probabilities);
}

}  // namespace protector
