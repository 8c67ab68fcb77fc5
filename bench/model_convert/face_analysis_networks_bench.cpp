// The open face-analysis networks, one face, one thread: ours (the package's
// network model on the engine) against OpenCV DNN running the same
// description. The attribute network (age, gender and expression) and the
// verification network (the identity descriptor) each see one 224 x 224
// face.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <opencv2/core.hpp>

#include "caffe_model.h"
#include "dz_bench.h"
#include "face_analysis_packages.h"
#include "face_reference.h"
#include "model_package.h"
#include "model_resource.h"
#include "opencv_peer.h"
#include "shadow_blob.h"

namespace {

struct Network {
  ModelPackage package;
  std::unique_ptr<protector::CaffeModel> ours;
  cv::dnn::Net peer;
  std::vector<std::string> peer_outputs;
  std::vector<float> face;  // B, G, R or R, G, B planes of the astronaut's face, as the package wants

  Network(const char* file, const char* entry, const char* output) {
    cv::setNumThreads(1);
    const std::string path = std::string(DZ_REAL_MODELS_DIR) + "/" + file;
    if (package.LoadFromFile(path.c_str()) != 0) {
      std::fprintf(stderr, "%s missing: run scripts/setup-deps.sh and build dz_real_models\n", path.c_str());
      std::abort();
    }
    ours.reset(package.CreateNetworkModel(entry));
    using model_convert_test::PackageNet;
    caffe::NetParameter structure = PackageNet(&package, std::string(entry) + "/rel.prototxt.bin");
    // OpenCV's Caffe reader takes no Interp parameters: the peer scales the
    // expression branch's grey plane from 224 to 64 with a 35 x 35 average
    // of stride 3 (64 x 64 as well, somewhat more work).
    for (caffe::LayerParameter& l : *structure.mutable_layer()) {
      if (l.type() != "Interp") continue;
      l.set_type("Pooling");
      auto* p = l.mutable_pooling_param();
      p->set_pool(caffe::PoolingParameter::AVE);
      p->set_kernel_h(35);
      p->set_kernel_w(35);
      p->set_stride_h(3);
      p->set_stride_w(3);
    }
    // OpenCV's inner products give 2-D blobs that its Concat does not join
    // with 4-D ones: the peer stops at the parts the output is made of.
    std::vector<std::string> parts{output};
    caffe::NetParameter kept;
    for (const caffe::LayerParameter& l : structure.layer()) {
      if (l.top(0) == output && l.type() == "Concat") {
        parts.assign(l.bottom().begin(), l.bottom().end());
        continue;
      }
      if (l.type() == "Scales") continue;  // 1 - p of a part
      *kept.add_layer() = l;
    }
    *kept.mutable_input() = structure.input();
    *kept.mutable_input_shape() = structure.input_shape();
    structure = kept;
    peer = model_convert_test::OpenCvNet(structure, PackageNet(&package, std::string(entry) + "/model.bin"));
    for (const caffe::LayerParameter& l : structure.layer()) {
      if (std::find(parts.begin(), parts.end(), l.top(0)) != parts.end()) peer_outputs.push_back(l.name());
    }
    if (ours == nullptr || peer_outputs.empty()) std::abort();
    const model_convert::RgbImage photo = model_convert::LoadPng(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png");
    const int side = model_convert::kDescribeSide;
    face.resize(static_cast<size_t>(3) * side * side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        for (int c = 0; c < 3; ++c) {
          const unsigned char b = photo.rgb[(static_cast<size_t>(60 + y * 140 / side) * 512 + 155 + x * 140 / side) * 3 + c];
          face[(static_cast<size_t>(c) * side + y) * side + x] = b / 255.0f - 0.5f;
        }
  }
  void Ours() {
    const int side = model_convert::kDescribeSide;
    const protector::ShadowBlob blob(face.data(), {1, 3, side, side}, sdk_cv::ELEM_F32,
                                     protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
    benchmark::DoNotOptimize(ours->Run({blob}, nullptr, nullptr, true));
  }
  void Peer() {
    const int sizes[4] = {1, 3, model_convert::kDescribeSide, model_convert::kDescribeSide};
    peer.setInput(cv::Mat(4, sizes, CV_32F, face.data()));
    std::vector<cv::Mat> outs;
    peer.forward(outs, peer_outputs);
    benchmark::DoNotOptimize(outs);
  }
};

Network& Attribute() {
  static Network n("face_attribute.model", "model", "attributes");
  return n;
}
Network& Verify() {
  static Network n("face_verify.model", "describe", "descriptor");
  return n;
}

template <bool kOurs>
void Run(benchmark::State& state, Network& (*net)()) {
  Network& n = net();
  kOurs ? n.Ours() : n.Peer();  // the first run prepares the network
  for (auto _ : state) kOurs ? n.Ours() : n.Peer();
}

void AttributeOurs(benchmark::State& s) { Run<true>(s, Attribute); }
void AttributePeer(benchmark::State& s) { Run<false>(s, Attribute); }
void VerifyOurs(benchmark::State& s) { Run<true>(s, Verify); }
void VerifyPeer(benchmark::State& s) { Run<false>(s, Verify); }

DZ_BENCH_PAIR("face_attribute_net/1_face", AttributeOurs, AttributePeer);
DZ_BENCH_PAIR("face_verify_net/1_face", VerifyOurs, VerifyPeer);

}  // namespace
