#include "mvrwrapper/layers/exchange.h"

#include "mvr_kernels.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kExchangeParamUnit = "mvrwrapper/parameters/exchange_base_param";
constexpr const char* kExchangeLayerUnit = "mvrwrapper/layers/exchange_base";
constexpr const char* kExchangeCpuUnit = "mvrwrapper/x86_arm/layers/exchange_x86_arm";

void exchangeShape(const char* unit, const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops) {
  MVR_REQUIRE_COUNTS(unit, bottoms, 1, 1, tops, 1, 1);
  MVR_REQUIRE(unit, tops[0] != bottoms[0], MVR_INVALID_ARGUMENTS);
  size_t ndims = 4, dims[4] = {1, 1, 1, 1};
  MVR_CHECK_STATUS(unit, mvr_exchange_output_shape(&bottoms[0]->desc, &ndims, dims));
  reshapeTo(*tops[0], dims);
  MVR_CHECK_STATUS(unit, mvr_exchange_check(&bottoms[0]->desc, &tops[0]->desc));
}

}  // namespace

void ExchangeParameterBase::inferShapes() { exchangeShape(kExchangeParamUnit, asTensors(bottoms), asTensors(tops)); }

void ExchangeBase::reshape() { exchangeShape(kExchangeLayerUnit, bottoms, tops); }

void ExchangeX86_ARM::check() {
  MVR_CHECK_STATUS(kExchangeCpuUnit, mvr_exchange_forward_check(param->context, &bottoms[0]->desc, &tops[0]->desc));
}

void ExchangeExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kExchangeCpuUnit, mvr_exchange_forward(context, bottomDesc, bottomData, topDesc, topData));
}

Executor* ExchangeX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<ExchangeExecutorX86_ARM>(existing);
  e->capture(*this);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
