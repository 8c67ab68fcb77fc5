// The shadow passes (fit, depth of every caster, the ground) for 10 objects
// x 2 instances of a plate model against a bare GL loop that draws the same
// meshes into the same shadow target with one program, plus the ground
// quad; and the all-bones read of a 60-bone skeleton against a plain copy
// of its node matrices. glDrawElements is wrapped to count draws.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chain_model_gltf.h"
#include "de3rido/bones_clips.h"
#include "de3rido/de3rido.h"
#include "de3rido/frame_extras.h"
#include "dz_bench.h"
#include "gl/eagl_context.h"
#include "gltf_test_writer.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/shader.h"
#include "gxrender/shader_mgr.h"
#include "gxrender/shadow_map.h"

// Shared by both shadow benchmarks, which clear it before their loop; draws made while the scene
// was being built are therefore not counted.
static std::atomic<long> g_shadow_draws{0};
extern "C" void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
// Needs the linker's --wrap=glDrawElements option to receive the calls. The definition is global,
// so it cannot share an executable with another source that wraps the same function.
extern "C" void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  g_shadow_draws.fetch_add(1, std::memory_order_relaxed);
  __real_glDrawElements(mode, count, type, indices);
}

namespace de3rido {
// These passes are called directly, without a whole frame around them. The declarations must match
// the definitions in name, namespace and parameters, or the link fails.
void ComputeSceneBounds(gx_render_handle_t* handle);
void ShadowFitAndDepthPass(gx_render_handle_t* handle);
void ShadowGroundPass(gx_render_handle_t* handle);
}  // namespace de3rido

namespace {

constexpr int kObjects = 10, kInstances = 2, kBones = 60;

// Returns a glTF square from -1 to 1 in the z = 0 plane: four vertices and two triangles, wound
// counter-clockwise when seen from +z.
std::string PlateModel() {
  gxtest::GltfWriter writer;
  nlohmann::json& d = writer.doc();
  const std::vector<float> positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  const nlohmann::json attributes = {{"POSITION", writer.AddFloats(positions, "VEC3", true)}};
  d["meshes"] = {{{"name", "plate"},
                  {"primitives",
                   {{{"attributes", attributes}, {"indices", writer.AddIndices({0, 1, 2, 0, 2, 3})}, {"material", 0}}}}}};
  d["materials"] = {{{"name", "paint"}}};
  d["nodes"] = nlohmann::json::array({{{"name", "plate"}, {"mesh", 0}}});
  d["scenes"] = nlohmann::json::array({{{"nodes", nlohmann::json::array({0})}}});
  d["scene"] = 0;
  return writer.Finish();
}

struct ShadowScene {
  dovoradad::EaglContext context{3};
  gx_render_handle_t* handle = nullptr;
  std::string model;
  gx_memory_pak_t package;
  std::vector<gx_render_object_t*> objects;
  gxrender::CShader peer_program;

  ShadowScene() {
    if (!context.makeCurrent()) return;
    model = PlateModel();
    package.scene_data = reinterpret_cast<unsigned char*>(&model[0]);
    package.scene_size = model.size();
    handle = gx_create_render_handle(0);
    for (int o = 0; o < kObjects; ++o) {
      gx_render_object_t* object = nullptr;
      const std::string name = "plate" + std::to_string(o) + ".gltf";
      if (gx_create_render_object_from_memory(handle, &object, &package, name.c_str(), nullptr, 1, 0, 0) != 0) return;
      for (int i = 0; i < kInstances; ++i) {
        object->visible[i] = 1;
        // Plates are 2 x 0.2 = 0.4 wide and 0.45 apart, so they do not overlap. Objects run from x
        // = -2.0 to 2.05, and the two instances sit at y = -0.5 and 0.5, all at z = 1.
        object->matrices[i].m[0] = object->matrices[i].m[5] = 0.2f;
        object->matrices[i].m[12] = -2.0f + 0.45f * o;
        object->matrices[i].m[13] = -0.5f + 1.0f * i;
        object->matrices[i].m[14] = 1.0f;
      }
      objects.push_back(object);
    }
    handle->lights[0].position[2] = 5.0f;
    handle->lights[0].direction[1] = 0.2f;
    handle->lights[0].direction[2] = 1.0f;
    // The shadow state is set first, then the objects are updated, and the bounds are computed
    // last, from the final placement. Nothing moves afterwards, so both loops can run on bounds
    // computed once and outside the timing.
    gx_set_shadow_state(handle, 1, 1);
    gx_update_render_objects(handle);
    de3rido::ComputeSceneBounds(handle);
    // The uniform must be called matProjViewModel, since the peer sets it through the program
    // member of that name. The fragment stage writes the window depth as a grey value.
    peer_program.CompileAndLink(
        "attribute vec3 position; uniform mat4 matProjViewModel;"
        "void main() { gl_Position = matProjViewModel * vec4(position, 1.0); }",
        "precision mediump float; void main() { gl_FragColor = vec4(gl_FragCoord.z); }");
  }
  ~ShadowScene() {
    if (handle) gx_destroy_render_handle(handle);
  }
  // The count is tested first on purpose: objects are added only after the handle exists, so a
  // full list makes the handle safe to dereference, and a failed set-up stops before reaching it.
  bool ok() const { return objects.size() == size_t(kObjects) && handle->shadow_map && handle->shadow_ground; }
};

// One scene serves both benchmarks and stays alive until exit. Its constructor makes the context
// current, and the benchmarks issue their GL calls in that same context.
ShadowScene& TheShadowScene() {
  static ShadowScene scene;
  return scene;
}

void BM_ShadowPassesOurs(benchmark::State& state) {
  ShadowScene& s = TheShadowScene();
  if (!s.ok()) {
    state.SkipWithError("no GL context or objects");
    return;
  }
  g_shadow_draws = 0;
  for (auto _ : state) {
    de3rido::ShadowFitAndDepthPass(s.handle);
    de3rido::ShadowGroundPass(s.handle);
  }
  // Runs after the timed loop, so the result measures the issuing of the passes. It also drains
  // the queue so that leftover work does not run into the next benchmark.
  glFinish();
  state.counters["draws_per_frame"] = double(g_shadow_draws.load()) / double(state.iterations());
}

// The same casters into the same target with one program, then the ground
// quad with the same program: the least a depth and a ground pass can do.
void BM_ShadowPassesPeer(benchmark::State& state) {
  ShadowScene& s = TheShadowScene();
  if (!s.ok()) {
    state.SkipWithError("no GL context or objects");
    return;
  }
  gxrender::ShadowMap& map = *s.handle->shadow_map;
  gxrender::MeshBuffer* ground = s.handle->shadow_ground->mesh.get();
  g_shadow_draws = 0;
  for (auto _ : state) {
    map.BeginRender();
    glEnable(GL_DEPTH_TEST);
    s.peer_program.Use();
    for (gx_render_object_t* o : s.objects) {
      for (int i = 0; i < kInstances; ++i) {
        // The peer does no fitting of its own; it reads the light matrix held by the shared map
        // and multiplies it with the instance's placement.
        const gxrender::Mat4 pvm = gxrender::Mat4::Multiply(map.light_view_projection(), o->matrices[i]);
        glUniformMatrix4fv(s.peer_program.matProjViewModel, 1, GL_FALSE, pvm.m);
        for (gxrender::MeshBuffer* mesh : o->mesh_entity->mesh()->meshGroup->meshes) mesh->Draw();
      }
    }
    map.EndRender();
    // The ground gets the light matrix alone, without a model matrix, and is drawn after the map's
    // pass has ended. With one mesh per plate this makes 10 x 2 + 1 = 21 draws per frame.
    glUniformMatrix4fv(s.peer_program.matProjViewModel, 1, GL_FALSE, map.light_view_projection().m);
    ground->Draw();
    s.peer_program.Unuse();
  }
  glFinish();
  state.counters["draws_per_frame"] = double(g_shadow_draws.load()) / double(state.iterations());
}

struct Skeleton {
  // Declared before mesh and object so that it is destroyed after them; the mesh is constructed
  // with a pointer to it.
  gxrender::CCacheResourceManager cache{nullptr};
  std::shared_ptr<gxrender::CAssimpMesh> mesh;
  gx_render_object_t object;
  std::vector<gx_bone_matrix_t> records;
  int count = 0;

  Skeleton() {
    const std::string text = gxtest::ChainModelGltf(kBones);
    mesh = std::make_shared<gxrender::CAssimpMesh>(&cache);
    // The process id in the name keeps benchmark processes running side by side from overwriting
    // each other's file.
    const std::string path = "/tmp/de3rido_bench_chain_" + std::to_string(::getpid()) + ".gltf";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    // When the file could not be written or read, the constructor stops here with count still 0,
    // which both benchmarks detect by comparing with kBones.
    if (!mesh->LoadMesh(path, {}, false, true, false)) return;
    std::remove(path.c_str());
    object.animated = 1;
    object.animated_entity.reset(new gxrender::CAnimatedMeshEntity(mesh, &object));
    gx_get_render_object_bone_count(0, &object, &count);
    // Sized once from the reported bone count, so neither timed loop allocates. Both benchmarks
    // write into this same array.
    records.resize(size_t(count));
  }
};

Skeleton& TheSkeleton() {
  static Skeleton skeleton;
  return skeleton;
}

void BM_AllBonesOurs(benchmark::State& state) {
  Skeleton& s = TheSkeleton();
  if (s.count < kBones) {
    state.SkipWithError("skeleton not loaded");
    return;
  }
  for (auto _ : state) {
    gx_get_render_object_all_bone_transform(0, &s.object, 1, s.records.data(), s.count);
    benchmark::DoNotOptimize(s.records.data());
  }
}

// The same walk over the bone table copying names and transposed matrices.
void BM_AllBonesPeer(benchmark::State& state) {
  Skeleton& s = TheSkeleton();
  if (s.count < kBones) {
    state.SkipWithError("skeleton not loaded");
    return;
  }
  // The table is fetched once, outside the loop. The walk below fills one record per entry, so
  // records needs at least as many slots as the table has entries.
  const auto* index = s.object.animated_entity->animator()->GetNodeIndex(0);
  for (auto _ : state) {
    size_t k = 0;
    for (const auto& entry : *index) {
      gx_bone_matrix_t& r = s.records[k++];
      // Clearing first pads shorter names with zeros and removes what an earlier pass left behind.
      // At most 59 bytes are copied: an 11-byte name is kept whole, a 70-byte one is cut.
      std::memset(r.name, 0, sizeof(r.name));
      std::memcpy(r.name, entry.first.data(), entry.first.size() < 59 ? entry.first.size() : 59);
      const float* m = entry.second->world.m;
      // Turns the column-major source into rows. The x translation, m[12] at column 3 and row 0,
      // ends up in matrix[3].
      for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c) r.matrix[4 * row + c] = m[4 * c + row];
    }
    benchmark::DoNotOptimize(s.records.data());
  }
}

}  // namespace

DZ_BENCH_PAIR("de3rido_shadow_passes_10x2", BM_ShadowPassesOurs, BM_ShadowPassesPeer);
DZ_BENCH_PAIR("de3rido_all_bones_60", BM_AllBonesOurs, BM_AllBonesPeer);
