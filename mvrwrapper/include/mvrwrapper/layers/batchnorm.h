// "BatchNorm" (stored or measured statistics times a result factor) and
// "BN" (per-channel scale and shift with given or measured statistics),
// both through the kernel library.
#pragma once

#include "mvr_batchnorm_param.h"
#include "mvr_bn_param.h"
#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class BatchNormParameterBase : public LayerParameter {
 public:
  BatchNormParameterBase();
  ~BatchNormParameterBase() override;
  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  size_t weightByteSize() override;  // 2C + 1
  void setWeights(const void* data) override;

  Tensor mean;
  Tensor variance;
  Tensor scaleFactor;
  mvr_batchnorm_param* object = nullptr;
};

class BatchNormBase : public Layer {
 public:
  void reshape() override;
};

class BatchNormParameterX86_ARM : public BatchNormParameterBase {
 public:
  void prepare() override {}
};

class BatchNormExecutorX86_ARM : public ObjectKernelExecutor<mvr_batchnorm_param> {
 public:
  void forward() override;
  const Tensor* mean = nullptr;
  const Tensor* variance = nullptr;
  Tensor* scaleFactor = nullptr;  // updated in place when measuring statistics
  void* workspace = nullptr;
  // A Scale and a plain ReLU folded in (null and false: none).
  const float* factors = nullptr;
  const float* biases = nullptr;
  bool rectify = false;
};

class BatchNormX86_ARM : public BatchNormBase {
 public:
  // Statistics of other than C channels are refused (status 9).
  void check() override;
  Executor* createExecutor(Executor* existing) override;
  // Float values: one Scale of C factors (and biases), then a plain ReLU.
  bool takeChannelScale(const Tensor* factors, const Tensor* biases) override;
  bool takeRectifier(const Tensor* slopes) override;

 private:
  const Tensor* factors_ = nullptr;
  const Tensor* biases_ = nullptr;
  bool rectify_ = false;
};

class BNParameterBase : public LayerParameter {
 public:
  BNParameterBase();
  ~BNParameterBase() override;
  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  size_t weightByteSize() override;  // 2C here, 4C once the statistics are shaped
  void setWeights(const void* data) override;

  Tensor scale;
  Tensor shift;
  Tensor statistics;
  mvr_bn_param* object = nullptr;

 private:
  void set(bool movingAverage, float varEps, float decay);
};

class BNBase : public Layer {
 public:
  void reshape() override;
};

// Shapes the statistics tensor: the C stored means, then the C variances.
class BNParameterX86_ARM : public BNParameterBase {
 public:
  void inferShapes() override;
  void prepare() override {}
};

class BNExecutorX86_ARM : public ObjectKernelExecutor<mvr_bn_param> {
 public:
  void forward() override;
  const Tensor* scale = nullptr;
  const Tensor* shift = nullptr;
  const float* statistics = nullptr;
  void* workspace = nullptr;
};

class BNX86_ARM : public BNBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
