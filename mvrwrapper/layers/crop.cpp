#include "mvrwrapper/layers/crop.h"
#include "mvrwrapper/layers/kernel_scalars.h"

#include <string>

#include "caffe/proto/caffe.pb.h"
#include "mvr_kernels.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kCropParamUnit = "mvrwrapper/parameters/crop_base_param";
constexpr const char* kCropLayerUnit = "mvrwrapper/layers/crop_base";
constexpr const char* kCropCpuUnit = "mvrwrapper/x86_arm/layers/crop_x86_arm";

void cropShape(const char* unit, const mvr_crop_param* crop, const Tensor& bottom, Tensor& top) {
  MVR_REQUIRE(unit, &top != &bottom, MVR_INVALID_ARGUMENTS);
  size_t ndims = 4, dims[4] = {1, 1, 1, 1};
  MVR_CHECK_STATUS(unit, mvr_crop_output_shape(crop, &bottom.desc, &ndims, dims));
  reshapeTo(top, dims);
  MVR_CHECK_STATUS(unit, mvr_crop_check(crop, &bottom.desc, &top.desc));
}

}  // namespace

CropParameterBase::CropParameterBase() { MVR_CHECK_STATUS(kCropParamUnit, mvr_crop_param_create(&crop)); }

CropParameterBase::~CropParameterBase() { mvr_crop_param_destroy(crop); }

void CropParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::CropParameter& p = layer.crop_param();
  const int32_t mode = !p.has_type() || p.type() == caffe::CropParameter::CENTER ? 0 : 1;
  MVR_CHECK_STATUS(kCropParamUnit, mvr_crop_param_init(crop, mode, p.crop_w(), p.crop_h()));
}

void CropParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("crop_param", p);
  unsigned w = 0, h = 0;
  std::string kind = "CENTER";
  p.getUInt("crop_w", w);
  p.getUInt("crop_h", h);
  p.getString("type", kind);
  MVR_CHECK_STATUS(kCropParamUnit, mvr_crop_param_init(crop, kind == "CENTER" ? 0 : 1, w, h));
}

void CropParameterBase::inferShapes() {
  MVR_REQUIRE_COUNTS(kCropParamUnit, bottoms, 1, 1, tops, 1, 1);
  cropShape(kCropParamUnit, crop, *bottoms[0], *tops[0]);
}

void CropBase::reshape() { cropShape(kCropLayerUnit, static_cast<CropParameterBase*>(param)->crop, *bottoms[0], *tops[0]); }

void CropX86_ARM::check() {
  MVR_CHECK_STATUS(kCropCpuUnit, mvr_crop_forward_check(param->context, static_cast<CropParameterBase*>(param)->crop,
                                                    &bottoms[0]->desc, &tops[0]->desc));
}

void CropExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kCropCpuUnit, mvr_crop_forward(context, object, &kOne, bottomDesc, bottomData, &kZero, topDesc, topData));
}

Executor* CropX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<CropExecutorX86_ARM>(existing);
  e->capture(*this, static_cast<CropParameterBase*>(param)->crop);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
