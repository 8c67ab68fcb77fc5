// "Tile": repeats the bottom along one dim, through the kernel library.
#pragma once

#include <cstdint>

#include "mvr_tile_param.h"
#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

class TileParameterBase : public LayerParameter {
 public:
  TileParameterBase();
  ~TileParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  mvr_tile_param* tile = nullptr;
  int32_t tiles = 2;  // as read; below 1 is refused by the shape rule

 protected:
  void set(int axis, int count);
};

class TileBase : public Layer {
 public:
  void reshape() override;
};

class TileParameterX86_ARM : public TileParameterBase {
 public:
  void prepare() override {}
};

class TileExecutorX86_ARM : public ObjectKernelExecutor<mvr_tile_param> {
 public:
  void forward() override;
};

class TileX86_ARM : public TileBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
