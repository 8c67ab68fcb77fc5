#include "mvrwrapper/x86_arm/quant_weights.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "dz/saturate.h"
#include "mvrwrapper/netmodel_impl.h"
#include "mvrwrapper/x86_arm/quant_settings.h"

namespace hpc {
namespace mvrwrapper {

void setQuantisedWeights(Tensor& weights, Tensor& bias, bool biasTerm, const float* values,
                         float inputScale, const char* unit) {
  weights.setFloatMemoryData(values);
  if (!biasTerm) {
    bias.zeroMemory();
    return;
  }
  const float weightScale = weights.desc.quant.scale;
  if (!std::isfinite(weightScale) || !std::isfinite(inputScale) || weightScale == 0.0f ||
      inputScale == 0.0f) {
    logLine(stderr, unit, __LINE__, "Cannot scale the bias: weight scale %g, input scale %g\n",
            static_cast<double>(weightScale), static_cast<double>(inputScale));
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  const float* source = values + weights.elementCount();
  std::vector<int32_t> converted(bias.elementCount());
  for (size_t i = 0; i < converted.size(); ++i)
    converted[i] = dz::saturate_f32_to_i32(std::round(source[i] / weightScale / inputScale));
  bias.setMemoryData(converted.data());
}

void QuantisedWeights::adoptBiasType() const {
  if (weights.dataType() == UINT8) bias.setDataType(kInt32Type);
}

void QuantisedWeights::readFromText(PrototxtNode layer) const {
  PrototxtNode node, entry;
  layer.getChild(settingsKey, node);
  node.getChild("quantize_param", entry);
  applyQuantEntryFromText(weights, entry);
}

void QuantisedWeights::readFromMessage(const caffe::QuantizeParameter& entry) const {
  applyQuantEntryFromMessage(weights, entry);
}

bool QuantisedWeights::setWeights(const void* data, bool biasTerm) const {
  if (weights.dataType() != UINT8) return false;
  const float inputScale = owner.bottoms.empty() ? 0.0f : owner.bottoms[0]->desc.quant.scale;
  setQuantisedWeights(weights, bias, biasTerm, static_cast<const float*>(data), inputScale, unit);
  return true;
}

}  // namespace mvrwrapper
}  // namespace hpc
