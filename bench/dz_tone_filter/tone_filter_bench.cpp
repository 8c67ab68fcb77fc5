// tone_map_process at 720p BGR with 1 and 4 threads against OpenCV (space 0:
// cv::LUT; space 1: cvtColor to YCrCb, LUT, back); space 5 (N 33) alone, no
// three-dimensional table peer being installed. The GL buffer path against
// a bare texture upload plus glReadPixels, and the texture path's CPU time.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <ctime>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "du_zadero_gl_filter.h"
#include "gl/eagl_context.h"
#include "gl/gl_headers.h"
#include "tone_filter/tone_map.h"
#include "tone_kit.h"

namespace {

constexpr int kW = 1280, kH = 720;

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> f(static_cast<size_t>(kW) * kH * 3);
  // The i * 7 part alone would repeat every 256 bytes; i / 4099 shifts the pattern by one every
  // 4099 bytes. At i = 4099 the sum is 28694, which the cast wraps to 22.
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 7 + i / 4099);
  return f;
}

// The caller owns the returned style and releases it with tone_map_destroy, as Ours does after its
// loop.
dovoradad::ToneMapStyle* Load(const std::string& bytes) {
  dovoradad::ToneMapStyle* style = nullptr;
  dovoradad::tone_map_create_from_buffer(&style, reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size());
  return style;
}

void Ours(benchmark::State& state, const std::string& styleBytes, int threads) {
  dovoradad::ToneMapStyle* style = Load(styleBytes);
  // Separate input and output buffers mean each iteration maps the same source pixels and not the
  // result of the one before.
  std::vector<uint8_t> in = Frame(), out(in.size());
  gx_image_t a{in.data(), GX_PIX_FMT_BGR888, kW, kH, kW * 3, 0.0};
  gx_image_t b{out.data(), GX_PIX_FMT_BGR888, kW, kH, kW * 3, 0.0};
  for (auto _ : state) {
    if (dovoradad::tone_map_process(style, &a, &b, threads, 0.8f) != 0)
      state.SkipWithError("tone_map_process failed");
    // Marks memory as observed, so the compiler cannot drop writes to an output that nothing
    // reads.
    benchmark::ClobberMemory();
  }
  dovoradad::tone_map_destroy(&style);
}

void PeerLut(benchmark::State& state, bool ycrcb, int threads) {
  // For OpenCV a count of 0 turns threading off and runs on the calling thread. The setting is
  // process-wide, so each peer run makes it again and does not inherit the count left by another.
  cv::setNumThreads(threads == 1 ? 0 : threads);
  std::vector<uint8_t> frame = Frame();
  cv::Mat in(kH, kW, CV_8UC3, frame.data()), mid, out;
  const std::vector<uint8_t> table = tone_kit::Table1d(ycrcb ? 1 : 0, true);
  // The Mat only wraps the table's memory, so table has to outlive it; the const_cast is there
  // because the constructor takes a mutable pointer, while cv::LUT just reads its table. One row
  // of 256 three-channel entries gives each channel its own curve and needs 768 bytes.
  cv::Mat lut(1, 256, CV_8UC3, const_cast<uint8_t*>(table.data()));
  for (auto _ : state) {
    if (ycrcb) {
      cv::cvtColor(in, mid, cv::COLOR_BGR2YCrCb);
      // The lookup runs in place on mid. Both mid and out get their storage on the first pass and
      // keep it afterwards, as size and type do not change.
      cv::LUT(mid, lut, mid);
      cv::cvtColor(mid, out, cv::COLOR_YCrCb2BGR);
    } else {
      cv::LUT(in, lut, out);
    }
    benchmark::ClobberMemory();
  }
}

// The pair macro is given plain functions of the state, so these wrappers bind the style and
// thread count. The style bytes are a temporary that lives until Ours returns, long enough for its
// const reference.
void BM_space0_t1_ours(benchmark::State& s) { Ours(s, tone_kit::Style1d(0, true), 1); }
void BM_space0_t1_peer(benchmark::State& s) { PeerLut(s, false, 1); }
void BM_space0_t4_ours(benchmark::State& s) { Ours(s, tone_kit::Style1d(0, true), 4); }
void BM_space0_t4_peer(benchmark::State& s) { PeerLut(s, false, 4); }
void BM_space1_t1_ours(benchmark::State& s) { Ours(s, tone_kit::Style1d(1, true), 1); }
void BM_space1_t1_peer(benchmark::State& s) { PeerLut(s, true, 1); }
void BM_space1_t4_ours(benchmark::State& s) { Ours(s, tone_kit::Style1d(1, true), 4); }
void BM_space1_t4_peer(benchmark::State& s) { PeerLut(s, true, 4); }
void BM_space5_t1(benchmark::State& s) { Ours(s, tone_kit::Style3d(33, true), 1); }
void BM_space5_t4(benchmark::State& s) { Ours(s, tone_kit::Style3d(33, true), 4); }

// Each pair uses the same thread count on both sides, so the ratio compares the implementations
// and not the parallelism.
DZ_BENCH_PAIR("tone_map_space0_720p_1thread", BM_space0_t1_ours, BM_space0_t1_peer);
DZ_BENCH_PAIR("tone_map_space0_720p_4threads", BM_space0_t4_ours, BM_space0_t4_peer);
DZ_BENCH_PAIR("tone_map_space1_720p_1thread", BM_space1_t1_ours, BM_space1_t1_peer);
DZ_BENCH_PAIR("tone_map_space1_720p_4threads", BM_space1_t4_ours, BM_space1_t4_peer);
BENCHMARK(BM_space5_t1)->Name("tone_map_space5_N33_720p_1thread")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_space5_t4)->Name("tone_map_space5_N33_720p_4threads")->Unit(benchmark::kMicrosecond);

// The static context is made on the first call and kept for the rest of the process. GL benchmarks
// call this before touching any GL object, and state they leave bound is seen by the next one.
bool MakeContextCurrent() {
  static dovoradad::EaglContext context(3);
  return context.makeCurrent();
}

void BM_buffer_ours(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  du_zadero_gl_filter_handle_t h = nullptr;
  du_zadero_gl_filter_create(&h);
  const std::string style = tone_kit::Style1d(0, true);
  // The style is set once before the loop, so parsing it is not part of the per-frame time.
  du_zadero_gl_filter_set_style_from_buffer(h, reinterpret_cast<const unsigned char*>(style.data()),
                                            static_cast<unsigned>(style.size()));
  std::vector<uint8_t> in(static_cast<size_t>(kW) * kH * 4, 90), out(in.size());
  for (auto _ : state) {
    du_zadero_gl_filter_process_buffer(h, in.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4,
                                       out.data(), GX_PIX_FMT_RGBA8888);
    benchmark::ClobberMemory();
  }
  du_zadero_gl_filter_destroy(h);
}

// The lower bound for a path that takes and returns CPU buffers: the texture is the framebuffer's
// colour attachment, so the read returns the texels just uploaded with no draw between.
void BM_buffer_peer(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  std::vector<uint8_t> in(static_cast<size_t>(kW) * kH * 4, 90), out(in.size());
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Storage is allocated once here, and the loop replaces its contents with glTexSubImage2D so
  // that allocation stays out of the timing.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  for (auto _ : state) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, in.data());
    // Reading into client memory has to wait for the pixels, so the loop needs no glFinish.
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    benchmark::ClobberMemory();
  }
  // The context is shared with the other GL benchmarks, so the default framebuffer is bound again
  // before they run.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

DZ_BENCH_PAIR("gl_filter_process_buffer_720p", BM_buffer_ours, BM_buffer_peer);

// CPU time of the calling thread per process_texture call (the draw itself
// is queued; llvmpipe rasterises on its own threads only at the flush).
void BM_texture_cpu(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  du_zadero_gl_filter_handle_t h = nullptr;
  du_zadero_gl_filter_create(&h);
  const std::string style = tone_kit::Style1d(0, true);
  du_zadero_gl_filter_set_style_from_buffer(h, reinterpret_cast<const unsigned char*>(style.data()),
                                            static_cast<unsigned>(style.size()));
  GLuint textures[2];
  // Texture 0 is the source and texture 1 the target; null data reserves their storage without
  // uploading pixels.
  glGenTextures(2, textures);
  for (GLuint t : textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  for (auto _ : state) {
    timespec a{}, b{};
    // This clock runs only while the calling thread executes, so time spent blocked or on the
    // driver's other threads is not counted.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    du_zadero_gl_filter_process_texture(h, textures[0], kW, kH, textures[1]);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    // Seconds and nanoseconds are subtracted apart, and a negative nanosecond part corrects
    // itself: from 1 s 999999900 ns to 2 s 100 ns gives 1 - 0.9999998 = 0.0000002 s.
    state.SetIterationTime((b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9);
    // Drains the queue after the clock has stopped, so the drawing is left out of the figure and
    // cannot pile up into the next call.
    glFinish();
  }
  glDeleteTextures(2, textures);
  du_zadero_gl_filter_destroy(h);
}
// UseManualTime makes the benchmark report the values from SetIterationTime; otherwise the wall
// time, glFinish included, would be used.
BENCHMARK(BM_texture_cpu)->Name("gl_filter_process_texture_720p_cpu")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
