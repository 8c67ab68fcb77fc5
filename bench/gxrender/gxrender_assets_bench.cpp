// Imported meshes and materials: the package import and the scene conversion
// of a 65,536-vertex skinned glTF against Assimp's own import of it, and one
// material pass draw against a bare use-upload-draw of the same program and
// mesh (CPU time and GL calls, counted by wrapping the GL entry points at
// link time); both draw through the mesh buffer, so the difference is the
// material's work.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "gl/eagl_context.h"
#include "gltf_test_writer.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_mesh_converter.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/pbr_material.h"
#include "gxrender/render_context.h"
#include "gxrender/report.h"
#include "gxrender/shader_program.h"

// Every call of the GL functions a pass draw uses, counted at link time.
static std::atomic<long> g_gl_calls{0};
// With the linker's wrap option for a name, calls to that name go to __wrap_name, and __real_name
// reaches the GL function itself. The wrapper counts, then forwards the arguments and the result
// unchanged. params and args are passed with their parentheses, so that their commas do not split
// the macro arguments. Relaxed order is enough, since the counter guards no other data.
#define DZ_WRAP(ret, name, params, args)                          \
  extern "C" ret __real_##name params;                            \
  extern "C" ret __wrap_##name params {                           \
    g_gl_calls.fetch_add(1, std::memory_order_relaxed);           \
    return __real_##name args;                                    \
  }
// Only functions in this list are counted. If the draw path starts to use another GL function, it
// needs an entry here and the matching linker option, or the calls per draw come out too low.
DZ_WRAP(void, glUseProgram, (GLuint p), (p))
DZ_WRAP(GLboolean, glIsEnabled, (GLenum c), (c))
DZ_WRAP(GLboolean, glIsBuffer, (GLuint b), (b))
DZ_WRAP(void, glGetIntegerv, (GLenum n, GLint* v), (n, v))
DZ_WRAP(void, glGetBooleanv, (GLenum n, GLboolean* v), (n, v))
DZ_WRAP(void, glGetFloatv, (GLenum n, GLfloat* v), (n, v))
DZ_WRAP(GLenum, glGetError, (), ())
DZ_WRAP(void, glEnable, (GLenum c), (c))
DZ_WRAP(void, glDisable, (GLenum c), (c))
DZ_WRAP(void, glCullFace, (GLenum m), (m))
DZ_WRAP(void, glBlendFunc, (GLenum s, GLenum d), (s, d))
DZ_WRAP(void, glBlendFuncSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d))
DZ_WRAP(void, glDepthFunc, (GLenum f), (f))
DZ_WRAP(void, glDepthMask, (GLboolean f), (f))
DZ_WRAP(void, glClearDepthf, (GLfloat d), (d))
DZ_WRAP(void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))
DZ_WRAP(void, glBindBuffer, (GLenum t, GLuint b), (t, b))
DZ_WRAP(void, glEnableVertexAttribArray, (GLuint i), (i))
DZ_WRAP(void, glDisableVertexAttribArray, (GLuint i), (i))
DZ_WRAP(void, glVertexAttribPointer, (GLuint i, GLint s, GLenum t, GLboolean n, GLsizei st, const void* p),
        (i, s, t, n, st, p))
DZ_WRAP(void, glDrawElements, (GLenum m, GLsizei c, GLenum t, const void* i), (m, c, t, i))
DZ_WRAP(void, glUniform1f, (GLint l, GLfloat v), (l, v))
DZ_WRAP(void, glUniform1i, (GLint l, GLint v), (l, v))
DZ_WRAP(void, glUniform2fv, (GLint l, GLsizei c, const GLfloat* v), (l, c, v))
DZ_WRAP(void, glUniform3fv, (GLint l, GLsizei c, const GLfloat* v), (l, c, v))
DZ_WRAP(void, glUniform4fv, (GLint l, GLsizei c, const GLfloat* v), (l, c, v))
DZ_WRAP(void, glUniformMatrix3fv, (GLint l, GLsizei c, GLboolean t, const GLfloat* v), (l, c, t, v))
DZ_WRAP(void, glUniformMatrix4fv, (GLint l, GLsizei c, GLboolean t, const GLfloat* v), (l, c, t, v))
#undef DZ_WRAP

namespace {

// Drops log messages, so that writing them does not enter the timings.
void Quiet(const char*) {}

// ---- ConvertScene of a 65,536-vertex skinned glTF ----

const std::string& SkinnedModel() {
  // Built on the first call; a non-empty text marks it as done. Later calls return the same
  // string, so pointers into it stay valid.
  static std::string text;
  if (!text.empty()) return text;
  const int side = 256;  // 256 x 256 vertices
  std::vector<float> pos, nrm, uv, weights;
  std::vector<uint16_t> joints;
  std::vector<uint32_t> idx;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Vertex (x, y) has index y * 256 + x. Dividing by 255 makes the last row and column land
      // exactly on 1.
      pos.insert(pos.end(), {x / 255.0f, y / 255.0f, 0.0f});
      nrm.insert(nrm.end(), {0, 0, 1});
      uv.insert(uv.end(), {x / 255.0f, y / 255.0f});
      // Two influences per vertex, on neighbouring joints that wrap round: x = 3 gives joints 3
      // and 0. The weights 0.7 and 0.3 add up to 1, and the two unused slots have weight 0.
      joints.insert(joints.end(), {static_cast<uint16_t>(x % 4), static_cast<uint16_t>((x + 1) % 4), 0, 0});
      weights.insert(weights.end(), {0.7f, 0.3f, 0, 0});
    }
  }
  // Both loops stop one short of the edge, because each cell also uses the vertex to the right and
  // the row above. That gives 255 * 255 = 65,025 cells and 390,150 indices.
  for (int y = 0; y + 1 < side; ++y) {
    for (int x = 0; x + 1 < side; ++x) {
      // Two triangles share the cell's diagonal. For x = 2, y = 1, a is 258 and the triangles are
      // 258, 259, 514 and 514, 259, 515.
      const uint32_t a = y * side + x;
      idx.insert(idx.end(), {a, a + 1, a + side, a + side, a + 1, a + side + 1});
    }
  }
  gxtest::GltfWriter w;
  nlohmann::json& d = w.doc();
  nlohmann::json attributes = {{"POSITION", w.AddFloats(pos, "VEC3", true)},
                               {"NORMAL", w.AddFloats(nrm, "VEC3")},
                               {"TEXCOORD_0", w.AddFloats(uv, "VEC2")},
                               {"JOINTS_0", w.AddUShorts(joints, "VEC4")},
                               {"WEIGHTS_0", w.AddFloats(weights, "VEC4")}};
  // The brace depth matters: the JSON library turns a list of name and value pairs into an object,
  // and the extra outer braces make the arrays that glTF expects for meshes and primitives.
  d["meshes"] = {{{"primitives", {{{"attributes", attributes}, {"indices", w.AddIndices(idx)}}}}}};
  // Four 4 x 4 identity matrices, one per joint: within sixteen values, 0, 5, 10 and 15 are the
  // diagonal.
  std::vector<float> identities;
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 16; ++k) identities.push_back(k % 5 == 0 ? 1.0f : 0.0f);
  // Nodes refer to each other by position in this array: 0 is the root, 1 to 4 form the joint
  // chain, and 5 carries the mesh and the skin. Inserting a node means renumbering the children
  // and the joints below.
  d["nodes"] = {{{"name", "Root"}, {"children", {1, 5}}}, {{"name", "J0"}, {"children", {2}}},
                {{"name", "J1"}, {"children", {3}}},      {{"name", "J2"}, {"children", {4}}},
                {{"name", "J3"}},                          {{"name", "Body"}, {"mesh", 0}, {"skin", 0}}};
  // The vertex joint numbers index this list, not the node array, so joint 0 of a vertex is node
  // 1.
  d["skins"] = {{{"joints", {1, 2, 3, 4}}, {"inverseBindMatrices", w.AddFloats(identities, "MAT4")}}};
  d["scenes"] = {{{"nodes", {0}}}};
  d["scene"] = 0;
  text = w.Finish();
  return text;
}

// Ownership of the scene passes to the caller. Without GetOrphanedScene the importer would free
// the scene when it goes out of scope here. A failed read gives null.
aiScene* Import() {
  Assimp::Importer importer;
  importer.ReadFileFromMemory(SkinnedModel().data(), SkinnedModel().size(), gxrender::SceneImportFlags::kStandard, "");
  return importer.GetOrphanedScene();
}

void ConvertOurs(benchmark::State& state) {
  gxrender::gx3d_set_log_callback(&Quiet);
  // Imported once before the loop, so only the conversion is timed.
  std::unique_ptr<aiScene> scene(Import());
  if (!scene || !scene->mNumMeshes) return state.SkipWithError("import failed");
  state.counters["vertices"] = scene->mMeshes[0]->mNumVertices;
  for (auto _ : state) {
    gxrender::CAssimpMesh mesh(nullptr);
    mesh.scene = scene.get();
    gxrender::AssimpMeshConverter(nullptr).ConvertScene(&mesh);
    benchmark::DoNotOptimize(mesh.meshGroup->meshes.data());
    // Detaches the borrowed scene before the mesh is destroyed; the unique_ptr stays its owner and
    // the next iteration converts it again.
    mesh.scene = nullptr;
  }
}
// Serves as the peer of two pairs. Each iteration covers both the import and the release of the
// scene.
void ConvertPeer(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<aiScene> scene(Import());
    benchmark::DoNotOptimize(scene.get());
  }
}
DZ_BENCH_PAIR("ConvertScene 65536-vertex skinned glTF", ConvertOurs, ConvertPeer);

// The package import: the document checks, the read and the structure check
// before the post-processing steps, against Assimp's read with the same steps.
void ImportOurs(benchmark::State& state) {
  gxrender::gx3d_set_log_callback(&Quiet);
  for (auto _ : state) {
    std::unique_ptr<aiScene> scene(gxrender::ImportSceneFromMemory(SkinnedModel().data(), SkinnedModel().size(),
                                                                   gxrender::SceneImportFlags::kStandard));
    if (!scene) return state.SkipWithError("import failed");
    benchmark::DoNotOptimize(scene.get());
  }
}
DZ_BENCH_PAIR("ImportSceneFromMemory 65536-vertex skinned glTF", ImportOurs, ConvertPeer);

// ---- one pass draw against a bare use-upload-draw ----

bool MakeContextCurrent() {
  // Created on the first call and kept for the process; later calls only make it current again.
  static dovoradad::EaglContext context(3);
  return context.makeCurrent();
}

// The two shaders use five uniforms between them, the same five that the peer looks up and sets by
// hand.
const char kVertex[] =
    "attribute vec3 position;\nuniform mat4 modelMatrix;\nuniform mat4 viewMatrix;\nuniform mat4 projectionMatrix;\n"
    "void main() { gl_Position = projectionMatrix * viewMatrix * modelMatrix * vec4(position, 1.0); }\n";
const char kFragment[] =
    "precision mediump float;\nuniform vec3 diffuse;\nuniform float opacity;\n"
    "void main() { gl_FragColor = vec4(diffuse, opacity); }\n";

// The constructor issues GL calls, so a context must be current before the first Setup(). It
// leaves its 64 x 64 framebuffer bound, so the draws go to a texture and not to a window.
struct DrawSetup {
  GLuint fbo = 0, color = 0;
  gxrender::BasicPBRMaterial material;
  std::shared_ptr<gxrender::CShaderProgram> program = std::make_shared<gxrender::CShaderProgram>();
  gxrender::MeshBuffer mesh{true};
  gxrender::RenderContext context;
  DrawSetup() {
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    // The null pointer reserves storage without uploading pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glViewport(0, 0, 64, 64);
    program->Create(kVertex, kFragment);
    picojson::object doc;
    doc["shader"] = picojson::value("bench_cutout");
    material.LoadJson(nullptr, nullptr, "", "", doc);
    // LoadJson has to come first, as the pass replaced here is taken from the material it fills.
    // The pass then gets the bench program, so both cases draw with the same one.
    material.m_passes[0]->m_program = program;
    program->AddPassGroups(*material.m_passes[0], 0, 0);
    for (int i = 0; i < 3; ++i) {
      gxrender::Vertex v{};
      // The corners are (-1, -1), (1, -1) and (-1, 1), half of the square from -1 to 1.
      v.position[0] = i == 1 ? 1.0f : -1.0f;
      v.position[1] = i == 2 ? 1.0f : -1.0f;
      mesh.vertices.push_back(v);
    }
    mesh.indices = {0, 1, 2};
    mesh.UploadBuffers(GL_STATIC_DRAW);
  }
};

DrawSetup& Setup() {
  static DrawSetup setup;
  return setup;
}

void DrawOurs(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  DrawSetup& s = Setup();
  const std::vector<float> skinning;
  const gxrender::Mat4 model;
  // One draw ahead of the loop keeps first-use work out of both the time and the call count.
  s.material.Render(s.mesh, s.context, model, skinning);
  const long before = g_gl_calls.load();
  for (auto _ : state) s.material.Render(s.mesh, s.context, model, skinning);
  // The growth of the counter divided by the iterations: 3,000 calls over 100 draws would show as
  // 30.
  state.counters["GL calls per draw"] =
      static_cast<double>(g_gl_calls.load() - before) / static_cast<double>(state.iterations());
  // Waits for the queued draws after the timed loop, so the loop itself measures only the CPU side
  // and the next case does not start behind them.
  glFinish();
}

void DrawPeer(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  DrawSetup& s = Setup();
  const GLuint p = s.program->program();
  // Looked up once outside the loop, so the peer pays only for setting the values.
  const GLint model = glGetUniformLocation(p, "modelMatrix"), view = glGetUniformLocation(p, "viewMatrix"),
              projection = glGetUniformLocation(p, "projectionMatrix"), diffuse = glGetUniformLocation(p, "diffuse"),
              opacity = glGetUniformLocation(p, "opacity");
  const gxrender::Mat4 m;
  const float white[3] = {1, 1, 1};
  const long before = g_gl_calls.load();
  for (auto _ : state) {
    // Uniform calls write to the program in use, so it is bound before them. With the unbind at
    // the end, the peer makes seven calls of its own, plus those inside Draw.
    glUseProgram(p);
    glUniformMatrix4fv(model, 1, GL_FALSE, m.m);
    glUniformMatrix4fv(view, 1, GL_FALSE, m.m);
    glUniformMatrix4fv(projection, 1, GL_FALSE, m.m);
    glUniform3fv(diffuse, 1, white);
    glUniform1f(opacity, 1.0f);
    s.mesh.Draw();  // the same buffers and attribute bindings
    glUseProgram(0);
  }
  state.counters["GL calls per draw"] =
      static_cast<double>(g_gl_calls.load() - before) / static_cast<double>(state.iterations());
  glFinish();
}
DZ_BENCH_PAIR("one-pass Render", DrawOurs, DrawPeer);

}  // namespace
