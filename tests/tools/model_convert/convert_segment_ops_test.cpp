// The converter's segmentation ops on small graphs written by the test
// against the plain evaluator of the original graph (double precision, TF's
// semantics), and their refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "face_packages.h"
#include "graph_convert.h"
#include "segment_packages.h"
#include "tfjs_graph_eval.h"
#include "tfjs_kit.h"

namespace segment_ops_test {
namespace {

using tfjs_kit::GraphWriter;
using tfjs_kit::RandomWeight;
using tfjs_kit::Weight;
using json = nlohmann::json;

// Builds a four-entry integer list attribute with a in the height place and b in the width place;
// batch and channel stay 1. The integers are written as strings, so Quad(2, 2) gives
// ["1","2","2","1"].
json Quad(int a, int b) {
  return {{"list", {{"i", {"1", std::to_string(a), std::to_string(b), "1"}}}}};
}

// The window is square and the stride is the same both ways. It returns the writer, so a case can
// chain the node that reads the pool.
GraphWriter& Window(GraphWriter& g, const std::string& name, const std::string& op, const std::string& in,
                    int k, int s, const std::string& padding) {
  return g.Node(name, op, {in}, {{"ksize", Quad(k, k)}, {"strides", Quad(s, s)}, {"padding", padding}});
}

// The target size travels as an int32 constant [h, w], height first, named after the node so that
// two resizes in one graph do not clash.
GraphWriter& Resize(GraphWriter& g, const std::string& name, const std::string& in, int h, int w, bool align,
                    bool half) {
  g.Add(Weight{name + "/size", {2}, {double(h), double(w)}, "int32", ""});
  return g.Node(name, "ResizeBilinear", {in, name + "/size"},
                {{"align_corners", {{"b", align}}}, {"half_pixel_centers", {{"b", half}}}});
}

// The filter's shape puts output channels before input channels, the reverse of a forward
// convolution's, and the data is the third input, after the output shape and the filter. Swapping
// co and ci in a call gives a filter that no longer fits the data.
GraphWriter& Deconv(GraphWriter& g, const std::string& name, const std::string& in, int k, int s, int oh, int ow,
                    int co, int ci, const std::string& padding, uint32_t seed) {
  g.Add(Weight{name + "/sizes", {4}, {1, double(oh), double(ow), double(co)}, "int32", ""});
  g.Add(RandomWeight(name + "/f", {k, k, co, ci}, seed, 0.5));
  return g.Node(name, "Conv2DBackpropInput", {name + "/sizes", name + "/f", in},
                {{"strides", Quad(s, s)}, {"padding", padding}, {"dilations", Quad(1, 1)}});
}

struct SegmentOpCase {
  const char* name;
  int h, w, c;
  std::function<void(GraphWriter&)> build;  // after Input "x"; the output node is "y"
};

const SegmentOpCase kCases[] = {
    {"conv_bias_folded_then_hard_swish", 6, 6, 3,
     [](GraphWriter& g) {
       // The graph computes (c / 6) * Relu6(c + 3), where c is the convolution plus its separate
       // bias. Both factors read "cb", so folding the bias into the convolution has to serve two
       // readers.
       g.Add(RandomWeight("f", {3, 3, 3, 4}, 1, 0.5)).Add(RandomWeight("b", {4}, 2, 0.3));
       g.Add(Weight{"sixth", {}, {1.0 / 6}, "float32", ""}).Add(Weight{"three", {}, {3.0}, "float32", ""});
       g.Conv("c", "x", "f", {}, 2, "SAME", {}).Node("cb", "Add", {"c", "b"});
       g.Node("m", "Mul", {"sixth", "cb"}).Node("a", "AddV2", {"cb", "three"}).Node("r", "Relu6", {"a"});
       g.Node("y", "Mul", {"m", "r"});
     }},
    {"depthwise_bias_folded_squeeze_excitation_addn", 8, 8, 4,
     [](GraphWriter& g) {
       g.Add(RandomWeight("d", {3, 3, 4, 1}, 3, 0.5)).Add(RandomWeight("db", {4}, 4, 0.3));
       g.Add(RandomWeight("f", {1, 1, 4, 4}, 5, 0.5)).Add(RandomWeight("fb", {4}, 6, 0.3));
       g.Depthwise("dw", "x", "d", 1, "SAME").Node("dwb", "AddV2", {"dw", "db"});
       // The 8 x 8 window covers the whole input and leaves 1 x 1 x 4, so the later product has to
       // spread one gate value per channel over all 64 positions.
       Window(g, "pool", "AvgPool", "dwb", 8, 8, "VALID");
       g.Conv("gate_logit", "pool", "f", {"fb"}, 1, "VALID", {"BiasAdd"}).Node("gate", "Sigmoid", {"gate_logit"});
       g.Node("gated", "Mul", {"dwb", "gate"}).Node("y", "AddN", {"gated", "x"});
     }},
    {"average_pool_2x2_and_channel_scale", 8, 6, 3,
     [](GraphWriter& g) {
       // Three values for three channels: each scales a whole 4 x 3 plane left by the pooling.
       g.Add(RandomWeight("k", {3}, 7, 1.0));
       Window(g, "p", "AvgPool", "x", 2, 2, "VALID").Node("y", "Mul", {"p", "k"});
     }},
    {"resize_half_pixel_then_aligned_corners", 4, 5, 2,
     [](GraphWriter& g) {
       // Each mode is used once. The second step goes from 8 x 10 to 11 x 7, so it enlarges rows
       // and shrinks columns: with aligned corners the steps are 7 / 10 = 0.7 and 9 / 6 = 1.5.
       Resize(g, "up", "x", 8, 10, false, true);
       Resize(g, "y", "up", 11, 7, true, false);
     }},
    {"transposed_2x2_s2_and_4x4_s2_same", 4, 4, 3,
     [](GraphWriter& g) {
       // The sides go 4, 8, 16. The 2 x 2 step needs no padding, as 3 * 2 + 2 = 8; the 4 x 4 step
       // spans 7 * 2 + 4 = 18 and cuts two, one on each side.
       Deconv(g, "t1", "x", 2, 2, 8, 8, 2, 3, "SAME", 8);
       Deconv(g, "y", "t1", 4, 2, 16, 16, 3, 2, "SAME", 9);
     }},
};

// gtest finds this by the argument's namespace and prints the case's name instead of the struct's
// bytes.
void PrintTo(const SegmentOpCase& c, std::ostream* os) { *os << c.name; }

class SegmentOps : public ::testing::TestWithParam<SegmentOpCase> {};

TEST_P(SegmentOps, EngineMatchesThePlainEvaluation) {
  const SegmentOpCase& tc = GetParam();
  GraphWriter g;
  g.Input("x", tc.h, tc.w, tc.c);
  tc.build(g);
  // The callback returns the same bytes whatever name it is asked for, so the whole graph must
  // live in one shard.
  const std::string shard = g.Shard();
  const model_convert::TfGraph graph =
      model_convert::ReadTfjsGraph(g.Json(), [&](const std::string&) { return shard; });
  model_convert::ConvertOptions o;
  o.height = tc.h;
  o.width = tc.w;
  o.outputs = {{"y", "out"}};
  const model_convert::ConvertedNet net = model_convert::ConvertGraph(graph, o);

  // The seed is fixed, so a failure repeats. Values run from -1 to 1 in steps of 0.001 and are cut
  // to float first, so the reference and the engine start from equal numbers.
  std::mt19937 rng(91);
  tfjs_kit::NhwcTensor x{tc.h, tc.w, tc.c, {}};
  for (int i = 0; i < tc.h * tc.w * tc.c; ++i) x.v.push_back(static_cast<float>((rng() % 2001) / 1000.0 - 1.0));
  // The reference takes channels last and the engine whole planes. In a 4 x 5 x 2 input, y 1, x 2,
  // channel 1 moves from index 15 to index 27.
  std::vector<float> planes(x.v.size());
  for (int y = 0; y < tc.h; ++y)
    for (int xx = 0; xx < tc.w; ++xx)
      for (int c = 0; c < tc.c; ++c)
        planes[(static_cast<size_t>(c) * tc.h + y) * tc.w + xx] = static_cast<float>(x.v[(y * tc.w + xx) * tc.c + c]);
  const tfjs_kit::NhwcTensor ref = tfjs_kit::EvaluateGraph(graph, x, {"y"}).at(0);
  const auto got = model_convert::RunOnEngine(net, planes, 1, tc.c, tc.h, tc.w, {"out"}).at("out");
  const model_convert::BlobShape s = net.outputs.at(0).second;
  // Shape and size are fatal checks because the loops below index both results by the reference's
  // shape.
  ASSERT_EQ(s.c, ref.c);
  ASSERT_EQ(s.h, ref.h);
  ASSERT_EQ(s.w, ref.w);
  ASSERT_EQ(got.size(), ref.v.size());
  for (int c = 0; c < ref.c; ++c)
    for (int y = 0; y < ref.h; ++y)
      for (int xx = 0; xx < ref.w; ++xx) {
        const double want = ref.v[(static_cast<size_t>(y) * ref.w + xx) * ref.c + c];
        const double have = got[(static_cast<size_t>(c) * ref.h + y) * ref.w + xx];
        // The tolerance is absolute up to magnitude 1 and relative above it: a wanted 50 allows
        // 5e-4.
        ASSERT_NEAR(have, want, 1e-5 * std::max(1.0, std::fabs(want))) << "c " << c << " y " << y << " x " << xx;
      }
}

// gtest requires these names to be unique and free of spaces and punctuation, which limits what a
// case may be called.
INSTANTIATE_TEST_SUITE_P(OpTable, SegmentOps, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SegmentOpCase>& i) { return std::string(i.param.name); });

struct SegmentRefusal {
  const char* name;
  std::function<void(GraphWriter&)> build;
  const char* message;
};

// The cases are written for the 4 x 4 x 3 input the test declares. The uneven one spans 3 * 2 + 3
// = 9 for an output of 8, and the odd row cannot be split; the size one asks for 9 where 3 * 2 + 2
// = 8 comes out.
const SegmentRefusal kRefusals[] = {
    {"legacy_resize", [](GraphWriter& g) { Resize(g, "y", "x", 8, 8, false, false); }, "resize mode"},
    {"padded_average", [](GraphWriter& g) { Window(g, "y", "AvgPool", "x", 3, 1, "SAME"); },
     "padded average pooling"},
    {"products_that_do_not_broadcast",
     [](GraphWriter& g) {
       // The pool leaves 2 x 2 against the input's 4 x 4; neither side is 1, so no broadcast
       // applies.
       Window(g, "p", "MaxPool", "x", 2, 2, "VALID").Node("y", "Mul", {"x", "p"});
     },
     "do not broadcast"},
    {"transposed_uneven_padding", [](GraphWriter& g) { Deconv(g, "y", "x", 3, 2, 8, 8, 2, 3, "SAME", 1); },
     "uneven padding"},
    {"transposed_size_not_the_engines", [](GraphWriter& g) { Deconv(g, "y", "x", 2, 2, 9, 9, 2, 3, "VALID", 1); },
     "output shape differs"},
    {"transposed_negative_size", [](GraphWriter& g) { Deconv(g, "y", "x", 2, 2, -2, 8, 2, 3, "SAME", 1); },
     "bad output size"},
    {"weight_of_wrong_length", [](GraphWriter& g) {
       // Two values meet three channels.
       g.Add(RandomWeight("k", {2}, 1, 1.0)).Node("y", "AddV2", {"x", "k"});
     },
     "one value per channel"},
};

void PrintTo(const SegmentRefusal& c, std::ostream* os) { *os << c.name; }

class SegmentOpRefusal : public ::testing::TestWithParam<SegmentRefusal> {};

TEST_P(SegmentOpRefusal, ThrowsWithMessage) {
  GraphWriter g;
  g.Input("x", 4, 4, 3);
  GetParam().build(g);
  const std::string shard = g.Shard();
  model_convert::ConvertOptions o;
  o.height = o.width = 4;
  o.outputs = {{"y", "out"}};
  try {
    // Reading and converting both sit inside the try, so a refusal from either step counts. An
    // exception of another type is not caught here and fails the test.
    model_convert::ConvertGraph(model_convert::ReadTfjsGraph(g.Json(), [&](const std::string&) { return shard; }), o);
    FAIL() << "accepted";
  } catch (const model_convert::ConvertError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Malformed, SegmentOpRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<SegmentRefusal>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace segment_ops_test
