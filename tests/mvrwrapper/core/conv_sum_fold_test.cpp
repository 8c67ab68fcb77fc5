// A two-term sum right after a 1x1 convolution whose top only it reads is
// written by the convolution, which adds the other term as it stores (on
// one thread, and on a pool that runs the direct product; with a PReLU
// after the sum on one thread only). Either way the same bits as the
// layers run one by one (a net without memory reuse folds nothing), with
// the operand order, a padded operand and the ReLU or PReLU the sum takes.
// A sum whose other term is written after the convolution or a weighted
// sum leaves the sum to run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "conv_test_util.h"
#include "mvrwrapper/layers/eltwise.h"
#include "mvrwrapper/netmodel_impl.h"

// Named, not anonymous: the test sources are built in unity batches.
namespace conv_sum_fold {

using hpc::mvrwrapper::Net;

const auto conv = &mvr_test::conv1x1Text;
const auto layer = &mvr_test::layerText;

const std::string kRelu = layer(R"(name: "relu" type: "ReLU" bottom: "s" top: "r")");
std::string sum(const std::string& a, const std::string& b, const std::string& top = "s") {
  return layer("name: \"sum\" type: \"Eltwise\" bottom: \"" + a + "\" bottom: \"" + b +
               "\" top: \"" + top + "\"");
}

struct Graph {
  const char* name;
  std::string layers;  // from "x" (4 channels) to "r", which "tail" reads
  bool summed;         // on one thread, the convolution writes the sum
  bool pooled;         // ...and on four (never with a PReLU)
};

const std::string kPrelu = layer(R"(name: "prelu" type: "PReLU" bottom: "s" top: "r")");

// "a" makes y (6 channels) from x; "c" the residual branch z from y.
const std::string kBranch = conv("a", "x", "y", 6) + conv("c", "y", "z", 6);
const Graph kGraphs[] = {
    {"residual, product first", kBranch + sum("z", "y") + kRelu, true, true},
    {"residual, product second", kBranch + sum("y", "z") + kRelu, true, true},
    {"no ReLU", kBranch + sum("z", "y", "r"), true, true},
    {"padded operand", conv("pad", "x", "p", 6) + conv("d", "x", "z", 6) + sum("z", "p") + kRelu,
     true, true},
    {"the later product writes the sum",
     conv("d", "x", "z", 6) + conv("a", "x", "y", 6) + sum("z", "y") + kRelu, true, true},
    {"other term written after the product",
     conv("a", "x", "w", 6) + conv("d", "x", "z", 6) +
         layer(R"(name: "late" type: "ReLU" bottom: "w" top: "y")") + sum("z", "y") + kRelu,
     false, false},
    {"weighted sum",
     kBranch + layer(R"(name: "sum" type: "Eltwise" bottom: "z" bottom: "y" top: "s"
                        eltwise_param { operation: SUM coeff: 1 coeff: 0.5 })") +
         kRelu,
     false, false},
    {"PReLU", kBranch + sum("z", "y") + kPrelu, true, false},
    {"PReLU, padded operand",
     conv("pad", "x", "p", 6) + conv("d", "x", "z", 6) + sum("z", "p") + kPrelu, true, false},
    {"product read again", kBranch + sum("z", "y", "q") + sum("q", "z", "r"), false, false},
};

// Whether the sum layer of the net leaves its result to the convolution.
bool sumSkipped(Net& net) {
  for (hpc::mvrwrapper::SubNet* s : net.impl()->subnets)
    for (size_t i = 0; i < s->layers.size(); ++i)
      if (s->layers[i]->param->name == "sum")
        if (auto* e = dynamic_cast<hpc::mvrwrapper::EltwiseExecutorX86_ARM*>(s->executors[i]))
          return e->skip;
  return false;
}

TEST(ConvSumFold, SameBitsAsTheLayersOneByOne) {
  std::vector<float> identity(6 * 4 + 6, 0.f);
  for (int i = 0; i < 4; ++i) identity[size_t(i) * 4 + i] = 1.f;
  const hpc::mvrwrapper::WeightMap weights{
      {"a", mvr_test::seededValues(6 * 4 + 6, 5)},  {"c", mvr_test::seededValues(6 * 6 + 6, 6)},
      {"d", mvr_test::seededValues(6 * 4 + 6, 10)}, {"pad", identity},
      {"prelu", mvr_test::seededValues(6, 7)},      {"tail", mvr_test::seededValues(3 * 6 + 3, 8)}};
  // Two images of a small map whose last 12 pixels end in the product's
  // channel-lane tail (and the last 4 in the sum layer's four-float step),
  // and a map large enough for four threads to split the product.
  const int shapes[][2] = {{9, 12}, {48, 64}};
  for (const Graph& g : kGraphs) {
    for (const auto& d : shapes) {
      const int images = d[0] == 9 ? 2 : 1;
      std::ostringstream text;
      text << "input: \"x\" input_dim: " << images << " input_dim: 4 input_dim: " << d[0]
           << " input_dim: " << d[1] << "\n"
           << g.layers << conv("tail", "r", "out", 3);
      std::vector<float> x = mvr_test::seededValues(size_t(images) * 4 * d[0] * d[1], 9);
      x[size_t(d[1]) + 3] = std::nanf("");
      // A negative NaN in the four-float step of the small map: that step keeps
      // it, the other forms write +qNaN.
      x[size_t(d[0] * d[1]) - 3] = -std::nanf("");
      for (int threads : {1, 4}) {
        SCOPED_TRACE(std::string(g.name) + ", " + std::to_string(d[0]) + " x " +
                     std::to_string(d[1]) + ", threads " + std::to_string(threads));
        bool skipped[2] = {};  // [reuse]
        const mvr_test::FoldRuns runs = mvr_test::runFoldedAndPlain(
            text.str(), weights, threads, x,
            [&](Net& net, bool reuse) { skipped[reuse] = sumSkipped(net); });
        ASSERT_FALSE(runs.plain.empty());
        EXPECT_TRUE(mvr_test::sameBits(runs.plain, runs.folded));
        EXPECT_FALSE(skipped[0]);
        EXPECT_EQ(threads == 1 ? g.summed : g.pooled, skipped[1]);
      }
    }
  }
}

// A sum whose top is the net's output keeps that top to itself: it runs,
// and the output holds the sum.
TEST(ConvSumFold, SumIntoTheNetOutputRuns) {
  const std::string text = "input: \"x\" input_dim: 1 input_dim: 4 input_dim: 9 input_dim: 11\n" +
                           kBranch + sum("z", "y", "out");
  const hpc::mvrwrapper::WeightMap weights{{"a", mvr_test::seededValues(6 * 4 + 6, 5)},
                                           {"c", mvr_test::seededValues(6 * 6 + 6, 6)}};
  const std::vector<float> x = mvr_test::seededValues(4 * 9 * 11, 9);
  bool skipped = true;
  const mvr_test::FoldRuns runs =
      mvr_test::runFoldedAndPlain(text, weights, 1, x, [&](Net& net, bool reuse) {
        if (reuse) skipped = sumSkipped(net);
      });
  ASSERT_FALSE(runs.plain.empty());
  EXPECT_TRUE(mvr_test::sameBits(runs.plain, runs.folded));
  EXPECT_FALSE(skipped);
}

}  // namespace conv_sum_fold
