/*
 * Builds small nets in memory, loads them step by step and runs them, so that a thrown check_error
 * reaches a test as a plain status number. Text and message nets differ only in their build step;
 * both then go through loadWith, which shapes, infers, binds weights and prepares in a fixed
 * order. The loaded model goes to preparedNet when it should run, or to prepareStatus when a
 * refusal is expected. On a prepared net, setInput, forwardStatus and readTensor are called in
 * that order and find tensors by name.
 */
#include "layer_harness.h"

#include <gtest/gtest.h>

#include <random>

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/netmodel_impl.h"
#include "mvrwrapper/prototxt.h"
#include "test_layers.h"

namespace mvr_test {

using namespace hpc::mvrwrapper;

namespace {

// An input the map does not name keeps its declared shape. Dims must hold one to four entries,
// since the default branch reads four.
void shapeInputs(NetModelImpl& impl, const std::map<std::string, Dims>& inputs) {
  for (ModelTensor* t : impl.inputs) {
    const auto it = inputs.find(t->name);
    if (it == inputs.end()) continue;
    const Dims& d = it->second;
    switch (d.size()) {
      case 1: t->reshape(d[0]); break;
      case 2: t->reshape(d[0], d[1]); break;
      case 3: t->reshape(d[0], d[1], d[2]); break;
      default: t->reshape(d[0], d[1], d[2], d[3]);
    }
  }
}

// A build that returns false gives status -1, a check_error gives its own status, and other
// exceptions pass through. The model stays in the result after a refusal.
template <class Build>
Loaded loadWith(Build build, const std::map<std::string, Dims>& inputs, const WeightMap& weights, int type) {
  registerTestLayers();
  Loaded out;
  NetModelOptions options;
  options.dataType = type;
  out.model = std::make_unique<NetModel>(options);
  NetModelImpl* impl = out.model->impl();
  try {
    if (!build(*impl)) {
      out.status = -1;
      return out;
    }
    impl->applyInputShapes();
    // Comes after the declared shapes are applied and before inference, so that inference sees the
    // test's dims and not the placeholder ones.
    shapeInputs(*impl, inputs);
    impl->inferAllShapes();
    // Without weights given, shapes and weight counts are what is asked for.
    if (!weights.empty() && !impl->bindWeightsFromMap(weights)) {
      out.status = -1;
      return out;
    }
    impl->prepareAll();
    impl->collectOutputs();
  } catch (const check_error& e) {
    out.status = e.status();
  }
  return out;
}

}  // namespace

LayerParameter* Loaded::layer(size_t i) const { return model->getLayerParameter(i); }

Dims Loaded::topDims(const std::string& name) const {
  const ModelTensor* t = model->findTensor(name);
  // An unknown name gives empty dims, which compare unequal to a real expected shape.
  return t == nullptr ? Dims{} : dimsOf(*t);
}

Loaded loadNet(const std::string& text, const std::map<std::string, Dims>& inputs, const WeightMap& weights,
               int type) {
  auto parsed = std::make_shared<PrototxtMap>();
  MemoryInputStream stream(text.data(), text.size());
  EXPECT_TRUE(parsePrototxt(*parsed, stream)) << text;
  // The node holds a raw pointer into parsed, which is enough because loadWith calls the lambda
  // before it returns.
  return loadWith([&](NetModelImpl& impl) { return impl.buildFromText(PrototxtNode(parsed.get())); }, inputs,
                  weights, type);
}

Loaded loadMessage(const caffe::LayerParameter& layer, const std::map<std::string, Dims>& inputs,
                   const WeightMap& weights, int type) {
  caffe::NetParameter net;
  for (const auto& in : inputs) {
    // Inputs are added in the map's name order, whatever order the layer lists its bottoms in.
    net.add_input(in.first);
    for (int k = 0; k < 4; ++k) net.add_input_dim(1);
  }
  *net.add_layer() = layer;
  return loadWith([&](NetModelImpl& impl) { return impl.buildFromProtobuf(net); }, inputs, weights, type);
}

std::string declareInputs(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names)
    s += "input: \"" + n + "\" input_shape { dim: 1 dim: 1 dim: 1 dim: 1 }\n";
  return s;
}

Dims dimsOf(const Tensor& t) {
  Dims d;
  // The rank comes from the descriptor, so {3, 4} stays different from {3, 4, 1, 1}.
  for (size_t i = 0; i < t.desc.ndims; ++i) d.push_back(t.dim(static_cast<int>(i)));
  return d;
}

std::unique_ptr<Net> preparedNet(NetModel& model) {
  auto net = std::make_unique<Net>();
  if (!net->init(model) || !net->prepare()) {
    ADD_FAILURE() << "net init or prepare failed";
    return nullptr;
  }
  return net;
}

int prepareStatus(NetModel& model) {
  NetImpl impl;
  if (!impl.init(model.impl())) return -1;
  // NetImpl::prepare logs and swallows the status; run its steps to see it.
  try {
    for (SubNet* s : impl.subnets) s->reshapeAll();
    for (SubNet* s : impl.subnets) s->checkAll();
  } catch (const check_error& e) {
    return e.status();
  }
  return 0;
}

void setInput(Net& net, const std::string& name, const std::vector<float>& values) {
  NamedTensor* t = net.getTensorByName(name);
  // A failed ASSERT leaves only this helper; the calling test goes on with the tensor unwritten.
  ASSERT_NE(nullptr, t) << name;
  ASSERT_EQ(t->elementCount(), values.size()) << name;
  t->setFloatMemoryData(values.data());
}

std::vector<float> readTensor(Net& net, const std::string& name) {
  NamedTensor* t = net.getTensorByName(name);
  if (t == nullptr) {
    ADD_FAILURE() << name;
    return {};
  }
  std::vector<float> v(t->elementCount());
  t->getFloatMemoryData(v.data());
  return v;
}

int forwardStatus(Net& net) {
  try {
    net.forward();
  } catch (const check_error& e) {
    return e.status();
  }
  return 0;
}

std::vector<float> seededValues(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<float> v(n);
  // The remainder 0..2000 becomes -1 to 1 in steps of 0.001: a draw of 2500 leaves 499, then -501,
  // then -0.501. The cast to int comes before the subtraction, which would wrap in unsigned
  // arithmetic.
  for (float& x : v) x = static_cast<float>(static_cast<int>(rng() % 2001) - 1000) / 1000.0f;
  return v;
}

}  // namespace mvr_test
