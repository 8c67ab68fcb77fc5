// The specialised packed-product variants (1x1, 3x3, 5x5) against the scalar
// oracle, bit for bit, on one thread and on every pool form, each run on
// buffers of exactly the reported sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "conv2d_gemm_1x1.h"
#include "conv2d_test_util.h"
#include "guarded_copy.h"
#include "mvr_conv2d_internal.h"

using conv_test::Layer;

namespace {

// Compares the specialised packed-product convolutions with precomputed oracle output, then checks
// the selectors and the output-size check that the drivers rely on. Layers live in two tables of
// Case entries. data_of turns an entry into cached inputs and expected output, and expect_oracle
// runs it on a given number of threads and compares the bits. The planar 1x1 test works one level
// lower, calling the reference and the build's walk directly on shared converted weights. The
// strategy test runs no convolution: it asks the selectors where each table entry would go, so an
// edit to either table can change what it finds.
struct Case {
  Layer layer;
  // Printed when a check fails; no test branches on it, so the numbers in it have to be kept in
  // step with the layer by hand.
  const char* what;
};

// N, C_in, H, W, C_out, K_h, K_w, S_h, S_w, P_h, P_w, D_h, D_w, G
const Case kSmall[] = {
    {{1, 5, 12, 12, 6, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: P 144, one full pixel block"},
    {{1, 3, 1, 5, 4, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: P 5, an 8-wide panel; C_in 3"},
    {{1, 7, 2, 71, 150, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: P 142; C_out 150"},
    {{1, 260, 3, 5, 9, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: C_in 260, depth blocks 256 + 4"},
    {{1, 6, 5, 7, 5, 1, 1, 2, 2, 0, 0, 1, 1, 1}, "1x1 s2: 5x7 -> 3x4"},
    {{1, 9, 31, 40, 12, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: P 1240, many pixel blocks"},
    {{1, 24, 23, 31, 40, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: P 713, direct ranges, odd tail"},
    {{1, 4, 48, 48, 150, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: P 2304, C_out 150, pixel blocks"},
    {{1, 4, 48, 49, 8, 1, 1, 2, 2, 0, 0, 1, 1, 1}, "1x1 s2: P 600, pixel-parallel"},
    {{2, 8, 6, 12, 10, 1, 1, 1, 1, 0, 0, 1, 1, 2}, "1x1: batch and groups"},
    {{1, 26, 3, 29, 42, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: P 87, C_in 26, C_out 42, planar tails"},
    {{1, 384, 13, 13, 48, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: C_in 384 on 13x13, direct depth blocks"},
    {{1, 64, 13, 13, 256, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: C_out 256 on 13x13, direct row blocks"},
    {{1, 301, 9, 11, 100, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: C_in 301 on 9x11, a padded tail block"},
    {{1, 128, 3, 3, 128, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: 128@3x3, every pixel in channel tiles"},
    {{1, 97, 4, 4, 30, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: 97->30@4x4, groups of 8 and 4, a part quad"},
    {{1, 32, 16, 32, 30, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: 32->30@16x32, runs of four steps"},
    {{1, 3, 12, 12, 4, 3, 3, 1, 1, 1, 1, 1, 1, 1}, "3x3 s1: one full-width tile; C_out 4"},
    {{1, 2, 6, 13, 150, 3, 3, 1, 1, 1, 1, 1, 1, 1}, "3x3 s1: W 15 padded, Q 1 edge; C_out 150"},
    {{1, 2, 13, 13, 5, 3, 3, 1, 1, 1, 1, 1, 1, 1}, "3x3 s1: an N = Q = 1 edge tile"},
    {{1, 3, 24, 9, 6, 3, 3, 2, 2, 1, 1, 1, 1, 1}, "3x3 s2: H 26 padded, a row of tiles with N 0"},
    {{1, 33, 7, 8, 9, 3, 3, 1, 1, 1, 2, 1, 1, 1}, "3x3: C_in 33, tail block of one channel"},
    {{1, 2, 5, 6, 3, 3, 3, 1, 1, 20, 1, 1, 1, 1}, "3x3 s1: P_h 20 on H 5, tiles in the padding"},
    {{1, 70, 9, 27, 7, 3, 3, 2, 2, 0, 1, 1, 1, 1}, "3x3 s2: blocks 32, 32, 6; two column tiles"},
    {{2, 4, 9, 10, 6, 3, 3, 1, 1, 1, 1, 1, 1, 2}, "3x3: batch and groups"},
    {{1, 1, 9, 11, 5, 5, 5, 1, 1, 2, 2, 1, 1, 1}, "5x5 s1: C_in 1, depth 28"},
    {{1, 3, 11, 26, 6, 5, 5, 2, 2, 2, 1, 1, 1, 1}, "5x5 s2: W 28 padded, a column tile with Q 0"},
    {{1, 17, 18, 17, 9, 5, 5, 1, 1, 2, 0, 1, 1, 1}, "5x5 s1: blocks 16 + 1, edge tiles"},
    {{1, 20, 30, 29, 150, 5, 5, 2, 2, 2, 2, 1, 1, 1}, "5x5 s2: C_out 150, large output"},
};

// Layers with many channels (channel-parallel forms) or many pixels.
const Case kLarge[] = {
    {{1, 128, 5, 6, 128, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: 128 channels, strategy 1"},
    {{1, 128, 12, 12, 128, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: 128@12x12, split weights, direct"},
    {{1, 134, 6, 7, 202, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: 134->202@6x7, split tails, direct"},
    {{1, 256, 7, 7, 256, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: 256@7x7, split weights, direct"},
    {{1, 128, 1, 3, 132, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: 128->132@1x3, split weights, caller"},
    {{1, 130, 48, 48, 132, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: strategy 3, P 2304"},
    {{1, 136, 9, 7, 140, 1, 1, 2, 2, 0, 0, 1, 1, 1}, "1x1 s2: strategy 1"},
    {{1, 128, 49, 47, 128, 1, 1, 2, 2, 0, 0, 1, 1, 1}, "1x1 s2: strategy 3, P 600"},
    {{1, 32, 56, 56, 32, 3, 3, 1, 1, 1, 1, 1, 1, 1}, "3x3: 32@56, tile-parallel"},
    {{1, 64, 8, 8, 64, 3, 3, 1, 1, 1, 1, 1, 1, 1}, "3x3: 64@8, channel-parallel, one tile"},
    {{1, 64, 8, 8, 32, 3, 3, 1, 1, 1, 1, 1, 1, 1}, "3x3: 64->32@8, on the caller"},
    {{1, 128, 28, 28, 128, 3, 3, 1, 1, 1, 1, 1, 1, 1}, "3x3: 128@28, channel-parallel tiles"},
    {{1, 64, 6, 6, 100, 3, 3, 1, 1, 1, 1, 1, 1, 1}, "3x3: C_out 100, tail row block"},
    {{1, 70, 7, 6, 1200, 3, 3, 1, 1, 1, 1, 1, 1, 1}, "3x3: C_out 1200, C_in 70"},
    {{1, 66, 27, 30, 64, 3, 3, 2, 2, 1, 1, 1, 1, 1}, "3x3 s2: C_in 66, channel-parallel tiles"},
    {{1, 64, 6, 7, 72, 5, 5, 1, 1, 2, 2, 1, 1, 1}, "5x5: 64->72@6x7, channel-parallel"},
    {{1, 80, 31, 30, 64, 5, 5, 2, 2, 2, 2, 1, 1, 1}, "5x5 s2: 80->64@16x15, strategy 3"},
    {{1, 8, 20, 24, 16, 5, 5, 1, 1, 2, 2, 1, 1, 1}, "5x5: 8->16@20x24, tile-parallel"},
    {{1, 512, 4, 4, 512, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: 512 channels"},
    {{1, 2048, 3, 3, 1024, 1, 1, 1, 1, 0, 0, 1, 1, 1}, "1x1: 2048->1024"},
};

// Inputs, weights, bias and the oracle's output of one case, made once for
// all thread counts.
struct Data {
  std::vector<float> in, w, bias, want;
};

// The key is the address of the case, not its contents, so callers must pass an element of the
// static tables. A temporary Case could later share its address with another one and be given the
// wrong data.
const Data& data_of(const Case& c) {
  static std::map<const Case*, Data> cache;
  auto it = cache.find(&c);
  if (it != cache.end()) return it->second;
  const Layer& l = c.layer;
  Data d;
  d.in = conv_test::random_floats(l.input_size(), 11 + l.C_in);
  d.w = conv_test::random_floats(l.weight_size(), 12 + l.C_out);
  d.bias = conv_test::random_floats(size_t(l.C_out), 13);
  d.want = conv_test::oracle(l, d.in, d.w, d.bias.data());
  // A std::map never moves its nodes, so the returned reference stays valid while later cases are
  // added.
  return cache.emplace(&c, std::move(d)).first->second;
}

// The ASSERT lines return from this helper only. The calling loop goes on to its next case, so one
// refused layer does not hide the results of those after it.
void expect_oracle(const Case& c, int T) {
  const Data& d = data_of(c);
  // The bias is passed in every run here, and the 4 picks the packed-product algorithm. The
  // expected output does not depend on T, so any difference between thread counts shows up as a
  // mismatch with the same oracle data.
  const conv_test::RunResult r = conv_test::run(c.layer, 4, T, d.in, d.w, d.bias.data());
  ASSERT_EQ(r.check, 0) << c.what;
  ASSERT_EQ(r.forward, 0) << c.what;
  EXPECT_EQ(conv_test::first_difference(r.output, d.want), "") << c.what << ", threads " << T;
}

// The parameter is the thread count handed to conv_test::run.
class GemmVariants : public ::testing::TestWithParam<int> {};

TEST_P(GemmVariants, SmallLayersMatchTheOracle) {
  for (const Case& c : kSmall) expect_oracle(c, GetParam());
}

TEST_P(GemmVariants, ChannelSplitsMatchTheOracle) {
  for (const Case& c : kLarge) expect_oracle(c, GetParam());
}

// Range leaves out its end, so this runs 1 to 8 threads.
INSTANTIATE_TEST_SUITE_P(Threads, GemmVariants, ::testing::Range(1, 9));

// The planar 1x1 walk's 4-float reference against the build's path on the
// same converted weights: channel counts off the multiples of 4 and 8, and
// pixel counts that end in every kind of tail.
TEST(GemmVariants, PlanarOneByOneReferenceMatchesTheBuild) {
  struct Shape {
    int C_in, C_out, P;
  };
  // The numbers mix exact and uneven splits: 24 is a multiple of both 4 and 8, 28 of 4 only, and
  // 42 leaves 2 over either. With one output and 8 pixels, {7, 1, 8} has a single row to produce.
  for (const Shape sh : {Shape{3, 5, 29}, Shape{24, 28, 100}, Shape{42, 42, 75},
                         Shape{256, 144, 31}, Shape{7, 1, 8}, Shape{300, 290, 53},
                         Shape{64, 384, 196}}) {
    const auto in = conv_test::random_floats(size_t(sh.C_in) * sh.P, 41);
    const auto w = conv_test::random_floats(size_t(sh.C_in) * sh.C_out, 42);
    const auto bias = conv_test::random_floats(size_t(sh.C_out), 43);
    // The size is in bytes and covers both channel counts rounded up to a multiple of 4. For 3
    // inputs and 5 outputs that is 4 * 4 * 8 = 128 bytes, or 32 floats for 15 source weights, so
    // the buffer must be sized from this call and not from w.
    const int64_t bytes = mvr_conv2d_gemm_weight_size(sh.C_in, 1, 1, 1, 1, 0, 0, 0, sh.C_out);
    std::vector<float> converted(size_t(bytes / 4));
    mvr_conv2d_gemm_convert_weights(1, w.data(), sh.C_in, 1, 1, 1, 1, 0, 0, 0, sh.C_out,
                                    converted.data());
    std::vector<float> neon(size_t(sh.C_out) * sh.P);
    // The reference runs once, on ordinary vectors, because its result does not depend on which
    // side the guard page lies.
    conv2d::direct_1x1_neon(in.data(), sh.P, sh.C_in, sh.C_out, converted.data(), bias.data(),
                            neon.data());
    // The build's tiles run without the sanitizers in the instrumented
    // build: its input, weights and outputs lie flush against an
    // inaccessible page on one side, then on the other.
    using Guarded = dz_test::GuardedCopy<float>;
    // A buffer can touch the page at one end only, so it takes two passes: one faults on an access
    // past the end, the other on an access ahead of the start.
    for (const Guarded::Side side : {Guarded::kAfter, Guarded::kBefore}) {
      const Guarded input(in, side), weights(converted, side), biases(bias, side);
      // Filled with NaN so that an output the walk never writes stays NaN instead of looking like
      // a plausible zero.
      const Guarded out(std::vector<float>(neon.size(), NAN), side);
      ASSERT_TRUE(input.data() && weights.data() && biases.data() && out.data());
      conv2d::direct_1x1(input.data(), sh.P, sh.C_in, sh.C_out, weights.data(), biases.data(), out.data());
      const std::vector<float> build(out.data(), out.data() + neon.size());
      EXPECT_EQ(conv_test::first_difference(build, neon), "") << sh.C_in << "->" << sh.C_out << " " << side;
    }
  }
  // Both limits are inclusive: 256 inputs with 144 outputs fit, and one more of either is refused.
  // The loop above calls direct_1x1 without asking, with up to 300 inputs and 384 outputs.
  EXPECT_TRUE(conv2d::direct_1x1_fits(256, 144));
  EXPECT_FALSE(conv2d::direct_1x1_fits(257, 8));
  EXPECT_FALSE(conv2d::direct_1x1_fits(8, 145));
}

// The variant test sends every specialised shape to its own driver.
TEST(GemmVariants, ShapesPickTheirVariant) {
  EXPECT_EQ(mvr_conv2d_gemm_variant(1, 1, 1, 1, 0, 0, 0), MVR_GEMM_VARIANT_1X1S1);
  EXPECT_EQ(mvr_conv2d_gemm_variant(1, 1, 2, 2, 0, 0, 0), MVR_GEMM_VARIANT_1X1S2);
  // A 1x1 kernel goes to the general driver as soon as its strides differ, one axis is padded, or
  // the last argument, the dilation flag, is set.
  EXPECT_EQ(mvr_conv2d_gemm_variant(1, 1, 2, 1, 0, 0, 0), MVR_GEMM_VARIANT_GENERAL);
  EXPECT_EQ(mvr_conv2d_gemm_variant(1, 1, 1, 1, 0, 1, 0), MVR_GEMM_VARIANT_GENERAL);
  EXPECT_EQ(mvr_conv2d_gemm_variant(1, 1, 1, 1, 0, 0, 1), MVR_GEMM_VARIANT_GENERAL);
}

// The strategies the tables above are meant to reach on four threads, per
// specialised variant.
TEST(GemmVariants, LayersReachEveryStrategy) {
  // Indexed by variant, then by strategy.
  bool seen[4][4] = {};
  auto visit = [&](const Case& c) {
    const Layer& l = c.layer;
    const auto v = mvr_conv2d_gemm_variant(l.K_h, l.K_w, l.S_h, l.S_w, l.P_h, l.P_w, 0);
    // Returns from the lambda before the write below, so a general shape is reported and never
    // used as an index into seen.
    ASSERT_NE(v, MVR_GEMM_VARIANT_GENERAL) << c.what;
    // The selector sees the channels of one group, not of the whole layer. As an example, 130 ->
    // 132 channels at 48x48 reaches 128 on both sides, which sets bit 0, and has 2304 pixels,
    // which sets bit 1: strategy 3.
    seen[v][mvr_conv2d_gemm_strategy(v, 4, l.C_in / l.G, l.C_out / l.G, l.H_out(), l.W_out())] =
        true;
  };
  for (const Case& c : kSmall) visit(c);
  for (const Case& c : kLarge) visit(c);
  for (int v = 0; v < 4; ++v) {
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(seen[v][s]) << "variant " << v << " strategy " << s;
  }
}

// Twelve workers on 66 input channels: blocks of 8, the last three packing
// ranges empty.
TEST(GemmVariants, MoreWorkersThanChannelBlocks) {
  for (const Case& c : kLarge) {
    // 66 channels make eight blocks of 8 and one of 2, nine in all, which leaves three of the
    // twelve workers without one. The case is found by its channel count, so kLarge has to keep an
    // entry with 66 inputs for this test to run anything.
    if (c.layer.C_in == 66) expect_oracle(c, 12);
  }
}

// The drivers derive the output size themselves; the check refuses an
// output descriptor that differs, so the two always agree.
TEST(GemmVariants, OutputDescriptorMustMatchTheDriversSize) {
  for (const Case& c : kSmall) {
    // Built afresh for each case, so the dimension changed below does not carry over to the next
    // one.
    conv_test::Descs d = conv_test::make_descs(c.layer);
    int64_t ws = 0;
    const int32_t id = 4;
    // The unchanged descriptors must pass first; the refusal below can then come only from the
    // altered output dimension.
    ASSERT_EQ(mvr_conv2d_check_algorithm(conv_test::context(1), &d.input, &d.weights, &d.output,
                                         &d.param, &id, &ws),
              0)
        << c.what;
    d.output.dims[1] += 1;
    EXPECT_EQ(mvr_conv2d_check_algorithm(conv_test::context(1), &d.input, &d.weights, &d.output,
                                         &d.param, &id, &ws),
              7)
        << c.what;
  }
}

}  // namespace
