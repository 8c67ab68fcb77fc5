// Network model built from the structure and weights messages.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "model_build.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kNetmodelimplPbUnit = "mvrwrapper/netmodelimpl.pb";

// These types carry no computation and only declare net inputs.
bool isDataLayer(const std::string& type) { return type == "MemoryData" || type == "Data"; }

// Dims of a data layer come as unsigned fields; a negative number written
// into one reads back above the signed range.
bool dataDim(ModelBuild& build, uint32_t value, const std::string& name, size_t& out) {
  // For example 4294967295 turns into -1 and is refused by checkDim, while 224 stays 224.
  const long long asSigned = static_cast<int32_t>(value);
  if (!build.checkDim(asSigned, name)) return false;
  out = value;
  return true;
}

}  // namespace

// Follows the same steps as buildFromText: inputs first, then layers in message order, then
// commit(), which is reached only if nothing was refused.
bool NetModelImpl::buildFromProtobuf(const caffe::NetParameter& net) {
  ModelBuild build(*this, kNetmodelimplPbUnit);
  const int nIn = net.input_size();
  const int nDim = net.input_dim_size();
  const int nShape = net.input_shape_size();
  if (nDim > 0 && nShape > 0) {
    MVR_LOG(kNetmodelimplPbUnit, "You cannot specify \"input_dim\" and \"input_shape\" at one time.\n");
    return false;
  }
  // Widened to 64 bits so that four times the input count cannot overflow an int. Unlike in the
  // text build, input names without any dims are not refused by this test.
  if (nDim > 0 && static_cast<int64_t>(nDim) != 4 * static_cast<int64_t>(nIn)) {
    MVR_LOG(kNetmodelimplPbUnit, "input_size: %d, input_dim_size: %d\n", nIn, nDim);
    return false;
  }
  if (nDim == 0 && nShape > 0 && nShape != nIn) {
    MVR_LOG(kNetmodelimplPbUnit, "input size and input shape do not equal.\n");
    return false;
  }
  if (nDim > 0) {
    for (int i = 0; i < nIn; ++i) {
      Dims4 dims;
      // Reverses the order: 1, 3, 224, 200 in the message is stored as {200, 224, 3, 1}.
      for (int k = 0; k < 4; ++k) {
        const int32_t v = net.input_dim(4 * i + k);
        if (!build.checkDim(v, net.input(i))) return false;
        dims[3 - k] = static_cast<size_t>(v);
      }
      if (!build.addInput(net.input(i), dims, "Duplicate input specified: %s\n")) return false;
    }
  }
  for (int i = 0; i < nShape && nDim == 0; ++i) {
    const caffe::BlobShape& shape = net.input_shape(i);
    const int n = shape.dim_size();
    if (n < 1 || n > 4) {
      MVR_LOG(kNetmodelimplPbUnit, "Invalid dim size: %d of shape.\n", n);
      return false;
    }
    // Outermost first: (a, b, c) is (d0..d3) = (1, c, b, a).
    Dims4 dims{1, 1, 1, 1};
    // Positions the message does not list keep their 1, so (10, 20) gives {1, 1, 20, 10}.
    for (int k = 0; k < n; ++k) {
      const int64_t v = shape.dim(k);
      if (!build.checkDim(v, net.input(i))) return false;
      dims[3 - k] = static_cast<size_t>(v);
    }
    if (!build.addInput(net.input(i), dims, "Duplicate input specified: %s\n")) return false;
  }

  for (const caffe::LayerParameter& layer : net.layer()) {
    if (isDataLayer(layer.type())) {
      const caffe::MemoryDataParameter& p = layer.memory_data_param();
      Dims4 dims;
      if (!dataDim(build, p.width(), layer.name(), dims[0]) ||
          !dataDim(build, p.height(), layer.name(), dims[1]) ||
          !dataDim(build, p.channels(), layer.name(), dims[2]) ||
          !dataDim(build, p.batch_size(), layer.name(), dims[3]))
        return false;
      // All tops of the data layer share one set of dims, and a name already in use as an input
      // ends the build.
      for (const std::string& top : layer.top())
        if (!build.addInput(top, dims, "Duplicated input specified: %s.\n")) return false;
      continue;
    }
    LayerParameter* parameter = build.addParameter(layer.type(), layer.name());
    if (parameter == nullptr) {
      MVR_LOG(kNetmodelimplPbUnit, "layer type is not registered, which type and name are %s, %s\n",
              layer.type().c_str(), layer.name().c_str());
      return false;
    }
    // Bottoms come before tops here too, so a layer naming one blob as both reads what an earlier
    // layer or input provided.
    for (const std::string& bottom : layer.bottom())
      if (!build.bindBottom(parameter, bottom, "Inexistent bottom blob: %s\n")) return false;
    for (const std::string& top : layer.top())
      if (!build.bindTop(parameter, top)) return false;
    readQuantParamsFromMessage(parameter, layer);
    // Creates the weight tensors before any shape is known; inferAllShapes() sizes them later.
    parameter->allocWeights();
    parameter->readFromMessage(layer);
  }
  build.commit();
  return true;
}

void NetModelImpl::noteGivenWeights(const caffe::NetParameter& weights) {
  // Of layers sharing a name the largest counts: binding takes the first or,
  // for converted weights, the last non-empty one.
  givenWeights_.clear();
  for (const caffe::LayerParameter& layer : weights.layer()) {
    size_t n = 0;
    // A layer's blobs are counted together, as binding joins them: 36864 weights and 128 biases
    // make 36992.
    for (const caffe::BlobProto& blob : layer.blobs()) n += static_cast<size_t>(blob.data_size());
    // The first access creates the entry with 0, so the maximum below also works for a name not
    // seen before.
    size_t& given = givenWeights_[layer.name()];
    given = std::max(given, n);
  }
  givenWeightsKnown_ = true;
}

// Float weights go to the layers directly from the message. Any other data type first gathers them
// in a map, because bindWeightsFromMap() does the conversion.
bool NetModelImpl::bindWeightsFromProtobuf(const caffe::NetParameter& weights) {
  if (options.dataType != FLOAT32) {
    WeightMap map;
    for (const caffe::LayerParameter& layer : weights.layer()) {
      std::vector<float> values;
      for (const caffe::BlobProto& blob : layer.blobs())
        values.insert(values.end(), blob.data().begin(), blob.data().end());
      // Skipping layers without values keeps an empty one from replacing the weights of an earlier
      // layer of the same name; among non-empty ones the last wins.
      if (!values.empty()) map[layer.name()] = std::move(values);
    }
    return bindWeightsFromMap(map);
  }
  for (LayerParameter* parameter : layers) {
    // Counted in float values, like the blob sizes it is compared with. It depends on the shapes,
    // which must have been inferred by now.
    const size_t n = parameter->weightByteSize();
    if (n == 0) continue;
    const caffe::LayerParameter* found = nullptr;
    for (const caffe::LayerParameter& layer : weights.layer()) {
      if (layer.name() == parameter->name) {
        found = &layer;
        // The first layer of that name is taken, even if a later one would fit the size better.
        break;
      }
    }
    if (found == nullptr) {
      MVR_LOG(kNetmodelimplPbUnit, "Model not found, but required: %zu %s\n", n, parameter->name.c_str());
      return false;
    }
    // A single blob already lies in one contiguous block, so its storage is passed on without a
    // temporary copy.
    if (found->blobs_size() == 1) {
      const caffe::BlobProto& blob = found->blobs(0);
      if (static_cast<size_t>(blob.data_size()) != n) {
        MVR_LOG(kNetmodelimplPbUnit, "Model given: %d, but required: %zu %s\n", blob.data_size(), n,
                parameter->name.c_str());
        return false;
      }
      parameter->setWeights(blob.data().data());
      continue;
    }
    // setWeights() takes one pointer, so several blobs are joined in message order, weights ahead
    // of bias. A layer with no blobs ends up here as well and fails the size test, since n is not
    // 0.
    std::vector<float> values;
    for (const caffe::BlobProto& blob : found->blobs())
      values.insert(values.end(), blob.data().begin(), blob.data().end());
    if (values.size() != n) {
      MVR_LOG(kNetmodelimplPbUnit, "Model given: %zu, but required: %zu %s\n", values.size(), n,
              parameter->name.c_str());
      return false;
    }
    // The joined values die with this iteration, so the layer must copy them now.
    parameter->setWeights(values.data());
  }
  return true;
}

}  // namespace mvrwrapper
}  // namespace hpc
