/*
 * Covers the framebuffer wrapper: creating its name, attaching textures and depth storage,
 * clearing, reading, copying and releasing. The GL name comes into being on the first bind or
 * attach and is kept while textures are swapped, until release deletes it and resets the ids to 0.
 * Results are checked twice where possible, against the object's own record and against what GL
 * reports for the bound framebuffer. Several calls leave framebuffer 0 bound, so a direct GL query
 * about the attachment needs the framebuffer bound first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/gl_framebuffer.h"
#include "gl/gl_texture.h"
#include "gl_test_fixture.h"

namespace {

using dovoradad::GXGLFrameBuffer;
using dovoradad::GXGLRenderBuffer;
using dz_test::GetInteger;
using dz_test::LogCapture;
using dz_test::Pattern;
using dz_test::RawTexture;
using dz_test::ReadTexture;

class GLFrameBufferTest : public dz_test::GLTest {};

TEST_F(GLFrameBufferTest, BindTextureMakesOneNameAttachesAndSetsTheViewport) {
  auto a = Pattern(8, 4, 1), b = Pattern(6, 6, 2);
  GLuint ta = RawTexture(8, 4, a.data()), tb = RawTexture(6, 6, b.data());
  GXGLFrameBuffer fbo;
  EXPECT_EQ(fbo.id(), 0u);
  ASSERT_TRUE(fbo.bindTexture(ta, 8, 4));
  const GLuint name = fbo.id();
  EXPECT_NE(name, 0u);
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(name));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 8, 4}));
  GLint attached = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
  EXPECT_EQ(attached, static_cast<GLint>(ta));

  // The second form takes a full rectangle for the viewport, which need not match the 6 x 6
  // texture. The framebuffer name stays the same and only the attachment changes.
  ASSERT_TRUE(fbo.bindTexture(tb, 1, 2, 3, 4));
  EXPECT_EQ(fbo.id(), name);
  EXPECT_EQ(fbo.attachedTexture(), tb);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));

  fbo.unbind(-1);
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  // A framebuffer name passed in is bound as it is, while -1 ends at framebuffer 0. This lets a
  // caller return to the target it had before.
  fbo.unbind(static_cast<int>(name));
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(name));
  fbo.unbind(-1);

  // Reading goes through the attached texture; pack alignment ends at 1.
  std::vector<uint8_t> read(6 * 6 * 4);
  // Rows of 6 * 4 = 24 bytes are already a multiple of 8, so the pixels would match either way.
  // What matters is the alignment left behind.
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  fbo.readPixels(0, 0, 6, 6, read.data());
  EXPECT_EQ(read, b);
  EXPECT_EQ(GetInteger(GL_PACK_ALIGNMENT), 1);
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  glDeleteTextures(1, &ta);
  glDeleteTextures(1, &tb);
}

TEST_F(GLFrameBufferTest, ReadPixelsSetsAnApplicationPackBufferAside) {
  auto pixels = Pattern(4, 4, 3);
  GLuint texture = RawTexture(4, 4, pixels.data());
  std::vector<uint8_t> filler(64, 0x11);
  GLuint pack = dz_test::RawBuffer(GL_PIXEL_PACK_BUFFER, 64, filler.data());
  GXGLFrameBuffer fbo;
  fbo.bindTexture(texture, 4, 4);
  // While a pack buffer is bound, glReadPixels takes its pointer as an offset into that buffer.
  // The read must unbind it, fill the client memory and bind it again.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
  std::vector<uint8_t> read(64);
  fbo.readPixels(0, 0, 4, 4, read.data());
  EXPECT_EQ(read, pixels);
  EXPECT_EQ(GetInteger(GL_PIXEL_PACK_BUFFER_BINDING), static_cast<GLint>(pack));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // The filler is intact, so none of the 4 * 4 * 4 = 64 bytes went into the application's buffer.
  EXPECT_EQ(dz_test::ReadBuffer(GL_PIXEL_PACK_BUFFER, pack, 64), filler);
  glDeleteBuffers(1, &pack);
  glDeleteTextures(1, &texture);
}

TEST_F(GLFrameBufferTest, CopyTextureReattachesThePreviousTexture) {
  auto src = Pattern(4, 4, 4);
  // The destination starts at 1 x 1 and is read as 4 x 4 afterwards, so the copy has to give it
  // new storage.
  GLuint source = RawTexture(4, 4, src.data()), kept = RawTexture(2, 2, nullptr),
         destination = RawTexture(1, 1, nullptr);
  GXGLFrameBuffer fbo;
  fbo.attachTexture2D(kept);
  fbo.copyTexture(source, destination, 0, 0, 4, 4);
  // attachedTexture() is only the object's own record; the GL query below shows that the real
  // attachment went back too.
  EXPECT_EQ(fbo.attachedTexture(), kept);
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);
  EXPECT_EQ(ReadTexture(destination, 4, 4), src);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo.id());
  GLint attached = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
  EXPECT_EQ(attached, static_cast<GLint>(kept));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLuint textures[] = {source, kept, destination};
  glDeleteTextures(3, textures);
}

TEST_F(GLFrameBufferTest, ClearMaskDepthStatusAndMessages) {
  GLuint texture = RawTexture(2, 2, Pattern(2, 2, 5).data());
  GXGLFrameBuffer fbo;
  {
    LogCapture log;
    EXPECT_FALSE(fbo.checkStatus());
    EXPECT_NE(log.text().find("invalid FBO id: 0"), std::string::npos);
  }
  {
    LogCapture log;
    // The 7s are a marker: a refused read must leave the caller's memory untouched.
    std::vector<uint8_t> read(16, 7);
    fbo.readPixels(0, 0, 2, 2, read.data());
    EXPECT_NE(log.text().find("framebuffer is invalid."), std::string::npos);
    EXPECT_EQ(read, std::vector<uint8_t>(16, 7));
  }
  ASSERT_TRUE(fbo.bindTexture(texture, 2, 2));
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  fbo.clear(red, true, false, false, false);  // only the red channel changes
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
  // Asks about the framebuffer bound at the time of the call, so it relies on attachDepthBuffer
  // leaving fbo bound.
  const auto depth_attachment = [] {
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return name;
  };
  fbo.attachDepthBuffer(2, 2);
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo.id()));
  // A second depth buffer request reuses the first one's name.
  const GLint first_depth = depth_attachment();
  EXPECT_NE(first_depth, 0);
  fbo.attachDepthBuffer(2, 2);
  EXPECT_EQ(depth_attachment(), first_depth);
  {
    LogCapture log;
    EXPECT_TRUE(fbo.checkStatus());
    EXPECT_NE(log.text().find("FBO is complete"), std::string::npos);
  }
  auto before = Pattern(2, 2, 5);
  auto after = ReadTexture(texture, 2, 2);
  // Red was cleared to 255 and green must keep its old value, which shows that the channel flags
  // reached the colour mask before the clear.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(after[i * 4], 255);
    EXPECT_EQ(after[i * 4 + 1], before[i * 4 + 1]);
  }

  GXGLRenderBuffer colour, depth;
  colour.create(GL_RGBA4, 2, 2);
  depth.create(GL_DEPTH_COMPONENT16, 2, 2);
  EXPECT_EQ(GetInteger(GL_RENDERBUFFER_BINDING), 0);
  {
    LogCapture log;
    EXPECT_FALSE(fbo.attachRenderBuffer(colour));
    // 32854 is GL_RGBA4 (0x8056) in decimal. A colour format is refused here, while both depth
    // formats are accepted.
    EXPECT_NE(log.text().find("frame buffer attach error texture format 32854!"),
              std::string::npos);
  }
  EXPECT_TRUE(fbo.attachRenderBuffer(depth));
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  GXGLRenderBuffer deeper;
  deeper.create(GL_DEPTH_COMPONENT24, 2, 2);
  EXPECT_TRUE(fbo.attachRenderBuffer(deeper));
  {
    // Nothing attached: incomplete, and said so.
    GXGLFrameBuffer bare;
    ASSERT_TRUE(bare.bind());
    LogCapture log;
    EXPECT_FALSE(bare.checkStatus());
    // 8cd7 is GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT in hexadecimal.
    EXPECT_NE(log.text().find("FBO incomplete: 8cd7"), std::string::npos);
  }

  // The name is copied first because release sets id() to 0.
  const GLuint name = fbo.id();
  fbo.release();
  EXPECT_FALSE(glIsFramebuffer(name));
  EXPECT_EQ(fbo.id(), 0u);
  EXPECT_EQ(fbo.attachedTexture(), 0u);
  glDeleteTextures(1, &texture);
}

TEST_F(GLFrameBufferTest, ReleaseDeletesOnlyItsOwnFramebuffer) {
  // Texture and framebuffer names are counted apart, so the attached
  // texture's number is also the name of one of the application's
  // framebuffers: release must leave that one alone. How far apart the two
  // counts are depends on the tests run before, so names of whichever falls
  // behind are made until they meet.
  std::vector<GLuint> textures{RawTexture(2, 2, nullptr)};
  std::vector<GLuint> app;
  auto newFramebuffer = [&app] {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    // Generating only reserves a name. The first bind creates the object, and without it
    // glIsFramebuffer would be false for every name below.
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    app.push_back(name);
  };
  newFramebuffer();
  // The side that is behind grows until the numbers meet. With texture 9 and framebuffer 5,
  // framebuffers 6 to 9 are made and the loop stops. The cap ends the loop if they never meet, and
  // the assertion after it then fails.
  while (app.back() != textures.back() && app.size() + textures.size() < 4096) {
    if (app.back() < textures.back()) {
      newFramebuffer();
    } else {
      textures.push_back(RawTexture(2, 2, nullptr));
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const GLuint texture = textures.back();
  ASSERT_EQ(app.back(), texture);
  {
    GXGLFrameBuffer fbo;
    ASSERT_TRUE(fbo.bindTexture(texture, 2, 2));
    fbo.unbind(0);
    fbo.release();
  }
  // Every application framebuffer is checked, not just the one whose number equals the texture's.
  for (GLuint name : app) {
    EXPECT_TRUE(glIsFramebuffer(name)) << name;
  }
  glDeleteFramebuffers(static_cast<GLsizei>(app.size()), app.data());
  glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
}

}  // namespace
