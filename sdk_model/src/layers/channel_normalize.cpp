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

namespace {

// Four planes at once, one per lane: a 4 x 4 block transposed so that each
// add takes one index of every plane. Each lane thus sums its own plane in
// index order, as the scalar loop does, while four planes share a chain.
struct LaneStats {
  float32x4_t sum = vdupq_n_f32(0.0f);
  float32x4_t squares = vdupq_n_f32(0.0f);

  void add(float32x4_t v) {
    sum = vaddq_f32(sum, v);
    squares = vaddq_f32(squares, vmulq_f32(v, v));
  }
  void addBlock(const float* const* planes, size_t i) {
    const float32x4x2_t ab = vtrnq_f32(vld1q_f32(planes[0] + i), vld1q_f32(planes[1] + i));
    const float32x4x2_t cd = vtrnq_f32(vld1q_f32(planes[2] + i), vld1q_f32(planes[3] + i));
    add(vcombine_f32(vget_low_f32(ab.val[0]), vget_low_f32(cd.val[0])));
    add(vcombine_f32(vget_low_f32(ab.val[1]), vget_low_f32(cd.val[1])));
    add(vcombine_f32(vget_high_f32(ab.val[0]), vget_high_f32(cd.val[0])));
    add(vcombine_f32(vget_high_f32(ab.val[1]), vget_high_f32(cd.val[1])));
  }
  void addTail(const float* const* planes, size_t i) {
    const float v[4] = {planes[0][i], planes[1][i], planes[2][i], planes[3][i]};
    add(vld1q_f32(v));
  }
  void store(float* sums, float* squareSums) const {
    vst1q_f32(sums, sum);
    vst1q_f32(squareSums, squares);
  }
};

// Sums of `count` (1, 4 or 8) planes of s floats; eight run as two
// independent chains.
void planeSums(const float* const* planes, size_t count, size_t s, float* sums, float* squareSums) {
  if (count == 1) {
    float sum = 0.0f, squares = 0.0f;
    for (size_t i = 0; i < s; ++i) {
      sum += planes[0][i];
      squares += planes[0][i] * planes[0][i];
    }
    sums[0] = sum;
    squareSums[0] = squares;
    return;
  }
  LaneStats a, b;
  const bool two = count == 8;
  size_t i = 0;
  for (; i + 4 <= s; i += 4) {
    a.addBlock(planes, i);
    if (two) b.addBlock(planes + 4, i);
  }
  for (; i < s; ++i) {
    a.addTail(planes, i);
    if (two) b.addTail(planes + 4, i);
  }
  a.store(sums, squareSums);
  if (two) b.store(sums + 4, squareSums + 4);
}

// dst = (src - mean) * scale, where the scale is 1 for a deviation below
// 1e-6. A variance that rounding made negative counts as 0, so a constant
// plane gives zeros instead of NaN.
void normalizeWith(const float* src, float* dst, size_t s, float sum, float squares) {
  const float count = static_cast<float>(s);
  const float mean = sum / count;
  const float variance = squares / count - mean * mean;
  const float deviation = std::sqrt(variance > 0.0f ? variance : 0.0f);
  const float scale = static_cast<double>(deviation) < 1e-6 ? 1.0f : 1.0f / deviation;
  const float32x4_t vm = vdupq_n_f32(mean), vs = vdupq_n_f32(scale);
  size_t i = 0;
  for (; i + 4 <= s; i += 4) vst1q_f32(dst + i, vmulq_f32(vsubq_f32(vld1q_f32(src + i), vm), vs));
  for (; i < s; ++i) dst[i] = (src[i] - mean) * scale;
}

}  // namespace

void normalizePlanes(const float* in, float* out, size_t planes, size_t s) {
  size_t p = 0;
  while (p < planes) {
    const size_t count = planes - p >= 8 ? 8 : planes - p >= 4 ? 4 : 1;
    const float* src[8];
    for (size_t k = 0; k < count; ++k) src[k] = in + (p + k) * s;
    float sums[8], squares[8];
    planeSums(src, count, s, sums, squares);
    for (size_t k = 0; k < count; ++k) normalizeWith(src[k], out + (p + k) * s, s, sums[k], squares[k]);
    p += count;
  }
}

void ChannelNormalizeExecutor::forward() {
  const size_t plane = static_cast<size_t>(h * w);
  const size_t planes = static_cast<size_t>(n * c);
  const float* in = floats(input);
  float* out = floats(output);
  // The statistics come from the input, which the output copies; each plane
  // is then written once.
  if (plane < 1 || planes < 1) return;
  normalizePlanes(in, out, planes, plane);
}
