#include "mvrwrapper/x86_arm/layers/convolution_arm.h"

#include <algorithm>
#include <cstring>

#include "mvr_op_ranges.h"
#include "mvr_op_relu6.h"
#include "mvr_vec_math.h"
#include "mvrwrapper/layers/eltwise.h"
#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

namespace {

struct PlaneCopy {
  const float* bottom;
  float* top;
  size_t plane, in, out;  // floats of a plane, planes of an image in and out
};

// Output planes [first, end) over the batch: copies of the input planes of
// the same channels, or zeros past the input's channels, each run of
// planes in one call (a call per plane of a small map costs more than the
// copy).
void copyPlanes(void* argument, int64_t first, int64_t end) {
  const auto& c = *static_cast<const PlaneCopy*>(argument);
  for (size_t k = size_t(first); k < size_t(end);) {
    const size_t n = k / c.out, channel = k % c.out;
    const size_t image_end = std::min(size_t(end), (n + 1) * c.out);
    float* to = c.top + k * c.plane;
    if (channel < c.in) {
      const size_t planes = std::min(image_end, n * c.out + c.in) - k;
      std::memcpy(to, c.bottom + (n * c.in + channel) * c.plane, planes * c.plane * sizeof(float));
      k += planes;
    } else {
      std::memset(to, 0, (image_end - k) * c.plane * sizeof(float));
      k = image_end;
    }
  }
}

// Rectifies floats [first, end) of the top in place, as a ReLU layer does;
// as a ReLU6 does, the same way.
void rectifyRange(void* argument, int64_t first, int64_t end) {
  float* top = static_cast<float*>(argument) + first;
  mvr_relu_f32(top, static_cast<size_t>(end - first), top);
}

void rectify6Range(void* argument, int64_t first, int64_t end) {
  float* top = static_cast<float*>(argument) + first;
  mvr_relu6_f32(top, static_cast<size_t>(end - first), top, 0.0f);
}

}  // namespace

void ConvExecutorARM::forward() {
  const char* unit = kernels->executorUnit;
  if (!runnable) throwCheckError(unit, __LINE__, MVR_NOT_SUPPORTED);
  if (copiesChannels) {
    // The product would give each input value times one plus zeros: the
    // same values for finite inputs, at the cost of a full 1x1 layer. On a
    // pool the planes are cut as the element layers cut a tensor, so the
    // sum that later reads this padded copy finds its part where it was
    // written; on the calling thread alone, it first pulls every value the
    // pool's workers wrote before (a 128 x 72 x 24 copy took 40 us against
    // 16 us on one thread).
    PlaneCopy c{bottomData, topData, size_t(bottom->dims[0]) * bottom->dims[1], bottom->dims[2],
                top->dims[2]};
    MVR_CHECK_STATUS(unit, mvr_run_ranges(copyContext != nullptr ? copyContext : context,
                                          int64_t(c.out * bottom->dims[3]), int64_t(c.plane),
                                          &copyPlanes, &c));
    return;
  }
  const mvr_kernel_context* on = settle != nullptr ? settle->way() : context;
  if (addend != nullptr) {
    MVR_CHECK_STATUS(unit, mvr_conv2d_forward_sum(on, bottom, bottomData, weights, weightData, bias,
                                                  biasData, kernelParam, algorithm, workspace,
                                                  converted, addend, top, topData));
    return;
  }
  MVR_CHECK_STATUS(unit,
                   kernels->forward(on, bottom, bottomData, weights, weightData, bias, biasData,
                                    kernelParam, algorithm, workspace, converted, top, topData));
  if (rectifyAfter)
    MVR_CHECK_STATUS(unit, mvr_run_ranges(on, static_cast<int64_t>(top->count), 1,
                                          rectify6 ? &rectify6Range : &rectifyRange, topData));
}

void ConvolutionARM::check() {
  const mvr_kernel_context* other = checkWays();
  checkRectifier(other);
  checkSum(other);
}

const mvr_kernel_context* ConvolutionARM::checkWays() {
  auto* p = static_cast<ConvolutionParameterARM*>(param);
  workspaceSize = 0;
  checkStatus = MVR_NOT_SUPPORTED;
  runOn = nullptr;
  settle_ = nullptr;
  if (p->algorithm() == -1 || bottoms.empty() || tops.empty()) return nullptr;
  const int32_t algorithm = p->algorithm();
  int64_t bytes = 0;
  runOn = p->runContextAt(tops[0]->desc);
  checkStatus = p->kernels().check(runOn, &bottoms[0]->desc, &p->weights.desc, &tops[0]->desc,
                                   p->kernelParam, &algorithm, &bytes);
  if (checkStatus != 0) return nullptr;
  workspaceSize = static_cast<size_t>(bytes);
  int64_t otherBytes = 0;
  const mvr_kernel_context* other =
      p->padsChannels() ? nullptr : p->settleAlternative(runOn, tops[0]->desc, &otherBytes);
  if (other == nullptr) return nullptr;
  // Either way may run from here on: the workspace holds the larger.
  workspaceSize = static_cast<size_t>(std::max(bytes, otherBytes));
  WaySettle* s = nullptr;
  for (const auto& candidate : settles_)
    if (candidate->fits(tops[0]->desc) && candidate->holds(runOn) && candidate->holds(other))
      s = candidate.get();
  if (s == nullptr) {
    if (settles_.size() >= kMaxSettles) return nullptr;
    settles_.push_back(std::make_unique<WaySettle>(runOn, other, tops[0]->desc));
    s = settles_.back().get();
  }
  if (!s->open()) {
    runOn = s->way();
    return nullptr;
  }
  settle_ = s;
  return other;
}

bool ConvolutionARM::takeActivation(int activation) {
  const auto* p = static_cast<const ConvolutionParameterARM*>(param);
  if (activation_ != 0 || p == nullptr || p->kernelParam == nullptr || p->padsChannels() ||
      &p->kernels() != &plainConvKernels() || unwritten_ || tops.size() != 1 ||
      tops[0]->dataType() != FLOAT32)
    return false;
  activation_ = activation;
  return true;
}

bool ConvolutionARM::takeRectifier(const Tensor* slopes) {
  return slopes == nullptr && takeActivation(1);
}

bool ConvolutionARM::takeRectifier6() { return takeActivation(2); }

// Whether the kernel writes the folded activation itself on every way this
// layer may run at the current shapes.
void ConvolutionARM::checkRectifier(const mvr_kernel_context* other) {
  kernelRectifies_ = false;
  if (activation_ == 0 || checkStatus != 0) return;
  auto* p = static_cast<ConvolutionParameterARM*>(param);
  rectified_ = *p->kernelParam;
  rectified_.conv_flag = static_cast<uint8_t>(
      rectified_.conv_flag | (activation_ == 2 ? MVR_CONV2D_RECTIFY6 : MVR_CONV2D_RECTIFY));
  kernelRectifies_ = kernelTakes(rectified_, other);
}

bool ConvolutionARM::kernelTakes(const mvr_conv_param& param,
                                 const mvr_kernel_context* other) const {
  auto* p = static_cast<ConvolutionParameterARM*>(this->param);
  const int32_t algorithm = p->algorithm();
  for (const mvr_kernel_context* on : {runOn, other}) {
    if (on == nullptr) continue;
    int64_t bytes = 0;
    if (p->kernels().check(on, &bottoms[0]->desc, &p->weights.desc, &tops[0]->desc, &param,
                           &algorithm, &bytes) != 0 ||
        static_cast<size_t>(bytes) > workspaceSize)
      return false;
  }
  return true;
}

bool ConvolutionARM::takeSum(Layer* sum, size_t index) {
  const auto* p = static_cast<const ConvolutionParameterARM*>(param);
  auto* eltwise = dynamic_cast<EltwiseX86_ARM*>(sum);
  if (eltwise == nullptr || sum_ != nullptr || activation_ != 0 || p == nullptr ||
      p->kernelParam == nullptr || p->padsChannels() || &p->kernels() != &plainConvKernels() ||
      unwritten_ || tops.size() != 1 || tops[0]->dataType() != FLOAT32 ||
      index >= sum->bottoms.size() || sum->bottoms[index] != tops[0] || !sum->writeOver(index))
    return false;
  sum_ = eltwise;
  sumIndex_ = index;
  return true;
}

// The other term must lie on the top's planes: the same width, height and
// batch, no more channels.
void ConvolutionARM::checkSum(const mvr_kernel_context* other) {
  addendTensor_ = nullptr;
  slopesTensor_ = nullptr;
  if (sum_ == nullptr) return;
  EltwiseX86_ARM::Operand o;
  const Tensor& top = *tops[0];
  // A PReLU after the sum only where this layer and the sum run on one
  // thread: the kernel takes it there alone, and on a pool the sum layer's
  // ranges would give a NaN sum a NaN of another lane form.
  const auto alone = [](const mvr_kernel_context* c) { return c == nullptr || c->threads == 1; };
  const bool fits =
      checkStatus == 0 && activation_ == 0 && sum_->sumOperand(sumIndex_, &o) &&
      (o.slopes == nullptr || (alone(runOn) && alone(other) && alone(sum_->param->context))) &&
      o.other->desc.ndims <= 4 && top.desc.ndims <= 4 && o.other->dim(0) == top.dim(0) &&
      o.other->dim(1) == top.dim(1) && o.other->dim(3) == top.dim(3) &&
      o.other->dim(2) <= top.dim(2);
  if (fits) {
    auto* p = static_cast<ConvolutionParameterARM*>(param);
    summed_ = *p->kernelParam;
    summed_.conv_flag = static_cast<uint8_t>(summed_.conv_flag | MVR_CONV2D_SUM);
    if (kernelTakes(summed_, other)) {
      addendTensor_ = o.other;
      slopesTensor_ = o.slopes;
      addend_ = {nullptr, static_cast<int64_t>(o.other->dim(2)), o.otherFirst ? 1 : 0,
                 o.rectify ? 1 : 0, nullptr};
    }
  }
  sum_->summedBy(addendTensor_ != nullptr);
}

Tensor* ConvolutionARM::channelPadOf() const {
  const auto* p = static_cast<const ConvolutionParameterARM*>(param);
  return p != nullptr && p->padsChannels() && !unwritten_ && bottoms.size() == 1 &&
                 tops.size() == 1 && tops[0] != bottoms[0]
             ? bottoms[0]
             : nullptr;
}

void ConvolutionARM::bindData() {
  // Its memory would be planned and never read. Not a caller's buffer,
  // though: that one is only as large as the bottom.
  if (unwritten_ && !bottoms[0]->isRawPtr()) shareMemory(*tops[0], *bottoms[0]);
}

const mvr_kernel_context* ConvolutionARM::runningOn() const {
  return settle_ != nullptr && !settle_->open() ? settle_->way() : runOn;
}

ConvExecutorARM* ConvolutionARM::refresh(ConvExecutorARM* e) {
  auto* p = static_cast<ConvolutionParameterARM*>(param);
  e->kernels = &p->kernels();
  e->context = runOn != nullptr ? runOn : p->runContext();
  e->bottom = &bottoms[0]->desc;
  e->bottomData = static_cast<const float*>(bottoms[0]->getDataPtr());
  e->weights = &p->weights.desc;
  e->weightData = static_cast<const float*>(p->weights.getDataPtr());
  e->bias = &p->bias.desc;
  e->biasData = static_cast<const float*>(p->bias.getDataPtr());
  e->kernelParam = p->kernelParam;
  e->algorithm = p->algorithm();
  e->workspace = workspace;
  e->converted = p->convertedWeights();
  e->top = &tops[0]->desc;
  e->topData = static_cast<float*>(tops[0]->getDataPtr());
  e->runnable = checkStatus == 0 && p->algorithm() != -1;
  e->settle = settle_;
  e->copiesChannels = p->padsChannels();
  e->kernelParam = kernelRectifies_ ? &rectified_ : p->kernelParam;
  e->rectifyAfter = activation_ != 0 && !kernelRectifies_;
  e->rectify6 = activation_ == 2;
  e->addend = nullptr;
  if (addendTensor_ != nullptr) {
    addend_.data = static_cast<const float*>(addendTensor_->getDataPtr());
    addend_.slopes =
        slopesTensor_ != nullptr ? static_cast<const float*>(slopesTensor_->getDataPtr()) : nullptr;
    e->kernelParam = &summed_;
    e->addend = &addend_;
  }
  e->copyContext = p->context;
  return e;
}

Executor* ConvolutionARM::createExecutor(Executor* existing) {
  if (unwritten_) return existing != nullptr ? existing : new Executor();
  return refresh(existing != nullptr ? static_cast<ConvExecutorARM*>(existing) : new ConvExecutorARM());
}

Executor* ReflecConvolutionARM::createExecutor(Executor* existing) {
  return refresh(existing != nullptr ? static_cast<ConvExecutorARM*>(existing) : new ReflecConvExecutorARM());
}

}  // namespace mvrwrapper
}  // namespace hpc
