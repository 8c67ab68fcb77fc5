// Arbitrary bytes as the "/model.bin" member of a network entry whose
// structure is a fixed two-layer network with weights, then one run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "caffe_model_mvr.h"
#include "imgproc/cv_common_exception.h"
#include "model/gx_model.pb.h"
#include "model_package.h"
#include "package_writer.h"
#include "test_layers.h"

namespace {

// The input shape must agree with the vector and the blob shape used for the run. Each table row
// gives name, type, bottom and top, and the shared name "s1" chains the first layer to the second.
std::string Structure() {
  caffe::NetParameter net;
  net.add_input("data");
  auto* shape = net.add_input_shape();
  for (int d : {1, 2, 3, 4}) shape->add_dim(d);
  const char* layers[][4] = {{"sb", "Test.ScaleBias", "data", "s1"},
                             {"rec", "Test.Record", "s1", "out"}};
  for (const auto& l : layers) {
    auto* layer = net.add_layer();
    layer->set_name(l[0]);
    layer->set_type(l[1]);
    layer->add_bottom(l[2]);
    layer->add_top(l[3]);
  }
  return net.SerializeAsString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The structure names its layers by type, so the types are registered before a network is
  // created from it.
  mvr_test::registerTestLayers();
  static const std::string structure = Structure();
  // The entry lists only "n", the common prefix of both member names.
  const std::string package = dz_test::WritePackage(
      dz_test::MakeMeta("M", {dz_test::MakeEntry("net", gx_model::Caffe, {"n"})}),
      {{"n/rel.prototxt.bin", structure},
       {"n/model.bin", std::string(reinterpret_cast<const char*>(data), size)}});
  ModelPackage p;
  const auto* b = reinterpret_cast<const unsigned char*>(package.data());
  if (p.LoadFromMemory(b, b + package.size()) != 0) return 0;
  try {
    std::unique_ptr<protector::CaffeModel> model(p.CreateNetworkModel("net"));
    if (model == nullptr) return 0;
    // Sized to the structure's input, 1 x 2 x 3 x 4 = 24; the blob is given this vector's pointer,
    // so the vector has to live through Run.
    std::vector<float> in(24, 0.5f);
    protector::ShadowBlob blob(in.data(), {1, 2, 3, 4}, sdk_cv::ELEM_F32,
                               protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                               sdk_cv::LAYOUT_NCHW);
    model->Run({blob}, nullptr, nullptr, false);
  } catch (const CV_Common_DEV_Exception&) {
  }
  return 0;
}
