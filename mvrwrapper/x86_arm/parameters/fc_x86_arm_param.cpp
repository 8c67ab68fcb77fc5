/*
 * Reads an inner product layer's parameters and weights, quantised ones included, and packs the
 * weights for the kernel library. The allocating and reading overrides run the base class first,
 * then the quantised helper on the same layer. prepare() needs the weights loaded, and it fills
 * the packed block that the destructor frees.
 */
#include "caffe/proto/caffe.pb.h"
#include "mvr_memory.h"
#include "mvr_op3_fc.h"
#include "mvrwrapper/netmodel_impl.h"
#include "mvrwrapper/x86_arm/layers/fc_x86_arm.h"
#include "mvrwrapper/x86_arm/quant_weights.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kFcX86ArmParamUnit = "mvrwrapper/x86_arm/parameters/fc_x86_arm_param";

}  // namespace

FCParameterX86_ARM::~FCParameterX86_ARM() { uniARMFree(packedWeights); }

QuantisedWeights FCParameterX86_ARM::quantised() {
  return QuantisedWeights{*this, weights, bias, "inner_product_param", kFcX86ArmParamUnit};
}

void FCParameterX86_ARM::allocWeights() {
  FCParameterBase::allocWeights();
  quantised().adoptBiasType();
}

void FCParameterX86_ARM::readFromText(PrototxtNode layer) {
  FCParameterBase::readFromText(layer);
  quantised().readFromText(layer);
}

void FCParameterX86_ARM::readFromMessage(const caffe::LayerParameter& layer) {
  FCParameterBase::readFromMessage(layer);
  quantised().readFromMessage(layer.inner_product_param().quantize_param());
}

void FCParameterX86_ARM::setWeights(const void* data) {
  // The helper gets the data first; the base class takes it only when the helper returns false.
  if (!quantised().setWeights(data, bias_term)) FCParameterBase::setWeights(data);
}

size_t FCParameterX86_ARM::workspaceSize() {
  size_t bytes = 0;
  // A failed size query counts as 0, which prepare() takes as nothing to pack.
  return mvr_fc_packed_weight_size(context, &weights.desc, &bytes) == 0 ? bytes : 0;
}

void FCParameterX86_ARM::prepare() {
  const size_t n = workspaceSize();
  uniARMFree(packedWeights);
  // Cleared before the early return and the throw below, so neither leaves a freed pointer for the
  // destructor to free again.
  packedWeights = nullptr;
  if (n == 0) return;
  void* block = nullptr;
  if (!uniARMMalloc(&block, n)) throwInsufficientMemory(kFcX86ArmParamUnit, __LINE__, n);
  packedWeights = static_cast<float*>(block);
  const int status = mvr_fc_pack_weights(context, &weights.desc,
                                         static_cast<const float*>(weights.getDataPtr()), packedWeights);
  if (status != 0) {
    // Nothing usable was written: keep the loaded weights and no packing.
    uniARMFree(packedWeights);
    packedWeights = nullptr;
    return;
  }
  // Released only after packing succeeded, since packing reads the loaded weights.
  if (releaseLoadedWeights != 0 && weights.getMemory() != nullptr) weights.getMemory()->release();
}

}  // namespace mvrwrapper
}  // namespace hpc
