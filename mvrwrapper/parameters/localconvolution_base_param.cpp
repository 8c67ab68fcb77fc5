#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/parameters/conv_settings.h"
#include "mvrwrapper/layers/localconvolution_base.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kLocalconvolutionBaseParamUnit = "mvrwrapper/parameters/localconvolution_base_param";

}  // namespace

LocalConvolutionParameterBase::LocalConvolutionParameterBase() {
  MVR_CHECK_STATUS(kLocalconvolutionBaseParamUnit, mvr_local_conv_param_create(&kernelParam));
}

LocalConvolutionParameterBase::~LocalConvolutionParameterBase() {
  mvr_local_conv_param_destroy(kernelParam);
}

void LocalConvolutionParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("convolution_param", node);
  int32_t kernel = 0, stride1 = 1, stride2 = 1, pad = 0;
  bool bias = false;
  readConvSize(node, "kernel_size", kernel, kLocalconvolutionBaseParamUnit);
  readConvSize(node, "stride_1", stride1, kLocalconvolutionBaseParamUnit);
  readConvSize(node, "stride_2", stride2, kLocalconvolutionBaseParamUnit);
  readConvSize(node, "pad", pad, kLocalconvolutionBaseParamUnit);
  node.getBool("bias", bias);
  MVR_CHECK_STATUS(kLocalconvolutionBaseParamUnit, mvr_local_conv_param_init(kernelParam, bias ? 1 : 0, kernel, stride1, stride2, pad));
}

void LocalConvolutionParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ConvolutionParameter& p = layer.convolution_param();
  const int32_t stride = checkedConvSize(p.stride(), kLocalconvolutionBaseParamUnit);
  MVR_CHECK_STATUS(kLocalconvolutionBaseParamUnit, mvr_local_conv_param_init(kernelParam, p.bias_term() ? 1 : 0,
                                                     checkedConvSize(p.kernel_size(), kLocalconvolutionBaseParamUnit), stride,
                                                     stride, checkedConvSize(p.pad(), kLocalconvolutionBaseParamUnit)));
}

void LocalConvolutionParameterBase::shapeTop(const std::vector<Tensor*>& in, Tensor& top,
                                             const char* unit) const {
  if (in.size() < 2) {
    MVR_LOG(unit, "Localconvolution needs the per-position kernels as bottom 1.\n");
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  size_t ndims = 0, dims[4] = {0, 0, 0, 0};
  MVR_CHECK_STATUS(unit, mvr_local_conv_output_shape(kernelParam, &in[0]->desc, &in[1]->desc, &ndims, dims));
  top.reshape(dims);
  MVR_CHECK_STATUS(unit, mvr_local_conv_check(kernelParam, &in[0]->desc, &top.desc));
}

void LocalConvolutionParameterBase::inferShapes() {
  if (tops.empty()) throwCheckError(kLocalconvolutionBaseParamUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  shapeTop(std::vector<Tensor*>(bottoms.begin(), bottoms.end()), *tops[0], kLocalconvolutionBaseParamUnit);
}

void LocalConvolutionBase::reshape() {
  const auto* p = dynamic_cast<const LocalConvolutionParameterBase*>(param);
  if (p == nullptr || tops.empty())
    throwCheckError("mvrwrapper/layers/localconvolution_base", __LINE__, MVR_INVALID_ARGUMENTS);
  p->shapeTop(bottoms, *tops[0], "mvrwrapper/layers/localconvolution_base");
}

}  // namespace mvrwrapper
}  // namespace hpc
