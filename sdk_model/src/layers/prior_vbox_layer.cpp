#include "layers/prior_vbox_layer.h"

#include "caffe/proto/caffe.pb.h"
#include "dz/simd.h"
#include "layers/own_layer_util.h"

using namespace hpc::mvrwrapper;
using namespace own_layer;

namespace {

constexpr const char* kUnit = "sdk_model/layers/prior_vbox";

// 1 x 2 x (4 Wf Hf nh) x 1 from input 0's W and H.
void shapeOutput(const PriorVBoxLayerParameter& p, const Tensor& in, Tensor& out, const std::string& name) {
  const uint64_t boxes = checkedMul(kUnit, name, checkedMul(kUnit, name, in.dim(0), in.dim(1)),
                                    static_cast<uint64_t>(p.num_heights));
  const uint64_t rows = checkedMul(kUnit, name, boxes, 4);
  checkedInt32(kUnit, name, in.dim(0), "feature width");
  checkedInt32(kUnit, name, in.dim(1), "feature height");
  out.copyShapeFrom(in);
  out.reshape(1, rows, 2, 1);
}

}  // namespace

void PriorVBoxLayerParameter::readFromMessage(const caffe::LayerParameter& layer) {
  const auto& p = layer.prior_vbox_param();
  height.assign(p.height().begin(), p.height().end());
  offset = p.offset();
  width = p.width();
  step = p.step();
  num_heights = p.height_size();
  variance.assign(p.variance().begin(), p.variance().end());
}

void PriorVBoxLayerParameter::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("prior_vbox_param", p);
  height.clear();
  appendTextFloats(p, "height", height);
  for (auto field : {std::make_pair("offset", &offset), std::make_pair("width", &width),
                     std::make_pair("step", &step)}) {
    *field.second = 0.0f;
    if (!p.getFloat(field.first, *field.second)) *field.second = 0.0f;
  }
  num_heights = checkedInt32(kUnit, name, height.size(), "height count");
  variance.clear();
  appendTextFloats(p, "variance", variance);
}

void PriorVBoxLayerParameter::inferShapes() {
  requireCounts(kUnit, *this, 2, 2, 1, 1);
  requireOutOfPlace(*this, kUnit, __LINE__);
  shapeOutput(*this, *bottoms[0], *tops[0], name);
}

void PriorVBoxLayer::reshape() {
  shapeOutput(*static_cast<const PriorVBoxLayerParameter*>(param), *bottoms[0], *tops[0], nameOf(*this));
}

void PriorVBoxLayer::check() {
  requireFloat(kUnit, *this);
  const auto& p = *static_cast<const PriorVBoxLayerParameter*>(param);
  // Every box is followed by the first four variances.
  if (tops[0]->elementCount() > 0 && p.variance.size() < 4)
    OWN_REFUSE(nameOf(*this), MVR_INVALID_ARGUMENTS, "%zu variances, fewer than 4", p.variance.size());
  checkedInt32(kUnit, nameOf(*this), bottoms[1]->dim(0), "image width");
  checkedInt32(kUnit, nameOf(*this), bottoms[1]->dim(1), "image height");
}

Executor* PriorVBoxLayer::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<PriorVBoxLayerExecutor>(existing);
  const auto& p = *static_cast<const PriorVBoxLayerParameter*>(param);
  e->input = bottoms[0];
  e->output = tops[0];
  e->featureW = static_cast<int32_t>(bottoms[0]->dim(0));
  e->featureH = static_cast<int32_t>(bottoms[0]->dim(1));
  e->imageW = static_cast<int32_t>(bottoms[1]->dim(0));
  e->imageH = static_cast<int32_t>(bottoms[1]->dim(1));
  e->width = p.width;
  e->step = p.step;
  e->num_heights = p.num_heights;
  e->offset = p.offset;
  e->height = p.height;
  e->variance = p.variance;
  return e;
}

void priorVBoxes(const PriorVBoxLayerExecutor& e, float* out) {
  const size_t nh = static_cast<size_t>(e.num_heights);
  if (e.featureW <= 0 || e.featureH <= 0 || nh == 0) return;
  const float wi = static_cast<float>(e.imageW), hi = static_cast<float>(e.imageH);
  const float halfW = e.width * 0.5f;
  float* o = out;
  for (int32_t j = 0; j < e.featureH; ++j) {
    const float cy = (static_cast<float>(j) + e.offset) * e.step;
    for (int32_t k = 0; k < e.featureW; ++k) {
      const float cx = (static_cast<float>(k) + e.offset) * e.step;
      const float left = (cx - halfW) / wi, right = (cx + halfW) / wi;
      size_t l = 0;
      // Four heights per step: lanes are the four boxes, stored interleaved.
      const float32x4_t vcy = vdupq_n_f32(cy), vhi = vdupq_n_f32(hi), half = vdupq_n_f32(0.5f);
      for (; l + 4 <= nh; l += 4, o += 16) {
        const float32x4_t h = vmulq_f32(vld1q_f32(e.height.data() + l), half);
        float32x4x4_t box;
        box.val[0] = vdupq_n_f32(left);
        box.val[1] = vdivq_f32(vsubq_f32(vcy, h), vhi);
        box.val[2] = vdupq_n_f32(right);
        box.val[3] = vdivq_f32(vaddq_f32(vcy, h), vhi);
        vst4q_f32(o, box);
      }
      for (; l < nh; ++l, o += 4) {
        const float h = e.height[l] * 0.5f;
        o[0] = left;
        o[1] = (cy - h) / hi;
        o[2] = right;
        o[3] = (cy + h) / hi;
      }
    }
  }
  const size_t boxes = static_cast<size_t>(e.featureW) * static_cast<size_t>(e.featureH) * nh;
  for (size_t b = 0; b < boxes; ++b, o += 4)
    for (int v = 0; v < 4; ++v) o[v] = e.variance[v];
}

void PriorVBoxLayerExecutor::forward() { priorVBoxes(*this, floats(output)); }
