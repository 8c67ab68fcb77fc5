// The template tracking network's own work, one thread: a turned 255 x 255
// grey crop of a 1280 x 720 BGR frame against OpenCV warpAffine + cvtColor;
// proposal scoring over 5 ratios on a 17 x 17 grid; a whole tracking pass of
// 1 and 4 targets with a random-weight network on the engine, beside the
// network's own run (the difference is the pass's work outside the network).
#include <opencv2/imgproc.hpp>

#include <nlohmann/json.hpp>
#include <memory>
#include <random>

#include "TemplateCore.h"
#include "bench_frame.h"
#include "dz_bench.h"
#include "model_package.h"
#include "package_writer.h"
#include "random_net.h"

namespace {

using face_bench::Frame;
using face_bench::Image;
// All benchmarks here share one tracker, which Core builds on first use from an in-memory package
// holding the settings and a small two-branch network. The exemplar branch produces the tensor
// "shared", and the search branch fuses it with its own features and ends in score and box heads.
// InitTemplate therefore has to come before Track, and the network-only benchmark has to supply
// that tensor itself. The layer names and grid size in the settings must agree with the network
// built here.
constexpr int kW = face_bench::kFrameW, kH = face_bench::kFrameH;

// The random template network of the contract shapes (as the engine test's).
detect_test::Net Network() {
  detect_test::Net net("exemplar", {1, 1, 127, 127});
  // The constructor declares one input, so the second, with its 1 x 1 x 255 x 255 shape, is added
  // to the structure by hand.
  net.structure.add_input("instance");
  auto* shape = net.structure.add_input_shape();
  for (int d : {1, 1, 255, 255}) shape->add_dim(d);
  // Exemplar branch: kernel 7 at stride 8 turns 127 into (127 - 7) / 8 + 1 = 16, and the padded
  // kernel 2 below makes it 17.
  net.Conv("t1", "exemplar", 1, 4, 7, 8, 0);
  net.Relu("t1");
  net.Conv("shared", "t1", 4, 4, 2, 1, 1);
  // Search branch: 255 becomes (255 - 7) / 8 + 1 = 32, and kernel 16 brings it to 32 - 16 + 1 =
  // 17.
  net.Conv("s1", "instance", 1, 4, 7, 8, 0);
  net.Relu("s1");
  net.Conv("s2", "s1", 4, 4, 16, 1, 0);
  // The element-wise layer needs equal shapes, and both inputs are 4 x 17 x 17. Changing a kernel,
  // stride or padding in one branch breaks this unless the other follows.
  auto* fuse = net.structure.add_layer();
  fuse->set_name("fuse");
  fuse->set_type("Eltwise");
  fuse->add_bottom("s2");
  fuse->add_bottom("shared");
  fuse->add_top("fuse");
  // Channels follow the five ratios in Core's settings: 2 * 5 = 10 scores and 4 * 5 = 20 box
  // deltas in each grid cell.
  net.Conv("cls_score", "fuse", 4, 10, 1, 1, 0);
  net.Conv("reg_delta", "fuse", 4, 20, 1, 1, 0);
  return net;
}

vizov::TemplateCore& Core() {
  // Declared before core, which holds a raw pointer to it, so that it is destroyed after core.
  static std::unique_ptr<ModelPackage> package;
  static std::unique_ptr<vizov::TemplateCore> core = [] {
    // These values are tied to Network: score_size is its 17 x 17 output, total_stride its stride
    // of 8, and the init and track ranges name the first and last layers of the two branches.
    const nlohmann::json settings = {
        {"iou_smooth_threshold", 0.9}, {"has_rotate", false}, {"two_thread_maxsamplerate", 2},
        {"total_stride", 8}, {"context_amount", 0.5}, {"ratios", {0.33, 0.5, 1, 2, 3}},
        {"score_size", 17}, {"penalty_k", 0.05}, {"window_influence", 0.4}, {"lr", 0.3},
        {"init_from", "t1"}, {"init_to", "shared"}, {"track_from", "s1"},
        {"track_to", "reg_delta"}, {"shared_tensor", "shared"}, {"batch_mode", true}};
    std::vector<gx_model::ModelFile> entries = {
        dz_test::MakeEntry("param", gx_model::Custom, {"settings.json"})};
    std::vector<dz_test::TarMember> members = {{"settings.json", settings.dump()}};
    // Adds the network to both lists, so it has to run before the package is written from them.
    detect_test::AddNet("track", Network(), &entries, &members);
    // Static, so the bytes do not vanish when the lambda returns while the package goes on being
    // used.
    static const std::string bytes = dz_test::WritePackage(dz_test::MakeMeta("M_Template", entries), members);
    package = std::make_unique<ModelPackage>();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    package->LoadFromMemory(b, b + bytes.size());
    return std::make_unique<vizov::TemplateCore>(package.get());
  }();
  return *core;
}

void CropOurs(benchmark::State& state) {
  const cv_image_t image = Image();
  std::vector<float> out(255 * 255);
  for (auto _ : state) {
    Core().CropPatch(&image, 401, 255, out.data(), 640.f, 360.f, 30.f);
    benchmark::DoNotOptimize(out.data());
  }
}

void CropPeer(benchmark::State& state) {
  const cv::Mat frame(kH, kW, CV_8UC3, Frame().data());
  // Scales the 401-pixel window to 255 and turns it about (640, 360). That point stays fixed until
  // the two lines below move it to (127, 127), the middle of a 0 to 254 grid.
  cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(640.f, 360.f), 30.0, 255.0 / 401.0);
  M.at<double>(0, 2) += 127 - 640;
  M.at<double>(1, 2) += 127 - 360;
  cv::Mat warped, grey, floats;
  for (auto _ : state) {
    cv::warpAffine(frame, warped, M, cv::Size(255, 255), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(127));
    cv::cvtColor(warped, grey, cv::COLOR_BGR2GRAY);
    grey.convertTo(floats, CV_32F);
    benchmark::DoNotOptimize(floats.data);
  }
}
DZ_BENCH_PAIR("template_crop_255_rotated", CropOurs, CropPeer);

void EvalProposals(benchmark::State& state) {
  // Two scores and four deltas for each anchor, the same proportion as the network's two heads.
  const size_t ncol = Core().anchors.size();
  std::vector<float> scores(2 * ncol), deltas(4 * ncol);
  std::mt19937 rng(3);
  // Scores run from -2 to just under 2 and deltas from -0.25 to just under 0.25, with a fixed seed
  // so that each run scores the same proposals.
  for (float& v : scores) v = static_cast<float>(rng() % 1000) / 250.f - 2.f;
  for (float& v : deltas) v = static_cast<float>(rng() % 1000) / 2000.f - 0.25f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Core().EvalProposals(scores.data(), deltas.data(), 640, 360, 120, 140, 0.6f));
  }
}
BENCHMARK(EvalProposals)->Name("template_eval_proposals_r5_s17")->Unit(benchmark::kMicrosecond);

std::vector<cv_rect_t> Boxes(int n) {
  std::vector<cv_rect_t> r;
  // Boxes are 200 x 220 and 280 apart. The fourth ends at 1140, and a fifth would end at 1420,
  // outside the frame.
  for (int i = 0; i < n; ++i) r.push_back({100 + 280 * i, 200, 300 + 280 * i, 420});
  return r;
}

template <int N>
void TrackPass(benchmark::State& state) {
  const cv_image_t image = Image();
  std::vector<vizov::track_state> states;
  Core().InitTemplate(&image, Boxes(N), std::vector<float>(N, 10.f), states);
  for (auto _ : state) {
    // Track works on a copy, so each pass starts from the state InitTemplate left instead of
    // drifting on from the last one. The copy is part of the measured time.
    std::vector<vizov::track_state> s = states;
    Core().Track(&image, s);
    benchmark::DoNotOptimize(s.data());
  }
}

// The search branch alone on prepared blobs.
template <int N>
void TrackNetwork(benchmark::State& state) {
  vizov::TemplateCore& core = Core();
  protector::ShadowBlob ex(N, 1, 127, 127, sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
  protector::ShadowBlob in(N, 1, 255, 255, sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
  // The shape the exemplar branch gives for N targets: 4 channels on the 17 x 17 grid.
  protector::ShadowBlob shared(N, 4, 17, 17, sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
  std::fill_n(static_cast<float*>(ex.data()), ex.count_, 0.f);
  std::fill_n(static_cast<float*>(in.data()), in.count_, 100.f);
  std::fill_n(static_cast<float*>(shared.data()), shared.count_, 0.1f);
  for (auto _ : state) {
    // The run starts at track_from, in the search branch, so the fuse layer must find this tensor
    // already set.
    core.model->SetBlobByName("shared", shared);
    benchmark::DoNotOptimize(core.model->Run({ex, in}, core.track_from, core.track_to, false));
  }
}
DZ_BENCH_PAIR("template_track_1_target", TrackPass<1>, TrackNetwork<1>);
DZ_BENCH_PAIR("template_track_4_targets", TrackPass<4>, TrackNetwork<4>);

}  // namespace
