// One material bake on a 512x512 texture: four two-image makeups (128x128
// layers) and two colour layers, against a bare GL loop issuing the same
// number of full-target quad draws with a pass-through program. Reports the
// draw calls of a bake. Every iteration ends with glFinish.
#include <memory>
#include <random>
#include <vector>

#include "FacePinchSupport/bake_programs.h"
#include "FacePinchSupport/material_manipulator.h"
#include "dz_bench.h"
#include "gl/eagl_context.h"
#include "gxrender/legacy_material.h"

namespace {

constexpr int kSide = 512, kLayer = 128;

bool MakeContextCurrent() {
  // Created on the first call and kept until exit, so it outlives the fixtures, whose GL objects
  // live inside single benchmark runs.
  static dovoradad::EaglContext context(3);
  return context.makeCurrent();
}

// Fills w x h RGBA pixels from a seeded generator whose sequence the standard fixes, so runs work
// on the same bytes. Each draw is cut to its low 8 bits. A 512 x 512 image takes 1,048,576 bytes
// and a 128 x 128 layer 65,536.
std::vector<uint8_t> Noise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (auto& b : px) b = uint8_t(rng());
  return px;
}

struct BakeFixture {
  gxrender::CTexture source;
  gxrender::LegacyMaterial material;
  // Declared last so that it is destroyed first: it was given a pointer to material, which in turn
  // points at source.
  std::unique_ptr<de3rido::MaterialManipulator> manipulator;
  BakeFixture() {
    const auto px = Noise(kSide, kSide, 1);
    source.Create(GL_TEXTURE_2D, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, px.data(), 0.0f, GL_CLAMP_TO_EDGE,
                  GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR, false, 0, 0);
    material.diffuseTexture = &source;
    manipulator = std::make_unique<de3rido::MaterialManipulator>(0.0f, &material, nullptr, nullptr, nullptr);
    const auto a = Noise(kLayer, kLayer, 2), b = Noise(kLayer, kLayer, 3);
    const gx_makeup_image_t images[2] = {{a.data(), 0, 0, kLayer, kLayer, 0}, {b.data(), 0, 0, kLayer, kLayer, 0}};
    for (int k = 0; k < 4; ++k) {
      // The four makeups share the same two images and differ only in the values derived from k;
      // the last one carries 300 and 270.
      const gx_makeup_t makeup = {images, 2, 0xC08040FFu, 1, float(100 * k), float(90 * k), k, k};
      manipulator->AddMakeup(makeup, false);
    }
    // Two colours of four floats each; the count of 2 passed below has to match the length of this
    // array.
    const float colors[8] = {0.9f, 0.6f, 0.5f, 1, 0.4f, 0.3f, 0.3f, 1};
    manipulator->SetColorLayers(colors, 2, 1);
  }
};

void BM_bake_ours(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  BakeFixture fixture;
  // The counter keeps running over the manipulator's life, so the value after set-up is subtracted
  // and only draws made by the timed bakes remain.
  const int before = fixture.manipulator->bake_state().draw_calls();
  int bakes = 0;
  for (auto _ : state) {
    fixture.manipulator->Bake();
    glFinish();
    ++bakes;
  }
  state.counters["draws_per_bake"] =
      double(fixture.manipulator->bake_state().draw_calls() - before) / double(bakes > 0 ? bakes : 1);
}

// The same number of draws (one colour pass, one copy, four layer steps,
// four composites, mipmaps) as plain textured quads into one 512 target.
void BM_bake_peer(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  BakeFixture fixture;
  // Uses the bake's own vertex shader, so the varying here must keep the name texcoord for the two
  // stages to link.
  gxrender::CShader program(de3rido::kBakeQuadVertex,
                            "precision mediump float;\nvarying vec2 texcoord;\nuniform sampler2D srctex;\n"
                            "void main() { gl_FragColor = texture2D(srctex, texcoord); }\n");
  gxrender::CTexture target;
  target.Create(GL_TEXTURE_2D, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, nullptr, 0.0f, GL_CLAMP_TO_EDGE,
                GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR, false, 0, 0);
  GLuint fbo = 0, quad = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.id(), 0);
  // Four corners of three floats in strip order: top left, bottom left, top right, bottom right.
  // They cover clip space from -1 to 1, so a draw fills the whole viewport.
  static const float kQuad[12] = {-1, 1, 0, -1, -1, 0, 1, 1, 0, 1, -1, 0};
  glGenBuffers(1, &quad);
  glBindBuffer(GL_ARRAY_BUFFER, quad);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
  // Stride 0 means tightly packed, and the null pointer is offset 0 in the bound buffer, so the
  // buffer must be bound before this call.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  program.Use();
  glBindTexture(GL_TEXTURE_2D, fixture.source.id());
  glViewport(0, 0, kSide, kSide);
  for (auto _ : state) {
    for (int d = 0; d < 10; ++d) glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Mipmaps are generated for whichever texture is bound, so the target takes the unit for a
    // moment. The source must be bound again afterwards, or the next iteration would sample the
    // texture it is drawing into.
    glBindTexture(GL_TEXTURE_2D, target.id());
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, fixture.source.id());
    glFinish();
  }
  program.Unuse();
  glDisableVertexAttribArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteBuffers(1, &quad);
  glDeleteFramebuffers(1, &fbo);
}

}  // namespace

DZ_BENCH_PAIR("makeup_bake_512", BM_bake_ours, BM_bake_peer);
