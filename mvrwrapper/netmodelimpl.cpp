#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {

NetModelImpl::~NetModelImpl() = default;

void NetModelImpl::release() {
  for (LayerParameter* parameter : layers) delete parameter;
  for (ModelTensor* tensor : tensors) delete tensor;
  layers.clear();
  tensors.clear();
  inputs.clear();
  outputs.clear();
}

std::string NetModelImpl::getAlgorithmString() { return std::string(); }

void NetModelImpl::afterForward() {}

void NetModelImpl::readQuantParamsFromText(LayerParameter*, PrototxtNode) {}

void NetModelImpl::readQuantParamsFromMessage(LayerParameter*, const caffe::LayerParameter&) {}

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
  for (LayerParameter* parameter : layers) parameter->inferShapes();
}

void NetModelImpl::prepareAll() {
  for (LayerParameter* parameter : layers) parameter->prepare();
}

}  // namespace mvrwrapper
}  // namespace hpc
