// The part aligners, deep aligner, eyeball aligner, cascade box tracker and
// face mesh model outside their networks (scripted networks answering at
// once), one thread, a 1280 x 720 grey frame. Peers: the same crops through
// OpenCV warpPerspective (or warpAffine, resize) and a z-score.
#include <opencv2/imgproc.hpp>

#include <nlohmann/json.hpp>
#include <random>

#include "AlignmentDeep.h"
#include "AlignmentLandmarkParts.h"
#include "August.h"
#include "EyeballAligner.h"
#include "FaceMesh.h"
#include "cv_common_model.h"
#include "dz_bench.h"
#include "landmark_records.h"
#include "model_package.h"
#include "scripted_network.h"

namespace {

// Each pair times one aligner at its public entry and, beside it, OpenCV making the same number of
// crops from the same grey frame. The set-up runs outside the timed loop and in a fixed order:
// Script fills a named entry of the global script book, Pkg builds a package whose network has
// that name and picks the scripted backend, and the aligner is then initialised from the package.
// Several benchmarks reuse the entry "align", so each must write its own shapes and outputs before
// it starts. The script collects the network's inputs, and the loops clear them so that memory
// does not grow with the number of passes.
constexpr int kW = 1280, kH = 720;

std::vector<uint8_t>& Grey() {
  static std::vector<uint8_t> px = [] {
    std::vector<uint8_t> v(static_cast<size_t>(kW) * kH);
    std::mt19937 rng(5);
    // A diagonal ramp plus noise of 0 to 31, from a fixed seed so that every run sees the same
    // pixels. The sum can pass 255 and wraps in the cast: at the last pixel (1279 + 719) / 8 is
    // 249, and noise of 31 makes 280, stored as 24.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>((i % kW + i / kW) / 8 + (rng() & 31));
    return v;
  }();
  return px;
}

cv_image_t Image() {
  // Value initialisation leaves the fields not set below, the stride among them, at zero. The
  // record only borrows the pixels, which live in Grey's static vector until the program ends.
  cv_image_t image{};
  image.data = Grey().data();
  image.pixel_format = CV_PIX_FMT_GRAY8;
  image.width = kW;
  image.height = kH;
  return image;
}

// A 106-point face of about 200 pixels at (500, 250), in image coordinates.
struct Face {
  std::vector<float> xyz;
  cv_landmarks_extra_t record{};
  Face() {
    // Multiplying by 37 and 53 modulo the primes 101 and 103 scatters the points over the square
    // instead of along a line. Point 1 lands at x = 500 + 200 * 37 / 100 = 574 and y = 250 + 200 *
    // 53 / 102, about 353.9.
    for (int i = 0; i < 106; ++i)
      xyz.insert(xyz.end(), {500.f + 200.f * ((i * 37) % 101) / 100.f, 250.f + 200.f * ((i * 53) % 103) / 102.f, 0.f});
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(identity, identity + 9, record.transform);
    // Taken only after the loop, because a growing vector may move its buffer. The record borrows
    // xyz, so the Face has to outlive every call that gets the record, and a copied Face would
    // still point into the original's points.
    record.extra_points = xyz.data();
    record.extra_point_count = 106;
  }
};

struct Pkg {
  // Declared before package, so the buffer is filled before the load in the constructor body and
  // is destroyed after the package.
  std::string bytes;
  ModelPackage package;
  Pkg(const std::vector<std::pair<std::string, std::string>>& customs, const std::vector<std::string>& nets)
      : bytes(dz_test::WriteDetectorPackage("M_Bench", customs, nets)) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    package.LoadFromMemory(p, p + bytes.size());
    // The callers initialise their aligner only after this choice of backend, so the network is
    // answered from the script book.
    cv_common_model_set_net_options(&package, nullptr, dz_test::kScriptedBackend, nullptr);
  }
};

dz_test::NetworkScript& Script(const char* entry, std::array<int, 4> input,
                               std::vector<dz_test::ScriptedBlob> outputs) {
  dz_test::RegisterScriptedNetwork();
  // Creates the entry or reuses the one an earlier benchmark left. Shape and runs are replaced
  // here, while other fields such as named keep their contents.
  dz_test::NetworkScript& s = dz_test::ScriptBook::Instance()[entry];
  s.input_shape = input;
  s.runs = {std::move(outputs)};
  return s;
}

// OpenCV: n crops of side x side through a perspective matrix, z-scored.
void PeerCrops(benchmark::State& state, int n, int side) {
  const cv::Mat frame(kH, kW, CV_8UC1, Grey().data());
  std::vector<float> out(static_cast<size_t>(n) * side * side);
  cv::Mat patch;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      const double s = side / 150.0;
      // Maps frame to crop: x = 520 + 60 * i and y = 260 go to the origin, apart from the small
      // shear, and 150 source pixels fill the side. For side 64 the scale is about 0.427. The 0.01
      // term shifts row 260 by 2.6 crop pixels, so the crop is not a plain axis-aligned resize.
      const cv::Mat M = (cv::Mat_<double>(3, 3) << s, 0.01, -s * (520 + 60 * i), 0, s, -s * 260, 0, 0, 1);
      cv::warpPerspective(frame, patch, M, cv::Size(side, side), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                          cv::Scalar::all(127));
      cv::Scalar mean, dev;
      cv::meanStdDev(patch, mean, dev);
      // A header over the i-th slice of out. convertTo keeps this memory because size and type
      // already match, so the crops end up packed one after another as in a network batch.
      cv::Mat dst(side, side, CV_32F, out.data() + static_cast<size_t>(i) * side * side);
      // Scale and offset together give (v - mean) / (dev + 1e-6) in one pass, and the small term
      // keeps a flat patch from dividing by zero.
      patch.convertTo(dst, CV_32F, 1.0 / (dev[0] + 1e-6), -mean[0] / (dev[0] + 1e-6));
    }
    benchmark::DoNotOptimize(out.data());
  }
}

template <typename T>
void PartOurs(benchmark::State& state, int items, int side) {
  dz_test::NetworkScript& s = Script("align", {1, 1, side, side}, {dz_test::MakeBlob("p", {items, 40, 1, 1}, 30.f)});
  Pkg pkg({{"param", "{}"}}, {"align"});
  T aligner;
  aligner.Init(&pkg.package);
  Face face;
  const cv_image_t image = Image();
  for (auto _ : state) {
    // A fresh record for each pass: Align fills it and release_landmarks_record gives it back, so
    // the release is part of the measured time.
    cv_landmarks_t out{};
    aligner.Align(&image, &face.record, 3, &out);
    vizov::release_landmarks_record(out);
    s.inputs.clear();
  }
}

// The item count sets the rows of the scripted output and equals the peer's crop count: two for
// the eyebrows, one for the mouth.
void EyebrowOurs(benchmark::State& state) { PartOurs<vizov::AlignmentLandmarkEyebrow>(state, 2, 64); }
void EyebrowPeer(benchmark::State& state) { PeerCrops(state, 2, 64); }
void MouthOurs(benchmark::State& state) { PartOurs<vizov::AlignmentLandmarkMouth>(state, 1, 64); }
void MouthPeer(benchmark::State& state) { PeerCrops(state, 1, 64); }
DZ_BENCH_PAIR("eyebrow 2 x 64 grey", EyebrowOurs, EyebrowPeer);
DZ_BENCH_PAIR("mouth 64 grey", MouthOurs, MouthPeer);

void DeepOurs(benchmark::State& state) {
  dz_test::NetworkScript& s = Script("align", {1, 1, 112, 112}, {dz_test::MakeBlob("p", {4, 212, 1, 1}, 50.f)});
  Pkg pkg({{"param", nlohmann::json{{"crop_ratio", 0.1}}.dump()}}, {"align"});
  vizov::AlignerDeep aligner(&pkg.package);
  const cv_image_t image = Image();
  std::vector<cv_rect_t> rects;
  // Four boxes of 200 x 200 with left edges at 100, 360, 620 and 880. The last ends at 1080, so
  // all lie inside the frame. The scripted output has one row for each box.
  for (int i = 0; i < 4; ++i) rects.push_back({100 + 260 * i, 200, 300 + 260 * i, 400});
  std::vector<vizov::landmarks_result> r(4);
  // Points into r, which must keep its size from here on. The same four results are written again
  // in every pass.
  vizov::landmarks_result* results[] = {&r[0], &r[1], &r[2], &r[3]};
  for (auto _ : state) {
    aligner.AlignBatch(&image, rects, results, 0);
    s.inputs.clear();
  }
}
void DeepPeer(benchmark::State& state) { PeerCrops(state, 4, 112); }
DZ_BENCH_PAIR("AlignerDeep 4 x 112 grey", DeepOurs, DeepPeer);

void EyeballOurs(benchmark::State& state) {
  dz_test::NetworkScript& s = Script("align", {1, 1, 64, 64}, {dz_test::MakeBlob("e", {1, 4, 1, 1}, 30.f)});
  // No custom entries: this aligner is initialised from a package that holds just the network.
  Pkg pkg({}, {"align"});
  vizov::EyeballAligner aligner;
  aligner.Init(&pkg.package);
  Face face;
  const cv_image_t image = Image();
  for (auto _ : state) {
    benchmark::DoNotOptimize(aligner.Align(&image, &face.record, -1, 112, 112));
    s.inputs.clear();
  }
}
void EyeballPeer(benchmark::State& state) { PeerCrops(state, 1, 64); }
DZ_BENCH_PAIR("eyeball 64 grey", EyeballOurs, EyeballPeer);

void AugustOurs(benchmark::State& state) {
  dz_test::NetworkScript& s = Script("regressor", {1, 1, 48, 48}, {dz_test::MakeBlob("o", {4, 6, 1, 1}, 5.f)});
  s.named = {dz_test::MakeBlob("data_a", {1, 1, 48, 48})};
  Pkg pkg({}, {"regressor"});
  vizov::august::August august;
  august.Init(&pkg.package);
  const cv_image_t image = Image();
  std::vector<vizov::august::august_box> boxes;
  for (int i = 0; i < 4; ++i) {
    vizov::august::august_box b;
    b.left = 100.f + 260 * i;
    b.top = 200;
    b.right = b.left + 200;
    b.bottom = 400;
    boxes.push_back(b);
  }
  // Boxes and image cache are set once before the loop, so the timing covers Track and not this
  // preparation.
  august.set_box_cache(boxes, true);
  august.update_image_cache(&image);
  std::vector<std::vector<float>> marks;
  for (auto _ : state) {
    benchmark::DoNotOptimize(august.Track(&image, &marks));
    s.inputs.clear();
  }
}
// OpenCV: the two 400 x 400 windows of each box (clipped to the frame) to 48 x 48.
void AugustPeer(benchmark::State& state) {
  const cv::Mat frame(kH, kW, CV_8UC1, Grey().data());
  std::vector<float> out(8 * 48 * 48);
  cv::Mat window, small;
  for (auto _ : state) {
    // Eight windows for four boxes: i % 4 visits each box twice, so window 5 is box 1 again, at
    // left = 260.
    for (int i = 0; i < 8; ++i) {
      const int left = std::max(0, 100 + 260 * (i % 4) - 100);
      // The 200-pixel box grown by 100 on each side. The widest left edge is 780, which leaves 500
      // columns, so the width stays 400 and the border below adds nothing. A box further right
      // would be cut here and filled up with zeros to 400 columns.
      const cv::Rect r(left, 100, std::min(400, kW - left), 400);
      cv::copyMakeBorder(frame(r), window, 0, 0, 0, 400 - r.width, cv::BORDER_CONSTANT, 0);
      cv::resize(window, small, cv::Size(48, 48), 0, 0, cv::INTER_LINEAR);
      cv::Mat dst(48, 48, CV_32F, out.data() + static_cast<size_t>(i) * 48 * 48);
      small.convertTo(dst, CV_32F, 1.0, -117.0);
    }
    benchmark::DoNotOptimize(out.data());
  }
}
DZ_BENCH_PAIR("August 4 boxes 48 grey", AugustOurs, AugustPeer);

void MeshOurs(benchmark::State& state) {
  Script("align", {1, 212, 1, 1}, {dz_test::MakeBlob("m", {1, 3, 1000, 1}, 0.5f)});
  Pkg pkg({{"param", nlohmann::json{{"faces", {{0, 1, 2}}}}.dump()}}, {"align"});
  vizov::FaceMesh mesh;
  mesh.Init(&pkg.package);
  Face face;
  // Detect gets the landmark record and no image, so no cropping is in this time. There is no
  // OpenCV counterpart, hence a single benchmark and not a pair.
  for (auto _ : state) {
    cv_landmarks_t out{};
    mesh.Detect(&face.record, &out);
    vizov::release_landmarks_record(out);
    dz_test::ScriptBook::Instance()["align"].inputs.clear();
  }
}
BENCHMARK(MeshOurs)->Name("FaceMesh 106 -> 1000 vertices, no network")->Unit(benchmark::kMicrosecond);

}  // namespace
