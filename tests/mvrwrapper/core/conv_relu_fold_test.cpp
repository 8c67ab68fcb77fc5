// A plain ReLU or a ReLU6 right after a convolution is folded into it: the
// packed product's row form (a network's first layer), the depthwise form,
// the 1x1 products on one thread and the stride-1 one on a pool where it
// runs the direct product write their outputs rectified, other forms (and
// tops not of whole quads of floats) rectify their top after the product.
// Either way the same bits as the two layers run one by one (a net without
// memory reuse folds nothing), on one thread and on four, NaNs of both
// signs included. A leaky ReLU or ReLU6, or a convolution top read again
// after the ReLU, stays two layers.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "conv_test_util.h"

// Named, not anonymous: the test sources are built in unity batches.
namespace conv_relu_fold {

using hpc::mvrwrapper::Net;

std::string conv(const std::string& name, const std::string& bottom, const std::string& top,
                 int out, int kernel, int stride, int pad) {
  std::ostringstream s;
  s << "layer { name: \"" << name << "\" type: \"Convolution\" bottom: \"" << bottom << "\" top: \""
    << top << "\" convolution_param { num_output: " << out << " kernel_size: " << kernel
    << " stride: " << stride << " pad: " << pad << " bias_term: true } }\n";
  return s.str();
}

std::string layer(const std::string& text) { return "layer { " + text + " }\n"; }

std::string depthwise(const std::string& name, const std::string& bottom, const std::string& top,
                      int channels, int kernel, int pad) {
  std::ostringstream s;
  s << "layer { name: \"" << name << "\" type: \"Convolution\" bottom: \"" << bottom << "\" top: \""
    << top << "\" convolution_param { num_output: " << channels << " group: " << channels
    << " kernel_size: " << kernel << " pad: " << pad << " bias_term: true } }\n";
  return s.str();
}

struct Graph {
  const char* name;
  std::string layers;  // from "x" (one channel) to "r", which "tail" reads
  bool folded;
  // The input also holds -NaN (at its last pixel), +inf and -inf, and so
  // the products inf - inf (-NaN on x86).
  bool specials = false;
  const char* relu_top = "r";
};

// "c" as the detector's first layer: 6x6, stride 2, 24 outputs.
const std::string kFirst = conv("c", "x", "y", 24, 6, 2, 2);
const std::string kRelu = layer(R"(name: "relu" type: "ReLU" bottom: "y" top: "r")");
const std::string kRelu6 = layer(R"(name: "relu" type: "ReLU6" bottom: "y" top: "r")");

const Graph kGraphs[] = {
    {"row form", kFirst + kRelu, true},
    {"row form, ReLU in place",
     kFirst + layer(R"(name: "relu" type: "ReLU" bottom: "y" top: "y")") +
         layer(R"(name: "keep" type: "Eltwise" bottom: "y" bottom: "y" top: "r")"),
     true},
    {"1x1 product, rectified after it",
     conv("e", "x", "z", 4, 1, 1, 0) + conv("d", "z", "y", 24, 1, 1, 0) + kRelu, true},
    {"depthwise, ReLU written by it",
     conv("e24", "x", "z", 24, 1, 1, 0) + depthwise("dw", "z", "y", 24, 3, 1) + kRelu, true},
    {"depthwise 5x5, ReLU6 written by it",
     conv("e24", "x", "z", 24, 1, 1, 0) + depthwise("dw5", "z", "y", 24, 5, 2) + kRelu6, true},
    {"1x1 product, ReLU6 written by it",
     conv("e", "x", "z", 4, 1, 1, 0) + conv("d", "z", "y", 24, 1, 1, 0) + kRelu6, true},
    {"row form, ReLU6 written by it", kFirst + kRelu6, true},
    {"1x1 product, ReLU written by it, special values",
     conv("e", "x", "z", 4, 1, 1, 0) + conv("d", "z", "y", 24, 1, 1, 0) + kRelu, true, true},
    {"1x1 product, ReLU6 written by it, special values",
     conv("e", "x", "z", 4, 1, 1, 0) + conv("d", "z", "y", 24, 1, 1, 0) + kRelu6, true, true},
    {"row form, ReLU6 written by it, special values", kFirst + kRelu6, true, true},
    // 3 x 13 x 17 floats: the ReLU takes the last three one at a time.
    {"1x1 product of three outputs, ReLU after it, special values",
     conv("e", "x", "z", 4, 1, 1, 0) + conv("d3", "z", "y", 3, 1, 1, 0) +
         layer(R"(name: "relu" type: "ReLU" bottom: "y" top: "q")") + conv("up", "q", "r", 24, 1, 1, 0),
     true, true, "q"},
    {"leaky ReLU", kFirst + layer(R"(name: "relu" type: "ReLU" bottom: "y" top: "r"
                       relu_param { negative_slope: 0.25 })"),
     false},
    {"leaky ReLU6", kFirst + layer(R"(name: "relu" type: "ReLU6" bottom: "y" top: "r"
                       relu6_param { negative_slope: 0.25 })"),
     false},
    {"convolution top read again",
     kFirst + layer(R"(name: "relu" type: "ReLU" bottom: "y" top: "q")") +
         layer(R"(name: "sum" type: "Eltwise" bottom: "q" bottom: "y" top: "r")"),
     false},
};

TEST(ConvReluFold, SameBitsAsTheLayersOneByOne) {
  const hpc::mvrwrapper::WeightMap weights{{"c", mvr_test::seededValues(24 * 36 + 24, 5)},
                                           {"d", mvr_test::seededValues(24 * 4 + 24, 7)},
                                           {"e", mvr_test::seededValues(4 + 4, 6)},
                                           {"d3", mvr_test::seededValues(3 * 4 + 3, 13, 4.0f)},
                                           {"up", mvr_test::seededValues(24 * 3 + 24, 14)},
                                           {"e24", mvr_test::seededValues(24 + 24, 10, 4.0f)},
                                           {"dw", mvr_test::seededValues(24 * 9 + 24, 11, 2.0f)},
                                           {"dw5", mvr_test::seededValues(24 * 25 + 24, 12, 2.0f)},
                                           {"tail", mvr_test::seededValues(3 * 24 + 3, 8)}};
  // The detector's 128 x 72 input, and an odd small one.
  const int shapes[][2] = {{72, 128}, {13, 17}};
  for (const Graph& g : kGraphs) {
    for (const auto& d : shapes) {
      std::ostringstream text;
      text << "input: \"x\" input_dim: 1 input_dim: 1 input_dim: " << d[0] << " input_dim: " << d[1]
           << "\n"
           << g.layers << conv("tail", "r", "out", 3, 1, 1, 0);
      std::vector<float> x = mvr_test::seededValues(size_t(d[0]) * d[1], 9);
      x[size_t(d[1]) + 3] = std::nanf("");  // spreads into the outputs that read it
      if (g.specials) {
        x.back() = -std::nanf("");
        x[2 * size_t(d[1]) + 5] = INFINITY;
        x[3 * size_t(d[1]) + 8] = -INFINITY;
        for (size_t i = 0; i < x.size(); i += 7) x[i] *= 40.0f;  // past 6 after the products
      }
      for (int threads : {1, 4}) {
        SCOPED_TRACE(std::string(g.name) + ", " + std::to_string(d[0]) + " x " +
                     std::to_string(d[1]) + ", threads " + std::to_string(threads));
        bool views[2] = {};  // [reuse]: the ReLU's top views the convolution's
        const mvr_test::FoldRuns runs =
            mvr_test::runFoldedAndPlain(text.str(), weights, threads, x, [&](Net& net, bool reuse) {
              views[reuse] =
                  net.getTensorByName(g.relu_top)->getMemory() == net.getTensorByName("y")->getMemory();
            });
        ASSERT_FALSE(runs.plain.empty());
        EXPECT_TRUE(mvr_test::sameBits(runs.plain, runs.folded));
        EXPECT_FALSE(views[false]);
        // (In place, the ReLU's top is the convolution's either way.)
        if (std::string(g.name) != "row form, ReLU in place") {
          EXPECT_EQ(g.folded, views[true]);
        }
      }
    }
  }
}

}  // namespace conv_relu_fold
