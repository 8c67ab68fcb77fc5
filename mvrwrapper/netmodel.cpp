/*
 * Owns one backend implementation and forwards calls to it, answering false, null, zero or an
 * empty string when there is none. The load calls differ in their source: each hands a build step
 * and a weight-binding step to runLoad, which fixes the order of the whole load. Input shapes
 * given to the setters are merely stored and take effect during the load, so they must be set
 * before it.
 */
#include "mvrwrapper/netmodel.h"

#include <utility>

#include "mvrwrapper/backend_registry.h"
#include "mvrwrapper/x86_arm/registration.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kNetmodelUnit = "mvrwrapper/netmodel";

}  // namespace

NetModel::NetModel(const NetModelOptions& options) {
  // Must come before create(), which looks the device up among the registered backends.
  ensureEngineRegistrations();
  // A backend that cannot set itself up (a thread count its pools refuse, no
  // memory) leaves the model empty rather than throwing at the caller.
  try {
    impl_ = BackendRegistry::create(options);
  } catch (const check_error& e) {
    MVR_LOG(kNetmodelUnit, "Cannot create the model of backend %s: %s\n", getDeviceName(options.device),
            getStatusName(e.status()));
    return;
  } catch (const insufficient_memory& e) {
    MVR_LOG(kNetmodelUnit, "Cannot create the model of backend %s: %zu bytes\n",
            getDeviceName(options.device), e.bytes());
    return;
  }
  // A null result without an exception means that no backend is registered for the device; the
  // model then stays empty like after a failed creation.
  if (impl_ == nullptr) MVR_LOG(kNetmodelUnit, "UNREGISTERED backend: %s\n", getDeviceName(options.device));
}

NetModel::~NetModel() { dispose(); }

// release() has to run before delete, because the destructor of the implementation does not free
// the layers and tensors it points to. Clearing the pointer makes a second call do nothing.
void NetModel::dispose() {
  if (impl_ == nullptr) return;
  impl_->release();
  delete impl_;
  impl_ = nullptr;
}

NetModel::NetModel(NetModel&& other) noexcept : impl_(other.impl_) { other.impl_ = nullptr; }

NetModel& NetModel::operator=(NetModel&& other) noexcept {
  // Without this test a self-assignment would dispose of the implementation it is about to keep.
  if (this != &other) {
    dispose();
    impl_ = other.impl_;
    other.impl_ = nullptr;
  }
  return *this;
}

namespace {

// The load steps after the build; kernel and allocation failures of the
// parameters end the load with a message instead of escaping to callers who
// test only the result.
template <typename Build, typename Bind, typename Weights>
bool runLoad(NetModelImpl* impl, Build build, Bind bind, const Weights& weights) {
  if (impl == nullptr) {
    MVR_LOG(kNetmodelUnit, "The model has no backend.\n");
    return false;
  }
  // One load per model: a second build would add its layers to those already there.
  if (impl->loaded()) {
    MVR_LOG(kNetmodelUnit, "The model is already loaded.\n");
    return false;
  }
  try {
    if (!build()) return false;
    // The order is binding: the weight counts are noted before shape inference, which checks them
    // against what the layers need, and input shapes are applied before the layer shapes derived
    // from them.
    impl->noteGivenWeights(weights);
    impl->applyInputShapes();
    impl->inferAllShapes();
    // Binding compares weight counts that follow from the inferred shapes, so it cannot move above
    // inferAllShapes(); preparation in turn works on bound weights.
    if (!bind()) return false;
    impl->prepareAll();
    impl->collectOutputs();
    return true;
  } catch (const check_error& e) {
    MVR_LOG(kNetmodelUnit, "Load failed: %s\n", getStatusName(e.status()));
  } catch (const insufficient_memory& e) {
    MVR_LOG(kNetmodelUnit, "Load failed: out of memory (%zu bytes)\n", e.bytes());
  }
  return false;
}

}  // namespace

bool NetModel::loadFromProtobuf(const caffe::NetParameter& structure,
                                const caffe::NetParameter& weights) {
  // The lambdas dereference this pointer only after runLoad has tested it for null.
  NetModelImpl* impl = impl_;
  return runLoad(
      impl, [&] { return impl->buildFromProtobuf(structure); },
      [&] { return impl->bindWeightsFromProtobuf(weights); }, weights);
}

bool NetModel::loadFromText(PrototxtNode description, const WeightMap& weights) {
  NetModelImpl* impl = impl_;
  return runLoad(
      impl, [&] { return impl->buildFromText(description); },
      [&] { return impl->bindWeightsFromMap(weights); }, weights);
}

bool NetModel::loadFromResources(InputStream& text, InputStream& weights) {
  // Passes the null on just to get the message and the false result; neither stream is read.
  if (impl_ == nullptr)
    return runLoad(impl_, [] { return false; }, [] { return false; }, WeightMap());
  PrototxtMap description;
  if (!parsePrototxt(description, text)) {
    MVR_LOG(kNetmodelUnit, "Cannot parse the model description.\n");
    return false;
  }
  WeightMap map;
  if (!readWeightFile(weights, map)) {
    MVR_LOG(kNetmodelUnit, "Cannot read the weight file.\n");
    return false;
  }
  // The layers copy their weights at the bind; the file's copy goes right
  // after it, so the algorithm choice and the weight conversion that follow
  // never see three copies of the weights at once.
  NetModelImpl* impl = impl_;
  // The node refers to the local description, which therefore has to outlive the build.
  const PrototxtNode root(&description);
  return runLoad(
      impl, [&] { return impl->buildFromText(root); },
      [&] {
        const bool bound = impl->bindWeightsFromMap(map);
        // Swapping with a temporary frees the contents at the end of this statement. The map is
        // empty from here on, so noteGivenWeights() must have read it earlier, as runLoad sees to.
        WeightMap().swap(map);
        return bound;
      },
      map);
}

bool NetModel::setInputShape(const std::string& name, size_t d0, size_t d1, size_t d2, size_t d3) {
  if (impl_ == nullptr) return false;
  // A second call for the same name replaces the first. The order is innermost first: d0 is the
  // width, d3 the batch size.
  impl_->inputShapesByName[name] = Dims4{d0, d1, d2, d3};
  return true;
}

bool NetModel::setInputShape(size_t index, size_t d0, size_t d1, size_t d2, size_t d3) {
  if (impl_ == nullptr) return false;
  impl_->inputShapesByIndex[index] = Dims4{d0, d1, d2, d3};
  return true;
}

bool NetModel::addName(const std::string& name) {
  if (impl_ == nullptr) return false;
  impl_->names.insert(name);
  return true;
}

size_t NetModel::getLayerCount() const { return impl_ != nullptr ? impl_->layers.size() : 0; }

LayerParameter* NetModel::getLayerParameter(size_t index) const {
  // The returned object still belongs to the model and dies with it.
  if (impl_ == nullptr || index >= impl_->layers.size()) return nullptr;
  return impl_->layers[index];
}

LayerParameter* NetModel::findLayerParameter(const std::string& name) const {
  if (impl_ == nullptr) return nullptr;
  // Linear search; of layers sharing a name the first one built is returned.
  for (LayerParameter* parameter : impl_->layers)
    if (parameter->name == name) return parameter;
  return nullptr;
}

ModelTensor* NetModel::findTensor(const std::string& name) const {
  if (impl_ == nullptr) return nullptr;
  for (ModelTensor* tensor : impl_->tensors)
    if (tensor->name == name) return tensor;
  return nullptr;
}

bool NetModel::setAlgorithmString(const std::string& text) {
  if (impl_ == nullptr) return false;
  impl_->algorithmString = text;
  return true;
}

bool NetModel::setAlgorithmMode(int mode) {
  if (impl_ == nullptr) return false;
  impl_->algorithmMode = mode;
  return true;
}

bool NetModel::setPresetAlgorithm(int algorithm) {
  if (impl_ == nullptr) return false;
  impl_->presetAlgorithm = algorithm;
  return true;
}

bool NetModel::setReleaseLoadedWeights(int release) {
  if (impl_ == nullptr) return false;
  impl_->releaseLoadedWeights = release;
  return true;
}

std::string NetModel::getAlgorithmString() const {
  return impl_ != nullptr ? impl_->getAlgorithmString() : std::string();
}

}  // namespace mvrwrapper
}  // namespace hpc
