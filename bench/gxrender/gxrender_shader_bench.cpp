// Program text generation, cached program selection and the legacy material
// set-up against its bare GL calls; a demo writes a lit textured sphere with
// the physically based and the standard program (3d_pbr.png, 3d_standard.png).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "gl/eagl_context.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/engine_names.h"
#include "gxrender/file_path.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/render_context.h"
#include "gxrender/shader.h"
#include "gxrender/shader_cache.h"
#include "gxrender/shader_chunk.h"
#include "gxrender/shader_mgr.h"
#include "gxrender/texture.h"

// The engine's own decoder reads the photograph; only the writer comes from here.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using namespace gxrender;

// Makes one GL context current for the calling thread and reports whether that worked. The context
// is a function-local static, built on the first call and reused by later ones, so the benchmarks
// here share one set of GL state. Call this before making any GL object; callers skip their run
// when it returns false.
bool MakeContextCurrent() {
  static dovoradad::EaglContext context(3);
  return context.makeCurrent();
}

StandardMaterialDef SpecularCutoutDef() {
  StandardMaterialDef def;
  def.shader_id = BuildShaderFolderPrefix() + "glim_standard_specular_cutout";
  def.render_mode = 1;
  return def;
}

// Key, prefixes and expanded sources of the specular cutout program.
void BM_SpecularCutoutText(benchmark::State& state) {
  CShaderCache cache;
  const StandardMaterialDef def = SpecularCutoutDef();
  const ShaderChunkMap* chunks = GetShaderChunks();
  for (auto _ : state) {
    // The parameters are rebuilt inside the loop, so their cost is part of the timing. The pair 1,
    // 1 is given again to LightCountBlock below, and the two must stay alike for the text to match
    // the parameters.
    const ProgramParameters p = cache.MakeStandardParameters(def, 1, 1);
    std::string key = CShaderCache::MakeProgramKey(p);
    // The order of the parts matters: GLSL is read from top to bottom, so a define or declaration
    // in the prefix or the inputs is visible only to text that follows it. The fragment text also
    // puts its light count block ahead of the inputs and the body.
    std::string vertex = CShaderCache::BuildVertexPrefix(p) + kEngineVertexInputs +
                         CShaderCache::ExpandIncludes(ShaderChunk::GetChunk(chunks, p.vertexShaderName));
    std::string fragment = CShaderCache::BuildFragmentPrefix(p) + CShaderCache::LightCountBlock(1, 1) +
                           kEngineFragmentInputs +
                           CShaderCache::ExpandIncludes(ShaderChunk::GetChunk(chunks, p.fragmentShaderName));
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(vertex);
    benchmark::DoNotOptimize(fragment);
  }
}
BENCHMARK(BM_SpecularCutoutText)->Unit(benchmark::kMicrosecond);

// A program already in the cache.
void BM_CachedStandardSelection(benchmark::State& state) {
  if (!MakeContextCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  CShaderCache cache;
  const StandardMaterialDef def = SpecularCutoutDef();
  // This first call pays for building the program and is not timed. The loop repeats it with the
  // same definition and counts, so it measures the lookup alone.
  if (!cache.GetStandardProgram(&def, 1, 0)) {
    state.SkipWithError("program did not link");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(cache.GetStandardProgram(&def, 1, 0));
}
BENCHMARK(BM_CachedStandardSelection)->Unit(benchmark::kMicrosecond);

// Everything one legacy material set-up needs. The members point at each other (cache to probe,
// material to texture, context to cache and lights), so a copied fixture would still refer to the
// first one's members. Construct it only with a GL context current, because the constructor
// creates a texture.
struct LegacyFixture {
  CGLExtensionManager probe;
  // Takes the address of probe, so probe has to stay declared above it: members are built in
  // declaration order and destroyed in reverse.
  CCacheResourceManager cache{&probe};
  CShaderMgr manager;
  CShader* shader = nullptr;
  LegacyMaterial material;
  RenderContext context;
  LightRecord lights[kLightTableSize];
  CTexture texture;

  LegacyFixture() {
    shader = manager.GetDiffSpecEnvLightShader();
    // One RGBA texel is enough, since these benchmarks bind the texture but never draw with it.
    const unsigned char pixel[4] = {200, 100, 50, 255};
    texture.Create2D(1, 1, GL_RGBA, pixel);
    material.diffuseTexture = &texture;
    context.resource_cache = &cache;
    context.lights = lights;
    context.lighting = true;
    for (LightRecord& l : lights) {
      l.type = 1;
      l.intensity = 1.0f;
      l.diffuse[0] = l.diffuse[1] = l.diffuse[2] = l.diffuse[3] = 1.0f;
    }
  }
};

void BM_ApplyLegacyMaterial(benchmark::State& state) {
  if (!MakeContextCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  LegacyFixture f;
  const Mat4 model;
  for (auto _ : state) f.shader->ApplyLegacyMaterial(&f.material, f.context, model, true, true);
  // Waits for the queued GL work after the timed loop has ended, so the loop measures the cost of
  // issuing the calls and nothing is left pending for the next benchmark.
  glFinish();
}

// The same uploads with the locations looked up once beforehand.
void BM_ApplyLegacyMaterialBareGL(benchmark::State& state) {
  if (!MakeContextCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  LegacyFixture f;
  const GLuint p = f.shader->program();
  const Mat4 model;
  // The upload loops address these names by position: 0 to 3 are light positions, 4 to 11 the
  // diffuse and specular colours, 12 the environment colour, 13 and 14 the camera positions.
  // Reordering the list means changing those index ranges and the array size of 15.
  const char* names[] = {"light0PosModel", "light1PosModel", "light2PosModel", "light3PosModel",
                         "light0ColorDiffuse", "light1ColorDiffuse", "light2ColorDiffuse", "light3ColorDiffuse",
                         "light0ColorSpecular", "light1ColorSpecular", "light2ColorSpecular",
                         "light3ColorSpecular", "envirColor", "camPosWorld", "camPosModel"};
  GLint locations[15];
  // A name the program doesn't use gives -1, and glUniform calls ignore that location without an
  // error.
  for (int i = 0; i < 15; ++i) locations[i] = glGetUniformLocation(p, names[i]);
  CTexture* black = f.cache.GetBlackColorTexture();
  CTexture* normal = f.cache.GetDefaultNormalTexture();
  CCubeTexture* cube = f.cache.GetBlackCubeTexture();
  const float zero3[3] = {0, 0, 0};
  const float one4[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    glUseProgram(p);
    // No upload reads this inverse; DoNotOptimize below keeps the compiler from dropping it, so
    // its cost stays in the loop.
    const Mat4 inverse = Mat4::Inverse(model);
    const Mat4 pvm = Mat4::Multiply(Mat4::Multiply(f.context.projection, f.context.view), model);
    glUniformMatrix4fv(f.shader->matProjViewModel, 1, GL_FALSE, pvm.m);
    glUniformMatrix4fv(f.shader->matModel, 1, GL_FALSE, model.m);
    glUniformMatrix4fv(f.shader->matInvView, 1, GL_FALSE, Mat4::Inverse(f.context.view).m);
    const float upaxis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    glUniformMatrix3fv(f.shader->matUpAxis, 1, GL_FALSE, upaxis);
    benchmark::DoNotOptimize(inverse);
    for (int i = 0; i < 4; ++i) glUniform3fv(locations[i], 1, zero3);
    for (int i = 4; i < 12; ++i) glUniform4fv(locations[i], 1, one4);
    glUniform4fv(locations[12], 1, one4);
    glUniform3fv(locations[13], 1, zero3);
    glUniform3fv(locations[14], 1, zero3);
    // The braced list needs a single element type, hence the cast on alphaTestRef in the next
    // list.
    for (GLint l : {f.shader->matColorAmbient, f.shader->matColorDiffuse, f.shader->matColorSpecular,
                    f.shader->matColorEmissive}) {
      glUniform4fv(l, 1, one4);
    }
    for (GLint l : {f.shader->matShininess, f.shader->matOpacity, f.shader->reflectFactor,
                    static_cast<GLint>(f.shader->alphaTestRef), f.shader->scaleUV, f.shader->Time}) {
      glUniform1f(l, 1.0f);
    }
    // glUniform2fv with a count of 1 reads just the first two floats of one4.
    for (GLint l : {f.shader->scroll, f.shader->uvScale, f.shader->uvOffset}) glUniform2fv(l, 1, one4);
    const CTexture* textures[5] = {&f.texture, normal, black, black, black};
    const GLint samplers[5] = {f.shader->texture0, f.shader->textureBump, f.shader->textureSpecular,
                               f.shader->textureReflection, f.shader->textureEmissive};
    // The unit number equals the array position even when a sampler is absent. If textureBump is
    // -1, unit 1 is left alone and textureSpecular still gets unit 2.
    for (int i = 0; i < 5; ++i) {
      if (samplers[i] == -1) continue;
      textures[i]->Bind(GL_TEXTURE0 + i);
      glUniform1i(samplers[i], i);
    }
    // The cube map takes unit 5, the first one after the five 2D textures on units 0 to 4.
    cube->Bind(GL_TEXTURE0 + 5);
    glUniform1i(f.shader->textureCubeMap, 5);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
  }
  glFinish();
}
DZ_BENCH_PAIR("apply_legacy_material", BM_ApplyLegacyMaterial, BM_ApplyLegacyMaterialBareGL);

// ---- demo: a textured sphere lit by one directional light ----

struct Sphere {
  std::vector<float> position, normal, uv, tangent, bitangent;
  std::vector<unsigned short> index;
};

// Builds a unit sphere as a grid of (rings + 1) * (segments + 1) vertices. The seam column is
// stored twice so that u can run from 0 to 1 without wrapping. Both arguments must be at least 1,
// and the vertex count must fit 16-bit indices: 48 by 96 gives 49 * 97 = 4753 vertices and 48 * 96
// * 6 = 27648 indices.
Sphere MakeSphere(int rings, int segments) {
  Sphere s;
  for (int r = 0; r <= rings; ++r) {
    // theta runs from 0 at the +y pole to pi at the -y pole; with 48 rings, r = 24 gives v = 0.5
    // and the equator.
    const double v = static_cast<double>(r) / rings, theta = v * 3.141592653589793;
    for (int g = 0; g <= segments; ++g) {
      const double u = static_cast<double>(g) / segments, phi = u * 2.0 * 3.141592653589793;
      const float x = static_cast<float>(std::sin(theta) * std::cos(phi));
      const float y = static_cast<float>(std::cos(theta));
      const float z = static_cast<float>(std::sin(theta) * std::sin(phi));
      s.position.insert(s.position.end(), {x, y, -z});
      // With radius 1 and the centre at the origin, the position is also the unit normal.
      s.normal.insert(s.normal.end(), {x, y, -z});
      s.uv.insert(s.uv.end(), {static_cast<float>(u), static_cast<float>(1.0 - v)});
      // This is the direction in which u grows, with the common factor sin(theta) divided out, so
      // it keeps unit length even at the poles. At phi = 0 it is (0, 0, -1).
      s.tangent.insert(s.tangent.end(), {static_cast<float>(-std::sin(phi)), 0.0f, static_cast<float>(-std::cos(phi))});
      s.bitangent.insert(s.bitangent.end(), {0.0f, 1.0f, 0.0f});
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int g = 0; g < segments; ++g) {
      // a is the upper left corner of a grid cell and b the vertex below it, one row of segments +
      // 1 further on. With 96 segments, r = 1 and g = 2 give a = 99 and b = 196, hence the
      // triangles 99, 196, 100 and 100, 196, 197. Seen from outside they run counter-clockwise,
      // GL's default front face.
      const unsigned short a = static_cast<unsigned short>(r * (segments + 1) + g);
      const unsigned short b = static_cast<unsigned short>(a + segments + 1);
      s.index.insert(s.index.end(), {a, b, static_cast<unsigned short>(a + 1), static_cast<unsigned short>(a + 1), b,
                                     static_cast<unsigned short>(b + 1)});
    }
  }
  return s;
}

// Draws the sphere into an offscreen 256 x 256 target and writes it as a PNG. An unreadable photo
// returns before the target is made; a program that can't be had skips the drawing and the file
// but still reaches the clean-up.
void RenderDemo(const char* shader, const char* file, const std::string& photo) {
  constexpr int kSize = 256;
  int w = 0, h = 0;
  unsigned char* pixels = LoadImageFileRGBA(photo.c_str(), &w, &h);
  if (!pixels) {
    std::fprintf(stderr, "demo: cannot read %s\n", photo.c_str());
    return;
  }
  CTexture albedo;
  albedo.Create2D(static_cast<uint32_t>(w), static_cast<uint32_t>(h), GL_RGBA, pixels);
  std::free(pixels);

  GLuint target = 0, depth = 0, fbo = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kSize, kSize);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  glViewport(0, 0, kSize, kSize);
  glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);

  CShaderCache cache;
  StandardMaterialDef def;
  def.shader_id = BuildShaderFolderPrefix() + shader;
  def.render_mode = 1;
  // The definition holds a pointer to the local texture, which therefore has to live until the
  // draw is done.
  def.map = &albedo;
  def.smoothness = 0.6f;
  def.metalness = 0.1f;
  def.texture_unit_count = 4;
  for (int c = 0; c < 3; ++c) def.sh[c][3] = 0.25f;
  def.ambient_light_color[0] = def.ambient_light_color[1] = def.ambient_light_color[2] = 0.08f;
  // The count of 1 agrees with directional_light_count set on the context below.
  CShaderProgram* program = cache.GetStandardProgram(&def, 1, 0);
  if (program) {
    RenderContext context;
    // Moves the world 3 units away along z, which equals a camera at z = +3; camera_position below
    // states the same place and has to change with it.
    context.view[14] = -3.0f;
    // Perspective, 45 degrees, near 0.1, far 10.
    const float f = 1.0f / std::tan(0.3926991f);
    context.projection = Mat4();
    // The angle above is half of 45 degrees in radians, so f is about 2.414, used for both axes
    // because the target is square. Element 11 makes w equal to -z. At z = -0.1 the depth comes to
    // -0.1 / 0.1 = -1, and at z = -10 to 10 / 10 = 1.
    context.projection[0] = f;
    context.projection[5] = f;
    context.projection[10] = -10.1f / 9.9f;
    context.projection[11] = -1.0f;
    context.projection[14] = -2.0f * 10.0f * 0.1f / 9.9f;
    context.projection[15] = 0.0f;
    context.camera_position[2] = 3.0f;
    LightRecord lights[kLightTableSize];
    lights[0].type = 1;
    lights[0].direction[0] = -0.5f;
    lights[0].direction[1] = 0.6f;
    lights[0].direction[2] = 0.8f;
    lights[0].diffuse[0] = lights[0].diffuse[1] = lights[0].diffuse[2] = 1.0f;
    lights[0].intensity = 1.0f;
    context.lights = lights;
    context.directional_light_count = 1;
    const Sphere sphere = MakeSphere(48, 96);
    // glUniform calls write to the program in use, so it is made current before its uniforms are
    // updated.
    program->Use();
    program->UpdateStandardUniforms(&def, &context, Mat4());
    const std::pair<GLuint, const std::vector<float>*> attributes[] = {
        {0, &sphere.position}, {2, &sphere.normal}, {5, &sphere.tangent}, {8, &sphere.bitangent}};
    // The attribute numbers are fixed here and must agree with the program's inputs. With no array
    // buffer bound, GL reads straight from these vectors during the draw, so sphere must stay
    // alive and unchanged until then.
    for (const auto& a : attributes) {
      glEnableVertexAttribArray(a.first);
      glVertexAttribPointer(a.first, 3, GL_FLOAT, GL_FALSE, 0, a.second->data());
    }
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 0, sphere.uv.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sphere.index.size()), GL_UNSIGNED_SHORT, sphere.index.data());
    // An array left enabled would keep pointing into sphere's memory after it is freed, and a
    // later draw could read it.
    for (GLuint a : {0u, 2u, 3u, 5u, 8u}) glDisableVertexAttribArray(a);
    program->Unuse();
    std::vector<unsigned char> out(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    // glReadPixels returns the bottom row first while PNG stores the top row first, so the writer
    // flips the rows.
    stbi_flip_vertically_on_write(1);
    stbi_write_png(file, kSize, kSize, 4, out.data(), kSize * 4);
    std::printf("demo: wrote %s\n", file);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &depth);
  glDeleteTextures(1, &target);
  glDisable(GL_DEPTH_TEST);
}

void BM_DemoSphere(benchmark::State& state) {
  if (!MakeContextCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  // The library may call this function more than once; the flag limits the rendering to the first
  // call that gets a context.
  static bool written = false;
  if (!written) {
    RenderDemo("glim_standard_specular_cutout", "3d_pbr.png", DZ_BENCH_PHOTO);
    RenderDemo("glim_standard_glsl", "3d_standard.png", DZ_BENCH_PHOTO);
    written = true;
  }
  // The timing means nothing here; the loop runs because the library expects a benchmark to finish
  // its iterations.
  for (auto _ : state) benchmark::DoNotOptimize(written);
}
BENCHMARK(BM_DemoSphere)->Iterations(1);

}  // namespace
