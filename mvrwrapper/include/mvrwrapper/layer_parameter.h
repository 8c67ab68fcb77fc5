// Model-level half of an operator: name, type, the model tensors it reads and
// writes, its settings and weights. Nets built from one model share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mvr_kernel_context.h"
#include "mvrwrapper/prototxt.h"
#include "mvrwrapper/tensor.h"

namespace caffe {
class LayerParameter;
}

namespace hpc {
namespace mvrwrapper {

class ModelTensor;
class NetModelImpl;

// The model calls, per parameter: allocWeights, readFromMessage or
// readFromText; after all layers inferShapes, weightByteSize and setWeights,
// then prepare.
class LayerParameter {
 public:
  LayerParameter() = default;
  LayerParameter(const LayerParameter&) = delete;
  LayerParameter& operator=(const LayerParameter&) = delete;
  // The model tensors belong to the model and are not deleted here.
  virtual ~LayerParameter();

  // Gives the weight tensors storage (allocWeightTensor); base: nothing.
  virtual void allocWeights();
  // Reads the type's settings from the layer message; base: nothing.
  virtual void readFromMessage(const caffe::LayerParameter& layer);
  // The same from a text description; base: nothing.
  virtual void readFromText(PrototxtNode layer);
  // Shapes the tops and weight tensors and reserves the weights' storage;
  // base: the first top takes the first bottom's descriptor, keeping its own
  // quantisation members. Nothing without a bottom or a top, or when they are
  // one tensor.
  virtual void inferShapes();
  // Number of weight values the layer expects, over all its weight tensors
  // (a count, not bytes); base: 0.
  virtual size_t weightByteSize();
  // That many values in the model's element type, weight tensor after weight
  // tensor; base: nothing.
  virtual void setWeights(const void* data);
  // Final step once the weights are in place; base: nothing.
  virtual void prepare();
  // Scratch bytes the parameter needs; base: 0.
  virtual size_t workspaceSize();
  // Names the algorithm chosen for the layer; base: "none".
  virtual std::string algorithmText();
  // A list of 64-bit values some types keep; base: ignored / empty.
  virtual void setAuxValues(const std::vector<int64_t>& values);
  virtual std::vector<int64_t> auxValues();

  // The owning model's element type and data order (0 without a model).
  int dataType() const;
  int dataOrder() const;
  // Sets the weight's type and order to the model's and gives it a new
  // weights Memory (kind 1) that it owns; the bytes are reserved once
  // inferShapes has shaped it.
  void allocWeightTensor(Tensor& weight);
  // Throws check_error(7), with a log line of `unit`, when the weights this
  // layer's shapes need (weightByteSize) outnumber those the load was given:
  // called before reserving them, since a description can declare billions.
  void requireGivenWeights(const char* unit, int line);

  mvr_kernel_context* context = nullptr;
  NetModelImpl* model = nullptr;
  std::vector<ModelTensor*> bottoms;
  std::vector<ModelTensor*> tops;
  std::string name;
  std::string type;
};

}  // namespace mvrwrapper
}  // namespace hpc
