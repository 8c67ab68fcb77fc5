// One small network on the CPU backend from a text description: inputs
// written by name, outputs read by name.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/prototxt.h"

namespace mvr_test {

// "input" lines for (name, N, C, H, W).
inline std::string inputLines(const std::vector<std::pair<std::string, std::array<size_t, 4>>>& inputs) {
  std::string text;
  for (const auto& in : inputs) {
    text += "input: \"" + in.first + "\"\n";
    for (size_t d : in.second) text += "input_dim: " + std::to_string(d) + "\n";
  }
  return text;
}

// A model loaded from text; null when the load fails.
inline std::unique_ptr<hpc::mvrwrapper::NetModel> tryLoad(const std::string& text,
                                                          int dataType = hpc::mvrwrapper::FLOAT32) {
  hpc::mvrwrapper::PrototxtMap map;
  hpc::mvrwrapper::MemoryInputStream stream(text.data(), text.size());
  EXPECT_TRUE(hpc::mvrwrapper::parsePrototxt(map, stream)) << text;
  hpc::mvrwrapper::NetModelOptions options;
  options.dataType = dataType;
  auto model = std::make_unique<hpc::mvrwrapper::NetModel>(options);
  if (!model->loadFromText(hpc::mvrwrapper::PrototxtNode(&map), {})) return nullptr;
  return model;
}

inline std::array<size_t, 4> dimsOf(const hpc::mvrwrapper::Tensor& t) {
  return {t.dim(0), t.dim(1), t.dim(2), t.dim(3)};
}

class LayerNet {
 public:
  // Loads and prepares; false (with the failing step) otherwise.
  bool build(const std::string& text, int dataType = hpc::mvrwrapper::FLOAT32) {
    model = tryLoad(text, dataType);
    if (model == nullptr) return false;
    net = std::make_unique<hpc::mvrwrapper::Net>();
    return net->init(*model) && net->prepare();
  }
  void set(const std::string& name, const std::vector<float>& values) {
    hpc::mvrwrapper::NamedTensor* t = net->getTensorByName(name);
    ASSERT_NE(nullptr, t) << name;
    ASSERT_EQ(t->elementCount(), values.size()) << name;
    t->setFloatMemoryData(values.data());
  }
  std::vector<float> get(const std::string& name) const {
    hpc::mvrwrapper::NamedTensor* t = net->getTensorByName(name);
    EXPECT_NE(nullptr, t) << name;
    if (t == nullptr) return {};
    std::vector<float> out(t->elementCount());
    if (!out.empty()) t->getFloatMemoryData(out.data());
    return out;
  }
  hpc::mvrwrapper::NamedTensor* tensor(const std::string& name) const { return net->getTensorByName(name); }

  std::unique_ptr<hpc::mvrwrapper::NetModel> model;
  std::unique_ptr<hpc::mvrwrapper::Net> net;
};

}  // namespace mvr_test
