/*
 * Computes reference results for a graph as the TF.js reader delivers it and measures how far a
 * converted network strays from them. Requested nodes are evaluated recursively, each at most
 * once, with one function dispatching on the op name and helpers doing the heavier arithmetic. The
 * comparison feeds one seeded random image to both sides, interleaved for the reference and planar
 * for the engine, and then matches the outputs element by element across the two layouts.
 * Unsupported ops throw instead of giving a doubtful reference.
 */
#include "tfjs_reference.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "face_packages.h"

namespace tfjs_kit {

namespace {

using model_convert::TfGraph;
using model_convert::TfNode;
using model_convert::TfTensor;

// Output size and padding before of one axis.
void Window(const std::string& padding, int in, int k, int s, int* out, int* before) {
  // SAME splits the padding with the odd cell after: in 128, k 5, s 2 gives out 64 and total 63 *
  // 2 + 5 - 128 = 3, so 1 before and 2 after. VALID gives 62 and no padding. The clamp to zero
  // covers kernels smaller than the stride.
  if (padding == "SAME") {
    *out = (in + s - 1) / s;
    *before = std::max((*out - 1) * s + k - in, 0) / 2;
  } else {
    *out = (in - k) / s + 1;
    *before = 0;
  }
}

// Holds the graph by reference, so the graph must outlive the evaluator. Constants are not tensors
// here: ops fetch them through W, and asking Eval for a Const node throws.
class Evaluator {
 public:
  Evaluator(const TfGraph& g, const Tensor& input) : g_(g) {
    for (const TfNode& n : g.nodes) {
      if (n.op == "Placeholder") done_[n.name] = input;
    }
  }

  // Returns a cached result or computes and stores it. The references survive later insertions,
  // since std::map keeps its elements in place; Compute relies on this when it holds one input
  // while evaluating another.
  const Tensor& Eval(const std::string& name) {
    auto it = done_.find(name);
    if (it != done_.end()) return it->second;
    const TfNode* n = g_.find(name);
    if (n == nullptr) throw std::runtime_error("reference: no node " + name);
    // The result is complete before the map entry is made, so an op that throws leaves no empty
    // tensor behind to be taken as finished.
    Tensor y = Compute(*n);
    return done_[name] = std::move(y);
  }

 private:
  // Fetches the constant feeding input i. A missing input or one that is not a constant throws
  // through at().
  const TfTensor& W(const TfNode& n, size_t i) const { return g_.weights.at(n.inputs.at(i)); }
  bool IsWeight(const std::string& name) const { return g_.weights.count(name) != 0; }

  // Filters are height, width, in, out, or height, width, in, multiplier when depthwise. Depthwise
  // output channel i * m + j comes from input channel i alone: with 3 inputs and multiplier 2,
  // input 2 feeds outputs 4 and 5.
  Tensor Conv(const Tensor& x, const TfTensor& f, const TfNode& n, bool depthwise) {
    const int kh = static_cast<int>(f.shape[0]), kw = static_cast<int>(f.shape[1]);
    const int ci = static_cast<int>(f.shape[2]), m = static_cast<int>(f.shape[3]);
    const int co = depthwise ? ci * m : m;
    const std::vector<int64_t> st = n.intsAttr("strides");
    // Strides are in NHWC order, so entries 1 and 2 are height and width.
    const int sh = static_cast<int>(st.at(1)), sw = static_cast<int>(st.at(2));
    const std::string padding = n.stringAttr("padding", "");
    Tensor y;
    int ph, pw;
    Window(padding, x.h, kh, sh, &y.h, &ph);
    Window(padding, x.w, kw, sw, &y.w, &pw);
    y.c = co;
    y.v.assign(static_cast<size_t>(y.h) * y.w * co, 0.0);
    for (int oy = 0; oy < y.h; ++oy)
      for (int ox = 0; ox < y.w; ++ox)
        for (int ky = 0; ky < kh; ++ky)
          for (int kx = 0; kx < kw; ++kx) {
            const int iy = oy * sh - ph + ky, ix = ox * sw - pw + kx;
            // Cells outside the image count as zeros, so they are simply left out of the sum.
            if (iy < 0 || ix < 0 || iy >= x.h || ix >= x.w) continue;
            const double* px = &x.v[(static_cast<size_t>(iy) * x.w + ix) * x.c];
            double* py = &y.v[(static_cast<size_t>(oy) * y.w + ox) * co];
            const float* pf = &f.values[(static_cast<size_t>(ky) * kw + kx) * ci * m];
            if (depthwise) {
              for (int i = 0; i < ci; ++i)
                for (int j = 0; j < m; ++j) py[i * m + j] += px[i] * pf[i * m + j];
            } else {
              for (int i = 0; i < ci; ++i)
                for (int o = 0; o < co; ++o) py[o] += px[i] * pf[static_cast<size_t>(i) * co + o];
            }
          }
    return y;
  }

  // Scatters each input cell, times the kernel, into the output, where overlapping contributions
  // add up. The filter's channel order is the reverse of Conv's: out before in.
  Tensor Deconv(const Tensor& x, const TfTensor& f, const TfNode& n) {
    const int kh = static_cast<int>(f.shape[0]), kw = static_cast<int>(f.shape[1]);
    const int co = static_cast<int>(f.shape[2]), ci = static_cast<int>(f.shape[3]);
    const std::vector<int64_t> st = n.intsAttr("strides");
    const int sh = static_cast<int>(st.at(1)), sw = static_cast<int>(st.at(2));
    const bool same = n.stringAttr("padding", "") == "SAME";
    Tensor y;
    // The size follows from stride and kernel alone. From 8 rows with stride 2 and kernel 4, SAME
    // gives 16 and VALID gives 18.
    y.h = same ? x.h * sh : (x.h - 1) * sh + kh;
    y.w = same ? x.w * sw : (x.w - 1) * sw + kw;
    y.c = co;
    // This is the padding the matching forward convolution would have before its input, cropped
    // here from the scattered result. In the same example the total is 7 * 2 + 4 - 16 = 2, so ph
    // is 1 and what falls outside is dropped.
    const int ph = same ? std::max((x.h - 1) * sh + kh - y.h, 0) / 2 : 0;
    const int pw = same ? std::max((x.w - 1) * sw + kw - y.w, 0) / 2 : 0;
    y.v.assign(static_cast<size_t>(y.h) * y.w * co, 0.0);
    for (int iy = 0; iy < x.h; ++iy)
      for (int ix = 0; ix < x.w; ++ix)
        for (int ky = 0; ky < kh; ++ky)
          for (int kx = 0; kx < kw; ++kx) {
            const int oy = iy * sh + ky - ph, ox = ix * sw + kx - pw;
            if (oy < 0 || ox < 0 || oy >= y.h || ox >= y.w) continue;
            for (int o = 0; o < co; ++o)
              for (int i = 0; i < ci; ++i)
                y.at(oy, ox, o) += x.at(iy, ix, i) * f.values[((static_cast<size_t>(ky) * kw + kx) * co + o) * ci + i];
          }
    return y;
  }

  // a (op) b with b a tensor of the same shape, one value per channel or one value.
  Tensor Binary(const TfNode& n, const std::string& op) {
    // A constant may stand on either side; the other operand then supplies y. With two tensors y
    // starts as the first, so only the second can be broadcast.
    const bool first_const = IsWeight(n.inputs.at(0));
    Tensor y = Eval(n.inputs.at(first_const ? 1 : 0));
    std::vector<double> b;
    if (first_const || IsWeight(n.inputs.at(1))) {
      const TfTensor& k = W(n, first_const ? 0 : 1);
      b.assign(k.values.begin(), k.values.end());
    } else {
      b = Eval(n.inputs.at(1)).v;
    }
    for (size_t i = 0; i < y.v.size(); ++i) {
      // Equal size is tested first, then a single value, then one value per channel. A 1x1xC
      // tensor with a C-long constant takes the first case, which gives the same result as the
      // per-channel one.
      const double v = b.size() == y.v.size() ? b[i] : (b.size() == 1 ? b[0] : b.at(i % y.c));
      // The first operand of Sub, Minimum and Maximum is always the data.
      if (first_const && op == "Sub") throw std::runtime_error("reference: constant minus a tensor");
      // Operands may have been swapped above, which is harmless for the commutative ops; Sub is
      // the one that had to be refused. The final branch serves Add and AddV2.
      y.v[i] = op == "Mul"       ? y.v[i] * v
               : op == "Sub"     ? y.v[i] - v
               : op == "Minimum" ? std::min(y.v[i], v)
               : op == "Maximum" ? std::max(y.v[i], v)
                                 : y.v[i] + v;
    }
    return y;
  }

  // Works in place. The slopes in alpha, one per channel, are read only for Prelu, so other ops
  // may pass null.
  static void Activate(Tensor& y, const std::string& op, const TfTensor* alpha) {
    for (size_t i = 0; i < y.v.size(); ++i) {
      double& v = y.v[i];
      if (op == "Relu") v = std::max(v, 0.0);
      if (op == "Relu6") v = std::min(std::max(v, 0.0), 6.0);
      if (op == "Sigmoid") v = 1.0 / (1.0 + std::exp(-v));
      if (op == "Prelu" && v < 0) v *= alpha->values.at(i % y.c);
    }
  }

  Tensor Compute(const TfNode& n) {
    const std::string& op = n.op;
    // Reshape leaves h, w and c as they were; the flat NHWC order, which MatMul reads, is the same
    // either way.
    if (op == "Identity" || op == "Reshape") return Eval(n.inputs.at(0));
    if (op == "Softmax") {
      Tensor y = Eval(n.inputs.at(0));
      // Normalizes each run of y.c values, that is, over the channels of one pixel. Subtracting
      // the largest first keeps exp from overflowing without changing the ratios: 1000 and 1001
      // become exp(-1) and 1, then 0.269 and 0.731.
      for (size_t at = 0; at < y.v.size(); at += y.c) {
        double top = -std::numeric_limits<double>::infinity(), sum = 0.0;
        for (int c = 0; c < y.c; ++c) top = std::max(top, y.v[at + c]);
        for (int c = 0; c < y.c; ++c) sum += y.v[at + c] = std::exp(y.v[at + c] - top);
        for (int c = 0; c < y.c; ++c) y.v[at + c] /= sum;
      }
      return y;
    }
    if (op == "_FusedConv2D" || op == "Conv2D" || op == "DepthwiseConv2dNative") {
      Tensor y = Conv(Eval(n.inputs.at(0)), W(n, 1), n, op == "DepthwiseConv2dNative");
      const model_convert::TfAttr* a = n.attr("fused_ops");
      const std::vector<std::string> fused = a != nullptr ? a->strings : std::vector<std::string>{};
      if (!fused.empty()) {
        // Everything after this assumes input 2 is a bias, so any other first fused op is refused.
        if (fused[0] != "BiasAdd") throw std::runtime_error("reference: fused " + fused[0]);
        const TfTensor& b = W(n, 2);
        for (size_t i = 0; i < y.v.size(); ++i) y.v[i] += b.values.at(i % y.c);
      }
      // A second entry is the activation, applied after the bias; Prelu takes its slopes from
      // input 3.
      if (fused.size() == 2) Activate(y, fused[1], fused[1] == "Prelu" ? &W(n, 3) : nullptr);
      return y;
    }
    // TF's input order for this op is output shape, filter, data, hence the data at index 2.
    if (op == "Conv2DBackpropInput") return Deconv(Eval(n.inputs.at(2)), W(n, 1), n);
    if (op == "AddV2" || op == "Add" || op == "Mul" || op == "Sub" || op == "Minimum" || op == "Maximum") {
      return Binary(n, op);
    }
    if (op == "Relu" || op == "Relu6" || op == "Sigmoid" || op == "Prelu") {
      Tensor y = Eval(n.inputs.at(0));
      Activate(y, op, op == "Prelu" ? &W(n, 1) : nullptr);
      return y;
    }
    if (op == "AddN") {
      // The copy is needed because y is summed into; changing the cached tensor would corrupt it
      // for other consumers.
      Tensor y = Eval(n.inputs.at(0));
      for (size_t k = 1; k < n.inputs.size(); ++k) {
        const Tensor& b = Eval(n.inputs[k]);
        for (size_t i = 0; i < y.v.size(); ++i) y.v[i] += b.v.at(i);
      }
      return y;
    }
    if (op == "Pad") {
      const Tensor& x = Eval(n.inputs.at(0));
      const TfTensor& p = W(n, 1);
      // The paddings are flattened (before, after) pairs for N, H, W, C. {0,0, 1,1, 1,1, 0,8}
      // turns 16x16x8 into 18x18x16, with the old data shifted by one row and column.
      const int top = static_cast<int>(p.values.at(2)), left = static_cast<int>(p.values.at(4));
      const int front = static_cast<int>(p.values.at(6));
      Tensor y{x.h + top + static_cast<int>(p.values.at(3)), x.w + left + static_cast<int>(p.values.at(5)),
               x.c + front + static_cast<int>(p.values.at(7)), {}};
      y.v.assign(static_cast<size_t>(y.h) * y.w * y.c, 0.0);
      for (int yy = 0; yy < x.h; ++yy)
        for (int xx = 0; xx < x.w; ++xx)
          for (int c = 0; c < x.c; ++c) y.at(yy + top, xx + left, c + front) = x.at(yy, xx, c);
      return y;
    }
    if (op == "MaxPool") {
      const Tensor& x = Eval(n.inputs.at(0));
      const int kh = static_cast<int>(n.intsAttr("ksize").at(1)), kw = static_cast<int>(n.intsAttr("ksize").at(2));
      const int sh = static_cast<int>(n.intsAttr("strides").at(1)), sw = static_cast<int>(n.intsAttr("strides").at(2));
      Tensor y;
      int ph, pw;
      Window(n.stringAttr("padding", ""), x.h, kh, sh, &y.h, &ph);
      Window(n.stringAttr("padding", ""), x.w, kw, sw, &y.w, &pw);
      y.c = x.c;
      // Minus infinity lets any real cell win, so padding never takes part in the maximum.
      y.v.assign(static_cast<size_t>(y.h) * y.w * y.c, -std::numeric_limits<double>::infinity());
      for (int oy = 0; oy < y.h; ++oy)
        for (int ox = 0; ox < y.w; ++ox)
          for (int ky = 0; ky < kh; ++ky)
            for (int kx = 0; kx < kw; ++kx) {
              const int iy = oy * sh - ph + ky, ix = ox * sw - pw + kx;
              if (iy < 0 || ix < 0 || iy >= x.h || ix >= x.w) continue;
              for (int c = 0; c < x.c; ++c) y.at(oy, ox, c) = std::max(y.at(oy, ox, c), x.at(iy, ix, c));
            }
      return y;
    }
    if (op == "Mean") {
      const Tensor& x = Eval(n.inputs.at(0));
      // Averages over height and width, leaving one value per channel in a 1x1 tensor.
      Tensor y{1, 1, x.c, std::vector<double>(static_cast<size_t>(x.c), 0.0)};
      for (int yy = 0; yy < x.h; ++yy)
        for (int xx = 0; xx < x.w; ++xx)
          for (int c = 0; c < x.c; ++c) y.v[c] += x.at(yy, xx, c) / (static_cast<double>(x.h) * x.w);
      return y;
    }
    if (op == "_FusedMatMul" || op == "MatMul") {
      const Tensor& x = Eval(n.inputs.at(0));
      const TfTensor& k = W(n, 1);
      const int c = static_cast<int>(k.shape.at(0)), m = static_cast<int>(k.shape.at(1));
      Tensor y{1, 1, m, std::vector<double>(static_cast<size_t>(m), 0.0)};
      for (int o = 0; o < m; ++o) {
        // The input is read as one flat vector in NHWC order, and weights are laid out in by out.
        // An input shorter than the weight's first dimension throws.
        for (int i = 0; i < c; ++i) y.v[o] += x.v.at(i) * k.values[static_cast<size_t>(i) * m + o];
        if (op == "_FusedMatMul") y.v[o] += W(n, 2).values.at(o);
      }
      const model_convert::TfAttr* a = n.attr("fused_ops");
      if (a != nullptr && a->strings.size() == 2) Activate(y, a->strings[1], nullptr);
      return y;
    }
    throw std::runtime_error("reference: op " + op);
  }

  const TfGraph& g_;
  std::map<std::string, Tensor> done_;
};

}  // namespace

std::map<std::string, Tensor> EvaluateGraph(const model_convert::TfGraph& graph, const Tensor& input,
                                            const std::vector<std::string>& outputs) {
  // One evaluator serves all outputs, so layers they share are computed once.
  Evaluator e(graph, input);
  std::map<std::string, Tensor> out;
  for (const std::string& name : outputs) out[name] = e.Eval(name);
  return out;
}

std::map<std::string, double> WorstRelativeDifference(
    const model_convert::ConvertedNet& net, const model_convert::TfGraph& graph, int side,
    double lo, double hi, const std::vector<std::pair<std::string, std::string>>& pairs, int channels,
    bool reversed) {
  // The fixed seed makes every run use the same image, so a difference can be reproduced.
  std::mt19937 rng(116);
  Tensor x{side, side, channels, {}};
  std::vector<float> planes(static_cast<size_t>(channels) * side * side);
  for (int y = 0; y < side; ++y)
    for (int xx = 0; xx < side; ++xx)
      for (int c = 0; c < channels; ++c) {
        // Draws one of 1001 even steps from lo to hi: with -1 and 1, a draw of 750 gives 0.5.
        // Narrowing to float before storing gives both sides exactly the same number.
        const float v = static_cast<float>(lo + (hi - lo) * (rng() % 1001) / 1000.0);
        x.v.push_back(v);
        // The engine's input is planar, channel then row then column, and reversed flips the
        // channel order. With side 2 and 3 channels, channel 0 at row 1, column 0 goes to (2 * 2 +
        // 1) * 2 + 0 = 10.
        planes[(static_cast<size_t>(reversed ? channels - 1 - c : c) * side + y) * side + xx] = v;
      }
  std::vector<std::string> nodes, blobs;
  for (const auto& [node, blob] : pairs) {
    nodes.push_back(node);
    blobs.push_back(blob);
  }
  const auto ref = EvaluateGraph(graph, x, nodes);
  const auto got = model_convert::RunOnEngine(net, planes, 1, channels, side, side, blobs);
  std::map<std::string, double> out;
  for (const auto& [node, blob] : pairs) {
    const Tensor& r = ref.at(node);
    const std::vector<float>& g = got.at(blob);
    double& worst = out[blob];
    if (g.size() != r.v.size()) {
      // Real differences are never negative, so -1 marks an output of the wrong size; callers must
      // not read it as a small error.
      worst = -1.0;
      continue;
    }
    for (int c = 0; c < r.c; ++c)
      for (int y = 0; y < r.h; ++y)
        for (int xx = 0; xx < r.w; ++xx) {
          const double want = r.at(y, xx, c);
          // The engine's output is planar while the reference is interleaved, so the index is
          // rebuilt for each element.
          const double have = g[(static_cast<size_t>(c) * r.h + y) * r.w + xx];
          // The error is relative above magnitude 1 and absolute below, so values near zero do not
          // inflate it: 201 for 200 counts as 0.005, and 0.02 for 0.01 as 0.01.
          worst = std::max(worst, std::fabs(have - want) / std::max(1.0, std::fabs(want)));
        }
  }
  return out;
}

}  // namespace tfjs_kit
