/*
 * A learned tensor is exposed as a layer output: the layer has a weight and a top of the same
 * shape, and no bottom is read. Sizes come from the settings as either a matrix or a channel,
 * height and width triple, and one method turns them into dims for both shape inference and
 * reshape.
 */
#include "mvrwrapper/layers/parameter_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kParameterBaseParamUnit = "mvrwrapper/parameters/parameter_base_param";
constexpr const char* kParameterBaseLayerUnit = "mvrwrapper/layers/parameter_base";
}  // namespace

void ParameterParameterBase::allocWeights() { allocWeightTensor(weight); }

void ParameterParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ParameterParameter& p = layer.parameter_param();
  // Batch falls back to 1, while -1 marks the other sizes as not given, which is what the choice
  // of form relies on.
  batch = p.has_batch() ? p.batch() : 1;
  m = p.has_m() ? p.m() : -1;
  n = p.has_n() ? p.n() : -1;
  channel = p.has_channel() ? p.channel() : -1;
  height = p.has_height() ? p.height() : -1;
  width = p.has_width() ? p.width() : -1;
}

void ParameterParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "parameter_param");
  p.getInt("batch", batch);
  p.getInt("m", m);
  p.getInt("n", n);
  p.getInt("channel", channel);
  p.getInt("height", height);
  p.getInt("width", width);
}

// Dims run innermost first. With m 3, n 5 and batch 2 they are {1, 5, 3, 2}; with channel 3,
// height 4, width 5 and batch 1 they are {5, 4, 3, 1}.
void ParameterParameterBase::topDims(size_t dims[4], const char* unit) const {
  const bool pair = m != -1 && n != -1;
  const bool chw = channel != -1 && height != -1 && width != -1;
  // Equal flags mean both forms are complete or neither is, and both cases are refused.
  if (pair == chw) {
    logLine(stderr, unit, __LINE__,
            "Parameter: the parameter_param should be [m, n] or [channel, height, width], and batch is "
            "optional.\n");
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  const int32_t given[4] = {pair ? 1 : width, pair ? n : height, pair ? m : channel, batch};
  for (int i = 0; i < 4; ++i) {
    // Catches sizes that are given but unusable: n of 0 differs from -1, so it passes the form
    // test and throws here.
    if (given[i] <= 0) throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
    dims[i] = static_cast<size_t>(given[i]);
  }
}

void ParameterParameterBase::inferShapes() {
  size_t dims[4];
  topDims(dims, kParameterBaseParamUnit);
  weight.reshape(dims);
  if (!tops.empty()) tops[0]->reshape(dims);
  requireGivenWeights(kParameterBaseParamUnit, __LINE__);
  weight.allocMemory();
}

size_t ParameterParameterBase::weightByteSize() { return weight.elementCount(); }

void ParameterParameterBase::setWeights(const void* data) { weight.setMemoryData(data); }

void ParameterBase::reshape() {
  if (tops.empty()) return;
  size_t dims[4];
  static_cast<const ParameterParameterBase*>(param)->topDims(dims, kParameterBaseLayerUnit);
  tops[0]->reshape(dims);
}

}  // namespace mvrwrapper
}  // namespace hpc
