/*
 * Builds small networks as protobuf messages, packs them into in-memory packages and checks how
 * CaffeModelMVR loads, feeds, runs, reshapes, releases and clones them. A test usually fills an
 * Entry, hands it to Loaded, which writes and reads the package and creates the model, then runs
 * it on Input() seen through View(). Results are compared exactly with Expected(), which redoes
 * the arithmetic of the test layers, or with a forward pass of the engine driven directly. The
 * layer types live in a process-wide registry, so the fixture registers them before a test body
 * can load a network that names them. Weights and inputs are deterministic: calling their builders
 * again gives the same values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "after_static_destruction.h"
#include "caffe/proto/caffe.pb.h"
#include "caffe_model_mvr.h"
#include "caffe_model_registry.h"
#include "imgproc/cv_common_exception.h"
#include "model/gx_model.pb.h"
#include "model_package.h"
#include "mvr_convert.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/x86_arm/layer_creator_registry.h"
#include "package_writer.h"
#include "test_layers.h"
#include "test_networks.h"
#include "weight_formats.h"

namespace {

using hpc::mvrwrapper::NetModel;
using protector::CaffeModelMVR;
using protector::ShadowBlob;

// Height and width differ, so mixing up the two axes moves values. One input holds 1 * 64 * 4 * 5
// = 1280 values, and a scale-bias layer has 2 * 64 = 128 weights.
constexpr int kC = 64, kH = 4, kW = 5;

// Can be constructed, unlike the layer of "Test.Unmade"; the exception only comes once the engine
// asks for shapes, when the network already holds the layer.
class ThrowingLayer : public hpc::mvrwrapper::Layer {
 public:
  void reshape() override { throw std::runtime_error("no shape"); }
};

// The kit's scale-and-bias layer once more under a type holding "BN", so
// that compact weights store its blob as 32-bit floats.
void RegisterTypes() {
  // Has to come first: the lookups below find the kit's own entries, whose creators and parameters
  // are reused. The fixture calls this before each of its tests, so within one process the same
  // names are registered repeatedly.
  mvr_test::registerTestLayers();
  auto& registry = hpc::mvrwrapper::getLayerCreatorRegistry();
  const auto* entry = registry.find("Test.ScaleBias", hpc::mvrwrapper::kLatestLayerVersion);
  ASSERT_NE(entry, nullptr);
  hpc::mvrwrapper::registerLayerCreator(registry, "Test.ScaleBiasBN", entry->layer, entry->parameter, 0);
  // A type whose layer throws when the network is prepared: the engine lets
  // out what is not one of its own errors.
  const auto* record = registry.find("Test.Record", hpc::mvrwrapper::kLatestLayerVersion);
  ASSERT_NE(record, nullptr);
  hpc::mvrwrapper::registerLayerCreator(
      registry, "Test.Throws", []() -> hpc::mvrwrapper::Layer* { return new ThrowingLayer(); },
      record->parameter, 0);
  // And one whose layer cannot be made at all: the network is set up as far
  // as that layer, and what was made must go (the leak check sees it).
  hpc::mvrwrapper::registerLayerCreator(
      registry, "Test.Unmade", []() -> hpc::mvrwrapper::Layer* { throw std::runtime_error("no layer"); },
      record->parameter, 0);
}

// Layers are joined through blob names only: a layer's `bottom` must be the network input or the
// `top` of a layer added before it.
void AddLayer(caffe::NetParameter& net, const char* name, const char* type, const char* bottom,
              const char* top) {
  auto* l = net.add_layer();
  l->set_name(name);
  l->set_type(type);
  l->add_bottom(bottom);
  l->add_top(top);
}

// data (1, kC, kH, kW) -> "sb" scale-bias -> s1 -> "bn" scale-bias -> s2 ->
// "rec" copy -> out.
caffe::NetParameter Structure(bool weighted = true) {
  caffe::NetParameter net;
  net.add_input("data");
  auto* shape = net.add_input_shape();
  for (int d : {1, kC, kH, kW}) shape->add_dim(d);
  // The unweighted form keeps just the copy layer, reading "data" directly, so it can load with no
  // weights member at all.
  if (weighted) {
    AddLayer(net, "sb", "Test.ScaleBias", "data", "s1");
    AddLayer(net, "bn", "Test.ScaleBiasBN", "s1", "s2");
    AddLayer(net, "rec", "Test.Record", "s2", "out");
  } else {
    AddLayer(net, "rec", "Test.Record", "data", "out");
  }
  return net;
}

// Scales and biases from a fixed seed: a few values repeat, so the
// compressor has something to gain.
std::vector<float> LayerWeights(int seed) {
  // The first kC values are the scales and the next kC the biases, the order in which Expected()
  // reads them.
  std::vector<float> w(2 * kC);
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (float& v : w) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // The remainder gives seven levels, so 128 weights share at most seven values: for seed 1 they
    // run from 0.301 to 0.901 in steps of 0.1. The seed term keeps the values of the two layers
    // apart.
    v = 0.3f + 0.1f * static_cast<float>(x % 7) + 0.001f * static_cast<float>(seed);
  }
  return w;
}

// Layer names must match those in Structure(), since weights find their layer by name. "sb" gets
// seed 1 and "bn" seed 2, so swapping the two layers' weights would change the outputs.
caffe::NetParameter Weights() {
  caffe::NetParameter net;
  int seed = 1;
  for (const char* name : {"sb", "bn"}) {
    auto* l = net.add_layer();
    l->set_name(name);
    auto* blob = l->add_blobs();
    blob->mutable_shape()->add_dim(2 * kC);
    protector::SetBlobData(LayerWeights(seed++), blob);
  }
  return net;
}

// The success flag is dropped, so the message must have all its required fields set. The one case
// that needs an incomplete message calls SerializePartialAsString instead.
std::string Serialise(const google::protobuf::MessageLite& m) {
  std::string s;
  m.SerializeToString(&s);
  return s;
}

// Uses the engine's own converter, so the rounding expected by the tests is the rounding the
// engine applies.
uint16_t ToHalf(float f) {
  uint16_t h;
  mvr_convert_f32_to_f16(&f, &h, 1);
  return h;
}

// The compact form of Weights() for Structure(): tag, N = 1, flag 2, then
// per layer the blobs, halves except for the "BN" layer.
std::string Compact(const caffe::NetParameter& structure, const caffe::NetParameter& weights) {
  // For the default structure and weights this comes to 802 bytes: 6 of header, 4 + 4 + 4 + 128 *
  // 2 = 268 for "sb", 4 + 4 + 4 + 128 * 4 = 524 for "bn", and 4 for "rec".
  std::string s = "GXMF";
  s.push_back(1);
  s.push_back(2);
  // Copies raw memory, so numbers are written in the byte order of the host.
  auto put = [&s](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  for (const caffe::LayerParameter& layer : structure.layer()) {
    const caffe::LayerParameter* found = nullptr;
    for (const auto& l : weights.layer())
      if (l.name() == layer.name()) found = &l;
    // A layer without weights still writes its count: "rec" contributes four zero bytes. The
    // payload follows the order of the structure and carries no names, so leaving a count out
    // would shift all that follows.
    const int32_t k = found != nullptr ? found->blobs_size() : 0;
    put(&k, 4);
    for (int b = 0; b < k; ++b) {
      const caffe::BlobProto& blob = found->blobs(b);
      const int32_t rank = blob.shape().dim_size();
      put(&rank, 4);
      for (int64_t d : blob.shape().dim()) {
        const int32_t d32 = static_cast<int32_t>(d);
        put(&d32, 4);
      }
      for (float v : blob.data()) {
        // The choice of width hangs on the layer's type, not its name: "Test.ScaleBiasBN" matches,
        // while a layer merely named "bn" would not.
        if (layer.type().find("BN") != std::string::npos) {
          put(&v, 4);
        } else {
          const uint16_t h = ToHalf(v);
          put(&h, 2);
        }
      }
    }
  }
  return s;
}

// The raw bytes of the two package members and the entry's parameters. With has_weights false the
// weights member is left out of the package, which is a different case from an empty member.
struct Entry {
  std::string structure;
  std::string weights;
  bool has_weights = true;
  gx_model::CaffeParam param;
};

// The weights bytes are filled in even for the unweighted form; has_weights alone decides whether
// they reach the package.
Entry PlainEntry(bool weighted = true) {
  Entry e;
  e.structure = Serialise(Structure(weighted));
  e.weights = Serialise(Weights());
  e.has_weights = weighted;
  return e;
}

// Owns the whole chain from package bytes to model. Members are destroyed in reverse order: the
// model goes first, then the package, then the bytes it was loaded from. Keep the declarations in
// this order.
class Loaded {
 public:
  explicit Loaded(const Entry& e, EngineConfig* config = nullptr) {
    gx_model::ModelFile file = dz_test::MakeEntry("detect", gx_model::Caffe, {"nets/detect"});
    *file.mutable_caffe_param() = e.param;
    std::vector<dz_test::TarMember> members = {{"nets/detect/rel.prototxt.bin", e.structure}};
    if (e.has_weights) members.push_back({"nets/detect/model.bin", e.weights});
    bytes_ = dz_test::WritePackage(dz_test::MakeMeta("M_X", {file}), members);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data());
    // The package must load even where a test expects a refusal: a refused network shows up only
    // as a null model below. EXPECT is used because googletest's ASSERT macros return from the
    // function and cannot be used in a constructor.
    EXPECT_EQ(package_.LoadFromMemory(b, b + bytes_.size()), 0);
    // Must precede CreateNetworkModel, which builds the network under these options. The
    // configuration is passed by pointer, so callers keep theirs alive longer than this object;
    // null means no configuration.
    package_.SetNetOptions("detect", NetOptions{1, config});
    model_.reset(dynamic_cast<CaffeModelMVR*>(package_.CreateNetworkModel("detect")));
  }
  // Null when the network was refused, so tests check it before using the arrow operator.
  CaffeModelMVR* get() const { return model_.get(); }
  CaffeModelMVR* operator->() const { return model_.get(); }

 private:
  std::string bytes_;
  ModelPackage package_;
  std::unique_ptr<CaffeModelMVR> model_;
};

// A sine between -2 and 2, so that neighbouring values and channels differ. Tests call this again
// to restore a buffer they have changed.
std::vector<float> Input(int n = 1, int h = kH) {
  std::vector<float> v(static_cast<size_t>(n) * kC * h * kW);
  for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(0.37f * static_cast<float>(i)) * 2.0f;
  return v;
}

// Wraps the vector's storage without copying. The vector must hold n * kC * h * kW values and
// outlive each use of the blob, as the model may bind its tensor straight to this memory.
ShadowBlob View(std::vector<float>& data, int n = 1, int h = kH,
                ShadowBlob::BLOB_RESHAPE_MODE mode = ShadowBlob::RESHAPE_ANY) {
  return ShadowBlob(data.data(), {n, kC, h, kW}, sdk_cv::ELEM_F32, mode, sdk_cv::DEV_CPU,
                    sdk_cv::LAYOUT_NCHW);
}

// The blob must hold 32-bit floats; the cast does not check. Callers ask the model for float
// copies (share false) or know that the tensor is F32.
std::vector<float> Floats(const ShadowBlob& b) {
  const float* p = static_cast<const float*>(b.data());
  return std::vector<float>(p, p + b.count_);
}

// Out = in * s1 + b1, then * s2 + b2, per channel, as the test layers do.
std::vector<float> Expected(const std::vector<float>& in, const caffe::NetParameter& weights,
                            int h = kH) {
  std::vector<float> out = in;
  for (const auto& layer : weights.layer()) {
    // Goes through the layers in the order of the weights message, which must therefore be the
    // order in which the network runs them.
    const std::vector<float> w = protector::BlobData(layer.blobs(0));
    for (size_t i = 0; i < out.size(); ++i) {
      // Dividing by the plane size gives the plane, and the remainder drops the batch index. With
      // h = 4, value 1300 of a batch of two lies in plane 1300 / 20 = 65, which is channel 1 of
      // the second image and uses w[1] and w[65].
      const size_t c = (i / (static_cast<size_t>(h) * kW)) % kC;
      out[i] = out[i] * w[c] + w[kC + c];
    }
  }
  return out;
}

// Tests that load a network with the kit's layers belong to this fixture; those that only create a
// bare model or call a free function can do without it.
class CaffeModelMVRTest : public testing::Test {
 protected:
  void SetUp() override { RegisterTypes(); }
};

TEST_F(CaffeModelMVRTest, BackendOneIsTheEngineModel) {
  std::unique_ptr<protector::CaffeModel> m(CaffeModelRegistry::Instance().Create(1));
  auto* mvr = dynamic_cast<CaffeModelMVR*>(m.get());
  ASSERT_NE(mvr, nullptr);
  // A model fresh from the registry has loaded nothing and so has no binding. The queries below
  // must work in that state.
  EXPECT_EQ(mvr->binding(), nullptr);
  EXPECT_TRUE(mvr->SupportsSetBlob());
  EXPECT_EQ(mvr->GetDevice(), sdk_cv::DEV_CPU);
  EXPECT_EQ(mvr->GetDataLayout(), sdk_cv::LAYOUT_NCHW);
}

// A thread may still be loading a package when the application exits: the
// backend must still be found and made.
TEST(CaffeModelRegistryAtExit, MakesTheEngineModelAfterStaticDestruction) {
  // In this style the child process runs the test binary afresh up to this statement, instead of
  // carrying on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(dz_test::RunAfterStaticDestruction([] {
                std::unique_ptr<protector::CaffeModel> m(CaffeModelRegistry::Instance().Create(1));
                // The result becomes the exit status of the child, so a model that is missing or
                // of another type fails the test as status 1.
                return dynamic_cast<CaffeModelMVR*>(m.get()) != nullptr ? 0 : 1;
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(CaffeModelMVRTest, RunEqualsTheEngineForwardBitForBit) {
  EngineConfig config{};
  config.algorithm_mode = 1;
  Loaded m(PlainEntry(), &config);
  ASSERT_NE(m.get(), nullptr);
  std::vector<float> in = Input();
  const std::vector<ShadowBlob> out = m->Run({View(in)}, nullptr, nullptr, false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name_, "out");
  EXPECT_EQ(out[0].shape_, (std::array<int, 4>{1, kC, kH, kW}));

  // The same network built by hand on the engine, passing by the package and the model wrapper.
  hpc::mvrwrapper::NetModelOptions options;
  NetModel model(options);
  // Must equal the algorithm_mode given to the model above: bitwise equality is only demanded of
  // two runs under the same setting.
  model.setAlgorithmMode(1);
  ASSERT_TRUE(model.loadFromProtobuf(Structure(), Weights()));
  hpc::mvrwrapper::Net net;
  net.setMemoryReuse(false);
  ASSERT_TRUE(net.init(model));
  ASSERT_TRUE(net.prepare());
  net.getInputTensors()[0]->setFloatMemoryData(in.data());
  net.forward();
  std::vector<float> reference(in.size());
  net.getOutputTensors()[0]->getFloatMemoryData(reference.data());
  const std::vector<float> got = Floats(out[0]);
  ASSERT_EQ(got.size(), reference.size());
  // Compares bytes, since float equality would take 0.0 and -0.0 as the same. The next check ties
  // both runs to the arithmetic itself; without it they could agree on a wrong result.
  EXPECT_EQ(std::memcmp(got.data(), reference.data(), got.size() * 4), 0);
  EXPECT_EQ(got, Expected(in, Weights()));
}

TEST_F(CaffeModelMVRTest, CompressedAndCompactWeightsGiveThePlainOutputs) {
  std::vector<float> in = Input();
  Entry compressed = PlainEntry();
  caffe::NetParameter packed = Weights();
  std::ostringstream report;
  protector::CompressNetBlobs(packed, 23, 8, report);
  // Makes sure that each blob really was stored in fewer than its 128 words. Otherwise the
  // comparison below would only test plain weights a second time.
  for (const auto& layer : packed.layer()) ASSERT_LT(layer.blobs(0).data_size(), 2 * kC) << report.str();
  compressed.weights = Serialise(packed);

  Loaded plain(PlainEntry());
  Loaded from_compressed(compressed);
  ASSERT_NE(plain.get(), nullptr);
  ASSERT_NE(from_compressed.get(), nullptr);
  const std::vector<float> want = Floats(plain->Run({View(in)}, nullptr, nullptr, false)[0]);
  // Exact equality: compression has to give back the same floats, not close ones.
  EXPECT_EQ(Floats(from_compressed->Run({View(in)}, nullptr, nullptr, false)[0]), want);

  // Compact: the non-BN layer's weights arrive rounded to halves.
  Entry compact = PlainEntry();
  compact.weights = Compact(Structure(), Weights());
  Loaded from_compact(compact);
  ASSERT_NE(from_compact.get(), nullptr);
  // Only layer 0, "sb", is rounded, because Compact() keeps the "BN" layer at full width. Rounding
  // both would give a wrong expectation.
  caffe::NetParameter rounded = Weights();
  for (float& v : *rounded.mutable_layer(0)->mutable_blobs(0)->mutable_data())
    v = protector::HalfToFloat(ToHalf(v));
  EXPECT_EQ(Floats(from_compact->Run({View(in)}, nullptr, nullptr, false)[0]), Expected(in, rounded));
  // Guards the check above: if rounding did not change the outputs, equality there would not show
  // that the halves were used.
  EXPECT_NE(Expected(in, rounded), want);
}

// Package "M_X", entry "detect", version 1.2.3 trained "T7": the network is
// named M_X_detect_1.2.3-T7 from the package's name, the entry's name and
// the version text; the model carries the first and the last.
TEST_F(CaffeModelMVRTest, NamedFromPackageEntryAndVersion) {
  // Built by hand because Loaded has no way to set a version on its entry.
  gx_model::ModelFile file = dz_test::MakeEntry("detect", gx_model::Caffe, {"nets/detect"});
  file.mutable_version()->set_major(1);
  file.mutable_version()->set_minor(2);
  file.mutable_version()->set_patch(3);
  file.mutable_version()->set_train_date("T7");
  const Entry e = PlainEntry();
  const std::string bytes = dz_test::WritePackage(
      dz_test::MakeMeta("M_X", {file}),
      {{"nets/detect/rel.prototxt.bin", e.structure}, {"nets/detect/model.bin", e.weights}});
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  ASSERT_EQ(package.LoadFromMemory(b, b + bytes.size()), 0);
  std::unique_ptr<CaffeModelMVR> m(
      dynamic_cast<CaffeModelMVR*>(package.CreateNetworkModel("detect")));
  ASSERT_NE(m, nullptr);
  // The name gives "M_X" and the version text "1.2.3-T7"; the entry's name is put between them
  // here.
  EXPECT_EQ(m->name() + "_detect_" + m->GetVersionText(), "M_X_detect_1.2.3-T7");
  std::vector<float> in = Input();
  const std::vector<ShadowBlob> out = m->Run({View(in)}, nullptr, nullptr, false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(Floats(out[0]), Expected(in, Weights()));
}

TEST_F(CaffeModelMVRTest, InitRefusals) {
  // Byte 4 of this string is N and byte 5 the flag, the two bytes that cases below overwrite. In
  // the case cut to 40 bytes N is 40 - 4 = 36, so 4 + N is 40, one more than the last index, 39.
  const std::string compact = Compact(Structure(), Weights());
  // Each case changes its own fresh copy of the plain entry, so no change leaks into the next.
  auto with = [](std::function<void(Entry&)> change) {
    Entry e = PlainEntry();
    change(e);
    return e;
  };
  // The unweighted structure with its one layer of the given type.
  auto OneLayerOf = [&](const char* type) {
    return with([type](Entry& e) {
      caffe::NetParameter s = Structure(false);
      s.mutable_layer(0)->set_type(type);
      e.structure = Serialise(s);
      e.has_weights = false;
    });
  };
  // A network that needs no weights, with a weights member all the same: a
  // refused member is not taken for the bytes after it.
  auto unweighted = [](std::string weights) {
    // The structure has the single layer "rec", so a full compact member is 6 header bytes and one
    // four-byte count, 10 in all; the nine-byte case cuts that count. The strings are built with
    // an explicit length because they contain zero bytes, at which a plain literal would end.
    Entry e = PlainEntry(false);
    e.has_weights = true;
    e.weights = std::move(weights);
    return e;
  };
  caffe::NetParameter damaged = Weights();
  auto* blob = damaged.mutable_layer(0)->mutable_blobs(0);
  protector::SetBlobData({0.0f, 0.0f, 0.0f}, blob);  // three words: no valid header
  // `loads` says whether a model is expected at all. Failures that end in an exception do not fit
  // this table and are tested after it.
  const struct {
    const char* what;
    Entry entry;
    bool loads;
  } cases[] = {
      {"plain", PlainEntry(), true},
      {"model_format 0", with([](Entry& e) { e.param.set_model_format(gx_model::CaffeParam::FORMAT_0); }), false},
      {"model_format 1", with([](Entry& e) { e.param.set_model_format(gx_model::CaffeParam::FORMAT_ENGINE); }), true},
      {"model_format 2", with([](Entry& e) { e.param.set_model_format(gx_model::CaffeParam::FORMAT_2); }), false},
      {"no weights, none needed", PlainEntry(false), true},
      {"no weights, some needed", with([](Entry& e) { e.has_weights = false; }), false},
      {"structure does not parse", with([](Entry& e) { e.structure = "\xff\xff\xff"; }), false},
      {"a layer throws while the network is prepared", OneLayerOf("Test.Throws"), false},
      {"a layer cannot be made", OneLayerOf("Test.Unmade"), false},
      {"weights do not parse", with([](Entry& e) { e.weights = "\x0a\xff\x01"; }), false},
      {"weights missing a required field", with([](Entry& e) {
         caffe::NetParameter w = Weights();
         auto* extra = w.add_layer();
         extra->set_name("unused");
         // Creating the submessage leaves its required field unset, so the message is incomplete,
         // though its bytes are well formed. The layer has no counterpart in the structure, and
         // loading is expected to succeed.
         extra->mutable_psroi_pooling_param();
         e.weights = w.SerializePartialAsString();
       }), true},
      {"four tag bytes only", with([](Entry& e) { e.weights = "GXMF"; }), false},
      {"compact without its flag", with([&](Entry& e) { e.weights = compact; e.weights[5] = 0; }), false},
      {"compact with flag 1 alone", with([&](Entry& e) { e.weights = compact; e.weights[5] = 1; }), false},
      {"compact", with([&](Entry& e) { e.weights = compact; }), true},
      {"compact, N = 0", with([&](Entry& e) { e.weights = compact; e.weights[4] = 0; }), true},
      {"compact, N past the member",
       with([&](Entry& e) { e.weights = compact; e.weights[4] = static_cast<char>(200); }), false},
      {"compact, N one past the member",
       with([&](Entry& e) { e.weights = compact.substr(0, 40); e.weights[4] = 40 - 4; }), false},
      {"compact payload ends early", with([&](Entry& e) { e.weights = compact; e.weights[4] = 9; }), false},
      {"compact, one byte short", with([&](Entry& e) { e.weights = compact.substr(0, compact.size() - 1); }), false},
      {"compact, no weights needed", unweighted(std::string("GXMF\0\x02\0\0\0\0", 10)), true},
      {"compact, blob count a byte short, no weights needed", unweighted(std::string("GXMF\0\x02\0\0\0", 9)), false},
      {"compact, N one past the member, no weights needed", unweighted(std::string("GXMF\x06\x02\0\0\0\0", 10)),
       false},
      {"compact, N past the member, no weights needed", unweighted(std::string("GXMF\xc8\x02\0\0\0\0", 10)), false},
      {"weights do not parse, no weights needed", unweighted("\x0a\xff\x01"), false},
  };
  for (const auto& c : cases) {
    // Refusals may print, and that output is thrown away. googletest allows one capture per stream
    // at a time, so each is ended before the next case starts.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Loaded m(c.entry);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.get() != nullptr, c.loads) << c.what;
  }
  Entry no_file = PlainEntry();
  {
    std::unique_ptr<CaffeModelMVR> bare(new CaffeModelMVR());
    // With no package entries Init reports failure by its result. The input calls that follow must
    // then return false too, although there is no network behind them.
    EXPECT_FALSE(bare->Init({}, "detect", 1, nullptr));
    std::vector<float> in = Input();
    EXPECT_FALSE(bare->ReshapeInputs({View(in)}));
    EXPECT_FALSE(bare->CopyInputs({View(in)}));
    EXPECT_FALSE(bare->SetInput({View(in)}));
  }
  {
    // Entries of a tar read from a file have no bytes in memory, and weights
    // are parsed in place: an empty structure parses, the weights cannot.
    dz_test::TempFile tar(dz_test::WriteTar({{"nets/detect/rel.prototxt.bin", ""},
                                             {"nets/detect/model.bin", PlainEntry().weights}}),
                          ".model");
    const protector::EntryList entries = protector::read_tar_entries(
        std::make_shared<protector::FileModelResource>(tar.path().c_str()));
    // Both members are listed, so the refusal below is not a matter of missing entries.
    ASSERT_EQ(entries.size(), 2u);
    CaffeModelMVR unread;
    unread.SetModelFile(dz_test::MakeEntry("detect", gx_model::Caffe, {"nets/detect"}));
    EXPECT_FALSE(unread.Init(entries, "detect", 1, nullptr));
  }
  Entry broken = PlainEntry();
  broken.weights = Serialise(damaged);
  testing::internal::CaptureStderr();
  try {
    Loaded m(broken);
    ADD_FAILURE() << "a damaged compressed blob must throw";
  } catch (const CV_Common_DEV_Exception& e) {
    // The code is compared as unsigned because 0x89200001 is larger than the greatest 32-bit
    // signed value.
    EXPECT_EQ(static_cast<uint32_t>(e.code()), 0x89200001u);
  }
  // Reached on both paths, with or without the exception, so the capture begun above is always
  // ended.
  testing::internal::GetCapturedStderr();
}

TEST_F(CaffeModelMVRTest, OutputNamesByLayerThenBlob) {
  Entry e = PlainEntry();
  // One layer name, one blob name and one name that is neither: the three ways a configured name
  // can resolve.
  for (const char* name : {"rec", "s1", "nothing"}) e.param.add_output_blob(name);
  Loaded m(e);
  ASSERT_NE(m.get(), nullptr);
  std::vector<float> in = Input();
  const std::vector<ShadowBlob> out = m->Run({View(in)}, nullptr, nullptr, true);
  // The unknown name is dropped without failing the run, and the others keep their configured
  // order.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].name_, "out");  // the layer "rec" gives its first top
  EXPECT_EQ(out[1].name_, "s1");
  EXPECT_EQ(out[1].elem_type_, sdk_cv::ELEM_F32);
  // Counts the configured names, so it can exceed the number of blobs that Run returns, here 3
  // against 2.
  EXPECT_EQ(m->GetOutputCount(), 3);
  EXPECT_EQ(m->GetOutputShape(0), (std::array<int, 4>{1, kC, kH, kW}));
  EXPECT_EQ(m->GetOutputShape(1), (std::array<int, 4>{0, 0, 0, 0}));  // layers only
  EXPECT_EQ(m->GetOutputShape(3), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(m->GetOutputShape(7), (std::array<int, 4>{0, 0, 0, 0}));
  // 64 * 4 * 5 = 1280, the elements of "out" alone: "s1" adds nothing, in line with its zero shape
  // above.
  EXPECT_EQ(m->GetOutputElementCount(), kC * kH * kW);
  EXPECT_EQ(Floats(out[0]), Expected(in, Weights()));
}

TEST_F(CaffeModelMVRTest, BindCopyAndConvertInputs) {
  Loaded m(PlainEntry());
  ASSERT_NE(m.get(), nullptr);
  EXPECT_EQ(m->GetElementType(), sdk_cv::ELEM_F32);
  std::vector<float> in = Input();
  const std::vector<float> want = Expected(in, Weights());

  // A matching blob is bound: the tensor reads the caller's memory.
  ASSERT_TRUE(m->SetInput({View(in)}));
  // Equal pointers prove the binding; equal values would also be seen after a copy.
  EXPECT_EQ(m->GetBlobByName("data", true).data(), in.data());
  in[0] = 42.0f;  // a float copy of the bound tensor reads that memory
  EXPECT_EQ(Floats(m->GetBlobByName("data", false))[0], 42.0f);
  in = Input();

  // An interleaved blob is converted, and the converted copy outlives the call.
  std::vector<float> nhwc(in.size());
  // Moves channels innermost. Channel 1 at y = 0, x = 0 sits at index (1 * 4 + 0) * 5 + 0 = 20 in
  // planar order and goes to index 1.
  for (int c = 0; c < kC; ++c)
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) nhwc[(y * kW + x) * kC + c] = in[(c * kH + y) * kW + x];
  {
    std::vector<float> scratch = nhwc;
    // The shape stays in the order batch, channels, height, width even for interleaved data; only
    // the layout tag tells how the memory is arranged.
    ShadowBlob blob(scratch.data(), {1, kC, kH, kW}, sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_ANY,
                    sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NHWC);
    m->RunOnly({blob}, nullptr, nullptr);
  }
  EXPECT_EQ(Floats(m->GetOutput(false)[0]), want);
  EXPECT_NE(m->GetBlobByName("data", true).data(), nhwc.data());

  // Fewer elements than the tensor: neither bound nor copied.
  std::vector<float> small(10, 1.0f);
  // Ten values against the 1280 of the tensor, with a mode that forbids fitting the tensor to the
  // blob.
  ShadowBlob short_blob(small.data(), {1, 1, 2, 5}, sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_NEVER,
                        sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  EXPECT_FALSE(m->SetInput({short_blob}));
  EXPECT_FALSE(m->SetBlobByName("data", short_blob));
  // SetInput reports the refusal by its result, while RunOnly turns the same refusal into an
  // exception, so that it cannot run on old input unnoticed.
  try {
    m->RunOnly({short_blob}, nullptr, nullptr);
    ADD_FAILURE();
  } catch (const CV_Common_DEV_Exception& e) {
    EXPECT_EQ(e.code(), -1);
    EXPECT_STREQ(e.what(), "set input fails");
  }
  // Extra blobs are ignored.
  std::vector<float> again = Input();
  // The network has one input, so only the first blob is looked at. The second would be refused if
  // it were, as shown above.
  EXPECT_TRUE(m->SetInput({View(again), short_blob}));
}

TEST_F(CaffeModelMVRTest, HalfNetworkCopiesWithConversion) {
  EngineConfig config{};
  // Selects 16-bit floats, as the options test further down checks.
  config.data_type = 1;
  Entry e;
  caffe::NetParameter s;
  s.add_input("data");
  auto* shape = s.add_input_shape();
  for (int d : {1, kC, kH, kW}) shape->add_dim(d);
  // Flattening passes the values on unchanged, so the only difference between input and output is
  // the rounding to half precision.
  AddLayer(s, "flat", "Test.Flatten", "data", "out");
  e.structure = Serialise(s);
  e.has_weights = false;
  testing::internal::CaptureStdout();
  Loaded m(e, &config);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(m.get(), nullptr);
  EXPECT_EQ(m->GetElementType(), sdk_cv::ELEM_F16);
  std::vector<float> in = Input();
  const std::vector<ShadowBlob> out = m->Run({View(in)}, nullptr, nullptr, false);
  // A 32-bit blob cannot be bound to a 16-bit tensor, so the tensor has to keep memory of its own.
  EXPECT_NE(m->GetBlobByName("data", true).data(), in.data());
  ASSERT_EQ(out.size(), 1u);
  const std::vector<float> got = Floats(out[0]);
  ASSERT_EQ(got.size(), in.size());
  // Exact equality is right here: each half value can be represented as a float, so only the first
  // conversion rounds.
  for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(got[i], protector::HalfToFloat(ToHalf(in[i])));
  // With share true the blob keeps the tensor's own type; with share false, as above, it arrives
  // as floats.
  EXPECT_EQ(m->Run({View(in)}, nullptr, nullptr, true)[0].elem_type_, sdk_cv::ELEM_F16);
}

TEST_F(CaffeModelMVRTest, ReshapeModes) {
  Loaded m(PlainEntry());
  ASSERT_NE(m.get(), nullptr);
  // Seven rows instead of four. The default mode lets the network take the new height, and it
  // keeps that height for the next run.
  std::vector<float> taller = Input(1, kH + 3);
  auto out = m->Run({View(taller, 1, kH + 3)}, nullptr, nullptr, false);
  EXPECT_EQ(m->GetInputShape(0), (std::array<int, 4>{1, kC, kH + 3, kW}));
  EXPECT_EQ(out[0].shape_, (std::array<int, 4>{1, kC, kH + 3, kW}));
  EXPECT_EQ(Floats(out[0]), Expected(taller, Weights(), kH + 3));

  // Depends on the run before: the tensor is already seven rows high, so a batch-only reshape just
  // goes from 1 to 2. On a freshly loaded network the height would not match, which the next test
  // shows to be fatal.
  std::vector<float> two = Input(2, kH + 3);
  out = m->Run({View(two, 2, kH + 3, ShadowBlob::RESHAPE_BATCH_ONLY)}, nullptr, nullptr, false);
  EXPECT_EQ(out[0].shape_, (std::array<int, 4>{2, kC, kH + 3, kW}));
  EXPECT_EQ(Floats(out[0]), Expected(two, Weights(), kH + 3));
  // Past the single input and below zero, the index gives a zero shape and no failure.
  EXPECT_EQ(m->GetInputShape(1), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(m->GetInputShape(-1), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(CaffeModelMVRTest, ReshapeOnlyTheBatchDies) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Loaded m(PlainEntry());
  ASSERT_NE(m.get(), nullptr);
  // Five rows against the tensor's four. In the expected message dst_shape[2] is paired with
  // dims[1], because the tensor lists its dimensions from the innermost outwards: width, height,
  // channels, batch.
  std::vector<float> in = Input(1, kH + 1);
  EXPECT_DEATH(m->SetInput({View(in, 1, kH + 1, ShadowBlob::RESHAPE_BATCH_ONLY)}),
               "Assert failed: static_cast<unsigned>\\(dst_shape\\[2\\]\\) == "
               "tensor->desc\\(\\)->dims\\[1\\]");
}

TEST_F(CaffeModelMVRTest, SetBlobByNameAndCopyNames) {
  Loaded m(PlainEntry());
  ASSERT_NE(m.get(), nullptr);
  std::vector<float> in = Input();
  // An unknown name throws; a false result is kept for a known blob whose data cannot be taken.
  EXPECT_THROW(m->SetBlobByName("missing", View(in)), CV_Common_Exception);
  EXPECT_THROW(m->GetBlobByName("missing", true), CV_Common_Exception);
  ASSERT_TRUE(m->SetBlobByName("data", View(in)));
  EXPECT_EQ(m->GetBlobByName("data", true).data(), in.data());

  // From here on "s1" is copied into, even where the blob would match and could be bound.
  m->AddCopyBlobName("s1");
  {
    std::vector<float> scratch = Input();
    // The scratch vector dies with this block, so the read after it only works on memory of the
    // tensor's own. No run comes in between that could overwrite the values.
    ASSERT_TRUE(m->SetBlobByName("s1", View(scratch)));
    EXPECT_NE(m->GetBlobByName("s1", true).data(), scratch.data());
  }
  EXPECT_EQ(Floats(m->GetBlobByName("s1", false)), Input());
  std::vector<uint8_t> bytes(kC * kH * kW, 3);
  ShadowBlob u8(bytes.data(), {1, kC, kH, kW}, sdk_cv::ELEM_U8, ShadowBlob::RESHAPE_ANY,
                sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  // Copying by name wants the same element type, so bytes for a float tensor are refused.
  EXPECT_FALSE(m->SetBlobByName("s1", u8));
  // Without the copy name, such a blob is converted.
  EXPECT_TRUE(m->SetBlobByName("s2", u8));
  EXPECT_EQ(Floats(m->GetBlobByName("s2", false)), std::vector<float>(bytes.size(), 3.0f));
}

TEST_F(CaffeModelMVRTest, RangesReleaseAndClone) {
  Loaded m(PlainEntry());
  ASSERT_NE(m.get(), nullptr);
  std::vector<float> in = Input();
  // The log is shared by the whole process and may hold entries of earlier tests.
  mvr_test::runLog().clear();
  // An empty list of start layers runs nothing, unlike a null start, which means the beginning of
  // the network.
  m->RunOnly({View(in)}, std::vector<std::string>{}, {"rec"});
  EXPECT_TRUE(mvr_test::runLog().empty());
  m->RunOnly({View(in)}, std::vector<std::string>{"rec"}, {"rec"});
  EXPECT_EQ(mvr_test::runLog(), std::vector<std::string>{"rec"});
  // From a start to the end: the scale layers before "rec" do not run, and
  // the output stays that of the last full run.
  m->RunOnly({View(in)}, nullptr, nullptr);
  std::vector<float> other = Input();
  for (float& v : other) v += 1.0f;
  m->RunOnly({View(other)}, "rec", nullptr);
  // Expects the outputs of `in`, not of `other`: "rec" copies "s2", which the skipped scale layers
  // did not write again.
  EXPECT_EQ(Floats(m->GetOutput(false)[0]), Expected(in, Weights()));

  const std::vector<std::string> names = m->GetLayerNames();
  EXPECT_EQ(names, (std::vector<std::string>{"sb", "bn", "rec"}));

  m->Release();
  // Release drops the network but keeps the binding. Queries such as GetInputCount build the
  // network anew when they need it, as the next lines check.
  EXPECT_EQ(m->binding()->net, nullptr);
  EXPECT_EQ(m->GetInputCount(), 1);
  EXPECT_NE(m->binding()->net, nullptr);
  m->Release();
  EXPECT_EQ(m->GetOutputCount(), 1);  // reads the network after building it

  std::unique_ptr<CaffeModelMVR> clone(m->Clone());
  // The clone shares the loaded net model but starts without a network and without a name. Its
  // first run builds a network of its own, so the two models do not share tensors.
  EXPECT_EQ(clone->binding()->net_model, m->binding()->net_model);
  EXPECT_EQ(clone->binding()->net, nullptr);
  EXPECT_TRUE(clone->name().empty());
  std::vector<float> in2 = Input();
  EXPECT_EQ(Floats(clone->Run({View(in2)}, nullptr, nullptr, false)[0]), Expected(in, Weights()));
  EXPECT_NE(clone->binding()->net, m->binding()->net);
}

// The engine's options from a configuration: thread counts below 2 run on
// one thread, data types 1 and 2 pick FLOAT16 and UINT8, anything else and
// no configuration at all FLOAT32, always on the CPU backend.
TEST(CaffeModelMVROptions, FromTheEngineConfiguration) {
  struct Case {
    bool given;
    int32_t threads, data_type;
    int want_threads, want_type;
  };
  const Case cases[] = {
      {false, 0, 0, 1, hpc::mvrwrapper::FLOAT32},  {true, 0, 0, 1, hpc::mvrwrapper::FLOAT32},
      {true, 1, 1, 1, hpc::mvrwrapper::FLOAT16},   {true, -3, 2, 1, hpc::mvrwrapper::UINT8},
      {true, 2, 3, 2, hpc::mvrwrapper::FLOAT32},   {true, 7, -1, 7, hpc::mvrwrapper::FLOAT32},
  };
  CaffeModelMVR model;
  for (const Case& c : cases) {
    EngineConfig config{};
    config.thread_count = c.threads;
    config.data_type = c.data_type;
    hpc::mvrwrapper::NetModelOptions options;
    // A value no case expects, so a thread count left untouched is noticed.
    options.threadCount = 99;
    model.MakeEngineOptions(options, c.given ? &config : nullptr);
    EXPECT_EQ(options.threadCount, c.want_threads) << c.threads;
    EXPECT_EQ(options.dataType, c.want_type) << c.data_type;
    EXPECT_EQ(options.device, hpc::mvrwrapper::X86_ARM);
  }
}

// The caller's own work goes to the engine model's threads: split in ranges
// with four of them; in one call over the whole without a loaded model.
TEST_F(CaffeModelMVRTest, SplitWorkOnTheModelThreads) {
  EngineConfig config{};
  config.thread_count = 4;
  Loaded threaded(PlainEntry(), &config);
  ASSERT_NE(threaded.get(), nullptr);
  CaffeModelMVR bare;
  for (CaffeModelMVR* model : {threaded.get(), &bare}) {
    // Counters are atomic because ranges may run on several threads at once. Each range includes
    // `first` and excludes `end`.
    std::vector<std::atomic<int>> seen(4096);
    std::atomic<int> calls{0};
    model->SplitWork(4096, 64, [&](int64_t first, int64_t end) {
      calls.fetch_add(1);
      for (int64_t i = first; i < end; ++i) seen[static_cast<size_t>(i)].fetch_add(1);
    });
    // Exactly one visit per index shows that the ranges neither overlap nor leave gaps.
    for (const std::atomic<int>& v : seen) ASSERT_EQ(v.load(), 1);
    // More than one call is expected just for the threaded model; the bare one must do it all in a
    // single call.
    EXPECT_EQ(calls.load() > 1, model == threaded.get());
  }
}

TEST_F(CaffeModelMVRTest, EngineConfigCallbacks) {
  struct Seen {
    int provided = 0;
    int fetched = 0;
  } seen;
  EngineConfig config{};
  // The callbacks are plain function pointers and cannot capture, so the counters reach them
  // through this pointer. `seen` is declared before the models and outlives them.
  config.user_data = &seen;
  config.algorithm_provider = [](int32_t* length, void* user) -> const unsigned char* {
    ++static_cast<Seen*>(user)->provided;
    *length = 16;  // a length without text is no text
    return nullptr;
  };
  config.algorithm_fetcher = [](const unsigned char*, int32_t length, void* user) {
    EXPECT_GE(length, 0);
    ++static_cast<Seen*>(user)->fetched;
  };
  {
    Loaded m(PlainEntry(), &config);
    ASSERT_NE(m.get(), nullptr);
    EXPECT_NE(m->binding()->net, nullptr);
  }
  // One load asks the provider once and hands over to the fetcher once.
  EXPECT_EQ(seen.provided, 1);
  EXPECT_EQ(seen.fetched, 1);
  // Nor is text with a negative length.
  EngineConfig negative = config;
  // Works on a copy that still carries the user data and the fetcher, so the provider's count goes
  // on from 1 to 2.
  negative.algorithm_provider = [](int32_t* length, void* user) -> const unsigned char* {
    ++static_cast<Seen*>(user)->provided;
    *length = -1;
    // Static, so that the returned pointer stays valid after the callback ends.
    static const unsigned char text[] = "x";
    return text;
  };
  {
    Loaded m(PlainEntry(), &negative);
    EXPECT_NE(m.get(), nullptr);
  }
  EXPECT_EQ(seen.provided, 2);

  EngineConfig lazy{};
  lazy.prepare_net_at_run = 1;
  Loaded m(PlainEntry(), &lazy);
  ASSERT_NE(m.get(), nullptr);
  // Loading succeeds without building the network; asking for a shape then builds it on demand.
  EXPECT_EQ(m->binding()->net, nullptr);
  EXPECT_EQ(m->GetOutputShape(0), (std::array<int, 4>{1, kC, kH, kW}));

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Fetching at load time and preparing at run time exclude each other, so this pair must stop the
  // process with an assertion instead of being refused quietly.
  EngineConfig both = config;
  both.prepare_net_at_run = 1;
  EXPECT_DEATH(Loaded(PlainEntry(), &both),
               "Assert failed: !\\(engine_config && engine_config->prepare_net_at_run && "
               "engine_config->algorithm_fetcher\\)");
}

// DetectionOutput records its row count in d2 after the run, so the blob's
// shape (1, rows, 64, 7) promises rows times more values than the tensor's
// 64 x 7: both blob kinds are copies with zeros after the written rows, and
// every value the shape promises can be read.
TEST_F(CaffeModelMVRTest, DetectionRowsCountedInTheShapeStayReadable) {
  const mvr_test::TestNetwork n = mvr_test::ssdHead(64, 5);
  const std::string bytes = dz_test::WriteNetworkPackage("ssd", n.structure, n.weights, {n.output});
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  ASSERT_EQ(package.LoadFromMemory(b, b + bytes.size()), 0);
  std::unique_ptr<protector::CaffeModel> m(package.CreateNetworkModel("ssd"));
  ASSERT_NE(m, nullptr);
  std::vector<float> x = n.sampleInput();
  const ShadowBlob in(x.data(), n.input, sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                      sdk_cv::LAYOUT_NCHW);
  for (bool share : {true, false}) {
    const std::vector<ShadowBlob> out = m->Run({in}, nullptr, nullptr, share);
    ASSERT_EQ(out.size(), 1u);
    // Read from the result, not fixed in advance. It must exceed 1, or the shape would promise no
    // more values than the tensor holds and the zero check below would test nothing.
    const int rows = out[0].shape_[1];
    ASSERT_GT(rows, 1);
    EXPECT_EQ(out[0].shape_, (std::array<int, 4>{1, rows, 64, 7}));
    const std::vector<float> v = Floats(out[0]);
    ASSERT_EQ(v.size(), static_cast<size_t>(rows) * 64 * 7);
    // Each row has seven values with the label at index 1, so row 2 is read at 2 * 7 + 1 = 15.
    // Zeros in a row that was meant to be written would fail here.
    for (int r = 0; r < rows; ++r) EXPECT_EQ(v[r * 7 + 1] >= 1.0f && v[r * 7 + 1] < 5.0f, true) << r;
    // The tensor covers the first 64 * 7 = 448 values. With three rows the shape promises 3 * 448
    // = 1344, and indices 448 to 1343 must read as zero.
    for (size_t i = 64 * 7; i < v.size(); ++i) ASSERT_EQ(v[i], 0.0f) << i;
  }
}

TEST(PrimitiveTypeToIMatType, TableAndRefusal) {
  const std::pair<int, int> table[] = {{4, 8},  {8, 4},  {11, 5}, {21, 6}, {31, 7},  {51, 1},
                                       {61, 2}, {71, 3}, {91, 9}, {101, 10}, {111, 11}};
  for (const auto& row : table) EXPECT_EQ(protector::PrimitiveTypeToIMatType(row.first), row.second);
  try {
    // 100 lies between the listed 91 and 101, so a lookup that rounded to a neighbour in place of
    // matching exactly would be caught.
    protector::PrimitiveTypeToIMatType(100);
    ADD_FAILURE();
  } catch (const CV_Common_Exception& e) {
    EXPECT_EQ(e.code(), -4);
    EXPECT_STREQ(e.what(), "PrimitiveTypeToIMatType unsupported type");
  }
}

}  // namespace
