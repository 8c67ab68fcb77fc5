// 1280x720 RGBA: texture uploads and read-back through the GL layer against
// the bare GL calls they wrap. Every iteration ends with glFinish so the
// driver's work is inside the timing on both sides.
#include <libyuv.h>

#include <random>
#include <vector>

#include "dz_bench.h"
#include "gl/eagl_context.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_texture.h"
#include "gl/texture_readback.h"
#include "gl/texture_with_buffer.h"

namespace {

constexpr int kW = 1280, kH = 720;

// The context is a function-local static, so it is created on the first call and shared by the
// later benchmarks here; each call makes it current again. False means that no GL call may follow.
bool MakeContextCurrent() {
  static dovoradad::EaglContext context(3);
  return context.makeCurrent();
}

// seed is also the index into frames, so only 0 and 1 are valid. A frame is filled on first use
// and never resized afterwards, which keeps the returned reference and its data() pointer usable
// across calls.
const std::vector<unsigned char>& Frame(unsigned seed) {
  static std::vector<unsigned char> frames[2];
  std::vector<unsigned char>& f = frames[seed];
  if (f.empty()) {
    std::mt19937 rng(seed);
    // 1280 * 720 * 4 = 3,686,400 bytes, tightly packed.
    f.resize(static_cast<size_t>(kW) * kH * 4);
    // The cast keeps the low 8 bits of each 32-bit draw. A fixed seed gives the same bytes on
    // every run.
    for (auto& b : f) b = static_cast<unsigned char>(rng());
  }
  return f;
}

void BM_update_ours(benchmark::State& state) {
  // This check has to come before any GL object is constructed, and SkipWithError must be followed
  // by a return so the timed loop is not entered.
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  dovoradad::GXGLTexture texture;
  texture.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, Frame(0).data());
  unsigned i = 0;
  for (auto _ : state) {
    // i counts 1, 2, 3, so the uploads alternate frames 1, 0, 1. Creation used frame 0, so each
    // upload differs from what the texture already holds.
    texture.update(kW, kH, Frame(++i & 1).data());
    glFinish();
  }
}

void BM_update_bare(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  dovoradad::GXGLTexture texture;
  texture.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, Frame(0).data());
  unsigned i = 0;
  for (auto _ : state) {
    glBindTexture(GL_TEXTURE_2D, texture.m_textureId);
    // Overwrites the storage that createWithFilter allocated, at the same size and format, so
    // nothing is reallocated in the loop.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE,
                    Frame(++i & 1).data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
  }
}

void BM_buffered_update_ours(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  dovoradad::GXTextureWithBuffer texture;
  texture.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, Frame(0).data());
  unsigned i = 0;
  for (auto _ : state) {
    texture.update(kW, kH, Frame(++i & 1).data());
    glFinish();
  }
}

// Constructing it issues GL calls, so a context must already be current.
struct ReadSource {
  dovoradad::GXGLTexture texture;
  ReadSource() { texture.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, Frame(0).data()); }
};

void BM_read_rgba_ours(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  ReadSource source;
  dovoradad::GXTextureReadback readback;
  std::vector<unsigned char> out(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : state) {
    // Apart from this last argument, the call matches the one in BM_read_bgra_ours, which passes
    // 4.
    readback.read(source.texture.m_textureId, kW, kH, out.data(), 6);
    benchmark::ClobberMemory();
  }
}

void BM_read_rgba_bare(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  ReadSource source;
  dovoradad::GXGLFrameBuffer fbo;
  // Bound once outside the loop, so an iteration times the pixel read without any framebuffer
  // switch.
  fbo.bindTexture(source.texture.m_textureId, kW, kH);
  std::vector<unsigned char> out(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : state) {
    // With a client memory destination, glReadPixels returns only once the pixels are written, so
    // the loop needs no glFinish.
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    benchmark::ClobberMemory();
  }
  fbo.unbind(-1);
}

// The bare read as the layer must do it: framebuffer 0 bound afterwards.
// On llvmpipe the framebuffer switch around the read is most of the gap
// between our read and the one above.
void BM_read_rgba_bare_rebind(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  ReadSource source;
  dovoradad::GXGLFrameBuffer fbo;
  fbo.bindTexture(source.texture.m_textureId, kW, kH);
  // Starts the loop with the framebuffer released. The texture attachment belongs to the
  // framebuffer object, so binding its id again is enough to read from it.
  fbo.unbind(-1);
  std::vector<unsigned char> out(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : state) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.id());
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    benchmark::ClobberMemory();
  }
}

void BM_read_bgra_ours(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  ReadSource source;
  dovoradad::GXTextureReadback readback;
  std::vector<unsigned char> out(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : state) {
    readback.read(source.texture.m_textureId, kW, kH, out.data(), 4);
    benchmark::ClobberMemory();
  }
}

void BM_read_bgra_bare_libyuv(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  ReadSource source;
  dovoradad::GXGLFrameBuffer fbo;
  fbo.bindTexture(source.texture.m_textureId, kW, kH);
  // rgba is initialised before out within this declaration, so rgba.size() is already the full
  // frame size.
  std::vector<unsigned char> rgba(static_cast<size_t>(kW) * kH * 4), out(rgba.size());
  for (auto _ : state) {
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // libyuv's "ABGR" is R, G, B, A in memory and its "ARGB" B, G, R, A.
    libyuv::ABGRToARGB(rgba.data(), kW * 4, out.data(), kW * 4, kW, kH);
    benchmark::ClobberMemory();
  }
  fbo.unbind(-1);
}

}  // namespace

DZ_BENCH_PAIR("texture_update_rgba_1280x720", BM_update_ours, BM_update_bare);
// The second entry here is the plain layer update, not bare GL, so this pair isolates the cost of
// the buffered texture class.
DZ_BENCH_PAIR("buffered_update_vs_update_rgba_1280x720", BM_buffered_update_ours,
              BM_update_ours);
DZ_BENCH_PAIR("readback_rgba_1280x720", BM_read_rgba_ours, BM_read_rgba_bare);
DZ_BENCH_PAIR("readback_rgba_vs_bind_read_unbind_1280x720", BM_read_rgba_ours,
              BM_read_rgba_bare_rebind);
DZ_BENCH_PAIR("readback_bgra_1280x720", BM_read_bgra_ours, BM_read_bgra_bare_libyuv);
