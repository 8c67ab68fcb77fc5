// "Lstm": single-layer, one-direction LSTM over T steps of B sequences of I
// values; outputs the hidden state (Hd values) of every step. Gate order:
// input, forget, output, candidate. The hidden size is carried in the
// alignment-matrix settings message (its first landmark_x value).
#pragma once

#include <cstddef>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"
#include "mvrwrapper/tensor.h"

class LstmParameter : public hpc::mvrwrapper::LayerParameter {
 public:
  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(hpc::mvrwrapper::PrototxtNode layer) override;
  void inferShapes() override;
  size_t weightByteSize() override;
  void setWeights(const void* data) override;

  size_t input_size = 0;   // I
  size_t hidden_size = 0;  // Hd
  size_t seq_len = 0;      // T
  size_t batch = 0;        // B
  hpc::mvrwrapper::Tensor input_weights;      // 4 Hd rows of I
  hpc::mvrwrapper::Tensor recurrent_weights;  // 4 Hd rows of Hd
  hpc::mvrwrapper::Tensor bias;               // 4 Hd

  // I the input weights were sized for at the model build.
  size_t weight_input_size = 0;
};

class Lstm;

class LstmExecutor : public hpc::mvrwrapper::Executor {
 public:
  void forward() override;

  hpc::mvrwrapper::Tensor* input = nullptr;
  hpc::mvrwrapper::Tensor* output = nullptr;
  Lstm* layer = nullptr;
  int T = 0, B = 0, I = 0, Hd = 0;
  const float* wx = nullptr;
  const float* wh = nullptr;
  const float* bias = nullptr;
  void* workspace = nullptr;
};

class Lstm : public hpc::mvrwrapper::Layer {
 public:
  void bindData() override;
  void reshape() override;
  void check() override;
  hpc::mvrwrapper::Executor* createExecutor(hpc::mvrwrapper::Executor* existing) override;

  hpc::mvrwrapper::Tensor cell0, hidden0;   // B x Hd, zero at every run
  hpc::mvrwrapper::Tensor preact;           // T x B x 4 Hd
  hpc::mvrwrapper::Tensor activations;      // T x B x 4 Hd
  hpc::mvrwrapper::Tensor cells;            // T x B x Hd
  hpc::mvrwrapper::Tensor ones;             // T x B
  hpc::mvrwrapper::Tensor recurrent;        // B x 4 Hd
};

// The gate step of one sequence at one step: p holds the 4 Hd
// pre-activations (recurrent product already added for t > 0).
void lstmGates(const float* p, const float* cPrev, bool first, size_t Hd, float* act, float* c, float* h);
