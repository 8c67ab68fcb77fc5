// The converter against a double-precision transcription of TF's semantics
// on small graphs written by the test, one per row of the op table, and its
// refusals of malformed graphs and weights.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "face_packages.h"
#include "graph_convert.h"
#include "grey_input.h"
#include "linear_map.h"
#include "tfjs_kit.h"
#include "tfjs_reference.h"
#include "tfjs_reader.h"

namespace {

using model_convert::ConvertError;
using tfjs_kit::GraphWriter;
using tfjs_kit::RandomWeight;
using tfjs_kit::Weight;

// The callback ignores the shard's name and hands back the one buffer, so graphs read through here
// keep their weights in a single shard.
model_convert::TfGraph Read(const std::string& json, const std::string& shard) {
  return model_convert::ReadTfjsGraph(json, [&](const std::string&) { return shard; });
}

// The eight values are before/after pairs for batch, height, width and channels in that order: a
// last pair of 0, 2 adds two channels behind the existing ones.
Weight Paddings(const std::string& name, std::vector<double> v) {
  return Weight{name, {4, 2}, std::move(v), "int32", ""};
}

// One graph with the input size it is written for. The build function must name its last node "y",
// since the test asks for that name from both the converter and the reference.
struct ExactCase {
  const char* name;
  int h, w, c;
  // When set, the network is converted to take its input planes in reverse order, and the test
  // lays the planes out that way; the reference still sees the graph's own order.
  bool reverse;
  std::function<void(GraphWriter&)> build;  // after Input "x"; the output node is "y"
  // Evaluated by the reference over the read graph (transposed convolutions,
  // constants, AddN, Relu6, Mean, matrix products, bounds, softmax).
  bool graph_reference = false;
  bool fixed_size = false;  // the description serves only this input size
};

// An empty shape makes a rank-0 constant holding one value, as the bounds of Minimum and Maximum
// need.
Weight Scalar(const std::string& name, double v) { return Weight{name, {}, {v}, "float32", ""}; }

// The flags after a build function are positional: one trailing true picks the graph reference, a
// second also fixes the size. Cases without them keep both false.
const ExactCase kExactCases[] = {
    {"conv3x3_same_s1_bias_relu_bgr_input", 6, 6, 3, true,
     [](GraphWriter& g) {
       // Filter shapes are height, width, input channels, output channels, so the bias has as many
       // values as the filter's last dimension.
       g.Add(RandomWeight("f", {3, 3, 3, 4}, 1, 0.5)).Add(RandomWeight("b", {4}, 2, 0.2));
       g.Conv("y", "x", "f", {"b"}, 1, "SAME", {"BiasAdd", "Relu"});
     }},
    {"conv3x3_same_s2_even_prelu", 8, 8, 3, false,
     [](GraphWriter& g) {
       // An 8-wide side gives 4 outputs, which span 3 * 2 + 3 = 9, so SAME pads a single row and
       // column, after the input. Padding evenly on both sides would shift each window.
       g.Add(RandomWeight("f", {3, 3, 3, 5}, 3, 0.5)).Add(RandomWeight("b", {5}, 4, 0.2));
       g.Add(RandomWeight("a", {1, 1, 5}, 5, 0.5));
       // The extra inputs follow the order of the fused ops: the bias first, then the slopes, one
       // per channel.
       g.Conv("y", "x", "f", {"b", "a"}, 2, "SAME", {"BiasAdd", "Prelu"});
     }},
    {"conv5x5_same_s2_rectangle_float16_weights", 8, 12, 4, false,
     [](GraphWriter& g) {
       // On 8 x 12 with stride 2, both sides need three cells of padding (3 * 2 + 5 - 8 and 5 * 2
       // + 5 - 12), one before and two after. The unequal sides also show a swap of height and
       // width.
       Weight f = RandomWeight("f", {5, 5, 4, 3}, 6, 0.3);
       f.quantization = "float16";
       g.Add(f).Add(RandomWeight("b", {3}, 7, 0.2));
       g.Conv("y", "x", "f", {"b"}, 2, "SAME", {"BiasAdd"});
     }},
    {"depthwise_s2_then_s1_uint8_weights", 8, 8, 4, false,
     [](GraphWriter& g) {
       // The last dimension 1 means one output per input channel, so four channels stay four. Only
       // the first filter is quantized, so the two filters are encoded differently in the shard.
       Weight f = RandomWeight("f1", {3, 3, 4, 1}, 8, 0.5);
       f.quantization = "uint8";
       g.Add(f).Add(RandomWeight("f2", {3, 3, 4, 1}, 9, 0.5));
       g.Depthwise("d", "x", "f1", 2, "SAME").Depthwise("y", "d", "f2", 1, "SAME");
     }},
    {"channel_pad_plus_1x1_conv_relu", 4, 4, 3, false,
     [](GraphWriter& g) {
       // Padding the three input channels with two more matches the five the convolution gives. In
       // the sum, channels 3 and 4 are the convolution's alone.
       g.Add(Paddings("p", {0, 0, 0, 0, 0, 0, 0, 2}));
       g.Add(RandomWeight("f", {1, 1, 3, 5}, 10, 0.5)).Add(RandomWeight("b", {5}, 11, 0.2));
       g.Node("pad", "Pad", {"x", "p"}).Conv("c", "x", "f", {"b"}, 1, "VALID", {"BiasAdd"});
       g.Node("s", "AddV2", {"c", "pad"}).Node("y", "Relu", {"s"});
     }},
    {"maxpool_same_then_valid_sigmoid", 8, 8, 2, false,
     [](GraphWriter& g) {
       // The sides go 8, 4, 2. On even sides a 2 x 2 window of stride 2 needs no padding, so SAME
       // and VALID cut the same windows here.
       g.MaxPool("p1", "x", 2, 2, "SAME").MaxPool("p2", "p1", 2, 2, "VALID").Node("y", "Sigmoid", {"p2"});
     }},
    {"prelu_node_and_unfused_conv", 6, 4, 2, false,
     [](GraphWriter& g) {
       // The slopes come as a plain list of three, unlike the 1 x 1 x 5 shape of the fused case,
       // and the activation is a node of its own.
       g.Add(RandomWeight("f", {3, 3, 2, 3}, 12, 0.5)).Add(RandomWeight("a", {3}, 13, 0.5));
       g.Conv("c", "x", "f", {}, 1, "SAME", {}).Node("y", "Prelu", {"c", "a"});
     }},
    {"valid_3x3_stride3_to_one_cell_through_reshape", 3, 3, 4, false,
     [](GraphWriter& g) {
       g.Add(RandomWeight("f", {3, 3, 4, 6}, 14, 0.5)).Add(RandomWeight("b", {6}, 15, 0.2));
       // The convolution leaves a single 1 x 1 x 6 cell, so the reshape to [-1, 6] changes no
       // order of values. Only an Identity reads it; a Reshape read by a computing op is among the
       // refusals below.
       g.Add(Weight{"shape", {2}, {-1, 6}, "int32", ""});
       g.Conv("c", "x", "f", {"b"}, 3, "VALID", {"BiasAdd"}).Node("r", "Reshape", {"c", "shape"});
       g.Node("y", "Identity", {"r"});
     }},
    {"transposed_conv_2x2_s2_then_per_channel_mul_add_relu6", 4, 6, 3, false,
     [](GraphWriter& g) {
       // The filter's third dimension is the output's 5 channels and its fourth the input's 3.
       // Without padding the output is 3 * 2 + 2 = 8 by 5 * 2 + 2 = 12, just the shape asked for.
       g.Add(Weight{"os", {4}, {1, 8, 12, 5}, "int32", ""}).Add(RandomWeight("t", {2, 2, 5, 3}, 20, 0.8));
       g.Add(RandomWeight("k", {5}, 21, 2.0)).Add(RandomWeight("b", {5}, 22, 1.0));
       g.Node("d", "Conv2DBackpropInput", {"os", "t", "x"},
              {{"strides", {{"list", {{"i", {"1", "2", "2", "1"}}}}}}, {"padding", "SAME"}});
       // The constant is the first operand of the product and the second of the sum, so both
       // operand orders are covered.
       g.Node("m", "Mul", {"k", "d"}).Node("a", "Add", {"m", "b"}).Node("y", "Relu6", {"a"});
     },
     true},
    {"bias_constants_folded_then_addn_plus_constant", 6, 6, 3, false,
     [](GraphWriter& g) {
       g.Add(RandomWeight("f", {3, 3, 3, 4}, 23, 0.5)).Add(RandomWeight("fb", {4}, 24, 0.3));
       g.Add(RandomWeight("dw", {3, 3, 4, 1}, 25, 0.5)).Add(RandomWeight("db", {4}, 26, 0.3));
       g.Add(RandomWeight("k", {1, 1, 1, 4}, 27, 0.3));
       // The bias is the first operand here and the second in "dbias". "cb" has two readers, the
       // depthwise step and the sum, and both need the value with the bias in it.
       g.Conv("c", "x", "f", {}, 1, "SAME", {}).Node("cb", "AddV2", {"fb", "c"});
       g.Depthwise("d", "cb", "dw", 1, "SAME").Node("dbias", "AddV2", {"d", "db"});
       // "dbias" is listed twice, so the sum is cb + 2 * dbias; dropping the repeat would show.
       // The constant of shape 1 x 1 x 1 x 4 is added to a sum rather than to a convolution.
       g.Node("s", "AddN", {"cb", "dbias", "dbias"}).Node("y", "AddV2", {"k", "s"});
     },
     true},
    {"mean_over_height_and_width_then_fused_matmul", 4, 4, 3, false,
     [](GraphWriter& g) {
       g.Add(RandomWeight("f", {3, 3, 3, 6}, 28, 0.5)).Add(RandomWeight("b", {6}, 29, 0.2));
       // Axes 1 and 2 are height and width when channels come last, so the mean leaves one value
       // per channel, 6 in all.
       g.Add(Weight{"axes", {2}, {1, 2}, "int32", ""});
       // The matrix has a row per input and a column per output: 6 values in, 5 out, with a bias
       // for each output.
       g.Add(RandomWeight("w", {6, 5}, 30, 0.5)).Add(RandomWeight("wb", {5}, 31, 0.2));
       g.Conv("c", "x", "f", {"b"}, 1, "SAME", {"BiasAdd", "Relu"}).Node("m", "Mean", {"c", "axes"});
       g.Node("y", "_FusedMatMul", {"m", "w", "wb"},
              {{"fused_ops", {{"list", {{"s", {tfjs_kit::Base64("BiasAdd")}}}}}},
               {"transpose_a", {{"b", false}}}, {"transpose_b", {{"b", false}}}});
     },
     true},
    {"relu_bounded_by_min6_max0_and_max0_alone", 6, 6, 3, false,
     [](GraphWriter& g) {
       g.Add(RandomWeight("f", {3, 3, 3, 4}, 32, 2.0)).Add(RandomWeight("b", {4}, 33, 1.0));
       g.Add(Scalar("six", 6)).Add(Scalar("zero", 0));
       g.Conv("c", "x", "f", {"b"}, 1, "SAME", {"BiasAdd"}).Node("r", "Relu", {"c"});
       g.Node("lo", "Minimum", {"r", "six"}).Node("r6", "Maximum", {"lo", "zero"});
       // "c" is read both through the Relu chain and directly. The result is min(max(c, 0), 6) +
       // max(c, 0): c = 8 gives 6 + 8 = 14 and c = -1 gives 0, so a bound of 6 wrongly put on the
       // second branch would show.
       g.Node("r0", "Maximum", {"c", "zero"}).Node("y", "AddV2", {"r6", "r0"});
     },
     true},
    {"mean_then_matmul_bias_relu_then_softmax", 4, 4, 3, false,
     [](GraphWriter& g) {
       g.Add(RandomWeight("f", {3, 3, 3, 6}, 34, 0.5)).Add(RandomWeight("b", {6}, 35, 0.2));
       g.Add(Weight{"axes", {2}, {1, 2}, "int32", ""});
       g.Add(RandomWeight("w", {6, 5}, 36, 1.5)).Add(RandomWeight("wb", {5}, 37, 0.5));
       g.Conv("c", "x", "f", {"b"}, 1, "SAME", {"BiasAdd"}).Node("m", "Mean", {"c", "axes"});
       // The order of the fused names matters: the bias is added before the Relu, and the Softmax
       // then runs over the five results.
       g.Node("fc", "_FusedMatMul", {"m", "w", "wb"},
              {{"fused_ops", {{"list", {{"s", {tfjs_kit::Base64("BiasAdd"), tfjs_kit::Base64("Relu")}}}}}},
               {"transpose_a", {{"b", false}}}, {"transpose_b", {{"b", false}}}});
       g.Node("y", "Softmax", {"fc"});
     },
     true},
    // 3 x 3 windows of stride 2 on an even side pad one row and column after
    // the input only.
    {"maxpool3x3_s2_same_padded_after_only", 8, 10, 2, false,
     [](GraphWriter& g) { g.MaxPool("y", "x", 3, 2, "SAME"); }},
    // Odd sides in a description for this size alone: a 1 x 1 stride-2 SAME
    // convolution (no padding) and 3 x 3 stride-2 SAME windows (one on each
    // side) on 9 x 7, a 3 x 3 stride-2 SAME convolution on 5 x 4 (one after).
    {"odd_sides_stride2_same_in_a_fixed_size_description", 9, 7, 3, false,
     [](GraphWriter& g) {
       g.Add(RandomWeight("f", {1, 1, 3, 3}, 38, 0.5)).Add(RandomWeight("b", {3}, 39, 0.2));
       g.Add(RandomWeight("f2", {3, 3, 3, 2}, 40, 0.5));
       // Both branches turn 9 x 7 into 5 x 4 with three channels, so they can be added although
       // their windows differ.
       g.Conv("c", "x", "f", {"b"}, 2, "SAME", {"BiasAdd"}).MaxPool("p", "x", 3, 2, "SAME");
       // The last convolution meets 5 rows and 4 columns: rows need 2 * 2 + 3 - 5 = 2 cells of
       // padding, one on each side, and columns 1 * 2 + 3 - 4 = 1, after only. The two directions
       // thus pad differently in one layer.
       g.Node("s", "AddV2", {"c", "p"}).Conv("y", "s", "f2", {}, 2, "SAME", {});
     },
     true, true},
};

// Without this overload gtest would print the bytes of the struct when a case fails.
void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class ConverterExactness : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ConverterExactness, EngineMatchesTfSemantics) {
  const ExactCase& tc = GetParam();
  GraphWriter g;
  g.Input("x", tc.h, tc.w, tc.c);
  tc.build(g);
  model_convert::ConvertOptions o;
  o.height = tc.h;
  o.width = tc.w;
  o.reverse_input_channels = tc.reverse;
  // With the default, a stride-2 SAME layer on an odd side is refused, as the first refusal case
  // shows; the odd-sided case passes only through this flag.
  o.fixed_size = tc.fixed_size;
  o.outputs = {{"y", "out"}};
  const model_convert::ConvertedNet net = model_convert::ConvertGraph(Read(g.Json(), g.Shard()), o);

  std::mt19937 rng(77);
  tfjs_kit::Tensor x{tc.h, tc.w, tc.c, {}};
  // The cast to float comes before the value is stored, so the reference does not start from
  // digits the engine's float input cannot hold.
  for (int i = 0; i < tc.h * tc.w * tc.c; ++i) x.v.push_back(static_cast<float>((rng() % 2001) / 1000.0 - 1.0));
  std::vector<float> planes(x.v.size());
  for (int y = 0; y < tc.h; ++y)
    for (int xx = 0; xx < tc.w; ++xx)
      for (int c = 0; c < tc.c; ++c) {
        // With three channels reversed, channel 0 fills plane 2 and channel 2 fills plane 0, while
        // x itself is left alone. The results agree only if the converted network undoes the swap.
        const int plane = tc.reverse ? tc.c - 1 - c : c;
        planes[(static_cast<size_t>(plane) * tc.h + y) * tc.w + xx] = static_cast<float>(x.at(y, xx, c));
      }
  // The plain reference takes the writer itself; the other evaluates the graph after it has gone
  // through Read. A case using an op from the list at graph_reference needs that flag.
  const tfjs_kit::Tensor ref =
      tc.graph_reference ? tfjs_kit::EvaluateGraph(Read(g.Json(), g.Shard()), x, {"y"}).at("y") : tfjs_kit::Evaluate(g, x, "y");
  const auto got = model_convert::RunOnEngine(net, planes, 1, tc.c, tc.h, tc.w, {"out"}).at("out");
  // These checks are fatal, since the loops index the engine's result by the reference's shape.
  // The total alone would let a swapped height and width pass.
  ASSERT_EQ(got.size(), ref.v.size());
  const model_convert::BlobShape s = net.outputs.at(0).second;
  ASSERT_EQ(s.c, ref.c);
  ASSERT_EQ(s.h, ref.h);
  ASSERT_EQ(s.w, ref.w);
  for (int c = 0; c < ref.c; ++c)
    for (int y = 0; y < ref.h; ++y)
      for (int xx = 0; xx < ref.w; ++xx) {
        const double want = ref.at(y, xx, c);
        const double have = got[(static_cast<size_t>(c) * ref.h + y) * ref.w + xx];
        // Below magnitude 1 the allowed error is 1e-5, above it 1e-5 of the wanted value. The
        // first mismatch ends the case, so one fault does not flood the log.
        ASSERT_NEAR(have, want, 1e-5 * std::max(1.0, std::fabs(want))) << "c " << c << " y " << y << " x " << xx;
      }
}

INSTANTIATE_TEST_SUITE_P(OpTable, ConverterExactness, ::testing::ValuesIn(kExactCases),
                         [](const ::testing::TestParamInfo<ExactCase>& i) { return std::string(i.param.name); });

// A graph the refusal cases start from: conv 3x3 SAME s1 (4 -> 3) + ReLU.
GraphWriter BaseGraph(int side = 8) {
  GraphWriter g;
  g.Input("x", side, side, 4);
  // The graph ends at "c", three channels at the input's size, with no activation. The refusal
  // cases built on it add their own "y"; the grey-input test takes "c" as the output.
  g.Add(RandomWeight("f", {3, 3, 4, 3}, 1, 0.5)).Add(RandomWeight("b", {3}, 2, 0.1));
  g.Conv("c", "x", "f", {"b"}, 1, "SAME", {"BiasAdd"});
  return g;
}

// make receives two empty strings and fills in the description and the weight bytes, so a case can
// damage either one on its own. The message is a fragment looked for in the error's text, not the
// whole of it.
struct RefusalCase {
  const char* name;
  std::function<void(std::string& json, std::string& shard)> make;
  const char* message;
  int side = 8;  // input side the description is built for
};

// Only the first match is replaced, and text that is not found comes back unchanged. An edit that
// no longer matches the writer's JSON therefore leaves a sound graph, and the test reports it as
// accepted.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

const RefusalCase kRefusals[] = {
    {"same_stride2_on_odd_side",
     [](std::string& j, std::string& s) {
       // The side given to BaseGraph must equal the 7 at the end of the case, which sets the
       // conversion size. 7 does not divide by the stride 2, and fixed_size is left off.
       GraphWriter g = BaseGraph(7);
       g.Add(RandomWeight("f2", {3, 3, 3, 3}, 3, 0.5)).Conv("y", "c", "f2", {}, 2, "SAME", {});
       j = g.Json(), s = g.Shard();
     },
     "not a multiple of the stride", 7},
    {"unknown_op",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       g.Node("y", "Tanh", {"c"});
       j = g.Json(), s = g.Shard();
     },
     "unsupported op"},
    {"short_shard",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       g.Node("y", "Relu", {"c"});
       // The first filter alone takes 3 * 3 * 4 * 3 = 108 floats, 432 bytes, so 100 bytes end
       // inside it.
       j = g.Json(), s = g.Shard().substr(0, 100);
     },
     "shard too short"},
    {"long_shard",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       g.Node("y", "Relu", {"c"});
       // The extra four bytes would be one more float that no weight claims; the weights before
       // them are complete.
       j = g.Json(), s = g.Shard() + std::string(4, '\0');
     },
     "shards hold"},
    {"bias_count_differs_from_channels",
     [](std::string& j, std::string& s) {
       GraphWriter g;
       g.Input("x", 8, 8, 4);
       // The filter yields three channels but the bias holds two values. The convolution is itself
       // "y", so no later node can be the cause.
       g.Add(RandomWeight("f", {3, 3, 4, 3}, 1, 0.5)).Add(RandomWeight("b", {2}, 2, 0.1));
       g.Conv("y", "x", "f", {"b"}, 1, "SAME", {"BiasAdd"});
       j = g.Json(), s = g.Shard();
     },
     "bias size"},
    {"filter_channels_differ_from_input",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       // "c" carries three channels and the filter expects five.
       g.Add(RandomWeight("f2", {1, 1, 5, 3}, 3, 0.5)).Conv("y", "c", "f2", {}, 1, "VALID", {});
       j = g.Json(), s = g.Shard();
     },
     "input channels"},
    {"shape_overflowing_element_count",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       g.Node("y", "Relu", {"c"});
       // Only the description changes, not the bytes. The shape's product is 3 * 2^48, and 65536 *
       // 65536 alone would wrap to 0 in 32 bits, so the count has to be bounded while it is
       // multiplied up.
       j = Replace(g.Json(), "[3,3,4,3]", "[65536,65536,65536,3]"), s = g.Shard();
     },
     "2^28"},
    {"bad_base64_attribute",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       g.Node("y", "Relu", {"c"});
       // The length and the padding signs stay valid; only the asterisk lies outside the alphabet,
       // so a decoder that skips unknown characters would let it through.
       j = Replace(g.Json(), tfjs_kit::Base64("SAME"), "U0F*RQ=="), s = g.Shard();
     },
     "bad base64"},
    {"reshape_read_by_an_op",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       // The same kind of reshape passes in the exact cases, where only an Identity follows; here
       // a Relu computes on the result.
       g.Add(Weight{"shape", {2}, {-1, 3}, "int32", ""}).Node("r", "Reshape", {"c", "shape"});
       g.Node("y", "Relu", {"r"});
       j = g.Json(), s = g.Shard();
     },
     "Reshape"},
    {"spatial_pad",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       // The second pair asks for one row before and one after, on the height axis.
       g.Add(Paddings("p", {0, 0, 1, 1, 0, 0, 0, 0})).Node("y", "Pad", {"c", "p"});
       j = g.Json(), s = g.Shard();
     },
     "padding other than after the channels"},
    {"dilated_convolution",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       g.Node("y", "Relu", {"c"});
       // The text matched is just the start of the list, so the height's dilation becomes 2 and
       // the rest of the list stays as it was.
       j = Replace(g.Json(), R"("dilations":{"list":{"i":["1","1")", R"("dilations":{"list":{"i":["1","2")"), s = g.Shard();
     },
     "dilation"},
    {"cycle",
     [](std::string& j, std::string& s) {
       GraphWriter g;
       g.Input("x", 4, 4, 2);
       // "a" needs "y" and "y" needs "a", so no order of evaluation exists. A converter that
       // simply followed inputs would not come to an end.
       g.Node("a", "AddV2", {"x", "y"}).Node("y", "Relu", {"a"});
       j = g.Json(), s = g.Shard();
     },
     "cycle", 4},
    {"weight_of_unknown_type",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       g.Node("y", "Relu", {"c"});
       // Only the first weight's type changes; the remaining weights stay readable.
       j = Replace(g.Json(), R"("dtype":"float32")", R"("dtype":"complex64")"), s = g.Shard();
     },
     "unsupported dtype"},
    {"not_json",
     [](std::string& j, std::string& s) {
       j = "{\"modelTopology\": [", s = "";
     },
     "not a JSON object"},
    // A 3x3 stride-2 transposed convolution pads one row more on one side.
    {"transposed_convolution_with_uneven_same_padding",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       // Eight rows at stride 2 span 7 * 2 + 3 = 17, one more than the 16 asked for.
       g.Add(Weight{"os", {4}, {1, 16, 16, 2}, "int32", ""}).Add(RandomWeight("t", {3, 3, 2, 3}, 4, 0.5));
       g.Node("y", "Conv2DBackpropInput", {"os", "t", "c"},
              {{"strides", {{"list", {{"i", {"1", "2", "2", "1"}}}}}}, {"padding", "SAME"}});
       j = g.Json(), s = g.Shard();
     },
     "uneven padding"},
    {"transposed_convolution_whose_output_shape_is_not_its_inputs",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       // A SAME convolution of stride 2 turns 15 rows into 8 just as it does 16, so TF accepts
       // either as the output size. The transposed step itself gives 7 * 2 + 2 = 16, so 15 has to
       // be refused rather than silently changed.
       g.Add(Weight{"os", {4}, {1, 15, 16, 2}, "int32", ""}).Add(RandomWeight("t", {2, 2, 2, 3}, 4, 0.5));
       g.Node("y", "Conv2DBackpropInput", {"os", "t", "c"},
              {{"strides", {{"list", {{"i", {"1", "2", "2", "1"}}}}}}, {"padding", "SAME"}});
       j = g.Json(), s = g.Shard();
     },
     "output shape differs"},
    {"mean_over_the_channels",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       // Axis 3 is the channels, which a pooling over height and width cannot average.
       g.Add(Weight{"axes", {1}, {3}, "int32", ""}).Node("y", "Mean", {"c", "axes"});
       j = g.Json(), s = g.Shard();
     },
     "mean over axes"},
    {"matrix_product_with_a_transposed_kernel",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       // The kernel is square, so its shape fits either way round; ignoring the flag would give
       // wrong numbers without any size error.
       g.Add(Weight{"axes", {2}, {1, 2}, "int32", ""}).Add(RandomWeight("k", {3, 3}, 5, 0.5));
       g.Node("m", "Mean", {"c", "axes"}).Node("y", "MatMul", {"m", "k"}, {{"transpose_b", {{"b", true}}}});
       j = g.Json(), s = g.Shard();
     },
     "transposed operand"},
    {"constant_of_another_length_than_the_channels",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       // The constant comes first and has two values for three channels.
       g.Add(RandomWeight("k", {2}, 6, 0.5)).Node("y", "Mul", {"k", "c"});
       j = g.Json(), s = g.Shard();
     },
     "one value per channel"},
    {"minimum_other_than_a_relu6_bound",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       // The Relu is in place, so the bound 5 is the only difference from the accepted form.
       g.Add(Scalar("five", 5)).Node("r", "Relu", {"c"}).Node("y", "Minimum", {"r", "five"});
       j = g.Json(), s = g.Shard();
     },
     "minimum other than the upper bound 6 of a ReLU"},
    {"maximum_with_a_bound_other_than_zero",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       g.Add(Scalar("one", 1)).Node("y", "Maximum", {"c", "one"});
       j = g.Json(), s = g.Shard();
     },
     "maximum with a bound other than 0"},
    {"average_pool_padded_after_only",
     [](std::string& j, std::string& s) {
       GraphWriter g = BaseGraph();
       // Eight cells at stride 2 need 3 * 2 + 3 - 8 = 1 cell of padding, after the input. A
       // maximum pooling of this shape is among the exact cases; the average is refused.
       g.Node("y", "AvgPool", {"c"},
              {{"ksize", {{"list", {{"i", {"1", "3", "3", "1"}}}}}},
               {"strides", {{"list", {{"i", {"1", "2", "2", "1"}}}}}},
               {"padding", "SAME"}});
       j = g.Json(), s = g.Shard();
     },
     "uneven SAME padding of a pooling"},
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ConverterRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The case must end in a ConvertError whose text holds the expected fragment, so a graph refused
// for some other reason fails too.
TEST_P(ConverterRefusal, ThrowsWithMessage) {
  std::string json, shard;
  GetParam().make(json, shard);
  model_convert::ConvertOptions o;
  o.height = o.width = 8;
  o.outputs = {{"y", "out"}};
  o.height = o.width = GetParam().side;
  try {
    // Read stands inside the try because several cases, such as the short shard and the bad JSON,
    // concern reading rather than converting.
    model_convert::ConvertGraph(Read(json, shard), o);
    FAIL() << "accepted";
  } catch (const ConvertError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

// The case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Malformed, ConverterRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

TEST(ConverterBase64, StrictDecoding) {
  EXPECT_EQ(model_convert::DecodeBase64("U0FNRQ=="), "SAME");
  EXPECT_EQ(model_convert::DecodeBase64(""), "");
  // The second and third strings keep a length of eight, a multiple of four, so a length test
  // cannot catch them: the space and the early padding sign must be noticed themselves. The others
  // are one short or one too long, the last through a line break.
  for (const char* bad : {"U0FNRQ=", "U0F NRQ=", "U0=NRQ==", "U0FNRQ===", "U0FN\nRQ=="}) {
    EXPECT_THROW(model_convert::DecodeBase64(bad), ConvertError) << bad;
  }
}

}  // namespace

namespace {

// A colour network's first layers: 5x5 stride-2 SAME (the grown kernel) and
// a 3x3 convolution both read the input, then their sum and a depthwise step.
GraphWriter TwoReadersOfTheInput() {
  // Both convolutions bring 12 x 16 down to 6 x 8 with four channels, so their sum fits. The 5 x 5
  // one pads one cell before and two after, the 3 x 3 one only one after, and folding has to
  // change both of them.
  GraphWriter g;
  g.Input("x", 12, 16, 3);
  g.Add(RandomWeight("f", {5, 5, 3, 4}, 41, 0.5)).Add(RandomWeight("b", {4}, 42, 0.2));
  g.Add(RandomWeight("g", {3, 3, 3, 4}, 43, 0.5)).Add(RandomWeight("dw", {3, 3, 4, 1}, 44, 0.5));
  g.Conv("c", "x", "f", {"b"}, 2, "SAME", {"BiasAdd", "Relu"});
  g.Conv("e", "x", "g", {}, 2, "SAME", {}).Node("s", "AddV2", {"c", "e"});
  g.Depthwise("y", "s", "dw", 1, "SAME");
  return g;
}

}  // namespace

// Folded for grey input, the network on one plane gives what the colour
// network gives on three copies of it.
TEST(ConverterGreyInput, OnePlaneMatchesThreeEqualPlanes) {
  GraphWriter g = TwoReadersOfTheInput();
  model_convert::ConvertOptions o;
  o.height = 12;
  o.width = 16;
  // With three equal planes the channel order does not affect the expected result, so the reversed
  // input can be used in this comparison too.
  o.reverse_input_channels = true;
  o.outputs = {{"y", "out"}};
  const model_convert::ConvertedNet colour = model_convert::ConvertGraph(Read(g.Json(), g.Shard()), o);
  model_convert::ConvertedNet grey = colour;
  // Folding changes the network it is given, so it works on a copy and the colour network remains
  // to give the wanted values. On equal planes w0 * v + w1 * v + w2 * v = (w0 + w1 + w2) * v,
  // which is why one plane can stand for three.
  model_convert::FoldGreyInput(grey);
  // Dimension 1 of the input shape is the channel count, after the batch.
  EXPECT_EQ(grey.structure.input_shape(0).dim(1), 1);

  std::mt19937 rng(5);
  std::vector<float> plane(12 * 16), planes;
  for (float& v : plane) v = static_cast<float>((rng() % 2001) / 1000.0 - 1.0);
  // The engine takes whole planes one after another, so appending the plane three times gives
  // three equal channels.
  for (int c = 0; c < 3; ++c) planes.insert(planes.end(), plane.begin(), plane.end());
  const auto want = model_convert::RunOnEngine(colour, planes, 1, 3, 12, 16, {"out"}).at("out");
  const auto got = model_convert::RunOnEngine(grey, plane, 1, 1, 12, 16, {"out"}).at("out");
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_NEAR(got[i], want[i], 1e-5 * std::max(1.0f, std::fabs(want[i]))) << i;
}

TEST(ConverterGreyInput, RefusesInputsItCannotFold) {
  model_convert::ConvertOptions o;
  o.height = o.width = 8;
  // The output is the node "c" in both graphs below, which is why the depthwise layer carries that
  // name.
  o.outputs = {{"c", "out"}};
  GraphWriter four = BaseGraph();  // four input channels
  model_convert::ConvertedNet net = model_convert::ConvertGraph(Read(four.Json(), four.Shard()), o);
  EXPECT_THROW(model_convert::FoldGreyInput(net), model_convert::ConvertError);

  GraphWriter depthwise;
  depthwise.Input("x", 8, 8, 3);
  // A depthwise filter gives each input plane its own output, so there is no sum over the planes
  // to fold. The input has three channels, so the channel count cannot be the reason for the
  // refusal.
  depthwise.Add(RandomWeight("dw", {3, 3, 3, 1}, 45, 0.5)).Depthwise("c", "x", "dw", 1, "SAME");
  net = model_convert::ConvertGraph(Read(depthwise.Json(), depthwise.Shard()), o);
  try {
    model_convert::FoldGreyInput(net);
    ADD_FAILURE() << "a depthwise reader of the input was folded";
  } catch (const model_convert::ConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("not a plain convolution"), std::string::npos) << e.what();
  }
}

namespace {

// A 3 x 3 convolution over a 3 x 3 input (one output position, as the face
// mesh's last layer), then a second reader of its input.
GraphWriter HeadGraph(bool bias) {
  GraphWriter g;
  g.Input("x", 3, 3, 5);
  g.Add(RandomWeight("f", {3, 3, 5, 10}, 51, 0.5));
  if (bias) g.Add(RandomWeight("b", {10}, 52, 0.3));
  // The bias input and the fused op must appear together or not at all. VALID on a 3 x 3 input
  // leaves one position, so the output is ten plain values.
  g.Conv("head", "x", "f", bias ? std::vector<std::string>{"b"} : std::vector<std::string>{}, 1, "VALID",
         bias ? std::vector<std::string>{"BiasAdd"} : std::vector<std::string>{});
  return g;
}

// The graph's last node must be called "head"; its blob is named "mesh", and the folding tests
// refer to it by that name.
model_convert::ConvertedNet ConvertHead(const GraphWriter& g) {
  model_convert::ConvertOptions o;
  o.height = o.width = 3;
  o.outputs = {{"head", "mesh"}};
  return model_convert::ConvertGraph(Read(g.Json(), g.Shard()), o);
}

}  // namespace

// Folded, the head computes the map's rows of its outputs: a sparse map
// (the points' kind) and a dense one, with and without a bias.
TEST(ConverterLinearMap, FoldedHeadGivesTheMappedOutputs) {
  // For a map M, M * (W * x + b) = (M * W) * x + M * b, so one convolution with mapped filters and
  // a mapped bias can replace the pair. The test checks this by applying the map by hand to the
  // plain head's outputs.
  std::mt19937 rng(7);
  std::vector<float> input(3 * 3 * 5);
  for (float& v : input) v = static_cast<float>((rng() % 2001) / 1000.0 - 1.0);
  for (bool bias : {true, false})
    for (bool sparse : {true, false}) {
      SCOPED_TRACE(testing::Message() << "bias " << bias << " sparse " << sparse);
      const model_convert::ConvertedNet plain = ConvertHead(HeadGraph(bias));
      const int rows = 4, filters = 10;
      std::vector<double> map(rows * filters, 0.0);
      // The map is stored row by row, ten entries to a row. In the sparse form row 0 keeps columns
      // 0, 3, 6 and 9 and row 1 keeps 2, 5 and 8; the rest stay zero.
      for (int r = 0; r < rows; ++r)
        for (int m = 0; m < filters; ++m)
          if (!sparse || (m + r) % 3 == 0) map[r * filters + m] = (rng() % 2001) / 1000.0 - 1.0;
      model_convert::ConvertedNet folded = plain;
      // The plain network is kept unfolded, as its outputs are needed below for the wanted values.
      model_convert::FoldLinearMap(folded, "mesh", map, rows, "points");
      // The folded output replaces "mesh" instead of joining it, with the new name and one channel
      // per row of the map.
      ASSERT_EQ(folded.outputs.size(), 1u);
      EXPECT_EQ(folded.outputs[0].first, "points");
      EXPECT_EQ(folded.outputs[0].second.c, rows);

      const auto mesh = model_convert::RunOnEngine(plain, input, 1, 5, 3, 3, {"mesh"}).at("mesh");
      const auto got = model_convert::RunOnEngine(folded, input, 1, 5, 3, 3, {"points"}).at("points");
      ASSERT_EQ(mesh.size(), static_cast<size_t>(filters));
      ASSERT_EQ(got.size(), static_cast<size_t>(rows));
      for (int r = 0; r < rows; ++r) {
        double want = 0;
        for (int m = 0; m < filters; ++m) want += map[r * filters + m] * mesh[m];
        EXPECT_NEAR(got[r], want, 1e-5 * std::max(1.0, std::fabs(want))) << r;
      }
    }
}

TEST(ConverterLinearMap, RefusesWhatItCannotFold) {
  // Two rows of ten fit the ten filters of the head, so in the cases using this map the width is
  // not what is refused.
  const std::vector<double> map(2 * 10, 0.5);
  struct Case {
    const char* name;
    std::function<void(model_convert::ConvertedNet&)> fold;
    const char* message;
  };
  // The first map holds 18 values where two rows of ten need 20. The second names a blob that no
  // layer produces.
  const Case cases[] = {
      {"map of the wrong width",
       [](model_convert::ConvertedNet& n) { model_convert::FoldLinearMap(n, "mesh", std::vector<double>(2 * 9), 2, "p"); },
       "rows of 10"},
      {"no writer", [&](model_convert::ConvertedNet& n) { model_convert::FoldLinearMap(n, "other", map, 2, "p"); },
       "no layer writes"},
      {"a second reader",
       [&](model_convert::ConvertedNet& n) {
         // A ReLU that reads "mesh" would lose its input if the head were folded into another
         // output, so the fold has to refuse.
         model_convert::AddLayer(n, "relu", "ReLU", {"mesh"}, "after", {});
         model_convert::FoldLinearMap(n, "mesh", map, 2, "p");
       },
       "reads \"mesh\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh network, so the layer added by one cannot affect another.
    model_convert::ConvertedNet net = ConvertHead(HeadGraph(true));
    try {
      c.fold(net);
      ADD_FAILURE() << "folded";
    } catch (const ConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // A depthwise convolution's filters do not mix channels: not foldable.
  GraphWriter depthwise;
  // Ten channels give ten outputs, matching the map's width, so the refusal has to come from the
  // kind of layer.
  depthwise.Input("x", 3, 3, 10);
  depthwise.Add(RandomWeight("dw", {3, 3, 10, 1}, 53, 0.5)).Depthwise("head", "x", "dw", 1, "VALID");
  model_convert::ConvertedNet net = ConvertHead(depthwise);
  EXPECT_THROW(model_convert::FoldLinearMap(net, "mesh", map, 2, "p"), ConvertError);
}
