/*
 * Reads the settings of a GRU layer, sizes and loads its weights and shapes its tops. The weights
 * array holds four tensors per direction, the second direction starting at index 4. inferShapes
 * must know hidden_size, so a reader has to run first; setWeights relies on the shapes that
 * inferShapes gives the weights. The layer's reshape goes through the same shapeGRUTops as the
 * parameter.
 */
#include "mvrwrapper/layers/gru_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_recurrent_shape.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kGruBaseUnit = "mvrwrapper/parameters/gru_base_param";

// Lets optional tensors reach mvr_gru_check as null descriptors.
const mvr_tensor_desc* descOrNull(const Tensor* t) { return t == nullptr ? nullptr : &t->desc; }

}  // namespace

void GRUParameterBase::allocWeights() {
  for (Tensor& w : weights) allocWeightTensor(w);
}

void GRUParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::GRUParameter& m = layer.gru_param();
  // Refused before the cast, since a negative value would become a huge unsigned size. Zero passes
  // here and is refused in inferShapes.
  if (m.hidden_size() < 0) throwCheckError(kGruBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  hidden_size = static_cast<uint64_t>(m.hidden_size());
  bidirectional = m.has_bidirectional() && m.bidirectional();
}

void GRUParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "gru_param");
  p.getUInt64("hidden_size", hidden_size);
  p.getBool("bidirectional", bidirectional);
}

// The kernel library works out both shapes from the hidden size and the first bottom. The state
// shape is applied just when withState is set and a second top exists; otherwise that top is left
// as it is.
template <class B, class T>
void shapeGRUTops(const GRUParameterBase& p, const B& bottoms, const T& tops, bool withState) {
  if (bottoms.empty() || tops.empty()) throwCheckError(kGruBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  size_t ndims = 0, stateNdims = 0;
  size_t dims[MVR_MAX_DIMS] = {}, stateDims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kGruBaseUnit, mvr_gru_output_shape(p.hidden_size, p.bidirectional ? 1 : 0, &bottoms[0]->desc, 0, &ndims,
                                               dims, &stateNdims, stateDims));
  reshapeToDims(*tops[0], ndims, dims, kGruBaseUnit);
  if (withState && tops.size() >= 2) reshapeToDims(*tops[1], stateNdims, stateDims, kGruBaseUnit);
}

void GRUParameterBase::inferShapes() {
  if (hidden_size == 0) throwCheckError(kGruBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  if (bottoms.empty() || tops.empty()) throwCheckError(kGruBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  // The two innermost sizes together form the input length. With I = 8 and H = 16 a set has
  // tensors of 8 x 48, 16 x 48, 48 and 48 elements; the factor 3 packs three blocks of H into one
  // tensor.
  const size_t I = bottoms[0]->dim(0) * bottoms[0]->dim(1), H = hidden_size;
  for (size_t d = 0; d < directions(); ++d) {
    Tensor* set = weights + 4 * d;
    set[0].reshape(I, 3 * H);
    set[1].reshape(H, 3 * H);
    set[2].reshape(3 * H);
    set[3].reshape(3 * H);
  }
  requireGivenWeights(kGruBaseUnit, __LINE__);
  for (size_t k = 0; k < 4 * directions(); ++k) weights[k].allocMemory();
  shapeGRUTops(*this, bottoms, tops, true);
  const Tensor* state = bottoms.size() >= 2 ? bottoms[1] : nullptr;
  const Tensor* last = tops.size() >= 2 ? tops[1] : nullptr;
  const bool two = bidirectional;
  // Runs last because it compares the finished shapes of bottoms, tops and weights. The second set
  // is passed as null unless the layer is bidirectional.
  MVR_CHECK_STATUS(kGruBaseUnit, mvr_gru_check(H, two ? 1 : 0, &bottoms[0]->desc, descOrNull(state), &tops[0]->desc,
                                        descOrNull(last), &weights[0].desc, &weights[1].desc, &weights[2].desc,
                                        &weights[3].desc, two ? &weights[4].desc : nullptr,
                                        two ? &weights[5].desc : nullptr, two ? &weights[6].desc : nullptr,
                                        two ? &weights[7].desc : nullptr));
}

size_t GRUParameterBase::weightByteSize() {
  size_t n = 0;
  for (size_t k = 0; k < 4 * directions(); ++k) n += weights[k].elementCount();
  return n;
}

void GRUParameterBase::setWeights(const void* data) {
  // The weights lie back to back in data, in array order, and the returned pointer is where the
  // next one starts.
  for (size_t k = 0; k < 4 * directions(); ++k) data = loadWeightStretch(weights[k], data);
}

void GRUBase::reshape() {
  shapeGRUTops(*static_cast<const GRUParameterBase*>(param), bottoms, tops, false);
}

}  // namespace mvrwrapper
}  // namespace hpc
