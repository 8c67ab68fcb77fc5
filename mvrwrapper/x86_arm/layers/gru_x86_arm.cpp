#include "mvrwrapper/x86_arm/layers/gru_x86_arm.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "mvr_gemm.h"

#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kGruX86ArmUnit = "mvrwrapper/x86_arm/layers/gru_x86_arm";

float sigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

// Scratch of one run, in floats: the state of every batch item, the input
// projections of every step, one recurrent projection, then the matrix
// product's own workspace.
struct GRUScratch {
  size_t h, p, q, gemm;
};

GRUScratch scratchLayout(size_t I, size_t H, size_t B, size_t T) {
  const size_t gemmBytes = static_cast<size_t>(mvr_sgemm_nt_workspace_size(
      1, static_cast<int>(T * B), static_cast<int>(3 * H), static_cast<int>(I), 0, 0, 0));
  return {B * H, T * B * 3 * H, 3 * H, (gemmBytes + sizeof(float) - 1) / sizeof(float) + 16};
}

}  // namespace

void GRUExecutorX86_ARM::forward() {
  const size_t H = hidden_size, I = input->dim(0) * input->dim(1);
  const size_t B = input->dim(2), T = input->dim(3), D = bidirectional ? 2 : 1;
  const GRUScratch layout = scratchLayout(I, H, B, T);
  float* h = workspace;
  float* P = h + layout.h;
  float* Q = P + layout.p;
  // The product's workspace starts on a 64-byte boundary.
  auto* gemm = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(Q + layout.q) + 63) & ~uintptr_t{63});
  const int G = static_cast<int>(3 * H);
  for (size_t d = 0; d < D; ++d) {
    const float* W = weightData[4 * d];
    const float* R = weightData[4 * d + 1];
    const float* b1 = weightData[4 * d + 2];
    const float* b2 = weightData[4 * d + 3];
    // W x for every step and item at once: (T B x I) times (3H x I)^T.
    mvr_sgemm_nt_blocked(static_cast<int>(T * B), G, static_cast<int>(I), inputData, static_cast<int>(I), W,
                         static_cast<int>(I), gemm, 1.0f, 0.0f, P, G);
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
        const float* Pt = P + (t * B + b) * 3 * H;
        mvr_sgemv_n(1, G, static_cast<int>(H), R, hb, Q, 1.0f, 0.0f);
        float* y = outputData + ((t * B + b) * D + d) * H;
        for (size_t j = 0; j < H; ++j) {
          const float z = sigmoid((Pt[j] + b1[j]) + (Q[j] + b2[j]));
          const float r = sigmoid((Pt[H + j] + b1[H + j]) + (Q[H + j] + b2[H + j]));
          const float n = std::tanh((Pt[2 * H + j] + b1[2 * H + j]) + r * (Q[2 * H + j] + b2[2 * H + j]));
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
    if (t->dataType() != FLOAT32) throwCheckError(kGruX86ArmUnit, __LINE__, MVR_NOT_SUPPORTED);
  for (const Tensor* t : tops)
    if (t->dataType() != FLOAT32) throwCheckError(kGruX86ArmUnit, __LINE__, MVR_NOT_SUPPORTED);
  const auto* p = static_cast<const GRUParameterBase*>(param);
  const size_t B = bottoms[0]->dim(2), H = p->hidden_size;
  // The state bottom and top are read and written as (H, B, D).
  const size_t states = H * B * p->directions();
  if ((bottoms.size() >= 2 && bottoms[1]->elementCount() != states) ||
      (tops.size() >= 2 && tops[1]->elementCount() != states))
    throwCheckError(kGruX86ArmUnit, __LINE__, MVR_MISMATCHED_DIMENSIONS);
  const GRUScratch layout = scratchLayout(bottoms[0]->dim(0) * bottoms[0]->dim(1), H, B, bottoms[0]->dim(3));
  workspaceSize = (layout.h + layout.p + layout.q + layout.gemm) * sizeof(float) + 64;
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
