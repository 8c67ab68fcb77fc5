// A copy that appends zero channels (how converted networks pad a residual
// before a sum) is left out where the sum can read its source instead: the
// same bits as the layers run one by one (a net without memory reuse folds
// nothing), image by image, on one thread and on four, with the ReLU or
// PReLU the sum takes, with either operand weighted first. Where the source
// changes before the sum, the copy has another reader or is multiplied, the
// copy runs.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "conv_test_util.h"

namespace {

using hpc::mvrwrapper::Net;

const auto conv = &mvr_test::conv1x1Text;
const auto layer = &mvr_test::layerText;

const std::string kSum = layer(R"(name: "sum" type: "Eltwise" bottom: "y" bottom: "p" top: "s")");
const std::string kRelu = layer(R"(name: "relu" type: "ReLU" bottom: "s" top: "r")");

struct Graph {
  const char* name;
  std::string layers;
  const char* source;  // the copy's source, whose memory the copy's top views when left out
};

// x: 4 channels. "c" writes y (6 channels); "pad" copies into p with two
// zero channels; "tail" reads r so that it is no net output.
const Graph kGraphs[] = {
    {"copy after the product", conv("c", "x", "y", 6) + conv("pad", "x", "p", 6) + kSum + kRelu,
     "x"},
    {"copy first, the padded operand first",
     conv("pad", "x", "p", 6) + conv("c", "x", "y", 6) +
         layer(R"(name: "sum" type: "Eltwise" bottom: "p" bottom: "y" top: "s")") + kRelu,
     "x"},
    {"weighted sum, no ReLU",
     conv("c", "x", "y", 6) + conv("pad", "x", "p", 6) +
         layer(R"(name: "sum" type: "Eltwise" bottom: "y" bottom: "p" top: "r"
                  eltwise_param { operation: SUM coeff: 0.5 coeff: -2 })"),
     "x"},
    {"weighted sum, the padded operand first",
     conv("c", "x", "y", 6) + conv("pad", "x", "p", 6) +
         layer(R"(name: "sum" type: "Eltwise" bottom: "p" bottom: "y" top: "r"
                  eltwise_param { operation: SUM coeff: 0.5 coeff: -2 })"),
     "x"},
    {"PReLU with a slope per channel",
     conv("t", "x", "q", 4) + conv("pad", "q", "p", 6) + conv("c", "x", "y", 6) + kSum +
         layer(R"(name: "prelu" type: "PReLU" bottom: "s" top: "r")"),
     "q"},
    {"source rewritten before the sum",
     conv("t", "x", "q", 4) + conv("pad", "q", "p", 6) +
         layer(R"(name: "rewrite" type: "ReLU" bottom: "q" top: "q")") + conv("c", "x", "y", 6) +
         kSum + kRelu,
     nullptr},
    {"copy read by a layer that cannot take it",
     conv("pad", "x", "p", 6) + conv("c6", "p", "y", 6) + layer(R"(name: "relu" type: "ReLU" bottom: "y" top: "r")"),
     nullptr},
    {"product with the copy",
     conv("pad", "x", "p", 6) + conv("c", "x", "y", 6) +
         layer(R"(name: "prod" type: "Eltwise" bottom: "y" bottom: "p" top: "r" eltwise_param { operation: PROD })"),
     nullptr},
    {"copy read twice",
     conv("pad", "x", "p", 6) + conv("c", "x", "y", 6) + kSum +
         layer(R"(name: "relu" type: "Eltwise" bottom: "s" bottom: "p" top: "r")"),
     nullptr},
};

TEST(ChannelPadFold, SameBitsAsTheLayersOneByOne) {
  // Two images of 9 x 11, and one map large enough for four threads to
  // split the sum.
  const int shapes[][4] = {{2, 4, 9, 11}, {1, 4, 48, 64}};
  std::vector<float> identity(6 * 4 + 6, 0.f);
  for (int i = 0; i < 4; ++i) identity[size_t(i) * 4 + i] = 1.f;
  const hpc::mvrwrapper::WeightMap weights{{"c", mvr_test::seededValues(6 * 4 + 6, 5)},
                                           {"c6", mvr_test::seededValues(6 * 6 + 6, 10)},
                                           {"pad", identity},
                                           {"t", mvr_test::seededValues(4 * 4 + 4, 6)},
                                           {"prelu", mvr_test::seededValues(6, 7)},
                                           {"tail", mvr_test::seededValues(3 * 6 + 3, 8)}};
  for (const Graph& g : kGraphs) {
    for (const auto& d : shapes) {
      std::ostringstream text;
      text << "input: \"x\" input_dim: " << d[0] << " input_dim: " << d[1] << " input_dim: " << d[2]
           << " input_dim: " << d[3] << "\n"
           << g.layers << conv("tail", "r", "out", 3);
      const std::vector<float> x = mvr_test::seededValues(size_t(d[0]) * d[1] * d[2] * d[3], 9);
      for (int threads : {1, 4}) {
        SCOPED_TRACE(std::string(g.name) + ", " + std::to_string(d[2]) + " x " +
                     std::to_string(d[3]) + ", threads " + std::to_string(threads));
        bool copyLeftOut = false;  // by the folding net: p views the copy's source
        const mvr_test::FoldRuns runs =
            mvr_test::runFoldedAndPlain(text.str(), weights, threads, x, [&](Net& net, bool reuse) {
              if (reuse)
                copyLeftOut =
                    net.getTensorByName("p")->getMemory() ==
                    net.getTensorByName(g.source != nullptr ? g.source : "x")->getMemory();
            });
        ASSERT_FALSE(runs.plain.empty());
        EXPECT_TRUE(mvr_test::sameBits(runs.plain, runs.folded));
        EXPECT_EQ(g.source != nullptr, copyLeftOut);
      }
    }
  }
}

}  // namespace

// A sum that weighs the padded operand by an infinity makes each padded
// channel 0 x infinity, a NaN, where the other operand alone would give a
// number: the copy runs, and the sum (the net's output) keeps its NaNs.
TEST(ChannelPadFold, InfiniteWeightOfThePaddedOperandKeepsTheCopy) {
  std::vector<float> identity(6 * 4 + 6, 0.f);
  for (int i = 0; i < 4; ++i) identity[size_t(i) * 4 + i] = 1.f;
  const std::string text = "input: \"x\" input_dim: 1 input_dim: 4 input_dim: 5 input_dim: 6\n" +
                           conv("c", "x", "y", 6) + conv("pad", "x", "p", 6) +
                           layer(R"(name: "sum" type: "Eltwise" bottom: "y" bottom: "p" top: "out"
                                    eltwise_param { operation: SUM coeff: 1 coeff: inf })");
  const std::vector<float> x = mvr_test::seededValues(4 * 5 * 6, 9);
  bool copyLeftOut = true;
  const mvr_test::FoldRuns runs =
      mvr_test::runFoldedAndPlain(text, {{"c", mvr_test::seededValues(6 * 4 + 6, 5)}, {"pad", identity}}, 1, x,
                                  [&](Net& net, bool reuse) {
                                    if (reuse)
                                      copyLeftOut = net.getTensorByName("p")->getMemory() ==
                                                    net.getTensorByName("x")->getMemory();
                                  });
  ASSERT_EQ(6u * 5 * 6, runs.plain.size());
  for (size_t i = 4 * 30; i < runs.plain.size(); ++i) ASSERT_TRUE(std::isnan(runs.plain[i])) << i;
  EXPECT_TRUE(mvr_test::sameBits(runs.plain, runs.folded));
  EXPECT_FALSE(copyLeftOut);
}

// A sum of a tensor and its own padded copy has operands of unequal sizes:
// refused with the copy left out as without.
TEST(ChannelPadFold, UnequalOperandsStayRefused) {
  std::vector<float> identity(6 * 4 + 6, 0.f);
  for (int i = 0; i < 4; ++i) identity[size_t(i) * 4 + i] = 1.f;
  const std::string text =
      "input: \"x\" input_dim: 1 input_dim: 4 input_dim: 5 input_dim: 6\n" +
      conv("pad", "x", "p", 6) +
      layer(R"(name: "sum" type: "Eltwise" bottom: "x" bottom: "p" top: "out")");
  auto model = mvr_test::loadTextModel(text, {{"pad", identity}});
  if (model == nullptr) return;  // refused at load: nothing to fold
  for (bool reuse : {true, false}) {
    Net net;
    net.setMemoryReuse(reuse);
    EXPECT_FALSE(net.init(*model) && net.prepare()) << "reuse " << reuse;
  }
}
