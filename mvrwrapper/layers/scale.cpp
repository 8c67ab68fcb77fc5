/*
 * Scales a tensor by factors along a run of axes, with an optional bias, and also offers a simpler
 * form driven by the two numbers alpha and beta. Parameter objects read the settings and shape the
 * weights; reshape then reduces the bottom to outer, channels and inner counts. createExecutor
 * copies those counts and raw data pointers into an executor, whose forward just calls the kernel.
 * The flags folded_, rectify_ and unwritten_ decide what createExecutor builds, so they must be
 * settled before it runs.
 */
#include "mvrwrapper/layers/scale.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_op_scale.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kScaleParamUnit = "mvrwrapper/parameters/scale_base_param";
constexpr const char* kScaleLayerUnit = "mvrwrapper/layers/scale_base";
constexpr const char* kScaleCpuUnit = "mvrwrapper/x86_arm/layers/scale_x86_arm";
constexpr const char* kScalesParamUnit = "mvrwrapper/parameters/scales_base_param";
constexpr const char* kScalesLayerUnit = "mvrwrapper/layers/scales_base";
constexpr const char* kScalesUnit = "mvrwrapper/x86_arm/layers/scales_x86_arm";

// Product of dims [from, to) of D = (d3, d2, d1, d0).
size_t product(const Tensor& t, int32_t from, int32_t to) {
  // Axis 0 is the outermost and maps to dim(3). An empty range gives 1, so scaling from axis 0
  // yields an outer count of 1.
  size_t p = 1;
  for (int32_t i = from; i < to; ++i) p *= t.dim(3 - i);
  return p;
}

}  // namespace

void ScaleParameterBase::allocWeights() {
  allocWeightTensor(scale);
  allocWeightTensor(bias);
}

void ScaleParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ScaleParameter& p = layer.scale_param();
  axis = p.axis();
  numAxes = p.num_axes();
  biasTerm = p.bias_term();
}

void ScaleParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("scale_param", p);
  // The defaults mean one factor per channel.
  axis = 1;
  numAxes = 1;
  biasTerm = false;
  p.getInt("axis", axis);
  p.getInt("num_axes", numAxes);
  p.getBool("bias_term", biasTerm);
}

void ScaleParameterBase::inferShapes() {
  if (bottoms.size() != 1 && bottoms.size() != 2)
    MVR_LOG(kScaleParamUnit, "The number of inputs of Scale must be 1 or 2, but it is: %zu\n", bottoms.size());
  MVR_REQUIRE_COUNTS(kScaleParamUnit, bottoms, 1, 2, tops, 1, 1);
  if (axis < -4 || axis > 3) MVR_LOG(kScaleParamUnit, "axis out of bound(-4, 3), it is %d\n", axis);
  // Counts from the end: -3 becomes 1, the channel axis. The stored axis is changed, and reshape
  // relies on that, as it refuses negative values.
  if (axis < 0) axis += 4;
  if (numAxes < 0) numAxes = 4;
  MVR_REQUIRE(kScaleParamUnit, axis >= 0 && axis <= 3 && axis + numAxes <= 4, MVR_INVALID_ARGUMENTS);
  // The scaled axes are packed towards index 3. With axis 1 and two axes, shape[3] is the bottom's
  // dim(2) and shape[2] its dim(1); the rest stay 1. With zero axes a single factor is left.
  size_t shape[4] = {1, 1, 1, 1};
  for (int32_t j = 0; j < numAxes; ++j) shape[3 - j] = bottoms[0]->dim(3 - axis - j);
  // With two bottoms the factors arrive as the second one, so the scale weight is neither shaped
  // nor allocated.
  if (bottoms.size() == 1) scale.reshape(shape);
  if (biasTerm) bias.reshape(shape);
  requireGivenWeights(kScaleParamUnit, __LINE__);
  if (bottoms.size() == 1) scale.allocMemory();
  if (biasTerm) bias.allocMemory();
  if (tops[0] != bottoms[0]) tops[0]->copyShapeFrom(*bottoms[0]);
}

size_t ScaleParameterBase::weightByteSize() {
  return (bottoms.size() == 1 ? scale.elementCount() : 0) + (biasTerm ? bias.elementCount() : 0);
}

// The data holds the factors first and the bias right behind them. With two bottoms there are no
// stored factors, so the bias starts at the beginning.
void ScaleParameterBase::setWeights(const void* data) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (bottoms.size() == 1) {
    scale.setMemoryData(bytes);
    bytes += scale.byteSize();
  }
  if (biasTerm) bias.setMemoryData(bytes);
}

void ScaleBase::reshape() {
  auto* p = static_cast<ScaleParameterBase*>(param);
  if (bottoms.size() != 1 && bottoms.size() != 2) MVR_LOG(kScaleLayerUnit, "Scale input size error: %zu\n", bottoms.size());
  MVR_REQUIRE_COUNTS(kScaleLayerUnit, bottoms, 1, 2, tops, 1, 1);
  const int32_t a = p->axis;
  int32_t k = p->numAxes;
  MVR_REQUIRE(kScaleLayerUnit, a >= 0 && k >= 0 && a + k <= 4, MVR_INVALID_ARGUMENTS);
  const Tensor& b = *bottoms[0];
  size_t count = product(b, a, a + k);
  if (bottoms.size() == 1) {
    if (count != p->scale.elementCount()) {
      MVR_LOG(kScaleLayerUnit, "Scale dimensions mismatch %zu\n", count);
      MVR_REQUIRE(kScaleLayerUnit, false, MVR_MISMATCHED_DIMENSIONS);
    }
  } else if (count != bottoms[1]->elementCount()) {
    // The second bottom may span more or fewer axes than numAxes says, so the run is found from
    // its element count. For a (2, 64, 28, 28) bottom, axis 1 and 1792 factors, j = 1 gives 64 and
    // j = 2 gives 64 * 28 = 1792, so k becomes 2.
    const size_t wanted = bottoms[1]->elementCount();
    bool found = false;
    for (int32_t j = 1; a + j - 1 < 4; ++j) {
      count = product(b, a, a + j);
      if (count == wanted) {
        k = j;
        found = true;
        break;
      }
    }
    if (!found) {
      MVR_LOG(kScaleLayerUnit, "Scale dimensions mismatch %zu\n", count);
      MVR_REQUIRE(kScaleLayerUnit, false, MVR_MISMATCHED_DIMENSIONS);
    }
  }
  // One bias per channel is read.
  MVR_REQUIRE(kScaleLayerUnit, !p->biasTerm || p->bias.elementCount() == count, MVR_MISMATCHED_DIMENSIONS);
  if (tops[0] != bottoms[0]) tops[0]->copyShapeFrom(b);
  // The three counts multiply to the bottom's element count: (2, 64, 28, 28) with axis 1 and one
  // axis gives 2, 64 and 784. inner needs the k that the search above may have changed.
  outer = product(b, 0, a);
  channels = count;
  inner = product(b, a + k, 4);
}

void ScaleExecutorX86_ARM::forward() {
  // The rectified kernel takes the same arguments, so scaling and ReLU happen in one pass.
  const auto run = rectify ? mvr_scale_relu_forward : mvr_scale_forward;
  MVR_CHECK_STATUS(kScaleCpuUnit, run(context, outer, channels, inner, 0, bottomDesc, bottomData,
                                      factors, nullptr, topData));
}

void ScaleExecutorX86_ARMBias::forward() {
  const auto run = rectify ? mvr_scale_relu_forward : mvr_scale_forward;
  MVR_CHECK_STATUS(kScaleCpuUnit, run(context, outer, channels, inner, 1, bottomDesc, bottomData,
                                      factors, biases, topData));
}

namespace {

template <typename E>
E* captureScale(const ScaleBase& layer, Executor* existing) {
  // The executor keeps pointers into the layer's tensors and weights, so these must outlive it. It
  // has to be captured again whenever their memory or shape changes.
  auto* p = static_cast<ScaleParameterBase*>(layer.param);
  auto* e = reuseOrMake<E>(existing);
  e->context = p->context;
  e->outer = layer.outer;
  e->channels = layer.channels;
  e->inner = layer.inner;
  e->bottomDesc = &layer.bottoms[0]->desc;
  e->bottomData = floatData(layer.bottoms[0]);
  e->factors = layer.bottoms.size() == 2 ? floatData(layer.bottoms[1]) : floatData(&p->scale);
  e->topData = floatData(layer.tops[0]);
  return e;
}

}  // namespace

Executor* ScaleX86_ARM::createExecutor(Executor* existing) {
  // A folded layer has nothing left to compute. bindData makes its top share the bottom's memory,
  // so no scale kernel is captured.
  if (folded_) return existing != nullptr ? existing : new Executor();
  if (!static_cast<ScaleParameterBase*>(param)->biasTerm) {
    auto* e = captureScale<ScaleExecutorX86_ARM>(*this, existing);
    e->rectify = rectify_;
    return e;
  }
  auto* e = captureScale<ScaleExecutorX86_ARMBias>(*this, existing);
  // The bias pointer exists only in this executor type, so it is set here and not in captureScale.
  e->biases = floatData(&static_cast<ScaleParameterBase*>(param)->bias);
  e->rectify = rectify_;
  return e;
}

// Lets a following ReLU be merged into this layer. Slopes are refused because the rectified kernel
// has no argument for them. On true the caller may count on rectify_ reaching the executor at the
// next createExecutor.
bool ScaleX86_ARM::takeRectifier(const Tensor* slopes) {
  if (folded_ || slopes != nullptr || bottoms.empty() || bottoms[0]->dataType() != FLOAT32)
    return false;
  rectify_ = true;
  return true;
}

// Hands out the weights only for a plain float scale with one factor per channel. A rectified
// layer is refused, since factors and biases alone cannot express the clipping. On null, biases is
// left unwritten.
const Tensor* ScaleX86_ARM::channelScale(const Tensor** biases) const {
  const auto* p = static_cast<const ScaleParameterBase*>(param);
  if (p == nullptr || rectify_ || bottoms.size() != 1 || tops.size() != 1 || p->axis != 1 ||
      p->numAxes != 1 || bottoms[0]->dataType() != FLOAT32 || p->scale.dataType() != FLOAT32 ||
      (p->biasTerm && p->bias.dataType() != FLOAT32))
    return nullptr;
  *biases = p->biasTerm ? &p->bias : nullptr;
  return &p->scale;
}

void ScaleX86_ARM::bindData() {
  if (folded_) shareMemory(*tops[0], *bottoms[0]);
}

// Scales ------------------------------------------------------------------

void ScalesParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  alpha = layer.scales_param().alpha();
  beta = layer.scales_param().beta();
}

void ScalesParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("scales_param", p);
  alpha = 1.0f;
  beta = 0.0f;
  p.getFloat("alpha", alpha);
  p.getFloat("beta", beta);
}

void ScalesParameterBase::inferShapes() { sameShapeAsBottom(kScalesParamUnit, asTensors(bottoms), asTensors(tops)); }

void ScalesBase::reshape() { sameShapeAsBottom(kScalesLayerUnit, bottoms, tops); }

void ScalesX86_ARM::check() {
  void* scratch = nullptr;
  MVR_CHECK_STATUS(kScalesUnit, mvr_scales_workspace_size(param->context, &bottoms[0]->desc, &tops[0]->desc, &scratch));
  workspaceSize = 0;
}

void ScalesExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kScalesUnit, mvr_scales_forward(context, &alpha, bottomDesc, bottomData, &beta, topDesc, topData));
}

Executor* ScalesX86_ARM::createExecutor(Executor* existing) {
  // With unwritten_ set no kernel is captured, so the top depends on the sharing done in bindData.
  if (unwritten_) return existing != nullptr ? existing : new Executor();
  auto* p = static_cast<ScalesParameterBase*>(param);
  auto* e = reuseOrMake<ScalesExecutorX86_ARM>(existing);
  e->context = param->context;
  e->alpha = p->alpha;
  e->bottomDesc = &bottoms[0]->desc;
  e->bottomData = floatData(bottoms[0]);
  e->beta = p->beta;
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  e->workspace = workspace;
  return e;
}

// Offers alpha as a and beta as b when the layer runs on floats. On false neither output is
// written, so callers must test the result first.
bool ScalesX86_ARM::affineMap(float* a, float* b) const {
  if (unwritten_ || param == nullptr || bottoms.size() != 1 || tops.size() != 1 ||
      bottoms[0]->dataType() != FLOAT32 || tops[0]->dataType() != FLOAT32)
    return false;
  const auto* p = static_cast<const ScalesParameterBase*>(param);
  *a = p->alpha;
  *b = p->beta;
  return true;
}

void ScalesX86_ARM::bindData() {
  // An in-place top already uses the bottom's memory, and a raw-pointer bottom is not shared.
  if (unwritten_ && tops[0] != bottoms[0] && !bottoms[0]->isRawPtr()) shareMemory(*tops[0], *bottoms[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
