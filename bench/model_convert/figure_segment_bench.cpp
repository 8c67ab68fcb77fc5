// Figure segmentation of one 720p frame with the converted open
// person-segmentation network, one thread: the segmentation engine's whole
// frame (resize to 256 x 256, normalisation, network, map back to 1280 x 720,
// or to 320 x 180 as the human-action handle asks on video frames) against
// the 33 ms frame budget (the "peer" spins for 33 ms, so the ratio is the
// share of the budget).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "dz_bench.h"
#include "face_reference.h"
#include "model_package.h"
#include "segment/gen_seg.h"

namespace {

// With `map_side` 0 the maps come back at the frame's size (the package's
// own setting, image mode); the human-action handle asks for maps of at most
// 320 pixels on the longer side on video frames.
void FigureFrameWithMaps(benchmark::State& state, int map_side) {
  ModelPackage package;
  const std::string path = std::string(DZ_REAL_MODELS_DIR) + "/figure_segment.model";
  if (package.LoadFromFile(path.c_str()) != 0) {
    std::fprintf(stderr, "%s missing: run scripts/setup-deps.sh and build dz_real_models\n", path.c_str());
    std::abort();
  }
  GenSeg seg;
  if (!seg.Init(&package)) std::abort();
  // As the handle's set_param call leaves it.
  if (map_side > 0)
    for (GenSegPostParam& p : seg.m_seg_params_list) p.post_length = map_side;
  // The photograph scaled to the frame's height, centred on grey.
  const model_convert::RgbImage photo = model_convert::LoadPng(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png");
  std::vector<unsigned char> bgr(1280 * 720 * 3, 96);
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 720; ++x) {
      const unsigned char* p = &photo.rgb[(static_cast<size_t>(y * 512 / 720) * 512 + x * 512 / 720) * 3];
      unsigned char* o = &bgr[(static_cast<size_t>(y) * 1280 + 280 + x) * 3];
      o[0] = p[2], o[1] = p[1], o[2] = p[0];
    }
  cv_image_t frame{};
  frame.data = bgr.data();
  frame.pixel_format = CV_PIX_FMT_BGR888;
  frame.width = 1280;
  frame.height = 720;
  frame.stride = 1280 * 3;
  // One run outside the timing prepares the network.
  if (seg.Process(&frame, nullptr, nullptr, nullptr).count_ == 0) std::abort();
  // The fastest frame beside the mean: on a loaded machine other processes
  // only ever add time.
  double fastest = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(seg.Process(&frame, nullptr, nullptr, nullptr));
    fastest = std::min(fastest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["frame_budget_ms"] = 33.0;
  state.counters["fastest_ms"] = fastest;
}

void FigureFrame(benchmark::State& state) { FigureFrameWithMaps(state, 0); }
void FigureVideoFrame(benchmark::State& state) { FigureFrameWithMaps(state, 320); }

void FrameBudget(benchmark::State& state) {
  for (auto _ : state) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(33000);
    while (std::chrono::steady_clock::now() < end) {
    }
  }
}

}  // namespace

DZ_BENCH_PAIR("figure_segment/720p_frame_vs_33ms", FigureFrame, FrameBudget);
DZ_BENCH_PAIR("figure_segment/720p_video_frame_maps_320_vs_33ms", FigureVideoFrame, FrameBudget);
