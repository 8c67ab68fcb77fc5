#include "mvrwrapper/layers/correlation1d_base.h"

#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/correlation_base.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kCorrelation1dBaseUnit = "mvrwrapper/parameters/correlation1d_base_param";

void init(mvr_correlation1d_param* object, const CorrelationSettings& s) {
  MVR_CHECK_STATUS(kCorrelation1dBaseUnit, mvr_correlation1d_param_init(object, s.pad, s.kernel_size, s.stride_1, s.stride_2,
                                                       s.max_displacement, s.single_direction, s.pad_shift,
                                                       s.mvn ? 1 : 0, s.type));
}

}  // namespace

Correlation1DParameterBase::Correlation1DParameterBase() {
  MVR_CHECK_STATUS(kCorrelation1dBaseUnit, mvr_correlation1d_param_create(&correlation));
}

Correlation1DParameterBase::~Correlation1DParameterBase() { mvr_correlation1d_param_destroy(correlation); }

void Correlation1DParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  init(correlation, readCorrelationSettings(layer));
}

void Correlation1DParameterBase::readFromText(PrototxtNode layer) { init(correlation, readCorrelationSettings(layer)); }

void Correlation1DParameterBase::shapeTop(const Tensor& bottom, Tensor& top) const {
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kCorrelation1dBaseUnit, mvr_correlation1d_output_shape(correlation, &bottom.desc, &ndims, dims));
  reshapeToDims(top, ndims, dims, kCorrelation1dBaseUnit);
  MVR_CHECK_STATUS(kCorrelation1dBaseUnit, mvr_correlation1d_check(correlation, &bottom.desc, &top.desc));
}

void Correlation1DParameterBase::inferShapes() {
  if (!bottoms.empty() && !tops.empty()) shapeTop(*bottoms[0], *tops[0]);
}

void Correlation1DBase::reshape() {
  if (!bottoms.empty() && !tops.empty())
    static_cast<const Correlation1DParameterBase*>(param)->shapeTop(*bottoms[0], *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
