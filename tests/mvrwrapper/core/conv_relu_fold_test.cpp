// A plain ReLU or a ReLU6 right after a convolution is folded into it: the
// packed product's row form (a network's first layer; a ReLU only), the
// depthwise form and the 1x1 products on one thread write their outputs
// rectified, other forms rectify their top after the product. Either way
// the same bits as the two layers run one by one (a net without memory
// reuse folds nothing), on one thread and on four. A leaky ReLU or ReLU6,
// or a convolution top read again after the ReLU, stays two layers.
#include <gtest/gtest.h>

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
    {"1x1 product, ReLU6 written by it on one thread",
     conv("e", "x", "z", 4, 1, 1, 0) + conv("d", "z", "y", 24, 1, 1, 0) + kRelu6, true},
    {"row form, ReLU6 after it", kFirst + kRelu6, true},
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
      for (int threads : {1, 4}) {
        SCOPED_TRACE(std::string(g.name) + ", " + std::to_string(d[0]) + " x " +
                     std::to_string(d[1]) + ", threads " + std::to_string(threads));
        bool views[2] = {};  // [reuse]: the ReLU's top views the convolution's
        const mvr_test::FoldRuns runs =
            mvr_test::runFoldedAndPlain(text.str(), weights, threads, x, [&](Net& net, bool reuse) {
              views[reuse] =
                  net.getTensorByName("r")->getMemory() == net.getTensorByName("y")->getMemory();
            });
        ASSERT_FALSE(runs.plain.empty());
        EXPECT_TRUE(mvr_test::sameBits(runs.plain, runs.folded));
        EXPECT_FALSE(views[false]);
        // (In place, the ReLU's top is the convolution's either way.)
        if (std::string(g.name) != "row form, ReLU in place") EXPECT_EQ(g.folded, views[true]);
      }
    }
  }
}

}  // namespace conv_relu_fold
