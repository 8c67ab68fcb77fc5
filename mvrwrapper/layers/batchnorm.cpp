#include "mvrwrapper/layers/batchnorm.h"
#include "mvrwrapper/layers/kernel_scalars.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_op3_batchnorm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kBatchnormParamUnit = "mvrwrapper/parameters/batchnorm_base_param";
constexpr const char* kBatchnormLayerUnit = "mvrwrapper/layers/batchnorm_base";
constexpr const char* kBatchnormCpuUnit = "mvrwrapper/x86_arm/layers/batchnorm_x86_arm";
constexpr const char* kBnParamUnit = "mvrwrapper/parameters/bn_base_param";
constexpr const char* kBnLayerUnit = "mvrwrapper/layers/bn_base";
constexpr const char* kBnCpuParamUnit = "mvrwrapper/x86_arm/parameters/bn_x86_arm_param";
constexpr const char* kBnCpuUnit = "mvrwrapper/x86_arm/layers/bn_x86_arm";

// Copies consecutive stretches of the weight data into the tensors.
void copyStretches(const void* data, std::initializer_list<Tensor*> tensors) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (Tensor* t : tensors) {
    if (t->byteSize() == 0) continue;
    t->setMemoryData(bytes);
    bytes += t->byteSize();
  }
}

void reserved(Tensor& t, size_t d0, size_t d1, size_t d2, size_t d3) {
  t.reshape(d0, d1, d2, d3);
  t.allocMemory();
}

}  // namespace

// BatchNorm ---------------------------------------------------------------

BatchNormParameterBase::BatchNormParameterBase() {
  MVR_CHECK_STATUS(kBatchnormParamUnit, mvr_batchnorm_param_create(&object));
}

BatchNormParameterBase::~BatchNormParameterBase() { mvr_batchnorm_param_destroy(object); }

void BatchNormParameterBase::allocWeights() {
  allocWeightTensor(mean);
  allocWeightTensor(variance);
  allocWeightTensor(scaleFactor);
}

void BatchNormParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::BatchNormParameter& p = layer.batch_norm_param();
  MVR_CHECK_STATUS(kBatchnormParamUnit, mvr_batchnorm_param_init(object, p.has_use_global_stats() ? p.use_global_stats() : 1,
                                                        p.has_eps() ? p.eps() : 1e-5f,
                                                        p.has_moving_average_fraction() ? p.moving_average_fraction()
                                                                                        : 0.999f));
}

void BatchNormParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("batch_norm_param", p);
  bool global = true;
  float fraction = 0.999f, eps = 1e-5f;
  p.getBool("use_global_stats", global);
  p.getFloat("moving_average_fraction", fraction);
  p.getFloat("eps", eps);
  MVR_CHECK_STATUS(kBatchnormParamUnit, mvr_batchnorm_param_init(object, global ? 1 : 0, eps, fraction));
}

void BatchNormParameterBase::inferShapes() {
  MVR_REQUIRE_COUNTS(kBatchnormParamUnit, bottoms, 1, 1, tops, 1, 1);
  const size_t c = bottoms[0]->dim(2);
  mean.reshape(c);
  variance.reshape(c);
  scaleFactor.reshape(1);
  requireGivenWeights(kBatchnormParamUnit, __LINE__);
  for (Tensor* t : {&mean, &variance, &scaleFactor}) t->allocMemory();
  if (tops[0] != bottoms[0]) tops[0]->copyShapeFrom(*bottoms[0]);
  MVR_CHECK_STATUS(kBatchnormParamUnit, mvr_batchnorm_check(object, &bottoms[0]->desc, &mean.desc, &variance.desc,
                                                   &scaleFactor.desc, &tops[0]->desc));
}

size_t BatchNormParameterBase::weightByteSize() {
  return mean.elementCount() + variance.elementCount() + scaleFactor.elementCount();
}

void BatchNormParameterBase::setWeights(const void* data) { copyStretches(data, {&mean, &variance, &scaleFactor}); }

void BatchNormBase::reshape() { sameShapeAsBottom(kBatchnormLayerUnit, bottoms, tops); }

void BatchNormX86_ARM::check() {
  auto* p = static_cast<BatchNormParameterBase*>(param);
  const size_t c = bottoms[0]->dim(2);
  MVR_REQUIRE(kBatchnormCpuUnit, p->mean.elementCount() == c && p->variance.elementCount() == c, MVR_MISMATCHED_DIMENSIONS);
  size_t bytes = 0;
  MVR_CHECK_STATUS(kBatchnormCpuUnit, mvr_batchnorm_workspace_size(param->context, p->object, &bottoms[0]->desc, &p->mean.desc,
                                                          &p->variance.desc, &p->scaleFactor.desc, &tops[0]->desc,
                                                          &bytes));
  workspaceSize = bytes;
}

void BatchNormExecutorX86_ARM::forward() {
  if (factors != nullptr || rectify) {
    MVR_CHECK_STATUS(
        kBatchnormCpuUnit,
        mvr_batchnorm_scale_relu_forward(
            context, object, &kOne, bottomDesc, bottomData, &mean->desc, floatData(mean),
            &variance->desc, floatData(variance), &scaleFactor->desc, floatData(scaleFactor),
            &kZero, topDesc, topData, workspace, factors, biases, rectify ? 1 : 0));
  } else {
    MVR_CHECK_STATUS(kBatchnormCpuUnit,
                     mvr_batchnorm_forward(
                         context, object, &kOne, bottomDesc, bottomData, &mean->desc,
                         floatData(mean), &variance->desc, floatData(variance), &scaleFactor->desc,
                         floatData(scaleFactor), &kZero, topDesc, topData, workspace));
  }
  // Measuring its own statistics, the layer counts the runs in its scale
  // factor as a running-average denominator; the kernel takes the factor
  // read-only, so the update is made here.
  if (object->use_global_stats == 0 && scaleFactor->dataType() == FLOAT32) {
    float* factor = floatData(scaleFactor);
    factor[0] = factor[0] * object->moving_average_fraction + 1.0f;
  }
}

Executor* BatchNormX86_ARM::createExecutor(Executor* existing) {
  auto* p = static_cast<BatchNormParameterBase*>(param);
  auto* e = reuseOrMake<BatchNormExecutorX86_ARM>(existing);
  e->capture(*this, p->object);
  e->mean = &p->mean;
  e->variance = &p->variance;
  e->scaleFactor = &p->scaleFactor;
  e->workspace = workspace;
  e->factors = factors_ != nullptr ? floatData(factors_) : nullptr;
  e->biases = biases_ != nullptr ? floatData(biases_) : nullptr;
  e->rectify = rectify_;
  return e;
}

bool BatchNormX86_ARM::takeChannelScale(const Tensor* factors, const Tensor* biases) {
  if (factors_ != nullptr || rectify_ || bottoms.empty() || bottoms[0]->dataType() != FLOAT32)
    return false;
  const size_t c = bottoms[0]->dim(2);
  if (factors == nullptr || factors->dataType() != FLOAT32 || factors->elementCount() != c ||
      (biases != nullptr && (biases->dataType() != FLOAT32 || biases->elementCount() != c)))
    return false;
  factors_ = factors;
  biases_ = biases;
  return true;
}

bool BatchNormX86_ARM::takeRectifier(const Tensor* slopes) {
  if (slopes != nullptr || bottoms.empty() || bottoms[0]->dataType() != FLOAT32) return false;
  rectify_ = true;
  return true;
}

// BN ----------------------------------------------------------------------

BNParameterBase::BNParameterBase() { MVR_CHECK_STATUS(kBnParamUnit, mvr_bn_param_create(&object)); }

BNParameterBase::~BNParameterBase() { mvr_bn_param_destroy(object); }

void BNParameterBase::allocWeights() {
  allocWeightTensor(scale);
  allocWeightTensor(shift);
  allocWeightTensor(statistics);
}

// Half-precision models keep var_eps at 0.001 at least.
void BNParameterBase::set(bool movingAverage, float varEps, float decay) {
  if (dataType() == FLOAT16 && varEps < 0.001f) varEps = 0.001f;
  MVR_CHECK_STATUS(kBnParamUnit, mvr_bn_param_init(object, movingAverage ? 1 : 0, 0, varEps, decay));
}

void BNParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::BNParameter& p = layer.bn_param();
  set(p.moving_average(), p.var_eps(), p.decay());
}

void BNParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("bn_param", p);
  bool moving = false;
  float varEps = 1e-10f, decay = 0.05f;
  p.getBool("moving_average", moving);
  p.getFloat("var_eps", varEps);
  p.getFloat("decay", decay);
  set(moving, varEps, decay);
}

void BNParameterBase::inferShapes() {
  MVR_REQUIRE_COUNTS(kBnParamUnit, bottoms, 1, 1, tops, 1, 1);
  const size_t c = bottoms[0]->dim(2);
  scale.reshape(1, 1, c, 1);
  shift.reshape(1, 1, c, 1);
  requireGivenWeights(kBnParamUnit, __LINE__);
  scale.allocMemory();
  shift.allocMemory();
  if (tops[0] != bottoms[0]) tops[0]->copyShapeFrom(*bottoms[0]);
  MVR_CHECK_STATUS(kBnParamUnit, mvr_bn_check(object, &bottoms[0]->desc, &scale.desc, &shift.desc, &tops[0]->desc));
}

size_t BNParameterBase::weightByteSize() {
  return scale.elementCount() + shift.elementCount() + statistics.elementCount();
}

void BNParameterBase::setWeights(const void* data) { copyStretches(data, {&scale, &shift, &statistics}); }

void BNParameterX86_ARM::inferShapes() {
  BNParameterBase::inferShapes();
  size_t statisticsBytes = 0, workspaceBytes = 0;
  MVR_CHECK_STATUS(kBnCpuParamUnit, mvr_bn_workspace_size(context, object, &bottoms[0]->desc, &scale.desc, &shift.desc,
                                                          &tops[0]->desc, &statisticsBytes, &workspaceBytes));
  reserved(statistics, 1, 1, dataType() == FLOAT32 ? statisticsBytes / 4 : 0, 1);
}

void BNBase::reshape() { sameShapeAsBottom(kBnLayerUnit, bottoms, tops); }

void BNX86_ARM::check() {
  auto* p = static_cast<BNParameterBase*>(param);
  const size_t c = bottoms[0]->dim(2);
  // The kernel reads C scales, C shifts and 2C statistics.
  MVR_REQUIRE(kBnCpuUnit,
              p->scale.elementCount() == c && p->shift.elementCount() == c && p->statistics.elementCount() == 2 * c,
              MVR_MISMATCHED_DIMENSIONS);
  size_t statisticsBytes = 0, bytes = 0;
  MVR_CHECK_STATUS(kBnCpuUnit, mvr_bn_workspace_size(param->context, p->object, &bottoms[0]->desc, &p->scale.desc,
                                                     &p->shift.desc, &tops[0]->desc, &statisticsBytes, &bytes));
  workspaceSize = bytes;
}

void BNExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kBnCpuUnit, mvr_bn_forward(context, object, bottomDesc, bottomData, &scale->desc, floatData(scale),
                                              &shift->desc, floatData(shift), topDesc, topData, statistics, workspace));
}

Executor* BNX86_ARM::createExecutor(Executor* existing) {
  auto* p = static_cast<BNParameterBase*>(param);
  auto* e = reuseOrMake<BNExecutorX86_ARM>(existing);
  e->capture(*this, p->object);
  e->scale = &p->scale;
  e->shift = &p->shift;
  e->statistics = floatData(&p->statistics);
  e->workspace = workspace;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
