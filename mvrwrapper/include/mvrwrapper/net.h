// Runnable networks: a Net owns the layers, executors, named tensors and
// memory of one instance of a NetModel. Its layer list is split at the first
// region-proposal layer into at most two SubNets, because that layer's output
// count is known only once it has run.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/memory.h"
#include "mvrwrapper/tensor.h"

namespace hpc {
namespace mvrwrapper {

class LayerParameter;
class NetModel;
class NetModelImpl;

// Types whose output count depends on the data.
bool isDataDependentLayerType(const std::string& type);

class SubNet {
 public:
  SubNet() = default;
  SubNet(const SubNet&) = delete;
  SubNet& operator=(const SubNet&) = delete;
  // Deletes every layer and executor.
  virtual ~SubNet();

  virtual void checkAll();
  virtual void createExecutors();
  virtual void forwardAll();
  // Executors from the first layer named `first` to the first named `last`
  // (or the end); nothing when `first` is not here.
  virtual void forwardRange(const std::string& first, const std::string& last);
  virtual void onLayerCreated(Layer* layer);
  // Recreates the executor of that layer when it has one.
  virtual void refreshExecutor(Layer* layer);

  // One layer per parameter, bound to the named tensors (created in
  // `tensors` on first use). False, with nothing left behind, when the model
  // cannot create a layer.
  bool init(NetModelImpl* model, const std::vector<LayerParameter*>& parameters,
            std::map<std::string, NamedTensor*>& tensors);
  // Layer::reshape of every layer, then remembers the watched dims.
  void reshapeAll();
  // False when nothing is watched or its dims are unchanged; otherwise
  // remembers the new dims, refreshes the watching layer's executor and
  // returns true.
  bool watchedShapeChanged();

  std::vector<Layer*> layers;
  std::vector<Executor*> executors;
  Tensor* watched = nullptr;
  int watchedIndex = -1;
  std::array<size_t, 4> watchedDims{};
};

class NetImpl {
 public:
  NetImpl() = default;
  NetImpl(const NetImpl&) = delete;
  NetImpl& operator=(const NetImpl&) = delete;
  // Deletes the SubNets, the tensors, the planned memories, the workspace.
  ~NetImpl();

  bool init(NetModelImpl* model);
  bool prepare();
  void forward();
  void forwardRange(const std::string& first, const std::string& last);
  void refreshLayer(Layer* layer);

  Memory* workspace = nullptr;
  NetModelImpl* model = nullptr;
  std::vector<SubNet*> subnets;
  std::vector<Memory*> ownedMemories;
  std::vector<NamedTensor*> inputs;
  std::vector<NamedTensor*> outputs;
  std::set<std::string> protectedNames;
  std::map<std::string, NamedTensor*> tensors;
  bool reuseMemory = true;

 private:
  // Plain ReLUs, per-channel PReLUs and per-channel Scales whose bottom's
  // writer can apply them as it writes become views of that bottom.
  void foldIntoWriters();
  void planMemory();
  void releaseMemories();
  // Runs after SubNet `index - 1` when its watched shape changed.
  void reshapeFollowing(size_t index);
  void requirePrepared();

  bool initialised_ = false;
  bool prepared_ = false;
};

class Net {
 public:
  Net();
  ~Net();
  Net(const Net&) = delete;
  Net& operator=(const Net&) = delete;

  // Both only before init.
  void setMemoryReuse(bool reuse);
  void protectTensor(const std::string& name);

  bool init(NetModel& model);
  bool prepare();
  // A net that is not prepared refuses to run (check_error 14); exceptions
  // are logged and passed on. Write every input before each run: once read,
  // an input's memory may hold later tensors.
  void forward();
  void forwardRange(const std::string& firstLayer, const std::string& lastLayer);

  NamedTensor* getTensorByName(const std::string& name) const;
  Layer* getLayerByName(const std::string& name) const;
  const std::vector<NamedTensor*>& getInputTensors() const;
  const std::vector<NamedTensor*>& getOutputTensors() const;
  // 0 before init.
  unsigned getDevice() const;
  NetImpl* impl() const { return impl_; }

 private:
  NetImpl* impl_;
};

}  // namespace mvrwrapper
}  // namespace hpc
