/*
 * Runs a TensorFlow graph directly, one node at a time in double precision, to give reference
 * values for chosen outputs. EvaluateGraph makes an Evaluator, whose Run walks back from the
 * outputs to find the nodes they need and then evaluates those in graph order. Eval picks the
 * arithmetic by op name and reads its operands through Value, from the graph's weights or from
 * results stored earlier, so a node must come after its inputs in the graph. Tensors are (h, w, c)
 * with no batch axis and the channel innermost. What the code does not handle ends in a
 * std::runtime_error from Fail.
 */
#include "tfjs_graph_eval.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

namespace tfjs_kit {

namespace {

using model_convert::TfGraph;
using model_convert::TfNode;
using model_convert::TfTensor;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("reference: " + what); }

// A weight or a computed value as a (h, w, c) tensor; weights broadcast by
// their trailing axes (a scalar, [C], [1, 1, C] or [1, 1, 1, C]).
NhwcTensor FromWeight(const TfTensor& t) {
  // Leading ones are dropped before short shapes are filled up, so [1, 1, 1, 8] and [8] both
  // become (1, 1, 8). A four-axis weight whose first axis is not 1, such as [3, 3, 8, 16], keeps
  // four axes and fails; convolution filters are therefore read through W, which keeps the raw
  // shape.
  std::vector<int64_t> s = t.shape;
  while (s.size() > 3 && s.front() == 1) s.erase(s.begin());
  while (s.size() < 3) s.insert(s.begin(), 1);
  if (s.size() != 3) Fail("weight of rank above 4");
  NhwcTensor out{static_cast<int>(s[0]), static_cast<int>(s[1]), static_cast<int>(s[2]), {}};
  out.v.assign(t.values.begin(), t.values.end());
  return out;
}

// The remainders do the broadcasting: on an axis of size 1 each index maps to 0, and on a
// full-size axis an index in range is unchanged. Sizes are not compared here, so callers that mix
// shapes check them first, as Binary does. Indices must not be negative.
double At(const NhwcTensor& t, int y, int x, int c) {
  return t.v[(static_cast<size_t>(y % t.h) * t.w + x % t.w) * t.c + c % t.c];
}

NhwcTensor Zeros(int h, int w, int c) { return NhwcTensor{h, w, c, std::vector<double>(size_t(h) * w * c, 0.0)}; }

// TF's output size and padding before, for one axis.
void Window(const std::string& padding, int in, int k, int s, int* out, int* before) {
  // SAME takes the output size as in / s rounded up and splits the padding with the odd pixel
  // after. For in = 128, k = 3, s = 2 the output is 64 and the total padding 63 * 2 + 3 - 128 = 1,
  // so before is 0. The max covers a kernel smaller than the stride, where the total would be
  // negative.
  if (padding == "SAME") {
    *out = (in + s - 1) / s;
    *before = std::max((*out - 1) * s + k - in, 0) / 2;
  } else if (padding == "VALID") {
    *out = (in - k) / s + 1;
    *before = 0;
  } else {
    Fail("padding " + padding);
  }
}

// Evaluates one graph on one input. Both are held by reference and must outlive the object.
class Evaluator {
 public:
  Evaluator(const TfGraph& g, const NhwcTensor& input) : g_(g), input_(input) {}

  // Collects the needed nodes with an explicit stack, then evaluates them in the order of
  // g_.nodes. Nodes that no output depends on are never evaluated, so an unsupported op among them
  // does no harm.
  std::vector<NhwcTensor> Run(const std::vector<std::string>& outputs) {
    std::set<std::string> needed;
    std::vector<std::string> stack(outputs);
    while (!stack.empty()) {
      const std::string name = stack.back();
      stack.pop_back();
      // Weights end the walk, as they have no value to compute. The failed insert stops a node
      // reached by two paths from being expanded again.
      if (g_.weights.count(name) != 0 || !needed.insert(name).second) continue;
      const TfNode* n = g_.find(name);
      if (n == nullptr) Fail("no node " + name);
      for (const std::string& in : n->inputs) stack.push_back(in);
    }
    for (const TfNode& n : g_.nodes) {
      if (needed.count(n.name) != 0 && n.op != "Const") values_[n.name] = Eval(n);
    }
    std::vector<NhwcTensor> out;
    for (const std::string& o : outputs) out.push_back(Value(o));
    return out;
  }

 private:
  // Returns a copy, which lets Eval change an operand in place without touching the stored value
  // that other nodes read.
  NhwcTensor Value(const std::string& name) const {
    auto w = g_.weights.find(name);
    if (w != g_.weights.end()) return FromWeight(w->second);
    auto it = values_.find(name);
    if (it == values_.end()) Fail("value of " + name + " is not computed (graph not in order)");
    return it->second;
  }
  // The weight in its original shape, for filters, sizes, paddings and axes that FromWeight would
  // reshape or reject. An index past the inputs fails too.
  const TfTensor& W(const TfNode& n, size_t i) const {
    if (i >= n.inputs.size() || g_.weights.count(n.inputs[i]) == 0) Fail(n.name + ": input is not a weight");
    return g_.weights.at(n.inputs[i]);
  }
  // Strides are listed as [batch, height, width, channels], so axis 1 is the vertical step and
  // axis 2 the horizontal one.
  static int Stride(const TfNode& n, int axis) { return static_cast<int>(n.intsAttr("strides").at(axis)); }

  // The filter is [kh, kw, in, m]. In a plain convolution m is the number of output channels and
  // each sums over all inputs; in a depthwise one it is the number of outputs per input channel.
  // With 8 channels and m = 2, depthwise input 3 feeds only outputs 6 and 7 of 16.
  NhwcTensor Conv(const NhwcTensor& x, const TfTensor& f, const TfNode& n, bool depthwise) const {
    const int kh = static_cast<int>(f.shape[0]), kw = static_cast<int>(f.shape[1]);
    const int ci = static_cast<int>(f.shape[2]), m = static_cast<int>(f.shape[3]);
    if (ci != x.c) Fail(n.name + ": channels");
    const int sh = Stride(n, 1), sw = Stride(n, 2);
    const std::string padding = n.stringAttr("padding", "");
    int oh, ow, ph, pw;
    Window(padding, x.h, kh, sh, &oh, &ph);
    Window(padding, x.w, kw, sw, &ow, &pw);
    const int co = depthwise ? ci * m : m;
    NhwcTensor y = Zeros(oh, ow, co);
    for (int oy = 0; oy < oh; ++oy)
      for (int ox = 0; ox < ow; ++ox)
        for (int ky = 0; ky < kh; ++ky)
          for (int kx = 0; kx < kw; ++kx) {
            const int iy = oy * sh - ph + ky, ix = ox * sw - pw + kx;
            // Positions in the padding add nothing, which equals padding with zeros.
            if (iy < 0 || ix < 0 || iy >= x.h || ix >= x.w) continue;
            const double* in = &x.v[(static_cast<size_t>(iy) * x.w + ix) * x.c];
            const float* fk = &f.values[(static_cast<size_t>(ky) * kw + kx) * ci * m];
            double* out = &y.v[(static_cast<size_t>(oy) * ow + ox) * co];
            for (int i = 0; i < ci; ++i)
              for (int q = 0; q < m; ++q) out[depthwise ? i * m + q : q] += in[i] * fk[i * m + q];
          }
    return y;
  }

  // The channel is innermost, so i % y.c is the channel of element i and alpha needs a value for
  // each. Alpha is read only for Prelu and may be null otherwise.
  void Activate(NhwcTensor& y, const std::string& act, const TfTensor* alpha) const {
    for (size_t i = 0; i < y.v.size(); ++i) {
      double& v = y.v[i];
      if (act == "Relu") v = std::max(v, 0.0);
      else if (act == "Relu6") v = std::min(std::max(v, 0.0), 6.0);
      else if (act == "Sigmoid") v = 1.0 / (1.0 + std::exp(-v));
      else if (act == "Prelu") v = v < 0 ? v * alpha->values.at(i % y.c) : v;
      else Fail("activation " + act);
    }
  }

  NhwcTensor Binary(const TfNode& n) const {
    if (n.inputs.size() != 2) Fail(n.name + ": inputs");
    const NhwcTensor a = Value(n.inputs[0]), b = Value(n.inputs[1]);
    // Each axis takes the larger side, and the check below accepts only operands of that size or
    // 1: (16, 16, 8) with (1, 1, 8) gives (16, 16, 8).
    NhwcTensor y = Zeros(std::max(a.h, b.h), std::max(a.w, b.w), std::max(a.c, b.c));
    for (const NhwcTensor* t : {&a, &b}) {
      if ((t->h != y.h && t->h != 1) || (t->w != y.w && t->w != 1) || (t->c != y.c && t->c != 1)) {
        Fail(n.name + ": shapes do not broadcast");
      }
    }
    for (int yy = 0; yy < y.h; ++yy)
      for (int xx = 0; xx < y.w; ++xx)
        for (int c = 0; c < y.c; ++c) {
          const double p = At(a, yy, xx, c), q = At(b, yy, xx, c);
          y.v[(static_cast<size_t>(yy) * y.w + xx) * y.c + c] =
              n.op == "Mul" ? p * q : n.op == "Sub" ? p - q : p + q;
        }
    return y;
  }

  NhwcTensor Pool(const TfNode& n) const {
    const NhwcTensor x = Value(n.inputs.at(0));
    const std::vector<int64_t> k = n.intsAttr("ksize");
    const int kh = static_cast<int>(k.at(1)), kw = static_cast<int>(k.at(2));
    int oh, ow, ph, pw;
    Window(n.stringAttr("padding", ""), x.h, kh, Stride(n, 1), &oh, &ph);
    Window(n.stringAttr("padding", ""), x.w, kw, Stride(n, 2), &ow, &pw);
    NhwcTensor y = Zeros(oh, ow, x.c);
    const bool avg = n.op == "AvgPool";
    for (int oy = 0; oy < oh; ++oy)
      for (int ox = 0; ox < ow; ++ox)
        for (int c = 0; c < x.c; ++c) {
          // A maximum starts from minus infinity, since starting from 0 would lose windows holding
          // only negative values.
          double acc = avg ? 0.0 : -INFINITY;
          int count = 0;
          for (int ky = 0; ky < kh; ++ky)
            for (int kx = 0; kx < kw; ++kx) {
              const int iy = oy * Stride(n, 1) - ph + ky, ix = ox * Stride(n, 2) - pw + kx;
              if (iy < 0 || ix < 0 || iy >= x.h || ix >= x.w) continue;
              const double v = At(x, iy, ix, c);
              acc = avg ? acc + v : std::max(acc, v);
              ++count;
            }
          // For in = 3, k = 2, s = 2 with SAME, the last window on each axis covers one real
          // value, so the corner average divides by 1 and not by 4.
          y.v[(static_cast<size_t>(oy) * ow + ox) * x.c + c] = avg ? acc / count : acc;  // SAME averages skip pads
        }
    return y;
  }

  NhwcTensor Resize(const TfNode& n) const {
    const NhwcTensor x = Value(n.inputs.at(0));
    const TfTensor& size = W(n, 1);
    const int oh = static_cast<int>(size.values.at(0)), ow = static_cast<int>(size.values.at(1));
    const auto* ac = n.attr("align_corners");
    const auto* hp = n.attr("half_pixel_centers");
    const bool align = ac != nullptr && ac->boolean, half = hp != nullptr && hp->boolean;
    struct Tap {
      int lo, hi;
      double f;
    };
    // Computes for each output position the two input positions to blend and the weight of the
    // second; rows and columns are independent, so each axis is done once.
    auto taps = [&](int out, int in) {
      std::vector<Tap> t(out);
      // Aligned corners map the last output onto the last input. A single output takes the other
      // branch, which avoids dividing by zero.
      const double scale = align && out > 1 ? double(in - 1) / (out - 1) : double(in) / out;
      for (int o = 0; o < out; ++o) {
        const double p = half ? (o + 0.5) * scale - 0.5 : o * scale;
        const double f = std::floor(p);
        // Clamping makes both taps the same pixel at the borders, so f has no effect there. Going
        // from 2 to 4 with half-pixel centres, p is -0.25, 0.25, 0.75, 1.25: the first output is
        // input 0, the second blends 0 and 1 with f = 0.25, and the last is input 1.
        t[o] = {std::max(static_cast<int>(f), 0), std::min(static_cast<int>(std::ceil(p)), in - 1), p - f};
      }
      return t;
    };
    const std::vector<Tap> ty = taps(oh, x.h), tx = taps(ow, x.w);
    NhwcTensor y = Zeros(oh, ow, x.c);
    for (int oy = 0; oy < oh; ++oy)
      for (int ox = 0; ox < ow; ++ox)
        for (int c = 0; c < x.c; ++c) {
          const Tap a = ty[oy], b = tx[ox];
          const double top = At(x, a.lo, b.lo, c) + (At(x, a.lo, b.hi, c) - At(x, a.lo, b.lo, c)) * b.f;
          const double bot = At(x, a.hi, b.lo, c) + (At(x, a.hi, b.hi, c) - At(x, a.hi, b.lo, c)) * b.f;
          y.v[(static_cast<size_t>(oy) * ow + ox) * x.c + c] = top + (bot - top) * a.f;
        }
    return y;
  }

  // The gradient of a convolution: every input value scattered through the
  // filter [kh, kw, out, in] to the outputs it was computed from.
  NhwcTensor Deconv(const TfNode& n) const {
    const TfTensor& sizes = W(n, 0);
    const TfTensor& f = W(n, 1);
    const NhwcTensor x = Value(n.inputs.at(2));
    const int oh = static_cast<int>(sizes.values.at(1)), ow = static_cast<int>(sizes.values.at(2));
    const int kh = static_cast<int>(f.shape[0]), kw = static_cast<int>(f.shape[1]);
    const int co = static_cast<int>(f.shape[2]), ci = static_cast<int>(f.shape[3]);
    const int sh = Stride(n, 1), sw = Stride(n, 2);
    int ih, iw, ph, pw;
    // Window is given the output size because the padding is that of the forward convolution,
    // which goes from this op's output to its input. An output of 32 with k = 3, s = 2 must
    // therefore come with an input of 16.
    Window(n.stringAttr("padding", ""), oh, kh, sh, &ih, &ph);
    Window(n.stringAttr("padding", ""), ow, kw, sw, &iw, &pw);
    if (ih != x.h || iw != x.w || ci != x.c) Fail(n.name + ": transposed sizes");
    NhwcTensor y = Zeros(oh, ow, co);
    for (int iy = 0; iy < x.h; ++iy)
      for (int ix = 0; ix < x.w; ++ix)
        for (int ky = 0; ky < kh; ++ky)
          for (int kx = 0; kx < kw; ++kx) {
            const int oy = iy * sh - ph + ky, ox = ix * sw - pw + kx;
            if (oy < 0 || ox < 0 || oy >= oh || ox >= ow) continue;
            // Neighbouring inputs overlap in the output when the kernel is larger than the stride,
            // so contributions are added up.
            for (int o = 0; o < co; ++o)
              for (int i = 0; i < ci; ++i)
                y.v[(static_cast<size_t>(oy) * ow + ox) * co + o] +=
                    At(x, iy, ix, i) * f.values[((static_cast<size_t>(ky) * kw + kx) * co + o) * ci + i];
          }
    return y;
  }

  NhwcTensor Pad(const TfNode& n) const {
    const NhwcTensor x = Value(n.inputs.at(0));
    const TfTensor& p = W(n, 1);
    // The eight values are before and after pairs for batch, height, width and channels. The batch
    // pair must be zero, as tensors here have no batch axis.
    if (p.values.size() != 8 || p.values[0] != 0 || p.values[1] != 0) Fail(n.name + ": paddings");
    const int t = static_cast<int>(p.values[2]), l = static_cast<int>(p.values[4]), f = static_cast<int>(p.values[6]);
    NhwcTensor y = Zeros(x.h + t + static_cast<int>(p.values[3]), x.w + l + static_cast<int>(p.values[5]),
                         x.c + f + static_cast<int>(p.values[7]));
    for (int yy = 0; yy < x.h; ++yy)
      for (int xx = 0; xx < x.w; ++xx)
        for (int c = 0; c < x.c; ++c)
          y.v[(static_cast<size_t>(yy + t) * y.w + xx + l) * y.c + c + f] = At(x, yy, xx, c);
    return y;
  }

  NhwcTensor Concat(const TfNode& n) const {
    // The last input is the axis and the others are the parts. Both 3 and -1 name the channels of
    // a four-axis NHWC tensor.
    const TfTensor& axis = W(n, n.inputs.size() - 1);
    if (axis.values.at(0) != 3 && axis.values.at(0) != -1) Fail(n.name + ": concatenation off the channels");
    std::vector<NhwcTensor> parts;
    int c = 0;
    for (size_t i = 0; i + 1 < n.inputs.size(); ++i) {
      parts.push_back(Value(n.inputs[i]));
      c += parts.back().c;
      if (parts.back().h != parts[0].h || parts.back().w != parts[0].w) Fail(n.name + ": sides differ");
    }
    NhwcTensor y = Zeros(parts[0].h, parts[0].w, c);
    for (int yy = 0; yy < y.h; ++yy)
      for (int xx = 0; xx < y.w; ++xx) {
        int k = 0;
        for (const NhwcTensor& p : parts)
          for (int j = 0; j < p.c; ++j) y.v[(static_cast<size_t>(yy) * y.w + xx) * c + k++] = At(p, yy, xx, j);
      }
    return y;
  }

  NhwcTensor Eval(const TfNode& n) const {
    const std::string& op = n.op;
    if (op == "Placeholder") return input_;
    // Reshape passes its operand on with the (h, w, c) it already has; the requested shape is not
    // read.
    if (op == "Identity" || op == "Reshape") return Value(n.inputs.at(0));
    if (op == "Conv2D" || op == "_FusedConv2D" || op == "DepthwiseConv2dNative" ||
        op == "FusedDepthwiseConv2dNative") {
      const bool depthwise = op == "DepthwiseConv2dNative" || op == "FusedDepthwiseConv2dNative";
      NhwcTensor y = Conv(Value(n.inputs.at(0)), W(n, 1), n, depthwise);
      const auto* fused = n.attr("fused_ops");
      // Only the two fused names begin with F or an underscore. Their inputs are value, filter,
      // bias and, for Prelu, alpha; the bias is added before the activation.
      if (op[0] == 'F' || op[0] == '_') {
        if (fused == nullptr || fused->strings.empty() || fused->strings[0] != "BiasAdd") Fail(n.name + ": fused");
        const TfTensor& bias = W(n, 2);
        for (size_t i = 0; i < y.v.size(); ++i) y.v[i] += bias.values.at(i % y.c);
        if (fused->strings.size() == 2) {
          Activate(y, fused->strings[1], fused->strings[1] == "Prelu" ? &W(n, 3) : nullptr);
        }
      }
      return y;
    }
    if (op == "Add" || op == "AddV2" || op == "Mul" || op == "Sub") return Binary(n);
    // Unlike Binary, this sum does not broadcast.
    if (op == "AddN") {
      NhwcTensor y = Value(n.inputs.at(0));
      for (size_t i = 1; i < n.inputs.size(); ++i) {
        const NhwcTensor b = Value(n.inputs[i]);
        if (b.v.size() != y.v.size()) Fail(n.name + ": shapes");
        for (size_t k = 0; k < y.v.size(); ++k) y.v[k] += b.v[k];
      }
      return y;
    }
    if (op == "Relu" || op == "Relu6" || op == "Sigmoid" || op == "Prelu") {
      NhwcTensor y = Value(n.inputs.at(0));
      Activate(y, op, op == "Prelu" ? &W(n, 1) : nullptr);
      return y;
    }
    if (op == "AvgPool" || op == "MaxPool") return Pool(n);
    if (op == "ResizeBilinear") return Resize(n);
    if (op == "Conv2DBackpropInput") return Deconv(n);
    if (op == "Pad") return Pad(n);
    if (op == "ConcatV2") return Concat(n);
    Fail("op " + op);
  }

  const TfGraph& g_;
  const NhwcTensor& input_;
  // Results by node name, filled by Run and read by Value.
  std::map<std::string, NhwcTensor> values_;
};

}  // namespace

std::vector<NhwcTensor> EvaluateGraph(const TfGraph& graph, const NhwcTensor& input,
                                      const std::vector<std::string>& outputs) {
  return Evaluator(graph, input).Run(outputs);
}

}  // namespace tfjs_kit
