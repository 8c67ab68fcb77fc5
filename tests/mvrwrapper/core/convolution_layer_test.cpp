// "Convolution" networks of one layer, as text and as messages, under every
// preset the kernel library takes and the fixed-order and least-memory
// modes: against a double reference, and bit for bit against the kernel
// called directly.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "conv_test_util.h"
#include "mvr_conv2d.h"
#include "mvrwrapper/x86_arm/layers/convolution_arm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::ModelSettings;

// Extents in the order W, H, C, N, the reverse of the input_dim order N, C, H, W that the network
// description uses. C and out must be multiples of group, because the code divides both by it
// without a remainder check. The tables fill the struct by position, so reordering fields would
// silently change the cases.
struct ConvCase {
  const char* name;
  int W, H, C, N, out, kernel, stride, pad, hole, group;
  bool bias;
};

// Each row changes the shape in one or two ways. "groups" makes 6 outputs from 4 inputs in 2
// groups, so 3 outputs share 2 inputs, while "depthwise" has one input and one output per group.
// Width and height mostly differ, so that swapping them shows up.
const ConvCase kCases[] = {
    {"1x1", 7, 5, 4, 2, 6, 1, 1, 0, 1, 1, true},
    {"3x3", 9, 7, 3, 1, 5, 3, 1, 1, 1, 1, true},
    {"3x3s2odd", 11, 9, 4, 2, 8, 3, 2, 1, 1, 1, true},
    {"5x5", 10, 8, 3, 1, 4, 5, 1, 2, 1, 1, true},
    {"5x5s2", 13, 11, 2, 1, 3, 5, 2, 1, 1, 1, true},
    {"dilated", 9, 9, 4, 1, 4, 3, 1, 2, 2, 1, true},
    {"groups", 8, 6, 4, 1, 6, 3, 1, 1, 1, 2, true},
    {"depthwise", 9, 8, 4, 2, 4, 3, 1, 1, 1, 4, true},
    {"depthwise_s2", 9, 8, 4, 1, 4, 3, 2, 1, 1, 4, true},
    {"nobias", 5, 5, 2, 1, 3, 3, 1, 0, 1, 1, false},
};

// An output sees only the inputs of its own group, hence C / group: "groups" needs 3 * 3 * (4 / 2)
// * 6 = 108 weights, "depthwise" 3 * 3 * 1 * 4 = 36. The bias is not counted, so this is also the
// index of the first bias value in a values vector.
size_t weightCount(const ConvCase& c) {
  return static_cast<size_t>(c.kernel) * c.kernel * (c.C / c.group) * c.out;
}

// The names fixed here are relied on elsewhere: the tests feed "data", read "out", key the weights
// by "conv", and convParameter looks up "conv". Another type gets the same convolution_param,
// which is how the mirror-padded layer is built from a ConvCase.
std::string convText(const ConvCase& c, const char* type = "Convolution") {
  std::ostringstream s;
  s << "input: \"data\" input_dim: " << c.N << " input_dim: " << c.C << " input_dim: " << c.H
    << " input_dim: " << c.W << "\nlayer { name: \"conv\" type: \"" << type
    << "\" bottom: \"data\" top: \"out\" convolution_param { num_output: " << c.out
    << " kernel_size: " << c.kernel << " stride: " << c.stride << " pad: " << c.pad << " hole: " << c.hole
    << " group: " << c.group << " bias_term: " << (c.bias ? "true" : "false") << " } }\n";
  return s.str();
}

// Builds the same network as convText, but split in two: the returned message holds the structure
// without any values, and the layer of the same name added to weights holds the blobs. The caller
// passes an empty weights message, since a layer is appended to it.
caffe::NetParameter convMessage(const ConvCase& c, const std::vector<float>& values,
                                caffe::NetParameter* weights) {
  caffe::NetParameter net;
  net.add_input("data");
  for (int d : {c.N, c.C, c.H, c.W}) net.add_input_dim(d);
  caffe::LayerParameter* layer = net.add_layer();
  layer->set_name("conv");
  layer->set_type("Convolution");
  layer->add_bottom("data");
  layer->add_top("out");
  caffe::ConvolutionParameter* p = layer->mutable_convolution_param();
  p->set_num_output(c.out);
  p->set_kernel_size(c.kernel);
  p->set_stride(c.stride);
  p->set_pad(c.pad);
  p->set_hole(c.hole);
  p->set_group(c.group);
  p->set_bias_term(c.bias);
  caffe::LayerParameter* w = weights->add_layer();
  w->set_name("conv");
  const size_t n = weightCount(c);
  caffe::BlobProto* blob = w->add_blobs();
  for (size_t i = 0; i < n; ++i) blob->add_data(values[i]);
  // The first blob ends at weightCount, and whatever remains in values becomes the second one.
  // Without a bias there is no second blob at all, rather than one of zeros.
  if (c.bias) {
    caffe::BlobProto* b = w->add_blobs();
    for (size_t i = n; i < values.size(); ++i) b->add_data(values[i]);
  }
  return net;
}

// The division rounds down, so a last partial stride is dropped: height 8 with kernel 3, stride 2,
// pad 1 gives (8 + 2 - 2 - 1) / 2 + 1 = 3 + 1 = 4. The dilated kernel has to fit the padded input,
// as a negative numerator would round towards zero instead.
int outExtent(int in, int k, int s, int p, int d) { return (in + 2 * p - (k - 1) * d - 1) / s + 1; }

// Sum of products in double, and the sum of their magnitudes.
void reference(const ConvCase& c, const std::vector<float>& x, const std::vector<float>& values,
               std::vector<double>& ref, std::vector<double>& mag) {
  const int Wo = outExtent(c.W, c.kernel, c.stride, c.pad, c.hole);
  const int Ho = outExtent(c.H, c.kernel, c.stride, c.pad, c.hole);
  const int Cg = c.C / c.group, Og = c.out / c.group, K = c.kernel;
  const size_t nw = weightCount(c);
  // Both vectors are laid out N, out, Ho, Wo with x running fastest, like the tensors the nets
  // return, so they can be compared element by element.
  ref.assign(static_cast<size_t>(c.N) * c.out * Ho * Wo, 0.0);
  mag = ref;
  for (int n = 0; n < c.N; ++n)
    for (int o = 0; o < c.out; ++o)
      for (int y = 0; y < Ho; ++y)
        for (int xo = 0; xo < Wo; ++xo) {
          const double b = c.bias ? values[nw + o] : 0.0;
          // The bias counts in the magnitude too, so that an output made mostly of bias gets a
          // tolerance to match.
          double sum = b, m = std::fabs(b);
          for (int ci = 0; ci < Cg; ++ci)
            for (int ky = 0; ky < K; ++ky)
              for (int kx = 0; kx < K; ++kx) {
                const int iy = y * c.stride - c.pad + ky * c.hole, ix = xo * c.stride - c.pad + kx * c.hole;
                // Positions in the padding contribute nothing, which is the same as reading zeros
                // there.
                if (iy < 0 || iy >= c.H || ix < 0 || ix >= c.W) continue;
                // Maps an output to the inputs of its group. In "groups" Og is 3 and Cg is 2, so
                // output 4 belongs to group 4 / 3 = 1 and reads channels 2 and 3.
                const int ch = (o / Og) * Cg + ci;
                // The channel index here is ci, relative to the group, while the input below is
                // indexed by the absolute ch. Mixing them up goes unnoticed as long as there is a
                // single group.
                const double w = values[((static_cast<size_t>(o) * Cg + ci) * K + ky) * K + kx];
                const double v = x[((static_cast<size_t>(n) * c.C + ch) * c.H + iy) * c.W + ix];
                sum += w * v;
                // Terms of opposite sign can cancel to a sum near zero although each was rounded
                // at its own size. The comparison therefore scales its tolerance by this total and
                // not by the result.
                m += std::fabs(w * v);
              }
          const size_t at = ((static_cast<size_t>(n) * c.out + o) * Ho + y) * Wo + xo;
          ref[at] = sum;
          mag[at] = m;
        }
}

// The same convolution through the kernel library's entry points alone; an
// empty result when it refuses the algorithm.
std::vector<float> direct(const ConvCase& c, int algorithm, const std::vector<float>& x,
                          const std::vector<float>& values) {
  mvr_kernel_context* ctx = nullptr;
  EXPECT_EQ(0, mvr_kernel_context_create(&ctx, 1));
  mvr_conv_param* p = nullptr;
  EXPECT_EQ(0, mvr_conv_param_create(&p));
  if (c.hole == 1)
    mvr_conv_param_init(p, c.pad, c.pad, c.stride, c.stride, c.group, 1);
  else
    mvr_conv_param_init_dilated(p, c.pad, c.pad, c.stride, c.stride, c.hole, c.hole, c.group, 2);
  const int Wo = outExtent(c.W, c.kernel, c.stride, c.pad, c.hole);
  const int Ho = outExtent(c.H, c.kernel, c.stride, c.pad, c.hole);
  mvr_tensor_desc in{}, w{}, b{}, out{};
  mvr_tensor_desc_init_4d(FLOAT32, c.W, c.H, c.C, c.N, &in);
  mvr_tensor_desc_init_4d(FLOAT32, c.kernel, c.kernel, c.C / c.group, c.out, &w);
  mvr_tensor_desc_init_1d(FLOAT32, c.out, &b);
  mvr_tensor_desc_init_4d(FLOAT32, Wo, Ho, c.out, c.N, &out);
  // The forward call gets a bias in every case. For a case without one it stays all zeros, one per
  // output.
  std::vector<float> bias(c.out, 0.0f);
  if (c.bias) std::copy(values.begin() + weightCount(c), values.end(), bias.begin());
  std::vector<float> result;
  int64_t workspace = 0, converted = 0;
  // The converted size is asked for only once the algorithm has been accepted. If either call
  // fails, result stays empty, which callers take as a refusal, and control still reaches the two
  // destroy calls.
  if (mvr_conv2d_check_algorithm(ctx, &in, &w, &out, p, &algorithm, &workspace) == 0 &&
      mvr_conv2d_converted_weight_size(ctx, p, &w, algorithm, &converted) == 0) {
    // The sizes are divided by 4 to count floats. The 16 extra elements make up for the rounding
    // of that division and keep both buffers non-empty when a size is zero.
    std::vector<float> scratch(static_cast<size_t>(workspace) / 4 + 16), conv(static_cast<size_t>(converted) / 4 + 16);
    // Conversion has to come before the forward call, which reads conv. The scratch buffer serves
    // both in turn.
    EXPECT_EQ(0, mvr_conv2d_convert_weights(ctx, p, &w, algorithm, values.data(), scratch.data(), conv.data()));
    result.assign(out.count, 0.0f);
    EXPECT_EQ(0, mvr_conv2d_forward(ctx, &in, x.data(), &w, values.data(), &b, bias.data(), p, algorithm,
                                    scratch.data(), conv.data(), &out, result.data()));
  }
  mvr_conv_param_destroy(p);
  mvr_kernel_context_destroy(ctx);
  return result;
}

// One case's input and weights (the bias appended to values), with the reference result and
// magnitudes computed from exactly these.
struct Prepared {
  std::vector<float> x, values;
  std::vector<double> ref, mag;
};

// Uses seed for the input and seed + 1 for the weights, so callers advance by 2 to give each case
// its own streams.
Prepared prepare(const ConvCase& c, unsigned seed) {
  Prepared d;
  d.x = mvr_test::seededValues(static_cast<size_t>(c.W) * c.H * c.C * c.N, seed);
  // Shrinks the weights by the root of the number of terms in a sum, so outputs stay of order one
  // for any kernel: 3x3 over 3 channels has 27 terms and a scale of about 0.19.
  const float scale = 1.0f / std::sqrt(static_cast<float>(c.kernel * c.kernel * (c.C / c.group)));
  d.values = mvr_test::seededValues(weightCount(c) + (c.bias ? c.out : 0), seed + 1, scale);
  reference(c, d.x, d.values, d.ref, d.mag);
  return d;
}

// Gives null when the layer's parameter is of another type, because the cast is a dynamic one.
ConvolutionParameterARM* convParameter(NetModel& model) {
  return dynamic_cast<ConvolutionParameterARM*>(model.findLayerParameter("conv"));
}

TEST(ConvolutionLayer, EveryPresetAgainstReferenceAndKernel) {
  unsigned seed = 10;
  for (const ConvCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Prepared d = prepare(c, seed += 2);
    const WeightMap weights{{"conv", d.values}};
    int accepted = 0;
    for (int a : kConvAlgorithms) {
      ModelSettings s;
      s.preset = a;
      auto model = mvr_test::loadTextModel(convText(c), weights, s);
      ASSERT_NE(nullptr, model);
      const std::vector<float> kernel = direct(c, a, d.x, d.values);
      // A preset the kernel library refuses falls back to the fixed order.
      EXPECT_EQ(!kernel.empty(), convParameter(*model)->algorithm() == a) << a;
      // A refused preset leaves no kernel result to compare with, so only the fallback check above
      // applies to it.
      if (kernel.empty()) continue;
      ++accepted;
      const std::vector<float> got = mvr_test::runOnce(*model, {{"data", d.x}}, "out");
      // This also catches a failed run: runOnce then returns an empty vector, whose size differs
      // from the reference.
      mvr_test::expectNearReference(got, d.ref, d.mag, "algorithm " + std::to_string(a));
      EXPECT_TRUE(mvr_test::sameBits(kernel, got)) << a;
    }
    EXPECT_GE(accepted, 2);  // 2 and 4 take every convolution
  }
}

TEST(ConvolutionLayer, ModesAndMessagesAgreeWithText) {
  unsigned seed = 40;
  for (const ConvCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Prepared d = prepare(c, seed += 2);
    for (int mode : {0, 8}) {
      ModelSettings s;
      s.mode = mode;
      auto text = mvr_test::loadTextModel(convText(c), {{"conv", d.values}}, s);
      caffe::NetParameter weights;
      const caffe::NetParameter structure = convMessage(c, d.values, &weights);
      auto message = mvr_test::loadMessageModel(structure, weights, s);
      ASSERT_NE(nullptr, text);
      ASSERT_NE(nullptr, message);
      // The mode picks the algorithm, so the test asks the model which one it was and hands that
      // to direct, instead of assuming a number.
      const int a = convParameter(*text)->algorithm();
      EXPECT_EQ(a, convParameter(*message)->algorithm());
      const std::vector<float> got = mvr_test::runOnce(*text, {{"data", d.x}}, "out");
      mvr_test::expectNearReference(got, d.ref, d.mag, "mode " + std::to_string(mode));
      // Two failed runs would both be empty and compare equal here; the size check against the
      // reference just above rules that out.
      EXPECT_TRUE(mvr_test::sameBits(got, mvr_test::runOnce(*message, {{"data", d.x}}, "out")));
      EXPECT_TRUE(mvr_test::sameBits(direct(c, a, d.x, d.values), got));
    }
  }
}

// A 1x1 layer whose weights copy the input channels and append zero ones
// (how converted networks pad channels) gives the input bit for bit, then
// zeros, under every preset. One weight off that pattern, or a bias, and it
// is an ordinary product again.
TEST(ConvolutionLayer, ChannelPadCopiesOnlyTheExactPattern) {
  const ConvCase pad{"pad", 6, 5, 3, 2, 5, 1, 1, 0, 1, 1, false};
  // Planes large enough for four threads to split the copy, cut inside an
  // image's copied and zeroed planes and across the two images.
  const ConvCase wide{"wide pad", 64, 48, 5, 2, 7, 1, 1, 0, 1, 1, false};
  for (const ConvCase& c : {pad, wide}) {
    const size_t plane = size_t(c.W) * c.H;
    const std::vector<float> x = mvr_test::seededValues(plane * c.C * c.N, 71);
    std::vector<float> identity(weightCount(c), 0.0f);
    // Weights of a 1x1 kernel form a matrix of out rows by C columns. For "pad" the ones land at
    // 0, 4 and 8, and rows 3 and 4 (indices 9 to 14) stay zero.
    for (int i = 0; i < c.C; ++i) identity[size_t(i) * c.C + i] = 1.0f;
    std::vector<float> want;
    for (int n = 0; n < c.N; ++n) {
      want.insert(want.end(), x.begin() + n * plane * c.C, x.begin() + (n + 1) * plane * c.C);
      // These are positive zeros and the comparison is by bits, so a negative zero in an appended
      // plane fails.
      want.insert(want.end(), plane * (c.out - c.C), 0.0f);
    }
    for (int threads : {1, 4}) {
      // Unlike the preset test, nothing is skipped here: the copy is expected even for a preset
      // the kernel library would refuse.
      for (int a : kConvAlgorithms) {
        ModelSettings s;
        s.preset = a;
        s.threads = threads;
        auto model = mvr_test::loadTextModel(convText(c), {{"conv", identity}}, s);
        ASSERT_NE(nullptr, model);
        EXPECT_TRUE(convParameter(*model)->padsChannels());
        const std::vector<float> got = mvr_test::runOnce(*model, {{"data", x}}, "out");
        EXPECT_TRUE(mvr_test::sameBits(want, got)) << c.name << ", algorithm " << a << ", threads "
                                                   << threads;
      }
    }
  }
  // A single departure from the identity pattern: value is written at index at, and bias adds a
  // bias term.
  struct Off {
    const char* name;
    size_t at;
    float value;
    bool bias;
  };
  const std::vector<float> x = mvr_test::seededValues(6 * 5 * 3 * 2, 71);
  std::vector<float> identity(weightCount(pad), 0.0f);
  for (int i = 0; i < pad.C; ++i) identity[size_t(i) * pad.C + i] = 1.0f;
  // Index 0 is on the diagonal, 1 mixes input 1 into output 0, and 10 is in the zero row of output
  // 3. The bias entry rewrites the 1 already at index 0, so its weights keep the pattern and only
  // the bias differs.
  const Off offs[] = {{"scaled", 0, 2.0f, false},   {"mixed", 1, 0.5f, false},
                      {"padded row", 10, -0.25f, false}, {"bias", 0, 1.0f, true}};
  for (const Off& off : offs) {
    SCOPED_TRACE(off.name);
    ConvCase c = pad;
    c.bias = off.bias;
    std::vector<float> values = identity;
    values[off.at] = off.value;
    // One bias per output, with only the last non-zero, so looking at the first few is not enough.
    if (c.bias) values.insert(values.end(), {0.0f, 0.0f, 0.0f, 0.0f, 0.5f});
    std::vector<double> ref, mag;
    reference(c, x, values, ref, mag);
    auto model = mvr_test::loadTextModel(convText(c), {{"conv", values}});
    ASSERT_NE(nullptr, model);
    EXPECT_FALSE(convParameter(*model)->padsChannels());
    mvr_test::expectNearReference(mvr_test::runOnce(*model, {{"data", x}}, "out"), ref, mag,
                                  off.name);
  }
}

// The mirror-padded layer equals the plain convolution, without padding, of
// the input mirrored by hand (edge not repeated, corners mirrored twice).
TEST(ReflectionPadConvolutionLayer, EqualsUnpaddedConvolutionOfTheMirroredInput) {
  const ConvCase c{"3x3", 9, 7, 3, 2, 5, 3, 1, 1, 1, 1, true};
  const Prepared d = prepare(c, 77);
  // The extents grow by what the padding added, so the output size is unchanged: (11 - 2 - 1) / 1
  // + 1 = 9, the width of c. Kernel and channels stay the same, so d.values fits both.
  ConvCase flat = c;
  flat.W += 2 * c.pad;
  flat.H += 2 * c.pad;
  flat.pad = 0;
  // With n = 9, position -1 reads 1 and position 9 reads 2 * 9 - 2 - 9 = 7. It reflects once only,
  // so the padding must be smaller than the extent.
  auto mirror = [](int v, int n) { return v < 0 ? -v : (v >= n ? 2 * n - 2 - v : v); };
  std::vector<float> xm(static_cast<size_t>(flat.W) * flat.H * c.C * c.N);
  for (int p = 0; p < c.N * c.C; ++p)
    for (int y = 0; y < flat.H; ++y)
      for (int x = 0; x < flat.W; ++x)
        xm[(static_cast<size_t>(p) * flat.H + y) * flat.W + x] =
            d.x[(static_cast<size_t>(p) * c.H + mirror(y - c.pad, c.H)) * c.W +
                mirror(x - c.pad, c.W)];
  std::vector<double> ref, mag;
  // d.ref cannot serve here, as it was computed with zeros in the padding.
  reference(flat, xm, d.values, ref, mag);
  auto model = mvr_test::loadTextModel(convText(c, "ReflectionPadConvolution"),
                                       WeightMap{{"conv", d.values}}, ModelSettings{});
  ASSERT_NE(nullptr, model);
  const std::vector<float> got = mvr_test::runOnce(*model, {{"data", d.x}}, "out");
  mvr_test::expectNearReference(got, ref, mag, "mirror-padded");
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
