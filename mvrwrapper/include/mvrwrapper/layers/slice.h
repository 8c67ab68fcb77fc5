// "Slice": cuts its bottom along one dim into its tops.
#pragma once

#include <cstdint>
#include <vector>

#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

class SliceParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  int32_t axis = 0;      // outer-first order
  int32_t sliceDim = 0;  // the axis the shape rule and the kernel use
  std::vector<int64_t> points;
};

class SliceBase : public Layer {
 public:
  void reshape() override;

  // The bottom's descriptor from before an in-place top was reshaped; count
  // 0 when no top is the bottom.
  mvr_tensor_desc savedBottom{};
  int32_t sliceDim = 0;
};

class SliceParameterX86_ARM : public SliceParameterBase {
 public:
  void prepare() override {}
};

class SliceExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_kernel_context* context = nullptr;
  int32_t sliceDim = 0;
  mvr_tensor_desc bottomDesc{};
  const void* bottomData = nullptr;
  std::vector<const mvr_tensor_desc*> topDescs;
  std::vector<void*> topData;
  // In place: the bottom is copied here first, since the first top
  // overwrites it.
  void* staging = nullptr;
};

class SliceX86_ARM : public SliceBase {
 public:
  // An in-place slice asks for the bottom's bytes of workspace.
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
