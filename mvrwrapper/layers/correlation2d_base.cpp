#include "mvrwrapper/layers/correlation2d_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_correlation2d_shape.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kCorrelation2dBaseUnit = "mvrwrapper/parameters/correlation2d_base_param";
}  // namespace

void Correlation2dParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  groups = static_cast<int32_t>(layer.correlation2d_param().groups());
}

void Correlation2dParameterBase::readFromText(PrototxtNode layer) {
  settingsBlock(layer, "correlation2d_param").getInt("groups", groups);
}

template <class List>
void Correlation2dParameterBase::shapeTop(const List& list, Tensor& top) const {
  if (list.size() < 2 || groups < 0) throwCheckError(kCorrelation2dBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  const Tensor& kernel = *list[0];
  const Tensor& search = *list[1];
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  const size_t g = static_cast<size_t>(groups);
  MVR_CHECK_STATUS(kCorrelation2dBaseUnit, mvr_correlation2d_output_shape(&search.desc, &kernel.desc, &ndims, dims, g));
  reshapeToDims(top, ndims, dims, kCorrelation2dBaseUnit);
  MVR_CHECK_STATUS(kCorrelation2dBaseUnit, mvr_correlation2d_check(&search.desc, &kernel.desc, &top.desc, g));
}

void Correlation2dParameterBase::inferShapes() {
  if (!tops.empty()) shapeTop(bottoms, *tops[0]);
}

void Correlation2dBase::reshape() {
  if (!tops.empty()) static_cast<const Correlation2dParameterBase*>(param)->shapeTop(bottoms, *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
