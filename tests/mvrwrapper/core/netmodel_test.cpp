// Network model: both builders, weights by message, map and file, FLOAT16
// conversion, outputs, and the failures every load reports as false.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "in_place_variants.h"
#include "mvr_convert.h"
#include "mvrwrapper/input_stream.h"
#include "net_test_util.h"
#include "weight_file_writer.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::loadText;
using mvr_test::modelOptions;
using mvr_test::parseText;

bool loads(const std::string& text, unsigned device = X86_ARM) {
  mvr_test::registerTestLayers();
  NetModel model(modelOptions(device));
  auto parsed = parseText(text);
  return model.loadFromText(parsed->node(), {});
}

bool loadsMessage(const caffe::NetParameter& net) {
  mvr_test::registerTestLayers();
  NetModel model(modelOptions(X86_ARM));
  return model.loadFromProtobuf(net, caffe::NetParameter());
}

std::vector<size_t> dimsOf(const Tensor* t) { return {t->dim(0), t->dim(1), t->dim(2), t->dim(3)}; }

TEST(NetModel, InputsFromEveryDeclaration) {
  auto model = loadText(
      "input: \"x\" input: \"y\" input_dim: 1 input_dim: 2 input_dim: 3 input_dim: 4 "
      "input_dim: 5 input_dim: 6 input_dim: 7 input_dim: 8 "
      "layer { name: \"d\" type: \"Data\" top: \"img\" top: \"label\" "
      "  memory_data_param { width: 9 height: 8 channels: 3 } } "
      "layer { name: \"r\" type: \"Test.Record\" bottom: \"label\" top: \"z\" }");
  ASSERT_NE(nullptr, model);
  NetModelImpl* impl = model->impl();
  ASSERT_EQ(4u, impl->inputs.size());
  EXPECT_EQ((std::vector<size_t>{4, 3, 2, 1}), dimsOf(impl->inputs[0]));
  EXPECT_EQ((std::vector<size_t>{8, 7, 6, 5}), dimsOf(impl->inputs[1]));
  EXPECT_EQ((std::vector<size_t>{9, 8, 3, 1}), dimsOf(impl->inputs[3]));  // batch_size missing: 1
  EXPECT_EQ("label", impl->inputs[3]->name);
  EXPECT_EQ(1u, model->getLayerCount());  // data layers make no parameter

  caffe::NetParameter net;
  for (const char* name : {"a", "b", "c"}) net.add_input(name);
  for (auto dims : {std::vector<int64_t>{1, 3, 224}, {7}, {2, 5}}) {
    auto* shape = net.add_input_shape();
    for (int64_t d : dims) shape->add_dim(d);
  }
  NetModel message(modelOptions(X86_ARM));
  ASSERT_TRUE(message.loadFromProtobuf(net, caffe::NetParameter()));
  EXPECT_EQ((std::vector<size_t>{1, 224, 3, 1}), dimsOf(message.findTensor("a")));
  EXPECT_EQ((std::vector<size_t>{1, 1, 1, 7}), dimsOf(message.findTensor("b")));
  EXPECT_EQ((std::vector<size_t>{1, 1, 5, 2}), dimsOf(message.findTensor("c")));

  caffe::NetParameter data;
  auto* layer = data.add_layer();
  layer->set_name("d");
  layer->set_type("MemoryData");
  layer->add_top("img");
  auto* p = layer->mutable_memory_data_param();
  p->set_width(9);
  p->set_height(8);
  p->set_channels(3);
  p->set_batch_size(2);
  NetModel fromData(modelOptions(X86_ARM));
  ASSERT_TRUE(fromData.loadFromProtobuf(data, caffe::NetParameter()));
  EXPECT_EQ((std::vector<size_t>{9, 8, 3, 2}), dimsOf(fromData.findTensor("img")));
}

TEST(NetModel, MalformedDescriptionsFail) {
  const char* texts[] = {
      "input: \"x\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 "
      "input_shape { dim: 1 } layer { name: \"r\" type: \"Test.Record\" bottom: \"x\" top: \"y\" }",
      "input: \"x\" input_dim: 1 input_dim: 1 input_dim: 1 layer { name: \"r\" type: \"Test.Record\" }",
      "input: \"x\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: -1 layer { name: \"n\" type: \"Test.Record\" }",
      "input: \"x\" input_shape { dim: 1 dim: -2 } layer { name: \"n\" type: \"Test.Record\" }",
      "layer { name: \"d\" type: \"MemoryData\" top: \"x\" memory_data_param { width: -3 } }",
      "input: \"x\" input: \"x\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 "
      "input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 layer { name: \"n\" type: \"Test.Record\" }",
      "input: \"x\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 "
      "layer { name: \"r\" type: \"Test.Record\" bottom: \"nothing\" top: \"y\" }",
      "input: \"x\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 "
      "layer { name: \"r\" type: \"Test.Unknown\" bottom: \"x\" top: \"y\" }",
      "layer: \"flat\"",
      "layer { name: \"no type\" }",
      "input: \"x\"",  // no layer key
      // Sizes beyond 64 bits end in a kernel status inside the load.
      "input: \"x\" input_dim: 2147483647 input_dim: 2147483647 input_dim: 2147483647 "
      "input_dim: 2147483647 layer { name: \"r\" type: \"Test.Record\" bottom: \"x\" top: \"y\" }",
      // A top that an earlier layer or the input produces, by a layer that
      // does not read it (the fuzzed net's second writer reshaped the first
      // one's top under it).
      "input: \"x\" input_dim: 1 input_dim: 1 input_dim: 4 input_dim: 6 "
      "layer { name: \"a\" type: \"Test.Record\" bottom: \"x\" top: \"s\" } "
      "layer { name: \"b\" type: \"Test.Record\" bottom: \"x\" top: \"s\" }",
      "input: \"x\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 input: \"z\" input_dim: 1 "
      "input_dim: 1 input_dim: 1 input_dim: 1 layer { name: \"a\" type: \"Test.Record\" bottom: \"x\" top: \"z\" }",
      "input: \"x\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 "
      "layer { name: \"a\" type: \"Test.Record\" bottom: \"x\" top: \"y\" top: \"y\" }",
  };
  for (const char* text : texts) EXPECT_FALSE(loads(text)) << text;

  caffe::NetParameter base;
  base.add_input("x");
  for (int d : {1, 1, 1, 1}) base.add_input_dim(d);
  EXPECT_TRUE(loadsMessage(base));
  // A negative dimension is refused as such, before its size would be; the
  // log line names the reason.
  const auto refusedWithLine = [](const caffe::NetParameter& net, const char* line) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadsMessage(net));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(line), std::string::npos) << line;
  };
  caffe::NetParameter negative = base;
  negative.set_input_dim(3, -1);
  refusedWithLine(negative, "Negative dim -1 of x.");
  caffe::NetParameter dimsAndShape = base;
  dimsAndShape.add_input_shape()->add_dim(1);
  EXPECT_FALSE(loadsMessage(dimsAndShape));
  // Four input_dim values go with each input, in the message as in the text.
  caffe::NetParameter threeDims;
  threeDims.add_input("x");
  for (int d : {1, 1, 1}) threeDims.add_input_dim(d);
  EXPECT_FALSE(loadsMessage(threeDims));
  caffe::NetParameter fiveInputDims = base;
  fiveInputDims.add_input_dim(1);
  EXPECT_FALSE(loadsMessage(fiveInputDims));
  caffe::NetParameter extraShape;
  extraShape.add_input("x");
  extraShape.add_input_shape()->add_dim(1);
  extraShape.add_input_shape()->add_dim(1);
  EXPECT_FALSE(loadsMessage(extraShape));
  caffe::NetParameter noDims;
  noDims.add_input("x");
  noDims.add_input_shape();
  EXPECT_FALSE(loadsMessage(noDims));
  caffe::NetParameter shapeMissing;
  shapeMissing.add_input("x");
  shapeMissing.add_input("y");
  shapeMissing.add_input_shape()->add_dim(1);
  EXPECT_FALSE(loadsMessage(shapeMissing));
  caffe::NetParameter fiveDims;
  fiveDims.add_input("x");
  auto* five = fiveDims.add_input_shape();
  for (int d : {1, 1, 1, 1, 1}) five->add_dim(d);
  EXPECT_FALSE(loadsMessage(fiveDims));
  caffe::NetParameter negativeShape;
  negativeShape.add_input("x");
  negativeShape.add_input_shape()->add_dim(-5);
  refusedWithLine(negativeShape, "Negative dim -5 of x.");
  // An input named twice is refused by name.
  caffe::NetParameter twice = base;
  twice.add_input("x");
  for (int d : {1, 1, 1, 1}) twice.add_input_dim(d);
  refusedWithLine(twice, "Duplicate input specified: x");
  caffe::NetParameter dataTwice = base;
  auto* dataLayer = dataTwice.add_layer();
  dataLayer->set_type("MemoryData");
  dataLayer->add_top("x");
  refusedWithLine(dataTwice, "Duplicated input specified: x.");
  caffe::NetParameter twoWriters = base;
  for (const char* name : {"a", "b"}) {
    auto* writer = twoWriters.add_layer();
    writer->set_type("Test.Record");
    writer->set_name(name);
    writer->add_bottom("x");
    writer->add_top("s");
  }
  EXPECT_FALSE(loadsMessage(twoWriters));
  caffe::NetParameter negativeData;
  auto* data = negativeData.add_layer();
  data->set_type("MemoryData");
  data->add_top("x");
  data->mutable_memory_data_param()->set_width(static_cast<uint32_t>(-1));
  EXPECT_FALSE(loadsMessage(negativeData));
  caffe::NetParameter unknown = base;
  auto* layer = unknown.add_layer();
  layer->set_type("Test.Unknown");
  layer->set_name("u");
  layer->add_bottom("x");
  EXPECT_FALSE(loadsMessage(unknown));
}

TEST(NetModel, FailedLoadLeavesNothing) {
  mvr_test::registerTestLayers();
  NetModel model(modelOptions(X86_ARM));
  auto parsed = parseText(
      "input: \"x\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 "
      "layer { name: \"r\" type: \"Test.Record\" bottom: \"x\" top: \"y\" } "
      "layer { name: \"u\" type: \"Test.Unknown\" bottom: \"y\" top: \"z\" }");
  EXPECT_FALSE(model.loadFromText(parsed->node(), {}));
  EXPECT_EQ(0u, model.getLayerCount());
  EXPECT_EQ(nullptr, model.findTensor("x"));
  EXPECT_EQ(nullptr, model.getLayerParameter(0));
}

// Every setter of a model, each saying whether the model took the setting.
std::vector<std::function<bool()>> settersOf(NetModel& model) {
  return {[&] { return model.setInputShape("x", 1, 1, 1, 1); },
          [&] { return model.setInputShape(size_t{0}, 1, 1, 1, 1); },
          [&] { return model.addName("x"); },
          [&] { return model.setAlgorithmString("x"); },
          [&] { return model.setAlgorithmMode(1); },
          [&] { return model.setPresetAlgorithm(1); },
          [&] { return model.setReleaseLoadedWeights(1); }};
}

TEST(NetModel, SettersOfAModelSucceed) {
  NetModel model(modelOptions(X86_ARM));
  ASSERT_NE(nullptr, model.impl());
  const auto setters = settersOf(model);
  for (size_t i = 0; i < setters.size(); ++i) EXPECT_TRUE(setters[i]()) << i;
}

TEST(NetModel, EmptyModelRefusesEverything) {
  NetModelOptions tooMany = modelOptions(X86_ARM);
  tooMany.threadCount = 200;  // the kernel context refuses it
  NetModelOptions noBackend = modelOptions(OPENCL);
  for (const NetModelOptions& options : {tooMany, noBackend}) {
    NetModel model(options);
    EXPECT_EQ(nullptr, model.impl());
    auto parsed = parseText("layer { name: \"r\" type: \"Test.Record\" }");
    EXPECT_FALSE(model.loadFromText(parsed->node(), {}));
    EXPECT_FALSE(model.loadFromProtobuf(caffe::NetParameter(), caffe::NetParameter()));
    MemoryInputStream empty(nullptr, 0);
    EXPECT_FALSE(model.loadFromResources(empty, empty));
    const auto setters = settersOf(model);
    for (size_t i = 0; i < setters.size(); ++i) EXPECT_FALSE(setters[i]()) << i;
    EXPECT_EQ(0u, model.getLayerCount());
    EXPECT_EQ(nullptr, model.getLayerParameter(0));
    EXPECT_EQ(nullptr, model.findLayerParameter("r"));
    EXPECT_EQ(nullptr, model.findTensor("x"));
    EXPECT_EQ("", model.getAlgorithmString());
    Net net;
    EXPECT_EQ(0u, net.getDevice());  // no model yet
    EXPECT_FALSE(net.init(model));
    EXPECT_FALSE(net.prepare());
  }
}

TEST(NetModel, OutputsInPlaceAndSorted) {
  auto model = loadText(
      "input: \"x\" input_dim: 1 input_dim: 2 input_dim: 2 input_dim: 2 "
      "layer { name: \"r1\" type: \"Test.Record\" bottom: \"x\" top: \"h\" } "
      "layer { name: \"inplace\" type: \"Test.Record\" bottom: \"h\" top: \"h\" } "
      "layer { name: \"p\" type: \"Test.Record\" bottom: \"h\" top: \"prob\" } "
      "layer { name: \"b\" type: \"Test.Record\" bottom: \"h\" top: \"box\" }");
  ASSERT_NE(nullptr, model);
  NetModelImpl* impl = model->impl();
  ASSERT_EQ(2u, impl->outputs.size());
  EXPECT_EQ("box", impl->outputs[0]->name);
  EXPECT_EQ("prob", impl->outputs[1]->name);
  EXPECT_EQ(impl->layers[0]->tops[0], impl->layers[1]->tops[0]);  // one tensor "h"
  EXPECT_EQ(4u, impl->tensors.size());  // x, h, prob, box
}

// A model moved into another, by construction or by assignment, is the same
// model there; the one moved from holds none.
TEST(NetModel, MovedModelsKeepTheirLayers) {
  auto model = loadText(
      "input: \"x\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 "
      "layer { name: \"r\" type: \"Test.Record\" bottom: \"x\" top: \"y\" }");
  ASSERT_NE(nullptr, model);
  NetModelImpl* impl = model->impl();
  NetModel constructed(std::move(*model));
  EXPECT_EQ(nullptr, model->impl());
  EXPECT_EQ(impl, constructed.impl());
  NetModel assigned(modelOptions(X86_ARM));
  assigned = std::move(constructed);
  EXPECT_EQ(nullptr, constructed.impl());
  EXPECT_EQ(impl, assigned.impl());
  EXPECT_EQ(1u, assigned.getLayerCount());
  EXPECT_NE(nullptr, assigned.findTensor("y"));
}

TEST(NetModel, InputShapeOverrides) {
  mvr_test::registerTestLayers();
  NetModel model(modelOptions(X86_ARM));
  EXPECT_TRUE(model.setInputShape("y", 5, 6, 7, 8));
  EXPECT_TRUE(model.setInputShape(size_t{0}, 1, 2, 3, 4));
  EXPECT_TRUE(model.setInputShape(size_t{1}, 9, 9, 9, 9));  // "y" has a by-name override
  auto parsed = parseText(
      "input: \"x\" input: \"y\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 "
      "input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 "
      "layer { name: \"a\" type: \"Test.Add\" bottom: \"x\" bottom: \"y\" top: \"z\" }");
  ASSERT_TRUE(model.loadFromText(parsed->node(), {}));
  EXPECT_EQ((std::vector<size_t>{1, 2, 3, 4}), dimsOf(model.findTensor("x")));
  EXPECT_EQ((std::vector<size_t>{5, 6, 7, 8}), dimsOf(model.findTensor("y")));
  EXPECT_EQ((std::vector<size_t>{1, 2, 3, 4}), dimsOf(model.findTensor("z")));
  EXPECT_FALSE(model.loadFromText(parsed->node(), {}));  // a model loads once
}

const char* kWeightsNet =
    "input: \"x\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 "
    "layer { name: \"w10\" type: \"Test.Weights\" count: 10 } "
    "layer { name: \"w0\" type: \"Test.Weights\" count: 0 } "
    "layer { name: \"w6\" type: \"Test.Weights\" count: 6 }";

TEST(NetModel, Float16WeightsInOneSlicedPass) {
  const std::vector<float> v10 = mvr_test::seeded(10, 1), v6 = mvr_test::seeded(6, 2);
  auto model = loadText(kWeightsNet, {{"w10", v10}, {"w6", v6}}, X86_ARM, FLOAT16);
  ASSERT_NE(nullptr, model);
  std::vector<float> all = v10;
  all.insert(all.end(), v6.begin(), v6.end());
  std::vector<uint16_t> halves(16);
  mvr_convert_f32_to_f16(all.data(), halves.data(), 16);
  auto* p10 = static_cast<mvr_test::WeightedParameter*>(model->getLayerParameter(0));
  auto* p0 = static_cast<mvr_test::WeightedParameter*>(model->getLayerParameter(1));
  auto* p6 = static_cast<mvr_test::WeightedParameter*>(model->getLayerParameter(2));
  EXPECT_EQ(std::vector<uint16_t>(halves.begin(), halves.begin() + 10), p10->halves);
  EXPECT_EQ(0, p0->setWeightsCalls);
  EXPECT_EQ(std::vector<uint16_t>(halves.begin() + 10, halves.end()), p6->halves);
  EXPECT_EQ(FLOAT16, model->findTensor("x")->dataType());
}

// A half model converts the values of the weights message, one blob or
// several, as it does those of a map.
TEST(NetModel, Float16WeightsFromAMessage) {
  mvr_test::registerTestLayers();
  caffe::NetParameter net, weights;
  net.add_input("x");
  for (int d : {1, 3, 1, 1}) net.add_input_dim(d);
  auto* layer = net.add_layer();
  layer->set_name("sb");
  layer->set_type("Test.ScaleBias");
  layer->add_bottom("x");
  layer->add_top("y");
  const std::vector<float> w = mvr_test::seeded(6, 3);
  std::vector<uint16_t> halves(6);
  mvr_convert_f32_to_f16(w.data(), halves.data(), 6);
  for (const size_t blobs : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(blobs);
    weights.Clear();
    auto* given = weights.add_layer();
    given->set_name("sb");
    for (size_t b = 0; b < blobs; ++b) {
      auto* blob = given->add_blobs();
      for (size_t i = b * 6 / blobs; i < (b + 1) * 6 / blobs; ++i) blob->add_data(w[i]);
    }
    NetModel model(modelOptions(X86_ARM, FLOAT16));
    ASSERT_TRUE(model.loadFromProtobuf(net, weights));
    auto* p = static_cast<mvr_test::WeightedParameter*>(model.getLayerParameter(0));
    EXPECT_EQ(halves, p->halves);
  }
}

TEST(NetModel, WeightCountsMustMatch) {
  const std::vector<float> v10 = mvr_test::seeded(10, 1), v6 = mvr_test::seeded(6, 2);
  mvr_test::registerTestLayers();
  auto parsed = parseText(kWeightsNet);
  const WeightMap bad[] = {
      {{"w10", v10}},                                       // w6 missing
      {{"w10", v10}, {"w6", v10}},                          // w6 too long
      {{"w10", std::vector<float>(9)}, {"w6", v6}},         // w10 too short
  };
  for (const WeightMap& weights : bad) {
    NetModel model(modelOptions(X86_ARM));
    EXPECT_FALSE(model.loadFromText(parsed->node(), weights));
  }
}

// Every layer whose weights take their size from its input's shape checks
// them against the weights the load was given before reserving any memory
// for them: a description can declare billions of channels.
TEST(NetModel, DeclaredWeightsBeyondTheGivenAreRefusedBeforeReserving) {
  const size_t c = size_t{1} << 24;
  struct Case {
    const char* layer;
    size_t needed;
  } cases[] = {
      {"type: \"Scale\"", c},
      {"type: \"Scale\" scale_param { bias_term: true }", 2 * c},
      {"type: \"BatchNorm\"", 2 * c + 1},
      {"type: \"BN\"", 2 * c},
      {"type: \"InstanceNorm\" instance_norm_param { affine: true }", 2 * c},
      {"type: \"PReLU\"", c},
      {"type: \"ZXYBN\"", 4 * c},
      {"type: \"Convolution\" convolution_param { num_output: 1 kernel_size: 1 }", c + 1},
      {"type: \"InnerProduct\" inner_product_param { num_output: 1 }", c + 1},
      // Shaped by its own settings, not by the input.
      {"type: \"Parameter\" parameter_param { channel: 16777216 height: 1 width: 1 }", c},
  };
  mvr_test::registerTestLayers();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.layer);
    const std::string text = "input: \"x\" input_dim: 1 input_dim: " + std::to_string(c) +
                             " input_dim: 1 input_dim: 1\nlayer { name: \"l\" bottom: \"x\" top: \"y\" " +
                             k.layer + " }";
    auto parsed = parseText(text);
    NetModel model(modelOptions(X86_ARM));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(model.loadFromText(parsed->node(), {{"l", std::vector<float>(8, 0.5f)}}));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos,
              log.find("Weights given for l are fewer than its shape needs: " + std::to_string(k.needed)))
        << log;
  }
}

// The named tensors of a net run on seeded inputs, with the fuzzer's
// weights (w0 ... w7 of 0 ... 7 values) and, for a layer named l, lWeights
// seeded values; false when it does not load, prepare or run.
bool runNamed(const std::string& text, const std::vector<std::string>& names, std::vector<std::vector<float>>& values,
              size_t lWeights = 0) {
  WeightMap weights;
  for (size_t n = 0; n < 8; ++n) weights["w" + std::to_string(n)] = std::vector<float>(n, 0.5f);
  if (lWeights != 0) weights["l"] = mvr_test::seeded(lWeights, 9);
  mvr_test::registerTestLayers();
  NetModel model(modelOptions(X86_ARM));
  auto parsed = parseText(text);
  if (!model.loadFromText(parsed->node(), weights)) return false;
  Net net;
  if (!net.init(model) || !net.prepare()) return false;
  for (NamedTensor* input : net.getInputTensors()) {
    const std::vector<float> v = mvr_test::seeded(input->elementCount(), 5);
    input->setFloatMemoryData(v.data());
  }
  try {
    net.forward();
  } catch (const check_error&) {
    return false;
  }
  values.clear();
  for (const std::string& name : names) {
    NamedTensor* t = net.getTensorByName(name);
    if (t == nullptr) return false;
    values.emplace_back(t->elementCount(), 0.0f);
    if (!values.back().empty()) t->getFloatMemoryData(values.back().data());
  }
  return true;
}

// Every one-layer net of the model-load seeds, written in place (each top
// named as each of its bottoms in turn): the load refuses it, or every top
// holds what it holds out of place, bit for bit. Twelve layer types computed
// other values in place of their first bottom, two of them reading or
// writing out of bounds (NNUpsample, HeatMap2Coord); ten more in place of
// one bottom or another (the image of BilinearSample and of the bilateral
// slices, the guide of the adaptive one, the features or regions of five
// region layers, the image PriorBox takes its size from).
TEST(NetModel, ALayerWrittenInPlaceIsRefusedOrComputesTheSame) {
  const std::string dir = std::string(DZ_TEST_DATA_DIR) + "/../mvrwrapper/fuzz/corpus/netmodel/";
  DIR* listing = opendir(dir.c_str());
  ASSERT_NE(nullptr, listing) << dir;
  std::vector<std::string> names;
  while (const dirent* e = readdir(listing)) names.push_back(e->d_name);
  closedir(listing);
  std::sort(names.begin(), names.end());
  int compared = 0, refused = 0;
  for (const std::string& name : names) {
    std::ifstream file(dir + name, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string seed = bytes.str();
    // Text seeds start with an even byte (the fuzzer's switch); one layer.
    if (seed.empty() || (seed[0] & 1) != 0) continue;
    const std::string text = seed.substr(1);
    const size_t layer = text.find("layer");
    if (layer == std::string::npos || text.find("layer", layer + 1) != std::string::npos) continue;
    const std::vector<dz_test::InPlaceVariant> variants = dz_test::inPlaceVariants(text);
    if (variants.empty()) continue;
    const std::vector<std::string> topNames = dz_test::topNames(text);
    SCOPED_TRACE(name);
    std::vector<std::vector<float>> apart;
    testing::internal::CaptureStderr();
    bool ranApart = runNamed(text, topNames, apart);
    const std::string log = testing::internal::GetCapturedStderr();
    // The recurrent seeds weigh more than the fuzzer gives: the load says how
    // much a layer named l needs, and the net runs again with that much.
    const std::string needs = "Weights given for l are fewer than its shape needs: ";
    const size_t at = log.find(needs);
    const size_t lWeights = at == std::string::npos ? 0 : std::strtoull(log.c_str() + at + needs.size(), nullptr, 10);
    if (!ranApart && lWeights != 0 && lWeights <= (1u << 16)) {
      testing::internal::CaptureStderr();
      ranApart = runNamed(text, topNames, apart, lWeights);
      testing::internal::GetCapturedStderr();
    }
    if (!ranApart) continue;
    for (const dz_test::InPlaceVariant& v : variants) {
      SCOPED_TRACE(v.label);
      std::vector<std::vector<float>> together;
      testing::internal::CaptureStderr();
      const bool ranTogether = runNamed(v.text, v.tops, together, lWeights);
      testing::internal::GetCapturedStderr();
      if (!ranTogether) {
        ++refused;
        continue;
      }
      ++compared;
      for (size_t k = 0; k < topNames.size(); ++k) {
        SCOPED_TRACE("top " + std::to_string(k));
        ASSERT_EQ(apart[k].size(), together[k].size());
        EXPECT_EQ(0, std::memcmp(apart[k].data(), together[k].data(), apart[k].size() * sizeof(float)));
      }
    }
  }
  // The walk must reach the seeds: some 40 layer types run both ways.
  EXPECT_GE(compared + refused, 40);
  EXPECT_GE(compared, 20);
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
