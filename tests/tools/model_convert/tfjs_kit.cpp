/*
 * Builds tiny TF.js models in memory and works out, in double precision, what they should compute.
 * The writer's calls append nodes and weights; the JSON text and the shard bytes are then produced
 * from that one weight list, so the two agree in order and size. Weights are rounded on entry to
 * what their storage format can hold, which lets the reference evaluation use the same numbers a
 * reader gets back from the shard. Evaluation starts at the wanted output, recurses through input
 * names to the fed placeholder and keeps each finished tensor for reuse.
 */
#include "tfjs_kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>

#include "mvr_convert.h"
#include "tfjs_reader.h"

namespace tfjs_kit {

using nlohmann::json;

// Packs three bytes into 24 bits and emits four 6-bit digits, then pads the tail with '='. "Man"
// gives "TWFu", the single byte "M" gives "TQ==" and an empty string gives an empty string.
std::string Base64(const std::string& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Testing i + 2 < size, not i < size - 2, keeps the unsigned arithmetic from wrapping for inputs
  // under two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts matter: where char is signed, a byte from 0x80 up would otherwise
    // sign-extend and spill ones into the other bytes' bits.
    const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out.push_back(a[(v >> k) & 63]);
  }
  if (i < bytes.size()) {
    // One or two bytes are left here. Missing low bits stay zero, and the third digit is real only
    // when a second byte exists.
    uint32_t v = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
    out.push_back(a[(v >> 18) & 63]);
    out.push_back(a[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? a[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

namespace {

// Protobuf's JSON form writes 64-bit integers as decimal strings, so {1, 2} becomes {"list": {"i":
// ["1", "2"]}}. IntsOf in the evaluator undoes this.
json Ints(const std::vector<int>& v) {
  json list = json::array();
  for (int x : v) list.push_back(std::to_string(x));
  return json{{"list", {{"i", list}}}};
}

json Str(const std::string& s) { return json{{"s", Base64(s)}}; }

}  // namespace

GraphWriter& GraphWriter::Input(const std::string& name, int h, int w, int c) {
  json dims = json::array();
  // The leading -1 is the batch size, left open as TF does for an unknown dimension.
  for (int d : {-1, h, w, c}) dims.push_back({{"size", std::to_string(d)}});
  nodes_.push_back({{"name", name}, {"op", "Placeholder"}, {"attr", {{"shape", {{"shape", {{"dim", dims}}}}}, {"dtype", {{"type", "DT_FLOAT"}}}}}});
  return *this;
}

GraphWriter& GraphWriter::Node(const std::string& name, const std::string& op, const std::vector<std::string>& inputs,
                               const json& attrs) {
  // Only top-level string attributes are encoded. Objects pass through untouched, so strings
  // nested inside them, such as the fused op names in Conv, must already be base64 when they
  // arrive.
  json a = json::object();
  for (auto it = attrs.begin(); it != attrs.end(); ++it) {
    if (it.value().is_string()) {
      a[it.key()] = Str(it.value().get<std::string>());
    } else {
      a[it.key()] = it.value();
    }
  }
  nodes_.push_back({{"name", name}, {"op", op}, {"input", inputs}, {"attr", a}});
  return *this;
}

// Keeps a copy of the weight whose values have been through the declared quantization, and adds
// the Const node that lets other nodes name it.
GraphWriter& GraphWriter::Add(const Weight& w) {
  Weight stored = w;
  // A round trip through half precision leaves the stored value equal to what a reader decodes, so
  // rounding is not mistaken for a conversion error.
  if (w.quantization == "float16") {
    for (double& v : stored.values) {
      const float f = static_cast<float>(v);
      uint16_t h;
      float back;
      mvr_convert_f32_to_f16(&f, &h, 1);
      mvr_convert_f16_to_f32(&h, &back, 1);
      v = back;
    }
  }
  if (w.quantization == "uint8") {
    const double lo = *std::min_element(w.values.begin(), w.values.end());
    const double hi = *std::max_element(w.values.begin(), w.values.end());
    // Snaps to the nearest of 256 evenly spaced levels between the smallest and largest value.
    // With lo 0 and hi 510 the step is 2, so 101.4 lands on level 51 and is stored as 102.
    for (double& v : stored.values) v = lo + std::round((v - lo) / ((hi - lo) / 255.0)) * ((hi - lo) / 255.0);
  }
  weights_.push_back(stored);
  nodes_.push_back({{"name", w.name}, {"op", "Const"}, {"attr", {{"dtype", {{"type", "DT_FLOAT"}}}}}});
  return *this;
}

GraphWriter& GraphWriter::Conv(const std::string& name, const std::string& input, const std::string& filter,
                               const std::vector<std::string>& extra, int stride, const std::string& padding,
                               const std::vector<std::string>& fused) {
  std::vector<std::string> inputs = {input, filter};
  // Input order is fixed: data, filter, then the extras, which the evaluator reads as bias at
  // index 2 and Prelu slopes at index 3.
  inputs.insert(inputs.end(), extra.begin(), extra.end());
  json f = json::array();
  for (const std::string& s : fused) f.push_back(Base64(s));
  json attrs = {{"strides", Ints({1, stride, stride, 1})}, {"padding", padding},
                {"dilations", Ints({1, 1, 1, 1})}, {"data_format", "NHWC"}};
  if (!fused.empty()) {
    attrs["fused_ops"] = {{"list", {{"s", f}}}};
    attrs["num_args"] = {{"i", std::to_string(extra.size() - 1)}};
  }
  // An empty fused list selects the plain op, which carries neither fused_ops nor a bias.
  return Node(name, fused.empty() ? "Conv2D" : "_FusedConv2D", inputs, attrs);
}

GraphWriter& GraphWriter::Depthwise(const std::string& name, const std::string& input, const std::string& filter,
                                    int stride, const std::string& padding) {
  return Node(name, "DepthwiseConv2dNative", {input, filter},
              {{"strides", Ints({1, stride, stride, 1})}, {"padding", padding}, {"dilations", Ints({1, 1, 1, 1})}});
}

GraphWriter& GraphWriter::MaxPool(const std::string& name, const std::string& input, int k, int s,
                                  const std::string& padding) {
  return Node(name, "MaxPool", {input},
              {{"ksize", Ints({1, k, k, 1})}, {"strides", Ints({1, s, s, 1})}, {"padding", padding}});
}

// The manifest lists weights in the order they were added. No offsets are written, so a reader
// finds each weight by summing the sizes before it, and Shard must walk the same list in the same
// order.
std::string GraphWriter::Json() const {
  json ws = json::array();
  for (const Weight& w : weights_) {
    json e = {{"name", w.name}, {"shape", w.shape}, {"dtype", w.dtype}};
    if (w.quantization == "float16") e["quantization"] = {{"dtype", "float16"}, {"original_dtype", "float32"}};
    if (w.quantization == "uint8") {
      const double lo = *std::min_element(w.values.begin(), w.values.end());
      const double hi = *std::max_element(w.values.begin(), w.values.end());
      // Minimum and step are derived from the stored values by the same formulas as in Add and
      // Shard; a change to one has to be made in all three.
      e["quantization"] = {{"dtype", "uint8"}, {"min", lo}, {"scale", (hi - lo) / 255.0}};
    }
    ws.push_back(e);
  }
  json doc = {{"format", "graph-model"},
              {"modelTopology", {{"node", nodes_}}},
              {"weightsManifest", json::array({{{"paths", {"group1-shard1of1.bin"}}, {"weights", ws}}})}};
  return doc.dump();
}

// Concatenates the raw values with no gaps, in host byte order: 4 bytes for int32 and plain
// floats, 2 for float16, 1 for uint8. Ten plain floats followed by ten float16 values take 60
// bytes.
std::string GraphWriter::Shard() const {
  std::string out;
  for (const Weight& w : weights_) {
    for (double v : w.values) {
      if (w.dtype == "int32") {
        const int32_t k = static_cast<int32_t>(v);
        out.append(reinterpret_cast<const char*>(&k), 4);
      } else if (w.quantization == "float16") {
        const float f = static_cast<float>(v);
        uint16_t h;
        mvr_convert_f32_to_f16(&f, &h, 1);
        out.append(reinterpret_cast<const char*>(&h), 2);
      } else if (w.quantization == "uint8") {
        const double lo = *std::min_element(w.values.begin(), w.values.end());
        const double hi = *std::max_element(w.values.begin(), w.values.end());
        out.push_back(static_cast<char>(std::lround((v - lo) / ((hi - lo) / 255.0))));  // exact for stored values
      } else {
        const float f = static_cast<float>(v);
        out.append(reinterpret_cast<const char*>(&f), 4);
      }
    }
  }
  return out;
}

// The mt19937 sequence is fixed by the C++ standard, and taking a remainder avoids
// library-dependent distributions, so one seed gives the same weight everywhere. An empty shape
// yields one value, a scalar.
Weight RandomWeight(const std::string& name, const std::vector<int64_t>& shape, uint32_t seed, double scale) {
  std::mt19937 rng(seed);
  Weight w{name, shape, {}};
  int64_t n = 1;
  for (int64_t d : shape) n *= d;
  for (int64_t i = 0; i < n; ++i) {
    // The remainder runs from 0 to 20000, mapped to -1..1 in steps of 0.0001 before scaling: 15000
    // with scale 2 gives 1.0.
    w.values.push_back(scale * (static_cast<double>(rng() % 20001) / 10000.0 - 1.0));
    w.values.back() = static_cast<float>(w.values.back());  // what a float32 shard holds
  }
  return w;
}

namespace {

// Evaluates by name with memoization. It holds a reference to the writer and pointers into its
// weight list, so the writer must outlive it and stay unchanged meanwhile.
struct Evaluator {
  const GraphWriter& g;
  std::map<std::string, Tensor> done;
  std::map<std::string, const Weight*> weights;

  // Linear search; with duplicate names the first node wins.
  const json& NodeOf(const std::string& name) const {
    for (const json& n : g.nodes()) {
      if (n["name"] == name) return n;
    }
    throw std::runtime_error("no node " + name);
  }
  static std::vector<int> IntsOf(const json& n, const char* key) {
    std::vector<int> v;
    for (const json& s : n["attr"][key]["list"]["i"]) v.push_back(std::stoi(s.get<std::string>()));
    return v;
  }
  static std::string Decode(const std::string& b64) {
    static const std::string a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : b64) {
      if (c == '=') break;
      acc = (acc << 6) | static_cast<uint32_t>(a.find(c));
      bits += 6;
      // Emits a byte once eight bits have gathered; the decrement inside the shift leaves the rest
      // for the next one. For "TQ==" the 12 bits are 1232, and 1232 >> 4 is 77, "M".
      if (bits >= 8) out.push_back(static_cast<char>((acc >> (bits -= 8)) & 0xFF));
    }
    return out;
  }

  // TF padding of one axis: output size and the padding before.
  static void Pad(const std::string& padding, int in, int k, int s, int* out, int* before) {
    // SAME gives ceil(in / s) outputs, and an odd padding total puts the extra cell after. For in
    // 4, k 3, s 2: out 2, total 1, before 0. VALID gives 1 output there.
    if (padding == "SAME") {
      *out = (in + s - 1) / s;
      *before = std::max((*out - 1) * s + k - in, 0) / 2;
    } else {
      *out = (in - k) / s + 1;
      *before = 0;
    }
  }

  // The filter is laid out height, width, in, out. The depthwise branch has one output per input
  // channel, so it expects a last filter dimension of 1.
  Tensor Conv(const Tensor& x, const Weight& f, int s, const std::string& padding, bool depthwise) {
    const int kh = static_cast<int>(f.shape[0]), kw = static_cast<int>(f.shape[1]);
    const int ci = static_cast<int>(f.shape[2]), m = static_cast<int>(f.shape[3]);
    const int co = depthwise ? ci : m;
    Tensor y;
    int ph, pw;
    Pad(padding, x.h, kh, s, &y.h, &ph);
    Pad(padding, x.w, kw, s, &y.w, &pw);
    y.c = co;
    y.v.assign(static_cast<size_t>(y.h) * y.w * co, 0.0);
    for (int oy = 0; oy < y.h; ++oy)
      for (int ox = 0; ox < y.w; ++ox)
        for (int o = 0; o < co; ++o) {
          double acc = 0.0;
          for (int ky = 0; ky < kh; ++ky)
            for (int kx = 0; kx < kw; ++kx) {
              const int iy = oy * s - ph + ky, ix = ox * s - pw + kx;
              // Skipping cells outside the image is the same as padding it with zeros.
              if (iy < 0 || ix < 0 || iy >= x.h || ix >= x.w) continue;
              if (depthwise) {
                acc += x.at(iy, ix, o) * f.values[(static_cast<size_t>(ky) * kw + kx) * ci + o];
              } else {
                for (int i = 0; i < ci; ++i)
                  acc += x.at(iy, ix, i) * f.values[((static_cast<size_t>(ky) * kw + kx) * ci + i) * m + o];
              }
            }
          y.at(oy, ox, o) = acc;
        }
    return y;
  }

  // Inputs are evaluated recursively, so the graph must be free of cycles. Returned references
  // stay valid while later results are added, because std::map does not move its elements on
  // insertion.
  const Tensor& Eval(const std::string& name) {
    auto it = done.find(name);
    if (it != done.end()) return it->second;
    const json& n = NodeOf(name);
    const std::string op = n["op"];
    std::vector<std::string> in = n.value("input", std::vector<std::string>{});
    Tensor y;
    auto attr_s = [&](const char* k) { return Decode(n["attr"][k]["s"].get<std::string>()); };
    if (op == "_FusedConv2D" || op == "Conv2D" || op == "DepthwiseConv2dNative") {
      y = Conv(Eval(in[0]), *weights.at(in[1]), IntsOf(n, "strides")[1], attr_s("padding"),
               op == "DepthwiseConv2dNative");
      std::vector<std::string> fused;
      if (n["attr"].contains("fused_ops"))
        for (const json& s : n["attr"]["fused_ops"]["list"]["s"]) fused.push_back(Decode(s.get<std::string>()));
      for (size_t i = 0; i < y.v.size(); ++i) {
        // Channels vary fastest in NHWC, so the flat index modulo the channel count is the
        // channel.
        const int c = static_cast<int>(i % y.c);
        // Bias comes before the activation; swapping them would change the result wherever the
        // bias moves a value across zero.
        if (!fused.empty()) y.v[i] += weights.at(in[2])->values[c];
        if (fused.size() == 2 && fused[1] == "Relu") y.v[i] = std::max(y.v[i], 0.0);
        if (fused.size() == 2 && fused[1] == "Prelu" && y.v[i] < 0) y.v[i] *= weights.at(in[3])->values[c];
      }
    } else if (op == "Pad") {
      const Tensor& x = Eval(in[0]);
      const Weight& p = *weights.at(in[1]);
      // Padding is read as (before, after) pairs for N, H, W, C, so entry 7 is the number of
      // channels added at the end. With 8 channels and entry 7 equal to 8, channels 8 to 15 stay
      // zero.
      y = Tensor{x.h, x.w, x.c + static_cast<int>(p.values[7]), {}};
      y.v.assign(static_cast<size_t>(y.h) * y.w * y.c, 0.0);
      for (int yy = 0; yy < x.h; ++yy)
        for (int xx = 0; xx < x.w; ++xx)
          for (int c = 0; c < x.c; ++c) y.at(yy, xx, c) = x.at(yy, xx, c);
    } else if (op == "AddV2") {
      y = Eval(in[0]);
      const Tensor& b = Eval(in[1]);
      // No broadcasting here: both operands need the same shape.
      for (size_t i = 0; i < y.v.size(); ++i) y.v[i] += b.v[i];
    } else if (op == "Relu" || op == "Sigmoid") {
      y = Eval(in[0]);
      for (double& v : y.v) v = op == "Relu" ? std::max(v, 0.0) : 1.0 / (1.0 + std::exp(-v));
    } else if (op == "Prelu") {
      y = Eval(in[0]);
      for (size_t i = 0; i < y.v.size(); ++i)
        if (y.v[i] < 0) y.v[i] *= weights.at(in[1])->values[i % y.c];
    } else if (op == "MaxPool") {
      const Tensor& x = Eval(in[0]);
      const int k = IntsOf(n, "ksize")[1], s = IntsOf(n, "strides")[1];
      int ph, pw;
      y.c = x.c;
      Pad(attr_s("padding"), x.h, k, s, &y.h, &ph);
      Pad(attr_s("padding"), x.w, k, s, &y.w, &pw);
      // Starting from minus infinity keeps padding out of the maximum; starting from zero would
      // wrongly raise windows of all-negative values.
      y.v.assign(static_cast<size_t>(y.h) * y.w * y.c, -std::numeric_limits<double>::infinity());
      for (int oy = 0; oy < y.h; ++oy)
        for (int ox = 0; ox < y.w; ++ox)
          for (int c = 0; c < x.c; ++c)
            for (int ky = 0; ky < k; ++ky)
              for (int kx = 0; kx < k; ++kx) {
                const int iy = oy * s - ph + ky, ix = ox * s - pw + kx;
                if (iy >= 0 && ix >= 0 && iy < x.h && ix < x.w) y.at(oy, ox, c) = std::max(y.at(oy, ox, c), x.at(iy, ix, c));
              }
    } else if (op == "Identity" || op == "Reshape") {
      // Values are passed on in the same flat order, and a Reshape result keeps its input's h, w
      // and c.
      y = Eval(in[0]);
    } else {
      throw std::runtime_error("reference: op " + op);
    }
    return done[name] = std::move(y);
  }
};

}  // namespace

Tensor Evaluate(const GraphWriter& writer, const Tensor& input, const std::string& output) {
  Evaluator e{writer, {}, {}};
  for (const Weight& w : writer.weights()) e.weights[w.name] = &w;
  for (const json& n : writer.nodes()) {
    // Placeholders are seeded as finished results, which is where the recursion ends.
    if (n["op"] == "Placeholder") e.done[n["name"]] = input;
  }
  return e.Eval(output);
}

std::string ReadFileOrEmpty(const std::string& path) {
  // The converter's reader copies the file in one go (a character at a time
  // was a tenth of the unoptimised test program's time on the megabyte
  // models); it throws for a file that cannot be opened.
  if (!std::ifstream(path, std::ios::binary)) return std::string();
  return model_convert::ReadWholeFile(path);
}

}  // namespace tfjs_kit
