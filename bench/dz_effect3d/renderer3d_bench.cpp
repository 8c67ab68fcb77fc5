// The 3D renderer on 1280 x 720 frames. Frames: one and four face stickers
// (with the built-in head occluder), a sky box and an avatar, each through
// the render manager's calls (beginFrame, then update and render of every
// instance) and glFinish. The avatar is set up from its package as the
// renderer does it (metascene, blend-shape file, separate eyes, head rig)
// and fitted to the tracked face every frame. Reported per frame: wall time;
// the renderer's own CPU per instance (the calling thread's CPU time less the
// time spent inside the engine's gx_render_objects_to_texture), with the
// share of the engine's avatar fit in it; draw calls and framebuffer binds,
// ours and the engine's. GL entry points and the engine's draw and fit are
// wrapped (-Wl,--wrap) to count and time them. Passes: each compositing
// pass against a bare full-screen quad draw of the same size, and the blend
// and anti-aliasing passes against their own shader drawn by a bare loop.
#include <time.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "avatar_package_kit.h"
#include "de3rido/de3rido.h"
#include "dz_bench.h"
#include "effect3d/gx3d_package.h"
#include "effect3d/inside3d_sticker_module.h"
#include "effect3d/render3d_passes.h"
#include "effect3d/scene3d_modules.h"
#include "effect3d/sticker3d_renderer.h"
#include "effect3d_test_kit.h"
#include "gl/eagl_context.h"
#include "gl/gl_headers.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"
#include "head_pose/pose_calculator.h"
#include "resources/builtin_resource_store.h"
#include "gltf_test_writer.h"

namespace {

struct Render3DCounters {
  long draws = 0, binds = 0, engineDraws = 0, engineBinds = 0, engineCalls = 0, fitCalls = 0, fitFailures = 0;
  double engineCpu = 0.0;  // seconds
  double fitCpu = 0.0;     // seconds in the engine's avatar fit, part of ours
  bool inEngine = false;
};
Render3DCounters g_counters;

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

extern "C" {
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  ++(g_counters.inEngine ? g_counters.engineDraws : g_counters.draws);
  __real_glDrawArrays(mode, first, count);
}
void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  ++(g_counters.inEngine ? g_counters.engineDraws : g_counters.draws);
  __real_glDrawElements(mode, count, type, indices);
}
void __real_glBindFramebuffer(GLenum target, GLuint framebuffer);
void __wrap_glBindFramebuffer(GLenum target, GLuint framebuffer) {
  ++(g_counters.inEngine ? g_counters.engineBinds : g_counters.binds);
  __real_glBindFramebuffer(target, framebuffer);
}
// gx_render_objects_to_texture (C++ linkage, hence the mangled names).
int __real__Z28gx_render_objects_to_textureP18gx_render_handle_tjjjiiiijjPhPv(
    gx_render_handle_t*, uint32_t, uint32_t, uint32_t, int, int, int, int, uint32_t, uint32_t, uint8_t*, void*);
int __wrap__Z28gx_render_objects_to_textureP18gx_render_handle_tjjjiiiijjPhPv(
    gx_render_handle_t* handle, uint32_t source, uint32_t width, uint32_t height, int rotation, int flip,
    int front, int clearDepth, uint32_t mask, uint32_t destination, uint8_t* readBack, void* record) {
  ++g_counters.engineCalls;
  g_counters.inEngine = true;
  const double start = ThreadSeconds();
  const int code = __real__Z28gx_render_objects_to_textureP18gx_render_handle_tjjjiiiijjPhPv(
      handle, source, width, height, rotation, flip, front, clearDepth, mask, destination, readBack, record);
  g_counters.engineCpu += ThreadSeconds() - start;
  g_counters.inEngine = false;
  return code;
}
// gx_fit_avatar_model: the avatar's per-frame fit, timed to show its share of
// our CPU.
int __real__Z19gx_fit_avatar_modelP18gx_render_handle_tiP18gx_render_object_tiPKfPfi(
    gx_render_handle_t*, int, gx_render_object_t*, int, const float*, float*, int);
int __wrap__Z19gx_fit_avatar_modelP18gx_render_handle_tiP18gx_render_object_tiPKfPfi(
    gx_render_handle_t* handle, int slot, gx_render_object_t* avatar, int applyHeadPose, const float* headPose,
    float* coefficients, int mode) {
  ++g_counters.fitCalls;
  const double start = ThreadSeconds();
  const int code = __real__Z19gx_fit_avatar_modelP18gx_render_handle_tiP18gx_render_object_tiPKfPfi(
      handle, slot, avatar, applyHeadPose, headPose, coefficients, mode);
  g_counters.fitCpu += ThreadSeconds() - start;
  if (code != 0) ++g_counters.fitFailures;
  return code;
}
}

namespace {

using namespace dovoradad::ar::effect;

constexpr int kWidth = 1280, kHeight = 720;

bool MakeRender3DContextCurrent() {
  static dovoradad::EaglContext context(3);
  return context.makeCurrent();
}

// RGBA, linear textures through the library's own texture class, released
// together.
struct Render3DTextures {
  std::vector<std::unique_ptr<dovoradad::GXGLTexture>> all;
  GLuint make(int w, int h, const std::vector<uint8_t>* pixels) {
    all.push_back(std::make_unique<dovoradad::GXGLTexture>());
    all.back()->createWithFilter(GL_RGBA, GL_LINEAR, w, h, pixels ? pixels->data() : nullptr);
    return all.back()->m_textureId;
  }
};

std::vector<uint8_t> Render3DNoise(int w, int h, uint32_t seed) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (uint8_t& b : px) {
    seed = seed * 1664525u + 1013904223u;
    b = uint8_t(seed >> 24);
  }
  return px;
}

// A cube of half side 0.05 (36 indices), as glTF.
std::string CubeGltf() {
  static const float corners[24] = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                                    -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1};
  std::vector<float> positions;
  for (float c : corners) positions.push_back(c * 0.05f);
  gxtest::GltfWriter writer;
  nlohmann::json& d = writer.doc();
  const nlohmann::json attributes = {{"POSITION", writer.AddFloats(positions, "VEC3", true)}};
  const int indices = writer.AddIndices({0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                         3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5});
  d["meshes"] = {{{"name", "cube"}, {"primitives", {{{"attributes", attributes}, {"indices", indices}, {"material", 0}}}}}};
  d["materials"] = {{{"name", "paint"}}};
  d["nodes"] = nlohmann::json::array({{{"name", "cube"}, {"mesh", 0}}});
  d["scenes"] = nlohmann::json::array({{{"nodes", nlohmann::json::array({0})}}});
  d["scene"] = 0;
  return writer.Finish();
}

gx_render_object_t* ObjectFromText(gx_render_handle_t* handle, const std::string& text, const std::string& name) {
  gx_memory_pak_t pak;
  pak.scene_data = reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
  pak.scene_size = text.size();
  gx_render_object_t* object = nullptr;
  if (gx_create_render_object_from_memory(handle, &object, &pak, (name + ".gltf").c_str(), nullptr, 1, 0, 0) != 0)
    return nullptr;
  return object;
}

// Case 4 is case 0 on a frame turned by a quarter turn.
enum Render3DCase { kOneSticker, kFourStickers, kSkyBox, kAvatar, kOneStickerTurned };

// One scenario: renderer, modules and their instances, and a frontal face.
struct Render3DScene {
  e3d_test::Env env{true};
  std::unique_ptr<GX3DPackage> package;
  std::shared_ptr<dovoradad::GXPoseCalculator> poses = std::make_shared<dovoradad::GXPoseCalculator>();
  std::unique_ptr<Sticker3DRenderer> renderer{new Sticker3DRenderer(true, true)};
  std::vector<std::unique_ptr<GXInsideBase3DModule>> modules;
  std::vector<std::unique_ptr<GXRenderInstance>> instances;
  e3d_test::Detection detection;
  std::vector<float> help = std::vector<float>(53, 0.1f);
  std::string cube = CubeGltf();
  Render3DTextures owned;
  GLuint input = 0, output = 0, mask = 0;
  int frame = 0, rotation = 0;
  bool ok = false;

  explicit Render3DScene(Render3DCase which) {
    if (which == kOneStickerTurned) which = kOneSticker, rotation = 1;
    renderer->setPoseCalculator(poses);
    renderer->beginFrame(kWidth, kHeight, 0);
    if (!renderer->handle()) return;
    const std::vector<uint8_t> noise = Render3DNoise(kWidth, kHeight, 7);
    input = owned.make(kWidth, kHeight, &noise);
    output = owned.make(kWidth, kHeight, nullptr);
    AddFace();
    if (which == kSkyBox) {
      dz_test::Members members;
      for (const char* face : {"xp", "xn", "yp", "yn", "zp", "zn"})
        members.push_back({std::string("bear/sky/") + face + "/" + face + "_001.png", dz_test::SolidPng(64, 64)});
      env.Load("bear", members);
      package.reset(new GX3DPackage(env.zip.get(), "bear", true));
      auto sky = env.Make<GXInsideSkyBoxModule>(
          R"({"cubeMapSubPath": "sky", "targetFPS": 0, "positionType": "sky"})", "2.0");
      // A segmentation-sized sky mask: the blend path with its mask.
      const std::vector<uint8_t> sky_mask = Render3DNoise(320, 180, 5);
      mask = owned.make(320, 180, &sky_mask);
      renderer->setSkyMask(mask, 320, 180);
      GXEventList events;
      sky->update(1, kWidth, kHeight, nullptr, events, 0, 40.0f);
      Add(std::move(sky), 0);
    } else if (which == kAvatar) {
      // The test kit's avatar package: the skinned "rigged" node carries the
      // head rig and eyeball bones, "eyeL" and "eyeR" become its separate
      // eyes, the kit's "rig.bs" (sized to the strip) its blend shapes. The
      // first frame's set-up makes it.
      env.Load("avatar", avatar_test::AvatarPackage("avatar", 0.1f));
      package.reset(new GX3DPackage(env.zip.get(), "avatar", true));
      package->parseScene(Json::parse(avatar_test::AvatarParts3d()));
      Add(env.Make<GXInsideAvatarModule>(R"({"name": "rigged", "positionType": "face", "bsFilePath": "rig.bs",
                                            "seperateEyes": {"leftEyeName": "eyeL", "rightEyeName": "eyeR"}})",
                                         "2.0", nullptr, "avatar"),
          3);
    } else {
      package.reset(new GX3DPackage(env.zip.get(), "bear", true));
      const int count = which == kOneSticker ? 1 : 4;
      for (int i = 0; i < count; ++i) {
        const std::string name = "sticker" + std::to_string(i);
        auto sticker = env.Make<GXInside3DStickerModule>(R"({"name": ")" + name + R"(", "positionType": "face"})", "2.0");
        renderer->sceneOf(5).objects[name] = ObjectFromText(renderer->handle(), cube, name);
        Add(std::move(sticker), 3);
      }
    }
    if (which != kAvatar)
      for (auto& entry : renderer->sceneOf(5).objects)
        if (!entry.second) return;
    // One frame to set the avatar up and build programs, targets and the
    // occluder.
    Frame();
    glFinish();
    // Without the avatar or its rig the frames would skip the fit, the head
    // placement and the eyeballs.
    ok = true;
    if (which == kAvatar) {
      const gx_render_object_t* avatar = renderer->findRenderObject(modules.back().get());
      ok = avatar != nullptr && renderer->avatarHeadRig(avatar);
    }
  }

  ~Render3DScene() {
    instances.clear();
    renderer.reset();
  }

  void Add(std::unique_ptr<GXInsideBase3DModule> module, int32_t target) {
    module->setPackageId(module->moduleType() == 12 ? 11 : 5);
    module->set3DPackage(package.get());
    instances.emplace_back(renderer->createInstance(module.get(), target));
    instances.back()->setTargetId(target);
    modules.push_back(std::move(module));
  }

  // The head-pose model's mean shape seen from the front, about the centre.
  void AddFace() {
    dovoradad::HeadPoseModelHolder model = dovoradad::loadHeadPoseModel();
    detection.addFace(3);
    du_zadero_face_t& face = detection.faces[0];
    for (int i = 0; model && i < 106; ++i) {
      const float* v = &model->mean_shape[3 * i];
      face.face106.points_array[i] = {640.0f + 60.0f * v[0], 360.0f - 60.0f * v[1]};
      face.face106.visibility_array[i] = 1.0f;
    }
    help[0] = 52.0f;
    face.p_avatar_help_info = reinterpret_cast<unsigned char*>(help.data());
    face.avatar_help_info_length = 212;
    poses->updateFaces(detection.get(), rotation, kWidth, kHeight);
  }

  void Frame() {
    GXRenderFrameContext context;
    context.width = kWidth, context.height = kHeight, context.rotate = rotation;
    context.inputTexture = input, context.outputTexture = output;
    context.frameIndex = ++frame;
    context.detection = detection.get();
    renderer->beginFrame(context, true);
    for (auto& instance : instances) {
      instance->update(context);
      instance->render(context);
    }
  }
};

void BM_renderer_frame(benchmark::State& state) {
  if (!MakeRender3DContextCurrent()) return state.SkipWithError("no GL context");
  Render3DScene scene(static_cast<Render3DCase>(state.range(0)));
  if (!scene.ok) return state.SkipWithError("scene not made");
  g_counters = Render3DCounters();
  double cpu = 0.0;
  long frames = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    scene.Frame();
    cpu += ThreadSeconds() - start;
    glFinish();
    ++frames;
  }
  // Every avatar frame must run a fit that the engine accepts.
  if (state.range(0) == kAvatar && (g_counters.fitCalls < frames || g_counters.fitFailures != 0))
    return state.SkipWithError("avatar not fitted");
  const double n = double(frames > 0 ? frames : 1), perInstance = n * double(scene.instances.size());
  state.counters["ours_cpu_us_per_instance"] = (cpu - g_counters.engineCpu) * 1e6 / perInstance;
  state.counters["engine_cpu_us_per_instance"] = g_counters.engineCpu * 1e6 / perInstance;
  state.counters["draws_ours"] = double(g_counters.draws) / n;
  state.counters["draws_engine"] = double(g_counters.engineDraws) / n;
  state.counters["fb_binds_ours"] = double(g_counters.binds) / n;
  state.counters["fb_binds_engine"] = double(g_counters.engineBinds) / n;
  state.counters["engine_renders"] = double(g_counters.engineCalls) / n;
  state.counters["avatar_fits"] = double(g_counters.fitCalls) / n;
  state.counters["fit_cpu_us_per_instance"] = g_counters.fitCpu * 1e6 / perInstance;
}
BENCHMARK(BM_renderer_frame)
    ->ArgName("case")
    ->Arg(kOneSticker)
    ->Arg(kFourStickers)
    ->Arg(kSkyBox)
    ->Arg(kAvatar)
    ->Arg(kOneStickerTurned)
    ->Unit(benchmark::kMicrosecond);

// ---- passes against a bare quad ----

const char kBareVertex[] =
    "attribute vec2 aPosition;\nvarying vec2 vTexCoord;\n"
    "void main() {\n  gl_Position = vec4(aPosition, 0.0, 1.0);\n  vTexCoord = aPosition * 0.5 + 0.5;\n}\n";
const char kBareCopy[] =
    "precision mediump float;\nvarying vec2 vTexCoord;\nuniform sampler2D uSrcTex;\n"
    "void main() { gl_FragColor = texture2D(uSrcTex, vTexCoord); }\n";
// The blend pass's own arithmetic, for the same-shader peer.
const char kBareBlend[] =
    "precision highp float;\nvarying vec2 vTexCoord;\n"
    "uniform sampler2D uSrcTex;\nuniform sampler2D uBlendTex;\nuniform sampler2D uMaskTex;\n"
    "void main() {\n  float m = texture2D(uMaskTex, vTexCoord).r;\n"
    "  gl_FragColor = vec4(mix(texture2D(uSrcTex, vTexCoord).rgb, texture2D(uBlendTex, vTexCoord).rgb, m), 1.0);\n}\n";
const char kBareFxaaVertex[] =
    "attribute vec2 aPosition;\nvarying vec2 coordinate;\n"
    "void main() {\n  gl_Position = vec4(aPosition, 0.0, 1.0);\n  coordinate = aPosition * 0.5 + 0.5;\n}\n";

// Textures of the pass benchmarks: frame-sized sources and a small figure mask.
struct PassInputs {
  Render3DTextures owned;
  GLuint a, b, mask, portrait, destination, square;
  PassInputs() {
    const auto noise = Render3DNoise(kWidth, kHeight, 1), other = Render3DNoise(kWidth, kHeight, 2);
    const auto small = Render3DNoise(256, 256, 3);
    a = owned.make(kWidth, kHeight, &noise);
    b = owned.make(kWidth, kHeight, &other);
    mask = owned.make(256, 256, &small);
    portrait = owned.make(kHeight, kWidth, &noise);
    destination = owned.make(kWidth, kHeight, nullptr);
    square = owned.make(512, 512, nullptr);
  }
};

// A bare loop: one program, one framebuffer bound once, one full-screen
// strip per iteration.
void BareQuadLoop(benchmark::State& state, const char* vertex, const std::string& fragment,
                  const std::vector<std::pair<const char*, GLuint>>& samplers, GLuint target, int w, int h) {
  dovoradad::GXGLShaderProgram program;
  if (!program.create(vertex, fragment)) return state.SkipWithError("peer program");
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(0, 0, w, h);
  program.use();
  for (size_t i = 0; i < samplers.size(); ++i) program.setTexture(samplers[i].first, samplers[i].second, int(i));
  if (fragment.find("uniform float width") != std::string::npos) {
    program.setUniform1f("width", float(w));
    program.setUniform1f("height", float(h));
  }
  static const float kStrip[8] = {-1, 1, -1, -1, 1, 1, 1, -1};
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.setVertexAttribute("aPosition", 2, kStrip);
  for (auto _ : state) {
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
  }
  program.disableVertexAttributes();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
}

#define RENDER3D_CONTEXT_OR_SKIP() \
  if (!MakeRender3DContextCurrent()) return state.SkipWithError("no GL context")

void BM_rotate_ours(benchmark::State& state) {
  RENDER3D_CONTEXT_OR_SKIP();
  PassInputs in;
  Render3DPasses passes;
  for (auto _ : state) {
    passes.rotateCopy(in.portrait, kWidth, kHeight, 1, in.destination);
    glFinish();
  }
}
void BM_rotate_peer(benchmark::State& state) {
  RENDER3D_CONTEXT_OR_SKIP();
  PassInputs in;
  BareQuadLoop(state, kBareVertex, kBareCopy, {{"uSrcTex", in.portrait}}, in.destination, kWidth, kHeight);
}
DZ_BENCH_PAIR("rotate_copy_1280x720", BM_rotate_ours, BM_rotate_peer);

void BM_blend_ours(benchmark::State& state) {
  RENDER3D_CONTEXT_OR_SKIP();
  PassInputs in;
  Render3DPasses passes;
  for (auto _ : state) {
    passes.blendWithMask(in.destination, in.a, in.b, in.mask, kWidth, kHeight);
    glFinish();
  }
}
void BM_blend_peer(benchmark::State& state) {
  RENDER3D_CONTEXT_OR_SKIP();
  PassInputs in;
  BareQuadLoop(state, kBareVertex, kBareCopy, {{"uSrcTex", in.a}}, in.destination, kWidth, kHeight);
}
DZ_BENCH_PAIR("mask_blend_1280x720", BM_blend_ours, BM_blend_peer);
void BM_blend_same_shader(benchmark::State& state) {
  RENDER3D_CONTEXT_OR_SKIP();
  PassInputs in;
  BareQuadLoop(state, kBareVertex, kBareBlend, {{"uSrcTex", in.a}, {"uBlendTex", in.b}, {"uMaskTex", in.mask}},
               in.destination, kWidth, kHeight);
}
DZ_BENCH_PAIR("mask_blend_1280x720_vs_its_shader", BM_blend_ours, BM_blend_same_shader);

void BM_head_ours(benchmark::State& state) {
  RENDER3D_CONTEXT_OR_SKIP();
  PassInputs in;
  Render3DPasses passes;
  for (auto _ : state) {
    benchmark::DoNotOptimize(passes.renderHeadMask(in.mask, 0.5f));
    glFinish();
  }
}
void BM_head_peer(benchmark::State& state) {
  RENDER3D_CONTEXT_OR_SKIP();
  PassInputs in;
  BareQuadLoop(state, kBareVertex, kBareCopy, {{"uSrcTex", in.mask}}, in.square, 512, 512);
}
DZ_BENCH_PAIR("head_mask_512", BM_head_ours, BM_head_peer);

void BM_fxaa_ours(benchmark::State& state) {
  RENDER3D_CONTEXT_OR_SKIP();
  PassInputs in;
  Render3DPasses passes;
  for (auto _ : state) {
    passes.applyFxaa(in.destination, in.a, kWidth, kHeight);
    glFinish();
  }
}
void BM_fxaa_peer(benchmark::State& state) {
  RENDER3D_CONTEXT_OR_SKIP();
  PassInputs in;
  BareQuadLoop(state, kBareVertex, kBareCopy, {{"uSrcTex", in.a}}, in.destination, kWidth, kHeight);
}
DZ_BENCH_PAIR("fxaa_1280x720", BM_fxaa_ours, BM_fxaa_peer);
void BM_fxaa_same_shader(benchmark::State& state) {
  RENDER3D_CONTEXT_OR_SKIP();
  PassInputs in;
  BareQuadLoop(state, kBareFxaaVertex, dovoradad::GetBuiltinScriptString("FXAA"), {{"inputImageTexture", in.a}},
               in.destination, kWidth, kHeight);
}
DZ_BENCH_PAIR("fxaa_1280x720_vs_its_shader", BM_fxaa_ours, BM_fxaa_same_shader);

}  // namespace
