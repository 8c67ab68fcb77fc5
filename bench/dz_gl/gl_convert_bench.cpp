// GPU colour conversion of a 1280x720 RGBA texture into 4:2:0 bytes against
// reading the RGBA pixels back and converting on the CPU (our type 42 and
// libyuv), and the state snapshot an effect frame takes around its passes
// against the other way to keep a caller's state: a private context made
// current and back.
//
// glDrawArrays and glReadPixels are wrapped at link time (-Wl,--wrap), so the
// GPU benchmarks also report the draws and read-back bytes of one call.
#include <libyuv.h>

#include <cstdint>
#include <random>
#include <vector>

#include "dz_bench.h"
#include "du_zadero_color_convert.h"
#include "gl/eagl_context.h"
#include "gl/gl_color_convert.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_state_snapshot.h"
#include "gl/gl_texture.h"

namespace {

int64_t gDraws = 0;
int64_t gReadBytes = 0;

}  // namespace

extern "C" {
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __real_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                         GLenum type, void* pixels);

void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  ++gDraws;
  __real_glDrawArrays(mode, first, count);
}

void __wrap_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                         GLenum type, void* pixels) {
  // Every read here is of unsigned bytes; RGBA is four per pixel.
  const int64_t per_pixel = format == GL_RGBA ? 4 : 1;
  gReadBytes += static_cast<int64_t>(width) * height * per_pixel;
  __real_glReadPixels(x, y, width, height, format, type, pixels);
}
}

namespace {

constexpr int kW = 1280, kH = 720;

const dovoradad::EaglContext& MainContext() {
  static dovoradad::EaglContext context(3);
  return context;
}

bool MakeContextCurrent() { return MainContext().makeCurrent(); }

const std::vector<unsigned char>& Frame() {
  static std::vector<unsigned char> frame;
  if (frame.empty()) {
    std::mt19937 rng(7);
    frame.resize(static_cast<size_t>(kW) * kH * 4);
    for (auto& b : frame) b = static_cast<unsigned char>(rng());
  }
  return frame;
}

struct Source {
  dovoradad::GXGLTexture texture;
  Source() { texture.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, Frame().data()); }
  int id() const { return static_cast<int>(texture.m_textureId); }
};

// Runs one GPU conversion per iteration and reports what a single call
// draws and reads back.
template <typename Convert>
void RunCounted(benchmark::State& state, Convert convert) {
  if (!convert()) return state.SkipWithError("conversion failed");
  glFinish();
  gDraws = 0;
  gReadBytes = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    convert();
    benchmark::ClobberMemory();
    ++calls;
  }
  if (calls > 0) {
    state.counters["draws/call"] = static_cast<double>(gDraws) / calls;
    state.counters["read_bytes/call"] = static_cast<double>(gReadBytes) / calls;
  }
}

void BM_nv21_gpu(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  Source source;
  du_zadero_handle_t handle = nullptr;
  if (du_zadero_color_convert_create(&handle) != 0)
    return state.SkipWithError("no conversion handle");
  du_zadero_color_convert_set_size(handle, kW, kH);
  std::vector<unsigned char> out(static_cast<size_t>(kW) * kH * 3 / 2);
  RunCounted(state, [&] {
    return du_zadero_rgba_tex_to_nv21_buffer(handle, source.id(), kW, kH, out.data()) == 0;
  });
  du_zadero_color_convert_destroy(handle);
}

void BM_i420_gpu(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  Source source;
  dovoradad::GXColorConvertHandle handle;
  std::vector<unsigned char> out(static_cast<size_t>(kW) * kH * 3 / 2);
  RunCounted(state, [&] {
    return handle.ConvertRGBATextureToBuffer(source.id(), kW, kH, dovoradad::kConvertRGBAToI420,
                                             out.data()) == 0;
  });
}

// Read the RGBA pixels back, then convert them on the CPU with `convert`.
template <typename Convert>
void RunReadThenConvert(benchmark::State& state, Convert convert) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  Source source;
  dovoradad::GXGLFrameBuffer fbo;
  fbo.bindTexture(source.texture.m_textureId, kW, kH);
  std::vector<unsigned char> rgba(static_cast<size_t>(kW) * kH * 4);
  std::vector<unsigned char> out(static_cast<size_t>(kW) * kH * 3 / 2);
  for (auto _ : state) {
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    convert(rgba.data(), out.data());
    benchmark::ClobberMemory();
  }
  fbo.unbind(-1);
}

void BM_nv21_read_cpu42(benchmark::State& state) {
  RunReadThenConvert(state, [](const unsigned char* rgba, unsigned char* out) {
    du_zadero_color_convert(rgba, out, kW, kH, GX_RGBA_NV21);
  });
}

void BM_nv21_read_libyuv(benchmark::State& state) {
  // libyuv's "ABGR" is R, G, B, A in memory.
  RunReadThenConvert(state, [](const unsigned char* rgba, unsigned char* out) {
    libyuv::ABGRToNV21(rgba, kW * 4, out, kW, out + kW * kH, kW, kW, kH);
  });
}

void BM_i420_read_libyuv(benchmark::State& state) {
  RunReadThenConvert(state, [](const unsigned char* rgba, unsigned char* out) {
    unsigned char* u = out + kW * kH;
    unsigned char* v = u + (kW / 2) * (kH / 2);
    libyuv::ABGRToI420(rgba, kW * 4, out, kW, u, kW / 2, v, kW / 2, kW, kH);
  });
}

void BM_snapshot_save_restore(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  dovoradad::GXGLStateSnapshot snapshot;
  for (auto _ : state) {
    dovoradad::GXGLStateGuard guard(&snapshot);
    benchmark::ClobberMemory();
  }
}

void BM_private_context_switch(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  static dovoradad::EaglContext own(3, &MainContext());
  if (!own.valid()) return state.SkipWithError("no second context");
  for (auto _ : state) {
    own.makeCurrent();
    MainContext().makeCurrent();
    benchmark::ClobberMemory();
  }
}

}  // namespace

DZ_BENCH_PAIR("rgba_to_nv21_1280x720_vs_read_cpu42", BM_nv21_gpu, BM_nv21_read_cpu42);
DZ_BENCH_PAIR("rgba_to_nv21_1280x720_vs_read_libyuv", BM_nv21_gpu, BM_nv21_read_libyuv);
DZ_BENCH_PAIR("rgba_to_i420_1280x720_vs_read_libyuv", BM_i420_gpu, BM_i420_read_libyuv);
DZ_BENCH_PAIR("state_snapshot_vs_context_switch", BM_snapshot_save_restore,
              BM_private_context_switch);
