#include "layers/affine_trans.h"

#include <cmath>

#include "caffe/proto/caffe.pb.h"
#include "dz/saturate.h"
#include "dz/simd.h"
#include "layers/own_layer_util.h"

using namespace hpc::mvrwrapper;
using namespace own_layer;

namespace {

constexpr const char* kUnit = "sdk_model/layers/affine_trans";

struct Sizes {
  size_t w, h, c, n;
};

// Output W, H, C, N from the settings and the inputs.
Sizes outputSizes(const AffineTransParameter& p, const Tensor& in, const Tensor* matrices) {
  const bool fixedSize = p.output_h > 0 && p.output_w > 0;
  return {fixedSize ? static_cast<size_t>(p.output_w) : in.dim(0),
          fixedSize ? static_cast<size_t>(p.output_h) : in.dim(1), in.dim(2),
          matrices != nullptr ? batchOf(*matrices) : batchOf(in)};
}

void shapeOutput(const AffineTransParameter& p, const Tensor& in, const Tensor* matrices, Tensor& out) {
  const Sizes s = outputSizes(p, in, matrices);
  out.copyShapeFrom(in);
  out.reshape(s.w, s.h, s.c, s.n);
}

}  // namespace

void AffineTransParameter::readFromMessage(const caffe::LayerParameter& layer) {
  if (!layer.has_affine_trans_param()) return;
  const auto& p = layer.affine_trans_param();
  affine_mat.assign(p.affine_mat().begin(), p.affine_mat().end());
  if (p.has_output_h()) output_h = saturateU32ToI32(p.output_h());
  if (p.has_output_w()) output_w = saturateU32ToI32(p.output_w());
  if (p.has_border_value()) border_value = p.border_value();
}

void AffineTransParameter::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("affine_trans_param", p);
  output_h = 0;
  output_w = 0;
  border_value = 0.0f;
  p.getInt("output_h", output_h);
  p.getInt("output_w", output_w);
  p.getFloat("border_value", border_value);
  affine_mat.clear();
  appendTextFloats(p, "affine_mat", affine_mat);
}

void AffineTransParameter::inferShapes() {
  requireCounts(kUnit, *this, 1, 2, 1, 1);
  requireOutOfPlace(*this, kUnit, __LINE__);
  if (bottoms.size() == 1 && affine_mat.size() < 6)
    OWN_REFUSE(name, MVR_INVALID_ARGUMENTS, "the fixed matrix holds %zu values, fewer than 6", affine_mat.size());
  shapeOutput(*this, *bottoms[0], bottoms.size() > 1 ? bottoms[1] : nullptr, *tops[0]);
}

void AffineTrans::reshape() {
  const auto& p = *static_cast<const AffineTransParameter*>(param);
  const Tensor* matrices = bottoms.size() > 1 ? bottoms[1] : nullptr;
  shapeOutput(p, *bottoms[0], matrices, *tops[0]);
  const std::string& name = nameOf(*this);
  // The tables hold int32 indices into one plane.
  inW = checkedInt32(kUnit, name, bottoms[0]->dim(0), "input width");
  inH = checkedInt32(kUnit, name, bottoms[0]->dim(1), "input height");
  checkedInt32(kUnit, name, checkedMul(kUnit, name, bottoms[0]->dim(0), bottoms[0]->dim(1)), "input plane");
  outW = checkedInt32(kUnit, name, tops[0]->dim(0), "output width");
  outH = checkedInt32(kUnit, name, tops[0]->dim(1), "output height");
  checkedInt32(kUnit, name, checkedMul(kUnit, name, tops[0]->dim(0), tops[0]->dim(1)), "output plane");
  outN = checkedInt32(kUnit, name, tops[0]->dim(3), "output batch");
}

void AffineTrans::check() {
  requireFloat(kUnit, *this);
  if (bottoms.size() < 2) return;
  const Tensor& m = *bottoms[1];
  if (itemSizeOf(m) < 6)
    OWN_REFUSE(nameOf(*this), MVR_MISMATCHED_DIMENSIONS, "the matrix input holds %zu floats per item, fewer than 6",
               itemSizeOf(m));
  if (batchOf(m) > batchOf(*bottoms[0]))
    OWN_REFUSE(nameOf(*this), MVR_MISMATCHED_DIMENSIONS, "%zu matrices for %zu input items", batchOf(m),
               batchOf(*bottoms[0]));
}

Executor* AffineTrans::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<AffineTransExecutor>(existing);
  const auto* p = static_cast<const AffineTransParameter*>(param);
  e->outW = outW;
  e->outH = outH;
  e->batch = outN;
  e->inW = inW;
  e->inH = inH;
  e->channels = static_cast<int64_t>(bottoms[0]->dim(2));
  e->input = bottoms[0];
  e->output = tops[0];
  e->border = dz::saturate_f32_to_i32(p->border_value);
  e->perItem = bottoms.size() > 1;
  e->matrices = e->perItem ? bottoms[1] : nullptr;
  e->fixed = p->affine_mat.data();
  // An output of no values (a batch or channels of none) needs no sample
  // tables, however large its planes are declared: they took 34 GB for an
  // empty batch of 46000 x 46000 planes.
  const bool any = e->batch > 0 && e->channels > 0;
  const size_t w = any ? static_cast<size_t>(outW) : 0, h = any ? static_cast<size_t>(outH) : 0;
  const size_t pixels = w * h;
  AffineSampleTable& t = e->table;
  t.colX.resize(w);
  t.colY.resize(w);
  t.rowX.resize(h);
  t.rowY.resize(h);
  t.index.resize(4 * pixels);
  t.weight.resize(4 * pixels);
  t.valid.resize(pixels);
  return e;
}

namespace {

// (v - o) * k over v = 0, 1, ..., four values per step.
void affineRamp(float o, float k, float* out, int32_t n) {
  int32_t i = 0;
  const float32x4_t vo = vdupq_n_f32(o), vk = vdupq_n_f32(k);
  const int32_t first[4] = {0, 1, 2, 3};
  int32x4_t v = vld1q_s32(first);
  for (; i + 4 <= n; i += 4, v = vaddq_s32(v, vdupq_n_s32(4)))
    vst1q_f32(out + i, vmulq_f32(vsubq_f32(vcvtq_f32_s32(v), vo), vk));
  for (; i < n; ++i) out[i] = (static_cast<float>(i) - o) * k;
}

}  // namespace

void AffineSampleTable::build(const float m[6], int32_t w, int32_t h, int32_t srcW, int32_t srcH) {
  const float det = m[0] * m[4] - m[1] * m[3];
  const float p = m[4] / det, q = -m[3] / det, r = -m[1] / det, s = m[0] / det;
  affineRamp(m[2], p, colX.data(), w);
  affineRamp(m[2], q, colY.data(), w);
  affineRamp(m[5], r, rowX.data(), h);
  affineRamp(m[5], s, rowY.data(), h);
  size_t k = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x, ++k) {
      const float sx = colX[x] + rowX[y], sy = colY[x] + rowY[y];
      // A singular matrix gives NaN or infinite positions: they saturate
      // (NaN to 0) and then either miss the source or stay inside it.
      const int32_t x0 = dz::saturate_f32_to_i32(std::floor(sx));
      const int32_t y0 = dz::saturate_f32_to_i32(std::floor(sy));
      const bool ok = x0 >= 0 && y0 >= 0 && int64_t{x0} < int64_t{srcW} - 1 && int64_t{y0} < int64_t{srcH} - 1;
      valid[k] = ok ? 1 : 0;
      if (!ok) continue;
      const int32_t i00 = x0 + y0 * srcW;
      index[4 * k] = i00;
      index[4 * k + 1] = i00 + 1;
      index[4 * k + 2] = i00 + srcW;
      index[4 * k + 3] = i00 + 1 + srcW;
      const float fx = sx - static_cast<float>(x0), fy = sy - static_cast<float>(y0);
      weight[4 * k] = (1.0f - fx) * (1.0f - fy);
      weight[4 * k + 1] = fx * (1.0f - fy);
      weight[4 * k + 2] = (1.0f - fx) * fy;
      weight[4 * k + 3] = fx * fy;
    }
  }
}

void affineSamplePlane(const AffineSampleTable& t, const float* src, float* dst, size_t pixels, float border) {
  const int32_t* idx = t.index.data();
  const float* w = t.weight.data();
  for (size_t k = 0; k < pixels; ++k, idx += 4, w += 4) {
    if (!t.valid[k]) {
      dst[k] = border;
      continue;
    }
    float v = 0.0f + w[0] * src[idx[0]];
    v += w[1] * src[idx[1]];
    v += w[2] * src[idx[2]];
    v += w[3] * src[idx[3]];
    dst[k] = v;
  }
}

void AffineTransExecutor::forward() {
  if (batch == 0 || channels == 0) return;
  const size_t pixels = static_cast<size_t>(outW) * static_cast<size_t>(outH);
  const size_t plane = static_cast<size_t>(inW) * static_cast<size_t>(inH);
  const float* in = floats(input);
  float* out = floats(output);
  const float* m = perItem ? floats(matrices) : fixed;
  const float borderValue = static_cast<float>(border);
  if (!perItem) table.build(m, static_cast<int32_t>(outW), static_cast<int32_t>(outH), static_cast<int32_t>(inW),
                            static_cast<int32_t>(inH));
  for (int64_t i = 0; i < batch; ++i) {
    if (perItem) table.build(m + 6 * i, static_cast<int32_t>(outW), static_cast<int32_t>(outH),
                             static_cast<int32_t>(inW), static_cast<int32_t>(inH));
    for (int64_t c = 0; c < channels; ++c) {
      const size_t plane_index = static_cast<size_t>(i * channels + c);
      affineSamplePlane(table, in + plane_index * plane, out + plane_index * pixels, pixels, borderValue);
    }
  }
}
