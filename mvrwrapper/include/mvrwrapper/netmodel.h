// A loaded network: the handle callers hold. It owns the backend's model
// object and forwards to it; a model whose backend could not be made is
// empty, and every operation on it fails (false or null).
#pragma once

#include <cstddef>
#include <string>

#include "mvrwrapper/input_stream.h"
#include "mvrwrapper/netmodel_impl.h"
#include "mvrwrapper/prototxt.h"
#include "mvrwrapper/weight_file.h"

namespace caffe {
class NetParameter;
}

namespace hpc {
namespace mvrwrapper {

class NetModel {
 public:
  explicit NetModel(const NetModelOptions& options);
  ~NetModel();
  NetModel(NetModel&& other) noexcept;
  NetModel& operator=(NetModel&& other) noexcept;
  NetModel(const NetModel&) = delete;
  NetModel& operator=(const NetModel&) = delete;

  // Loads log one line and return false on any failure, kernel and
  // allocation failures included. A model loads once.
  bool loadFromProtobuf(const caffe::NetParameter& structure, const caffe::NetParameter& weights);
  bool loadFromText(PrototxtNode description, const WeightMap& weights);
  bool loadFromResources(InputStream& text, InputStream& weights);

  // Shape overrides (d0 fastest) applied at the next load.
  bool setInputShape(const std::string& name, size_t d0, size_t d1, size_t d2, size_t d3);
  bool setInputShape(size_t index, size_t d0, size_t d1, size_t d2, size_t d3);
  bool addName(const std::string& name);

  size_t getLayerCount() const;
  // Null for an index out of range.
  LayerParameter* getLayerParameter(size_t index) const;
  LayerParameter* findLayerParameter(const std::string& name) const;
  ModelTensor* findTensor(const std::string& name) const;

  // Convolution settings; they take effect at the next load.
  bool setAlgorithmString(const std::string& text);
  bool setAlgorithmMode(int mode);
  bool setPresetAlgorithm(int algorithm);
  bool setReleaseLoadedWeights(int release);
  std::string getAlgorithmString() const;

  // Null for an empty model.
  NetModelImpl* impl() const { return impl_; }

 private:
  void dispose();
  NetModelImpl* impl_ = nullptr;
};

}  // namespace mvrwrapper
}  // namespace hpc
