/*
 * Collects a model's tensors, inputs and layers in private lists and wires the layers together by
 * tensor name. For each layer, addParameter comes first, then bindBottom for names that must
 * already exist, then bindTop, which may create tensors. That order matters, because bindTop
 * recognises an in-place layer by the bottoms bound so far. commit moves all three lists to the
 * model at the end.
 */
#include "model_build.h"

#include <algorithm>

namespace hpc {
namespace mvrwrapper {

ModelBuild::~ModelBuild() {
  if (committed_) return;
  for (LayerParameter* parameter : layers_) delete parameter;
  // inputs_ points at tensors that are also in tensors_, so deleting through it too would free
  // them twice.
  for (ModelTensor* tensor : tensors_) delete tensor;
}

ModelTensor* ModelBuild::find(const std::string& name) const {
  for (ModelTensor* tensor : tensors_)
    if (tensor->name == name) return tensor;
  return nullptr;
}

ModelTensor* ModelBuild::newTensor(const std::string& name) {
  // Listed as soon as it is made, so later layers find it by name and the destructor covers it.
  ModelTensor* tensor = new ModelTensor(name);
  tensors_.push_back(tensor);
  tensor->setDataType(model_.options.dataType);
  tensor->desc.order = static_cast<uint32_t>(model_.options.dataOrder);
  return tensor;
}

bool ModelBuild::checkDim(long long value, const std::string& name) {
  // Zero passes; only values below it are refused.
  if (value >= 0) return true;
  logLine(stderr, unit_, __LINE__, "Negative dim %lld of %s.\n", value, name.c_str());
  return false;
}

bool ModelBuild::addInput(const std::string& name, const Dims4& dims, const char* duplicateFormat) {
  if (find(name) != nullptr) {
    logLine(stderr, unit_, __LINE__, duplicateFormat, name.c_str());
    return false;
  }
  ModelTensor* tensor = newTensor(name);
  inputs_.push_back(tensor);
  tensor->setShape(model_.options.dataType, dims[0], dims[1], dims[2], dims[3]);
  return true;
}

LayerParameter* ModelBuild::addParameter(const std::string& type, const std::string& name) {
  LayerParameter* parameter = model_.createLayerParameter(type, 0);
  // Returning before the push keeps null out of layers_.
  if (parameter == nullptr) return nullptr;
  layers_.push_back(parameter);
  parameter->model = &model_;
  parameter->name = name;
  parameter->type = type;
  return parameter;
}

bool ModelBuild::bindBottom(LayerParameter* parameter, const std::string& name,
                            const char* missingFormat) {
  ModelTensor* tensor = find(name);
  if (tensor == nullptr) {
    logLine(stderr, unit_, __LINE__, missingFormat, name.c_str());
    return false;
  }
  parameter->bottoms.push_back(tensor);
  return true;
}

bool ModelBuild::bindTop(LayerParameter* parameter, const std::string& name) {
  ModelTensor* tensor = find(name);
  // A name that exists is reused by an in-place layer, whose top is one of
  // its own bottoms. Written by another layer as well, the one tensor would
  // take the later layer's shape while the earlier one still writes its own.
  if (tensor != nullptr && std::find(parameter->bottoms.begin(), parameter->bottoms.end(), tensor) ==
                               parameter->bottoms.end()) {
    logLine(stderr, unit_, __LINE__, "Top blob %s of layer %s is produced by an earlier layer or input.\n",
            name.c_str(), parameter->name.c_str());
    return false;
  }
  // With bottom "a", top "a" reuses that tensor and top "b" makes a new one; naming "b" a second
  // time is refused above, as it is no bottom.
  parameter->tops.push_back(tensor != nullptr ? tensor : newTensor(name));
  return true;
}

// Call only once the whole build has succeeded: from here on the destructor deletes nothing.
void ModelBuild::commit() {
  model_.tensors = std::move(tensors_);
  model_.inputs = std::move(inputs_);
  model_.layers = std::move(layers_);
  committed_ = true;
}

}  // namespace mvrwrapper
}  // namespace hpc
