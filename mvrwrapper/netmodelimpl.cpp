/*
 * Turns a text description into layers and tensors, shapes them, binds their weights and finds the
 * net's outputs. The build fills the layer and tensor lists in file order; every later pass walks
 * those lists, so shapes flow from the inputs through each layer to the next. Weight sizes are
 * known only after shape inference, which is why binding is a separate later step. The object owns
 * its layers and tensors through raw pointers, and release() is what frees them.
 */
#include "mvrwrapper/netmodel_impl.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "model_build.h"
#include "mvr_convert.h"
#include "mvrwrapper/net.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kNetmodelimplUnit = "mvrwrapper/netmodelimpl";

// Value `index` of `key` as a dim: 1 when missing; false (with a message)
// for a value that does not convert or is negative.
bool textDim(ModelBuild& build, PrototxtNode node, const std::string& key, size_t index,
             const std::string& name, size_t& out) {
  if (node.count(key) <= index) {
    out = 1;
    return true;
  }
  // The -1 stays when the text does not convert, so checkDim refuses a malformed value and a
  // negative one in the same way.
  long long value = -1;
  int64_t parsed;
  if (node.getInt64(key, index, parsed)) value = parsed;
  else MVR_LOG(kNetmodelimplUnit, "Invalid %s of %s.\n", key.c_str(), name.c_str());
  if (!build.checkDim(value, name)) return false;
  out = static_cast<size_t>(value);
  return true;
}

}  // namespace

// Frees no layers or tensors; the owner calls release() first.
NetModelImpl::~NetModelImpl() = default;

// The outputs are borrowed from the tensor list, so inputs and outputs are just cleared, not
// deleted. Emptying all the lists keeps a repeated call from deleting twice.
void NetModelImpl::release() {
  for (LayerParameter* parameter : layers) delete parameter;
  for (ModelTensor* tensor : tensors) delete tensor;
  layers.clear();
  tensors.clear();
  inputs.clear();
  outputs.clear();
}

SubNet* NetModelImpl::createSubNet() { return new SubNet(); }

std::string NetModelImpl::getAlgorithmString() { return std::string(); }

void NetModelImpl::afterForward() {}

void NetModelImpl::forwardRunning(bool) {}

// Runs the whole range as a single call on the calling thread, so 10 units give body(0, 10). With
// zero or negative units the body is not called at all.
void NetModelImpl::splitWork(int64_t units, int64_t,
                             const std::function<void(int64_t, int64_t)>& body) {
  if (units > 0) body(0, units);
}

void NetModelImpl::readQuantParamsFromText(LayerParameter*, PrototxtNode) {}

void NetModelImpl::readQuantParamsFromMessage(LayerParameter*, const caffe::LayerParameter&) {}

// A shape given by name wins over one given by position. Inputs with neither keep the shape from
// the description, and entries that match no input have no effect.
void NetModelImpl::applyInputShapes() {
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto byName = inputShapesByName.find(inputs[i]->name);
    if (byName != inputShapesByName.end()) {
      inputs[i]->reshape(byName->second.data());
      continue;
    }
    const auto byIndex = inputShapesByIndex.find(i);
    if (byIndex != inputShapesByIndex.end()) inputs[i]->reshape(byIndex->second.data());
  }
}

void NetModelImpl::inferAllShapes() {
  // The counts are taken before any layer runs, since a layer working in place can reshape the
  // input tensor itself.
  std::vector<size_t> inputCounts;
  for (const ModelTensor* input : inputs) inputCounts.push_back(input->elementCount());
  // Runs in build order, because a layer derives its shapes from bottoms that earlier layers have
  // already shaped.
  for (LayerParameter* parameter : layers) parameter->inferShapes();
  // A layer written in place of a net input with a top of another size
  // would leave the caller an input of the top's shape, shaped again on every
  // preparation (a slice in place of its input lost part of it).
  for (size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i]->elementCount() != inputCounts[i]) {
      MVR_LOG(kNetmodelimplUnit, "The input %s holds %zu values, but a layer written in place of it shapes it to %zu.\n",
              inputs[i]->name.c_str(), inputCounts[i], inputs[i]->elementCount());
      throwCheckError(kNetmodelimplUnit, __LINE__, MVR_INVALID_ARGUMENTS);
    }
}

void NetModelImpl::prepareAll() {
  for (LayerParameter* parameter : layers) parameter->prepare();
}

// Fails on the first bad entry with a message. commit() is reached only when every input and layer
// has been accepted.
bool NetModelImpl::buildFromText(PrototxtNode description) {
  const std::vector<PrototxtValue>* layerValues = description.findValues("layer");
  if (layerValues == nullptr) return false;
  ModelBuild build(*this, kNetmodelimplUnit);
  const size_t nIn = description.count("input");
  const size_t nDim = description.count("input_dim");
  const size_t nShape = description.count("input_shape");
  if (nDim > 0 && nShape > 0) {
    MVR_LOG(kNetmodelimplUnit, "You cannot specify \"input_dim\" and \"input_shape\" at one time.\n");
    return false;
  }
  // Each input needs four dims when no input_shape is given: 2 inputs with 4 values fail as 8 !=
  // 4. Zero of both passes, for nets whose inputs come from data layers.
  if (4 * nIn != nDim && nShape == 0) {
    MVR_LOG(kNetmodelimplUnit, "input_size: %zu, input_dim_size: %zu\n", nIn, nDim);
    return false;
  }
  if (nDim > 0) {
    for (size_t i = 0; i < nIn; ++i) {
      std::string name;
      description.getString("input", i, name);
      Dims4 dims;
      // The text lists dims outermost first and Dims4 holds them innermost first, so 1, 3, 224,
      // 200 becomes {200, 224, 3, 1}. The values of input i start at 4 * i.
      for (size_t k = 0; k < 4; ++k)
        if (!textDim(build, description, "input_dim", 4 * i + k, name, dims[3 - k])) return false;
      if (!build.addInput(name, dims, "Duplicate input specified: %s\n")) return false;
    }
  }
  for (size_t i = 0; i < nShape; ++i) {
    std::string name;
    PrototxtNode shape;
    if (!description.getString("input", i, name) || !description.getChild("input_shape", i, shape)) {
      MVR_LOG(kNetmodelimplUnit, "input size and input shape do not equal.\n");
      return false;
    }
    Dims4 dims;
    // Missing trailing dims become 1: a shape with the single dim 10 gives {1, 1, 1, 10}.
    for (size_t k = 0; k < 4; ++k)
      if (!textDim(build, shape, "dim", k, name, dims[3 - k])) return false;
    if (!build.addInput(name, dims, "Duplicate input specified: %s\n")) return false;
  }

  for (const PrototxtValue& value : *layerValues) {
    if (!value.isMap()) {
      MVR_LOG(kNetmodelimplUnit, "layer is not a map type\n");
      return false;
    }
    const PrototxtNode layer(value.map());
    std::string type, name;
    if (!layer.getString("type", type) || !layer.getString("name", name)) {
      MVR_LOG(kNetmodelimplUnit, "A layer needs a \"type\" and a \"name\".\n");
      return false;
    }
    // A data layer yields no parameter; each of its tops becomes a net input, all with the same
    // dims.
    if (type == "MemoryData" || type == "Data") {
      PrototxtNode data;
      layer.getChild("memory_data_param", data);
      Dims4 dims;
      if (!textDim(build, data, "width", 0, name, dims[0]) ||
          !textDim(build, data, "height", 0, name, dims[1]) ||
          !textDim(build, data, "channels", 0, name, dims[2]) ||
          !textDim(build, data, "batch_size", 0, name, dims[3]))
        return false;
      for (size_t k = 0; k < layer.count("top"); ++k) {
        std::string top;
        layer.getString("top", k, top);
        if (!build.addInput(top, dims, "Duplicate input specified: %s\n")) return false;
      }
      continue;
    }
    LayerParameter* parameter = build.addParameter(type, name);
    if (parameter == nullptr) {
      MVR_LOG(kNetmodelimplUnit, "layer type is not registered: %s %s\n", type.c_str(), name.c_str());
      return false;
    }
    // Bottoms are bound before tops, so that a layer cannot take its own top for the source of its
    // bottom. Layers must also be listed after those whose outputs they read.
    for (size_t k = 0; k < layer.count("bottom"); ++k) {
      std::string bottom;
      layer.getString("bottom", k, bottom);
      if (!build.bindBottom(parameter, bottom,
                            "A bottom blob must be an output of another layer or input of net.\n"))
        return false;
    }
    for (size_t k = 0; k < layer.count("top"); ++k) {
      std::string top;
      layer.getString("top", k, top);
      if (!build.bindTop(parameter, top)) return false;
    }
    readQuantParamsFromText(parameter, layer);
    // No sizes are known yet: input shapes set by the caller are applied after the build, and the
    // layer shapes follow from them.
    parameter->allocWeights();
    parameter->readFromText(layer);
  }
  build.commit();
  return true;
}

// Works in two passes: first every layer's weights are found and measured, then they are handed
// out. A missing or wrongly sized entry thus fails before any layer has received weights.
bool NetModelImpl::bindWeightsFromMap(const WeightMap& weights) {
  std::vector<std::pair<LayerParameter*, const std::vector<float>*>> bound;
  size_t total = 0;
  for (LayerParameter* parameter : layers) {
    // Despite the method's name this is compared with a number of float values, not bytes. Layers
    // without weights give 0 and need no entry.
    const size_t n = parameter->weightByteSize();
    if (n == 0) continue;
    const auto it = weights.find(parameter->name);
    if (it == weights.end()) {
      MVR_LOG(kNetmodelimplUnit, "Model not found, but required: %zu %s\n", n, parameter->name.c_str());
      return false;
    }
    if (it->second.size() != n) {
      MVR_LOG(kNetmodelimplUnit, "Model given: %zu, but required: %zu %s\n", it->second.size(), n,
              parameter->name.c_str());
      return false;
    }
    // Points into the caller's map, which must stay unchanged until this method returns.
    bound.emplace_back(parameter, &it->second);
    total += n;
  }
  switch (options.dataType) {
    case FLOAT32:
      for (const auto& b : bound) b.first->setWeights(b.second->data());
      return true;
    case FLOAT16: {
      // One conversion over all weights, handed out slice by slice.
      std::vector<float> all;
      all.reserve(total);
      // The slices are joined in the order of `bound`, and the same order is used to hand them
      // out: layers of 100 and 20 values start at offsets 0 and 100.
      for (const auto& b : bound) all.insert(all.end(), b.second->begin(), b.second->end());
      std::vector<uint16_t> halves(total);
      mvr_convert_f32_to_f16(all.data(), halves.data(), total);
      size_t at = 0;
      for (const auto& b : bound) {
        // The half-precision buffer is local, so setWeights() has to copy from it.
        b.first->setWeights(halves.data() + at);
        at += b.second->size();
      }
      return true;
    }
    case UINT8:
      // No parameter class takes quantised weights on this path.
      return true;
    default:
      MVR_LOG(kNetmodelimplUnit, "Unsupported data type of weights: %d\n", options.dataType);
      return false;
  }
}

// Keeps only the number of values per layer, for weightsCover() to use during shape inference.
void NetModelImpl::noteGivenWeights(const WeightMap& weights) {
  givenWeights_.clear();
  for (const auto& entry : weights) givenWeights_[entry.first] = entry.second.size();
  givenWeightsKnown_ = true;
}

// Answers yes when no weights were noted or none are needed. More values than needed also pass
// here; the exact match is demanded at the bind. With 36992 needed and 36864 given the answer is
// no.
bool NetModelImpl::weightsCover(const std::string& layer, size_t count) const {
  if (!givenWeightsKnown_ || count == 0) return true;
  const auto it = givenWeights_.find(layer);
  return it != givenWeights_.end() && it->second >= count;
}

void NetModelImpl::collectOutputs() {
  std::set<std::string> readLater;
  std::set<std::string> found;
  // Walks backwards, so readLater holds the names that later layers read; a top not among them is
  // an output.
  for (size_t i = layers.size(); i-- > 0;) {
    for (ModelTensor* top : layers[i]->tops)
      if (readLater.count(top->name) == 0) found.insert(top->name);
    // Added after the tops are tested. A last layer that works in place, a -> a, therefore still
    // yields a as an output.
    for (ModelTensor* bottom : layers[i]->bottoms) readLater.insert(bottom->name);
  }
  std::vector<ModelTensor*> sorted;
  for (ModelTensor* tensor : tensors)
    if (found.count(tensor->name) != 0) sorted.push_back(tensor);
  // Sorting by name makes the order of outputs independent of the order of the layers.
  std::sort(sorted.begin(), sorted.end(),
            [](const ModelTensor* a, const ModelTensor* b) { return a->name < b->name; });
  outputs.insert(outputs.end(), sorted.begin(), sorted.end());
}

}  // namespace mvrwrapper
}  // namespace hpc
