// Net-level operator objects: a Layer bound to a net's tensors and its model
// parameter, and the Executor it creates to run the computation.
#pragma once

#include <cstddef>
#include <vector>

#include "mvrwrapper/tensor.h"

namespace hpc {
namespace mvrwrapper {

class LayerParameter;

class Executor {
 public:
  Executor() = default;
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;
  virtual ~Executor();
  // Runs the layer once on the data pointers the executor holds. Never
  // allocates; a failing kernel is logged and thrown as check_error.
  virtual void forward();
  // True while the executor is choosing between two ways of running by
  // timing its forwards; the net then times each of them together with the
  // layer after it and hands the seconds to settled(). Base: false, and
  // nothing.
  virtual bool settling() const;
  virtual void settled(double seconds);
};

class Layer {
 public:
  Layer() = default;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  // Deletes nothing it points to: tensors and executors belong to the net,
  // the parameter to the model.
  virtual ~Layer();

  // Gives tops storage before the net's planner does; base: nothing.
  virtual void bindData();
  // Recomputes the tops' shapes; base: the first top takes the first bottom's
  // descriptor but keeps its own quantisation members. Nothing without a
  // bottom or a top, or when they are one tensor.
  virtual void reshape();
  // Validates the tensors and sets workspaceSize; base: nothing.
  virtual void check();
  // The executor to keep: null on the first call, afterwards the earlier
  // executor, refreshed in place. Base: `existing`, or a new plain Executor.
  virtual Executor* createExecutor(Executor* existing);

  // Folding a rectifier into the layer that writes its bottom, which the net
  // does once before planning memory. takeRectifier: from now on write the
  // top rectified (slopes null: a plain ReLU; else one negative slope per
  // channel, as PReLU), or false when the layer cannot (base).
  // plainRectifier: the layer is a ReLU with no negative slope that can
  // become a view of its bottom (base: false); channelSlopes: the layer is a
  // PReLU with a slope per channel that can, and these are the slopes (base:
  // null); foldIntoBottom makes it that view.
  virtual bool takeRectifier(const Tensor* slopes);
  virtual bool plainRectifier() const;
  virtual const Tensor* channelSlopes() const;
  virtual void foldIntoBottom();
  // A ReLU6 folded the same way: takeRectifier6: from now on write the top
  // as a ReLU6 with no negative slope writes it, or false when the layer
  // cannot (base). rectifier6: the layer is such a ReLU6 that can become a
  // view of its bottom (base: false).
  virtual bool takeRectifier6();
  virtual bool rectifier6() const;
  // A per-channel Scale folded the same way: takeChannelScale: from now on
  // multiply each channel of the top by its factor and add its bias (biases
  // null: none), before any rectifier taken, or false when the layer cannot
  // (base). channelScale: the layer is a Scale by weights of one factor per
  // channel that can become a view of its bottom; these are the factors, and
  // *biases its biases or null (base: null).
  virtual bool takeChannelScale(const Tensor* factors, const Tensor* biases);
  virtual const Tensor* channelScale(const Tensor** biases) const;
  // A copy that appends zero channels, left out where its only reader can
  // read the copied tensor instead. channelPadOf: the layer only copies the
  // channels of this bottom to its top and appends zero ones (base: null).
  // takePaddedOperand: from now on read `source` as bottom `index`, of
  // which it is such a copy's source, or false when the layer cannot
  // (base). leaveUnwritten: nothing reads the top; the layer then runs
  // nothing and its top views its bottom's memory (base: nothing).
  virtual Tensor* channelPadOf() const;
  virtual bool takePaddedOperand(size_t index, Tensor* source);
  virtual void leaveUnwritten();
  // writeOver: from now on write the top into bottom `index`'s memory (an
  // element-wise layer whose output element reads only the same element of
  // that bottom, which nothing reads later), or false when the layer cannot
  // (base).
  virtual bool writeOver(size_t index);
  // takeSum: from now on this layer may write `sum`'s result itself, adding
  // its other operand as it stores, where `sum` is the element-wise layer
  // that reads this layer's top as bottom `index` (and from now on writes
  // over it); false when it cannot (base).
  virtual bool takeSum(Layer* sum, size_t index);
  // A product of two affine maps of one value, one of them clipped to
  // [0, 6] (two whole-tensor Scales of `source` and a ReLU6 of one, the
  // hard-swish chains of converted networks), computed in one pass.
  // affineMap: the layer is a Scales of floats, y = x * a + b, that can be
  // left unwritten (base: false). takeClippedGate: from now on read `source`
  // as both bottoms, and compute bottom `index` as
  // min(max(x * a2 + b2, 0), 6) and the other as x * a1 + b1 of it,
  // affine = {a1, b1, a2, b2}; false when the layer cannot (base).
  virtual bool affineMap(float* a, float* b) const;
  virtual bool takeClippedGate(size_t index, Tensor* source, const float* affine);

  // A new Memory from the model that owns param (kind 0: scratch tensors the
  // layer keeps itself); null without a parameter or model.
  Memory* createMemory(int kind);

  std::vector<Tensor*> bottoms;
  std::vector<Tensor*> tops;
  LayerParameter* param = nullptr;
  void* workspace = nullptr;
  size_t workspaceSize = 0;
  std::vector<Layer*> nestedLayers;
  std::vector<Executor*> nestedExecutors;
};

}  // namespace mvrwrapper
}  // namespace hpc
