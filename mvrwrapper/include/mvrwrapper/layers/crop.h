// "Crop": the centre window of every plane, through the kernel library.
#pragma once

#include "mvr_crop_param.h"
#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

class CropParameterBase : public LayerParameter {
 public:
  CropParameterBase();
  ~CropParameterBase() override;
  // A window type other than the centre is refused here (status 1).
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  mvr_crop_param* crop = nullptr;
};

class CropBase : public Layer {
 public:
  void reshape() override;
};

class CropParameterX86_ARM : public CropParameterBase {
 public:
  void prepare() override {}
};

class CropExecutorX86_ARM : public ObjectKernelExecutor<mvr_crop_param> {
 public:
  void forward() override;
};

class CropX86_ARM : public CropBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
