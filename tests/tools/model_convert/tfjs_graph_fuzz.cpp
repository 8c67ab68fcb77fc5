// libFuzzer target: model.json text and shard bytes (split at the first zero
// byte) through the TF.js reader and the converter. Every refusal must be a
// ConvertError; crashes, hangs and sanitizer reports are faults.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "graph_convert.h"
#include "tfjs_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(data, 0, size);
  const size_t json_size = zero != nullptr ? static_cast<const uint8_t*>(zero) - data : size;
  const std::string json(text, json_size);
  const std::string shard = json_size < size ? std::string(text + json_size + 1, size - json_size - 1) : "";
  try {
    const model_convert::TfGraph graph =
        model_convert::ReadTfjsGraph(json, [&](const std::string&) { return shard; });
    model_convert::ConvertOptions options;
    options.height = options.width = 16;
    options.channels = 3;
    options.reverse_input_channels = true;
    for (const model_convert::TfNode& n : graph.nodes) {
      if (n.op != "Const" && n.op != "Placeholder") options.outputs = {{n.name, "out"}};
    }
    if (!options.outputs.empty()) model_convert::ConvertGraph(graph, options);
  } catch (const model_convert::ConvertError&) {
  }
  return 0;
}
