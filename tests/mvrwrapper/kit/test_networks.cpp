/*
 * Generates complete networks with reproducible pseudo-random weights, each as two texts, a
 * structure message, a weights message and a weight file. A network function chains Builder
 * helpers: a helper appends its layer to both texts and the structure, draws any blobs, records
 * the output shape where later helpers need it, and returns the name of the blob to read next.
 * finish() then packs the weights and hands the result over. One generator feeds the blobs in call
 * order, so inserting or moving a layer with blobs changes the weights drawn after it.
 */
#include "test_networks.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "weight_file_writer.h"

namespace mvr_test {
namespace {

// Size of one item; the batch is left out because the Builder constructor fixes it at 1.
struct Shape {
  int c = 0, h = 0, w = 0;
};

std::string q(const std::string& s) { return "\"" + s + "\""; }
// Nine significant digits are enough to bring a float back exactly, so a setting parsed from the
// text equals the one in the message: 0.21f is written as 0.209999993.
std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

// Builds one network in all its forms at once, so that the text, the
// messages and the weights cannot drift apart. Each layer helper writes its
// settings as text and as the message, and draws its blobs.
class Builder {
 public:
  Builder(const std::string& name, int c, int h, int w, uint32_t seed) : seed_(seed) {
    net_.name = name;
    net_.input = {1, c, h, w};
    const std::string in = "input: \"data\"\ninput_dim: 1\ninput_dim: " + std::to_string(c) +
                           "\ninput_dim: " + std::to_string(h) + "\ninput_dim: " + std::to_string(w) + "\n";
    net_.text = in;
    net_.peerText = "name: " + q(name) + "\n" + in;
    net_.structure.set_name(name);
    net_.structure.add_input("data");
    for (int d : {1, c, h, w}) net_.structure.add_input_dim(d);
    // The input is registered like a layer output, so the first layer can look up its shape by
    // name.
    shapes_["data"] = {c, h, w};
  }

  // Throws std::out_of_range for a blob with no recorded shape, such as the output of permute,
  // flatten, reshape or priorBox. Helpers that size their weights or output from the bottom cannot
  // follow those.
  const Shape& shape(const std::string& blob) { return shapes_.at(blob); }

  std::string conv(const std::string& name, const std::string& bottom, int out, int k, int s, int p, int group = 1) {
    const Shape in = shape(bottom);
    convolutionLayer(name, "Convolution", bottom, out, k, s, p, group);
    // He-style uniform weights keep the variance of a ReLU network level.
    const int fanIn = in.c / group * k * k;
    // Uniform values in [-a, a) have variance a * a / 3, so a = sqrt(6 / fanIn) gives 2 / fanIn
    // and makes up for the half that ReLU drops. A depthwise 3x3 layer sees one channel per group:
    // fanIn is 9 and a about 0.816.
    blob(name, {out, in.c / group, k, k}, std::sqrt(6.0f / fanIn));
    blob(name, {out}, 0.1f);
    // The division rounds down, unlike in pool(): 224 with k 3, s 2, p 1 gives 223 / 2 + 1 = 112.
    shapes_[name] = {out, (in.h + 2 * p - k) / s + 1, (in.w + 2 * p - k) / s + 1};
    return name;
  }

  // The weight blob has the input channels first, the reverse of conv(). With 64 input channels, k
  // 4 and s 2, an output sees about 64 * 16 / 4 = 256 taps, so the weights span about 0.153 either
  // side of zero.
  std::string deconv(const std::string& name, const std::string& bottom, int out, int k, int s, int p) {
    const Shape in = shape(bottom);
    convolutionLayer(name, "Deconvolution", bottom, out, k, s, p, 1);
    // Each output sees about k*k/(s*s) taps of every input channel.
    blob(name, {in.c, out, k, k}, std::sqrt(6.0f * s * s / (in.c * k * k)));
    blob(name, {out}, 0.1f);
    // Runs the size formula of conv() backwards: 8 with k 4, s 2, p 1 gives 7 * 2 + 4 - 2 = 16, an
    // exact doubling.
    shapes_[name] = {out, (in.h - 1) * s + k - 2 * p, (in.w - 1) * s + k - 2 * p};
    return name;
  }

  // Works in place: bottom and top share a name, so the recorded shape still holds. Add it before
  // the blob's other readers, since a layer added earlier would come ahead of the ReLU in the
  // layer order.
  std::string relu(const std::string& bottom) {
    add(bottom + "_relu", "ReLU", {bottom}, {bottom}, "");
    return bottom;
  }

  // Max (or average) pooling with the rounding-up output size.
  std::string pool(const std::string& name, const std::string& bottom, bool max, int k, int s, int p = 0) {
    const Shape in = shape(bottom);
    const std::string param = std::string("pooling_param { pool: ") + (max ? "MAX" : "AVE") +
                              " kernel_size: " + std::to_string(k) + " stride: " + std::to_string(s) +
                              " pad: " + std::to_string(p) + " }";
    auto& l = add(name, "Pooling", {bottom}, {name}, param);
    auto* m = l.mutable_pooling_param();
    m->set_pool(max ? caffe::PoolingParameter::MAX : caffe::PoolingParameter::AVE);
    m->set_kernel_size(k);
    m->set_stride(s);
    m->set_pad(p);
    auto extent = [&](int n) {
      // The cast to double keeps the fraction for ceil: 56 with k 3, s 2, p 0 gives ceil(26.5) + 1
      // = 28, where integer division would give 27.
      int o = static_cast<int>(std::ceil(static_cast<double>(n + 2 * p - k) / s)) + 1;
      // With padding, rounding up can add a window that starts beyond the input and its leading
      // pad. For n 5, k 2, s 2, p 1 the fourth window would start at 6 >= 6, so the count drops
      // from 4 to 3.
      if (p > 0 && (o - 1) * s >= n + p) --o;
      return o;
    };
    shapes_[name] = {in.c, extent(in.h), extent(in.w)};
    return name;
  }

  std::string globalAverage(const std::string& name, const std::string& bottom) {
    auto& l = add(name, "Pooling", {bottom}, {name}, "pooling_param { pool: AVE global_pooling: true }");
    l.mutable_pooling_param()->set_pool(caffe::PoolingParameter::AVE);
    l.mutable_pooling_param()->set_global_pooling(true);
    shapes_[name] = {shape(bottom).c, 1, 1};
    return name;
  }

  // `peerAxis` when the reference engine names the axis otherwise.
  std::string concat(const std::string& name, const std::vector<std::string>& bottoms, int axis = 1,
                     int peerAxis = -1) {
    auto text = [](int a) { return "concat_param { axis: " + std::to_string(a) + " }"; };
    auto& l = add(name, "Concat", bottoms, {name}, text(axis), text(peerAxis < 0 ? axis : peerAxis));
    l.mutable_concat_param()->set_axis(axis);
    // Only a channel join of blobs with known shapes gets a shape; flattened bottoms are skipped
    // here rather than making shape() throw. If the first bottom is known, the others must be too,
    // and height and width are taken from the first.
    if (axis == 1 && shapes_.count(bottoms[0])) {
      Shape s = shape(bottoms[0]);
      s.c = 0;
      for (const auto& b : bottoms) s.c += shape(b).c;
      shapes_[name] = s;
    }
    return name;
  }

  std::string eltwiseSum(const std::string& name, const std::string& a, const std::string& b) {
    auto& l = add(name, "Eltwise", {a, b}, {name}, "eltwise_param { operation: SUM }");
    l.mutable_eltwise_param()->set_operation(caffe::EltwiseParameter::SUM);
    // Takes the shape of `a` without comparing, so the caller must pass two blobs of equal shape.
    shapes_[name] = shape(a);
    return name;
  }

  // BatchNorm with stored statistics, then Scale with bias, in place.
  std::string batchNormScale(const std::string& bottom) {
    const int c = shape(bottom).c;
    auto& bn = add(bottom + "_bn", "BatchNorm", {bottom}, {bottom},
                   "batch_norm_param { use_global_stats: true eps: 1e-05 }");
    bn.mutable_batch_norm_param()->set_use_global_stats(true);
    bn.mutable_batch_norm_param()->set_eps(1e-5f);
    // The stored sums are divided by the factor blob, 2 here.
    blob(bottom + "_bn", {c}, 0.4f, 0.0f);
    // Blob order matters: mean sums, variance sums, factor. Divided by 2, these sums give
    // variances in [0.5, 1.5), clear of zero, and the ones before give means in [-0.2, 0.2).
    blob(bottom + "_bn", {c}, 1.0f, 2.0f);
    // A scale of 0 makes the value exactly 2, though a number is still drawn from the generator.
    blob(bottom + "_bn", {1}, 0.0f, 2.0f);
    auto& sc = add(bottom + "_scale", "Scale", {bottom}, {bottom}, "scale_param { bias_term: true }");
    sc.mutable_scale_param()->set_bias_term(true);
    blob(bottom + "_scale", {c}, 0.5f, 1.0f);
    blob(bottom + "_scale", {c}, 0.2f);
    return bottom;
  }

  std::string innerProduct(const std::string& name, const std::string& bottom, int out) {
    const Shape in = shape(bottom);
    auto& l = add(name, "InnerProduct", {bottom}, {name}, "inner_product_param { num_output: " +
                                                              std::to_string(out) + " }");
    l.mutable_inner_product_param()->set_num_output(out);
    const int fanIn = in.c * in.h * in.w;
    // Here the variance is 1 / fanIn, half of what conv() uses, so there is no allowance for a
    // following ReLU.
    blob(name, {out, fanIn}, std::sqrt(3.0f / fanIn));
    blob(name, {out}, 0.1f);
    // Stored as a 1x1 map so that another innerProduct can follow; its fan-in is then just `out`.
    shapes_[name] = {out, 1, 1};
    return name;
  }

  std::string softmax(const std::string& name, const std::string& bottom, int axis = 1) {
    auto& l = add(name, "Softmax", {bottom}, {name}, "softmax_param { axis: " + std::to_string(axis) + " }");
    l.mutable_softmax_param()->set_axis(axis);
    // A reshaped bottom has no recorded shape, and then the output gets none either.
    if (shapes_.count(bottom)) shapes_[name] = shape(bottom);
    return name;
  }

  std::string sigmoid(const std::string& name, const std::string& bottom) {
    add(name, "Sigmoid", {bottom}, {name}, "");
    shapes_[name] = shape(bottom);
    return name;
  }

  std::string dropout(const std::string& bottom) {
    auto& l = add(bottom + "_drop", "Dropout", {bottom}, {bottom}, "dropout_param { dropout_ratio: 0.5 }");
    l.mutable_dropout_param()->set_dropout_ratio(0.5f);
    return bottom;
  }

  // The reference engine's schema has no interp_param; its importer hands
  // every nested setting to the layer by field name, so the size travels in
  // a block that has "height" and "width" fields.
  std::string interp(const std::string& name, const std::string& bottom, int h, int w) {
    const std::string size = "{ height: " + std::to_string(h) + " width: " + std::to_string(w) + " }";
    auto& l = add(name, "Interp", {bottom}, {name}, "interp_param " + size, "memory_data_param " + size);
    l.mutable_interp_param()->set_height(h);
    l.mutable_interp_param()->set_width(w);
    shapes_[name] = {shape(bottom).c, h, w};
    return name;
  }

  // L2 normalisation over each whole item, scaled back to values of order
  // one. The engine keeps the scale as a setting; the reference engine reads
  // it from a one-value blob of its own message.
  std::string normalize(const std::string& name, const std::string& bottom) {
    const Shape in = shape(bottom);
    // After L2 normalisation N values have a root mean square of 1 / sqrt(N), so multiplying by
    // sqrt(N) brings it to 1. For 64 x 38 x 38 the factor is 304.
    const float coeff = std::sqrt(static_cast<float>(in.c * in.h * in.w));
    auto& l = add(name, "Normalize", {bottom}, {name}, "normalize_param { coeff: " + num(coeff) + " mode: L2 }",
                  "norm_param { across_spatial: true channel_shared: true eps: 1e-12 }");
    l.mutable_normalize_param()->set_coeff(coeff);
    l.mutable_normalize_param()->set_mode(caffe::NormalizeParameter::L2);
    // Zero scale stores the coefficient itself, the same value as in the engine's setting.
    blob(name, {1}, 0.0f, coeff);
    shapes_[name] = in;
    return name;
  }

  std::string priorBox(const std::string& name, const std::string& feature, float minSize, float maxSize) {
    const std::string param = "prior_box_param { min_size: " + num(minSize) + " max_size: " + num(maxSize) +
                              " aspect_ratio: 2 flip: true clip: false variance: 0.1 variance: 0.1"
                              " variance: 0.2 variance: 0.2 }";
    // The second bottom is the network input, from which the layer takes the image size that its
    // boxes relate to.
    auto& l = add(name, "PriorBox", {feature, "data"}, {name}, param);
    auto* m = l.mutable_prior_box_param();
    m->set_min_size(minSize);
    m->set_max_size(maxSize);
    m->add_aspect_ratio(2.0f);
    m->set_flip(true);
    m->set_clip(false);
    for (float v : {0.1f, 0.1f, 0.2f, 0.2f}) m->add_variance(v);
    return name;
  }

  // Moves the channels last, (n, c, h, w) to (n, h, w, c), so that a following flatten keeps the
  // values of one position next to each other.
  std::string permute(const std::string& name, const std::string& bottom) {
    auto& l = add(name, "Permute", {bottom}, {name}, "permute_param { order: 0 order: 2 order: 3 order: 1 }");
    for (int o : {0, 2, 3, 1}) l.mutable_permute_param()->add_order(o);
    return name;
  }

  std::string flatten(const std::string& name, const std::string& bottom) {
    auto& l = add(name, "Flatten", {bottom}, {name}, "flatten_param { axis: 1 }");
    l.mutable_flatten_param()->set_axis(1);
    return name;
  }

  std::string reshape(const std::string& name, const std::string& bottom, const std::vector<int>& dims) {
    std::string param = "reshape_param { shape {";
    // The layer is added without settings first, so that one loop over the dims can fill both the
    // message and the text; setParamText() then puts the text in.
    auto* shape = add(name, "Reshape", {bottom}, {name}, "").mutable_reshape_param()->mutable_shape();
    for (int d : dims) {
      param += " dim: " + std::to_string(d);
      shape->add_dim(d);
    }
    param += " } }";
    setParamText(param, param);
    return name;
  }

  std::string detectionOutput(const std::string& name, const std::vector<std::string>& bottoms, int classes,
                              float confidence) {
    const std::string common = "num_classes: " + std::to_string(classes) +
                               " share_location: true background_label_id: 0"
                               " nms_param { nms_threshold: 0.45 top_k: 100 } keep_top_k: 50"
                               " confidence_threshold: " +
                               num(confidence);
    auto& l = add(name, "DetectionOutput", bottoms, {name}, "detection_output_param { " + common + " }",
                  "detection_output_param { " + common + " code_type: CENTER_SIZE }");
    auto* m = l.mutable_detection_output_param();
    m->set_num_classes(classes);
    m->set_share_location(true);
    m->set_background_label_id(0);
    m->mutable_nms_param()->set_nms_threshold(0.45f);
    m->mutable_nms_param()->set_top_k(100);
    m->set_keep_top_k(50);
    m->set_confidence_threshold(confidence);
    m->set_code_type(caffe::PriorBoxParameter::CENTER_SIZE);
    return name;
  }

  // Joins the blobs of each layer into one run of floats in the order they were drawn, weights
  // before biases, so the entries carry no blob shapes. Layers without blobs get no entry.
  TestNetwork finish(const std::string& output) {
    net_.output = output;
    std::vector<WeightEntry> entries;
    for (const auto& l : net_.weights.layer()) {
      std::vector<float> all;
      for (const auto& b : l.blobs()) all.insert(all.end(), b.data().begin(), b.data().end());
      entries.emplace_back(l.name(), std::move(all));
    }
    net_.weightFile = writeWeightFileV0(entries);
    // Moves the member out, so the Builder is spent after this call.
    return std::move(net_);
  }

 private:
  // Returns the new message for the caller to fill with the settings it has given as text. An
  // unset peerParam repeats the engine's text for the peer, while an empty string would mean no
  // settings; hence the optional.
  caffe::LayerParameter& add(const std::string& name, const std::string& type, const std::vector<std::string>& bottoms,
                             const std::vector<std::string>& tops, const std::string& param,
                             const std::optional<std::string>& peerParam = std::nullopt) {
    caffe::LayerParameter* l = net_.structure.add_layer();
    l->set_name(name);
    l->set_type(type);
    head_ = "layer {\n  name: " + q(name) + "\n  type: " + q(type) + "\n";
    for (const auto& b : bottoms) {
      l->add_bottom(b);
      head_ += "  bottom: " + q(b) + "\n";
    }
    for (const auto& t : tops) {
      l->add_top(t);
      head_ += "  top: " + q(t) + "\n";
    }
    net_.layerNames.push_back(name);
    // Marks where this layer starts in each text, so that setParamText() can cut it off and write
    // it again.
    textAt_ = net_.text.size();
    peerAt_ = net_.peerText.size();
    net_.text += head_;
    net_.peerText += head_;
    setParamText(param, peerParam.value_or(param));
    return *l;
  }

  void convolutionLayer(const std::string& name, const char* type, const std::string& bottom, int out, int k, int s,
                        int p, int group) {
    const std::string param = "convolution_param { num_output: " + std::to_string(out) +
                              " kernel_size: " + std::to_string(k) + " stride: " + std::to_string(s) +
                              " pad: " + std::to_string(p) + " group: " + std::to_string(group) + " }";
    auto* m = add(name, type, {bottom}, {name}, param).mutable_convolution_param();
    m->set_num_output(out);
    m->set_kernel_size(k);
    m->set_stride(s);
    m->set_pad(p);
    m->set_group(group);
  }

  // Replaces the settings of the layer added last.
  void setParamText(const std::string& param, const std::string& peerParam) {
    // Cuts both texts back to the start of the last layer, which also drops the head that add()
    // has just appended, and writes the layer whole. Once another layer is added, the earlier one
    // can no longer be changed.
    net_.text.resize(textAt_);
    net_.peerText.resize(peerAt_);
    net_.text += head_ + (param.empty() ? "" : "  " + param + "\n") + "}\n";
    net_.peerText += head_ + (peerParam.empty() ? "" : "  " + peerParam + "\n") + "}\n";
  }

  // Appends a blob of uniform values in [offset - scale, offset + scale) to
  // the weights of the layer named `layer`.
  void blob(const std::string& layer, const std::vector<int>& dims, float scale, float offset = 0.0f) {
    caffe::LayerParameter* l = nullptr;
    // Blobs drawn in a row for one layer gather in one weights entry; a new name opens the next.
    if (net_.weights.layer_size() > 0 && net_.weights.layer(net_.weights.layer_size() - 1).name() == layer) {
      l = net_.weights.mutable_layer(net_.weights.layer_size() - 1);
    } else {
      l = net_.weights.add_layer();
      l->set_name(layer);
      // The type comes from the layer added last, so a layer's blobs must be drawn before the next
      // add(). batchNormScale() alternates the two for this reason.
      l->set_type(net_.structure.layer(net_.structure.layer_size() - 1).type());
    }
    caffe::BlobProto* b = l->add_blobs();
    int64_t count = 1;
    for (int d : dims) {
      b->mutable_shape()->add_dim(d);
      count *= d;
    }
    // Draws once per value even when scale is 0, so the generator moves on by the element count
    // whatever the range.
    for (int64_t i = 0; i < count; ++i) b->add_data(offset + scale * uniform());
  }

  float uniform() {
    // The state must not be 0, since shifts and xors would keep it there; the networks pass seeds
    // 11 to 16.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    // The upper 24 bits fit a float exactly, so the result lies in [-1, 1) and rounding cannot
    // bring it up to 1.
    return static_cast<float>(seed_ >> 8) * (2.0f / 16777216.0f) - 1.0f;
  }

  TestNetwork net_;
  std::map<std::string, Shape> shapes_;
  uint32_t seed_;
  std::string head_;
  size_t textAt_ = 0, peerAt_ = 0;
};

// The named locals fix the order in which the weights are drawn. Both branches keep the size of
// the squeezed map, 1x1 without padding and 3x3 with padding 1, so they can be joined: expand 64
// gives 128 channels.
std::string fire(Builder& b, const std::string& name, const std::string& bottom, int squeeze, int expand) {
  const std::string s = b.relu(b.conv(name + "_squeeze1x1", bottom, squeeze, 1, 1, 0));
  const std::string e1 = b.relu(b.conv(name + "_expand1x1", s, expand, 1, 1, 0));
  const std::string e3 = b.relu(b.conv(name + "_expand3x3", s, expand, 3, 1, 1));
  return b.concat(name + "_concat", {e1, e3});
}

std::string convBnRelu(Builder& b, const std::string& name, const std::string& bottom, int out, int k, int s, int p,
                       int group = 1) {
  return b.relu(b.batchNormScale(b.conv(name, bottom, out, k, s, p, group)));
}

std::string basicBlock(Builder& b, const std::string& name, const std::string& bottom, int out, int stride) {
  const std::string a = convBnRelu(b, name + "_a", bottom, out, 3, stride, 1);
  // No ReLU here: it comes after the sum, so that the shortcut is added to signed values.
  const std::string c = b.batchNormScale(b.conv(name + "_b", a, out, 3, 1, 1));
  std::string shortcut = bottom;
  // The shortcut needs a projection when the size or the channel count changes. Its 1x1 kernel
  // without padding gives the same size as the padded 3x3 one: with stride 2, 56 becomes 28 on
  // both paths.
  if (stride != 1 || b.shape(bottom).c != out) shortcut = b.batchNormScale(b.conv(name + "_proj", bottom, out, 1, stride, 0));
  return b.relu(b.eltwiseSum(name + "_sum", c, shortcut));
}

}  // namespace

std::vector<float> TestNetwork::sampleInput(uint32_t seed) const {
  // The cast on the first factor makes the whole product a size_t.
  std::vector<float> v(static_cast<size_t>(input[0]) * input[1] * input[2] * input[3]);
  // Unsigned arithmetic wraps, so a seed gives the same input on every platform. Seed 0 is usable,
  // as the added 1 keeps the start from being 0.
  uint32_t s = seed * 2654435761u + 1u;
  for (float& x : v) {
    s = s * 1664525u + 1013904223u;
    x = static_cast<float>(s >> 8) * (2.0f / 16777216.0f) - 1.0f;
  }
  return v;
}

TestNetwork squeezeNet(int size, int classes) {
  Builder b("squeezenet", 3, size, size, 11);
  std::string x = b.pool("pool1", b.relu(b.conv("conv1", "data", 64, 3, 2, 0)), true, 3, 2);
  x = fire(b, "fire2", x, 16, 64);
  x = b.pool("pool3", fire(b, "fire3", x, 16, 64), true, 3, 2);
  x = fire(b, "fire4", x, 32, 128);
  x = b.pool("pool5", fire(b, "fire5", x, 32, 128), true, 3, 2);
  x = fire(b, "fire6", x, 48, 192);
  x = fire(b, "fire7", x, 48, 192);
  x = fire(b, "fire8", x, 64, 256);
  x = b.dropout(fire(b, "fire9", x, 64, 256));
  // The last convolution makes one map per class, and averaging each map yields its score, so no
  // fully connected layer is needed.
  x = b.globalAverage("pool10", b.relu(b.conv("conv10", x, classes, 1, 1, 0)));
  return b.finish(b.softmax("prob", x));
}

TestNetwork mobileNet(int size, int classes) {
  Builder b("mobilenet", 3, size, size, 12);
  std::string x = convBnRelu(b, "conv1", "data", 16, 3, 2, 1);
  // (output channels, stride) of the 13 blocks at width 0.5.
  const int blocks[13][2] = {{32, 1},  {64, 2},  {64, 1},  {128, 2}, {128, 1}, {256, 2}, {256, 1},
                             {256, 1}, {256, 1}, {256, 1}, {256, 1}, {512, 2}, {512, 1}};
  int i = 2;
  for (const auto& blk : blocks) {
    const std::string n = "conv" + std::to_string(i++);
    // As both output and group count, `c` gives each channel a 3x3 filter of its own; the 1x1
    // layer after it mixes the channels.
    const int c = b.shape(x).c;
    x = convBnRelu(b, n + "_dw", x, c, 3, blk[1], 1, c);
    x = convBnRelu(b, n + "_pw", x, blk[0], 1, 1, 0);
  }
  // conv1 and four of the blocks halve the size, so 224 arrives here as 7.
  x = b.globalAverage("pool6", x);
  return b.finish(b.softmax("prob", b.conv("fc7", x, classes, 1, 1, 0)));
}

TestNetwork residualNet(int size, int classes) {
  Builder b("resnet", 3, size, size, 13);
  std::string x = b.pool("pool1", convBnRelu(b, "conv1", "data", 64, 7, 2, 3), true, 3, 2);
  // The only block with a plain shortcut: pool1 already has 64 channels and the stride is 1. The
  // later ones change both and project.
  x = basicBlock(b, "res2", x, 64, 1);
  x = basicBlock(b, "res3", x, 128, 2);
  x = basicBlock(b, "res4", x, 256, 2);
  x = basicBlock(b, "res5", x, 512, 2);
  return b.finish(b.innerProduct("fc", b.globalAverage("pool5", x), classes));
}

TestNetwork ssdHead(int size, int classes) {
  Builder b("ssd", 3, size, size, 14);
  std::string x = b.pool("pool1", b.relu(b.conv("conv1", "data", 32, 3, 2, 1)), true, 2, 2);
  x = b.relu(b.conv("conv2", x, 64, 3, 1, 1));
  const std::string f1 = b.relu(b.conv("conv3", x, 64, 3, 2, 1));
  const std::string f2 = b.relu(b.conv("conv4", f1, 128, 3, 2, 1));
  // Priors per position: the min-size square, the square between min and
  // max size, and ratio 2 with its flipped 1/2.
  const int priors = 4;
  std::vector<std::string> locs, confs, boxes;
  int k = 0;
  // The normalised blob goes only to the prediction layers; conv4 above reads f1 as it was.
  // Locations, confidences and boxes are collected in this one source order, which keeps the three
  // joined lists matched prior by prior.
  for (const std::string& src : {b.normalize("conv3_norm", f1), f2}) {
    const std::string n = "src" + std::to_string(k);
    // For size 300 the boxes run from about 60 to 150 on the first source and 150 to 240 on the
    // second, so the ranges meet.
    const float minSize = size * (0.2f + 0.3f * k), maxSize = size * (0.5f + 0.3f * k);
    locs.push_back(b.flatten(n + "_loc_flat", b.permute(n + "_loc_perm", b.conv(n + "_loc", src, priors * 4, 3, 1, 1))));
    confs.push_back(
        b.flatten(n + "_conf_flat", b.permute(n + "_conf_perm", b.conv(n + "_conf", src, priors * classes, 3, 1, 1))));
    boxes.push_back(b.priorBox(n + "_priorbox", src, minSize, maxSize));
    ++k;
  }
  const std::string loc = b.concat("mbox_loc", locs), conf = b.concat("mbox_conf", confs);
  // The engine keeps prior boxes as (4 x count, 2, 1, 1), d0 fastest, so it
  // joins them along d0 (axis 3); the reference engine's (1, 2, 4 x count)
  // joins along its last axis, 2.
  const std::string prior = b.concat("mbox_priorbox", boxes, 3, 2);
  // Splits the joined scores into (batch, priors, classes): 0 keeps the batch and -1 is worked out
  // from the rest. Softmax on axis 2 then runs over the classes of one prior. Size 300 gives (38 *
  // 38 + 19 * 19) * 4 = 7220 priors.
  const std::string c = b.flatten("mbox_conf_flatten",
                                  b.softmax("mbox_conf_softmax", b.reshape("mbox_conf_reshape", conf, {0, -1, classes}), 2));
  return b.finish(b.detectionOutput("detection_out", {loc, c, prior}, classes, 0.21f));
}

TestNetwork encoderDecoder(int size) {
  Builder b("segnet", 3, size, size, 15);
  std::string e1 = b.relu(b.conv("enc1", "data", 16, 3, 2, 1));
  std::string e2 = b.relu(b.conv("enc2", e1, 32, 3, 2, 1));
  std::string e3 = b.relu(b.conv("enc3", e2, 64, 3, 2, 1));
  std::string d2 = b.relu(b.deconv("dec2", e3, 32, 4, 2, 1));
  // Both joined blobs must have the same height and width, so the side of e2 must be even: size 64
  // gives 16 and 16, but size 20 would give 5 for e2 and 6 for d2.
  std::string d1 = b.relu(b.conv("fuse1", b.concat("cat1", {d2, e2}), 16, 3, 1, 1));
  std::string up = b.interp("up", d1, size, size);
  return b.finish(b.sigmoid("mask", b.conv("score", up, 1, 3, 1, 1)));
}

TestNetwork smallClassifier(int size, int classes) {
  Builder b("small", 3, size, size, 16);
  std::string x = b.pool("pool1", b.relu(b.conv("conv1", "data", 16, 5, 1, 2)), true, 2, 2);
  x = b.pool("pool2", b.relu(b.conv("conv2", x, 32, 3, 1, 1)), true, 2, 2);
  // For size 28 the two poolings leave 7 x 7, so fc1 has 32 * 7 * 7 = 1568 inputs.
  x = b.relu(b.innerProduct("fc1", x, 64));
  // Ends without a softmax, so the output is raw scores.
  return b.finish(b.innerProduct("fc2", x, classes));
}

}  // namespace mvr_test
