// The backend-specific network model: its options, model tensors and the
// virtual operations a backend supplies.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mvrwrapper/frame.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"
#include "mvrwrapper/memory.h"
#include "mvrwrapper/prototxt.h"
#include "mvrwrapper/tensor.h"
#include "mvrwrapper/weight_file.h"

namespace caffe {
class NetParameter;
}

namespace hpc {
namespace mvrwrapper {

// Filled by the caller; the model keeps a copy.
struct NetModelOptions {
  int dataType = FLOAT32;
  unsigned device = X86_ARM;
  int threadCount = 1;
  int dataOrder = ORDER_PLANAR;
};

// A tensor descriptor of the model with its blob name; never has storage.
class ModelTensor : public Tensor {
 public:
  ModelTensor() = default;
  explicit ModelTensor(const std::string& name) : name(name) {}
  std::string name;
};

using Dims4 = std::array<size_t, 4>;

class SubNet;

class NetModelImpl {
 public:
  explicit NetModelImpl(const NetModelOptions& options) : options(options) {}
  NetModelImpl(const NetModelImpl&) = delete;
  NetModelImpl& operator=(const NetModelImpl&) = delete;
  // Frees the lists' storage, not the objects in them (release does that).
  virtual ~NetModelImpl();

  // Deletes every layer parameter and model tensor and empties the lists.
  virtual void release();
  // Base: a plain SubNet.
  virtual SubNet* createSubNet();
  // A new Memory of the backend: kind 0 for net-planned and workspace
  // memory, 1 for weights.
  virtual Memory* createMemory(int kind) = 0;
  // Null when the type is not known to the backend.
  virtual Layer* createLayer(const std::string& type, int version) = 0;
  virtual LayerParameter* createLayerParameter(const std::string& type, int version) = 0;
  // Base: empty.
  virtual std::string getAlgorithmString();
  // Called at the end of every forward run of a net of this model.
  virtual void afterForward();
  // Called with true before a forward (or a range of layers) of a net of
  // this model runs and with false after it, also when it threw. Base:
  // nothing.
  virtual void forwardRunning(bool running);
  // Runs body over ranges that together cover [0, units) once, side by side
  // on the model's worker threads when each range holds enough work
  // (workPerUnit element operations a unit), else over the whole here. What
  // the body throws is thrown here once every range has ended. Base: the
  // whole range here.
  virtual void splitWork(int64_t units, int64_t workPerUnit,
                         const std::function<void(int64_t, int64_t)>& body);
  virtual void readQuantParamsFromText(LayerParameter* parameter, PrototxtNode layer);
  virtual void readQuantParamsFromMessage(LayerParameter* parameter,
                                          const caffe::LayerParameter& layer);
  // Reshapes input i to its override by name, else by index; else unchanged.
  virtual void applyInputShapes();
  // inferShapes of every parameter in model order.
  virtual void inferAllShapes();
  // prepare of every parameter in model order.
  virtual void prepareAll();

  // Build steps of a load. Each logs one line and returns false on a bad
  // description; a failed build leaves the model's lists as they were.
  bool buildFromProtobuf(const caffe::NetParameter& structure);
  bool buildFromText(PrototxtNode description);
  bool bindWeightsFromProtobuf(const caffe::NetParameter& weights);
  bool bindWeightsFromMap(const WeightMap& weights);
  // Tops that no later layer reads, once per name, sorted by name.
  void collectOutputs();
  // Records how many values the load's weights hold per layer name, before
  // shape inference, which then refuses to reserve more than that.
  void noteGivenWeights(const caffe::NetParameter& weights);
  void noteGivenWeights(const WeightMap& weights);
  // False when the load's weights are known and hold fewer than `count`
  // values for the layer (none for a layer they lack).
  bool weightsCover(const std::string& layer, size_t count) const;
  // True once a build has filled the model.
  bool loaded() const { return !layers.empty() || !tensors.empty(); }

  std::vector<ModelTensor*> tensors;
  std::vector<ModelTensor*> inputs;
  std::vector<ModelTensor*> outputs;
  std::vector<LayerParameter*> layers;
  std::map<std::string, Dims4> inputShapesByName;
  std::map<size_t, Dims4> inputShapesByIndex;
  std::set<std::string> names;
  NetModelOptions options;
  std::string algorithmString;
  int algorithmMode = 2;
  int presetAlgorithm = -1;
  int releaseLoadedWeights = 1;

 private:
  std::map<std::string, size_t> givenWeights_;
  bool givenWeightsKnown_ = false;
};

}  // namespace mvrwrapper
}  // namespace hpc
