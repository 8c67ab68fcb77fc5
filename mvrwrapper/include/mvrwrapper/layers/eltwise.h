// "Eltwise": maximum, weighted sum or product of its bottoms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mvr_op_clipped_gate.h"
#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class EltwiseParameterBase : public LayerParameter {
 public:
  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  void setAuxValues(const std::vector<int64_t>& values) override { aux = values; }
  std::vector<int64_t> auxValues() override { return aux; }

  Tensor coefficients;    // one per bottom
  uint8_t operation = 1;  // 0 MAX, 1 SUM, 2 PROD
  std::vector<int64_t> aux;
  std::string topDataType;

 private:
  void storeCoefficients(const std::vector<float>& values);
};

class EltwiseBase : public Layer {
 public:
  void reshape() override;

 protected:
  // The bottom read in place of a copy of it with zero channels appended
  // (takePaddedOperand), or -1, and that copy.
  int padded_ = -1;
  const Tensor* copy_ = nullptr;
  int overwritten_ = -1;  // the bottom whose memory the top takes, or -1
};

class EltwiseParameterX86_ARM : public EltwiseParameterBase {
 public:
  void prepare() override {}
};

class EltwiseExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_kernel_context* context = nullptr;
  int32_t operation = 1;
  int32_t count = 0;
  const float* coefficients = nullptr;
  const mvr_tensor_desc* bottomDesc = nullptr;
  std::vector<const float*> bottomData;
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
  void* workspace = nullptr;
  std::vector<const Tensor*> bottoms;
  bool rectify = false;
  const float* slopes = nullptr;  // rectified with a slope per channel
  // Bottom `padded` (0 or 1, else -1) has the first paddedChannels of the
  // output's channels; the rest of each image sums with 0.
  int padded = -1;
  size_t paddedChannels = 0;
  // The layer writing one operand writes the sum (EltwiseX86_ARM::summedBy).
  bool skip = false;
  // A product of two maps of one value (both bottoms), factor `gate` (0 or
  // 1, else -1) the clipped one (EltwiseX86_ARM::takeClippedGate).
  int gate = -1;
  mvr_clipped_gate gateMap{};

 private:
  void run(const mvr_tensor_desc* desc, int32_t n, const float* coefficients,
           const float* const* inputs, const float* channelSlopes, float* out);
};

class EltwiseX86_ARM : public EltwiseBase {
 public:
  // Bottoms of unequal element counts are refused (status 9): the kernel
  // reads bottom 0's count from every one.
  void check() override;
  Executor* createExecutor(Executor* existing) override;
  // The output rectified as it is written (the ReLU or PReLU after it
  // folded in).
  bool takeRectifier(const Tensor* slopes) override;
  // A sum of two float tensors whose coefficient for the copy is finite.
  bool takePaddedOperand(size_t index, Tensor* source) override;
  // Any operation: each output element reads the same element of every
  // bottom (the padded one aside).
  bool writeOver(size_t index) override;
  // A product of two floats, before any rectifier or overwrite is taken.
  bool takeClippedGate(size_t index, Tensor* source, const float* affine) override;
  void bindData() override;

  // What the layer writing bottom `index` needs to write this sum itself:
  // the other operand, whether it comes first, and the ReLU or the PReLU's
  // slopes the sum takes. False unless the layer is a plain sum of two float
  // planar bottoms with both coefficients 1 that writes over bottom `index`.
  struct Operand {
    const Tensor* other = nullptr;
    bool otherFirst = false;
    bool rectify = false;            // a ReLU after the sum
    const Tensor* slopes = nullptr;  // or a PReLU's, one per channel
  };
  bool sumOperand(size_t index, Operand* out) const;
  // Set by that layer's check: it writes the sum at the current shapes, and
  // this layer's executor does nothing.
  void summedBy(bool written) { summed_ = written; }

 private:
  bool rectify_ = false;
  const Tensor* slopes_ = nullptr;
  bool summed_ = false;
  int gate_ = -1;
  mvr_clipped_gate gateMap_{};
};

}  // namespace mvrwrapper
}  // namespace hpc
