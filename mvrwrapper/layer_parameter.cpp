/*
 * Gives layer parameters defaults that suit a layer without weights: reading does nothing, sizes
 * are zero and the output takes the shape of the first input. Type and order come from the options
 * of the owning model. The two weight helpers at the end also go through the model, one to check
 * the supplied weights and one to attach storage.
 */
#include "mvrwrapper/layer_parameter.h"

#include "dz/assert.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {

LayerParameter::~LayerParameter() = default;

void LayerParameter::allocWeights() {}

void LayerParameter::readFromMessage(const caffe::LayerParameter&) {}

void LayerParameter::readFromText(PrototxtNode) {}

void LayerParameter::inferShapes() {
  if (bottoms.empty() || tops.empty() || tops[0] == bottoms[0]) return;
  tops[0]->copyShapeFrom(*bottoms[0]);
}

size_t LayerParameter::weightByteSize() { return 0; }

void LayerParameter::setWeights(const void*) {}

void LayerParameter::prepare() {}

size_t LayerParameter::workspaceSize() { return 0; }

std::string LayerParameter::algorithmText() { return "none"; }

void LayerParameter::setAuxValues(const std::vector<int64_t>&) {}

std::vector<int64_t> LayerParameter::auxValues() { return {}; }

// Falls back to 0 while no model is attached.
int LayerParameter::dataType() const { return model != nullptr ? model->options.dataType : 0; }

int LayerParameter::dataOrder() const { return model != nullptr ? model->options.dataOrder : 0; }

void LayerParameter::requireGivenWeights(const char* unit, int line) {
  const size_t needed = weightByteSize();
  // A parameter without a model passes unchecked. Otherwise the byte size computed from the shape
  // must be covered by the weights held under this name, or the call logs and throws.
  if (model == nullptr || model->weightsCover(name, needed)) return;
  logLine(stderr, unit, line, "Weights given for %s are fewer than its shape needs: %zu\n",
          name.c_str(), needed);
  throwCheckError(unit, line, MVR_INVALID_ARGUMENTS);
}

void LayerParameter::allocWeightTensor(Tensor& weight) {
  // Unlike the two getters above, this needs a model, because the storage comes from it.
  DZ_ASSERT(model != nullptr);
  weight.setDataType(dataType());
  weight.desc.order = static_cast<uint32_t>(dataOrder());
  weight.setMemory(model->createMemory(1), MT_OwnsMemory);
}

}  // namespace mvrwrapper
}  // namespace hpc
