// The static mesh entity's legacy pass draw of 32 sub-meshes against the
// same uploads and draws written by hand, and the face-mesh dictionary build
// for a 1,220-vertex mesh against 1,220 points. GL cases end every iteration
// with glFinish; glDrawElements is wrapped to count draw calls.
#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "dz_bench.h"
#include "gl/eagl_context.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/render_context.h"
#include "gxrender/shader.h"
#include "gxrender/texture.h"

// Both draw cases set this to zero before their timed loop and divide it by the iterations
// afterwards, so the ratio holds however many iterations the library picks.
static std::atomic<long> g_draws{0};
extern "C" void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
// This follows the GNU linker's --wrap convention: calls to glDrawElements resolve to the __wrap_
// name, which must forward to the __real_ one or nothing is drawn. C linkage keeps both names in
// the form the linker looks for.
extern "C" void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  g_draws.fetch_add(1, std::memory_order_relaxed);
  __real_glDrawElements(mode, count, type, indices);
}

namespace {

using namespace gxrender;

constexpr int kSubMeshes = 32;

const char kVertex[] =
    "attribute vec3 position; attribute vec2 texCoord0; uniform mat4 matProjViewModel; uniform mat4 matModel;"
    "varying vec2 uv; void main() { uv = texCoord0; gl_Position = matProjViewModel * matModel * vec4(position, 1.0); }";
const char kFragment[] =
    "precision mediump float; uniform sampler2D texture0; uniform vec4 matColorDiffuse; uniform float matOpacity;"
    "varying vec2 uv; void main() { gl_FragColor = texture2D(texture0, uv) * matColorDiffuse * matOpacity; }";

// Members are destroyed in reverse order, so the entity goes before the asset, program and cache
// it was built on, and the context object goes last. If the context can't be made current, the
// constructor returns early and entity stays null, which the draw cases test for.
struct Scene {
  dovoradad::EaglContext context{3};
  GLuint framebuffer = 0, colour = 0;
  std::unique_ptr<CCacheResourceManager> cache;
  std::unique_ptr<CShader> program;
  std::shared_ptr<CAssimpMesh> asset;
  std::unique_ptr<CMeshEntity> entity;
  RenderContext render_context;

  Scene() {
    if (!context.makeCurrent()) return;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glViewport(0, 0, 64, 64);
    cache.reset(new CCacheResourceManager(nullptr));
    program.reset(new CShader());
    program->CompileAndLink(kVertex, kFragment);
    asset = std::make_shared<CAssimpMesh>(cache.get());
    for (int i = 0; i < kSubMeshes; ++i) {
      auto* mesh = new MeshBuffer(false);
      // The strips split the clip-space width of 2 evenly: strip 0 spans x from -1 to -0.9375 and
      // strip 31 ends at 1. Each covers 4 of the target's 64 pixels.
      const float x0 = -1.0f + 2.0f * float(i) / kSubMeshes, x1 = x0 + 2.0f / kSubMeshes;
      const float corners[4][2] = {{x0, -1}, {x1, -1}, {x1, 1}, {x0, 1}};
      for (const auto& c : corners) {
        Vertex v{};
        v.position[0] = c[0];
        v.position[1] = c[1];
        mesh->vertices.push_back(v);
      }
      // Both triangles run counter-clockwise, the first from (x0, -1) to (x1, -1) to (x1, 1). That
      // is GL's default front face, so back-face culling leaves the strip visible.
      mesh->indices = {0, 1, 2, 0, 2, 3};
      // Pairs with the material pushed below in the same turn: mesh i and material i must keep the
      // same position in their lists.
      mesh->material_index = i;
      mesh->UploadBuffers(GL_STATIC_DRAW);
      asset->meshGroup->meshes.push_back(mesh);
      auto* material = new LegacyMaterial();
      material->program = program.get();
      asset->meshGroup->materials.push_back(material);
    }
    entity.reset(new CMeshEntity(asset, nullptr));
    render_context.resource_cache = cache.get();
    // Asked for once here, so that whatever the first request costs falls outside the timed loops.
    cache->GetWhiteColorTexture();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void DrawPassOurs(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.context.makeCurrent() || !s.entity) return state.SkipWithError("no GL context");
  g_draws = 0;
  for (auto _ : state) {
    s.entity->DrawPass(&s.render_context, 0, 0);
    // GL calls may return before the work is done; waiting here puts the whole pass inside the
    // iteration's time.
    glFinish();
  }
  state.counters["draws_per_pass"] = double(g_draws.load()) / double(state.iterations());
}

// The uploads the legacy set-up makes for this program, by hand.
void DrawPassPeer(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.context.makeCurrent() || !s.entity) return state.SkipWithError("no GL context");
  const GLuint program = s.program->program();
  const GLint mvp = glGetUniformLocation(program, "matProjViewModel");
  const GLint model = glGetUniformLocation(program, "matModel");
  const GLint diffuse = glGetUniformLocation(program, "matColorDiffuse");
  const GLint opacity = glGetUniformLocation(program, "matOpacity");
  const GLint texture0 = glGetUniformLocation(program, "texture0");
  const GLuint white = s.cache->GetWhiteColorTexture()->id();
  const Mat4 identity;
  const float colour[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  g_draws = 0;
  for (auto _ : state) {
    for (MeshBuffer* mesh : s.asset->meshGroup->meshes) {
      // The state is set again for each mesh, 32 times a pass, though the values stay the same;
      // moving it out of the loop would make the peer cheaper and change what the pair compares.
      // glUseProgram has to precede the glUniform calls, which write to the program in use.
      glEnable(GL_CULL_FACE);
      glUseProgram(program);
      glUniformMatrix4fv(mvp, 1, GL_FALSE, identity.m);
      glUniformMatrix4fv(model, 1, GL_FALSE, identity.m);
      glUniform4fv(diffuse, 1, colour);
      glUniform1f(opacity, 1.0f);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, white);
      // The 0 is the texture unit, matching GL_TEXTURE0 above, not a texture name.
      glUniform1i(texture0, 0);
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
      glEnable(GL_DEPTH_TEST);
      mesh->Draw();
      glUseProgram(0);
    }
    glFinish();
  }
  state.counters["draws_per_pass"] = double(g_draws.load()) / double(state.iterations());
}

// Not a pair: a one-off cost per model (n x points distance tests).
void FaceMeshDictionary1220(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.context.makeCurrent()) return state.SkipWithError("no GL context");
  auto asset = std::make_shared<CAssimpMesh>(s.cache.get());
  auto* mesh = new MeshBuffer(false);
  std::mt19937 rng(1220);
  std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
  std::vector<float> points;
  for (int i = 0; i < 1220; ++i) {
    Vertex v{};
    for (float& c : v.position) c = coordinate(rng);
    mesh->vertices.push_back(v);
  }
  std::vector<int> order(1220);
  for (int i = 0; i < 1220; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  // The points are the vertex positions themselves in shuffled order, so each point has a vertex
  // at distance zero, but rarely at its own index.
  for (int i : order) points.insert(points.end(), mesh->vertices[i].position, mesh->vertices[i].position + 3);
  asset->meshGroup->meshes.push_back(mesh);
  CMeshEntity entity(asset, nullptr);
  entity.SetFaceMeshIndex(0);
  for (auto _ : state) {
    // The second argument counts floats, 3 x 1,220 = 3,660, not points.
    benchmark::DoNotOptimize(entity.BuildFaceMeshDictionary(points.data(), static_cast<int>(points.size())));
  }
  state.counters["entries"] = double(entity.face_mesh_dictionary().size());
}

}  // namespace

DZ_BENCH_PAIR("DrawPass_32_submeshes", DrawPassOurs, DrawPassPeer);
BENCHMARK(FaceMeshDictionary1220)->Unit(benchmark::kMillisecond);
