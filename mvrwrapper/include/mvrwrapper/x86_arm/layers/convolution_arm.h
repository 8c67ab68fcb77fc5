// "Convolution" and "ReflectionPadConvolution" on the CPU: the algorithm is
// chosen once per model (preset, timing, least memory or a fixed order), the
// weights are converted once into its layout, and the executor runs it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mvr_conv2d.h"
#include "mvrwrapper/layers/convolution_base.h"
#include "mvrwrapper/x86_arm/algorithm_settings.h"
#include "mvrwrapper/x86_arm/layers/way_settle.h"
#include "mvrwrapper/x86_arm/quant_weights.h"

namespace hpc {
namespace mvrwrapper {

class EltwiseX86_ARM;

// The kernel entry points a convolution variant runs: the plain one, or the
// reflection-padded one.
struct ConvKernels {
  decltype(&mvr_conv2d_check_algorithm) check;
  decltype(&mvr_conv2d_forward) forward;
  const char* paramUnit;     // source named in the parameter set's log lines
  const char* executorUnit;  // and in the executor's
};

const ConvKernels& plainConvKernels();
const ConvKernels& reflectConvKernels();

// Candidate ids in the order timing and least memory try them, and the
// order of the fixed preference.
constexpr int kConvAlgorithms[] = {2, 3, 4, 6, 7, 8};
constexpr int kConvFixedOrder[] = {4, 3, 6, 7, 8, 2};

class ConvolutionParameterARM : public ConvolutionParameterBase, public ConvolutionAlgorithmSetting {
 public:
  ConvolutionParameterARM() : ConvolutionParameterARM(plainConvKernels()) {}
  ~ConvolutionParameterARM() override;

  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  void setWeights(const void* data) override;
  // Chooses the algorithm once and converts the weights once.
  void prepare() override;
  // Converted-weight bytes of the current algorithm when it applies, else 0.
  size_t workspaceSize() override;
  std::string algorithmText() override;

  void setAlgorithmMode(int mode) override { algorithmMode_ = mode; }
  void setAlgorithm(int algorithm) override { algorithm_ = algorithm; }
  int algorithm() const override { return algorithm_; }
  void setReleaseLoadedWeights(int release) override { releaseLoadedWeights_ = release; }
  int algorithmMode() const { return algorithmMode_; }
  int releaseLoadedWeights() const { return releaseLoadedWeights_; }

  struct AlgorithmQuery {
    bool accepted = false;
    int64_t workspaceBytes = 0;
    int64_t convertedBytes = 0;
  };
  // Whether the kernel library takes algorithm a for the model's shapes, with
  // its workspace and converted-weight sizes (0 when refused).
  AlgorithmQuery queryAlgorithm(int a) const;
  // The same on the context `on`.
  AlgorithmQuery queryAlgorithmOn(const mvr_kernel_context* on, int a) const;
  // The fastest accepted algorithm on scratch data (ties keep the earlier
  // id) among those holding little more memory than the leanest, or
  // -1; without scratch memory the fixed order decides. On a pool each one
  // is timed on its context and on the calling thread alone; the faster
  // way is kept for prepare(). Those within a factor of the lead are timed
  // again over a few rounds, each keeping its fastest run.
  int chooseByTiming(bool warmUp);
  // The bytes the race weighs an algorithm by: its converted weights, the
  // loaded ones when it keeps them, and the part of its workspace beyond
  // four times the layer's input and output bytes (the net's layers share
  // one workspace area, which activations that large seldom leave alone).
  static int64_t racedBytes(int64_t workspaceBytes, int64_t convertedBytes, int64_t keptBytes,
                            size_t layerBytes);
  // The accepted algorithm with the least workspace + converted bytes (the
  // first among equal totals), or -1.
  int chooseLeastMemory() const;
  // The first accepted algorithm of kConvFixedOrder, or -1.
  int chooseFixedOrder() const;
  // Seconds of one forward run (after a discarded warm-up run when asked)
  // of the real converted weights over an input of ones, which the pool's
  // workers write before each run as a split layer before it would; the
  // output holds the run's result. The largest double for a refused
  // algorithm or a missing block.
  double timeAlgorithm(int a, void* input, void* output, bool warmUp);
  // The same on the context `on`.
  double timeAlgorithmOn(const mvr_kernel_context* on, int a, void* input, void* output,
                         bool warmUp);

  const float* convertedWeights() const { return converted_; }
  // True when the layer only copies its input channels in order and appends
  // zero ones (a 1x1 identity with zero rows below it and no bias, as
  // converted networks pad channels): the forward then copies.
  bool padsChannels() const { return padsChannels_; }
  const ConvKernels& kernels() const { return kernels_; }
  // The context algorithm a runs on for the model's shapes: the model's, or
  // the calling thread alone when each fork-join step of the layer holds too
  // little work to pay for handing it to the pool.
  const mvr_kernel_context* contextFor(int a) const;
  // The context the converted weights were made for (and the forward and
  // the layer's check use): the model's until prepare() decided.
  const mvr_kernel_context* runContext() const { return run_ != nullptr ? run_ : context; }
  // The context a forward at output shape `out` runs on: runContext(),
  // except that a layer decided for the calling thread alone goes to the
  // model's pool at a shape of more than twice the work it was decided at,
  // when the pool reads the converted weights as they are.
  const mvr_kernel_context* runContextAt(const mvr_tensor_desc& out) const;
  // The other way a forward running on `on` at output shape `out` may be
  // settled against inside the network (the pool for the calling thread
  // alone, or the reverse), with its workspace bytes; null when the race
  // did not time both ways of the algorithm closely enough, the converted
  // weights do not serve it, or the kernels refuse it.
  const mvr_kernel_context* settleAlternative(const mvr_kernel_context* on,
                                              const mvr_tensor_desc& out, int64_t* workspace) const;
  // Whether nets settle the two ways in their first forwards: set by the
  // race, false after any other choice. A net follows the value it finds
  // when it checks its layers.
  bool settlesWays() const { return settles_; }
  void setSettlesWays(bool settles) { settles_ = settles; }

 protected:
  explicit ConvolutionParameterARM(const ConvKernels& kernels) : kernels_(kernels) {}

 private:
  QuantisedWeights quantised();
  // The kernel's check of algorithm a on its own context, or on `on`.
  int check(int a, int64_t* workspace) const;
  int checkOn(const mvr_kernel_context* on, int a, int64_t* workspace) const;
  int64_t convertedSize(int a) const;
  // timeAlgorithmOn in a zeroed area of areaBytes the caller holds (the
  // largest double when algorithm a needs more).
  double timeAlgorithmIn(const mvr_kernel_context* on, int a, void* area, size_t areaBytes,
                         void* input, void* output, bool warmUp);
  bool weightsPadChannels() const;
  // Multiply-adds of one fork-join step of algorithm a at output shape out
  // (a depthwise one counts four times).
  double workAt(int a, const mvr_tensor_desc& out) const;

  const ConvKernels& kernels_;
  bool padsChannels_ = false;
  int algorithm_ = -1;
  int algorithmMode_ = 4;
  float* converted_ = nullptr;
  int releaseLoadedWeights_ = 1;
  mvr_kernel_context single_{1, nullptr, nullptr};
  const mvr_kernel_context* run_ = nullptr;
  const mvr_kernel_context* timed_ = nullptr;  // the way the timing race won
  double racedWork_ = 0;                         // workAt the shapes run_ was decided at
  bool settles_ = false;  // the race timed the chosen algorithm's other way close behind
};

class ConvExecutorARM : public Executor {
 public:
  void forward() override;

  const ConvKernels* kernels = nullptr;
  const mvr_kernel_context* context = nullptr;
  const mvr_tensor_desc* bottom = nullptr;
  const float* bottomData = nullptr;
  const mvr_tensor_desc* weights = nullptr;
  const float* weightData = nullptr;
  const mvr_tensor_desc* bias = nullptr;
  const float* biasData = nullptr;
  const mvr_conv_param* kernelParam = nullptr;
  int algorithm = -1;
  void* workspace = nullptr;
  const float* converted = nullptr;
  const mvr_tensor_desc* top = nullptr;
  float* topData = nullptr;
  // The layer pads channels: the input planes are copied, the rest zeroed,
  // plane ranges split over copyContext's threads.
  bool copiesChannels = false;
  const mvr_kernel_context* copyContext = nullptr;
  // False after a refused check or without a chosen algorithm: the forward
  // then fails instead of leaving the top unwritten.
  bool runnable = false;
  // The two ways still being settled, else null.
  WaySettle* settle = nullptr;
  // A ReLU (or with rectify6 a ReLU6) folded into the layer that the kernel
  // does not write: the forward rectifies the top after the product.
  bool rectifyAfter = false;
  bool rectify6 = false;
  // A sum after the layer that the kernel writes (takeSum): the forward
  // adds this second term as it stores.
  const mvr_conv2d_addend* addend = nullptr;

  bool settling() const override { return settle != nullptr && settle->open(); }
  void settled(double seconds) override {
    if (settle != nullptr) settle->record(seconds);
  }
};

class ConvolutionARM : public ConvolutionBase {
 public:
  // The kernel's verdict on the chosen algorithm; the workspace bytes when
  // it accepts (0 otherwise). A refusal is not thrown: the net may still
  // reshape, and the forward reports it.
  void check() override;
  Executor* createExecutor(Executor* existing) override;
  // A layer whose weights copy its input's channels and append zero ones.
  Tensor* channelPadOf() const override;
  // A plain ReLU or a ReLU6: the forms the kernel library names write it as
  // they store (check decides per shape), other forms rectify their top
  // afterwards.
  bool takeRectifier(const Tensor* slopes) override;
  bool takeRectifier6() override;
  // A two-term sum reading the top: the direct 1x1 product adds the other
  // term as it stores (check decides per shape); elsewhere the sum runs.
  bool takeSum(Layer* sum, size_t index) override;
  void leaveUnwritten() override { unwritten_ = true; }
  void bindData() override;

  int checkStatus = MVR_NOT_SUPPORTED;
  // The context the forward runs on at the current shapes (set by check).
  const mvr_kernel_context* runOn = nullptr;
  // The same once the ways are settled; runOn while they are not.
  const mvr_kernel_context* runningOn() const;

 protected:
  // Stores the current tensors, pointers and settings into e.
  ConvExecutorARM* refresh(ConvExecutorARM* e);

 private:
  // The kernel's check on the way the layer runs, the settling set up; the
  // other way a forward may take while the two are settled, else null.
  const mvr_kernel_context* checkWays();
  // Takes activation 1 (ReLU) or 2 (ReLU6) when the layer can.
  bool takeActivation(int activation);
  // Whether the kernel writes the folded activation on runOn and on `other`.
  void checkRectifier(const mvr_kernel_context* other);
  // Whether the kernel writes the sum taken on runOn and on `other`; tells
  // the sum.
  void checkSum(const mvr_kernel_context* other);
  // The kernel's check of `param` on runOn and `other` within the workspace.
  bool kernelTakes(const mvr_conv_param& param, const mvr_kernel_context* other) const;

  // One per output shape the layer ran at (a detector's net takes one per
  // scale), at most kMaxSettles of them.
  static constexpr size_t kMaxSettles = 8;
  std::vector<std::unique_ptr<WaySettle>> settles_;
  WaySettle* settle_ = nullptr;  // the current shape's, while open
  bool unwritten_ = false;       // nothing reads the top: nothing runs
  int activation_ = 0;            // folded in: 1 a ReLU, 2 a ReLU6
  bool kernelRectifies_ = false;  // ...and the kernel writes it at the current shapes
  mvr_conv_param rectified_{};    // the parameter with its flag
  EltwiseX86_ARM* sum_ = nullptr;  // the sum taken, reading the top as bottom sumIndex_
  size_t sumIndex_ = 0;
  const Tensor* addendTensor_ =
      nullptr;  // its other term at the current shapes, when the kernel sums
  const Tensor* slopesTensor_ = nullptr;  // the PReLU after the sum, or none
  mvr_conv2d_addend addend_{};
  mvr_conv_param summed_{};  // the parameter with MVR_CONV2D_SUM
};

class ReflecConvolutionParameterARM : public ConvolutionParameterARM {
 public:
  ReflecConvolutionParameterARM() : ConvolutionParameterARM(reflectConvKernels()) {}
};

class ReflecConvExecutorARM : public ConvExecutorARM {};

class ReflecConvolutionARM : public ConvolutionARM {
 public:
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
