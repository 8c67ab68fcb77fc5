// One frame of the engine interface at 1280x720 with 10 objects x 10
// instances (a 24-vertex cube each): the update step and the frame (camera
// background, both object passes, the copy into the destination) against a
// bare GL loop that draws the same meshes with the same program into the
// same targets. The GL queue is drained outside the timed part; with
// llvmpipe's threads the rasterising still lands wherever the driver waits
// for it (our frame's copy samples the target just drawn), so compare CPU
// time, or run with LP_NUM_THREADS=0 to count the whole work inline.
// glDrawElements is wrapped to count draws.
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "de3rido/de3rido.h"
#include "dz_bench.h"
#include "gl/eagl_context.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/camera_entity.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/render_context.h"
#include "gxrender/render_target.h"
#include "gxrender/shader.h"
#include "gxrender/texture.h"
#include "gltf_test_writer.h"

// Counts draws for both benchmarks of the pair. Each resets it before its timed loop and divides
// by the iterations afterwards, so untimed warm-up draws stay out of the figure.
static std::atomic<long> g_draws{0};
extern "C" void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
// Relies on the linker's --wrap=glDrawElements option, which sends calls from the linked objects
// here and resolves the __real_ name to the driver's function. C linkage keeps the names as the
// linker expects them. The symbol is global, so only one source of an executable can define it.
// Relaxed order is enough because nothing else is synchronised through the counter.
extern "C" void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  g_draws.fetch_add(1, std::memory_order_relaxed);
  __real_glDrawElements(mode, count, type, indices);
}

namespace {

constexpr int kWidth = 1280, kHeight = 720, kObjects = 10, kInstances = 10;

// Builds the cube as six separate faces of four vertices, giving 24 vertices and 36 indices, and
// returns it as glTF text.
std::string CubeModel() {
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  for (int axis = 0; axis < 3; ++axis) {
    for (int sign : {1, -1}) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      // Number of vertices written so far, taken before this face adds its own: 0 for the first
      // face and 20 for the last, whose indices become 20, 21, 22, 20, 22, 23.
      const uint32_t base = uint32_t(positions.size() / 3);
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        float p[3];
        p[axis] = float(sign);
        // Mirroring u on the negative side keeps the winding facing outwards. On the x axis, y
        // cross z points to +x; with y negated the same corner order points to -x.
        p[u] = c[0] * float(sign);
        p[v] = c[1];
        positions.insert(positions.end(), p, p + 3);
      }
      for (uint32_t k : {0, 1, 2, 0, 2, 3}) indices.push_back(base + k);
    }
  }
  gxtest::GltfWriter writer;
  nlohmann::json& d = writer.doc();
  const nlohmann::json attributes = {{"POSITION", writer.AddFloats(positions, "VEC3", true)}};
  d["meshes"] = {{{"name", "cube"},
                  {"primitives", {{{"attributes", attributes}, {"indices", writer.AddIndices(indices)}, {"material", 0}}}}}};
  d["materials"] = {{{"name", "paint"}}};
  // An explicit array is needed: the library turns a plain brace list of pairs that start with a
  // string into an object.
  nlohmann::json nodes = nlohmann::json::array();
  nodes.push_back({{"name", "cube"}, {"mesh", 0}});
  d["nodes"] = nodes;
  d["scenes"] = nlohmann::json::array({{{"nodes", nlohmann::json::array({0})}}});
  d["scene"] = 0;
  return writer.Finish();
}

gxrender::Mat4 Placement(int object, int instance) {
  gxrender::Mat4 m;
  m[0] = m[5] = m[10] = 0.15f;
  m[12] = -2.7f + 0.6f * instance;
  m[13] = -0.6f + 0.35f * object;
  m[14] = -1.0f;
  return m;
}

struct Frame {
  dovoradad::EaglContext context{3};
  gx_render_handle_t* handle = nullptr;
  // Backs the pointer in package, so it must not change while objects are being loaded.
  std::string model;
  gx_memory_pak_t package;
  GLuint source = 0, destination = 0;
  std::vector<gx_render_object_t*> objects;

  Frame() {
    if (!context.makeCurrent()) return;
    model = CubeModel();
    package.scene_data = reinterpret_cast<unsigned char*>(&model[0]);
    package.scene_size = model.size();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    // The shifted term changes the pattern every 4096 bytes. With i * 7 alone the bytes would
    // repeat every 256, that is every 64 pixels; here byte 0 is 0 and byte 4096 is 1.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + (i >> 12));
    source = MakeTexture(pixels.data());
    destination = MakeTexture(nullptr);
    handle = gx_create_render_handle(0);
    for (int o = 0; o < kObjects; ++o) {
      gx_render_object_t* object = nullptr;
      const std::string name = "cube" + std::to_string(o) + ".gltf";
      if (gx_create_render_object_from_memory(handle, &object, &package, name.c_str(), nullptr, 1, 0, 1) != 0) {
        return;
      }
      // The objects get the same plain material settings because FramePeer applies only the first
      // object's material and then draws all ten objects with it.
      for (gxrender::LegacyMaterial* m : object->mesh_entity->mesh()->meshGroup->materials) {
        m->diffuseTexture = handle->cache->GetWhiteColorTexture();
        m->reflectivity = 0.0f;
      }
      for (int i = 0; i < kInstances; ++i) {
        object->visible[i] = 1;
        object->matrices[i] = Placement(o, i);
      }
      objects.push_back(object);
    }
  }
  ~Frame() {
    if (handle) gx_destroy_render_handle(handle);
  }
  // Allocates a texture of the frame size; null pixels reserve storage without defined content.
  // Only level 0 exists, so the minifying filter must be one without mipmaps: GL's default would
  // leave the texture incomplete.
  static GLuint MakeTexture(const void* pixels) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
  }
  // The constructor stops at the first failure, so a full list of ten proves that the context, the
  // handle and the models all came up.
  bool ok() const { return objects.size() == size_t(kObjects); }
};

// Built on first use and then shared by both benchmarks, so they draw the same objects and
// textures and the loading is not timed.
Frame& TheFrame() {
  static Frame frame;
  return frame;
}

void FrameOurs(benchmark::State& state) {
  Frame& f = TheFrame();
  if (!f.context.makeCurrent() || !f.ok()) return state.SkipWithError("no GL context or models");
  // An untimed frame first, so that work done only once does not fall into the measurement. The
  // glFinish and the counter reset after it keep its cost and its draws out as well.
  gx_render_objects_to_texture(f.handle, f.source, kWidth, kHeight, 0, 1, 0, 1, 0, f.destination, nullptr, nullptr);
  glFinish();
  g_draws = 0;
  for (auto _ : state) {
    gx_set_frame_number(f.handle, nullptr);
    gx_update_render_objects(f.handle);
    gx_render_objects_to_texture(f.handle, f.source, kWidth, kHeight, 0, 1, 0, 1, 0, f.destination, nullptr, nullptr);
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  state.counters["draws_per_frame"] = double(g_draws.load()) / double(state.iterations());
}

// The same targets, quad, meshes and program by hand: the material set-up
// once per frame, the matrices and model-space light positions per instance.
void FramePeer(benchmark::State& state) {
  Frame& f = TheFrame();
  if (!f.context.makeCurrent() || !f.ok()) return state.SkipWithError("no GL context or models");
  gx_render_handle_t* h = f.handle;
  gxrender::MeshBuffer* quad = h->background_quad->meshes[0];
  gxrender::CShader& background = *h->background_program;
  gxrender::MeshBuffer* cube = f.objects[0]->mesh_entity->mesh()->meshGroup->meshes[0];
  gxrender::LegacyMaterial* material =
      f.objects[0]->mesh_entity->mesh()->meshGroup->materials[size_t(cube->material_index)];
  gxrender::CShader& program = *material->program;
  gxrender::RenderContext context;
  context.projection = h->cameras[1]->projection();
  context.view = h->cameras[1]->GetViewMatrix();
  context.lights = h->lights;
  context.lighting = true;
  context.resource_cache = h->cache.get();
  std::memcpy(context.environment_color, h->environment_color, sizeof context.environment_color);
  // Looks up light0PosModel to light2PosModel once. A location of -1 means that the program has no
  // such active uniform, and the draw loop skips it.
  GLint light_locations[3];
  for (int l = 0; l < 3; ++l) {
    light_locations[l] = program.GetUniformLocation(("light" + std::to_string(l) + "PosModel").c_str());
  }
  gxrender::COffscreenRenderTarget& offscreen = *h->offscreen;
  gxrender::COffscreenRenderTarget& flip = *h->flip;
  // A negative y scale turns the quad upside down; both quad draws below use it.
  gxrender::Mat4 flipped;
  flipped[5] = -1.0f;
  // The camera stays still during the run, so projection times view is computed once and an
  // instance costs one further multiplication.
  const gxrender::Mat4 pv = gxrender::Mat4::Multiply(h->cameras[1]->projection(), h->cameras[1]->GetViewMatrix());
  const GLint model_matrix = background.GetUniformLocation("modelMatrix");
  g_draws = 0;
  for (auto _ : state) {
    offscreen.Begin();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_DEPTH_BUFFER_BIT);
    background.Use();
    // With the depth test off GL writes no depth either, so the background leaves the cleared
    // buffer untouched and cannot hide the cubes.
    glDisable(GL_DEPTH_TEST);
    glUniformMatrix4fv(model_matrix, 1, GL_FALSE, flipped.m);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, f.source);
    quad->Draw();
    glEnable(GL_DEPTH_TEST);
    // Textures, colours and light colours once; per instance only what
    // depends on its matrix.
    program.Use();
    // Comes before the instance loop, which then replaces the matrices set here from a default
    // Mat4 with those of the instance.
    program.ApplyLegacyMaterial(material, context, gxrender::Mat4(), false, false);
    for (gx_render_object_t* o : f.objects) {
      gxrender::MeshBuffer* mesh = o->mesh_entity->mesh()->meshGroup->meshes[0];
      for (int i = 0; i < kInstances; ++i) {
        const gxrender::Mat4 pvm = gxrender::Mat4::Multiply(pv, o->matrices[i]);
        glUniformMatrix4fv(program.matProjViewModel, 1, GL_FALSE, pvm.m);
        if (program.matModel != -1) glUniformMatrix4fv(program.matModel, 1, GL_FALSE, o->matrices[i].m);
        const gxrender::Mat4 inverse = gxrender::Mat4::Inverse(o->matrices[i]);
        for (int l = 0; l < 3; ++l) {
          const float* p = h->lights[l].position;
          float local[3];
          for (int r = 0; r < 3; ++r) local[r] = inverse(r, 0) * p[0] + inverse(r, 1) * p[1] + inverse(r, 2) * p[2];
          if (light_locations[l] != -1) glUniform3fv(light_locations[l], 1, local);
        }
        mesh->Draw();
      }
    }
    // The target is closed before its texture is read below; sampling a texture while drawing into
    // it is undefined in GL.
    offscreen.End();
    flip.Begin();
    background.Use();
    glDisable(GL_DEPTH_TEST);
    glUniformMatrix4fv(model_matrix, 1, GL_FALSE, flipped.m);
    glBindTexture(GL_TEXTURE_2D, offscreen.GetTextureId());
    quad->Draw();
    flip.End();
    glUseProgram(0);
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  // By hand a frame makes 1 + 10 x 10 + 1 = 102 Draw calls: the background, the cubes and the
  // final copy. The counter sees those that go through glDrawElements.
  state.counters["draws_per_frame"] = double(g_draws.load()) / double(state.iterations());
}

}  // namespace

DZ_BENCH_PAIR("Frame_1280x720_10x10_cubes", FrameOurs, FramePeer);
