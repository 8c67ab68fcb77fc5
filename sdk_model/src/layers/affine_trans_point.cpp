#include "layers/affine_trans_point.h"

#include "caffe/proto/caffe.pb.h"
#include "dz/simd.h"
#include "layers/own_layer_util.h"

using namespace hpc::mvrwrapper;
using namespace own_layer;

namespace {

constexpr const char* kUnit = "sdk_model/layers/affine_trans_point";

}  // namespace

void AffineTransPointParameter::readFromMessage(const caffe::LayerParameter& layer) {
  if (!layer.has_affine_trans_point_param()) return;
  const auto& p = layer.affine_trans_point_param();
  affine_mat.assign(p.affine_mat().begin(), p.affine_mat().end());
  inverse = p.inverse();
}

void AffineTransPointParameter::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  if (!layer.getChild("affine_trans_point_param", p)) return;
  bool flag = false;
  inverse = p.getBool("inverse", flag) && flag;
  appendTextFloats(p, "affine_mat", affine_mat);
}

void AffineTransPointParameter::inferShapes() {
  requireCounts(kUnit, *this, 1, 2, 1, 1);
  if (bottoms.size() == 1 && affine_mat.size() < 6)
    OWN_REFUSE(name, MVR_INVALID_ARGUMENTS, "the fixed matrix holds %zu values, fewer than 6", affine_mat.size());
  LayerParameter::inferShapes();
}

// Output 0 follows input 0 at every preparation: a shape kept from the model
// build would let a larger input run past the end of the output.
void AffineTransPoint::reshape() { Layer::reshape(); }

void AffineTransPoint::check() {
  requireFloat(kUnit, *this);
  const size_t n = batchOf(*bottoms[0]);
  if (bottoms.size() > 1) {
    const Tensor& m = *bottoms[1];
    if (itemSizeOf(m) < 6 || m.elementCount() < checkedMul(kUnit, nameOf(*this), n, 6))
      OWN_REFUSE(nameOf(*this), MVR_MISMATCHED_DIMENSIONS,
                 "the matrix input holds %zu floats, fewer than six for each of %zu items", m.elementCount(), n);
  }
}

Executor* AffineTransPoint::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<AffineTransPointExecutor>(existing);
  const auto* p = static_cast<const AffineTransPointParameter*>(param);
  e->input = bottoms[0];
  e->output = tops[0];
  e->perItem = bottoms.size() > 1;
  e->matrices = e->perItem ? bottoms[1] : nullptr;
  e->fixed = p->affine_mat.data();
  e->inverse = p->inverse;
  return e;
}

void affineMapPoints(const float m[6], bool inverse, const float* in, float* out, size_t pairs) {
  float a, b, c, e, tx, ty;
  if (!inverse) {
    a = m[0], b = m[1], c = m[3], e = m[4], tx = m[2], ty = m[5];
  } else {
    const float d = 1.0f / (m[0] * m[4] - m[1] * m[3]);
    a = m[4] * d, b = m[1] * d, c = m[0] * d, e = m[3] * d, tx = m[2], ty = m[5];
  }
  size_t j = 0;
  // Four pairs per step, deinterleaved; each lane repeats the scalar formula.
  const float32x4_t va = vdupq_n_f32(a), vb = vdupq_n_f32(b), vc = vdupq_n_f32(c), ve = vdupq_n_f32(e);
  const float32x4_t vtx = vdupq_n_f32(tx), vty = vdupq_n_f32(ty);
  for (; j + 4 <= pairs; j += 4) {
    const float32x4x2_t p = vld2q_f32(in + 2 * j);
    float32x4x2_t r;
    if (!inverse) {
      r.val[0] = vaddq_f32(vtx, vaddq_f32(vmulq_f32(p.val[0], va), vmulq_f32(p.val[1], vb)));
      r.val[1] = vaddq_f32(vty, vaddq_f32(vmulq_f32(p.val[0], vc), vmulq_f32(p.val[1], ve)));
    } else {
      const float32x4_t dx = vsubq_f32(p.val[0], vtx), dy = vsubq_f32(p.val[1], vty);
      r.val[0] = vsubq_f32(vmulq_f32(va, dx), vmulq_f32(vb, dy));
      r.val[1] = vsubq_f32(vmulq_f32(vc, dy), vmulq_f32(ve, dx));
    }
    vst2q_f32(out + 2 * j, r);
  }
  for (; j < pairs; ++j) {
    const float x = in[2 * j], y = in[2 * j + 1];
    if (!inverse) {
      out[2 * j] = tx + (x * a + y * b);
      out[2 * j + 1] = ty + (x * c + y * e);
    } else {
      out[2 * j] = a * (x - tx) - b * (y - ty);
      out[2 * j + 1] = c * (y - ty) - e * (x - tx);
    }
  }
}

void AffineTransPointExecutor::forward() {
  const size_t pairs = itemSizeOf(*input) / 2;
  const size_t n = batchOf(*input);
  if (n == 0 || pairs < 1) return;
  const float* in = floats(input);
  float* out = floats(output);
  const float* m = perItem ? floats(matrices) : fixed;
  for (size_t i = 0; i < n; ++i)
    affineMapPoints(perItem ? m + 6 * i : m, inverse, in + 2 * pairs * i, out + 2 * pairs * i, pairs);
}
