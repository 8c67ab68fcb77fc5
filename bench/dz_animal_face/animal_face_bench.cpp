// Animal faces and the object-tracker interface:
// - the dog tracker's per-frame step with smoothing for 32 dogs (bar 0.5 ms);
// - the object-tracker interface on a 1280 x 720 NV21 frame, intervals 1
//   and 3 (bar 10 ms per frame);
// - border padding of the tracker's 320 x 180 frame against
//   cv::copyMakeBorder;
// - the animal-face handle on a 1280 x 720 NV21 frame (bar 33 ms): with a
//   "Cat" package of random-weight networks on the engine, and over scripted
//   tracking handles answering 1 and 4 cat faces (the handle's own cost).
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "CopyMakeBorder.h"
#include "animal_face/GXTrackerAnimal.h"
#include "cat_engine_package.h"
#include "du_zadero_animal_face.h"
#include "du_zadero_object_tracker.h"
#include "dz_bench.h"
#include "scripted_animals.h"

namespace {

// Blurs 8-bit noise with a 5 x 5 box, so neighbouring pixels are related instead of independent.
// The result is one plane of w * h bytes; callers that need NV21 pass 3/2 of the height to cover
// the chroma rows too.
std::vector<uint8_t> NoiseFrame(int w, int h) {
  cv::Mat m(h, w, CV_8UC1);
  cv::randu(m, 0, 255);
  cv::Mat blurred;
  cv::blur(m, blurred, cv::Size(5, 5));
  // The blur allocates its own output, so the rows are continuous and total() is the byte count of
  // this one-channel image.
  return std::vector<uint8_t>(blurred.data, blurred.data + blurred.total());
}

// Each target holds raw pointers into points, extra and extras. Those vectors get their final
// sizes before any pointer is taken and must not grow afterwards, or the tracker would read freed
// memory.
void BM_DogTrackImpl32(benchmark::State& state) {
  dovoradad::GXTrackerDog dog(0x10000);
  std::vector<std::vector<float>> points(32), extra(32);
  std::vector<cv_landmarks_extra_t> extras(32);
  std::vector<cv_target_t> targets(32);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> jitter(-0.5f, 0.5f);
  for (int i = 0; i < 32; ++i) {
    points[i].resize(3 * 102);
    extra[i].resize(3 * 80);
    for (int k = 0; k < 102; ++k) {
      // Faces sit on a grid of 8 columns and 4 rows, with three floats per landmark. Target 10 is
      // in column 2, row 1, so its first landmark is at (80, 90) and its last, k = 101, at (181,
      // 140.5).
      points[i][3 * k] = 40.0f * (i % 8) + k;
      points[i][3 * k + 1] = 90.0f * (i / 8) + 0.5f * k;
    }
    for (size_t k = 0; k < extra[i].size(); ++k) extra[i][k] = static_cast<float>(k % 17);
    extras[i].extra_points = extra[i].data();
    extras[i].extra_point_count = 80;
    extras[i].transform[0] = 1;
    targets[i].id = i;
    targets[i].landmarks.points = points[i].data();
    targets[i].landmarks.point_count = 102;
    targets[i].landmarks.extra = &extras[i];
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& p : points) {
      // The step of 3 moves only the x of each landmark. The offsets add up over the iterations,
      // so the tracker sees a slow random walk instead of a repeated input, and the paused timer
      // keeps the random numbers out of the result.
      for (size_t k = 0; k < p.size(); k += 3) p[k] += jitter(rng);
    }
    state.ResumeTiming();
    dog.trackImpl(nullptr, targets.data(), 32, 0);
    benchmark::DoNotOptimize(dog.results());
  }
}
BENCHMARK(BM_DogTrackImpl32)->Unit(benchmark::kMicrosecond);

void BM_ObjectTrackerNv21(benchmark::State& state) {
  const int interval = static_cast<int>(state.range(0));
  // 720 * 3 / 2 = 1080 rows of 1280 bytes: 720 rows of luma followed by 360 rows of interleaved
  // chroma.
  std::vector<uint8_t> frame = NoiseFrame(1280, 720 * 3 / 2);
  du_zadero_object_tracker_handle_t h = nullptr;
  du_zadero_object_tracker_create(&h);
  gx_rect_t target{600, 300, 700, 400};
  // The target is set once, before the timed loop, so only the tracking calls are measured. The
  // frame never changes, which means the target stands still.
  du_zadero_object_tracker_set_target(h, frame.data(), 3, 1280, 720, 1280, &target);
  du_zadero_object_tracker_set_track_interval(h, interval);
  for (auto _ : state) {
    gx_rect_t r;
    float score;
    du_zadero_object_tracker_track(h, frame.data(), 3, 1280, 720, 1280, &r, &score);
    benchmark::DoNotOptimize(r);
  }
  du_zadero_object_tracker_destroy(h);
}
// Real time makes the library report wall time and choose its iteration count from it, so work
// done on other threads is included.
BENCHMARK(BM_ObjectTrackerNv21)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct BorderInput {
  std::vector<uint8_t> grey = NoiseFrame(320, 180);
  // 14 pixels on each side of 320 x 180 give 348 x 208.
  std::vector<uint8_t> out = std::vector<uint8_t>(348 * 208);
};
// The noise image is made once and shared. Both cases copy it, so they read the same pixels but
// write to an output of their own.
const BorderInput& Border() {
  static BorderInput in;
  return in;
}

void BM_BorderOurs(benchmark::State& state) {
  BorderInput in = Border();
  imgbase::CImageRef<unsigned char> src(in.grey.data(), 320, 180);
  imgbase::CImageRef<unsigned char> dst(in.out.data(), 348, 208);
  for (auto _ : state) {
    imgbase::CopyMakeBorder(src, dst, 14, 14, 14, 14, 1);
    benchmark::DoNotOptimize(in.out.data());
  }
}

void BM_BorderPeer(benchmark::State& state) {
  BorderInput in = Border();
  const cv::Mat src(180, 320, CV_8UC1, in.grey.data());
  // The matrix wraps in.out and already has the size and type that the padding needs, so OpenCV
  // writes into it and does not allocate inside the loop.
  cv::Mat dst(208, 348, CV_8UC1, in.out.data());
  for (auto _ : state) {
    cv::copyMakeBorder(src, dst, 14, 14, 14, 14, cv::BORDER_REFLECT);
    benchmark::DoNotOptimize(dst.data);
  }
}
DZ_BENCH_PAIR("copy_make_border_320x180", BM_BorderOurs, BM_BorderPeer);

// Video mode with every step on the calling thread, cats only.
constexpr unsigned kBenchCallingThread = 0x10000;

// The package is only borrowed, so the caller's string has to live until this returns. A refused
// package ends the case before the loop; otherwise the handle is created once, and only the
// tracking calls are timed.
void TrackHandleFrames(benchmark::State& state, const std::string& package) {
  std::vector<uint8_t> frame = NoiseFrame(1280, 720 * 3 / 2);
  du_zadero_animal_face_handle_t handle = nullptr;
  if (du_zadero_tracker_animal_face_create_from_buffer(
          reinterpret_cast<const unsigned char*>(package.data()), static_cast<int>(package.size()),
          kBenchCallingThread, &handle) != 0) {
    state.SkipWithError("the handle refused the package");
    return;
  }
  int faces = 0, code = 0;
  for (auto _ : state) {
    gx_animal_face_t* out = nullptr;
    code = du_zadero_tracker_animal_face_track(handle, frame.data(), GX_PIX_FMT_NV21, 1280, 720,
                                               1280, GX_CLOCKWISE_ROTATE_0, GX_DETECT_CAT_FACE,
                                               &out, &faces);
    benchmark::DoNotOptimize(out);
  }
  // Both counters show the last frame only. A nonzero code does not stop the case, so look at it
  // before trusting the time.
  state.counters["faces"] = faces;
  state.counters["code"] = code;
  du_zadero_tracker_animal_face_destroy(handle);
}

void BM_AnimalHandleRandomWeights(benchmark::State& state) {
  TrackHandleFrames(state, animaltest::RandomCatPackage());
}
BENCHMARK(BM_AnimalHandleRandomWeights)
    ->Name("animal handle 720p NV21, random-weight Cat package (bar 33 ms)")
    ->Unit(benchmark::kMillisecond);

// The scripted world stays in scope until TrackHandleFrames has destroyed its handle.
void BM_AnimalHandleScripted(benchmark::State& state) {
  animaltest::ScriptedAnimals world;
  // Faces stand side by side, 200 pixels wide and 300 apart, with ids from 1. The fourth spans x =
  // 940 to 1140, still inside the 1280-pixel frame.
  for (int i = 0; i < state.range(0); ++i)
    world.scene["cat"].push_back({i + 1, 0.9f, {40 + 300 * i, 200, 240 + 300 * i, 400}, 18});
  TrackHandleFrames(state, animaltest::AnimalPackage("M_Cat_Face", "catface", 3, 1, 0));
}
BENCHMARK(BM_AnimalHandleScripted)
    ->Name("animal handle 720p NV21, scripted tracking (faces; bar 33 ms)")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
