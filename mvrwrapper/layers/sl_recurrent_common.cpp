/*
 * Holds what recurrent layers with differing gate counts share: weight shapes, loading, checks and
 * the kernel call. The concrete layer supplies gates_, unit_ and the kernel functions shape_ and
 * check_, so nothing here depends on one cell type. inferShapes must run before weights are set,
 * and fillSlRecurrentExecutor before forward.
 */
#include "mvrwrapper/layers/sl_recurrent_common.h"

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {

void SlRecurrentParameterCommon::allocWeights() {
  for (Tensor* w : {&recurrentWeights, &bias, &inputWeights, &staticWeights}) allocWeightTensor(*w);
}

void SlRecurrentParameterCommon::readFromMessage(const caffe::LayerParameter& layer) {
  num_output = layer.recurrent_param().num_output();
}

void SlRecurrentParameterCommon::readFromText(PrototxtNode layer) {
  settingsBlock(layer, "recurrent_param").getUInt64("num_output", num_output);
}

void SlRecurrentParameterCommon::shapeTop(const Tensor& input, Tensor& top) const {
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(unit_, shape_(num_output, &input.desc, &ndims, dims));
  reshapeToDims(top, ndims, dims, unit_);
}

void SlRecurrentParameterCommon::checkTensors(const std::vector<Tensor*>& list, const Tensor& top) const {
  // Bottoms go by position: input, then optional markers, then optional static input. An absent
  // one is passed to the kernel as null, and the static weights follow the static input.
  const mvr_tensor_desc* markers = list.size() >= 2 ? &list[1]->desc : nullptr;
  const mvr_tensor_desc* statics = list.size() >= 3 ? &list[2]->desc : nullptr;
  MVR_CHECK_STATUS(unit_, check_(num_output, &list[0]->desc, markers, statics, &top.desc, &recurrentWeights.desc,
                                 &bias.desc, &inputWeights.desc, statics != nullptr ? &staticWeights.desc : nullptr));
}

void SlRecurrentParameterCommon::inferShapes() {
  if (bottoms.empty() || tops.empty()) throwCheckError(unit_, __LINE__, MVR_INVALID_ARGUMENTS);
  // All gates sit side by side in one matrix. With 4 gates, 256 outputs and 100 inputs, GH is
  // 1024, the recurrent weights are (256, 1024) and the input weights (100, 1024).
  const size_t H = num_output, I = bottoms[0]->dim(1), GH = gates_ * H;
  recurrentWeights.reshape(H, GH);
  bias.reshape(GH);
  inputWeights.reshape(I, GH);
  if (hasStaticInput()) staticWeights.reshape(I, GH);
  requireGivenWeights(unit_, __LINE__);
  recurrentWeights.allocMemory();
  bias.allocMemory();
  inputWeights.allocMemory();
  if (hasStaticInput()) staticWeights.allocMemory();
  shapeTop(*bottoms[0], *tops[0]);
  // Runs last because the check reads the descriptors of both the top and the weights.
  checkTensors(std::vector<Tensor*>(bottoms.begin(), bottoms.end()), *tops[0]);
}

size_t SlRecurrentParameterCommon::weightByteSize() {
  size_t n = recurrentWeights.elementCount() + bias.elementCount() + inputWeights.elementCount();
  if (hasStaticInput()) n += staticWeights.elementCount();
  return n;
}

// The order is fixed by the data: recurrent, bias, input, then static. Each call returns where the
// next stretch begins, so swapping two lines would load the wrong values.
void SlRecurrentParameterCommon::setWeights(const void* data) {
  data = loadWeightStretch(recurrentWeights, data);
  data = loadWeightStretch(bias, data);
  data = loadWeightStretch(inputWeights, data);
  if (hasStaticInput()) loadWeightStretch(staticWeights, data);
}

void SlRecurrentExecutorCommon::forward() {
  // Only the markers, the static input and its weights can be null; the other tensors are
  // dereferenced directly.
  auto descOf = [](const Tensor* t) { return t == nullptr ? nullptr : &t->desc; };
  MVR_CHECK_STATUS(unit, run(context, &input->desc, inputData, descOf(markers), markerData, descOf(staticInput),
                             staticData, &recurrentWeights->desc, recurrentData, &bias->desc, biasData,
                             &inputWeights->desc, inputWeightData, descOf(staticWeights), staticWeightData, &top->desc,
                             topData, workspace));
}

// Stores pointers, not copies, so it must run again after the tensors or the workspace move.
// floatData is also called for absent bottoms and so has to accept null.
void fillSlRecurrentExecutor(SlRecurrentExecutorCommon& e, const Layer& layer) {
  const auto* p = static_cast<const SlRecurrentParameterCommon*>(layer.param);
  const auto& b = layer.bottoms;
  e.context = p->context;
  e.input = b[0];
  e.inputData = floatData(b[0]);
  e.markers = b.size() >= 2 ? b[1] : nullptr;
  e.markerData = floatData(e.markers);
  e.staticInput = b.size() >= 3 ? b[2] : nullptr;
  e.staticData = floatData(e.staticInput);
  e.recurrentWeights = &p->recurrentWeights;
  e.recurrentData = floatData(&p->recurrentWeights);
  e.bias = &p->bias;
  e.biasData = floatData(&p->bias);
  e.inputWeights = &p->inputWeights;
  e.inputWeightData = floatData(&p->inputWeights);
  e.staticWeights = e.staticInput != nullptr ? &p->staticWeights : nullptr;
  e.staticWeightData = floatData(e.staticWeights);
  e.top = layer.tops[0];
  e.topData = floatData(layer.tops[0]);
  e.workspace = layer.workspace;
}

}  // namespace mvrwrapper
}  // namespace hpc
