/*
 * Checks the buffer wrappers, the capability guard and ResetGLState against a live GL context, by
 * comparing what the objects report with what GL itself answers. A typical test creates a store,
 * writes through the object, then reads the store back and compares it with a byte vector kept in
 * client memory. Binding points are state shared by the whole context, so many expectations ask
 * which buffer a call left bound. Some refusals run in a block of their own with a LogCapture, so
 * that the logged message can be matched as well as the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gl/gl_buffer.h"
#include "gl_test_fixture.h"

namespace {

using dovoradad::GXGLBufferObj;
using dovoradad::GXGLCapabilityGuard;
using dovoradad::GXGLVertexBuffer;
using dz_test::GetInteger;
using dz_test::LogCapture;
using dz_test::ReadBuffer;

// Byte i is first + i cut to 8 bits, so neighbouring bytes differ and a write at a wrong offset
// shows. PatternBytes(16, 200) gives 200 to 215, values that do not occur in PatternBytes(64, 0).
std::vector<uint8_t> PatternBytes(size_t n, uint8_t first) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

class GLBufferTest : public dz_test::GLTest {};

TEST_F(GLBufferTest, CreateUpdateGrowAndRelease) {
  GXGLBufferObj buffer;
  // Target and usage have values even before create(), which then replaces both.
  EXPECT_EQ(buffer.getTarget(), static_cast<GLenum>(GL_PIXEL_PACK_BUFFER));
  EXPECT_EQ(buffer.getUsage(), static_cast<GLenum>(GL_STREAM_READ));
  {
    LogCapture log;
    // The range 0 to 4 is valid in itself; the write is refused because no store exists yet.
    EXPECT_FALSE(buffer.udpateSub(0, 4, PatternBytes(4, 0).data(), true));
    EXPECT_FALSE(buffer.bind());
    EXPECT_NE(log.text().find("PBO needs create first"), std::string::npos);
  }
  auto first = PatternBytes(64, 0);
  ASSERT_TRUE(buffer.create(GL_ARRAY_BUFFER, 64, first.data(), GL_DYNAMIC_DRAW));
  // With its last argument left out, create() unbinds the target when it is done; passing false
  // keeps the buffer bound.
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), 0);
  EXPECT_TRUE(buffer.isValid());
  EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, buffer.getId(), 64), first);

  // Inside the store: bytes 32..47 change, the rest stays.
  auto middle = PatternBytes(16, 200);
  ASSERT_TRUE(buffer.udpateSub(32, 16, middle.data(), true));
  auto expected = first;
  std::copy(middle.begin(), middle.end(), expected.begin() + 32);
  EXPECT_EQ(buffer.getSize(), 64u);
  EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, buffer.getId(), 64), expected);

  // Past the store: it grows to 100 bytes and holds exactly the new write.
  const GLuint id = buffer.getId();
  auto larger = PatternBytes(100, 50);
  ASSERT_TRUE(buffer.udpateSub(0, 100, larger.data(), false));
  // The false passed to the write above leaves the buffer bound to its target.
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(id));
  EXPECT_EQ(buffer.getSize(), 100u);
  // Growing gives the same name a new store, so an id saved by a caller still refers to this
  // buffer.
  EXPECT_EQ(buffer.getId(), id);
  EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, id, 100), larger);

  // Negative or 32-bit-overflowing ranges are refused before any GL call.
  for (auto range : {std::pair<int64_t, int64_t>{-1, 4}, {0, -4}, {0xFFFFFFF0LL, 0x20}}) {
    LogCapture log;
    EXPECT_FALSE(buffer.udpateSub(range.first, range.second, larger.data(), true));
    EXPECT_NE(log.text().find("udpateSub - invalid range"), std::string::npos);
  }
  EXPECT_EQ(buffer.getSize(), 100u);

  buffer.release();
  EXPECT_FALSE(glIsBuffer(id));
  EXPECT_FALSE(buffer.isValid());
  EXPECT_EQ(buffer.getSize(), 0u);
  // release() drops the name and the size but keeps the target and usage given to create(); it
  // does not return to the initial pair.
  EXPECT_EQ(buffer.getTarget(), static_cast<GLenum>(GL_ARRAY_BUFFER));
  EXPECT_EQ(buffer.getUsage(), static_cast<GLenum>(GL_DYNAMIC_DRAW));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLBufferTest, CreatedBufferOfSizeZeroIsNotValid) {
  GXGLBufferObj buffer;
  ASSERT_TRUE(buffer.create(GL_PIXEL_UNPACK_BUFFER, 0, nullptr, GL_STREAM_DRAW, false));
  EXPECT_EQ(GetInteger(GL_PIXEL_UNPACK_BUFFER_BINDING), static_cast<GLint>(buffer.getId()));
  // A successful create() does not imply isValid(): a store of zero bytes counts as not valid
  // although the call returned true.
  EXPECT_FALSE(buffer.isValid());
  buffer.unbind();
  EXPECT_EQ(GetInteger(GL_PIXEL_UNPACK_BUFFER_BINDING), 0);
}

TEST_F(GLBufferTest, VertexBufferSetDataUpdateAndRefusals) {
  GXGLVertexBuffer buffer;
  EXPECT_FALSE(buffer.bind());
  EXPECT_FALSE(buffer.resetData(4, nullptr, GL_STATIC_DRAW));
  buffer.update(4, nullptr);  // no id, no target: nothing
  EXPECT_EQ(buffer.m_id, 0u);

  auto a = PatternBytes(12, 1), b = PatternBytes(24, 9);
  ASSERT_TRUE(buffer.setData(GL_ARRAY_BUFFER, 12, a.data(), GL_DYNAMIC_DRAW));
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), 0);
  EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, buffer.m_id, 12), a);
  // The write of 24 bytes replaces a store of 12, so a vertex buffer's update() is not limited by
  // the earlier size.
  buffer.update(24, b.data());
  // Unlike setData() above, update() leaves the buffer bound, so a caller who needs the target
  // free must unbind.
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer.m_id));
  EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, buffer.m_id, 24), b);
  ASSERT_TRUE(buffer.bind());
  buffer.unbind();
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), 0);
}

// bind() of a created buffer binds it to its target; generate() makes one
// name and keeps it; a name without a target cannot be bound.
TEST_F(GLBufferTest, BindAndGenerateKeepTheirNames) {
  GXGLBufferObj buffer;
  ASSERT_TRUE(buffer.create(GL_ARRAY_BUFFER, 8, nullptr, GL_STATIC_DRAW));
  EXPECT_TRUE(buffer.bind());
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer.getId()));
  buffer.unbind();

  GXGLVertexBuffer vertices;
  ASSERT_TRUE(vertices.generate());
  const GLuint id = vertices.m_id;
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(vertices.generate());
  EXPECT_EQ(vertices.m_id, id);
  EXPECT_FALSE(vertices.bind());  // no target yet
  EXPECT_FALSE(vertices.resetData(8, nullptr, GL_STATIC_DRAW));
  vertices.update(8, nullptr);  // a name without a target: nothing
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), 0);
  // Binding to target 0 would have raised GL_INVALID_ENUM, so a clear error state shows that the
  // refused calls did not reach GL with it.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const auto bytes = PatternBytes(8, 3);
  ASSERT_TRUE(vertices.setData(GL_ARRAY_BUFFER, 8, bytes.data(), GL_STATIC_DRAW));
  // setData() fills the name made by generate() instead of making a second one, which would leave
  // the first without an owner.
  EXPECT_EQ(vertices.m_id, id);
  EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, id, 8), bytes);
}

// A write that ends exactly at the end of the store stays inside it: the
// bytes before it are kept. A vertex buffer deletes its name when it goes.
TEST_F(GLBufferTest, WriteUpToTheEndKeepsTheStore) {
  GXGLBufferObj buffer;
  const auto first = PatternBytes(64, 0);
  ASSERT_TRUE(buffer.create(GL_ARRAY_BUFFER, 64, first.data(), GL_DYNAMIC_DRAW));
  const auto tail = PatternBytes(32, 100);
  // 32 + 32 = 64 equals the size, and an end equal to the size still counts as inside.
  ASSERT_TRUE(buffer.udpateSub(32, 32, tail.data(), true));
  auto expected = first;
  std::copy(tail.begin(), tail.end(), expected.begin() + 32);
  EXPECT_EQ(buffer.getSize(), 64u);
  EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, buffer.getId(), 64), expected);
  // One byte past the end is past the store: it grows.
  ASSERT_TRUE(buffer.udpateSub(33, 32, tail.data(), true));
  // The new size is the end of the write, 33 + 32 = 65, not its length of 32.
  EXPECT_EQ(buffer.getSize(), 65u);

  GLuint name = 0;
  {
    GXGLVertexBuffer vertices;
    ASSERT_TRUE(vertices.setData(GL_ARRAY_BUFFER, 8, first.data(), GL_STATIC_DRAW));
    // The name is copied out because m_id goes away with the object, and the check after the block
    // still needs it.
    name = vertices.m_id;
    EXPECT_TRUE(glIsBuffer(name));
  }
  EXPECT_FALSE(glIsBuffer(name));
}

// update() writes from byte 0 and the unbinding writes leave no buffer
// bound. A vertex buffer's data can be set again with another usage, which
// later updates keep; without a name an update is no GL call at all.
TEST_F(GLBufferTest, UpdatesStartAtZeroAndKeepTheUsage) {
  GXGLBufferObj buffer;
  const auto first = PatternBytes(16, 0);
  ASSERT_TRUE(buffer.create(GL_ARRAY_BUFFER, 16, first.data(), GL_DYNAMIC_DRAW));
  const auto head = PatternBytes(4, 90);
  ASSERT_TRUE(buffer.update(4, head.data(), true));
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), 0);
  auto expected = first;
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, buffer.getId(), 16), expected);
  ASSERT_TRUE(buffer.udpateSub(8, 4, head.data(), true));
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), 0);

  ASSERT_TRUE(buffer.udpateSub(16, 0, head.data(), true));  // an empty write at the end
  // The end of the empty write is 16 + 0 = 16, so the store neither grows nor shrinks.
  EXPECT_EQ(buffer.getSize(), 16u);
  {
    LogCapture log;
    EXPECT_FALSE(buffer.create(GL_ARRAY_BUFFER, -1, nullptr, GL_DYNAMIC_DRAW));
    // 1 << 33 cut to 32 bits would be 0, an accepted size, so the limit has to be tested on the
    // 64-bit value.
    EXPECT_FALSE(buffer.create(GL_ARRAY_BUFFER, int64_t{1} << 33, nullptr, GL_DYNAMIC_DRAW));
    EXPECT_NE(log.text().find("create - invalid size -1"), std::string::npos);
  }
  // A refused create() leaves the existing store and its size as they were.
  EXPECT_EQ(buffer.getSize(), 16u);

  GXGLVertexBuffer idle;
  idle.update(4, head.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  GXGLVertexBuffer vertices;
  ASSERT_TRUE(vertices.setData(GL_ARRAY_BUFFER, 8, first.data(), GL_STATIC_DRAW));
  EXPECT_TRUE(vertices.resetData(4, head.data(), GL_STREAM_DRAW));
  EXPECT_EQ(vertices.m_usage, static_cast<GLenum>(GL_STREAM_DRAW));
  EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, vertices.m_id, 4), head);
  vertices.update(12, first.data());
  GLint usage = 0;
  // The query reads whichever buffer is bound to the target, so it relies on update() having left
  // this one bound.
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
  EXPECT_EQ(usage, GL_STREAM_DRAW);
  EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, vertices.m_id, 12),
            std::vector<uint8_t>(first.begin(), first.begin() + 12));
  vertices.unbind();
}

TEST_F(GLBufferTest, CapabilityGuardRestoresWhatItFound) {
  // wanted is a plain int so that a value other than the guard's two constants can be passed;
  // inside is the state expected while the guard lives.
  struct Case {
    GLenum capability;
    bool initially;
    int wanted;
    bool inside;
  } cases[] = {
      {GL_BLEND, true, GXGLCapabilityGuard::kEnable, true},
      {GL_BLEND, false, GXGLCapabilityGuard::kEnable, true},
      {GL_DEPTH_TEST, true, GXGLCapabilityGuard::kDisable, false},
      {GL_DEPTH_TEST, false, GXGLCapabilityGuard::kDisable, false},
      {GL_CULL_FACE, true, 7, true},  // unknown wish: nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capability << " " << c.initially << " " << c.wanted);
    c.initially ? glEnable(c.capability) : glDisable(c.capability);
    {
      // The guard restores in its destructor, so the inner block must end before the initial state
      // is checked again.
      GXGLCapabilityGuard guard(c.capability, c.wanted);
      EXPECT_EQ(glIsEnabled(c.capability) == GL_TRUE, c.inside);
    }
    EXPECT_EQ(glIsEnabled(c.capability) == GL_TRUE, c.initially);
  }
}

TEST_F(GLBufferTest, ResetGLStateLeavesTheNeutralState) {
  GLuint array = dz_test::RawBuffer(GL_ARRAY_BUFFER, 16, nullptr);
  GLuint element = dz_test::RawBuffer(GL_ELEMENT_ARRAY_BUFFER, 16, nullptr);
  // Both buffers are bound explicitly so that the zero bindings found later are the work of
  // ResetGLState.
  glBindBuffer(GL_ARRAY_BUFFER, array);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, element);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  dovoradad::ResetGLState();
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), 0);
  EXPECT_EQ(GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLuint buffers[] = {array, element};
  glDeleteBuffers(2, buffers);
}

}  // namespace
