// Test kit for the model converter: writes small TF.js graph models (model.json
// text and one weight shard) and evaluates such graphs in double precision with
// TF's own semantics (NHWC, "SAME" padding split before/after), as the
// reference the converted networks are checked against.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tfjs_kit {

struct Weight {
  std::string name;
  std::vector<int64_t> shape;
  std::vector<double> values;
  std::string dtype = "float32";  // or "int32"
  std::string quantization = "";  // "", "float16" or "uint8"
};

class GraphWriter {
 public:
  GraphWriter& Input(const std::string& name, int h, int w, int c);
  // attrs: protobuf-JSON attribute objects, strings given plainly (they are
  // base64-encoded here).
  GraphWriter& Node(const std::string& name, const std::string& op, const std::vector<std::string>& inputs,
                    const nlohmann::json& attrs = nlohmann::json::object());
  GraphWriter& Add(const Weight& w);
  // Convenience: a _FusedConv2D / DepthwiseConv2dNative / MaxPool node.
  GraphWriter& Conv(const std::string& name, const std::string& input, const std::string& filter,
                    const std::vector<std::string>& extra, int stride, const std::string& padding,
                    const std::vector<std::string>& fused);
  GraphWriter& Depthwise(const std::string& name, const std::string& input, const std::string& filter, int stride,
                         const std::string& padding);
  GraphWriter& MaxPool(const std::string& name, const std::string& input, int k, int s, const std::string& padding);

  std::string Json() const;
  std::string Shard() const;
  const nlohmann::json& nodes() const { return nodes_; }
  const std::vector<Weight>& weights() const { return weights_; }

 private:
  nlohmann::json nodes_ = nlohmann::json::array();
  std::vector<Weight> weights_;
};

// Random weight of a fixed seed, scaled by `scale`.
Weight RandomWeight(const std::string& name, const std::vector<int64_t>& shape, uint32_t seed, double scale);

std::string Base64(const std::string& bytes);

// The whole file, or "" where it cannot be read (a model the set-up did not
// fetch, a note that is not there).
std::string ReadFileOrEmpty(const std::string& path);

// NHWC tensor of one image.
struct Tensor {
  int h = 0, w = 0, c = 0;
  std::vector<double> v;
  double& at(int y, int x, int k) { return v[(static_cast<size_t>(y) * w + x) * c + k]; }
  double at(int y, int x, int k) const { return v[(static_cast<size_t>(y) * w + x) * c + k]; }
};

// Evaluates the graph written by `writer` from `input` up to `output`.
Tensor Evaluate(const GraphWriter& writer, const Tensor& input, const std::string& output);

}  // namespace tfjs_kit
