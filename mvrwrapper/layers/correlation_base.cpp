#include "mvrwrapper/layers/correlation_base.h"

#include <string>

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kCorrelationBaseUnit = "mvrwrapper/parameters/correlation_base_param";
}  // namespace

CorrelationSettings readCorrelationSettings(const caffe::LayerParameter& layer) {
  const caffe::CorrelationParameter& m = layer.correlation_param();
  CorrelationSettings s;
  s.pad = m.pad();
  s.kernel_size = m.kernel_size();
  s.stride_1 = m.stride_1();
  s.stride_2 = m.stride_2();
  s.max_displacement = m.max_displacement();
  s.type = m.correlation_type();
  s.single_direction = m.single_direction();
  s.pad_shift = m.pad_shift();
  s.mvn = m.mvn();
  return s;
}

CorrelationSettings readCorrelationSettings(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "correlation_param");
  CorrelationSettings s;
  p.getUInt64("kernel_size", s.kernel_size);
  p.getUInt64("pad", s.pad);
  p.getUInt64("stride_1", s.stride_1);
  p.getUInt64("stride_2", s.stride_2);
  p.getUInt64("max_displacement", s.max_displacement);
  std::string type = "MULTIPLY";
  p.getString("correlation_type", type);
  s.type = type == "MULTIPLY" ? 0 : 1;
  p.getInt("single_direction", s.single_direction);
  p.getInt("pad_shift", s.pad_shift);
  p.getBool("mvn", s.mvn);
  return s;
}

CorrelationParameterBase::CorrelationParameterBase() {
  MVR_CHECK_STATUS(kCorrelationBaseUnit, mvr_correlation_param_create(&correlation));
}

CorrelationParameterBase::~CorrelationParameterBase() { mvr_correlation_param_destroy(correlation); }

static void initCorrelation(mvr_correlation_param* object, const CorrelationSettings& s) {
  MVR_CHECK_STATUS(kCorrelationBaseUnit, mvr_correlation_param_init(object, s.pad, s.kernel_size, s.stride_1, s.stride_2,
                                                     s.max_displacement, s.type));
}

void CorrelationParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  initCorrelation(correlation, readCorrelationSettings(layer));
}

void CorrelationParameterBase::readFromText(PrototxtNode layer) {
  initCorrelation(correlation, readCorrelationSettings(layer));
}

void CorrelationParameterBase::shapeTop(const Tensor& bottom, Tensor& top) const {
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kCorrelationBaseUnit, mvr_correlation_output_shape(correlation, &bottom.desc, &ndims, dims));
  reshapeToDims(top, ndims, dims, kCorrelationBaseUnit);
}

void CorrelationParameterBase::inferShapes() {
  if (!bottoms.empty() && !tops.empty()) shapeTop(*bottoms[0], *tops[0]);
}

void CorrelationBase::reshape() {
  if (!bottoms.empty() && !tops.empty())
    static_cast<const CorrelationParameterBase*>(param)->shapeTop(*bottoms[0], *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
