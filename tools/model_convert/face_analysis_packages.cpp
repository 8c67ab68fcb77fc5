/*
 * Turns the two face-analysis graphs into networks and packs each with the JSON documents that
 * describe it. A package network is built by declaring "data", adding layers that bring it to the
 * values a converted graph expects, appending that graph, and naming the outputs by hand. The
 * pieces are joined only by blob names, so the blob an adapter layer writes must be the one the
 * conversion was told to read. Class counts and offsets from the header tie the order of the
 * output vector to the documents; change them together.
 */
#include "face_analysis_packages.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "face_packages.h"

namespace model_convert {

namespace {

std::string ReadMember(const std::string& path) {
  return ReadWholeFile(path, "run scripts/setup-deps.sh to fetch the open face-analysis models");
}

// The callback ignores the file name it is asked for and hands out the same bytes, so this suits
// only a graph whose weights lie in a single file.
TfGraph Graph(const std::string& json, const std::string& weights) {
  return ReadTfjsGraph(json, [&](const std::string&) { return weights; });
}

// Index i counts in the order the outputs were requested. A size that differs stops the conversion
// here, before later layers or label offsets are built on it.
void ExpectOutput(const ConvertedNet& net, size_t i, int channels, const char* what) {
  const BlobShape s = net.outputs.at(i).second;
  if (s.c != channels || s.h != 1 || s.w != 1) throw ConvertError(std::string(what) + " output of unexpected size");
}

// The layers (and weights) of `part` appended to `net`; its inputs are not.
void Append(ConvertedNet& net, const ConvertedNet& part) {
  // Nothing is renamed or reordered: append a part after the layer that writes its input blob, and
  // keep layer and blob names distinct between parts. The part's output list stays behind too, so
  // the caller sets net.outputs.
  for (const caffe::LayerParameter& l : part.structure.layer()) *net.structure.add_layer() = l;
  for (const caffe::LayerParameter& l : part.weights.layer()) *net.weights.add_layer() = l;
}

// Dimensions run batch, channels, height, width, with a batch of one.
void SetInput(ConvertedNet& net, int c, int side) {
  net.structure.add_input("data");
  auto* shape = net.structure.add_input_shape();
  for (int d : {1, c, side, side}) shape->add_dim(d);
}

// Set `rgb_input` when `input_blob` holds R, G, B planes; the conversion then reverses them to the
// network's B, G, R.
ConvertedNet Describe(const AnalysisModels& models, int side, bool rgb_input, const std::string& input_blob,
                      const std::vector<std::pair<std::string, std::string>>& outputs) {
  ConvertOptions o;
  o.input_blob = input_blob;
  o.height = o.width = side;
  o.reverse_input_channels = rgb_input;
  o.outputs = outputs;
  return ConvertGraph(Graph(models.describe_json, models.describe_weights), o);
}

ConvertedNet Emotion(const AnalysisModels& models, const std::string& input_blob) {
  ConvertOptions o;
  o.input_blob = input_blob;
  o.height = o.width = kEmotionSide;
  // Its strided windows meet odd sides (31, 29, 15): TF's padding for them.
  o.fixed_size = true;
  o.outputs = {{"Identity", "emotion"}};
  ConvertedNet net = ConvertGraph(Graph(models.emotion_json, models.emotion_weights), o);
  ExpectOutput(net, 0, kEmotionClasses, "expression");
  return net;
}

// The ranges must match the Concat in ConvertAttributeNet: Age 0-99, Gender 100-101, Emotion
// 102-108. Labels stand in the order of the network's values, hence Female before Male.
std::string AttributeParam() {
  nlohmann::json ages = nlohmann::json::array();
  for (int a = 0; a < kAgeClasses; ++a) ages.push_back(std::to_string(a));
  auto category = [](int start, int count, const nlohmann::json& labels) {
    // The end is inclusive: two values from 100 on give 100 to 101.
    return nlohmann::json{{"calculator", "labels"}, {"feature_start", start},
                          {"feature_end", start + count - 1}, {"labels", labels}};
  };
  const nlohmann::json doc = {
      {"category", {"Age", "Gender", "Emotion"}},
      {"Age", category(0, kAgeClasses, ages)},
      {"Gender", category(kGenderOffset, 2, {"Female", "Male"})},
      {"Emotion", category(kEmotionOffset, kEmotionClasses,
                           {"Angry", "Disgust", "Scared", "Happy", "Sad", "Surprise", "Calm"})}};
  return doc.dump(1);
}

// Means are listed R, G, B to go with is_RGB, and a deviation of 1 leaves the planes in byte
// units, which the grey layer of ConvertAttributeNet counts on. "LayerNames" must name that
// network's output blob.
std::string AttributeParameters() {
  const nlohmann::json doc = {{"image_mean", {kDescribeMeanR, kDescribeMeanG, kDescribeMeanB}},
                              {"image_std", {1, 1, 1}},
                              {"crop_size", {kFaceRegion, kFaceRegion}},
                              {"Resize", {kDescribeSide, kDescribeSide}},
                              {"LayerNames", {"attributes"}},
                              {"channel", 3},
                              {"is_RGB", true},
                              {"is_int8", false},
                              {"crop_y_offset", 0}};
  return doc.dump(1);
}

// No mean or deviation is given here, because the first layer of ConvertVerifyNet undoes the
// engine's own scaling.
std::string VerifyParam() {
  const nlohmann::json doc = {{"net",
                               {{{"net_name", "describe"},
                                 {"crop_size", kFaceRegion},
                                 {"crop_center_y_offset", 0},
                                 {"final_size", kDescribeSide},
                                 {"channel", 3}}}}};
  return doc.dump(1);
}

}  // namespace

// All four fields are strings, so swapped arguments would still compile; keep the struct's order.
AnalysisModels LoadAnalysisModels(const std::string& folder) {
  return AnalysisModels{ReadMember(folder + "/faceres-deep.json"), ReadMember(folder + "/faceres-deep.bin"),
                        ReadMember(folder + "/emotion.json"), ReadMember(folder + "/emotion.bin")};
}

ConvertedNet ConvertDescribeRaw(const AnalysisModels& models, int side, bool rgb_input) {
  ConvertedNet net = Describe(models, side, rgb_input, "data",
                              {{"age_pred/Softmax", "age"},
                               {"gender_pred/Sigmoid", "male"},
                               {"global_pooling/Mean", "descriptor"}});
  ExpectOutput(net, 0, kAgeClasses, "age");
  ExpectOutput(net, 1, 1, "gender");
  ExpectOutput(net, 2, kDescriptorSize, "descriptor");
  return net;
}

ConvertedNet ConvertEmotionRaw(const AnalysisModels& models) { return Emotion(models, "data"); }

ConvertedNet ConvertAttributeNet(const AnalysisModels& models) {
  ConvertedNet net;
  SetInput(net, 3, kDescribeSide);
  ConvertedNet describe =
      Describe(models, kDescribeSide, true, "data", {{"age_pred/Softmax", "age"}, {"gender_pred/Sigmoid", "male"}});
  ExpectOutput(describe, 0, kAgeClasses, "age");
  ExpectOutput(describe, 1, 1, "gender");
  Append(net, describe);
  // The expression network's grey input byte / 127.5 - 1 from the R, G, B
  // planes less their means: the luma's weights over 127.5, and back the
  // means' share.
  const float w[3] = {0.299f, 0.587f, 0.114f}, mean[3] = {kDescribeMeanR, kDescribeMeanG, kDescribeMeanB};
  // The means' share is about 110.6 / 127.5 = 0.8675, so the bias ends near -0.1325. A black pixel
  // arrives as the negated means and gives -0.8675 - 0.1325 = -1; a white one gives 1, as the luma
  // weights sum to 1.
  float bias = -1.0f;
  for (int c = 0; c < 3; ++c) bias += w[c] * mean[c] / 127.5f;
  auto* grey = AddLayer(net, "grey", "Convolution", {"data"}, "grey",
                        {{{1, 3, 1, 1}, {w[0] / 127.5f, w[1] / 127.5f, w[2] / 127.5f}}, {{1}, {bias}}})
                   ->mutable_convolution_param();
  grey->set_num_output(1);
  grey->set_kernel_size(1);
  // Scaling comes after the grey conversion, so one plane is resized instead of three.
  auto* interp = AddLayer(net, "grey_small", "Interp", {"grey"}, "grey_small", {})->mutable_interp_param();
  interp->set_height(kEmotionSide);
  interp->set_width(kEmotionSide);
  interp->set_align_corners(false);
  Append(net, Emotion(models, "grey_small"));
  // Female = 1 - male, then the categories' vector.
  auto* female = AddLayer(net, "female", "Scales", {"male"}, "female", {})->mutable_scales_param();
  female->set_alpha(-1.0f);
  female->set_beta(1.0f);
  // This order is what kGenderOffset and kEmotionOffset stand for: 100 + 1 + 1 + 7 = 109 values,
  // kAttributeValues.
  AddLayer(net, "attributes", "Concat", {"age", "female", "male", "emotion"}, "attributes", {})
      ->mutable_concat_param()
      ->set_axis(1);
  net.outputs = {{"attributes", {kAttributeValues, 1, 1}}};
  return net;
}

ConvertedNet ConvertVerifyNet(const AnalysisModels& models) {
  ConvertedNet net;
  SetInput(net, 3, kDescribeSide);
  // The engine's byte x 0.012549019 - 1.6 back to bytes, less the network's
  // means, before any padding (a zero the network pads is a mean byte).
  const double step = 0.012549019;
  // B, G, R here, unlike the attribute network, so Describe below is told not to reverse.
  const float mean[3] = {kDescribeMeanB, kDescribeMeanG, kDescribeMeanR};
  std::vector<float> scale(3, static_cast<float>(1.0 / step)), shift(3);
  // 1.6 / step is about 127.5, so blue is shifted by 127.5 - 91.4953 = 36.0047. Byte 255 comes in
  // as 1.6 and leaves as 1.6 x 79.6875 + 36.0047 = 163.5047, which is 255 less the blue mean.
  for (int c = 0; c < 3; ++c) shift[c] = static_cast<float>(1.6 / step - mean[c]);
  AddLayer(net, "bytes_less_mean", "Scale", {"data"}, "bytes_less_mean", {{{3}, scale}, {{3}, shift}})
      ->mutable_scale_param()
      ->set_bias_term(true);
  // The raw vector is called "pooled" to leave the name "descriptor" to the normalised one.
  ConvertedNet describe = Describe(models, kDescribeSide, false, "bytes_less_mean", {{"global_pooling/Mean", "pooled"}});
  ExpectOutput(describe, 0, kDescriptorSize, "descriptor");
  Append(net, describe);
  // At unit length the dot product of two descriptors is their cosine, the measure
  // kSamePersonCosine is given in.
  auto* norm = AddLayer(net, "descriptor", "Normalize", {"pooled"}, "descriptor", {})->mutable_normalize_param();
  norm->set_mode(caffe::NormalizeParameter::L2);
  norm->set_coeff(1.0f);
  net.outputs = {{"descriptor", {kDescriptorSize, 1, 1}}};
  return net;
}

std::map<std::string, std::string> WriteAnalysisPackages(const AnalysisModels& models) {
  std::map<std::string, std::string> out;
  std::vector<dz_test::TarMember> members = NetMembers("model", ConvertAttributeNet(models));
  // The path must equal the one its CustomEntry names below.
  members.push_back({"custom/attribute_param.json", AttributeParam()});
  members.push_back({"custom/parameters.json", AttributeParameters()});
  out["face_attribute.model"] =
      Package("M_FaceAttribute_age_gender_emotion_open",
              {NetworkEntry("model", {"attributes"}), CustomEntry("attribute_param", "custom/attribute_param.json"),
               CustomEntry("parameters", "custom/parameters.json")},
              members);

  // Reassigning drops the attribute package's members, so its files do not end up in this package.
  members = NetMembers("describe", ConvertVerifyNet(models));
  members.push_back({"custom/param.json", VerifyParam()});
  // This entry has no member file; its whole table travels in the entry itself.
  gx_model::ModelFile normal = dz_test::MakeEntry("normal", gx_model::Normalize);
  *normal.mutable_version() = Version();
  // Cosine similarity to a score in [0, 1]: 0.5 at the threshold that tells
  // one person from two, 0.1 and 0.9 a tenth below and above it.
  const float knots[] = {-1.0f, kSamePersonCosine - 0.1f, kSamePersonCosine, kSamePersonCosine + 0.1f, 1.0f};
  // Paired with the knots by index: cosine 0.65 scores 0.1, 0.75 scores 0.5 and 0.85 scores 0.9,
  // while -1 and 1 close the cosine's range. A knot added to one array needs its partner here and
  // a new loop count.
  const float scores[] = {0.0f, 0.1f, 0.5f, 0.9f, 1.0f};
  for (int i = 0; i < 5; ++i) {
    normal.mutable_score_norm_param()->add_raw_score(knots[i]);
    normal.mutable_score_norm_param()->add_norm_score(scores[i]);
  }
  out["face_verify.model"] = Package(
      "M_Verify_describe_open",
      {NetworkEntry("describe", {"descriptor"}), CustomEntry("param", "custom/param.json"), normal}, members);
  return out;
}

}  // namespace model_convert
