// The effect plug-in's frame path. The I420 to RGBA conversion at 720p and
// 1080p against libyuv's I420ToABGR (the same byte order; speed only, the
// formulas differ). ProcessFrame at 720p with a face and the sepia filter
// against the detection and render calls it makes, run bare on the same
// frame: the difference is the delegate's own time (budget 5 ms).
#include <libyuv.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "fake_host_objects.h"
#include "frame_kit.h"
#include "glimmerix_extension_delegate.h"
#include "yuv420_to_rgba.h"

namespace {

struct Frame420 {
  int w, h;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> rgba;
  Frame420(int width, int height) : w(width), h(height) {
    bytes.resize(static_cast<size_t>(w) * h * 3 / 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    rgba.resize(static_cast<size_t>(w) * h * 4);
  }
  const uint8_t* y() const { return bytes.data(); }
  const uint8_t* u() const { return bytes.data() + static_cast<size_t>(w) * h; }
  const uint8_t* v() const { return u() + static_cast<size_t>(w) * h / 4; }
};

template <int W, int H>
void BM_convert_ours(benchmark::State& state) {
  Frame420 f(W, H);
  for (auto _ : state) {
    glimmerix::YUV420_To_RGBA(f.y(), f.u(), f.v(), f.rgba.data(), W, H);
    benchmark::DoNotOptimize(f.rgba.data());
  }
}

template <int W, int H>
void BM_convert_libyuv(benchmark::State& state) {
  Frame420 f(W, H);
  for (auto _ : state) {
    libyuv::I420ToABGR(f.y(), W, f.u(), W / 2, f.v(), W / 2, f.rgba.data(), W * 4, W, H);
    benchmark::DoNotOptimize(f.rgba.data());
  }
}

void BM_convert_ours_720p(benchmark::State& state) { BM_convert_ours<1280, 720>(state); }
void BM_convert_libyuv_720p(benchmark::State& state) { BM_convert_libyuv<1280, 720>(state); }
void BM_convert_ours_1080p(benchmark::State& state) { BM_convert_ours<1920, 1080>(state); }
void BM_convert_libyuv_1080p(benchmark::State& state) { BM_convert_libyuv<1920, 1080>(state); }
DZ_BENCH_PAIR("yuv420_to_rgba_1280x720", BM_convert_ours_720p, BM_convert_libyuv_720p);
DZ_BENCH_PAIR("yuv420_to_rgba_1920x1080", BM_convert_ours_1080p, BM_convert_libyuv_1080p);

// One delegate with a face frame, the converted face networks and the sepia
// style.
struct FaceFrame {
  host_fake::ExtensionControl control;
  vorna::rtc::extension::ExtensionContext context;
  glimmerix::GlimmerixExtensionDelegate delegate;
  std::vector<uint8_t> frame;
  std::string style;
  bool ok = false;
  du_zadero_effect_handle_t effect = nullptr;
  du_zadero_handle_t human = nullptr;

  FaceFrame() {
    const std::string models = std::string(DZ_REAL_MODELS_DIR) + "/face_video.model";
    if (access(models.c_str(), R_OK) != 0) return;
    const host_test::I420Frame photo = host_test::PhotoFrame(0, 0, 512, 512);
    if (photo.bytes.empty()) return;
    // The photograph scaled to 720 x 720 (nearest) in the middle of a grey
    // 1280 x 720 frame.
    frame.assign(1280 * 720 * 3 / 2, 128);
    for (int plane = 0; plane < 3; ++plane) {
      const int s = plane ? 2 : 1, W = 1280 / s, side = 720 / s, src_side = 512 / s, left = 280 / s;
      const uint8_t* src = photo.bytes.data() + (plane ? 512 * 512 + (plane - 1) * 256 * 256 : 0);
      uint8_t* dst = frame.data() + (plane ? 1280 * 720 + (plane - 1) * 640 * 360 : 0);
      for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
          dst[r * W + left + c] = src[(r * src_side / side) * src_side + c * src_side / side];
    }
    context.control = &control;
    delegate.OnCreate(&context);
    delegate.OnStart();
    style = host_test::WriteSepiaStyle();
    auto set = [&](const char* name, const std::string& json) {
      return delegate.SetProperty(name, json.c_str(), json.size() + 1);
    };
    ok = set("du_zadero_effect_create_handle", "{}") == 0 &&
         set("du_zadero_human_action_create",
             "{\"model_path\":\"" + models + "\",\"config\":65536}") == 0 &&
         set("du_zadero_effect_set_beauty", "{\"param\":501,\"path\":\"" + style + "\"}") == 0 &&
         set("du_zadero_effect_set_beauty_strength", "{\"param\":501,\"val\":1.0}") == 0;
    // The bare calls' own handles, configured alike.
    ok = ok && du_zadero_effect_create_handle(2, &effect) == 0 &&
         du_zadero_effect_set_beauty(effect, 501, style.c_str()) == 0 &&
         du_zadero_effect_set_beauty_strength(effect, 501, 1.0f) == 0 &&
         du_zadero_human_action_create(models.c_str(), 65536, &human) == 0;
  }
  ~FaceFrame() {
    du_zadero_effect_destroy_handle(effect);
    du_zadero_human_action_destroy(human);
    delegate.OnStop();
    std::remove(style.c_str());
  }
};

FaceFrame& Shared() {
  static FaceFrame* shared = new FaceFrame();  // GL objects outlive the run
  return *shared;
}

void BM_process_frame(benchmark::State& state) {
  FaceFrame& f = Shared();
  if (!f.ok) {
    state.SkipWithError("no converted face networks or no GL");
    return;
  }
  std::vector<uint8_t> work = f.frame;
  vorna::rtc::VideoFrameData data;
  data.pixels = {work.data(), work.size()};
  data.width = 1280;
  data.height = 720;
  // Programs, textures and the style's table are made by the first frames.
  for (int i = 0; i < 3; ++i) f.delegate.ProcessFrame(data);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(f.frame.begin(), f.frame.end(), work.begin());
    state.ResumeTiming();
    f.delegate.ProcessFrame(data);
  }
  // CPU time of the calling thread per frame as a share of 33 ms (llvmpipe
  // renders on its own threads: the wall time is the benchmark's Time).
  state.counters["cpu_share_of_33ms"] = benchmark::Counter(
      33e-3 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Detection and render alone, with the delegate's conversion left out.
void BM_detect_and_render(benchmark::State& state) {
  FaceFrame& f = Shared();
  if (!f.ok) {
    state.SkipWithError("no converted face networks or no GL");
    return;
  }
  std::vector<uint8_t> work = f.frame, rgba(1280 * 720 * 4);
  glimmerix::YUV420_To_RGBA(work.data(), work.data() + 1280 * 720, work.data() + 1280 * 720 * 5 / 4,
                            rgba.data(), 1280, 720);
  gx_image_t in_image{rgba.data(), GX_PIX_FMT_RGBA8888, 1280, 720, 1280 * 4, 0.0};
  gx_image_t out_image{work.data(), GX_PIX_FMT_YUV420P, 1280, 720, 1280, 0.0};
  int faces = 0;
  auto frame = [&] {
    du_zadero_human_action_t result{};
    du_zadero_human_action_detect(f.human, work.data(), GX_PIX_FMT_YUV420P, 1280, 720, 1280, 0, 1,
                                  &result);
    faces = result.face_count;
    if (faces < 1) return;
    gx_effect_render_in_param_t in{};
    in.p_human = &result;
    in.p_image = &in_image;
    gx_effect_render_out_param_t out{};
    out.p_image = &out_image;
    out.p_human = &result;
    du_zadero_effect_render(f.effect, &in, &out);
  };
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(f.frame.begin(), f.frame.end(), work.begin());
    state.ResumeTiming();
    frame();
  }
  state.counters["faces"] = faces;
}

}  // namespace

DZ_BENCH_PAIR("process_frame_1280x720", BM_process_frame, BM_detect_and_render);
