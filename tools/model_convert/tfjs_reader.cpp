/*
 * Parses a TensorFlow.js graph model into nodes and float weight tensors, refusing with
 * ConvertError whatever it can't represent. ReadTfjsGraph walks the topology first, turning each
 * node's attributes into TfAttr values through ReadAttr, and then the weights manifest. For each
 * manifest group it joins the shards into one byte string, which ReadWeight consumes in manifest
 * order by moving a shared offset. The JSON helpers take a description of the place being read, so
 * that an error names the node or weight at fault.
 */
#include "tfjs_reader.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "mvr_convert.h"

namespace model_convert {

using nlohmann::json;

namespace {

// Element counts above this are refused: no network of this library carries a
// single weight of more than 2^28 values.
constexpr int64_t kMaxElements = int64_t{1} << 28;

[[noreturn]] void Fail(const std::string& what) { throw ConvertError(what); }

// The key is tested first because indexing a const json object with an absent key is undefined
// behaviour, not an exception. The result refers into `object` and must not outlive it.
const json& Member(const json& object, const char* key, const std::string& where) {
  if (!object.is_object() || !object.contains(key)) Fail(where + ": missing \"" + key + "\"");
  return object[key];
}

std::string StringOf(const json& v, const std::string& where) {
  if (!v.is_string()) Fail(where + ": not a string");
  return v.get<std::string>();
}

// Integers of protobuf JSON come as decimal strings (64-bit) or numbers.
int64_t IntOf(const json& v, const std::string& where) {
  // A number written with a fraction or exponent, such as 3.0, is parsed as floating point and
  // refused.
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    // Eighteen digits at most stay below 10^18, which fits int64_t, so the loop below can't
    // overflow. An empty string and a lone "-" both stop here, which also makes s[0] valid at the
    // return.
    if (i == s.size() || s.size() - i > 18) Fail(where + ": bad integer \"" + s + "\"");
    int64_t value = 0;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') Fail(where + ": bad integer \"" + s + "\"");
      value = value * 10 + (s[i] - '0');
    }
    return s[0] == '-' ? -value : value;
  }
  Fail(where + ": not an integer");
}

// A single "i" or "s" and the entries of a "list" go into the same vectors, so a scalar reads back
// as a list of one. The has_ flags tell an empty list from an absent one. Kinds other than these
// are ignored and leave the attribute present but without a value.
TfAttr ReadAttr(const json& a, const std::string& where) {
  TfAttr out;
  if (!a.is_object()) Fail(where + ": attribute is not an object");
  if (a.contains("i")) {
    out.ints.push_back(IntOf(a["i"], where));
    out.has_int = true;
  }
  if (a.contains("b")) {
    if (!a["b"].is_boolean()) Fail(where + ": b is not a boolean");
    out.boolean = a["b"].get<bool>();
    out.has_bool = true;
  }
  if (a.contains("s")) {
    // Protobuf's JSON form writes bytes fields in base64, so an operator's string attribute has to
    // be decoded before it can be compared with plain text.
    out.strings.push_back(DecodeBase64(StringOf(a["s"], where)));
    out.has_string = true;
  }
  if (a.contains("list")) {
    const json& list = a["list"];
    if (!list.is_object()) Fail(where + ": list is not an object");
    if (list.contains("i")) {
      if (!list["i"].is_array()) Fail(where + ": list.i is not an array");
      for (const json& v : list["i"]) out.ints.push_back(IntOf(v, where));
      out.has_int = true;
    }
    if (list.contains("s")) {
      if (!list["s"].is_array()) Fail(where + ": list.s is not an array");
      for (const json& v : list["s"]) out.strings.push_back(DecodeBase64(StringOf(v, where)));
      out.has_string = true;
    }
  }
  return out;
}

std::vector<int64_t> ReadShape(const json& shape, const std::string& where, int64_t* count) {
  if (!shape.is_array() || shape.size() > 8) Fail(where + ": shape is not an array of at most 8 sides");
  std::vector<int64_t> dims;
  // An empty shape is a scalar and counts as one element; a side of 0 makes the count 0.
  int64_t n = 1;
  for (const json& d : shape) {
    const int64_t side = IntOf(d, where);
    if (side < 0 || side > kMaxElements) Fail(where + ": bad side " + std::to_string(side));
    dims.push_back(side);
    n *= side;  // both factors <= 2^28 after the check below, so no overflow
    if (n > kMaxElements) Fail(where + ": shape holds more than 2^28 elements");
  }
  *count = n;
  return dims;
}

float HalfToFloat(uint16_t h) {
  float f;
  mvr_convert_f16_to_f32(&h, &f, 1);
  return f;
}

// One weight of the manifest, decoded from `bytes` at `*offset`.
TfTensor ReadWeight(const json& spec, const std::string& bytes, size_t* offset) {
  // The name is read before the rest so that later errors can carry it.
  const std::string name = StringOf(Member(spec, "name", "weight"), "weight name");
  const std::string where = "weight \"" + name + "\"";
  int64_t count = 0;
  TfTensor t;
  t.shape = ReadShape(Member(spec, "shape", where), where, &count);
  const std::string dtype = StringOf(Member(spec, "dtype", where), where);
  if (dtype != "float32" && dtype != "int32") Fail(where + ": unsupported dtype \"" + dtype + "\"");
  t.is_int = dtype == "int32";

  std::string qtype;
  double scale = 1.0, min = 0.0;
  if (spec.contains("quantization")) {
    const json& q = spec["quantization"];
    qtype = StringOf(Member(q, "dtype", where), where);
    if (qtype == "uint8" || qtype == "uint16") {
      const json& s = Member(q, "scale", where);
      const json& m = Member(q, "min", where);
      if (!s.is_number() || !m.is_number()) Fail(where + ": quantization scale/min not numbers");
      scale = s.get<double>();
      min = m.get<double>();
    } else if (qtype != "float16" || t.is_int) {
      // Half floats are accepted for float32 weights only; the two integer codings serve int32
      // weights as well.
      Fail(where + ": unsupported quantization \"" + qtype + "\"");
    }
  }
  // Bytes stored per element: 4 unquantized, 1 for uint8, 2 for uint16 and float16.
  const size_t width = qtype.empty() ? 4 : (qtype == "uint8" ? 1 : 2);
  const uint64_t need = static_cast<uint64_t>(count) * width;
  // The subtraction can't wrap, because the offset starts at 0 and moves only by amounts that
  // passed this check. Testing before the resize also keeps a false shape from allocating more
  // than the shard can fill.
  if (need > bytes.size() - *offset) {
    Fail(where + ": shard too short (" + std::to_string(need) + " bytes needed at offset " +
         std::to_string(*offset) + ", " + std::to_string(bytes.size()) + " available)");
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + *offset;
  t.values.resize(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    float v;
    if (qtype.empty()) {
      if (t.is_int) {
        int32_t k;
        // Copied with memcpy because a weight may start at any byte: after a uint8 weight of 3
        // elements the next one begins at offset 3, where a direct int32_t or float read would be
        // misaligned.
        std::memcpy(&k, p + 4 * i, 4);
        v = static_cast<float>(k);
      } else {
        std::memcpy(&v, p + 4 * i, 4);
      }
    } else if (qtype == "float16") {
      uint16_t h;
      std::memcpy(&h, p + 2 * i, 2);
      v = HalfToFloat(h);
    } else {
      // The stored integer q stands for q * scale + min: with scale 0.5 and min -10, q = 30 gives
      // 5. Two-byte values have the low byte first, so bytes 0x34 0x12 make 0x1234.
      uint32_t q = p[width * i];
      if (width == 2) q |= static_cast<uint32_t>(p[2 * i + 1]) << 8;
      v = static_cast<float>(q * scale + min);
    }
    t.values[static_cast<size_t>(i)] = v;
  }
  *offset += need;
  return t;
}

}  // namespace

const TfAttr* TfNode::attr(const std::string& key) const {
  auto it = attrs.find(key);
  return it == attrs.end() ? nullptr : &it->second;
}

// The fallback covers an absent attribute or one with no string kind. A list of none or several
// strings is refused, not cut down to its first.
std::string TfNode::stringAttr(const std::string& key, const std::string& fallback) const {
  const TfAttr* a = attr(key);
  if (a == nullptr || !a->has_string) return fallback;
  if (a->strings.size() != 1) Fail("node \"" + name + "\": attribute " + key + " is not one string");
  return a->strings[0];
}

// An absent attribute and an empty list both give an empty vector; callers that must tell them
// apart need attr().
std::vector<int64_t> TfNode::intsAttr(const std::string& key) const {
  const TfAttr* a = attr(key);
  return a == nullptr ? std::vector<int64_t>{} : a->ints;
}

// Scans the nodes in order, so each call is linear in the graph's size. The pointer refers into
// `nodes` and is invalidated if that vector reallocates.
const TfNode* TfGraph::find(const std::string& name) const {
  for (const TfNode& n : nodes) {
    if (n.name == name) return &n;
  }
  return nullptr;
}

std::string DecodeBase64(const std::string& text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) Fail("bad base64 \"" + text + "\": length not a multiple of 4");
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  size_t pad = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // Padding may fill only the last two places, and the pad test below refuses a letter that
      // follows it, as in "Zg=A".
      if (i + 2 < text.size()) Fail("bad base64 \"" + text + "\": padding inside");
      ++pad;
      continue;
    }
    const size_t v = kAlphabet.find(c);
    if (v == std::string::npos || pad > 0) Fail("bad base64 \"" + text + "\"");
    // Each letter adds 6 bits and a byte leaves once 8 are waiting. For "Zg==", Z = 25 and g = 32
    // give 25 * 64 + 32 = 1632 in 12 bits; shifted right by 4 that is 102, the letter f. Older
    // bits that run off the top of acc have already been written out.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

TfGraph ReadTfjsGraph(const std::string& model_json,
                      const std::function<std::string(const std::string&)>& read_shard) {
  // With exceptions turned off, a syntax error yields a discarded value, which the next line
  // reports as a ConvertError.
  const json doc = json::parse(model_json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) Fail("model.json is not a JSON object");
  if (doc.contains("format") && doc["format"] != "graph-model") {
    Fail("model.json: format is not \"graph-model\"");
  }
  TfGraph graph;
  const json& topology = Member(doc, "modelTopology", "model.json");
  const json& nodes = Member(topology, "node", "modelTopology");
  if (!nodes.is_array()) Fail("modelTopology.node is not an array");
  std::set<std::string> names;
  for (const json& n : nodes) {
    TfNode node;
    node.name = StringOf(Member(n, "name", "node"), "node name");
    const std::string where = "node \"" + node.name + "\"";
    node.op = StringOf(Member(n, "op", where), where);
    // Inputs refer to nodes by name and find() returns the first match, so a second node of the
    // same name could never be reached.
    if (!names.insert(node.name).second) Fail(where + ": duplicate name");
    if (n.contains("input")) {
      if (!n["input"].is_array()) Fail(where + ": input is not an array");
      for (const json& in : n["input"]) {
        std::string s = StringOf(in, where);
        // A leading "^" marks a control dependency, which orders execution but carries no tensor.
        // Keeping it would shift the positions of the data inputs.
        if (!s.empty() && s[0] == '^') continue;
        // "name:0" is output 0 of "name"; other outputs do not occur in the
        // ops this reader accepts.
        const size_t colon = s.rfind(':');
        if (colon != std::string::npos) {
          if (s.substr(colon + 1) != "0") Fail(where + ": input \"" + s + "\" is not output 0");
          s.resize(colon);
        }
        node.inputs.push_back(s);
      }
    }
    if (n.contains("attr")) {
      const json& attrs = n["attr"];
      if (!attrs.is_object()) Fail(where + ": attr is not an object");
      for (auto it = attrs.begin(); it != attrs.end(); ++it) {
        if (it.key() == "shape" && node.op == "Placeholder") {
          const json& shape = Member(it.value(), "shape", where);
          if (shape.contains("dim")) {
            const json& dims = shape["dim"];
            if (!dims.is_array() || dims.size() > 8) Fail(where + ": bad placeholder shape");
            for (const json& d : dims) {
              // A side without a size is recorded as -1, the value TensorFlow uses for an unknown
              // side such as the batch.
              const int64_t side = d.contains("size") ? IntOf(d["size"], where) : -1;
              if (side < -1 || side > kMaxElements) Fail(where + ": bad placeholder side");
              node.placeholder_shape.push_back(side);
            }
          }
          continue;
        }
        if (it.key() == "value" || it.key() == "dtype" || it.key() == "T" || it.key() == "Tshape" ||
            it.key() == "Tpaddings") {
          continue;  // types and constant tensors: the weights carry them
        }
        node.attrs[it.key()] = ReadAttr(it.value(), where + " attribute " + it.key());
      }
    }
    graph.nodes.push_back(std::move(node));
  }

  const json& manifest = Member(doc, "weightsManifest", "model.json");
  if (!manifest.is_array()) Fail("weightsManifest is not an array");
  for (const json& group : manifest) {
    const json& paths = Member(group, "paths", "weightsManifest group");
    const json& weights = Member(group, "weights", "weightsManifest group");
    if (!paths.is_array() || !weights.is_array()) Fail("weightsManifest group: paths/weights not arrays");
    std::string bytes;
    // Shards are joined before any weight is read, because a weight may begin in one shard and end
    // in the next.
    for (const json& p : paths) bytes += read_shard(StringOf(p, "weightsManifest path"));
    size_t offset = 0;
    for (const json& w : weights) {
      const std::string name = StringOf(Member(w, "name", "weight"), "weight name");
      TfTensor t = ReadWeight(w, bytes, &offset);
      if (!graph.weights.emplace(name, std::move(t)).second) Fail("weight \"" + name + "\": duplicate");
    }
    // Bytes left over mean that the manifest and the shards disagree, in which case weights
    // already decoded may have come from the wrong positions.
    if (offset != bytes.size()) {
      Fail("weightsManifest group: shards hold " + std::to_string(bytes.size()) + " bytes, manifest " +
           std::to_string(offset));
    }
  }
  return graph;
}

std::string ReadWholeFile(const std::string& path, const std::string& hint) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ConvertError("cannot read " + path + (hint.empty() ? "" : ": " + hint));
  // One copy through the stream buffer: the weight shards run to megabytes,
  // and a character at a time took seconds in the unoptimised test build.
  std::ostringstream bytes;
  // For an empty file this insertion sets the failbit of `bytes`, not of `in`, and the result is
  // an empty string without an error.
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace model_convert
