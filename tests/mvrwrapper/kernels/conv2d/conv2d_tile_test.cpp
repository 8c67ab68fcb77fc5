// Tile-transform algorithms through the entry points: the same bits as the
// component's own forward called per image and group, and within the
// family's tolerance of the scalar oracle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "conv2d_test_util.h"
#include "mvr_winograd.h"

using conv_test::Layer;

namespace {

// One row per algorithm id and kernel size: id 7 appears twice, for kernels 3 and 5, so the pair
// identifies a row. The function pointers let `direct` call every component through the same code.
struct Variant {
  int id, kernel;
  // Takes the input and output channels of one group and returns bytes, not floats.
  int64_t (*weight_size)(int, int);
  // Arguments are threads, H, W, input channels, P_h, P_w and output channels; the result is in
  // bytes.
  int64_t (*workspace_size)(int, int, int, int, int, int, int);
  void (*convert)(int, const float*, int, int, float*, float*);
  mvr_status (*forward)(const float*, int, int, int, int, int, const float*, const float*, int,
                        void*, float*);
  // Same arguments as `forward` after the two pools.
  mvr_status (*forward_pool)(smtl_pool*, dmtl_pool*, const float*, int, int, int, int, int,
                             const float*, const float*, int, void*, float*);
  double tolerance;  // relative to the sum of |w x| and |bias|
};

const Variant kVariants[] = {
    {6, 3, &mvr_conv2d_winograd_f2k3_weight_size, &mvr_conv2d_winograd_f2k3_workspace_size,
     &mvr_conv2d_winograd_f2k3_convert_weights, &mvr_conv2d_winograd_f2k3_forward,
     &mvr_conv2d_winograd_f2k3_forward_pool, 1e-5},
    {7, 3, &mvr_conv2d_winograd_f4k3_weight_size, &mvr_conv2d_winograd_f4k3_workspace_size,
     &mvr_conv2d_winograd_f4k3_convert_weights, &mvr_conv2d_winograd_f4k3_forward,
     &mvr_conv2d_winograd_f4k3_forward_mt, 1e-5},
    {7, 5, &mvr_conv2d_winograd_f4k5_weight_size, &mvr_conv2d_winograd_f4k5_workspace_size,
     &mvr_conv2d_winograd_f4k5_convert_weights, &mvr_conv2d_winograd_f4k5_forward,
     &mvr_conv2d_winograd_f4k5_forward_mt, 1e-5},
    {8, 3, &mvr_conv2d_winograd_f6k3_weight_size, &mvr_conv2d_winograd_f6k3_workspace_size,
     &mvr_conv2d_winograd_f6k3_convert_weights, &mvr_conv2d_winograd_f6k3_forward,
     &mvr_conv2d_winograd_f6k3_forward_mt, 3e-5},
};

// The component's forward, image by image and group by group, on buffers
// the test sizes from the component's own sizes.
std::vector<float> direct(const Variant& v, const Layer& l, int T, const std::vector<float>& in,
                          const std::vector<float>& w, const std::vector<float>& bias) {
  // The component knows nothing of groups, so it is handed the channels of one group: 6 -> 10
  // channels in 2 groups become two runs of 3 -> 5.
  const int Cg = l.C_in / l.G, Og = l.C_out / l.G;
  const int64_t wbytes = v.weight_size(Cg, Og);
  std::vector<float> conv(size_t(wbytes / 4) * l.G);
  // Sized for one group on T threads. One buffer is enough because conversions and forwards run
  // one after another, each using it as scratch.
  const int64_t ws = v.workspace_size(T, l.H, l.W, Cg, l.P_h, l.P_w, Og);
  // Bytes rounded up to whole floats: 10 bytes would give 13 / 4 = 3 floats.
  std::vector<float> workspace(size_t(ws + 3) / 4);
  // Weights do not depend on the image, so each group is converted once, before the image loop.
  // Converted groups lie wbytes / 4 floats apart.
  for (int g = 0; g < l.G; ++g) {
    v.convert(T, w.data() + size_t(g) * Og * Cg * v.kernel * v.kernel, Cg, Og, workspace.data(),
              conv.data() + size_t(g) * (wbytes / 4));
  }
  const int OH = l.H_out(), OW = l.W_out();
  std::vector<float> out(l.output_size());
  const mvr_kernel_context* ctx = conv_test::context(T);
  for (int n = 0; n < l.N; ++n) {
    for (int g = 0; g < l.G; ++g) {
      // Counts the group slices before this one, as images and their groups are contiguous. In the
      // second layer with kernel 3, n = 1 and g = 1 give ng = 3, so x starts at 3 * 3 * 9 * 13 =
      // 1053 and y at 3 * 5 * 7 * 13 = 1365.
      const size_t ng = size_t(n) * l.G + g;
      const float* x = in.data() + ng * Cg * l.H * l.W;
      const float* wg = conv.data() + size_t(g) * (wbytes / 4);
      const float* b = bias.data() + size_t(g) * Og;
      float* y = out.data() + ng * Og * OH * OW;
      const mvr_status st =
          T >= 2 ? v.forward_pool(ctx->static_pool, ctx->dynamic_pool, x, l.H, l.W, Cg, l.P_h,
                                  l.P_w, wg, b, Og, workspace.data(), y)
                 : v.forward(x, l.H, l.W, Cg, l.P_h, l.P_w, wg, b, Og, workspace.data(), y);
      // EXPECT rather than ASSERT, since a fatal gtest assertion cannot be used in a function that
      // returns a value.
      EXPECT_EQ(st, MVR_SUCCESS);
    }
  }
  return out;
}

// Takes its argument by value, so the caller's data keeps its signs.
std::vector<float> magnitudes(std::vector<float> v) {
  for (float& x : v) x = std::fabs(x);
  return v;
}

// The parameter is the thread count: 1 reaches `forward` in `direct`, 4 reaches `forward_pool`.
class TileEntry : public ::testing::TestWithParam<int> {};

TEST_P(TileEntry, EntryPointsMatchTheComponentAndTheOracle) {
  const int T = GetParam();
  for (const Variant& v : kVariants) {
    // With an odd kernel, p = k / 2 keeps the map size: 50 + 2 * 2 - 5 + 1 = 50 for k = 5.
    const int k = v.kernel, p = k / 2;
    // N, C_in, H, W, C_out, K_h, K_w, S_h, S_w, P_h, P_w, D_h, D_w, G
    const Layer layers[] = {
        {1, 5, 50, 50, 7, k, k, 1, 1, p, p, 1, 1, 1},      // several blocks
        {2, 6, 9, 13, 10, k, k, 1, 1, 0, p, 1, 1, 2},      // batch, groups, P_h != P_w
        {1, 68, 17, 19, 72, k, k, 1, 1, p, p, 1, 1, 1},    // channel-split plans
    };
    for (const Layer& l : layers) {
      SCOPED_TRACE("algorithm " + std::to_string(v.id) + " " + l.name());
      const auto in = conv_test::random_floats(l.input_size(), 11);
      const auto w = conv_test::random_floats(l.weight_size(), 12);
      const auto bias = conv_test::random_floats(size_t(l.C_out), 13);
      const conv_test::RunResult r = conv_test::run(l, v.id, T, in, w, bias.data());
      // `run` stops at the first non-zero status and leaves later ones at -1, so checking in call
      // order reports the stage that failed.
      ASSERT_EQ(r.check, MVR_SUCCESS);
      ASSERT_EQ(r.size, MVR_SUCCESS);
      ASSERT_EQ(r.convert, MVR_SUCCESS);
      ASSERT_EQ(r.forward, MVR_SUCCESS);
      EXPECT_EQ(conv_test::first_difference(r.output, direct(v, l, T, in, w, bias)), "");
      const auto want = conv_test::oracle(l, in, w, bias.data());
      // The oracle on absolute values yields the sum of |w x| plus |bias| for each element. Terms
      // 3 and -3 cancel to 0, yet the scale is 6 and the allowed error 6e-5 at 1e-5; a bound
      // relative to the result would be 0.
      const auto scale = conv_test::oracle(l, magnitudes(in), magnitudes(w), magnitudes(bias).data());
      for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_NEAR(r.output[i], want[i], v.tolerance * scale[i]) << "element " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, TileEntry, ::testing::Values(1, 4));

TEST(TileEntryCheck, RefusedShapes) {
  const auto* ctx = conv_test::context(1);
  for (const Variant& v : kVariants) {
    // Stride 2 and a kernel the variant does not take.
    const Layer refused[] = {{1, 4, 12, 12, 4, v.kernel, v.kernel, 2, 2, 0, 0, 1, 1, 1},
                             {1, 4, 12, 12, 4, 7, 7, 1, 1, 0, 0, 1, 1, 1}};
    for (const Layer& l : refused) {
      // Both shapes still have a non-empty output, such as 6 x 6 for the 7 x 7 kernel, so an empty
      // result is not what gets them refused.
      const conv_test::Descs d = conv_test::make_descs(l);
      const int32_t id = v.id;
      int64_t ws = -1;
      EXPECT_EQ(mvr_conv2d_check_algorithm(ctx, &d.input, &d.weights, &d.output, &d.param, &id,
                                           &ws),
                MVR_NOT_SUPPORTED)
          << l.name();
    }
    // 100,000 -> 64 channels of a 48 x 48 map on four threads: the channel
    // split's transformed input passes 2^31 bytes, refused, not wrapped.
    const Layer huge{1, 100000, 48, 48, 64, v.kernel, v.kernel, 1, 1, 1, 1, 1, 1, 1};
    // Only descriptors are built here; no tensor of this size is allocated.
    const conv_test::Descs d = conv_test::make_descs(huge);
    const int32_t id = v.id;
    int64_t ws = -1;
    // Uses the four-thread context instead of `ctx`, because the size being tested belongs to the
    // plan for several threads.
    EXPECT_EQ(mvr_conv2d_check_algorithm(conv_test::context(4), &d.input, &d.weights, &d.output,
                                         &d.param, &id, &ws),
              MVR_NOT_SUPPORTED)
        << v.id;
  }
}

}  // namespace
