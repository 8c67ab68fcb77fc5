// "ChannelShuffle": the channels seen as groups, interleaved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

class ChannelShuffleParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  int32_t group = 1;
};

class ChannelShuffleBase : public Layer {
 public:
  void reshape() override;
};

class ChannelShuffleParameterX86_ARM : public ChannelShuffleParameterBase {
 public:
  void prepare() override {}
};

class ChannelShuffleExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  size_t d0 = 0, d1 = 0, d2 = 0, d3 = 0;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const void* bottomData = nullptr;
  void* topData = nullptr;
  int32_t group = 1;
};

class ChannelShuffleX86_ARM : public ChannelShuffleBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
