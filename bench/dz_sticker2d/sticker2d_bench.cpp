// 2D stickers on a 1280x720 frame. Update: the module's per-frame work for 1,
// 4 and 20 tracked faces (target records, placement, playback), absolute
// time. Render: one target drawn single-quad, and 20 targets drawn by one
// instanced call, with the frames resident in the renderer; glDrawArrays and
// glDrawElementsInstanced are wrapped at link time so each case reports its
// draw calls and texture uploads per frame.
#include <GLES3/gl3.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "dz_bench.h"
#include "gl/eagl_context.h"
#include "sticker2d/sticker2d_renderer.h"
#include "sticker2d_test_kit.h"

namespace {

// Both wrappers below add to this count, and BM_Render zeroes it after its warm-up frame so that
// only draws inside the timed loop are reported.
int64_t gDraws = 0;

}  // namespace

extern "C" {
// With the linker's --wrap option, calls to glDrawArrays land in __wrap_glDrawArrays while
// __real_glDrawArrays reaches the driver's function. C linkage keeps the names unmangled, which
// the linker needs to match them.
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __real_glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                    GLsizei instances);
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  ++gDraws;
  __real_glDrawArrays(mode, first, count);
}
void __wrap_glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                    GLsizei instances) {
  ++gDraws;
  __real_glDrawElementsInstanced(mode, count, type, indices, instances);
}
}

namespace {

using namespace dovoradad::ar::effect;

constexpr int kW = 1280, kH = 720;

const dovoradad::EaglContext& BenchContext() {
  static dovoradad::EaglContext context(3);
  return context;
}

struct Scene {
  // Members are destroyed in reverse order of declaration, so module goes before the env and
  // detection it was set up with.
  explicit Scene(int faces, int hint) {
    std::vector<std::string> frames;
    for (int i = 0; i < 10; ++i) frames.push_back(dz_test::ColourPng(128, 64, 20 * i, 90, 200, 180));
    env.Load("pkg", dz_test::StickerPartFrames("pkg", "face", frames));
    env.manager->setWaitingMaterialLoaded(true);
    env.zip->SetMemoryBudget(1000.0f);  // resident: the renderer keeps the frames
    env.setHint(hint);
    // Faces stand five to a row with ids from 1: i = 6 gives id 7 at x = 60 * 1 + 100 = 160, y =
    // 150 * 1 + 50 = 200.
    for (int i = 0; i < faces; ++i)
      detection.addFace(i + 1, 60.0f * (i % 5) + 100, 150.0f * (i / 5) + 50, 4, 4);
    module = env.Make(R"({"positionType":1,"width":128,"height":64,"rotateCenter":[{"x":64,"y":32}],
        "allowDiscardFrame":true,"position":{"positionX":[{"x":64,"y":32,"index":43}]},
        "scale":{"scaleX":{"pointA":[{"x":0,"y":0,"index":0}],"pointB":[{"x":100,"y":0,"index":10}]}}})");
    // The detection is handed over before the playing state is set, and frame() then repeats the
    // hand-over at each step.
    module->updateInstances(detection.get());
    GXPlayingParam play;
    module->setInstanceState(GX_STATE_PLAYING, &play, events, -1);
  }
  void frame(double t) {
    env.setTime(t);
    // Clearing keeps events from earlier frames from piling up over thousands of iterations.
    events.clear();
    module->updateInstances(detection.get());
    module->update(0, kW, kH, detection.get(), events, 0, 0.0f);
  }
  s2d_test::StickerEnv env;
  s2d_test::Detection detection;
  std::unique_ptr<GXInside2DStickerModule> module;
  GXEventList events;
};

void BM_Update(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), 0);
  double t = 0;
  // The time moves on before each call (33, 66, 99), so no two iterations work at the same moment.
  for (auto _ : state) scene.frame(t += 33.0);
}
BENCHMARK(BM_Update)->Name("update_720p_faces")->Arg(1)->Arg(4)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_Render(benchmark::State& state) {
  if (!BenchContext().makeCurrent()) return state.SkipWithError("no GL context");
  const int faces = static_cast<int>(state.range(0));
  // The hint given to the environment and the kind of render instance must agree: one face uses
  // hint 0 and createInstance for target 1, several use hint 1 and a combined instance.
  const int hint = faces > 1 ? 1 : 0;
  Scene scene(faces, hint);
  scene.frame(0);
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH * 4, 128);
  GLuint frame = 0;
  glGenTextures(1, &frame);
  glBindTexture(GL_TEXTURE_2D, frame);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Only level 0 is uploaded, and the default minifying filter wants mipmaps, so without this the
  // texture would be incomplete when sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  Sticker2DRenderer renderer;
  std::unique_ptr<GXRenderInstance> instance(hint ? renderer.createCombinedInstance(scene.module.get())
                                                  : renderer.createInstance(scene.module.get(), 1));
  GXRenderFrameContext context;
  context.width = kW;
  context.height = kH;
  // The same texture is input and output, so stickers are drawn onto the frame in place.
  context.inputTexture = context.outputTexture = frame;
  instance->update(context);
  instance->render(context);  // first frame: the upload
  glFinish();
  // Taken after the warm-up render, this baseline is subtracted below, so uploads that recur in
  // the loop show up and the first one does not.
  const int64_t uploads = renderer.uploadCount();
  gDraws = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    renderer.beginFrame(context, false);
    instance->render(context);
    // Waiting here puts the queued GL work inside the timing of its own iteration.
    glFinish();
    ++calls;
  }
  // With 500 iterations and 500 counted draws this reports 1, whatever the number of targets.
  state.counters["draws/frame"] = static_cast<double>(gDraws) / static_cast<double>(calls);
  state.counters["uploads/frame"] =
      static_cast<double>(renderer.uploadCount() - uploads) / static_cast<double>(calls);
  instance.reset();
  glDeleteTextures(1, &frame);
}
BENCHMARK(BM_Render)->Name("render_720p_targets")->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
