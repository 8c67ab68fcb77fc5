// Net overhead: a 200-layer chain of copy layers on 1x8x8x8 tensors run by
// Net::forward against the same 200 bare copies between two buffers; and
// the bytes the memory planner reserves for a generated branching net
// against the sum of its activations (reported as counters of one run).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "mvr_memory.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/x86_arm/layer_creator_registry.h"

namespace {

using namespace hpc::mvrwrapper;

constexpr int kLayers = 200;
constexpr size_t kCount = 8 * 8 * 8;

class CopyExecutor : public Executor {
 public:
  void forward() override {
    if (in.size() == 1) {
      std::memcpy(out, in[0], n * sizeof(float));
      return;
    }
    for (size_t i = 0; i < n; ++i) out[i] = in[0][i] + in[1][i];
  }
  std::vector<const float*> in;
  float* out = nullptr;
  size_t n = 0;
};

// One bottom: a copy; two: their sum.
class CopyLayer : public Layer {
 public:
  Executor* createExecutor(Executor* existing) override {
    auto* e = existing != nullptr ? static_cast<CopyExecutor*>(existing) : new CopyExecutor();
    e->in.clear();
    for (Tensor* b : bottoms) e->in.push_back(static_cast<const float*>(b->getDataPtr()));
    e->out = static_cast<float*>(tops[0]->getDataPtr());
    e->n = tops[0]->elementCount();
    return e;
  }
};

void registerBenchLayers() {
  static const bool done = registerLayerCreator(
      getLayerCreatorRegistry(), "Bench.Copy", [] { return static_cast<Layer*>(new CopyLayer()); },
      [] { return new LayerParameter(); }, 0);
  (void)done;
}

struct LoadedNet {
  std::unique_ptr<NetModel> model;
  std::unique_ptr<Net> net;
  PrototxtMap description;
};

std::unique_ptr<LoadedNet> load(const std::string& text) {
  registerBenchLayers();
  auto loaded = std::make_unique<LoadedNet>();
  MemoryInputStream stream(text.data(), text.size());
  if (!parsePrototxt(loaded->description, stream)) std::abort();
  loaded->model = std::make_unique<NetModel>(NetModelOptions());
  if (!loaded->model->loadFromText(PrototxtNode(&loaded->description), {})) std::abort();
  loaded->net = std::make_unique<Net>();
  if (!loaded->net->init(*loaded->model) || !loaded->net->prepare()) std::abort();
  return loaded;
}

std::string chain() {
  std::string text = "input: \"t0\" input_dim: 1 input_dim: 8 input_dim: 8 input_dim: 8\n";
  for (int i = 0; i < kLayers; ++i)
    text += "layer { name: \"l" + std::to_string(i) + "\" type: \"Bench.Copy\" bottom: \"t" +
            std::to_string(i) + "\" top: \"t" + std::to_string(i + 1) + "\" }\n";
  return text;
}

void NetChain(benchmark::State& state) {
  auto loaded = load(chain());
  std::vector<float> in(kCount, 1.0f);
  loaded->net->getInputTensors()[0]->setFloatMemoryData(in.data());
  for (auto _ : state) loaded->net->forward();
}

// Two 64-byte-aligned buffers, as the planner gives the chain.
void BareCopies(benchmark::State& state) {
  void* blocks[2] = {nullptr, nullptr};
  if (!uniARMMalloc(&blocks[0], kCount * sizeof(float)) || !uniARMMalloc(&blocks[1], kCount * sizeof(float)))
    std::abort();
  float* a = static_cast<float*>(blocks[0]);
  float* b = static_cast<float*>(blocks[1]);
  std::fill(a, a + kCount, 1.0f);
  // A size known only at run time, as the layers' is: the compiler would
  // otherwise expand a constant-size copy inline.
  volatile size_t bytesAtRunTime = kCount * sizeof(float);
  const size_t bytes = bytesAtRunTime;
  for (auto _ : state) {
    for (int i = 0; i < kLayers; ++i) {
      float* src = (i & 1) != 0 ? b : a;
      float* dst = (i & 1) != 0 ? a : b;
      std::memcpy(dst, src, bytes);
      benchmark::DoNotOptimize(dst);
    }
  }
  uniARMFree(a);
  uniARMFree(b);
}

DZ_BENCH_PAIR("net_forward/chain200_1x8x8x8", NetChain, BareCopies);

// 40 blocks: x -> two branches of one and two copies -> their sum; the
// channel count cycles so tensors differ in size.
void PlannedBytes(benchmark::State& state) {
  std::string text = "input: \"x0\" input_dim: 1 input_dim: 8 input_dim: 16 input_dim: 16\n";
  for (int i = 0; i < 40; ++i) {
    const std::string x = "x" + std::to_string(i), n = std::to_string(i);
    text += "layer { name: \"a" + n + "\" type: \"Bench.Copy\" bottom: \"" + x + "\" top: \"a" + n + "\" }\n";
    text += "layer { name: \"b" + n + "\" type: \"Bench.Copy\" bottom: \"" + x + "\" top: \"b" + n + "\" }\n";
    text += "layer { name: \"c" + n + "\" type: \"Bench.Copy\" bottom: \"b" + n + "\" top: \"c" + n + "\" }\n";
    text += "layer { name: \"s" + n + "\" type: \"Bench.Copy\" bottom: \"a" + n + "\" bottom: \"c" + n +
            "\" top: \"x" + std::to_string(i + 1) + "\" }\n";
  }
  auto loaded = load(text);
  double planned = 0, activations = 0;
  for (Memory* m : loaded->net->impl()->ownedMemories) planned += static_cast<double>(m->capacity());
  for (const auto& entry : loaded->net->impl()->tensors)
    activations += static_cast<double>(entry.second->byteSize());
  for (auto _ : state) loaded->net->forward();
  state.counters["planned_bytes"] = planned;
  state.counters["activation_bytes"] = activations;
  state.counters["planned_over_activations"] = planned / activations;
}

BENCHMARK(PlannedBytes)->Name("net_plan/branching40:bytes")->Unit(benchmark::kMicrosecond);

}  // namespace
