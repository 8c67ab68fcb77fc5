/*
 * Pooling to a requested output size is configured here. The readers only store the method and the
 * two sizes, since the kernel object also needs the bottom's plane. That object is therefore
 * initialized during shaping, which both shape inference and reshape perform, and it must have
 * been shaped before it describes a usable pooling.
 */
#include "mvrwrapper/layers/poolingspecific_base.h"

#include <string>

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kPoolingspecificBaseUnit = "mvrwrapper/parameters/poolingspecific_base_param";
}  // namespace

PoolingSpecificParameterBase::PoolingSpecificParameterBase() {
  MVR_CHECK_STATUS(kPoolingspecificBaseUnit, mvr_pooling_specific_param_create(&pooling));
}

PoolingSpecificParameterBase::~PoolingSpecificParameterBase() { mvr_pooling_specific_param_destroy(pooling); }

void PoolingSpecificParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::PoolingSpecificParameter& m = layer.poolingspecific_param();
  // Only pool value 1 selects averaging; the others fall back to max, without the log line that
  // the text reader writes.
  method = m.pool() == 1 ? 1 : 0;
  spe_w = static_cast<int32_t>(m.spe_w());
  spe_h = static_cast<int32_t>(m.spe_h());
}

void PoolingSpecificParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "poolingspecific_param");
  std::string pool = "MAX";
  p.getString("pool", pool);
  if (pool == "AVE") {
    method = 1;
  } else {
    // An unknown name is logged and treated as max, so loading goes on.
    if (pool != "MAX") MVR_LOG(kPoolingspecificBaseUnit, "Pool mode IS NOT SUPPORTED. mode: %d\n", 0);
    method = 0;
  }
  p.getInt("spe_w", spe_w);
  p.getInt("spe_h", spe_h);
}

void PoolingSpecificParameterBase::shapeTop(const Tensor& bottom, Tensor& top) {
  const size_t plane[2] = {bottom.dim(0), bottom.dim(1)};
  // Repeated on each shaping, because a bottom with a new plane needs new pooling settings to
  // reach the same output size.
  MVR_CHECK_STATUS(kPoolingspecificBaseUnit, mvr_pooling_specific_param_init(pooling, plane, method, static_cast<size_t>(spe_w),
                                                          static_cast<size_t>(spe_h)));
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kPoolingspecificBaseUnit, mvr_pooling_specific_output_shape(pooling, &bottom.desc, &ndims, dims));
  // Resizing precedes the check, which looks at the top's descriptor.
  reshapeToDims(top, ndims, dims, kPoolingspecificBaseUnit);
  MVR_CHECK_STATUS(kPoolingspecificBaseUnit, mvr_pooling_specific_check(pooling, &bottom.desc, &top.desc));
}

void PoolingSpecificParameterBase::inferShapes() {
  requireOutOfPlace(*this, kPoolingspecificBaseUnit, __LINE__);
  if (!bottoms.empty() && !tops.empty()) shapeTop(*bottoms[0], *tops[0]);
}

void PoolingSpecificBase::reshape() {
  if (!bottoms.empty() && !tops.empty())
    static_cast<PoolingSpecificParameterBase*>(param)->shapeTop(*bottoms[0], *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
