// Runnable nets: the calling order end to end against a scalar oracle with
// weights by message, map and file; memory planning; the split at the
// proposal layer and the reshape after it; the timing of settling layers;
// the refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/input_stream.h"
#include "net_test_util.h"
#include "plan_check.h"
#include "weight_file_writer.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::loadText;
using mvr_test::executorLog;
using mvr_test::runLog;

// N=1, C=3, H=4, W=5. "flat" views "b" and is an output while "b" is still
// read by "add"; "rec3" takes memory from the pool after "add".
const char* kNet = R"(
input: "data"
input_dim: 1 input_dim: 3 input_dim: 4 input_dim: 5
layer { name: "sb1" type: "Test.ScaleBias" bottom: "data" top: "a" }
layer { name: "rec" type: "Test.Record" bottom: "a" top: "b" }
layer { name: "flat" type: "Test.Flatten" bottom: "b" top: "f" }
layer { name: "sb2" type: "Test.ScaleBias" bottom: "a" top: "c" }
layer { name: "add" type: "Test.Add" bottom: "c" bottom: "b" top: "sum" }
layer { name: "rec2" type: "Test.Record" bottom: "sum" top: "out" }
layer { name: "rec3" type: "Test.Record" bottom: "out" top: "out2" }
)";
constexpr size_t kW = 5, kH = 4, kC = 3, kN = kW * kH * kC;

caffe::NetParameter netMessage(const std::vector<float>& w1, const std::vector<float>& w2,
                               caffe::NetParameter* weights) {
  caffe::NetParameter net;
  net.add_input("data");
  for (int d : {1, 3, 4, 5}) net.add_input_dim(d);
  struct Row {
    const char* name;
    const char* type;
    std::vector<const char*> bottoms;
    const char* top;
  };
  const Row rows[] = {{"sb1", "Test.ScaleBias", {"data"}, "a"}, {"rec", "Test.Record", {"a"}, "b"},
                      {"flat", "Test.Flatten", {"b"}, "f"},     {"sb2", "Test.ScaleBias", {"a"}, "c"},
                      {"add", "Test.Add", {"c", "b"}, "sum"},   {"rec2", "Test.Record", {"sum"}, "out"},
                      {"rec3", "Test.Record", {"out"}, "out2"}};
  for (const Row& row : rows) {
    auto* layer = net.add_layer();
    layer->set_name(row.name);
    layer->set_type(row.type);
    for (const char* b : row.bottoms) layer->add_bottom(b);
    layer->add_top(row.top);
  }
  auto* l1 = weights->add_layer();
  l1->set_name("sb1");
  auto* blob = l1->add_blobs();
  for (float v : w1) blob->add_data(v);
  // Two blobs (scales, biases) stand for one list of six values.
  auto* l2 = weights->add_layer();
  l2->set_name("sb2");
  auto* scales = l2->add_blobs();
  auto* biases = l2->add_blobs();
  for (size_t i = 0; i < w2.size(); ++i) (i < kC ? scales : biases)->add_data(w2[i]);
  return net;
}

struct Oracle {
  std::vector<float> f, out2;
};

Oracle oracle(const std::vector<float>& in, const std::vector<float>& w1, const std::vector<float>& w2) {
  Oracle o;
  for (size_t i = 0; i < kN; ++i) {
    const size_t c = i / (kW * kH);
    const float a = in[i] * w1[c] + w1[kC + c];
    const float cc = a * w2[c] + w2[kC + c];
    o.f.push_back(a);
    o.out2.push_back(cc + a);
  }
  return o;
}

// The calling order of the model-package layer, from a loaded model.
void runAndCheck(NetModel& model, const std::vector<float>& in, const Oracle& expected) {
  Net net;
  ASSERT_TRUE(net.init(model));
  ASSERT_TRUE(net.prepare());
  ASSERT_EQ(1u, net.getInputTensors().size());
  net.getInputTensors()[0]->setFloatMemoryData(in.data());
  runLog().clear();
  net.forward();
  EXPECT_EQ((std::vector<std::string>{"rec", "rec2", "rec3"}), runLog());
  const auto& outputs = net.getOutputTensors();
  ASSERT_EQ(2u, outputs.size());
  EXPECT_EQ("f", outputs[0]->name);
  EXPECT_EQ("out2", outputs[1]->name);
  std::vector<float> f(kN), out2(kN);
  outputs[0]->getFloatMemoryData(f.data());
  outputs[1]->getFloatMemoryData(out2.data());
  EXPECT_EQ(expected.f, f);  // bit-equal: same operations in the same order
  EXPECT_EQ(expected.out2, out2);
  EXPECT_EQ(X86_ARM, net.getDevice());
}

TEST(Net, EndToEndWithWeightsFromEverySource) {
  mvr_test::registerTestLayers();
  const std::vector<float> w1 = mvr_test::seeded(6, 11), w2 = mvr_test::seeded(6, 12);
  const std::vector<float> in = mvr_test::seeded(kN, 13);
  const Oracle expected = oracle(in, w1, w2);

  auto fromMap = loadText(kNet, {{"sb1", w1}, {"sb2", w2}});
  ASSERT_NE(nullptr, fromMap);
  runAndCheck(*fromMap, in, expected);

  caffe::NetParameter weights;
  const caffe::NetParameter structure = netMessage(w1, w2, &weights);
  NetModel fromMessage(mvr_test::modelOptions(X86_ARM));
  fromMessage.setAlgorithmMode(1);
  ASSERT_TRUE(fromMessage.loadFromProtobuf(structure, weights));
  runAndCheck(fromMessage, in, expected);
  // One blob or several, a layer's values must be as many as it takes.
  for (int bad = 0; bad < 3; ++bad) {
    caffe::NetParameter wrong = weights;
    if (bad == 0) wrong.mutable_layer(0)->mutable_blobs(0)->add_data(1.0f);  // sb1: 7 values in one blob
    if (bad == 1) wrong.mutable_layer(1)->mutable_blobs(1)->add_data(1.0f);  // sb2: 7 values in two
    if (bad == 2) wrong.mutable_layer(0)->clear_blobs();                      // sb1: none
    NetModel refused(mvr_test::modelOptions(X86_ARM));
    EXPECT_FALSE(refused.loadFromProtobuf(structure, wrong)) << bad;
  }

  mvr_test::WeightFileV1 v1;
  v1.names = {"sb2", "sb1"};
  v1.records = {{1, {w1}}, {0, {{w2.begin(), w2.begin() + 3}, {w2.begin() + 3, w2.end()}}}};
  const std::string files[] = {mvr_test::writeWeightFileV0({{"sb1", w1}, {"sb2", w2}}),
                               mvr_test::writeWeightFile(v1)};
  for (const std::string& file : files) {
    NetModel fromFile(mvr_test::modelOptions(X86_ARM));
    MemoryInputStream text(kNet, std::string(kNet).size());
    MemoryInputStream bytes(file.data(), file.size());
    ASSERT_TRUE(fromFile.loadFromResources(text, bytes));
    runAndCheck(fromFile, in, expected);
  }
}

const char* kChain = R"(
input: "in" input_dim: 1 input_dim: 1 input_dim: 2 input_dim: 3
layer { name: "l1" type: "Test.Record" bottom: "in" top: "t1" }
layer { name: "l2" type: "Test.Record" bottom: "t1" top: "t2" }
layer { name: "l3" type: "Test.Record" bottom: "t2" top: "t3" }
layer { name: "l4" type: "Test.Record" bottom: "t3" top: "t4" }
)";

TEST(Net, ChainOfFourOnTwoMemories) {
  auto model = loadText(kChain);
  ASSERT_NE(nullptr, model);
  Net net;
  ASSERT_TRUE(net.init(*model));
  EXPECT_EQ(2u, net.impl()->ownedMemories.size());
  auto memory = [&](const char* name) { return net.getTensorByName(name)->getMemory(); };
  EXPECT_NE(memory("in"), memory("t1"));
  EXPECT_EQ(memory("in"), memory("t2"));
  EXPECT_EQ(memory("t1"), memory("t3"));
  EXPECT_EQ(memory("t2"), memory("t4"));
  EXPECT_EQ(X86_ARM | MT_Planned, net.getTensorByName("t3")->getFlags());

  Net noReuse;
  noReuse.setMemoryReuse(false);
  ASSERT_TRUE(noReuse.init(*model));
  EXPECT_EQ(5u, noReuse.impl()->ownedMemories.size());
}

// Two memories are free when "tiny" asks for one: the best fit is the 1 KiB
// one of "small", so the 16 KiB one of "big" is still free for "wide". Sizes
// in bytes: in 4096, big 16384, small 1024, cat 17408, tiny 272, wide 4096.
// Memories: {in, cat} 17408 + {big, wide} 16384 + {small, tiny} 1024. Handed
// out in the order they were freed, "wide" would grow small's to 4096.
const char* kBestFit = R"(
input: "in" input_dim: 1 input_dim: 4 input_dim: 16 input_dim: 16
layer { name: "big" type: "Convolution" bottom: "in" top: "big"
        convolution_param { num_output: 64 kernel_size: 1 stride: 2 } }
layer { name: "small" type: "Pooling" bottom: "in" top: "small"
        pooling_param { pool: MAX kernel_size: 2 stride: 2 } }
layer { name: "cat" type: "Concat" bottom: "big" bottom: "small" top: "cat" }
layer { name: "tiny" type: "Pooling" bottom: "cat" top: "tiny"
        pooling_param { pool: MAX kernel_size: 8 stride: 8 } }
layer { name: "wide" type: "Convolution" bottom: "tiny" top: "wide"
        convolution_param { num_output: 1024 kernel_size: 1 } }
)";
WeightMap bestFitWeights() {
  return {{"big", mvr_test::seeded(4 * 64 + 64, 1)}, {"wide", mvr_test::seeded(68 * 1024 + 1024, 2)}};
}

// Neither free memory holds "w" when it asks for one: the larger grows, so
// that less is added. Sizes in bytes: in 4096, x 1024, y 2048, z 3072, w
// 16384. Memories: {in, z} 4096 + {x} 1024 + {y, w} 16384 (growing x's
// would keep y's 2048 as well).
const char* kNoneFits = R"(
input: "in" input_dim: 1 input_dim: 4 input_dim: 16 input_dim: 16
layer { name: "x" type: "Convolution" bottom: "in" top: "x" convolution_param { num_output: 1 kernel_size: 1 } }
layer { name: "y" type: "Convolution" bottom: "in" top: "y" convolution_param { num_output: 2 kernel_size: 1 } }
layer { name: "cat" type: "Concat" bottom: "x" bottom: "y" top: "z" }
layer { name: "w" type: "Convolution" bottom: "z" top: "w" convolution_param { num_output: 16 kernel_size: 1 } }
)";

TEST(Net, PlannedMemoryIsTheBestFitPeak) {
  const struct {
    const char* text;
    WeightMap weights;
    size_t bytes;
    std::vector<std::pair<const char*, const char*>> shared;
  } cases[] = {
      {kBestFit, bestFitWeights(), 17408u + 16384u + 1024u, {{"small", "tiny"}, {"big", "wide"}}},
      {kNoneFits,
       {{"x", mvr_test::seeded(4 + 1, 1)}, {"y", mvr_test::seeded(8 + 2, 2)}, {"w", mvr_test::seeded(48 + 16, 3)}},
       4096u + 1024u + 16384u,
       {{"in", "z"}, {"y", "w"}}},
  };
  for (const auto& c : cases) {
    auto model = loadText(c.text, c.weights);
    ASSERT_NE(nullptr, model);
    Net net;
    ASSERT_TRUE(net.init(*model));
    ASSERT_TRUE(net.prepare());
    size_t planned = 0;
    for (Memory* memory : net.impl()->ownedMemories) planned += memory->capacity();
    EXPECT_EQ(3u, net.impl()->ownedMemories.size()) << c.text;
    EXPECT_EQ(c.bytes, planned) << c.text;
    auto memory = [&](const char* name) { return net.getTensorByName(name)->getMemory(); };
    for (const auto& pair : c.shared) EXPECT_EQ(memory(pair.first), memory(pair.second)) << pair.first;
  }
}

// conv1, rpn, fc_a (reads conv1), roi (reads rpn and conv1), fc_b (reads roi).
const char* kSplit = R"(
input: "data" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 4
layer { name: "conv1" type: "Test.Record" bottom: "data" top: "conv1" }
layer { name: "rpn" type: "RpnProposal" bottom: "conv1" top: "rois" }
layer { name: "fc_a" type: "Test.Record" bottom: "conv1" top: "fc_a" }
layer { name: "roi" type: "Test.Record" bottom: "rois" bottom: "conv1" top: "roi" }
layer { name: "fc_b" type: "Test.Record" bottom: "roi" top: "fc_b" }
)";

// However memories are handed on, a tensor's memory is never another's while
// both still hold values the net needs: views, tensors read in the second
// sub-network, protected tensors and outputs included.
TEST(Net, NoTwoLiveTensorsShareAMemory) {
  const WeightMap scaled = {{"sb1", mvr_test::seeded(6, 1)}, {"sb2", mvr_test::seeded(6, 2)}};
  const struct {
    const char* text;
    WeightMap weights;
    unsigned device;
    const char* keep;
  } cases[] = {{kNet, scaled, X86_ARM, nullptr},
               {kChain, {}, X86_ARM, "t2"},
               {kSplit, {}, mvr_test::kTestDevice, nullptr},
               {kBestFit, bestFitWeights(), X86_ARM, nullptr}};
  for (const auto& c : cases) {
    auto model = loadText(c.text, c.weights, c.device);
    ASSERT_NE(nullptr, model);
    Net planned, separate;
    separate.setMemoryReuse(false);
    if (c.keep != nullptr) planned.protectTensor(c.keep);
    ASSERT_TRUE(planned.init(*model));
    ASSERT_TRUE(separate.init(*model));
    EXPECT_LT(planned.impl()->ownedMemories.size(), separate.impl()->ownedMemories.size()) << c.text;
    EXPECT_EQ(std::vector<std::string>{}, mvr_test::planConflicts(planned, separate)) << c.text;
  }
}

// Memories are sized when the net is prepared, for the shapes of then: after
// inputs grow, shrink and grow past the model's shape, the planned net gives
// the bits of a net whose tensors each have their own memory.
TEST(Net, SharedMemoriesFollowInputShapes) {
  auto model = loadText(kBestFit, bestFitWeights());
  ASSERT_NE(nullptr, model);
  Net planned, separate;
  separate.setMemoryReuse(false);
  ASSERT_TRUE(planned.init(*model));
  ASSERT_TRUE(separate.init(*model));
  for (size_t side : {32, 16, 48}) {
    const std::vector<float> in = mvr_test::seeded(4 * side * side, static_cast<unsigned>(side));
    std::vector<float> outs[2];
    Net* nets[] = {&planned, &separate};
    for (int i = 0; i < 2; ++i) {
      nets[i]->getTensorByName("in")->reshape(side, side, 4, 1);
      ASSERT_TRUE(nets[i]->prepare()) << side;
      nets[i]->getTensorByName("in")->setFloatMemoryData(in.data());
      nets[i]->forward();
      NamedTensor* wide = nets[i]->getTensorByName("wide");
      outs[i].resize(wide->elementCount());
      wide->getFloatMemoryData(outs[i].data());
    }
    EXPECT_EQ(1024 * ((side / 2 + 7) / 8) * ((side / 2 + 7) / 8), outs[0].size()) << side;
    EXPECT_EQ(outs[1], outs[0]) << side;
  }
}

TEST(Net, ProtectedTensorKeepsItsValues) {
  auto model = loadText(kChain);
  ASSERT_NE(nullptr, model);
  Net net;
  net.protectTensor("t2");
  ASSERT_TRUE(net.init(*model));
  EXPECT_NE(net.getTensorByName("t2")->getMemory(), net.getTensorByName("t4")->getMemory());
  ASSERT_TRUE(net.prepare());
  const std::vector<float> in = {1, 2, 3, 4, 5, 6};
  net.getTensorByName("in")->setFloatMemoryData(in.data());
  net.forward();
  std::vector<float> t2(6);
  net.getTensorByName("t2")->getFloatMemoryData(t2.data());
  EXPECT_EQ(in, t2);
}

TEST(Net, ViewOfALaterReadTensorKeepsItsMemory) {
  // "f" views "b"; "b" is last read by "add", after which the pool hands
  // memory to "rec3". The view is an output, so "b"'s memory stays.
  auto model = loadText(kNet, {{"sb1", mvr_test::seeded(6, 1)}, {"sb2", mvr_test::seeded(6, 2)}});
  ASSERT_NE(nullptr, model);
  Net net;
  ASSERT_TRUE(net.init(*model));
  Memory* viewed = net.getTensorByName("f")->getMemory();
  EXPECT_EQ(net.getTensorByName("b")->getMemory(), viewed);
  for (const char* name : {"c", "sum", "out", "out2"})
    EXPECT_NE(viewed, net.getTensorByName(name)->getMemory()) << name;
}

TEST(Net, RawPointerInputRefreshesExecutors) {
  auto model = loadText(kChain);
  ASSERT_NE(nullptr, model);
  Net net;
  ASSERT_TRUE(net.init(*model));
  ASSERT_TRUE(net.prepare());
  std::vector<float> caller = {6, 5, 4, 3, 2, 1}, result(6, 0.0f);
  net.getTensorByName("in")->setRawPtr(caller.data());
  net.getTensorByName("t4")->setRawPtr(result.data());
  net.forward();
  EXPECT_EQ(caller, result);
  EXPECT_EQ(nullptr, net.getTensorByName("in")->getMemory());
}

// kChain with its layers named "a", "b", "a", "b".
std::string namedTwice() {
  std::string text = kChain;
  const char* names[][2] = {{"\"l1\"", "\"a\""}, {"\"l2\"", "\"b\""}, {"\"l3\"", "\"a\""}, {"\"l4\"", "\"b\""}};
  for (const auto& n : names) text.replace(text.find(n[0]), 4, n[1]);
  return text;
}

TEST(Net, ForwardRange) {
  const struct {
    std::string text;
    const char* first;
    const char* last;
    std::vector<std::string> ran;
  } cases[] = {{kChain, "l2", "l3", {"l2", "l3"}},
               {kChain, "l3", "missing", {"l3", "l4"}},
               {kChain, "missing", "l4", {}},
               {kChain, "l4", "l1", {}},  // last before first: nothing
               // From the first layer of the first name to the first of the last.
               {namedTwice(), "a", "b", {"a", "b"}},
               {namedTwice(), "b", "missing", {"b", "a", "b"}}};
  for (const auto& c : cases) {
    auto model = loadText(c.text);
    ASSERT_NE(nullptr, model);
    Net net;
    ASSERT_TRUE(net.init(*model));
    ASSERT_TRUE(net.prepare());
    runLog().clear();
    net.forwardRange(c.first, c.last);
    EXPECT_EQ(c.ran, runLog()) << c.first << " " << c.last;
  }
}

// A layer is left out only when all its bottoms and tops are empty: one
// value is enough, in a whole run and in a range.
TEST(Net, OnlyLayersWithoutValuesAreLeftOut) {
  const struct {
    int batch, width;
    std::vector<std::string> ran;
  } cases[] = {{1, 1, {"l1", "l2", "l3", "l4"}}, {0, 3, {}}};
  for (const auto& c : cases) {
    const std::string layers = kChain;
    const std::string text = "input: \"in\" input_dim: " + std::to_string(c.batch) +
                             " input_dim: 1 input_dim: 1 input_dim: " + std::to_string(c.width) + "\n" +
                             layers.substr(layers.find("layer"));
    auto model = loadText(text);
    ASSERT_NE(nullptr, model);
    Net net;
    ASSERT_TRUE(net.init(*model));
    ASSERT_TRUE(net.prepare());
    runLog().clear();
    net.forward();
    EXPECT_EQ(c.ran, runLog()) << text;
    runLog().clear();
    net.forwardRange("l1", "l4");
    EXPECT_EQ(c.ran, runLog()) << text;
  }
}

// A layer choosing between two ways of running is timed together with the
// next layer that runs (which reads what it wrote): its own time and that
// layer's; a settling layer with
// none after it is timed alone; the others are never asked.
TEST(Net, SettlingLayersAreTimedWithTheLayerAfterThem) {
  struct Timed : Executor {
    double busySeconds = 0;
    bool settles = false;
    std::vector<double> got;
    void forward() override {
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::duration<double>(busySeconds);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    bool settling() const override { return settles; }
    void settled(double seconds) override { got.push_back(seconds); }
  };
  SubNet s;
  Timed* e[4];
  for (int i = 0; i < 4; ++i) {
    s.layers.push_back(new Layer());
    e[i] = new Timed();
    s.executors.push_back(e[i]);
  }
  e[0]->settles = true;
  e[0]->busySeconds = 0.01;
  e[1]->busySeconds = 0.02;
  e[3]->settles = true;
  s.forwardAll();
  ASSERT_EQ(1u, e[0]->got.size());
  EXPECT_GE(e[0]->got[0], 0.03);
  EXPECT_TRUE(e[1]->got.empty() && e[2]->got.empty());
  EXPECT_EQ(1u, e[3]->got.size());
}

TEST(Net, RefusesToRunUnprepared) {
  auto model = loadText(kChain);
  ASSERT_NE(nullptr, model);
  Net net;
  EXPECT_FALSE(net.prepare());  // before init
  ASSERT_TRUE(net.init(*model));
  EXPECT_FALSE(net.init(*model));  // once
  try {
    net.forward();
    FAIL() << "forward ran before prepare";
  } catch (const check_error& e) {
    EXPECT_EQ(14, e.status());
  }
  EXPECT_THROW(net.forwardRange("l1", "l4"), check_error);
  // A prepare that fails after one that succeeded leaves the net unprepared
  // (the memories were planned for the old shapes).
  ASSERT_TRUE(net.prepare());
  net.forward();
  net.getTensorByName("in")->reshape(size_t{1} << 19, size_t{1} << 20, 1, 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(net.prepare());
  testing::internal::GetCapturedStderr();
  EXPECT_THROW(net.forward(), check_error);
  EXPECT_THROW(net.forwardRange("l1", "l4"), check_error);
}

TEST(Net, LayerWithoutCreatorFailsInit) {
  auto model = loadText(R"(input: "x" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1
      layer { name: "r" type: "Test.Record" bottom: "x" top: "y" }
      layer { name: "n" type: "Test.NoLayer" bottom: "y" top: "z" })");
  ASSERT_NE(nullptr, model);
  Net net;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(net.init(*model));
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("Cannot create layer. layer type: Test.NoLayer"));
  EXPECT_TRUE(net.impl()->tensors.empty());
  EXPECT_EQ(nullptr, net.getLayerByName("r"));
}

// A layer reads its first bottom from reshape on: a description without one
// is refused at init for every type but a source layer, whose output comes
// from its own blob. A layer without a top is refused likewise.
TEST(Net, LayersWithoutBottomFailInit) {
  const struct {
    const char* layer;
    const char* logged;
  } cases[] = {
      {R"(layer { name: "u" type: "Unpooling" top: "t" })", "Layer u of type Unpooling has no bottom"},
      {R"(layer { name: "g" type: "GetSum" top: "t" })", "Layer g of type GetSum has no bottom"},
      {R"(layer { name: "p" type: "Pooling" top: "t" pooling_param { kernel_size: 2 } })",
       "Layer p of type Pooling has no bottom"},
      {R"(layer { name: "s" type: "PoolingSpecific" bottom: "y" poolingspecific_param { spe_w: 3 } })",
       "Layer s of type PoolingSpecific has no top"},
  };
  for (const auto& c : cases) {
    auto model = loadText(std::string(R"(input: "x" input_dim: 1 input_dim: 1 input_dim: 2 input_dim: 2
        layer { name: "a" type: "ReLU" bottom: "x" top: "y" } )") + c.layer);
    ASSERT_NE(nullptr, model) << c.layer;
    Net net;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(net.init(*model)) << c.layer;
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(c.logged)) << c.layer;
    EXPECT_EQ(nullptr, net.getLayerByName("a"));
  }
}

TEST(Net, SecondPrepareKeepsLargerMemory) {
  mvr_test::registerTestLayers();
  NetModel model(mvr_test::modelOptions(X86_ARM));
  auto parsed = mvr_test::parseText(kChain);
  ASSERT_TRUE(model.loadFromText(parsed->node(), {}));
  Net net;
  ASSERT_TRUE(net.init(model));
  ASSERT_TRUE(net.prepare());
  Memory* memory = net.getTensorByName("t1")->getMemory();
  const size_t before = memory->capacity();
  const size_t dims[4] = {net.getTensorByName("in")->dim(0), net.getTensorByName("in")->dim(1),
                          net.getTensorByName("in")->dim(2), net.getTensorByName("in")->dim(3)};
  void* blocks[2] = {memory->data(), net.getTensorByName("t4")->getDataPtr()};
  net.getTensorByName("in")->reshape(1, 1, 1, 1);
  ASSERT_TRUE(net.prepare());
  EXPECT_EQ(1u, net.getTensorByName("t4")->elementCount());
  EXPECT_EQ(before, memory->capacity());
  EXPECT_EQ(before, memory->requiredSize);
  // Back to the first shape, as a detector alternating two scales does: the
  // blocks that fit stay, so no run touches fresh pages.
  net.getTensorByName("in")->reshape(dims);
  ASSERT_TRUE(net.prepare());
  EXPECT_EQ(blocks[0], memory->data());
  EXPECT_EQ(blocks[1], net.getTensorByName("t4")->getDataPtr());
}

// A description that asks for more memory than one net may take is refused
// before anything is allocated for it, whether its tensors ask (2 TiB of
// floats) or a layer's workspace (the padded copy of a one-pixel input with
// a pad of 20,000: 6.4 GB).
TEST(Net, PrepareOutOfMemoryReleasesEverything) {
  mvr_test::registerTestLayers();
  const std::string padded =
      "input: \"in\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1\n"
      "input: \"k\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1\n"
      "layer { name: \"l\" type: \"Localconvolution\" bottom: \"in\" bottom: \"k\" top: \"out\" "
      "convolution_param { num_output: 1 kernel_size: 1 pad: 20000 stride: 40001 } }\n";
  for (const bool wideTensors : {true, false}) {
    SCOPED_TRACE(wideTensors);
    NetModel model(mvr_test::modelOptions(X86_ARM));
    if (wideTensors) model.setInputShape("in", size_t{1} << 20, size_t{1} << 19, 1, 1);
    auto parsed = mvr_test::parseText(wideTensors ? kChain : padded);
    ASSERT_TRUE(model.loadFromText(parsed->node(), {}));
    Net net;
    ASSERT_TRUE(net.init(model));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(net.prepare());
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                     "more than the 1073741824 one net may take.\n"));
    for (Memory* memory : net.impl()->ownedMemories) EXPECT_EQ(0u, memory->capacity());
    EXPECT_EQ(nullptr, net.impl()->workspace->data());
    EXPECT_THROW(net.forward(), check_error);
  }
}

std::vector<std::vector<std::string>> subnetLayers(const Net& net) {
  std::vector<std::vector<std::string>> names;
  for (SubNet* s : net.impl()->subnets) {
    names.emplace_back();
    for (Layer* l : s->layers) names.back().push_back(l->param->name);
  }
  return names;
}

TEST(Net, SplitsAfterTheProposalLayer) {
  auto model = loadText(kSplit, {}, mvr_test::kTestDevice);
  ASSERT_NE(nullptr, model);
  Net net;
  ASSERT_TRUE(net.init(*model));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"conv1", "rpn", "fc_a"}, {"roi", "fc_b"}}),
            subnetLayers(net));
  EXPECT_EQ(net.getTensorByName("rois"), net.impl()->subnets[0]->watched);
  EXPECT_EQ(1, net.impl()->subnets[0]->watchedIndex);

  auto last = loadText(R"(input: "data" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 4
      layer { name: "conv1" type: "Test.Record" bottom: "data" top: "conv1" }
      layer { name: "rpn" type: "RpnProposal" bottom: "conv1" top: "rois" })",
                       {}, mvr_test::kTestDevice);
  ASSERT_NE(nullptr, last);
  Net one;
  ASSERT_TRUE(one.init(*last));
  EXPECT_EQ(1u, one.impl()->subnets.size());
  // Its proposals may change in number: there is no part after it to shape.
  ASSERT_TRUE(one.prepare());
  mvr_test::gProposalRows = 3;
  one.forward();
  EXPECT_EQ(3u, one.getTensorByName("rois")->dim(3));
  mvr_test::gProposalRows = mvr_test::kProposalBound;
}

TEST(Net, FewerProposalsReshapeTheSecondPart) {
  auto model = loadText(kSplit, {}, mvr_test::kTestDevice);
  ASSERT_NE(nullptr, model);
  Net net;
  ASSERT_TRUE(net.init(*model));
  ASSERT_TRUE(net.prepare());
  EXPECT_EQ(mvr_test::kProposalBound, net.getTensorByName("fc_b")->dim(3));
  const size_t workspace = net.impl()->workspace->capacity();
  const std::vector<float> in = {1, 2, 3, 4};
  net.getTensorByName("data")->setFloatMemoryData(in.data());

  mvr_test::gProposalRows = 3;
  runLog().clear();
  executorLog().clear();
  net.forward();
  EXPECT_EQ((std::vector<std::string>{"conv1", "rpn", "fc_a", "roi", "fc_b"}), runLog());
  EXPECT_EQ(3u, net.getTensorByName("fc_b")->dim(3));
  std::vector<float> rows(15);
  net.getTensorByName("fc_b")->getFloatMemoryData(rows.data());
  EXPECT_EQ((std::vector<float>{0, 2, 2, 3, 3}), std::vector<float>(rows.begin() + 10, rows.end()));
  EXPECT_EQ(workspace, net.impl()->workspace->capacity());
  // The proposal layer's executor and the second part's are made again for
  // the new count; as many proposals again leave every executor as it is.
  EXPECT_EQ((std::vector<std::string>{"rpn", "roi", "fc_b"}), executorLog());
  executorLog().clear();
  net.forward();
  EXPECT_EQ(3u, net.getTensorByName("fc_b")->dim(3));
  EXPECT_TRUE(executorLog().empty());

  // More rows than the bound set at prepare: refused, not run over the end.
  mvr_test::gProposalRows = mvr_test::kProposalBound + 1;
  try {
    net.forward();
    FAIL() << "outgrown shape ran";
  } catch (const check_error& e) {
    EXPECT_EQ(9, e.status());
  }
  EXPECT_THROW(net.forward(), check_error);  // until prepared again
  mvr_test::gProposalRows = 2;
  ASSERT_TRUE(net.prepare());
  net.forward();
  EXPECT_EQ(2u, net.getTensorByName("fc_b")->dim(3));
  mvr_test::gProposalRows = mvr_test::kProposalBound;
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
