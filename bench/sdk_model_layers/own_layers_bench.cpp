// Each case runs a one-layer network through the engine (ours) and the
// peer on the same input, single-threaded.
#include <cblas.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "layers/own_layer_registration.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/prototxt.h"

namespace {

using namespace hpc::mvrwrapper;

// A linear congruential generator whose unsigned arithmetic wraps at 2^32. Dropping the low 8 bits
// leaves 24, which a float holds exactly, and the division by 2^24 gives values from -0.5 up to
// but not including 0.5. A state of 0x80000000, for example, becomes 8388608 / 16777216 - 0.5 = 0.
// The same seed gives the same sequence, which is how the two sides of a pair get equal inputs.
std::vector<float> values(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  for (float& x : v) x = float((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
  return v;
}

// A prepared net of one description, inputs filled.
struct OneLayerNet {
  // Declared before net, so it is destroyed after the net that was initialised from it.
  std::unique_ptr<NetModel> model;
  Net net;

  OneLayerNet(const std::string& text, const WeightMap& weights = {}) {
    // Has to come before loading, as the description names layer types that this call registers.
    ensureOwnLayerRegistrations();
    model = std::make_unique<NetModel>(NetModelOptions());
    PrototxtMap map;
    MemoryInputStream stream(text.data(), text.size());
    // The chain runs from left to right and stops at the first failure: parse, load, init, then
    // prepare. Input tensors are filled only once all four have succeeded.
    if (!parsePrototxt(map, stream) || !model->loadFromText(PrototxtNode(&map), weights) || !net.init(*model) ||
        !net.prepare())
      std::abort();
    for (NamedTensor* in : net.getInputTensors()) {
      // Seed 7 is also what the warp and Lstm peers use for their inputs.
      const std::vector<float> v = values(in->elementCount(), 7);
      in->setFloatMemoryData(v.data());
    }
  }
};

// ---- AffineTrans, 32 x 112 x 112, one fixed matrix ----

const float kWarp[6] = {0.95f, 0.12f, -3.0f, -0.12f, 0.95f, 6.0f};

void BM_warp_ours(benchmark::State& state) {
  std::string text =
      "input: \"x\" input_dim: 1 input_dim: 32 input_dim: 112 input_dim: 112\n"
      "layer { name: \"w\" type: \"AffineTrans\" bottom: \"x\" top: \"y\" affine_trans_param {";
  // Six decimals are enough for these values, so the text carries the matrix as written, row by
  // row.
  for (float v : kWarp) text += " affine_mat: " + std::to_string(v);
  text += " } }";
  OneLayerNet n(text);
  for (auto _ : state) {
    n.net.forward();
    benchmark::ClobberMemory();
  }
}

void BM_warp_peer(benchmark::State& state) {
  // Turns off OpenCV's threading to match the single-threaded engine.
  cv::setNumThreads(0);
  const std::vector<float> src = values(32 * 112 * 112, 7);
  std::vector<float> dst(src.size());
  const cv::Mat m = (cv::Mat_<double>(2, 3) << kWarp[0], kWarp[1], kWarp[2], kWarp[3], kWarp[4], kWarp[5]);
  for (auto _ : state) {
    // Each channel is warped as its own single-channel image. Channel c starts at float c * 12544,
    // and d wraps dst directly, so the warp fills it without allocating.
    for (int c = 0; c < 32; ++c) {
      const cv::Mat s(112, 112, CV_32F, const_cast<float*>(src.data()) + c * 112 * 112);
      cv::Mat d(112, 112, CV_32F, dst.data() + c * 112 * 112);
      cv::warpAffine(s, d, m, d.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    }
    benchmark::ClobberMemory();
  }
}

// ---- Lstm, T 32, B 4, I 128, Hd 128 ----

constexpr int kT = 32, kB = 4, kI = 128, kHd = 128, kG = 4 * kHd;

// Three runs back to back: 512 x 128 input weights, 512 x 128 recurrent weights and 512 biases,
// 131,584 floats in all. BM_lstm_peer cuts them apart in this order.
std::vector<float> lstmWeights() { return values(size_t(kG) * kI + size_t(kG) * kHd + kG, 11); }

void BM_lstm_ours(benchmark::State& state) {
  // The sizes are repeated as literals, so a change to kT, kB, kI or kHd has to be made in this
  // text as well.
  const std::string text = "input: \"x\" input_dim: 32 input_dim: 4 input_dim: 1 input_dim: 128\n"
                           "layer { name: \"lstm\" type: \"Lstm\" bottom: \"x\" top: \"h\" "
                           "cal_affine_mat_param { landmark_x: 128 } }";
  OneLayerNet n(text, {{"lstm", lstmWeights()}});
  for (auto _ : state) {
    n.net.forward();
    benchmark::ClobberMemory();
  }
}

// Computes the input part of every step in one matrix product, then walks the steps in order,
// because each one needs the hidden and cell values of the step before it.
void BM_lstm_peer(benchmark::State& state) {
  openblas_set_num_threads(1);
  const std::vector<float> w = lstmWeights(), x = values(size_t(kT) * kB * kI, 7);
  const float* wx = w.data();
  const float* wh = wx + size_t(kG) * kI;
  const float* bias = wh + size_t(kG) * kHd;
  std::vector<float> P(size_t(kT) * kB * kG), R(size_t(kB) * kG), c(size_t(kT) * kB * kHd), h(c.size()),
      zero(size_t(kB) * kHd, 0.0f);
  for (auto _ : state) {
    // Each row starts as the bias, and the product below adds to it through beta 1. The copy is
    // repeated on every pass because the steps add their recurrent part into P.
    for (int r = 0; r < kT * kB; ++r) std::memcpy(&P[size_t(r) * kG], bias, kG * sizeof(float));
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, kT * kB, kG, kI, 1.0f, x.data(), kI, wx, kI, 1.0f,
                P.data(), kG);
    for (int t = 0; t < kT; ++t) {
      // The first step has no predecessor, so its state is zero and the recurrent product, which
      // would only add zeros, is skipped.
      const float* hp = t == 0 ? zero.data() : &h[size_t(t - 1) * kB * kHd];
      const float* cp = t == 0 ? zero.data() : &c[size_t(t - 1) * kB * kHd];
      if (t > 0)
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, kB, kG, kHd, 1.0f, hp, kHd, wh, kHd, 0.0f, R.data(), kG);
      for (int b = 0; b < kB; ++b) {
        float* p = &P[(size_t(t) * kB + b) * kG];
        if (t > 0)
          for (int k = 0; k < kG; ++k) p[k] += R[size_t(b) * kG + k];
        for (int k = 0; k < kHd; ++k) {
          auto sig = [](float v) { return float(1.0 / (std::exp(-double(v)) + 1.0)); };
          // The 512 values of a row are four blocks of 128: input gate, forget gate, output gate
          // and candidate. At the first step the forget gate can be 0, since the previous cell it
          // scales is zero.
          const float i = sig(p[k]), f = t == 0 ? 0.0f : sig(p[kHd + k]), o = sig(p[2 * kHd + k]);
          const float g = float(std::tanh(double(p[3 * kHd + k])));
          // With all four inputs 0, the gates are 0.5 and g is 0. A previous cell of 1 then gives
          // cell 0.5 and an output of 0.5 * tanh(0.5), about 0.231.
          const float cell = f * cp[b * kHd + k] + i * g;
          c[(size_t(t) * kB + b) * kHd + k] = cell;
          h[(size_t(t) * kB + b) * kHd + k] = float(double(o) * std::tanh(double(cell)));
        }
      }
    }
    benchmark::ClobberMemory();
  }
}

// ---- ROI (68 windows of 8 x 8 on 64 x 56 x 56) and ChannelNormalize
// (1 x 64 x 112 x 112) against a memcpy of their output bytes ----

std::string roiText() {
  std::string text = "input: \"x\" input_dim: 1 input_dim: 64 input_dim: 56 input_dim: 56\n"
                     "layer { name: \"roi\" type: \"ROI\" bottom: \"x\" top: \"y\" roi_param { crop_h: 8 crop_w: 8";
  for (int k = 0; k < 68; ++k) {
    // Spreads the 68 centres evenly on a circle of radius 20 around (28, 28). The first lands at
    // (48.37, 28.61). The fractions keep that centre off the pixel grid, and an 8-pixel window
    // around any centre stays inside the 56 x 56 map.
    const double a = 6.2831853 * k / 68;
    text += " center_x: " + std::to_string(28 + 20 * std::cos(a) + 0.37);
    text += " center_y: " + std::to_string(28 + 20 * std::sin(a) + 0.61);
  }
  return text + " } }";
}

void BM_roi_ours(benchmark::State& state) {
  OneLayerNet n(roiText());
  for (auto _ : state) {
    n.net.forward();
    benchmark::ClobberMemory();
  }
}

void BM_roi_peer(benchmark::State& state) {
  // 278,528 floats, or 1,114,112 bytes: the cost of merely writing the output, with no sampling
  // done.
  const size_t n = size_t(68) * 64 * 8 * 8;
  const std::vector<float> src = values(n, 7);
  std::vector<float> dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n * sizeof(float));
    benchmark::ClobberMemory();
  }
}

void BM_norm_ours(benchmark::State& state) {
  OneLayerNet n("input: \"x\" input_dim: 1 input_dim: 64 input_dim: 112 input_dim: 112\n"
                "layer { name: \"n\" type: \"ChannelNormalize\" bottom: \"x\" top: \"y\" }");
  for (auto _ : state) {
    n.net.forward();
    benchmark::ClobberMemory();
  }
}

void BM_norm_peer(benchmark::State& state) {
  // 802,816 floats, the size of the layer's output, so the ratio shows what normalising costs
  // beyond moving the data.
  const size_t n = size_t(64) * 112 * 112;
  const std::vector<float> src = values(n, 7);
  std::vector<float> dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n * sizeof(float));
    benchmark::ClobberMemory();
  }
}

}  // namespace

DZ_BENCH_PAIR("AffineTrans/32x112x112", BM_warp_ours, BM_warp_peer);
DZ_BENCH_PAIR("Lstm/T32_B4_I128_H128", BM_lstm_ours, BM_lstm_peer);
DZ_BENCH_PAIR("ROI/68x8x8_on_64x56x56", BM_roi_ours, BM_roi_peer);
DZ_BENCH_PAIR("ChannelNormalize/64x112x112", BM_norm_ours, BM_norm_peer);
