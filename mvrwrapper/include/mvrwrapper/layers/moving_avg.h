// "MovingAvg": the top carries an exponential moving average of the bottom
// from run to run; the first run after the executor is made or refreshed
// copies the bottom.
#pragma once

#include <cstdint>

#include "mvr_moving_avg_param.h"
#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class MovingAvgParameterBase : public LayerParameter {
 public:
  MovingAvgParameterBase();
  ~MovingAvgParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  mvr_moving_avg_param* state = nullptr;
};

class MovingAvgBase : public Layer {
 public:
  void reshape() override;
};

class MovingAvgParameterX86_ARM : public MovingAvgParameterBase {
 public:
  void prepare() override {}
};

class MovingAvgExecutorX86_ARM : public ObjectKernelExecutor<mvr_moving_avg_param> {
 public:
  void forward() override;
  int32_t firstRun = 1;
};

class MovingAvgX86_ARM : public MovingAvgBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
