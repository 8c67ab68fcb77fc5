// CPU time of the makeup passes per 1280 x 720 frame, two faces with eight
// layers each: the single-face passes (one per layer and face) and the batch
// pass, against the floor of one plain frame copy per pass they draw. The
// bar is 2 ms per frame. Draw calls per frame are counted by the renderer's
// draw entry points: the batch's stay the same for one and four faces.
#include <memory>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "effect/module/json_read.h"
#include "face_geometry/standard_face.h"
#include "gl/eagl_context.h"
#include "gl/gl_helpers.h"
#include "makeup/face_morph_module.h"
#include "makeup/face_morph_renderer.h"

namespace {

constexpr int kW = 1280, kH = 720;
using dovoradad::MakeupModule;

// The static context is built on the first call and shared by the later ones. Each benchmark calls
// this before it makes a Scene or a renderer, since both need a current context.
bool MakeContextCurrent() {
  static dovoradad::EaglContext context(3);
  return context.makeCurrent();
}

// Null pixels only reserve storage, which suits textures that are drawn into before they are read.
// The filters are set because GL's default minifying filter expects mipmaps, and only level 0 is
// uploaded here.
GLuint Texture(const void* pixels, int w, int h) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

// result points into faces, and each face points into its own vector in extras, so none of these
// may be resized after construction. Pass a Scene by reference: the destructor deletes its texture
// names, and it needs the context still current.
struct Scene {
  std::vector<du_zadero_face_t> faces;
  std::vector<std::vector<gx_pointf_t>> extras;
  du_zadero_human_action_t result{};
  std::vector<std::unique_ptr<MakeupModule>> layers;
  std::vector<uint8_t> table = std::vector<uint8_t>(512 * 512 * 4, 128);
  GLuint source = 0, target = 0, scratch = 0;

  explicit Scene(int faceCount) {
    std::vector<float> p;
    std::vector<uint16_t> a, b;
    dovoradad::getFaceKeypoints(p, a, b);
    // 240 points of two floats each, so the highest index read below, 2 * 239 + 1 = 479, is in
    // range.
    p.resize(480);
    faces.resize(static_cast<size_t>(faceCount));
    extras.resize(faces.size());
    for (int k = 0; k < faceCount; ++k) {
      // Faces stand side by side: for k = 0 to 3, x0 is 40, 340, 640 and 940.
      const float scale = 0.45f, x0 = 40.0f + 300.0f * k, y0 = 60.0f;
      du_zadero_face_t& f = faces[static_cast<size_t>(k)];
      for (int i = 0; i < 106; ++i) {
        f.face106.points_array[i] = {x0 + p[2 * i] * scale, y0 + p[2 * i + 1] * scale};
        f.face106.visibility_array[i] = 1.0f;
      }
      for (int i = 106; i < 240; ++i) extras[static_cast<size_t>(k)].push_back({x0 + p[2 * i] * scale, y0 + p[2 * i + 1] * scale});
      // Taken only after the last push_back, because growth may move the points. The count is 240
      // - 106 = 134.
      f.p_extra_face_points = extras[static_cast<size_t>(k)].data();
      f.extra_face_points_count = 134;
      // IDs must differ between faces, as render and the batch entries pick a face by ID.
      f.face106.ID = 100 + k;
    }
    result.p_face = faces.data();
    result.face_count = faceCount;
    std::vector<uint8_t> image(128 * 128 * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 7) & 0xff);
    for (const char* tag : {"EYE", "EYE_SHADOW", "EYE_LINER", "BLUSH", "CONTOUR", "LIPSTICK", "LIP", "NONE"}) {
      auto m = std::make_unique<MakeupModule>(nullptr, nullptr);
      // For "EYE" the text becomes {"imageScale":6,"imagePath":"x/EYE","tag":"EYE"}. The pixels
      // come from setResourceImage below.
      m->parseJson(dovoradad::ar::effect::Json::parse(std::string(R"({"imageScale":6,"imagePath":"x/)") + tag +
                                                      R"(","tag":")" + tag + "\"}"),
                   "1.0");
      m->setResourceImage(image.data(), 128, 128);
      m->updateInstances(&result);
      layers.push_back(std::move(m));
    }
    std::vector<uint8_t> frame(static_cast<size_t>(kW) * kH * 4, 160);
    source = Texture(frame.data(), kW, kH);
    target = Texture(nullptr, kW, kH);
    scratch = Texture(nullptr, kW, kH);
  }
  ~Scene() {
    GLuint ids[3] = {source, target, scratch};
    glDeleteTextures(3, ids);
  }
  // Each table is filed under its module's ID and owned by the renderer from then on. Run calls
  // this before the first frame.
  void giveTable(dovoradad::FaceMorphRenderer& r) {
    for (const auto& m : layers)
      if (m->tag() == dovoradad::MAKEUP_TAG_LIPSTICK) {
        auto t = std::make_unique<dovoradad::GXGLTexture>();
        t->createWithFilter(GL_RGBA, GL_LINEAR, 512, 512, table.data());
        r.lipTableTextures[m->getModuleId()] = std::move(t);
      }
  }
  // The frame keeps a pointer to result, so the Scene must outlive it.
  dovoradad::FaceMorphFrame frame(uint32_t stamp, GLuint in, GLuint out) const {
    dovoradad::FaceMorphFrame f;
    f.stamp = stamp;
    f.source = in;
    f.target = out;
    f.width = kW;
    f.height = kH;
    f.detection = &result;
    return f;
  }
};

// Every layer on every face, chained through two textures.
int SingleFrame(dovoradad::FaceMorphRenderer& r, Scene& s, uint32_t stamp) {
  // With two faces there are 16 passes: source to target, target to scratch, scratch to target and
  // so on, ending in scratch. No pass reads the texture it writes, and source stays unchanged for
  // the next frame.
  GLuint in = s.source, out = s.target;
  for (const auto& m : s.layers)
    for (const du_zadero_face_t& f : s.faces) {
      r.render(m.get(), f.face106.ID, s.frame(stamp, in, out));
      in = out;
      out = out == s.target ? s.scratch : s.target;
    }
  return 0;
}

// Entries run layer by layer, with all faces inside each layer, the same order as SingleFrame. The
// list is rebuilt on every call, so its cost is part of the measured time.
int BatchFrame(dovoradad::FaceMorphRenderer& r, Scene& s, uint32_t stamp) {
  std::vector<dovoradad::FaceMorphBatchEntry> entries;
  for (const auto& m : s.layers)
    for (const du_zadero_face_t& f : s.faces) entries.push_back({m.get(), f.face106.ID});
  r.setBatchMode(1);
  r.setBatchInstances(entries);
  return r.renderBatch(s.frame(stamp, s.source, s.target));
}

void Run(benchmark::State& state, bool batch, int faces) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  Scene scene(faces);
  // Declared after scene, so it is destroyed first, while the scene's modules still exist.
  dovoradad::FaceMorphRenderer r;
  scene.giveTable(r);
  uint32_t stamp = 1;
  (batch ? BatchFrame : SingleFrame)(r, scene, stamp++);  // programs and meshes made outside the loop
  glFinish();
  // Read after the warm-up frame, so that frame's draws stay out of draws_per_frame.
  const int64_t before = r.drawCalls;
  int64_t frames = 0;
  for (auto _ : state) {
    (batch ? BatchFrame : SingleFrame)(r, scene, stamp++);
    ++frames;
    state.PauseTiming();
    glFinish();  // the rasterising is the GPU's work, not counted
    state.ResumeTiming();
  }
  state.counters["draws_per_frame"] = frames ? static_cast<double>(r.drawCalls - before) / frames : 0;
}

// One plain copy of the frame per pass the makeup draws.
void Copies(benchmark::State& state, int passes) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  Scene scene(1);
  dovoradad::GXTextureCopier copier;
  copier.copy(scene.source, kW, kH, scene.target);
  glFinish();
  for (auto _ : state) {
    // Even k writes scratch and odd k writes target, so source is only ever read.
    for (int k = 0; k < passes; ++k) copier.copy(scene.source, kW, kH, k % 2 ? scene.target : scene.scratch);
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
}

void SingleOurs(benchmark::State& s) { Run(s, false, 2); }
// 8 layers times 2 faces make 16 passes.
void SinglePeer(benchmark::State& s) { Copies(s, 16); }
void BatchOurs(benchmark::State& s) { Run(s, true, 2); }
void BatchPeer(benchmark::State& s) { Copies(s, 3); }
void Batch1Ours(benchmark::State& s) { Run(s, true, 1); }
void Batch4Ours(benchmark::State& s) { Run(s, true, 4); }
DZ_BENCH_PAIR("makeup/single_2faces_8layers", SingleOurs, SinglePeer);
DZ_BENCH_PAIR("makeup/batch_2faces_8layers", BatchOurs, BatchPeer);
DZ_BENCH_PAIR("makeup/batch_1face_8layers", Batch1Ours, BatchPeer);
DZ_BENCH_PAIR("makeup/batch_4faces_8layers", Batch4Ours, BatchPeer);

}  // namespace
