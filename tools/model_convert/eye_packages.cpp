#include "eye_packages.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "face_packages.h"

namespace model_convert {

namespace {

std::string ReadIrisMember(const std::string& path) {
  return ReadWholeFile(path, "run scripts/setup-deps.sh to fetch the open iris model");
}

// The last convolution of a head: the one _FusedConv2D whose name holds `key`.
std::string IrisHead(const TfGraph& g, const std::string& key) {
  std::string found;
  for (const TfNode& n : g.nodes) {
    if (n.op != "_FusedConv2D" || n.name.find("/" + key + "/") == std::string::npos) continue;
    if (!found.empty()) throw ConvertError("iris head " + key + " is not unique");
    found = n.name;
  }
  if (found.empty()) throw ConvertError("iris head " + key + " not found");
  return found;
}

}  // namespace

IrisModel LoadIrisModel(const std::string& folder) {
  return IrisModel{ReadIrisMember(folder + "/iris.json"), ReadIrisMember(folder + "/iris.bin")};
}

ConvertedNet ConvertIrisRaw(const IrisModel& model) {
  const TfGraph g = ReadTfjsGraph(model.json, [&](const std::string&) { return model.weights; });
  ConvertOptions o;
  o.height = o.width = kIrisSide;
  o.reverse_input_channels = true;
  o.outputs = {{IrisHead(g, "conv_iris"), "iris"},
               {IrisHead(g, "conv_eyes_contours_and_brows"), "contours"}};
  ConvertedNet net = ConvertGraph(g, o);
  const BlobShape iris = net.outputs[0].second, contours = net.outputs[1].second;
  if (iris.c != 3 * kIrisPoints || iris.h != 1 || iris.w != 1 || contours.c != kEyeContourValues ||
      contours.h != 1 || contours.w != 1) {
    throw ConvertError("iris network outputs of unexpected size");
  }
  return net;
}

ConvertedNet ConvertEyeball(const IrisModel& model) {
  const TfGraph g = ReadTfjsGraph(model.json, [&](const std::string&) { return model.weights; });
  ConvertOptions o;
  o.input_blob = "eyes";
  o.height = o.width = kIrisSide;
  o.outputs = {{IrisHead(g, "conv_iris"), "iris"}};  // the contour head is pruned
  const ConvertedNet raw = ConvertGraph(g, o);
  if (raw.outputs[0].second.c != 3 * kIrisPoints)
    throw ConvertError("iris network outputs of unexpected size");

  ConvertedNet net;
  net.structure.add_input("data");
  auto* shape = net.structure.add_input_shape();
  for (int d : {1, 1, kIrisSide, 2 * kIrisSide}) shape->add_dim(d);
  // The z-scored plane back to the [0, 1] range, replicated into the three
  // planes of the network (a grey picture's R, G and B are equal).
  AddLayer(net, "patch_range", "Scale", {"data"}, "patch01",
           {{{1}, {kEyePatchDeviation}}, {{1}, {kEyePatchMean}}})
      ->mutable_scale_param()
      ->set_bias_term(true);
  AddLayer(net, "patch_rgb", "Concat", {"patch01", "patch01", "patch01"}, "patch_rgb", {})
      ->mutable_concat_param()
      ->set_axis(1);
  // Halves along the width (axis 3 of N, C, H, W).
  auto* halves = AddLayer(net, "eye_halves", "Slice", {"patch_rgb"}, "eye_left", {});
  halves->add_top("eye_right_seen");
  halves->mutable_slice_param()->set_axis(3);
  halves->mutable_slice_param()->add_slice_point(kIrisSide);
  AddLayer(net, "eye_right_mirror", "Mirror", {"eye_right_seen"}, "eye_right", {});
  AddLayer(net, "eye_batch", "Concat", {"eye_left", "eye_right"}, "eyes", {})
      ->mutable_concat_param()
      ->set_axis(0);
  for (const caffe::LayerParameter& l : raw.structure.layer()) *net.structure.add_layer() = l;
  for (const caffe::LayerParameter& l : raw.weights.layer()) *net.weights.add_layer() = l;

  // Both eyes' values in one row: (x, y, z) x 5 of the left eye, then of the right.
  const int all = 2 * 3 * kIrisPoints;
  auto* row =
      AddLayer(net, "iris_row", "Reshape", {"iris"}, "iris_row", {})->mutable_reshape_param();
  for (int d : {1, all, 1, 1}) row->mutable_shape()->add_dim(d);
  // The network's coordinates put pixel k's centre at k + 0.5; the mirrored
  // eye's x runs from the other side of the right half.
  const float half = 0.5f;
  std::vector<float> w(static_cast<size_t>(4) * all, 0.0f);
  w[0 * all + 0] = 1.0f;
  w[1 * all + 1] = 1.0f;
  w[2 * all + 3 * kIrisPoints] = -1.0f;
  w[3 * all + 3 * kIrisPoints + 1] = 1.0f;
  const std::vector<float> bias{-half, -half, 2.0f * kIrisSide - half, -half};
  auto* p = AddLayer(net, "eyes_out", "InnerProduct", {"iris_row"}, "eyes_out",
                     {{{4, all}, w}, {{4}, bias}})
                ->mutable_inner_product_param();
  p->set_num_output(4);
  net.outputs = {{"eyes_out", {4, 1, 1}}};
  return net;
}

ConvertedNet ConvertIrisLayers(const IrisModel& model, const std::string& input) {
  const TfGraph g = ReadTfjsGraph(model.json, [&](const std::string&) { return model.weights; });
  ConvertOptions o;
  o.input_blob = input;
  o.height = o.width = kIrisSide;
  o.reverse_input_channels = true;
  o.outputs = {{IrisHead(g, "conv_iris"), "iris"},
               {IrisHead(g, "conv_eyes_contours_and_brows"), "iris_contours"}};
  ConvertedNet raw = ConvertGraph(g, o);
  if (raw.outputs[0].second.c != 3 * kIrisPoints || raw.outputs[1].second.c != kEyeContourValues)
    throw ConvertError("iris network outputs of unexpected size");
  // Names apart from those of any network the layers join.
  ConvertedNet net;
  auto own = [&](const std::string& blob) {
    return blob == input || blob == "iris" || blob == "iris_contours" ? blob : "iris/" + blob;
  };
  for (caffe::LayerParameter l : raw.structure.layer()) {
    l.set_name("iris/" + l.name());
    for (std::string& b : *l.mutable_bottom()) b = own(b);
    for (std::string& t : *l.mutable_top()) t = own(t);
    *net.structure.add_layer() = l;
  }
  for (caffe::LayerParameter l : raw.weights.layer()) {
    l.set_name("iris/" + l.name());
    *net.weights.add_layer() = l;
  }
  net.outputs = raw.outputs;
  return net;
}

void AddEyeVisibility(ConvertedNet& net, const std::string& name, const std::string& crops,
                      int channels) {
  auto linear = [&](const std::string& layer, const std::string& bottom, int out,
                    const std::vector<float>& w) {
    auto* p = AddLayer(net, layer, "InnerProduct", {bottom}, layer,
                       {{{out, static_cast<int>(w.size()) / out}, w}})
                  ->mutable_inner_product_param();
    p->set_num_output(out);
    p->set_bias_term(false);
  };
  auto power = [&](const std::string& layer, const std::string& bottom, float pw, float scale,
                   float shift) {
    auto* p = AddLayer(net, layer, "Power", {bottom}, layer, {})->mutable_power_param();
    p->set_power(pw);
    p->set_scale(scale);
    p->set_shift(shift);
  };
  auto product = [&](const std::string& layer, const std::string& a, const std::string& b) {
    AddLayer(net, layer, "Eltwise", {a, b}, layer, {})
        ->mutable_eltwise_param()
        ->set_operation(caffe::EltwiseParameter::PROD);
  };
  // min(max(x, 0), 1) as 1 - relu(1 - relu(x)).
  auto unit = [&](const std::string& layer, const std::string& bottom) {
    AddLayer(net, layer + "_low", "ReLU", {bottom}, layer + "_low", {});
    power(layer + "_room", layer + "_low", 1.0f, -1.0f, 1.0f);
    AddLayer(net, layer + "_room_pos", "ReLU", {layer + "_room"}, layer + "_room_pos", {});
    power(layer, layer + "_room_pos", 1.0f, -1.0f, 1.0f);
  };

  // The lids' gap over the iris's middle third (lower lid points 3-5 less
  // upper 11-13; y is the second of each (x, y, z)) over the iris's width
  // (its edge at +x less its edge at -x).
  std::vector<float> gap(kEyeContourValues, 0.0f);
  for (int k : {3, 4, 5}) gap[static_cast<size_t>(3 * k + 1)] += 1.0f / 3;
  for (int k : {11, 12, 13}) gap[static_cast<size_t>(3 * k + 1)] -= 1.0f / 3;
  std::vector<float> width(3 * kIrisPoints, 0.0f);
  width[3 * 1] = 1.0f;
  width[3 * 3] = -1.0f;
  linear(name + "_gap", "iris_contours", 1, gap);
  linear(name + "_width", "iris", 1, width);
  // A width of nothing gives a large finite quotient, cut to 1.
  AddLayer(net, name + "_width_pos", "ReLU", {name + "_width"}, name + "_width_pos", {});
  power(name + "_width_inv", name + "_width_pos", -1.0f, 1.0f, 1e-3f);
  product(name + "_share_raw", name + "_gap", name + "_width_inv");
  unit(name + "_share", name + "_share_raw");

  // The crop's own evidence: how much the eye's opening varies, its
  // deviation over its mean, over kEyeContrastFull. An eye shows a dark iris
  // against its white and the lids' edges wherever it looks; skin, a cover
  // or a flat patch hardly vary. The window spans the opening in the iris
  // network's framing (an eye's corners some 14 pixels either side of the
  // middle), every channel alike.
  const int side = kIrisSide, mid = kIrisSide / 2;
  std::vector<float> window(static_cast<size_t>(channels) * side * side, 0.0f);
  const float cells = 24.0f * 8 * channels;
  for (int c = 0; c < channels; ++c)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        if (std::abs(2 * x + 1 - 2 * mid) < 24 && std::abs(2 * y + 1 - 2 * mid) < 8)
          window[(static_cast<size_t>(c) * side + y) * side + x] = 1.0f / cells;
  product(name + "_squares", crops, crops);
  linear(name + "_mean", crops, 1, window);
  linear(name + "_mean_square", name + "_squares", 1, window);
  power(name + "_mean_squared", name + "_mean", 2.0f, 1.0f, 0.0f);
  auto* var = AddLayer(net, name + "_variance", "Eltwise", {name + "_mean_square", name + "_mean_squared"},
                       name + "_variance", {})
                  ->mutable_eltwise_param();
  var->set_operation(caffe::EltwiseParameter::SUM);
  for (float c : {1.0f, -1.0f}) var->add_coeff(c);
  // Rounding can leave a flat window's variance a hair below 0.
  AddLayer(net, name + "_variance_pos", "ReLU", {name + "_variance"}, name + "_variance_pos", {});
  power(name + "_deviation", name + "_variance_pos", 0.5f, 1.0f, 0.0f);
  AddLayer(net, name + "_mean_pos", "ReLU", {name + "_mean"}, name + "_mean_pos", {});
  power(name + "_mean_inv", name + "_mean_pos", -1.0f, kEyeContrastFull, 1e-3f);
  product(name + "_contrast_ratio", name + "_deviation", name + "_mean_inv");
  unit(name + "_contrast", name + "_contrast_ratio");

  // The smaller of the two: min(a, b) = -max(-a, -b).
  power(name + "_share_neg", name + "_share", 1.0f, -1.0f, 0.0f);
  power(name + "_contrast_neg", name + "_contrast", 1.0f, -1.0f, 0.0f);
  AddLayer(net, name + "_neg", "Eltwise", {name + "_share_neg", name + "_contrast_neg"},
           name + "_neg", {})
      ->mutable_eltwise_param()
      ->set_operation(caffe::EltwiseParameter::MAX);
  power(name, name + "_neg", 1.0f, -1.0f, 0.0f);
}

void AddIrisRing(ConvertedNet& net, const std::string& name, const std::string& bottom,
                 float scale, float shift) {
  // Input value 3 j + d is coordinate d of iris point j: 0 the centre, then
  // the edge at +x, -y, -x and +y of the network's view.
  const int in = 3 * kIrisPoints, out = 2 * kIrisRingPoints;
  std::vector<float> w(static_cast<size_t>(out) * in, 0.0f), b(static_cast<size_t>(out), shift);
  for (int k = 0; k < kIrisRingPoints; ++k) {
    const double a = 2.0 * M_PI * k / kIrisRingPoints;
    const double across = std::cos(a) / 2, down = std::sin(a) / 2;
    for (int d = 0; d < 2; ++d) {
      float* row = &w[static_cast<size_t>(2 * k + d) * in];
      row[0 * 3 + d] += scale;
      row[1 * 3 + d] += static_cast<float>(scale * across);
      row[3 * 3 + d] -= static_cast<float>(scale * across);
      row[4 * 3 + d] += static_cast<float>(scale * down);
      row[2 * 3 + d] -= static_cast<float>(scale * down);
    }
  }
  AddLayer(net, name, "InnerProduct", {bottom}, name, {{{out, in}, w}, {{out}, b}})
      ->mutable_inner_product_param()
      ->set_num_output(out);
}

ConvertedNet ConvertIrisAligner(const IrisModel& model) {
  ConvertedNet net;
  net.structure.add_input("data");
  auto* shape = net.structure.add_input_shape();
  for (int d : {2, 1, kIrisSide, kIrisSide}) shape->add_dim(d);
  // The aligner's crop about the pupil spans one eye width and half the gap
  // between the eyes, 1.5 eye widths where the gap is an eye wide; the
  // network was trained on 2.3 and reads irises about a sixth too small in
  // the tighter view. The crop's border reflected outward and the whole
  // brought back to 64 pixels give the network its own framing.
  const int border = kIrisFramingBorder, framed = kIrisSide + 2 * border;
  auto* pad = AddLayer(net, "eyes_framed_wide", "ReflectionPad", {"data"}, "eyes_framed_wide", {})
                  ->mutable_pad_param();
  pad->set_pad_w(border);
  pad->set_pad_h(border);
  auto* shrink =
      AddLayer(net, "eyes_framed", "Interp", {"eyes_framed_wide"}, "eyes_framed", {})
          ->mutable_interp_param();
  shrink->set_height(kIrisSide);
  shrink->set_width(kIrisSide);
  shrink->set_align_corners(false);
  // A grey crop's R, G and B are equal.
  AddLayer(net, "eyes_rgb", "Concat", {"eyes_framed", "eyes_framed", "eyes_framed"}, "eyes_rgb",
           {})
      ->mutable_concat_param()
      ->set_axis(1);
  const ConvertedNet iris = ConvertIrisLayers(model, "eyes_rgb");
  for (const caffe::LayerParameter& l : iris.structure.layer()) *net.structure.add_layer() = l;
  for (const caffe::LayerParameter& l : iris.weights.layer()) *net.weights.add_layer() = l;
  // Back from the framed view to the crop, whose pixels have their centres
  // at whole coordinates.
  AddIrisRing(net, "iris_points", "iris", static_cast<float>(framed) / kIrisSide,
              -static_cast<float>(border) - 0.5f);
  // The aligner reads the first of each eye's two values.
  AddEyeVisibility(net, "eye_visible", "eyes_framed", 1);
  AddLayer(net, "eye_scores", "Concat", {"eye_visible", "eye_visible"}, "eye_scores", {})
      ->mutable_concat_param()
      ->set_axis(1);
  net.outputs = {{"iris_points", {2 * kIrisRingPoints, 1, 1}}, {"eye_scores", {2, 1, 1}}};
  return net;
}

std::map<std::string, std::string> WriteEyePackages(const IrisModel& model) {
  std::map<std::string, std::string> out;
  const ConvertedNet eyeball = ConvertEyeball(model);
  out["eyeball.model"] = Package("face_eyeball_open", {NetworkEntry("align", {"eyes_out"})},
                                 NetMembers("align", eyeball));
  // The human-action handle takes an eyeball-contour package by the word
  // "Iris" in its name. The grey crops come in as [0, 1], the range the
  // network was trained on. The eyes' scores are their visibility, raised
  // so that kEyeSeen lands on the aligner's target score.
  const nlohmann::json param = {{"normalize", "static"}, {"norm_mean", {0}}, {"norm_std", {255}},
                                {"interpolate", "bilinear"}, {"iris_thr_", kEyeSeen}};
  std::vector<dz_test::TarMember> members = NetMembers("align", ConvertIrisAligner(model));
  members.push_back({"param.json", param.dump()});
  const std::vector<gx_model::ModelFile> entries = {
      NetworkEntry("align", {"iris_points", "eye_scores"}), CustomEntry("param", "param.json")};
  out["iris.model"] = Package("face_Iris_contour_open", entries, members);
  return out;
}

}  // namespace model_convert
