// The open face networks, ours (the package's network model on the engine)
// against OpenCV DNN running the same description, one thread.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <opencv2/core.hpp>

#include "caffe_model.h"
#include "dz_bench.h"
#include "face_reference.h"
#include "model_package.h"
#include "model_resource.h"
#include "opencv_peer.h"
#include "shadow_blob.h"

namespace {

using model_convert::RgbImage;

// One package entry run two ways. Both sides are built from the same structure and weights, and
// outputs and peer_outputs are kept in matching order so that results can be paired by index.
struct Network {
  std::unique_ptr<protector::CaffeModel> ours;
  cv::dnn::Net peer;
  std::vector<std::string> outputs, peer_outputs;
  int planes = 3;  // the input's channels: the packaged detector takes grey

  Network(ModelPackage* outer, const char* sub, const char* entry) {
    ModelPackage* p = nullptr;
    if (outer->GetSubPackage(sub, &p) != 0) std::abort();
    ours.reset(p->CreateNetworkModel(entry));
    if (ours == nullptr) std::abort();
    // Shapes are in N, C, H, W order, so index 1 is the channel count.
    planes = ours->GetInputShape(0)[1];
    using model_convert_test::PackageNet;
    const caffe::NetParameter structure = PackageNet(p, std::string(entry) + "/rel.prototxt.bin");
    peer = model_convert_test::OpenCvNet(structure, PackageNet(p, std::string(entry) + "/model.bin"));
    for (const ModelEntryInfo& info : p->GetEntryInfos()) {
      if (info.name == entry) outputs = info.output_blobs;
    }
    peer_outputs = model_convert_test::PeerOutputNames(peer, structure, outputs);
    // This also catches an entry missing from the infos: outputs then stays empty and the sizes
    // cannot agree. Detect indexes the peer's results by the positions in outputs, so the counts
    // must match.
    if (peer_outputs.empty() || peer_outputs.size() != outputs.size()) std::abort();
  }
  // The caller's vector must hold n * planes * h * w floats, as the blob is given a bare pointer
  // and the shape.
  std::vector<protector::ShadowBlob> Ours(std::vector<float>& in, int n, int h, int w) {
    const protector::ShadowBlob blob(in.data(), {n, planes, h, w}, sdk_cv::ELEM_F32,
                                     protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
    return ours->Run({blob}, nullptr, nullptr, true);
  }
  std::vector<cv::Mat> Peer(std::vector<float>& in, int n, int h, int w) {
    const int sizes[4] = {n, planes, h, w};
    peer.setInput(cv::Mat(4, sizes, CV_32F, in.data()));
    std::vector<cv::Mat> outs;
    // The results come back in the order of peer_outputs, whatever order the layers run in.
    peer.forward(outs, peer_outputs);
    return outs;
  }
};

struct Models {
  // Declared before the networks so that it is destroyed after them.
  ModelPackage outer;
  std::unique_ptr<Network> detector, aligner;
  RgbImage photo, frame;
  Models() {
    // Keeps OpenCV to one thread. The peers are reached through M(), so this has run before any of
    // them does.
    cv::setNumThreads(1);
    const std::string path = std::string(DZ_REAL_MODELS_DIR) + "/face_video.model";
    if (outer.LoadFromFile(path.c_str()) != 0) {
      std::fprintf(stderr, "%s missing: run scripts/setup-deps.sh and build dz_real_models\n", path.c_str());
      std::abort();
    }
    detector = std::make_unique<Network>(&outer, "face_detect.model", "blazeface_rpn");
    aligner = std::make_unique<Network>(&outer, "face_align.model", "align");
    photo = model_convert::LoadPng(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png");
    // The photograph scaled to the frame's height, centred: a face of about
    // 130 pixels, as in a selfie video.
    frame = RgbImage{1280, 720, std::vector<unsigned char>(1280 * 720 * 3, 96)};
    // Nearest-neighbour scaling of the 512 x 512 photograph: row 719 reads row 719 * 512 / 720 =
    // 511, the last one. The offset 280 = (1280 - 720) / 2 centres it, leaving grey bands at the
    // sides.
    for (int y = 0; y < 720; ++y) {
      for (int x = 0; x < 720; ++x) {
        const size_t from = (static_cast<size_t>(y * 512 / 720) * 512 + x * 512 / 720) * 3;
        std::copy_n(&photo.rgb[from], 3, &frame.rgb[(static_cast<size_t>(y) * 1280 + 280 + x) * 3]);
      }
    }
  }
};

// Built on the first call, so the package is loaded when a benchmark first needs it and is then
// shared by all of them.
Models& M() {
  static Models m;
  return m;
}

struct Input {
  std::vector<float> blob;
  int n = 1, h = 0, w = 0;
};

// Side 128 takes the square photograph and gives 128 x 128; another side takes the wide frame,
// where 256 gives 256 x 144. The scale is dropped because nothing is decoded here.
Input DetectorBlob(int side) {
  Input in;
  double scale = 0;
  in.blob = model_convert::DetectorInput(side == 128 ? M().photo : M().frame, side, &in.w, &in.h, &scale,
                                         M().detector->planes);
  return in;
}

Input AlignerBlob(int faces) {
  Input in{{}, faces, 192, 192};
  for (int k = 0; k < faces; ++k) {
    // The box moves 3 pixels to the right per face, so the patches of a batch differ: face 0 spans
    // x 180 to 268, face 3 spans 189 to 277.
    std::array<double, 4> map{}, box{180.0 + 3 * k, 83.0, 268.0 + 3 * k, 178.0};
    const std::vector<float> p = model_convert::AlignerPatch(M().photo, box, &map);
    // Patches are appended whole, one after another, which is the N, C, H, W layout of a batch.
    in.blob.insert(in.blob.end(), p.begin(), p.end());
  }
  return in;
}

// The network and the input maker come as functions, not objects, so that registering a benchmark
// does not load the models. The input is made once, outside the timing.
template <bool kOurs>
void RunNetwork(benchmark::State& state, Network* (*net)(), Input (*make)(int), int arg) {
  Input in = make(arg);
  // One run outside the timing: the first run at a new shape prepares the
  // network for it.
  if (kOurs) {
    net()->Ours(in.blob, in.n, in.h, in.w);
  } else {
    net()->Peer(in.blob, in.n, in.h, in.w);
  }
  for (auto _ : state) {
    if (kOurs) {
      benchmark::DoNotOptimize(net()->Ours(in.blob, in.n, in.h, in.w));
    } else {
      benchmark::DoNotOptimize(net()->Peer(in.blob, in.n, in.h, in.w));
    }
  }
}

Network* Detector() { return M().detector.get(); }
Network* Aligner() { return M().aligner.get(); }

void Detector128Ours(benchmark::State& s) { RunNetwork<true>(s, Detector, DetectorBlob, 128); }
void Detector128Peer(benchmark::State& s) { RunNetwork<false>(s, Detector, DetectorBlob, 128); }
void Detector256Ours(benchmark::State& s) { RunNetwork<true>(s, Detector, DetectorBlob, 256); }
void Detector256Peer(benchmark::State& s) { RunNetwork<false>(s, Detector, DetectorBlob, 256); }
void Align1Ours(benchmark::State& s) { RunNetwork<true>(s, Aligner, AlignerBlob, 1); }
void Align1Peer(benchmark::State& s) { RunNetwork<false>(s, Aligner, AlignerBlob, 1); }
void Align4Ours(benchmark::State& s) { RunNetwork<true>(s, Aligner, AlignerBlob, 4); }
void Align4Peer(benchmark::State& s) { RunNetwork<false>(s, Aligner, AlignerBlob, 4); }

DZ_BENCH_PAIR("face_detector_net/128x128", Detector128Ours, Detector128Peer);
DZ_BENCH_PAIR("face_detector_net/256x144", Detector256Ours, Detector256Peer);
DZ_BENCH_PAIR("face_aligner_net/1_face", Align1Ours, Align1Peer);
DZ_BENCH_PAIR("face_aligner_net/4_faces", Align4Ours, Align4Peer);

// Detect and align on one 720p frame: the detector at a long side of 128,
// then 256 when nothing is found (the detector's scale cascade), decode, crop
// of the best face, aligner. The frame budget is 33 ms.
template <bool kOurs>
std::vector<model_convert::Detection> Detect(const RgbImage& frame) {
  std::vector<model_convert::Detection> found;
  // The larger side runs only if the smaller one found nothing, so the time measured depends on
  // where the face is found. If both fail, the result is empty.
  for (int side : {128, 256}) {
    Input det;
    double scale = 0;
    det.blob = model_convert::DetectorInput(frame, side, &det.w, &det.h, &scale, M().detector->planes);
    std::map<std::string, std::vector<float>> outs;
    if (kOurs) {
      // Our outputs carry their blob names and are filed by them. The returned vector lives until
      // the loop ends, and the values are copied out before that.
      for (const protector::ShadowBlob& b : M().detector->Ours(det.blob, 1, det.h, det.w)) {
        const float* d = static_cast<const float*>(b.data());
        outs[b.name_].assign(d, d + b.count_);
      }
    } else {
      const std::vector<cv::Mat> r = M().detector->Peer(det.blob, 1, det.h, det.w);
      const std::vector<std::string>& names = M().detector->outputs;
      // The peer's matrices carry no names, so each takes the name at its index in outputs.
      for (size_t i = 0; i < names.size(); ++i) outs[names[i]].assign(r[i].ptr<float>(), r[i].ptr<float>() + r[i].total());
    }
    found = model_convert::DecodeDetector(outs, det.w, det.h, scale, 0.7);
    if (!found.empty()) break;
  }
  return found;
}

template <bool kOurs>
void Pipeline(benchmark::State& state) {
  Models& m = M();
  // Prepares the detector outside the timing for the input shapes that this frame leads to.
  Detect<kOurs>(m.frame);
  for (auto _ : state) {
    const auto found = Detect<kOurs>(m.frame);
    // An empty result must leave before front() is read, and SkipWithError must be followed by
    // leaving the loop.
    if (found.empty()) {
      state.SkipWithError("no face");
      return;
    }
    std::array<double, 4> map{};
    std::vector<float> patch = model_convert::AlignerPatch(m.frame, found.front().box, &map);
    if (kOurs) {
      benchmark::DoNotOptimize(m.aligner->Ours(patch, 1, 192, 192));
    } else {
      benchmark::DoNotOptimize(m.aligner->Peer(patch, 1, 192, 192));
    }
  }
  // A fixed reference value to read beside the measured time, not a measurement.
  state.counters["frame_budget_ms"] = 33.0;
}

void PipelineOurs(benchmark::State& s) { Pipeline<true>(s); }
void PipelinePeer(benchmark::State& s) { Pipeline<false>(s); }
DZ_BENCH_PAIR("face_detect_align/720p_frame", PipelineOurs, PipelinePeer);

}  // namespace
