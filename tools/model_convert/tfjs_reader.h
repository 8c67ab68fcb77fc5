// Reader of TF.js graph models: the graph of model.json and the weights of
// its manifest, read back to back over the concatenated shards. Both are
// outside data: every size, count and shape is checked before use and every
// refusal throws ConvertError with a message naming what was wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace model_convert {

class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TfTensor {
  std::vector<int64_t> shape;
  std::vector<float> values;  // int32 weights are kept as exact floats too
  bool is_int = false;
  int64_t count() const { return static_cast<int64_t>(values.size()); }
};

// Attributes of a node, decoded from their protobuf-JSON form.
struct TfAttr {
  std::vector<int64_t> ints;          // "list": {"i": [...]}, or a single "i"
  std::vector<std::string> strings;   // "list": {"s": [...]} or a single "s", base64-decoded
  bool has_int = false, has_string = false;
  bool has_bool = false, boolean = false;  // a single "b"
};

struct TfNode {
  std::string name, op;
  std::vector<std::string> inputs;  // control inputs ("^name") are dropped
  std::map<std::string, TfAttr> attrs;
  std::vector<int64_t> placeholder_shape;  // "shape" attribute of a Placeholder (-1 unknown)

  const TfAttr* attr(const std::string& key) const;
  std::string stringAttr(const std::string& key, const std::string& fallback) const;
  std::vector<int64_t> intsAttr(const std::string& key) const;
};

struct TfGraph {
  std::vector<TfNode> nodes;
  std::map<std::string, TfTensor> weights;
  const TfNode* find(const std::string& name) const;
};

// Strict base64 (standard alphabet, length a multiple of 4, "=" only as the
// last one or two characters); anything else throws.
std::string DecodeBase64(const std::string& text);

// `read_shard` returns the bytes of one path of the manifest (throwing when it
// cannot). Refuses: JSON that is not a graph model, unknown weight types,
// shapes whose element count overflows, shards shorter or longer than the
// manifest says, duplicate weight or node names, malformed attributes.
TfGraph ReadTfjsGraph(const std::string& model_json,
                      const std::function<std::string(const std::string&)>& read_shard);

// The whole file at `path`; throws ConvertError "cannot read <path>", with
// ": <hint>" after it when a hint is given, when the file cannot be opened.
std::string ReadWholeFile(const std::string& path, const std::string& hint = "");

}  // namespace model_convert
