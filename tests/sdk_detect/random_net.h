// A small random-weight network of convolutions and ReLUs built in code: its
// structure and weight messages for model packages, and the same network as
// Caffe prototxt text for the peer engine.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "package_writer.h"
#include "weight_formats.h"

namespace detect_test {

struct Net {
  caffe::NetParameter structure;
  caffe::NetParameter weights;
  uint32_t seed = 12345u;

  std::string prototxt;

  Net(const char* input, std::initializer_list<int> shape) {
    structure.add_input(input);
    auto* s = structure.add_input_shape();
    prototxt = std::string("input: \"") + input + "\"\ninput_shape {";
    for (int d : shape) {
      s->add_dim(d);
      prototxt += " dim: " + std::to_string(d);
    }
    prototxt += " }\n";
  }
  std::vector<float> Random(size_t n, float scale) {
    std::vector<float> v(n);
    for (float& x : v) {
      seed = seed * 1664525u + 1013904223u;
      x = scale * (static_cast<float>(seed >> 8) / 16777216.f - 0.5f);
    }
    return v;
  }
  // `gain` scales the weights and bias (small gains keep outputs such as
  // box deltas near zero).
  void Conv(const char* name, const char* bottom, int in, int out, int kernel, int stride, int pad,
            float gain = 1.f) {
    auto* l = structure.add_layer();
    l->set_name(name);
    l->set_type("Convolution");
    l->add_bottom(bottom);
    l->add_top(name);
    auto* p = l->mutable_convolution_param();
    p->set_num_output(out);
    p->set_kernel_size(kernel);
    p->set_stride(stride);
    p->set_pad(pad);
    AddLayerText(name, bottom, out, kernel, stride, pad);
    auto* w = weights.add_layer();
    w->set_name(name);
    auto* filt = w->add_blobs();
    for (int d : {out, in, kernel, kernel}) filt->mutable_shape()->add_dim(d);
    // Scaled so that the outputs stay of order one.
    protector::SetBlobData(Random(static_cast<size_t>(out) * in * kernel * kernel,
                                  gain * 2.f / static_cast<float>(in * kernel)),
                           filt);
    auto* bias = w->add_blobs();
    bias->mutable_shape()->add_dim(out);
    protector::SetBlobData(Random(static_cast<size_t>(out), gain * 0.2f), bias);
  }
  void Relu(const char* name) {
    auto* l = structure.add_layer();
    l->set_name(std::string(name) + "_relu");
    l->set_type("ReLU");
    l->add_bottom(name);
    l->add_top(name);
    prototxt += std::string("layer { name: \"") + name + "_relu\" type: \"ReLU\" bottom: \"" +
                name + "\" top: \"" + name + "\" }\n";
  }
  // Caffe weights as the peer reads them: the weight layers with their types.
  std::string PeerWeights() const {
    caffe::NetParameter typed = weights;
    for (auto& layer : *typed.mutable_layer()) layer.set_type("Convolution");
    std::string bytes;
    typed.SerializeToString(&bytes);
    return bytes;
  }

 private:
  void AddLayerText(const char* name, const char* bottom, int out, int kernel, int stride, int pad) {
    prototxt += std::string("layer { name: \"") + name + "\" type: \"Convolution\" bottom: \"" +
                bottom + "\" top: \"" + name + "\" convolution_param { num_output: " +
                std::to_string(out) + " kernel_size: " + std::to_string(kernel) +
                " stride: " + std::to_string(stride) + " pad: " + std::to_string(pad) + " } }\n";
  }
};

// The network as a package entry: "nets/<entry>/" with its structure and
// weight members.
inline void AddNet(const std::string& entry, const Net& net,
                   std::vector<gx_model::ModelFile>* entries,
                   std::vector<dz_test::TarMember>* members) {
  entries->push_back(dz_test::MakeEntry(entry, gx_model::Caffe, {"nets/" + entry}));
  std::string s, w;
  net.structure.SerializeToString(&s);
  net.weights.SerializeToString(&w);
  members->push_back({"nets/" + entry + "/rel.prototxt.bin", s});
  members->push_back({"nets/" + entry + "/model.bin", w});
}

// A package's bytes: custom entries (entry name, file text; one file each,
// "<entry>.json") and engine networks.
inline std::string WriteEnginePackage(
    const std::string& name, const std::vector<std::pair<std::string, std::string>>& customs,
    const std::vector<std::pair<std::string, const Net*>>& nets) {
  std::vector<gx_model::ModelFile> entries;
  std::vector<dz_test::TarMember> members;
  for (const auto& c : customs) {
    entries.push_back(dz_test::MakeEntry(c.first, gx_model::Custom, {c.first + ".json"}));
    members.push_back({c.first + ".json", c.second});
  }
  for (const auto& n : nets) AddNet(n.first, *n.second, &entries, &members);
  return dz_test::WritePackage(dz_test::MakeMeta(name, entries), members);
}

}  // namespace detect_test
