/*
 * Tests the deconvolution kernel's values, its refusals, and the helpers for layers whose kernel
 * cells tile the output. A Deconv describes one layer and derives its output extents, which size
 * the buffers and descriptors in run and the reference results alike. General layers are compared
 * with scatter within a tolerance, and tiling layers with a fused multiply-add reference bit for
 * bit. In run the size query comes first, because its reserved and bytes results are handed on to
 * the forward call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mvr_conv_param.h"
#include "mvr_op3_deconv.h"
#include "ops3_test_util.h"

using namespace ops3_test;

namespace {

struct Deconv {
  int n, c_in, h, w, c_out, kh, kw, stride, pad;
  int extra_h = 0, extra_w = 0;  // output padding: rows, columns past the last patch
  // Inverse of the convolution size formula. With h 4, stride 2, no padding, kh 2 and extra_h 1: 3
  // * 2 + 2 + 1 = 9 rows, the last of which no patch reaches.
  int out_h() const { return (h - 1) * stride - 2 * pad + kh + extra_h; }
  int out_w() const { return (w - 1) * stride - 2 * pad + kw + extra_w; }
};

// Direct scatter: every input value spreads its weight patch into the output.
std::vector<float> scatter(const Deconv& d, const std::vector<float>& x, const std::vector<float>& wt,
                           const float* bias) {
  const int oh = d.out_h(), ow = d.out_w();
  std::vector<double> acc(static_cast<size_t>(d.n) * d.c_out * oh * ow, 0.0);
  for (int n = 0; n < d.n; ++n)
    for (int ci = 0; ci < d.c_in; ++ci)
      for (int y = 0; y < d.h; ++y)
        for (int xx = 0; xx < d.w; ++xx)
          for (int co = 0; co < d.c_out; ++co)
            for (int ky = 0; ky < d.kh; ++ky)
              for (int kx = 0; kx < d.kw; ++kx) {
                // Padding crops the output: with pad 1, the patch of input row 0 starts at row -1,
                // and that part is dropped below.
                const int oy = y * d.stride - d.pad + ky, ox = xx * d.stride - d.pad + kx;
                if (oy < 0 || oy >= oh || ox < 0 || ox >= ow) continue;
                // Weights are ordered input channel, output channel, row, column, matching the
                // descriptor wd in run. Overlapping patches add up, hence the accumulation in
                // double before one final rounding.
                acc[((static_cast<size_t>(n) * d.c_out + co) * oh + oy) * ow + ox] +=
                    static_cast<double>(x[((static_cast<size_t>(n) * d.c_in + ci) * d.h + y) * d.w + xx]) *
                    wt[((static_cast<size_t>(ci) * d.c_out + co) * d.kh + ky) * d.kw + kx];
              }
  std::vector<float> out(acc.size());
  for (size_t i = 0; i < acc.size(); ++i) {
    // Recovers the output channel from the flat index: dividing by the plane size gives the plane
    // number, and the remainder removes the image. The bias is added once per output, not once per
    // patch, so it also reaches cells without any patch.
    const size_t co = (i / (static_cast<size_t>(oh) * ow)) % d.c_out;
    out[i] = static_cast<float>(acc[i]) + (bias ? bias[co] : 0.0f);
  }
  return out;
}

// Runs query and forward and returns the output. A refused query does not fail here: it is
// reported through status when given, and the forward call must then refuse as well. Callers that
// pass no status notice a refusal by the output values.
std::vector<float> run(const Deconv& d, int threads, const std::vector<float>& x, const std::vector<float>& wt,
                       const float* bias, size_t group = 1, int* status = nullptr) {
  auto ctx = make_context(threads);
  mvr_conv_param* p = nullptr;
  mvr_conv_param_create(&p);
  mvr_conv_param_init(p, d.pad, d.pad, d.stride, d.stride, group, 1);
  const mvr_tensor_desc in = desc4(d.w, d.h, d.c_in, d.n), wd = desc4(d.kw, d.kh, d.c_out, d.c_in),
                        od = desc4(d.out_w(), d.out_h(), d.c_out, d.n);
  int reserved = 0;
  size_t bytes = 0;
  const int st = mvr_deconv_workspace_size(ctx.get(), &in, &wd, &od, p, 0, &reserved, &bytes);
  if (status) *status = st;
  // The fill value shows whether a refused call wrote anything.
  std::vector<float> y(static_cast<size_t>(d.n) * d.c_out * d.out_h() * d.out_w(), -5.0f);
  if (st == 0) {
    EXPECT_EQ(reserved, 4);
    std::vector<char> ws(bytes);
    EXPECT_EQ(mvr_deconv_forward(ctx.get(), nullptr, &in, x.data(), &wd, wt.data(), nullptr, bias, p, reserved,
                                 bytes, ws.data(), nullptr, &od, y.data()),
              0);
  } else {
    // No usable size exists after a refused query, so the forward call gets an ample buffer; its
    // refusal then has to come from the layer itself.
    std::vector<char> ws(1 << 16);
    EXPECT_EQ(mvr_deconv_forward(ctx.get(), nullptr, &in, x.data(), &wd, wt.data(), nullptr, bias, p, reserved,
                                 bytes, ws.data(), nullptr, &od, y.data()),
              7);
  }
  mvr_conv_param_destroy(p);
  return y;
}

}  // namespace

TEST(Ops3Deconv, TwoByTwoStrideTwoPlacesEachPatch) {
  const Deconv d{1, 1, 2, 2, 1, 2, 2, 2, 0};
  const std::vector<float> x = {1, 2, 3, 4}, w = {1, 2, 3, 4};
  auto y = run(d, 1, x, w, nullptr);
  ASSERT_EQ(y.size(), 16u);
  // Stride equals kernel size, so each output has exactly one source. Output (1, 2) takes input
  // (0, 1) = 2 and weight (1, 0) = 3, giving 6.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(y[i * 4 + j], x[(i / 2) * 2 + j / 2] * w[(i % 2) * 2 + j % 2]);
}

TEST(Ops3Deconv, MatchesScatterOracleAcrossThreadCounts) {
  const Deconv cases[] = {{2, 3, 4, 5, 2, 3, 3, 1, 1}, {1, 2, 3, 3, 3, 4, 4, 2, 1}, {1, 2, 4, 1, 2, 5, 1, 1, 0},
                          // Patches that would tile the output but for its
                          // padding rows or columns (bias only there).
                          {1, 3, 4, 5, 2, 2, 2, 2, 0, 1, 0}, {1, 2, 3, 4, 1, 3, 3, 3, 0, 0, 2}};
  for (const Deconv& d : cases) {
    auto x = random_floats(static_cast<size_t>(d.n) * d.c_in * d.h * d.w, 41);
    auto w = random_floats(static_cast<size_t>(d.c_in) * d.c_out * d.kh * d.kw, 42);
    const std::vector<float> bias = {0.25f, -1.0f, 2.0f};
    const auto want = scatter(d, x, w, bias.data());
    const auto one = run(d, 1, x, w, bias.data());
    // The reference sums in double and in a different order, so it only bounds the error; the runs
    // with more threads must equal the single-threaded one exactly.
    for (size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(one[i], want[i], 1e-4f) << i;
    // T = 3 with C_out = 2 leaves an empty scatter range; results stay bitwise equal.
    for (int threads : {2, 3}) EXPECT_EQ(run(d, threads, x, w, bias.data()), one);
  }
}

// Kernels that tile the output (stride = kernel, no padding): every output
// is one product column, bit for bit the product's steps (fused
// multiply-adds from +0 in input-channel order), then +0 + v and the bias
// step b + v 1, whether the kernel computes it straight from the input
// (2x2 and 3x3 kernels, up to four outputs) or through the product; with and
// without a bias, odd widths for the vector tails, on one and three threads.
TEST(Ops3Deconv, TilingKernelsGiveTheProductsBits) {
  const Deconv cases[] = {{1, 16, 13, 11, 1, 2, 2, 2, 0},  // one output channel, as a mask head
                          {2, 5, 4, 19, 4, 2, 2, 2, 0},    // four outputs
                          {1, 6, 3, 9, 2, 3, 3, 3, 0},     // 3x3 stride 3
                          {1, 7, 5, 6, 5, 2, 2, 2, 0},     // five outputs: through the product
                          {1, 3, 6, 8, 2, 4, 4, 4, 0}};    // 4x4: through the product
  for (const Deconv& d : cases) {
    const auto x = random_floats(static_cast<size_t>(d.n) * d.c_in * d.h * d.w, 43);
    const auto w = random_floats(static_cast<size_t>(d.c_in) * d.c_out * d.kh * d.kw, 44);
    const std::vector<float> bias = random_floats(static_cast<size_t>(d.c_out), 45);
    // The null entry needs the cast so that both list elements have the same pointer type.
    for (const float* b : {bias.data(), static_cast<const float*>(nullptr)}) {
      std::vector<float> want(static_cast<size_t>(d.n) * d.c_out * d.out_h() * d.out_w());
      for (int n = 0; n < d.n; ++n)
        for (int o = 0; o < d.c_out; ++o)
          for (int y = 0; y < d.out_h(); ++y)
            for (int xx = 0; xx < d.out_w(); ++xx) {
              // Without overlap the quotient selects the input cell and the remainder the kernel
              // cell: with kh 2, output row 5 reads input row 2 through kernel row 1.
              const int iy = y / d.kh, ky = y % d.kh, ix = xx / d.kw, kx = xx % d.kw;
              float acc = 0.0f;
              // Each std::fma rounds once, so splitting it into a multiply and an add, or changing
              // the channel order, could alter the last bits and break the comparison below.
              for (int c = 0; c < d.c_in; ++c)
                acc = std::fma(w[((static_cast<size_t>(c) * d.c_out + o) * d.kh + ky) * d.kw + kx],
                               x[((static_cast<size_t>(n) * d.c_in + c) * d.h + iy) * d.w + ix], acc);
              // Adding +0 turns a negative zero into a positive one, a difference that only shows
              // when bits are compared.
              const float v = 0.0f + acc;
              want[((static_cast<size_t>(n) * d.c_out + o) * d.out_h() + y) * d.out_w() + xx] =
                  b != nullptr ? b[o] * 1.0f + v * 1.0f : v;
            }
      for (int threads : {1, 3}) {
        const auto got = run(d, threads, x, w, b);
        for (size_t i = 0; i < want.size(); ++i)
          ASSERT_TRUE(same_bits(got[i], want[i])) << d.c_out << " outputs, T" << threads << " at " << i;
      }
    }
  }
}

TEST(Ops3Deconv, GroupAboveOneIsRefused) {
  const Deconv d{1, 2, 2, 2, 2, 2, 2, 1, 0};
  auto x = random_floats(8, 1), w = random_floats(32, 2);
  int status = 0;
  // Only the group count is at fault: the extents describe a layer that would otherwise be valid,
  // and the untouched fill value confirms nothing was written.
  auto y = run(d, 1, x, w, nullptr, 2, &status);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(y[0], -5.0f);
}

TEST(Ops3Deconv, QueryRefusesNullAndNonFloat) {
  auto ctx = make_context(1);
  mvr_conv_param* p = nullptr;
  mvr_conv_param_create(&p);
  mvr_conv_param_init(p, 0, 0, 1, 1, 1, 1);
  const mvr_tensor_desc in16 = desc4(2, 2, 1, 1, 91), wd = desc4(2, 2, 1, 1), od = desc4(3, 3, 1, 1);
  int reserved = 0;
  size_t bytes = 0;
  // The input type is wrong here too, so the result 7 shows that the missing size pointer is
  // reported ahead of the type, which gives 1 in the next call.
  EXPECT_EQ(mvr_deconv_workspace_size(ctx.get(), &in16, &wd, &od, p, 0, &reserved, nullptr), 7);
  EXPECT_EQ(mvr_deconv_workspace_size(ctx.get(), &in16, &wd, &od, p, 0, &reserved, &bytes), 1);
  // The forward call reports 2 for this input, not the query's 1.
  EXPECT_EQ(mvr_deconv_forward(ctx.get(), nullptr, &in16, nullptr, &wd, nullptr, nullptr, nullptr, p, 4, 0,
                               nullptr, nullptr, &od, nullptr),
            2);
  mvr_conv_param_destroy(p);
}

// The layer runs a deconvolution as a 1x1 product and the placing of its
// planes only where the kernel cells tile the output: any overlap, gap,
// padding, group or disagreeing extent keeps the general forward. The
// placing refuses extents it cannot address.
TEST(Ops3Deconv, TilingLayersAreTheOnlyOnesPlaced) {
  struct Case {
    const char* name;
    int pad, stride_h, stride_w, group;
    mvr_tensor_desc in, w, out;
    int tiles;
  };
  // Extents read width, height, channels, count, and for kernels the last two are output and input
  // channels. The first two rows tile: 4 x 5 cells of 3 x 2 fill 12 x 10. Rows such as the
  // overlapping and padded ones carry the output size their own stride and padding produce, so the
  // geometry itself must be rejected, not a mismatched shape.
  const Case cases[] = {
      {"2x2 stride 2", 0, 2, 2, 1, desc4(8, 5, 6, 2), desc4(2, 2, 3, 6), desc4(16, 10, 3, 2), 1},
      {"2x3 strides 2, 3", 0, 2, 3, 1, desc4(4, 5, 6, 1), desc4(3, 2, 3, 6), desc4(12, 10, 3, 1), 1},
      {"strides swapped", 0, 3, 2, 1, desc4(4, 5, 6, 1), desc4(3, 2, 3, 6), desc4(12, 10, 3, 1), 0},
      {"stride 1 overlaps", 0, 1, 1, 1, desc4(8, 5, 6, 1), desc4(2, 2, 3, 6), desc4(9, 6, 3, 1), 0},
      {"padded", 1, 2, 2, 1, desc4(8, 5, 6, 1), desc4(2, 2, 3, 6), desc4(14, 8, 3, 1), 0},
      {"output pad", 0, 2, 2, 1, desc4(8, 5, 6, 1), desc4(2, 2, 3, 6), desc4(17, 11, 3, 1), 0},
      {"two groups", 0, 2, 2, 2, desc4(8, 5, 6, 1), desc4(2, 2, 3, 3), desc4(16, 10, 6, 1), 0},
      {"input channels differ", 0, 2, 2, 1, desc4(8, 5, 5, 1), desc4(2, 2, 3, 6), desc4(16, 10, 3, 1), 0},
      {"output channels differ", 0, 2, 2, 1, desc4(8, 5, 6, 1), desc4(2, 2, 3, 6), desc4(16, 10, 4, 1), 0},
      {"batch differs", 0, 2, 2, 1, desc4(8, 5, 6, 2), desc4(2, 2, 3, 6), desc4(16, 10, 3, 1), 0},
  };
  for (const Case& c : cases) {
    mvr_conv_param* p = nullptr;
    mvr_conv_param_create(&p);
    mvr_conv_param_init(p, c.pad, c.pad, c.stride_h, c.stride_w, c.group, 1);
    EXPECT_EQ(mvr_deconv_tiles_output(p, &c.in, &c.w, &c.out), c.tiles) << c.name;
    // A missing output descriptor answers 0 even for the layers that tile.
    EXPECT_EQ(mvr_deconv_tiles_output(p, &c.in, &c.w, nullptr), 0) << c.name;
    mvr_conv_param_destroy(p);
  }
  auto ctx = make_context(1);
  std::vector<float> planes(64, 1.0f), y(64, -5.0f);
  const struct {
    int c_out, h, w, kh, kw;
  } refused[] = {{0, 2, 2, 2, 2}, {1, 0, 2, 2, 2}, {1, 2, -1, 2, 2}, {1, 2, 2, 0, 2}, {1, 2, 2, 2, 0}};
  // Both buffers hold 64 values, so these refusals stem from the zero or negative extents.
  for (const auto& r : refused)
    EXPECT_EQ(mvr_deconv_place_tiles(ctx.get(), planes.data(), r.c_out, r.h, r.w, r.kh, r.kw, y.data()), 7);
  // The extents are valid from here on (a 4 x 4 output), leaving the null argument as the only
  // reason to refuse.
  EXPECT_EQ(mvr_deconv_place_tiles(nullptr, planes.data(), 1, 2, 2, 2, 2, y.data()), 7);
  EXPECT_EQ(mvr_deconv_place_tiles(ctx.get(), nullptr, 1, 2, 2, 2, 2, y.data()), 7);
  EXPECT_EQ(mvr_deconv_place_tiles(ctx.get(), planes.data(), 1, 2, 2, 2, 2, nullptr), 7);
  // Checked once at the end, this covers every refused call above that received y.
  EXPECT_EQ(y, std::vector<float>(64, -5.0f));
}
