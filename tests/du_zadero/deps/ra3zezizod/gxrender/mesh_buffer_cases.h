// Mesh buffer cases shared by the ES 3 and ES 2 test programs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "gl_test_fixture.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/report.h"

namespace gxrender {
namespace {

// Global because the log callback is a plain function pointer and cannot carry a fixture. The
// unnamed namespace gives each program that includes the header its own list.
std::vector<std::string> g_messages;
void CollectMessage(const char* text) { g_messages.emplace_back(text); }

// Needs a current context; without one glGetString returns null and the answer is false. The
// eleven characters compared match any 3.x version. Tests use it to choose the index width and to
// skip reading buffers back, which core ES 2.0 cannot do.
bool IsES3() {
  const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return v && std::strncmp(v, "OpenGL ES 3", 11) == 0;
}

class MeshBufferTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    // Cleared for each test, so the message counts below start at zero.
    g_messages.clear();
    gx3d_set_log_callback(&CollectMessage);
  }
  void TearDown() override {
    // Removed before the base class tears down, so nothing logged from then on is collected.
    gx3d_set_log_callback(nullptr);
    dz_test::GLTest::TearDown();
  }
  static GLint BufferSize(GLenum target, GLuint name) {
    // A failed query leaves size unwritten, so -1 comes back and cannot pass for a real size. The
    // target ends up bound to 0, whatever was bound before.
    GLint size = -1;
    glBindBuffer(target, name);
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    glBindBuffer(target, 0);
    return size;
  }
  template <typename T>
  static std::vector<T> Contents(GLenum target, GLuint name, size_t count) {
    std::vector<uint8_t> bytes = dz_test::ReadBuffer(target, name, count * sizeof(T));
    std::vector<T> out(count);
    // Copies the smaller of what was read and what was asked for. A short read leaves zeros at the
    // end instead of running past either vector.
    std::memcpy(out.data(), bytes.data(), bytes.size() < count * sizeof(T) ? bytes.size() : count * sizeof(T));
    return out;
  }
  // A full-viewport quad: two triangles, the first covering the lower right half.
  static void FillQuad(MeshBuffer& mesh) {
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    mesh.vertices.assign(4, Vertex{});
    for (int i = 0; i < 4; ++i) {
      mesh.vertices[i].position[0] = corners[i][0];
      mesh.vertices[i].position[1] = corners[i][1];
    }
    mesh.indices = {0, 1, 2, 0, 2, 3};
  }
};

TEST_F(MeshBufferTest, UpdateContentCreatesTheStoreAndKeepsWithinIt) {
  CVertexBuffer buffer;
  std::vector<uint8_t> data(32, 7);
  // The first write creates a store that reaches to its end: offset 16 + 32 bytes = 48.
  buffer.UpdateContent(16, 32, data.data());
  ASSERT_NE(buffer.name(), 0u);
  EXPECT_EQ(BufferSize(GL_ARRAY_BUFFER, buffer.name()), 48);
  EXPECT_EQ(buffer.size(), 48);

  // Past the store elsewhere than at 0: reported, nothing written, no GL error.
  buffer.UpdateContent(40, 16, data.data());
  EXPECT_EQ(BufferSize(GL_ARRAY_BUFFER, buffer.name()), 48);
  EXPECT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // At offset 0 the store is re-specified with the data.
  std::vector<uint8_t> big(64, 9);
  buffer.UpdateContent(0, 64, big.data());
  EXPECT_EQ(BufferSize(GL_ARRAY_BUFFER, buffer.name()), 64);
  if (IsES3()) {
    EXPECT_EQ(Contents<uint8_t>(GL_ARRAY_BUFFER, buffer.name(), 64), big);
  }

  // Sizes that cannot be recorded fail before touching GL.
  CVertexBuffer huge;
  // 2^31 is one more than a signed 32-bit size can hold.
  EXPECT_FALSE(huge.create(GL_ARRAY_BUFFER, GL_STATIC_DRAW, int64_t(1) << 31, nullptr));
  EXPECT_EQ(huge.name(), 0u);
  CIndexBuffer16 huge16;
  // Narrowing halves the byte count, so the request is larger here: 2^33 bytes of 32-bit indices
  // would still be 2^32 bytes stored.
  EXPECT_FALSE(huge16.create(GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW, int64_t(1) << 33, nullptr));
}

TEST_F(MeshBufferTest, SixteenBitIndicesKeepTheLowBits) {
  CIndexBuffer16 buffer;
  const uint32_t first[2] = {1, 2};
  // Sizes passed in count bytes of 32-bit source indices, while the store holds half as many: 8
  // bytes in, 4 stored.
  ASSERT_TRUE(buffer.create(GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW, sizeof first, first));
  EXPECT_EQ(BufferSize(GL_ELEMENT_ARRAY_BUFFER, buffer.name()), 4);
  const uint32_t update[2] = {70000, 9};
  // Six source bytes contain one complete 32-bit index. 70000 - 65536 = 4464 replaces the first
  // entry; the second keeps its 2, and the 9 is not written.
  buffer.UpdateContent(0, 6, update);  // one whole index: two bytes written
  if (IsES3()) {
    std::vector<uint16_t> want = {4464, 2};
    EXPECT_EQ(Contents<uint16_t>(GL_ELEMENT_ARRAY_BUFFER, buffer.name(), 2), want);
  }
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(MeshBufferTest, UploadKeepsValidBuffersAndRecreatesDeletedOnes) {
  MeshBuffer mesh(IsES3());
  FillQuad(mesh);
  ASSERT_TRUE(mesh.UploadBuffers(GL_DYNAMIC_DRAW));
  EXPECT_EQ(mesh.vertex_buffer.usage(), static_cast<GLenum>(GL_DYNAMIC_DRAW));
  // The usage argument reaches only the vertex buffer; the index buffer stays static.
  EXPECT_EQ(mesh.index_buffer->usage(), static_cast<GLenum>(GL_STATIC_DRAW));
  EXPECT_EQ(BufferSize(GL_ARRAY_BUFFER, mesh.vertex_buffer.name()), 4 * 96);
  // Six indices take 6 * 4 = 24 bytes at 32 bits, or 6 * 2 = 12 at 16 bits.
  EXPECT_EQ(BufferSize(GL_ELEMENT_ARRAY_BUFFER, mesh.index_buffer->name()), IsES3() ? 24 : 12);

  const GLuint vbo = mesh.vertex_buffer.name(), ibo = mesh.index_buffer->name();
  mesh.vertices[0].position[0] = 5.0f;
  // Editing the vertices does not reach GL while the buffers are valid: a second upload keeps both
  // names and the old data.
  ASSERT_TRUE(mesh.UploadBuffers(GL_STATIC_DRAW));
  EXPECT_EQ(mesh.vertex_buffer.name(), vbo);
  if (IsES3()) {
    EXPECT_EQ(Contents<float>(GL_ARRAY_BUFFER, vbo, 1)[0], -1.0f);  // not re-uploaded
  }
  EXPECT_TRUE(g_messages.empty());

  // Deleted behind the mesh's back, so it still holds non-zero names that GL no longer knows. The
  // upload reports the vertex buffer first, then the index buffer. The new names are not compared
  // with the old ones, since GL may hand out a freed name again.
  glDeleteBuffers(1, &vbo);
  glDeleteBuffers(1, &ibo);
  ASSERT_TRUE(mesh.UploadBuffers(GL_STATIC_DRAW));
  ASSERT_EQ(g_messages.size(), 2u);
  EXPECT_EQ(g_messages[0], "==== de3rido error ==== vbo: non-zero vbo id becomes invalid: " + std::to_string(vbo));
  EXPECT_EQ(g_messages[1], "==== de3rido error ==== vbo: non-zero vbo id becomes invalid: " + std::to_string(ibo));
  EXPECT_TRUE(mesh.vertex_buffer.IsValidBuffer());
  EXPECT_TRUE(mesh.index_buffer->IsValidBuffer());
  if (IsES3()) {
    EXPECT_EQ(Contents<float>(GL_ARRAY_BUFFER, mesh.vertex_buffer.name(), 1)[0], 5.0f);
  }
}

GLuint BuildRedProgram() {
  // Without a #version line the source is GLSL ES 1.00, which ES 2 and ES 3 contexts both accept.
  const char* vs = "attribute vec3 a_position;\nvoid main() { gl_Position = vec4(a_position, 1.0); }\n";
  const char* fs = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
  auto compile = [](GLenum type, const char* text) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
  };
  GLuint p = glCreateProgram();
  GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
  glAttachShader(p, v);
  glAttachShader(p, f);
  // An attribute binding takes effect only at the next link, so this must come before
  // glLinkProgram.
  glBindAttribLocation(p, 0, "a_position");
  glLinkProgram(p);
  // Attached shaders are only marked for deletion here and go away with the program.
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

TEST_F(MeshBufferTest, DrawUsesTheDrawCountAndLeavesNothingEnabled) {
  const int kSize = 16;
  GLuint target = dz_test::RawTexture(kSize, kSize, nullptr);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glViewport(0, 0, kSize, kSize);
  GLuint program = BuildRedProgram();
  glUseProgram(program);

  MeshBuffer mesh(IsES3());
  FillQuad(mesh);
  ASSERT_TRUE(mesh.UploadBuffers(GL_STATIC_DRAW));
  int red[2];
  // A count of -1 draws all six indices; 3 draws the first triangle alone.
  const int counts[2] = {-1, 3};
  for (int k = 0; k < 2; ++k) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    mesh.draw_count = counts[k];
    mesh.Draw();
    for (GLuint loc : {0u, 3u, 2u, 6u, 7u, 5u, 8u}) {
      // Starts at 1 so that a query which writes nothing fails the check.
      GLint enabled = 1;
      glGetVertexAttribiv(loc, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
      EXPECT_EQ(enabled, 0) << loc;
    }
    EXPECT_EQ(dz_test::GetInteger(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(dz_test::GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    std::vector<uint8_t> px = dz_test::ReadTexture(target, kSize, kSize);
    // Bound again so that the second pass clears and draws into the target, whatever ReadTexture
    // left bound.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    red[k] = 0;
    for (int i = 0; i < kSize * kSize; ++i) red[k] += px[4 * i] == 255;
    if (k == 1) {
      EXPECT_EQ(px[4 * (kSize - 1)], 255);                 // lower right: first triangle
      EXPECT_EQ(px[4 * ((kSize - 1) * kSize)], 0);         // upper left: second one, not drawn
    }
  }
  EXPECT_EQ(red[0], kSize * kSize);
  // One triangle covers about 128 of the 256 pixels. The bounds, above 85 and below 256, leave
  // room for how the diagonal is rasterized.
  EXPECT_LT(red[1], kSize * kSize);
  EXPECT_GT(red[1], kSize * kSize / 3);

  glUseProgram(0);
  glDeleteProgram(program);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &target);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace gxrender
