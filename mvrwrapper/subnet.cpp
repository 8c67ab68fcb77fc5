#include <algorithm>
#include <chrono>

#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kSubnetUnit = "mvrwrapper/subnet";

NamedTensor* namedTensor(std::map<std::string, NamedTensor*>& tensors, const ModelTensor& model) {
  NamedTensor*& slot = tensors[model.name];
  if (slot == nullptr) slot = new NamedTensor(model, model.name);
  return slot;
}

// Layers whose output comes from their own blobs, not from a bottom.
bool isSourceLayerType(const std::string& type) { return type == "Parameter"; }

// A layer whose bottoms and tops all hold no values (a batch or a plane of 0)
// has nothing to read or compute, and its kernels would be handed the empty
// tensors' null pointers.
bool holdsNoValues(const Layer* layer) {
  if (layer->tops.empty()) return false;
  for (const auto* list : {&layer->bottoms, &layer->tops})
    for (const Tensor* t : *list)
      if (t->elementCount() != 0) return false;
  return true;
}

}  // namespace

bool isDataDependentLayerType(const std::string& type) {
  return type == "RpnProposal" || type == "RpnProposal_GlimNet2";
}

SubNet::~SubNet() {
  for (Layer* layer : layers) delete layer;
  for (Executor* executor : executors) delete executor;
}

void SubNet::checkAll() {
  for (Layer* layer : layers) layer->check();
}

void SubNet::createExecutors() {
  for (size_t i = 0; i < layers.size(); ++i) executors[i] = layers[i]->createExecutor(executors[i]);
}

void SubNet::forwardAll() {
  // A settling layer is timed with the next layer that runs: that one reads
  // what it wrote, and pays for where it wrote it.
  Executor* pending = nullptr;
  double pendingSeconds = 0;
  for (size_t i = 0; i < executors.size(); ++i) {
    if (holdsNoValues(layers[i])) continue;
    Executor* e = executors[i];
    const bool settling = e->settling();
    if (pending == nullptr && !settling) {
      e->forward();
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    e->forward();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (pending != nullptr) pending->settled(pendingSeconds + seconds);
    pending = settling ? e : nullptr;
    pendingSeconds = seconds;
  }
  if (pending != nullptr) pending->settled(pendingSeconds);
}

void SubNet::forwardRange(const std::string& first, const std::string& last) {
  const size_t n = layers.size();
  size_t s = n, e = n;
  for (size_t i = 0; i < n; ++i) {
    const std::string& name = layers[i]->param->name;
    if (s == n && name == first) s = i;
    if (e == n && name == last) e = i;
  }
  if (s == n) return;
  const size_t end = std::min(e, n - 1);
  for (size_t i = s; i <= end; ++i)
    if (!holdsNoValues(layers[i])) executors[i]->forward();
}

void SubNet::onLayerCreated(Layer*) {}

void SubNet::refreshExecutor(Layer* layer) {
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i] == layer && executors[i] != nullptr) executors[i] = layer->createExecutor(executors[i]);
}

bool SubNet::init(NetModelImpl* model, const std::vector<LayerParameter*>& parameters,
                  std::map<std::string, NamedTensor*>& tensors) {
  const size_t before = layers.size();
  const auto dropNewLayers = [&] {
    for (size_t i = before; i < layers.size(); ++i) delete layers[i];
    layers.resize(before);
    return false;
  };
  for (LayerParameter* p : parameters) {
    // Every layer but a source reads bottoms[0] from its reshape on: a
    // description without a bottom is refused here, once for all types.
    if (p->bottoms.empty() && !isSourceLayerType(p->type)) {
      MVR_LOG(kSubnetUnit, "Layer %s of type %s has no bottom.\n", p->name.c_str(), p->type.c_str());
      return dropNewLayers();
    }
    // And every layer writes tops[0] from its check on: one without a top is
    // refused the same way.
    if (p->tops.empty()) {
      MVR_LOG(kSubnetUnit, "Layer %s of type %s has no top.\n", p->name.c_str(), p->type.c_str());
      return dropNewLayers();
    }
    Layer* layer = model->createLayer(p->type, 0);
    if (layer == nullptr) {
      MVR_LOG(kSubnetUnit, "Cannot create layer. layer type: %s\n", p->type.c_str());
      return dropNewLayers();
    }
    onLayerCreated(layer);
    for (ModelTensor* bottom : p->bottoms) {
      NamedTensor* tensor = namedTensor(tensors, *bottom);
      layer->bottoms.push_back(tensor);
      tensor->boundLayers.insert(layer);
    }
    for (ModelTensor* top : p->tops) {
      NamedTensor* tensor = namedTensor(tensors, *top);
      layer->tops.push_back(tensor);
      tensor->boundLayers.insert(layer);
    }
    if (isDataDependentLayerType(p->type) && !layer->tops.empty()) {
      watched = layer->tops[0];
      watchedIndex = static_cast<int>(layers.size());
    }
    layer->param = p;
    layers.push_back(layer);
  }
  executors.assign(layers.size(), nullptr);
  return true;
}

void SubNet::reshapeAll() {
  for (Layer* layer : layers) {
    layer->reshape();
    // A later layer writing in place may shape a top smaller (a slice keeping
    // its first part; a fuzzed pooling in place of another pooling's index
    // top), while this layer still writes it whole: its memory keeps the
    // largest size a layer gives it (the fuzzed net wrote 60 index values
    // into memory for 20).
    for (Tensor* top : layer->tops)
      if (!top->isRawPtr() && top->getMemory() != nullptr) top->recordMemoryRequirement();
  }
  if (watched != nullptr)
    for (int i = 0; i < 4; ++i) watchedDims[i] = watched->dim(i);
}

bool SubNet::watchedShapeChanged() {
  if (watched == nullptr) return false;
  bool same = true;
  for (int i = 0; i < 4; ++i) same = same && watchedDims[i] == watched->dim(i);
  if (same) return false;
  for (int i = 0; i < 4; ++i) watchedDims[i] = watched->dim(i);
  const size_t at = static_cast<size_t>(watchedIndex);
  if (executors[at] != nullptr) executors[at] = layers[at]->createExecutor(executors[at]);
  return true;
}

}  // namespace mvrwrapper
}  // namespace hpc
