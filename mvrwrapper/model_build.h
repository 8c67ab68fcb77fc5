// Lists a model build fills before they replace the model's: on any failure
// the destructor deletes what the build made, so a failed load leaves
// nothing behind.
#pragma once

#include <string>
#include <vector>

#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {

class ModelBuild {
 public:
  ModelBuild(NetModelImpl& model, const char* unit) : model_(model), unit_(unit) {}
  ModelBuild(const ModelBuild&) = delete;
  ModelBuild& operator=(const ModelBuild&) = delete;
  ~ModelBuild();

  ModelTensor* find(const std::string& name) const;
  // A new input shaped (d0, d1, d2, d3) with the model's type and order;
  // false with `duplicateFormat` (one %s, the name) when the name exists.
  bool addInput(const std::string& name, const Dims4& dims, const char* duplicateFormat);
  // Refuses a dim that is negative as a signed value.
  bool checkDim(long long value, const std::string& name);
  // Appends a parameter of the type (null when the backend does not know
  // it) with model, name and type set.
  LayerParameter* addParameter(const std::string& type, const std::string& name);
  bool bindBottom(LayerParameter* parameter, const std::string& name, const char* missingFormat);
  bool bindTop(LayerParameter* parameter, const std::string& name);
  // Hands the lists to the model.
  void commit();

  const char* unit() const { return unit_; }

 private:
  ModelTensor* newTensor(const std::string& name);

  NetModelImpl& model_;
  const char* unit_;
  std::vector<ModelTensor*> tensors_;
  std::vector<ModelTensor*> inputs_;
  std::vector<LayerParameter*> layers_;
  bool committed_ = false;
};

}  // namespace mvrwrapper
}  // namespace hpc
