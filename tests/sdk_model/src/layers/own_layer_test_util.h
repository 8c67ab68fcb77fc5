// Shared pieces of the own-layer tests: networks from text or from schema
// messages, run on given inputs, outputs read back by blob name.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "layers/own_layer_registration.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/prototxt.h"

namespace own_test {

using Floats = std::vector<float>;
using Blobs = std::map<std::string, Floats>;

// A loaded model and its prepared net.
struct Runner {
  std::unique_ptr<hpc::mvrwrapper::NetModel> model;
  hpc::mvrwrapper::Net net;
  bool ready = false;

  // Sets the named inputs, runs, and returns every named blob asked for.
  Blobs run(const Blobs& inputs, const std::vector<std::string>& outputs) {
    for (const auto& in : inputs) {
      auto* t = net.getTensorByName(in.first);
      EXPECT_NE(nullptr, t) << in.first;
      if (t == nullptr) return {};
      EXPECT_EQ(t->elementCount(), in.second.size()) << in.first;
      t->setFloatMemoryData(in.second.data());
    }
    net.forward();
    Blobs out;
    for (const std::string& name : outputs) {
      auto* t = net.getTensorByName(name);
      EXPECT_NE(nullptr, t) << name;
      if (t == nullptr) continue;
      Floats v(t->elementCount());
      if (!v.empty()) t->getFloatMemoryData(v.data());
      out[name] = v;
    }
    return out;
  }
};

inline hpc::mvrwrapper::NetModelOptions options(int type = hpc::mvrwrapper::FLOAT32) {
  hpc::mvrwrapper::NetModelOptions o;
  o.device = hpc::mvrwrapper::X86_ARM;
  o.dataType = type;
  return o;
}

// Loads the text description; false when the model does not load. prepare
// tells whether the net then prepares.
inline bool loadText(Runner& r, const std::string& text, const hpc::mvrwrapper::WeightMap& weights = {},
                     int type = hpc::mvrwrapper::FLOAT32) {
  ensureOwnLayerRegistrations();
  r.model = std::make_unique<hpc::mvrwrapper::NetModel>(options(type));
  hpc::mvrwrapper::PrototxtMap map;
  hpc::mvrwrapper::MemoryInputStream stream(text.data(), text.size());
  EXPECT_TRUE(hpc::mvrwrapper::parsePrototxt(map, stream)) << text;
  return r.model->loadFromText(hpc::mvrwrapper::PrototxtNode(&map), weights);
}

inline bool loadMessage(Runner& r, const caffe::NetParameter& net,
                        const caffe::NetParameter& weights = caffe::NetParameter(),
                        int type = hpc::mvrwrapper::FLOAT32) {
  ensureOwnLayerRegistrations();
  r.model = std::make_unique<hpc::mvrwrapper::NetModel>(options(type));
  return r.model->loadFromProtobuf(net, weights);
}

inline bool prepare(Runner& r) {
  r.ready = r.net.init(*r.model) && r.net.prepare();
  return r.ready;
}

// Input blob of n x c x h x w in a schema message.
inline void addInput(caffe::NetParameter& net, const std::string& name, std::vector<int64_t> nchw) {
  net.add_input(name);
  auto* shape = net.add_input_shape();
  for (int64_t d : nchw) shape->add_dim(d);
}

inline caffe::LayerParameter* addLayer(caffe::NetParameter& net, const std::string& name, const std::string& type,
                                       const std::vector<std::string>& bottoms,
                                       const std::vector<std::string>& tops) {
  auto* l = net.add_layer();
  l->set_name(name);
  l->set_type(type);
  for (const auto& b : bottoms) l->add_bottom(b);
  for (const auto& t : tops) l->add_top(t);
  return l;
}

// Values of order one from a fixed seed.
inline Floats seeded(size_t n, unsigned seed, float scale = 1.0f) {
  std::mt19937 rng(seed);
  Floats v(n);
  for (float& x : v) x = scale * static_cast<float>(static_cast<int>(rng() % 2001) - 1000) / 1000.0f;
  return v;
}

// Bit-equal comparison with the first differing index in the message.
inline void expectBits(const Floats& expected, const Floats& actual, const char* what = "") {
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i)
    if (std::memcmp(&expected[i], &actual[i], sizeof(float)) != 0) {
      ADD_FAILURE() << what << " differs at " << i << ": " << expected[i] << " vs " << actual[i];
      return;
    }
}

inline std::vector<size_t> dims(const hpc::mvrwrapper::Tensor& t) { return {t.dim(3), t.dim(2), t.dim(1), t.dim(0)}; }

}  // namespace own_test
