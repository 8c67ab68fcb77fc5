// Shared pieces of the convolution tests: a layer description, its
// descriptors and parameter, a scalar oracle (bias plus a fused multiply-add
// chain over (channel, kernel row, kernel column) from +0, padding zeros
// included), and one full run of an algorithm through the four entry points
// on buffers of exactly the reported sizes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mvr_conv2d.h"

namespace conv_test {

struct Layer {
  int N, C_in, H, W, C_out, K_h, K_w, S_h, S_w, P_h, P_w, D_h, D_w, G;
  int H_out() const { return (H + 2 * P_h - (D_h * (K_h - 1) + 1)) / S_h + 1; }
  int W_out() const { return (W + 2 * P_w - (D_w * (K_w - 1) + 1)) / S_w + 1; }
  size_t input_size() const { return size_t(N) * C_in * H * W; }
  size_t weight_size() const { return size_t(C_out) * (C_in / G) * K_h * K_w; }
  size_t output_size() const { return size_t(N) * C_out * H_out() * W_out(); }
  std::string name() const;
};

// Descriptors and parameter of a layer (FLOAT32 unless changed by the test).
struct Descs {
  mvr_tensor_desc input{}, weights{}, output{};
  mvr_conv_param param{};
};
Descs make_descs(const Layer& l);

std::vector<float> random_floats(size_t n, uint32_t seed);

std::vector<float> oracle(const Layer& l, const std::vector<float>& in, const std::vector<float>& w,
                          const float* bias);

// A context with T threads, kept for the whole test program.
const mvr_kernel_context* context(int T);

struct RunResult {
  mvr_status check = -1, size = -1, convert = -1, forward = -1;
  int64_t workspace = -1, converted = -1;
  std::vector<float> output;
};

// check, size, conversion (scratch of the workspace size) and forward, each
// buffer exactly as large as reported and flush against an inaccessible page
// after its end; stops at the first non-zero status (check -1 when no such
// pages could be had).
// The output, the workspace and the converted buffer start as NaNs.
// With an addend, the forward is mvr_conv2d_forward_sum's.
RunResult run(const Layer& l, int algorithm, int T, const std::vector<float>& in,
              const std::vector<float>& w, const float* bias, uint8_t conv_flag = 0,
              const mvr_conv2d_addend* addend = nullptr);

// First element whose bits differ ("" when none); +0 and -0 count as equal.
std::string first_difference(const std::vector<float>& got, const std::vector<float>& want);

}  // namespace conv_test
