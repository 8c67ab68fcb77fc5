// One layer read, shaped and weighted outside a net, through either reader,
// and small nets run end to end, for the operator-type tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layer_parameter.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/netmodel_impl.h"

namespace mvr_test {

// Dims in N, C, H, W order, as descriptions write them.
using Nchw = std::array<size_t, 4>;

enum class Reader { Text, Message };

inline const char* readerName(Reader r) { return r == Reader::Text ? "text" : "message"; }

// A layer parameter of the CPU backend with model tensors of its own.
struct ShapedLayer {
  ~ShapedLayer();
  std::unique_ptr<hpc::mvrwrapper::NetModelImpl> model;
  hpc::mvrwrapper::LayerParameter* param = nullptr;  // owned
  std::vector<hpc::mvrwrapper::ModelTensor*> tensors;  // owned
  int status = 0;  // 0, or the status of the check_error that stopped it
  std::vector<Nchw> tops;
  size_t weights = 0;
};

struct LayerSpec {
  std::string type;
  std::string text;  // entries of the layer node besides name, type, bottom and top
  std::function<void(caffe::LayerParameter&)> message;  // the same settings as a message
  std::vector<Nchw> bottoms;
  size_t tops = 1;
  int dataType = hpc::mvrwrapper::FLOAT32;
  bool inPlace = false;  // top 0 is bottom 0
};

// Reads the settings, allocates the weights and infers the shapes, stopping
// at the first check_error.
std::unique_ptr<ShapedLayer> shapeLayer(const LayerSpec& spec, Reader reader);

std::string nchwText(const Nchw& d);

inline size_t countOf(const Nchw& d) { return d[0] * d[1] * d[2] * d[3]; }

// "input" and four "input_dim" entries of a text description.
inline std::string inputText(const std::string& name, const Nchw& d) {
  std::string s = "input: \"" + name + "\"\n";
  for (size_t v : d) s += "input_dim: " + std::to_string(v) + "\n";
  return s;
}

// A CPU net of a text description; inputs written by name, outputs read back.
class TextNet {
 public:
  explicit TextNet(const std::string& text, const hpc::mvrwrapper::WeightMap& weights = {},
                   int dataType = hpc::mvrwrapper::FLOAT32);
  bool ok() const { return ok_; }
  void set(const std::string& name, const std::vector<float>& values);
  std::vector<float> get(const std::string& name);
  hpc::mvrwrapper::NamedTensor* tensor(const std::string& name) { return net.getTensorByName(name); }
  void forward() { net.forward(); }

  std::unique_ptr<hpc::mvrwrapper::NetModel> model;
  hpc::mvrwrapper::Net net;

 private:
  bool ok_ = false;
};

}  // namespace mvr_test
