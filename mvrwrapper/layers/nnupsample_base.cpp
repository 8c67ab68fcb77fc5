/*
 * Nearest-neighbour upsampling gets its settings and top shape here, while the scaling itself is
 * left to an executor elsewhere. Both readers store one resize factor and range-check it, and
 * shape inference and reshape then pass that factor through the same shaping method.
 */
#include "mvrwrapper/layers/nnupsample_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_nn_upsample_shape.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kNnupsampleBaseUnit = "mvrwrapper/parameters/nnupsample_base_param";

// The factor is held in 64 bits but has to fit in 32 and be nonzero: 4294967295 passes, 4294967296
// and 0 throw.
void requireFactor(uint64_t resize) {
  if (resize == 0 || resize > UINT32_MAX) throwCheckError(kNnupsampleBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
}

}  // namespace

void NNUpsampleParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  resize = layer.nn_upsample_param().resize();
  requireFactor(resize);
}

void NNUpsampleParameterBase::readFromText(PrototxtNode layer) {
  settingsBlock(layer, "nn_upsample_param").getUInt64("resize", resize);
  requireFactor(resize);
}

void NNUpsampleParameterBase::shapeTop(const Tensor& bottom, Tensor& top) const {
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kNnupsampleBaseUnit, mvr_nn_upsample_output_shape(&bottom.desc, resize, &ndims, dims));
  // The top takes the queried dims before the check, which validates both descriptors together.
  reshapeToDims(top, ndims, dims, kNnupsampleBaseUnit);
  MVR_CHECK_STATUS(kNnupsampleBaseUnit, mvr_nn_upsample_check(&bottom.desc, &top.desc));
}

void NNUpsampleParameterBase::inferShapes() {
  requireOutOfPlace(*this, kNnupsampleBaseUnit, __LINE__);
  if (!bottoms.empty() && !tops.empty()) shapeTop(*bottoms[0], *tops[0]);
}

void NNUpsampleBase::reshape() {
  if (!bottoms.empty() && !tops.empty())
    static_cast<const NNUpsampleParameterBase*>(param)->shapeTop(*bottoms[0], *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
