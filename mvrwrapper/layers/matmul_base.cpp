/*
 * Reads the mode of a matrix product and shapes the top from two bottoms. The kernel library
 * computes the shape, so the rules for each mode are kept there.
 */
#include "mvrwrapper/layers/matmul_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_matmul_shape.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kMatmulBaseUnit = "mvrwrapper/layers/matmul_base";
}  // namespace

void MatMulParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::MatMulParameter& m = layer.matmul_param();
  // A message without a mode gets 1.
  mode = m.has_mode() ? m.mode() : 1;
}

void MatMulParameterBase::readFromText(PrototxtNode layer) {
  settingsBlock(layer, "matmul_param").getInt("mode", mode);
}

void MatMulBase::reshape() {
  // Comes first because both bottoms and the top are dereferenced below without further tests.
  if (bottoms.size() < 2 || tops.empty()) throwCheckError(kMatmulBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  const int32_t mode = static_cast<const MatMulParameterBase*>(param)->mode;
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kMatmulBaseUnit, mvr_matmul_output_shape(mode, &bottoms[0]->desc, &bottoms[1]->desc, &ndims, dims));
  reshapeToDims(*tops[0], ndims, dims, kMatmulBaseUnit);
  // The check takes the top's descriptor, so the computed shape has to be applied before it.
  MVR_CHECK_STATUS(kMatmulBaseUnit, mvr_matmul_check(mode, &bottoms[0]->desc, &bottoms[1]->desc, &tops[0]->desc));
  reshapeToDims(*tops[0], ndims, dims, kMatmulBaseUnit);
}

}  // namespace mvrwrapper
}  // namespace hpc
