#include "mvrwrapper/layers/bgemm_base.h"

#include "mvr_bgemm_shape.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kBgemmBaseUnit = "mvrwrapper/parameters/bgemm_base_param";
}  // namespace

void shapeBGemmTop(const std::vector<const Tensor*>& list, Tensor& top) {
  std::vector<const mvr_tensor_desc*> descs;
  for (const Tensor* t : list) descs.push_back(&t->desc);
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kBgemmBaseUnit, mvr_bgemm_output_shape(descs.size(), descs.data(), &ndims, dims));
  reshapeToDims(top, ndims, dims, kBgemmBaseUnit);
  MVR_CHECK_STATUS(kBgemmBaseUnit, mvr_bgemm_check(descs.size(), descs.data(), &top.desc));
}

void BGemmParameterBase::inferShapes() {
  if (!tops.empty()) shapeBGemmTop(std::vector<const Tensor*>(bottoms.begin(), bottoms.end()), *tops[0]);
}

void BGemmBase::reshape() {
  if (!tops.empty()) shapeBGemmTop(std::vector<const Tensor*>(bottoms.begin(), bottoms.end()), *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
