// Detection and region layers, one thread, against OpenCV DNN's layers of
// the same kind on the same inputs: region proposals (38 x 50 map, 9
// anchors, 6000 before and 300 after suppression), DetectionOutput (8732
// priors, 21 classes), ROIPooling (512 x 38 x 50, 300 regions, 7 x 7) and
// PSROIPooling (490 channels, 300 regions, 7 x 7 groups).
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/prototxt.h"

namespace {

using hpc::mvrwrapper::MemoryInputStream;
using hpc::mvrwrapper::Net;
using hpc::mvrwrapper::NetModel;
using hpc::mvrwrapper::NetModelOptions;
using hpc::mvrwrapper::PrototxtMap;
using hpc::mvrwrapper::PrototxtNode;

// The prototxt strings below repeat some of these as literals, such as 21 classes and 300 regions,
// so a change here must be made there too.
constexpr int kW = 50, kH = 38, kA = 9, kRegions = 300, kPriors = 8732, kClasses = 21;

// A fixed seed restarts the generator on each call, so equal arguments give equal values to both
// sides of a pair.
std::vector<float> uniform(size_t n, float lo, float hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = u(rng);
  return v;
}

std::string input(const char* name, std::vector<int> nchw) {
  std::string s = std::string("input: \"") + name + "\"";
  for (int d : nchw) s += " input_dim: " + std::to_string(d);
  return s + "\n";
}

// One of our nets with its inputs written.
struct Ours {
  // Any failed step aborts the process, so a constructed object is ready to run. The inputs are
  // written after prepare, and their names must match those in the text.
  Ours(const std::string& text, const std::vector<std::pair<std::string, std::vector<float>>>& inputs) {
    MemoryInputStream stream(text.data(), text.size());
    if (!hpc::mvrwrapper::parsePrototxt(map, stream)) std::abort();
    model = std::make_unique<NetModel>(NetModelOptions{});
    if (!model->loadFromText(PrototxtNode(&map), {}) || !net.init(*model) || !net.prepare()) std::abort();
    for (const auto& in : inputs) net.getTensorByName(in.first)->setFloatMemoryData(in.second.data());
  }
  // The members are built from one another in this order, and reverse destruction takes down the
  // net, then the model, then the parsed map.
  PrototxtMap map;
  std::unique_ptr<NetModel> model;
  Net net;
};

// One OpenCV layer fed by named inputs.
struct Peer {
  Peer(const std::string& type, cv::dnn::LayerParams params,
       const std::vector<std::pair<std::string, cv::Mat>>& inputs) {
    std::vector<std::string> names;
    for (const auto& in : inputs) names.push_back(in.first);
    // The names become the outputs of the network's input layer, so they must be set before
    // setInput can address a blob by name.
    net.setInputsNames(names);
    params.type = type;
    params.name = "layer";
    const int id = net.addLayer("layer", type, params);
    // Layer 0 is the network's own input layer. Its output i feeds input i of the tested layer, so
    // the order of the vector is the order of the layer's inputs.
    for (size_t i = 0; i < inputs.size(); ++i) net.connect(0, static_cast<int>(i), id, static_cast<int>(i));
    for (const auto& in : inputs) net.setInput(in.second, in.first);
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  }
  cv::dnn::Net net;
};

// The shape must hold at least as many floats as there are values, since the copy runs over all of
// them. Scores, for example, need 1 * 18 * 38 * 50 = 34200.
cv::Mat blob(const std::vector<int>& shape, const std::vector<float>& values) {
  cv::Mat m(static_cast<int>(shape.size()), shape.data(), CV_32F);
  std::copy(values.begin(), values.end(), m.ptr<float>());
  return m;
}

// Region records: 300 boxes inside a 800 x 608 image.
std::vector<float> regions() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> x(0.0f, 700.0f), y(0.0f, 500.0f), s(16.0f, 300.0f);
  std::vector<float> v;
  for (int r = 0; r < kRegions; ++r) {
    const float x1 = x(rng), y1 = y(rng);
    // A record is the batch index 0 and two corners. The start stays below 700 and 500 and the
    // extent is at least 16, so clamping to 799 and 607 cannot invert a box. Braced lists are
    // evaluated left to right, which fixes the order of the random draws.
    v.insert(v.end(), {0.0f, x1, y1, std::min(x1 + s(rng), 799.0f), std::min(y1 + s(rng), 607.0f)});
  }
  return v;
}

const std::vector<float>& scores() {
  // Built on first use and then shared, so both sides read the same vector and its creation falls
  // outside the timed loops.
  static const std::vector<float> v = uniform(2 * kA * kH * kW, 0.0f, 1.0f, 1);
  return v;
}
const std::vector<float>& deltas() {
  static const std::vector<float> v = uniform(4 * kA * kH * kW, -0.2f, 0.2f, 2);
  return v;
}
// Height and width come first and agree with the map at stride 16: 38 * 16 = 608 and 50 * 16 =
// 800.
const std::vector<float> kInfo = {608.0f, 800.0f, 1.0f};

// The map offers 9 * 38 * 50 = 17100 candidates, so the limit of 6000 before suppression really
// cuts the list.
void BM_ProposalOurs(benchmark::State& state) {
  Ours o(input("scores", {1, 2 * kA, kH, kW}) + input("deltas", {1, 4 * kA, kH, kW}) + input("info", {1, 3, 1, 1}) +
             "layer { name: \"p\" type: \"RpnProposal\" bottom: \"scores\" bottom: \"deltas\" bottom: \"info\" "
             "top: \"rois\" rpn_proposal_param { feat_stride: 16 anchor_scales: 8 anchor_scales: 16 "
             "anchor_scales: 32 test_desc_param { rpn_pre_nms_top_n: 6000 rpn_post_nms_top_n: 300 "
             "rpn_min_size: 16 rpn_nms_thresh: 0.7 } } }\n",
         {{"scores", scores()}, {"deltas", deltas()}, {"info", kInfo}});
  for (auto _ : state) o.net.forward();
}

void BM_ProposalPeer(benchmark::State& state) {
  cv::dnn::LayerParams p;
  p.set("feat_stride", 16);
  p.set("base_size", 16);
  p.set("min_size", 16);
  p.set("pre_nms_topn", 6000);
  p.set("post_nms_topn", 300);
  p.set("nms_thresh", 0.7f);
  // Three ratios times three scales make the 9 anchors of kA, which fixes the 18 score and 36
  // delta channels. Our text names the scales but no ratios.
  const float ratios[] = {0.5f, 1.0f, 2.0f}, scales[] = {8.0f, 16.0f, 32.0f};
  p.set("ratio", cv::dnn::DictValue::arrayReal(ratios, 3));
  p.set("scale", cv::dnn::DictValue::arrayReal(scales, 3));
  Peer peer("Proposal", p,
            {{"scores", blob({1, 2 * kA, kH, kW}, scores())},
             {"deltas", blob({1, 4 * kA, kH, kW}, deltas())},
             {"info", blob({1, 3}, kInfo)}});
  for (auto _ : state) benchmark::DoNotOptimize(peer.net.forward());
}

const std::vector<float>& priors() {
  static const std::vector<float> v = [] {
    // Two rows of 4 * 8732 = 34928 floats: the box corners first, then the variances.
    std::vector<float> p(2 * 4 * kPriors);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> c(0.05f, 0.95f), s(0.02f, 0.3f);
    for (int i = 0; i < kPriors; ++i) {
      const float cx = c(rng), cy = c(rng), w = s(rng), h = s(rng);
      // Turns centre and size into corners without clipping, so a box may reach past the image: a
      // centre of 0.05 with width 0.3 starts at -0.1.
      p[4 * i] = cx - w / 2;
      p[4 * i + 1] = cy - h / 2;
      p[4 * i + 2] = cx + w / 2;
      p[4 * i + 3] = cy + h / 2;
      // Each prior gets variances 0.1, 0.1, 0.2, 0.2 in the second row. For prior 0 and k = 2 the
      // index is 34930 and the value 0.2.
      for (int k = 0; k < 4; ++k) p[4 * kPriors + 4 * i + k] = k < 2 ? 0.1f : 0.2f;
    }
    return p;
  }();
  return v;
}
const std::vector<float>& locations() {
  // Four offsets per prior with no class dimension, which fits the shared locations set on the
  // peer.
  static const std::vector<float> v = uniform(4 * kPriors, -1.0f, 1.0f, 4);
  return v;
}
// Mostly background: a detector's confidences after softmax.
const std::vector<float>& confidences() {
  static const std::vector<float> v = [] {
    std::vector<float> c = uniform(static_cast<size_t>(kPriors) * kClasses, 0.0f, 0.02f, 6);
    std::mt19937 rng(7);
    // Raises at most 2000 of the 183372 entries, about one percent, to between 0.3 and 0.9993;
    // repeated picks land on the same entry. Roughly half of the low values still exceed the 0.01
    // threshold, so suppression has plenty of candidates.
    for (int i = 0; i < 2000; ++i) c[rng() % c.size()] = 0.3f + 0.7f * static_cast<float>(rng() % 1000) / 1000.0f;
    return c;
  }();
  return v;
}

// For each class up to 400 boxes enter suppression, and 200 detections are kept per image. The
// peer also sets shared locations and the box coding, which this text leaves unset.
void BM_DetectionOutputOurs(benchmark::State& state) {
  Ours o(input("loc", {1, 4 * kPriors, 1, 1}) + input("conf", {1, kPriors * kClasses, 1, 1}) +
             input("prior", {1, 1, 2, 4 * kPriors}) +
             "layer { name: \"d\" type: \"DetectionOutput\" bottom: \"loc\" bottom: \"conf\" bottom: \"prior\" "
             "top: \"det\" detection_output_param { num_classes: 21 background_label_id: 0 keep_top_k: 200 "
             "confidence_threshold: 0.01 nms_param { nms_threshold: 0.45 top_k: 400 } } }\n",
         {{"loc", locations()}, {"conf", confidences()}, {"prior", priors()}});
  for (auto _ : state) o.net.forward();
}

void BM_DetectionOutputPeer(benchmark::State& state) {
  cv::dnn::LayerParams p;
  p.set("num_classes", kClasses);
  p.set("share_location", true);
  p.set("background_label_id", 0);
  p.set("nms_threshold", 0.45f);
  p.set("top_k", 400);
  p.set("keep_top_k", 200);
  p.set("code_type", "CENTER_SIZE");
  p.set("confidence_threshold", 0.01f);
  Peer peer("DetectionOutput", p,
            {{"loc", blob({1, 4 * kPriors}, locations())},
             {"conf", blob({1, kPriors * kClasses}, confidences())},
             {"prior", blob({1, 2, 4 * kPriors}, priors())}});
  for (auto _ : state) benchmark::DoNotOptimize(peer.net.forward());
}

const std::vector<float>& features(int channels) {
  static std::vector<float> v;
  // One buffer serves every channel count and is refilled when the size changes, so a returned
  // reference must not be kept across a call with another count. The fixed seed makes a refill
  // reproduce the earlier values.
  if (v.size() != static_cast<size_t>(channels) * kH * kW) v = uniform(static_cast<size_t>(channels) * kH * kW, -1.0f, 1.0f, 9);
  return v;
}

// The scale 0.0625 is 1 / 16 and maps the 800 x 608 image onto the 50 x 38 map, so 799 becomes
// about 49.9 and stays inside. The output holds 300 * 512 * 7 * 7 = 7526400 floats.
void BM_ROIPoolingOurs(benchmark::State& state) {
  Ours o(input("feat", {1, 512, kH, kW}) + input("rois", {kRegions, 5, 1, 1}) +
             "layer { name: \"r\" type: \"ROIPooling\" bottom: \"feat\" bottom: \"rois\" top: \"out\" "
             "roi_pooling_param { pooled_w: 7 pooled_h: 7 spatial_scale: 0.0625 } }\n",
         {{"feat", features(512)}, {"rois", regions()}});
  for (auto _ : state) o.net.forward();
}

void BM_ROIPoolingPeer(benchmark::State& state) {
  cv::dnn::LayerParams p;
  p.set("pooled_w", 7);
  p.set("pooled_h", 7);
  p.set("spatial_scale", 0.0625f);
  Peer peer("ROIPooling", p, {{"feat", blob({1, 512, kH, kW}, features(512))}, {"rois", blob({kRegions, 5}, regions())}});
  for (auto _ : state) benchmark::DoNotOptimize(peer.net.forward());
}

// The 490 channels are 10 outputs times 7 * 7 group cells, so output_dim and group_size cannot
// change without the channel count. The result is 300 x 10 x 7 x 7.
void BM_PSROIPoolingOurs(benchmark::State& state) {
  Ours o(input("feat", {1, 490, kH, kW}) + input("rois", {kRegions, 5, 1, 1}) +
             "layer { name: \"r\" type: \"PSROIPooling\" bottom: \"feat\" bottom: \"rois\" top: \"out\" "
             "psroi_pooling_param { output_dim: 10 group_size: 7 spatial_scale: 0.0625 } }\n",
         {{"feat", features(490)}, {"rois", regions()}});
  for (auto _ : state) o.net.forward();
}

void BM_PSROIPoolingPeer(benchmark::State& state) {
  cv::dnn::LayerParams p;
  p.set("output_dim", 10);
  p.set("group_size", 7);
  p.set("spatial_scale", 0.0625f);
  Peer peer("PSROIPooling", p, {{"feat", blob({1, 490, kH, kW}, features(490))}, {"rois", blob({kRegions, 5}, regions())}});
  for (auto _ : state) benchmark::DoNotOptimize(peer.net.forward());
}

// The constant exists for its initialiser, which limits OpenCV to one thread for the whole process
// before any benchmark runs.
const bool kOneThread = (cv::setNumThreads(1), true);

}  // namespace

// Both functions of a pair take their inputs from the same seeded helpers, so they work on equal
// data whichever runs first.
DZ_BENCH_PAIR("proposal_38x50_a9", BM_ProposalOurs, BM_ProposalPeer);
DZ_BENCH_PAIR("detection_output_8732x21", BM_DetectionOutputOurs, BM_DetectionOutputPeer);
DZ_BENCH_PAIR("roi_pooling_512x38x50_r300", BM_ROIPoolingOurs, BM_ROIPoolingPeer);
DZ_BENCH_PAIR("psroi_pooling_490_r300", BM_PSROIPoolingOurs, BM_PSROIPoolingPeer);
