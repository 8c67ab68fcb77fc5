#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/parameters/conv_settings.h"
#include "mvrwrapper/layers/deconvolution_base.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kDeconvolutionBaseParamUnit = "mvrwrapper/parameters/deconvolution_base_param";

// Per-axis keys when either is present (an absent one keeps its default),
// else the single key for both.
void readPair(PrototxtNode node, const char* single, const char* keyW, const char* keyH,
              int32_t fallback, int32_t& w, int32_t& h) {
  w = h = fallback;
  if (node.has(keyW) || node.has(keyH)) {
    readConvSize(node, keyW, w, kDeconvolutionBaseParamUnit);
    readConvSize(node, keyH, h, kDeconvolutionBaseParamUnit);
    return;
  }
  int32_t both = fallback;
  if (readConvSize(node, single, both, kDeconvolutionBaseParamUnit)) w = h = both;
}

}  // namespace

DeconvolutionParameterBase::DeconvolutionParameterBase() {
  MVR_CHECK_STATUS(kDeconvolutionBaseParamUnit, mvr_conv_param_create(&kernelParam));
}

DeconvolutionParameterBase::~DeconvolutionParameterBase() { mvr_conv_param_destroy(kernelParam); }

void DeconvolutionParameterBase::allocWeights() {
  allocWeightTensor(weights);
  allocWeightTensor(bias);
}

void DeconvolutionParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("convolution_param", node);
  int32_t stride_w = 1, stride_h = 1, pad_w = 0, pad_h = 0;
  readPair(node, "kernel_size", "kernel_w", "kernel_h", 0, kernel_w, kernel_h);
  readPair(node, "stride", "stride_w", "stride_h", 1, stride_w, stride_h);
  readPair(node, "pad", "pad_w", "pad_h", 0, pad_w, pad_h);
  readPair(node, "out_pad", "out_pad_w", "out_pad_h", 0, out_pad_w, out_pad_h);
  num_output = 0;
  readConvSize(node, "num_output", num_output, kDeconvolutionBaseParamUnit);
  bias_term = true;
  node.getBool("bias_term", bias_term);
  int32_t g = 1;
  readConvSize(node, "group", g, kDeconvolutionBaseParamUnit);
  group = static_cast<uint64_t>(g);
  top_data_type = "None";
  layer.getString("top_data_type", top_data_type);
  MVR_CHECK_STATUS(kDeconvolutionBaseParamUnit, mvr_conv_param_init(kernelParam, pad_h, pad_w, stride_h, stride_w, group, 1));
}

void DeconvolutionParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ConvolutionParameter& p = layer.convolution_param();
  const auto size = [](uint32_t v) { return checkedConvSize(v, kDeconvolutionBaseParamUnit); };
  int32_t stride_w = 1, stride_h = 1, pad_w = 0, pad_h = 0;
  if (p.has_kernel_w() || p.has_kernel_h()) {
    kernel_w = size(p.kernel_w());
    kernel_h = size(p.kernel_h());
  } else {
    kernel_w = kernel_h = size(p.kernel_size());
  }
  if (p.has_stride_w() || p.has_stride_h()) {
    stride_w = size(p.stride_w());
    stride_h = size(p.stride_h());
  } else if (p.has_stride()) {
    stride_w = stride_h = size(p.stride());
  }
  if (p.has_pad_w() || p.has_pad_h()) {
    pad_w = size(p.pad_w());
    pad_h = size(p.pad_h());
  } else if (p.has_pad()) {
    pad_w = pad_h = size(p.pad());
  }
  if (p.has_out_pad_h() || p.has_out_pad_w()) {
    out_pad_h = size(p.out_pad_h());
    out_pad_w = size(p.out_pad_w());
  } else {
    out_pad_h = out_pad_w = p.has_out_pad() ? size(p.out_pad()) : 0;
  }
  num_output = size(p.num_output());
  bias_term = p.bias_term();
  group = static_cast<uint64_t>(size(p.group()));
  top_data_type = layer.top_data_type();
  MVR_CHECK_STATUS(kDeconvolutionBaseParamUnit, mvr_conv_param_init(kernelParam, pad_h, pad_w, stride_h, stride_w, group, 1));
}

void DeconvolutionParameterBase::shapeTop(const Tensor& bottom, Tensor& top, const char* unit) const {
  requireKernelRange(bottom, unit, __LINE__);
  requireKernelRange(weights, unit, __LINE__);
  const mvr_conv_param& p = *kernelParam;
  if (deconvExtent(bottom.dim(0), p.pad_w, weights.dim(0), p.dilation_w, p.stride_w,
                   static_cast<uint64_t>(out_pad_w)) < 0 ||
      deconvExtent(bottom.dim(1), p.pad_h, weights.dim(1), p.dilation_h, p.stride_h,
                   static_cast<uint64_t>(out_pad_h)) < 0)
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  size_t ndims = 0, dims[4] = {0, 0, 0, 0};
  MVR_CHECK_STATUS(unit, mvr_deconv_output_shape(kernelParam, &bottom.desc, &weights.desc,
                                                 static_cast<size_t>(out_pad_h),
                                                 static_cast<size_t>(out_pad_w), &ndims, dims));
  top.reshape(dims);
  requireKernelRange(top, unit, __LINE__);
  // The transposed product's column buffer: (C_out kh kw) rows of H W.
  const uint64_t rows = weights.dim(0) * weights.dim(1) * weights.dim(2);
  if (rows > static_cast<uint64_t>(kMaxConvSize)) throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  MVR_CHECK_STATUS(unit, mvr_deconv_check(kernelParam, &bottom.desc, &weights.desc, &top.desc));
}

void DeconvolutionParameterBase::inferShapes() {
  if (bottoms.empty() || tops.empty()) throwCheckError(kDeconvolutionBaseParamUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  const size_t channels = group == 0 ? 0 : bottoms[0]->dim(2) / group;
  weights.reshape(static_cast<size_t>(kernel_w), static_cast<size_t>(kernel_h),
                  static_cast<size_t>(num_output), channels);
  if (top_data_type == "UINT8") tops[0]->setDataType(UINT8);
  shapeTop(*bottoms[0], *tops[0], kDeconvolutionBaseParamUnit);
  // Memory only for weights the load holds (shape faults are reported first).
  requireGivenWeights(kDeconvolutionBaseParamUnit, __LINE__);
  weights.allocMemory();
}

size_t DeconvolutionParameterBase::weightByteSize() {
  return weightAndBiasCount(weights, bias, bias_term);
}

void DeconvolutionParameterBase::setWeights(const void* data) {
  setWeightsAndBias(weights, bias, bias_term, data);
}

void DeconvolutionBase::reshape() {
  const auto* p = dynamic_cast<const DeconvolutionParameterBase*>(param);
  if (p == nullptr || bottoms.empty() || tops.empty())
    throwCheckError("mvrwrapper/layers/deconvolution_base", __LINE__, MVR_INVALID_ARGUMENTS);
  p->shapeTop(*bottoms[0], *tops[0], "mvrwrapper/layers/deconvolution_base");
}

}  // namespace mvrwrapper
}  // namespace hpc
