// The network model's overhead over the bare engine and its weight forms:
// Run (input bound, outputs shared) on a 10-layer chain of 1x16x56x56 copy
// layers against Net::forward of the same network; Init of a network whose
// 4 layers carry 256 Ki weights each, from compressed and compact weights
// against plain ones; and expansion of a compressed 1 Mi-element blob
// against zlib's uncompress of its stream alone.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "caffe_model_mvr.h"
#include "dz_bench.h"
#include "model/gx_model.pb.h"
#include "model_package.h"
#include "mvr_convert.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/x86_arm/layer_creator_registry.h"
#include "package_writer.h"
#include "weight_formats.h"

namespace {

using namespace hpc::mvrwrapper;

// One copy layer moves 16 * 56 * 56 = 50,176 floats, or 200,704 bytes, and the chain does that ten
// times per run.
constexpr int kC = 16, kH = 56, kW = 56, kChain = 10;
// 262,144 weights per layer, which is 1 MiB as 32-bit floats and 512 KiB as half floats.
constexpr size_t kLayerWeights = size_t{256} << 10;

// Holds borrowed addresses and a byte count, all set by CopyLayer::createExecutor before forward
// runs. The two ranges must not overlap, as memcpy requires.
class CopyExecutor : public Executor {
 public:
  void forward() override { std::memcpy(out, in, bytes); }
  const void* in = nullptr;
  void* out = nullptr;
  size_t bytes = 0;
};

class CopyLayer : public Layer {
 public:
  Executor* createExecutor(Executor* existing) override {
    // An executor handed back in is updated in place instead of allocating another. The
    // static_cast depends on it having been created by this same function.
    auto* e = existing != nullptr ? static_cast<CopyExecutor*>(existing) : new CopyExecutor();
    e->in = bottoms[0]->getDataPtr();
    e->out = tops[0]->getDataPtr();
    e->bytes = tops[0]->byteSize();
    return e;
  }
};

// A copy layer holding kLayerWeights weights it does not use.
class WeightsParameter : public LayerParameter {
 public:
  size_t weightByteSize() override { return kLayerWeights; }
  void setWeights(const void*) override {}
};

void RegisterBenchLayers() {
  // The static's initialiser runs once per process, so the benchmarks and WeightForms can each
  // call this function without registering the two types again.
  static const bool done = [] {
    registerLayerCreator(getLayerCreatorRegistry(), "BenchNet.Copy",
                         [] { return static_cast<Layer*>(new CopyLayer()); },
                         [] { return new LayerParameter(); }, 0);
    registerLayerCreator(getLayerCreatorRegistry(), "BenchNet.Weights",
                         [] { return static_cast<Layer*>(new CopyLayer()); },
                         [] { return static_cast<LayerParameter*>(new WeightsParameter()); }, 0);
    return true;
  }();
  (void)done;
}

// Layer i reads blob t<i> and writes t<i + 1>, so ten layers run from t0 to t10 and only t10 is
// left unread. Just the input has a shape here.
caffe::NetParameter Chain(const char* type, int layers) {
  caffe::NetParameter net;
  net.add_input("t0");
  auto* shape = net.add_input_shape();
  for (int d : {1, kC, kH, kW}) shape->add_dim(d);
  for (int i = 0; i < layers; ++i) {
    auto* l = net.add_layer();
    l->set_name("l" + std::to_string(i));
    l->set_type(type);
    l->add_bottom("t" + std::to_string(i));
    l->add_top("t" + std::to_string(i + 1));
  }
  return net;
}

// Weights-like values: a smooth spread with repeats, as trained weights
// quantised for shipping often are.
caffe::NetParameter ChainWeights(int layers) {
  caffe::NetParameter net;
  std::mt19937 rng(5);
  std::normal_distribution<float> normal(0.0f, 0.05f);
  for (int i = 0; i < layers; ++i) {
    auto* l = net.add_layer();
    // The same names as in Chain, so that the weights can be matched to the layers of the
    // structure.
    l->set_name("l" + std::to_string(i));
    auto* blob = l->add_blobs();
    blob->mutable_shape()->add_dim(static_cast<int64_t>(kLayerWeights));
    std::vector<float> w(kLayerWeights);
    // Rounds to multiples of 1/512: 0.0437 * 512 = 22.37 becomes 22, stored as 0.04296875. The
    // deviation of 0.05 is about 26 such steps, so a few hundred values repeat across the blob and
    // give the compressor something to find. Such multiples are also exact in half precision up to
    // a magnitude of 4, far beyond what this spread yields, so Compact loses nothing.
    for (float& v : w) v = std::round(normal(rng) * 512.0f) / 512.0f;
    protector::SetBlobData(w, blob);
  }
  return net;
}

// Writes a 6-byte head, then for each layer its blob count, and for each blob a rank, a dimension
// and the half floats. Layers carry no names, so their order is all that identifies them. Four
// layers of 262,144 weights take 6 + 4 * (12 + 524,288) = 2,097,206 bytes. Integers go out in the
// machine's own byte order.
std::string Compact(const caffe::NetParameter& weights) {
  std::string s = "GXMF";
  s.push_back(1);
  s.push_back(2);
  for (const auto& layer : weights.layer()) {
    const int32_t k = layer.blobs_size();
    s.append(reinterpret_cast<const char*>(&k), 4);
    for (const auto& blob : layer.blobs()) {
      // A fixed rank of 1 fits the flat blobs of ChainWeights. A blob with more dimensions would
      // lose its shape here.
      const int32_t rank = 1, dim = blob.data_size();
      s.append(reinterpret_cast<const char*>(&rank), 4);
      s.append(reinterpret_cast<const char*>(&dim), 4);
      std::vector<uint16_t> halves(blob.data_size());
      mvr_convert_f32_to_f16(blob.data().data(), halves.data(), halves.size());
      s.append(reinterpret_cast<const char*>(halves.data()), halves.size() * 2);
    }
  }
  return s;
}

// A null weights pointer gives a package with the structure alone, which is enough for the copy
// chain in ModelRun. Both members sit under n/, the path the entry names.
std::string PackageOf(const caffe::NetParameter& structure, const std::string* weights) {
  std::vector<dz_test::TarMember> members = {{"n/rel.prototxt.bin", structure.SerializeAsString()}};
  if (weights != nullptr) members.push_back({"n/model.bin", *weights});
  return dz_test::WritePackage(
      dz_test::MakeMeta("bench", {dz_test::MakeEntry("net", gx_model::Caffe, {"n"})}), members);
}

// Loads the package and creates the network, so the Load benchmarks time both. The caller owns the
// model, which outlives the local package. Any failure aborts, since a time for a failed load
// would mean nothing.
std::unique_ptr<protector::CaffeModel> Open(const std::string& package) {
  ModelPackage p;
  const auto* b = reinterpret_cast<const unsigned char*>(package.data());
  if (p.LoadFromMemory(b, b + package.size()) != 0) std::abort();
  std::unique_ptr<protector::CaffeModel> model(p.CreateNetworkModel("net"));
  if (model == nullptr) std::abort();
  return model;
}

void ModelRun(benchmark::State& state) {
  RegisterBenchLayers();
  const std::string package = PackageOf(Chain("BenchNet.Copy", kChain), nullptr);
  auto model = Open(package);
  std::vector<float> in(static_cast<size_t>(kC) * kH * kW, 1.0f);
  // The blob is built on the memory of in, which is declared first and stays alive through the
  // timed loop.
  const protector::ShadowBlob blob(in.data(), {1, kC, kH, kW}, sdk_cv::ELEM_F32,
                                   protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                                   sdk_cv::LAYOUT_NCHW);
  const std::vector<protector::ShadowBlob> inputs = {blob};
  for (auto _ : state) {
    auto out = model->Run(inputs, nullptr, nullptr, true);
    benchmark::DoNotOptimize(out);
  }
}

void BareForward(benchmark::State& state) {
  RegisterBenchLayers();
  NetModel model{NetModelOptions()};
  // The same chain as ModelRun, with an empty weights message because copy layers have none.
  if (!model.loadFromProtobuf(Chain("BenchNet.Copy", kChain), caffe::NetParameter())) std::abort();
  Net net;
  net.setMemoryReuse(false);
  // The model must be loaded before init, and init must succeed before prepare runs. All of it
  // happens ahead of the loop, leaving only forward to be timed.
  if (!net.init(model) || !net.prepare()) std::abort();
  std::vector<float> in(static_cast<size_t>(kC) * kH * kW, 1.0f);
  // Points the input tensor at in, so no input copy is timed. The vector must not be resized or
  // destroyed while forward is being called.
  net.getInputTensors()[0]->setRawPtr(in.data());
  for (auto _ : state) net.forward();
}

DZ_BENCH_PAIR("network_model/run_vs_forward_chain10_1x16x56x56", ModelRun, BareForward);

// Packs one set of random weights in three forms, so differences in load time come from the form
// and not from the values.
struct WeightForms {
  std::string plain, compressed, compact;
  WeightForms() {
    // The Load benchmarks reach their packages through Forms(), so registering here makes
    // BenchNet.Weights known before any of them opens a network.
    RegisterBenchLayers();
    const caffe::NetParameter structure = Chain("BenchNet.Weights", 4);
    caffe::NetParameter weights = ChainWeights(4);
    const std::string plain_bytes = weights.SerializeAsString();
    plain = PackageOf(structure, &plain_bytes);
    compact = [&] {
      const std::string bytes = Compact(weights);
      return PackageOf(structure, &bytes);
    }();
    std::ostringstream report;
    // Rewrites the blobs of weights in place. The plain and compact forms must therefore be made
    // above this line, and the serialisation below picks up the compressed data.
    protector::CompressNetBlobs(weights, 23, 8, report);
    const std::string bytes = weights.SerializeAsString();
    compressed = PackageOf(structure, &bytes);
  }
};

const WeightForms& Forms() {
  static const WeightForms forms;
  return forms;
}

void LoadCompressed(benchmark::State& state) {
  const std::string& package = Forms().compressed;
  // The temporary model dies at the end of the statement, so its destruction is part of the time.
  // Forms() was already built by the line above the loop.
  for (auto _ : state) benchmark::DoNotOptimize(Open(package));
  state.counters["package_bytes"] = static_cast<double>(Forms().compressed.size());
}
void LoadCompact(benchmark::State& state) {
  const std::string& package = Forms().compact;
  for (auto _ : state) benchmark::DoNotOptimize(Open(package));
  state.counters["package_bytes"] = static_cast<double>(Forms().compact.size());
}
void LoadPlain(benchmark::State& state) {
  const std::string& package = Forms().plain;
  for (auto _ : state) benchmark::DoNotOptimize(Open(package));
  state.counters["package_bytes"] = static_cast<double>(Forms().plain.size());
}

DZ_BENCH_PAIR("network_model/load_compressed_vs_plain_4x256Ki", LoadCompressed, LoadPlain);
DZ_BENCH_PAIR("network_model/load_compact_vs_plain_4x256Ki", LoadCompact, LoadPlain);

struct CompressedBlob {
  std::vector<uint32_t> words;
  uint64_t elements = 0;
  CompressedBlob() {
    caffe::NetParameter net = ChainWeights(1);
    auto* blob = net.mutable_layer(0)->mutable_blobs(0);
    // Read before compression, because afterwards data_size() counts the words of the compressed
    // form. ExpandBlob needs the original count.
    elements = static_cast<uint64_t>(blob->data_size());
    std::ostringstream report;
    protector::CompressNetBlobs(net, 23, 8, report);
    words.resize(blob->data_size());
    // The float field only carries the compressed words. Copying the raw bytes keeps every bit
    // pattern, which a conversion from float to integer would not.
    std::memcpy(words.data(), blob->data().data(), words.size() * 4);
  }
};

const CompressedBlob& Blob() {
  static const CompressedBlob blob;
  return blob;
}

void Expand(benchmark::State& state) {
  const CompressedBlob& b = Blob();
  for (auto _ : state) benchmark::DoNotOptimize(protector::ExpandBlob(b.words, b.elements));
}

void UncompressAlone(benchmark::State& state) {
  const CompressedBlob& b = Blob();
  // words[0] is the expanded size in bytes, so a quarter of it is the number of 32-bit words
  // needed.
  std::vector<uint32_t> raw(b.words[0] / 4);
  for (auto _ : state) {
    // Set again on each pass, because uncompress reads the buffer's capacity from it and
    // overwrites it with the size produced.
    uLongf length = b.words[0];
    // The stream begins after two header words, 8 bytes in, and words[1] is its length in bytes.
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &length,
                   reinterpret_cast<const Bytef*>(b.words.data() + 2), b.words[1]) != Z_OK)
      std::abort();
    benchmark::DoNotOptimize(raw.data());
  }
}

DZ_BENCH_PAIR("weights/expand_vs_uncompress_256Ki", Expand, UncompressAlone);

}  // namespace
