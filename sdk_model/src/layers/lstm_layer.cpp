#include "layers/lstm_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "caffe/proto/caffe.pb.h"
#include "dz/saturate.h"
#include "layers/own_layer_util.h"
#include "mvr_gemm.h"
#include "mvr_vec_math.h"

using namespace hpc::mvrwrapper;
using namespace own_layer;

namespace {

constexpr const char* kUnit = "sdk_model/layers/lstm";

void hiddenSizeMissing() { std::fputs("cal_affine_mat_param get value failed\n", stderr); }

struct Dims {
  size_t T, B, I;
};

// T, B, I of input 0 (T x B x 1 x I), with the GEMM's int sizes checked.
Dims inputDims(const Tensor& in, size_t Hd, const std::string& name) {
  if (in.dim(1) != 1) OWN_REFUSE(name, MVR_INVALID_ARGUMENTS, "input height %zu, not 1", in.dim(1));
  const Dims d{in.dim(3), in.dim(2), in.dim(0)};
  checkedInt32(kUnit, name, checkedMul(kUnit, name, d.T, d.B), "steps x sequences");
  checkedInt32(kUnit, name, d.I, "input size");
  checkedInt32(kUnit, name, checkedMul(kUnit, name, Hd, 4), "gate size");
  return d;
}

void shapeOutput(const Tensor& in, Tensor& out, const Dims& d, size_t Hd) {
  out.copyShapeFrom(in);
  out.reshape(Hd, 1, d.B, d.T);
}

float sigmoid(float x) { return static_cast<float>(1.0 / (std::exp(-static_cast<double>(x)) + 1.0)); }

}  // namespace

void LstmParameter::allocWeights() {
  allocWeightTensor(input_weights);
  allocWeightTensor(recurrent_weights);
  allocWeightTensor(bias);
}

void LstmParameter::readFromMessage(const caffe::LayerParameter& layer) {
  const auto& p = layer.calc_affine_mat_param();
  if (p.landmark_x_size() == 0) {
    hiddenSizeMissing();
    hidden_size = 0;
    return;
  }
  hidden_size = dz::saturate_f32_to_u32(p.landmark_x(0));
}

void LstmParameter::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("cal_affine_mat_param", p);
  unsigned long v = 0;
  if (!p.getULong("landmark_x", 0, v)) {
    hiddenSizeMissing();
    v = 0;
  }
  hidden_size = v;
}

void LstmParameter::inferShapes() {
  requireCounts(kUnit, *this, 1, 1, 1, 1);
  if (dataType() != FLOAT32)
    OWN_REFUSE(name, MVR_NOT_SUPPORTED, "computes in 32-bit floats, the model's type is %d", dataType());
  const Dims d = inputDims(*bottoms[0], hidden_size, name);
  seq_len = d.T;
  batch = d.B;
  input_size = d.I;
  weight_input_size = d.I;
  const size_t gates = 4 * hidden_size;
  const uint64_t nx = checkedMul(kUnit, name, gates, d.I), nh = checkedMul(kUnit, name, gates, hidden_size);
  if (nx + nh < nx || nx + nh + gates < nx + nh)
    OWN_REFUSE(name, MVR_INVALID_ARGUMENTS, "weight count overflows");
  shapeOutput(*bottoms[0], *tops[0], d, hidden_size);
  input_weights.reshape(nx);
  recurrent_weights.reshape(nh);
  bias.reshape(gates);
  requireGivenWeights(kUnit, __LINE__);
  for (Tensor* w : {&input_weights, &recurrent_weights, &bias}) w->allocMemory();
}

size_t LstmParameter::weightByteSize() {
  return input_weights.elementCount() + recurrent_weights.elementCount() + bias.elementCount();
}

void LstmParameter::setWeights(const void* data) {
  const float* src = static_cast<const float*>(data);
  for (Tensor* w : {&input_weights, &recurrent_weights, &bias}) {
    const size_t n = w->elementCount();
    if (n > 0) std::memcpy(w->getDataPtr(), src, n * sizeof(float));
    src += n;
  }
}

void Lstm::bindData() {
  for (Tensor* t : {&cell0, &hidden0, &preact, &activations, &cells, &ones, &recurrent}) {
    Memory* memory = createMemory(0);
    if (memory == nullptr) OWN_REFUSE(nameOf(*this), MVR_UNEXPECTED_NULL, "no model to give work memory");
    t->setShape(FLOAT32, 1);
    t->setMemory(memory, MT_OwnsMemory);
  }
}

void Lstm::reshape() {
  auto& p = *static_cast<LstmParameter*>(param);
  const std::string& name = nameOf(*this);
  const size_t Hd = p.hidden_size;
  const Dims d = inputDims(*bottoms[0], Hd, name);
  // The input weights were sized for the build-time input size.
  if (d.I != p.weight_input_size)
    OWN_REFUSE(name, MVR_MISMATCHED_DIMENSIONS, "input size %zu, weights for %zu", d.I, p.weight_input_size);
  p.seq_len = d.T;
  p.batch = d.B;
  p.input_size = d.I;
  const size_t steps = d.T * d.B;
  cell0.reshape(Hd, d.B);
  hidden0.reshape(Hd, d.B);
  preact.reshape(4 * Hd, steps);
  activations.reshape(4 * Hd, steps);
  cells.reshape(Hd, steps);
  ones.reshape(steps);
  recurrent.reshape(4 * Hd, d.B);
  for (Tensor* t : {&cell0, &hidden0, &preact, &activations, &cells, &ones, &recurrent}) t->allocMemory();
  float* one = floats(&ones);
  for (size_t i = 0; i < steps; ++i) one[i] = 1.0f;
  shapeOutput(*bottoms[0], *tops[0], d, Hd);
}

void Lstm::check() {
  requireFloat(kUnit, *this);
  const auto& p = *static_cast<const LstmParameter*>(param);
  const int M = static_cast<int>(p.seq_len * p.batch), N = static_cast<int>(4 * p.hidden_size);
  const int I = static_cast<int>(p.input_size), B = static_cast<int>(p.batch), Hd = static_cast<int>(p.hidden_size);
  int64_t bytes = mvr_sgemm_nt_workspace_size(0, M, N, I, I, I, N);
  bytes = std::max(bytes, mvr_sgemm_nn_workspace_size(0, M, N, 1, 1, N, N));
  bytes = std::max(bytes, mvr_sgemm_nt_workspace_size(0, B, N, Hd, Hd, Hd, N));
  workspaceSize = bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

Executor* Lstm::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<LstmExecutor>(existing);
  auto& p = *static_cast<LstmParameter*>(param);
  e->input = bottoms[0];
  e->output = tops[0];
  e->layer = this;
  e->T = static_cast<int>(p.seq_len);
  e->B = static_cast<int>(p.batch);
  e->I = static_cast<int>(p.input_size);
  e->Hd = static_cast<int>(p.hidden_size);
  e->wx = floats(&p.input_weights);
  e->wh = floats(&p.recurrent_weights);
  e->bias = floats(&p.bias);
  e->workspace = workspace;
  return e;
}

void lstmGates(const float* p, const float* cPrev, bool first, size_t Hd, float* act, float* c, float* h) {
  for (size_t k = 0; k < Hd; ++k) {
    const float i = sigmoid(p[k]);
    const float f = first ? 0.0f : sigmoid(p[Hd + k]);
    const float o = sigmoid(p[2 * Hd + k]);
    const float g = static_cast<float>(std::tanh(static_cast<double>(p[3 * Hd + k])));
    const float cell = f * cPrev[k] + i * g;
    c[k] = cell;
    h[k] = static_cast<float>(static_cast<double>(o) * std::tanh(static_cast<double>(cell)));
    act[k] = i;
    act[Hd + k] = f;
    act[2 * Hd + k] = o;
    act[3 * Hd + k] = g;
  }
}

void LstmExecutor::forward() {
  const size_t hd = static_cast<size_t>(Hd), b = static_cast<size_t>(B), gates = 4 * hd;
  const int M = T * B, N = 4 * Hd;
  if (M == 0 || Hd == 0) return;
  float* c0 = floats(&layer->cell0);
  float* h0 = floats(&layer->hidden0);
  float* P = floats(&layer->preact);
  float* A = floats(&layer->activations);
  float* cells = floats(&layer->cells);
  float* R = floats(&layer->recurrent);
  const float* one = floats(&layer->ones);
  const float* X = floats(input);
  float* out = floats(output);
  std::memset(c0, 0, b * hd * sizeof(float));
  std::memset(h0, 0, b * hd * sizeof(float));
  mvr_sgemm_nt(0, M, N, I, I, X, I, wx, 1.0f, 0.0f, workspace, N, P);
  mvr_sgemm_nn(M, N, 1, one, 1, bias, N, workspace, 1.0f, 1.0f, P, N);
  for (int t = 0; t < T; ++t) {
    const size_t step = static_cast<size_t>(t) * b;
    const float* hPrev = t == 0 ? h0 : out + (step - b) * hd;
    const float* cPrev = t == 0 ? c0 : cells + (step - b) * hd;
    if (t > 0) mvr_sgemm_nt(0, B, N, Hd, Hd, hPrev, Hd, wh, 1.0f, 0.0f, workspace, N, R);
    for (size_t s = 0; s < b; ++s) {
      float* p = P + (step + s) * gates;
      if (t > 0) mvr_vec_add_f32(gates, p, R + s * gates, p);
      lstmGates(p, cPrev + s * hd, t == 0, hd, A + (step + s) * gates, cells + (step + s) * hd,
                out + (step + s) * hd);
    }
  }
}
