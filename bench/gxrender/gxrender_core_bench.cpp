// The engine's texture creation, image loading, pass uniform walk and model
// imports against bare GL, bare stb_image, the same uniform calls by hand and
// synchronous imports. GL cases end every iteration with glFinish.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "gl/eagl_context.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/file_path.h"
#include "gxrender/pass_parameters.h"
#include "gxrender/render_context.h"
#include "gxrender/shader_program.h"
#include "gxrender/shader_uniforms.h"
#include "gxrender/texture.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

// Every glGetUniformLocation of the process, counted at link time.
static std::atomic<long> g_location_queries{0};
extern "C" GLint __real_glGetUniformLocation(GLuint program, const GLchar* name);
// The linker's wrap option sends calls for glGetUniformLocation here, and the __real_ name leads
// on to GL. The result is passed through unchanged, so callers notice nothing but the count.
extern "C" GLint __wrap_glGetUniformLocation(GLuint program, const GLchar* name) {
  g_location_queries.fetch_add(1, std::memory_order_relaxed);
  return __real_glGetUniformLocation(program, name);
}

namespace {

bool MakeContextCurrent() {
  // One context for the process, created on the first call. Each GL case calls this before it
  // touches its static setup, since building that setup already needs a current context.
  static dovoradad::EaglContext context(3);
  return context.makeCurrent();
}

// The side counts only on the first call; later calls get the same buffer whatever they ask for.
// All callers therefore pass 1024, which gives 4,194,304 bytes, and the smaller images read just
// the start of it.
const std::vector<unsigned char>& Pixels(int side) {
  static std::vector<unsigned char> bytes;
  if (bytes.empty()) {
    std::mt19937 rng(3);
    bytes.resize(static_cast<size_t>(side) * side * 4);
    // Takes the top eight bits of each 32-bit draw. Such noise hardly compresses, so the PNG made
    // from it stays close to its raw size.
    for (auto& b : bytes) b = static_cast<unsigned char>(rng() >> 24);
  }
  return bytes;
}

// ---- CTexture::Create, 1024 x 1024 with mipmaps ----

void TextureOurs(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  for (auto _ : state) {
    // A new texture object per iteration, so creation is measured each time and not the refill of
    // an existing one.
    gxrender::CTexture t;
    t.Create(GL_TEXTURE_2D, 1024, 1024, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, Pixels(1024).data(), 0.0f, GL_REPEAT,
             GL_REPEAT, GL_LINEAR, GL_LINEAR, true, 0, 0);
    glFinish();
  }
}
void TexturePeer(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  for (auto _ : state) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1024, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels(1024).data());
    glGenerateMipmap(GL_TEXTURE_2D);
    // The filter changes to a mipmapped one only after the levels exist; until then the plain
    // linear filter set above applies.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &id);
    glFinish();
  }
}
DZ_BENCH_PAIR("CTexture::Create 1024^2 mipmapped", TextureOurs, TexturePeer);

// ---- LoadImageFile, 512 x 512 RGBA PNG ----

const std::string& PngPath() {
  static std::string path;
  if (path.empty()) {
    // The process id in the name keeps runs that go on at the same time from writing to one file.
    path = "/tmp/gxrender_bench_" + std::to_string(::getpid()) + ".png";
    // Reads the first 512 * 512 * 4 = 1,048,576 bytes of the noise as tightly packed rows of 2,048
    // bytes.
    stbi_write_png(path.c_str(), 512, 512, 4, Pixels(1024).data(), 512 * 4);
  }
  return path;
}

void LoadOurs(benchmark::State& state) {
  int w = 0, h = 0;
  // The caller owns the returned pixels and releases them with free, so the release is timed on
  // both sides.
  for (auto _ : state) std::free(gxrender::LoadImageFileRGBA(PngPath().c_str(), &w, &h));
}
void LoadPeer(benchmark::State& state) {
  int w = 0, h = 0, c = 0;
  for (auto _ : state) {
    FILE* file = std::fopen(PngPath().c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    // The position at the end of the file is its size, which is why the seek to the end comes
    // before this and the rewind after it.
    std::vector<unsigned char> bytes(static_cast<size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    // The last argument asks for four channels whatever the file holds, so the output is RGBA here
    // as well.
    std::free(stbi_load_from_memory(bytes.data(), static_cast<int>(got), &w, &h, &c, 4));
  }
}
DZ_BENCH_PAIR("LoadImageFile 512^2 PNG", LoadOurs, LoadPeer);

// ---- a 12-group pass walk ----

// Every uniform the twelve groups set, with its kind: 0 float, 2 vec2,
// 3 vec3, 4 vec4, 9 mat3, 16 mat4, 100 sampler2D, 104 vec4[8].
const std::pair<const char*, int> kUniforms[] = {
    {"modelMatrix", 16}, {"worldNormalMatrix", 16}, {"viewMatrix", 16}, {"projectionMatrix", 16},
    {"modelViewMatrix", 16}, {"normalMatrix", 9}, {"cameraPosition", 3}, {"diffuse", 3}, {"specular", 3},
    {"opacity", 0}, {"map", 100}, {"alphaMap", 100}, {"ambientLightColor", 3}, {"emissive", 3},
    {"unity_SHAr", 4}, {"unity_SHAg", 4}, {"unity_SHAb", 4}, {"unity_SHBr", 4}, {"unity_SHBg", 4},
    {"unity_SHBb", 4}, {"unity_SHC", 4}, {"uvTransform", 9}, {"aoMap", 100}, {"aoMapIntensity", 0},
    {"roughnessMap", 100}, {"roughness", 0}, {"metalnessMap", 100}, {"metalness", 0}, {"smoothness", 0},
    {"normalMap", 100}, {"normalScale", 2}, {"clearCoat", 0}, {"clearCoatRoughness", 0}, {"fogDensity", 0},
    {"fogNear", 0}, {"fogFar", 0}, {"fogColor", 4}, {"skinningMatrix", 104}, {"specularMap", 100},
    {"directionalLights[0].direction", 3}, {"directionalLights[0].color", 3}, {"directionalLights[0].intensity", 0},
};

// The default is not reached for the entries of the table: samplers and the vec4 array are handled
// by the caller before it asks for a type.
std::string Type(int kind) {
  switch (kind) {
    case 0: return "float";
    case 2: return "vec2";
    case 3: return "vec3";
    case 4: return "vec4";
    case 9: return "mat3";
    case 16: return "mat4";
    default: return "vec4";
  }
}

// Builds a vertex and a fragment shader, returned in that order, in which every uniform of the
// table feeds the output. A GLSL compiler may remove a uniform that has no effect, and its
// location would then be -1 and setting it would do nothing.
std::pair<std::string, std::string> ProgramTexts() {
  std::string vs = "attribute vec3 position;\nvarying vec4 v;\n"
                   "struct DirectionalLight { vec3 direction; vec3 color; float intensity; };\n"
                   "uniform DirectionalLight directionalLights[1];\nuniform vec4 skinningMatrix[8];\n";
  std::string fs = "precision mediump float;\nvarying vec4 v;\n";
  // The light fields and the skinning array are declared and used by hand, because the loop below
  // passes over them.
  std::string vsum = "skinningMatrix[1] + vec4(directionalLights[0].direction + directionalLights[0].color, "
                     "directionalLights[0].intensity)";
  std::string fsum = "v";
  for (const auto& u : kUniforms) {
    const std::string name = u.first;
    if (name.find('[') != std::string::npos || u.second == 104) continue;
    // Samplers are declared and read in the fragment shader; the other kinds go into the vertex
    // shader and reach the fragment shader through v.
    if (u.second == 100) {
      fs += "uniform sampler2D " + name + ";\n";
      fsum += " + texture2D(" + name + ", v.xy)";
      continue;
    }
    vs += "uniform " + Type(u.second) + " " + name + ";\n";
    // Turns each uniform into one scalar spread over a vec4. normalMatrix adds
    // vec4(normalMatrix[0][0]), opacity adds vec4(opacity) and diffuse adds vec4(diffuse.x). Kinds
    // of 9 and up are matrices at this point, as 100 and 104 have already left the loop.
    vsum += u.second >= 9 ? " + vec4(" + name + "[0][0])" : u.second == 0 ? " + vec4(" + name + ")" : " + vec4(" + name + ".x)";
  }
  // The factor 1e-30 makes the position depend on v without moving the vertex noticeably.
  vs += "void main(){ v = " + vsum + "; gl_Position = vec4(position, 1.0) + v * 1e-30; }\n";
  fs += "void main(){ gl_FragColor = " + fsum + "; }\n";
  return {vs, fs};
}

// Answers by type and ignores the name, so a lookup costs next to nothing and the walk itself
// dominates the time. Integers and cube textures are reported as absent.
class BenchPass : public gxrender::PassParameterSource {
 public:
  gxrender::CTexture* texture = nullptr;
  bool GetInt(const std::string&, int*) const override { return false; }
  bool GetFloat(const std::string&, float* o) const override {
    *o = 0.5f;
    return true;
  }
  bool GetVec2(const std::string&, float o[2]) const override {
    o[0] = o[1] = 1.0f;
    return true;
  }
  bool GetVec3(const std::string&, float o[3]) const override {
    o[0] = o[1] = o[2] = 0.25f;
    return true;
  }
  bool GetVec4(const std::string&, float o[4]) const override {
    o[0] = o[1] = o[2] = o[3] = 0.75f;
    return true;
  }
  bool GetMat3(const std::string&, float o[9]) const override {
    // Indices 0, 4 and 8 are the diagonal, so this is the identity.
    for (int i = 0; i < 9; ++i) o[i] = i % 4 == 0 ? 1.0f : 0.0f;
    return true;
  }
  bool GetTexture(const std::string&, gxrender::CTexture** t, int* unit) const override {
    *t = texture;
    *unit = 0;
    // Without a texture the answer is false, so the pointer has to be set before the pass is
    // walked. Every sampler gets the same texture on unit 0.
    return texture != nullptr;
  }
  bool GetCubeTexture(const std::string&, gxrender::CCubeTexture**, int*) const override { return false; }
  int GetTextureUnitCount() const override { return 2; }
  void BuildUniformGroups(gxrender::UniformGroupMap& groups, GLuint program) override {
    using namespace gxrender;
    // These raw pointers own their groups only until the loop below moves them into the map, which
    // deletes them later. A name must not occur twice, or the second reset would delete the first
    // group.
    const std::pair<const char*, UniformBase*> list[] = {
        {"App", new UniformApp()},           {"Common", new UniformCommon()},
        {"AOMap", new UniformAOMap()},       {"RoughnessMap", new UniformRoughnessMap()},
        {"MetalnessMap", new UniformMetalnessMap()}, {"Smoothness", new UniformSmoothness()},
        {"NormalMap", new UniformNormalMap()}, {"ClearCoat", new UniformClearCoat()},
        {"Fog", new UniformFog()},           {"Skinning", new UniformSkinning()},
        {"SpecularMap", new UniformSpecularMap()},
    };
    for (const auto& g : list) {
      // Locations are looked up while the groups are built, for the program passed in, so the
      // groups belong to that program alone.
      g.second->FindUniformLocations(program);
      groups[g.first].reset(g.second);
    }
  }
};

// context points at the lights array inside this object, so a copied or moved setup would still
// refer to the old one; the two users each keep theirs in a static.
struct WalkSetup {
  gxrender::CShaderProgram program;
  BenchPass pass;
  gxrender::CTexture texture;
  gxrender::RenderContext context;
  gxrender::LightRecord lights[gxrender::kLightTableSize];
  WalkSetup() {
    const std::pair<std::string, std::string> texts = ProgramTexts();
    program.Create(texts.first, texts.second);
    texture.Create2D(1, 1, GL_RGBA, Pixels(1024).data());
    // Set before the groups are added, so the pass can already answer texture queries when the
    // program asks.
    pass.texture = &texture;
    program.AddPassGroups(pass, 1, 0);
    lights[0].type = 1;
    context.lights = lights;
    context.directional_light_count = 1;
  }
};

void WalkOurs(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  static WalkSetup setup;
  const std::vector<float> skinning;
  // Uniform calls act on the program in use, so it is bound for the whole loop and released after
  // it.
  setup.program.Use();
  // One walk before the counter is read keeps first-time lookups out of the count; what is
  // reported comes from repeated walks only.
  setup.program.UpdatePassProgramUniforms(&setup.pass, &setup.context, gxrender::Mat4(), skinning);
  const long before = g_location_queries.load();
  for (auto _ : state) {
    setup.program.UpdatePassProgramUniforms(&setup.pass, &setup.context, gxrender::Mat4(), skinning);
  }
  state.counters["location queries per draw"] =
      static_cast<double>(g_location_queries.load() - before) / static_cast<double>(state.iterations());
  setup.program.Unuse();
  glFinish();
}

void WalkPeer(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  static WalkSetup setup;
  const GLuint p = setup.program.program();
  // Locations are resolved once and stored with their kind, so the timed loop holds only the calls
  // that set values.
  std::vector<std::pair<GLint, int>> locations;
  for (const auto& u : kUniforms) {
    // An array is looked up by its first element: skinningMatrix becomes skinningMatrix[0]. The
    // other names are used as they are in the table.
    const std::string name = u.second == 104 ? std::string(u.first) + "[0]" : u.first;
    locations.emplace_back(glGetUniformLocation(p, name.c_str()), u.second);
  }
  const gxrender::Mat4 m;
  // One array serves three kinds: a vec2 takes its first two values, a vec3 the first three and a
  // vec4 all four.
  const float v[4] = {0.25f, 0.25f, 0.25f, 0.75f}, m3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  glUseProgram(p);
  for (auto _ : state) {
    for (const auto& l : locations) {
      switch (l.second) {
        case 0: glUniform1f(l.first, 0.5f); break;
        case 2: glUniform2fv(l.first, 1, v); break;
        case 3: glUniform3fv(l.first, 1, v); break;
        case 4: glUniform4fv(l.first, 1, v); break;
        case 9: glUniformMatrix3fv(l.first, 1, GL_FALSE, m3); break;
        case 16: glUniformMatrix4fv(l.first, 1, GL_FALSE, m.m); break;
        // A count of 0 sets nothing but still makes the call, in step with the empty skinning
        // vector given to the other side.
        case 104: glUniform4fv(l.first, 0, nullptr); break;
        default:
          // Kind 100 ends up here. The unit is selected before the bind, since glBindTexture acts
          // on the active unit, and the sampler is then pointed at unit 0.
          glActiveTexture(GL_TEXTURE0);
          glBindTexture(GL_TEXTURE_2D, setup.texture.id());
          glUniform1i(l.first, 0);
      }
    }
  }
  glUseProgram(0);
  glFinish();
}
DZ_BENCH_PAIR("12-group pass walk", WalkOurs, WalkPeer);

// ---- eight model imports, queued against synchronous ----

const std::string& Model() {
  // An OBJ text built once: 3,000 random vertices with coordinates from 0 to 9.99, as a draw
  // ending in 437 becomes 4.37, and 1,000 separate triangles.
  static std::string obj;
  if (obj.empty()) {
    std::mt19937 rng(5);
    for (int i = 0; i < 3000; ++i) {
      obj += "v " + std::to_string(rng() % 1000 / 100.0) + " " + std::to_string(rng() % 1000 / 100.0) + " " +
             std::to_string(rng() % 1000 / 100.0) + "\n";
    }
    // OBJ counts vertices from 1. The last pass has i = 2998 and uses vertices 2998, 2999 and
    // 3000.
    for (int i = 1; i + 2 <= 3000; i += 3) {
      obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    }
  }
  return obj;
}

class BenchAsset : public gxrender::AssetStatus {};

// Both cases run this same code and differ only in async_loading. The time includes building and
// destroying the cache manager.
void Imports(benchmark::State& state, bool queued) {
  const std::string& model = Model();
  for (auto _ : state) {
    // A new manager per iteration starts without the meshes of the one before, so each iteration
    // imports again.
    gxrender::CCacheResourceManager cache(nullptr);
    cache.async_loading = queued;
    cache.SetCurrentPak("bench");
    // Atomic because queued callbacks may run on other threads. The callbacks hold a reference to
    // it, and the wait at the end keeps it alive until all eight have run; a callback that never
    // came would leave that loop spinning.
    std::atomic<int> done{0};
    std::vector<std::shared_ptr<BenchAsset>> assets;
    for (int i = 0; i < 8; ++i) {
      assets.push_back(std::make_shared<BenchAsset>());
      // Each import has its own name, m0 to m7, so none can be answered from another one's entry.
      // The text behind the pointer is static and outlives the queued work.
      cache.LoadAssimpMeshFromMemory(model.data(), static_cast<int>(model.size()), "m" + std::to_string(i), false,
                                     false, [&done](void*, gxrender::AssetStatus*) {
                                       done.fetch_add(1);
                                       return true;
                                     },
                                     assets.back().get());
    }
    while (done.load() < 8) std::this_thread::yield();
  }
}
void ImportsQueued(benchmark::State& state) { Imports(state, true); }
void ImportsSync(benchmark::State& state) { Imports(state, false); }
DZ_BENCH_PAIR("8 imports queued vs synchronous", ImportsQueued, ImportsSync);

}  // namespace
