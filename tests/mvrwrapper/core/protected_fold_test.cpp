// A tensor the caller protects keeps the values its own layer writes, also
// where a fold would otherwise take it: a channel padding copy left out, a
// convolution writing the sum that reads its top, a hard-swish chain run by
// its product, an element-wise layer writing over its bottom, a ReLU or a
// Scale run by the layer before it. With memory reuse the protected tensor
// and the net's output have the bits of a net that folds nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conv_test_util.h"

// Named, not anonymous: the test sources are built in unity batches.
namespace protected_fold {

using hpc::mvrwrapper::Net;

const auto conv = &mvr_test::conv1x1Text;
const auto layer = &mvr_test::layerText;

struct Graph {
  const char* name;
  std::string layers;  // from "x" (4 channels) to "r", which "tail" reads
  const char* kept;    // the protected tensor, which a fold would take
  int channels;        // of "r"
};

const Graph kGraphs[] = {
    {"padded copy read by a sum",
     conv("pad", "x", "p", 6) + conv("a", "x", "y", 6) +
         layer(R"(name: "sum" type: "Eltwise" bottom: "y" bottom: "p" top: "r")"),
     "p", 6},
    {"product whose top a sum reads",
     conv("a", "x", "y", 6) + conv("c", "y", "z", 6) +
         layer(R"(name: "sum" type: "Eltwise" bottom: "z" bottom: "y" top: "r")"),
     "z", 6},
    {"hard-swish chain",
     layer(R"(name: "mul" type: "Scales" bottom: "x" top: "m" scales_param { alpha: 0.16666667 })") +
         layer(R"(name: "add" type: "Scales" bottom: "x" top: "t" scales_param { alpha: 1 beta: 3 })") +
         layer(R"(name: "clip" type: "ReLU6" bottom: "t" top: "g")") +
         layer(R"(name: "prod" type: "Eltwise" bottom: "m" bottom: "g" top: "r" eltwise_param { operation: PROD })"),
     "t", 4},
    {"product written over its bottom",
     layer(R"(name: "two" type: "Scales" bottom: "x" top: "y" scales_param { alpha: 2 })") +
         layer(R"(name: "three" type: "Scales" bottom: "x" top: "z" scales_param { alpha: -3 beta: 1 })") +
         layer(R"(name: "prod" type: "Eltwise" bottom: "y" bottom: "z" top: "r" eltwise_param { operation: PROD })"),
     "y", 4},
    {"ReLU after a product", conv("a", "x", "y", 6) + layer(R"(name: "relu" type: "ReLU" bottom: "y" top: "r")"),
     "y", 6},
    {"Scale after a product",
     conv("a", "x", "y", 6) + layer(R"(name: "scale" type: "Scale" bottom: "y" top: "r" scale_param { bias_term: true })"),
     "y", 6},
};

std::vector<float> valuesOf(Net& net, const char* name) {
  auto* t = net.getTensorByName(name);
  std::vector<float> v(t->elementCount());
  t->getFloatMemoryData(v.data());
  return v;
}

TEST(ProtectedFold, ProtectedTensorsKeepTheirValues) {
  std::vector<float> identity(6 * 4 + 6, 0.f);
  for (int i = 0; i < 4; ++i) identity[size_t(i) * 4 + i] = 1.f;
  const hpc::mvrwrapper::WeightMap weights{{"pad", identity},
                                           {"a", mvr_test::seededValues(6 * 4 + 6, 3)},
                                           {"c", mvr_test::seededValues(6 * 6 + 6, 5)},
                                           {"scale", mvr_test::seededValues(6 + 6, 6)},
                                           {"tail", mvr_test::seededValues(3 * 6 + 3, 8)},
                                           {"tail4", mvr_test::seededValues(3 * 4 + 3, 9)}};
  const std::vector<float> x = mvr_test::seededValues(4 * 9 * 11, 7, 4.0f);
  for (const Graph& g : kGraphs) {
    SCOPED_TRACE(g.name);
    const std::string text = "input: \"x\" input_dim: 1 input_dim: 4 input_dim: 9 input_dim: 11\n" +
                             g.layers + conv(g.channels == 4 ? "tail4" : "tail", "r", "out", 3);
    auto model = mvr_test::loadTextModel(text, weights, mvr_test::ModelSettings{});
    ASSERT_NE(nullptr, model);
    std::vector<float> kept[2], out[2];
    for (const bool reuse : {true, false}) {
      Net net;
      net.setMemoryReuse(reuse);
      net.protectTensor(g.kept);
      ASSERT_TRUE(net.init(*model));
      ASSERT_TRUE(net.prepare());
      net.getTensorByName("x")->setFloatMemoryData(x.data());
      net.forward();
      kept[reuse] = valuesOf(net, g.kept);
      out[reuse] = valuesOf(net, "out");
    }
    ASSERT_FALSE(kept[false].empty());
    EXPECT_EQ(kept[false], kept[true]);
    EXPECT_EQ(out[false], out[true]);
  }
}

}  // namespace protected_fold
