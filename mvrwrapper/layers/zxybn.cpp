/*
 * Normalises each channel with a stored mean and variance, then applies a stored scale and shift.
 * The parameter reads the settings and sizes the weight to four values per channel; the layer
 * shapes the top, checks types and sizes, and computes the workspace need; the executor does the
 * arithmetic. The buffers forward lays out must match the sum in check, so a change to one needs
 * the same change in the other.
 */
#include "mvrwrapper/layers/zxybn.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "caffe/proto/caffe.pb.h"
#include "mvr_gemm.h"
#include "mvr_vec_math.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kZxybnParamUnit = "mvrwrapper/parameters/zxybn_base_param";
constexpr const char* kZxybnLayerUnit = "mvrwrapper/layers/zxybn_base";
constexpr const char* kZxybnCpuUnit = "mvrwrapper/x86_arm/layers/zxybn_x86_arm";

void zxybnShape(const char* unit, const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops) {
  // The counts are checked first because the lines below index both lists.
  MVR_REQUIRE_COUNTS(unit, bottoms, 1, 1, tops, 1, 1);
  if (tops[0] == bottoms[0]) return;
  const Tensor& b = *bottoms[0];
  tops[0]->reshape(b.dim(0), b.dim(1), b.dim(2), b.dim(3));
}

struct Sizes {
  size_t n, c, hw;
};

// Dims {4, 2, 3, 1} give n = 1, c = 3 and hw = 8.
Sizes sizesOf(const mvr_tensor_desc& d) { return {d.dims[3], d.dims[2], d.dims[0] * d.dims[1]}; }

size_t gemmScratch(const Sizes& s, size_t h, size_t w) {
  const auto nn = [](size_t m, size_t n) {
    // A negative answer is raised to 0, since cast to size_t it would become a huge request.
    return static_cast<size_t>(std::max<int64_t>(0, mvr_sgemm_nn_workspace_size(0, static_cast<int>(m), static_cast<int>(n), 1, 1, static_cast<int>(n), static_cast<int>(n))));
  };
  // The products run one after another on the same scratch, so the largest need is enough.
  return std::max({nn(s.n * s.c, s.hw), nn(s.n, s.c), nn(h, w)});
}

}  // namespace

void ZXYBNParameterBase::allocWeights() { allocWeightTensor(weight); }

void ZXYBNParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ZXYBNParameter& p = layer.zxybn_param();
  frozen = p.frozen();
  momentum = p.momentum();
  eps = p.eps();
}

void ZXYBNParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("zxybn_param", p);
  // Defaults go in before the reads, which write into the same fields.
  frozen = false;
  momentum = 0.9f;
  eps = 1e-5f;
  p.getBool("frozen", frozen);
  p.getFloat("momentum", momentum);
  p.getFloat("eps", eps);
}

void ZXYBNParameterBase::inferShapes() {
  zxybnShape(kZxybnParamUnit, asTensors(bottoms), asTensors(tops));
  // Three channels make 12 floats, the count that check tests again.
  weight.reshape(1, bottoms[0]->dim(2), 1, 4);
  requireGivenWeights(kZxybnParamUnit, __LINE__);
  weight.allocMemory();
}

void ZXYBNBase::reshape() { zxybnShape(kZxybnLayerUnit, bottoms, tops); }

void ZXYBNX86_ARM::check() {
  auto* p = static_cast<ZXYBNParameterBase*>(param);
  const Tensor& b = *bottoms[0];
  MVR_REQUIRE(kZxybnCpuUnit, b.dataType() == FLOAT32 && tops[0]->dataType() == FLOAT32, MVR_NOT_SUPPORTED);
  MVR_REQUIRE(kZxybnCpuUnit, p->weight.elementCount() == 4 * b.dim(2), MVR_MISMATCHED_DIMENSIONS);
  const Sizes s = sizesOf(b.desc);
  // The matrix products take int sizes.
  MVR_REQUIRE(kZxybnCpuUnit, b.elementCount() <= static_cast<size_t>(INT_MAX), MVR_INVALID_ARGUMENTS);
  // The float counts follow forward's buffers: T, B1, B2, onesHW, onesN. The last 64 bytes leave
  // room to align the scratch behind them.
  workspaceSize =
      gemmScratch(s, b.dim(1), b.dim(0)) + sizeof(float) * (b.elementCount() + s.n * s.c + s.c + s.hw + s.n) + 64;
}

// top = ((x - mean) (var + eps)^-1/2) scale + shift, one whole-tensor pass per
// step; each per-channel vector is broadcast to T by two rank-1 products.
void ZXYBNExecutorX86_ARM::forward() {
  const Sizes s = sizesOf(*bottomDesc);
  const size_t total = s.n * s.c * s.hw;
  float* T = static_cast<float*>(workspace);
  float* B1 = T + total;
  float* B2 = B1 + s.n * s.c;
  float* onesHW = B2 + s.c;
  float* onesN = onesHW + s.hw;
  // The products' scratch starts on a 64-byte boundary.
  const uintptr_t end = reinterpret_cast<uintptr_t>(onesN + s.n);
  // An end at address 100 becomes 163, then 128 with the low six bits cleared; at most 63 bytes
  // are skipped.
  void* scratch = reinterpret_cast<void*>((end + 63) & ~uintptr_t{63});
  const int n = static_cast<int>(s.n), c = static_cast<int>(s.c), hw = static_cast<int>(s.hw);
  // The weight is four runs of c floats: with 3 channels, scale starts at 0, shift at 3, mean at 6
  // and var at 9.
  const float* scale = weightData;
  const float* shift = weightData + s.c;
  const float* mean = weightData + 2 * s.c;
  const float* var = weightData + 3 * s.c;
  mvr_vec_fill_f32(s.hw, onesHW, 1.0f);
  mvr_vec_fill_f32(s.n, onesN, 1.0f);
  mvr_vec_fill_f32(total, T, 0.0f);
  // T(n c, i) = factor * v[c] for every batch item and position.
  auto broadcast = [&](const float* v, float factor) {
    mvr_sgemm_nn_api(0, n, c, 1, 1, onesN, c, v, 1.0f, 0.0f, scratch, c, B1);
    mvr_sgemm_nn_api(0, n * c, hw, 1, 1, B1, hw, onesHW, factor, 0.0f, scratch, hw, T);
  };
  // B2 holds the mean until its broadcast is done, then the inverse deviation. With mean 1, var 4,
  // scale 3, shift 2 and eps left out, x = 5 goes to 4, 2, 6 and 8.
  std::copy(mean, mean + s.c, B2);
  broadcast(B2, -1.0f);
  // Only this step reads bottomData; the later ones work on topData, so top and bottom may be the
  // same buffer.
  mvr_vec_add_f32(total, bottomData, T, topData);
  mvr_vec_add_scalar_f32(s.c, var, B2, eps);
  mvr_vec_pow_f32(s.c, B2, B2, -0.5f);
  broadcast(B2, 1.0f);
  mvr_vec_mul_f32(total, T, topData, topData);
  broadcast(scale, 1.0f);
  mvr_vec_mul_f32(total, T, topData, topData);
  broadcast(shift, 1.0f);
  mvr_vec_add_f32(total, T, topData, topData);
}

Executor* ZXYBNX86_ARM::createExecutor(Executor* existing) {
  auto* p = static_cast<ZXYBNParameterBase*>(param);
  // The executor may be a reused one, so every field below is set again. It keeps raw pointers, so
  // data and workspace must be in place before this call.
  auto* e = reuseOrMake<ZXYBNExecutorX86_ARM>(existing);
  e->bottomDesc = &bottoms[0]->desc;
  e->bottomData = floatData(bottoms[0]);
  e->weightDesc = &p->weight.desc;
  e->weightData = floatData(&p->weight);
  e->topData = floatData(tops[0]);
  e->workspace = workspace;
  e->frozen = p->frozen;
  e->momentum = p->momentum;
  e->eps = p->eps;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
