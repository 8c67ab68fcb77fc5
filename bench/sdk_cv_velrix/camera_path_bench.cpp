// The camera-path operations through the image-operation interface, once on
// the fast engine (ours) and once on the portable engine (peer), selected by
// the context's engine override; and the adapter's own cost on 8 x 8 images
// (the interface on the fast engine against the bare library call).
#include <cstring>
#include <functional>
#include <random>

#include "DeviceContext/Context.h"
#include "ImageAPI/ImageAPI.h"
#include "dz_bench.h"
#include "image_engine/ImageEngine.h"
#include "velrix_color_basic.h"

namespace {

using namespace sdk_cv;

IMat Noise(int rows, int cols, PixelFormat format) {
  IMat m(DEV_CPU, 1, rows, cols, format);
  std::mt19937 gen(5);
  for (int k = 0; k < m.Steps()[0]; ++k) m.ImageData(0)[k] = static_cast<uint8_t>(gen());
  return m;
}

void Force(const ImageEngine* e) {
  Context& c = GetDefaultContext();
  c.engine_resize = c.engine_rotate = c.engine_cvt = c.engine_warp_affine = e;
}

// Times `op` with every operation sent to `engine`.
void Run(benchmark::State& state, const ImageEngine* engine, const std::function<void()>& op) {
  Force(engine);
  for (auto _ : state) {
    op();
    benchmark::ClobberMemory();
  }
  Force(nullptr);
}

const ImageEngine* Fast() { return velrix_cpu_engine(); }
const ImageEngine* Portable() { return internal_cpu_engine(); }

struct Frames {
  IMat nv21 = Noise(720, 1280, PIX_FMT_NV21);
  IMat rgba = Noise(720, 1280, PIX_FMT_RGBA);
  IMat bgra = Noise(720, 1280, PIX_FMT_BGRA);
  IMat bgr_out{DEV_CPU, 1, 720, 1280, PIX_FMT_BGR24};
  IMat bgra_out{DEV_CPU, 1, 720, 1280, PIX_FMT_BGRA};
  IMat rgba_out{DEV_CPU, 1, 720, 1280, PIX_FMT_RGBA};
  IMat nv21_out{DEV_CPU, 1, 720, 1280, PIX_FMT_NV21};
  IMat small_rgba{DEV_CPU, 1, 180, 320, PIX_FMT_RGBA};
  IMat small_nv21{DEV_CPU, 1, 180, 320, PIX_FMT_NV21};
  IMat turned_rgba{DEV_CPU, 1, 1280, 720, PIX_FMT_RGBA};
  IMat turned_nv21{DEV_CPU, 1, 1280, 720, PIX_FMT_NV21};
  IMat patch{DEV_CPU, 1, 112, 112, PIX_FMT_RGBA};
  IMat tiny_in = Noise(8, 8, PIX_FMT_BGR24);
  IMat tiny_out{DEV_CPU, 1, 8, 8, PIX_FMT_RGB24};
};

Frames& F() {
  static Frames frames;
  return frames;
}

Matx33f PatchMatrix() {
  // A face-sized square of the frame, slightly turned, onto 112 x 112.
  Matx33f m;
  const float v[9] = {2.9f, -0.5f, 500.f, 0.5f, 2.9f, 200.f, 0.f, 0.f, 1.f};
  for (int i = 0; i < 9; ++i) m.val[i] = v[i];
  return m;
}

#define ENGINE_PAIR(name, body)                                             \
  void BM_##name##_fast(benchmark::State& s) { Run(s, Fast(), [] { body; }); } \
  void BM_##name##_portable(benchmark::State& s) { Run(s, Portable(), [] { body; }); }

ENGINE_PAIR(nv21_to_bgr, CvtColor(F().nv21, F().bgr_out))
// The portable engine has no NV21 -> RGBA; its BGRA path does the same work.
void BM_nv21_to_rgba_fast(benchmark::State& s) {
  Run(s, Fast(), [] { CvtColor(F().nv21, F().rgba_out); });
}
void BM_nv21_to_bgra_portable(benchmark::State& s) {
  Run(s, Portable(), [] { CvtColor(F().nv21, F().bgra_out); });
}
// Likewise RGBA -> NV21 against the portable BGRA -> NV21.
void BM_rgba_to_nv21_fast(benchmark::State& s) {
  Run(s, Fast(), [] { CvtColor(F().rgba, F().nv21_out); });
}
void BM_bgra_to_nv21_portable(benchmark::State& s) {
  Run(s, Portable(), [] { CvtColor(F().bgra, F().nv21_out); });
}
ENGINE_PAIR(resize_rgba_720p_to_180p, Resize(F().rgba, F().small_rgba, INTERP_BILINEAR))
ENGINE_PAIR(resize_nv21_720p_to_180p, Resize(F().nv21, F().small_nv21, INTERP_BILINEAR))
ENGINE_PAIR(resize_area_rgba_720p_to_180p, Resize(F().rgba, F().small_rgba, INTERP_AREA))
ENGINE_PAIR(rotate90_rgba_720p, Rotate(F().rgba, 90, F().turned_rgba))
ENGINE_PAIR(rotate90_nv21_720p, Rotate(F().nv21, 90, F().turned_nv21))
ENGINE_PAIR(warp_rgba_to_112, WarpAffine(F().rgba, PatchMatrix(), F().patch, INTERP_BILINEAR,
                                         BORDER_CONSTANT, Vec4d{}))

// Adapter cost: the whole interface on the fast engine against the bare
// library call on hand-made headers, 8 x 8 pixels.
void BM_adapter_8x8_interface(benchmark::State& s) {
  Run(s, Fast(), [] { CvtColor(F().tiny_in, F().tiny_out); });
}
void BM_adapter_8x8_library(benchmark::State& s) {
  FastImageMat src = velrix_mat_u8(3, 8, 8, 0, F().tiny_in.ImageData(0));
  FastImageMat dst = velrix_mat_u8(3, 8, 8, 0, F().tiny_out.ImageData(0));
  for (auto _ : s) {
    benchmark::DoNotOptimize(velrix_swap_rb_c3(&src, &dst));
    benchmark::ClobberMemory();
  }
}

}  // namespace

DZ_BENCH_PAIR("nv21_to_bgr24_720p", BM_nv21_to_bgr_fast, BM_nv21_to_bgr_portable);
DZ_BENCH_PAIR("nv21_to_rgba_720p", BM_nv21_to_rgba_fast, BM_nv21_to_bgra_portable);
DZ_BENCH_PAIR("rgba_to_nv21_720p", BM_rgba_to_nv21_fast, BM_bgra_to_nv21_portable);
DZ_BENCH_PAIR("resize_rgba_720p_to_320x180", BM_resize_rgba_720p_to_180p_fast,
              BM_resize_rgba_720p_to_180p_portable);
DZ_BENCH_PAIR("resize_nv21_720p_to_320x180", BM_resize_nv21_720p_to_180p_fast,
              BM_resize_nv21_720p_to_180p_portable);
DZ_BENCH_PAIR("resize_area_rgba_720p_to_320x180", BM_resize_area_rgba_720p_to_180p_fast,
              BM_resize_area_rgba_720p_to_180p_portable);
DZ_BENCH_PAIR("rotate90_rgba_720p", BM_rotate90_rgba_720p_fast, BM_rotate90_rgba_720p_portable);
DZ_BENCH_PAIR("rotate90_nv21_720p", BM_rotate90_nv21_720p_fast, BM_rotate90_nv21_720p_portable);
DZ_BENCH_PAIR("warp_affine_rgba_to_112x112", BM_warp_rgba_to_112_fast,
              BM_warp_rgba_to_112_portable);
DZ_BENCH_PAIR("adapter_overhead_8x8_bgr_to_rgb", BM_adapter_8x8_interface,
              BM_adapter_8x8_library);
