// GL probe, textures, cube maps and render targets on the ES 3 context.
#include <gtest/gtest.h>

#include <cstring>

#include "gl_test_fixture.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/render_context.h"
#include "gxrender/render_target.h"
#include "gxrender/texture.h"
#include "gxrender_test_kit.h"

namespace gxrender {
namespace {

using dz_test::GetInteger;

// Checks the GL wrappers against the driver's own state: bindings and parameters are read back
// with glGet calls, texture contents with ReadTexture, and cube maps by sampling them in a shader.
// Several tests first bind a framebuffer of their own, so that a wrapper which merely resets to 0
// instead of restoring the caller's binding is caught. Ownership is checked by letting wrappers go
// out of scope and asking GL whether the id still exists. The GL tests end by requiring a clear
// error flag, so even the refused calls must leave none behind.
TEST(GLVersionParse, VersionTexts) {
  const struct {
    const char* text;
    bool es;
    int major, minor;
  } cases[] = {
      {"OpenGL ES 3.0 Apple A12", true, 3, 0},
      {"OpenGL ES 2.0 Mesa 22.3", true, 2, 0},
      {"OpenGL ES 3.2 Mesa 22.3.6", true, 3, 2},
      {"2.1 Metal - 76.3", false, 2, 1},
      {"4.6 (Core Profile)", false, 4, 6},
      {"Vendor OpenGL ES 3.0", false, 0, 0},  // not at the start: not ES
      {"OpenGL ES ", true, 0, 0},             // short text: missing digits read 0
      {"OpenGL ES 3", true, 3, 0},
      {"", false, 0, 0},
  };
  // The rows share these checks, so the text is printed to tell which one failed. In "2.1 Metal -
  // 76.3" the leading number must win over the later one.
  for (const auto& c : cases) {
    GLVersion v = ParseGLVersion(c.text);
    EXPECT_EQ(v.is_es, c.es) << c.text;
    EXPECT_EQ(v.major, c.major) << c.text;
    EXPECT_EQ(v.minor, c.minor) << c.text;
  }
}

class GLObjectsTest : public dz_test::GLTest {};

TEST_F(GLObjectsTest, ProbeOfTheES3Context) {
  CGLExtensionManager probe;
  EXPECT_TRUE(probe.IsGLES());
  EXPECT_TRUE(probe.IsGLES3());
  EXPECT_EQ(probe.GetMajorVersion(), 3);
  // Ties the test to a context that reports exactly ES 3.2; a driver offering another minor
  // version fails here.
  EXPECT_EQ(probe.GetMinorVersion(), 2);
  EXPECT_TRUE(probe.IsGL3OrHigher());
  EXPECT_TRUE(probe.SupportsMultisample());
  EXPECT_TRUE(probe.SupportsUIntIndices());
  EXPECT_TRUE(probe.SupportsNPOT());
  EXPECT_EQ(probe.GetMaxSamples(), GetInteger(GL_MAX_SAMPLES));
  EXPECT_EQ(probe.GetMaxTextureUnits(), GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS));
  // A plain substring search would find the empty name in any list, so it has to be rejected
  // explicitly.
  EXPECT_FALSE(probe.HasExtension(""));
  EXPECT_FALSE(probe.HasExtension("GL_EXT"));  // a prefix of a longer name
  EXPECT_TRUE(probe.HasExtension("GL_EXT_texture_filter_anisotropic"));
  EXPECT_GE(probe.GetMaxAnisotropy(), 1.0f);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(GLObjectsTest, TextureCreateWrapUploadAndOwnership) {
  const std::vector<uint8_t> pixels = dz_test::Pattern(8, 4, 1);
  GLuint owned_id = 0;
  {
    CTexture t;  // default-constructed: deletes nothing
  }
  {
    CTexture t;
    t.Create(GL_TEXTURE_2D, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, pixels.data(), 0.0f, GL_REPEAT,
             GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, false, 0, 0);
    // Kept outside the scope so that the id can be queried once the destructor has run.
    owned_id = t.id();
    EXPECT_TRUE(t.IsValid());
    EXPECT_EQ(t.min_filter(), static_cast<GLenum>(GL_LINEAR)) << "no mipmaps: never samples a missing level";
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(dz_test::ReadTexture(t.id(), 8, 4), pixels);

    CTexture m;
    // The reverse of the case above: mipmaps are requested with a plain GL_NEAREST filter, and the
    // minifying filter is raised to one that uses them.
    m.Create(GL_TEXTURE_2D, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, pixels.data(), 4.0f, GL_REPEAT, GL_REPEAT,
             GL_NEAREST, GL_NEAREST, true, 0, 0);
    EXPECT_EQ(m.min_filter(), static_cast<GLenum>(GL_LINEAR_MIPMAP_LINEAR));
    // Create leaves texture 0 bound, so the texture is bound again to ask the driver itself; the
    // stored min_filter alone would not prove the parameter was set.
    glBindTexture(GL_TEXTURE_2D, m.id());
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_LINEAR);
    // Upload while itself is bound leaves texture 0 bound.
    const std::vector<uint8_t> other = dz_test::Pattern(8, 4, 2);
    m.Upload(8, 4, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, other.data(), false, 0, 0);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(dz_test::ReadTexture(m.id(), 8, 4), other);
    // A larger image re-allocates; the stored size keeps the old value.
    const std::vector<uint8_t> big = dz_test::Pattern(16, 8, 3);
    m.Upload(16, 8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, big.data(), false, 0, 0);
    // After an upload of another size width() still gives the size from Create, 8 here for an
    // image 16 wide, so it can't be used to size a read-back.
    EXPECT_EQ(m.width(), 8u);
    EXPECT_EQ(dz_test::ReadTexture(m.id(), 16, 8), big);
  }
  EXPECT_FALSE(glIsTexture(owned_id)) << "an owned id is deleted";

  GLuint caller = dz_test::RawTexture(4, 4, dz_test::Pattern(4, 4, 4).data());
  {
    CTexture wrapped;
    wrapped.Wrap(caller, GL_TEXTURE_2D, 4, 4, GL_RGBA);
    EXPECT_EQ(wrapped.min_filter(), static_cast<GLenum>(GL_NEAREST));
    EXPECT_EQ(wrapped.wrap_s(), static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    EXPECT_TRUE(wrapped.borrowed());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  EXPECT_TRUE(glIsTexture(caller)) << "a wrapped id stays the caller's";
  glDeleteTextures(1, &caller);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// Samples one texel of every face through a cube sampler at the given level.
std::vector<uint8_t> SampleCubeFaces(GLuint cube, float lod) {
  static const char* kVS =
      "#version 300 es\nin vec2 p; out vec2 q; void main(){ q = p; gl_Position = vec4(p, 0.0, 1.0); }\n";
  // Six pixels span the quad, one per face. Pixel 2 has its centre at q.x = -1/6, which maps to
  // 0.4167 * 6 = 2.5 and so to face 2, the +Y direction.
  static const char* kFS =
      "#version 300 es\nprecision highp float; in vec2 q; uniform samplerCube s; uniform float lod; out vec4 o;\n"
      "void main(){ int f = int(floor((q.x * 0.5 + 0.5) * 6.0));\n"
      " vec3 d = f==0? vec3(1,0,0): f==1? vec3(-1,0,0): f==2? vec3(0,1,0): f==3? vec3(0,-1,0): f==4? vec3(0,0,1): "
      "vec3(0,0,-1);\n o = textureLod(s, d, lod); }\n";
  auto compile = [](GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
  };
  GLuint vs = compile(GL_VERTEX_SHADER, kVS), fs = compile(GL_FRAGMENT_SHADER, kFS);
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Attribute locations take effect only at link time, so this must precede glLinkProgram; the
  // draw below feeds location 0.
  glBindAttribLocation(program, 0, "p");
  glLinkProgram(program);
  GLuint target = dz_test::RawTexture(6, 1, nullptr);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(0, 0, 6, 1);
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  // Uniform calls write to the current program, so both have to follow glUseProgram.
  glUniform1i(glGetUniformLocation(program, "s"), 0);
  glUniform1f(glGetUniformLocation(program, "lod"), lod);
  const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  // The last argument is a client-memory pointer, which works only with no array buffer and no
  // vertex array object bound; quad must outlive the draw call.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
  glEnableVertexAttribArray(0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Read before the target is deleted. The result holds 24 bytes, with the red value of face f at
  // index f * 4.
  std::vector<uint8_t> out = dz_test::ReadTexture(target, 6, 1);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &target);
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  return out;
}

TEST_F(GLObjectsTest, CubeFacesAndMipStrips) {
  // Plain faces, a mipmapped filter without mipmaps: sampled with GL_LINEAR.
  std::vector<std::vector<uint8_t>> faces;
  const void* pointers[6];
  for (int f = 0; f < 6; ++f) {
    faces.push_back(gxtest::Solid(4, 4, static_cast<uint8_t>(40 * f), 0, 0, 255));
    // The pointers survive the growth of faces: reallocation moves the inner vectors, and a moved
    // vector keeps its heap buffer.
    pointers[f] = faces.back().data();
  }
  CCubeTexture plain;
  plain.Create(GL_TEXTURE_CUBE_MAP, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, pointers, GL_REPEAT, GL_REPEAT,
               GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, false, 0, 0, nullptr, nullptr);
  EXPECT_EQ(plain.min_filter(), static_cast<GLenum>(GL_LINEAR));
  std::vector<uint8_t> got = SampleCubeFaces(plain.id(), 0.0f);
  for (int f = 0; f < 6; ++f) EXPECT_EQ(got[f * 4], 40 * f) << "face " << f;

  // A 64-wide strip with a level-6 image: levels 0..6 exist (level 7 has
  // size 0 and is skipped), so the map is complete and level 6 samples.
  const int w = 64;
  std::vector<std::vector<uint8_t>> levels;
  // Level i is a strip of six square faces stacked vertically: level 3 is 8 by 48 with red 100,
  // level 6 is 1 by 6 with red 190. A distinct red per level shows which one was sampled.
  for (int i = 0; i <= 6; ++i) {
    const int s = w >> i;
    levels.push_back(gxtest::Solid(s, 6 * s, static_cast<uint8_t>(10 + 30 * i), 0, 0, 255));
  }
  const void* strip[6];
  // The array has room for levels 0 to 5 only; level 6 goes in through the separate argument of
  // Create.
  for (int i = 0; i < 6; ++i) strip[i] = levels[i].data();
  CCubeTexture cube;
  cube.Create(GL_TEXTURE_CUBE_MAP, w, 6 * w, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, strip, GL_REPEAT, GL_REPEAT,
              GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, false, 0, 0, levels[6].data(), nullptr);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube.id());
  GLint max_level = -1;
  glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, &max_level);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  EXPECT_EQ(max_level, 6);
  // Whole-number levels avoid blending between two images, so face 0 must read exactly 10, 100 and
  // 190.
  for (float lod : {0.0f, 3.0f, 6.0f}) {
    got = SampleCubeFaces(cube.id(), lod);
    EXPECT_EQ(got[0], 10 + 30 * static_cast<int>(lod)) << "lod " << lod << ": not black";
  }
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(GLObjectsTest, FramebufferAndRenderbufferBindings) {
  GLuint outer = 0;
  glGenFramebuffers(1, &outer);
  glBindFramebuffer(GL_FRAMEBUFFER, outer);
  CTexture color;
  color.Create2D(4, 4, GL_RGBA, nullptr);
  {
    CFramebufferObject fbo;
    ASSERT_TRUE(fbo.Create());
    fbo.Bind();
    EXPECT_EQ(static_cast<GLuint>(GetInteger(GL_FRAMEBUFFER_BINDING)), fbo.id());
    fbo.AttachTexture(color, GL_COLOR_ATTACHMENT0, 0);
    EXPECT_EQ(fbo.attachment(0).kind, 1);
    CRenderBuffer depth;
    depth.Create();
    // One past the driver's limit must be refused without leaving a GL error, or the check at the
    // end of the test fails.
    EXPECT_FALSE(depth.Storage(GL_DEPTH_COMPONENT16, CRenderBuffer::GetMaxSize() + 1, 4));
    EXPECT_TRUE(depth.Storage(GL_DEPTH_COMPONENT16, 4, 4));
    EXPECT_EQ(GetInteger(GL_RENDERBUFFER_BINDING), 0) << "storage restores the render-buffer binding";
    fbo.AttachRenderbuffer(depth.id(), GL_DEPTH_ATTACHMENT);
    // Slot 0 holds the colour attachment and slot 3 the depth one; kind 1 stands for a texture and
    // kind 2 for a render buffer.
    EXPECT_EQ(fbo.attachment(3).kind, 2);
    GLenum status = 0;
    EXPECT_TRUE(fbo.CheckStatus(&status));
    EXPECT_EQ(status, static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    fbo.Unbind();
    EXPECT_EQ(static_cast<GLuint>(GetInteger(GL_FRAMEBUFFER_BINDING)), outer);
    // With outer bound again a switch is needed, so both calls report true and outer is back
    // afterwards.
    EXPECT_TRUE(fbo.BindIfNeeded());
    EXPECT_TRUE(fbo.RestoreIfNeeded());
    EXPECT_EQ(static_cast<GLuint>(GetInteger(GL_FRAMEBUFFER_BINDING)), outer);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &outer);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// Draws a triangle covering the lower-left half in white on black.
void DrawDiagonal() {
  static const char* kVS = "attribute vec2 p; void main(){ gl_Position = vec4(p, 0.0, 1.0); }";
  static const char* kFS = "precision mediump float; void main(){ gl_FragColor = vec4(1.0); }";
  auto compile = [](GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
  };
  GLuint vs = compile(GL_VERTEX_SHADER, kVS), fs = compile(GL_FRAGMENT_SHADER, kFS);
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glBindAttribLocation(program, 0, "p");
  glLinkProgram(program);
  // Sets no viewport, so the caller's target must have set one. The black clear matters because
  // the triangle leaves the other half untouched.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(program);
  const float tri[] = {-1, -1, 1, -1, -1, 1};
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, tri);
  glEnableVertexAttribArray(0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisableVertexAttribArray(0);
  glUseProgram(0);
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
}

TEST_F(GLObjectsTest, OffscreenTargetsPlainAndMultisampled) {
  CGLExtensionManager probe;
  const int size = 32;
  GLuint outer = 0;
  glGenFramebuffers(1, &outer);
  glBindFramebuffer(GL_FRAMEBUFFER, outer);
  // Four different, unusual values, so that a restored viewport can't be mistaken for a default or
  // for the target's own 32 by 32.
  glViewport(1, 2, 3, 4);

  COffscreenRenderTarget plain(&probe);
  // Asked before any Create: a new target counts as 512 by 512, so only the second size is a
  // change.
  EXPECT_FALSE(plain.SizeChanged(512, 512));
  EXPECT_TRUE(plain.SizeChanged(512, 511));
  ASSERT_TRUE(plain.Create(3, size, size, false, 4));
  EXPECT_EQ(static_cast<GLuint>(GetInteger(GL_FRAMEBUFFER_BINDING)), outer);
  plain.Begin();
  DrawDiagonal();
  plain.End();

  COffscreenRenderTarget msaa(&probe);
  ASSERT_TRUE(msaa.Create(3, size, size, true, 8));
  ASSERT_TRUE(msaa.multisampled());
  msaa.Begin();
  EXPECT_EQ(GetInteger(GL_SAMPLES), 4) << "8 samples asked, 4 allocated";
  DrawDiagonal();
  msaa.End();
  EXPECT_EQ(static_cast<GLuint>(GetInteger(GL_FRAMEBUFFER_BINDING)), outer);
  GLint viewport[4];
  // End must restore the viewport as well as the framebuffer; the first and last values stand in
  // for all four.
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 1);
  EXPECT_EQ(viewport[3], 4);

  const std::vector<uint8_t> a = dz_test::ReadTexture(plain.GetTextureId(), size, size);
  const std::vector<uint8_t> b = dz_test::ReadTexture(msaa.GetTextureId(), size, size);
  int differing = 0, edge = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const uint8_t pa = a[(y * size + x) * 4], pb = b[(y * size + x) * 4];
      if (pa != pb) ++differing;
      if (pb != 0 && pb != 255) ++edge;
      // The triangle's edge runs where x + y is about 32. Pixels whose sum is 30, 31 or 32 may
      // differ between the two targets; all others must match exactly.
      if (x + y < size - 2 || x + y > size) {
        EXPECT_EQ(pa, pb) << x << "," << y;
      }
    }
  }
  EXPECT_GT(edge, 0) << "the resolved edge is blended";
  // The three exempt diagonals hold 94 pixels, so the limit of 64 still restricts how many of them
  // may differ.
  EXPECT_LE(differing, 2 * size);

  // Sizes below 1 and a failed depth storage: false, caller's binding kept,
  // no objects left.
  EXPECT_FALSE(plain.Create(3, 0, size, false, 4));
  EXPECT_FALSE(plain.Create(COffscreenRenderTarget::kDepthBuffer, CRenderBuffer::GetMaxSize() + 1, 4, false, 4));
  EXPECT_EQ(static_cast<GLuint>(GetInteger(GL_FRAMEBUFFER_BINDING)), outer);
  EXPECT_EQ(plain.GetTextureId(), 0u);

  // The caller's texture is never deleted by a multisampled target.
  GLuint caller = dz_test::RawTexture(size, size, nullptr);
  {
    COffscreenRenderTarget wrapping(&probe);
    // This overload takes the caller's texture id first; the target renders into that texture even
    // when multisampled.
    ASSERT_TRUE(wrapping.Create(caller, 3, size, size, true, 4));
    EXPECT_EQ(wrapping.GetTextureId(), caller);
  }
  EXPECT_TRUE(glIsTexture(caller));
  glDeleteTextures(1, &caller);

  // No extension manager: no multisampling and nothing dereferenced.
  gxtest::ReportCapture capture;
  // The message is reported by the constructor, so the capture has to exist before this line.
  COffscreenRenderTarget bare(nullptr);
  EXPECT_TRUE(capture.Contains("ExtensionManager passed to CMSAAFramebufferObject is null"));
  ASSERT_TRUE(bare.Create(3, 8, 8, true, 4));
  EXPECT_FALSE(bare.multisampled());
  CMSAAFramebufferObject bare_msaa(nullptr);
  // Used directly, the multisampled framebuffer refuses without a manager, whereas the offscreen
  // target above falls back to a plain one and succeeds.
  EXPECT_FALSE(bare_msaa.Create(0, 8, 8, 4));

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &outer);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// Plain TEST without the GL fixture: building a context object needs no GL.
TEST(RenderContextDefaults, FreshContext) {
  RenderContext c;
  EXPECT_EQ(c.view.m[0], 1.0f);
  EXPECT_EQ(c.projection.m[5], 1.0f);
  EXPECT_EQ(c.light_view_projection.m[1], 0.0f);
  EXPECT_EQ(c.near_plane, 0.1f);
  EXPECT_EQ(c.far_plane, 10.0f);
  EXPECT_EQ(c.fov_degrees, 60.0f);
  EXPECT_EQ(c.shadow_strength, 1.0f);
  EXPECT_TRUE(c.gpu_skinning);
  EXPECT_FALSE(c.alpha_to_coverage);
  EXPECT_EQ(c.lights, nullptr);
  EXPECT_EQ(c.shadow_pass_shader, nullptr);
  // Element 4 is off the diagonal and would be 0 in an identity matrix, so up_axis starts as a
  // real change of axes, unlike view and projection.
  EXPECT_EQ(c.up_axis.m[4], 1.0f);
}

}  // namespace
}  // namespace gxrender
