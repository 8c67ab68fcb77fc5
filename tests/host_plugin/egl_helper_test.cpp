// The filter's GL context holder and the process-wide context slot, on the
// surfaceless display.
#include <gtest/gtest.h>

#include "egl/context_manager.h"
#include "egl/egl_helper.h"
#include "gl/eagl_context.h"

namespace {

using dovoradad::eagl_current_context;

TEST(EGLHelper, InitMakeCurrentRelease) {
  glimmerix::EGLHelper helper;
  // Nothing held: MakeCurrent leaves the thread without a context.
  helper.MakeCurrent();
  EXPECT_EQ(eagl_current_context(), nullptr);
  helper.Init();
  ASSERT_TRUE(helper.HasContext());
  void* first = helper.ContextHandle();
  helper.MakeCurrent();
  EXPECT_EQ(eagl_current_context(), first);
  // A second Init replaces the context; the old one stays current until the
  // next MakeCurrent.
  helper.Init();
  EXPECT_NE(helper.ContextHandle(), first);
  helper.MakeCurrent();
  EXPECT_EQ(eagl_current_context(), helper.ContextHandle());
  helper.Release();
  EXPECT_FALSE(helper.HasContext());
  EXPECT_EQ(eagl_current_context(), nullptr);
  // Release of a context that is not current leaves the current one alone.
  dovoradad::EaglContext other(3);
  ASSERT_TRUE(other.makeCurrent());
  helper.Init();
  helper.Release();
  EXPECT_EQ(eagl_current_context(), other.handle());
  dovoradad::EaglContext::clearCurrent();
}

TEST(ContextManager, OneSlotForTheProcess) {
  using Manager = glimmerix::GXIOSContextManagerRoraziz;
  dovoradad::EaglContext* made = Manager::createTheContext();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->majorVersion(), 2);
  EXPECT_TRUE(Manager::setCurrentContext(made));
  EXPECT_EQ(eagl_current_context(), made->handle());
  Manager::releastTheContext();
  EXPECT_EQ(eagl_current_context(), nullptr);
}

}  // namespace
