#include "mvrwrapper/layers/bilinearsample_base.h"

#include "mvr_bilinear_sample_shape.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kBilinearsampleBaseUnit = "mvrwrapper/parameters/bilinearsample_base_param";
}  // namespace

void shapeBilinearSampleTop(const Tensor& grid, const Tensor& image, Tensor& top) {
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kBilinearsampleBaseUnit, mvr_bilinear_sample_output_shape(0, &image.desc, &ndims, dims));
  reshapeToDims(top, ndims, dims, kBilinearsampleBaseUnit);
  MVR_CHECK_STATUS(kBilinearsampleBaseUnit, mvr_bilinear_sample_check(&grid.desc, &image.desc, &top.desc));
}

void BilinearSampleParameterBase::inferShapes() {
  if (bottoms.size() < 2 || tops.empty()) throwCheckError(kBilinearsampleBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  requireOutOfPlace(*this, kBilinearsampleBaseUnit, __LINE__);
  shapeBilinearSampleTop(*bottoms[0], *bottoms[1], *tops[0]);
}

void BilinearSampleBase::reshape() {
  if (bottoms.size() < 2 || tops.empty()) throwCheckError(kBilinearsampleBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  shapeBilinearSampleTop(*bottoms[0], *bottoms[1], *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
