// The render manager's frame at 1280x720 with 1, 4 and 16 pass-through
// instances (CPU time on the calling thread, no glFinish; draws per frame
// counted by wrapping glDrawArrays), the material package reader on 32 MiB
// against a bare libzip loop, and the zip writer at level 1 on 30 RGBA 720p
// frames against zlib's compress2 at level 1.
#include <zip.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "effect/material/material_package.h"
#include "effect/module/inside_base_module.h"
#include "effect/render/render_manager.h"
#include "gl/eagl_context.h"
#include "gl/gl_helpers.h"

extern "C" void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
static long g_draws = 0;
// With the linker's --wrap option for glDrawArrays, calls to it land here and the __real_ name
// reaches the GL function. The counter is a plain long, so draws have to come from one thread.
extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  ++g_draws;
  __real_glDrawArrays(mode, first, count);
}

namespace {

using namespace dovoradad::ar::effect;
using dovoradad::ar::GXZipWriter;
using dovoradad::ar::MaterialMap;

constexpr int kW = 1280, kH = 720;

bool MakeContextCurrent() {
  // The context is created on the first call and kept until the process ends; later calls only
  // make it current again.
  static dovoradad::EaglContext context(3);
  return context.makeCurrent();
}

class PassModule : public GXInsideBaseModule {
 public:
  PassModule() : GXInsideBaseModule(nullptr, nullptr) {}
  // Must equal the number under which MakePass is added to the registry, since that is what ties
  // these modules to the pass-through renderer.
  int moduleType() override { return 3; }
};

class PassRenderer : public GXKindRenderer {
 public:
  // Only declared here because the body needs the complete PassInstance, which in turn uses the
  // renderer's copier.
  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t) override;
  dovoradad::GXTextureCopier copier;
};

class PassInstance : public GXRenderInstance {
 public:
  PassInstance(GXInsideBaseModule* module, PassRenderer* renderer)
      : GXRenderInstance(module), renderer_(renderer) {}
  int update(const GXRenderFrameContext&) override { return 0; }
  int render(GXRenderFrameContext& c) override {
    return renderer_->copier.copy(c.inputTexture, c.width, c.height, c.outputTexture);
  }

 private:
  // Not owned. The instances of one renderer share its copier, so the renderer has to outlive
  // them.
  PassRenderer* renderer_;
};

GXRenderInstance* PassRenderer::createInstance(GXInsideBaseModule* module, int32_t) {
  return new PassInstance(module, this);
}

std::unique_ptr<GXKindRenderer> MakePass(const GXRenderKindArgs&) {
  return std::make_unique<PassRenderer>();
}

void BM_renderFrame(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  RenderKindRegistry kinds;
  kinds.add(3, &MakePass);
  GXRenderManager manager(0, kinds);
  std::vector<std::unique_ptr<PassModule>> modules(static_cast<size_t>(state.range(0)));
  for (auto& m : modules) m.reset(new PassModule());
  dovoradad::GXGLTexture in, out;
  in.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, nullptr);
  out.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, nullptr);
  GXRenderFrameContext context;
  context.inputTexture = in.m_textureId;
  context.outputTexture = out.m_textureId;
  context.width = kW;
  context.height = kH;
  long frames = 0;
  // The counter runs on across benchmark runs, so the draws of this run are taken as a difference
  // from its value here.
  const long drawsBefore = g_draws;
  for (auto _ : state) {
    // Instances are made anew for each frame, so their creation is part of the measured time.
    for (auto& m : modules) manager.createInstance(m.get(), 0);
    manager.renderFrame(context);
    ++frames;
  }
  // Waits for the queued GL work after the loop, which keeps the wait out of the time and lets the
  // commands finish before the textures go.
  glFinish();
  state.counters["draws_per_frame"] =
      frames ? static_cast<double>(g_draws - drawsBefore) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_renderFrame)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

// 8 members of 4 MiB, deflated at level 1.
const std::string& Archive32() {
  static std::string zip;
  // An empty string means not built yet; later calls return the same archive, so both readers get
  // identical bytes.
  if (zip.empty()) {
    GXZipWriter writer;
    std::mt19937 rng(5);
    std::vector<unsigned char> block(4u << 20);
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<unsigned char>((i / 3) & 0xff) ^ static_cast<unsigned char>(rng() & 7);
    for (int i = 0; i < 8; ++i) writer.addFile("m" + std::to_string(i), block.data(), block.size(), 1);
    auto bytes = writer.finishToBuffer();
    zip.assign(reinterpret_cast<const char*>(bytes->data), bytes->size);
  }
  return zip;
}

void BM_read_ours(benchmark::State& state) {
  const std::string& zip = Archive32();
  for (auto _ : state) {
    // The map is created and destroyed within the iteration, so freeing the result counts, as it
    // does for the peer's blocks.
    MaterialMap out;
    dovoradad::ar::ReadMaterialPackage(nullptr, zip.data(), static_cast<int64_t>(zip.size()), out);
    benchmark::DoNotOptimize(out);
  }
}

void BM_read_peer(benchmark::State& state) {
  const std::string& zip = Archive32();
  for (auto _ : state) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    std::vector<void*> blocks;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
      zip_stat_t stat;
      zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
      // stat.size is the uncompressed length, so one zip_fread can take the whole member.
      void* block = std::malloc(stat.size);
      zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
      zip_fread(file, block, stat.size);
      zip_fclose(file);
      blocks.push_back(block);
    }
    zip_discard(archive);
    zip_error_fini(&error);
    // Freed only after the last member is read, so all 8 x 4 MiB are held at once.
    for (void* b : blocks) std::free(b);
  }
}
DZ_BENCH_PAIR("read_material_32MiB", BM_read_ours, BM_read_peer);

const std::vector<std::vector<unsigned char>>& Frames() {
  static std::vector<std::vector<unsigned char>> frames;
  if (frames.empty()) {
    std::mt19937 rng(9);
    for (int f = 0; f < 30; ++f) {
      // One frame is 1280 x 720 x 4 = 3,686,400 bytes. The 30 frames are built once and shared by
      // both writers, about 110 MB in all.
      std::vector<unsigned char> frame(static_cast<size_t>(kW) * kH * 4);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          unsigned char* p = &frame[(static_cast<size_t>(y) * kW + x) * 4];
          p[0] = static_cast<unsigned char>(x + f);
          p[1] = static_cast<unsigned char>(y);
          p[2] = static_cast<unsigned char>((x ^ y) + (rng() & 3));
          p[3] = 255;
        }
      frames.push_back(std::move(frame));
    }
  }
  return frames;
}

void BM_write_ours(benchmark::State& state) {
  const auto& frames = Frames();
  for (auto _ : state) {
    GXZipWriter writer;
    for (size_t i = 0; i < frames.size(); ++i)
      writer.addFile("f" + std::to_string(i), frames[i].data(), frames[i].size(), 1);
    // Finishing the archive is timed too, while the peer only compresses and assembles no
    // container.
    benchmark::DoNotOptimize(writer.finishToBuffer());
  }
}

void BM_write_peer(benchmark::State& state) {
  const auto& frames = Frames();
  // compressBound gives the worst-case output length. The frames are equal in size, so the bound
  // of the first one serves for all.
  std::vector<unsigned char> out(compressBound(static_cast<uLong>(frames[0].size())));
  for (auto _ : state) {
    for (const auto& frame : frames) {
      // compress2 reads size as the room available and overwrites it with the compressed length,
      // so it has to be set back to the full capacity before each frame.
      uLongf size = static_cast<uLongf>(out.size());
      compress2(out.data(), &size, frame.data(), static_cast<uLong>(frame.size()), 1);
      benchmark::DoNotOptimize(size);
    }
  }
}
DZ_BENCH_PAIR("zip_writer_level1_30x720p", BM_write_ours, BM_write_peer);

}  // namespace
