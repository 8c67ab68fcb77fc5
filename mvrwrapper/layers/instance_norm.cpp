/*
 * Normalizes each channel plane of each item by its own mean and variance, then optionally applies
 * a scale and bias per channel. The parameter reads the settings and owns weight and bias; the
 * layer checks their sizes and hands raw pointers to the executor, whose forward does the
 * arithmetic. Those pointers refer to the parameter's and tensors' memory, so createExecutor has
 * to run again when that memory moves.
 */
#include "mvrwrapper/layers/instance_norm.h"

#include <cmath>

#include "caffe/proto/caffe.pb.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kInstanceNormParamUnit = "mvrwrapper/parameters/instance_norm_base_param";
constexpr const char* kInstanceNormLayerUnit = "mvrwrapper/layers/instance_norm_base";
constexpr const char* kInstanceNormCpuUnit = "mvrwrapper/x86_arm/layers/instance_norm_x86_arm";

// The top may be the bottom itself, in which case its shape already fits.
void instanceShape(const char* unit, const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops) {
  MVR_REQUIRE_COUNTS(unit, bottoms, 1, 1, tops, 1, 1);
  const Tensor& b = *bottoms[0];
  if (tops[0] != bottoms[0]) tops[0]->reshape(b.dim(0), b.dim(1), b.dim(2), b.dim(3));
}

// Sum of f(x) over the plane divided by its size: blocks of 8 values are
// divided one by one, the rest once.
template <typename F>
float planeAverage(const float* x, size_t size, F f) {
  // A plane of 10 values makes one block of 8 and a rest of 2. An empty plane ends in 0 / 0, which
  // is NaN, though the loop in forward then writes nothing.
  const float scale = static_cast<float>(size);
  float total = 0.0f;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    float block = 0.0f;
    for (size_t j = 0; j < 8; ++j) block += f(x[i + j]);
    total += block / scale;
  }
  float rest = 0.0f;
  for (; i < size; ++i) rest += f(x[i]);
  return total + rest / scale;
}

}  // namespace

void InstanceNormParameterBase::allocWeights() {
  allocWeightTensor(weight);
  allocWeightTensor(bias);
}

void InstanceNormParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::InstanceNormParameter& p = layer.instance_norm_param();
  numFeatures = p.has_num_features() ? p.num_features() : -1;
  eps = p.eps();
  affine = p.affine();
}

void InstanceNormParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("instance_norm_param", p);
  numFeatures = -1;
  eps = 1e-5f;
  affine = false;
  p.getInt("num_features", numFeatures);
  p.getFloat("eps", eps);
  p.getBool("affine", affine);
}

void InstanceNormParameterBase::inferShapes() {
  instanceShape(kInstanceNormParamUnit, asTensors(bottoms), asTensors(tops));
  const size_t c = bottoms[0]->dim(2);
  // A negative numFeatures means that none was given. A mismatch is logged but not refused: the
  // bottom's channel count replaces the configured one below.
  if (numFeatures >= 0 && static_cast<size_t>(numFeatures) != c)
    MVR_LOG(kInstanceNormParamUnit, "num_features must be equal to C in NCHW, but it is: %d\n", numFeatures);
  numFeatures = static_cast<int32_t>(c);
  if (affine) {
    // One scale and one bias per channel. Both shapes must be set before allocMemory, and
    // setWeights later uses the weight's byte size to find the bias.
    weight.reshape(1, 1, c, 1);
    bias.reshape(1, 1, c, 1);
    requireGivenWeights(kInstanceNormParamUnit, __LINE__);
    weight.allocMemory();
    bias.allocMemory();
  }
}

void InstanceNormParameterBase::setWeights(const void* data) {
  if (!affine) return;
  weight.setMemoryData(data);
  // The bias follows the weight directly in data; with 64 channels of 4-byte floats it starts at
  // byte 256.
  bias.setMemoryData(static_cast<const unsigned char*>(data) + weight.byteSize());
}

void InstanceNormBase::reshape() { instanceShape(kInstanceNormLayerUnit, bottoms, tops); }

void InstanceNormX86_ARM::check() {
  auto* p = static_cast<InstanceNormParameterBase*>(param);
  const size_t c = bottoms[0]->dim(2);
  // forward indexes both arrays by channel without a bounds test, so their lengths must equal the
  // channel count.
  MVR_REQUIRE(kInstanceNormCpuUnit, !p->affine || (p->weight.elementCount() == c && p->bias.elementCount() == c),
              MVR_MISMATCHED_DIMENSIONS);
}

void InstanceNormExecutorX86_ARM::forward() {
  if (bottomDesc->data_type != MVR_FLOAT32) return;
  const size_t plane = bottomDesc->dims[0] * bottomDesc->dims[1];
  const size_t channels = bottomDesc->dims[2], items = bottomDesc->dims[3];
  for (size_t n = 0; n < items; ++n)
    for (size_t c = 0; c < channels; ++c) {
      // Planes are stored one after another, channels within items: with 3 channels, item 1 and
      // channel 2 select plane 5.
      const float* x = bottomData + (n * channels + c) * plane;
      float* y = topData + (n * channels + c) * plane;
      const float m = planeAverage(x, plane, [](float v) { return v; });
      // The divisor is the full plane size, not size - 1. Both averages are finished before the
      // first write to y, so running in place does not disturb them.
      const float v = planeAverage(x, plane, [m](float u) { return (u - m) * (u - m); });
      // A positive eps keeps the divisor above zero when the whole plane holds one value.
      const float s = std::sqrt(v + eps);
      for (size_t i = 0; i < plane; ++i)
        y[i] = affine ? (x[i] - m) * weightData[c] / s + biasData[c] : (x[i] - m) / s;
    }
}

Executor* InstanceNormX86_ARM::createExecutor(Executor* existing) {
  auto* p = static_cast<InstanceNormParameterBase*>(param);
  auto* e = reuseOrMake<InstanceNormExecutorX86_ARM>(existing);
  e->bottomDesc = &bottoms[0]->desc;
  e->bottomData = floatData(bottoms[0]);
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  e->affine = p->affine;
  e->eps = p->eps;
  // Null pointers are fine without affine, since forward then reads neither array.
  e->weightData = p->affine ? floatData(&p->weight) : nullptr;
  e->biasData = p->affine ? floatData(&p->bias) : nullptr;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
