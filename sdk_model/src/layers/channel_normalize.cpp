#include "layers/channel_normalize.h"

#include <cmath>
#include <cstring>

#include "dz/simd.h"
#include "layers/own_layer_util.h"

using namespace hpc::mvrwrapper;
using namespace own_layer;

namespace {

constexpr const char* kUnit = "sdk_model/layers/channel_normalize";

}  // namespace

void ChannelNormalizeParameter::inferShapes() {
  requireCounts(kUnit, *this, 1, 1, 1, 1);
  LayerParameter::inferShapes();
}

void ChannelNormalize::check() { requireFloat(kUnit, *this); }

Executor* ChannelNormalize::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<ChannelNormalizeExecutor>(existing);
  const Tensor& in = *bottoms[0];
  e->input = bottoms[0];
  e->output = tops[0];
  e->n = static_cast<int64_t>(in.dim(3));
  e->c = static_cast<int64_t>(in.dim(2));
  e->h = static_cast<int64_t>(in.dim(1));
  e->w = static_cast<int64_t>(in.dim(0));
  return e;
}

void normalizePlane(float* v, size_t s) {
  // Sums in index order: the order fixes the bits of mean and deviation.
  float sum = 0.0f, squares = 0.0f;
  for (size_t i = 0; i < s; ++i) {
    sum += v[i];
    squares += v[i] * v[i];
  }
  const float count = static_cast<float>(s);
  const float mean = sum / count;
  // Rounding can make a constant plane's variance slightly negative; it is
  // 0 then, so the plane becomes zeros instead of NaN.
  const float variance = squares / count - mean * mean;
  const float deviation = std::sqrt(variance > 0.0f ? variance : 0.0f);
  const float scale = static_cast<double>(deviation) < 1e-6 ? 1.0f : 1.0f / deviation;
  const float32x4_t vm = vdupq_n_f32(mean), vs = vdupq_n_f32(scale);
  size_t i = 0;
  for (; i + 4 <= s; i += 4) vst1q_f32(v + i, vmulq_f32(vsubq_f32(vld1q_f32(v + i), vm), vs));
  for (; i < s; ++i) v[i] = (v[i] - mean) * scale;
}

void ChannelNormalizeExecutor::forward() {
  const size_t plane = static_cast<size_t>(h * w);
  const size_t planes = static_cast<size_t>(n * c);
  const float* in = floats(input);
  float* out = floats(output);
  if (out != in && plane * planes > 0) std::memcpy(out, in, plane * planes * sizeof(float));
  if (plane < 1) return;
  for (size_t p = 0; p < planes; ++p) normalizePlane(out + p * plane, plane);
}
