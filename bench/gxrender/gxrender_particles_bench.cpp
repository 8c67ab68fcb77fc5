// Particles: 10 000 live particles of one instance with every module and
// trails, timed through Simulate, BuildVertices and Draw at 720p (CPU time,
// no glFinish); glDrawElements is wrapped to count draw calls per instance.
// A demo runs a fountain built in code for 60 fixed frames from a fixed seed
// over the photograph and writes particles.png.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "gl/eagl_context.h"
#include "gxrender/file_path.h"
#include "gxrender/game_object.h"
#include "gxrender/particlesystem/particle_system_renderer.h"
#include "gxrender/render_context.h"
#include "gxrender/shader.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {
int g_draws = 0;
}  // namespace

extern "C" void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
extern "C" void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  ++g_draws;
  __real_glDrawElements(mode, count, type, indices);
}

namespace {

using namespace gxrender;

bool MakeContextCurrent() {
  static dovoradad::EaglContext context(3);
  return context.makeCurrent();
}

const char* kVertex =
    "attribute vec3 position;\nattribute vec4 color;\nattribute vec2 texCoord0;\nuniform mat4 matProjViewModel;\n"
    "varying vec4 v;\nvoid main() { v = color; gl_Position = matProjViewModel * vec4(position, 1.0); }\n";
const char* kFragment = "precision mediump float;\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }\n";

// Index k of all four arrays describes one key, so they must keep the same length. Line(1.0f,
// 0.3f) holds 1 at time 0 and 0.3 at time 1, with zero tangents at both keys.
AnimationCurve Line(float a, float b) {
  AnimationCurve c;
  c.times = {0.0f, 1.0f};
  c.values = {a, b};
  c.in_tangents = c.out_tangents = {0.0f, 0.0f};
  return c;
}

// A fountain: a cone spraying upwards, slowed and shrunk over its life,
// colours from a gradient, a 2 x 2 sheet, trails on a share of the drops.
std::unique_ptr<ParticleSystem> Fountain(int maxParticles, float rate) {
  // The startup and render modules are used without an AddModule call, so the constructor has to
  // provide them. The others come from AddModule, whose result is cast unchecked: the string and
  // the cast type must name the same module.
  auto s = std::make_unique<ParticleSystem>("fountain");
  ParticleStartupModule& st = *s->startup;
  st.maxParticles = maxParticles;
  st.duration = 2.0f;
  st.startLifetime.mode = 3;
  st.startLifetime.constantMin = 1.2f;
  st.startLifetime.constantMax = 1.8f;
  st.startSpeed.mode = 3;
  st.startSpeed.constantMin = 1.6f;
  st.startSpeed.constantMax = 2.2f;
  st.startSize.mode = 3;
  st.startSize.constantMin = 0.04f;
  st.startSize.constantMax = 0.09f;
  st.startColor.mode = 2;
  st.startColor.colorMin = Vec4(0.5f, 0.8f, 1.0f, 0.9f);
  st.startColor.colorMax = Vec4(1.0f, 1.0f, 1.0f, 0.6f);
  static_cast<ParticleEmissionModule*>(s->AddModule("ParticleEmissionModule"))->rateOverTime.constant = rate;
  // Reaches the module through the system, so it has to stay after the AddModule call above.
  s->emission->bursts.emplace_back(0.0, 40, 60, 1, 0.0);
  auto* shape = static_cast<ParticleShapeModule*>(s->AddModule("ParticleShapeModule"));
  shape->shape = kShapeCone;
  shape->angle = 20.0f;
  shape->radius = 0.05f;
  auto* velocity = static_cast<ParticleVelocityModule*>(s->AddModule("ParticleVelocityModule"));
  velocity->zSpeed.mode = 1;
  velocity->zSpeed.curveMin = Line(0.0f, -3.0f);
  auto* color = static_cast<ParticleColorModule*>(s->AddModule("ParticleColorModule"));
  color->color.mode = 1;
  color->color.gradientMin.alphaTimes = {0.0f, 1.0f};
  color->color.gradientMin.alphaValues = {1.0f, 0.0f};
  auto* colorBySpeed = static_cast<ParticleColorBySpeedModule*>(s->AddModule("ParticleColorBySpeedModule"));
  colorBySpeed->maxSpeed = 3.0f;
  auto* size = static_cast<ParticleSizeModule*>(s->AddModule("ParticleSizeModule"));
  size->sizeX.mode = 1;
  size->sizeX.curveMin = Line(1.0f, 0.3f);
  s->AddModule("ParticleSizeBySpeedModule");
  auto* rotation = static_cast<ParticleRotationModule*>(s->AddModule("ParticleRotationModule"));
  rotation->rotateZ.constant = 1.0f;
  s->AddModule("ParticleRotationBySpeedModule");
  auto* uv = static_cast<ParticleUVModule*>(s->AddModule("ParticleUVModule"));
  uv->tilesX = uv->tilesY = 2;
  uv->frameOverTime.mode = 1;
  uv->frameOverTime.curveMin = Line(0.0f, 1.0f);
  auto* trail = static_cast<ParticleTrailModule*>(s->AddModule("ParticleTrailModule"));
  trail->ratio = 0.3f;
  trail->lifetime.constant = 0.3f;
  trail->minVertexDistance = 0.05f;
  trail->widthOverTrail.constant = 0.015f;
  s->render->particleMaterial.reset(new LegacyMaterial);
  s->render->particleMaterial->blendMode = 2;
  s->render->trailMaterial.reset(new LegacyMaterial);
  s->render->trailMaterial->blendMode = 1;
  return s;
}

// The fountain seen from the side: z up becomes the camera's y.
RenderContext SideCamera(float aspect) {
  RenderContext c;
  Mat4 view;
  // Mat4 starts as the identity and is stored by columns, so cells 5 and 10 must be cleared. The
  // result is eye x = x, eye y = z - 1, eye z = -y - 4: the world origin lands at (0, -1, -4), in
  // front of the camera and below its centre.
  view[5] = 0.0f;
  view[6] = -1.0f;
  view[9] = 1.0f;
  view[10] = 0.0f;
  view[13] = -1.0f;
  view[14] = -4.0f;
  c.view = view;
  c.camera_world = Mat4::Inverse(view);
  // The angle is half of a 45 degree vertical field of view, which makes f about 2.414. At a depth
  // of 4 the picture reaches 4 / 2.414, about 1.66 units, above and below the centre.
  const float f = 1.0f / std::tan(0.3926991f);
  c.projection[0] = f / aspect;
  c.projection[5] = f;
  // Depth terms for a near plane of 0.1 and a far plane of 10, whose difference is 9.9. Cell 11
  // puts minus eye z into w for the perspective divide, and cell 15 has to lose the identity's 1.
  c.projection[10] = -10.1f / 9.9f;
  c.projection[11] = -1.0f;
  c.projection[14] = -2.0f * 10.0f * 0.1f / 9.9f;
  c.projection[15] = 0.0f;
  return c;
}

// Leaves its framebuffer bound and the viewport set, so draws made after construction land in it.
// Both constructor and destructor need the context to be current. Null pixels allocate the texture
// with undefined contents.
struct Target {
  GLuint texture = 0, fbo = 0;
  Target(int w, int h, const void* pixels) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, w, h);
  }
  ~Target() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
  }
};

// One instance with 10 000 live particles (every module, trails on 30 %).
struct Loaded {
  // Declaration order matters: the renderer is given pointers to the object and the system, so
  // both are built before it and destroyed after it.
  GameObject object{nullptr};
  // At 20,000 a second and a mean life of 1.5 s about 30,000 particles would be alive, so the
  // limit of 10,000 decides the load. A step of 1/30 s asks for about 667 new ones, which fills
  // the store in roughly 15 steps.
  std::unique_ptr<ParticleSystem> system = Fountain(10000, 20000.0f);
  ParticleSystemRenderer renderer{&object};
  double t = 0.0;
  // Seeding comes before the first step, so each benchmark starts from the same random sequence.
  // The fill loop also stops at 5 s, about 150 steps, and so ends even if the count is not
  // reached.
  Loaded() {
    SeedRandom(GetGlobalRandom(), 2024);
    renderer.SetParticleSystem(system.get(), true);
    while (renderer.store.Count() < 10000 && t < 5.0) Step();
  }
  void Step() {
    t += 1.0 / 30.0;
    renderer.UpdateInstance(Mat4(), 0, 0, t);
    renderer.Simulate(t);
  }
};

void BM_ParticleSimulate(benchmark::State& state) {
  Loaded scene;
  for (auto _ : state) scene.Step();
  state.counters["particles"] = double(scene.renderer.store.Count());
}
BENCHMARK(BM_ParticleSimulate)->Unit(benchmark::kMicrosecond);

void BM_ParticleBuildVertices(benchmark::State& state) {
  Loaded scene;
  const RenderContext context = SideCamera(1280.0f / 720.0f);
  // No step is taken between calls, so each one builds from the same particles.
  for (auto _ : state) benchmark::DoNotOptimize(scene.renderer.BuildVertices(context, 0));
  const auto g = scene.renderer.BuildVertices(context, 0);
  state.counters["quads"] = double(g.quads);
  state.counters["trail_vertices"] = double(g.trailVertices);
}
BENCHMARK(BM_ParticleBuildVertices)->Unit(benchmark::kMicrosecond);

void BM_ParticleDraw720p(benchmark::State& state) {
  if (!MakeContextCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  Loaded scene;
  CShader program(kVertex, kFragment);
  RenderContext context = SideCamera(1280.0f / 720.0f);
  context.legacy_shader = &program;
  Target target(1280, 720, nullptr);
  // One draw before timing, finished on the GPU, keeps first-use costs out of the measured loop.
  scene.renderer.Draw(&context, 0);
  glFinish();
  for (auto _ : state) scene.renderer.Draw(&context, 0);
  glFinish();
  g_draws = 0;
  scene.renderer.Draw(&context, 0);
  state.counters["draws_with_trails"] = g_draws;
  // Dropping the trail material gives the second count. It has to follow the timed loop, which
  // measures the draw with trails.
  scene.system->render->trailMaterial.reset();
  g_draws = 0;
  scene.renderer.Draw(&context, 0);
  state.counters["draws_without"] = g_draws;
  glFinish();
}
BENCHMARK(BM_ParticleDraw720p)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DemoFountain(benchmark::State& state) {
  // Keeps the picture to one attempt per process if the function is called again. It is also set
  // when the photograph can't be loaded, while a missing context leaves it unset.
  static bool written = false;
  if (!written && MakeContextCurrent()) {
    int w = 0, h = 0;
    unsigned char* pixels = LoadImageFileRGBA(DZ_BENCH_PHOTO, &w, &h);
    if (pixels) {
      {
        Target target(w, h, pixels);
        CShader program(kVertex, kFragment);
        GameObject object(nullptr);
        std::unique_ptr<ParticleSystem> system = Fountain(3000, 600.0f);
        ParticleSystemRenderer renderer(&object);
        renderer.SetParticleSystem(system.get(), true);
        // The generator is shared with the other benchmarks, so without a fresh seed the picture
        // would depend on which of them ran before.
        SeedRandom(GetGlobalRandom(), 7);
        RenderContext context = SideCamera(float(w) / float(h));
        // The photograph's first row sits at the bottom of the target: draw upside down to match.
        context.projection[5] = -context.projection[5];
        context.legacy_shader = &program;
        for (int frame = 0; frame < 60; ++frame) {
          // Runs from 0 to 59/30, about 1.97 s, just inside the system's duration of 2 s.
          const double t = frame / 30.0;
          renderer.UpdateInstance(Mat4(), 0, 0, t);
          renderer.Simulate(t);
        }
        renderer.Draw(&context, 0);
        // Four bytes per pixel make each row a multiple of 4, so GL's default pack alignment adds
        // no padding and w * 4 is the true stride.
        std::vector<unsigned char> out(size_t(w) * h * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        // Row 0 as read back is the photograph's first row, so the writer must not flip.
        stbi_flip_vertically_on_write(0);
        stbi_write_png("particles.png", w, h, 4, out.data(), w * 4);
        std::printf("demo: wrote particles.png (%zu particles)\n", renderer.store.Count());
      }
      std::free(pixels);
    }
    written = true;
  }
  // The work above is outside the timing; this loop is here because the library expects one.
  for (auto _ : state) benchmark::DoNotOptimize(written);
}
BENCHMARK(BM_DemoFountain)->Iterations(1);

}  // namespace
