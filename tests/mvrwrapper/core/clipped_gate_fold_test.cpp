// The hard-swish chain of converted networks (two Scales of one value, a
// ReLU6 of one of them, then their product) runs as one pass of the
// product: the same bits as the four layers one by one (a net without
// memory reuse folds nothing), on one thread and on four, for infinities,
// signed zeros, values on both sides of the clip and NaN (a NaN's sign
// aside, below), with
// either factor first. A chain whose maps are read again, whose second map
// reads the first or another value than the first, that ends in a sum or in
// a product with another operand, or whose factor is another layer type,
// stays four layers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "conv_test_util.h"

// Named, not anonymous: the test sources are built in unity batches.
namespace clipped_gate_fold {

using hpc::mvrwrapper::Net;

std::string layer(const std::string& text) { return "layer { " + text + " }\n"; }

const std::string kMul =
    layer(R"(name: "mul" type: "Scales" bottom: "y" top: "m" scales_param { alpha: 0.16666667 })");
const std::string kAdd =
    layer(R"(name: "add" type: "Scales" bottom: "y" top: "t" scales_param { alpha: 1 beta: 3 })");
const std::string kClip = layer(R"(name: "clip" type: "ReLU6" bottom: "t" top: "r")");
std::string product(const std::string& first, const std::string& second, const std::string& operation = "PROD") {
  return layer(R"(name: "prod" type: "Eltwise" bottom: ")" + first + R"(" bottom: ")" + second +
               R"(" top: "p" eltwise_param { operation: )" + operation + " }");
}

struct Graph {
  const char* name;
  std::string chain;  // from "y" to `last`
  bool folded;
  const char* last = "p";
};

const Graph kGraphs[] = {
    {"factor first", kMul + kAdd + kClip + product("m", "r"), true},
    {"clipped map first", kMul + kAdd + kClip + product("r", "m"), true},
    {"clipped map computed first", kAdd + kMul + kClip + product("m", "r"), true},
    {"a map read again",
     kMul + kAdd + kClip + product("m", "r") +
         layer(R"(name: "again" type: "Eltwise" bottom: "p" bottom: "m" top: "q")"),
     false, "q"},
    {"a sum of the maps", kMul + kAdd + kClip + product("m", "r", "SUM"), false},
    {"a factor that is no Scales",
     layer(R"(name: "mul" type: "Power" bottom: "y" top: "m" power_param { scale: 0.16666667 })") + kAdd + kClip +
         product("m", "r"),
     false},
    {"second map reads the first",
     kMul +
         layer(R"(name: "add" type: "Scales" bottom: "m" top: "t" scales_param { alpha: 1 beta: 3 })") +
         kClip + product("m", "r"),
     false},
    {"maps of two values",
     layer(R"(name: "other" type: "Scales" bottom: "y" top: "z" scales_param { alpha: -2 beta: 1 })") +
         layer(R"(name: "mul" type: "Scales" bottom: "z" top: "m" scales_param { alpha: 0.16666667 })") +
         kAdd + kClip + product("m", "r"),
     false},
    {"the clipped map times the value, the factor read later",
     kMul + kAdd + kClip + product("r", "y") +
         layer(R"(name: "again" type: "Eltwise" bottom: "p" bottom: "m" top: "q")"),
     false, "q"},
};

// A NaN input makes both factors NaN, and which of the two a product keeps
// (their signs differ for a negative NaN) is the compiler's choice, since
// it may swap the operands of a multiply, in the layers' own kernels as
// well; every other value must have the same bits.
bool sameBitsOrBothNaN(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
  return true;
}

TEST(ClippedGateFold, SameBitsAsTheLayersOneByOne) {
  const hpc::mvrwrapper::WeightMap weights{{"c", mvr_test::seededValues(8 * 9 + 8, 5, 4.0f)},
                                           {"tail", mvr_test::seededValues(3 * 8 + 3, 8)}};
  const float inf = std::numeric_limits<float>::infinity();
  const int shapes[][2] = {{72, 128}, {13, 17}};
  for (const Graph& g : kGraphs)
    for (const auto& d : shapes)
      // The chain on the net's input itself (its values as given, special
      // ones included), or on a convolution's output that it may overwrite.
      for (const bool onInput : {true, false}) {
        const std::string last = g.last;
        std::string text = "input: \"x\" input_dim: 1 input_dim: " + std::string(onInput ? "8" : "1") +
                           " input_dim: " + std::to_string(d[0]) + " input_dim: " + std::to_string(d[1]) +
                           "\n";
        std::string chain = g.chain;
        for (size_t at = 0; onInput && (at = chain.find(R"(bottom: "y")", at)) != std::string::npos;)
          chain.replace(at, 11, R"(bottom: "x")");
        if (!onInput)
          text += layer(R"(name: "c" type: "Convolution" bottom: "x" top: "y"
              convolution_param { num_output: 8 kernel_size: 3 pad: 1 bias_term: true })");
        text += chain + layer(R"(name: "tail" type: "Convolution" bottom: ")" + last +
                                R"(" top: "out" convolution_param { num_output: 3 kernel_size: 1 bias_term: true })");
        const size_t n = size_t(d[0]) * d[1] * (onInput ? 8 : 1);
        std::vector<float> x = mvr_test::seededValues(n, 9, 8.0f);
        const float special[] = {std::nanf(""), -std::nanf(""), inf, -inf, -0.0f, 0.0f, -3.0f, 3.0f, 1e30f, -1e30f};
        for (size_t k = 0; k < sizeof special / sizeof *special; ++k) x[5 + 7 * k] = special[k];
        for (int threads : {1, 4}) {
          SCOPED_TRACE(std::string(g.name) + ", " + std::to_string(d[0]) + " x " + std::to_string(d[1]) +
                       (onInput ? ", on the input" : ", after a convolution") + ", threads " +
                       std::to_string(threads));
          // [reuse]: both maps' tops view the value's memory (not two values
          // the product reads at once).
          bool unwritten[2] = {};
          const mvr_test::FoldRuns runs =
              mvr_test::runFoldedAndPlain(text, weights, threads, x, [&](Net& net, bool reuse) {
                unwritten[reuse] =
                    net.getTensorByName("r")->getMemory() == net.getTensorByName("m")->getMemory();
              });
          ASSERT_FALSE(runs.plain.empty());
          EXPECT_TRUE(sameBitsOrBothNaN(runs.plain, runs.folded));
          EXPECT_FALSE(unwritten[false]);
          EXPECT_EQ(g.folded, unwritten[true]);
        }
      }
}

}  // namespace clipped_gate_fold
