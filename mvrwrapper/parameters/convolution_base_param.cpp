/*
 * Reads convolution settings from text or from a message into a kernel parameter object, then
 * derives the weight and output shapes from them. The settings must be read before inferShapes(),
 * which sizes the weights from the kernel, group and output count. shapeTop() is shared: the load
 * calls it through inferShapes(), and ConvolutionBase::reshape() calls it again for the current
 * bottom, using the weight shape left by the load.
 */
#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/parameters/conv_settings.h"
#include "mvrwrapper/layers/convolution_base.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kConvolutionBaseParamUnit = "mvrwrapper/parameters/convolution_base_param";

// Holds the settings that live on only inside the kernel parameter; the defaults mean no padding
// and no dilation.
struct Geometry {
  int32_t pad_h = 0, pad_w = 0, dilation_h = 1, dilation_w = 1;
};

void initKernelParam(mvr_conv_param* p, const ConvolutionParameterBase& c, const Geometry& g) {
  const int status =
      int64_t{g.dilation_h} * g.dilation_w == 1
          ? mvr_conv_param_init(p, g.pad_h, g.pad_w, c.stride_h, c.stride_w, c.group, 1)
          : mvr_conv_param_init_dilated(p, g.pad_h, g.pad_w, c.stride_h, c.stride_w, g.dilation_h,
                                        g.dilation_w, c.group, 2);
  if (status != 0) throwCheckError(kConvolutionBaseParamUnit, __LINE__, status);
}

bool groupMismatch(int32_t numOutput, int32_t group) {
  // Group 0 is handled first, since the remainder below would divide by zero. -1 is kept out of
  // the remainder too, as the smallest int % -1 overflows. With 64 outputs, group 3 is a mismatch
  // (remainder 1) and group 4 is not.
  if (group == 0) return numOutput != 0;
  return group != -1 && numOutput % group != 0;
}

}  // namespace

ConvolutionParameterBase::ConvolutionParameterBase() {
  MVR_CHECK_STATUS(kConvolutionBaseParamUnit, mvr_conv_param_create(&kernelParam));
}

ConvolutionParameterBase::~ConvolutionParameterBase() { mvr_conv_param_destroy(kernelParam); }

// Creates both tensors before the settings are read; inferShapes() gives the weights their dims
// later.
void ConvolutionParameterBase::allocWeights() {
  allocWeightTensor(weights);
  allocWeightTensor(bias);
}

void ConvolutionParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("convolution_param", node);
  Geometry g;
  int32_t size = 0;
  // kernel_size sets both axes and takes precedence; kernel_w and kernel_h are read only without
  // it.
  if (readConvSize(node, "kernel_size", size, kConvolutionBaseParamUnit)) {
    kernel_w = kernel_h = size;
  } else {
    readConvSize(node, "kernel_w", kernel_w, kConvolutionBaseParamUnit);
    readConvSize(node, "kernel_h", kernel_h, kConvolutionBaseParamUnit);
  }
  stride_w = stride_h = 1;
  // The key ending in _h decides which form is used: with stride_h present, stride_w is read and
  // `stride` is ignored, and a missing stride_w stays 1. Dilation and padding follow the same
  // pattern with their own defaults.
  if (readConvSize(node, "stride_h", stride_h, kConvolutionBaseParamUnit)) {
    readConvSize(node, "stride_w", stride_w, kConvolutionBaseParamUnit);
  } else if (readConvSize(node, "stride", size, kConvolutionBaseParamUnit)) {
    stride_w = stride_h = size;
  }
  if (readConvSize(node, "hole_h", g.dilation_h, kConvolutionBaseParamUnit)) {
    readConvSize(node, "hole_w", g.dilation_w, kConvolutionBaseParamUnit);
  } else if (readConvSize(node, "hole", size, kConvolutionBaseParamUnit)) {
    g.dilation_w = g.dilation_h = size;
  }
  if (readConvSize(node, "pad_h", g.pad_h, kConvolutionBaseParamUnit)) {
    readConvSize(node, "pad_w", g.pad_w, kConvolutionBaseParamUnit);
  } else if (readConvSize(node, "pad", size, kConvolutionBaseParamUnit)) {
    g.pad_w = g.pad_h = size;
  }
  readConvSize(node, "num_output", num_output, kConvolutionBaseParamUnit);
  group = 1;
  readConvSize(node, "group", group, kConvolutionBaseParamUnit);
  bias_term = true;
  node.getBool("bias_term", bias_term);
  // A mismatch is only logged here; whether the settings are accepted is up to the kernel's own
  // initialisation below, whose failure throws.
  if (groupMismatch(num_output, group))
    MVR_LOG(kConvolutionBaseParamUnit, "Number of output should be divisible by group. %d %d\n", num_output, group);
  initKernelParam(kernelParam, *this, g);
}

void ConvolutionParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ConvolutionParameter& p = layer.convolution_param();
  // The message fields are unsigned 32-bit values, so each one is checked before it becomes a
  // signed setting.
  const auto size = [](uint32_t v) { return checkedConvSize(v, kConvolutionBaseParamUnit); };
  Geometry g;
  if (p.has_kernel_size()) {
    kernel_w = kernel_h = size(p.kernel_size());
  } else {
    kernel_w = size(p.kernel_w());
    kernel_h = size(p.kernel_h());
  }
  if (p.has_stride_h()) {
    stride_h = size(p.stride_h());
    stride_w = size(p.stride_w());
  } else {
    // With neither form set, the field accessor yields the default of the message schema, so no
    // default is spelled out here.
    stride_w = stride_h = size(p.stride());
  }
  if (p.has_pad_h()) {
    g.pad_h = size(p.pad_h());
    g.pad_w = size(p.pad_w());
  } else {
    g.pad_w = g.pad_h = size(p.pad());
  }
  if (p.has_hole_h()) {
    g.dilation_h = size(p.hole_h());
    g.dilation_w = size(p.hole_w());
  } else {
    g.dilation_w = g.dilation_h = size(p.hole());
  }
  num_output = size(p.num_output());
  bias_term = p.has_bias_term() ? p.bias_term() : true;
  group = size(p.group());
  if (groupMismatch(num_output, group))
    MVR_LOG(kConvolutionBaseParamUnit, "The output number: %d must be an integral multiple of group: %d.\n", num_output,
            group);
  initKernelParam(kernelParam, *this, g);
}

void ConvolutionParameterBase::shapeTop(const Tensor& bottom, Tensor& top, const char* unit) const {
  // The ranges are tested before any dims reach the extent arithmetic or the kernel library.
  requireKernelRange(bottom, unit, __LINE__);
  requireKernelRange(weights, unit, __LINE__);
  const mvr_conv_param& p = *kernelParam;
  // Dim 0 is the width and dim 1 the height. Both extents must be valid before the library is
  // asked for the output shape.
  if (convExtent(bottom.dim(0), p.pad_w, weights.dim(0), p.dilation_w, p.stride_w) < 0 ||
      convExtent(bottom.dim(1), p.pad_h, weights.dim(1), p.dilation_h, p.stride_h) < 0)
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  size_t ndims = 0, dims[4] = {0, 0, 0, 0};
  MVR_CHECK_STATUS(unit, mvr_conv_output_shape(kernelParam, &bottom.desc, &weights.desc, &ndims, dims));
  top.reshape(dims);
  // The output can leave the range even when bottom and weights are within it, for example through
  // a large num_output, so it is checked separately.
  requireKernelRange(top, unit, __LINE__);
  MVR_CHECK_STATUS(unit, mvr_conv_check(kernelParam, &bottom.desc, &weights.desc, &top.desc));
}

void ConvolutionParameterBase::inferShapes() {
  if (bottoms.empty() || tops.empty()) throwCheckError(kConvolutionBaseParamUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  // Each filter sees only the channels of its own group: 64 input channels in 2 groups, a 3x3
  // kernel and 128 outputs give weights of 3 x 3 x 32 x 128. Group 0 is mapped to 0 channels to
  // avoid the division.
  const size_t channels = group == 0 ? 0 : bottoms[0]->dim(2) / static_cast<size_t>(group);
  weights.reshape(static_cast<size_t>(kernel_w), static_cast<size_t>(kernel_h), channels,
                  static_cast<size_t>(num_output));
  shapeTop(*bottoms[0], *tops[0], kConvolutionBaseParamUnit);
  // Shapes first, then the weights they need against those given, and only
  // then the memory.
  requireGivenWeights(kConvolutionBaseParamUnit, __LINE__);
  weights.allocMemory();
}

// Returns a count of values, not bytes: 3 x 3 x 32 x 128 weights with 128 biases give 36992. It is
// meaningful only once inferShapes() has run.
size_t ConvolutionParameterBase::weightByteSize() {
  return weightAndBiasCount(weights, bias, bias_term);
}

void ConvolutionParameterBase::setWeights(const void* data) {
  setWeightsAndBias(weights, bias, bias_term, data);
}

void ConvolutionBase::reshape() {
  // The cast gives null for a parameter of another class, which is refused together with missing
  // bottoms or tops.
  const auto* p = dynamic_cast<const ConvolutionParameterBase*>(param);
  if (p == nullptr || bottoms.empty() || tops.empty())
    throwCheckError("mvrwrapper/layers/convolution_base", __LINE__, MVR_INVALID_ARGUMENTS);
  p->shapeTop(*bottoms[0], *tops[0], "mvrwrapper/layers/convolution_base");
}

}  // namespace mvrwrapper
}  // namespace hpc
