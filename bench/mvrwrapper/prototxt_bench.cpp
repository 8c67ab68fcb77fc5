// Text description reader throughput on a generated 2 MB description
// (layers with nested parameter blocks, quoted names, comments).
#include <string>

#include "dz_bench.h"
#include "mvrwrapper/prototxt.h"

namespace {

const std::string& description() {
  static const std::string text = [] {
    std::string t = "name: \"generated\"\ninput: \"data\"\ninput_dim: 1\ninput_dim: 3\ninput_dim: 224\ninput_dim: 224\n";
    for (int i = 0; t.size() < 2u * 1024 * 1024; ++i) {
      const std::string n = std::to_string(i);
      t += "# block " + n + "\nlayer {\n  name: \"conv" + n + "\"\n  type: \"Convolution\"\n  bottom: \"blob" + n +
           "\"\n  top: \"blob" + std::to_string(i + 1) +
           "\"\n  convolution_param {\n    num_output: 64\n    kernel_size: 3\n    pad: 1\n    stride: 1\n"
           "    bias_term: true\n    weight_filler { type: \"msra\" std: 0.01 }\n  }\n}\n";
    }
    return t;
  }();
  return text;
}

void BM_parse_prototxt_2MB(benchmark::State& state) {
  const std::string& text = description();
  for (auto _ : state) {
    hpc::mvrwrapper::MemoryInputStream stream(text.data(), text.size());
    hpc::mvrwrapper::PrototxtMap map;
    if (!hpc::mvrwrapper::parsePrototxt(map, stream)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(map);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_parse_prototxt_2MB)->Unit(benchmark::kMillisecond);
