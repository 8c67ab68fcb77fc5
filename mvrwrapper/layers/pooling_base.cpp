/*
 * Pooling settings from a message or from text are gathered into one plain struct and applied to a
 * kernel parameter object, which then determines the top's shape. Global pooling is finished only
 * at shaping time, because its kernel is the bottom's whole plane. Shape inference and reshape go
 * through the same shaping method, which may rewrite the kernel object, and an optional second top
 * follows the first one's shape.
 */
#include "mvrwrapper/layers/pooling_base.h"

#include <string>

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kPoolingBaseParamUnit = "mvrwrapper/parameters/pooling_base_param";

// A pair (h, w) from text: both named keys when either is present, else the
// single key for both.
void readTextPair(PrototxtNode p, const char* hKey, const char* wKey, const char* both, uint64_t& h,
                  uint64_t& w) {
  // One named key is enough to ignore the single key. With only kernel_h given, kernel_size is not
  // consulted for the width.
  if (p.has(hKey) || p.has(wKey)) {
    p.getUInt64(hKey, h);
    p.getUInt64(wKey, w);
  } else {
    p.getUInt64(both, h);
    p.getUInt64(both, w);
  }
}

}  // namespace

PoolingParameterBase::PoolingParameterBase() {
  MVR_CHECK_STATUS(kPoolingBaseParamUnit, mvr_pooling_param_create(&pooling));
}

PoolingParameterBase::~PoolingParameterBase() { mvr_pooling_param_destroy(pooling); }

void PoolingParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::PoolingParameter& m = layer.pooling_param();
  PoolingSettings s;
  // As in the text form, either named field switches off the single one; the other side then takes
  // its message default.
  if (m.has_kernel_h() || m.has_kernel_w()) {
    s.kernel_h = m.kernel_h();
    s.kernel_w = m.kernel_w();
  } else {
    s.kernel_h = s.kernel_w = m.kernel_size();
  }
  if (m.has_stride_h() || m.has_stride_w()) {
    s.stride_h = m.stride_h();
    s.stride_w = m.stride_w();
  } else {
    s.stride_h = s.stride_w = m.stride();
  }
  if (m.has_pad_h() || m.has_pad_w()) {
    s.pad_h = m.pad_h();
    s.pad_w = m.pad_w();
  } else {
    s.pad_h = s.pad_w = m.pad();
  }
  s.global = m.global_pooling();
  // Rounding up is the default when the field is absent; an explicit false is kept.
  s.ceil = m.has_ceil_mode() ? m.ceil_mode() : true;
  // Translates the message's pool numbers to the kernel's: 0 stays 0, 1 and 4 both become 2, and 3
  // becomes 1. Another number is logged and run as 0.
  switch (m.pool()) {
    case 0: s.method = 0; break;
    case 1:
    case 4: s.method = 2; break;
    case 3: s.method = 1; break;
    default:
      MVR_LOG(kPoolingBaseParamUnit, "Pool mode IS NOT SUPPORTED\n");
      s.method = 0;
  }
  apply(s);
}

void PoolingParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "pooling_param");
  PoolingSettings s;
  readTextPair(p, "kernel_h", "kernel_w", "kernel_size", s.kernel_h, s.kernel_w);
  readTextPair(p, "stride_h", "stride_w", "stride", s.stride_h, s.stride_w);
  readTextPair(p, "pad_h", "pad_w", "pad", s.pad_h, s.pad_w);
  p.getBool("global_pooling", s.global);
  p.getBool("ceil_mode", s.ceil);
  std::string pool = "MAX";
  p.getString("pool", pool);
  if (pool == "MAX") {
    // The names map to the same three methods as the message numbers: max is 0, average including
    // padding is 1, and average excluding padding is 2. Plain AVE excludes padding.
    s.method = 0;
  } else if (pool == "AVE" || pool == "AVE_COUNT_EXCLUDE_PADDING") {
    s.method = 2;
  } else if (pool == "AVE_COUNT_INCLUDE_PADDING") {
    s.method = 1;
  } else {
    MVR_LOG(kPoolingBaseParamUnit, "Pool mode IS NOT SUPPORTED. mode: %d\n\n", 0);
    s.method = 0;
  }
  apply(s);
}

void PoolingParameterBase::apply(const PoolingSettings& s) {
  // This only logs. The given pad and stride are still passed on below, even for global pooling.
  if (s.global && (s.pad_h != 0 || s.pad_w != 0 || s.stride_h != 1 || s.stride_w != 1))
    MVR_LOG(kPoolingBaseParamUnit, "With Global_pooling: true; only pad = 0 and stride = 1\n\n");
  MVR_CHECK_STATUS(kPoolingBaseParamUnit, mvr_pooling_param_init(pooling, static_cast<int32_t>(s.method), s.kernel_h,
                                                      s.kernel_w, s.pad_h, s.pad_w, s.stride_h, s.stride_w,
                                                      s.ceil ? 1 : 0));
  global_pooling = s.global ? 1 : 0;
  method = s.method;
}

void PoolingParameterBase::shapeFirstTop(const Tensor& bottom, Tensor& top) {
  // The current settings are read back so that only the kernel changes. For a bottom with dim(0) 7
  // and dim(1) 5, kernel_h becomes 5 and kernel_w 7. It is redone at each shaping, so the kernel
  // follows a bottom whose plane has changed.
  if (global_pooling != 0) {
    int32_t m = 0;
    size_t kh = 0, kw = 0, ph = 0, pw = 0, sh = 0, sw = 0;
    uint8_t ceil = 0;
    MVR_CHECK_STATUS(kPoolingBaseParamUnit, mvr_pooling_param_get(pooling, &m, &kh, &kw, &ph, &pw, &sh, &sw, &ceil));
    MVR_CHECK_STATUS(kPoolingBaseParamUnit, mvr_pooling_param_init(pooling, m, bottom.dim(1), bottom.dim(0), ph, pw, sh,
                                                        sw, ceil));
  }
  // Each pad has to be smaller than its kernel side: kernel 3 allows pad 2 but not 3, and a kernel
  // of 0 fails even with pad 0. It has to follow the global step, which sets the real kernel.
  if (pooling->pad_h >= pooling->kernel_h || pooling->pad_w >= pooling->kernel_w)
    throwCheckError(kPoolingBaseParamUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kPoolingBaseParamUnit, mvr_pooling_output_shape(pooling, &bottom.desc, &ndims, dims));
  reshapeToDims(top, ndims, dims, kPoolingBaseParamUnit);
  MVR_CHECK_STATUS(kPoolingBaseParamUnit, mvr_pooling_check(pooling, &bottom.desc, &top.desc));
}

void PoolingParameterBase::inferShapes() {
  if (bottoms.empty() || tops.empty()) return;
  // It reads its first bottom only (a fuzzed net wrote its index in place of
  // a second one, which runs as written apart).
  requireOutOfPlace(*this, kPoolingBaseParamUnit, __LINE__, 1);
  shapeFirstTop(*bottoms[0], *tops[0]);
  // Exactly two tops means the second receives indices, one for each output element, hence the
  // equal shape.
  if (tops.size() == 2) tops[1]->copyShapeFrom(*tops[0]);
}

// The index top takes the output's shape here too, as when the model is
// shaped: kept as the model left it, it had the shape of a later layer that
// writes it in place, smaller than the index this layer writes.
void PoolingBase::reshape() {
  if (bottoms.empty() || tops.empty()) return;
  // Not a const call: for global pooling it updates the kernel object held by the parameter.
  static_cast<PoolingParameterBase*>(param)->shapeFirstTop(*bottoms[0], *tops[0]);
  if (tops.size() == 2) tops[1]->copyShapeFrom(*tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
