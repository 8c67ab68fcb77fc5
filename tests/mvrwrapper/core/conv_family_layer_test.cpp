// "Deconvolution", "InnerProduct" and "Localconvolution" networks of one
// layer: against a double reference, bit for bit against the kernel called
// directly, and text against message descriptions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

#include "conv_test_util.h"
#include "mvr_op3_deconv.h"
#include "mvr_op3_fc.h"
#include "mvr_op_local_conv.h"
#include "mvrwrapper/x86_arm/layers/deconvolution_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/fc_x86_arm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::ModelSettings;

// Dimensions go out in N, C, H, W order, the reverse of the W-first order that the kernel
// descriptors take. A network with two inputs is built by joining two of these lines, so each line
// has to carry its own four dimensions.
std::string inputLine(int N, int C, int H, int W, const char* name = "data") {
  std::ostringstream s;
  s << "input: \"" << name << "\" input_dim: " << N << " input_dim: " << C << " input_dim: " << H
    << " input_dim: " << W << "\n";
  return s.str();
}

// Message twin of inputLine. input_dim is one flat repeated field, so the list must hold exactly
// four values: with two inputs, the first four belong to the first and the next four to the
// second.
void addInput(caffe::NetParameter& net, std::initializer_list<int> nchw, const char* name = "data") {
  net.add_input(name);
  for (int d : nchw) net.add_input_dim(d);
}

// The layer stays owned by net; the returned pointer is for filling in the type's own parameters.
// The names "l", "data" and "out" have to match those in the text networks, in addWeights and in
// the runOnce calls.
caffe::LayerParameter* addLayer(caffe::NetParameter& net, const char* type) {
  caffe::LayerParameter* layer = net.add_layer();
  layer->set_name("l");
  layer->set_type(type);
  layer->add_bottom("data");
  layer->add_top("out");
  return layer;
}

// Weights and bias go into a single blob, one after the other, just as the flat vector given to
// loadTextModel holds them. The layer name "l" ties them to the layer made by addLayer.
void addWeights(caffe::NetParameter& weights, const std::vector<float>& values) {
  caffe::LayerParameter* w = weights.add_layer();
  w->set_name("l");
  caffe::BlobProto* blob = w->add_blobs();
  for (float v : values) blob->add_data(v);
}

// The general forward of the kernel library, with the layer's descriptors
// (one thread); the weights as loaded, the bias after them when there is
// one. Empty when the kernel refuses.
struct KernelShape {
  // Wo and Ho are worked out by the caller. There is no field for output padding: it reaches the
  // kernel only as a larger Wo and Ho. Callers fill this by position, with height before width for
  // kernel and stride but W before H for the sizes.
  int W, H, C, N, out, kh, kw, strideH, strideW, pad, Wo, Ho;
};

std::vector<float> kernelForward(const KernelShape& k, const std::vector<float>& x,
                                 const std::vector<float>& values, bool hasBias) {
  mvr_kernel_context* ctx = nullptr;
  if (mvr_kernel_context_create(&ctx, 1) != 0) return {};
  mvr_conv_param* kp = nullptr;
  mvr_conv_param_create(&kp);
  mvr_conv_param_init(kp, k.pad, k.pad, k.strideH, k.strideW, 1, 1);
  mvr_tensor_desc in{}, w{}, b{}, out{};
  mvr_tensor_desc_init_4d(FLOAT32, k.W, k.H, k.C, k.N, &in);
  // Input channels are the outermost dimension and output channels the next, so weight (ci, o, ky,
  // kx) lies at ((ci * out + o) * kh + ky) * kw + kx. The reference loops in the tests below index
  // the same way.
  mvr_tensor_desc_init_4d(FLOAT32, k.kw, k.kh, k.out, k.C, &w);
  mvr_tensor_desc_init_1d(FLOAT32, k.out, &b);
  mvr_tensor_desc_init_4d(FLOAT32, k.Wo, k.Ho, k.out, k.N, &out);
  int algorithm = 0;
  size_t bytes = 0;
  // out.count is filled in by the descriptor set-up above, so the result can be sized only after
  // it. The bias starts as zeros because the kernel gets a bias array in either case; zeros stand
  // for a layer without one.
  std::vector<float> result(out.count), bias(k.out, 0.0f);
  const size_t nw = static_cast<size_t>(k.kh) * k.kw * k.out * k.C;
  if (hasBias) std::copy(values.begin() + nw, values.begin() + nw + k.out, bias.begin());
  const float alpha = 1.0f, beta = 0.0f;
  // The query reports both the scratch size and the algorithm, and the forward must be given that
  // same pair.
  if (mvr_deconv_workspace_size(ctx, &in, &w, &out, kp, -1, &algorithm, &bytes) != 0) {
    result.clear();
  } else {
    // Dividing by 4 turns bytes into floats and rounds down; the 16 extra floats make up for the
    // remainder and keep the buffer from being empty when bytes is 0. For 10 bytes this gives 2 +
    // 16 = 18 floats.
    std::vector<float> scratch(bytes / 4 + 16);
    if (mvr_deconv_forward(ctx, &alpha, &in, x.data(), &w, values.data(), &b, bias.data(), kp, algorithm, bytes,
                           scratch.data(), &beta, &out, result.data()) != 0)
      result.clear();
  }
  // A refusal above clears the result instead of returning, so that both objects are released on
  // that path too.
  mvr_conv_param_destroy(kp);
  mvr_kernel_context_destroy(ctx);
  return result;
}

// Kernel, stride and padding are the same in both directions here; uneven kernels are left to
// TilingCase.
struct DeconvCase {
  const char* name;
  int W, H, C, N, out, kernel, stride, pad, outPad;
  bool bias;
};

// Each kernel is larger than its stride, so neighbouring input pixels overlap in the output. The
// first case grows 6x5 to 12x10, since 5 * 2 + 4 - 2 = 12 and 4 * 2 + 4 - 2 = 10. In "outpad" the
// width is 3 * 2 + 3 - 2 + 1 = 7 + 1 = 8, and the added last column still receives products: the
// last input pixel reaches 3 * 2 - 1 + 2 = 7.
const DeconvCase kDeconv[] = {
    {"k4s2p1", 6, 5, 3, 2, 2, 4, 2, 1, 0, true},
    {"k3s1nobias", 5, 4, 2, 1, 3, 3, 1, 0, 0, false},
    {"outpad", 4, 3, 2, 1, 2, 3, 2, 1, 1, true},
};

TEST(DeconvolutionLayer, AgainstReferenceKernelAndMessage) {
  unsigned seed = 70;
  for (const DeconvCase& c : kDeconv) {
    SCOPED_TRACE(c.name);
    const int Wo = (c.W - 1) * c.stride + c.kernel - 2 * c.pad + c.outPad;
    const int Ho = (c.H - 1) * c.stride + c.kernel - 2 * c.pad + c.outPad;
    const size_t nw = static_cast<size_t>(c.kernel) * c.kernel * c.out * c.C;
    // The seed moves on after each draw, so input, weights and the next case all get different
    // seeds.
    const std::vector<float> x = mvr_test::seededValues(static_cast<size_t>(c.W) * c.H * c.C * c.N, seed++);
    const std::vector<float> values = mvr_test::seededValues(nw + (c.bias ? c.out : 0), seed++, 0.3f);
    // mag adds up the absolute values of the terms that ref adds with their signs. Terms of 3 and
    // -3 leave 0 in ref but 6 in mag, which keeps the scale of the sum when its terms cancel.
    std::vector<double> ref(static_cast<size_t>(c.N) * c.out * Ho * Wo, 0.0), mag(ref.size(), 0.0);
    for (int n = 0; n < c.N; ++n)
      for (int o = 0; o < c.out; ++o) {
        const double b = c.bias ? values[nw + o] : 0.0;
        for (int i = 0; i < Ho * Wo; ++i) {
          // The bias is laid down once per output pixel before the products are added, so pixels
          // that no product reaches would still hold it.
          ref[(static_cast<size_t>(n) * c.out + o) * Ho * Wo + i] = b;
          mag[(static_cast<size_t>(n) * c.out + o) * Ho * Wo + i] = std::fabs(b);
        }
        for (int ci = 0; ci < c.C; ++ci)
          for (int iy = 0; iy < c.H; ++iy)
            for (int ix = 0; ix < c.W; ++ix)
              for (int ky = 0; ky < c.kernel; ++ky)
                for (int kx = 0; kx < c.kernel; ++kx) {
                  // The reference scatters: every input pixel adds a whole kernel to the output,
                  // starting at ix * stride - pad. With stride 2, pad 1 and kernel 4 on a width of
                  // 6, pixel 0 starts at column -1 and pixel 5 ends at column 12; both fall
                  // outside 0 to 11 and are cropped by the next line.
                  const int y = iy * c.stride - c.pad + ky, xo = ix * c.stride - c.pad + kx;
                  if (y < 0 || y >= Ho || xo < 0 || xo >= Wo) continue;
                  const double w = values[((static_cast<size_t>(ci) * c.out + o) * c.kernel + ky) * c.kernel + kx];
                  const double v = x[((static_cast<size_t>(n) * c.C + ci) * c.H + iy) * c.W + ix];
                  const size_t at = ((static_cast<size_t>(n) * c.out + o) * Ho + y) * Wo + xo;
                  ref[at] += w * v;
                  mag[at] += std::fabs(w * v);
                }
      }
    std::ostringstream text;
    text << inputLine(c.N, c.C, c.H, c.W) << "layer { name: \"l\" type: \"Deconvolution\" bottom: \"data\" "
         << "top: \"out\" convolution_param { num_output: " << c.out << " kernel_size: " << c.kernel
         << " stride: " << c.stride << " pad: " << c.pad << " out_pad: " << c.outPad
         << " bias_term: " << (c.bias ? "true" : "false") << " } }";
    auto model = mvr_test::loadTextModel(text.str(), {{"l", values}});
    ASSERT_NE(nullptr, model);
    const std::vector<float> got = mvr_test::runOnce(*model, {{"data", x}}, "out");
    mvr_test::expectNearReference(got, ref, mag, "deconvolution");

    caffe::NetParameter net, weights;
    addInput(net, {c.N, c.C, c.H, c.W});
    caffe::ConvolutionParameter* p = addLayer(net, "Deconvolution")->mutable_convolution_param();
    p->set_num_output(c.out);
    p->set_kernel_size(c.kernel);
    p->set_stride(c.stride);
    p->set_pad(c.pad);
    p->set_out_pad(c.outPad);
    p->set_bias_term(c.bias);
    // The weights travel in a message of their own, apart from the network description, and are
    // joined to it by layer name on loading.
    addWeights(weights, values);
    auto message = mvr_test::loadMessageModel(net, weights);
    ASSERT_NE(nullptr, message);
    EXPECT_TRUE(mvr_test::sameBits(got, mvr_test::runOnce(*message, {{"data", x}}, "out")));

    // The kernel on its own, with the layer's descriptors.
    const KernelShape k{c.W, c.H, c.C, c.N, c.out, c.kernel, c.kernel, c.stride, c.stride, c.pad, Wo, Ho};
    // Wo and Ho already include outPad. Equality of bits, not closeness, is asked for, so the
    // layer may not change the order or the kind of arithmetic.
    EXPECT_TRUE(mvr_test::sameBits(kernelForward(k, x, values, c.bias), got));
  }
}

// Tiling layers (stride = kernel, no padding) run as a 1x1 product on
// weights converted at load, then the placing of its planes: bit for bit
// the general forward's sums (fused multiply-adds from +0 in input-channel
// order, then +0 + v and the bias step b + v 1), as the kernel gives them
// and as a scalar loop in that order does, on one and four threads, with
// and without a bias, and after the input changes size. Channel counts
// off the product's groups of 4 and 8 and row blocks of 144, more input
// channels than a depth block of 256, uneven and 1x1 kernels, and the palm
// detector's first such layer. One pixel's inputs are all zero and one's
// the smallest denormal, so that sums of +0 and of -0 meet biases of +0
// and -0: b + (+0 + v) is +0 there, where v + b would give -0.
struct TilingCase {
  const char* name;
  int W, H, C, N, out, kh, kw;
  bool bias;
  int W2, H2;  // the second input size
};

// The product has out * kh * kw rows: 37 * 2 * 2 = 148 is 4 past a block of 144, and 260 inputs
// are 4 past a depth block of 256. Most second sizes have fewer pixels than the first, while "260
// inputs" grows from 15 to 64, so a net is resized in both directions.
const TilingCase kTiling[] = {
    {"2x2 five outputs", 9, 5, 7, 2, 5, 2, 2, true, 4, 3},
    {"2x2 thirteen outputs no bias", 11, 3, 33, 1, 13, 2, 2, false, 6, 2},
    {"3x3 three outputs", 7, 4, 6, 1, 3, 3, 3, true, 5, 5},
    {"2x3 kernel", 10, 3, 5, 1, 6, 2, 3, true, 3, 7},
    {"1x1", 13, 2, 9, 1, 9, 1, 1, true, 1, 1},
    {"148 product rows", 30, 6, 40, 1, 37, 2, 2, true, 17, 3},
    {"260 inputs", 5, 3, 260, 1, 3, 2, 2, true, 8, 8},
    {"palm 256 at 8x5", 8, 5, 256, 1, 256, 2, 2, true, 4, 3},
};

TEST(DeconvolutionLayer, TilingLayersKeepTheGeneralForwardsBits) {
  unsigned seed = 300;
  for (const TilingCase& c : kTiling) {
    SCOPED_TRACE(c.name);
    const size_t nw = static_cast<size_t>(c.kh) * c.kw * c.out * c.C;
    std::vector<float> values = mvr_test::seededValues(nw + (c.bias ? c.out : 0), seed++, 0.3f);
    if (c.bias) {
      // The first two output channels get the two zero biases. The check on out keeps the second
      // write inside the vector, which has just out values after the weights.
      values[nw] = -0.0f;
      if (c.out > 1) values[nw + 1] = 0.0f;
    }
    std::ostringstream text;
    text << inputLine(c.N, c.C, c.H, c.W) << "layer { name: \"l\" type: \"Deconvolution\" bottom: \"data\" "
         << "top: \"out\" convolution_param { num_output: " << c.out << " kernel_h: " << c.kh
         << " kernel_w: " << c.kw << " stride_h: " << c.kh << " stride_w: " << c.kw
         << " bias_term: " << (c.bias ? "true" : "false") << " } }";
    // The weights stay the same for both thread counts, but seed keeps advancing, so the inputs
    // differ. Each run is therefore held against its own expected values and not against the other
    // run.
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      ModelSettings s;
      s.threads = threads;
      auto model = mvr_test::loadTextModel(text.str(), {{"l", values}}, s);
      ASSERT_NE(nullptr, model);
      // Without this check the test could pass on the general forward alone: its bits are the
      // expected ones, so the output cannot show which way was taken. A filled productConverted
      // shows that the weights were converted at load.
      const auto* p = dynamic_cast<const DeconvolutionParameterX86_ARM*>(model->findLayerParameter("l"));
      ASSERT_NE(nullptr, p);
      ASSERT_NE(nullptr, p->productConverted);
      // One net serves both sizes, so the second pass meets whatever state the first one left
      // behind.
      Net net;
      ASSERT_TRUE(net.init(*model));
      for (const auto& size : {std::make_pair(c.W, c.H), std::make_pair(c.W2, c.H2)}) {
        const int W = size.first, H = size.second, P = W * H;
        std::vector<float> x = mvr_test::seededValues(static_cast<size_t>(c.N) * c.C * P, seed++);
        for (int ch = 0; ch < c.C; ++ch) {
          // Pixel 0 and the last pixel are set in every channel of the first item; further items
          // keep their seeded values. A weight of -0.2 times the smallest denormal rounds to -0,
          // which is how a sum of -0 can arise from an accumulator that starts at +0. When the
          // plane is a single pixel, as in the second size of "1x1", both writes hit it and the
          // denormal stays.
          x[static_cast<size_t>(ch) * P] = 0.0f;
          x[static_cast<size_t>(ch) * P + P - 1] = std::numeric_limits<float>::denorm_min();
        }
        // The new size is set before prepare, and the data is handed over after it, once the net
        // is set up for that size.
        net.getTensorByName("data")->reshape(W, H, c.C, c.N);
        ASSERT_TRUE(net.prepare());
        net.getTensorByName("data")->setFloatMemoryData(x.data());
        net.forward();
        NamedTensor* top = net.getTensorByName("out");
        std::vector<float> got(top->elementCount());
        top->getFloatMemoryData(got.data());
        const int Wo = W * c.kw, Ho = H * c.kh;
        std::vector<float> want(static_cast<size_t>(c.N) * c.out * Ho * Wo);
        // The sizes must agree before the bits are compared.
        ASSERT_EQ(want.size(), got.size());
        for (int n = 0; n < c.N; ++n)
          for (int o = 0; o < c.out; ++o)
            for (int y = 0; y < Ho; ++y)
              for (int xo = 0; xo < Wo; ++xo) {
                // With stride equal to kernel, each output pixel depends on one input pixel and
                // one kernel cell. For a 2x3 kernel on a width of 10, output (y 5, x 7) uses cell
                // 1 * 3 + 1 = 4 and input pixel 2 * 10 + 2 = 22.
                const int cell = (y % c.kh) * c.kw + xo % c.kw, at = (y / c.kh) * W + xo / c.kw;
                // std::fma rounds once per step; a separate multiply and add would round twice and
                // could differ in the last bit. The channel order matters for the same reason, as
                // float sums depend on it.
                float acc = 0.0f;
                for (int ch = 0; ch < c.C; ++ch)
                  acc = std::fma(values[(static_cast<size_t>(ch) * c.out + o) * c.kh * c.kw + cell],
                                 x[(static_cast<size_t>(n) * c.C + ch) * P + at], acc);
                const float b = c.bias ? values[nw + o] : 0.0f;
                want[((static_cast<size_t>(n) * c.out + o) * Ho + y) * Wo + xo] = b * 1.0f + (0.0f + acc) * 1.0f;
              }
        EXPECT_TRUE(mvr_test::sameBits(want, got)) << W << "x" << H;
        // The pad of 0 matches the network text, which leaves padding at its default.
        const KernelShape k{W, H, c.C, c.N, c.out, c.kh, c.kw, c.kh, c.kw, 0, Wo, Ho};
        EXPECT_TRUE(mvr_test::sameBits(kernelForward(k, x, values, c.bias), got)) << W << "x" << H;
      }
    }
  }
}

struct FCCase {
  const char* name;
  int W, H, C, N, out, axis;
  bool bias;
};

// Whatever the axis, the test counts all of C, H and W as the inputs of one item: "axis3nobias"
// has 7 inputs although its last dimension is 1.
const FCCase kFC[] = {
    {"axis1", 3, 2, 4, 2, 5, 1, true},
    {"axis3nobias", 1, 1, 7, 1, 9, 3, false},
    {"axis2odd", 5, 3, 1, 3, 6, 2, true},
};

TEST(InnerProductLayer, AgainstReferenceKernelAndMessage) {
  unsigned seed = 90;
  for (const FCCase& c : kFC) {
    SCOPED_TRACE(c.name);
    // For "axis1" this is 3 * 2 * 4 = 24, so values holds 24 * 5 = 120 weights and then 5 biases.
    const size_t K = static_cast<size_t>(c.W) * c.H * c.C;
    const std::vector<float> x = mvr_test::seededValues(K * c.N, seed++);
    const std::vector<float> values = mvr_test::seededValues(K * c.out + (c.bias ? c.out : 0), seed++, 0.5f);
    std::vector<double> ref(static_cast<size_t>(c.N) * c.out), mag(ref.size());
    for (int n = 0; n < c.N; ++n)
      for (int o = 0; o < c.out; ++o) {
        double sum = c.bias ? values[K * c.out + o] : 0.0, m = std::fabs(sum);
        for (size_t k = 0; k < K; ++k) {
          // Weights lie in one row of K per output. The cast widens before multiplying; a float
          // product would already be rounded when it reached the double sum.
          sum += static_cast<double>(values[o * K + k]) * x[n * K + k];
          m += std::fabs(static_cast<double>(values[o * K + k]) * x[n * K + k]);
        }
        ref[static_cast<size_t>(n) * c.out + o] = sum;
        mag[static_cast<size_t>(n) * c.out + o] = m;
      }
    std::ostringstream text;
    text << inputLine(c.N, c.C, c.H, c.W) << "layer { name: \"l\" type: \"InnerProduct\" bottom: \"data\" "
         << "top: \"out\" inner_product_param { num_output: " << c.out << " axis: " << c.axis
         << " bias_term: " << (c.bias ? "true" : "false") << " } }";
    auto model = mvr_test::loadTextModel(text.str(), {{"l", values}});
    ASSERT_NE(nullptr, model);
    const std::vector<float> got = mvr_test::runOnce(*model, {{"data", x}}, "out");
    mvr_test::expectNearReference(got, ref, mag, "inner product");

    caffe::NetParameter net, weights;
    addInput(net, {c.N, c.C, c.H, c.W});
    caffe::InnerProductParameter* p = addLayer(net, "InnerProduct")->mutable_inner_product_param();
    p->set_num_output(c.out);
    p->set_axis(c.axis);
    p->set_bias_term(c.bias);
    addWeights(weights, values);
    auto message = mvr_test::loadMessageModel(net, weights);
    ASSERT_NE(nullptr, message);
    EXPECT_TRUE(mvr_test::sameBits(got, mvr_test::runOnce(*message, {{"data", x}}, "out")));

    mvr_kernel_context* ctx = nullptr;
    ASSERT_EQ(0, mvr_kernel_context_create(&ctx, 1));
    mvr_tensor_desc in{}, w{}, out{};
    mvr_tensor_desc_init_2d(FLOAT32, K, c.N, &in);
    mvr_tensor_desc_init_2d(FLOAT32, K, c.out, &w);
    mvr_tensor_desc_init_2d(FLOAT32, c.out, c.N, &out);
    size_t packedBytes = 0, bytes = 0;
    ASSERT_EQ(0, mvr_fc_packed_weight_size(ctx, &w, &packedBytes));
    ASSERT_EQ(0, mvr_fc_workspace_size(ctx, &in, &w, &out, &bytes));
    // Both buffers are sized by the queries above. As in kernelForward, zeros stand in for an
    // absent bias.
    std::vector<float> packed(packedBytes / 4), scratch(bytes / 4 + 16), direct(out.count), bias(c.out, 0.0f);
    if (c.bias) std::copy(values.begin() + K * c.out, values.end(), bias.begin());
    ASSERT_EQ(0, mvr_fc_pack_weights(ctx, &w, values.data(), packed.data()));
    const float alpha = 1.0f, beta = 0.0f;
    // The forward takes the weights in both forms, plain and packed, so the packing call has to
    // come first.
    ASSERT_EQ(0, mvr_fc_forward(ctx, &alpha, &in, x.data(), &w, values.data(), packed.data(), bias.data(), &beta,
                                &out, direct.data(), scratch.data()));
    EXPECT_TRUE(mvr_test::sameBits(direct, got));
    mvr_kernel_context_destroy(ctx);
  }
}

// The outputs of a product lie along its axis of the top (channels, rows or
// columns): a softmax along that axis after it spreads over the outputs of
// each item.
TEST(InnerProductLayer, OutputsLieAlongTheAxis) {
  // Inputs per item, from C = 3 and H = W = 2. The weights below are 12 * 4 = 48 values plus 4
  // biases, as bias_term is left at its default.
  const size_t K = 3 * 2 * 2;
  for (const int axis : {1, 2, 3}) {
    SCOPED_TRACE(axis);
    const std::string text =
        inputLine(2, 3, 2, 2) + "layer { name: \"l\" type: \"InnerProduct\" bottom: \"data\" top: \"out\" " +
        "inner_product_param { num_output: 4 axis: " + std::to_string(axis) + " } }\n" +
        "layer { name: \"s\" type: \"Softmax\" bottom: \"out\" top: \"prob\" softmax_param { axis: " +
        std::to_string(axis) + " } }";
    auto model = mvr_test::loadTextModel(text, {{"l", mvr_test::seededValues(K * 4 + 4, 7, 0.5f)}});
    ASSERT_NE(nullptr, model);
    const std::vector<float> p = mvr_test::runOnce(*model, {{"data", mvr_test::seededValues(K * 2, 8)}}, "prob");
    ASSERT_EQ(p.size(), 8u);
    for (int n = 0; n < 2; ++n) {
      float sum = 0.0f;
      for (int o = 0; o < 4; ++o) {
        // If the outputs lay along another axis, the softmax would run over a single value and
        // give 1 everywhere, failing this bound and making each sum 4. The flat index 4 * n + o
        // serves all three axes because the two remaining dimensions are 1.
        EXPECT_LT(p[4 * n + o], 0.99f) << n << " " << o;
        sum += p[4 * n + o];
      }
      EXPECT_NEAR(sum, 1.0f, 1e-5f) << n;
    }
  }
}

// Here the kernels are a second input and differ from one output position to the next. Kernel size
// 3 with pad 1 keeps the 6x5 size, since 6 + 2 - 3 + 1 = 6.
TEST(LocalConvolutionLayer, AgainstReferenceKernelAndMessage) {
  const int W = 6, H = 5, C = 3, k = 3, pad = 1;
  for (bool bias : {false, true}) {
    SCOPED_TRACE(bias);
    // One W x H plane per kernel cell, then one for the bias: 9 or 10 planes.
    const int planes = k * k + (bias ? 1 : 0);
    const std::vector<float> x = mvr_test::seededValues(static_cast<size_t>(W) * H * C, 5);
    const std::vector<float> kernels = mvr_test::seededValues(static_cast<size_t>(W) * H * planes, 6);
    std::vector<double> ref(x.size()), mag(x.size());
    for (int c = 0; c < C; ++c)
      for (int y = 0; y < H; ++y)
        for (int xo = 0; xo < W; ++xo) {
          // The bias varies by position but is shared by all channels, as are the kernel planes.
          double sum = bias ? kernels[static_cast<size_t>(k * k) * W * H + y * W + xo] : 0.0, m = std::fabs(sum);
          for (int ky = 0; ky < k; ++ky)
            for (int kx = 0; kx < k; ++kx) {
              const int iy = y + ky - pad, ix = xo + kx - pad;
              // Cells that fall outside the image are left out, which equals padding with zeros.
              if (iy < 0 || iy >= H || ix < 0 || ix >= W) continue;
              // Plane ky * k + kx holds the weight of that one cell for every output position, so
              // the position indexes within the plane and the cell selects the plane.
              const double p = static_cast<double>(kernels[(static_cast<size_t>(ky) * k + kx) * W * H + y * W + xo]) *
                               x[(static_cast<size_t>(c) * H + iy) * W + ix];
              sum += p;
              m += std::fabs(p);
            }
          ref[(static_cast<size_t>(c) * H + y) * W + xo] = sum;
          mag[(static_cast<size_t>(c) * H + y) * W + xo] = m;
        }
    std::ostringstream text;
    // The order of the bottoms matters: the image comes first, the kernels second. The flag is
    // written as bias in this text and set as bias_term in the message below.
    text << inputLine(1, C, H, W) << inputLine(1, planes, H, W, "k")
         << "layer { name: \"l\" type: \"Localconvolution\" bottom: \"data\" bottom: \"k\" top: \"out\" "
         << "convolution_param { kernel_size: " << k << " pad: " << pad << " bias: " << (bias ? "true" : "false")
         << " } }";
    auto model = mvr_test::loadTextModel(text.str(), {});
    ASSERT_NE(nullptr, model);
    const std::vector<float> got = mvr_test::runOnce(*model, {{"data", x}, {"k", kernels}}, "out");
    mvr_test::expectNearReference(got, ref, mag, "local convolution");

    caffe::NetParameter net;
    addInput(net, {1, C, H, W});
    addInput(net, {1, planes, H, W}, "k");
    caffe::LayerParameter* layer = addLayer(net, "Localconvolution");
    // addLayer has already added "data", so "k" becomes the second bottom, as in the text.
    layer->add_bottom("k");
    caffe::ConvolutionParameter* p = layer->mutable_convolution_param();
    p->set_kernel_size(k);
    p->set_pad(pad);
    p->set_bias_term(bias);
    // The weights message is empty because the kernels arrive as an input when the net runs.
    auto message = mvr_test::loadMessageModel(net, caffe::NetParameter());
    ASSERT_NE(nullptr, message);
    EXPECT_TRUE(mvr_test::sameBits(got, mvr_test::runOnce(*message, {{"data", x}, {"k", kernels}}, "out")));

    mvr_kernel_context* ctx = nullptr;
    ASSERT_EQ(0, mvr_kernel_context_create(&ctx, 1));
    mvr_local_conv_param lp{};
    mvr_local_conv_param_init(&lp, bias ? 1 : 0, k, 1, 1, pad);
    mvr_tensor_desc in{}, kd{};
    mvr_tensor_desc_init_4d(FLOAT32, W, H, C, 1, &in);
    mvr_tensor_desc_init_4d(FLOAT32, W, H, planes, 1, &kd);
    size_t bytes = 0;
    // The input descriptor doubles as the output's, since both have the same shape.
    ASSERT_EQ(0, mvr_local_conv_workspace_size(ctx, &lp, &in, &kd, &in, &bytes));
    std::vector<float> scratch(bytes / 4 + 16), direct(x.size());
    ASSERT_EQ(0, mvr_local_conv_forward(ctx, &lp, &in, x.data(), &kd, kernels.data(), scratch.data(), &in,
                                        direct.data()));
    EXPECT_TRUE(mvr_test::sameBits(direct, got));
    mvr_kernel_context_destroy(ctx);
  }
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
