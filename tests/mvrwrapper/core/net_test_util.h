// Shared pieces of the network tests: text descriptions parsed into a tree,
// seeded weights, and a model made and loaded through the public calls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/prototxt.h"
#include "test_layers.h"

namespace mvr_test {

struct ParsedText {
  hpc::mvrwrapper::PrototxtMap map;
  hpc::mvrwrapper::PrototxtNode node() const { return hpc::mvrwrapper::PrototxtNode(&map); }
};

inline std::unique_ptr<ParsedText> parseText(const std::string& text) {
  auto parsed = std::make_unique<ParsedText>();
  hpc::mvrwrapper::MemoryInputStream stream(text.data(), text.size());
  EXPECT_TRUE(hpc::mvrwrapper::parsePrototxt(parsed->map, stream)) << text;
  return parsed;
}

// Values of order one from a fixed seed.
inline std::vector<float> seeded(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<float> v(n);
  for (float& x : v) x = static_cast<float>(static_cast<int>(rng() % 2001) - 1000) / 1000.0f;
  return v;
}

inline hpc::mvrwrapper::NetModelOptions modelOptions(unsigned device, int type = hpc::mvrwrapper::FLOAT32) {
  hpc::mvrwrapper::NetModelOptions o;
  o.device = device;
  o.dataType = type;
  return o;
}

// A model of `device` loaded from the text with the weights; null (with a
// test failure) when the load fails.
inline std::unique_ptr<hpc::mvrwrapper::NetModel> loadText(
    const std::string& text, const hpc::mvrwrapper::WeightMap& weights = {},
    unsigned device = hpc::mvrwrapper::X86_ARM, int type = hpc::mvrwrapper::FLOAT32) {
  registerTestLayers();
  auto model = std::make_unique<hpc::mvrwrapper::NetModel>(modelOptions(device, type));
  auto parsed = parseText(text);
  if (!model->loadFromText(parsed->node(), weights)) {
    ADD_FAILURE() << "load failed:\n" << text;
    return nullptr;
  }
  return model;
}

}  // namespace mvr_test
