#include "mvrwrapper/x86_arm/layers/gru_x86_arm.h"

#include <cmath>
#include <cstring>

#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kUnit = "mvrwrapper/x86_arm/layers/gru_x86_arm";

float sigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

// y[r] = b[r] + sum_i m[r][i] x[i] for rows of n values.
void affine(const float* m, const float* b, const float* x, size_t rows, size_t n, float* y) {
  for (size_t r = 0; r < rows; ++r) {
    float acc = 0.0f;
    const float* row = m + r * n;
    for (size_t i = 0; i < n; ++i) acc += row[i] * x[i];
    y[r] = acc + b[r];
  }
}

}  // namespace

void GRUExecutorX86_ARM::forward() {
  const size_t H = hidden_size, I = input->dim(0) * input->dim(1);
  const size_t B = input->dim(2), T = input->dim(3), D = bidirectional ? 2 : 1;
  float* h = workspace;          // B x H
  float* P = h + B * H;          // 3H
  float* Q = P + 3 * H;          // 3H
  for (size_t d = 0; d < D; ++d) {
    const float* W = weightData[4 * d];
    const float* R = weightData[4 * d + 1];
    const float* b1 = weightData[4 * d + 2];
    const float* b2 = weightData[4 * d + 3];
    for (size_t b = 0; b < B; ++b) {
      float* hb = h + b * H;
      if (initialStateData != nullptr)
        std::memcpy(hb, initialStateData + (d * B + b) * H, H * sizeof(float));
      else
        std::memset(hb, 0, H * sizeof(float));
    }
    for (size_t step = 0; step < T; ++step) {
      const size_t t = d == 0 ? step : T - 1 - step;
      for (size_t b = 0; b < B; ++b) {
        float* hb = h + b * H;
        affine(W, b1, inputData + (t * B + b) * I, 3 * H, I, P);
        affine(R, b2, hb, 3 * H, H, Q);
        float* y = outputData + ((t * B + b) * D + d) * H;
        for (size_t j = 0; j < H; ++j) {
          const float z = sigmoid(P[j] + Q[j]);
          const float r = sigmoid(P[H + j] + Q[H + j]);
          const float n = std::tanh(P[2 * H + j] + r * Q[2 * H + j]);
          hb[j] = z * hb[j] + (1.0f - z) * n;
          y[j] = hb[j];
        }
      }
    }
    if (finalStateData != nullptr) std::memcpy(finalStateData + d * B * H, h, B * H * sizeof(float));
  }
}

void GRUX86_ARM::check() {
  for (const Tensor* t : bottoms)
    if (t->dataType() != FLOAT32) throwCheckError(kUnit, __LINE__, MVR_NOT_SUPPORTED);
  for (const Tensor* t : tops)
    if (t->dataType() != FLOAT32) throwCheckError(kUnit, __LINE__, MVR_NOT_SUPPORTED);
  const auto* p = static_cast<const GRUParameterBase*>(param);
  const size_t B = bottoms[0]->dim(2), H = p->hidden_size;
  // The state bottom and top are read and written as (H, B, D).
  const size_t states = H * B * p->directions();
  if ((bottoms.size() >= 2 && bottoms[1]->elementCount() != states) ||
      (tops.size() >= 2 && tops[1]->elementCount() != states))
    throwCheckError(kUnit, __LINE__, MVR_MISMATCHED_DIMENSIONS);
  workspaceSize = (B * H + 6 * H) * sizeof(float);
}

Executor* GRUX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const GRUParameterBase*>(param);
  auto* e = reuseExecutor<GRUExecutorX86_ARM>(existing);
  e->context = p->context;
  e->hidden_size = p->hidden_size;
  e->bidirectional = p->bidirectional;
  e->input = bottoms[0];
  e->inputData = floatData(bottoms[0]);
  e->initialState = bottoms.size() >= 2 ? bottoms[1] : nullptr;
  e->initialStateData = floatData(e->initialState);
  e->output = tops[0];
  e->outputData = floatData(tops[0]);
  e->finalState = tops.size() >= 2 ? tops[1] : nullptr;
  e->finalStateData = floatData(e->finalState);
  for (int k = 0; k < 8; ++k) {
    e->weights[k] = &p->weights[k];
    e->weightData[k] = floatData(&p->weights[k]);
  }
  e->workspace = static_cast<float*>(workspace);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
