// The effect handle's frame at 1280x720 (calling-thread CPU time per frame
// from CLOCK_THREAD_CPUTIME_ID, no glFinish inside the loop; draws per frame
// counted by wrapping glDrawArrays):
// - copy path: a frame with no effect, texture in and out (bar: 1 ms);
// - four pass-through units through the unit chain against the same four
//   copies made directly (the chain's own cost; bar: 2 ms beyond the units);
// - an RGBA pixel buffer in and out against a bare texture upload and
//   glReadPixels (bar: ratio 1.2);
// - the makeup dark-pixel ratio of a 720 x 1280 RGBA frame against OpenCV's
//   resize to 90 x 160 and the same count (bar: 1 ms).
#include <time.h>

#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "du_zadero_effect.h"
#include "dz_bench.h"
#include "effect/handle/effect_render_units.h"
#include "effect/sticker_api/makeup_prepare.h"
#include "effect_handle_kit.h"
#include "gl/eagl_context.h"
#include "gl/gl_helpers.h"

extern "C" void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
// Only ever counts up; FrameCounters subtracts the value it saw at its start, so no benchmark has
// to reset it.
static long g_frameDraws = 0;
// Takes the place of glDrawArrays through the linker's wrap option, then forwards to the GL
// function by its __real_ name.
extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  ++g_frameDraws;
  __real_glDrawArrays(mode, first, count);
}

namespace {

using namespace dovoradad::ar::effect;

constexpr int kW = 1280, kH = 720;

bool FrameContextCurrent() {
  // Created on the first call and shared by the benchmarks that draw; each of them calls this
  // before making any GL object.
  static dovoradad::EaglContext context(3);
  return context.makeCurrent();
}

// CPU time of the calling thread only, so time spent asleep or on other threads is left out. 2 s
// and 500000000 ns give 2000 + 500 = 2500 ms.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Per-frame counters: thread CPU milliseconds and draws.
class FrameCounters {
 public:
  // The start values are taken on construction, so the object has to be created after the setup
  // and right before the loop, or the setup is charged to the frames.
  FrameCounters() : cpu_(ThreadCpuMs()), draws_(g_frameDraws) {}
  void finish(benchmark::State& state) {
    const double frames = static_cast<double>(state.iterations());
    // Without a completed iteration there is nothing to divide by, so no counters are set.
    if (frames <= 0) return;
    state.counters["thread_cpu_ms_per_frame"] = (ThreadCpuMs() - cpu_) / frames;
    state.counters["draws_per_frame"] = static_cast<double>(g_frameDraws - draws_) / frames;
  }

 private:
  double cpu_;
  long draws_;
};

struct Handle {
  // Declared before the handle, so the doubles are in place when the handle is created and are
  // released only after the destructor has destroyed it.
  dz_test::ScopedEngineDoubles doubles;
  du_zadero_effect_handle_t handle = nullptr;
  Handle() { du_zadero_effect_create_handle(0, &handle); }
  ~Handle() { du_zadero_effect_destroy_handle(handle); }
};

void BM_copyPath(benchmark::State& state) {
  if (!FrameContextCurrent()) return state.SkipWithError("no GL context");
  Handle h;
  dovoradad::GXGLTexture in, out;
  in.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, nullptr);
  out.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, nullptr);
  gx_effect_texture_t src{in.m_textureId, kW, kH, 0}, dst{out.m_textureId, kW, kH, 0};
  gx_effect_render_in_param_t input{};
  input.p_tex = &src;
  gx_effect_render_out_param_t output{};
  output.p_tex = &dst;
  FrameCounters counters;
  for (auto _ : state) benchmark::DoNotOptimize(du_zadero_effect_render(h.handle, &input, &output));
  counters.finish(state);
  // Comes after the counters are read, so waiting for the queued GL work is not counted as frame
  // cost, yet that work is finished before the textures are released.
  glFinish();
}
BENCHMARK(BM_copyPath)->Unit(benchmark::kMicrosecond);

// The smallest useful unit: one texture copy at the fixed frame size, taking only the texture ids
// from its parameters. The copier is borrowed and must outlive the unit; in the chain benchmark it
// belongs to UnitTextures, which is declared before the unit list.
class CopyUnit : public GXRenderUnit {
 public:
  explicit CopyUnit(dovoradad::GXTextureCopier* copier) : copier_(copier) {}
  int kind() const override { return 99; }
  int process(const gx_effect_render_in_param_t& in, const gx_effect_render_out_param_t& out,
              const std::shared_ptr<GXExtraInfo>&) override {
    return copier_->copy(in.p_tex->id, kW, kH, out.p_tex->id);
  }

 private:
  dovoradad::GXTextureCopier* copier_;
};

// Gives both sides of the comparison the same three textures and one copier, so the difference
// between them is the chain's own work.
struct UnitTextures {
  dovoradad::GXGLTexture source, destination, pingPong;
  dovoradad::GXTextureCopier copier;
  UnitTextures() {
    source.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, nullptr);
    destination.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, nullptr);
    pingPong.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, nullptr);
  }
};

void BM_fourUnitsChain(benchmark::State& state) {
  if (!FrameContextCurrent()) return state.SkipWithError("no GL context");
  UnitTextures t;
  GXRenderUnitList units;
  for (int i = 0; i < 4; ++i) units.push_back(std::make_shared<CopyUnit>(&t.copier));
  FrameCounters counters;
  for (auto _ : state) {
    // The descriptors and the chain are built again in each pass, so each frame starts from the
    // same source and destination whatever the previous run did to them. This small cost counts
    // towards the chain.
    gx_effect_texture_t src{t.source.m_textureId, kW, kH, 0};
    gx_effect_texture_t dst{t.destination.m_textureId, kW, kH, 0};
    gx_effect_render_in_param_t in{};
    in.p_tex = &src;
    gx_effect_render_out_param_t out{};
    out.p_tex = &dst;
    GXRenderUnitChain chain{&in, &out, t.destination.m_textureId, false, &t.pingPong, &t.copier};
    benchmark::DoNotOptimize(RunRenderUnits(units, chain, nullptr));
  }
  counters.finish(state);
  glFinish();
}

void BM_fourUnitsDirect(benchmark::State& state) {
  if (!FrameContextCurrent()) return state.SkipWithError("no GL context");
  UnitTextures t;
  FrameCounters counters;
  for (auto _ : state) {
    const GLuint a = t.source.m_textureId, b = t.pingPong.m_textureId,
                 c = t.destination.m_textureId;
    // The path is a to b, b to c, c to b, b to c: four copies, no copy reading the texture it
    // writes, and the last one ending in the destination.
    t.copier.copy(a, kW, kH, b);
    t.copier.copy(b, kW, kH, c);
    t.copier.copy(c, kW, kH, b);
    benchmark::DoNotOptimize(t.copier.copy(b, kW, kH, c));
  }
  counters.finish(state);
  glFinish();
}
DZ_BENCH_PAIR("effect_frame/four_units", BM_fourUnitsChain, BM_fourUnitsDirect);

void BM_bufferFrame(benchmark::State& state) {
  if (!FrameContextCurrent()) return state.SkipWithError("no GL context");
  Handle h;
  // 1280 x 720 x 4 = 3686400 bytes, each set to 90. The image descriptors below point into these
  // vectors, which must not be resized while the loop runs; a row takes 1280 * 4 = 5120 bytes.
  std::vector<unsigned char> pixels(static_cast<size_t>(kW) * kH * 4, 90), out(pixels.size());
  gx_image_t src{pixels.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, 0.0};
  gx_image_t dst{out.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, 0.0};
  gx_effect_render_in_param_t input{};
  input.p_image = &src;
  gx_effect_render_out_param_t output{};
  output.p_image = &dst;
  FrameCounters counters;
  for (auto _ : state) benchmark::DoNotOptimize(du_zadero_effect_render(h.handle, &input, &output));
  counters.finish(state);
}

void BM_bareUploadRead(benchmark::State& state) {
  if (!FrameContextCurrent()) return state.SkipWithError("no GL context");
  std::vector<unsigned char> pixels(static_cast<size_t>(kW) * kH * 4, 90), out(pixels.size());
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Storage is allocated once here, so the loop only replaces pixels with glTexSubImage2D and does
  // not pay for a new allocation each time.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // glReadPixels reads from the bound framebuffer, so the texture has to be attached to it before
  // its pixels can be read back.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  FrameCounters counters;
  for (auto _ : state) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Reading into client memory cannot return before the upload it depends on is done, so each
    // pass waits for its own work and needs no glFinish.
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  counters.finish(state);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}
DZ_BENCH_PAIR("effect_frame/pixel_buffer_in_out", BM_bufferFrame, BM_bareUploadRead);

struct PrepareFrame {
  std::vector<unsigned char> rgba = std::vector<unsigned char>(720u * 1280u * 4u);
  du_zadero_face_t face{};
  du_zadero_human_action_t result{};
  PrepareFrame() {
    // The bytes run 7, 38, 69, 100 and so on. As 31 is odd, each stretch of 256 bytes holds all
    // 256 values once, which mixes dark and bright channels in a pattern that is the same on each
    // run.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<unsigned char>(i * 31 + 7);
    face.face106.rect = {100, 200, 600, 1000};
    // Points at this object's own face member, so a copied PrepareFrame would still refer to the
    // face of the original.
    result.p_face = &face;
    result.face_count = 1;
  }
};

void BM_makeupPrepare(benchmark::State& state) {
  PrepareFrame f;
  float ratio = 0.0f;
  FrameCounters counters;
  for (auto _ : state) {
    ComputeMakeupDarkRatio(f.rgba.data(), GX_PIX_FMT_RGBA8888, 720, 1280, 720 * 4, f.result,
                           &ratio);
    benchmark::DoNotOptimize(ratio);
  }
  counters.finish(state);
}

void BM_makeupPrepareOpenCV(benchmark::State& state) {
  PrepareFrame f;
  // cv::Mat takes rows before columns, so the height comes first. It wraps the existing pixels
  // without copying them, so f must outlive it.
  const cv::Mat frame(1280, 720, CV_8UC4, f.rgba.data());
  cv::Mat small;
  FrameCounters counters;
  for (auto _ : state) {
    // cv::Size takes the width first: 720 x 1280 shrinks by 8 both ways to 90 x 160. From the
    // second pass on, small already has the right size and type and its memory is used again.
    cv::resize(frame, small, cv::Size(90, 160), 0, 0, cv::INTER_LINEAR);
    long count = 0;
    // Looks at 60 rows by 39 columns, 2340 pixels of the small image.
    for (int y = 40; y < 100; ++y)
      for (int x = 30; x < 69; ++x) {
        const cv::Vec4b p = small.at<cv::Vec4b>(y, x);
        // A pixel counts once if any of its first three channels is below 100, so (120, 99, 200)
        // counts and (100, 100, 100) does not; the fourth channel is ignored.
        count += p[0] < 100 || p[1] < 100 || p[2] < 100;
      }
    benchmark::DoNotOptimize(count);
  }
  counters.finish(state);
}
DZ_BENCH_PAIR("effect_frame/makeup_prepare", BM_makeupPrepare, BM_makeupPrepareOpenCV);

}  // namespace
