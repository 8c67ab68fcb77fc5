// Table-driven shape checks and one-layer runs shared by the layer tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "layer_harness.h"
#include "mvrwrapper/frame.h"

namespace mvr_test {

using hpc::mvrwrapper::FLOAT32;
using hpc::mvrwrapper::Layer;
using hpc::mvrwrapper::Net;

struct ShapeCase {
  const char* layer;  // body of the one layer: type, bottoms "a" ("b", "c"), tops, settings
  std::map<std::string, Dims> inputs;
  int status;  // 0, or the refusal's status
  Dims top;    // dims of top "t" when status is 0
};

inline std::string oneLayerNet(const ShapeCase& c) {
  std::vector<std::string> names;
  for (const auto& in : c.inputs) names.push_back(in.first);
  return declareInputs(names) + "layer { name: \"l\" " + c.layer + " }";
}

inline void expectShapes(const std::vector<ShapeCase>& cases) {
  for (const ShapeCase& c : cases) {
    const Loaded loaded = loadNet(oneLayerNet(c), c.inputs);
    EXPECT_EQ(c.status, loaded.status) << c.layer;
    if (c.status == 0 && loaded.status == 0) {
      EXPECT_EQ(c.top, loaded.topDims("t")) << c.layer;
    }
  }
}

// One layer named "l" with bottom "a" and top "t" run on seeded input.
struct OneLayerRun {
  Loaded loaded;
  std::unique_ptr<Net> net;
  std::vector<float> input;
  bool ok = false;
};

inline OneLayerRun runOne(const std::string& layer, const Dims& in, unsigned seed, int type = FLOAT32) {
  OneLayerRun r;
  r.loaded = loadNet(declareInputs({"a"}) + "layer { name: \"l\" " + layer + " }", {{"a", in}},
                               {}, type);
  EXPECT_EQ(0, r.loaded.status) << layer;
  if (r.loaded.status != 0) return r;
  r.net = preparedNet(*r.loaded.model);
  if (r.net == nullptr) return r;
  size_t n = 1;
  for (size_t d : in) n *= d;
  r.input = seededValues(n, seed);
  setInput(*r.net, "a", r.input);
  r.ok = true;
  return r;
}

// One layer "l" over the named inputs, each filled with seeded values.
struct LayerRun {
  Loaded loaded;
  std::unique_ptr<Net> net;
  std::map<std::string, std::vector<float>> in;
  bool ok = false;
  const float* data(const std::string& name) const { return in.at(name).data(); }
};

inline LayerRun runLayer(const std::string& layer, const std::map<std::string, Dims>& inputs, unsigned seed,
                         const hpc::mvrwrapper::WeightMap& weights = {}) {
  LayerRun r;
  std::vector<std::string> names;
  for (const auto& i : inputs) names.push_back(i.first);
  r.loaded = loadNet(declareInputs(names) + "layer { name: \"l\" " + layer + " }", inputs, weights);
  EXPECT_EQ(0, r.loaded.status) << layer;
  if (r.loaded.status != 0) return r;
  r.net = preparedNet(*r.loaded.model);
  if (r.net == nullptr) return r;
  for (const auto& i : inputs) {
    size_t n = 1;
    for (size_t d : i.second) n *= d;
    r.in[i.first] = seededValues(n, seed++);
    setInput(*r.net, i.first, r.in[i.first]);
  }
  r.ok = true;
  return r;
}

inline Layer* layerOf(Net& net) { return net.getLayerByName("l"); }

}  // namespace mvr_test
