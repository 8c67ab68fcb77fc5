/*
 * Checks how a slot takes on the first GL context it sees and refuses a different one, then how
 * contexts share or isolate their objects. Each case puts a context in place or removes it, runs
 * the check and compares the result with what the slot, the log or GL reports afterwards. Which
 * context is current is per-thread state, so the order of the makeCurrent, clearCurrent and check
 * calls decides every outcome here.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#include "gl/eagl_context.h"
#include "gl/gl_context_guard.h"
#include "gl_test_fixture.h"

namespace {

using dovoradad::CheckGLCallingEnvironment;
using dovoradad::EaglContext;
using dovoradad::GXGLContextSlot;
using dz_test::LogCapture;

std::string ThisThreadText() {
  std::ostringstream text;
  text << std::this_thread::get_id();
  return text.str();
}

class GLContextGuardTest : public dz_test::GLTest {};

TEST_F(GLContextGuardTest, RecordsTheFirstContextAndRefusesAnother) {
  EaglContext& a = dz_test::SharedGLContext();
  EaglContext b(3);
  ASSERT_TRUE(b.valid());
  GXGLContextSlot slot;

  // No context current: refused, nothing recorded.
  ASSERT_TRUE(EaglContext::clearCurrent());
  EXPECT_EQ(dovoradad::eagl_current_context(), nullptr);
  {
    LogCapture log;
    EXPECT_FALSE(CheckGLCallingEnvironment(slot, "Render"));
    // A refusal with no context must leave the slot empty, or the first real context below would
    // be compared with a null record instead of becoming the record.
    EXPECT_FALSE(slot);
    EXPECT_NE(log.text().find("FATAL ERROR: no GL context when: Render"), std::string::npos);
    EXPECT_NE(log.text().find("Render - check GL context failed."), std::string::npos);
  }

  ASSERT_TRUE(a.makeCurrent());
  EXPECT_EQ(dovoradad::eagl_current_context(), a.handle());
  EXPECT_TRUE(CheckGLCallingEnvironment(slot, "Render"));
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->context, a.handle());

  ASSERT_TRUE(b.makeCurrent());
  {
    LogCapture log;
    EXPECT_FALSE(CheckGLCallingEnvironment(slot, "Render"));
    std::ostringstream expected;
    // Both thread ids are this thread's, so the two handles are the only difference and the
    // refusal comes from the context alone.
    expected << "FATAL: CALLING ENVIRONMENT ERROR, expected thread: " << ThisThreadText()
             << ", GL Context: " << a.handle() << ", current thread: " << ThisThreadText()
             << ", GL Context: " << b.handle();
    EXPECT_NE(log.text().find(expected.str()), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("Render - check GL context failed."), std::string::npos);
  }
  // A refused call does not overwrite the record, which is why the other thread can still pass
  // with a.
  EXPECT_EQ(slot->context, a.handle());

  // The recorded context current on another thread passes.
  ASSERT_TRUE(EaglContext::clearCurrent());
  bool passed = false;
  // This thread has let go of a before the other takes it, and the other clears it again before it
  // ends. The join also orders the write of passed before the read.
  std::thread other([&] {
    if (a.makeCurrent()) {
      passed = CheckGLCallingEnvironment(slot, "Render");
      EaglContext::clearCurrent();
    }
  });
  other.join();
  EXPECT_TRUE(passed);
  ASSERT_TRUE(a.makeCurrent());
}

TEST_F(GLContextGuardTest, PendingApplicationErrorIsLoggedAndCleared) {
  GXGLContextSlot slot;
  ASSERT_TRUE(CheckGLCallingEnvironment(slot, "Render"));
  glEnable(0x1234);  // GL_INVALID_ENUM left by the application
  LogCapture log;
  // A leftover error does not fail the check. It is logged in decimal, 0x0500 being 1280, and
  // consumed, so the glGetError below finds nothing.
  EXPECT_TRUE(CheckGLCallingEnvironment(slot, "Render"));
  EXPECT_NE(log.text().find("(CheckGLContext) before Render - GL error code 1280"),
            std::string::npos);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLContextGuardTest, RecordMadeWithoutContextPassesOnlyWithoutContext) {
  dovoradad::GXGLContextRecord record(nullptr, pthread_self());
  EXPECT_FALSE(dovoradad::CheckGLContext(record, "ResizeColorConvert"));
  ASSERT_TRUE(EaglContext::clearCurrent());
  EXPECT_TRUE(dovoradad::CheckGLContext(record, "ResizeColorConvert"));
}

TEST(EaglContextLayer, SharedContextsSeeEachOthersObjects) {
  EaglContext& a = dz_test::SharedGLContext();
  ASSERT_TRUE(a.valid());
  EaglContext shared(3, &a), alone(3);
  ASSERT_TRUE(a.makeCurrent());
  GLuint texture = dz_test::RawTexture(1, 1, nullptr);
  // Work done in one context is only sure to be visible in another once it has completed, so the
  // texture is finished before the switch.
  glFinish();
  ASSERT_TRUE(shared.makeCurrent());
  EXPECT_TRUE(glIsTexture(texture));
  ASSERT_TRUE(alone.makeCurrent());
  EXPECT_FALSE(glIsTexture(texture));
  // Destroying the current context leaves none current, so a has to come back before the texture
  // can be deleted.
  alone.destroy();
  EXPECT_FALSE(alone.valid());
  EXPECT_EQ(dovoradad::eagl_current_context(), nullptr);
  ASSERT_TRUE(a.makeCurrent());
  glDeleteTextures(1, &texture);
}

}  // namespace
