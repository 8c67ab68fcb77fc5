#include "hand_packages.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "face_packages.h"

namespace model_convert {

namespace {

std::string ReadMember(const std::string& path) {
  return ReadWholeFile(path, "run scripts/setup-deps.sh to fetch the open hand models");
}

TfGraph ReadGraph(const std::string& json, const std::string& weights) {
  return ReadTfjsGraph(json, [&](const std::string&) { return weights; });
}

// A head of the palm network: the 1x1 convolution (with its bias only) whose
// name holds `key`, with `channels` outputs.
const TfNode& PalmHead(const TfGraph& g, const std::string& key, int64_t channels) {
  const TfNode* found = nullptr;
  for (const TfNode& n : g.nodes) {
    if (n.name.find("/" + key + "/") == std::string::npos || n.op != "_FusedConv2D") continue;
    if (found != nullptr) throw ConvertError("palm head " + key + " is not unique");
    found = &n;
  }
  if (found == nullptr || found->inputs.size() != 3) throw ConvertError("palm head " + key + " not found");
  auto f = g.weights.find(found->inputs[1]);
  auto b = g.weights.find(found->inputs[2]);
  if (f == g.weights.end() || b == g.weights.end() || f->second.shape.size() != 4 || f->second.shape[0] != 1 ||
      f->second.shape[1] != 1 || f->second.shape[3] != channels || b->second.count() != channels) {
    throw ConvertError("palm head " + key + " is not a 1x1 convolution of " + std::to_string(channels) + " outputs");
  }
  return *found;
}

struct PalmGroup {
  int stride, anchors;
};
constexpr PalmGroup kPalmGroups[] = {{8, 2}, {16, 2}, {32, 6}};
constexpr int kPalmValues = 18;  // box (4) and 7 palm points an anchor

ConvertOptions PalmOptions(const TfGraph& g, int height, int width, bool trunks) {
  ConvertOptions o;
  o.height = height;
  o.width = width;
  o.reverse_input_channels = true;
  for (const PalmGroup& grp : kPalmGroups) {
    const std::string s = std::to_string(grp.stride);
    const TfNode& cls = PalmHead(g, "classificator_" + s, grp.anchors);
    const TfNode& reg = PalmHead(g, "regressor_" + s, int64_t{kPalmValues} * grp.anchors);
    o.outputs.push_back({cls.name, "cls_s" + s});
    o.outputs.push_back(trunks ? std::make_pair(reg.inputs[0], "trunk_s" + s) : std::make_pair(reg.name, "reg_s" + s));
  }
  return o;
}

// A 1x1 convolution over `bottom` whose output k is sum_j w_j * regressor
// row r_j (bias likewise) for the (r_j, w_j) of rows[k].
void AddRowMix(ConvertedNet& net, const std::string& name, const std::string& bottom, const TfGraph& g,
               const TfNode& reg, const std::vector<std::vector<std::pair<int, float>>>& rows) {
  const TfTensor& f = g.weights.at(reg.inputs[1]);
  const TfTensor& b = g.weights.at(reg.inputs[2]);
  const int in = static_cast<int>(f.shape[2]), all = static_cast<int>(f.shape[3]);
  const int out = static_cast<int>(rows.size());
  std::vector<float> w(static_cast<size_t>(out) * in, 0.0f), bias(out, 0.0f);
  for (int k = 0; k < out; ++k) {
    for (const auto& [r, c] : rows[k]) {
      if (r < 0 || r >= all || b.count() != all) throw ConvertError("palm regressor row out of range");
      for (int i = 0; i < in; ++i) w[static_cast<size_t>(k) * in + i] += f.values[static_cast<size_t>(i) * all + r] * c;
      bias[k] += b.values[r] * c;
    }
  }
  auto* p = AddLayer(net, name, "Convolution", {bottom}, name, {{{out, in, 1, 1}, w}, {{out}, bias}})
                ->mutable_convolution_param();
  p->set_num_output(out);
  p->set_kernel_size(1);
}

// Regressor rows of an anchor's palm points: point k's x, y.
int PalmPointX(int anchor, int k) { return kPalmValues * anchor + 4 + 2 * k; }
int PalmPointY(int anchor, int k) { return kPalmValues * anchor + 5 + 2 * k; }

// Box deltas of the all-in-one decoder (channel 4a + k = dx, dy, dw, dh)
// from regressor rows 18a + 0..3 (palm centre offset and size in input
// pixels) and the palm's axis, wrist (point 0) to the middle finger's base
// (point 2): the decoder's cx + S dx and S exp(dw), S the anchor side, give
// the hand box, centred kHandShift palm axes from the palm's centre towards
// the fingers, whichever way the hand points, and kHandBoxScale times the
// palm's size.
void AddHandDeltas(ConvertedNet& net, const std::string& s, const TfGraph& g, const TfNode& reg, int anchors) {
  const float inv = 1.0f / kPalmAnchor;
  std::vector<std::vector<std::pair<int, float>>> xy, wh;
  for (int a = 0; a < anchors; ++a) {
    const int r = kPalmValues * a;
    const float k = kHandShift * inv;
    xy.push_back({{r, inv}, {PalmPointX(a, 2), k}, {PalmPointX(a, 0), -k}});
    xy.push_back({{r + 1, inv}, {PalmPointY(a, 2), k}, {PalmPointY(a, 0), -k}});
    wh.push_back({{r + 2, kHandBoxScale * inv}});
    wh.push_back({{r + 3, kHandBoxScale * inv}});
  }
  AddRowMix(net, "dxy_s" + s, "trunk_s" + s, g, reg, xy);
  AddRowMix(net, "rwh_s" + s, "trunk_s" + s, g, reg, wh);
  AddLayer(net, "rwh_relu_s" + s, "ReLU", {"rwh_s" + s}, "rwh_relu_s" + s, {});
  // A shift keeps a zero size finite.
  auto* log = AddLayer(net, "dwh_s" + s, "Log", {"rwh_relu_s" + s}, "dwh_s" + s, {})->mutable_log_param();
  log->set_base(-1.0f);
  log->set_shift(1e-6f);
  AddLayer(net, "dcat_s" + s, "Concat", {"dxy_s" + s, "dwh_s" + s}, "dcat_s" + s, {});
  const int c = 4 * anchors;
  std::vector<float> perm(static_cast<size_t>(c) * c, 0.0f);
  for (int a = 0; a < anchors; ++a) {
    const int from[4] = {2 * a, 2 * a + 1, 2 * anchors + 2 * a, 2 * anchors + 2 * a + 1};
    for (int k = 0; k < 4; ++k) perm[static_cast<size_t>(4 * a + k) * c + from[k]] = 1.0f;
  }
  auto* p = AddLayer(net, "delta_s" + s, "Convolution", {"dcat_s" + s}, "delta_s" + s, {{{c, c, 1, 1}, perm}})
                ->mutable_convolution_param();
  p->set_num_output(c);
  p->set_bias_term(false);
  p->set_kernel_size(1);
}

// The Sigmoid output whose input node's name holds `key`.
std::string SigmoidOutput(const TfGraph& g, const std::string& key) {
  for (const TfNode& n : g.nodes) {
    if (n.op == "Sigmoid" && n.inputs.size() == 1 && n.inputs[0].find(key) != std::string::npos) return n.name;
  }
  throw ConvertError("the landmark network has no " + key + " output");
}

// An InnerProduct `bottom` -> rows, row k = sum of w_j * input i_j, plus bias.
void AddSelect(ConvertedNet& net, const std::string& name, const std::string& bottom, int inputs,
               const std::vector<std::vector<std::pair<int, float>>>& rows, const std::vector<float>& bias = {}) {
  const int out = static_cast<int>(rows.size());
  std::vector<float> w(static_cast<size_t>(out) * inputs, 0.0f);
  for (int k = 0; k < out; ++k) {
    for (const auto& [i, c] : rows[k]) w[static_cast<size_t>(k) * inputs + i] += c;
  }
  std::vector<std::pair<std::vector<int>, std::vector<float>>> blobs{{{out, inputs}, w}};
  if (!bias.empty()) blobs.push_back({{out}, bias});
  auto* p = AddLayer(net, name, "InnerProduct", {bottom}, name, blobs)->mutable_inner_product_param();
  p->set_num_output(out);
  p->set_bias_term(!bias.empty());
}

std::vector<std::pair<int, float>> One(int i) { return {{i, 1.0f}}; }

}  // namespace

HandModels LoadHandModels(const std::string& folder, const std::string& landmarks) {
  return HandModels{ReadMember(folder + "/handdetect.json"), ReadMember(folder + "/handdetect.bin"),
                    ReadMember(folder + "/" + landmarks + ".json"),
                    ReadMember(folder + "/" + landmarks + ".bin")};
}

ConvertedNet ConvertPalmRaw(const HandModels& models, int side) {
  const TfGraph g = ReadGraph(models.palm_json, models.palm_weights);
  return ConvertGraph(g, PalmOptions(g, side, side, false));
}

namespace {

// Class scores of the all-in-one decoder, one class a turn (channel q A + a;
// the decoder reports the best class as the box's rotation): the palm's
// axis, wrist to the middle finger's base, points up (q = 0) or turned
// clockwise by q / kTurnClasses of a full turn. Each class's score is the
// palm's score times e^(k d), d <= 0 how far (in input pixels) its
// direction falls behind the axis's leading direction: the leading class
// keeps the palm's own score exactly and the others stay below it however
// sure the palm network is. (Lowering the logit instead loses the order
// where the palm's logit is large: the sigmoid rounds two classes to 1, and
// the decoder then takes the first of them.)
void AddTurnScores(ConvertedNet& net, const std::string& s, const TfGraph& g, const TfNode& reg, int anchors) {
  std::vector<std::string> along;
  for (int q = 0; q < kTurnClasses; ++q) {
    // The axis's component along the direction: up (-y) turned clockwise.
    const double turn = 2 * M_PI * q / kTurnClasses;
    const float sx = static_cast<float>(std::sin(turn)), sy = static_cast<float>(-std::cos(turn));
    std::vector<std::vector<std::pair<int, float>>> rows;
    for (int a = 0; a < anchors; ++a) {
      rows.push_back({{PalmPointX(a, 2), sx}, {PalmPointX(a, 0), -sx}, {PalmPointY(a, 2), sy},
                      {PalmPointY(a, 0), -sy}});
    }
    along.push_back("axis" + std::to_string(q) + "_s" + s);
    AddRowMix(net, along.back(), "trunk_s" + s, g, reg, rows);
  }
  const std::string lead = "axis_lead_s" + s;
  AddLayer(net, lead, "Eltwise", along, lead, {})->mutable_eltwise_param()->set_operation(
      caffe::EltwiseParameter::MAX);
  const std::string palm = "palm_s" + s;
  AddLayer(net, palm, "Sigmoid", {"cls_s" + s}, palm, {});
  std::vector<std::string> scores;
  for (int q = 0; q < kTurnClasses; ++q) {
    const std::string t = "turn" + std::to_string(q) + "_s" + s;
    auto* e = AddLayer(net, t + "_behind", "Eltwise", {along[static_cast<size_t>(q)], lead}, t + "_behind", {})
                  ->mutable_eltwise_param();
    e->set_operation(caffe::EltwiseParameter::SUM);
    for (float c : {1.0f, -1.0f}) e->add_coeff(c);
    auto* x = AddLayer(net, t + "_share", "Exp", {t + "_behind"}, t + "_share", {})->mutable_exp_param();
    x->set_base(-1.0f);
    x->set_scale(kTurnSharpness);
    AddLayer(net, t, "Eltwise", {palm, t + "_share"}, t, {})->mutable_eltwise_param()->set_operation(
        caffe::EltwiseParameter::PROD);
    scores.push_back(t);
  }
  AddLayer(net, "score_s" + s, "Concat", scores, "score_s" + s, {});
}

}  // namespace

ConvertedNet ConvertPalm(const HandModels& models, int height, int width) {
  const TfGraph g = ReadGraph(models.palm_json, models.palm_weights);
  ConvertedNet net = ConvertGraph(g, PalmOptions(g, height, width, true));
  std::vector<std::pair<std::string, BlobShape>> outputs;
  for (size_t i = 0; i < std::size(kPalmGroups); ++i) {
    const PalmGroup& grp = kPalmGroups[i];
    const std::string s = std::to_string(grp.stride);
    const BlobShape cls = net.outputs[2 * i].second;
    const TfNode& reg = PalmHead(g, "regressor_" + s, int64_t{kPalmValues} * grp.anchors);
    AddTurnScores(net, s, g, reg, grp.anchors);
    AddHandDeltas(net, s, g, reg, grp.anchors);
    outputs.push_back({"score_s" + s, {kTurnClasses * grp.anchors, cls.h, cls.w}});
    outputs.push_back({"delta_s" + s, {4 * grp.anchors, cls.h, cls.w}});
  }
  net.outputs = outputs;
  return net;
}

namespace {

ConvertedNet ConvertLandmarks(const HandModels& models, int side, const std::string& input_blob) {
  const TfGraph g = ReadGraph(models.landmark_json, models.landmark_weights);
  ConvertOptions o;
  o.input_blob = input_blob;
  o.height = o.width = side;
  o.reverse_input_channels = true;
  o.outputs = {{"Identity", "landmarks"},
               {SigmoidOutput(g, "handflag"), "handflag"},
               {SigmoidOutput(g, "handedness"), "handedness"}};
  ConvertedNet net = ConvertGraph(g, o);
  if (net.outputs[0].second.c != 3 * kHandPoints || net.outputs[1].second.c != 1 || net.outputs[2].second.c != 1) {
    throw ConvertError("landmark network outputs of unexpected size");
  }
  return net;
}

}  // namespace

ConvertedNet ConvertLandmarksRaw(const HandModels& models, int side) { return ConvertLandmarks(models, side, "data"); }

ConvertedNet ConvertHandAligner(const HandModels& models) {
  ConvertedNet raw = ConvertLandmarks(models, kLandmarkSide, "patch01");
  // The z-scored planes back to the [0, 1] range, in front of the network.
  ConvertedNet net;
  net.structure.add_input("data");
  *net.structure.add_input_shape() = raw.structure.input_shape(0);
  AddLayer(net, "patch_range", "Scale", {"data"}, raw.structure.input(0),
           {{{3}, std::vector<float>(3, kPatchDeviation)}, {{3}, std::vector<float>(3, kPatchMean)}})
      ->mutable_scale_param()
      ->set_bias_term(true);
  for (const caffe::LayerParameter& l : raw.structure.layer()) *net.structure.add_layer() = l;
  for (const caffe::LayerParameter& l : raw.weights.layer()) *net.weights.add_layer() = l;

  const int n = 3 * kHandPoints;
  // Landmark box: the largest x, y, -x and -y over the 21 points.
  std::vector<std::string> extents;
  for (int k = 0; k < kHandPoints; ++k) {
    const std::string name = "extent_" + std::to_string(k);
    AddSelect(net, name, "landmarks", n, {One(3 * k), One(3 * k + 1), {{3 * k, -1.0f}}, {{3 * k + 1, -1.0f}}});
    extents.push_back(name);
  }
  AddLayer(net, "extent_max", "Eltwise", extents, "extent_max", {})->mutable_eltwise_param()->set_operation(
      caffe::EltwiseParameter::MAX);
  AddSelect(net, "box", "extent_max", 4, {{{2, -1.0f}}, {{3, -1.0f}}, One(0), One(1)});
  // Index fingertip, thumb tip, wrist.
  AddSelect(net, "points3", "landmarks", n, {One(24), One(25), One(12), One(13), One(0), One(1)});
  AddLayer(net, "box_points", "Concat", {"box", "points3"}, "box_points", {});
  std::vector<std::vector<std::pair<int, float>>> tips;
  for (int tip : {4, 8, 12, 16, 20}) {
    tips.push_back(One(3 * tip));
    tips.push_back(One(3 * tip + 1));
  }
  AddSelect(net, "fingertips", "landmarks", n, tips);
  // Two classes (1 - p, p): the aligners take the larger as the label and a
  // finger as seen when the second is not below the first.
  AddSelect(net, "handedness2", "handedness", 1, {{{0, -1.0f}}, One(0)}, {1.0f, 0.0f});
  AddSelect(net, "presence2", "handflag", 1, {{{0, -1.0f}}, One(0)}, {1.0f, 0.0f});
  net.outputs = {{"box_points", {10, 1, 1}}, {"handflag", {1, 1, 1}},  {"handedness2", {2, 1, 1}},
                 {"fingertips", {10, 1, 1}}, {"presence2", {2, 1, 1}}, {"landmarks", {n, 1, 1}}};
  return net;
}

std::map<std::string, std::string> WriteHandPackages(const HandModels& models) {
  std::map<std::string, std::string> out;
  const ConvertedNet palm = ConvertPalm(models, kPalmDeclaredShort, kPalmSide);
  nlohmann::json params = {
      {"inputimage_format", "bgr"},
      {"image_mean", {127.5, 127.5, 127.5}},
      {"image_std", {127.5, 127.5, 127.5}},
      {"resize_type", "fix_range"},
      // The network finds hands up to about a third of its input and wants
      // context round them, more than the frame gives a hand that leaves it:
      // with the frame's long side at the network's own 256, an 80-pixel
      // hand cut at the wrist by the frame's edge was missed or read as the
      // other hand at some turns and found at others (and in a grey margin
      // round the picture at every one), and a hand cut at the palm lost
      // its thumb. The first size keeps the 256 input and gives the frame's
      // long side 232 of it, with 12 at the mean on every side: a 720p
      // frame's input stays 256 x 160. The second size is for a hand that
      // fills the frame, whole or cut at the wrist, missed at 256 and at
      // half the size too while the frame fills the input: the frame's long
      // side at 96 with 16 at the mean on every side (a 128 square or, for
      // 16:9, 128 x 96 after the divisor).
      {"scale", {{kPalmSide - 2 * kPalmMargin, kPalmSide - 2 * kPalmMargin, kPalmMargin},
                 {kPalmRetrySide, kPalmRetrySide, kPalmRetryMargin}}},
      // The network's weak box on a part of a hand too large for it (0.7 to
      // 0.9 on a finger) then lets the second size run as well; a box the
      // network is sure of ends the cascade, and the boxes of the sizes run
      // are pooled.
      {"scale_stop_score", kPalmSureScore},
      {"size_divisor", 32},
      {"all_in_one", true},
      // The class is the hand's turn (in kTurnClasses steps, "turn_classes"
      // of the track package): the boxes carry it as their rotation, and
      // every class is labelled a hand.
      {"ignore_orientation", false},
      {"multi_anchors", true},
      // Hands the network sees score 0.96 or more; weaker boxes still go to
      // the landmark network, which turns down those that are no hand.
      {"rpn", {{"rpn_mod", "palm_rpn"}, {"rpn_pre_topk", 50}, {"rpn_aft_topk", 10},
               {"rpn_thres", 0.7}, {"rpn_nms", 0.3}}}};
  nlohmann::json names = nlohmann::json::array(), strides = nlohmann::json::array();
  nlohmann::json anchors = nlohmann::json::array();
  std::vector<std::string> blobs;
  for (const PalmGroup& grp : kPalmGroups) {
    const std::string s = std::to_string(grp.stride);
    names.push_back(nlohmann::json::array({"score_s" + s, "delta_s" + s}));
    blobs.insert(blobs.end(), {"score_s" + s, "delta_s" + s});
    strides.push_back({grp.stride, grp.stride});
    // Side S pixel-inclusive, centred on the first cell's centre s / 2.
    const double lo = grp.stride / 2.0 - (kPalmAnchor - 1) / 2, hi = grp.stride / 2.0 + (kPalmAnchor - 1) / 2;
    nlohmann::json group = nlohmann::json::array();
    for (int a = 0; a < grp.anchors; ++a) group.push_back({lo, lo, hi, hi});
    anchors.push_back(group);
  }
  params["rpn_output_name"] = names;
  params["stride"] = strides;
  params["anchors"] = anchors;
  std::vector<dz_test::TarMember> members = NetMembers("palm_rpn", palm);
  members.push_back({"parameters.json", params.dump()});
  out["hand_detect.model"] = Package("hand_detect_Hunter_open",
                                     {CustomEntry("parameters", "parameters.json"), NetworkEntry("palm_rpn", blobs)},
                                     members, "hand");

  out["hand_track.model"] = WriteHandTrackPackage(models, "hand_track_open");
  out["hand_video.model"] = Package("M_Tavemio_Hand_Video_open", {},
                                    {{"hand_detect.model", out["hand_detect.model"]},
                                     {"hand_track.model", out["hand_track.model"]}},
                                    "hand");
  return out;
}

std::string WriteHandTrackPackage(const HandModels& models, const std::string& meta_name) {
  const ConvertedNet aligner = ConvertHandAligner(models);
  // One network for both aligners: the 2-D aligner reads box and points,
  // score and classes; the key-point aligner also the fingertips and, by
  // name, each finger's visibility (the hand's presence: the network places
  // all 21 points of a hand it sees). "scale_ratio" is the key-point
  // aligner's one ratio; the 2-D aligner widens a detected hand's palm box
  // and a tracked hand's skeleton by ratios of their own. The class output
  // is the network's handedness, not a gesture ("label_kind"); the 21 points
  // are the skeleton, and the wrist-to-middle-finger axis (points 0 and 9)
  // turns the aligners' patch upright; a detected hand's first patch is
  // turned by the detector's class, one of "turn_classes" equal steps, 1.55
  // of the palm's hand box (the network gives a hand some 6% less box with
  // the frame at 232 of its input than at the whole 256): a smaller one
  // misreads the hand's side more often, and larger ones (1.65, 1.75) read
  // held-out hands turned in a margin as no hand or the other side. A
  // tracked hand's patch is 1.7 of its skeleton's extent. A curled hand's
  // skeleton lies well inside the hand: at 1.5 the skeleton read in a fist
  // held still under the chin shrank with every frame until the hand was
  // lost, five frames on, and found again under a new id (cap12_edit.mp4,
  // 1195-1290: 116 of 146 frames, 8 ids; at 1.6 still lost every ten
  // frames; at 1.7, 131 frames and 2 ids). On the first held-out set 1.7
  // also puts 1,297 of its 1,344 variants within a tenth of the labels, on
  // the right side, against 1,231 at 1.5 (the tight hull pictures gain,
  // theory2 loses 19).
  // The price: the patch along the first skeleton's axis is now mostly more
  // than a tenth larger than the first, so a detected hand mostly costs a
  // second run of the landmark network. Nearer the camera (that fist at 1.3
  // to 2 times its size) the wrist-to-middle-finger axis, seen end on,
  // wandered and turned the patch off the hand every eight frames or so; the
  // line across the knuckles (points 5 and 17, the forefinger's and little
  // finger's bases) steadies it there ("knuckle_points").
  nlohmann::json param = {{"input_size", kLandmarkSide}, {"min_length", 24},
                          {"small_scale_ratio", 1.7},    {"detect_scale_ratio", 1.55},
                          {"scale_ratio", 1.4},          {"invalid_label", 7},
                          {"landmark_thd_no_target", 0.5}, {"landmark_thd", 0.5},
                          {"inputimage_format", "bgr"},  {"label_kind", "handedness"},
                          {"layer_name_skeleton", "landmarks"},
                          {"rotation_points", {0, 9}},      {"knuckle_points", {5, 17}},
                          {"turn_classes", kTurnClasses}};
  for (const char* finger : {"thumb", "forefinger", "middlefinger", "ringfinger", "littlefinger"}) {
    param[std::string("layer_name_") + finger] = "presence2";
  }
  std::vector<dz_test::TarMember> members = NetMembers("track_model", aligner);
  for (dz_test::TarMember& m : NetMembers("track_detect_model", aligner)) members.push_back(std::move(m));
  members.push_back({"parameters.json", param.dump()});
  return Package(meta_name,
                 {NetworkEntry("track_model", {"box_points", "handflag", "handedness2", "landmarks"}),
                  NetworkEntry("track_detect_model", {"box_points", "handflag", "handedness2",
                                                      "fingertips", "presence2", "landmarks"}),
                  CustomEntry("parameters", "parameters.json")},
                 members, "hand");
}

}  // namespace model_convert
