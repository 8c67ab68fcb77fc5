// One thread, a 1280 x 720 frame and the "default" [360, 640] scale (a 640 x
// 360 network input).
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "DetectionHunter.h"
#include "cv_common_detection.h"
#include "dz_bench.h"
#include "fillBlob.h"
#include "model_package.h"
#include "package_writer.h"
#include "random_net.h"
#include "rcnnDetect.h"

namespace {

constexpr int kW = 1280, kH = 720, kInW = 640, kInH = 360;

std::vector<uint8_t> Frame(int w, int h, int channels) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * channels);
  std::mt19937 rng(3);
  for (size_t i = 0; i < px.size(); ++i)
    px[i] = static_cast<uint8_t>((i / channels % w + i / channels / w) / 8 + (rng() & 31));
  return px;
}

cv_image_t Image(std::vector<uint8_t>& px, int w, int h, int format) {
  cv_image_t image{};
  image.data = px.data();
  image.pixel_format = format;
  image.width = w;
  image.height = h;
  return image;
}

DetectorHunterParam Param() {
  DetectorHunterParam p;
  std::istringstream in(R"({"image_mean": [104, 117, 123], "image_std": [58, 57, 57]})");
  parse_hunter_parameters("parameters", in, &p);
  return p;
}

void FillBlobOurs(benchmark::State& state) {
  std::vector<uint8_t> px = Frame(kInW, kInH, 3);
  const cv_image_t image = Image(px, kInW, kInH, CV_PIX_FMT_BGR888);
  const DetectorHunterParam p = Param();
  std::vector<float> blob(3 * kInW * kInH);
  for (auto _ : state) benchmark::DoNotOptimize(fillBlob(p, &image, blob.data()));
}
void FillBlobPeer(benchmark::State& state) {
  std::vector<uint8_t> px = Frame(kInW, kInH, 3);
  const cv::Mat image(kInH, kInW, CV_8UC3, px.data());
  cv::Mat blob;
  // One deviation for all channels is what the peer offers.
  for (auto _ : state) {
    cv::dnn::blobFromImage(image, blob, 1.0 / 57.0, cv::Size(), cv::Scalar(104, 117, 123), false,
                           false, CV_32F);
    benchmark::DoNotOptimize(blob.data);
  }
}
DZ_BENCH_PAIR("fillBlob 640x360 bgr", FillBlobOurs, FillBlobPeer);

void NearestOurs(benchmark::State& state) {
  std::vector<uint8_t> src = Frame(kW, kH, 3), dst(3 * kInW * kInH);
  const cv_image_t s = Image(src, kW, kH, CV_PIX_FMT_BGR888);
  cv_image_t d = Image(dst, kInW, kInH, CV_PIX_FMT_BGR888);
  for (auto _ : state) benchmark::DoNotOptimize(ResizeNearest(&s, &d));
}
void NearestPeer(benchmark::State& state) {
  std::vector<uint8_t> src = Frame(kW, kH, 3);
  const cv::Mat s(kH, kW, CV_8UC3, src.data());
  cv::Mat d(kInH, kInW, CV_8UC3);
  for (auto _ : state) cv::resize(s, d, d.size(), 0, 0, cv::INTER_NEAREST);
}
DZ_BENCH_PAIR("nearest resize 1280x720->640x360 bgr", NearestOurs, NearestPeer);

std::vector<DetectionBox> Boxes() {
  std::mt19937 rng(5);
  std::vector<DetectionBox> boxes(300);
  for (DetectionBox& b : boxes) {
    b.x1 = static_cast<float>(rng() % 600);
    b.y1 = static_cast<float>(rng() % 320);
    b.x2 = b.x1 + 20.f + static_cast<float>(rng() % 60);
    b.y2 = b.y1 + 20.f + static_cast<float>(rng() % 60);
    b.score = static_cast<float>(rng() % 10000) / 10000.f;
  }
  sortByScore(boxes);
  return boxes;
}
void SuppressOurs(benchmark::State& state) {
  const std::vector<DetectionBox> boxes = Boxes();
  std::vector<int> kept;
  for (auto _ : state) {
    kept.clear();
    suppressBoxes(boxes.data(), static_cast<int>(boxes.size()), &kept, 0, 0.3f);
    benchmark::DoNotOptimize(kept.data());
  }
}
void SuppressPeer(benchmark::State& state) {
  const std::vector<DetectionBox> boxes = Boxes();
  std::vector<cv::Rect2f> rects;
  std::vector<float> scores;
  for (const DetectionBox& b : boxes) {
    rects.emplace_back(b.x1, b.y1, b.x2 - b.x1 + 1.f, b.y2 - b.y1 + 1.f);
    scores.push_back(b.score);
  }
  std::vector<int> kept;
  for (auto _ : state) {
    cv::dnn::NMSBoxes(std::vector<cv::Rect2d>(rects.begin(), rects.end()), scores, 0.f, 0.3f, kept);
    benchmark::DoNotOptimize(kept.data());
  }
}
DZ_BENCH_PAIR("suppressBoxes 300", SuppressOurs, SuppressPeer);

void ClaheOurs(benchmark::State& state) {
  const std::vector<uint8_t> src = Frame(kInW, kInH, 1);
  std::vector<uint8_t> work;
  for (auto _ : state) {
    work = src;
    ClaheInPlace(work.data(), kInW, kInH, kInW);
    benchmark::DoNotOptimize(work.data());
  }
}
void ClahePeer(benchmark::State& state) {
  std::vector<uint8_t> src = Frame(kInW, kInH, 1);
  const cv::Mat s(kInH, kInW, CV_8UC1, src.data());
  cv::Mat d;
  cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(2.0, cv::Size(8, 8));
  for (auto _ : state) {
    clahe->apply(s, d);
    benchmark::DoNotOptimize(d.data);
  }
}
DZ_BENCH_PAIR("clahe 640x360", ClaheOurs, ClahePeer);

// Proposal network: 640 x 360 -> 80 x 45 grid of 4 deltas and 2 scores.
detect_test::Net ProposalNet() {
  detect_test::Net net("data", {1, 3, kInH, kInW});
  net.Conv("conv1", "data", 3, 8, 3, 2, 1);
  net.Relu("conv1");
  net.Conv("rpn_bbox", "conv1", 8, 4, 4, 4, 0);
  net.Conv("rpn_cls", "conv1", 8, 2, 4, 4, 0);
  return net;
}

void DetectOurs(benchmark::State& state) {
  const detect_test::Net net = ProposalNet();
  const char* config = R"({"inputimage_format": "bgr", "resize_type": "default",
      "scale": [[360, 640]], "stride": [8, 8], "anchors": [[0, 0, 15, 15]],
      "image_mean": [104, 117, 123], "image_std": [57, 57, 57],
      "rpn": {"rpn_mod": "rpn", "rpn_pre_topk": 300, "rpn_aft_topk": 50, "rpn_thres": -100,
              "rpn_nms": 0.3}})";
  std::string s, w;
  net.structure.SerializeToString(&s);
  net.weights.SerializeToString(&w);
  const std::string bytes = dz_test::WritePackage(
      dz_test::MakeMeta("M_Hunter_bench",
                        {dz_test::MakeEntry("parameters", gx_model::Custom, {"p.json"}),
                         dz_test::MakeEntry("rpn", gx_model::Caffe, {"nets/rpn"})}),
      {{"p.json", config}, {"nets/rpn/rel.prototxt.bin", s}, {"nets/rpn/model.bin", w}});
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  package.LoadFromMemory(b, b + bytes.size());
  cv_detector_hunter_t* detector = nullptr;
  if (cv_common_detection_hunter_create(&package, &detector) != 0) {
    state.SkipWithError("detector not created");
    return;
  }
  std::vector<uint8_t> px = Frame(kW, kH, 3);
  const cv_image_t frame = Image(px, kW, kH, CV_PIX_FMT_BGR888);
  for (auto _ : state) {
    cv_detection_result_t* out = nullptr;
    int count = 0;
    cv_common_detection_detect(detector, &frame, &out, &count);
    cv_common_detection_release_result(out);
  }
  cv_common_detection_hunter_destroy(detector);
}
void DetectPeer(benchmark::State& state) {
  const detect_test::Net net = ProposalNet();
  const std::string proto = net.prototxt;
  const std::string model = net.PeerWeights();
  cv::dnn::Net peer = cv::dnn::readNetFromCaffe(proto.data(), proto.size(), model.data(), model.size());
  peer.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  std::vector<uint8_t> px = Frame(kW, kH, 3);
  const cv::Mat frame(kH, kW, CV_8UC3, px.data());
  const std::vector<cv::String> outs = {"rpn_bbox", "rpn_cls"};
  for (auto _ : state) {
    cv::Mat small, blob;
    cv::resize(frame, small, cv::Size(kInW, kInH), 0, 0, cv::INTER_LINEAR);
    cv::dnn::blobFromImage(small, blob, 1.0 / 57.0, cv::Size(), cv::Scalar(104, 117, 123), false,
                           false, CV_32F);
    peer.setInput(blob);
    std::vector<cv::Mat> result;
    peer.forward(result, outs);
    // The proposal of every cell, then the peer's suppression.
    const int gh = result[1].size[2], gw = result[1].size[3];
    const float* deltas = result[0].ptr<float>();
    const float* scores = result[1].ptr<float>() + gh * gw;
    std::vector<cv::Rect2d> rects;
    std::vector<float> conf;
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) {
        const int i = y * gw + x;
        const double cx = 8.0 * x + 7.5 + 16.0 * deltas[i], cy = 8.0 * y + 7.5 + 16.0 * deltas[gh * gw + i];
        const double pw = 16.0 * std::exp(deltas[2 * gh * gw + i]), ph = 16.0 * std::exp(deltas[3 * gh * gw + i]);
        rects.emplace_back(2.0 * (cx - pw / 2), 2.0 * (cy - ph / 2), 2.0 * pw, 2.0 * ph);
        conf.push_back(scores[i]);
      }
    // The best 300 cells, as the detector decodes.
    std::vector<int> order(conf.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    const size_t top = std::min<size_t>(300, order.size());
    std::partial_sort(order.begin(), order.begin() + top, order.end(),
                      [&](int a, int b) { return conf[a] > conf[b]; });
    std::vector<cv::Rect2d> best_rects;
    std::vector<float> best_conf;
    for (size_t i = 0; i < top; ++i) {
      best_rects.push_back(rects[order[i]]);
      best_conf.push_back(conf[order[i]] + 1000.f);  // the peer takes no negative scores
    }
    std::vector<int> kept;
    cv::dnn::NMSBoxes(best_rects, best_conf, 0.f, 0.3f, kept, 1.f, 50);
    benchmark::DoNotOptimize(kept.data());
  }
}
DZ_BENCH_PAIR("Detect 1280x720 random proposal network", DetectOurs, DetectPeer);

}  // namespace
