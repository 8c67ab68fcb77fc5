/*
 * Runs a deconvolution in one of two ways. Where the output consists of tiles, checkProduct() sets
 * up a convolution whose result planes are then placed as tiles in the top; otherwise the general
 * mvr_deconv kernel does the work. check() makes the choice and sizes the workspace for it,
 * createExecutor() carries the choice over as a null or set product pointer, and forward()
 * branches on that.
 */
#include "mvrwrapper/x86_arm/layers/deconvolution_x86_arm.h"

#include "mvr_conv2d.h"
#include "mvr_op3_deconv.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kDeconvolutionX86ArmUnit = "mvrwrapper/x86_arm/layers/deconvolution_x86_arm";

}  // namespace

void DeconvolutionX86_ARM::check() {
  auto* p = static_cast<DeconvolutionParameterX86_ARM*>(param);
  // The kernel writes floats; a top of another type would be overrun.
  if (tops[0]->dataType() != FLOAT32) throwCheckError(kDeconvolutionX86ArmUnit, __LINE__, MVR_NOT_SUPPORTED);
  // checkProduct() has already set workspaceSize when it returns true; the query below would
  // overwrite it.
  if (checkProduct()) return;
  size_t bytes = 0;
  // p->algorithm is passed by address here and copied by createExecutor(), so this call must come
  // first.
  MVR_CHECK_STATUS(kDeconvolutionX86ArmUnit, mvr_deconv_workspace_size(p->context, &bottoms[0]->desc, &p->weights.desc,
                                                    &tops[0]->desc, p->kernelParam, -1, &p->algorithm,
                                                    &bytes));
  workspaceSize = bytes;
}

// Returns true once the convolution is known to work for the current shapes. A false result is no
// error: check() falls back to the general kernel.
bool DeconvolutionX86_ARM::checkProduct() {
  // Cleared first because an earlier check at other shapes may have set it, and the early returns
  // below leave it alone.
  product_ = false;
  const auto* p = static_cast<const DeconvolutionParameterX86_ARM*>(param);
  const mvr_tensor_desc& in = bottoms[0]->desc;
  if (p->productConverted == nullptr ||
      mvr_deconv_tiles_output(p->kernelParam, &in, &p->weights.desc, &tops[0]->desc) == 0)
    return false;
  // One image at a time: the planes take what the general forward's column
  // buffer takes.
  if (mvr_tensor_desc_init_4d(in.data_type, in.dims[0], in.dims[1], in.dims[2], 1, &productInput_) != 0 ||
      mvr_tensor_desc_init_4d(FLOAT32, in.dims[0], in.dims[1], p->productWeights.dims[3], 1, &productOutput_) != 0)
    return false;
  int64_t bytes = 0;
  const int32_t algorithm = DeconvolutionParameterX86_ARM::kProductAlgorithm;
  if (mvr_conv2d_check_algorithm(p->context, &productInput_, &p->productWeights, &productOutput_, p->productParam,
                                 &algorithm, &bytes) != 0)
    return false;
  // The workspace holds the convolution's own scratch first and the result planes after it. The
  // scratch size is rounded up to a multiple of 64, so 100 bytes put the planes at (100 + 63) / 64
  // * 64 = 128.
  planesOffset_ = (static_cast<size_t>(bytes) + 63) / 64 * 64;
  workspaceSize = planesOffset_ + sizeof(float) * static_cast<size_t>(productOutput_.count);
  product_ = true;
  return true;
}

Executor* DeconvolutionX86_ARM::createExecutor(Executor* existing) {
  auto* p = static_cast<DeconvolutionParameterX86_ARM*>(param);
  auto* e = existing != nullptr ? static_cast<DeconvolutionExecutorX86_ARM*>(existing)
                                : new DeconvolutionExecutorX86_ARM();
  e->context = p->context;
  e->bottom = &bottoms[0]->desc;
  e->bottomData = static_cast<const float*>(bottoms[0]->getDataPtr());
  e->weights = &p->weights.desc;
  e->weightData = static_cast<const float*>(p->weights.getDataPtr());
  e->bias = &p->bias.desc;
  e->biasData = static_cast<const float*>(p->bias.getDataPtr());
  e->kernelParam = p->kernelParam;
  e->algorithm = p->algorithm;
  e->workspaceBytes = workspaceSize;
  e->workspace = workspace;
  e->top = &tops[0]->desc;
  e->topData = static_cast<float*>(tops[0]->getDataPtr());
  // The executor borrows the parameter here and the layer's two descriptors below, so both objects
  // must stay alive while it runs.
  e->product = product_ ? p : nullptr;
  e->productInput = &productInput_;
  e->productOutput = &productOutput_;
  e->planesOffset = planesOffset_;
  return e;
}

void DeconvolutionExecutorX86_ARM::forward() {
  if (product != nullptr) {
    // planesOffset counts bytes, hence the step through char*.
    float* planes = reinterpret_cast<float*>(static_cast<char*>(workspace) + planesOffset);
    const size_t in = static_cast<size_t>(productInput->count), out = static_cast<size_t>(productOutput->count);
    // The descriptors cover a batch of 1, so the loop walks the images itself. They share the
    // workspace, so the planes of one image must be placed before the next convolution overwrites
    // them.
    for (uint64_t n = 0; n < bottom->dims[3]; ++n) {
      // The plain weight data is null because the converted weights are passed instead.
      MVR_CHECK_STATUS(kDeconvolutionX86ArmUnit,
                       mvr_conv2d_forward(context, productInput, bottomData + n * in, &product->productWeights,
                                          nullptr, nullptr, product->productBias.data(), product->productParam,
                                          DeconvolutionParameterX86_ARM::kProductAlgorithm, workspace, product->productConverted, productOutput,
                                          planes));
      // Placing tiles rearranges the planes' values, so an image takes out floats in the top as
      // well, and image n starts at n * out.
      MVR_CHECK_STATUS(kDeconvolutionX86ArmUnit,
                       mvr_deconv_place_tiles(context, planes, static_cast<int>(weights->dims[2]),
                                              static_cast<int>(bottom->dims[1]), static_cast<int>(bottom->dims[0]),
                                              static_cast<int>(weights->dims[1]), static_cast<int>(weights->dims[0]),
                                              topData + n * out));
    }
    return;
  }
  const float alpha = 1.0f, beta = 0.0f;
  MVR_CHECK_STATUS(kDeconvolutionX86ArmUnit, mvr_deconv_forward(context, &alpha, bottom, bottomData, weights, weightData, bias,
                                             biasData, kernelParam, algorithm, workspaceBytes, workspace,
                                             &beta, top, topData));
}

}  // namespace mvrwrapper
}  // namespace hpc
