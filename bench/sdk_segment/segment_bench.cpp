// The segmentation engine against OpenCV counterparts:
//  - GenSeg::Process on 1280x720 BGR and NV21 frames, 257x257 network input,
//    320x180 maps, with a network that returns a fixed 65x65 map (so the time
//    is the engine's own), against cv::resize + per-channel normalisation +
//    resize of the map;
//  - GenSeg::PostProcess per mode at 320x180 against cv::blur of the maps;
//  - the CRF step (7 iterations, at most 20,000 selected nodes) against the
//    33 ms frame budget (printed as ours / 33 ms);
//  - the dedicated lattice paths against the general ones;
//  - resize_map_bilinear / _bicubic against cv::resize;
//  - the lattice as a joint Gaussian filter against ximgproc's amFilter.
#include <opencv2/imgproc.hpp>
#if DZ_HAVE_XIMGPROC
#include <opencv2/ximgproc.hpp>
#endif

#include <chrono>
#include <cstring>
#include <cmath>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "densecrf/permutohedral.h"
#include "dz_bench.h"
#include "segment/gen_seg.h"

namespace {

// Measures a whole GenSeg engine first, then the pieces it rests on: the lattice and the map
// resamplers. Engine() assembles an engine around a fake network, Record() wraps raw buffers as
// frames or maps, and Bytes(), SmoothImage() and Region() give repeatable content, so both sides
// of a pair see the same data. Benchmarks prepare their inputs before the timed loop, and the
// refinement ones must run Process or warm-up calls on the same engine before timing PostProcess.
// The registrations at the end put our function first and its reference second.
constexpr int kW = 1280, kH = 720, kMapW = 320, kMapH = 180;

// Ignores its input and hands back the same 65x65 map on every Run. The shapes it reports must
// stay in step with the width and height in Engine's document and with the size of out_.
class FixedNetwork : public protector::CaffeModel {
 public:
  FixedNetwork() : out_(std::array<int, 4>{1, 1, 65, 65}, sdk_cv::ELEM_F32,
                        protector::ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW) {
    float* d = static_cast<float*>(out_.data());
    // A disc of radius 20 around (32, 32): the centre gets 4, while (52, 32) lies at distance
    // exactly 20, fails the strict comparison and gets -4. The map thus holds both signs with one
    // closed edge.
    for (int y = 0; y < 65; ++y)
      for (int x = 0; x < 65; ++x) d[y * 65 + x] = std::hypot(x - 32.0f, y - 32.0f) < 20 ? 4.0f : -4.0f;
    // Same string as the output_name entry in Engine's document; rename both together.
    out_.name_ = "seg";
  }
  bool Init(const protector::EntryList&, const std::string&, int64_t, EngineConfig*) override { return true; }
  std::vector<protector::ShadowBlob> Run(const std::vector<protector::ShadowBlob>&, const char*,
                                         const char*, bool) override {
    // Building this one-element list is the only network cost left inside the Process timings.
    return {out_};
  }
  int GetInputCount() override { return 1; }
  int GetOutputCount() override { return 1; }
  protector::ShadowBlob GetBlobByName(const std::string&, bool) override { return out_; }
  // Three planes of 257x257, equal to the width and height that Engine parses.
  std::array<int, 4> GetInputShape(int) override { return {1, 3, 257, 257}; }
  std::array<int, 4> GetOutputShape(int) override { return {1, 1, 65, 65}; }
  // 65 * 65 = 4225, the product of the output shape above.
  int GetOutputElementCount() override { return 65 * 65; }

 private:
  protector::ShadowBlob out_;
};

// Fills the engine's fields directly instead of loading a model, so FixedNetwork::Init is not
// called here. ParseParam has to come first: the two [0] reads below need at least one entry in
// each list.
std::unique_ptr<GenSeg> Engine(uint32_t flags) {
  auto g = std::make_unique<GenSeg>();
  // For a 1280x720 frame, post_length 320 goes with the 320x180 map constants: 720 * 320 / 1280 =
  // 180. Changing it means changing kMapW and kMapH too, since the map buffers are sized from
  // them.
  std::istringstream doc(R"({"width": 257, "height": 257, "mean": [104, 117, 123],
      "data_scale": [0.017, 0.017, 0.017], "post_length": 320, "output_name": ["seg"]})");
  g->ParseParam(doc);
  g->m_net_params = g->m_net_params_list[0];
  g->m_seg_params = g->m_seg_params_list[0];
  // The engine's smart pointer takes ownership of the network, which is therefore freed with the
  // engine.
  g->m_cnn.reset(new FixedNetwork());
  g->m_flags = flags;
  return g;
}

// Noise cached per seed, which is also the slot index and so must be 0 to 7. The outer vector is
// never resized, so returned references stay valid. Asking for another size under a used seed
// refills that slot and can move its storage, breaking pointers taken earlier; here each seed goes
// with one size.
std::vector<unsigned char>& Bytes(size_t n, int seed) {
  static std::vector<std::vector<unsigned char>> store(8);
  auto& v = store[seed];
  if (v.size() != n) {
    std::mt19937 rng(seed);
    v.resize(n);
    // Keeps the low 8 bits of each draw. The generator starts from the seed, so a slot's content
    // is the same in every run.
    for (auto& b : v) b = static_cast<unsigned char>(rng());
  }
  return v;
}

// A camera-like BGR image: smooth gradients, a disc and mild noise.
std::vector<unsigned char> SmoothImage(int w, int h) {
  std::vector<unsigned char> v(static_cast<size_t>(w) * h * 3);
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The radius is a third of the height: for 320x180 the disc is centred at (160, 90) with
      // radius 60.
      const bool disc = std::hypot(x - w / 2.0, y - h / 2.0) < h / 3.0;
      for (int c = 0; c < 3; ++c) {
        // Inside the disc the channels are 180, 150 and 120. Outside, the last pixel of a 320x180
        // image gives 119 + 59 + 40 = 218 for channel 2.
        const int base = disc ? 180 - 30 * c : (x * 120 / w + y * 60 / h + 20 * c);
        // The noise runs from -3 to 3, so a base of 0 at the top left corner could go negative;
        // without the clamp it would wrap to a bright byte.
        v[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<unsigned char>(
            std::min(255, std::max(0, base + static_cast<int>(rng() % 7) - 3)));
      }
    }
  return v;
}

// Borrows the pixels, so the buffer must outlive the record. The stride is in bytes: 3840 for a
// 1280-wide BGR row, 1280 for a row of float map values 320 wide. Fields not set here stay zero.
cv_image_t Record(unsigned char* data, int format, int w, int h, int stride) {
  cv_image_t r{};
  r.data = data;
  r.pixel_format = format;
  r.width = w;
  r.height = h;
  r.stride = stride;
  return r;
}

void BM_process_bgr(benchmark::State& state) {
  auto g = Engine(0);
  // The pointer leads into the static store of Bytes, so it stays valid for the whole loop.
  cv_image_t f = Record(Bytes(kW * kH * 3, 1).data(), CV_PIX_FMT_BGR888, kW, kH, kW * 3);
  for (auto _ : state) benchmark::DoNotOptimize(g->Process(&f, nullptr, nullptr, nullptr));
}

void BM_process_nv21(benchmark::State& state) {
  auto g = Engine(SEG_FLAG_NV21_INPUT);
  // NV21 is a full-size luma plane followed by interleaved chroma of half the height, hence 3 / 2
  // bytes per pixel and a stride of one byte per pixel. The engine flag and the pixel format must
  // both say NV21.
  cv_image_t f = Record(Bytes(kW * kH * 3 / 2, 2).data(), CV_PIX_FMT_NV21, kW, kH, kW);
  for (auto _ : state) benchmark::DoNotOptimize(g->Process(&f, nullptr, nullptr, nullptr));
}

// The peer's pipeline: (colour conversion), resize to the network input,
// per-channel normalisation into planes, map resize to the output size.
void PeerPipeline(const cv::Mat& bgr, benchmark::State& state, bool nv21) {
  // This setting is global to the process and stays in force for later benchmarks.
  cv::setNumThreads(1);
  cv::Mat small, planes[3], conv, map(65, 65, CV_32F, cv::Scalar(1.0f)), out;
  for (auto _ : state) {
    const cv::Mat* src = &bgr;
    // In this case the argument named bgr is really a one-channel matrix of 1080 rows, which the
    // conversion turns into 720 rows of BGR.
    if (nv21) {
      cv::cvtColor(bgr, conv, cv::COLOR_YUV2BGR_NV21);
      src = &conv;
    }
    cv::resize(*src, small, cv::Size(257, 257), 0, 0, cv::INTER_LINEAR);
    cv::split(small, planes);
    // Computes v * 0.017 - 1.87, that is (v - 110) * 0.017: 110 becomes 0 and 255 becomes 2.465.
    // One mean serves all three channels, which costs the same arithmetic as the three separate
    // means in Engine's document.
    for (int c = 0; c < 3; ++c) planes[c].convertTo(planes[c], CV_32F, 0.017, -110 * 0.017);
    cv::resize(map, out, cv::Size(kMapW, kMapH), 0, 0, cv::INTER_LINEAR);
    benchmark::ClobberMemory();
  }
}

void BM_process_bgr_peer(benchmark::State& state) {
  PeerPipeline(cv::Mat(kH, kW, CV_8UC3, Bytes(kW * kH * 3, 1).data()), state, false);
}

void BM_process_nv21_peer(benchmark::State& state) {
  // 720 * 3 / 2 = 1080 rows of single bytes, the layout cvtColor expects for NV21.
  PeerPipeline(cv::Mat(kH * 3 / 2, kW, CV_8UC1, Bytes(kW * kH * 3 / 2, 2).data()), state, true);
}

// Temporal refinement per mode on the maps of one processed frame.
void PostProcessMode(benchmark::State& state, uint32_t mode) {
  // The mode is set before Process, so the frame and the refinement run under the same flags. The
  // blob from Process must hold at least as many bytes as pixels: 57,600 for byte maps and 230,400
  // for float maps.
  auto g = Engine(mode);
  cv_image_t f = Record(Bytes(kW * kH * 3, 1).data(), CV_PIX_FMT_BGR888, kW, kH, kW * 3);
  protector::ShadowBlob blob = g->Process(&f, nullptr, nullptr, nullptr);
  const bool bytes = (mode & SEG_FLAG_BYTE_OUTPUT) != 0;
  std::vector<unsigned char> pixels(static_cast<size_t>(kMapW) * kMapH * (bytes ? 1 : 4));
  cv_image_t map = Record(pixels.data(), bytes ? CV_PIX_FMT_GRAY8 : CV_PIX_FMT_GRAYF32, kMapW,
                          kMapH, kMapW * (bytes ? 1 : 4));
  cv_image_t* maps[1] = {&map};
  // A copy, so the shared store keeps its content whatever happens to the guide.
  std::vector<unsigned char> guide = Bytes(kMapW * kMapH * 3, 3);
  cv_image_t frame = Record(guide.data(), CV_PIX_FMT_BGR888, kMapW, kMapH, kMapW * 3);
  for (auto _ : state) {
    state.PauseTiming();
    // Every round starts from the same map values, whatever the last PostProcess left in pixels.
    // The engine itself is not renewed, so any history it keeps carries over from round to round.
    std::memcpy(pixels.data(), blob.data(), pixels.size());
    state.ResumeTiming();
    g->PostProcess(&frame, maps, 1, nullptr, nullptr);
  }
}

// This mode has the spatial flag alone, which makes it the baseline for the next three, each of
// which adds one temporal flag to it.
void BM_post_box_filter(benchmark::State& s) { PostProcessMode(s, SEG_FLAG_SPATIAL_FILTER); }
void BM_post_confidence(benchmark::State& s) { PostProcessMode(s, SEG_FLAG_CONFIDENCE_TEMPORAL | SEG_FLAG_SPATIAL_FILTER); }
void BM_post_guided(benchmark::State& s) { PostProcessMode(s, SEG_FLAG_GUIDED_TEMPORAL | SEG_FLAG_SPATIAL_FILTER); }
void BM_post_deflicker(benchmark::State& s) { PostProcessMode(s, SEG_FLAG_DEFLICKER | SEG_FLAG_SPATIAL_FILTER); }
// The one mode here that takes the one-byte-per-pixel branch of PostProcessMode, and it runs
// without the spatial flag.
void BM_post_bytes(benchmark::State& s) { PostProcessMode(s, SEG_FLAG_BYTE_OUTPUT); }

// Serves as reference for all five refinement modes, so their ratios read as multiples of one
// plain 3x3 blur and can be compared with each other.
void BM_post_peer_blur(benchmark::State& state) {
  cv::setNumThreads(1);
  cv::Mat m(kMapH, kMapW, CV_32F, cv::Scalar(0.5f)), out;
  for (auto _ : state) {
    cv::blur(m, out, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    benchmark::ClobberMemory();
  }
}

// The CRF step: node selection limited to 20,000 nodes, 7 rounds.
void BM_crf_step(benchmark::State& state) {
  auto g = Engine(SEG_FLAG_CRF);
  // Set after Engine() has returned, since its document carries none of these fields. The map has
  // 57,600 pixels, well above the node limit.
  g->m_crf_select_nodes = true;
  g->m_crf_band_low = 0.01f;
  g->m_crf_band_high = 0.99f;
  cv_image_t f = Record(Bytes(kW * kH * 3, 1).data(), CV_PIX_FMT_BGR888, kW, kH, kW * 3);
  protector::ShadowBlob blob = g->Process(&f, nullptr, nullptr, nullptr);
  std::vector<float> pixels(static_cast<size_t>(kMapW) * kMapH);
  cv_image_t map = Record(reinterpret_cast<unsigned char*>(pixels.data()), CV_PIX_FMT_GRAYF32,
                          kMapW, kMapH, kMapW * 4);
  cv_image_t* maps[1] = {&map};
  // Smooth content matters here: random colours would scatter the features over far more lattice
  // vertices than a camera picture does and inflate the time.
  std::vector<unsigned char> guide = SmoothImage(kMapW, kMapH);
  cv_image_t frame = Record(guide.data(), CV_PIX_FMT_BGR888, kMapW, kMapH, kMapW * 3);
  std::mt19937 rng(9);
  for (int i = 0; i < 3; ++i) {  // model on the second call, inference from the third
    for (float& v : pixels) v = std::uniform_real_distribution<float>(-1.5f, 1.5f)(rng);
    g->PostProcess(&frame, maps, 1, nullptr, nullptr);
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Fresh values each round, drawn outside the clock from the generator the warm-up began, so no
    // two rounds refine the same map.
    for (float& v : pixels) v = std::uniform_real_distribution<float>(-1.5f, 1.5f)(rng);
    state.ResumeTiming();
    g->PostProcess(&frame, maps, 1, nullptr, nullptr);
  }
}

// The frame budget as a benchmark of its own: ours / this = share of 33 ms.
void BM_frame_budget(benchmark::State& state) {
  for (auto _ : state) {
    // Spins instead of sleeping, because a sleeping thread uses hardly any CPU time and the
    // benchmark's CPU column would then show almost nothing. A step of 11 ms reads as a third of
    // the budget.
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(33000);
    while (std::chrono::steady_clock::now() < end) {
    }
  }
}

// The CRF's feature sets over two 200 x 100 frames of a camera-like image:
// D = 3 (x, y, t) and D = 6 (x / 60, y / 60, t / 0.5, colour / 15).
Eigen::MatrixXf LatticeFeatures(int D, int n) {
  // For n = 40000 this gives h = 100, so point 20000 is pixel 0 of the second frame. n should be a
  // multiple of 400, or the two frames do not come out whole.
  const int w = 200, h = n / 2 / w;
  // Both frames use this one image, so a pixel and its partner in the other frame differ in t
  // alone.
  const std::vector<unsigned char> img = SmoothImage(w, h);
  Eigen::MatrixXf f(D, n);
  for (int i = 0; i < n; ++i) {
    const int p = i % (w * h), t = i / (w * h);
    if (D == 3) {
      // Positions stay in pixels, and the second frame lies 1 / 0.7, about 1.43, away.
      f.col(i) << static_cast<float>(p % w), static_cast<float>(p / w), t / 0.7f;
    } else {
      // Taken for every D other than 3 and writes six values, so D has to be 6 here. Pixel x = 120
      // gives 2, the second frame sits at t = 2, and a colour of 150 gives 10.
      f.col(i) << (p % w) / 60.0f, (p / w) / 60.0f, t / 0.5f, img[p * 3] / 15.0f,
          img[p * 3 + 1] / 15.0f, img[p * 3 + 2] / 15.0f;
    }
  }
  return f;
}

void LatticeBuild(benchmark::State& state, bool general) {
  // D comes from the Arg of the registration; the features are made once, outside the clock.
  const Eigen::MatrixXf f = LatticeFeatures(static_cast<int>(state.range(0)), 40000);
  PermutohedralLattice l;
  for (auto _ : state) {
    if (general) l.buildGeneral(f);
    else l.build(f);
    benchmark::DoNotOptimize(l.vertexCount);
  }
}

void LatticeConvolve(benchmark::State& state, bool general) {
  const Eigen::MatrixXf f = LatticeFeatures(static_cast<int>(state.range(0)), 40000);
  PermutohedralLattice l;
  // Both variants filter on a lattice made by build, so the convolution is the only thing that
  // differs.
  l.build(f);
  // Two value rows per point; the v2 and 40000 in the registered names repeat these sizes by hand.
  const Eigen::MatrixXf q = Eigen::MatrixXf::Random(2, f.cols());
  Eigen::MatrixXf out;
  for (auto _ : state) {
    if (general) l.convolveGeneral(out, q, false);
    else l.convolve(out, q, false);
    benchmark::ClobberMemory();
  }
}

void BM_lattice_build(benchmark::State& s) { LatticeBuild(s, false); }
void BM_lattice_build_general(benchmark::State& s) { LatticeBuild(s, true); }
void BM_lattice_convolve(benchmark::State& s) { LatticeConvolve(s, false); }
void BM_lattice_convolve_general(benchmark::State& s) { LatticeConvolve(s, true); }

std::vector<float> Region(int w, int h) {
  std::vector<float> v(static_cast<size_t>(w) * h);
  // A sine of amplitude 5 with a period of about 628 samples, so it takes both signs and changes
  // slowly along a row.
  for (int i = 0; i < w * h; ++i) v[i] = std::sin(i * 0.01f) * 5;
  return v;
}

void Resample(benchmark::State& state, bool cubic) {
  std::vector<float> src = Region(65, 65), dst(kMapW * kMapH);
  for (auto _ : state) {
    (cubic ? resize_map_bicubic : resize_map_bilinear)(src.data(), 65, 65, dst.data(), kMapW, kMapH,
                                                        nullptr, kMapW, kMapH, kMapW, kMapH, nullptr);
    benchmark::ClobberMemory();
  }
}

void ResamplePeer(benchmark::State& state, bool cubic) {
  cv::setNumThreads(1);
  std::vector<float> src = Region(65, 65);
  // Wraps src without copying, so the vector must outlive s. The output d gets its buffer in the
  // first round and keeps it.
  cv::Mat s(65, 65, CV_32F, src.data()), d;
  for (auto _ : state) {
    cv::resize(s, d, cv::Size(kMapW, kMapH), 0, 0, cubic ? cv::INTER_CUBIC : cv::INTER_LINEAR);
    benchmark::ClobberMemory();
  }
}

void BM_resample_bilinear(benchmark::State& s) { Resample(s, false); }
void BM_resample_bilinear_cv(benchmark::State& s) { ResamplePeer(s, false); }
void BM_resample_bicubic(benchmark::State& s) { Resample(s, true); }
void BM_resample_bicubic_cv(benchmark::State& s) { ResamplePeer(s, true); }

#if DZ_HAVE_XIMGPROC
// A joint Gaussian filter of a 320x180 float map guided by a grey image:
// features (x / 8, y / 8, grey / 20) on the lattice, normalised.
void BM_joint_filter_lattice(benchmark::State& state) {
  const std::vector<unsigned char>& grey = Bytes(kMapW * kMapH, 4);
  std::vector<float> map = Region(kMapW, kMapH);
  for (auto _ : state) {
    // Features, lattice and convolution are all rebuilt inside the timed loop, since the amFilter
    // call also starts from the bare guide each time.
    Eigen::MatrixXf f(3, kMapW * kMapH);
    for (int i = 0; i < kMapW * kMapH; ++i) {
      // Dividing by 8 and 20 makes one feature unit equal 8 pixels or 20 grey levels: pixel 330 is
      // x = 10, y = 1 and gives 1.25 and 0.125.
      f(0, i) = (i % kMapW) / 8.0f;
      f(1, i) = (i / kMapW) / 8.0f;
      f(2, i) = grey[i] / 20.0f;
    }
    PermutohedralLattice l;
    l.build(f);
    Eigen::MatrixXf v(2, kMapW * kMapH);
    for (int i = 0; i < kMapW * kMapH; ++i) {
      v(0, i) = map[i];
      // The ones pass through the same filter as the map, so the second output row reflects the
      // total weight each pixel received.
      v(1, i) = 1.0f;
    }
    Eigen::MatrixXf out;
    l.convolve(out, v, false);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_joint_filter_am(benchmark::State& state) {
  cv::setNumThreads(1);
  cv::Mat grey(kMapH, kMapW, CV_8UC1, Bytes(kMapW * kMapH, 4).data()), joint;
  // The guide is scaled to [0, 1], so the range sigma below is 20 / 255 to match the 20 grey
  // levels of the lattice version; the spatial sigma stays 8 pixels.
  grey.convertTo(joint, CV_32F, 1.0 / 255);
  std::vector<float> map = Region(kMapW, kMapH);
  cv::Mat src(kMapH, kMapW, CV_32F, map.data()), dst;
  for (auto _ : state) {
    cv::ximgproc::amFilter(joint, src, dst, 8.0, 20.0 / 255, false);
    benchmark::ClobberMemory();
  }
}
#endif

}  // namespace

DZ_BENCH_PAIR("process_bgr_1280x720_257_to_320x180", BM_process_bgr, BM_process_bgr_peer);
DZ_BENCH_PAIR("process_nv21_1280x720_257_to_320x180", BM_process_nv21, BM_process_nv21_peer);
DZ_BENCH_PAIR("post_spatial_320x180_vs_blur", BM_post_box_filter, BM_post_peer_blur);
DZ_BENCH_PAIR("post_confidence_320x180_vs_blur", BM_post_confidence, BM_post_peer_blur);
DZ_BENCH_PAIR("post_guided_320x180_vs_blur", BM_post_guided, BM_post_peer_blur);
DZ_BENCH_PAIR("post_deflicker_320x180_vs_blur", BM_post_deflicker, BM_post_peer_blur);
DZ_BENCH_PAIR("post_bytes_320x180_vs_blur", BM_post_bytes, BM_post_peer_blur);
// The reference is the spinning wait, so this ratio is a share of the frame time and not a
// comparison of two algorithms.
DZ_BENCH_PAIR("crf_step_320x180_20000_nodes_vs_33ms", BM_crf_step, BM_frame_budget);
// Registered by hand because these functions need an Arg for D. The part of the name before the
// colon must be identical in the two lines of a pair, with ours and peer after it.
BENCHMARK(BM_lattice_build)->Name("lattice_build_d3_40000:ours")->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lattice_build_general)->Name("lattice_build_d3_40000:peer")->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lattice_build)->Name("lattice_build_d6_40000:ours")->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lattice_build_general)->Name("lattice_build_d6_40000:peer")->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lattice_convolve)->Name("lattice_convolve_d3_v2_40000:ours")->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lattice_convolve_general)->Name("lattice_convolve_d3_v2_40000:peer")->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lattice_convolve)->Name("lattice_convolve_d6_v2_40000:ours")->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lattice_convolve_general)->Name("lattice_convolve_d6_v2_40000:peer")->Arg(6)->Unit(benchmark::kMicrosecond);
DZ_BENCH_PAIR("resample_bilinear_65_to_320x180", BM_resample_bilinear, BM_resample_bilinear_cv);
DZ_BENCH_PAIR("resample_bicubic_65_to_320x180", BM_resample_bicubic, BM_resample_bicubic_cv);
#if DZ_HAVE_XIMGPROC
DZ_BENCH_PAIR("joint_filter_320x180_lattice_vs_amfilter", BM_joint_filter_lattice, BM_joint_filter_am);
#endif
