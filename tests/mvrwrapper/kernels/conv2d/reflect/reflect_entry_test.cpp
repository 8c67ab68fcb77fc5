// The reflection-padded convolution's check and forward: statuses and sizes,
// the refusals of layers the mirrored drivers cannot run, and image and group
// slicing against the zero-padded convolution of the mirrored input.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "conv2d_test_util.h"
#include "mvr_conv2d_reflect.h"
#include "mvr_winograd.h"

using conv_test::Descs;
using conv_test::Layer;

namespace {

// N, C_in, H, W, C_out, K_h, K_w, S_h, S_w, P_h, P_w, D_h, D_w, G
const Layer kPlain{1, 6, 9, 10, 8, 3, 3, 1, 1, 1, 2, 1, 1, 2};

mvr_status check(const Descs& d, int id, int T = 1, int64_t* bytes = nullptr) {
  int64_t ws = -7;
  const int32_t a = id;
  const mvr_status s = mvr_conv2d_reflect_check_algorithm(conv_test::context(T), &d.input,
                                                          &d.weights, &d.output, &d.param, &a, &ws);
  if (s != MVR_SUCCESS) {
    EXPECT_EQ(ws, -7) << "a refused check wrote its result";
  }
  if (bytes != nullptr) *bytes = ws;
  return s;
}

TEST(ReflectCheck, NullPointersAreInvalid) {
  const Descs d = conv_test::make_descs(kPlain);
  const mvr_kernel_context* ctx = conv_test::context(1);
  int64_t ws = 0;
  for (const int32_t id : {6, 4}) {  // also for an id that would be refused
    EXPECT_EQ(mvr_conv2d_reflect_check_algorithm(nullptr, &d.input, &d.weights, &d.output,
                                                 &d.param, &id, &ws), 7);
    EXPECT_EQ(mvr_conv2d_reflect_check_algorithm(ctx, nullptr, &d.weights, &d.output, &d.param,
                                                 &id, &ws), 7);
    EXPECT_EQ(mvr_conv2d_reflect_check_algorithm(ctx, &d.input, nullptr, &d.output, &d.param,
                                                 &id, &ws), 7);
    EXPECT_EQ(mvr_conv2d_reflect_check_algorithm(ctx, &d.input, &d.weights, nullptr, &d.param,
                                                 &id, &ws), 7);
    EXPECT_EQ(mvr_conv2d_reflect_check_algorithm(ctx, &d.input, &d.weights, &d.output, nullptr,
                                                 &id, &ws), 7);
    EXPECT_EQ(mvr_conv2d_reflect_check_algorithm(ctx, &d.input, &d.weights, &d.output, &d.param,
                                                 nullptr, &ws), 7);
    EXPECT_EQ(mvr_conv2d_reflect_check_algorithm(ctx, &d.input, &d.weights, &d.output, &d.param,
                                                 &id, nullptr), 7);
  }
}

TEST(ReflectCheck, AlgorithmsKernelsAndSizes) {
  const Descs d = conv_test::make_descs(kPlain);
  for (const int id : {3, 6, 7, 8}) EXPECT_EQ(check(d, id), 0) << id;
  // Ids without a mirrored form.
  for (const int id : {-1, 0, 1, 2, 4, 5, 9}) EXPECT_EQ(check(d, id), 1) << id;
  // A depthwise-shaped layer converts to the depthwise layout under id 3,
  // which the mirrored direct drivers cannot read: refused there only.
  const Layer depthwise{1, 4, 9, 10, 4, 3, 3, 1, 1, 1, 1, 1, 1, 4};
  EXPECT_EQ(check(conv_test::make_descs(depthwise), 3), 1);
  EXPECT_EQ(check(conv_test::make_descs(depthwise), 6), 0);
  Descs f = d;
  f.input.data_type = 91;
  EXPECT_EQ(check(f, 6), 1);
  Layer five = kPlain;
  five.K_h = five.K_w = 5;
  for (const int id : {6, 7, 8}) EXPECT_EQ(check(conv_test::make_descs(five), id), 1) << id;
  Layer stride = kPlain;
  stride.S_h = 2;
  for (const int id : {6, 7, 8}) EXPECT_EQ(check(conv_test::make_descs(stride), id), 1) << id;
  Layer dil = kPlain;
  dil.D_h = 2;
  for (const int id : {6, 7, 8}) EXPECT_EQ(check(conv_test::make_descs(dil), id), 1) << id;
  // The zero-padded algorithm's workspace, rounded up to 64: 4352 is kept.
  int64_t bytes = 0;
  const Layer small{1, 1, 4, 4, 1, 3, 3, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_EQ(check(conv_test::make_descs(small), 6, 1, &bytes), 0);
  EXPECT_EQ(bytes, 4352);
  for (const int T : {1, 4}) {
    ASSERT_EQ(check(d, 8, T, &bytes), 0);
    EXPECT_EQ(bytes, (mvr_conv2d_winograd_f6k3_workspace_size(T, 9, 10, 3, 1, 2, 4) + 63) / 64 * 64);
  }
  // 100,000 -> 64 channels of a 48 x 48 map on four threads: past 2^31
  // bytes, refused.
  const Layer huge{1, 100000, 48, 48, 64, 3, 3, 1, 1, 1, 1, 1, 1, 1};
  for (const int id : {6, 7, 8}) EXPECT_EQ(check(conv_test::make_descs(huge), id, 4), 1) << id;
}

// Layers whose numbers would divide by zero, send the mirror outside the
// input or let the drivers write planes of another size.
TEST(ReflectCheck, InconsistentLayersAreRefused) {
  const std::vector<std::tuple<const char*, int, std::function<void(Descs&)>>> cases = {
      {"group 0", 7, [](Descs& d) { d.param.group = 0; }},
      {"input channels", 7, [](Descs& d) { d.input.dims[2] = 7; }},
      {"output channels vs groups", 7, [](Descs& d) { d.weights.dims[3] = 9; }},
      {"output channels", 7, [](Descs& d) { d.output.dims[2] = 16; }},
      {"output batch", 7, [](Descs& d) { d.output.dims[3] = 2; }},
      {"output height", 7, [](Descs& d) { d.output.dims[1] = 10; }},
      {"output width", 7, [](Descs& d) { d.output.dims[0] = 11; }},
      {"pad height = input height", 1,
       [](Descs& d) {
         d.param.pad_h = 9;
         d.output.dims[1] = 9 + 18 - 2;
       }},
      {"pad width past the input", 1,
       [](Descs& d) {
         d.param.pad_w = 12;
         d.output.dims[0] = 10 + 24 - 2;
       }},
  };
  for (const auto& c : cases) {
    Descs d = conv_test::make_descs(kPlain);
    std::get<2>(c)(d);
    for (const int id : {6, 7, 8}) EXPECT_EQ(check(d, id), std::get<1>(c)) << std::get<0>(c);
  }
  // The largest pads the mirror has a source for are taken.
  Layer edge{1, 2, 5, 7, 2, 3, 3, 1, 1, 4, 6, 1, 1, 1};
  for (const int id : {6, 7, 8}) EXPECT_EQ(check(conv_test::make_descs(edge), id), 0) << id;
}

// The input mirrored about its border, edge not repeated.
std::vector<float> mirrored(const std::vector<float>& in, const Layer& l) {
  const int Hp = l.H + 2 * l.P_h, Wp = l.W + 2 * l.P_w;
  auto source = [](int v, int n) { return v < 0 ? -v : v >= n ? 2 * (n - 1) - v : v; };
  std::vector<float> out(size_t(l.N) * l.C_in * Hp * Wp);
  for (size_t p = 0; p < size_t(l.N) * l.C_in; ++p) {
    for (int y = 0; y < Hp; ++y) {
      for (int x = 0; x < Wp; ++x) {
        out[(p * Hp + y) * Wp + x] =
            in[(p * l.H + source(y - l.P_h, l.H)) * l.W + source(x - l.P_w, l.W)];
      }
    }
  }
  return out;
}

constexpr int kGuard = 64;
constexpr float kSentinel = -12345.0f;

struct ReflectRun {
  mvr_status check = -1, size = -1, convert = -1, forward = -1;
  std::vector<float> output;  // with kGuard sentinels on each side
};

// check, converted size, conversion and the mirrored forward on exactly
// sized buffers; the output between sentinels.
ReflectRun run(const Layer& l, int id, int T, const std::vector<float>& in, const std::vector<float>& w,
        const std::vector<float>& bias) {
  ReflectRun r;
  const Descs d = conv_test::make_descs(l);
  const mvr_kernel_context* ctx = conv_test::context(T);
  const int32_t a = id;
  int64_t ws = 0, bytes = 0;
  r.check = mvr_conv2d_reflect_check_algorithm(ctx, &d.input, &d.weights, &d.output, &d.param, &a,
                                               &ws);
  if (r.check != 0) return r;
  r.size = mvr_conv2d_converted_weight_size(ctx, &d.param, &d.weights, a, &bytes);
  if (r.size != 0) return r;
  std::unique_ptr<char[]> workspace(new char[size_t(ws)]);
  std::unique_ptr<float[]> converted(new float[size_t(bytes / 4)]);
  r.convert = mvr_conv2d_convert_weights(ctx, &d.param, &d.weights, a, w.data(), workspace.get(),
                                         converted.get());
  if (r.convert != 0) return r;
  r.output.assign(l.output_size() + 2 * kGuard, kSentinel);
  r.forward = mvr_conv2d_reflect_forward(ctx, &d.input, in.data(), &d.weights, w.data(), nullptr,
                                         bias.data(), &d.param, a, workspace.get(),
                                         converted.get(), &d.output, r.output.data() + kGuard);
  return r;
}

// Every algorithm of the mirrored form on one layer (those the layer does
// not take skipped unless `all`), against the zero-padded convolution of the
// mirrored input through the core's entry points, with nothing outside the
// output written.
void expect_mirrored_forwards(const Layer& l, int T, uint32_t seed, bool all) {
  const auto in = conv_test::random_floats(l.input_size(), seed);
  const auto w = conv_test::random_floats(l.weight_size(), 42);
  const auto bias = conv_test::random_floats(size_t(l.C_out), 43);
  Layer flat = l;
  flat.H += 2 * l.P_h;
  flat.W += 2 * l.P_w;
  flat.P_h = flat.P_w = 0;
  const auto image = mirrored(in, l);
  for (const int id : {3, 6, 7, 8}) {
    SCOPED_TRACE("algorithm " + std::to_string(id) + " " + l.name());
    const ReflectRun r = run(l, id, T, in, w, bias);
    if (!all && r.check == 1) continue;
    ASSERT_EQ(r.check, 0);
    ASSERT_EQ(r.size, 0);
    ASSERT_EQ(r.convert, 0);
    ASSERT_EQ(r.forward, 0);
    const conv_test::RunResult want = conv_test::run(flat, id, T, image, w, bias.data());
    ASSERT_EQ(want.forward, 0);
    const std::vector<float> got(r.output.begin() + kGuard, r.output.end() - kGuard);
    EXPECT_EQ(conv_test::first_difference(got, want.output), "");
    for (int i = 0; i < kGuard; ++i) {
      ASSERT_EQ(r.output[i], kSentinel);
      ASSERT_EQ(r.output[r.output.size() - 1 - i], kSentinel);
    }
  }
}

class ReflectForward : public ::testing::TestWithParam<int> {};

// Two images of two groups: every (image, group) slice is right.
TEST_P(ReflectForward, SlicesEqualTheZeroPaddedConvolutionOfTheMirroredInput) {
  const Layer layers[] = {
      {2, 6, 9, 10, 8, 3, 3, 1, 1, 1, 2, 1, 1, 2},
      {2, 4, 30, 27, 6, 3, 3, 1, 1, 2, 1, 1, 1, 2},
      {1, 128, 12, 13, 128, 3, 3, 1, 1, 1, 1, 1, 1, 1},  // channel-split plans
  };
  for (const Layer& l : layers) expect_mirrored_forwards(l, GetParam(), 41, true);
}

// Most drivers' workspaces are no multiple of 64 bytes, and the reported
// size rounds them up: rounded to the nearest multiple instead, it would
// leave the drivers up to 31 bytes short. The direct drivers fill their
// whole block buffer once a block is full (sides from 24 on), the tile
// drivers on four threads their last area on wide maps: every algorithm on
// sides below, at and past a block, each run in a workspace of exactly the
// reported size (the sanitizer build sees any access past it).
TEST_P(ReflectForward, ExactlySizedWorkspacesOverBlockSides) {
  for (const int H : {3, 8, 23, 25}) {
    for (const int W : {3, 20, 26, 50}) {
      for (const int cg : {1, 2, 3}) {
        for (const int og : {1, 5}) {
          const Layer l{1, cg, H, W, og, 3, 3, 1, 1, 1, 1, 1, 1, 1};
          expect_mirrored_forwards(l, GetParam(), uint32_t(H * 64 + W), false);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ReflectForward, ::testing::Values(1, 4));

TEST(ReflectForwardStatus, RefusalsLeaveTheOutputAlone) {
  const Layer l = kPlain;
  const Descs d = conv_test::make_descs(l);
  const auto in = conv_test::random_floats(l.input_size(), 1);
  const auto w = conv_test::random_floats(l.weight_size(), 2);
  const std::vector<float> bias(size_t(l.C_out), 0.5f);
  std::vector<float> ws(1 << 18), conv(1 << 14);
  std::vector<float> out(l.output_size(), 9.0f);
  auto forward = [&](const mvr_kernel_context* ctx, const Descs& x, int id, const float* input,
                     const float* b, void* work) {
    return mvr_conv2d_reflect_forward(ctx, &x.input, input, &x.weights, w.data(), nullptr, b,
                                      &x.param, id, work, conv.data(), &x.output, out.data());
  };
  const mvr_kernel_context* one = conv_test::context(1);
  for (const int id : {0, 1, 2, 4, 5, 9, -1}) {
    EXPECT_EQ(forward(one, d, id, in.data(), bias.data(), ws.data()), 2) << id;
  }
  Descs f = d;
  f.input.data_type = 91;
  EXPECT_EQ(forward(one, f, 6, in.data(), bias.data(), ws.data()), 2);
  // Shapes the drivers would compute wrongly or past the tensors.
  Descs g0 = d;
  g0.param.group = 0;
  Layer five = l;
  five.K_h = five.K_w = 5;
  Descs big_pad = d;
  big_pad.param.pad_h = 9;
  big_pad.output.dims[1] = 25;
  Descs stride = d;
  stride.param.stride_w = 2;
  for (const Descs* x : {&g0, &big_pad, &stride}) {
    for (const int id : {3, 6, 7, 8}) EXPECT_EQ(forward(one, *x, id, in.data(), bias.data(), ws.data()), 7);
  }
  for (const int id : {3, 6, 7, 8}) {
    EXPECT_EQ(forward(one, conv_test::make_descs(five), id, in.data(), bias.data(), ws.data()), 7);
    EXPECT_EQ(forward(one, d, id, nullptr, bias.data(), ws.data()), 7);
    EXPECT_EQ(forward(one, d, id, in.data(), nullptr, ws.data()), 7);
    EXPECT_EQ(forward(one, d, id, in.data(), bias.data(), nullptr), 7);
    EXPECT_EQ(forward(nullptr, d, id, in.data(), bias.data(), ws.data()), 7);
  }
  // A converted-size query that fails (a kind disagreeing with the
  // dilations) leaves no slices to read.
  Descs kind = d;
  kind.param.conv_kind = 2;
  EXPECT_EQ(forward(one, kind, 6, in.data(), bias.data(), ws.data()), 7);
  // Contexts without a thread, or claiming two without their pools.
  const mvr_kernel_context none{0, nullptr, nullptr}, bare{2, nullptr, nullptr};
  for (const mvr_kernel_context* ctx : {&none, &bare}) {
    EXPECT_EQ(forward(ctx, d, 6, in.data(), bias.data(), ws.data()), 7);
  }
  for (float v : out) ASSERT_EQ(v, 9.0f);
  // No images: success, nothing written.
  Layer empty = l;
  empty.N = 0;
  EXPECT_EQ(forward(one, conv_test::make_descs(empty), 7, in.data(), bias.data(), ws.data()), 0);
  for (float v : out) ASSERT_EQ(v, 9.0f);
}

}  // namespace
