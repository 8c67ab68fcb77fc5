// The shaping, element-wise, activation and normalisation rows of the CPU
// layer table: each name at its place with its layer and parameter classes,
// and the counts of bottoms and tops each type takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "layer_harness.h"
#include "mvrwrapper/layers/abs.h"
#include "mvrwrapper/layers/absa.h"
#include "mvrwrapper/layers/axpy.h"
#include "mvrwrapper/layers/batchnorm.h"
#include "mvrwrapper/layers/channel_shuffle.h"
#include "mvrwrapper/layers/clip.h"
#include "mvrwrapper/layers/concat.h"
#include "mvrwrapper/layers/crop.h"
#include "mvrwrapper/layers/dropout.h"
#include "mvrwrapper/layers/eltwise.h"
#include "mvrwrapper/layers/exchange.h"
#include "mvrwrapper/layers/exp.h"
#include "mvrwrapper/layers/flatten.h"
#include "mvrwrapper/layers/hswish.h"
#include "mvrwrapper/layers/instance_norm.h"
#include "mvrwrapper/layers/log.h"
#include "mvrwrapper/layers/lrn.h"
#include "mvrwrapper/layers/mean_variance.h"
#include "mvrwrapper/layers/mirror.h"
#include "mvrwrapper/layers/moving_avg.h"
#include "mvrwrapper/layers/normalize.h"
#include "mvrwrapper/layers/permute.h"
#include "mvrwrapper/layers/power.h"
#include "mvrwrapper/layers/relu.h"
#include "mvrwrapper/layers/reshape.h"
#include "mvrwrapper/layers/reverse.h"
#include "mvrwrapper/layers/scale.h"
#include "mvrwrapper/layers/sigmoid.h"
#include "mvrwrapper/layers/slice.h"
#include "mvrwrapper/layers/softmax.h"
#include "mvrwrapper/layers/split.h"
#include "mvrwrapper/layers/sqrt.h"
#include "mvrwrapper/layers/tanh.h"
#include "mvrwrapper/layers/tile.h"
#include "mvrwrapper/layers/transpose.h"
#include "mvrwrapper/layers/zxybn.h"
#include "mvrwrapper/x86_arm/registration.h"
#include "net_test_util.h"

namespace hpc {
namespace mvrwrapper {
namespace {

struct Row {
  int place;  // 1-based position in the whole table
  const char* type;
  const std::type_info& layer;
  const std::type_info& parameter;
};

#define ROW(place, type, cls) {place, type, typeid(cls##X86_ARM), typeid(cls##ParameterX86_ARM)}

TEST(LayerTable, ShapingElementwiseAndNormalisationRows) {
  const Row rows[] = {
      ROW(2, "ReLU", ReLU),
      ROW(4, "Eltwise", Eltwise),
      ROW(6, "Concat", Concat),
      ROW(7, "Softmax", Softmax),
      ROW(8, "Reshape", Reshape),
      ROW(12, "Power", Power),
      ROW(13, "Slice", Slice),
      ROW(14, "PReLU", PReLU),
      ROW(15, "Flatten", Flatten),
      ROW(16, "Dropout", Dropout),
      ROW(17, "Sigmoid", Sigmoid),
      ROW(18, "BN", BN),
      ROW(21, "Mirror", Mirror),
      ROW(22, "LRN", LRN),
      ROW(23, "TanH", TanH),
      ROW(24, "Exchange", Exchange),
      ROW(26, "BatchNorm", BatchNorm),
      ROW(28, "ChannelShuffle", ChannelShuffle),
      ROW(32, "Crop", Crop),
      ROW(36, "MovingAvg", MovingAvg),
      ROW(38, "Normalize", Normalize),
      ROW(39, "Permute", Permute),
      ROW(45, "Reverse", Reverse),
      ROW(47, "Scale", Scale),
      ROW(48, "Scales", Scales),
      ROW(49, "Transpose", Transpose),
      ROW(51, "ZXYBN", ZXYBN),
      ROW(53, "AdaptiveBilateralSliceApply", ABSA),
      ROW(59, "Split", Split),
      ROW(60, "Tile", Tile),
      ROW(61, "Exp", EXP),
      ROW(64, "InstanceNorm", InstanceNorm),
      ROW(66, "ReLU6", ReLU6),
      ROW(67, "Clip", Clip),
      ROW(69, "Axpy", Axpy),
      ROW(70, "HSwish", HSwish),
      ROW(75, "Abs", Abs),
      ROW(76, "Log", Log),
      ROW(83, "Sqrt", Sqrt),
      ROW(84, "Variance", Variance),
      ROW(86, "Mean", Mean),
  };
  ensureEngineRegistrations();
  size_t count = 0;
  const LayerTypeRow* table = cpuLayerTypeTable(count);
  std::vector<std::string> order;
  for (size_t i = 0; i < count; ++i) order.push_back(table[i].type);
  size_t previous = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    // Rows keep the table's relative order, whatever other rows sit between.
    size_t at = 0;
    while (at < order.size() && order[at] != row.type) ++at;
    ASSERT_LT(at, order.size());
    if (row.place != rows[0].place) {
      EXPECT_LT(previous, at);
    }
    previous = at;
    std::unique_ptr<Layer> layer(getLayerCreatorRegistry().createLayer(row.type, kLatestLayerVersion));
    std::unique_ptr<LayerParameter> parameter(
        getLayerCreatorRegistry().createLayerParameter(row.type, kLatestLayerVersion));
    ASSERT_NE(nullptr, layer);
    ASSERT_NE(nullptr, parameter);
    const Layer& built = *layer;
    const LayerParameter& builtParameter = *parameter;
    EXPECT_EQ(row.layer, typeid(built));
    EXPECT_EQ(row.parameter, typeid(builtParameter));
  }
  // Names are matched byte for byte.
  EXPECT_EQ(nullptr, getLayerCreatorRegistry().find("EXP", kLatestLayerVersion));
  EXPECT_EQ(nullptr, getLayerCreatorRegistry().find("relu", kLatestLayerVersion));
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc

namespace hpc {
namespace mvrwrapper {
namespace {

// Every layer description of the loader's fuzz corpus loads, prepares and
// runs, so the corpus starts the fuzzer from nets that reach the kernels.
TEST(LayerCorpus, EveryTypeRuns) {
  const std::string dir = MVR_NETMODEL_CORPUS;
  size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("layer_", 0) != 0) continue;
    SCOPED_TRACE(name);
    ++seen;
    std::ifstream file(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1u);
    WeightMap weights;
    for (size_t n = 0; n < 8; ++n) weights["w" + std::to_string(n)] = std::vector<float>(n, 0.5f);
    auto model = mvr_test::loadText(bytes.substr(1), weights);
    ASSERT_NE(nullptr, model);
    Net net;
    ASSERT_TRUE(net.init(*model));
    ASSERT_TRUE(net.prepare());
    for (NamedTensor* input : net.getInputTensors()) {
      auto values = mvr_test::seeded(input->elementCount(), 5);
      for (float& v : values) v += 1.5f;  // positive, so Log and Sqrt stay real
      input->setFloatMemoryData(values.data());
    }
    // Seeded values do not mark whole sequences: that kernel refuses them.
    const int expected = name == "layer_reverse_sequences.txt" ? 255 : 0;
    int status = 0;
    try {
      net.forward();
    } catch (const check_error& e) {
      status = e.status();
    }
    EXPECT_EQ(expected, status);
  }
  EXPECT_EQ(42u, seen);
}

// The description with dimension `k` of one input (the `which`th; every
// input when `which` is SIZE_MAX) set to 0, and the other dimensions of that
// input set to `others` where it is not empty.
std::string withEmptyInputs(const std::string& text, size_t k, size_t which = SIZE_MAX,
                            const std::string& others = "") {
  std::string out;
  size_t start = 0, input = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line.compare(first, 6, "input:") == 0 && (which == SIZE_MAX || which == input++)) {
      size_t at = 0;
      for (size_t i = 0; i < 4; ++i) {
        at = line.find("input_dim:", at);
        if (at == std::string::npos) break;
        at += 10;
        if (i != k && others.empty()) continue;
        const size_t digits = line.find_first_not_of(' ', at);
        const size_t after = line.find_first_not_of("0123456789", digits);
        line.replace(digits, after - digits, i == k ? "0" : others);
      }
    }
    out += line;
    start = end;
  }
  return out;
}

// Every description of the corpus over inputs with no values (each axis of
// every input set to 0, then of each input alone; the other axes as written,
// then 70000 and 2^31 - 1 each): the net may refuse them, but nothing is read
// or written through an empty tensor's null pointer, and no size is counted
// past its integer (Transpose multiplied the other axes' extents in int).
TEST(LayerCorpus, EveryTypeOverEmptyInputs) {
  for (const auto& entry : std::filesystem::directory_iterator(MVR_NETMODEL_CORPUS)) {
    const std::string name = entry.path().filename().string();
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2) continue;
    const std::string text = bytes.substr(1);
    size_t inputs = 0;
    for (size_t at = text.find("input:"); at != std::string::npos; at = text.find("input:", at + 1)) ++inputs;
    for (const std::string& others : {std::string(), std::string("70000"), std::string("2147483647")})
      for (size_t k = 0; k < 4; ++k)
        for (size_t which = 0; which <= (inputs > 1 ? inputs : 0); ++which) {
          const size_t one = which == 0 ? SIZE_MAX : which - 1;
          SCOPED_TRACE(name + " with dimension " + std::to_string(k) + " of " +
                       (one == SIZE_MAX ? std::string("every input") : "input " + std::to_string(one)) + " 0" +
                       (others.empty() ? "" : ", the others " + others));
          WeightMap weights;
          for (size_t n = 0; n < 8; ++n) weights["w" + std::to_string(n)] = std::vector<float>(n, 0.5f);
          NetModel model(mvr_test::modelOptions(X86_ARM));
          auto parsed = mvr_test::parseText(withEmptyInputs(text, k, one, others));
          if (!model.loadFromText(parsed->node(), weights)) continue;
          Net net;
          if (!net.init(model) || !net.prepare()) continue;
          try {
            net.forward();
          } catch (const check_error&) {
          }
        }
  }
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc

namespace hpc {
namespace mvrwrapper {
namespace {

// A layer type of one top refuses a second one or none, and a description
// without bottoms, or with a bottom more than it reads, before any tensor is
// read: each with the invalid-arguments status, through either reader. The
// counts it takes give the top its shape.
TEST(LayerCounts, MissingAndExtraBottomsAndTopsAreRefused) {
  using mvr_test::Nchw;
  struct Row {
    const char* type;
    std::vector<Nchw> bottoms;  // a count the type takes
    Nchw top;
    bool extraBottom;  // one more is refused too
  };
  const Nchw x{1, 4, 3, 5};
  const Row rows[] = {
      {"Concat", {x, x}, {1, 8, 3, 5}, false},
      {"Flatten", {x}, {1, 60, 1, 1}, true},
      {"BatchNorm", {x}, x, true},
      {"BN", {x}, x, true},
      {"InstanceNorm", {x}, x, true},
      {"LRN", {x}, x, true},
      {"Mean", {x}, x, true},
      {"Variance", {x}, x, true},
      {"Clip", {x}, x, true},
      {"Exp", {x}, x, true},
      {"Log", {x}, x, true},
      {"Abs", {x}, x, true},
      {"Eltwise", {x, x}, x, false},
      // The factors first, one per channel: the top is shaped as x.
      {"Axpy", {{1, 4, 1, 1}, x, x}, x, true},
      {"Crop", {x}, {1, 4, 0, 0}, true},
      {"Mirror", {x}, x, true},
      {"MovingAvg", {x}, x, true},
      {"Exchange", {x}, {5, 1, 4, 3}, true},
  };
  for (const Row& row : rows)
    for (mvr_test::Reader reader : {mvr_test::Reader::Text, mvr_test::Reader::Message}) {
      SCOPED_TRACE(std::string(row.type) + " " + mvr_test::readerName(reader));
      std::vector<Nchw> more = row.bottoms;
      more.push_back(x);
      const auto taken = mvr_test::shapeLayer({row.type, "", nullptr, row.bottoms}, reader);
      EXPECT_EQ(0, taken->status);
      EXPECT_EQ(std::vector<Nchw>{row.top}, taken->tops);
      EXPECT_EQ(7, mvr_test::shapeLayer({row.type, "", nullptr, row.bottoms, 2}, reader)->status);
      EXPECT_EQ(7, mvr_test::shapeLayer({row.type, "", nullptr, row.bottoms, 0}, reader)->status);
      EXPECT_EQ(7, mvr_test::shapeLayer({row.type, "", nullptr, {}}, reader)->status);
      if (row.extraBottom) {
        EXPECT_EQ(7, mvr_test::shapeLayer({row.type, "", nullptr, more}, reader)->status);
      }
    }
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
