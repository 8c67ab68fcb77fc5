// One convolution-family layer with arbitrary text settings, through the
// whole calling order: load, init, prepare, forward. Byte 0 picks the layer
// type and the algorithm settings, bytes 1 to 4 the input shape (and the
// per-position kernel planes of a local convolution); the rest is the body
// of the layer's settings map. Weights of the count the layer asks for are
// made up. Kernel statuses are allowed; crashes, leaks and sanitizer
// reports are not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/x86_arm/cpumodel.h"

using namespace hpc::mvrwrapper;

namespace {

constexpr size_t kMaxTensorBytes = size_t{1} << 22;

struct Type {
  const char* name;
  const char* settings;
};

const Type kTypes[] = {{"Convolution", "convolution_param"},
                       {"ReflectionPadConvolution", "convolution_param"},
                       {"Deconvolution", "convolution_param"},
                       {"Localconvolution", "convolution_param"},
                       {"InnerProduct", "inner_product_param"}};

bool parse(const std::string& text, PrototxtMap& map) {
  MemoryInputStream stream(text.data(), text.size());
  return parsePrototxt(map, stream);
}

// What the description asks for, from a shaping pass: the weight count (0
// when it cannot be shaped) and the largest tensor. No weights are given, so
// the shaping stops at the weights (as a load without enough of them does)
// before it reserves memory for them: a description alone asked for 21 GB
// here. The tensors are checked here too, before the real load: with the
// algorithms timed, loading runs the layer several times, and a pad of 3330
// on a 16 x 16 input took longer than the fuzzer's timeout there.
struct Demand {
  size_t weights = 0;
  size_t largestTensorBytes = 0;
};

Demand demandOf(const PrototxtMap& description) {
  NetModelOptions options;
  X86ARMModel model(options);
  Demand demand;
  try {
    if (model.buildFromText(PrototxtNode(&description))) {
      model.noteGivenWeights(WeightMap{});
      model.applyInputShapes();
      model.inferAllShapes();
    }
  } catch (const check_error&) {
  } catch (const insufficient_memory&) {
  }
  for (LayerParameter* p : model.layers) demand.weights += p->weightByteSize();
  for (ModelTensor* t : model.tensors) demand.largestTensorBytes = std::max(demand.largestTensorBytes, t->byteSize());
  model.release();
  return demand;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const Type& type = kTypes[(data[0] & 7) % 5];
  const int n = 1 + (data[1] & 1), c = 1 + (data[1] >> 1) % 8, h = 1 + data[2] % 16, w = 1 + data[3] % 16;
  std::string text = "input: \"data\" input_dim: " + std::to_string(n) + " input_dim: " + std::to_string(c) +
                     " input_dim: " + std::to_string(h) + " input_dim: " + std::to_string(w) + "\n";
  if (std::string(type.name) == "Localconvolution")
    text += "input: \"k\" input_dim: 1 input_dim: " + std::to_string(1 + data[4] % 26) +
            " input_dim: " + std::to_string(h) + " input_dim: " + std::to_string(w) + "\n";
  text += std::string("layer { name: \"l\" type: \"") + type.name + "\" bottom: \"data\" ";
  if (std::string(type.name) == "Localconvolution") text += "bottom: \"k\" ";
  text += std::string("top: \"out\" ") + type.settings + " { ";
  text.append(reinterpret_cast<const char*>(data + 5), size - 5);
  text += " } }\n";
  PrototxtMap description;
  if (!parse(text, description)) return 0;
  const Demand demand = demandOf(description);
  const size_t count = demand.weights;
  if (count * sizeof(float) > kMaxTensorBytes || demand.largestTensorBytes > kMaxTensorBytes) return 0;

  NetModel model(NetModelOptions{});
  const int modes[] = {0, 8, 4, 0};
  model.setAlgorithmMode(modes[(data[0] >> 3) & 3]);
  model.setPresetAlgorithm((data[0] >> 5) == 0 ? -1 : (data[0] >> 5) + 1);
  WeightMap weights;
  if (count != 0) weights["l"] = std::vector<float>(count, 0.25f);
  if (!model.loadFromText(PrototxtNode(&description), weights)) return 0;
  for (ModelTensor* t : model.impl()->tensors)
    if (t->byteSize() > kMaxTensorBytes) return 0;
  Net net;
  if (!net.init(model) || !net.prepare()) return 0;
  for (NamedTensor* input : net.getInputTensors()) input->zeroMemory();
  try {
    net.forward();
  } catch (const check_error&) {
  }
  return 0;
}
