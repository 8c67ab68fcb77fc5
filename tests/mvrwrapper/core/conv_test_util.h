// Shared pieces of the convolution-family tests: one-layer networks written
// as text and as messages, loaded with chosen algorithm settings, run once.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/prototxt.h"

namespace mvr_test {

struct ModelSettings {
  int mode = 0;  // fixed order unless a test asks for another
  int preset = -1;
  int release = 1;
  std::string algorithmString;
  int type = hpc::mvrwrapper::FLOAT32;
  int threads = 1;
};

inline void applySettings(hpc::mvrwrapper::NetModel& model, const ModelSettings& s) {
  model.setAlgorithmMode(s.mode);
  model.setPresetAlgorithm(s.preset);
  model.setReleaseLoadedWeights(s.release);
  if (!s.algorithmString.empty()) model.setAlgorithmString(s.algorithmString);
}

inline hpc::mvrwrapper::NetModelOptions cpuOptions(int type, int threads = 1) {
  hpc::mvrwrapper::NetModelOptions o;
  o.dataType = type;
  o.threadCount = threads;
  return o;
}

// Null when the load fails (no test failure: refusals are tested too).
inline std::unique_ptr<hpc::mvrwrapper::NetModel> loadTextModel(const std::string& text,
                                                                const hpc::mvrwrapper::WeightMap& weights,
                                                                const ModelSettings& s = {}) {
  auto model = std::make_unique<hpc::mvrwrapper::NetModel>(cpuOptions(s.type, s.threads));
  applySettings(*model, s);
  hpc::mvrwrapper::PrototxtMap map;
  hpc::mvrwrapper::MemoryInputStream stream(text.data(), text.size());
  if (!hpc::mvrwrapper::parsePrototxt(map, stream)) {
    ADD_FAILURE() << "syntax:\n" << text;
    return nullptr;
  }
  if (!model->loadFromText(hpc::mvrwrapper::PrototxtNode(&map), weights)) return nullptr;
  return model;
}

inline std::unique_ptr<hpc::mvrwrapper::NetModel> loadMessageModel(const caffe::NetParameter& structure,
                                                                   const caffe::NetParameter& weights,
                                                                   const ModelSettings& s = {}) {
  auto model = std::make_unique<hpc::mvrwrapper::NetModel>(cpuOptions(s.type));
  applySettings(*model, s);
  if (!model->loadFromProtobuf(structure, weights)) return nullptr;
  return model;
}

// Values of order one from a fixed seed.
inline std::vector<float> seededValues(size_t n, unsigned seed, float scale = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-scale, scale);
  std::vector<float> v(n);
  for (float& x : v) x = u(rng);
  return v;
}

// Runs the model's net once with the inputs (by name) and returns the
// named output; empty when preparation or the forward fails.
inline std::vector<float> runOnce(hpc::mvrwrapper::NetModel& model,
                                  const std::vector<std::pair<std::string, std::vector<float>>>& inputs,
                                  const std::string& output) {
  hpc::mvrwrapper::Net net;
  if (!net.init(model) || !net.prepare()) return {};
  for (const auto& in : inputs) {
    hpc::mvrwrapper::NamedTensor* t = net.getTensorByName(in.first);
    EXPECT_NE(nullptr, t);
    EXPECT_EQ(in.second.size(), t->elementCount());
    t->setFloatMemoryData(in.second.data());
  }
  try {
    net.forward();
  } catch (const hpc::mvrwrapper::check_error&) {
    return {};
  }
  hpc::mvrwrapper::NamedTensor* out = net.getTensorByName(output);
  std::vector<float> result(out->elementCount());
  out->getFloatMemoryData(result.data());
  return result;
}

// Output "out" of the model of `text` on `threads` threads, run once on
// input "x" by a net with memory reuse, which folds layers into their
// writers (`folded`), and by one without, which folds none (`plain`);
// `inspect(net, reuse)` sees each net after its forward. Empty outputs when
// the model does not load or a net does not prepare.
struct FoldRuns {
  std::vector<float> folded, plain;
};
template <class Inspect>
FoldRuns runFoldedAndPlain(const std::string& text, const hpc::mvrwrapper::WeightMap& weights,
                           int threads, const std::vector<float>& x, Inspect inspect) {
  FoldRuns runs;
  ModelSettings s;
  s.threads = threads;
  auto model = loadTextModel(text, weights, s);
  if (model == nullptr) return runs;
  for (const bool reuse : {true, false}) {
    hpc::mvrwrapper::Net net;
    net.setMemoryReuse(reuse);
    if (!net.init(*model) || !net.prepare()) continue;
    net.getTensorByName("x")->setFloatMemoryData(x.data());
    net.forward();
    auto* out = net.getTensorByName("out");
    std::vector<float>& result = reuse ? runs.folded : runs.plain;
    result.resize(out->elementCount());
    out->getFloatMemoryData(result.data());
    inspect(net, reuse);
  }
  return runs;
}

// Layers written as text: a 1x1 stride-1 convolution `name` with a bias,
// from `bottom` to `top` with `out` outputs; any other layer's fields.
inline std::string conv1x1Text(const std::string& name, const std::string& bottom,
                               const std::string& top, int out) {
  return "layer { name: \"" + name + "\" type: \"Convolution\" bottom: \"" + bottom + "\" top: \"" +
         top + "\" convolution_param { num_output: " + std::to_string(out) +
         " kernel_size: 1 stride: 1 pad: 0 bias_term: true } }\n";
}
inline std::string layerText(const std::string& text) { return "layer { " + text + " }\n"; }

inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Each value within 1e-4 of the sum of magnitudes that made it (bias
// included): the tile-transform algorithms round differently.
inline void expectNearReference(const std::vector<float>& got, const std::vector<double>& ref,
                                const std::vector<double>& magnitude, const std::string& what) {
  ASSERT_EQ(ref.size(), got.size()) << what;
  size_t bad = 0;
  for (size_t i = 0; i < ref.size(); ++i)
    if (!(std::fabs(got[i] - ref[i]) <= 1e-4 * magnitude[i] + 1e-12) && bad++ < 3)
      ADD_FAILURE() << what << " at " << i << ": " << got[i] << " vs " << ref[i];
}

}  // namespace mvr_test
