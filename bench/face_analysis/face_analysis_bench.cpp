// Face analysis kernels against their peers, one thread.
#include <cblas.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <numeric>
#include <opencv2/imgproc.hpp>
#include <random>
#include <thread>

#include "FeatureDatabase.h"
#include "HeadPose.h"
#include "Parallelizer.h"
#include "cv_common_face_analysis.h"
#include "dz_bench.h"
#include "feature_blob.h"
#include "model_package.h"
#include "scripted_network.h"
#include "verif_engine.h"

namespace {

namespace fb = vizov::feature;
constexpr int kSlots = 10000, kDim = 256, kTop = 5;

// A fixed seed makes the values repeat from run to run, so both sides of a pair, and later runs,
// see the same data.
std::vector<float> Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g;
  std::vector<float> v(n);
  for (float& x : v) x = g(rng);
  return v;
}

// Copies n raw floats, four bytes each, into a new blob. The caller owns the result and frees it
// with delete[] on unsigned char, as the Gallery constructor does.
cv_feature_header_t* Blob(const float* v, int n) {
  cv_feature_header_t* b = fb::NewBlob(n);
  b->flags = 1;
  std::memcpy(fb::Values(b), v, static_cast<size_t>(n) * 4);
  return b;
}

// Holds one random gallery in two forms. The database is given the raw blobs first; only
// afterwards is each blob normalised, copied into rows and freed. Row i therefore starts at float
// i * 256 and belongs to the i-th blob handed to AddFeatures.
struct Gallery {
  FeatureDatabase db;
  std::vector<float> rows;  // the same normalised rows for the peer
  cv_feature_header_t* query;
  Gallery() {
    const std::vector<float> all = Random(static_cast<size_t>(kSlots) * kDim, 1);
    std::vector<cv_feature_header_t*> blobs;
    for (int i = 0; i < kSlots; ++i) blobs.push_back(Blob(all.data() + static_cast<size_t>(i) * kDim, kDim));
    std::vector<int32_t> ids(kSlots);
    db.AddFeatures(blobs.data(), kSlots, ids.data());
    for (auto* b : blobs) {
      fb::Normalize(b);
      rows.insert(rows.end(), fb::Values(b), fb::Values(b) + kDim);
      delete[] reinterpret_cast<unsigned char*>(b);
    }
    const std::vector<float> q = Random(kDim, 2);
    query = Blob(q.data(), kDim);
  }
};

// Built on the first call and kept for the process, so both search cases use one gallery and one
// query.
Gallery& TheGallery() {
  static Gallery g;
  return g;
}

void SearchOurs(benchmark::State& state) {
  Gallery& g = TheGallery();
  int32_t ids[kTop], count = 0;
  float scores[kTop];
  for (auto _ : state) {
    g.db.Search(g.query, kTop, ids, scores, &count);
    benchmark::DoNotOptimize(scores);
  }
}

// Brute-force search: normalise the query, take its dot product with every row, then pick the best
// five. As the rows are unit length, each product is a cosine similarity.
void SearchPeer(benchmark::State& state) {
  Gallery& g = TheGallery();
  std::vector<float> q(fb::Values(g.query), fb::Values(g.query) + kDim), s(kSlots);
  std::vector<int> order(kSlots);
  for (auto _ : state) {
    // The copy leaves q as it was, so every iteration pays for the normalisation again.
    std::vector<float> qn(q);
    float n = 0.f;
    for (float x : qn) n += x * x;
    for (float& x : qn) x /= std::sqrt(n);
    // Row-major 10000 x 256 with a row stride of 256. The final factor 0 overwrites s, so scores
    // of the previous iteration do not add up.
    cblas_sgemv(CblasRowMajor, CblasNoTrans, kSlots, kDim, 1.f, g.rows.data(), kDim, qn.data(), 1, 0.f, s.data(), 1);
    std::iota(order.begin(), order.end(), 0);
    // Orders only the first five indices, highest score first; the other 9,995 stay in unspecified
    // order.
    std::partial_sort(order.begin(), order.begin() + kTop, order.end(),
                      [&](int a, int b) { return s[static_cast<size_t>(a)] > s[static_cast<size_t>(b)]; });
    benchmark::DoNotOptimize(order.data());
  }
}
DZ_BENCH_PAIR("Search 10000 x 256 top 5", SearchOurs, SearchPeer);

// The blobs are normalised before they are compressed, while pa and pb keep the raw floats. The
// plain dot thus yields a different number from the packed compare, but does the same 256
// multiply-adds whatever the values.
struct Pair {
  cv_feature_header_t* a;
  cv_feature_header_t* b;
  std::vector<float> pa, pb;
  Pair() {
    pa = Random(kDim, 3);
    pb = Random(kDim, 4);
    a = Blob(pa.data(), kDim);
    b = Blob(pb.data(), kDim);
    fb::Normalize(a);
    fb::Normalize(b);
    fb::Compress(a);
    fb::Compress(b);
  }
};

void CompareOurs(benchmark::State& state) {
  static Pair p;
  float score = 0.f;
  for (auto _ : state) {
    cv_common_feature_compare(p.a, p.b, &score);
    benchmark::DoNotOptimize(score);
  }
}

void ComparePeer(benchmark::State& state) {
  static Pair p;
  for (auto _ : state) {
    float s = 0.f;
    for (int i = 0; i < kDim; ++i) s += p.pa[static_cast<size_t>(i)] * p.pb[static_cast<size_t>(i)];
    benchmark::DoNotOptimize(s);
  }
}
DZ_BENCH_PAIR("packed compare 256 vs plain dot", CompareOurs, ComparePeer);

// bytes is declared before package, so it is destroyed after it and the memory passed to
// LoadFromMemory outlives the package.
struct Pkg {
  std::string bytes;
  ModelPackage package;
  Pkg(const std::vector<std::pair<std::string, std::string>>& customs, const std::vector<std::string>& nets) {
    bytes = dz_test::WriteDetectorPackage("M_Bench", customs, nets);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    package.LoadFromMemory(b, b + bytes.size());
    cv_common_model_set_net_options(&package, nullptr, dz_test::kScriptedBackend, nullptr);
  }
};

// Four 640 x 480 BGR face images in one record.
std::vector<uint8_t>& Faces() {
  // Filled once with a repeatable pattern, of which the cast keeps the low byte. One image takes
  // 640 * 480 * 3 = 921,600 bytes, so image k begins at k * 921,600.
  static std::vector<uint8_t> px = [] {
    std::vector<uint8_t> v(640 * 480 * 3 * 4);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
    return v;
  }();
  return px;
}

void CropsOurs(benchmark::State& state) {
  dz_test::RegisterScriptedNetwork();
  // The input shape matches final_size and channel in the parameters below, and is in the script
  // book before the engine is initialised.
  dz_test::ScriptBook::Instance()["a"].input_shape = {1, 3, 112, 112};
  Pkg p({{"param", R"({"net": [{"net_name": "a", "crop_size": 200, "crop_center_y_offset": 20,
                        "final_size": 112, "channel": 3}]})"}},
        {"a"});
  verif_engine::Engine engine;
  engine.Init(&p.package, nullptr, nullptr, 1);
  cv_image_t image{};
  image.data = Faces().data();
  image.pixel_format = CV_PIX_FMT_BGR888;
  image.width = 640;
  image.height = 480;
  // The four images lie back to back behind the single data pointer.
  image.number = 4;
  std::vector<verif_engine::Engine::Patch> patches;
  for (auto _ : state) {
    engine.CropPatches(&image, patches);
    benchmark::DoNotOptimize(patches.data());
  }
}

void CropsPeer(benchmark::State& state) {
  cv::Mat out(112, 112, CV_8UC3), f;
  for (auto _ : state) {
    for (int k = 0; k < 4; ++k) {
      cv::Mat img(480, 640, CV_8UC3, Faces().data() + static_cast<size_t>(k) * 640 * 480 * 3);
      // The same crop as the JSON above: the image centre (320, 240) moved down by 20 is (320,
      // 260), and taking off half of 200 gives the corner (220, 160).
      cv::resize(img(cv::Rect(220, 160, 200, 200)), out, cv::Size(112, 112), 0, 0, cv::INTER_LINEAR);
      // Maps bytes 0 to 255 onto about -1.6 to 1.6, as 255 * 0.012549019 is 3.2.
      out.convertTo(f, CV_32F, 0.012549019, -1.6);
      std::vector<cv::Mat> planes;
      cv::split(f, planes);
      benchmark::DoNotOptimize(planes.data());
    }
  }
}
DZ_BENCH_PAIR("engine crops 4 x 640x480 -> 112", CropsOurs, CropsPeer);

void PoseOurs(benchmark::State& state) {
  dz_test::RegisterScriptedNetwork();
  auto& s = dz_test::ScriptBook::Instance()["pose"];
  s.input_shape = {1, 212, 1, 1};
  s.runs = {{dz_test::MakeBlob("o", {1, 3, 1, 1})}};
  nlohmann::json mean = nlohmann::json::array();
  // Lays 106 points on a grid eleven wide with a step of 10. Integer division gives the row: point
  // 25 is column 3, row 2, so (30, 20).
  for (int i = 0; i < 106; ++i) mean.push_back({i % 11 * 10.0, i / 11 * 10.0});
  Pkg p({{"mean_pose", nlohmann::json{{"mean_pose", mean}}.dump()}}, {"pose"});
  doveded::Pose_106 pose;
  pose.Init(&p.package);
  std::vector<imgbase::Point2f> pts(106);
  // The same grid with other steps, plus a drift of 0.1 per point that keeps it from being a plain
  // scaled copy. Point 25 lands at (365.5, 238).
  for (int i = 0; i < 106; ++i) pts[i] = {300.f + i % 11 * 21.f + i * 0.1f, 200.f + i / 11 * 19.f};
  float out[3];
  for (auto _ : state) {
    // Estimate gets a fresh copy each time, so every iteration starts from the same landmarks.
    std::vector<imgbase::Point2f> copy(pts);
    pose.Estimate(copy, out);
    benchmark::DoNotOptimize(out);
  }
}

// The least-squares fit alone, by Eigen's QR: the floor of the pose step.
void PosePeer(benchmark::State& state) {
  // 212 rows are two for each of the 106 points. Factorisation and solve are both inside the timed
  // loop.
  Eigen::MatrixXf A = Eigen::MatrixXf::Random(212, 4);
  Eigen::VectorXf b = Eigen::VectorXf::Random(212);
  for (auto _ : state) {
    Eigen::VectorXf p = A.colPivHouseholderQr().solve(b);
    benchmark::DoNotOptimize(p.data());
  }
}
DZ_BENCH_PAIR("Pose_106 per face (network scripted)", PoseOurs, PosePeer);

void PoolOurs(benchmark::State& state) {
  // The pool is built before the loop, so creating its workers is not timed, whereas the peer
  // creates and joins its threads in every iteration.
  Parallelizer pool(16);
  Parallelizer::Job job;
  job.function = [](int, void*) {};
  for (auto _ : state) pool.run(job);
}

void PoolPeer(benchmark::State& state) {
  for (auto _ : state) {
    std::thread threads[16];
    for (auto& t : threads) t = std::thread([] {});
    // Each thread must be joined before the array goes out of scope; destroying a joinable
    // std::thread ends the process.
    for (auto& t : threads) t.join();
  }
}
DZ_BENCH_PAIR("empty job on 16 workers vs starting 16 threads", PoolOurs, PoolPeer);

}  // namespace
