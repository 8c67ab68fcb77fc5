/*
 * Translates a TensorFlow graph into a Caffe-style network held as two messages, a structure and
 * its weights. ConvertGraph runs a one-shot Converter, which counts readers, orders the needed
 * nodes, assigns the output names and then emits layers node by node. The emitters share a table
 * of blob shapes keyed by blob name; a blob must be entered there before a later node can read it.
 * Some nodes add no layer of their own but change one already emitted, so the topological order
 * and the reader counts decide whether the result is right. Whatever cannot be expressed exactly
 * is refused with a ConvertError.
 */
#include "graph_convert.h"

#include <algorithm>
#include <map>
#include <set>

#include "weight_formats.h"

namespace model_convert {

namespace {

// Being noreturn lets functions such as Resolve end in a call to it without a return value.
[[noreturn]] void Fail(const std::string& what) { throw ConvertError(what); }

using Blobs = std::vector<std::pair<std::vector<int>, std::vector<float>>>;

bool IsAlias(const std::string& op) { return op == "Reshape" || op == "Identity"; }

// Padding of one axis: symmetric `pad`, and whether the kernel grows by one
// zero row/column in front.
struct AxisPad {
  int pad = 0;
  bool grow = false;
};

// For 128 pixels with kernel 3 and stride 2, TF has 64 outputs and a total padding of 1, all of it
// after the input. The result is pad 1 with grow set: the symmetric padding adds an unwanted row
// in front, and the kernel's extra zero row in front cancels it. An even total, such as 4 for
// kernel 5 and stride 1, gives pad 2 without growth.
AxisPad SamePad(const std::string& where, int in, int k, int s, const char* axis, bool fixed_size) {
  if (s <= 0 || k <= 0) Fail(where + ": bad kernel or stride");
  // When the stride divides the side, the total padding is k - s (or 0) whatever the side, so the
  // layer stays right at other input sizes. Otherwise it depends on the side, which is accepted
  // only for a description of fixed size.
  if (in % s != 0 && !fixed_size) {
    Fail(where + ": SAME padding with stride " + std::to_string(s) + " on " + axis + " side " +
         std::to_string(in) + " (not a multiple of the stride)");
  }
  // TF: ceil(in / s) outputs; the total padding those need.
  const int64_t out = (int64_t{in} + s - 1) / s;
  const int total = static_cast<int>(std::max<int64_t>((out - 1) * s + k - in, 0));
  return AxisPad{(total + 1) / 2, total % 2 == 1};
}

// Rounds down, as TF does. The 128 pixel example above, with its kernel grown to 4 and pad 1,
// gives (128 + 2 - 4) / 2 + 1 = 64.
int OutSide(const std::string& where, int in, int k, int s, int pad) {
  const int span = in + 2 * pad - k;
  if (span < 0) Fail(where + ": kernel larger than its padded input");
  return span / s + 1;
}

// An NHWC attribute [1, a, b, 1] with 1 <= a, b <= `max` (kernel sides,
// strides): 64 for convolutions, a frame side for whole-plane pooling.
bool SpatialPair(const std::vector<int64_t>& v, int* a, int* b, int max = 64) {
  if (v.size() != 4 || v[0] != 1 || v[3] != 1 || v[1] < 1 || v[2] < 1 || v[1] > max || v[2] > max) return false;
  *a = static_cast<int>(v[1]);
  *b = static_cast<int>(v[2]);
  return true;
}

// Strides and padding of a sliding window of kh x kw over `in`.
struct Window {
  int sh = 1, sw = 1;
  AxisPad ph, pw;
};

Window ReadWindow(const TfNode& n, const std::string& where, const BlobShape& in, int kh, int kw, bool fixed_size,
                  int max = 64) {
  Window w;
  if (n.stringAttr("data_format", "NHWC") != "NHWC") Fail(where + ": data format other than NHWC");
  if (!SpatialPair(n.intsAttr("strides"), &w.sh, &w.sw, max)) Fail(where + ": bad strides");
  const std::string padding = n.stringAttr("padding", "");
  // VALID keeps the zero padding the Window starts with. A missing attribute reads as an empty
  // string and is refused below.
  if (padding == "SAME") {
    w.ph = SamePad(where, in.h, kh, w.sh, "height", fixed_size);
    w.pw = SamePad(where, in.w, kw, w.sw, "width", fixed_size);
  } else if (padding != "VALID") {
    Fail(where + ": padding \"" + padding + "\"");
  }
  return w;
}

// Works for the convolution and the pooling parameters alike, whose setters have the same names.
// The kernel sides are passed separately because a convolution may have grown them.
template <typename Param>
void SetWindow(Param* p, int kh, int kw, const Window& w) {
  p->set_kernel_h(kh);
  p->set_kernel_w(kw);
  p->set_stride_h(w.sh);
  p->set_stride_w(w.sw);
  p->set_pad_h(w.ph.pad);
  p->set_pad_w(w.pw.pad);
}

// Good for a single Run, which moves the finished network out. Graph and options are held by
// reference and must outlive the object.
class Converter {
 public:
  Converter(const TfGraph& graph, const ConvertOptions& options) : g_(graph), o_(options) {}

  ConvertedNet Run() {
    for (const TfNode& n : g_.nodes) {
      by_name_[n.name] = &n;
      // Reads are counted over the whole graph, including nodes the outputs do not need, and a
      // node reading the same input twice counts twice. The counts guard FoldBias and EmitClamp,
      // which may rewrite a layer just for its sole reader.
      for (const std::string& in : n.inputs) ++readers_[in];
    }
    // A requested output counts as a reader, so a blob that is also wanted from outside is not
    // folded into the node after it.
    for (const auto& out : o_.outputs) ++readers_[out.first];
    std::vector<const TfNode*> order = Order();
    // Must come before the emission, since Emit asks BlobOf for the name of the blob it writes.
    // The name goes to the node that computes the value: an output that is a Reshape of a
    // convolution names the convolution's blob.
    for (const auto& [node, blob] : o_.outputs) renamed_[Resolve(node)] = blob;
    for (const TfNode* n : order) Emit(*n);
    for (const auto& [node, blob] : o_.outputs) {
      auto it = shapes_.find(BlobOf(Resolve(node)));
      if (it == shapes_.end()) Fail("output \"" + node + "\" is not computed");
      net_.outputs.emplace_back(blob, it->second);
    }
    return std::move(net_);
  }

 private:
  const TfNode& Node(const std::string& name) const {
    auto it = by_name_.find(name);
    if (it == by_name_.end()) Fail("unknown node \"" + name + "\"");
    return *it->second;
  }

  // Follows Reshape/Identity to the node that computes the value.
  std::string Resolve(std::string name) const {
    // A chain of aliases cannot be longer than the graph has nodes, so running out of hops means a
    // cycle.
    for (size_t hops = 0; hops <= g_.nodes.size(); ++hops) {
      const TfNode& n = Node(name);
      if (!IsAlias(n.op)) return name;
      if (n.inputs.empty()) Fail("node \"" + name + "\": " + n.op + " without input");
      name = n.inputs[0];
    }
    Fail("alias cycle at \"" + name + "\"");
  }

  // The name is looked up as it stands, without following aliases, so a constant behind an
  // Identity is not accepted as a weight.
  const TfTensor& Weight(const TfNode& n, size_t input) const {
    if (input >= n.inputs.size()) Fail("node \"" + n.name + "\": missing input " + std::to_string(input));
    auto it = g_.weights.find(n.inputs[input]);
    if (it == g_.weights.end()) {
      Fail("node \"" + n.name + "\": input \"" + n.inputs[input] + "\" is not a weight");
    }
    return it->second;
  }

  // Nodes the outputs need, each after its data inputs (iterative depth-first
  // walk: graphs are outside data and may be deep or cyclic).
  std::vector<const TfNode*> Order() {
    std::vector<const TfNode*> order;
    std::map<std::string, int> state;  // 1 on the stack, 2 done
    for (const auto& out : o_.outputs) {
      // Each entry holds a node and the index of its next input to visit. A node is appended to
      // the order once that index has passed its last data input.
      std::vector<std::pair<const TfNode*, size_t>> stack{{&Node(out.first), 0}};
      // An earlier output's walk may already have placed this node; placing it again would emit
      // its layer twice.
      if (state[out.first] == 2) continue;
      state[out.first] = 1;
      while (!stack.empty()) {
        // These are references into the stack, and the emplace_back below may move its storage.
        // The loop therefore continues right after it without touching node or next again.
        auto& [node, next] = stack.back();
        // A Reshape's shape, a Pad's paddings and a Mean's axes are weights, not data.
        const bool one_data_input = node->op == "Reshape" || node->op == "Pad" || node->op == "Mean";
        const size_t data_inputs = one_data_input ? std::min<size_t>(1, node->inputs.size()) : node->inputs.size();
        if (next < data_inputs) {
          const std::string& in = node->inputs[next++];
          if (g_.weights.count(in) != 0) continue;
          const TfNode& child = Node(in);
          if (child.op == "Const") continue;
          int& st = state[in];
          // State 1 means the input is still waiting on the stack for its own inputs, so reaching
          // it again closes a loop. State 2 needs nothing more.
          if (st == 1) Fail("graph has a cycle through \"" + in + "\"");
          if (st == 0) {
            st = 1;
            stack.emplace_back(&child, 0);
          }
          continue;
        }
        state[node->name] = 2;
        order.push_back(node);
        stack.pop_back();
      }
    }
    return order;
  }

  std::string BlobOf(const std::string& node) const {
    auto it = renamed_.find(node);
    return it == renamed_.end() ? node : it->second;
  }

  // The blob a node reads as its data input `i`, with its shape.
  std::string Bottom(const TfNode& n, size_t i, BlobShape* shape) const {
    if (i >= n.inputs.size()) Fail("node \"" + n.name + "\": missing input " + std::to_string(i));
    const std::string real = Resolve(n.inputs[i]);
    if (real != n.inputs[i]) {
      const TfNode& alias = Node(n.inputs[i]);
      // Blobs are stored channel first, while the graph reshapes values stored channel last, so
      // flattening a spatial blob would give another order. A Reshape can still stand in front of
      // an output, because Run resolves that one itself.
      if (alias.op == "Reshape") Fail("node \"" + n.name + "\" reads a Reshape (NHWC layout)");
    }
    auto it = shapes_.find(BlobOf(real));
    if (it == shapes_.end()) Fail("node \"" + n.name + "\": input \"" + n.inputs[i] + "\" is not computed");
    *shape = it->second;
    return it->first;
  }

  // The order of the tests matters. Forms with a constant operand come before the general ones,
  // because the general ones ask Bottom for both inputs and a weight has no blob. The emitters
  // record the shape of their own result; the short cases at the end share the assignment in the
  // last line.
  void Emit(const TfNode& n) {
    const std::string where = "node \"" + n.name + "\" (" + n.op + ")";
    const std::string top = BlobOf(n.name);
    if (n.op == "Placeholder") return EmitInput(n, top);
    if (IsAlias(n.op)) return;
    if ((n.op == "Minimum" || n.op == "Maximum") && HasWeightInput(n)) return EmitClamp(n, where, top);
    if (n.op == "_FusedConv2D" || n.op == "Conv2D" || n.op == "DepthwiseConv2dNative" ||
        n.op == "FusedDepthwiseConv2dNative") {
      return EmitConv(n, where, top);
    }
    if (n.op == "Pad") return EmitPad(n, where, top);
    if (n.op == "Conv2DBackpropInput") return EmitDeconv(n, where, top);
    if ((n.op == "Mul" || n.op == "AddV2" || n.op == "Add") && HasWeightInput(n)) {
      return EmitChannelAffine(n, where, top);
    }
    if (n.op == "Mul") return EmitMul(n, where, top);
    if (n.op == "AddN") return EmitAddN(n, where, top);
    if (n.op == "Mean") return EmitMean(n, where, top);
    if (n.op == "_FusedMatMul" || n.op == "MatMul") return EmitMatMul(n, where, top);
    if (n.op == "ResizeBilinear") return EmitResize(n, where, top);
    BlobShape s;
    if (n.op == "AddV2" || n.op == "Add") {
      BlobShape s2;
      const std::string a = Bottom(n, 0, &s), b = Bottom(n, 1, &s2);
      if (n.inputs.size() != 2 || s.c != s2.c || s.h != s2.h || s.w != s2.w) {
        Fail(where + ": inputs of different shapes");
      }
      AddLayer(net_, n.name, "Eltwise", {a, b}, top, {})->mutable_eltwise_param()->set_operation(
          caffe::EltwiseParameter::SUM);
    } else if (n.op == "Relu" || n.op == "Sigmoid" || n.op == "Relu6" || n.op == "Softmax") {
      const char* type = n.op == "Relu" ? "ReLU" : n.op == "Relu6" ? "ReLU6" : n.op == "Softmax" ? "Softmax" : "Sigmoid";
      AddLayer(net_, n.name, type, {Bottom(n, 0, &s)}, top, {});
    } else if (n.op == "Prelu") {
      const std::string bottom = Bottom(n, 0, &s);
      AddPrelu(n.name, bottom, top, Weight(n, 1), s.c, where);
    } else if (n.op == "MaxPool" || n.op == "AvgPool") {
      EmitPool(n, where, top);
      // Leaves before the shared assignment, which would overwrite the pooled shape with the empty
      // s.
      return;
    } else {
      Fail(where + ": unsupported op");
    }
    shapes_[top] = s;
  }

  void EmitInput(const TfNode& n, const std::string& top) {
    if (!o_.input.empty() && n.name != o_.input) Fail("unexpected Placeholder \"" + n.name + "\"");
    if (input_done_) Fail("more than one Placeholder");
    input_done_ = true;
    // A channel count of 0 in the options means taking it from the Placeholder, whose last
    // dimension holds the channels. Height and width come from the options alone.
    int c = o_.channels;
    if (c == 0 && n.placeholder_shape.size() == 4) c = static_cast<int>(n.placeholder_shape[3]);
    if (c <= 0 || o_.height <= 0 || o_.width <= 0) Fail("Placeholder \"" + n.name + "\": unknown shape");
    if (top != n.name) Fail("Placeholder \"" + n.name + "\" cannot be an output");
    input_name_ = n.name;
    const std::vector<int64_t>& ps = n.placeholder_shape;
    // True when a 4-D Placeholder states the very sides asked for. EmitDeconv then compares the
    // graph's stated output sides with its own; at other sizes they do not apply.
    at_graph_size_ = ps.size() == 4 && ps[1] == o_.height && ps[2] == o_.width;
    net_.structure.add_input(o_.input_blob);
    auto* shape = net_.structure.add_input_shape();
    for (int d : {1, c, o_.height, o_.width}) shape->add_dim(d);
    // The input's readers find its blob through this entry. Order places the Placeholder before
    // them, so it is set in time.
    renamed_[n.name] = o_.input_blob;
    shapes_[o_.input_blob] = BlobShape{c, o_.height, o_.width};
  }

  void AddPrelu(const std::string& name, const std::string& bottom, const std::string& top,
                const TfTensor& alpha, int channels, const std::string& where) {
    if (alpha.count() != channels) Fail(where + ": PReLU slopes do not match the channels");
    AddLayer(net_, name, "PReLU", {bottom}, top, {{{channels}, alpha.values}});
  }

  // Turns a plain, fused or depthwise convolution into a Convolution layer, followed by a ReLU or
  // PReLU layer when an activation is fused in. The bias is the third input and the PReLU slopes
  // are the fourth.
  void EmitConv(const TfNode& n, const std::string& where, const std::string& top) {
    BlobShape in;
    const std::string bottom = Bottom(n, 0, &in);
    const bool depthwise = n.op == "DepthwiseConv2dNative" || n.op == "FusedDepthwiseConv2dNative";
    const TfTensor& filter = Weight(n, 1);
    if (filter.shape.size() != 4) Fail(where + ": filter is not 4-D");
    const int kh = static_cast<int>(filter.shape[0]), kw = static_cast<int>(filter.shape[1]);
    const int ci = static_cast<int>(filter.shape[2]), m = static_cast<int>(filter.shape[3]);
    if (ci != in.c) Fail(where + ": filter input channels differ from the input's");
    if (depthwise && m != 1) Fail(where + ": depthwise multiplier other than 1");
    if (kh <= 0 || kw <= 0 || kh > 64 || kw > 64) Fail(where + ": bad kernel size");
    const int co = depthwise ? ci : m;

    for (int64_t d : n.intsAttr("dilations")) {
      if (d != 1) Fail(where + ": dilation other than 1");
    }
    const Window win = ReadWindow(n, where, in, kh, kw, o_.fixed_size);
    const AxisPad ph = win.ph, pw = win.pw;
    std::vector<std::string> fused;
    if (n.op == "_FusedConv2D" || n.op == "FusedDepthwiseConv2dNative") {
      const TfAttr* a = n.attr("fused_ops");
      if (a != nullptr) fused = a->strings;
      // A missing attribute leaves the list empty and is refused here too, so a fused node has a
      // bias from this point on.
      if (fused.empty() || fused[0] != "BiasAdd" || fused.size() > 2 ||
          (fused.size() == 2 && fused[1] != "Relu" && fused[1] != "Prelu")) {
        Fail(where + ": unsupported fused ops");
      }
      const size_t args = fused.size() == 2 && fused[1] == "Prelu" ? 2 : 1;
      if (n.inputs.size() != 2 + args) Fail(where + ": wrong number of inputs");
    } else if (n.inputs.size() != 2) {
      Fail(where + ": wrong number of inputs");
    }

    // HWIO (depthwise: HW C 1) -> OIHW, grown by one zero row/column in front
    // where the padding is uneven.
    const int gkh = kh + (ph.grow ? 1 : 0), gkw = kw + (pw.grow ? 1 : 0);
    const int in_per_group = depthwise ? 1 : ci;
    // Reversal applies to convolutions that read the network input. With three channels, weight
    // plane 0 is taken from filter channel 2, so an input in reversed channel order gives the same
    // result and no extra layer is needed.
    const bool reverse = o_.reverse_input_channels && BlobOf(input_name_) == bottom;
    // A depthwise filter ties output o to input o, so reversing its inputs would reverse its
    // outputs as well.
    if (reverse && depthwise) Fail(where + ": reversed input channels need a full convolution");
    std::vector<float> w(static_cast<size_t>(co) * in_per_group * gkh * gkw, 0.0f);
    for (int o = 0; o < co; ++o) {
      for (int i = 0; i < in_per_group; ++i) {
        const int src_i = reverse ? ci - 1 - i : i;
        for (int y = 0; y < kh; ++y) {
          for (int x = 0; x < kw; ++x) {
            const size_t src = depthwise ? (static_cast<size_t>(y) * kw + x) * ci + o
                                         : ((static_cast<size_t>(y) * kw + x) * ci + src_i) * co + o;
            // The offsets gkh - kh and gkw - kw push the kernel to the far end, leaving the added
            // first row or column at zero. A 3 x 3 kernel grown to 4 x 4 fills rows and columns 1
            // to 3.
            const size_t dst = ((static_cast<size_t>(o) * in_per_group + i) * gkh + y + (gkh - kh)) * gkw +
                               x + (gkw - kw);
            w[dst] = filter.values[src];
          }
        }
      }
    }
    Blobs blobs{{{co, in_per_group, gkh, gkw}, std::move(w)}};
    const bool has_bias = !fused.empty();
    if (has_bias) {
      const TfTensor& bias = Weight(n, 2);
      if (bias.count() != co) Fail(where + ": bias size differs from the output channels");
      blobs.push_back({{co}, bias.values});
    }
    const std::string activation = fused.size() == 2 ? fused[1] : "";
    // With a fused activation the raw result goes to an inner blob and the activation writes top.
    // The inner blob is not entered in shapes_, so no other node can read it.
    const std::string conv_top = activation.empty() ? top : n.name + "/conv";
    auto* p = AddLayer(net_, n.name, "Convolution", {bottom}, conv_top, blobs)->mutable_convolution_param();
    p->set_num_output(co);
    p->set_bias_term(has_bias);
    SetWindow(p, gkh, gkw, win);
    if (depthwise) p->set_group(co);
    // Uses the grown kernel together with the symmetric padding. Mixing the original kernel with
    // this padding would give a wrong side for uneven SAME.
    BlobShape out{co, OutSide(where, in.h, gkh, win.sh, ph.pad), OutSide(where, in.w, gkw, win.sw, pw.pad)};
    if (activation == "Relu") {
      AddLayer(net_, n.name + "/relu", "ReLU", {conv_top}, top, {});
    } else if (activation == "Prelu") {
      AddPrelu(n.name + "/prelu", conv_top, top, Weight(n, 3), co, where);
    }
    shapes_[top] = out;
  }

  // Adds zero channels by a 1 x 1 convolution whose weights are an identity matrix with zero rows
  // below. Going from 16 to 32 channels takes a 32 x 16 matrix: outputs 0 to 15 copy the input,
  // and 16 to 31 are zero.
  void EmitPad(const TfNode& n, const std::string& where, const std::string& top) {
    BlobShape in;
    const std::string bottom = Bottom(n, 0, &in);
    const TfTensor& pads = Weight(n, 1);
    if (n.inputs.size() != 2 || !pads.is_int || pads.shape != std::vector<int64_t>{4, 2}) {
      Fail(where + ": paddings are not a 4x2 int32 weight");
    }
    // The eight values are before and after pairs for batch, height, width and channels, so index
    // 7 is the padding after the channels and the first seven must be zero.
    for (int i = 0; i < 7; ++i) {
      if (pads.values[i] != 0.0f) Fail(where + ": padding other than after the channels");
    }
    const float extra = pads.values[7];
    if (extra < 0.0f || extra > 65536.0f) Fail(where + ": bad channel padding");
    const int c_out = in.c + static_cast<int>(extra);
    // The product is formed in 64 bits and bounded before the matrix is allocated, since the
    // padding comes from the graph.
    if (static_cast<int64_t>(c_out) * in.c > (int64_t{1} << 26)) Fail(where + ": padded channels too many");
    std::vector<float> w(static_cast<size_t>(c_out) * in.c, 0.0f);
    for (int c = 0; c < in.c; ++c) w[static_cast<size_t>(c) * in.c + c] = 1.0f;
    auto* p = AddLayer(net_, n.name, "Convolution", {bottom}, top, {{{c_out, in.c, 1, 1}, std::move(w)}})
                  ->mutable_convolution_param();
    p->set_num_output(c_out);
    p->set_bias_term(false);
    p->set_kernel_size(1);
    shapes_[top] = BlobShape{c_out, in.h, in.w};
  }

  // Transposed convolution: filter [kh, kw, out, in] -> Deconvolution weights
  // (in, out, kh, kw), no flip (both scatter input i to outputs i s - p + k).
  // TF's "SAME" padding must split evenly (k - s even, k >= s), or "VALID".
  // The output shape the graph states must be the engine's (in - 1) s + k - 2p
  // at the graph's own input size (the only size it was stated for).
  void EmitDeconv(const TfNode& n, const std::string& where, const std::string& top) {
    BlobShape in;
    if (n.inputs.size() != 3) Fail(where + ": wrong number of inputs");
    const std::string bottom = Bottom(n, 2, &in);
    const TfTensor& out_shape = Weight(n, 0);
    const TfTensor& filter = Weight(n, 1);
    if (filter.shape.size() != 4) Fail(where + ": filter is not 4-D");
    const std::vector<int64_t>& fs = filter.shape;
    if (fs[0] <= 0 || fs[1] <= 0 || fs[0] > 64 || fs[1] > 64 || fs[2] <= 0 || fs[2] > (1 << 20)) {
      Fail(where + ": bad kernel size");
    }
    if (fs[3] != in.c) Fail(where + ": filter input channels differ from the input's");
    const int kh = static_cast<int>(fs[0]), kw = static_cast<int>(fs[1]);
    const int co = static_cast<int>(fs[2]), ci = static_cast<int>(fs[3]);
    if (!out_shape.is_int || out_shape.count() != 4 || out_shape.values[0] != 1.0f ||
        out_shape.values[3] != static_cast<float>(co)) {
      Fail(where + ": output shape is not [1, h, w, filter outputs]");
    }
    const float stated_h = out_shape.values[1], stated_w = out_shape.values[2];
    // Written as a negated test so that a NaN fails it as well.
    if (!(stated_h >= 1.0f && stated_w >= 1.0f && stated_h <= 16384.0f && stated_w <= 16384.0f)) {
      Fail(where + ": bad output size");
    }
    for (int64_t d : n.intsAttr("dilations")) {
      if (d != 1) Fail(where + ": dilation other than 1");
    }
    if (n.stringAttr("data_format", "NHWC") != "NHWC") Fail(where + ": data format other than NHWC");
    int sh = 0, sw = 0;
    if (!SpatialPair(n.intsAttr("strides"), &sh, &sw)) Fail(where + ": bad strides");
    const std::string padding = n.stringAttr("padding", "");
    int ph = 0, pw = 0;
    if (padding == "SAME") {
      // Kernel 4 with stride 2 gives pad 1, and a side of 8 becomes 7 x 2 + 4 - 2 = 16, exactly
      // twice the input. Kernel 3 with stride 2 would need half a pixel on each side and is
      // refused.
      if (kh < sh || kw < sw || (kh - sh) % 2 != 0 || (kw - sw) % 2 != 0) {
        Fail(where + ": SAME transposed convolution with uneven padding");
      }
      ph = (kh - sh) / 2;
      pw = (kw - sw) / 2;
    } else if (padding != "VALID") {
      Fail(where + ": padding \"" + padding + "\"");
    }
    // Computed in 64 bits, so a large side and stride cannot overflow before the range check.
    const int64_t oh = (int64_t{in.h} - 1) * sh + kh - 2 * ph, ow = (int64_t{in.w} - 1) * sw + kw - 2 * pw;
    if (oh <= 0 || ow <= 0 || oh > 16384 || ow > 16384) Fail(where + ": bad output size");
    if (at_graph_size_ && (stated_h != static_cast<float>(oh) || stated_w != static_cast<float>(ow))) {
      Fail(where + ": output shape differs from the sides its input gives");
    }
    std::vector<float> w(static_cast<size_t>(ci) * co * kh * kw);
    for (int i = 0; i < ci; ++i)
      for (int o = 0; o < co; ++o)
        for (int y = 0; y < kh; ++y)
          for (int x = 0; x < kw; ++x) {
            w[((static_cast<size_t>(i) * co + o) * kh + y) * kw + x] =
                filter.values[((static_cast<size_t>(y) * kw + x) * co + o) * ci + i];
          }
    auto* p = AddLayer(net_, n.name, "Deconvolution", {bottom}, top, {{{ci, co, kh, kw}, std::move(w)}})
                  ->mutable_convolution_param();
    p->set_num_output(co);
    p->set_bias_term(false);
    p->set_kernel_h(kh);
    p->set_kernel_w(kw);
    p->set_stride_h(sh);
    p->set_stride_w(sw);
    p->set_pad_h(ph);
    p->set_pad_w(pw);
    shapes_[top] = BlobShape{co, static_cast<int>(oh), static_cast<int>(ow)};
  }

  // A weight of C values on the channel axis (shape [C], [1, C] ... [1, 1, 1, C]).
  const TfTensor& ChannelWeight(const TfNode& n, size_t input, int channels, const std::string& where) const {
    const TfTensor& t = Weight(n, input);
    // A count equal to the channels together with a last dimension equal to them leaves 1 for the
    // other dimensions. For four channels [1, 4] passes and [4, 1] does not.
    if (t.is_int || t.count() != channels || t.shape.empty() || t.shape.size() > 4 ||
        t.shape.back() != channels) {
      Fail(where + ": constant is not one value per channel");
    }
    return t;
  }

  // Mul by or Add of a constant. A scalar is a Scales layer (exact: alpha 1
  // or beta 0). One value per channel: a bias folds into the bias-free
  // Convolution, Deconvolution or Scale that alone feeds it; anything else
  // becomes a Scale layer.
  void EmitChannelAffine(const TfNode& n, const std::string& where, const std::string& top) {
    if (n.inputs.size() != 2) Fail(where + ": wrong number of inputs");
    // The constant may be on either side of the node; data is the index of the other operand.
    const size_t data = IsWeightInput(n, 0) ? 1 : 0;
    if (IsWeightInput(n, data)) Fail(where + ": both inputs are constants");
    BlobShape in;
    const std::string bottom = Bottom(n, data, &in);
    const bool mul = n.op == "Mul";
    const TfTensor& w = Weight(n, 1 - data);
    // With one input channel a single constant is also one value per channel, so it takes the path
    // below, where an Add may still be folded.
    if (!w.is_int && w.count() == 1 && w.shape.size() <= 4 && in.c != 1) {
      AddScales(n.name, bottom, top, mul ? w.values[0] : 1.0f, mul ? 0.0f : w.values[0]);
      shapes_[top] = in;
      return;
    }
    const TfTensor& k = ChannelWeight(n, 1 - data, in.c, where);
    if (!mul && FoldBias(n.inputs[data], bottom, top, k.values)) {
      shapes_[top] = in;
      return;
    }
    Blobs blobs;
    if (mul) {
      blobs.push_back({{in.c}, k.values});
    } else {
      // A Scale layer's first blob is the factor and its second the bias, so an addition needs
      // factors of one.
      blobs.push_back({{in.c}, std::vector<float>(static_cast<size_t>(in.c), 1.0f)});
      blobs.push_back({{in.c}, k.values});
    }
    AddLayer(net_, n.name, "Scale", {bottom}, top, blobs)->mutable_scale_param()->set_bias_term(!mul);
    shapes_[top] = in;
  }

  // Gives the bias to the layer that wrote bottom and lets that layer write top instead, so no
  // layer is added. Returns false, with the network unchanged, when this is not possible, and the
  // caller then adds a Scale layer.
  bool FoldBias(const std::string& node, const std::string& bottom, const std::string& top,
                const std::vector<float>& bias) {
    // With another reader, or a requested output on the same blob, that reader would receive the
    // biased values. An input reached through an alias is left alone as well.
    if (readers_[Resolve(node)] != 1 || Resolve(node) != node) return false;
    caffe::NetParameter& s = net_.structure;
    for (int i = s.layer_size() - 1; i >= 0; --i) {
      caffe::LayerParameter* l = s.mutable_layer(i);
      if (l->top_size() != 1 || l->top(0) != bottom) continue;
      const bool conv = l->type() == "Convolution" || l->type() == "Deconvolution";
      // A fused activation is the writer of its blob, so this test also stops a bias from being
      // moved in front of a ReLU. A layer that already has a bias is refused.
      if (!(conv && !l->convolution_param().bias_term()) &&
          !(l->type() == "Scale" && !l->scale_param().bias_term())) {
        return false;
      }
      caffe::LayerParameter* wl = WeightsOf(net_, l->name());
      if (wl == nullptr) return false;
      // Appended after the existing weights, which makes it the second blob, where Convolution,
      // Deconvolution and Scale expect the bias. The bias_term flag below must agree with it.
      caffe::BlobProto* b = wl->add_blobs();
      b->mutable_shape()->add_dim(static_cast<int64_t>(bias.size()));
      protector::SetBlobData(bias, b);
      if (conv) {
        l->mutable_convolution_param()->set_bias_term(true);
      } else {
        l->mutable_scale_param()->set_bias_term(true);
      }
      l->set_top(0, top);
      // Nothing writes the old blob any more; dropping its shape makes a later read of it fail
      // instead of naming a blob that does not exist.
      shapes_.erase(bottom);
      return true;
    }
    return false;
  }

  void EmitAddN(const TfNode& n, const std::string& where, const std::string& top) {
    if (n.inputs.size() < 2 || n.inputs.size() > 64) Fail(where + ": 2 to 64 inputs expected");
    BlobShape s;
    std::vector<std::string> bottoms;
    for (size_t i = 0; i < n.inputs.size(); ++i) {
      BlobShape si;
      bottoms.push_back(Bottom(n, i, &si));
      if (i > 0 && (si.c != s.c || si.h != s.h || si.w != s.w)) Fail(where + ": inputs of different shapes");
      s = si;
    }
    AddLayer(net_, n.name, "Eltwise", bottoms, top, {})->mutable_eltwise_param()->set_operation(
        caffe::EltwiseParameter::SUM);
    shapes_[top] = s;
  }

  // Mean over height and width: global average pooling to C x 1 x 1.
  void EmitMean(const TfNode& n, const std::string& where, const std::string& top) {
    BlobShape in;
    const std::string bottom = Bottom(n, 0, &in);
    const TfTensor& axes = Weight(n, 1);
    // In NHWC order axis 1 is the height and axis 2 the width; they may come in either order.
    if (n.inputs.size() != 2 || !axes.is_int || axes.count() != 2 ||
        std::min(axes.values[0], axes.values[1]) != 1.0f || std::max(axes.values[0], axes.values[1]) != 2.0f) {
      Fail(where + ": mean over axes other than height and width");
    }
    auto* p = AddLayer(net_, n.name, "Pooling", {bottom}, top, {})->mutable_pooling_param();
    p->set_pool(caffe::PoolingParameter::AVE);
    p->set_global_pooling(true);
    shapes_[top] = BlobShape{in.c, 1, 1};
  }

  // Matrix product of a C x 1 x 1 blob (no layout question) with a kernel
  // [C, M], optionally plus a bias: InnerProduct, weights (M, C).
  void EmitMatMul(const TfNode& n, const std::string& where, const std::string& top) {
    BlobShape in;
    const std::string bottom = Bottom(n, 0, &in);
    // Only with sides of 1 x 1 do channel-first and channel-last order coincide, so the kernel's
    // rows match the channels without reordering.
    if (in.h != 1 || in.w != 1) Fail(where + ": matrix product of a spatial blob");
    for (const char* t : {"transpose_a", "transpose_b"}) {
      const TfAttr* a = n.attr(t);
      // A missing attribute means not transposed. One that is present without a boolean value is
      // refused.
      if (a != nullptr && (!a->has_bool || a->boolean)) Fail(where + ": transposed operand");
    }
    const TfTensor& k = Weight(n, 1);
    if (k.shape.size() != 2 || k.shape[0] != in.c || k.shape[1] <= 0) Fail(where + ": kernel is not [C, M]");
    const int c = in.c, m = static_cast<int>(k.shape[1]);
    std::vector<std::string> fused;
    if (n.op == "_FusedMatMul") {
      const TfAttr* a = n.attr("fused_ops");
      if (a != nullptr) fused = a->strings;
      if (fused != std::vector<std::string>{"BiasAdd"} && fused != std::vector<std::string>{"BiasAdd", "Relu"}) {
        Fail(where + ": unsupported fused ops");
      }
    }
    const bool relu = fused.size() == 2;
    if (n.inputs.size() != 2 + (fused.empty() ? 0 : 1)) Fail(where + ": wrong number of inputs");
    std::vector<float> w(static_cast<size_t>(m) * c);
    for (int o = 0; o < m; ++o)
      for (int i = 0; i < c; ++i) w[static_cast<size_t>(o) * c + i] = k.values[static_cast<size_t>(i) * m + o];
    Blobs blobs{{{m, c}, std::move(w)}};
    if (!fused.empty()) {
      const TfTensor& b = Weight(n, 2);
      if (b.count() != m) Fail(where + ": bias size differs from the outputs");
      blobs.push_back({{m}, b.values});
    }
    const std::string product = relu ? n.name + "/product" : top;
    auto* p = AddLayer(net_, n.name, "InnerProduct", {bottom}, product, blobs)->mutable_inner_product_param();
    p->set_num_output(m);
    p->set_bias_term(!fused.empty());
    if (relu) AddLayer(net_, n.name + "/relu", "ReLU", {product}, top, {});
    shapes_[top] = BlobShape{m, 1, 1};
  }

  // Accepts windows for which the engine and TF agree on both the count and the values. The two
  // round the output size differently, so the uneven and the even case are checked in separate
  // ways.
  void EmitPool(const TfNode& n, const std::string& where, const std::string& top) {
    BlobShape in;
    const std::string bottom = Bottom(n, 0, &in);
    int kh = 0, kw = 0;
    constexpr int kMaxPoolSide = 16384;
    if (!SpatialPair(n.intsAttr("ksize"), &kh, &kw, kMaxPoolSide)) Fail(where + ": bad ksize");
    const Window win = ReadWindow(n, where, in, kh, kw, o_.fixed_size, kMaxPoolSide);
    AxisPad ph = win.ph, pw = win.pw;
    const int sh = win.sh, sw = win.sw;
    // An uneven SAME padding puts its extra row and column after the input.
    // A maximum ignores padding, so the engine's windows, which stop at the
    // input's border, give the same values with the padding before only,
    // as long as the engine's window count (rounded up) is TF's.
    const bool uneven = ph.grow || pw.grow;
    if (uneven) {
      if (n.op != "MaxPool" || sh < 2 || sw < 2) Fail(where + ": uneven SAME padding of a pooling");
      for (AxisPad* a : {&ph, &pw}) {
        // Takes back the rounding up in SamePad, which leaves TF's padding in front. On an axis
        // with an even total the padding is already right and stays.
        if (a->grow) a->pad -= 1;
        a->grow = false;
      }
    } else if ((in.h + 2 * ph.pad - kh) % sh != 0 || (in.w + 2 * pw.pad - kw) % sw != 0) {
      // The engine's pooling rounds its output size up; TF's rounds down.
      // They agree when the window steps end exactly on the border.
      Fail(where + ": pooling windows do not tile the input");
    }
    auto* p = AddLayer(net_, n.name, "Pooling", {bottom}, top, {})->mutable_pooling_param();
    // No padding reaches an average here (uneven SAME is refused above and
    // even SAME only pads where k > s), so every window divides by k x k.
    if (n.op == "AvgPool" && (ph.pad != 0 || pw.pad != 0)) Fail(where + ": padded average pooling");
    p->set_pool(n.op == "AvgPool" ? caffe::PoolingParameter::AVE : caffe::PoolingParameter::MAX);
    Window used = win;
    used.ph = ph;
    used.pw = pw;
    SetWindow(p, kh, kw, used);
    if (uneven) {
      // TF's ceil(in / s) windows; the engine's count, rounded up, must agree.
      auto sides = [&](int side, int k, int s, int pad) {
        // For side 128, window 3 and stride 2 the padding in front is 0: TF has 64 windows and the
        // engine (128 - 3 + 1) / 2 + 1 = 64.
        const int tf = (side + s - 1) / s, engine = (side + 2 * pad - k + s - 1) / s + 1;
        if (tf != engine) Fail(where + ": uneven SAME padding gives another window count");
        return tf;
      };
      shapes_[top] = BlobShape{in.c, sides(in.h, kh, sh, ph.pad), sides(in.w, kw, sw, pw.pad)};
      return;
    }
    shapes_[top] = BlobShape{in.c, OutSide(where, in.h, kh, sh, ph.pad), OutSide(where, in.w, kw, sw, pw.pad)};
  }

  // The last layer writing `blob`, or null.
  caffe::LayerParameter* Writer(const std::string& blob) {
    caffe::NetParameter& s = net_.structure;
    for (int i = s.layer_size() - 1; i >= 0; --i) {
      caffe::LayerParameter* l = s.mutable_layer(i);
      for (const std::string& t : l->top())
        if (t == blob) return l;
    }
    return nullptr;
  }

  // Minimum and Maximum with a constant: the bounds of a ReLU6 written as
  // min(relu(x), 6) and max(., 0), or a ReLU written as max(x, 0).
  void EmitClamp(const TfNode& n, const std::string& where, const std::string& top) {
    if (n.inputs.size() != 2) Fail(where + ": wrong number of inputs");
    const size_t data = IsWeightInput(n, 0) ? 1 : 0;
    if (IsWeightInput(n, data)) Fail(where + ": both inputs are constants");
    BlobShape in;
    const std::string bottom = Bottom(n, data, &in);
    const TfTensor& k = Weight(n, 1 - data);
    if (k.count() != 1) Fail(where + ": bound other than one value");
    const float c = k.values[0];
    caffe::LayerParameter* writer = Writer(bottom);
    const bool sole_reader = readers_[Resolve(n.inputs[data])] == 1 && Resolve(n.inputs[data]) == n.inputs[data];
    if (n.op == "Minimum") {
      // Changing the layer in place alters its blob for whoever reads it, so this node must be the
      // sole reader. The writer may also be the ReLU layer that EmitConv or EmitMatMul added for a
      // fused activation.
      if (c != 6.0f || writer == nullptr || writer->type() != "ReLU" || !sole_reader || writer->top_size() != 1) {
        Fail(where + ": minimum other than the upper bound 6 of a ReLU");
      }
      writer->set_type("ReLU6");
      writer->set_top(0, top);
      shapes_.erase(bottom);
      shapes_[top] = in;
      return;
    }
    if (c != 0.0f) Fail(where + ": maximum with a bound other than 0");
    const bool rectified = writer != nullptr && (writer->type() == "ReLU" || writer->type() == "ReLU6");
    // A Maximum that is itself a requested output already has a name in renamed_ and needs a blob
    // of that name, so it gets a ReLU layer even when the values are rectified.
    if (rectified && renamed_.count(n.name) == 0) {
      // Makes the node another name for its input blob. The blob's shape is already recorded, so
      // later readers find it through BlobOf.
      renamed_[n.name] = bottom;  // already non-negative
      return;
    }
    AddLayer(net_, n.name, "ReLU", {bottom}, top, {});
    shapes_[top] = in;
  }

  // An index beyond the inputs counts as no weight, so HasWeightInput can be asked of a node with
  // fewer than two.
  bool IsWeightInput(const TfNode& n, size_t i) const {
    return i < n.inputs.size() && g_.weights.count(n.inputs[i]) != 0;
  }
  bool HasWeightInput(const TfNode& n) const { return IsWeightInput(n, 0) || IsWeightInput(n, 1); }

  // y = alpha x + beta over the whole blob: exact for alpha 1 or beta 0.
  void AddScales(const std::string& name, const std::string& bottom, const std::string& top, float alpha,
                 float beta) {
    auto* p = AddLayer(net_, name, "Scales", {bottom}, top, {})->mutable_scales_param();
    p->set_alpha(alpha);
    p->set_beta(beta);
  }

  // Products of two blobs: of equal shapes, or of a blob by per-channel
  // factors (C x 1 x 1, the squeeze-and-excitation gate).
  void EmitMul(const TfNode& n, const std::string& where, const std::string& top) {
    BlobShape s;
    if (n.inputs.size() != 2) Fail(where + ": wrong number of inputs");
    BlobShape s2;
    std::string a = Bottom(n, 0, &s), b = Bottom(n, 1, &s2);
    const bool same = s.c == s2.c && s.h == s2.h && s.w == s2.w;
    if (same) {
      AddLayer(net_, n.name, "Eltwise", {a, b}, top, {})->mutable_eltwise_param()->set_operation(
          caffe::EltwiseParameter::PROD);
    } else {
      // Puts the spatial operand first, since the Scale layer takes its factors from the second
      // bottom. Gates of 96 x 1 x 1 times a 96 x 14 x 14 blob are swapped, and the result keeps 96
      // x 14 x 14.
      if (s.h == 1 && s.w == 1) std::swap(a, b), std::swap(s, s2);
      if (s2.c != s.c || s2.h != 1 || s2.w != 1) Fail(where + ": operands do not broadcast");
      // The factors come from a blob, so the layer has no entry in the weights.
      AddLayer(net_, n.name, "Scale", {a, b}, top, {})->mutable_scale_param()->set_bias_term(false);
    }
    shapes_[top] = s;
  }

  // Half-pixel bilinear resizing is the engine's Interp without corner
  // alignment; corner alignment is its default. TF's legacy mode (neither)
  // samples elsewhere and is refused.
  void EmitResize(const TfNode& n, const std::string& where, const std::string& top) {
    BlobShape s;
    const std::string bottom = Bottom(n, 0, &s);
    const TfTensor& size = Weight(n, 1);
    if (n.inputs.size() != 2 || !size.is_int || size.count() != 2) Fail(where + ": size is not 2 int32");
    const float oh = size.values[0], ow = size.values[1];
    if (oh < 1.0f || ow < 1.0f || oh > 16384.0f || ow > 16384.0f) Fail(where + ": bad output size");
    const TfAttr* align = n.attr("align_corners");
    const TfAttr* half = n.attr("half_pixel_centers");
    const bool a = align != nullptr && align->boolean, h = half != nullptr && half->boolean;
    // Equal flags mean neither mode or both at once, and both cases are refused. Past this point a
    // alone tells the two accepted modes apart.
    if (a == h) Fail(where + ": resize mode other than half-pixel or aligned corners");
    auto* p = AddLayer(net_, n.name, "Interp", {bottom}, top, {})->mutable_interp_param();
    p->set_height(static_cast<int>(oh));
    p->set_width(static_cast<int>(ow));
    p->set_align_corners(a);
    shapes_[top] = BlobShape{s.c, static_cast<int>(oh), static_cast<int>(ow)};
  }

  const TfGraph& g_;
  const ConvertOptions& o_;
  std::map<std::string, const TfNode*> by_name_;
  // Node name to blob name where the two differ; BlobOf falls back to the node's own name.
  std::map<std::string, std::string> renamed_;
  std::map<std::string, int> readers_;  // how many nodes (and outputs) read each node
  // Keyed by blob name, not node name. Having an entry is what counts as computed for Bottom and
  // for Run's final check, so an emitter that drops a blob must erase it here.
  std::map<std::string, BlobShape> shapes_;
  std::string input_name_;
  bool input_done_ = false;
  bool at_graph_size_ = false;  // the description is built for the Placeholder's own sides
  ConvertedNet net_;
};

}  // namespace

// Structure and weights are matched by layer name. The result is null for a layer without weights,
// and the pointer belongs to net.
caffe::LayerParameter* WeightsOf(ConvertedNet& net, const std::string& name) {
  for (caffe::LayerParameter& l : *net.weights.mutable_layer())
    if (l.name() == name) return &l;
  return nullptr;
}

// Adds the layer to the structure and, if it has blobs, a second entry of the same name and type
// to the weights. The returned structure entry is for the caller to fill in its parameters; blobs
// are stored in the order given, weights before bias.
caffe::LayerParameter* AddLayer(ConvertedNet& net, const std::string& name, const std::string& type,
                                const std::vector<std::string>& bottoms, const std::string& top,
                                const Blobs& blobs) {
  caffe::LayerParameter* l = net.structure.add_layer();
  l->set_name(name);
  l->set_type(type);
  for (const std::string& b : bottoms) l->add_bottom(b);
  l->add_top(top);
  if (!blobs.empty()) {
    caffe::LayerParameter* wl = net.weights.add_layer();
    wl->set_name(name);
    wl->set_type(type);
    for (const auto& [shape, values] : blobs) {
      caffe::BlobProto* b = wl->add_blobs();
      for (int d : shape) b->mutable_shape()->add_dim(d);
      protector::SetBlobData(values, b);
    }
  }
  return l;
}

// Graph and options are needed just for the duration of the call, as the returned network holds
// its own copies of the weights.
ConvertedNet ConvertGraph(const TfGraph& graph, const ConvertOptions& options) {
  if (options.outputs.empty()) Fail("no outputs asked for");
  return Converter(graph, options).Run();
}

}  // namespace model_convert
