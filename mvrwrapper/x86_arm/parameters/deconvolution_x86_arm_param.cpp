#include "mvrwrapper/x86_arm/layers/deconvolution_x86_arm.h"

#include <utility>

#include "mvr_conv2d.h"
#include "mvr_memory.h"
#include "mvr_op3_deconv.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kDeconvolutionX86ArmParamUnit = "mvrwrapper/x86_arm/parameters/deconvolution_x86_arm_param";

}  // namespace

DeconvolutionParameterX86_ARM::DeconvolutionParameterX86_ARM() {
  MVR_CHECK_STATUS(kDeconvolutionX86ArmParamUnit, mvr_conv_param_create(&productParam));
  MVR_CHECK_STATUS(kDeconvolutionX86ArmParamUnit, mvr_conv_param_init(productParam, 0, 0, 1, 1, 1, 1));
}

DeconvolutionParameterX86_ARM::~DeconvolutionParameterX86_ARM() {
  uniARMFree(productConverted);
  mvr_conv_param_destroy(productParam);
}

void DeconvolutionParameterX86_ARM::inferShapes() {
  bias.reshape(static_cast<size_t>(num_output));
  // Reserved once the shapes are accepted: a refused description reserves
  // nothing for its bias.
  DeconvolutionParameterBase::inferShapes();
  bias.allocMemory();
}

void DeconvolutionParameterX86_ARM::prepare() {
  if (group != 1)
    MVR_LOG(kDeconvolutionX86ArmParamUnit, "group is not supported for x86 & arm.\n");
  uniARMFree(productConverted);
  productConverted = nullptr;
  productBias.clear();
  // The product needs the tiling at the model's shapes, which then holds at
  // every input size (the output is the input times the kernel without an
  // output pad).
  if (bottoms.empty() || tops.empty() || context == nullptr || out_pad_h != 0 || out_pad_w != 0 ||
      mvr_deconv_tiles_output(kernelParam, &bottoms[0]->desc, &weights.desc, &tops[0]->desc) == 0)
    return;
  const auto* source = static_cast<const float*>(weights.getDataPtr());
  if (source == nullptr || weights.desc.data_type != FLOAT32 || bias.desc.data_type != FLOAT32) return;
  // Extents below 2^31 each, and C_out kH kW too (shapeTop).
  const uint64_t cIn = weights.dim(3), cOut = weights.dim(2), cells = weights.dim(0) * weights.dim(1);
  const uint64_t rows = cOut * cells;
  MVR_CHECK_STATUS(kDeconvolutionX86ArmParamUnit,
                   mvr_tensor_desc_init_4d(FLOAT32, 1, 1, cIn, rows, &productWeights));
  int64_t bytes = 0;
  if (mvr_conv2d_converted_weight_size(context, productParam, &productWeights, kProductAlgorithm, &bytes) != 0 ||
      bytes <= 0)
    return;
  std::vector<float> transposed(static_cast<size_t>(rows * cIn));
  std::vector<float> rowBias(static_cast<size_t>(rows));
  mvr_deconv_product_rows(source, static_cast<const float*>(bias.getDataPtr()), static_cast<int>(cIn),
                          static_cast<int>(cOut), static_cast<int>(cells), transposed.data(), rowBias.data());
  void* block = nullptr;
  if (!uniARMMalloc(&block, static_cast<size_t>(bytes)))
    throwInsufficientMemory(kDeconvolutionX86ArmParamUnit, __LINE__, static_cast<size_t>(bytes));
  const int status = mvr_conv2d_convert_weights(context, productParam, &productWeights, kProductAlgorithm,
                                                transposed.data(), nullptr, static_cast<float*>(block));
  if (status != 0) {
    // The general forward still runs the layer.
    MVR_LOG(kDeconvolutionX86ArmParamUnit, "converting the weights for the 1x1 product failed (%d).\n", status);
    uniARMFree(block);
    return;
  }
  productConverted = static_cast<float*>(block);
  productBias = std::move(rowBias);
}

}  // namespace mvrwrapper
}  // namespace hpc
