// Every converted open network on the engine, through its model package at
// the input size its pipeline gives it, against the engine's own rate on the
// MobileNet of bench_mvr_networks: per network its time per forward on one
// and four threads, its multiply-adds and its multiply-add rate as a
// fraction of MobileNet's on the same number of threads ("vs_mobilenet";
// 1.0 is as fast per multiply-add). The two run round by round in
// alternation, each round keeping the fastest forward of each, so a load
// that comes and goes weighs on both alike. After the rows, a per-layer
// profile of the network with the lowest one-thread fraction (of every
// network with DZ_BENCH_PROFILE=all, or of the one named there): its
// DZ_BENCH_LAYERS slowest layers (25), or with DZ_BENCH_ORDER set its
// layers in network order; on one thread, or on DZ_BENCH_PROFILE_THREADS.
//
// Multiply-adds count the useful products only: a kernel grown by a zero
// row and column counts its original taps, and a channel pad (an identity
// 1x1) counts none.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "caffe_model.h"
#include "caffe_model_mvr.h"
#include "cv_common_model.h"
#include "dz_bench.h"
#include "engine_config.h"
#include "layer_profile.h"
#include "model_package.h"
#include "model_resource.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "shadow_blob.h"
#include "test_networks.h"

namespace {

using hpc::mvrwrapper::Layer;
using hpc::mvrwrapper::Net;

struct Case {
  const char* name;
  const char* file;  // in the real-models folder
  const char* sub;   // inner package, or null
  const char* entry;
  int n, c, h, w;
};

// The inputs the pipelines give them: the face detector's grey plane at
// its two scales of a 720p frame (long side 128, then 256, padded to a
// multiple of 16), the palm detector's two (256 x 144, then 128 x 72 when the first finds
// no hand, each padded to a multiple of 32), the
// aligners' patches (the iris network's two eyes side by side in one grey
// plane).
const Case kCases[] = {
    {"face_detector_128x80", "face_video.model", "face_detect.model", "blazeface_rpn", 1, 1, 80, 128},
    {"face_detector_256x144", "face_video.model", "face_detect.model", "blazeface_rpn", 1, 1, 144, 256},
    {"face_mesh_192", "face_video.model", "face_align.model", "align", 1, 3, 192, 192},
    {"iris_64_two_eyes", "eyeball.model", nullptr, "align", 1, 1, 64, 128},
    {"selfie_segment_256", "figure_segment.model", nullptr, "cnn", 1, 3, 256, 256},
    {"palm_detector_256x160", "hand_detect.model", nullptr, "palm_rpn", 1, 3, 160, 256},
    {"palm_detector_128x96", "hand_detect.model", nullptr, "palm_rpn", 1, 3, 96, 128},
    {"hand_landmarks_lite_224", "hand_track.model", nullptr, "track_model", 1, 3, 224, 224},
    {"hand_landmarks_full_224", "hand_track_full.model", nullptr, "track_model", 1, 3, 224, 224},
    {"face_attributes_224", "face_attribute.model", nullptr, "model", 1, 3, 224, 224},
    {"face_verify_224", "face_verify.model", nullptr, "describe", 1, 3, 224, 224},
};

// Multiply-adds of a layer's products per image: convolutions over the tap
// positions that hold a nonzero weight in some channel, inner products,
// transposed convolutions. Zero for everything else.
double LayerMacs(const caffe::LayerParameter& def, const caffe::LayerParameter* blobs, Layer* l) {
  if (blobs == nullptr || blobs->blobs_size() == 0 || l->tops.empty() || l->bottoms.empty()) return 0;
  const caffe::BlobProto& w = blobs->blobs(0);
  const Layer& layer = *l;
  // Pixels of every image the layer runs on: the iris network batches its
  // two eye crops inside the graph, so its layers after the split see two
  // images for the network's one input.
  const auto pixels = [](const auto* t) { return double(t->dim(0)) * double(t->dim(1)) * double(t->dim(3)); };
  const double out_pixels = pixels(layer.tops[0]), in_pixels = pixels(layer.bottoms[0]);
  if (def.type() == "InnerProduct") return double(w.data_size());
  if (def.type() != "Convolution" && def.type() != "Deconvolution") return 0;
  if (w.shape().dim_size() != 4) return 0;
  const int64_t o = w.shape().dim(0), i = w.shape().dim(1), kh = w.shape().dim(2), kw = w.shape().dim(3);
  if (int64_t{w.data_size()} != o * i * kh * kw) return 0;
  // A 1x1 identity with zero rows below it pads channels: a copy.
  if (def.type() == "Convolution" && kh == 1 && kw == 1 && o >= i) {
    bool identity = true;
    for (int64_t r = 0; r < o && identity; ++r)
      for (int64_t c = 0; c < i && identity; ++c) identity = w.data(r * i + c) == (r == c ? 1.0f : 0.0f);
    if (identity) return 0;
  }
  int64_t taps = 0;
  for (int64_t t = 0; t < kh * kw; ++t) {
    bool used = false;
    for (int64_t k = 0; k < o * i && !used; ++k) used = w.data(k * kh * kw + t) != 0.0f;
    taps += used ? 1 : 0;
  }
  // Weights are (out, in per group, kh, kw) for a convolution and (in, out
  // per group, kh, kw) for a transposed one: either way every weight tap
  // meets every pixel of the smaller side once.
  return double(o) * double(i) * double(taps) * (def.type() == "Convolution" ? out_pixels : in_pixels);
}

double NetMacs(const caffe::NetParameter& structure, const caffe::NetParameter& weights, Net& net) {
  std::map<std::string, const caffe::LayerParameter*> blobs;
  for (const auto& l : weights.layer()) blobs[l.name()] = &l;
  std::map<std::string, const caffe::LayerParameter*> defs;
  for (const auto& l : structure.layer()) defs[l.name()] = &l;
  double macs = 0;
  for (hpc::mvrwrapper::SubNet* s : net.impl()->subnets)
    for (Layer* l : s->layers) {
      const auto d = defs.find(l->param->name);
      if (d == defs.end()) continue;
      const auto b = blobs.find(l->param->name);
      macs += LayerMacs(*d->second, b == blobs.end() ? nullptr : b->second, l);
    }
  return macs;
}

// A network that can run one forward and be profiled.
struct Runner {
  virtual ~Runner() = default;
  virtual void Forward() = 0;
  virtual Net& net() = 0;
  double macs = 0;
  int images = 1;
};

// The MobileNet of bench_mvr_networks, loaded as that benchmark loads it.
struct MobileNetRunner : Runner {
  mvr_test::TestNetwork n = mvr_test::mobileNet(224);
  std::unique_ptr<hpc::mvrwrapper::NetModel> model;
  Net engine;
  std::vector<float> x = n.sampleInput();
  explicit MobileNetRunner(int threads) {
    hpc::mvrwrapper::NetModelOptions o;
    o.threadCount = threads;
    model = std::make_unique<hpc::mvrwrapper::NetModel>(o);
    model->setAlgorithmMode(4);
    hpc::mvrwrapper::MemoryInputStream text(n.text.data(), n.text.size()),
        weights(n.weightFile.data(), n.weightFile.size());
    if (!model->loadFromResources(text, weights) || !engine.init(*model) || !engine.prepare()) std::abort();
    Forward();
    macs = NetMacs(n.structure, n.weights, engine);
  }
  void Forward() override {
    engine.getTensorByName("data")->setFloatMemoryData(x.data());
    engine.forward();
  }
  Net& net() override { return engine; }
};

caffe::NetParameter Member(ModelPackage* p, const std::string& name) {
  protector::EntryPtr e = protector::find_entry(*p->GetEntries(), name);
  caffe::NetParameter net;
  if (e == nullptr || e->Data() == nullptr || !net.ParseFromArray(e->Data(), static_cast<int>(e->Size()))) {
    std::fprintf(stderr, "no member %s\n", name.c_str());
    std::exit(1);
  }
  return net;
}

// A converted network through its package's network model, as the
// pipelines create it (algorithms chosen by timing, as without a
// configuration).
struct PackageRunner : Runner {
  ModelPackage outer;
  ModelPackage* package = &outer;
  EngineConfig config{};
  std::unique_ptr<protector::CaffeModel> model;
  std::vector<float> x;
  std::unique_ptr<protector::ShadowBlob> blob;
  PackageRunner(const Case& c, int threads) {
    const std::string path = std::string(DZ_REAL_MODELS_DIR) + "/" + c.file;
    if (outer.LoadFromFile(path.c_str()) != 0 || (c.sub != nullptr && outer.GetSubPackage(c.sub, &package) != 0)) {
      std::fprintf(stderr, "cannot load %s: run scripts/setup-deps.sh and build dz_real_models\n", path.c_str());
      std::exit(1);
    }
    config.thread_count = threads;
    // DZ_BENCH_MODE chooses another selection mode (0: the fixed order).
    const char* mode = std::getenv("DZ_BENCH_MODE");
    config.algorithm_mode = mode != nullptr ? std::atoi(mode) : 2;
    cv_common_model_set_net_options(package, c.entry, 0, &config);
    model.reset(package->CreateNetworkModel(c.entry));
    if (model == nullptr) std::abort();
    images = c.n;
    x.resize(size_t(c.n) * c.c * c.h * c.w);
    // Values over the [-1, 1] the inputs are normalised to.
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(int(i * 7919 % 255) - 127) / 128.0f;
    blob = std::make_unique<protector::ShadowBlob>(x.data(), std::array<int, 4>{c.n, c.c, c.h, c.w}, sdk_cv::ELEM_F32,
                                                   protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                                                   sdk_cv::LAYOUT_NCHW);
    Forward();
    macs = NetMacs(Member(package, std::string(c.entry) + "/rel.prototxt.bin"),
                   Member(package, std::string(c.entry) + "/model.bin"), net());
  }
  void Forward() override { benchmark::DoNotOptimize(model->Run({*blob}, nullptr, nullptr, true)); }
  Net& net() override {
    auto* mvr = dynamic_cast<protector::CaffeModelMVR*>(model.get());
    if (mvr == nullptr || mvr->binding() == nullptr || mvr->binding()->net == nullptr) std::abort();
    return *mvr->binding()->net;
  }
};

double Seconds(Runner& r) {
  const auto t0 = std::chrono::steady_clock::now();
  r.Forward();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Fastest forward of each over alternating rounds of about `budget` seconds
// in all.
std::pair<double, double> Race(Runner& a, Runner& b, double budget) {
  double ta = 1e30, tb = 1e30, spent = 0;
  for (int round = 0; round < 5 || spent < budget; ++round) {
    for (int k = 0; k < 3; ++k) {
      const double s = Seconds(a);
      ta = std::min(ta, s);
      spent += s;
    }
    for (int k = 0; k < 3; ++k) {
      const double s = Seconds(b);
      tb = std::min(tb, s);
      spent += s;
    }
    if (round > 400) break;
  }
  return {ta, tb};
}

struct Row {
  double ms[2] = {0, 0};
  double vs[2] = {0, 0};
  double macs = 0;
};

std::map<std::string, Row>& Rows() {
  static std::map<std::string, Row> rows;
  return rows;
}

void Network(benchmark::State& state, const Case* c) {
  Row& row = Rows()[c->name];
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      const int threads = i == 0 ? 1 : 4;
      MobileNetRunner mobile(threads);
      PackageRunner ours(*c, threads);
      const auto [t_ours, t_mobile] = Race(ours, mobile, 1.5);
      row.macs = ours.macs;
      row.ms[i] = t_ours * 1e3;
      row.vs[i] = (ours.macs / t_ours) / (mobile.macs / t_mobile);
      if (i == 0) state.counters["mobilenet_GMACs"] = mobile.macs / t_mobile * 1e-9;
    }
  }
  state.counters["ms_t1"] = row.ms[0];
  state.counters["ms_t4"] = row.ms[1];
  state.counters["MMAC"] = row.macs * 1e-6;
  state.counters["GMACs_t1"] = row.macs / row.ms[0] * 1e-6;
  state.counters["vs_mobilenet_t1"] = row.vs[0];
  state.counters["vs_mobilenet_t4"] = row.vs[1];
}

// Each layer's time, share, multiply-adds and rate, and the bytes it reads
// and writes (its bottoms and top): a layer of few multiply-adds per byte
// is bound by memory, not by arithmetic.
void PrintProfile(const Case& c) {
  // One thread, or DZ_BENCH_PROFILE_THREADS of them.
  const char* env_threads = std::getenv("DZ_BENCH_PROFILE_THREADS");
  const int threads = env_threads != nullptr && std::atoi(env_threads) > 1 ? std::atoi(env_threads) : 1;
  PackageRunner ours(c, threads);
  Net& net = ours.net();
  const caffe::NetParameter structure = Member(ours.package, std::string(c.entry) + "/rel.prototxt.bin");
  const caffe::NetParameter weights = Member(ours.package, std::string(c.entry) + "/model.bin");
  std::map<std::string, const caffe::LayerParameter*> defs, blobs;
  for (const auto& l : structure.layer()) defs[l.name()] = &l;
  for (const auto& l : weights.layer()) blobs[l.name()] = &l;
  std::vector<layer_profile::LayerTime> times = layer_profile::Profile(net, 30);
  struct Shown {
    layer_profile::LayerTime t;
    double macs, bytes;
    std::string shape;
  };
  std::vector<Shown> rows;
  double total = 0, total_macs = 0;
  size_t i = 0;
  for (hpc::mvrwrapper::SubNet* s : net.impl()->subnets)
    for (Layer* l : s->layers) {
      if (i >= times.size()) break;
      const auto d = defs.find(l->param->name);
      const auto b = blobs.find(l->param->name);
      const double macs =
          d == defs.end() ? 0 : LayerMacs(*d->second, b == blobs.end() ? nullptr : b->second, l);
      double bytes = 0;
      for (auto* t : l->bottoms) bytes += 4.0 * double(t->elementCount());
      for (auto* t : l->tops) bytes += 4.0 * double(t->elementCount());
      char shape[96] = "";
      if (!l->bottoms.empty() && !l->tops.empty())
        std::snprintf(shape, sizeof shape, "%zux%zux%zu>%zux%zux%zu", l->bottoms[0]->dim(2), l->bottoms[0]->dim(1),
                      l->bottoms[0]->dim(0), l->tops[0]->dim(2), l->tops[0]->dim(1), l->tops[0]->dim(0));
      rows.push_back({times[i], macs, bytes, shape});
      total += times[i].ms;
      total_macs += macs;
      ++i;
    }
  std::printf("\n%s: %.3f ms in %zu layers, %.1f MMAC, %.2f GMAC/s (each layer's fastest of 30, %d thread%s)\n",
              c.name, total, rows.size(), total_macs * 1e-6, total_macs / total * 1e-6, threads,
              threads == 1 ? "" : "s");
  const char* env = std::getenv("DZ_BENCH_LAYERS");
  const size_t shown = env != nullptr && std::atoi(env) > 0 ? size_t(std::atoi(env)) : 25;
  // The slowest first, or every layer in network order with DZ_BENCH_ORDER.
  std::vector<Shown> sorted = rows;
  if (std::getenv("DZ_BENCH_ORDER") == nullptr)
    std::sort(sorted.begin(), sorted.end(), [](const Shown& a, const Shown& b) { return a.t.ms > b.t.ms; });
  std::printf("  %-34s %-12s %-4s %-22s %8s %6s %8s %7s %7s\n", "layer", "type", "alg", "C x H x W in > out", "ms",
              "share", "MMAC", "GMAC/s", "MAC/B");
  for (size_t k = 0; k < sorted.size() && k < shown; ++k) {
    const Shown& r = sorted[k];
    std::printf("  %-34s %-12s %-4s %-22s %8.3f %5.1f%% %8.2f %7.2f %7.2f\n", r.t.name.substr(0, 34).c_str(),
                r.t.type.c_str(), r.t.algorithm.c_str(), r.shape.c_str(), r.t.ms, 100.0 * r.t.ms / total,
                r.macs * 1e-6, r.t.ms > 0 ? r.macs / r.t.ms * 1e-6 : 0.0, r.bytes > 0 ? r.macs / r.bytes : 0.0);
  }
  std::map<std::string, std::pair<double, double>> by_type;
  for (const Shown& r : rows) {
    by_type[r.t.type].first += r.t.ms;
    by_type[r.t.type].second += r.macs;
  }
  std::printf("  by type:\n");
  for (const auto& [type, v] : by_type)
    std::printf("    %-14s %8.3f ms %5.1f%% %8.2f MMAC\n", type.c_str(), v.first, 100.0 * v.first / total,
                v.second * 1e-6);
}

void Profiles(benchmark::State& state) {
  for (auto _ : state) {
  }
  const char* env = std::getenv("DZ_BENCH_PROFILE");
  const std::string which = env != nullptr ? env : "";
  const Case* slowest = nullptr;
  double lowest = 1e30;
  for (const Case& c : kCases) {
    const auto it = Rows().find(c.name);
    if (it != Rows().end() && it->second.vs[0] > 0 && it->second.vs[0] < lowest) {
      lowest = it->second.vs[0];
      slowest = &c;
    }
  }
  std::printf("\n%-26s %9s %9s %9s %9s %9s\n", "network", "ms t1", "ms t4", "MMAC", "vs MN t1", "vs MN t4");
  for (const Case& c : kCases) {
    const auto it = Rows().find(c.name);
    if (it == Rows().end()) continue;
    const Row& r = it->second;
    std::printf("%-26s %9.3f %9.3f %9.1f %9.2f %9.2f\n", c.name, r.ms[0], r.ms[1], r.macs * 1e-6, r.vs[0], r.vs[1]);
  }
  for (const Case& c : kCases) {
    const bool named = which == "all" || which == c.name;
    if (named || (which.empty() && &c == slowest)) PrintProfile(c);
  }
}

int RegisterAll() {
  for (const Case& c : kCases)
    benchmark::RegisterBenchmark((std::string("converted/") + c.name).c_str(),
                                 [&c](benchmark::State& s) { Network(s, &c); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("converted/profile", Profiles)->Iterations(1);
  return 0;
}

const int kRegistered = RegisterAll();

}  // namespace
