// One thread, a 1280 x 720 BGR frame, faces of about 200 pixels.
#include <opencv2/imgproc.hpp>

#include <nlohmann/json.hpp>
#include <random>

#include "AlignerOcclusion.h"
#include "Pose.h"
#include "bench_frame.h"
#include "dz_bench.h"
#include "face/vizov/AlignerCommon.h"
#include "cv_common_model.h"
#include "model_package.h"
#include "package_writer.h"
#include "random_net.h"
#include "scripted_network.h"

namespace face_bench {

std::vector<uint8_t>& Frame() {
  constexpr int kW = kFrameW, kH = kFrameH;
  static std::vector<uint8_t> px = [] {
    std::vector<uint8_t> v(static_cast<size_t>(kW) * kH * 3);
    std::mt19937 rng(5);
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = static_cast<uint8_t>((i / 3 % kW + i / 3 / kW) / 8 + (rng() & 31));
    return v;
  }();
  return px;
}

cv_image_t Image() {
  cv_image_t image{};
  image.data = Frame().data();
  image.pixel_format = CV_PIX_FMT_BGR888;
  image.width = kFrameW;
  image.height = kFrameH;
  return image;
}

}  // namespace face_bench

namespace {

using face_bench::Frame;
using face_bench::Image;
constexpr int kW = face_bench::kFrameW, kH = face_bench::kFrameH, kSide = 112;

std::vector<cv_rect_t> Faces(int n) {
  std::vector<cv_rect_t> r;
  for (int i = 0; i < n; ++i) r.push_back({100 + 260 * i, 200 + 20 * i, 300 + 260 * i, 400 + 20 * i});
  return r;
}

template <int N, int C>
void PatchesOurs(benchmark::State& state) {
  const cv_image_t image = Image();
  const std::vector<cv_rect_t> rects = Faces(N);
  std::vector<AlignTransform> t(N);
  for (auto _ : state) {
    vizov::with_image_view(&image, "format", [&](const auto& v) {
      auto out = vizov::fast_align_getZscore_batch_deep(v, rects, kSide, kSide, C, t, 0,
                                                        vizov::kNormZscore, 0.1f, {}, {}, 0);
      benchmark::DoNotOptimize(out.get());
    });
  }
}

template <int N, int C>
void PatchesPeer(benchmark::State& state) {
  const cv::Mat frame(kH, kW, CV_8UC3, Frame().data());
  const std::vector<cv_rect_t> rects = Faces(N);
  std::vector<float> out(static_cast<size_t>(N) * C * kSide * kSide);
  cv::Mat patch, grey;
  for (auto _ : state) {
    for (int i = 0; i < N; ++i) {
      const cv_rect_t& r = rects[i];
      const float s = static_cast<float>(kSide) / (1.2f * static_cast<float>(r.right - r.left));
      const cv::Mat M = (cv::Mat_<double>(2, 3) << s, 0, -s * (r.left - 0.1 * (r.right - r.left)), 0,
                         s, -s * (r.top - 0.1 * (r.bottom - r.top)));
      cv::warpAffine(frame, patch, M, cv::Size(kSide, kSide), cv::INTER_LINEAR,
                     cv::BORDER_CONSTANT, cv::Scalar::all(127));
      if (C == 1) cv::cvtColor(patch, grey, cv::COLOR_BGR2GRAY);
      std::vector<cv::Mat> planes;
      cv::split(C == 1 ? grey : patch, planes);
      for (int c = 0; c < C; ++c) {
        cv::Scalar mean, dev;
        cv::meanStdDev(planes[c], mean, dev);
        cv::Mat dst(kSide, kSide, CV_32F, out.data() + (static_cast<size_t>(i) * C + c) * kSide * kSide);
        planes[c].convertTo(dst, CV_32F, 1.0 / (dev[0] + 1e-6), -mean[0] / (dev[0] + 1e-6));
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
}
DZ_BENCH_PAIR("patches 1 face 112 grey", (PatchesOurs<1, 1>), (PatchesPeer<1, 1>));
DZ_BENCH_PAIR("patches 1 face 112 bgr", (PatchesOurs<1, 3>), (PatchesPeer<1, 3>));
DZ_BENCH_PAIR("patches 4 faces 112 grey", (PatchesOurs<4, 1>), (PatchesPeer<4, 1>));
DZ_BENCH_PAIR("patches 4 faces 112 bgr", (PatchesOurs<4, 3>), (PatchesPeer<4, 3>));

struct Pkg {
  std::string bytes;
  ModelPackage package;
  explicit Pkg(std::string b) : bytes(std::move(b)) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    package.LoadFromMemory(p, p + bytes.size());
  }
};

nlohmann::json MeanPose106() {
  nlohmann::json pose = nlohmann::json::array();
  for (int i = 0; i < 106; ++i) pose.push_back({20 + (i % 10) * 8, 20 + (i / 10) * 7});
  return pose;
}

// The aligner without network cost: a scripted network answering at once.
void AlignerOutsideNetwork(benchmark::State& state) {
  dz_test::RegisterScriptedNetwork();
  dz_test::NetworkScript& s = dz_test::ScriptBook::Instance()["align"];
  s.input_shape = {1, 1, kSide, kSide};
  s.runs = {{dz_test::MakeBlob("points", {4, 212, 1, 1}, 50.f), dz_test::MakeBlob("score", {4, 1, 1, 1}, 1.f)}};
  Pkg pkg(dz_test::WriteDetectorPackage(
      "M_Align", {{"param", nlohmann::json{{"mean_pose", MeanPose106()}, {"has_score", true}}.dump()}},
      {"align"}));
  cv_common_model_set_net_options(&pkg.package, nullptr, dz_test::kScriptedBackend, nullptr);
  vizov::AlignerOcclusion aligner(&pkg.package, 0);
  const cv_image_t image = Image();
  std::vector<vizov::landmarks_result> r(4);
  vizov::landmarks_result* results[] = {&r[0], &r[1], &r[2], &r[3]};
  for (auto _ : state) {
    aligner.AlignBatch(&image, Faces(4), results, 0);
    s.inputs.clear();
  }
}
BENCHMARK(AlignerOutsideNetwork)->Name("AlignerOcclusion AlignBatch 4 faces, no network")->Unit(benchmark::kMicrosecond);

void AlignerWithNetwork(benchmark::State& state) {
  detect_test::Net net("data", {1, 1, kSide, kSide});
  net.Conv("conv1", "data", 1, 8, 4, 4, 0);
  net.Relu("conv1");
  net.Conv("points", "conv1", 8, 212, 28, 1, 0);
  std::vector<gx_model::ModelFile> entries = {dz_test::MakeEntry("param", gx_model::Custom, {"param.json"})};
  std::vector<dz_test::TarMember> members = {
      {"param.json", nlohmann::json{{"mean_pose", MeanPose106()}}.dump()}};
  detect_test::AddNet("align", net, &entries, &members);
  Pkg pkg(dz_test::WritePackage(dz_test::MakeMeta("M_Align", entries), members));
  vizov::AlignerOcclusion aligner(&pkg.package, 0);
  const cv_image_t image = Image();
  std::vector<vizov::landmarks_result> r(4);
  vizov::landmarks_result* results[] = {&r[0], &r[1], &r[2], &r[3]};
  aligner.AlignBatch(&image, Faces(4), results, 0);  // shapes the network once
  for (auto _ : state) aligner.Align(&image, results, 4);
}
BENCHMARK(AlignerWithNetwork)->Name("AlignerOcclusion Align 4 faces, random 112->212 network")->Unit(benchmark::kMicrosecond);

void RollAndRefine(benchmark::State& state) {
  detect_test::Net pose("data", {1, 3, 64, 64});
  pose.Conv("conv1", "data", 3, 8, 4, 4, 0);
  pose.Relu("conv1");
  pose.Conv("cls", "conv1", 8, 4, 16, 1, 0);
  detect_test::Net refine("data", {1, 3, 64, 64});
  refine.Conv("conv1", "data", 3, 8, 4, 4, 0);
  refine.Relu("conv1");
  refine.Conv("box", "conv1", 8, 4, 16, 1, 0);
  refine.Conv("score", "conv1", 8, 1, 16, 1, 0);
  std::vector<gx_model::ModelFile> pe = {dz_test::MakeEntry("param", gx_model::Custom, {"param.json"})};
  std::vector<dz_test::TarMember> pm = {
      {"param.json", R"({"rotate_cls_threshold": 0.5, "expand_ratio": 0.1})"}};
  detect_test::AddNet("pose", pose, &pe, &pm);
  std::vector<gx_model::ModelFile> re = {dz_test::MakeEntry("param", gx_model::Custom, {"param.json"})};
  std::vector<dz_test::TarMember> rm = {
      {"param.json", R"({"expand_ratio": 0.1, "low_threshold": -1e9, "high_threshold": 1})"}};
  detect_test::AddNet("refine", refine, &re, &rm);
  Pkg pp(dz_test::WritePackage(dz_test::MakeMeta("M_Pose", pe), pm));
  Pkg rp(dz_test::WritePackage(dz_test::MakeMeta("M_Refine", re), rm));
  vizov::Pose p(&pp.package);
  vizov::Refine r(&rp.package);
  const cv_image_t image = Image();
  const std::vector<cv_rect_t> boxes = Faces(4);
  for (auto _ : state) {
    std::vector<float> rolls(4, 0.f);
    p.GetRoll(&image, boxes, rolls);
    vizov::refined_box* out = nullptr;
    if (r.GetRefine(&image, boxes, rolls, &out) == 0) delete[] out;
  }
}
BENCHMARK(RollAndRefine)->Name("GetRoll + GetRefine 4 boxes, random 64x64 networks")->Unit(benchmark::kMicrosecond);

}  // namespace
