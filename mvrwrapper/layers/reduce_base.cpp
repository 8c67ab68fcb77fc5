/*
 * Converts a caffe axis into the tensor's reversed dimension index and gives the top its reduced
 * shape. Both readers end in setAxis, which stores the index and merely logs one out of range. The
 * refusal comes later in shapeTop, the common path of inferShapes and reshape, so the settings
 * must be read before either runs.
 */
#include "mvrwrapper/layers/reduce_base.h"

#include <string>

#include "caffe/proto/caffe.pb.h"
#include "mvr_reduce_shape.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kReduceBaseUnit = "mvrwrapper/parameters/reduce_base_param";
}  // namespace

void ReduceParameterBase::setAxis(int32_t axis, const std::string& layerType, const std::string& layerName) {
  // Caffe counts axes from the outermost, the tensor from the innermost: axis 1 becomes dim 2 and
  // axis 0 becomes dim 3. Axis 4 gives -1, which is kept so that shapeTop can refuse it.
  dim = 3 - axis;
  if (axis < 0 || axis > 3)
    MVR_LOG(kReduceBaseUnit, "Reduce: Invalid reduce axis %d. Layer info: %s %s\n", dim, layerType.c_str(), layerName.c_str());
}

void ReduceParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ReduceParameter& m = layer.reduce_param();
  mode = m.has_mode() ? m.mode() : 0;
  setAxis(m.axis(), layer.type(), layer.name());
}

void ReduceParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "reduce_param");
  int32_t axis = 0;
  p.getInt("mode", mode);
  p.getInt("axis", axis);
  std::string type, name;
  layer.getString("type", type);
  layer.getString("name", name);
  setAxis(axis, type, name);
}

void ReduceParameterBase::shapeTop(const Tensor& bottom, Tensor& top) const {
  // Must precede the casts below, where a dim of -1 would turn into a huge size_t.
  if (dim < 0 || dim > 3) throwCheckError(kReduceBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kReduceBaseUnit, mvr_reduce_output_shape(static_cast<size_t>(dim), &bottom.desc, &ndims, dims));
  reshapeToDims(top, ndims, dims, kReduceBaseUnit);
  // Reads the top's descriptor, so it can run only after reshapeToDims.
  MVR_CHECK_STATUS(kReduceBaseUnit, mvr_reduce_check(static_cast<size_t>(dim), mode, &bottom.desc, &top.desc));
}

void ReduceParameterBase::inferShapes() {
  // Without a bottom or a top this does nothing and raises no error.
  if (!bottoms.empty() && !tops.empty()) shapeTop(*bottoms[0], *tops[0]);
}

void ReduceBase::reshape() {
  if (!bottoms.empty() && !tops.empty())
    static_cast<const ReduceParameterBase*>(param)->shapeTop(*bottoms[0], *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
